// The audio-only road. Single path: "encoder -d -y" [-ss S -t L] -i SOURCE -vn -sn, the format's
// audio options, [-af CHAIN] (the volume, and a late sound's head), tags, -map 0:a:N (or -an),
// [-f FORMAT], OUTPUT. Group path: "encoder -d -y", -i PART for each part's converted audio file,
// the format's audio options and "-filter_complex [0:0] [1:0] ... concat=n=N:v=0:a=1" (the MP3
// format writes the filter first), tags, [-f FORMAT], OUTPUT. A format is a row of the member
// table.

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvAudio.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"
#include "convertAndProfile/encoder/KWArgvBuilderRegistry.h"
#include "model/KWFileGroupNode.h"
#include "model/KWFileNode.h"

#include <QtCore/QDir>

#include <cmath>
#include <memory>

namespace {

// What one format writes. The audio options stand in this order: "-c:a", "-b:a" ("%sk" of the
// profile's audio bitrate), "-ar", "-ac", the extra pair.
struct AudioMember {
    const char *builder;        // names the single path in log lines
    const char *groupBuilder;   // names the group path
    const char *codec;          // "-c:a"; null: none (the container's default encoder)
    bool bitrate;               // "-b:a"
    bool sampleRate;            // "-ar" in the single path
    bool groupSampleRate;       // "-ar" in the group path
    bool channels;              // "-ac" in the single path
    bool groupChannels;         // "-ac" in the group path
    KWArgvPair extra;           // after "-ac"; a null option: none
    const char *format;         // "-f" of the single path; null: the suffix names the container
    const char *groupFormat;    // "-f" of the group path
    bool filterFirst;           // group path: the concat filter before the audio options
};

constexpr KWArgvPair kNoExtra = {nullptr, nullptr};

// The AAC single path writes an ADTS stream named by its suffix; its group path writes MP4.
constexpr AudioMember kAAC = {"Video_To_AAC_With_AVEncoder", "AVEncoder_AAC_Concat", "libfaac", true, true, true,
                              true, true, kNoExtra, nullptr, "mp4", false};
constexpr AudioMember kAC3 = {"Video_To_AC3_With_AVEncoder", "AVEncoder_AC3_Concat", "ac3", true, true, true,
                              true, true, kNoExtra, "ac3", "ac3", false};
constexpr AudioMember kAIFF = {"Video_To_AIFF_With_AVEncoder", "AVEncoder_AIFF_Concat", nullptr, false, true, false,
                               false, false, kNoExtra, "aiff", "aiff", false};
constexpr AudioMember kALAC = {"Video_To_ALAC_With_AVEncoder", "AVEncoder_ALAC_Concat", "alac", false, true, true,
                               true, true, kNoExtra, nullptr, nullptr, false};
constexpr AudioMember kAU = {"Video_To_AU_With_AVEncoder", "AVEncoder_AU_Concat", nullptr, false, true, true,
                             true, true, kNoExtra, nullptr, nullptr, false};
constexpr AudioMember kCAF = {"Video_To_CAF_With_AVEncoder", "AVEncoder_AU_Concat", nullptr, true, true, true,
                              true, true, kNoExtra, "caf", "caf", false};
constexpr AudioMember kDTS = {"Video_To_DTS_With_AVEncoder", "AVEncoder_DTS_Concat", "dts", false, true, true,
                              true, true, {"-strict", "-2"}, "dts", "dts", false};
constexpr AudioMember kFLAC = {"Video_To_FLAC_With_AVEncoder", "AVEncoder_FLAC_Concat", "flac", false, true, true,
                               true, true, kNoExtra, "flac", "flac", false};
constexpr AudioMember kM4R = {"Video_To_M4R_With_AVEncoder", "AVEncoder_M4R_Concat", "libfaac", true, true, true,
                              true, true, kNoExtra, "mp4", "mp4", false};
constexpr AudioMember kMP3 = {"Video_To_MP3_With_AVEncoder", "AVEncoder_MP3_Concat", "libmp3lame", true, true, true,
                              true, true, kNoExtra, "mp3", "mp3", true};
constexpr AudioMember kOGG = {"Video_To_OGG_With_AVEncoder", "AVEncoder_OGG_Concat", "libvorbis", true, true, true,
                              true, true, {"-aq", "3"}, nullptr, nullptr, false};
constexpr AudioMember kRA = {"Video_To_RA_With_AVEncoder", "AVEncoder_RA_Concat", "ac3", true, true, true,
                             true, true, kNoExtra, "rm", "rm", false};
constexpr AudioMember kWAV = {"Video_To_WAV_With_AVEncoder", "AVEncoder_WAV_Concat", nullptr, false, true, true,
                              true, true, kNoExtra, "wav", "wav", false};
constexpr AudioMember kWMA = {"Video_To_WMA_With_AVEncoder", "AVEncoder_WMA_Concat", "wmav2", true, true, true,
                              true, true, kNoExtra, nullptr, nullptr, false};

struct ArgumentDeleter {
    void operator()(KWArgument *argument) const { KWArgumentDestroy(argument); }
};
using Record = std::unique_ptr<KWArgument, ArgumentDeleter>;

QString currentValue(const std::shared_ptr<ZQProfileInfoBase> &setting)
{
    return setting ? setting->currentValue() : QString();
}

// The first profile value the path writes that the profile lacks; null when all are there.
const char *missingProfileValue(const KWProfile &profile, bool bitrate, bool sampleRate, bool channels)
{
    if (bitrate && currentValue(profile.audioQuality()).isEmpty())
        return "AudioQuality";
    if (sampleRate && currentValue(profile.audioSampleRate()).isEmpty())
        return "AudioSampleRate";
    if (channels && currentValue(profile.audioChannel()).isEmpty())
        return "AudioChannel";
    return nullptr;
}

void appendAudioOptions(KWArgument *record, const AudioMember &member, const KWProfile &profile, bool sampleRate,
                        bool channels)
{
    if (member.codec) {
        KWArgumentAppend(record, "-c:a");
        KWArgumentAppend(record, member.codec);
    }
    if (member.bitrate) {
        KWArgumentAppend(record, "-b:a");
        KWArgumentAppendText(record, currentValue(profile.audioQuality()) + QLatin1Char('k'));
    }
    if (sampleRate) {
        KWArgumentAppend(record, "-ar");
        KWArgumentAppendText(record, currentValue(profile.audioSampleRate()));
    }
    if (channels) {
        KWArgumentAppend(record, "-ac");
        KWArgumentAppendText(record, currentValue(profile.audioChannel()));
    }
    if (member.extra.option) {
        KWArgumentAppend(record, member.extra.option);
        KWArgumentAppend(record, member.extra.value);
    }
}

void appendFormat(KWArgument *record, const char *format)
{
    if (format) {
        KWArgumentAppend(record, "-f");
        KWArgumentAppend(record, format);
    }
}

// The output path (also the item's outputName) as the last argument, the duration, and the
// record's limits; null (logged) without a path or over the limits.
KWArgument *finish(Record record, KWFileNode &item, const KWProfile &profile, const KWConvertOptions &options,
                   int duration, const char *builder)
{
    const std::shared_ptr<KWNodeInfo> info = item.nodeInfo();
    const QString output =
        GenOutputPath(KWArgvOutputDirectory(options), info ? info->outputName() : QString(), profile.fileNameSuffix());
    if (output.isNull()) {
        KWLog("%s: no output path can be made for %@", builder, item.path());
        return nullptr;
    }
    KWArgumentAppendText(record.get(), output);
    record->duration = duration;
    KWArgument *finished = KWArgumentFinish(record.release(), builder);
    if (finished)
        item.setOutputName(output);
    return finished;
}

// Whole seconds toward zero of a finite, positive single-precision value; else 0.
int wholeSeconds(float seconds)
{
    if (!std::isfinite(seconds) || !(seconds > 0))
        return 0;
    return static_cast<int>(std::trunc(qMin(seconds, 1e9f)));
}

// The join of a file group's converted parts.
KWArgument *buildGroup(const AudioMember &member, KWFileGroupNode &group, const KWConvertOptions &options)
{
    const char *builder = member.groupBuilder;
    const std::shared_ptr<KWProfile> profile = group.profile();
    if (!profile) {
        KWLog("%s: the file group has no profile", builder);
        return nullptr;
    }
    if (const char *missing = missingProfileValue(*profile, member.bitrate, member.groupSampleRate, member.groupChannels)) {
        KWLog("%s: the profile has no value for %s", builder, missing);
        return nullptr;
    }
    Record record(KWArgumentCreate());
    if (!record) {
        KWLog("%s: no memory for the argument record", builder);
        return nullptr;
    }
    for (const char *word : {"encoder", "-d", "-y"})
        KWArgumentAppend(record.get(), word);

    int total = 0;
    int count = 0;
    QString labels;
    for (const std::shared_ptr<ZQBasicMediaNode> &child : group.children()) {
        const KWFileNode *part = ZQNodeAs<KWFileNode>(child.get());
        if (!part) {
            KWLog("%s: a member of the file group is not a file item", builder);
            return nullptr;
        }
        const int index = part->setting()->audioIndex();
        if (part->audioTracks().isEmpty() || index < 0 || index >= part->audioTracks().size()) {
            KWLog("%s: the part %@ has no chosen audio track", builder, part->path());
            return nullptr;
        }
        const QString converted = part->outputName();
        if (converted.isEmpty() || QDir::isRelativePath(converted)) {
            KWLog("%s: the part %@ has no converted file to join", builder, part->path());
            return nullptr;
        }
        // Summed in single precision and truncated after each part.
        total = wholeSeconds(float(total) + part->audioTracks().at(index)->duration());
        KWArgumentAppend(record.get(), "-i");
        KWArgumentAppendText(record.get(), converted);
        labels += QStringLiteral("[%1:0] ").arg(count);
        ++count;
    }
    if (count == 0) {
        KWLog("%s: the file group has no parts", builder);
        return nullptr;
    }

    const QString filter = labels + QStringLiteral("concat=n=%1:v=0:a=1").arg(count);
    const auto appendFilter = [&] {
        KWArgumentAppend(record.get(), "-filter_complex");
        KWArgumentAppendText(record.get(), filter);
    };
    if (member.filterFirst)
        appendFilter();
    appendAudioOptions(record.get(), member, *profile, member.groupSampleRate, member.groupChannels);
    if (!member.filterFirst)
        appendFilter();
    KWArgvAppendTags(record.get(), group.nodeInfo().get());
    appendFormat(record.get(), member.groupFormat);
    return finish(std::move(record), group, *profile, options, total, builder);
}

// One file item's chosen audio stream.
KWArgument *buildSingle(const AudioMember &member, KWFileNode &item, const KWConvertOptions &options)
{
    const char *builder = member.builder;
    const std::shared_ptr<KWProfile> profile = item.profile();
    const std::shared_ptr<KWNodeSetting> setting = item.setting();
    if (!profile) {
        KWLog("%s: %@ has no profile", builder, item.path());
        return nullptr;
    }
    if (const char *missing = missingProfileValue(*profile, member.bitrate, member.sampleRate, member.channels)) {
        KWLog("%s: the profile has no value for %s", builder, missing);
        return nullptr;
    }
    // Trim fractions are of the chosen video track; a source without picture trims its audio.
    float duration = 0;
    if (const std::shared_ptr<KWTVideo> video = item.selectedVideoTrack())
        duration = video->duration();
    else if (const std::shared_ptr<KWTAudio> audio = item.selectedAudioTrack())
        duration = audio->duration();
    else {
        KWLog("%s: %@ has neither a video nor an audio track", builder, item.path());
        return nullptr;
    }

    Record record(KWArgumentCreate());
    if (!record) {
        KWLog("%s: no memory for the argument record", builder);
        return nullptr;
    }
    KWArgument *argument = record.get();
    int seconds = wholeSeconds(duration);
    for (const char *word : {"encoder", "-d", "-y"})
        KWArgumentAppend(argument, word);
    if (setting->trimEnable() && duration > 0) {
        const int start = static_cast<int>(qMin<unsigned>(setting->trimStartSeconds(duration), 1000000000u));
        const int end = static_cast<int>(qMin<unsigned>(setting->trimEndSeconds(duration), 1000000000u));
        KWArgumentAppend(argument, "-ss");
        KWArgumentAppendFormat(argument, "%d", start);
        KWArgumentAppend(argument, "-t");
        KWArgumentAppendFormat(argument, "%d", end - start);
        seconds = end - start;
    }
    KWArgumentAppend(argument, "-i");
    KWArgumentAppendText(argument, item.path());
    KWArgumentAppend(argument, "-vn");
    KWArgumentAppend(argument, "-sn");
    appendAudioOptions(argument, member, *profile, member.sampleRate, member.channels);
    // A sound file plays from its first sample: a sound that starts after the picture is given
    // silence at its head from the output's start, so that it keeps its place on the clip's time
    // line (and lasts as long as the picture).
    QStringList stages;
    if (KWSoundStartsLate(item))
        stages << QLatin1String(kKWSoundFromOutputStart);
    const QString chain = KWSoundChain(&item, stages);
    if (!chain.isNull()) {
        KWArgumentAppend(argument, "-af");
        KWArgumentAppendText(argument, chain);
    }
    KWArgvAppendTags(argument, item.nodeInfo().get());
    if (setting->audioIndex() >= 0) {
        // MP4 sound files keep three-letter languages only: "fr" would be lost.
        if (member.format && qstrcmp(member.format, "mp4") == 0)
            KWVideoArgvAppendSoundLanguage(argument, item, options, QString::fromLatin1(member.format));
        KWArgumentAppend(argument, "-map");
        KWArgumentAppendFormat(argument, "0:a:%d", setting->audioIndex());
    } else {
        KWArgumentAppend(argument, "-an");
    }
    appendFormat(argument, member.format);
    return finish(std::move(record), item, *profile, options, seconds, builder);
}

KWArgument *buildAudio(const AudioMember &member, ZQBasicMediaNode *node, const KWConvertOptions &options)
{
    if (!node) {
        KWLog("%s: no item to convert", member.builder);
        return nullptr;
    }
    if (node->nodeKind() == ZQNodeKind::FileGroup)
        return buildGroup(member, static_cast<KWFileGroupNode &>(*node), options);
    auto *item = ZQNodeAs<KWFileNode>(node);
    if (!item) {
        KWLog("%s: the item is not a media file", member.builder);
        return nullptr;
    }
    return buildSingle(member, *item, options);
}

} // namespace

#define KW_AUDIO_BUILDER(function, member)                                                        \
    KWArgument *function(ZQBasicMediaNode *item, int /*titleIndex*/, KWConvertOptions options) \
    {                                                                                              \
        return buildAudio(member, item, options);                                                  \
    }

KW_AUDIO_BUILDER(Video_To_AAC_With_AVEncoder, kAAC)
KW_AUDIO_BUILDER(Video_To_AC3_With_AVEncoder, kAC3)
KW_AUDIO_BUILDER(Video_To_AIFF_With_AVEncoder, kAIFF)
KW_AUDIO_BUILDER(Video_To_ALAC_With_AVEncoder, kALAC)
KW_AUDIO_BUILDER(Video_To_AU_With_AVEncoder, kAU)
KW_AUDIO_BUILDER(Video_To_CAF_With_AVEncoder, kCAF)
KW_AUDIO_BUILDER(Video_To_DTS_With_AVEncoder, kDTS)
KW_AUDIO_BUILDER(Video_To_FLAC_With_AVEncoder, kFLAC)
KW_AUDIO_BUILDER(Video_To_M4R_With_AVEncoder, kM4R)
KW_AUDIO_BUILDER(Video_To_MP3_With_AVEncoder, kMP3)
KW_AUDIO_BUILDER(Video_To_OGG_With_AVEncoder, kOGG)
KW_AUDIO_BUILDER(Video_To_RA_With_AVEncoder, kRA)
KW_AUDIO_BUILDER(Video_To_WAV_With_AVEncoder, kWAV)
KW_AUDIO_BUILDER(Video_To_WMA_With_AVEncoder, kWMA)

#undef KW_AUDIO_BUILDER

static const KWArgvBuilderBinding kAudioBindings[] = {
    KW_ARGV_BUILDER(Video_To_AAC_With_AVEncoder),  KW_ARGV_BUILDER(Video_To_AC3_With_AVEncoder),
    KW_ARGV_BUILDER(Video_To_AIFF_With_AVEncoder), KW_ARGV_BUILDER(Video_To_ALAC_With_AVEncoder),
    KW_ARGV_BUILDER(Video_To_AU_With_AVEncoder),   KW_ARGV_BUILDER(Video_To_CAF_With_AVEncoder),
    KW_ARGV_BUILDER(Video_To_DTS_With_AVEncoder),  KW_ARGV_BUILDER(Video_To_FLAC_With_AVEncoder),
    KW_ARGV_BUILDER(Video_To_M4R_With_AVEncoder),  KW_ARGV_BUILDER(Video_To_MP3_With_AVEncoder),
    KW_ARGV_BUILDER(Video_To_OGG_With_AVEncoder),  KW_ARGV_BUILDER(Video_To_RA_With_AVEncoder),
    KW_ARGV_BUILDER(Video_To_WAV_With_AVEncoder),  KW_ARGV_BUILDER(Video_To_WMA_With_AVEncoder),
};
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvAudioBuilders(kAudioBindings);
