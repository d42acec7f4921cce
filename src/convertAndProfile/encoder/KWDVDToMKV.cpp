// The running side of our MKV backup library (KWDVDToMKV.h): the feeder thread that writes the
// title's blocks into the FIFO, ffmpeg reading it, status reports and stop.

#include "convertAndProfile/encoder/KWDVDToMKV.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/encoder/KWAVEncoderCommand.h"
#include "convertAndProfile/encoder/KWLastLines.h"
#include "platform/KWEngineWatchdog.h"
#include "platform/KWProcessRunner.h"
#include "platform/KWTemporaryFolder.h"

#include <QtCore/QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kBlocksPerRead = 512;   // 1 MiB
constexpr auto kOpenRetry = std::chrono::milliseconds(10);
constexpr int kWritePollMs = 100;
constexpr int kStopGraceMs = 1500;
constexpr int kLastMessageLines = 3;
constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerMinute = 60;
constexpr double kMicroseconds = 1e6;
const QString kStreamFileName = QStringLiteral("title.vob");
const QString kChaptersFileName = QStringLiteral("chapters.txt");

std::atomic<KWDVD2MKVInfoFunction> g_infoCallback{nullptr};

// The job that runs: what a stop reaches.
struct Job {
    KWProcessRunner runner;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> ffmpegEnded{false};
};

std::mutex g_jobMutex;
std::shared_ptr<Job> g_job;

void report(float progress, float rate, double jobSeconds)
{
    const KWDVD2MKVInfoFunction callback = g_infoCallback.load();
    if (!callback)
        return;
    const int total = int(jobSeconds);
    callback(0, 0, progress, rate, 0, 0, 0, 0, total / kSecondsPerHour, total % kSecondsPerHour / kSecondsPerMinute,
             total % kSecondsPerMinute);
}

// Writes the fed part of the title into the FIFO. Ends early on a stop, when ffmpeg has ended,
// or when ffmpeg closed its end (it has what it needs); false only on a read or write error.
class Feeder {
public:
    Feeder(std::unique_ptr<KWDVDTitleReader> reader, const KWDVDTitleLayout &layout,
           const KWDVDToMKVWindow &window, QString fifo, std::shared_ptr<Job> job)
        : m_reader(std::move(reader)), m_layout(layout), m_window(window), m_fifo(std::move(fifo)),
          m_job(std::move(job))
    {
    }

    bool run()
    {
        // A closed reading end must give EPIPE here, not end the process.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const bool ok = feed();
        const timespec noWait{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &noWait) > 0) {
        }
        return ok;
    }

    QString error() const { return m_error; }

private:
    bool ending() const { return m_job->stopRequested.load() || m_job->ffmpegEnded.load(); }

    bool feed()
    {
        const QByteArray path = QFile::encodeName(m_fifo);
        int fd = -1;
        // Opening for writing succeeds once ffmpeg opened the reading end.
        while (fd < 0) {
            if (ending())
                return true;
            fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0 && errno != ENXIO && errno != EINTR) {
                m_error = QStringLiteral("cannot open the stream FIFO: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
                return false;
            }
            if (fd < 0)
                std::this_thread::sleep_for(kOpenRetry);
        }
        std::vector<unsigned char> buffer(size_t(kBlocksPerRead) * size_t(kKWDVDSectorSize));
        bool ok = true;
        for (int c = m_window.firstCell; ok && c <= m_window.lastCell; ++c) {
            const KWDVDCell &cell = m_layout.cells[size_t(c)];
            for (int64_t sector = cell.firstSector; ok && sector <= int64_t(cell.lastSector);) {
                if (ending()) {
                    ::close(fd);
                    return true;
                }
                const int count = int(std::min<int64_t>(kBlocksPerRead, int64_t(cell.lastSector) - sector + 1));
                if (!m_reader->readBlocks(m_layout.titleSet, uint32_t(sector), count, buffer.data())) {
                    m_error = QStringLiteral("cannot read sectors %1 to %2 of title set %3")
                                  .arg(sector).arg(sector + count - 1).arg(m_layout.titleSet);
                    ok = false;
                    break;
                }
                const WriteResult written = writeAll(fd, buffer.data(), size_t(count) * size_t(kKWDVDSectorSize));
                if (written == WriteResult::ReaderGone) {
                    ::close(fd);
                    return true;
                }
                ok = written == WriteResult::Written;
                sector += count;
            }
        }
        ::close(fd);   // the end of the stream for ffmpeg
        return ok;
    }

    enum class WriteResult { Written, ReaderGone, Failed };

    WriteResult writeAll(int fd, const unsigned char *data, size_t size)
    {
        while (size > 0) {
            if (ending())
                return WriteResult::ReaderGone;
            const ssize_t n = ::write(fd, data, size);
            if (n > 0) {
                data += n;
                size -= size_t(n);
                continue;
            }
            if (n < 0 && errno == EPIPE)
                return WriteResult::ReaderGone;
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd waiting{fd, POLLOUT, 0};
                ::poll(&waiting, 1, kWritePollMs);
                continue;
            }
            m_error = QStringLiteral("cannot write the stream FIFO: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return WriteResult::Failed;
        }
        return WriteResult::Written;
    }

    std::unique_ptr<KWDVDTitleReader> m_reader;
    const KWDVDTitleLayout &m_layout;
    const KWDVDToMKVWindow m_window;
    const QString m_fifo;
    const std::shared_ptr<Job> m_job;
    QString m_error;
};

// The job's files: the FIFO and the chapters, in a run folder removed at the end.
class RunFolder {
public:
    RunFolder() : m_path(KWTemporaryFolder::createRunFolder()) {}
    ~RunFolder()
    {
        if (!m_path.isNull())
            KWTemporaryFolder::removeFolder(m_path);
    }
    bool isValid() const { return !m_path.isNull(); }
    QString file(const QString &name) const { return m_path + QLatin1Char('/') + name; }

private:
    QString m_path;
};

int fail(const char *format, const QString &detail)
{
    KWLog(format, detail);
    return kKWDVDBackupFailed;
}

int runJob(const KWDVDToMKVJob &job, int32_t limit)
{
    std::unique_ptr<KWDVDTitleReader> reader = KWDVDTitleReader::open(job.input);
    if (!reader)
        return fail("MKV backup: cannot open the DVD %@; the job fails", job.input);
    const std::optional<KWDVDTitleLayout> layout = reader->titleLayout(job.title);
    if (!layout)
        return fail("MKV backup: the DVD has no readable title %@; the job fails", QString::number(job.title));
    const std::optional<KWDVDToMKVWindow> window = KWDVDToMKVWindowFor(*layout, job.startSeconds, limit);
    if (!window)
        return fail("MKV backup: the start second %@ is not inside the title; the job fails",
                    QString::number(job.startSeconds));
    const QString ffmpeg = KWAVEncoderFFmpegPath();
    if (ffmpeg.isEmpty())
        return fail("MKV backup: ffmpeg was not found (%@); the job fails", QString::fromLatin1(kKWFFmpegEnvironmentVariable));
    const RunFolder folder;
    if (!folder.isValid())
        return fail("MKV backup: no private run folder%@; the job fails", QString());
    const QString fifo = folder.file(kStreamFileName);
    if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
        return fail("MKV backup: cannot make the stream FIFO: %@", QString::fromLocal8Bit(std::strerror(errno)));
    QString chapters;
    const QByteArray chapterText = job.chapters ? KWDVDToMKVChapterMetadata(*layout, *window) : QByteArray();
    if (!chapterText.isEmpty()) {
        QFile file(folder.file(kChaptersFileName));
        if (!file.open(QIODevice::WriteOnly) || file.write(chapterText) != chapterText.size())
            return fail("MKV backup: cannot write the chapters to %@", file.fileName());
        chapters = file.fileName();
    }
    // A merge part's every audio stream must be there: a track the title lists but its blocks do
    // not carry becomes silence (found by reading the title's blocks from its end, all of them
    // for a track that is not there).
    // Each is encoded at its track's bit rate, read from the track's first frame.
    QList<bool> soundPresent;
    QList<int> soundKilobits;
    if (job.mergePart) {
        for (const int number : job.audioTracks) {
            const bool listed = number >= 1 && number <= int(layout->audioStreams.size());
            const int streamId = listed ? layout->audioStreams[size_t(number - 1)].streamId : 0;
            soundPresent.append(listed && reader->soundEndSeconds(*layout, streamId).has_value());
            soundKilobits.append(listed ? reader->ac3Kilobits(*layout, streamId).value_or(0) : 0);
        }
    }
    const QStringList arguments =
        KWDVDToMKVFFmpegArguments(job, *layout, *window, fifo, chapters, soundPresent, soundKilobits);
    KWLog("MKV backup: title %d of %@ (%.3f s from %.3f s) with ffmpeg %@", job.title, job.input,
          window->jobSeconds, window->feedStartSeconds + window->skipSeconds, arguments.join(QLatin1Char(' ')));

    auto running = std::make_shared<Job>();
    {
        std::lock_guard lock(g_jobMutex);
        g_job = running;
    }
    struct Unregister {
        ~Unregister()
        {
            std::lock_guard lock(g_jobMutex);
            g_job.reset();
        }
    } unregister;
    // The first report tells the job's length; a stop that waited for the job arrives here.
    report(0, 0, window->jobSeconds);
    if (running->stopRequested.load())
        return kKWDVDBackupStopped;

    Feeder feeder(std::move(reader), *layout, *window, fifo, running);
    bool fed = false;
    std::thread feeding([&] { fed = feeder.run(); });

    KWAVEncoderProgressBlock block;
    KWLastLines lastLines(kLastMessageLines);
    float rate = 0;
    KWProcessRunner::Options options;
    options.expectedOutputFile = job.output;
    options.stopGraceMs = kStopGraceMs;
    options.noProgressMs = KWEngineNoProgressMs();
    qint64 lastOutTime = -1;
    options.onStdoutLine = [&](const QByteArray &line) {
        if (!KWAVEncoderParseProgressLine(line, block))
            return;
        if (block.outTimeUs > lastOutTime) {
            lastOutTime = block.outTimeUs;
            running->runner.noteProgress();
        }
        if (block.fps >= 0)
            rate = float(block.fps);
        if (block.outTimeUs >= 0 && window->jobSeconds > 0) {
            const double done = double(block.outTimeUs) / kMicroseconds / window->jobSeconds;
            report(float(std::clamp(done, 0.0, 1.0)), rate, window->jobSeconds);
        }
        block = KWAVEncoderProgressBlock{};
    };
    options.onStderrLine = [&](const QByteArray &line) { lastLines.add(line); };
    const KWProcessResult result = running->runner.run(ffmpeg, arguments, options);
    running->ffmpegEnded.store(true);
    feeding.join();

    if (result.stopped() || running->stopRequested.load()) {
        KWLog("MKV backup: stopped after %lld ms", result.elapsedMs);
        return kKWDVDBackupStopped;
    }
    if (!fed) {
        KWLog("MKV backup: %@; the job fails", feeder.error());
        return kKWDVDBackupFailed;
    }
    if (!result.succeeded()) {
        KWLog("MKV backup: ffmpeg failed: %@ after %lld ms; ffmpeg said: %@", result.description(),
              result.elapsedMs, lastLines.text());
        return kKWDVDBackupFailed;
    }
    report(1, rate, window->jobSeconds);
    KWLog("MKV backup: ffmpeg succeeded after %lld ms", result.elapsedMs);
    return kKWDVDBackupSucceeded;
}

} // namespace

void KWDVDToMKVSetInfoCallback(KWDVD2MKVInfoFunction callback)
{
    g_infoCallback.store(callback);
}

int KWDVDToMKVMain(int argc, char **argv, int32_t limit)
{
    QStringList arguments;
    for (int i = 1; argv && i < argc; ++i)
        arguments.append(argv[i] ? QString::fromUtf8(argv[i]) : QString());
    KWDVDToMKVJob job;
    QString error;
    if (!KWDVDToMKVParseArguments(arguments, &job, &error))
        return fail("MKV backup: %@; the job fails", error);
    return runJob(job, limit);
}

void KWDVDToMKVStopJob(int32_t)
{
    std::lock_guard lock(g_jobMutex);
    if (!g_job)
        return;
    g_job->stopRequested.store(true);
    g_job->runner.stop();
}
