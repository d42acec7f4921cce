// The encode context of the av-encoder driver and its one-shot frame grab and subtitle
// extraction, on ffmpeg child processes (the C API of KWAVEncoder.h).

#include "convertAndProfile/encoder/KWAVEncoder.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/encoder/KWAVEncoderCommand.h"
#include "convertAndProfile/encoder/KWLastLines.h"
#include "platform/KWEngineWatchdog.h"
#include "platform/KWBundle.h"
#include "platform/KWProcessRunner.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr int kMaxImageWidth = 8192;
constexpr qsizetype kMaxImageBytes = 32 * 1024 * 1024;
constexpr int kImageTimeoutMs = 30000;
// ffmpeg finishes its file on SIGTERM: it encodes the frames its encoder still holds (x264's
// look-ahead: seconds at 1080p, minutes when other programs hold the processor) and writes the
// index an MP4 cannot be read without. After a Stop it gets the grace period, and then as long as
// it is still at work (using the processor or writing the file); SIGKILL once it stops working.
constexpr int kEncodeStopGraceMs = 10000;
constexpr int kLastMessageLines = 3;       // ffmpeg's closing lines quoted when a job fails
const QByteArray kJpegStart("\xFF\xD8", 2);

const QString kFontconfigFolder = QStringLiteral("fontconfig");
const QString kFontconfigFile = QStringLiteral("fontconfig/fonts/fonts.conf");

struct AVEncoderContext {
    ~AVEncoderContext()
    {
        if (messageThread.joinable())
            messageThread.join();
    }

    QString ffmpegPath;                       // null when ffmpeg was not found
    KWProcessRunner runner;
    std::thread messageThread;                // sends the pass-started event
    AVEncoderMessageCallback messageCallback = nullptr;
    void *userData = nullptr;
    bool messageThreadStarted = false;        // only touched by the encoding thread
    // Guarded by g_driverMutex:
    int32_t duration = 0;
    AVEncoderStatus status{};
    AVEncoderLogCallback logCallback = nullptr;
};

// The driver's lock: the context pointer and the fields marked above. Held only for short reads
// and writes, never across a run. Taken after the conversion manager's lock, never before it.
std::mutex g_driverMutex;
std::shared_ptr<AVEncoderContext> g_context;

std::shared_ptr<AVEncoderContext> currentContext()
{
    std::lock_guard lock(g_driverMutex);
    return g_context;
}

void logMissingFFmpeg(const char *job)
{
    KWLog("%s: ffmpeg was not found (looked for %s, then \"ffmpeg\" on PATH); the job fails",
          job, kKWFFmpegEnvironmentVariable);
}

int resultFor(const KWProcessResult &result)
{
    if (result.stopped())
        return kAVEncoderStopped;
    return result.succeeded() ? kAVEncoderSucceeded : kAVEncoderFailed;
}

// Whether this ffmpeg has an encoder, asked once per ffmpeg and encoder.
bool ffmpegHasEncoder(const QString &ffmpeg, const QByteArray &encoder)
{
    static std::mutex cacheMutex;
    static QHash<QString, bool> cache;
    const QString key = ffmpeg + QLatin1Char('\n') + QString::fromUtf8(encoder);
    {
        std::lock_guard lock(cacheMutex);
        const auto found = cache.constFind(key);
        if (found != cache.constEnd())
            return *found;
    }
    bool present = false;
    KWProcessRunner runner;
    KWProcessRunner::Options options;
    options.onStdoutLine = [&](const QByteArray &line) {
        if (line.startsWith("Encoder " + encoder + " "))
            present = true;
    };
    options.timeoutMs = 10000;
    runner.run(QFile::encodeName(ffmpeg), {"-hide_banner", "-nostdin", "-h", "encoder=" + encoder}, options);
    std::lock_guard lock(cacheMutex);
    cache.insert(key, present);
    return present;
}

QStringList fontconfigEnvironment()
{
    const QString file = KWBundleResourcePath(kFontconfigFile);
    if (!QFileInfo(file).isFile())
        return {};   // the system's fontconfig serves
    return {QStringLiteral("FONTCONFIG_PATH=") + KWBundleResourcePath(kFontconfigFolder),
            QStringLiteral("FONTCONFIG_FILE=") + file};
}

void updateStatus(AVEncoderContext &context, const KWAVEncoderProgressBlock &block)
{
    std::lock_guard lock(g_driverMutex);
    if (block.outTimeUs >= 0)
        context.status.position = static_cast<int32_t>(std::min<qint64>(block.outTimeUs / 1000000, INT32_MAX));
    if (block.fps >= 0)
        context.status.rate = static_cast<float>(block.fps);
}

void forwardLogLine(AVEncoderContext &context, const QByteArray &line)
{
    AVEncoderLogCallback callback;
    {
        std::lock_guard lock(g_driverMutex);
        callback = context.logCallback;
    }
    // Handed on with its line feed, as ffmpeg wrote it.
    const QByteArray text = line + '\n';
    if (callback)
        callback(text.constData());
    else
        KWLogRaw("\t%@", text);
}

} // namespace

int AVEncoderInit(AVEncoderMessageCallback callback, void *userData)
{
    std::lock_guard lock(g_driverMutex);
    if (g_context) {
        std::fputs("AVEncoderInit Error...\n", stderr);
        return 0;
    }
    auto context = std::make_shared<AVEncoderContext>();
    context->ffmpegPath = KWAVEncoderFFmpegPath();
    if (context->ffmpegPath.isEmpty())
        logMissingFFmpeg("AVEncoderInit");
    context->messageCallback = callback;
    context->userData = userData;
    g_context = std::move(context);
    return 0;
}

int AVEncoderEncode(int argc, char **argv, int duration)
{
    // The context stays alive for this run even if it is released meanwhile.
    const std::shared_ptr<AVEncoderContext> context = currentContext();
    if (!context) {
        KWLog("AVEncoderEncode: no encoder context; the job fails");
        return kAVEncoderFailed;
    }
    {
        std::lock_guard lock(g_driverMutex);
        context->duration = duration;
        context->status = AVEncoderStatus{};
    }
    const QList<QByteArray> given = KWAVEncoderArgumentList(argc, argv);
    KWLog("AVEncoder vector as given: %@", KWAVEncoderArgumentsForLog(given));
    if (given.size() < 2) {
        KWLog("AVEncoderEncode: the argument vector is empty; the job fails");
        return kAVEncoderFailed;
    }
    if (context->ffmpegPath.isEmpty()) {
        logMissingFFmpeg("AVEncoderEncode");
        return kAVEncoderFailed;
    }

    const QString ffmpeg = context->ffmpegPath;
    KWAVEncoderTranslationContext translation;
    translation.ffmpegPath = QFile::encodeName(ffmpeg);
    translation.hasEncoder = [&](const QByteArray &encoder) { return ffmpegHasEncoder(ffmpeg, encoder); };
    const QList<QByteArray> command = KWAVEncoderTranslateArguments(given, translation);
    KWLog("AVEncoder vector as run: %@", KWAVEncoderArgumentsForLog(command));

    if (!context->messageThreadStarted) {
        context->messageThreadStarted = true;
        const AVEncoderMessageCallback callback = context->messageCallback;
        void *const userData = context->userData;
        context->messageThread = std::thread([callback, userData] {
            if (callback)
                callback(userData, kAVEncoderPassStartedEvent);
        });
    }

    KWAVEncoderProgressBlock block;
    KWLastLines lastLines(kLastMessageLines);
    KWProcessRunner::Options options;
    options.environment = fontconfigEnvironment();
    options.stopGraceMs = kEncodeStopGraceMs;
    options.stopWaitsWhileWorking = true;
    options.noProgressMs = KWEngineNoProgressMs();
    options.expectedOutputFile = QFile::decodeName(KWAVEncoderOutputPath(command));
    qint64 lastOutTime = -1;
    options.onStdoutLine = [&](const QByteArray &line) {
        if (KWAVEncoderParseProgressLine(line, block)) {
            if (block.outTimeUs > lastOutTime) {
                lastOutTime = block.outTimeUs;
                context->runner.noteProgress();
            }
            updateStatus(*context, block);
            block = KWAVEncoderProgressBlock{};
        }
    };
    options.onStderrLine = [&](const QByteArray &line) {
        lastLines.add(line);
        forwardLogLine(*context, line);
    };
    const KWProcessResult result = context->runner.run(command.first(), command.mid(1), options);

    if (result.succeeded() || result.stopped())
        KWLog("AVEncoder: ffmpeg %@ after %lld ms", result.description(), result.elapsedMs);
    else
        KWLog("AVEncoder: ffmpeg failed: %@ after %lld ms; ffmpeg said: %@", result.description(),
              result.elapsedMs, lastLines.text());
    return resultFor(result);
}

void AVEncoderSetLogCallback(AVEncoderLogCallback callback)
{
    std::lock_guard lock(g_driverMutex);
    if (g_context)
        g_context->logCallback = callback;
}

int AVEncoderStop()
{
    std::lock_guard lock(g_driverMutex);
    if (g_context)
        g_context->runner.stop();
    return 0;
}

int AVEncoderRelease()
{
    std::shared_ptr<AVEncoderContext> context;
    {
        std::lock_guard lock(g_driverMutex);
        context.swap(g_context);
    }
    if (!context)
        return -1;
    // The pass-started event is delivered before the context goes.
    if (context->messageThread.joinable()) {
        if (context->messageThread.get_id() == std::this_thread::get_id())
            context->messageThread.detach();
        else
            context->messageThread.join();
    }
    return 0;
}

int AVEncoderProgress()
{
    std::lock_guard lock(g_driverMutex);
    return g_context ? KWAVEncoderPercentFigure(g_context->status.position, g_context->duration) : 0;
}

int AVEncoderSpeed()
{
    std::lock_guard lock(g_driverMutex);
    return g_context ? KWAVEncoderSpeedFigure(g_context->status.rate) : 0;
}

int AVEncoderCurrentTime()
{
    std::lock_guard lock(g_driverMutex);
    return g_context ? KWAVEncoderTimeFigure(g_context->status.position, g_context->duration) : 0;
}

QByteArray AVEncoderExtractImage(const QString &path, float width, float height, int seconds)
{
    Q_UNUSED(height);
    if (path.isNull() || !std::isfinite(width) || width < 1 || seconds < 0)
        return QByteArray();
    // A FIFO, a device or a folder would block ffmpeg or make no sense: only regular files.
    if (!QFileInfo(path).isFile())
        return QByteArray();
    const QString ffmpeg = KWAVEncoderFFmpegPath();
    if (ffmpeg.isEmpty()) {
        logMissingFFmpeg("AVEncoderExtractImage");
        return QByteArray();
    }
    KWLastLines lastLines(kLastMessageLines);
    KWProcessRunner runner;
    KWProcessRunner::Options options;
    options.captureStdout = true;
    options.captureLimit = kMaxImageBytes;
    options.expectStdoutData = true;
    options.timeoutMs = kImageTimeoutMs;
    options.onStderrLine = [&](const QByteArray &line) { lastLines.add(line); };
    const KWProcessResult result = runner.run(
        QFile::encodeName(ffmpeg), KWAVEncoderImageArguments(path, std::min(width, static_cast<float>(kMaxImageWidth)), seconds),
        options);
    if (!result.succeeded() || result.captureOverflow || !result.capturedStdout.startsWith(kJpegStart)) {
        KWLog("AVEncoderExtractImage: no frame at %d s of %@: ffmpeg %@ %@", seconds, path,
              result.description(), lastLines.text());
        return QByteArray();
    }
    return result.capturedStdout;
}

namespace {

// Runs a one-shot job that writes a subtitle file: the job's name and the stream it writes name
// it in the log lines.
int runSubtitleJob(const char *job, const QString &stream, const QString &input, const QList<QByteArray> &arguments,
                   const QString &output)
{
    if (!QFileInfo(input).isFile()) {
        KWLog("%s: %@ is not a readable file", job, input);
        return kAVEncoderFailed;
    }
    const QString ffmpeg = KWAVEncoderFFmpegPath();
    if (ffmpeg.isEmpty()) {
        logMissingFFmpeg(job);
        return kAVEncoderFailed;
    }
    KWLastLines lastLines(kLastMessageLines);
    KWProcessRunner runner;
    KWProcessRunner::Options options;
    options.expectedOutputFile = output;
    options.onStderrLine = [&](const QByteArray &line) { lastLines.add(line); };
    const KWProcessResult result = runner.run(QFile::encodeName(ffmpeg), arguments, options);
    if (!result.succeeded()) {
        KWLog("%s: subtitle stream %@ of %@: ffmpeg %@ %@", job, stream, input, result.description(),
              lastLines.text());
        return kAVEncoderFailed;
    }
    return kAVEncoderSucceeded;
}

} // namespace

int AVEncoderExtractSubFile(const char *input, int index, const char *output)
{
    if (!input || !output || index < 0)
        return -1;
    return runSubtitleJob("AVEncoderExtractSubFile", QString::number(index), QFile::decodeName(input),
                          KWAVEncoderSubtitleArguments(input, index, output), QFile::decodeName(output));
}

int AVEncoderWriteSubtitleFile(const QList<QByteArray> &inputOptions, const QString &input, const QString &map,
                               const char *format, const QString &output)
{
    return runSubtitleJob("AVEncoderWriteSubtitleFile", map, input,
                          KWAVEncoderSubtitleFileArguments(inputOptions, QFile::encodeName(input), map.toUtf8(),
                                                           QByteArray(format), QFile::encodeName(output)),
                          output);
}
