// The video builder road: the steps S1 to S25 (see KWAVVideoArgvPublic.h) that every video
// builder of the av encoder runs, with the builder's own choices.

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "convertAndProfile/KWVideoConvertManager.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvConcat.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvSubtitleCut.h"
#include "convertAndProfile/encoder/KWAVEncoder.h"
#include "convertAndProfile/encoder/KWAVEncoderMediaFile.h"
#include "model/KWFileNode.h"
#include "model/KWLanguageHelpers.h"
#include "model/KWMediaNodePredicates.h"
#include "platform/KWTemporaryFolder.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <typeinfo>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr char kX264[] = "libx264";
constexpr char kYuv420p[] = "yuv420p";
constexpr char k2vuy[] = "2vuy";
constexpr char kExternalSubtitleStream[] = "1:0";   // the first stream of the second input
constexpr char kMicroDVDFormat[] = "microdvd";

struct ArgumentDeleter {
    void operator()(KWArgument *argument) const { KWArgumentDestroy(argument); }
};

// Whole seconds toward zero; 0 for what is not a finite number.
int wholeSeconds(float seconds)
{
    if (!std::isfinite(seconds))
        return 0;
    return static_cast<int>(std::trunc(qBound(-1e9f, seconds, 1e9f)));
}

QString currentValue(const std::shared_ptr<ZQProfileInfoBase> &setting)
{
    return setting ? setting->currentValue() : QString();
}

// The first profile value the road writes that the profile lacks; null when all are there.
const char *missingProfileValue(const KWVideoArgvRoad &road, const KWProfile &profile)
{
    const auto lacks = [](const std::shared_ptr<ZQProfileInfoBase> &setting) {
        return !setting || setting->currentValue().isEmpty();
    };
    if (road.keepOriginRate && lacks(profile.videoFrameRate()))
        return "VideoFrameRate";
    if (road.videoBitrate && lacks(profile.videoQuality()))
        return "VideoQuality";
    if (lacks(profile.videoAspect()))
        return "VideoAspect";
    if (road.audio) {
        if (!road.audioCodec && lacks(profile.audioCodec()))
            return "AudioCodec";
        if (lacks(profile.audioQuality()))
            return "AudioQuality";
        if (lacks(profile.audioSampleRate()))
            return "AudioSampleRate";
        if (lacks(profile.audioChannel()))
            return "AudioChannel";
    }
    return nullptr;
}

// The chosen subtitle as the road writes it: none, a stream of the source mapped as it is, an
// external file's copy as a second input, or (a trimmed item with a text subtitle) a copy of the
// subtitle cut to the trim as a second input.
enum class SubtitleKind { None, Inner, External, Cut };

// What the road settles as it goes.
struct RoadState {
    int duration = 0;                 // D
    bool mapping = false;             // M
    SubtitleKind subtitle = SubtitleKind::None;
    bool externalCopies = false;      // the external file's kind goes into the output as it is
    QString chain;                    // the filter chain; null without one
    int silentInput = -1;             // the input of a silent track for a merge part without sound
    QString cutLanguage;              // a cut subtitle's source language (ISO 639-2); null: none
};

// ---- Parts of a merge ----

constexpr int kMergePartSampleRate = 48000;
// A part holds its picture as the profile's codec makes it and its sound as PCM, in a container
// that takes any codec and keeps the streams' own time stamps exactly.
constexpr char kMergePartAudioCodec[] = "pcm_s16le";
constexpr char kMergePartContainer[] = "nut";

// The "-r" text the pass has written; null when none.
QString writtenRate(const KWVideoArgvPass &pass)
{
    const KWArgument *argument = pass.argument();
    for (int i = argument->argc - 2; i >= 0; --i) {
        if (std::strcmp(argument->argv[i], "-r") == 0)
            return QString::fromLatin1(argument->argv[i + 1]);
    }
    return QString();
}

// The rate a merge part is written at: its "-r", else the profile's, else the rate the track's
// frames are laid on.
double mergePartFps(const KWVideoArgvPass &pass)
{
    const QString written = writtenRate(pass);
    const QString rate = currentValue(pass.profile().videoFrameRate());
    return !written.isNull()                         ? KWFrameRateValue(written)
        : KWIsKeepOrigin(rate) || rate.isEmpty() ? double(pass.track().gridFps())
                                                 : KWFrameRateValue(QString::fromLatin1(KWFrameRateFraction(rate)));
}

// The whole frames of picture a merge part holds at that rate: the chosen track's length, at least
// one frame; 0 when the length or the rate is not known.
qint64 mergePartFrames(const KWVideoArgvPass &pass)
{
    const double seconds = pass.track().duration();
    const double fps = mergePartFps(pass);
    return seconds > 0 && fps > 0 ? std::max<qint64>(std::llround(seconds * fps), 1) : 0;
}

// The seconds of picture a merge part holds: its whole frames, else the chosen track's length.
double mergePartSeconds(const KWVideoArgvPass &pass)
{
    const qint64 frames = mergePartFrames(pass);
    return frames > 0 ? double(frames) / mergePartFps(pass) : double(pass.track().duration());
}

// The sound layout every part of a merge is written with, so that the join, which reads each
// part as it reads the first, gets the same from all: the profile's sample rate where it is a
// number (else 48 kHz), mono where the profile asks for one channel, else stereo.
struct MergePartSound {
    int sampleRate;
    bool mono;
};

MergePartSound mergePartSound(const KWVideoArgvPass &pass)
{
    const QString rate = currentValue(pass.profile().audioSampleRate());
    return {KWIsKeepOrigin(rate) || rate.toInt() <= 0 ? kMergePartSampleRate : rate.toInt(),
            currentValue(pass.profile().audioChannel()) == QLatin1String("1")};
}

// A merge part without sound of its own: a silent track as an input of its own, in the parts'
// layout.
void appendSilentInput(const KWVideoArgvPass &pass, RoadState &state)
{
    const MergePartSound sound = mergePartSound(pass);
    KWArgumentAppend(pass.argument(), "-f");
    KWArgumentAppend(pass.argument(), "lavfi");
    KWArgumentAppend(pass.argument(), "-i");
    KWArgumentAppendFormat(pass.argument(), "anullsrc=r=%d:cl=%s", sound.sampleRate, sound.mono ? "mono" : "stereo");
    state.silentInput = state.subtitle == SubtitleKind::External || state.subtitle == SubtitleKind::Cut ? 2 : 1;
}

// The parts' layout for a road that leaves the sound's rate and channels to its target: "-ar"
// and "-ac" after the target's own.
void appendMergePartSoundLayout(const KWVideoArgvPass &pass)
{
    const MergePartSound sound = mergePartSound(pass);
    KWArgumentAppend(pass.argument(), "-ar");
    KWArgumentAppendFormat(pass.argument(), "%d", sound.sampleRate);
    KWArgumentAppend(pass.argument(), "-ac");
    KWArgumentAppend(pass.argument(), sound.mono ? "1" : "2");
}

// A merge part's picture is written at a constant rate (the part's container would otherwise
// keep a source's own frame times, below the group's rate, as they come); its sound runs from the
// first frame to the last: a start late in its source is filled with silence from the part's
// start, a track that ends early is followed by silence, and the output ends with the part's
// last frame (which also cuts a track that runs on). The length is written cut down to the
// microsecond, never rounded up: a whole number of frames at 30 fps rounded up (209 frames,
// 6.966667 s) lies past the next frame's time stamp, and that frame would get into the part and
// share its time with the next part's first.
void appendMergePartLength(const KWVideoArgvPass &pass)
{
    KWArgumentAppend(pass.argument(), "-fps_mode");
    KWArgumentAppend(pass.argument(), "cfr");
    KWArgumentAppend(pass.argument(), "-t");
    KWArgumentAppendFormat(pass.argument(), "%.6f", std::floor(mergePartSeconds(pass) * 1e6) / 1e6);
}

// The whole seconds of the chosen track a trimmed item keeps: its whole start second, and the
// whole end second less that. None when the item is not trimmed.
struct TrimWindow {
    int start;
    int length;
};

std::optional<TrimWindow> trimWindow(const KWVideoArgvPass &pass)
{
    const KWNodeSetting &setting = pass.setting();
    const float duration = pass.track().duration();
    if (!setting.trimEnable() || !(duration > 0))
        return std::nullopt;
    const qint64 startSeconds = setting.trimStartSeconds(duration);
    const qint64 endSeconds = setting.trimEndSeconds(duration);
    return TrimWindow{static_cast<int>(std::min<qint64>(startSeconds, 1000000000)),
                      static_cast<int>(std::clamp<qint64>(endSeconds - startSeconds, -1000000000, 1000000000))};
}

// S6 and S9: "-ss" START "-t" LENGTH (trimWindow); D becomes the length.
void appendTrim(const KWVideoArgvPass &pass, RoadState &state)
{
    const std::optional<TrimWindow> trim = trimWindow(pass);
    if (!trim)
        return;
    KWArgumentAppend(pass.argument(), "-ss");
    KWArgumentAppendFormat(pass.argument(), "%d", trim->start);
    KWArgumentAppend(pass.argument(), "-t");
    KWArgumentAppendFormat(pass.argument(), "%d", trim->length);
    state.duration = trim->length;
}

// Where a subtitle to be cut comes from: the file, the encoder's options to read it with, and the
// stream of it (null: the file is SRT or ASS as the format says, and is cut as it is).
struct SubtitleSource {
    QString path;
    QList<QByteArray> inputOptions;
    QString map;
    KWSubtitleTextFormat format;
};

// The language tag of the source's stream that the mark ("0:#ID", "0:a:N" or "0:s:N") names, as
// the file states it; null when the file cannot be read, the stream is not there or states none.
QString sourceStreamLanguageTag(const QString &path, const QString &mark)
{
    const QString stream = mark.section(QLatin1Char(':'), 1);
    const bool byId = stream.startsWith(QLatin1Char('#'));
    const AVMediaType kind = stream.startsWith(QLatin1String("s:")) ? AVMEDIA_TYPE_SUBTITLE
        : stream.startsWith(QLatin1String("a:"))                    ? AVMEDIA_TYPE_AUDIO
                                                                    : AVMEDIA_TYPE_UNKNOWN;
    bool ok = false;
    const int number = byId ? stream.mid(1).toInt(&ok) : stream.section(QLatin1Char(':'), 1).toInt(&ok);
    if (!ok || (!byId && kind == AVMEDIA_TYPE_UNKNOWN))
        return QString();
    AVFormatContext *context = KWOpenMediaFile(QFile::encodeName(path));
    if (!context)
        return QString();
    QString language;
    int counted = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *candidate = context->streams[i];
        const bool ofKind = candidate->codecpar->codec_type == kind;
        if (byId ? candidate->id == number : ofKind && counted++ == number) {
            const AVDictionaryEntry *tag = av_dict_get(candidate->metadata, "language", nullptr, 0);
            language = tag ? QString::fromUtf8(tag->value) : QString();
            break;
        }
    }
    avformat_close_input(&context);
    return language;
}

// The same stream's language as a three-letter code; null when it states none or no known one.
QString sourceStreamLanguage(const QString &path, const QString &mark)
{
    const QString tag = sourceStreamLanguageTag(path, mark);
    return tag.isNull() ? QString() : KWThreeLetterLanguageCode(tag);
}

// S18 for the chosen sound of the source: a language the file states in another form than the
// container holds is written in that form (KWVideoArgvAppendSoundLanguage); else the encoder
// copies the stream's own tag, and MP4 would lose a two-letter "de", a QuickTime movie a "fre".
void appendSoundLanguage(const KWVideoArgvPass &pass)
{
    // The QuickTime family writes a movie exactly where the name ends in ".mov".
    KWVideoArgvAppendSoundLanguage(pass.argument(), pass.item(), pass.options(), pass.fileNameSuffix());
}

// S9 for a trimmed item with a text subtitle: the subtitle is written as SRT, or as ASS where it
// is ASS or SSA (keeping its styles), into the temporary folder, cut to the trim there
// (KWAVVideoArgvSubtitleCut.h), and given as the second input; the encoder then carries it as it
// stands. An external SRT or ASS file's copy is cut as it is; any other subtitle is first written
// out by the encoder. A subtitle that cannot be written or cut is left out, and the user told.
// externalPath: the user's file, null for a track of the source.
void appendCutSubtitleInput(const KWVideoArgvPass &pass, RoadState &state, const SubtitleSource &source,
                            const TrimWindow &trim, const QString &externalPath)
{
    const bool ass = source.format == KWSubtitleTextFormat::ASS;
    const char *format = ass ? "ass" : "srt";
    const QString cut = KWTemporaryFolder::createTemporaryFile(
        kKWCutSubtitlePrefix, QLatin1Char('.') + QLatin1String(format), KWAVVideoArgvTemporaryFolder());
    const bool asItIs = source.map.isNull();
    const bool written = !cut.isNull()
        && (asItIs
            || AVEncoderWriteSubtitleFile(source.inputOptions, source.path, source.map, format, cut)
                == kAVEncoderSucceeded);
    const qint64 startMs = qint64(trim.start) * 1000;
    if (!written
        || !KWCutSubtitleFile(asItIs ? source.path : cut, cut, source.format, startMs,
                              startMs + qint64(trim.length) * 1000)) {
        KWLog("%s: the subtitle cannot be cut to the trim; the output has no subtitle", pass.road().builder);
        KWNoteSubtitleLeftOut(pass.item(), externalPath);
        return;
    }
    // Named as what it is: a cut without a cue is an empty file, which no probe recognises.
    KWArgumentAppend(pass.argument(), "-f");
    KWArgumentAppend(pass.argument(), format);
    KWArgumentAppend(pass.argument(), "-i");
    KWArgumentAppendText(pass.argument(), cut);
    state.subtitle = SubtitleKind::Cut;
    // The cut copy states no language: a track of the source keeps its own, as it does untrimmed.
    if (externalPath.isNull() && !asItIs)
        state.cutLanguage = sourceStreamLanguage(source.path, source.map);
}

// S7 with a subtitle carried as a stream: the chosen entry's kind, and the external file's UTF-8
// copy as a second input (a trimmed item's text subtitle: its cut copy). A MicroDVD file is named
// as such (ffmpeg's probe wants three cues in a row) and counts its frames at the video's rate
// unless it has a rate line. A file that ffmpeg cannot read as a subtitle is left out: the item
// converts without it, and the user is told.
void appendSubtitleInput(const KWVideoArgvPass &pass, RoadState &state)
{
    const std::shared_ptr<KWTSubtitle> entry = pass.item().selectedSubtitleTrack();
    if (!entry)
        return;
    const std::optional<TrimWindow> trim = trimWindow(pass);
    if (typeid(*entry) == typeid(KWTSubtitle)) {
        // A picture subtitle is carried as it is, trimmed or not.
        if (trim && entry->isTextformat()) {
            const QString codec = entry->codecID().toUpper();
            const bool ass = codec == QLatin1String("S_TEXT/ASS") || codec == QLatin1String("S_TEXT/SSA");
            appendCutSubtitleInput(pass, state,
                                   {pass.item().path(), {}, GenSubtitleStreamMark(&pass.item(), pass.options(), false),
                                    ass ? KWSubtitleTextFormat::ASS : KWSubtitleTextFormat::SubRip},
                                   *trim, QString());
            return;
        }
        state.subtitle = SubtitleKind::Inner;
        return;
    }
    if (typeid(*entry) != typeid(KWTExtSubtitle))
        return;
    const auto &external = static_cast<const KWTExtSubtitle &>(*entry);
    QString codePage = external.codePage();
    const QString copy = ConvertSubtitleToUTF8(external.path(), &codePage);
    if (copy.isNull()) {
        KWLog("%s: the subtitle file %@ cannot be copied; the output has no subtitle", pass.road().builder,
              external.path());
        KWNoteSubtitleLeftOut(pass.item(), external.path());
        return;
    }
    const bool microDVD = KWIsMicroDVDFile(copy);
    if (!AVEncoderSubtitleFileIsReadable(QFile::encodeName(copy).constData(), microDVD ? kMicroDVDFormat : nullptr)) {
        KWNoteSubtitleLeftOut(pass.item(), external.path());
        return;
    }
    QList<QByteArray> inputOptions;
    if (microDVD) {
        const QString rate = KWMicroDVDRateText(pass.track().fps());
        if (!rate.isNull())
            inputOptions << "-subfps" << rate.toLatin1();
        inputOptions << "-f" << kMicroDVDFormat;
    }
    const QString kind = QFileInfo(external.path()).suffix().toLower();
    if (trim) {
        const bool ass = !microDVD && (kind == QLatin1String("ass") || kind == QLatin1String("ssa"));
        const bool asItIs = ass || (!microDVD && kind == QLatin1String("srt"));
        appendCutSubtitleInput(pass, state,
                               {copy, inputOptions, asItIs ? QString() : QStringLiteral("0:s:0"),
                                ass ? KWSubtitleTextFormat::ASS : KWSubtitleTextFormat::SubRip},
                               *trim, external.path());
        return;
    }
    for (const QByteArray &option : std::as_const(inputOptions))
        KWArgumentAppend(pass.argument(), option.constData());
    KWArgumentAppend(pass.argument(), "-i");
    KWArgumentAppendText(pass.argument(), copy);
    state.subtitle = SubtitleKind::External;
    // SRT, ASS/SSA and WebVTT are stored as they are; other text kinds (MicroDVD among them,
    // whatever its file is called) have no place in the containers and are written as SRT.
    static const QStringList copied{QStringLiteral("srt"), QStringLiteral("ass"), QStringLiteral("ssa"),
                                    QStringLiteral("vtt")};
    state.externalCopies = !microDVD && copied.contains(kind);
}

// S8.
void appendThreads(const KWVideoArgvPass &pass)
{
    const int threads = pass.options().threads;
    const KWThreadsRule rule = pass.road().threads;
    if (rule == KWThreadsRule::Always || (rule == KWThreadsRule::UnlessProcessorCount && threads != KWProcessorCount())) {
        KWArgumentAppend(pass.argument(), "-threads");
        KWArgumentAppendFormat(pass.argument(), "%d", threads);
    }
}

// The rates MPEG-1 and MPEG-2 video can state, exactly.
constexpr const char *kMPEGFrameRates[] = {"24000/1001", "24", "25", "30000/1001", "30", "50", "60000/1001", "60"};

// The rate of MPEG-1 and MPEG-2 video nearest to the exact rate text (by their ratio): the encoder
// would take the nearest itself, and the parts, written at it, must be joined at the rate they hold.
QString nearestMPEGFrameRate(const QString &exact)
{
    const double value = KWFrameRateValue(exact);
    if (!(value > 0))
        return exact;
    QString nearest;
    double distance = 0;
    for (const char *rate : kMPEGFrameRates) {
        const double away = std::abs(std::log(value / KWFrameRateValue(QLatin1String(rate))));
        if (nearest.isNull() || away < distance) {
            nearest = QLatin1String(rate);
            distance = away;
        }
    }
    return nearest;
}

// An exact rate (a merge part's, a single item's grid) as the road's codec can state it.
QString mergePartRate(const KWVideoArgvPass &pass, const QString &exact)
{
    return pass.road().mpegFrameRates && !exact.isNull() ? nearestMPEGFrameRate(exact) : exact;
}

// S10. A single item's rate goes through the rate table. A part of a merge is written at its
// exact rate (the group's, which the conversion manager sets when the members' rates differ,
// else the rate the track's frames are laid on), also where a single item would get no "-r":
// the parts are joined without a new encode, so all must lie on one grid, and the table knows
// neither 50 nor 60 frames a second. A single item whose own rate is written (the safe-mode
// engine, a RealMedia source) gets it exactly too, a variable-rate one the rate of its grid: the
// table would write a 50 or 60 fps source at 23.976 and drop half its frames. Only a rate that is
// no real one (outside the road's bounds) takes the table's fallback.
void appendFrameRate(const KWVideoArgvPass &pass)
{
    const KWKeepOriginRate *rule = pass.road().keepOriginRate;
    if (!rule)
        return;
    const bool mergePart = KWAVVideoArgvIsMergePart();
    const QString rate = currentValue(pass.profile().videoFrameRate());
    if (!KWIsKeepOrigin(rate)) {
        const QString exact = mergePart ? mergePartRate(pass, KWExactFrameRateText(rate)) : QString();
        KWArgumentAppend(pass.argument(), "-r");
        if (exact.isNull())
            KWArgumentAppend(pass.argument(), KWFrameRateFraction(rate));
        else
            KWArgumentAppendText(pass.argument(), exact);
        return;
    }
    const float fps = pass.track().fps();
    const bool outside = fps < rule->below || fps > rule->above;
    const bool write = outside || (rule->safeModeEngine && pass.options().safeModeEngine)
        || (rule->realMedia && KWIsRealMediaNode(&pass.item()));
    const bool exactOwn = mergePart ? !(write && rule->fallback) : write && !outside && !rule->fallback;
    const QString own = exactOwn ? KWExactFrameRate(pass.track().gridFps()) : QString();
    if (!own.isNull()) {
        KWArgumentAppend(pass.argument(), "-r");
        KWArgumentAppendText(pass.argument(), mergePart ? mergePartRate(pass, own) : own);
        return;
    }
    if (!write) {
        // Without "-r" the encoder writes libavformat's base rate, no grid of the frames where it
        // differs from the track's (a variable-rate Matroska's lies near its average, a browser
        // WebM's is its 1 ms clock's 120): frames would be dropped or repeated onto it.
        const QString grid = KWExactFrameRate(pass.track().gridFps());
        const double base = pass.track().baseFps();
        if (base > 0 && !grid.isNull() && grid != KWExactFrameRate(base)) {
            KWArgumentAppend(pass.argument(), "-r");
            KWArgumentAppendText(pass.argument(), mergePartRate(pass, grid));
        }
        return;
    }
    const QString value = rule->fallback ? QString::fromLatin1(rule->fallback) : KWFormat("%.3f", fps);
    KWArgumentAppend(pass.argument(), "-r");
    KWArgumentAppend(pass.argument(), KWFrameRateFraction(value));
}

// The "-aspect" text of a display aspect that KWStatedFrameAspect gave for the frame.
QString statedAspectText(double aspect, const QSize &frame)
{
    constexpr double kSame = 1e-9;
    if (std::abs(aspect - 4.0 / 3) < kSame)
        return QStringLiteral("4:3");
    if (std::abs(aspect - 16.0 / 9) < kSame)
        return QStringLiteral("16:9");
    if (std::abs(aspect - double(frame.width()) / frame.height()) < kSame)
        return KWFormat("%d:%d", frame.width(), frame.height());
    return KWFormat("%.6f", aspect);
}

// The group's frame of a merge part: the profile's size (which the conversion manager sets for the
// part), in multiples of 4 as the filter chain pads it.
QSize mergePartFrame(const KWVideoArgvPass &pass)
{
    const QSizeF size = KWSizeFromResolution(pass.videoResolution(), pass.track().width(), pass.track().height());
    const auto multipleOf4 = [](double side) { return (int(side) + 3) / 4 * 4; };
    return QSize(multipleOf4(size.width()), multipleOf4(size.height()));
}

// S12. The display aspect written, as a number (0 for none). A part of a merge is written at the
// group's aspect as the output's stream can state it in the group's frame: MPEG-2 flags 4:3 or
// 16:9 (or square pixels), Sorenson Spark nothing, and a frame flagged at an aspect its stream
// cannot hold would be shown at another, every part stretched with it.
double appendAspect(const KWVideoArgvPass &pass)
{
    QString aspect = currentValue(pass.profile().videoAspect());
    if (KWIsKeepOrigin(aspect)) {
        if (!pass.road().aviTrackAspect || !KWIsAVINode(&pass.item()) || pass.track().aspectRatio().isEmpty())
            return 0;
        aspect = pass.track().aspectRatio();
    }
    QString written = KWAspectRatioText(aspect, QStringLiteral(":"));
    const QString resolution = pass.videoResolution();
    if (KWAVVideoArgvIsMergePart() && pass.road().frameShapes && !resolution.isEmpty() && !KWIsKeepOrigin(resolution)) {
        const double asked = KWAspectRatioValue(written);
        const QSize frame = mergePartFrame(pass);
        const double stated = KWStatedFrameAspect(pass.road().frameShapes(pass), frame, asked);
        if (asked > 0 && stated != asked) {
            written = statedAspectText(stated, frame);
            KWLog("%s: a frame of %dx%d cannot be shown at %.4f in this format; the group's frame is shown at %@",
                  pass.road().builder, frame.width(), frame.height(), asked, written);
        }
    }
    KWArgumentAppend(pass.argument(), "-aspect");
    KWArgumentAppendText(pass.argument(), written);
    return KWAspectRatioValue(written);
}

// S16 and S17.
void appendAudio(const KWVideoArgvPass &pass, const RoadState &state)
{
    const KWVideoArgvRoad &road = pass.road();
    const KWProfile &profile = pass.profile();
    if (road.audio) {
        KWArgumentAppend(pass.argument(), "-c:a");
        if (KWAVVideoArgvIsMergePart())
            KWArgumentAppend(pass.argument(), kMergePartAudioCodec);   // encoded once, by the join
        else if (road.audioCodec)
            KWArgumentAppend(pass.argument(), road.audioCodec);
        else
            KWArgumentAppendText(pass.argument(), currentValue(profile.audioCodec()));
        KWArgumentAppend(pass.argument(), "-b:a");
        pass.appendKilo(currentValue(profile.audioQuality()));
        KWArgumentAppend(pass.argument(), "-ar");
        KWArgumentAppendText(pass.argument(), currentValue(profile.audioSampleRate()));
        KWArgumentAppend(pass.argument(), "-ac");
        KWArgumentAppendText(pass.argument(), currentValue(profile.audioChannel()));
    }
    if (state.silentInput >= 0)
        return;
    // The source's own sound from the output's start where the muxer needs it so, where the
    // container loses a late start, and in a merge part (padded with silence past its end too).
    const bool sourceSound =
        pass.setting().audioIndex() >= 0 && !GenAudioStreamMark(&pass.item(), pass.options(), false).isNull();
    const bool fromStart = KWAVVideoArgvIsMergePart() || (road.padLateSound && KWSoundStartsLate(pass.item()))
        || (road.soundFromOutputStart && sourceSound);
    QStringList stages;
    if (fromStart)
        stages << QLatin1String(kKWSoundFromOutputStart);
    if (KWAVVideoArgvIsMergePart())
        stages << QStringLiteral("apad");
    const QString chain = KWSoundChain(&pass.item(), stages);
    if (!chain.isNull()) {
        KWArgumentAppend(pass.argument(), "-filter:a");
        KWArgumentAppendText(pass.argument(), chain);
    }
}

// S19 (with the subtitle mapping of a road that carries the subtitle as a stream) and S20.
void appendMapping(const KWVideoArgvPass &pass, const RoadState &state)
{
    KWArgument *argument = pass.argument();
    const KWFileNode &item = pass.item();
    const KWNodeSetting &setting = pass.setting();
    const bool muxed = pass.road().subtitles == KWSubtitleMode::MuxStream;
    if (state.mapping || !state.chain.isNull()) {
        KWArgumentAppend(argument, "-map");
        if (!state.chain.isNull())
            KWArgumentAppend(argument, kKWVideoFilterOutputLabel);
        else
            KWArgumentAppendText(argument, GenVideoStreamMark(&item, pass.options(), false));
        const QString audio = setting.audioIndex() >= 0 ? GenAudioStreamMark(&item, pass.options(), false) : QString();
        if (!audio.isNull()) {
            KWArgumentAppend(argument, "-map");
            KWArgumentAppendText(argument, audio);
        } else if (state.silentInput >= 0) {
            KWArgumentAppend(argument, "-map");
            KWArgumentAppendFormat(argument, "%d:a", state.silentInput);
        } else {
            KWArgumentAppend(argument, "-an");
        }
        if (muxed) {
            if (item.subtitleTracks().isEmpty() || setting.subtitleIndex() < 0) {
                KWArgumentAppend(argument, "-sn");
            } else if (state.subtitle == SubtitleKind::External || state.subtitle == SubtitleKind::Cut) {
                KWArgumentAppend(argument, "-map");
                KWArgumentAppend(argument, kExternalSubtitleStream);
            } else if (state.subtitle == SubtitleKind::Inner) {
                KWArgumentAppend(argument, "-map");
                KWArgumentAppendText(argument, GenSubtitleStreamMark(&item, pass.options(), false));
            }
        }
    }
    if (!muxed)
        KWArgumentAppend(argument, "-sn");
}

// The codec value of the last "-c:v" in the record, or null.
const char *lastVideoCodec(const KWArgument *argument)
{
    const char *codec = nullptr;
    for (int i = 0; i + 1 < argument->argc; ++i) {
        if (std::strcmp(argument->argv[i], "-c:v") == 0)
            codec = argument->argv[i + 1];
    }
    return codec;
}

// S21.
void appendPixelFormat(const KWVideoArgvPass &pass)
{
    if (pass.road().pixelFormat == KWPixelFormatRule::None)
        return;
    if (pass.track().codec().toLower() == QLatin1String(k2vuy)) {
        KWArgumentAppend(pass.argument(), "-pix_fmt");
        KWArgumentAppend(pass.argument(), kYuv420p);
    }
    const char *codec = lastVideoCodec(pass.argument());
    if (codec && std::strcmp(codec, kX264) == 0 && !pass.contains("-pix_fmt")) {
        KWArgumentAppend(pass.argument(), "-pix_fmt");
        KWArgumentAppend(pass.argument(), kYuv420p);
    }
}

// The stage that lays the frames on a rate. It keeps the last frame where the stream's end is not
// known beyond it: a phone clip states no length for its frames, the stream's end is then its last
// frame's time stamp, and the rate stage would end on the grid step before that frame. A merge
// part's picture is held to its length by mergePartRateStage.
QString rateStage(const QString &rate)
{
    return QStringLiteral("fps=") + rate + QStringLiteral(":eof_action=pass");
}

// A merge part's rate stage, which holds the part's picture to its frame count. The rate stage
// ends where its input ends, rounded up to the grid: a last frame whose time stamp lies just
// before its grid point (a phone's, 1.2 ms early) and whose length is not stated would fall on the
// end and be lost; the last frame is given once more after itself first. A picture that ends
// before the part's length (a clip whose last frames were dropped) is filled with its last frame,
// and the part's whole frames end it (a frame past them would share its time stamp with the next
// part's first). The count is held in the graph, not by "-frames:v": ffmpeg ends every stream of
// the output once one reaches its count, and the sound, read behind the picture, would be cut.
QString mergePartRateStage(const QString &rate, qint64 frames)
{
    QString stage = QStringLiteral("tpad=stop=1:stop_mode=clone,") + rateStage(rate)
        + QStringLiteral(",tpad=stop=-1:stop_mode=clone");
    if (frames > 0)
        stage += QStringLiteral(",trim=end_frame=%1").arg(frames);
    return stage;
}

// The safe-mode stage, which numbers the frames one after another at the stream's rate. The
// frames are first laid on the track's grid, a dropped frame's place held by the frame before it:
// numbered as they come, the frames after each gap would move up into it, and a phone clip that
// dropped a second's frames would end a second before its sound. Every track gets the grid, as
// labels that call a track constant-rate do not show its gaps (a Matroska's default frame length,
// an AVI's empty chunks); a track without gaps keeps every frame once.
QString safeModeStage(const KWVideoArgvPass &pass)
{
    const QString numbering = QString::fromLatin1(kKWSafeModeFilterStage);
    const QString grid = KWExactFrameRate(pass.track().gridFps());
    return grid.isNull() ? numbering : rateStage(grid) + QLatin1Char(',') + numbering;
}

// S5 to S23 of one file item.
void runSteps(KWVideoArgvPass &pass, RoadState &state)
{
    const KWVideoArgvRoad &road = pass.road();
    const KWNodeSetting &setting = pass.setting();
    KWFileNode &item = pass.item();
    KWArgument *argument = pass.argument();
    const bool muxed = road.subtitles == KWSubtitleMode::MuxStream;

    // S5
    for (const char *word : {"encoder", "-d", "-y"})
        KWArgumentAppend(argument, word);
    if (road.inputDecoder)
        road.inputDecoder(pass);
    // S6 to S9: the trim goes before the input, unless a subtitle is chosen (then the seek must
    // not move the subtitle's times against the picture). After the inputs, it is an output
    // option: it cuts picture, sound and a subtitle file alike, so it follows the last input.
    const bool subtitleChosen = setting.subtitleIndex() >= 0;
    if (!subtitleChosen)
        appendTrim(pass, state);
    KWArgumentAppend(argument, "-i");
    KWArgumentAppendText(argument, item.path());
    appendThreads(pass);
    if (muxed && subtitleChosen)
        appendSubtitleInput(pass, state);
    const bool mergePart = KWAVVideoArgvIsMergePart();
    if (mergePart && (setting.audioIndex() < 0 || GenAudioStreamMark(&item, pass.options(), false).isNull()))
        appendSilentInput(pass, state);
    if (subtitleChosen)
        appendTrim(pass, state);
    if (road.afterInput)
        road.afterInput(pass);
    // S10 to S14
    appendFrameRate(pass);
    // A part whose picture the join encodes is kept losslessly: no bit rate, no codec options.
    const bool losslessPart = mergePart && road.mergeJoinVideo;
    if (road.videoBitrate && !losslessPart) {
        KWArgumentAppend(argument, "-b:v");
        pass.appendKilo(pass.videoBitrate());
    }
    const double frameAspect = appendAspect(pass);
    if (losslessPart) {
        for (const char *word : {"-c:v", kKWLosslessMergePartCodec, "-pix_fmt", kYuv420p})
            KWArgumentAppend(argument, word);
    } else {
        if (road.videoCodec)
            road.videoCodec(pass);
        if (road.rateControl)
            road.rateControl(pass);
    }
    // S15
    QStringList tail;
    if (road.aspectPadStage && !pass.contains("-aspect"))
        tail << QString::fromLatin1(road.aspectPadStage);
    if (pass.options().safeModeArgs)
        tail << safeModeStage(pass);
    // A part of a merge is brought to its rate in the filter graph too. The output's own rate
    // conversion holds a source frame's last repeats until the next frame comes, and the part's
    // sound, which reaches the part's length first, ends the output without them: a 25 fps part
    // written at 50 lost its last frame, and the join left a gap there.
    if (mergePart && !writtenRate(pass).isNull())
        tail << mergePartRateStage(writtenRate(pass), mergePartFrames(pass));
    const QString extra = tail.join(QLatin1Char(','));
    state.chain = GenVideoFilter(&item, pass.options(), extra, !muxed, road.expandToProfile, frameAspect);
    if (!state.chain.isNull()) {
        KWArgumentAppend(argument, "-filter_complex");
        KWArgumentAppendText(argument, state.chain);
    }
    // S16 to S18
    appendAudio(pass, state);
    if (mergePart)
        appendMergePartLength(pass);
    if (muxed && state.subtitle != SubtitleKind::None) {
        // MP4 timed text has no place in other containers as it stands: it is written as SRT. A
        // cut copy is SRT or ASS already.
        const std::shared_ptr<KWTSubtitle> entry = item.selectedSubtitleTrack();
        const bool timedText = state.subtitle == SubtitleKind::Inner && entry && entry->isTimedText();
        const bool otherText = state.subtitle == SubtitleKind::External && !state.externalCopies;
        KWArgumentAppend(argument, "-c:s");
        KWArgumentAppend(argument, timedText || otherText ? "srt" : "copy");
        if (!state.cutLanguage.isNull()) {
            KWArgumentAppend(argument, "-metadata:s:s:0");
            KWArgumentAppendText(argument, QStringLiteral("language=") + state.cutLanguage);
        }
    }
    if (road.tags)
        KWArgvAppendTags(argument, item.nodeInfo().get());
    if (!mergePart)
        appendSoundLanguage(pass);
    // S19 to S22
    appendMapping(pass, state);
    appendPixelFormat(pass);
    if (road.container)
        road.container(pass);
    else if (road.containerFormat) {
        KWArgumentAppend(argument, "-f");
        KWArgumentAppend(argument, road.containerFormat);
    }
    if (mergePart) {
        // The part's container has default codecs of its own: a road that leaves the sound's
        // codec to its format or target (DV, DVD) names the parts' PCM, after the target, with
        // the profile's rate and channels: a target that names no channel count (DVD) would keep
        // each source's, and the join reads every part with the first part's layout.
        if (!road.audio) {
            KWArgumentAppend(argument, "-c:a");
            KWArgumentAppend(argument, kMergePartAudioCodec);
            appendMergePartSoundLayout(pass);
        }
        // The last "-f" names the output's container.
        KWArgumentAppend(argument, "-f");
        KWArgumentAppend(argument, kMergePartContainer);
    }
    // S23: a run that does not cover the whole source drops the chapters.
    if (state.duration != 0 && float(state.duration) != pass.track().duration()) {
        KWArgumentAppend(argument, "-map_chapters");
        KWArgumentAppend(argument, "-1");
    }
}

} // namespace

// ---- The road ----

KWArgument *KWBuildVideoArgument(const KWVideoArgvRoad &road, ZQBasicMediaNode *node, int /*titleIndex*/,
                                 const KWConvertOptions &options)
{
    const char *builder = road.builder ? road.builder : "video builder";
    // S1, S2
    if (!node) {
        KWVideoConverterLogFailure("%s: no item to convert", builder);
        return nullptr;
    }
    if (node->nodeKind() == ZQNodeKind::FileGroup)
        return KWConcatArgument(node, options,
                                KWConcatJoin{road.audioCodec, road.mergeJoinVideo,
                                             road.mergeJoinVideo ? road.containerFormat : nullptr});
    auto *item = ZQNodeAs<KWFileNode>(node);
    if (!item) {
        KWVideoConverterLogFailure("%s: the item is not a media file", builder);
        return nullptr;
    }
    const std::shared_ptr<KWProfile> profile = item->profile();
    const std::shared_ptr<KWTVideo> track = item->selectedVideoTrack();
    const std::shared_ptr<KWNodeSetting> setting = item->setting();
    if (!profile) {
        KWVideoConverterLogFailure("%s: %@ has no profile", builder, item->path());
        return nullptr;
    }
    if (!track) {
        KWVideoConverterLogFailure("%s: %@ has no video track %d", builder, item->path(), setting->videoIndex());
        return nullptr;
    }
    if (const char *missing = missingProfileValue(road, *profile)) {
        KWVideoConverterLogFailure("%s: the profile has no value for %s", builder, missing);
        return nullptr;
    }
    // A part of a merge lasts its picture's length; one of no length would be joined as nothing,
    // the parts after it moved onto its place.
    if (KWAVVideoArgvIsMergePart() && !(track->duration() > 0)) {
        KWVideoConverterLogFailure("%s: the length of %@ is not known; it cannot be a part of a merge", builder,
                                   item->path());
        return nullptr;
    }

    // S3, S4
    std::unique_ptr<KWArgument, ArgumentDeleter> record(KWArgumentCreate());
    if (!record) {
        KWVideoConverterLogFailure("%s: no memory for the argument record", builder);
        return nullptr;
    }
    KWVideoArgvPass pass(road, *item, *setting, *profile, *track, options, record.get());
    RoadState state;
    state.duration = wholeSeconds(track->duration());
    const int subtitleFrom = road.subtitles == KWSubtitleMode::MuxStream ? 0 : 1;
    // A part of a merge names its streams: its sound may be a silent input of its own.
    state.mapping = setting->videoIndex() > 0 || setting->audioIndex() > 0
        || setting->subtitleIndex() >= subtitleFrom || (road.sameStreamsMaps && !item->sameStreams())
        || KWAVVideoArgvIsMergePart();

    runSteps(pass, state);

    // S24, S25
    const std::shared_ptr<KWNodeInfo> info = item->nodeInfo();
    const QString output =
        GenOutputPath(KWArgvOutputDirectory(options), info ? info->outputName() : QString(), profile->fileNameSuffix());
    if (output.isNull()) {
        KWVideoConverterLogFailure("%s: no output path can be made for %@", builder, item->path());
        return nullptr;
    }
    KWArgumentAppendText(record.get(), output);
    record->duration = state.duration;
    KWArgument *finished = KWArgumentFinish(record.release(), builder);
    if (finished)
        item->setOutputName(output);
    if (finished && KWAVVideoArgvIsMergePart()) {
        KWAVVideoArgvNoteMergePartSeconds(output, mergePartSeconds(pass));
        KWAVVideoArgvNoteMergePartRate(output, writtenRate(pass));
    }
    return finished;
}

// ---- What a builder's own step sees ----

void KWVideoArgvPass::append(const char *text) const
{
    KWArgumentAppend(m_argument, text);
}

void KWVideoArgvPass::appendText(const QString &text) const
{
    KWArgumentAppendText(m_argument, text);
}

void KWVideoArgvPass::appendPairs(std::span<const KWArgvPair> pairs) const
{
    for (const KWArgvPair &pair : pairs) {
        KWArgumentAppend(m_argument, pair.option);
        KWArgumentAppend(m_argument, pair.value);
    }
}

void KWVideoArgvPass::appendKilo(const QString &value) const
{
    KWArgumentAppendText(m_argument, value + QLatin1Char('k'));
}

void KWVideoArgvPass::appendKilo(int value) const
{
    KWArgumentAppendFormat(m_argument, "%dk", value);
}

QString KWVideoArgvPass::videoBitrate() const
{
    return currentValue(m_profile.videoQuality());
}

bool KWVideoArgvPass::isConstantBitrate() const
{
    const std::shared_ptr<ZQVideoQuality> quality = m_profile.videoQuality();
    return quality && quality->curBitrateModel() != kZQBitrateModelVariable;
}

int KWVideoArgvPass::qualityPhase() const
{
    return m_profile.qualityPhase();
}

int KWVideoArgvPass::maxVideoBitrate() const
{
    const std::shared_ptr<ZQVideoQuality> quality = m_profile.videoQuality();
    return quality ? quality->maxVideoBitrate() : 0;
}

QString KWVideoArgvPass::fileFormat() const
{
    return m_profile.fileFormat();
}

QString KWVideoArgvPass::fileNameSuffix() const
{
    return m_profile.fileNameSuffix();
}

QString KWVideoArgvPass::videoCodec() const
{
    return currentValue(m_profile.videoCodec());
}

QString KWVideoArgvPass::videoResolution() const
{
    return currentValue(m_profile.videoResolution());
}

QSize KWVideoArgvPass::outputPictureSize() const
{
    return GenVideoOutputSize(&m_item, m_road.expandToProfile);
}

double KWVideoArgvPass::outputFrameRate() const
{
    // "-r" is written as "N" or "N/D" (KWFrameRateFraction).
    for (int i = m_argument->argc - 2; i >= 0; --i) {
        if (std::strcmp(m_argument->argv[i], "-r") != 0)
            continue;
        const QList<QByteArray> parts = QByteArray(m_argument->argv[i + 1]).split('/');
        const double numerator = parts.value(0).toDouble();
        const double denominator = parts.size() > 1 ? parts.value(1).toDouble() : 1.0;
        return denominator > 0 ? numerator / denominator : 0.0;
    }
    return double(m_track.fps());
}

bool KWVideoArgvPass::contains(const char *text) const
{
    for (int i = 0; i < m_argument->argc; ++i) {
        if (std::strcmp(m_argument->argv[i], text) == 0)
            return true;
    }
    return false;
}

// ---- Steps several builders share ----

void KWVideoArgvAppendSoundLanguage(KWArgument *argument, const KWFileNode &item, const KWConvertOptions &options,
                                    const QString &container)
{
    const std::shared_ptr<KWTAudio> sound = item.selectedAudioTrack();
    if (!sound || sound->language().isEmpty() || item.setting()->audioIndex() < 0)
        return;
    const QString mark = GenAudioStreamMark(&item, options, false);
    if (mark.isNull())
        return;
    const QString tag = sourceStreamLanguageTag(item.path(), mark);
    const QString language = tag.isNull() ? QString() : KWContainerLanguageCode(tag, container);
    if (language.isNull() || language == tag)
        return;
    KWArgumentAppend(argument, "-metadata:s:a:0");
    KWArgumentAppendText(argument, QStringLiteral("language=") + language);
}

void KWVideoArgvQuickTimeContainer(KWVideoArgvPass &pass)
{
    const char *format = "mp4";
    if (pass.fileFormat().toLower() == QLatin1String("ipod"))
        format = "ipod";
    else if (pass.fileNameSuffix().toLower() == QLatin1String("mov"))
        format = "mov";
    pass.append("-f");
    pass.append(format);
}

void KWVideoArgvAppendVBRTail(KWVideoArgvPass &pass)
{
    pass.append("-maxrate");
    pass.appendKilo(pass.maxVideoBitrate());
    pass.append("-bufsize");
    pass.appendKilo(kKWVideoBufferSizeKilobits);
}

void KWVideoArgvAppendCBR(KWVideoArgvPass &pass)
{
    pass.append("-minrate");
    pass.appendKilo(pass.videoBitrate());
    pass.append("-maxrate");
    pass.appendKilo(pass.videoBitrate());
    pass.append("-bufsize");
    pass.appendKilo(kKWVideoBufferSizeKilobits);
}
