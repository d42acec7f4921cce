/*
 * Runs one ffmpeg merge on a pool thread and reports the result on the operation's own thread.
 * Both sides meet in a shared block with the process runner, the cancel flag and a pointer back to
 * the operation. The worker checks the output, removes the files no longer wanted and queues its
 * report. Cancelling clears the pointer, so a late report is dropped. The paths must be set before
 * start().
 */
#include "youtube/ZQStreamMergeOperation.h"

#include "convertAndProfile/encoder/KWAVEncoder.h"
#include "convertAndProfile/encoder/KWAVEncoderCommand.h"
#include "mainwindow/ZQNotificationNames.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWProcessRunner.h"
#include "Utilities/KWLog.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaObject>
#include <QtCore/QThreadPool>

#include <mutex>

// Held by the operation, the worker and the queued report together, so it outlives an operation
// deleted during a merge.
struct ZQStreamMergeOperation::Shared {
    KWProcessRunner runner;
    std::mutex ownerMutex;
    ZQStreamMergeOperation *owner = nullptr;   // null once cancelled or gone
    std::atomic<bool> cancelled{false};
};

ZQStreamMergeOperation::ZQStreamMergeOperation(QObject *parent) : QObject(parent) {}

ZQStreamMergeOperation::~ZQStreamMergeOperation()
{
    cancel();
}

QList<QByteArray> ZQStreamMergeOperation::mergeArguments(const QString &video, const QString &audio,
                                                         const QString &dest)
{
    QList<QByteArray> arguments = {"AVED", "-d", "-y", "-i", QFile::encodeName(video), "-i",
                                   QFile::encodeName(audio), "-c", "copy"};
    // The video of the first input and the audio of the second, whatever else they hold.
    arguments << "-map" << "0:v:0" << "-map" << "1:a:0";
    // This comes after "-c copy" and overrides it for the audio alone; the video is still copied.
    if (QFileInfo(dest).suffix().compare(QLatin1String("webm"), Qt::CaseInsensitive) == 0)
        arguments << "-c:a" << "libopus";
    arguments << QFile::encodeName(dest);
    return arguments;
}

void ZQStreamMergeOperation::cancel()
{
    if (!m_shared)
        return;
    m_shared->cancelled.store(true);
    {
        // Under this lock the worker has either queued its report already or will find no owner.
        std::lock_guard<std::mutex> lock(m_shared->ownerMutex);
        m_shared->owner = nullptr;
    }
    m_shared->runner.stop();
    m_shared.reset();
}

void ZQStreamMergeOperation::start()
{
    // A second start does nothing while a merge is pending.
    if (m_shared)
        return;
    auto shared = std::make_shared<Shared>();
    shared->owner = this;
    m_shared = shared;
    // The worker gets copies, so the setters can be called while it runs.
    const QString video = m_videoStreamFile;
    const QString audio = m_audioStreamFile;
    const QString dest = m_destFile;
    QThreadPool::globalInstance()->start([shared, video, audio, dest] {
        bool ok = false;
        const QString ffmpeg = KWAVEncoderFFmpegPath();
        if (!QFileInfo(video).isFile() || !QFileInfo(audio).isFile()) {
            KWLog("Stream merge: a stream file is missing (%@, %@)", video, audio);
        } else if (ffmpeg.isNull()) {
            KWLog("Stream merge: ffmpeg cannot be found");
        } else if (!shared->cancelled.load()) {
            KWAVEncoderTranslationContext context;
            context.ffmpegPath = QFile::encodeName(ffmpeg);
            context.hasEncoder = [](const QByteArray &) { return true; };
            QList<QByteArray> arguments = KWAVEncoderTranslateArguments(mergeArguments(video, audio, dest), context);
            const QByteArray program = arguments.takeFirst();
            KWProcessRunner::Options options;
            options.expectedOutputFile = dest;
            const KWProcessResult result = shared->runner.run(program, arguments, options);
            if (result.succeeded()) {
                // A successful exit is not enough: the sources are deleted further down, so the
                // output must first prove to hold both streams.
                AVEncoderMediaInfoRecord *info = AVEncoderMediaInfo(QFile::encodeName(dest).constData());
                ok = info && info->videoStreamCount > 0 && info->audioStreamCount > 0;
                AVEncoderMediaInfoRelease(info);
                if (!ok)
                    KWLog("Stream merge: %@ lacks a video or an audio stream", dest);
            } else {
                KWLog("Stream merge of %@ %@", dest, result.description());
            }
        }
        if (ok) {
            QFile::remove(video);
            QFile::remove(audio);
        } else {
            QFile::remove(dest);
        }
        // The lock is held while the report is queued. The destructor takes it too, through
        // cancel(), so the owner cannot disappear between the check and the call.
        std::lock_guard<std::mutex> lock(shared->ownerMutex);
        if (!shared->owner)
            return;
        QMetaObject::invokeMethod(
            shared->owner,
            [shared, ok, dest] {
                // The owner is read again, because a cancel may have come while the report was
                // waiting in the queue.
                ZQStreamMergeOperation *owner = nullptr;
                {
                    std::lock_guard<std::mutex> inner(shared->ownerMutex);
                    owner = shared->owner;
                }
                if (!owner || shared->cancelled.load())
                    return;
                // Cleared before the reports go out, so that a receiver can call start() again at
                // once.
                owner->m_shared.reset();
                if (ok)
                    KWNotificationCenter::defaultCenter().post(kYoutubeStreamMergeDoneNotification, {},
                                                               {{kYoutubeStreamMergeDestKey, dest}});
                Q_EMIT owner->finished(ok);
            },
            Qt::QueuedConnection);
    });
}
