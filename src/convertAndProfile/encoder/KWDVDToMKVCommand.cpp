// The pure side of our MKV backup library: the command line, the backed-up part of the title,
// the chapters and ffmpeg's arguments (KWDVDToMKV.h).

#include "convertAndProfile/encoder/KWDVDToMKV.h"
#include "convertAndProfile/encoder/KWMEncoder.h"
#include "model/KWLanguageHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kMillisecondsPerSecond = 1000;
// How much of the fed stream ffmpeg examines to find its streams (a pipe cannot be searched).
constexpr char kProbeSize[] = "100M";
constexpr char kAnalyzeMicroseconds[] = "120000000";
constexpr char kMuxingQueue[] = "4096";
constexpr char kConstantVideoQuality[] = "3";
constexpr char kMatroska[] = "mkv";
constexpr char kSubpictureCodec[] = "copy";

struct EncoderName {
    const char *given;
    const char *ffmpeg;
};
constexpr EncoderName kVideoEncoders[] = {
    {"ffmpeg4", "mpeg4"}, {"ffmpeg", "mpeg4"}, {"mpeg4", "mpeg4"},
    {"ffmpeg2", "mpeg2video"}, {"mpeg2", "mpeg2video"},
    {"x264", "libx264"}, {"copy", "copy"},
};
constexpr EncoderName kAudioEncoders[] = {
    {"aac", "aac"}, {"ac3", "ac3"}, {"mp3", "libmp3lame"},
};

const char *ffmpegName(const EncoderName *table, size_t count, const QString &given)
{
    for (size_t i = 0; i < count; ++i) {
        if (given == QLatin1String(table[i].given))
            return table[i].ffmpeg;
    }
    return nullptr;
}

// "1,2,3": numbers from 1; false for anything else.
bool parseTrackList(const QString &text, QList<int> *tracks)
{
    QList<int> numbers;
    for (const QString &part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int number = part.trimmed().toInt(&ok);
        if (!ok || number < 1)
            return false;
        numbers.append(number);
    }
    *tracks = numbers;
    return true;
}

bool matroskaTakes(int audioFormat)
{
    return audioFormat == kKWDVDAudioFormatAC3 || audioFormat == kKWDVDAudioFormatDTS
        || audioFormat == kKWDVDAudioFormatMPEG1 || audioFormat == kKWDVDAudioFormatMPEG2;
}

QString seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return QString::fromLatin1(text);
}

QString streamMap(int streamId, bool optional)
{
    return QStringLiteral("0:i:0x%1%2").arg(streamId, 0, 16).arg(optional ? QStringLiteral("?") : QString());
}

// ---- Parts of merged titles ----

constexpr char kPartAudioCodec[] = "ac3";
constexpr char kPartSampleRate[] = "48000";
constexpr int kPartMostChannels = 6;   // what the AC-3 encoder takes

// "720x576": both sides even and positive.
bool parseFrame(const QString &text, int *width, int *height)
{
    const QStringList sides = text.split(QLatin1Char('x'));
    bool okWidth = false, okHeight = false;
    const int w = sides.size() == 2 ? sides[0].toInt(&okWidth) : 0;
    const int h = sides.size() == 2 ? sides[1].toInt(&okHeight) : 0;
    if (!okWidth || !okHeight || w <= 0 || h <= 0 || w % 2 || h % 2)
        return false;
    *width = w;
    *height = h;
    return true;
}

// "16:9", "16/9" or "1.778" as width over height; 0 for anything else.
double parseRatio(QString text)
{
    return KWFrameRateValue(text.replace(QLatin1Char(':'), QLatin1Char('/')));
}

// "none" or "2,6": one channel count (1 to 6) per audio stream.
bool parseChannels(const QString &text, QList<int> *channels)
{
    channels->clear();
    if (text == QLatin1String("none"))
        return true;
    for (const QString &part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int count = part.trimmed().toInt(&ok);
        if (!ok || count < 1 || count > kPartMostChannels)
            return false;
        channels->append(count);
    }
    return true;
}

QString channelLayout(int channels)
{
    static const char *const kLayouts[] = {"mono", "stereo", "3.0", "quad", "5.0", "5.1"};
    return QLatin1String(kLayouts[std::clamp(channels, 1, kPartMostChannels) - 1]);
}

// The picture of a merge part: fitted by its shown shape (its pixels' aspect included) into the
// frame, whose pixels are those of the frame shown at the part's aspect, centred on black, at
// the part's rate.
QString partVideoFilter(const KWDVDToMKVJob &job)
{
    const double framePixel = job.partAspect * job.partHeight / job.partWidth;
    char pixel[32];
    std::snprintf(pixel, sizeof pixel, "%.6f", framePixel);
    return QStringLiteral("scale=w='2*trunc(min(%1,%2*dar/%3)/2)':h='2*trunc(min(%2,%1*%3/dar)/2)',"
                          "pad=%1:%2:(ow-iw)/2:(oh-ih)/2,setdar=%4,fps=%5")
        .arg(job.partWidth)
        .arg(job.partHeight)
        .arg(QLatin1String(pixel), job.partAspectText, job.partRate);
}

} // namespace

bool KWDVDToMKVParseArguments(const QStringList &arguments, KWDVDToMKVJob *job, QString *error)
{
    KWDVDToMKVJob parsed;
    int partOptions = 0;   // the --part- options given, one bit each
    auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &option = arguments[i];
        if (option == QLatin1String("-m")) {
            parsed.chapters = true;
            continue;
        }
        static const QStringList kWithValue = {
            QStringLiteral("-i"), QStringLiteral("-t"), QStringLiteral("-o"), QStringLiteral("-f"),
            QStringLiteral("-e"), QStringLiteral("-b"), QStringLiteral("-E"), QStringLiteral("-a"),
            QStringLiteral("-s"), QStringLiteral("--start"), QStringLiteral("--part-frame"),
            QStringLiteral("--part-aspect"), QStringLiteral("--part-rate"), QStringLiteral("--part-audio")};
        if (!kWithValue.contains(option))
            return fail(QStringLiteral("unknown option \"%1\"").arg(option));
        if (i + 1 >= arguments.size())
            return fail(QStringLiteral("%1 needs a value").arg(option));
        const QString value = arguments[++i];
        bool ok = true;
        if (option == QLatin1String("-i")) {
            parsed.input = value;
        } else if (option == QLatin1String("-o")) {
            parsed.output = value;
        } else if (option == QLatin1String("-t")) {
            parsed.title = value.toInt(&ok);
            ok = ok && parsed.title >= 1;
        } else if (option == QLatin1String("-f")) {
            ok = value == QLatin1String(kMatroska);
        } else if (option == QLatin1String("-e")) {
            const char *name = ffmpegName(kVideoEncoders, std::size(kVideoEncoders), value);
            ok = name != nullptr;
            if (ok)
                parsed.videoEncoder = QString::fromLatin1(name);
        } else if (option == QLatin1String("-b")) {
            // A bitrate the profile does not give as a number leaves the quality constant.
            const int kbits = value.trimmed().toInt(&ok);
            parsed.videoBitrate = ok && kbits > 0 ? kbits : 0;
            ok = true;
        } else if (option == QLatin1String("-E")) {
            QStringList parts = value.split(QLatin1Char(':'));
            parsed.audioCopy = parts.first() == QLatin1String("copy");
            if (parsed.audioCopy)
                parts.removeFirst();
            ok = parts.size() <= 1;
            if (ok && !parts.isEmpty()) {
                const char *name = ffmpegName(kAudioEncoders, std::size(kAudioEncoders), parts.first());
                ok = name != nullptr;
                if (ok)
                    parsed.audioEncoder = QString::fromLatin1(name);
            }
        } else if (option == QLatin1String("-a")) {
            ok = parseTrackList(value, &parsed.audioTracks);
        } else if (option == QLatin1String("-s")) {
            ok = parseTrackList(value, &parsed.subtitleTracks);
        } else if (option == QLatin1String("--start")) {
            parsed.startSeconds = value.toInt(&ok);
            ok = ok && parsed.startSeconds >= 0;
        } else if (option == QLatin1String("--part-frame")) {
            ok = parseFrame(value, &parsed.partWidth, &parsed.partHeight);
            partOptions |= 1;
        } else if (option == QLatin1String("--part-aspect")) {
            parsed.partAspect = parseRatio(value);
            parsed.partAspectText = QString(value).replace(QLatin1Char(':'), QLatin1Char('/'));
            ok = parsed.partAspect > 0;
            partOptions |= 2;
        } else if (option == QLatin1String("--part-rate")) {
            ok = parseRatio(value) > 0 && !value.contains(QLatin1Char(':'));
            parsed.partRate = value;
            partOptions |= 4;
        } else if (option == QLatin1String("--part-audio")) {
            ok = parseChannels(value, &parsed.partAudioChannels);
            partOptions |= 8;
        }
        if (!ok)
            return fail(QStringLiteral("%1 cannot take \"%2\"").arg(option, value));
    }
    if (parsed.input.isEmpty() || parsed.title < 1 || parsed.output.isEmpty())
        return fail(QStringLiteral("the command line needs -i, -t and -o"));
    constexpr int kAllPartOptions = 15;
    if (partOptions != 0 && partOptions != kAllPartOptions)
        return fail(QStringLiteral("a merge part needs --part-frame, --part-aspect, --part-rate and --part-audio"));
    parsed.mergePart = partOptions == kAllPartOptions;
    if (job)
        *job = parsed;
    return true;
}

std::optional<KWDVDToMKVWindow> KWDVDToMKVWindowFor(const KWDVDTitleLayout &layout, int startSeconds, int limit)
{
    const double start = std::max(0, startSeconds);
    if (layout.cells.empty() || start >= layout.seconds)
        return std::nullopt;
    KWDVDToMKVWindow window;
    const int cellCount = int(layout.cells.size());
    for (int i = 0; i < cellCount; ++i) {
        if (layout.cells[size_t(i)].startSeconds <= start)
            window.firstCell = i;
    }
    window.feedStartSeconds = layout.cells[size_t(window.firstCell)].startSeconds;
    window.skipSeconds = start - window.feedStartSeconds;
    window.jobSeconds = layout.seconds - start;
    if (limit > 0 && limit < window.jobSeconds) {
        window.jobSeconds = limit;
        window.bounded = true;
    }
    const double end = start + window.jobSeconds;
    window.lastCell = window.firstCell;
    for (int i = window.firstCell; i < cellCount; ++i) {
        if (layout.cells[size_t(i)].startSeconds < end)
            window.lastCell = i;
    }
    return window;
}

QByteArray KWDVDToMKVChapterMetadata(const KWDVDTitleLayout &layout, const KWDVDToMKVWindow &window)
{
    QByteArray text;
    const size_t count = layout.chapterStarts.size();
    for (size_t i = 0; i < count; ++i) {
        const double end = (i + 1 < count ? layout.chapterStarts[i + 1] : layout.seconds) - window.feedStartSeconds;
        if (end <= 0)
            continue;
        const double start = std::max(0.0, layout.chapterStarts[i] - window.feedStartSeconds);
        if (text.isEmpty())
            text = ";FFMETADATA1\n";
        text += "[CHAPTER]\nTIMEBASE=1/1000\n";
        text += "START=" + QByteArray::number(qint64(std::llround(start * kMillisecondsPerSecond))) + '\n';
        text += "END=" + QByteArray::number(qint64(std::llround(end * kMillisecondsPerSecond))) + '\n';
        text += "title=Chapter " + QByteArray::number(qulonglong(i + 1)) + '\n';
    }
    return text;
}

QString KWDVDToMKVLanguageCode(const std::string &discCode)
{
    // The disc stores ISO 639-1 codes only.
    return discCode.size() == 2 ? KWThreeLetterLanguageCode(QString::fromLatin1(discCode.c_str())) : QString();
}

QStringList KWDVDToMKVFFmpegArguments(const KWDVDToMKVJob &job, const KWDVDTitleLayout &layout,
                                      const KWDVDToMKVWindow &window, const QString &inputPath,
                                      const QString &chaptersPath, const QList<bool> &soundPresent,
                                      const QList<int> &soundKilobits)
{
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-nostats"),
                     QStringLiteral("-progress"), QStringLiteral("pipe:1"), QStringLiteral("-n"),
                     QStringLiteral("-probesize"), QLatin1String(kProbeSize),
                     QStringLiteral("-analyzeduration"), QLatin1String(kAnalyzeMicroseconds),
                     QStringLiteral("-f"), QStringLiteral("mpeg"), QStringLiteral("-i"), inputPath};
    const bool chapters = job.chapters && !chaptersPath.isEmpty();
    if (chapters)
        args << QStringLiteral("-f") << QStringLiteral("ffmetadata") << QStringLiteral("-i") << chaptersPath;

    QList<const KWDVDStreamRef *> audio;
    for (const int number : job.audioTracks) {
        if (number >= 1 && number <= int(layout.audioStreams.size()))
            audio.append(&layout.audioStreams[size_t(number - 1)]);
        else if (job.mergePart)
            audio.append(nullptr);   // keeps the part's streams in place: silence
    }
    QList<const KWDVDStreamRef *> subpictures;
    for (const int number : job.subtitleTracks) {
        if (number >= 1 && number <= int(layout.subpictureStreams.size()))
            subpictures.append(&layout.subpictureStreams[size_t(number - 1)]);
    }

    // A merge part's audio streams: one per channel count, the chosen track where the title's
    // blocks carry it, else silence from an input of its own. Each is as long as the part (from
    // the fed stream's start, which the output's "-ss" cuts as it cuts the picture): the join
    // places each part after the one before by the part's length.
    struct PartSound {
        const KWDVDStreamRef *stream = nullptr;   // null: silence
        int silentInput = -1;
        int channels = 0;
    };
    QList<PartSound> partSound;
    const double partSeconds = window.skipSeconds + window.jobSeconds;
    if (job.mergePart) {
        int nextInput = chapters ? 2 : 1;
        for (qsizetype i = 0; i < job.partAudioChannels.size(); ++i) {
            PartSound sound;
            sound.channels = job.partAudioChannels[i];
            sound.stream = audio.value(i, nullptr);
            if (sound.stream && !soundPresent.value(i, true))
                sound.stream = nullptr;
            if (!sound.stream) {
                sound.silentInput = nextInput++;
                args << QStringLiteral("-t") << seconds(partSeconds) << QStringLiteral("-f") << QStringLiteral("lavfi")
                     << QStringLiteral("-i")
                     << QStringLiteral("anullsrc=r=%1:cl=%2").arg(QLatin1String(kPartSampleRate), channelLayout(sound.channels));
            }
            partSound.append(sound);
        }
    }

    args << QStringLiteral("-map") << streamMap(kKWDVDVideoStreamId, false);
    if (job.mergePart) {
        for (const PartSound &sound : std::as_const(partSound)) {
            args << QStringLiteral("-map")
                 << (sound.stream ? streamMap(sound.stream->streamId, false) : QStringLiteral("%1:a").arg(sound.silentInput));
        }
    } else {
        // Audio and subpicture streams that the stream never carries are left out, not an error.
        for (const KWDVDStreamRef *stream : std::as_const(audio))
            args << QStringLiteral("-map") << streamMap(stream->streamId, true);
    }
    for (const KWDVDStreamRef *stream : subpictures)
        args << QStringLiteral("-map") << streamMap(stream->streamId, true);
    args << QStringLiteral("-map_metadata") << QStringLiteral("-1");
    args << QStringLiteral("-map_chapters") << (chapters ? QStringLiteral("1") : QStringLiteral("-1"));

    args << QStringLiteral("-c:v") << job.videoEncoder;
    if (job.videoEncoder != QLatin1String("copy")) {
        if (job.videoBitrate > 0)
            args << QStringLiteral("-b:v") << QStringLiteral("%1k").arg(job.videoBitrate);
        else
            args << QStringLiteral("-q:v") << QLatin1String(kConstantVideoQuality);
        if (job.mergePart)
            args << QStringLiteral("-vf") << partVideoFilter(job);
    }
    if (job.mergePart) {
        char end[32];
        std::snprintf(end, sizeof end, "%.3f", partSeconds);
        for (qsizetype i = 0; i < partSound.size(); ++i) {
            const PartSound &sound = partSound[i];
            // The track's own rate (the encoder's default would be 192 kbit/s for stereo).
            const int kilobits = sound.stream && soundKilobits.value(i) > 0 ? soundKilobits.value(i) : kKWDVDToMKVPartKilobits;
            args << QStringLiteral("-c:a:%1").arg(i) << QLatin1String(kPartAudioCodec)
                 << QStringLiteral("-b:a:%1").arg(i) << QStringLiteral("%1k").arg(kilobits)
                 << QStringLiteral("-ar:a:%1").arg(i) << QLatin1String(kPartSampleRate)
                 << QStringLiteral("-ac:a:%1").arg(i) << QString::number(sound.channels);
            if (sound.stream) {
                // From the part's start, padded with silence past the track's end, cut at the part's.
                args << QStringLiteral("-filter:a:%1").arg(i)
                     << QStringLiteral("aresample=async=1:first_pts=0,apad=whole_dur=%1,atrim=end=%1")
                            .arg(QLatin1String(end));
            }
            const QString language = sound.stream ? KWDVDToMKVLanguageCode(sound.stream->language) : QString();
            if (!language.isEmpty())
                args << QStringLiteral("-metadata:s:a:%1").arg(i) << QStringLiteral("language=") + language;
        }
    } else {
        for (qsizetype i = 0; i < audio.size(); ++i) {
            const bool copy = job.audioCopy && matroskaTakes(audio[i]->format);
            args << QStringLiteral("-c:a:%1").arg(i) << (copy ? QStringLiteral("copy") : job.audioEncoder);
            const QString language = KWDVDToMKVLanguageCode(audio[i]->language);
            if (!language.isEmpty())
                args << QStringLiteral("-metadata:s:a:%1").arg(i) << QStringLiteral("language=") + language;
        }
    }
    for (qsizetype i = 0; i < subpictures.size(); ++i) {
        args << QStringLiteral("-c:s:%1").arg(i) << QLatin1String(kSubpictureCodec);
        const QString language = KWDVDToMKVLanguageCode(subpictures[i]->language);
        if (!language.isEmpty())
            args << QStringLiteral("-metadata:s:s:%1").arg(i) << QStringLiteral("language=") + language;
    }
    if (window.skipSeconds > 0)
        args << QStringLiteral("-ss") << seconds(window.skipSeconds);
    // Unbounded, the stream's own end ends the job (the IFO's times may fall a frame short).
    if (window.bounded)
        args << QStringLiteral("-t") << seconds(window.jobSeconds);
    args << QStringLiteral("-max_muxing_queue_size") << QLatin1String(kMuxingQueue);
    args << QStringLiteral("-f") << QStringLiteral("matroska") << job.output;
    return args;
}
