#include "convertAndProfile/encoder/KWMEncoderCommand.h"

#include "convertAndProfile/encoder/KWConcatList.h"
#include "model/KWLanguageHelpers.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// mencoder options that take no value; every other option takes the next argument.
const QList<QByteArray> kFlagOptions = {
    "-nosound", "-novideo", "-nosub", "-forcedsubsonly", "-quiet", "-really-quiet", "-ni", "-noskip",
    "-nocache", "-noautosub", "-idx", "-forceidx", "-noodml", "-dumpstream", "-noconfig",
};

const QByteArray kDVDScheme = "dvd://";
const QByteArray kDVDNavScheme = "dvdnav://";
const QByteArray kNullOutput = "/dev/null";
const QByteArray kIntermediateName = "intermediate.avi";
const QByteArray kConcatListName = "parts.txt";

// lavc flags that Debian's libavcodec refuses by name, and the private option that replaces them.
const QByteArray kMotionVectorZeroFlag = "mv0";
const QByteArray kCodedBlockPatternFlag = "cbp";
const QByteArray kPrivateFlagsOption = "o";

const QList<QByteArray> kAACEncoders = {"libfaac", "aac", "libfdk_aac", "faac"};
const QList<QByteArray> kAC3Encoders = {"ac3", "ac3_fixed"};
const QList<QByteArray> kMP2Encoders = {"mp2", "mp2fixed", "libtwolame"};
// mencoder's stream ids of a DVD's AC-3 tracks.
constexpr int kFirstAC3Stream = 128;
constexpr int kLastAC3Stream = 135;
// ... and of its LPCM tracks.
constexpr int kFirstLPCMStream = 160;
constexpr int kLastLPCMStream = 167;
// The AC-3 track copied out of mencoder's output and the same track cut to its first frame.
const QByteArray kCopiedTrackName = "copied-track.ac3";
const QByteArray kTrimmedTrackName = "track.ac3";
// How far into the copy the probed prefix may reach: mencoder probes one packet (2 KiB at most on
// a DVD), so this leaves ample room.
constexpr qsizetype kMaxProbedPrefix = 64 * 1024;
// The longest AC-3 frame: 640 kbit/s at 32 kHz.
constexpr qsizetype kLongestAC3Frame = 3840;
// lavf formats whose parts ffmpeg joins (mencoder cannot re-mux them: their audio is AAC): the
// MP4 family and the transport stream of the TS profiles.
const QList<QByteArray> kAACJoinFormats = {"ipod", "mov", "mp4", "psp", "3gp", "3g2", "mpegts"};
// Output extensions of an audio-only AAC file that lives in an MP4 container.
const QList<QString> kMP4AudioExtensions = {QStringLiteral("m4a"), QStringLiteral("m4b"),
                                            QStringLiteral("m4r"), QStringLiteral("mp4")};
const QByteArray kDefaultLavcAudioCodec = "mp2";   // mencoder's own default for -oac lavc
// A sound that starts this much or more before or after a title's first picture (a PAL frame) is
// given its lead; a late one is read by libavformat's reader.
constexpr double kSoundLead = 0.04;
// A bound closer than this to the title's end is taken for the end (a little more than a frame).
constexpr double kTitleEndMargin = 0.25;
// The level the H.264 vectors are written with, and the keys that carry it.
constexpr int kWrittenH264Level = 30;
const QList<QByteArray> kH264LevelKeys = {"level_idc", "level"};

// H.264 levels: frame size in macroblocks and macroblocks a second each allows.
struct H264Level {
    int level;
    qint64 maxFrameMacroblocks;
    qint64 maxMacroblocksPerSecond;
};
constexpr H264Level kH264Levels[] = {
    {10, 99, 1485},       {11, 396, 3000},      {12, 396, 6000},       {13, 396, 11880},
    {20, 396, 11880},     {21, 792, 19800},     {22, 1620, 20250},     {30, 1620, 40500},
    {31, 3600, 108000},   {32, 5120, 216000},   {40, 8192, 245760},    {41, 8192, 245760},
    {42, 8704, 522240},   {50, 22080, 589824},  {51, 36864, 983040},   {52, 36864, 2073600},
};

enum class AudioEncoder { Other, AAC, AC3, MP2 };

bool isPositiveNumber(const QByteArray &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value > 0;
}

QByteArray formatSeconds(double seconds)
{
    return QByteArray::number(seconds, 'f', 3);
}

// "-ss" and "-endpos" as the builders write them: seconds, or [[hh:]mm:]ss[.ms].
double parseTime(const QByteArray &text)
{
    double seconds = 0;
    for (const QByteArray &part : text.trimmed().split(':')) {
        bool ok = false;
        const double value = part.toDouble(&ok);
        if (!ok || value < 0)
            return 0;
        seconds = seconds * 60 + value;
    }
    return seconds;
}

AudioEncoder classify(const QByteArray &codec)
{
    if (kAACEncoders.contains(codec))
        return AudioEncoder::AAC;
    if (kAC3Encoders.contains(codec))
        return AudioEncoder::AC3;
    if (kMP2Encoders.contains(codec))
        return AudioEncoder::MP2;
    return AudioEncoder::Other;
}

QByteArray lavfFormat(const KWMEncoderCommandLine &line)
{
    return KWMEncoderSubOption(KWMEncoderParseSubOptions(line.value("-lavfopts")), "format");
}

bool isFileSource(const QByteArray &source)
{
    return !source.contains("://");
}

// Drops "-srate"/"-channels" values that mencoder cannot parse, and lavcresample filters
// without a rate.
void dropUnparsableAudioValues(KWMEncoderCommandLine &line, QStringList &changes)
{
    for (const char *option : {"-srate", "-channels"}) {
        const QByteArray value = line.value(option);
        if (!value.isNull() && !isPositiveNumber(value)) {
            line.remove(option);
            changes << QStringLiteral("%1 \"%2\" left out (not a number)")
                           .arg(QString::fromUtf8(option), QString::fromUtf8(value));
        }
    }
    const QByteArray filters = line.value("-af");
    if (filters.isNull())
        return;
    QList<QByteArray> kept;
    for (const QByteArray &filter : filters.split(',')) {
        if (filter.startsWith("lavcresample=") && !isPositiveNumber(filter.mid(13).split(':').first())) {
            changes << QStringLiteral("-af filter \"%1\" left out (no rate)").arg(QString::fromUtf8(filter));
            continue;
        }
        kept.append(filter);
    }
    if (kept.isEmpty())
        line.remove("-af");
    else
        line.setValue("-af", kept.join(','));
}

// mv0 and cbp become libavcodec's private flags.
void mendLavcFlags(KWMEncoderCommandLine &line, QStringList &changes)
{
    if (!line.has("-lavcopts"))
        return;
    KWMEncoderSubOptions options = KWMEncoderParseSubOptions(line.value("-lavcopts"));
    QByteArray flags;
    options.removeIf([&](const QPair<QByteArray, QByteArray> &option) {
        if (!option.second.isNull())
            return false;
        if (option.first == kMotionVectorZeroFlag)
            flags += "+mv0";
        else if (option.first == kCodedBlockPatternFlag)
            flags += "+cbp_rd";
        else
            return false;
        return true;
    });
    if (flags.isEmpty())
        return;
    const QByteArray setting = "mpv_flags=" + flags;
    auto existing = std::find_if(options.begin(), options.end(),
                                 [](const auto &option) { return option.first == kPrivateFlagsOption; });
    if (existing != options.end())
        existing->second += "," + setting;
    else
        options.append({kPrivateFlagsOption, setting});
    line.setValue("-lavcopts", KWMEncoderJoinSubOptions(options));
    changes << QStringLiteral("-lavcopts flags %1 given as o=%2")
                   .arg(QString::fromUtf8(flags), QString::fromUtf8(setting));
}

QList<QByteArray> ffmpegHead()
{
    return {"-hide_banner", "-nostdin", "-nostats", "-progress", "pipe:1", "-y"};
}

// The stream id of the audio track a DVD vector copies: "-aid" (already a stream id), else the
// title's first track, which mencoder picks; -1 when unknown.
int copiedStream(const KWMEncoderCommandLine &line, const std::optional<KWMEncoderTitleInfo> &title)
{
    if (line.has("-aid")) {
        bool ok = false;
        const int stream = line.value("-aid").toInt(&ok);
        return ok ? stream : -1;
    }
    return title ? title->audioStreamIds.value(0, -1) : -1;
}

// The language of the audio track a DVD vector takes (copiedStream), as the title gives it; null
// when unknown or the vector has no sound.
QByteArray chosenTrackLanguage(const KWMEncoderCommandLine &line, const std::optional<KWMEncoderTitleInfo> &title)
{
    if (!title || line.has("-nosound"))
        return QByteArray();
    const qsizetype position = title->audioStreamIds.indexOf(copiedStream(line, title));
    return position >= 0 ? title->audioLanguages.value(position) : QByteArray();
}

// The sound's language on the ffmpeg step that writes it into the output (mencoder writes none:
// the container would call the track undetermined), in the form the output's format keeps: a
// QuickTime movie drops "fre" and keeps "fra".
void appendSoundLanguage(QList<QByteArray> &arguments, const QByteArray &language, const QByteArray &format)
{
    const QString kept = KWContainerLanguageCode(QString::fromLatin1(language), QString::fromLatin1(format));
    if (!kept.isEmpty())
        arguments << "-metadata:s:a:0" << "language=" + kept.toLatin1();
}

// The inputs of the ffmpeg step that joins a copied picture with its sound, each laid at its own
// start: the later of the two is given the distance as its offset (readCopiedTitle).
void appendLaidInputs(QList<QByteArray> &arguments, const QList<QByteArray> &picture, const QList<QByteArray> &sound,
                      double soundStart)
{
    if (soundStart < 0)
        arguments << "-itsoffset" << formatSeconds(-soundStart);
    arguments << picture;
    if (soundStart > 0)
        arguments << "-itsoffset" << formatSeconds(soundStart);
    arguments << sound;
}

// mencoder writes into the work folder; ffmpeg takes the AC-3 track out of that file (for a raw
// AC-3 output the file is the track), the track is cut to the title's first frame, and ffmpeg
// joins the picture with the cut track into the output, stream copies both. False when ffmpeg
// has no container for the vector's muxer (the vector then runs as written).
bool planAC3Trim(KWMEncoderCommandLine &line, const QByteArray &language, const KWMEncoderPlanContext &context,
                 KWMEncoderPlan &plan, double soundStart = 0)
{
    const QByteArray output = line.value("-o");
    const bool raw = line.value("-of") == "rawaudio";
    const QByteArray format = raw ? QByteArray("ac3") : KWMEncoderFFmpegFormat(line);
    if (format.isEmpty())
        return false;
    // mencoder's program-stream muxer loses the picture's last second and more beside a copied
    // AC-3 track (8 of a 2 s title's 50 frames, 111 of a 6 s title's 150, a video copy too):
    // mencoder writes an AVI, and ffmpeg writes the program stream with the picture's time stamps
    // made again.
    const bool programStream = line.value("-of") == "mpeg";
    if (programStream) {
        line.setValue("-of", "avi");
        line.remove("-mpegopts");
    }
    // The track mencoder sees runs ahead of the picture by what it read while probing, and the
    // cut track replaces it: the picture is laid out frame by frame, without the frames mencoder
    // would add or drop to follow that track (13 empty frames in a 6 s title's video copy).
    if (line.value("-mc") != "0") {
        line.setValue("-mc", "0");
        plan.changes << QStringLiteral("-mc 0: the picture does not follow the copied track mencoder sees");
    }
    const QByteArray folder = QFile::encodeName(context.workFolder);
    const QString suffix = QFileInfo(QFile::decodeName(output)).suffix();
    const QByteArray extension = raw                               ? QByteArray("ac3")
                                 : line.value("-of") == "avi"       ? QByteArray("avi")
                                 : suffix.isEmpty()                 ? QByteArray()
                                                                    : QFile::encodeName(suffix);
    const QByteArray intermediate = folder + "/copied" + (extension.isEmpty() ? QByteArray() : "." + extension);
    line.setValue("-o", intermediate);

    KWMEncoderStep encode;
    encode.arguments = line.arguments();
    encode.output = intermediate;
    encode.expectsAudio = true;
    plan.steps.append(encode);

    QByteArray track = intermediate;
    if (!raw) {
        track = folder + "/" + kCopiedTrackName;
        KWMEncoderStep extract;
        extract.program = KWMEncoderProgram::FFmpeg;
        extract.output = track;
        extract.arguments = ffmpegHead();
        extract.arguments << "-i" << intermediate << "-map" << "0:a:0" << "-c" << "copy" << "-f" << "ac3" << track;
        plan.steps.append(extract);
    }

    const QByteArray trimmed = raw ? output : folder + "/" + kTrimmedTrackName;
    KWMEncoderStep trim;
    trim.program = KWMEncoderProgram::AC3Trim;
    trim.arguments = {track, trimmed};
    trim.output = trimmed;
    plan.steps.append(trim);

    if (!raw) {
        KWMEncoderStep mux;
        mux.program = KWMEncoderProgram::FFmpeg;
        mux.output = output;
        mux.arguments = ffmpegHead();
        if (programStream)
            mux.arguments << "-fflags" << "+genpts";
        appendLaidInputs(mux.arguments, {"-i", intermediate}, {"-f", "ac3", "-i", trimmed}, soundStart);
        mux.arguments << "-map" << "0:v?" << "-map" << "1:a" << "-c" << "copy";
        appendSoundLanguage(mux.arguments, language, format);
        mux.arguments << "-f" << format << output;
        plan.steps.append(mux);
    }
    plan.route = KWMEncoderRoute::MEncoderThenAC3Trim;
    plan.changes << (raw ? QStringLiteral("the copied AC-3 track is cut to start at the title's first frame (mencoder's "
                                          "copy begins with what it read while probing)")
                         : QStringLiteral("the copied AC-3 track is cut to start at the title's first frame (mencoder's "
                                          "copy begins with what it read while probing) and joined with the picture by "
                                          "ffmpeg (-f %1%2)")
                               .arg(QString::fromUtf8(format),
                                    programStream ? QStringLiteral(", from an AVI written by mencoder") : QString()));
    return true;
}

// A DVD title copied stream for stream into a program stream (the main movie's copy), read from
// the title's start. mencoder's own reader gives the copied picture a first frame of its own: the
// first picture packet's 2011 bytes, read while probing, come before the whole first picture
// again, which decodes damaged ("ac-tex damaged"), puts every picture a frame late and pushes the
// title's last picture out (100 frames written, 99 of the title's). Without "-mc 0" it also
// repeats pictures to follow the copied MPEG sound ("1 duplicate frame(s)!": a 4 s PAL title's 100
// frames spread over 4.32 s, its last flash 0.39 s after its beep). It finds no sound that starts
// 0.3 s or more after the picture ("MPEG: No audio stream found"). libavformat's reader, frame by
// frame, copies the title's 100 pictures and its whole track, AC-3 or MP2, late or not (4 s PAL
// and NTSC titles measured, sound on time and 0.3 s and 0.6 s late); it numbers the tracks in the
// order their first packets come. Both readers lay the copied track from the AVI's start, and
// ffmpeg, reading the AVI, shows its first picture at the delay of its first decoded packet (one
// frame): the sound is given its place in the ffmpeg step that writes the program stream, that
// delay plus the title's lead: every beep within 0.011 s of its flash, alone and merged, where the
// track laid from the start put the on-time titles' beeps 0.04 s early and the late ones' 0.34 s
// and 0.63 s. Answers that start in seconds; 0 where the reading stays mencoder's own (a copy
// from inside the title, or a track the title's first blocks do not show).
double readCopiedTitle(KWMEncoderCommandLine &line, const KWMEncoderTitleInfo &title, int stream, double start,
                       QStringList &changes)
{
    if (line.value("-mc") != "0") {
        line.setValue("-mc", "0");
        changes << QStringLiteral("-mc 0: the copied picture keeps its own frames (mencoder repeats pictures to follow "
                                  "the copied sound)");
    }
    const qsizetype order = title.audioStreamsInFileOrder.indexOf(stream);
    if (start > 0 || order < 0)
        return 0;
    line.setValue("-demuxer", "lavf");
    line.setValue("-aid", QByteArray::number(order));
    const double lead = title.audioLeads.value(title.audioStreamIds.indexOf(stream));
    // A sound that starts before the picture by more than that delay gives a start below zero:
    // the picture is then laid that much later instead (the copy keeps the whole track).
    const double soundStart = title.pictureDelay + lead;
    changes << QStringLiteral("-demuxer lavf -aid %1: the title's picture and sound (stream %2) are copied as the disc "
                              "holds them; the sound starts %3 s %4 the first picture's decoding")
                   .arg(order)
                   .arg(stream)
                   .arg(QString::fromUtf8(formatSeconds(std::abs(soundStart))),
                        soundStart < 0 ? QStringLiteral("before") : QStringLiteral("after"));
    return soundStart;
}

// mencoder's program-stream muxer ("-of mpeg") loses pictures and sound of what it was given:
// measured on 12 s DVD titles at 4.5 Mbit/s (25 fps, 300 frames), a PCGen MPEG-2 MP2 vector kept
// 297 frames and 11.86 s of the 12.07 s of MP2 it encoded, the same vector into an AVI 297
// frames and all 12.07 s, which ffmpeg writes into a program stream unchanged (ffmpeg -v error
// clean); a copied MPEG audio track, which the muxer drops altogether, comes through whole the
// same way. So mencoder writes an AVI, which keeps every frame it encodes, and ffmpeg copies both
// streams into the program stream asked for, with the picture's time stamps made again (an AVI
// holds none for B-frames).
void planProgramStream(KWMEncoderCommandLine &line, const KWMEncoderPlanContext &context, KWMEncoderPlan &plan,
                       double soundStart = 0)
{
    const QByteArray output = line.value("-o");
    const QByteArray format = KWMEncoderFFmpegFormat(line);
    line.setValue("-of", "avi");
    line.remove("-mpegopts");
    plan.intermediatePath = QFile::encodeName(context.workFolder) + "/" + kIntermediateName;
    line.setValue("-o", plan.intermediatePath);

    KWMEncoderStep encode;
    encode.arguments = line.arguments();
    encode.output = plan.intermediatePath;
    encode.expectsAudio = !line.has("-nosound") && line.has("-oac");
    plan.steps.append(encode);

    KWMEncoderStep mux;
    mux.program = KWMEncoderProgram::FFmpeg;
    mux.output = output;
    mux.arguments = ffmpegHead();
    mux.arguments << "-fflags" << "+genpts";
    // The sound laid at its own start (readCopiedTitle): the AVI's sound, read a second time.
    if (soundStart != 0) {
        appendLaidInputs(mux.arguments, {"-i", plan.intermediatePath}, {"-i", plan.intermediatePath}, soundStart);
        mux.arguments << "-map" << "0:v?" << "-map" << "1:a?";
    } else {
        mux.arguments << "-i" << plan.intermediatePath << "-map" << "0:v?" << "-map" << "0:a?";
    }
    // PCM goes into a program stream as big-endian LPCM; ffmpeg refuses the AVI's little-endian
    // samples there.
    const bool pcm = line.value("-oac") == "pcm" && !line.has("-nosound");
    if (pcm)
        mux.arguments << "-c:v" << "copy" << "-c:a" << "pcm_s16be";
    else
        mux.arguments << "-c" << "copy";
    mux.arguments << "-f" << format << output;
    plan.steps.append(mux);
    plan.route = KWMEncoderRoute::MEncoderThenFFmpeg;
    plan.changes << QStringLiteral("the program stream is written by ffmpeg (-f %1%2) from an AVI written by mencoder "
                                   "(mencoder's own program-stream muxer loses pictures and sound)")
                        .arg(QString::fromUtf8(format), pcm ? QStringLiteral(", its PCM as LPCM") : QString());
}

// The merge of parts copied stream for stream: ffmpeg's concat demuxer, into the container format.
// mencoder's parts carry more sound than picture: a 2 s title's AVI part held 2.31 s of MP3 under
// its 50 frames, a 3 s title's 3.33 s under 76 (its own summary says 2.273 s for the first), and
// a join laid the second part's sound after the first one's surplus: 5.60 s of sound for a 5 s
// merge, the second title's sound late against its picture. The demuxer's "outpoint" ends a part
// at the first packet of any stream past it, which lost 29 of the 126 frames of the AVI parts
// interleaved ahead; so each part whose picture's length can be read is first copied with "-t"
// at that length (ffmpeg ends each stream there on its own), and the copies are joined: 126
// frames and 4.99 s of sound, decoded clean. The copy also writes a part's true length where
// mencoder's ASF part stated 2.011 s for 51 frames, which made the next part's first frame fall
// on the last one's time stamp.
//
// A part without sound (a DVD title that carries none) among parts with sound is given a silent
// track like the first sounding part's (its encoder, rate, channels and bit rate) for the length
// of its picture: the demuxer takes its streams from the first part and lays each part's sound
// after the last one's, so a part without any would move the next part's sound onto its picture.
// A part whose sound is in another codec than the first sounding part's (disc titles copied with
// AC-3 and with MP2 sound) has its first sound track encoded like that part's, the picture copied:
// a copy join of a 6 s AC-3 part and a 5 s MP2 part held 11.04 s of picture and 5.98 s of sound
// with decoding errors; with the MP2 part's sound written as AC-3 first, 11.04 s of sound that
// decodes clean (and 10.03 s for the parts the other way round, AC-3 written as MP2).
void planConcat(const KWMEncoderCommandLine &line, const QByteArray &format, const KWMEncoderPlanContext &context,
                KWMEncoderPlan &plan)
{
    plan.route = KWMEncoderRoute::FFmpegConcat;
    const QByteArray folder = QFile::encodeName(context.workFolder);
    QList<QByteArray> parts;
    QList<std::optional<KWMEncoderSoundFormat>> sounds;
    std::optional<KWMEncoderSoundFormat> groupSound;
    qsizetype groupSoundPart = -1;
    for (const QByteArray &source : line.sources()) {
        parts.append(QFile::encodeName(QFileInfo(QFile::decodeName(source)).absoluteFilePath()));
        sounds.append(context.partSoundFormat ? context.partSoundFormat(parts.last()) : std::nullopt);
        if (!groupSound && sounds.last()) {
            groupSound = sounds.last();
            groupSoundPart = parts.size();
        }
    }
    // The first sounding part's sound as ffmpeg writes it again: encoder, bit rate, rate, channels.
    const int groupRate = groupSound && groupSound->sampleRate > 0 ? groupSound->sampleRate : 48000;
    const int groupChannels = groupSound && groupSound->channels > 0 ? groupSound->channels : 2;
    const auto appendGroupSound = [&](QList<QByteArray> &arguments) {
        arguments << "-c:v" << "copy" << "-c:a" << groupSound->encoder;
        if (groupSound->bitRate > 0 && !groupSound->encoder.startsWith("pcm_"))
            arguments << "-b:a" << QByteArray::number(groupSound->bitRate);
        arguments << "-ar" << QByteArray::number(groupRate) << "-ac" << QByteArray::number(groupChannels);
    };
    // Transport-stream parts are first written as MP4: joined as they are, the sound of two
    // MPEG-4 titles stepped back at the join ("non monotonically increasing dts"); joined from
    // MP4 parts it decodes clean.
    const QByteArray partFormat = format == "mpegts" ? QByteArray("mp4") : format;
    QByteArray list;
    int cuts = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QByteArray &part = parts[i];
        const QString path = QFile::decodeName(part);
        plan.parts.append(part);
        QByteArray listed = part;
        const double seconds = context.partVideoSeconds ? context.partVideoSeconds(part) : 0;
        plan.partSeconds.append(std::max(seconds, 0.0));
        const bool silent = groupSound && !sounds[i] && seconds > 0;
        // The demuxer copies every part's sound packets under the first part's codec: a part whose
        // sound is in another codec (an MP2 title after an AC-3 one) would come out as packets no
        // decoder of that codec reads, and the output's sound would end with the first part.
        const bool unlike = groupSound && sounds[i] && sounds[i]->encoder != groupSound->encoder;
        if (seconds > 0 || unlike || partFormat != format) {
            const QString suffix = partFormat != format ? QString::fromLatin1(partFormat) : QFileInfo(path).suffix();
            listed = folder + "/part-" + QByteArray::number(plan.parts.size())
                     + (suffix.isEmpty() ? QByteArray() : "." + QFile::encodeName(suffix));
            KWMEncoderStep cut;
            cut.program = KWMEncoderProgram::FFmpeg;
            cut.output = listed;
            cut.arguments = ffmpegHead();
            if (silent) {
                cut.arguments << "-i" << part << "-f" << "lavfi" << "-i"
                              << "anullsrc=r=" + QByteArray::number(groupRate) + ":cl=stereo" << "-map" << "0:v"
                              << "-map" << "1:a";
                appendGroupSound(cut.arguments);
                plan.changes << QStringLiteral("part %1 has no sound: it is given %2 s of silence like part %3's (%4, %5 Hz, "
                                               "%6 channels)")
                                    .arg(i + 1)
                                    .arg(QString::fromUtf8(formatSeconds(seconds)))
                                    .arg(groupSoundPart)
                                    .arg(QString::fromUtf8(groupSound->encoder))
                                    .arg(groupRate)
                                    .arg(groupChannels);
            } else if (unlike) {
                cut.arguments << "-i" << part << "-map" << "0:v?" << "-map" << "0:a:0";
                appendGroupSound(cut.arguments);
                plan.changes << QStringLiteral("part %1's sound (%2) is written as part %3's (%4, %5 Hz, %6 channels)")
                                    .arg(i + 1)
                                    .arg(QString::fromUtf8(sounds[i]->encoder))
                                    .arg(groupSoundPart)
                                    .arg(QString::fromUtf8(groupSound->encoder))
                                    .arg(groupRate)
                                    .arg(groupChannels);
            } else {
                cut.arguments << "-i" << part << "-map" << "0:v?" << "-map" << "0:a?" << "-c" << "copy";
            }
            if (seconds > 0)
                cut.arguments << "-t" << formatSeconds(seconds);
            cut.arguments << "-f" << partFormat << listed;
            plan.steps.append(cut);
            if (seconds > 0)
                ++cuts;
        }
        const QString entry = KWConcatListLine(QFile::decodeName(listed));
        if (entry.isNull()) {
            plan.refusal = QStringLiteral("the part %1 cannot be named in a concat list").arg(path);
            return;
        }
        list += entry.toUtf8();
    }
    plan.concatList = list;
    plan.concatListPath = folder + "/" + kConcatListName;
    KWMEncoderStep step;
    step.program = KWMEncoderProgram::FFmpeg;
    step.output = line.value("-o");
    step.joinsParts = true;
    step.arguments = ffmpegHead();
    step.arguments << "-f" << "concat" << "-safe" << "0" << "-i" << plan.concatListPath
                   << "-map" << "0:v?" << "-map" << "0:a?" << "-c" << "copy"
                   << "-f" << format << step.output;
    plan.steps.append(step);
    plan.changes << QStringLiteral("%1 parts joined by ffmpeg's concat demuxer").arg(plan.parts.size());
    if (cuts > 0)
        plan.changes << QStringLiteral("%1 parts first cut to the length of their picture (mencoder's sound runs on "
                                       "past a part's last frame)").arg(cuts);
    if (line.has("-aspect"))
        plan.changes << QStringLiteral("-aspect %1 not applied again: the parts carry it")
                            .arg(QString::fromUtf8(line.value("-aspect")));
}

// "16:9", "16/9" or "1.7778" as width / height; 0 when it is none of them.
double parseRatio(const QByteArray &text)
{
    for (const char separator : {':', '/'}) {
        const QList<QByteArray> parts = text.split(separator);
        if (parts.size() == 2) {
            bool okA = false, okB = false;
            const double a = parts[0].toDouble(&okA);
            const double b = parts[1].toDouble(&okB);
            return okA && okB && a > 0 && b > 0 ? a / b : 0;
        }
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && value > 0 ? value : 0;
}

// The builders write the fixed level 3.0, which misstates a bigger picture (1280x720 was written
// with level 30 in its stream header): the level the output's size and frame rate need replaces
// it; a picture that fits 3.0 keeps the written level. The size is the one mencoder writes: a -2
// side of "scale=" is written as the number computed here, since mencoder rounds its own from the
// stored frame's shape (an NTSC 16:9 title through "scale=-2:720" came out 1282x720, which needs
// level 3.2 where 1280x720 fits 3.1).
void raiseH264Level(KWMEncoderCommandLine &line, const std::optional<KWMEncoderTitleInfo> &title, QStringList &changes)
{
    KWMEncoderSubOptions options = KWMEncoderParseSubOptions(line.value("-x264encopts"));
    const bool writtenLevel = std::any_of(options.begin(), options.end(), [](const auto &option) {
        return kH264LevelKeys.contains(option.first) && option.second.toInt() == kWrittenH264Level;
    });
    if (!writtenLevel || !title || title->width <= 0 || title->height <= 0)
        return;
    const QSize source(title->width, title->height);
    double aspect = parseRatio(line.value("-aspect"));
    if (aspect <= 0)
        aspect = double(source.width()) / source.height();
    const QByteArray chain = line.value("-vf");
    QByteArray resolvedChain;
    const QSize size = KWMEncoderChainOutputSize(chain, source, aspect, &resolvedChain);
    if (size.isValid() && resolvedChain != chain) {
        line.setValue("-vf", resolvedChain);
        changes << QStringLiteral("-vf %1: the picture's size written out, as the H.264 level is chosen for it")
                       .arg(QString::fromUtf8(resolvedChain));
    }
    double rate = parseRatio(line.value("-ofps"));
    if (rate <= 0)
        rate = title->frameRate;
    const int level = KWH264LevelForPicture(kWrittenH264Level, size, rate);
    if (level == kWrittenH264Level)
        return;
    for (auto &option : options) {
        if (kH264LevelKeys.contains(option.first))
            option.second = QByteArray::number(level);
    }
    line.setValue("-x264encopts", KWMEncoderJoinSubOptions(options));
    changes << QStringLiteral("H.264 level %1 for %2x%3 at %4 frames a second (level %5 does not hold it)")
                   .arg(level).arg(size.width()).arg(size.height()).arg(rate).arg(kWrittenH264Level);
}

// PCM into a temporary AVI, then ffmpeg encodes the audio into the container asked for.
void planTwoStep(KWMEncoderCommandLine &line, AudioEncoder encoder, const QByteArray &bitrate,
                 const QByteArray &language, const KWMEncoderPlanContext &context, KWMEncoderPlan &plan)
{
    const QByteArray output = line.value("-o");
    const bool audioOnly = line.value("-of") == "rawaudio" || line.value("-ovc") == "frameno";
    const QByteArray codec = encoder == AudioEncoder::AAC ? "aac" : "ac3";
    QByteArray format = KWMEncoderFFmpegFormat(line);
    if (line.value("-of") == "rawaudio" && format.isEmpty())
        format = codec == "aac" ? "adts" : "ac3";
    if (format.isEmpty()) {
        plan.refusal = QStringLiteral("no container for the audio step (-of %1)")
                           .arg(QString::fromUtf8(line.value("-of")));
        return;
    }
    const bool firstPass = output == kNullOutput;

    line.setValue("-oac", "pcm");
    line.remove("-faacopts");
    line.setValue("-of", "avi");
    line.remove("-lavfopts");
    line.remove("-mpegopts");
    plan.intermediatePath = QFile::encodeName(context.workFolder) + "/" + kIntermediateName;
    if (!firstPass)
        line.setValue("-o", plan.intermediatePath);

    KWMEncoderStep encode;
    encode.arguments = line.arguments();
    encode.output = firstPass ? QByteArray() : plan.intermediatePath;
    encode.expectsAudio = !line.has("-nosound");
    plan.steps.append(encode);
    if (firstPass) {
        plan.route = KWMEncoderRoute::MEncoder;
        plan.changes << QStringLiteral("first pass: audio written as PCM into an AVI");
        return;
    }

    plan.route = KWMEncoderRoute::MEncoderThenFFmpeg;
    KWMEncoderStep mux;
    mux.program = KWMEncoderProgram::FFmpeg;
    mux.output = output;
    mux.arguments = ffmpegHead();
    mux.arguments << "-i" << plan.intermediatePath;
    if (audioOnly)
        mux.arguments << "-vn" << "-map" << "0:a?";
    else
        mux.arguments << "-map" << "0:v?" << "-map" << "0:a?" << "-c:v" << "copy";
    mux.arguments << "-c:a" << codec;
    if (isPositiveNumber(bitrate))
        mux.arguments << "-b:a" << bitrate.trimmed() + "k";
    appendSoundLanguage(mux.arguments, language, format);
    mux.arguments << "-f" << format << output;
    plan.steps.append(mux);
    plan.changes << QStringLiteral("audio written as PCM into a temporary AVI, then encoded to %1 by ffmpeg (-f %2)")
                        .arg(QString::fromUtf8(codec), QString::fromUtf8(format));
}

} // namespace

QString KWMEncoderPath()
{
    const QByteArray chosen = qgetenv(kKWMEncoderEnvironmentVariable);
    if (!chosen.isEmpty())
        return KWProcessRunner::findProgram(QFile::decodeName(chosen));
    return KWProcessRunner::findProgram(QStringLiteral("mencoder"));
}

// ---- KWMEncoderCommandLine ----

KWMEncoderCommandLine KWMEncoderCommandLine::parse(const QList<QByteArray> &arguments)
{
    KWMEncoderCommandLine line;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray &word = arguments[i];
        KWMEncoderArgument argument;
        argument.name = word;
        if (word.size() < 2 || !word.startsWith('-')) {
            argument.isSource = true;
        } else if (!kFlagOptions.contains(word) && i + 1 < arguments.size()) {
            argument.hasValue = true;
            argument.value = arguments[++i];
        }
        line.m_arguments.append(argument);
    }
    return line;
}

QList<QByteArray> KWMEncoderCommandLine::arguments() const
{
    QList<QByteArray> words;
    for (const KWMEncoderArgument &argument : m_arguments) {
        words.append(argument.name);
        if (argument.hasValue)
            words.append(argument.value);
    }
    return words;
}

QList<QByteArray> KWMEncoderCommandLine::sources() const
{
    QList<QByteArray> found;
    for (const KWMEncoderArgument &argument : m_arguments) {
        if (argument.isSource)
            found.append(argument.name);
    }
    return found;
}

bool KWMEncoderCommandLine::has(const QByteArray &option) const
{
    return std::any_of(m_arguments.begin(), m_arguments.end(), [&](const KWMEncoderArgument &a) {
        return !a.isSource && a.name == option;
    });
}

QByteArray KWMEncoderCommandLine::value(const QByteArray &option) const
{
    for (auto it = m_arguments.rbegin(); it != m_arguments.rend(); ++it) {
        if (!it->isSource && it->name == option)
            return it->hasValue ? it->value : QByteArray("");
    }
    return QByteArray();
}

void KWMEncoderCommandLine::setValue(const QByteArray &option, const QByteArray &value)
{
    bool found = false;
    for (KWMEncoderArgument &argument : m_arguments) {
        if (!argument.isSource && argument.name == option) {
            argument.value = value;
            argument.hasValue = true;
            found = true;
        }
    }
    if (!found)
        append(option, value);
}

void KWMEncoderCommandLine::append(const QByteArray &option, const QByteArray &value)
{
    KWMEncoderArgument argument;
    argument.name = option;
    argument.value = value;
    argument.hasValue = true;
    m_arguments.append(argument);
}

void KWMEncoderCommandLine::appendFlag(const QByteArray &option)
{
    KWMEncoderArgument argument;
    argument.name = option;
    m_arguments.append(argument);
}

void KWMEncoderCommandLine::remove(const QByteArray &option)
{
    m_arguments.removeIf([&](const KWMEncoderArgument &a) { return !a.isSource && a.name == option; });
}

void KWMEncoderCommandLine::replaceSources(const QList<QByteArray> &sources)
{
    m_arguments.removeIf([](const KWMEncoderArgument &a) { return a.isSource; });
    for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
        KWMEncoderArgument argument;
        argument.name = *it;
        argument.isSource = true;
        m_arguments.prepend(argument);
    }
}

// ---- Sub-options ----

KWMEncoderSubOptions KWMEncoderParseSubOptions(const QByteArray &text)
{
    KWMEncoderSubOptions options;
    if (text.isEmpty())
        return options;
    for (const QByteArray &part : text.split(':')) {
        const qsizetype equals = part.indexOf('=');
        if (equals < 0)
            options.append({part, QByteArray()});
        else
            options.append({part.left(equals), part.mid(equals + 1)});
    }
    return options;
}

QByteArray KWMEncoderJoinSubOptions(const KWMEncoderSubOptions &options)
{
    QList<QByteArray> parts;
    for (const auto &[key, value] : options)
        parts.append(value.isNull() ? key : key + "=" + value);
    return parts.join(':');
}

QByteArray KWMEncoderSubOption(const KWMEncoderSubOptions &options, const QByteArray &key)
{
    for (const auto &[name, value] : options) {
        if (name == key)
            return value.isNull() ? QByteArray("") : value;
    }
    return QByteArray();
}

// ---- Sources and formats ----

std::optional<KWMEncoderDVDSource> KWMEncoderDVDSourceOf(const KWMEncoderCommandLine &line)
{
    const QList<QByteArray> sources = line.sources();
    if (sources.isEmpty())
        return std::nullopt;
    const QByteArray &first = sources.first();
    KWMEncoderDVDSource source;
    QByteArray number;
    if (first.startsWith(kDVDNavScheme)) {
        source.navigation = true;
        number = first.mid(kDVDNavScheme.size());
    } else if (first.startsWith(kDVDScheme)) {
        number = first.mid(kDVDScheme.size());
    } else {
        return std::nullopt;
    }
    bool ok = true;
    source.title = number.isEmpty() ? 1 : number.toInt(&ok);
    if (!ok || source.title < 1)
        return std::nullopt;
    source.device = line.value("-dvd-device");
    return source;
}

QByteArray KWMEncoderFFmpegFormat(const KWMEncoderCommandLine &line)
{
    const QByteArray muxer = line.value("-of");
    if (muxer == "lavf") {
        const QByteArray format = lavfFormat(line);
        return format == "wmv" ? QByteArray("asf") : format;
    }
    if (muxer == "mpeg") {
        const QByteArray format = KWMEncoderSubOption(KWMEncoderParseSubOptions(line.value("-mpegopts")), "format");
        if (format.startsWith("dvd"))
            return "dvd";
        return format.startsWith("mpeg1") ? QByteArray("mpeg") : QByteArray("vob");
    }
    if (muxer.isNull() || muxer == "avi")
        return "avi";
    if (muxer == "rawaudio") {
        const QString extension = QFileInfo(QFile::decodeName(line.value("-o"))).suffix().toLower();
        return kMP4AudioExtensions.contains(extension) ? QByteArray("ipod") : QByteArray();
    }
    return QByteArray();
}

// ---- Picture size and H.264 level ----

int KWMEncoderH264Level(int width, int height, double frameRate)
{
    if (width <= 0 || height <= 0 || !(frameRate > 0))
        return 0;
    const qint64 frame = qint64((width + 15) / 16) * ((height + 15) / 16);
    const double perSecond = frame * frameRate;
    for (const H264Level &level : kH264Levels) {
        if (frame <= level.maxFrameMacroblocks && perSecond <= double(level.maxMacroblocksPerSecond))
            return level.level;
    }
    return 0;
}

int KWH264LevelForPicture(int writtenLevel, QSize size, double frameRate)
{
    const int needed = size.isValid() ? KWMEncoderH264Level(size.width(), size.height(), frameRate) : 0;
    return std::max(needed, writtenLevel);
}

QSize KWMEncoderChainOutputSize(const QByteArray &chain, QSize source, double displayAspect, QByteArray *resolvedChain)
{
    if (!source.isValid() || !(displayAspect > 0))
        return QSize();
    QList<QByteArray> resolved;
    int width = source.width();
    int height = source.height();
    double aspect = displayAspect;
    const auto even = [](double value) { return int(std::lround(value / 2)) * 2; };
    for (const QByteArray &filter : chain.split(',')) {
        resolved.append(filter);
        const qsizetype equals = filter.indexOf('=');
        const QByteArray name = filter.left(equals < 0 ? filter.size() : equals);
        const QList<QByteArray> values = equals < 0 ? QList<QByteArray>() : filter.mid(equals + 1).split(':');
        const int a = values.value(0).toInt();
        const int b = values.value(1).toInt();
        if (name == "crop" && a > 0 && b > 0) {
            aspect = aspect * (double(a) / width) / (double(b) / height);
            width = a;
            height = b;
        } else if (name == "scale" && values.size() >= 2) {
            if (a > 0 && b > 0) {
                width = a;
                height = b;
            } else if (a == -2 && b > 0) {
                width = even(b * aspect);
                height = b;
            } else if (a > 0 && b == -2) {
                width = a;
                height = even(a / aspect);
            } else {
                return QSize();
            }
            QList<QByteArray> sides = values;
            sides[0] = QByteArray::number(width);
            sides[1] = QByteArray::number(height);
            resolved.last() = name + "=" + sides.join(':');
        } else if (name == "expand" && a > 0 && b > 0) {
            width = std::max(width, a);
            height = std::max(height, b);
            aspect = double(width) / height;
        } else if (name == "rotate" && (a == 1 || a == 2)) {
            std::swap(width, height);
            aspect = 1 / aspect;
        }
    }
    if (resolvedChain)
        *resolvedChain = resolved.join(',');
    return QSize(width, height);
}

// ---- The plan ----

namespace {

// The plan of the vector as it is written.
KWMEncoderPlan planOfVector(const QList<QByteArray> &arguments, int duration, const KWMEncoderPlanContext &context)
{
    KWMEncoderPlan plan;
    KWMEncoderCommandLine line = KWMEncoderCommandLine::parse(arguments);
    const QList<QByteArray> sources = line.sources();
    if (sources.isEmpty()) {
        plan.refusal = QStringLiteral("the vector names no source");
        return plan;
    }
    const QByteArray output = line.value("-o");
    if (output.isEmpty()) {
        plan.refusal = QStringLiteral("the vector names no output (-o)");
        return plan;
    }

    const bool allFiles = std::all_of(sources.begin(), sources.end(), isFileSource);
    if (allFiles && line.value("-ovc") == "copy" && line.value("-of") == "lavf"
        && kAACJoinFormats.contains(lavfFormat(line))) {
        planConcat(line, lavfFormat(line), context, plan);
        return plan;
    }
    // Copied parts joined by mencoder lose pictures and sound at every join. Program-stream parts
    // (which ffmpeg wrote): 107 of a 5 s merge's 125 frames decoded, with errors, 537 of 595 at DVD
    // rates (12 s MP2 titles of 4.5 Mbit/s), where ffmpeg's concat demuxer keeps all 595 and the
    // sound to its end, and decodes clean. ASF parts (WMV, MP3): 3.24 s of a 4 s merge's sound,
    // "Header missing" and a time stamp that goes back where the MP3 track was joined. So every
    // copy join whose container ffmpeg writes is ffmpeg's.
    const QByteArray joinFormat = KWMEncoderFFmpegFormat(line);
    if (allFiles && sources.size() >= 2 && line.value("-ovc") == "copy"
        && (line.value("-oac") == "copy" || line.has("-nosound")) && !joinFormat.isEmpty()) {
        planConcat(line, joinFormat, context, plan);
        return plan;
    }

    const std::optional<KWMEncoderDVDSource> dvd = KWMEncoderDVDSourceOf(line);
    std::optional<KWMEncoderTitleInfo> title;
    if (dvd && context.titleInfo)
        title = context.titleInfo(dvd->device, dvd->title);
    const double start = parseTime(line.value("-ss"));

    if (dvd && line.has("-aid")) {
        const QByteArray given = line.value("-aid");
        bool ok = false;
        const int position = given.toInt(&ok);
        if (!title) {
            plan.changes << QStringLiteral("-aid %1 left as written: the title's structure could not be read")
                                .arg(QString::fromUtf8(given));
        } else if (!ok || position < 0 || position >= title->audioStreamIds.size()) {
            plan.changes << QStringLiteral("-aid %1 left as written: the title has %2 audio tracks")
                                .arg(QString::fromUtf8(given)).arg(title->audioStreamIds.size());
        } else {
            const int stream = title->audioStreamIds[position];
            line.setValue("-aid", QByteArray::number(stream));
            plan.changes << QStringLiteral("-aid %1 is stream %2").arg(position).arg(stream);
            // A title set declares its tracks for all its titles; a title may carry none of a
            // track's sound. mencoder then writes the picture alone and no "Audio stream:"
            // summary, so the vector says so and the picture is the output.
            if (!line.has("-nosound") && context.titleHoldsSound
                && !context.titleHoldsSound(dvd->device, dvd->title, stream)) {
                line.appendFlag("-nosound");
                plan.changes << QStringLiteral("-nosound: title %1 carries no sound of stream %2").arg(dvd->title).arg(stream);
            }
        }
    }

    // A copied LPCM track. mencoder refuses to copy it ("Audio format 0x10001 is incompatible with
    // '-oac copy'", exit 1, no file); decoded to PCM it keeps the whole track (an 8 s LPCM title:
    // 8.01 s of sound, decoded clean). AVI holds that PCM as it is; a program stream holds it as
    // DVD LPCM, which ffmpeg writes (planProgramStream). Other containers are left as written.
    if (dvd && line.value("-oac") == "copy" && !line.has("-nosound")) {
        const int stream = copiedStream(line, title);
        const QByteArray muxer = line.value("-of");
        const bool takesPCM = muxer.isNull() || muxer == "avi" || muxer == "mpeg";
        if (stream >= kFirstLPCMStream && stream <= kLastLPCMStream && takesPCM) {
            line.setValue("-oac", "pcm");
            plan.changes << QStringLiteral("-oac pcm: the LPCM track (stream %1) is copied as PCM (mencoder cannot copy "
                                           "LPCM)").arg(stream);
        }
    }

    // The end of a DVD title. Debian's mencoder never exits when it is asked to stop at or past
    // the end of the title's stream: it writes the whole file and its summary, then spins. Measured
    // on the fixture disc (folder and ISO, PAL and NTSC): "-endpos 6.000" on the 6 s PAL title,
    // "2.000" on the 2 s one and "3.003" on the NTSC title (90 frames at 29.97) hang, with dvd://
    // and dvdnav:// alike, and "dvd://1 -ss 4 -endpos 2" too; "5.9", "1.96", "3.000" end at once.
    // dvdnav:// without "-endpos" follows the disc's navigation and hangs or runs on past the
    // title. dvd://N without "-endpos" stops at the title's end on every title. So a bound that
    // reaches within kTitleEndMargin of the title's end is dropped and the title is read as
    // dvd://N to its end; a bound well inside the title stays as written.
    if (dvd) {
        const bool bounded = line.has("-endpos");
        const double end = bounded ? start + parseTime(line.value("-endpos")) : 0;
        const double length = title ? title->lengthSeconds : 0;
        const bool reachesEnd = length > 0 && bounded && end > length - kTitleEndMargin;
        if (reachesEnd) {
            plan.changes << QStringLiteral("-endpos %1 dropped: it reaches the end of the %2 s title, which is read to its end")
                                .arg(QString::fromUtf8(line.value("-endpos")), QString::fromUtf8(formatSeconds(length)));
            line.remove("-endpos");
        }
        if (dvd->navigation && (!bounded || reachesEnd)) {
            QList<QByteArray> plain = sources;
            plain[0] = kDVDScheme + QByteArray::number(dvd->title);
            line.replaceSources(plain);
            plan.changes << QStringLiteral("%1 read as %2 to the title's end")
                                .arg(QString::fromUtf8(sources.first()), QString::fromUtf8(plain.first()));
        }
    }

    // The sound of a DVD title at the rates of real discs. With its default AC-3 decoder Debian's
    // mencoder reports "Possibly bad interleaving detected" and "[ac3] incomplete frame", keeps a
    // fraction of a second of the track and exits 0. Measured with bare vectors (video re-encoded,
    // sound to MP3 or PCM; decoded by ffmpeg) on dvdauthor titles muxed by ffmpeg's -target
    // pal-dvd / ntsc-dvd, video 4.5-5 Mbit/s with maxrate 8 Mbit/s:
    //   track (title)                     default   -ni       -ac a52   frames of 300 (a52)
    //   AC-3 192k stereo (PAL 12 s)        0.26 s   12.07 s   12.12 s   298 (default 271)
    //   AC-3 448k 5.1 (PAL 12 s)           0.12 s   12.02 s   12.02 s   296 (default 271)
    //   AC-3 192k, to PCM (PAL 12 s)       0.22 s   12.03 s   12.05 s   298
    //   AC-3 192k (NTSC 10 s)              0.26 s   10.08 s   10.15 s   298 (default 271)
    //   AC-3 192k, dvdnav:// to 11.9 s     0.26 s   11.90 s   11.90 s   297
    //   MP2 224k (PAL 10 s, 250 frames)   10.13 s   10.10 s   10.13 s   248 ("-ac a52,")
    //   LPCM 48k stereo (PAL 10 s)        10.08 s   10.06 s   10.01 s   247 ("-ac a52,")
    // The ISO image reads as the folder does; "-ss 3 -endpos 6" kept its 6 s with every reading;
    // a copied track (-oac copy) keeps its 12.05 s with every reading. liba52 keeps the whole
    // track and the most frames, so it decodes the AC-3 of every title whose sound is decoded;
    // the trailing comma lets every other track keep its own decoder.
    if (dvd && !line.has("-nosound") && line.has("-oac") && line.value("-oac") != "copy" && !line.has("-ac")) {
        line.append("-ac", "a52,");
        plan.changes << QStringLiteral("-ac a52,: the title's AC-3 sound is decoded by liba52 (the default decoder "
                                       "keeps a fraction of a second of it at real DVD rates)");
    }

    // The chosen track's language, before libavformat's numbering may replace its "-aid".
    const QByteArray language = dvd ? chosenTrackLanguage(line, title) : QByteArray();

    // Every picture of the title, and its sound in its place. mencoder follows the sound it has
    // decoded by dropping pictures ("Skipping frame!") and starts that sound with the first
    // picture, wherever the disc starts it: NTSC titles whose AC-3 starts 0.295 s after the first
    // picture kept 110 or 111 of 120 pictures, with every beep 0.30-0.39 s before its flash; a PAL
    // MP2 title lost 6-8 of 200. Read frame by frame ("-mc 0 -noskip") every picture is kept (100
    // of 100, 120 of 120). mencoder's own reader finds no sound that starts more than about 160 KB
    // into the title ("MPEG: No audio stream found", 0.3 s late at 4.5 Mbit/s, PAL), which
    // libavformat's finds; it numbers the tracks in the order their first packets come.
    // A picture written at another rate ("-ofps") is read with "-mc 0" alone: "-noskip" keeps
    // every picture at the new rate (an NTSC title at 25 kept all 120 and ran 4.8 s), mencoder's
    // own reading drops pictures to follow a late sound (94 of 100), and "-mc 0" repeats and drops
    // them by the clock: 101 pictures of a 4.004 s NTSC title at 25, 120 of a 4 s PAL title at
    // 29.97.
    // mencoder writes the track from its first sample, with the first picture. Its "delay" filter
    // wrote 3.22 s of sound for a 3.72 s title whose sound starts 0.6 s late (the track's length,
    // the silence put before it included: the last beep was lost), and no option of its own cuts
    // the head of a sound that starts 0.205 s before the picture ("-delay" moved nothing, or
    // dropped pictures). The ffmpeg step that writes the sound again lays the lead
    // (padSoundToPicture) and holds the sound to the picture's length.
    const double outputRate = parseRatio(line.value("-ofps"));
    const bool titleRate = outputRate <= 0 || !title || title->frameRate <= 0 || std::abs(outputRate - title->frameRate) < 0.01;
    if (dvd && title && !line.has("-nosound") && line.has("-oac") && line.value("-oac") != "copy"
        && line.has("-ovc") && line.value("-ovc") != "copy" && line.value("-ovc") != "frameno" && !line.has("-novideo")) {
        if (titleRate && (line.value("-mc") != "0" || !line.has("-noskip"))) {
            line.setValue("-mc", "0");
            if (!line.has("-noskip"))
                line.appendFlag("-noskip");
            plan.changes << QStringLiteral("-mc 0 -noskip: every picture of the title is kept (mencoder drops pictures to "
                                           "follow its sound)");
        } else if (!titleRate && (line.value("-mc") != "0" || line.has("-noskip"))) {
            line.setValue("-mc", "0");
            line.remove("-noskip");
            plan.changes << QStringLiteral("-mc 0: the picture is written at %1 frames a second by the clock, not by its "
                                           "sound")
                                .arg(outputRate);
        }
        const int stream = copiedStream(line, title);
        const qsizetype position = title->audioStreamIds.indexOf(stream);
        const double lead = start <= 0 && position >= 0 ? title->audioLeads.value(position) : 0;
        const qsizetype order = title->audioStreamsInFileOrder.indexOf(stream);
        if (lead >= kSoundLead && order >= 0) {
            line.setValue("-demuxer", "lavf");
            line.setValue("-aid", QByteArray::number(order));
            QString subpicture;
            if (line.has("-sid")) {
                bool ok = false;
                const int number = line.value("-sid").toInt(&ok);
                const qsizetype shown = ok ? title->subpicturesInFileOrder.indexOf(number) : -1;
                if (shown >= 0) {
                    line.setValue("-sid", QByteArray::number(shown));
                    subpicture = QStringLiteral(", -sid %1 its subpicture %2").arg(shown).arg(number);
                }
            }
            plan.changes << QStringLiteral("-demuxer lavf -aid %1%2: libavformat's reader finds the sound (stream %3)")
                                .arg(order)
                                .arg(subpicture)
                                .arg(stream);
        }
        if (std::abs(lead) >= kSoundLead && output != kNullOutput) {
            plan.soundLead = lead;
            plan.changes << QStringLiteral("the sound (stream %1) starts %2 s %3 the title's first picture")
                                .arg(stream)
                                .arg(QString::fromUtf8(formatSeconds(std::abs(lead))))
                                .arg(lead > 0 ? QStringLiteral("after") : QStringLiteral("before"));
        }
    }

    // The display shape. Debian's mencoder sets up the "-vf" chain before it knows the movie's
    // aspect, so without "-aspect" every -2 side of "scale=" and every "expand" is computed from
    // the stored frame (5:4 PAL, 3:2 NTSC). The title's own aspect stands in for a vector that
    // gives none; a video copy keeps the title's picture as it is.
    if (dvd && title && !title->aspect.isEmpty() && !line.has("-aspect") && line.has("-vf")
        && line.value("-ovc") != "copy") {
        line.append("-aspect", title->aspect);
        plan.changes << QStringLiteral("-aspect %1: the title's own shape").arg(QString::fromUtf8(title->aspect));
    }
    if (line.value("-ovc") == "x264")
        raiseH264Level(line, title, plan.changes);


    if (duration > 0)
        plan.seconds = duration;
    else if (line.has("-endpos"))
        plan.seconds = parseTime(line.value("-endpos"));
    else if (title && title->lengthSeconds > start)
        plan.seconds = title->lengthSeconds - start;

    dropUnparsableAudioValues(line, plan.changes);
    mendLavcFlags(line, plan.changes);

    const QByteArray audioCodec = line.value("-oac");
    AudioEncoder encoder = AudioEncoder::Other;
    QByteArray bitrate;
    if (audioCodec == "faac") {
        encoder = AudioEncoder::AAC;
        bitrate = KWMEncoderSubOption(KWMEncoderParseSubOptions(line.value("-faacopts")), "br");
    } else if (audioCodec == "lavc") {
        const KWMEncoderSubOptions options = KWMEncoderParseSubOptions(line.value("-lavcopts"));
        QByteArray lavcCodec = KWMEncoderSubOption(options, "acodec");
        if (lavcCodec.isEmpty())
            lavcCodec = kDefaultLavcAudioCodec;
        encoder = classify(lavcCodec);
        bitrate = KWMEncoderSubOption(options, "abitrate");
    }

    if (encoder == AudioEncoder::AAC || encoder == AudioEncoder::AC3) {
        planTwoStep(line, encoder, bitrate, language, context, plan);
        return plan;
    }
    if (encoder == AudioEncoder::MP2) {
        line.setValue("-oac", "twolame");
        if (isPositiveNumber(bitrate))
            line.setValue("-twolameopts", "br=" + bitrate.trimmed());
        plan.changes << QStringLiteral("MP2 audio encoded by twolame");
    }

    // A copied AC-3 track of a title: read from the title's start it begins with the probed
    // prefix; after a seek it begins inside a frame.
    double copiedSoundStart = 0;
    if (dvd && title && audioCodec == "copy" && !line.has("-nosound") && output != kNullOutput) {
        const int stream = copiedStream(line, title);
        if (stream >= 0 && line.value("-ovc") == "copy" && line.value("-of") == "mpeg")
            copiedSoundStart = readCopiedTitle(line, *title, stream, start, plan.changes);
        if (stream >= kFirstAC3Stream && stream <= kLastAC3Stream
            && planAC3Trim(line, language, context, plan, copiedSoundStart))
            return plan;
    }

    if (line.value("-of") == "mpeg" && output != kNullOutput) {
        planProgramStream(line, context, plan, copiedSoundStart);
        return plan;
    }

    KWMEncoderStep step;
    step.arguments = line.arguments();
    step.output = output == kNullOutput ? QByteArray() : output;
    step.expectsAudio = !line.has("-nosound") && line.has("-oac");
    plan.steps.append(step);
    return plan;
}

// The ffmpeg encoder and bit rate (kbit/s; empty: the encoder's own) that write a part's sound
// again in the codec its vector gives it, so that a padded part joins its unpadded neighbours
// stream for stream. An empty codec when there is none (a copied DTS track, an unknown encoder).
struct SoundEncoder {
    QByteArray codec;
    QByteArray kbits;
};

SoundEncoder soundEncoderOf(const KWMEncoderCommandLine &line, const std::optional<KWMEncoderTitleInfo> &title)
{
    const auto option = [&line](const char *options, const char *key) {
        const QByteArray value = KWMEncoderSubOption(KWMEncoderParseSubOptions(line.value(options)), key).trimmed();
        return isPositiveNumber(value) ? value : QByteArray();
    };
    const QByteArray pcm = line.value("-of") == "mpeg" ? "pcm_s16be" : "pcm_s16le";
    const QByteArray audio = line.value("-oac");
    if (audio == "mp3lame")
        return {"libmp3lame", option("-lameopts", "br")};
    if (audio == "twolame")
        return {"mp2", option("-twolameopts", "br")};
    if (audio == "faac")
        return {"aac", option("-faacopts", "br")};
    if (audio == "pcm")
        return {pcm, {}};
    if (audio == "lavc") {
        QByteArray codec = KWMEncoderSubOption(KWMEncoderParseSubOptions(line.value("-lavcopts")), "acodec");
        if (codec.isEmpty())
            codec = kDefaultLavcAudioCodec;
        const AudioEncoder kind = classify(codec);
        if (kind == AudioEncoder::AAC)
            codec = "aac";
        else if (kind == AudioEncoder::AC3)
            codec = "ac3";
        else if (kind == AudioEncoder::MP2)
            codec = "mp2";
        else if (codec == "mp3")
            codec = "libmp3lame";
        return {codec, option("-lavcopts", "abitrate")};
    }
    if (audio == "copy") {
        // The vector's "-aid" is the track's position on the title.
        int stream = title ? title->audioStreamIds.value(0, -1) : -1;
        if (line.has("-aid")) {
            bool ok = false;
            const int position = line.value("-aid").toInt(&ok);
            stream = ok && title ? title->audioStreamIds.value(position, -1) : -1;
        }
        if (stream >= kFirstAC3Stream && stream <= kLastAC3Stream)
            return {"ac3", {}};
        if (stream >= kFirstLPCMStream && stream <= kLastLPCMStream)
            return {pcm, {}};
        if (stream >= 0 && stream < kFirstAC3Stream)
            return {"mp2", {}};
    }
    return {};
}

// Gives the sound of a merge's part silence to the end of its picture. The concat join lays the
// parts' sound end to end: an AVI part of 20 s of picture with 12 s of sound put the next part's
// sound 8 s early; MP4 kept the gap in the time stamps as one AAC frame of several seconds, which
// a player that counts samples also plays early. ffmpeg's "apad" adds the silence up to the
// picture's length, read when the step starts (KWMEncoderPadSoundArguments; "-shortest" stands in
// where it cannot be read): where ffmpeg writes the output already it does so in that step; where
// mencoder writes it, ffmpeg copies the picture and writes the sound again in the vector's codec.
// The same step lays the plan's sound lead before the padding: silence before a late sound
// ("adelay"), the head of an early one cut ("atrim").
void padSoundToPicture(const KWMEncoderCommandLine &line, const KWMEncoderPlanContext &context, KWMEncoderPlan &plan)
{
    const QByteArray output = line.value("-o");
    if (plan.route == KWMEncoderRoute::FFmpegConcat || plan.steps.isEmpty() || output.isEmpty()
        || output == kNullOutput || line.has("-nosound") || !line.has("-oac") || line.value("-ovc") == "frameno"
        || line.value("-of") == "rawaudio")
        return;
    KWMEncoderStep &last = plan.steps.last();
    if (last.output != output)
        return;
    // The plan found that the title carries no sound: the part is its picture alone, and the
    // join gives it silence.
    for (const KWMEncoderStep &step : std::as_const(plan.steps)) {
        if (step.program == KWMEncoderProgram::MEncoder && step.arguments.contains("-nosound"))
            return;
    }
    const std::optional<KWMEncoderDVDSource> dvd = KWMEncoderDVDSourceOf(line);
    const std::optional<KWMEncoderTitleInfo> title =
        dvd && context.titleInfo ? context.titleInfo(dvd->device, dvd->title) : std::nullopt;
    const SoundEncoder encoder = soundEncoderOf(line, title);
    QList<QByteArray> sound = {"-c:a", encoder.codec};
    if (!encoder.kbits.isEmpty())
        sound << "-b:a" << encoder.kbits + "k";
    QByteArray filters = "apad";
    const QByteArray lead = formatSeconds(std::abs(plan.soundLead));
    if (plan.soundLead > 0)
        filters = "adelay=delays=" + QByteArray::number(std::lround(plan.soundLead * 1000)) + ":all=1," + filters;
    else if (plan.soundLead < 0)
        filters = "atrim=start=" + lead + ",asetpts=PTS-STARTPTS," + filters;
    const QList<QByteArray> pad = {"-af", filters, "-shortest"};
    const QByteArray picture = plan.intermediatePath.isEmpty() ? last.arguments.value(last.arguments.indexOf("-i") + 1)
                                                               : plan.intermediatePath;

    if (last.program == KWMEncoderProgram::FFmpeg) {
        QList<QByteArray> &words = last.arguments;
        const qsizetype format = words.lastIndexOf("-f");
        qsizetype copy = -1;
        for (qsizetype i = 0; i + 1 < words.size(); ++i) {
            if (words[i] == "-c" && words[i + 1] == "copy")
                copy = i;
        }
        if (format < 0 || (!words.contains("-c:a") && (copy < 0 || encoder.codec.isEmpty()))) {
            plan.changes << QStringLiteral("the part's sound is not padded to its picture's end (no encoder for it)");
            return;
        }
        QList<QByteArray> inserted = pad;
        if (!words.contains("-c:a")) {
            // The stream copy becomes a copy of the picture and a new encode of the sound.
            words[copy + 1] = "copy";
            words[copy] = "-c:v";
            inserted = sound + pad;
        }
        for (qsizetype i = inserted.size() - 1; i >= 0; --i)
            words.insert(format, inserted[i]);
        last.soundToPictureOf = picture;
    } else {
        const QByteArray format = KWMEncoderFFmpegFormat(line);
        if (format.isEmpty() || encoder.codec.isEmpty()) {
            plan.changes << QStringLiteral("the part's sound is not padded to its picture's end (no encoder for it)");
            return;
        }
        const QString suffix = QFileInfo(QFile::decodeName(output)).suffix();
        const QByteArray unpadded = QFile::encodeName(context.workFolder) + "/unpadded"
                                    + (suffix.isEmpty() ? QByteArray() : "." + QFile::encodeName(suffix));
        KWMEncoderCommandLine written = KWMEncoderCommandLine::parse(last.arguments);
        written.setValue("-o", unpadded);
        last.arguments = written.arguments();
        last.output = unpadded;
        KWMEncoderStep step;
        step.program = KWMEncoderProgram::FFmpeg;
        step.output = output;
        step.arguments = ffmpegHead();
        step.arguments << "-i" << unpadded << "-map" << "0:v" << "-map" << "0:a" << "-c:v" << "copy" << sound << pad;
        // The MP3 written again starts below zero (the encoder's priming), and ffmpeg's shift of
        // every stream to zero put an AVI's picture a frame late after its first (0, 0.067, 0.100
        // s at NTSC rate): the AVI counts its pictures, it keeps no time stamps.
        if (format == "avi")
            step.arguments << "-avoid_negative_ts" << "disabled";
        step.arguments << "-f" << format << output;
        step.soundToPictureOf = unpadded;
        plan.steps.append(step);
        if (plan.route == KWMEncoderRoute::MEncoder)
            plan.route = KWMEncoderRoute::MEncoderThenFFmpeg;
    }
    if (plan.soundLead != 0)
        plan.changes << QStringLiteral("-af %1 -shortest: the sound laid %2 s %3 and given silence to the end of its "
                                       "picture")
                            .arg(QString::fromUtf8(filters), QString::fromUtf8(lead),
                                 plan.soundLead > 0 ? QStringLiteral("later") : QStringLiteral("earlier"));
    else
        plan.changes << QStringLiteral("the part's sound is given silence to the end of its picture (-af apad -shortest): "
                                       "a merge joins the parts' sound end to end");
}

} // namespace

QList<QByteArray> KWMEncoderPadSoundArguments(const QList<QByteArray> &arguments, double pictureSeconds)
{
    if (!(pictureSeconds > 0))
        return arguments;
    QList<QByteArray> words;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "-shortest")
            continue;
        words << arguments[i];
        const QByteArray filters = arguments.value(i + 1);
        if (arguments[i] == "-af" && (filters == "apad" || filters.endsWith(",apad"))) {
            const QByteArray seconds = formatSeconds(pictureSeconds);
            words << filters + "=whole_dur=" + seconds + ",atrim=end=" + seconds;
            ++i;
        }
    }
    return words;
}

KWMEncoderPlan KWMEncoderMakePlan(const QList<QByteArray> &arguments, int duration,
                                  const KWMEncoderPlanContext &context)
{
    KWMEncoderPlan plan = planOfVector(arguments, duration, context);
    if ((context.soundToPictureEnd || plan.soundLead != 0) && plan.refusal.isNull())
        padSoundToPicture(KWMEncoderCommandLine::parse(arguments), context, plan);
    return plan;
}

// ---- A copied AC-3 track ----

qsizetype KWAC3FrameSize(const char *data, qsizetype available)
{
    // kbit/s by frame-size code / 2 (ATSC A/52, table 5.18).
    static constexpr int kBitRates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160,
                                        192, 224, 256, 320, 384, 448, 512, 576, 640};
    if (available < 6)
        return 0;
    const auto byte = [data](int i) { return uchar(data[i]); };
    if (byte(0) != 0x0B || byte(1) != 0x77)
        return 0;
    const int sampleRateCode = byte(4) >> 6;
    const int frameSizeCode = byte(4) & 0x3F;
    const int bsid = byte(5) >> 3;
    if (sampleRateCode == 3 || frameSizeCode >= 38 || bsid > 10)
        return 0;
    const int bitRate = kBitRates[frameSizeCode / 2];
    switch (sampleRateCode) {
    case 0:   // 48 kHz: 1536 samples of bitRate kbit/s
        return qsizetype(bitRate) * 4;
    case 1:   // 44.1 kHz: whole 16-bit words, one more for odd codes
        return 2 * (qsizetype(bitRate) * 1000 * 1536 / (44100 * 16) + (frameSizeCode & 1));
    default:  // 32 kHz
        return qsizetype(bitRate) * 6;
    }
}

qsizetype KWMEncoderProbedAC3Prefix(const QByteArray &track)
{
    const qsizetype first = KWAC3FrameSize(track.constData(), track.size());
    if (first == 0 || first > track.size())
        return 0;
    const qsizetype again = track.indexOf(QByteArrayView(track.constData(), first), 1);
    if (again <= 0 || again > kMaxProbedPrefix)
        return 0;
    // The track's first frame ends where the data's first frame comes again.
    qsizetype start = again - 1;
    for (; start > 0 && start >= again - kLongestAC3Frame; --start) {
        if (start + KWAC3FrameSize(track.constData() + start, track.size() - start) == again)
            break;
    }
    if (start <= 0 || start < again - kLongestAC3Frame)
        return 0;
    // Every whole frame before it comes again after the track's first frame.
    qsizetype whole = 0;
    while (true) {
        const qsizetype size = KWAC3FrameSize(track.constData() + whole, track.size() - whole);
        if (size == 0 || whole + size > start)
            break;
        whole += size;
    }
    const bool repeats = whole > 0 && again + whole <= track.size()
                         && std::equal(track.constBegin(), track.constBegin() + whole, track.constBegin() + again);
    return repeats ? start : 0;
}

qsizetype KWAC3FirstWholeFrame(const QByteArray &track)
{
    constexpr qsizetype kSearched = 2 * kLongestAC3Frame;
    for (qsizetype at = 0; at < std::min(track.size(), kSearched); ++at) {
        const qsizetype size = KWAC3FrameSize(track.constData() + at, track.size() - at);
        if (size == 0 || at + size > track.size())
            continue;
        // Whole frames follow one another: the next one starts where this one ends, or the data does.
        if (at + size == track.size() || KWAC3FrameSize(track.constData() + at + size, track.size() - at - size) > 0)
            return at;
    }
    return 0;
}

std::optional<KWAC3Trim> KWMEncoderTrimProbedAC3(const QString &input, const QString &output, QString *reason)
{
    QFile in(input);
    if (!in.open(QIODevice::ReadOnly)) {
        *reason = QStringLiteral("cannot read %1: %2").arg(input, in.errorString());
        return std::nullopt;
    }
    const QByteArray track = in.readAll();
    in.close();

    KWAC3Trim trim;
    trim.prefix = KWMEncoderProbedAC3Prefix(track);
    if (trim.prefix == 0)
        trim.prefix = KWAC3FirstWholeFrame(track);
    // Only an incomplete last frame is dropped: data that stops being frames midway is kept.
    qsizetype end = trim.prefix;
    while (end < track.size()) {
        const qsizetype size = KWAC3FrameSize(track.constData() + end, track.size() - end);
        if (size == 0 || end + size > track.size()) {
            const bool cutLastFrame = size > 0 || (track.size() - end < 6 && end > trim.prefix);
            if (!cutLastFrame)
                end = track.size();
            break;
        }
        end += size;
    }
    trim.tail = track.size() - end;
    trim.written = end - trim.prefix;

    QFile out(output);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || out.write(track.constData() + trim.prefix, trim.written) != trim.written || !out.flush()) {
        *reason = QStringLiteral("cannot write %1: %2").arg(output, out.errorString());
        return std::nullopt;
    }
    return trim;
}

// ---- Output lines ----

namespace {

QByteArray leftTrimmed(const QByteArray &line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    return line.mid(i);
}

// Reads a number at pos (digits with at most one point; a leading minus for signed numbers);
// the position moves past it. False when there is no digit.
bool readNumber(const QByteArray &text, qsizetype &pos, bool allowSign, double &value)
{
    const qsizetype begin = pos;
    if (allowSign && pos < text.size() && text[pos] == '-')
        ++pos;
    bool digits = false;
    bool point = false;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        ++pos;
    }
    if (!digits) {
        pos = begin;
        return false;
    }
    value = text.mid(begin, pos - begin).toDouble();
    return true;
}

void skipBlanks(const QByteArray &text, qsizetype &pos)
{
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
}

bool expect(const QByteArray &text, qsizetype &pos, const char *mark)
{
    const QByteArray wanted(mark);
    if (text.mid(pos, wanted.size()) != wanted)
        return false;
    pos += wanted.size();
    return true;
}

constexpr qint64 kMaxStatusFrames = qint64(1) << 53;   // exactly representable as a double
constexpr int kMaxStatusPercent = 1000;

struct Summary {
    double seconds = -1;
    qint64 frames = -1;
};

// "Video stream: 1376.045 kbit/s  (172005 B/s)  size: 1252201 bytes  7.280 secs  201 frames"
Summary parseSummary(const QByteArray &line)
{
    Summary summary;
    const QList<QByteArray> words = line.simplified().split(' ');
    for (qsizetype i = 1; i < words.size(); ++i) {
        bool ok = false;
        if (words[i] == "secs") {
            const double value = words[i - 1].toDouble(&ok);
            if (ok)
                summary.seconds = value;
        } else if (words[i] == "frames") {
            const qint64 value = words[i - 1].toLongLong(&ok);
            if (ok)
                summary.frames = value;
        }
    }
    return summary;
}

} // namespace

KWMEncoderLineKind KWMEncoderClassifyLine(const QByteArray &line)
{
    const QByteArray text = leftTrimmed(line);
    if (text.startsWith("Pos:"))
        return KWMEncoderLineKind::Status;
    if (text.endsWith(" file format detected."))
        return KWMEncoderLineKind::FormatDetected;
    if (text.startsWith("Video stream:")) {
        // Counted only when frames were written; a summary cut short does not count.
        const Summary summary = parseSummary(text);
        return summary.frames > 0 ? KWMEncoderLineKind::VideoSummary : KWMEncoderLineKind::Other;
    }
    if (text.startsWith("Audio stream:")) {
        const Summary summary = parseSummary(text);
        return summary.seconds > 0 ? KWMEncoderLineKind::AudioSummary : KWMEncoderLineKind::Other;
    }
    return KWMEncoderLineKind::Other;
}

std::optional<KWMEncoderStatus> KWMEncoderParseStatusLine(const QByteArray &line)
{
    const QByteArray text = leftTrimmed(line);
    qsizetype pos = 0;
    if (!expect(text, pos, "Pos:"))
        return std::nullopt;
    KWMEncoderStatus status;
    double value = 0;
    skipBlanks(text, pos);
    if (!readNumber(text, pos, true, value) || !expect(text, pos, "s"))
        return std::nullopt;
    status.position = std::max(0.0, value);

    skipBlanks(text, pos);
    if (!readNumber(text, pos, false, value) || !expect(text, pos, "f"))
        return status;
    // Huge figures are clamped before they become integers: the conversion of a double beyond
    // the integer's range is undefined.
    status.frames = qint64(std::min(value, double(kMaxStatusFrames)));

    skipBlanks(text, pos);
    if (!expect(text, pos, "("))
        return status;
    skipBlanks(text, pos);
    if (!readNumber(text, pos, false, value) || !expect(text, pos, "%)"))
        return status;
    status.percent = int(std::min(value, double(kMaxStatusPercent)));

    skipBlanks(text, pos);
    if (readNumber(text, pos, false, value) && expect(text, pos, "fps"))
        status.fps = value;
    return status;
}

int KWMEncoderPercent(const KWMEncoderStatus &status, double seconds)
{
    double percent = -1;
    if (seconds > 0 && status.position >= 0)
        percent = status.position / seconds * 100;
    else if (status.percent >= 0)
        percent = status.percent;
    if (percent < 0 || !std::isfinite(percent))
        return -1;
    return int(std::min(100.0, percent));
}

KWMEncoderEnd KWMEncoderJudgeStep(const KWMEncoderStepFacts &facts, QString *reason)
{
    const auto fail = [&](const QString &why) {
        if (reason)
            *reason = why;
        return KWMEncoderEnd::Failed;
    };
    if (facts.result.stopped())
        return KWMEncoderEnd::Stopped;
    if (!facts.result.succeeded())
        return fail(facts.result.description());
    if (facts.isMEncoder && !facts.sawVideoSummary)
        return fail(QStringLiteral("exited with 0 but wrote no video (no \"Video stream:\" summary)"));
    if (facts.isMEncoder && facts.expectsAudio && !facts.sawAudioSummary)
        return fail(QStringLiteral("exited with 0 but wrote no audio (no \"Audio stream:\" summary)"));
    return KWMEncoderEnd::Succeeded;
}
