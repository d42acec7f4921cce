#pragma once
// The pure side of the av-encoder driver: the translation of the builders' option vocabulary
// into ffmpeg's, the command lines of the one-shot jobs, the reader of ffmpeg's "-progress"
// blocks and the three figures the progress sheet polls. No process is started here.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <cstdint>
#include <functional>

// ---- Locating ffmpeg ----

inline constexpr char kKWFFmpegEnvironmentVariable[] = "VELMORA_FFMPEG";
// VELMORA_FFMPEG when set (used as given; null when it is not an executable), else "ffmpeg" on
// PATH; null when there is none.
QString KWAVEncoderFFmpegPath();

// ---- Translation of an encode vector ----

// What the translation needs to know about the ffmpeg it runs.
struct KWAVEncoderTranslationContext {
    QByteArray ffmpegPath;
    // Whether that ffmpeg has the named encoder (asked only for encoders the table replaces).
    std::function<bool(const QByteArray &encoder)> hasEncoder;
};

// The builder's vector as ffmpeg 5.1 runs it:
// - slot 0 (the engine's name) becomes the ffmpeg path followed by
//   -hide_banner -nostdin -nostats -progress pipe:1
// - "-d" is dropped
// - "-c:a"/"-acodec"/"-codec:a" libfdk_aac or libfaac become aac when ffmpeg lacks them
// - "-me_method full" becomes "-me_method esa"; "-rc_lookahead N" becomes "-rc-lookahead N"
// - "+mv0" leaves "-flags" (dropped when nothing else is left in it) for "-mpv_flags +mv0"
// - "-f concat" gains "-safe 0" (our list holds absolute paths)
// - a libx264 video codec gains "-pix_fmt yuv420p" when the vector names no pixel format
// - sound encoded with wmav2 from an input's audio stream gains one encoder frame of silence at
//   its head (after its audio filter, if any, whose output label goes; sound made by a complex
//   filter graph, at the end of its unlabelled output) and packets laid one frame
//   earlier ("-bsf:a setts=..."), so that its first decoded sound and its picture start together at
//   0 (the reasons are told where it is done)
QList<QByteArray> KWAVEncoderTranslateArguments(const QList<QByteArray> &given,
                                                const KWAVEncoderTranslationContext &context);

// The first argc texts of argv (stops early at a null slot).
QList<QByteArray> KWAVEncoderArgumentList(int argc, const char *const *argv);
// The arguments joined by blanks for the log; an argument with blanks or quotes is quoted.
QString KWAVEncoderArgumentsForLog(const QList<QByteArray> &arguments);
// The file the vector writes: its last argument, unless that is an option, "-", a pipe or
// /dev/null (a first pass). Empty when there is none to check.
QByteArray KWAVEncoderOutputPath(const QList<QByteArray> &arguments);

// ---- The one-shot jobs (arguments after the program) ----

// One frame at `seconds` scaled to the integer part of `width` (keeping the aspect), as JPEG on
// standard output. From 11 seconds on the thumbnail filter picks a representative frame.
inline constexpr int kKWAVEncoderThumbnailFilterFromSeconds = 11;
QList<QByteArray> KWAVEncoderImageArguments(const QString &path, float width, int seconds);

// The index-th subtitle stream of the input written as SRT to the output path.
QList<QByteArray> KWAVEncoderSubtitleArguments(const QByteArray &input, int index,
                                               const QByteArray &output);
// The subtitle stream the map names ("0:s:N", "0:#ID") of the input, read with the input options
// (written before "-i", e.g. "-f" "microdvd"), written to the output path as a subtitle file of
// the format ("srt", "ass"), which names the encoder and the container alike.
QList<QByteArray> KWAVEncoderSubtitleFileArguments(const QList<QByteArray> &inputOptions, const QByteArray &input,
                                                   const QByteArray &map, const QByteArray &format,
                                                   const QByteArray &output);

// ---- Progress ----

// ffmpeg writes "-progress" as blocks of key=value lines, each ended by "progress=continue" or
// "progress=end". The fields read here; -1 where the block did not give a usable value.
struct KWAVEncoderProgressBlock {
    qint64 outTimeUs = -1;    // out_time_us (position in the output, microseconds)
    double fps = -1;
    qint64 frame = -1;
    double speed = -1;        // "1.5x" -> 1.5
    bool ended = false;       // progress=end
};

// Reads one line into the block being gathered. True when the line ends the block; the caller
// then uses the block and starts a fresh one. Lines that are not key=value are ignored.
bool KWAVEncoderParseProgressLine(const QByteArray &line, KWAVEncoderProgressBlock &block);

// The figures the progress sheet shows, from the encoder's status (whole seconds converted,
// frames per second) and the seconds the pass converts.
inline constexpr int32_t kKWAVEncoderMaxPlausiblePosition = 86400;
inline constexpr int kKWAVEncoderSpeedOffset = 20;
// Percent done: position / duration x 100 in single precision, integer part; 0 for duration 0.
int KWAVEncoderPercentFigure(int32_t position, int32_t duration);
// Integer part of the rate plus 20; 0 (no speed) while that part is 0.
int KWAVEncoderSpeedFigure(float rate);
// The position; the duration instead when the position is beyond one day.
int KWAVEncoderTimeFigure(int32_t position, int32_t duration);
