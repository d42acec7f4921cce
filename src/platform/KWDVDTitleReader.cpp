#include "platform/KWDVDTitleReader.h"

#include "platform/KWDVDReadSupport.h"

#include <QtCore/QFileInfo>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>

#include <algorithm>
#include <cstdarg>
#include <iterator>
#include <map>

namespace {

using namespace KWDVDRead;

// Availability and stream-number bits of a programme chain's audio and subpicture controls.
constexpr uint16_t kAudioAvailable = 0x8000;
constexpr int kAudioStreamNumberShift = 8;
constexpr uint16_t kAudioStreamNumberMask = 0x07;
constexpr uint32_t kSubpictureAvailable = 0x80000000u;
constexpr int kSubpictureWideShift = 16;
constexpr int kSubpictureNarrowShift = 24;
constexpr uint32_t kSubpictureNumberMask = 0x1f;
constexpr int kDisplayAspectWide = 3;

constexpr int kMaxAudioStreams = 8;
constexpr int kMaxSubpictureStreams = 32;

// Stream ids of ffmpeg's MPEG-PS reader.
constexpr int kAC3StreamIdBase = kKWDVDAC3StreamIdBase;
constexpr int kDTSStreamIdBase = 0x88;
constexpr int kLPCMStreamIdBase = 0xA0;
constexpr int kMPEGAudioStreamIdBase = kKWDVDMPEGAudioStreamIdBase;
constexpr int kSubpictureStreamIdBase = kKWDVDSubpictureStreamIdBase;

constexpr int kFrameRateShift = 6;
constexpr uint8_t kFrameCountMask = 0x3f;
constexpr int kFrameRateCode25 = 1;
constexpr int kFrameRateCode2997 = 3;
constexpr double kSecondsPerHour = 3600;
constexpr double kSecondsPerMinute = 60;





double secondsOf(const dvd_time_t &time)
{
    double seconds = fromBCD(time.hour) * kSecondsPerHour + fromBCD(time.minute) * kSecondsPerMinute
        + fromBCD(time.second);
    const int rateCode = time.frame_u >> kFrameRateShift;
    const int frames = fromBCD(time.frame_u & kFrameCountMask);
    if (rateCode == kFrameRateCode25)
        seconds += frames / 25.0;
    else if (rateCode == kFrameRateCode2997)
        seconds += frames / 29.97;
    return seconds;
}


int audioStreamId(unsigned format, int streamNumber)
{
    switch (format) {
    case kKWDVDAudioFormatAC3:
        return kAC3StreamIdBase + streamNumber;
    case kKWDVDAudioFormatDTS:
        return kDTSStreamIdBase + streamNumber;
    case kKWDVDAudioFormatLPCM:
        return kLPCMStreamIdBase + streamNumber;
    default:
        return kMPEGAudioStreamIdBase + streamNumber;
    }
}

// A cell that a player skips when it plays angle 1: the later cells of an angle block.
bool isOtherAngle(const cell_playback_t &cell)
{
    return cell.block_type == BLOCK_TYPE_ANGLE_BLOCK && cell.block_mode != BLOCK_MODE_FIRST_CELL;
}

void fillStreams(KWDVDTitleLayout &layout, const vtsi_mat_t &attributes, const pgc_t &chain)
{
    const int audioCount = std::min<int>(attributes.nr_of_vts_audio_streams, kMaxAudioStreams);
    for (int i = 0; i < audioCount; ++i) {
        const uint16_t control = chain.audio_control[i];
        if (!(control & kAudioAvailable))
            continue;
        const int number = (control >> kAudioStreamNumberShift) & kAudioStreamNumberMask;
        const audio_attr_t &audio = attributes.vts_audio_attr[i];
        layout.audioStreams.push_back({audioStreamId(audio.audio_format, number), int(audio.audio_format),
                                       languageCode(audio.lang_code)});
    }
    const bool wide = attributes.vts_video_attr.display_aspect_ratio == kDisplayAspectWide;
    const int subpictureCount = std::min<int>(attributes.nr_of_vts_subp_streams, kMaxSubpictureStreams);
    for (int i = 0; i < subpictureCount; ++i) {
        const uint32_t control = chain.subp_control[i];
        if (!(control & kSubpictureAvailable))
            continue;
        const int number = int((control >> (wide ? kSubpictureWideShift : kSubpictureNarrowShift)) & kSubpictureNumberMask);
        layout.subpictureStreams.push_back({kSubpictureStreamIdBase + number, 0,
                                            languageCode(attributes.vts_subp_attr[i].lang_code)});
    }
}

// ---- Packets of the title's program stream ----

constexpr int kPackHeaderLength = 14;          // MPEG-2 pack header before its stuffing bytes
constexpr uint8_t kPackStuffingMask = 0x07;
constexpr uint8_t kPackStartCode = 0xBA;
constexpr uint8_t kPrivateStream1 = 0xBD;
constexpr uint8_t kNavigationStream = 0xBF;
constexpr int kFirstPESStreamId = 0xBC;        // ids below are not PES packets
constexpr int kMPEGAudioStreamIdMask = 0xFF;   // 0x1C0 + n is the PES id 0xC0 + n
// The navigation pack at the start of each video object unit: pack header (14), system header
// (24), then the PCI packet (6 bytes of PES header and its sub-stream byte); the unit's start
// time stamp is the fourth 32-bit field of the PCI data.
constexpr int kNavPCIPacketOffset = 38;
constexpr int kNavPCIDataOffset = 45;
constexpr int kNavPCIStartStampOffset = kNavPCIDataOffset + 12;
constexpr double kStampsPerSecond = 90000;
constexpr int64_t kStampWrap = int64_t(1) << 33;
constexpr int kScanBlocks = 256;               // half a megabyte per read
constexpr int kStartScanBlocks = 2048;         // where streams begin: the title's first 4 MB

uint32_t bigEndian32(const unsigned char *bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

bool isStartCode(const unsigned char *bytes, uint8_t code)
{
    return bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] == code;
}

// The 33-bit time stamp written in five bytes with marker bits.
int64_t stampOf(const unsigned char *bytes)
{
    return (int64_t(bytes[0] >> 1) & 0x07) << 30 | int64_t(bytes[1]) << 22 | int64_t(bytes[2] >> 1) << 15
        | int64_t(bytes[3]) << 7 | int64_t(bytes[4] >> 1);
}

// The time stamp of the last packet of streamId in one 2048-byte pack that carries one; -1 when
// none does. Audio on a DVD is MPEG audio (PES ids 0xC0 + n) or a sub-stream of private stream 1
// (AC-3 0x80 + n, DTS 0x88 + n, LPCM 0xA0 + n: the byte after the PES header).
int64_t lastStampInPack(const unsigned char *pack, int streamId)
{
    if (!isStartCode(pack, kPackStartCode) || (pack[4] >> 6) != 1)
        return -1;   // not an MPEG-2 pack
    int at = kPackHeaderLength + (pack[kPackHeaderLength - 1] & kPackStuffingMask);
    const bool mpegAudio = streamId >= kMPEGAudioStreamIdBase;
    int64_t stamp = -1;
    while (at + 9 <= int(kKWDVDSectorSize)) {
        if (pack[at] != 0 || pack[at + 1] != 0 || pack[at + 2] != 1 || pack[at + 3] < kFirstPESStreamId)
            break;
        const int id = pack[at + 3];
        const int next = at + 6 + (int(pack[at + 4]) << 8 | pack[at + 5]);
        const int headerEnd = at + 9 + pack[at + 8];
        const bool hasStamp = (pack[at + 7] & 0x80) != 0 && at + 14 <= int(kKWDVDSectorSize);
        bool ours = false;
        if (mpegAudio)
            ours = id == (streamId & kMPEGAudioStreamIdMask);
        else
            ours = id == kPrivateStream1 && headerEnd < int(kKWDVDSectorSize) && pack[headerEnd] == streamId;
        if (ours && hasStamp)
            stamp = stampOf(pack + at + 9);
        at = next;
    }
    return stamp;
}

// Calls visit(streamId, stamp, decodeStamp) for each PES packet of the pack that carries a time
// stamp: the picture as 0x1E0, MPEG audio as 0x1C0 + n, private stream 1 by its sub-stream byte
// (AC-3 0x80 + n, DTS 0x88 + n, LPCM 0xA0 + n, subpictures 0x20 + n). The decoding stamp is the
// packet's own where it carries one (a picture decoded ahead of its showing), else its stamp.
template <typename Visit>
void visitStampedPackets(const unsigned char *pack, Visit visit)
{
    if (!isStartCode(pack, kPackStartCode) || (pack[4] >> 6) != 1)
        return;
    int at = kPackHeaderLength + (pack[kPackHeaderLength - 1] & kPackStuffingMask);
    while (at + 14 <= int(kKWDVDSectorSize)) {
        if (pack[at] != 0 || pack[at + 1] != 0 || pack[at + 2] != 1 || pack[at + 3] < kFirstPESStreamId)
            break;
        const int id = pack[at + 3];
        const int next = at + 6 + (int(pack[at + 4]) << 8 | pack[at + 5]);
        const int headerEnd = at + 9 + pack[at + 8];
        if ((pack[at + 7] & 0x80) != 0) {
            const int64_t stamp = stampOf(pack + at + 9);
            const bool decodeStamp = (pack[at + 7] & 0x40) != 0 && at + 19 <= int(kKWDVDSectorSize);
            const int64_t decode = decodeStamp ? stampOf(pack + at + 14) : stamp;
            if (id == kPrivateStream1 && headerEnd < int(kKWDVDSectorSize))
                visit(int(pack[headerEnd]), stamp, decode);
            else if (id >= 0xC0 && id <= 0xEF)
                visit(0x100 + id, stamp, decode);
        }
        at = next;
    }
}

// AC-3 frames: the sync word, then two bytes of CRC and the byte of the sample rate code (two
// bits) and the frame size code (six bits), whose half indexes the bit rates.
constexpr uint8_t kAC3Sync[] = {0x0B, 0x77};
constexpr int kAC3SizeCodeOffset = 4;
constexpr uint8_t kAC3SizeCodeMask = 0x3f;
constexpr int kAC3Kilobits[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr int kLastAC3StreamId = kAC3StreamIdBase + 7;
// A DVD's private stream 1 audio packet: the sub-stream byte, the count of frames that begin in
// it and (two bytes) where the first of them begins, counted from the pointer's last byte.
constexpr int kPrivateAudioHeader = 4;
// How far into the title the first frame header is looked for (the first VOBUs).
constexpr int kKilobitsScanBlocks = 1024;

// The bit rate of the AC-3 frame whose header starts the packet of streamId in this pack; 0 when
// the pack carries none.
int ac3KilobitsInPack(const unsigned char *pack, int streamId)
{
    if (!isStartCode(pack, kPackStartCode) || (pack[4] >> 6) != 1)
        return 0;
    int at = kPackHeaderLength + (pack[kPackHeaderLength - 1] & kPackStuffingMask);
    while (at + 9 <= int(kKWDVDSectorSize)) {
        if (pack[at] != 0 || pack[at + 1] != 0 || pack[at + 2] != 1 || pack[at + 3] < kFirstPESStreamId)
            break;
        const int next = std::min(at + 6 + (int(pack[at + 4]) << 8 | pack[at + 5]), int(kKWDVDSectorSize));
        const int headerEnd = at + 9 + pack[at + 8];
        if (pack[at + 3] == kPrivateStream1 && headerEnd + kPrivateAudioHeader <= next && pack[headerEnd] == streamId
            && pack[headerEnd + 1] > 0) {
            const int frame = headerEnd + 3 + (int(pack[headerEnd + 2]) << 8 | pack[headerEnd + 3]);
            if (frame + kAC3SizeCodeOffset < next && pack[frame] == kAC3Sync[0] && pack[frame + 1] == kAC3Sync[1]) {
                const int code = (pack[frame + kAC3SizeCodeOffset] & kAC3SizeCodeMask) / 2;
                return code < int(std::size(kAC3Kilobits)) ? kAC3Kilobits[code] : 0;
            }
        }
        at = next;
    }
    return 0;
}

// The start time stamp of the video object unit whose navigation pack this is; -1 when the block
// is no navigation pack.
int64_t unitStartStamp(const unsigned char *pack)
{
    if (!isStartCode(pack, kPackStartCode) || !isStartCode(pack + kNavPCIPacketOffset, kNavigationStream))
        return -1;
    return bigEndian32(pack + kNavPCIStartStampOffset);
}

} // namespace

int64_t KWDVDTitleLayout::sectors() const
{
    int64_t total = 0;
    for (const KWDVDCell &cell : cells)
        total += cell.sectors();
    return total;
}

struct KWDVDTitleReader::Private {
    ~Private()
    {
        files.clear();
        if (disc)
            DVDClose(disc);
    }
    dvd_reader_t *disc = nullptr;
    std::map<int, FileHandle> files;   // title VOBs by title set
};

KWDVDTitleReader::KWDVDTitleReader(std::unique_ptr<Private> d) : d(std::move(d)) {}

KWDVDTitleReader::~KWDVDTitleReader() = default;

std::unique_ptr<KWDVDTitleReader> KWDVDTitleReader::open(const QString &path)
{
    // libdvdread reports a missing path on standard error: nothing to open, nothing to say.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return nullptr;
    auto d = std::make_unique<Private>();
    d->disc = openQuietly(path);
    if (!d->disc)
        return nullptr;
    return std::unique_ptr<KWDVDTitleReader>(new KWDVDTitleReader(std::move(d)));
}

std::optional<KWDVDTitleLayout> KWDVDTitleReader::titleLayout(int titleNumber)
{
    IfoHandle manager(ifoOpen(d->disc, 0));
    if (!manager || !manager->tt_srpt || titleNumber < 1 || titleNumber > manager->tt_srpt->nr_of_srpts)
        return std::nullopt;
    const title_info_t &entry = manager->tt_srpt->title[titleNumber - 1];
    KWDVDTitleLayout layout;
    layout.titleNumber = titleNumber;
    layout.titleSet = entry.title_set_nr;

    IfoHandle titleSet(ifoOpen(d->disc, entry.title_set_nr));
    if (!titleSet || !titleSet->vtsi_mat || !titleSet->vts_ptt_srpt || !titleSet->vts_pgcit)
        return std::nullopt;
    const vts_ptt_srpt_t &parts = *titleSet->vts_ptt_srpt;
    if (entry.vts_ttn < 1 || entry.vts_ttn > parts.nr_of_srpts)
        return std::nullopt;
    const ttu_t &title = parts.title[entry.vts_ttn - 1];
    if (!title.ptt || title.nr_of_ptts < 1)
        return std::nullopt;

    // The chain of the first chapter; chapters in other chains are not followed.
    const int chainNumber = title.ptt[0].pgcn;
    const pgcit_t &chains = *titleSet->vts_pgcit;
    if (chainNumber < 1 || chainNumber > chains.nr_of_pgci_srp || !chains.pgci_srp[chainNumber - 1].pgc)
        return std::nullopt;
    const pgc_t &chain = *chains.pgci_srp[chainNumber - 1].pgc;
    if (!chain.cell_playback || chain.nr_of_cells < 1)
        return std::nullopt;

    // Each cell's start in the title, by cell number (from 1): the other angles' cells start
    // where the first angle's cell of their block does.
    std::vector<double> cellStarts(size_t(chain.nr_of_cells) + 1, 0);
    double elapsed = 0;
    double blockStart = 0;
    for (int i = 0; i < chain.nr_of_cells; ++i) {
        const cell_playback_t &cell = chain.cell_playback[i];
        if (isOtherAngle(cell)) {
            cellStarts[size_t(i) + 1] = blockStart;
            continue;
        }
        blockStart = elapsed;
        cellStarts[size_t(i) + 1] = elapsed;
        if (cell.last_sector < cell.first_sector)
            continue;
        const double seconds = secondsOf(cell.playback_time);
        layout.cells.push_back({cell.first_sector, cell.last_sector, elapsed, seconds});
        elapsed += seconds;
    }
    layout.seconds = elapsed;

    for (int part = 0; part < title.nr_of_ptts; ++part) {
        const ptt_info_t &chapter = title.ptt[part];
        if (chapter.pgcn != chainNumber || chapter.pgn < 1 || chapter.pgn > chain.nr_of_programs || !chain.program_map)
            continue;
        const int cellNumber = chain.program_map[chapter.pgn - 1];
        if (cellNumber < 1 || cellNumber > chain.nr_of_cells)
            continue;
        const double start = cellStarts[size_t(cellNumber)];
        if (layout.chapterStarts.empty() || start > layout.chapterStarts.back())
            layout.chapterStarts.push_back(start);
    }

    fillStreams(layout, *titleSet->vtsi_mat, chain);
    return layout;
}

std::optional<int> KWDVDTitleReader::ac3Kilobits(const KWDVDTitleLayout &layout, int streamId)
{
    if (streamId < kAC3StreamIdBase || streamId > kLastAC3StreamId)
        return std::nullopt;
    std::vector<unsigned char> blocks(size_t(kScanBlocks) * size_t(kKWDVDSectorSize));
    int left = kKilobitsScanBlocks;
    for (const KWDVDCell &cell : layout.cells) {
        for (int64_t begin = cell.firstSector; left > 0 && begin <= int64_t(cell.lastSector);) {
            const int count = int(std::min<int64_t>({kScanBlocks, int64_t(left), int64_t(cell.lastSector) + 1 - begin}));
            if (!readBlocks(layout.titleSet, uint32_t(begin), count, blocks.data()))
                return std::nullopt;
            for (int i = 0; i < count; ++i) {
                if (const int kilobits = ac3KilobitsInPack(blocks.data() + size_t(i) * size_t(kKWDVDSectorSize), streamId))
                    return kilobits;
            }
            begin += count;
            left -= count;
        }
    }
    return std::nullopt;
}

bool KWDVDTitleReader::readBlocks(int titleSet, uint32_t sector, int count, unsigned char *buffer)
{
    if (count <= 0 || !buffer)
        return false;
    auto found = d->files.find(titleSet);
    if (found == d->files.end()) {
        FileHandle file(DVDOpenFile(d->disc, titleSet, DVD_READ_TITLE_VOBS));
        if (!file)
            return false;
        found = d->files.emplace(titleSet, std::move(file)).first;
    }
    return DVDReadBlocks(found->second.get(), int(sector), size_t(count), buffer) == count;
}

std::optional<double> KWDVDTitleReader::soundEndSeconds(const KWDVDTitleLayout &layout, int streamId)
{
    std::vector<unsigned char> blocks(size_t(kScanBlocks) * size_t(kKWDVDSectorSize));
    for (auto cell = layout.cells.rbegin(); cell != layout.cells.rend(); ++cell) {
        int64_t last = -1;
        for (int64_t end = int64_t(cell->lastSector) + 1; last < 0 && end > int64_t(cell->firstSector);) {
            const int64_t begin = std::max<int64_t>(cell->firstSector, end - kScanBlocks);
            const int count = int(end - begin);
            if (!readBlocks(layout.titleSet, uint32_t(begin), count, blocks.data()))
                return std::nullopt;
            for (int i = 0; i < count; ++i) {
                const int64_t stamp = lastStampInPack(blocks.data() + size_t(i) * size_t(kKWDVDSectorSize), streamId);
                if (stamp >= 0)
                    last = stamp;
            }
            end = begin;
        }
        if (last < 0)
            continue;   // the stream is silent in this cell: it ended in an earlier one
        if (!readBlocks(layout.titleSet, cell->firstSector, 1, blocks.data()))
            return std::nullopt;
        const int64_t start = unitStartStamp(blocks.data());
        if (start < 0)
            return std::nullopt;
        const int64_t elapsed = last >= start ? last - start : last + kStampWrap - start;
        return cell->startSeconds + std::min(double(elapsed) / kStampsPerSecond, cell->seconds);
    }
    return std::nullopt;
}

std::optional<double> KWDVDTitleReader::StreamStarts::soundLead(int streamId) const
{
    for (const auto &[id, stamp] : audioStreams) {
        if (id == streamId) {
            const int64_t lead = stamp >= pictureStamp ? stamp - pictureStamp : stamp + kStampWrap - pictureStamp;
            // A stamp just before the picture's is a lead below zero, not a wrap.
            return lead > kStampWrap / 2 ? double(lead - kStampWrap) / kStampsPerSecond : double(lead) / kStampsPerSecond;
        }
    }
    return std::nullopt;
}

double KWDVDTitleReader::StreamStarts::pictureDelay() const
{
    const int64_t delay = pictureStamp >= pictureDecodeStamp ? pictureStamp - pictureDecodeStamp
                                                             : pictureStamp + kStampWrap - pictureDecodeStamp;
    return delay > kStampWrap / 2 ? 0 : double(delay) / kStampsPerSecond;
}

std::optional<KWDVDTitleReader::StreamStarts> KWDVDTitleReader::streamStarts(const KWDVDTitleLayout &layout)
{
    StreamStarts starts;
    bool picture = false;
    std::vector<unsigned char> blocks(size_t(kScanBlocks) * size_t(kKWDVDSectorSize));
    int left = kStartScanBlocks;
    const auto visit = [&](int streamId, int64_t stamp, int64_t decode) {
        if (streamId == kKWDVDVideoStreamId) {
            // The first picture shown: the earliest stamp (B-frames come after the picture they
            // precede on screen).
            if (!picture || stamp < starts.pictureStamp)
                starts.pictureStamp = stamp;
            if (!picture)
                starts.pictureDecodeStamp = decode;
            picture = true;
        } else if (streamId >= kSubpictureStreamIdBase && streamId < kSubpictureStreamIdBase + kMaxSubpictureStreams) {
            if (std::find(starts.subpictureStreams.begin(), starts.subpictureStreams.end(), streamId)
                == starts.subpictureStreams.end())
                starts.subpictureStreams.push_back(streamId);
        } else if ((streamId >= kAC3StreamIdBase && streamId < kLPCMStreamIdBase + 8)
                   || (streamId >= kMPEGAudioStreamIdBase && streamId < kMPEGAudioStreamIdBase + 0x20)) {
            if (std::none_of(starts.audioStreams.begin(), starts.audioStreams.end(),
                             [&](const auto &known) { return known.first == streamId; }))
                starts.audioStreams.emplace_back(streamId, stamp);
        }
    };
    for (const KWDVDCell &cell : layout.cells) {
        for (int64_t begin = cell.firstSector; left > 0 && begin <= int64_t(cell.lastSector);) {
            const int count = int(std::min<int64_t>({kScanBlocks, int64_t(left), int64_t(cell.lastSector) + 1 - begin}));
            if (!readBlocks(layout.titleSet, uint32_t(begin), count, blocks.data()))
                return std::nullopt;
            for (int i = 0; i < count; ++i)
                visitStampedPackets(blocks.data() + size_t(i) * size_t(kKWDVDSectorSize), visit);
            begin += count;
            left -= count;
        }
    }
    if (!picture)
        return std::nullopt;
    return starts;
}
