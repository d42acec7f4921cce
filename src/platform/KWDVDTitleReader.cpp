#include "platform/KWDVDTitleReader.h"

#include "platform/KWDVDReadSupport.h"

#include <QtCore/QFileInfo>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>

#include <algorithm>
#include <cstdarg>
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
constexpr int kAC3StreamIdBase = 0x80;
constexpr int kDTSStreamIdBase = 0x88;
constexpr int kLPCMStreamIdBase = 0xA0;
constexpr int kMPEGAudioStreamIdBase = 0x1C0;
constexpr int kSubpictureStreamIdBase = 0x20;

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
