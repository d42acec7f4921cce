#pragma once
// The DVD structure library: the title structure of a DVD read through libdvdread from a
// VIDEO_TS folder, the folder that holds one, a UDF image or an optical drive's device. Codes
// keep the disc's own numbering; the DVD reader (model/KWDVDUtility) names them.

#include <QtCore/QString>

#include <optional>
#include <string>
#include <vector>

struct KWDVDVideoStreamInfo {
    int codec = 0;             // 0 MPEG-1, 1 MPEG-2
    int standard = 0;          // 0 NTSC, 1 PAL
    int aspect = 0;            // display aspect: 0 is 4:3, 3 is 16:9
    unsigned pictureSize = 0;  // 0 full width, 1 704, 2 half width, 3 half width and height
};

struct KWDVDAudioStreamInfo {
    int streamId = 0;      // as the players number it: AC-3 128+n, DTS 136+n, LPCM 160+n, MPEG n
    unsigned codec = 0;    // 0 AC-3, 2 MPEG-1, 3 MPEG-2, 4 LPCM, 6 DTS
    std::string language;  // ISO 639 code as stored on the disc; empty when none is given
    int channels = 0;
};

struct KWDVDSubtitleStreamInfo {
    std::string language;  // ISO 639 code as stored on the disc; empty when none is given
};

struct KWDVDTitleStructure {
    // Playing time of the title's programme chains, split as the disc writes it.
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    unsigned frames = 0;
    int frameRateCode = 0;  // 1 is 25 frames per second, 3 is 29.97
    int mainTitleFlag = 0;  // 1 on the title taken for the main one (the longest, first on a tie)
    std::vector<KWDVDVideoStreamInfo> videoStreams;
    std::vector<KWDVDAudioStreamInfo> audioStreams;
    std::vector<KWDVDSubtitleStreamInfo> subtitleStreams;
};

struct KWDVDStructure {
    std::vector<KWDVDTitleStructure> titles;  // in the order of the disc's title table
};

// Frame-rate codes of KWDVDTitleStructure (the two high bits of the disc's time stamps).
inline constexpr int kKWDVDFrameRateCode25 = 1;
inline constexpr int kKWDVDFrameRateCode2997 = 3;

// The structure of the DVD at path (a folder holding VIDEO_TS, the VIDEO_TS folder itself, a UDF
// image or a block device); nullopt when no title table can be read there. libdvdread's own
// messages are dropped.
std::optional<KWDVDStructure> KWReadDVDStructure(const QString &path);
