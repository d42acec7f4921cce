#pragma once
// The two name-to-builder tables, searched by KWFindArgvAssembler (KWMEncoder.h).
//
// A row names a profile's "ArgvAssembler" text and the entry function that builds its vector.
// The tables never change when a builder is written: the row's entry function is looked up by
// name among the registered builders (KWArgvBuilderRegistry.h), and a row whose entry function
// is not registered yet resolves to its pending stand-in, which logs
// "<row name>: this output format is not available yet" and returns no record, so a conversion
// with that profile fails cleanly.
//
// KWDVDArgvAssemblerTable is generated at build time from resources/data/dvd_builder_table.tsv
// (tools/gen_dvd_table.cpp); KWVideoArgvAssemblerTable is written in KWVideoArgvAssemblerTable.cpp.

#include "convertAndProfile/encoder/KWMEncoder.h"

struct KWDVDArgvAssemblerRow {
    int row;                     // 1-based position, as numbered in the data
    const char *name;            // the profiles' "ArgvAssembler" text, matched byte for byte
    const char *road;            // which family of builders writes the vector
    const char *via;             // brand dispatcher or codec picker on the way, "-" for none
    const char *kind;            // "plain" or "asserting" (the entry checks for a missing item)
    const char *entryFunction;   // the function the row calls: its name, but for row 226
    const char *builder;         // the function that finally writes the vector; for a codec
                                 // picker "DIVX->A | XVID->B | else none"
    KWArgvAssembler pending;     // stands in while entryFunction is not registered
};

struct KWVideoArgvAssemblerRow {
    int row;                     // 1-based position
    const char *name;            // profile text and name of the entry function alike
    KWArgvAssembler pending;     // stands in while the builder is not registered
};

inline constexpr int kKWDVDArgvAssemblerRowCount = 299;
inline constexpr int kKWVideoArgvAssemblerRowCount = 42;

extern const KWDVDArgvAssemblerRow KWDVDArgvAssemblerTable[kKWDVDArgvAssemblerRowCount];
extern const KWVideoArgvAssemblerRow KWVideoArgvAssemblerTable[kKWVideoArgvAssemblerRowCount];

// The builder a row resolves to: the registered entry function, else the row's pending stand-in.
KWArgvAssembler KWResolveDVDArgvAssemblerRow(const KWDVDArgvAssemblerRow &row);
KWArgvAssembler KWResolveVideoArgvAssemblerRow(const KWVideoArgvAssemblerRow &row);

// Logs "<name>: this output format is not available yet"; always nullptr.
KWArgument *KWArgvAssemblerNotAvailable(const char *name);

// One pending stand-in per table position, so that its log line names the profile's builder.
template <int Index>
KWArgument *KWPendingDVDArgvAssembler(ZQBasicMediaNode *, int, KWConvertOptions)
{
    static_assert(Index >= 0 && Index < kKWDVDArgvAssemblerRowCount);
    return KWArgvAssemblerNotAvailable(KWDVDArgvAssemblerTable[Index].name);
}

template <int Index>
KWArgument *KWPendingVideoArgvAssembler(ZQBasicMediaNode *, int, KWConvertOptions)
{
    static_assert(Index >= 0 && Index < kKWVideoArgvAssemblerRowCount);
    return KWArgvAssemblerNotAvailable(KWVideoArgvAssemblerTable[Index].name);
}
