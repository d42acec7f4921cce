// The slideshow engine program: renders a photo slideshow into a movie.
//
//   QuorvaneAVEngine JOB
//
// JOB is a property list with the nine keys of the slideshow job (ZQImageEngine.h). Every photo
// is fitted into the frame on black; the frames (photos and the transitions of the catalogue
// between them) are drawn on worker threads ahead of the writer and piped as raw BGRA into
// ffmpeg (libx264 at quality 18, yuv420p), with the music joined by the concat filter, cut to the video and
// encoded as AAC (no audio track without music). The movie is written at the job's targetPath.
//
// Standard output: "progress:<total>:<current>:<photo>" after each frame written, then
// "result:<code>:<movie>" (code 0 and the movie's path on success); each message is one write
// ending in a line feed. Messages for a person go to standard error.
//
// Exit status 0 only when the movie was written. On SIGTERM, SIGINT or SIGHUP no further frame
// is written and ffmpeg is killed at once (the partial movie is removed, so there is nothing for
// it to finish); when ffmpeg fails it is ended and the partial movie removed. ffmpeg dies with
// this program, however it ends. VELMORA_FFMPEG names the ffmpeg program (default: "ffmpeg" on
// PATH).

#include "KWSlideshowRender.h"

#include "imageToVideo/ZQEffectManager.h"
#include "platform/KWMachineNumbers.h"
#include "imageToVideo/ZQEncoderUtility.h"
#include "platform/KWProcessRunner.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QThread>
#include <QtGui/QPainter>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <semaphore.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr int kExitSucceeded = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

std::atomic<bool> g_stop{false};
// Posted by the signal handler (sem_post is async-signal-safe) and at the end of a rendering:
// wakes the thread that ends ffmpeg as soon as a signal comes.
sem_t g_wake;

void onSignal(int)
{
    g_stop = true;
    ::sem_post(&g_wake);
}

void installSignalHandlers()
{
    ::sem_init(&g_wake, 0, 0);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

// One message to the driver, in a single write.
void sendMessage(const QByteArray &text)
{
    const QByteArray line = text + '\n';
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += n;
    }
}

void complain(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

QString ffmpegProgram()
{
    const QByteArray configured = qgetenv("VELMORA_FFMPEG");
    return configured.isEmpty() ? QStringLiteral("ffmpeg") : QString::fromLocal8Bit(configured);
}

QStringList ffmpegArguments(const KWSlideshowJob &job, int frames)
{
    const QString rate = QString::number(job.fps, 'g', 10);
    QStringList args = {
        QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
        QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
        QStringLiteral("-pix_fmt"), QStringLiteral("bgra"), QStringLiteral("-s"),
        QStringLiteral("%1x%2").arg(job.size.width()).arg(job.size.height()), QStringLiteral("-r"), rate,
        QStringLiteral("-i"), QStringLiteral("pipe:0")};
    for (const QString &music : job.audio)
        args << QStringLiteral("-i") << QFileInfo(music).absoluteFilePath();
    if (!job.audio.isEmpty()) {
        // The graph names inputs by number only: no path enters it.
        QString graph;
        for (int i = 1; i <= job.audio.size(); ++i)
            graph += QStringLiteral("[%1:a]").arg(i);
        graph += QStringLiteral("concat=n=%1:v=0:a=1[music]").arg(job.audio.size());
        args << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map") << QStringLiteral("0:v")
             << QStringLiteral("-map") << QStringLiteral("[music]") << QStringLiteral("-c:a") << QStringLiteral("aac");
    } else {
        args << QStringLiteral("-an");
    }
    // The movie is converted again with the item's profile: it is kept close to the frames.
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-crf") << QStringLiteral("18")
         << QStringLiteral("-pix_fmt")
         << QStringLiteral("yuv420p") << QStringLiteral("-r") << rate << QStringLiteral("-t")
         << QString::number(frames / job.fps, 'f', 6) << QStringLiteral("-f") << QStringLiteral("mov")
         << QFileInfo(job.targetPath).absoluteFilePath();
    return args;
}

// The photos fitted to the frame, loaded when first needed and dropped once the writer is past
// them.
class PhotoCache {
public:
    PhotoCache(const KWSlideshowJob &job) : m_job(job)
    {
        m_blank = ZQEncoderUtility::CGImageForContentOfFile(job.blankImage, QSizeF(job.size));
        if (m_blank.isNull()) {
            m_blank = QImage(job.size, QImage::Format_ARGB32_Premultiplied);
            m_blank.fill(Qt::black);
        }
        m_blank = ZQFilterImage(m_blank);
    }

    // Photo i; the blank image past the last photo.
    QImage photo(int index)
    {
        if (index >= m_job.photos.size())
            return m_blank;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_images.constFind(index);
            if (it != m_images.constEnd())
                return it.value();
        }
        QImage image = ZQFilterImage(ZQEncoderUtility::CGImageForContentOfFile(m_job.photos.at(index), QSizeF(m_job.size)));
        if (image.size() != m_job.size) {
            // Unreadable (black), or within a pixel of the frame and kept as read: drawn to size.
            if (image.isNull())
                complain(QStringLiteral("The photo %1 cannot be read; a black frame stands for it.").arg(m_job.photos.at(index)));
            QImage canvas(m_job.size, QImage::Format_ARGB32_Premultiplied);
            canvas.fill(Qt::black);
            if (!image.isNull()) {
                QPainter painter(&canvas);
                painter.drawImage(canvas.rect(), image);
            }
            image = canvas;
        }
        // Opaque once here, so that every still frame of the photo is this image as it is.
        image = ZQEncoderUtility::opaqueFrame(image);
        image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        std::lock_guard lock(m_mutex);
        m_images.insert(index, image);
        return image;
    }

    void forgetBefore(int index)
    {
        std::lock_guard lock(m_mutex);
        m_images.removeIf([index](const auto &entry) { return entry.key() < index; });
    }

private:
    const KWSlideshowJob &m_job;
    QImage m_blank;
    std::mutex m_mutex;
    QHash<int, QImage> m_images;
};

// Frames drawn ahead by the workers, handed to the writer in order.
class FrameQueue {
public:
    FrameQueue(int frames, int window) : m_frames(frames), m_window(window), m_slots(window) {}

    // The next frame a worker should draw; nothing when all are taken or the run ends. Waits
    // while the window ahead of the writer is full.
    std::optional<int> take()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_abort || m_next >= m_frames || m_next < m_written + m_window; });
        if (m_abort || m_next >= m_frames)
            return std::nullopt;
        return m_next++;
    }
    void put(int index, QImage frame)
    {
        std::lock_guard lock(m_mutex);
        m_slots[index % m_window] = std::move(frame);
        m_changed.notify_all();
    }
    // The frame the writer needs next, once drawn; null when the run ends.
    QImage next()
    {
        std::unique_lock lock(m_mutex);
        QImage &slot = m_slots[m_written % m_window];
        m_changed.wait(lock, [&] { return m_abort || !slot.isNull(); });
        if (m_abort)
            return QImage();
        QImage frame = std::move(slot);
        slot = QImage();
        ++m_written;
        m_changed.notify_all();
        return frame;
    }
    void abort()
    {
        std::lock_guard lock(m_mutex);
        m_abort = true;
        m_changed.notify_all();
    }

private:
    const int m_frames;
    const int m_window;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<QImage> m_slots;
    int m_next = 0;
    int m_written = 0;
    bool m_abort = false;
};

int render(const KWSlideshowJob &job)
{
    const KWSlideshowPlan plan(job);
    const int frames = plan.frameCount();
    const QString ffmpeg = KWProcessRunner::findProgram(ffmpegProgram());
    if (ffmpeg.isEmpty()) {
        complain(QStringLiteral("ffmpeg cannot be found."));
        sendMessage("result:1:");
        return kExitFailed;
    }
    const QImage shading = ZQFilterImage(QImage(job.shadingImage));
    PhotoCache photos(job);

    KWProcessRunner runner;
    KWProcessRunner::Options options;
    options.stdinPipe = true;
    options.expectedOutputFile = job.targetPath;
    options.onStderrLine = [](const QByteArray &line) { std::fprintf(stderr, "ffmpeg: %s\n", line.constData()); };
    KWProcessResult result;
    std::atomic<bool> encoderDone{false};
    std::thread encoder([&] {
        result = runner.run(ffmpeg, ffmpegArguments(job, frames), options);
        encoderDone = true;
    });

    // One drawing worker a core: the encoder mostly waits for frames, so the drawing is what
    // sets the pace, and on two cores one worker would leave a core idle.
    const int workers = std::clamp(QThread::idealThreadCount(), 2, 8);
    FrameQueue queue(frames, workers * 2);
    std::vector<std::thread> pool;
    for (int w = 0; w < workers; ++w) {
        pool.emplace_back([&] {
            // Filters keep their inputs between frames: each worker has a catalogue of its own.
            ZQEffectManager catalogue(shading);
            while (const std::optional<int> index = queue.take()) {
                const KWSlideshowFrame f = plan.frame(*index);
                QImage image = photos.photo(f.photo);
                if (f.transition)
                    image = ZQEncoderUtility::opaqueFrame(
                        catalogue.effectImageWithFromImage(image, photos.photo(f.photo + 1), f.type, f.progress));
                queue.put(*index, image);
            }
        });
    }
    // Ends ffmpeg the moment a signal asks us to end: killed, not asked to finish its movie, as
    // that movie is removed anyway and finishing it (the encoder's buffered frames) takes seconds
    // on large frames. The writer and the workers see the aborted queue.
    std::atomic<bool> finished{false};
    std::thread watcher([&] {
        while (!finished && !g_stop) {
            while (::sem_wait(&g_wake) != 0 && errno == EINTR) {
            }
        }
        if (g_stop) {
            runner.killNow();
            queue.abort();
        }
    });

    // The first frame goes out once ffmpeg runs (or has already given up).
    while (!runner.isRunning() && !encoderDone && !g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    bool fed = true;
    for (int index = 0; index < frames && fed && !g_stop; ++index) {
        const QImage frame = queue.next();
        const KWSlideshowFrame f = plan.frame(index);
        fed = !frame.isNull()
              && runner.writeAllToStdin(reinterpret_cast<const char *>(frame.constBits()), frame.sizeInBytes());
        if (fed) {
            sendMessage(QByteArray("progress:") + QByteArray::number(frames) + ':' + QByteArray::number(index + 1)
                        + ':' + job.photos.at(f.photo).toUtf8());
            photos.forgetBefore(f.photo);
        }
    }
    if (!fed && runner.isRunning())
        runner.stop();
    runner.closeStdin();
    queue.abort();
    for (std::thread &worker : pool)
        worker.join();
    encoder.join();
    finished = true;
    ::sem_post(&g_wake);
    watcher.join();

    if (fed && !g_stop && result.succeeded()) {
        sendMessage("result:0:" + job.targetPath.toUtf8());
        return kExitSucceeded;
    }
    if (!g_stop)
        complain(QStringLiteral("ffmpeg %1.").arg(result.description()));
    QFile::remove(job.targetPath);
    sendMessage("result:1:");
    return kExitFailed;
}

} // namespace

int main(int argc, char **argv)
{
    // Ends with the program that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    installSignalHandlers();
    QCoreApplication app(argc, argv);
    KWUseMachineNumbers();
    if (argc != 2) {
        complain(QStringLiteral("usage: QuorvaneAVEngine JOB"));
        return kExitUsage;
    }
    KWSlideshowJob job;
    QString error;
    if (!KWReadSlideshowJob(QFile::decodeName(argv[1]), &job, &error)) {
        complain(QStringLiteral("The slideshow job cannot be used: %1").arg(error));
        sendMessage("result:1:");
        return kExitFailed;
    }
    return render(job);
}
