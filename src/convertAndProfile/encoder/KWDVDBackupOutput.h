#pragma once
// The output lines of the DVD backup engines, read and written as plain text: the player's
// stream-dump line, the ISO backup program's progress line, and genisoimage's progress and
// summary lines that the ISO backup program turns into its own.
//
// Plain C++ without Qt: the ISO backup program (src/helpers/DADOVIRURavaro) compiles this file
// too. Every reader takes one whole output line and accepts it only when the part it reads is
// complete, so a line cut short never yields a wrong number.

#include <cstdint>
#include <string>
#include <string_view>

// "dump: 4096 bytes written (~12.5%)" while dumping, "dump: 733184 bytes written to 'F'." at the
// end. Fields the line does not carry stay unset.
struct KWMPlayerDumpReport {
    bool hasBytes = false;
    int64_t bytes = 0;
    bool hasPercent = false;
    float percent = 0;
};
// Only lines that begin with "dump" are read; any other line gives an empty report.
KWMPlayerDumpReport KWParseMPlayerDumpLine(std::string_view line);

// The ISO backup program's progress line "<P% R T>": percent done, sectors read, sectors in all.
struct KWISOBackupReport {
    int32_t percent = 0;
    int32_t readSectors = 0;
    int32_t totalSectors = 0;
};
// True when the line is a complete progress line (leading and trailing blanks aside).
bool KWParseISOBackupLine(std::string_view line, KWISOBackupReport *report);
// The progress line for the figures, with its line feed.
std::string KWFormatISOBackupLine(int32_t percent, int64_t readSectors, int64_t totalSectors);
// The percent of the sectors read, 0 to 100, rounded down; 0 when the total is not positive.
int32_t KWISOBackupPercent(int64_t readSectors, int64_t totalSectors);

// genisoimage's " 16.97% done, estimate finish Mon Dec 14 16:17:28 2026".
bool KWParseGenisoimageProgressLine(std::string_view line, double *percent);
// genisoimage's closing "975 extents written (1 MB)": the image's size in 2048-byte sectors.
bool KWParseGenisoimageExtentsLine(std::string_view line, int64_t *extents);
