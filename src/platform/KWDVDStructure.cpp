#include "platform/KWDVDStructure.h"

#include "platform/KWDVDReadSupport.h"

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>

namespace {

using namespace KWDVDRead;

// Audio format codes of the title set's audio attributes.
constexpr unsigned kAudioFormatAC3 = 0;
constexpr unsigned kAudioFormatMPEG1 = 2;
constexpr unsigned kAudioFormatMPEG2 = 3;
constexpr unsigned kAudioFormatLPCM = 4;
constexpr unsigned kAudioFormatDTS = 6;

// First stream id of each audio kind as the players number them (the -aid of mplayer/mencoder).
constexpr int kAC3StreamIdBase = 0x80;
constexpr int kDTSStreamIdBase = 0x88;
constexpr int kLPCMStreamIdBase = 0xA0;
constexpr int kMPEGStreamIdBase = 0;

// Availability and stream-number bits of a programme chain's audio and subpicture controls.
constexpr uint16_t kAudioAvailable = 0x8000;
constexpr int kAudioStreamNumberShift = 8;
constexpr uint16_t kAudioStreamNumberMask = 0x07;
constexpr uint32_t kSubpictureAvailable = 0x80000000u;

constexpr int kMaxAudioAttributes = 8;
constexpr int kMaxSubpictureAttributes = 32;

constexpr int kPictureSizeShift = 3;
constexpr unsigned kPictureSizeMask = 0x07;

constexpr int kFrameRateShift = 6;
constexpr uint8_t kFrameCountMask = 0x3f;
constexpr int kNominalFrames25 = 25;
constexpr int kNominalFrames2997 = 30;
constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerMinute = 60;




int nominalFramesPerSecond(int frameRateCode)
{
    if (frameRateCode == kKWDVDFrameRateCode25)
        return kNominalFrames25;
    if (frameRateCode == kKWDVDFrameRateCode2997)
        return kNominalFrames2997;
    return 0;
}

// The picture size code: bits 5-3 of the video attributes' second byte, where dvdauthor writes
// it (0 full width, 1 704, 2 half width, 3 half width and height). libdvdread splits that byte
// into fields of its own whose picture_size covers bits 3-2 only, so the byte is put back
// together from them first.
unsigned pictureSizeCode(const video_attr_t &video)
{
    const unsigned secondByte = unsigned(video.line21_cc_1) << 7 | unsigned(video.line21_cc_2) << 6
        | unsigned(video.unknown1) << 5 | unsigned(video.bit_rate) << 4
        | unsigned(video.picture_size) << 2 | unsigned(video.letterboxed) << 1
        | unsigned(video.film_mode);
    return (secondByte >> kPictureSizeShift) & kPictureSizeMask;
}


int audioStreamId(unsigned format, int streamNumber)
{
    switch (format) {
    case kAudioFormatAC3:
        return kAC3StreamIdBase + streamNumber;
    case kAudioFormatDTS:
        return kDTSStreamIdBase + streamNumber;
    case kAudioFormatLPCM:
        return kLPCMStreamIdBase + streamNumber;
    case kAudioFormatMPEG1:
    case kAudioFormatMPEG2:
    default:
        return kMPEGStreamIdBase + streamNumber;
    }
}

// The programme chains a title plays, each once, in the order of its chapters.
std::vector<const pgc_t *> titleChains(const ifo_handle_t &vts, int vtsTitleNumber)
{
    std::vector<const pgc_t *> chains;
    const vts_ptt_srpt_t *parts = vts.vts_ptt_srpt;
    const pgcit_t *chainTable = vts.vts_pgcit;
    if (!parts || !parts->title || !chainTable || !chainTable->pgci_srp)
        return chains;
    if (vtsTitleNumber < 1 || vtsTitleNumber > parts->nr_of_srpts)
        return chains;
    const ttu_t &title = parts->title[vtsTitleNumber - 1];
    std::vector<int> seen;
    for (int part = 0; title.ptt && part < title.nr_of_ptts; ++part) {
        const int chainNumber = title.ptt[part].pgcn;
        if (chainNumber < 1 || chainNumber > chainTable->nr_of_pgci_srp)
            continue;
        if (std::find(seen.begin(), seen.end(), chainNumber) != seen.end())
            continue;
        seen.push_back(chainNumber);
        if (const pgc_t *chain = chainTable->pgci_srp[chainNumber - 1].pgc)
            chains.push_back(chain);
    }
    return chains;
}

// Sums the chains' playing times; the frame rate is the first chain's.
void fillPlayingTime(KWDVDTitleStructure &title, const std::vector<const pgc_t *> &chains)
{
    if (chains.empty())
        return;
    title.frameRateCode = chains.front()->playback_time.frame_u >> kFrameRateShift;
    long long seconds = 0;
    long long frames = 0;
    for (const pgc_t *chain : chains) {
        const dvd_time_t &time = chain->playback_time;
        seconds += fromBCD(time.hour) * kSecondsPerHour + fromBCD(time.minute) * kSecondsPerMinute
            + fromBCD(time.second);
        frames += fromBCD(time.frame_u & kFrameCountMask);
    }
    if (const int perSecond = nominalFramesPerSecond(title.frameRateCode)) {
        seconds += frames / perSecond;
        frames %= perSecond;
    }
    title.hours = int(seconds / kSecondsPerHour);
    title.minutes = int(seconds % kSecondsPerHour / kSecondsPerMinute);
    title.seconds = int(seconds % kSecondsPerMinute);
    title.frames = unsigned(frames);
}

// Streams of the title set, keeping those the title's first chain makes available (all of them
// when the title has no chain).
void fillStreams(KWDVDTitleStructure &title, const vtsi_mat_t &attributes, const pgc_t *chain)
{
    const video_attr_t &video = attributes.vts_video_attr;
    title.videoStreams.push_back({int(video.mpeg_version), int(video.video_format),
                                  int(video.display_aspect_ratio), pictureSizeCode(video)});

    const int audioCount = std::min<int>(attributes.nr_of_vts_audio_streams, kMaxAudioAttributes);
    for (int i = 0; i < audioCount; ++i) {
        int streamNumber = i;
        if (chain) {
            const uint16_t control = chain->audio_control[i];
            if (!(control & kAudioAvailable))
                continue;
            streamNumber = (control >> kAudioStreamNumberShift) & kAudioStreamNumberMask;
        }
        const audio_attr_t &audio = attributes.vts_audio_attr[i];
        title.audioStreams.push_back({audioStreamId(audio.audio_format, streamNumber),
                                      unsigned(audio.audio_format), languageCode(audio.lang_code),
                                      int(audio.channels) + 1});
    }

    const int subtitleCount =
        std::min<int>(attributes.nr_of_vts_subp_streams, kMaxSubpictureAttributes);
    for (int i = 0; i < subtitleCount; ++i) {
        if (chain && !(chain->subp_control[i] & kSubpictureAvailable))
            continue;
        title.subtitleStreams.push_back({languageCode(attributes.vts_subp_attr[i].lang_code)});
    }
}

long long totalFrames(const KWDVDTitleStructure &title)
{
    const long long seconds =
        title.hours * kSecondsPerHour + title.minutes * kSecondsPerMinute + title.seconds;
    return seconds * kNominalFrames2997 + title.frames;
}

void markMainTitle(KWDVDStructure &structure)
{
    auto longest = std::max_element(structure.titles.begin(), structure.titles.end(),
                                    [](const KWDVDTitleStructure &a, const KWDVDTitleStructure &b) {
                                        return totalFrames(a) < totalFrames(b);
                                    });
    if (longest != structure.titles.end())
        longest->mainTitleFlag = 1;
}

} // namespace

std::optional<KWDVDStructure> KWReadDVDStructure(const QString &path)
{
    DiscHandle disc(openQuietly(path));
    if (!disc)
        return std::nullopt;
    IfoHandle manager(ifoOpen(disc.get(), 0));
    if (!manager || !manager->tt_srpt || !manager->tt_srpt->title)
        return std::nullopt;

    KWDVDStructure structure;
    std::map<int, IfoHandle> titleSets;
    const tt_srpt_t &titleTable = *manager->tt_srpt;
    for (int t = 0; t < titleTable.nr_of_srpts; ++t) {
        const title_info_t &entry = titleTable.title[t];
        KWDVDTitleStructure title;
        const ifo_handle_t *titleSet = nullptr;
        if (entry.title_set_nr >= 1) {
            auto found = titleSets.find(entry.title_set_nr);
            if (found == titleSets.end()) {
                IfoHandle opened(ifoOpen(disc.get(), entry.title_set_nr));
                found = titleSets.emplace(entry.title_set_nr, std::move(opened)).first;
            }
            titleSet = found->second.get();
        }
        // A title set that cannot be read leaves its titles empty; the title count stays the
        // disc's.
        if (titleSet && titleSet->vtsi_mat) {
            const std::vector<const pgc_t *> chains = titleChains(*titleSet, entry.vts_ttn);
            fillPlayingTime(title, chains);
            fillStreams(title, *titleSet->vtsi_mat, chains.empty() ? nullptr : chains.front());
        }
        structure.titles.push_back(std::move(title));
    }
    markMainTitle(structure);
    return structure;
}
