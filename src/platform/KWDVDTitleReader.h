#pragma once
// One DVD title as its sectors: the cells it plays (angle 1), its chapters, the audio and
// subpicture streams its programme chain makes available, and the title's video blocks read
// through libdvdread. Serves the backup modules: the stream dump measures a title's size, the
// MKV backup feeds the title's program stream to ffmpeg.
//
// A reader belongs to one thread at a time. Only unencrypted discs can be read (no libdvdcss).

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

inline constexpr int64_t kKWDVDSectorSize = 2048;

struct KWDVDCell {
    uint32_t firstSector = 0;   // in the title set's title VOBs
    uint32_t lastSector = 0;    // inclusive
    double startSeconds = 0;    // from the title's beginning
    double seconds = 0;         // playing time

    int64_t sectors() const { return int64_t(lastSector) - int64_t(firstSector) + 1; }
};

// A stream as the MPEG program stream carries it; streamId is the id ffmpeg's MPEG-PS reader
// gives it (AC-3 0x80+n, DTS 0x88+n, LPCM 0xA0+n, MPEG audio 0x1C0+n, subpictures 0x20+n).
struct KWDVDStreamRef {
    int streamId = 0;
    int format = 0;          // audio: 0 AC-3, 2 MPEG-1, 3 MPEG-2, 4 LPCM, 6 DTS; subpictures: 0
    std::string language;    // ISO 639-1 code as the disc stores it; empty when none is given
};

inline constexpr int kKWDVDVideoStreamId = 0x1E0;
// The first AC-3 sub-stream id and the first MPEG audio stream id of the numbering above.
inline constexpr int kKWDVDAC3StreamIdBase = 0x80;
inline constexpr int kKWDVDMPEGAudioStreamIdBase = 0x1C0;
inline constexpr int kKWDVDSubpictureStreamIdBase = 0x20;
inline constexpr int kKWDVDAudioFormatAC3 = 0;
inline constexpr int kKWDVDAudioFormatMPEG1 = 2;
inline constexpr int kKWDVDAudioFormatMPEG2 = 3;
inline constexpr int kKWDVDAudioFormatLPCM = 4;
inline constexpr int kKWDVDAudioFormatDTS = 6;

struct KWDVDTitleLayout {
    int titleNumber = 0;        // from 1, in the disc's title table
    int titleSet = 0;
    double seconds = 0;         // the cells' playing time
    std::vector<KWDVDCell> cells;
    std::vector<double> chapterStarts;   // seconds from the title's beginning, in order
    // In the order the title's programme chain lists them, unavailable ones left out: the
    // n-th entry is audio track n (from 1) of the builders' vectors.
    std::vector<KWDVDStreamRef> audioStreams;
    std::vector<KWDVDStreamRef> subpictureStreams;

    int64_t sectors() const;
    int64_t bytes() const { return sectors() * kKWDVDSectorSize; }
};

class KWDVDTitleReader {
public:
    ~KWDVDTitleReader();
    KWDVDTitleReader(const KWDVDTitleReader &) = delete;
    KWDVDTitleReader &operator=(const KWDVDTitleReader &) = delete;

    // A reader for the DVD at path (a folder holding VIDEO_TS, the VIDEO_TS folder, a UDF image
    // or a block device); null when it cannot be opened. libdvdread's messages are dropped.
    static std::unique_ptr<KWDVDTitleReader> open(const QString &path);

    // The layout of title titleNumber (from 1); nullopt when the disc has no such title or its
    // tables cannot be read.
    std::optional<KWDVDTitleLayout> titleLayout(int titleNumber);

    // Reads `count` 2048-byte blocks from `sector` of the title set's title VOBs into buffer
    // (count * 2048 bytes). False on a read error.
    bool readBlocks(int titleSet, uint32_t sector, int count, unsigned char *buffer);

    // Where the audio stream streamId (as KWDVDStreamRef numbers it) ends in the title, in seconds
    // from the title's beginning: the time stamp of the stream's last packet in the title's VOBs,
    // placed by the start stamp of that packet's cell. The packet's own sound is not added (0.02 s
    // of an AC-3 192k track, 0.18 s at 64k). The title's cells are read backwards from the end until the stream
    // shows. nullopt when the stream has no packet in the title or the blocks cannot be read.
    std::optional<double> soundEndSeconds(const KWDVDTitleLayout &layout, int streamId);

    // The bit rate in kbit/s of the AC-3 stream streamId (0x80 + n), read from the header of its
    // first frame in the title's first blocks; nullopt for another stream, or when no frame
    // header shows in them or the blocks cannot be read.
    std::optional<int> ac3Kilobits(const KWDVDTitleLayout &layout, int streamId);

    // Where the title's streams begin, read from its first blocks (the first 4 MB of its cells):
    // the picture's first time stamp and, in the order their first packets come, the audio and
    // subpicture streams with their first time stamps. Authoring tools often start a title's
    // sound a little after its first picture. nullopt when the blocks cannot be read or hold no
    // picture.
    struct StreamStarts {
        int64_t pictureStamp = 0;                                  // 90 kHz
        std::vector<std::pair<int, int64_t>> audioStreams;         // streamId (KWDVDStreamRef's), first stamp
        std::vector<int> subpictureStreams;                        // streamId (0x20 + n)
        int64_t pictureDecodeStamp = 0;                            // 90 kHz, of the first picture packet
        // Seconds from the first picture to the first packet of the audio stream; nullopt when
        // the stream does not show in the blocks read.
        std::optional<double> soundLead(int streamId) const;
        // Seconds from the first picture packet's decoding stamp to the first picture shown: the
        // pictures a decoder holds back to put B-frames in their place (one frame on most discs).
        double pictureDelay() const;
    };
    std::optional<StreamStarts> streamStarts(const KWDVDTitleLayout &layout);

private:
    struct Private;
    explicit KWDVDTitleReader(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};
