#pragma once
// The av-encoder driver: encodes from an ffmpeg-style argument vector, reports progress, stops,
// reads media information, grabs frames and extracts embedded subtitles.
//
// Encodes and the one-shot jobs run `ffmpeg` as a child process (KWProcessRunner); the option
// vocabulary of the builders' vectors is translated here (KWAVEncoderCommand.h), and both the
// vector as given and as run go to the log. Media information is read in-process with
// libavformat.
//
// One encode context exists at a time, from AVEncoderInit to AVEncoderRelease. AVEncoderEncode
// blocks its caller for the whole run; progress, speed, time and stop are called meanwhile from
// other threads and only take the driver's short-lived lock. The one-shot services (media
// information, frame grab, subtitle extraction) never take that lock, so a probe or a thumbnail
// never holds up the once-a-second progress poll or a Stop.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <cstddef>
#include <cstdint>

// The event that reports that a pass started; the one event this driver sends.
inline constexpr int32_t kAVEncoderPassStartedEvent = 3298;

// Results of AVEncoderEncode and AVEncoderExtractSubFile.
inline constexpr int kAVEncoderSucceeded = 0;
inline constexpr int kAVEncoderFailed = -1;    // ffmpeg missing, not started, crashed, exit code, no output
inline constexpr int kAVEncoderStopped = 1;    // ended by AVEncoderStop: not a failure, not a success

using AVEncoderMessageCallback = void (*)(void *userData, int32_t message);
using AVEncoderLogCallback = void (*)(const char *line);

// The engine's status as the progress functions read it.
struct AVEncoderStatus {
    int32_t reserved;   // not read
    float rate;         // frames per second of the running job
    int32_t position;   // seconds of source done
};
static_assert(offsetof(AVEncoderStatus, rate) == 4 && offsetof(AVEncoderStatus, position) == 8);

// The audio streams whose start AVEncoderMediaInfoRecord tells.
inline constexpr int kAVEncoderMediaInfoAudioStarts = 16;

// Media information of one file (1048 bytes). The callers read the two stream counts; the other
// fields are this driver's.
struct AVEncoderMediaInfoRecord {
    char formatName[256];       // libavformat's short name(s) of the container, zero-terminated
    int64_t durationMicroseconds;   // -1 when unknown
    int64_t bitRate;            // bits per second; 0 when unknown
    int32_t streamCount;
    int32_t subtitleStreamCount;
    // Where the first video stream ends after its start, in microseconds: its stated length, else
    // (a file that states none, as a recording written while it was made) its latest packet's time
    // stamp plus that packet's duration (one frame of its stamps' grid where it states none), or
    // for a raw stream without stamps its frames at its base rate; -1 when unknown.
    int64_t videoLengthMicroseconds;
    char reserved[1028 - 256 - 8 - 8 - 4 - 4 - 8 - 8 - 4 * kAVEncoderMediaInfoAudioStarts - 8];
    // Where each of the first audio streams starts against the first video stream, in
    // microseconds (from their start times): positive when the sound starts after the picture;
    // 0 when either start is unknown.
    int32_t audioStartAfterVideoMicroseconds[kAVEncoderMediaInfoAudioStarts];
    int32_t videoStampRateNum;  // the rate the first video stream's time stamps lie on; 0/0 when
    int32_t videoStampRateDen;  // fewer than two of its first packets carry differing stamps
    int32_t videoBaseRateNum;   // the first video stream's base rate (r_frame_rate); 0/0 when
    int32_t videoBaseRateDen;   // unknown
    int32_t videoStreamCount;   // attached pictures (cover art) are not counted
    int32_t audioStreamCount;
    int32_t videoWidth;         // the first video stream's picture; 0 when unknown
    int32_t videoHeight;
    char reserved2[4];
};
static_assert(sizeof(AVEncoderMediaInfoRecord) == 1048);
static_assert(offsetof(AVEncoderMediaInfoRecord, videoStreamCount) == 1028);
static_assert(offsetof(AVEncoderMediaInfoRecord, videoBaseRateNum) == 1020);
static_assert(offsetof(AVEncoderMediaInfoRecord, audioStreamCount) == 1032);

// Creates the context; always 0. A second call while a context exists prints
// "AVEncoderInit Error..." to standard error and keeps the first context. A missing ffmpeg is
// logged here and fails the encode; it never ends the program.
int AVEncoderInit(AVEncoderMessageCallback callback, void *userData);
// Runs one encode to its end: kAVEncoderSucceeded, kAVEncoderStopped or kAVEncoderFailed.
// duration: the seconds the pass converts (for the percent). The first call on a context sends
// kAVEncoderPassStartedEvent to the callback from a thread of its own. Without a context: failed.
int AVEncoderEncode(int argc, char **argv, int duration);
// ffmpeg's own output lines (its standard error), each ending with a line feed, go to this
// function from the encoding thread while a run lasts; without one they go to the log. Needs a
// context.
void AVEncoderSetLogCallback(AVEncoderLogCallback callback);
// Asks a running encode to stop (SIGTERM to its ffmpeg); returns at once; always 0.
int AVEncoderStop();
// Ends the context (waits for the pass-started thread); 0, or -1 when there was no context.
int AVEncoderRelease();

int AVEncoderProgress();      // percent of the stored duration; 0 without a context or duration
int AVEncoderSpeed();         // display figure for frames per second; 0 without a context
int AVEncoderCurrentTime();   // seconds converted; 0 without a context

// Media information of the file at the UTF-8 path, or nullptr (not a regular file, not media).
// The caller releases the record with AVEncoderMediaInfoRelease (or free()).
AVEncoderMediaInfoRecord *AVEncoderMediaInfo(const char *path);
void AVEncoderMediaInfoRelease(AVEncoderMediaInfoRecord *record);

// Whether the file at the UTF-8 path holds a subtitle stream ffmpeg can read: opened as the
// named input format (e.g. "microdvd"), or with null found by probing the content, as ffmpeg
// does for an input without "-f" and as its subtitles filter opens its file.
bool AVEncoderSubtitleFileIsReadable(const char *path, const char *formatName);

// JPEG bytes of the frame at `seconds`, scaled to the integer part of `width` (height follows
// the aspect; the height argument is not used); a null QByteArray when there is none.
QByteArray AVEncoderExtractImage(const QString &path, float width, float height, int seconds);

// Writes the index-th subtitle stream of the input as SRT to the output path; 0 on success,
// -1 for a null path or a negative index (nothing is run), kAVEncoderFailed on failure.
int AVEncoderExtractSubFile(const char *input, int index, const char *output);
// Writes the subtitle stream the map names ("0:s:N", "0:#ID") of the input, read with the input
// options (e.g. "-f" "microdvd"), to the output path as a subtitle file of the format ("srt",
// "ass"); kAVEncoderSucceeded, or kAVEncoderFailed (logged).
int AVEncoderWriteSubtitleFile(const QList<QByteArray> &inputOptions, const QString &input, const QString &map,
                               const char *format, const QString &output);
