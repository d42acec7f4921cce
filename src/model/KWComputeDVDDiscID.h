#pragma once
// The 64-bit identifier of a DVD's VIDEO_TS folder: a reflected CRC-64 (polynomial
// 0x92C64265D32139A4 in reflected form, all bits set at the start, no final inversion) over every
// entry of the folder sorted by name byte-wise (creation time in 100 ns units since 1601-01-01
// UTC in whole seconds, 8 bytes little-endian; size, 4 bytes little-endian; the name with its
// terminating zero), then the first 64 KiB of VIDEO_TS.IFO and of VTS_01_0.IFO.
//
// Any thread; no state.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <cstdint>

struct KWDVDDiscIDEntry {
    uint64_t creationTime = 0;   // 100 ns units since 1601-01-01 00:00:00 UTC, whole seconds
    uint32_t size = 0;
    QByteArray name;             // UTF-8, without the terminating zero
};

// How much of each IFO file enters the identifier.
inline constexpr qint64 kKWDVDDiscIDIFOPrefix = 65536;

// The CRC register after feeding bytes to it (start with all bits set).
uint64_t KWDVDDiscIDCRC64(const QByteArray &bytes, uint64_t crc = ~uint64_t(0));
// The identifier of the entries (in any order) and the two IFO prefixes.
uint64_t KWDVDDiscIDFromEntries(QList<KWDVDDiscIDEntry> entries, const QByteArray &videoTsIFO,
                                const QByteArray &vts01IFO);
// Seconds since 1970-01-01 UTC as 100 ns units since 1601-01-01 UTC.
uint64_t KWDVDDiscIDTimeFromUnixSeconds(int64_t seconds);

// Lists root/VIDEO_TS and computes the identifier into id (low word first). Returns 1 on
// success; 0 when the folder cannot be listed or is empty, an entry has no creation time, or
// either IFO file cannot be opened.
int KWComputeDVDDiscID(uint32_t id[2], const char *root);
