#include "convertAndProfile/encoder/KWAVEncoderCommand.h"

#include "platform/KWProcessRunner.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <climits>
#include <cmath>
#include <functional>

namespace {

constexpr char kAACEncoder[] = "aac";
constexpr char kX264Encoder[] = "libx264";
constexpr char kX264PixelFormat[] = "yuv420p";
constexpr char kMotionVectorZeroFlag[] = "mv0";

bool isAudioCodecOption(const QByteArray &option)
{
    return option == "-c:a" || option == "-acodec" || option == "-codec:a";
}

bool isVideoCodecOption(const QByteArray &option)
{
    return option == "-c:v" || option == "-vcodec" || option == "-codec:v";
}

bool isFlagsOption(const QByteArray &option)
{
    return option == "-flags" || option.startsWith("-flags:");
}

bool isReplaceableAACEncoder(const QByteArray &encoder)
{
    return encoder == "libfdk_aac" || encoder == "libfaac";
}

// "+mv0+aic-loop" -> "+mv0", "+aic", "-loop"; a leading name without a sign stays one part.
QList<QByteArray> flagParts(const QByteArray &value)
{
    QList<QByteArray> parts;
    QByteArray current;
    for (char c : value) {
        if ((c == '+' || c == '-') && !current.isEmpty()) {
            parts.append(current);
            current.clear();
        }
        current.append(c);
    }
    if (!current.isEmpty())
        parts.append(current);
    return parts;
}

QByteArray flagName(const QByteArray &part)
{
    return part.startsWith('+') || part.startsWith('-') ? part.mid(1) : part;
}

// A path that ffmpeg could read as "protocol:rest" is given to it as a plain file.
QByteArray plainFilePath(const QByteArray &path)
{
    return path.startsWith('/') ? path : QByteArray("file:") + path;
}

const QList<QByteArray> kQuietOneShotOptions = {"-hide_banner", "-nostdin", "-nostats",
                                                "-loglevel", "error"};

// ---- The first packets of WMA sound ----
//
// ffmpeg's wmav2 encoder stamps its first packet one frame before the sound's first sample (2048
// samples from 32 kHz up, 1024 up to 22.05 kHz, 512 below), and its decoder, which the players on
// this system use, gives no sound for the first two packets: the first sound decoded belongs to
// the third. The muxer then moves every stream by that frame, so that nothing starts before 0:
// the picture starts 46 ms late, and a player that plays the sound by its samples from the first
// packet's time hears it two frames (93 ms) early, 0.094 s ahead of the picture.
//
// The sound therefore gets one frame of silence at its head, and its packets are laid one frame
// earlier: the first sound decoded is the source's first, at the start beside the picture's first
// frame, by its time stamp and by its samples from the stream's first time alike. The two packets
// the decoder only primes itself with go first, from 0 a thirty-second of a frame (1 to 2 ms)
// apart, as ASF wants rising times; the first decoded follows them (at 3 ms).
constexpr char kWMAEncoder[] = "wmav2";
// The encoder's frame at the filter's sample rate, in seconds.
constexpr char kWMAFrameSeconds[] = "if(gt(SR\\,22050)\\,2048\\,if(gt(SR\\,16000)\\,1024\\,512))/SR";
// In packet units DURATION is that frame, STARTPTS the first packet's time: one frame before 0.
constexpr char kWMAPacketTimes[] =
    "setts=ts=max(PTS-DURATION\\,STARTPTS+DURATION+min(N\\,2)*DURATION/32)";

bool isAudioFilterOption(const QByteArray &option)
{
    return option == "-filter:a" || option == "-af";
}

// The value after the last of the options, or null.
QByteArray lastValue(const QList<QByteArray> &arguments, const std::function<bool(const QByteArray &)> &isOption)
{
    QByteArray value;
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (isOption(arguments[i]))
            value = arguments[i + 1];
    }
    return value;
}

// Where the sound that the vector encodes with wmav2 comes from.
enum class WMASound {
    None,        // no wmav2, or no sound
    FromInput,   // an input's audio stream (through the vector's audio filter, if any)
    FromGraph,   // the complex filter graph's unlabelled output (a join of sound files)
};

// A complex filter graph makes the sound when no "-map" names an input's stream: its outputs
// are then all that is mapped (by their labels, or by default).
WMASound wmaSoundSource(const QList<QByteArray> &given)
{
    if (lastValue(given, isAudioCodecOption) != kWMAEncoder || given.contains("-an"))
        return WMASound::None;
    if (!given.contains("-filter_complex"))
        return WMASound::FromInput;
    for (qsizetype i = 1; i + 1 < given.size(); ++i) {
        if (given[i] == "-map" && !given[i + 1].startsWith('['))
            return WMASound::FromInput;
    }
    // Only an unlabelled last output is known to be the sound (the graphs our builders give
    // ffmpeg to make sound end with one); a labelled one is left as it is.
    const QByteArray graph = lastValue(given, [](const QByteArray &o) { return o == "-filter_complex"; }).trimmed();
    return graph.isEmpty() || graph.endsWith(']') ? WMASound::None : WMASound::FromGraph;
}

// The silence at the head of the sound and the packets' times, before the output path.
void alignWMASound(const QList<QByteArray> &given, QList<QByteArray> &out)
{
    const WMASound source = wmaSoundSource(given);
    if (source == WMASound::None || out.size() < 2)
        return;
    // At the output's rate when the vector names one, so that the frame is counted in its samples.
    const QByteArray rate = lastValue(given, [](const QByteArray &o) { return o == "-ar"; });
    bool numeric = false;
    const int sampleRate = rate.toInt(&numeric);
    QByteArray stage = numeric && sampleRate > 0 ? "aresample=" + QByteArray::number(sampleRate) + "," : QByteArray();
    stage += QByteArray("asetpts=PTS+") + kWMAFrameSeconds + "/TB,aresample=async=1:first_pts=0";
    // The output path stays last. A graph that makes the sound ends with the stage; an audio
    // filter of the vector (the builders' volume, which ends with an output label) is followed
    // by it.
    const bool graph = source == WMASound::FromGraph;
    qsizetype filter = -1;
    for (qsizetype i = 1; i + 2 < out.size(); ++i) {
        if (graph ? out[i] == "-filter_complex" : isAudioFilterOption(out[i]))
            filter = i + 1;
    }
    if (filter >= 0) {
        QByteArray chain = out[filter].trimmed();
        if (!graph && chain.endsWith(']') && chain.lastIndexOf('[') >= 0)
            chain.truncate(chain.lastIndexOf('['));
        out[filter] = chain.isEmpty() ? stage : chain + ',' + stage;
    } else {
        out.insert(out.size() - 1, "-filter:a");
        out.insert(out.size() - 1, stage);
    }
    out.insert(out.size() - 1, "-bsf:a");
    out.insert(out.size() - 1, kWMAPacketTimes);
}

} // namespace

QString KWAVEncoderFFmpegPath()
{
    const QByteArray chosen = qgetenv(kKWFFmpegEnvironmentVariable);
    if (!chosen.isEmpty())
        return KWProcessRunner::findProgram(QFile::decodeName(chosen));
    return KWProcessRunner::findProgram(QStringLiteral("ffmpeg"));
}

QList<QByteArray> KWAVEncoderTranslateArguments(const QList<QByteArray> &given,
                                                const KWAVEncoderTranslationContext &context)
{
    QList<QByteArray> out;
    if (given.isEmpty())
        return out;
    out << context.ffmpegPath << "-hide_banner" << "-nostdin" << "-nostats" << "-progress" << "pipe:1";

    bool hasPixelFormat = given.contains("-pix_fmt");
    const bool hasSafe = given.contains("-safe");
    const qsizetype count = given.size();
    for (qsizetype i = 1; i < count; ++i) {
        const QByteArray &argument = given[i];
        if (argument == "-d")
            continue;
        if (i + 1 >= count) {
            out << argument;
            continue;
        }
        const QByteArray &value = given[i + 1];
        if (isAudioCodecOption(argument) && isReplaceableAACEncoder(value)) {
            const bool present = context.hasEncoder && context.hasEncoder(value);
            out << argument << (present ? value : QByteArray(kAACEncoder));
        } else if (argument == "-me_method" && value == "full") {
            out << argument << "esa";
        } else if (argument == "-rc_lookahead") {
            out << "-rc-lookahead" << value;
        } else if (isFlagsOption(argument)) {
            QList<QByteArray> kept, moved;
            for (const QByteArray &part : flagParts(value))
                (flagName(part) == kMotionVectorZeroFlag ? moved : kept).append(part);
            if (!kept.isEmpty())
                out << argument << kept.join();
            if (!moved.isEmpty())
                out << "-mpv_flags" << moved.join();
        } else if (argument == "-f" && value == "concat") {
            out << argument << value;
            if (!hasSafe)
                out << "-safe" << "0";
        } else if (isVideoCodecOption(argument) && value == kX264Encoder) {
            out << argument << value;
            if (!hasPixelFormat)
                out << "-pix_fmt" << kX264PixelFormat;
            hasPixelFormat = true;
        } else {
            out << argument;
            continue;
        }
        ++i;   // the value was consumed with its option
    }
    alignWMASound(given, out);
    return out;
}

QList<QByteArray> KWAVEncoderArgumentList(int argc, const char *const *argv)
{
    QList<QByteArray> arguments;
    for (int i = 0; argv && i < argc && argv[i]; ++i)
        arguments.append(QByteArray(argv[i]));
    return arguments;
}

QString KWAVEncoderArgumentsForLog(const QList<QByteArray> &arguments)
{
    QStringList parts;
    for (const QByteArray &argument : arguments) {
        QString text = QString::fromUtf8(argument);
        const bool needsQuotes = text.isEmpty() || text.contains(QLatin1Char(' '))
                                 || text.contains(QLatin1Char('\'')) || text.contains(QLatin1Char('"'));
        if (needsQuotes)
            text = QLatin1Char('\'') + text.replace(QLatin1String("'"), QLatin1String("'\\''")) + QLatin1Char('\'');
        parts.append(text);
    }
    return parts.join(QLatin1Char(' '));
}

QByteArray KWAVEncoderOutputPath(const QList<QByteArray> &arguments)
{
    if (arguments.size() < 2)
        return QByteArray();
    const QByteArray &last = arguments.last();
    if (last.isEmpty() || last.startsWith('-') || last.startsWith("pipe:") || last == "/dev/null")
        return QByteArray();
    return last;
}

QList<QByteArray> KWAVEncoderImageArguments(const QString &path, float width, int seconds)
{
    const int scaledWidth = static_cast<int>(width);
    const QByteArray filter = (seconds < kKWAVEncoderThumbnailFilterFromSeconds)
                                  ? QByteArray("scale=%1:-1").replace("%1", QByteArray::number(scaledWidth))
                                  : QByteArray("thumbnail,scale=%1:-1").replace("%1", QByteArray::number(scaledWidth));
    QList<QByteArray> arguments = kQuietOneShotOptions;
    arguments << "-ss" << QByteArray::number(seconds)
              << "-i" << plainFilePath(QFile::encodeName(QFileInfo(path).absoluteFilePath()))
              << "-an" << "-sn" << "-vf" << filter << "-frames:v" << "1" << "-f" << "mjpeg" << "pipe:1";
    return arguments;
}

QList<QByteArray> KWAVEncoderSubtitleArguments(const QByteArray &input, int index, const QByteArray &output)
{
    return KWAVEncoderSubtitleFileArguments({}, input, QByteArray("0:s:") + QByteArray::number(index), "srt", output);
}

QList<QByteArray> KWAVEncoderSubtitleFileArguments(const QList<QByteArray> &inputOptions, const QByteArray &input,
                                                   const QByteArray &map, const QByteArray &format,
                                                   const QByteArray &output)
{
    QList<QByteArray> arguments = kQuietOneShotOptions;
    arguments << "-y" << inputOptions << "-i" << plainFilePath(input) << "-vn" << "-an" << "-map" << map << "-c:s"
              << format << "-f" << format << plainFilePath(output);
    return arguments;
}

bool KWAVEncoderParseProgressLine(const QByteArray &line, KWAVEncoderProgressBlock &block)
{
    const qsizetype equals = line.indexOf('=');
    if (equals <= 0)
        return false;
    const QByteArray key = line.left(equals).trimmed();
    QByteArray value = line.mid(equals + 1).trimmed();
    bool ok = false;
    if (key == "out_time_us") {
        const qint64 v = value.toLongLong(&ok);
        block.outTimeUs = ok && v >= 0 ? v : -1;
    } else if (key == "fps") {
        const double v = value.toDouble(&ok);
        block.fps = ok && std::isfinite(v) && v >= 0 ? v : -1;
    } else if (key == "frame") {
        const qint64 v = value.toLongLong(&ok);
        block.frame = ok && v >= 0 ? v : -1;
    } else if (key == "speed") {
        if (value.endsWith('x'))
            value.chop(1);
        const double v = value.trimmed().toDouble(&ok);
        block.speed = ok && std::isfinite(v) && v >= 0 ? v : -1;
    } else if (key == "progress") {
        block.ended = (value == "end");
        return true;
    }
    return false;
}

int KWAVEncoderPercentFigure(int32_t position, int32_t duration)
{
    if (duration == 0)
        return 0;
    const float percent = static_cast<float>(position) / static_cast<float>(duration) * 100.0f;
    if (!(percent < static_cast<float>(INT_MAX)))
        return percent > 0 ? INT_MAX : 0;
    if (percent <= static_cast<float>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(percent);
}

int KWAVEncoderSpeedFigure(float rate)
{
    constexpr float kLargestRate = 1.0e6f;
    const int whole = std::isfinite(rate) ? static_cast<int>(std::fmax(-kLargestRate, std::fmin(rate, kLargestRate))) : 0;
    if (whole == 0)
        return 0;   // no speed reported yet
    return whole + kKWAVEncoderSpeedOffset;
}

int KWAVEncoderTimeFigure(int32_t position, int32_t duration)
{
    return position > kKWAVEncoderMaxPlausiblePosition ? duration : position;
}
