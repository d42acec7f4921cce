#pragma once
// The builders that exist, by function name.
//
// A builder family plugs in like this:
//   1. its source file (convertAndProfile/avencoderArgv/video_encoder/ or
//      convertAndProfile/mencoderArgv/dvd_encoder/) defines its entry functions and one list:
//          static const KWArgvBuilderBinding bindings[] = {
//              KW_ARGV_BUILDER(Video_To_MKV_With_AVEncoder),
//              KW_ARGV_BUILDER(Video_To_HD_MKV_With_AVEncoder),
//          };
//          extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvMKVBuilders(bindings);
//      ("extern" because a const object would otherwise be private to its file)
//   2. KWArgvBuilderRegistry.cpp declares that list (extern) and adds its address to its list
//      of families: one line each.
// The name-to-builder tables stay as they are: every row whose entry function is bound now
// resolves to it instead of its pending stand-in. Naming the list from the registry is also what
// makes the linker keep the family's object file. KWCheckArgvAssemblerTables reports a bound
// function that no row names, and a function bound twice.

#include "convertAndProfile/encoder/KWMEncoder.h"

#include <QtCore/QList>

#include <span>

struct KWArgvBuilderBinding {
    const char *function;      // the entry function's name, as the tables write it
    KWArgvAssembler builder;
};

// A binding whose name is spelled by the compiler from the function itself.
#define KW_ARGV_BUILDER(fn) KWArgvBuilderBinding { #fn, &fn }

// The registered builder of that function name; nullptr when none is.
KWArgvAssembler KWRegisteredArgvBuilder(const char *function);

// Every binding in the order the lookup consults them: the test bindings, then every family's.
QList<KWArgvBuilderBinding> KWArgvBuilderBindings();

// Bindings consulted before the families, for tests of the lookup; an empty span removes them.
// Not for use while a conversion runs.
void KWSetArgvBuilderBindingsForTesting(std::span<const KWArgvBuilderBinding> bindings);
