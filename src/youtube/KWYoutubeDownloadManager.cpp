/*
 * Works through a queue of download jobs one at a time, driven by the signals of the request or
 * merge in progress. startNextJob takes the head of m_jobs into m_current, and startVideoPart,
 * videoFinished, startAudio, startMerge and partDone then hand over to one another until the last
 * part is done. Success and failure both go through endJob to downloadNext, which arms the timer
 * for the next job or ends the run. A job stays in m_jobs while it is current, and m_request and
 * m_merge hold the work a cancel has to stop.
 */
#include "youtube/KWYoutubeDownloadManager.h"

#include "mainwindow/ZQNotificationNames.h"
#include "platform/KWFileMove.h"
#include "platform/KWNotificationCenter.h"
#include "Utilities/KWLog.h"
#include "youtube/KWYoutubeDownloader.h"
#include "youtube/ZQStreamMergeOperation.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>

namespace {

// Set by the first addYoutubeDownloadJob and cleared by the destructor; the static operations test
// it for null before they use it.
KWYoutubeDownloadManager *s_shared = nullptr;

constexpr int kNextJobDelayMs = 100;

} // namespace

KWYoutubeDownloadManager::KWYoutubeDownloadManager(QObject *parent)
    : QObject(parent),
      m_nextTimer(new QTimer(this)),
      m_outputDir(QDir::homePath() + QStringLiteral("/Downloads")),
      m_tempDownloadDir(QDir::homePath() + QStringLiteral("/Downloads")),
      m_stallTimeoutMs(KWHTTPRequest::kDefaultStallTimeoutMs)
{
    // Single shot: downloadNext arms it again after a job ends. Going through the event loop lets
    // the signal handler that ended the job return, and the old request be deleted, before the
    // next job starts.
    m_nextTimer->setSingleShot(true);
    m_nextTimer->setInterval(kNextJobDelayMs);
    connect(m_nextTimer, &QTimer::timeout, this, [this] { startNextJob(); });
}

KWYoutubeDownloadManager::~KWYoutubeDownloadManager()
{
    cancelCurrentWork();
    // Without this the static operations would go on using a deleted manager.
    if (s_shared == this)
        s_shared = nullptr;
}

// ---- Class operations ----

KWYoutubeDownloadManager *KWYoutubeDownloadManager::sharedManager()
{
    return s_shared;
}

bool KWYoutubeDownloadManager::addYoutubeDownloadJob(const std::shared_ptr<KWYoutubeNode> &job,
                                                     const QString &outputDir)
{
    if (!s_shared)
        s_shared = new KWYoutubeDownloadManager();   // lives until the program ends
    return s_shared->addJob(job, outputDir);
}

int KWYoutubeDownloadManager::addYoutubeDownloadJobs(const QList<std::shared_ptr<KWYoutubeNode>> &jobs,
                                                     const QString &outputDir)
{
    int queued = 0;
    for (const auto &job : jobs)
        queued += addYoutubeDownloadJob(job, outputDir) ? 1 : 0;
    return queued;
}

bool KWYoutubeDownloadManager::isYoutubeDownloaderDownloading()
{
    return s_shared && s_shared->isDownloading();
}

void KWYoutubeDownloadManager::cancelAll()
{
    if (s_shared)
        s_shared->stopAllDownload();
}

void KWYoutubeDownloadManager::cancelYoutubeDownloadJob(const std::shared_ptr<KWYoutubeNode> &job)
{
    // Without a manager nothing can be queued or running, so setting the state is all there is to
    // do.
    if (s_shared)
        s_shared->stopDownload(job);
    else if (job)
        job->setState(KWYoutubeNodeStateSkipped);
}

bool KWYoutubeDownloadManager::prepareOutputDir(const QString &dir)
{
    // mkpath also succeeds for a folder that already exists, so write permission needs the
    // separate test below.
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return false;
    const QFileInfo info(dir);
    return info.isDir() && info.isWritable();
}

// ---- Queue ----

bool KWYoutubeDownloadManager::addJob(const std::shared_ptr<KWYoutubeNode> &job, const QString &outputDir)
{
    // A queued job stays in state 0 until its first request is prepared, so the state alone would
    // let it in twice; contains compares the pointers and catches that.
    if (!job || job->state() != KWYoutubeNodeStateIdle || m_jobs.contains(job))
        return false;
    m_outputDir = outputDir;
    // Appended before startNextJob, which takes its job from the list. The result is true even
    // when that job fails at once in the checks there.
    m_jobs.append(job);
    if (!m_isDownloading) {
        m_isDownloading = true;
        startNextJob();
    }
    return true;
}

void KWYoutubeDownloadManager::stopDownload(const std::shared_ptr<KWYoutubeNode> &job)
{
    if (!job)
        return;
    if (job == m_current) {
        // The work is stopped before m_current is cleared, because the handlers of the request and
        // the merge use m_current.
        cancelCurrentWork();
        m_jobs.removeAll(job);
        m_current.reset();
        job->setState(KWYoutubeNodeStateSkipped);
        downloadNext();
        return;
    }
    if (m_jobs.removeAll(job) > 0)
        job->setState(KWYoutubeNodeStateSkipped);
}

void KWYoutubeDownloadManager::stopAllDownload()
{
    // Both values are taken before the reset: the list so the jobs can still be set back to 0
    // after it is emptied, the flag so the end is announced only if a run was in progress.
    const bool wasDownloading = m_isDownloading;
    const auto jobs = m_jobs;
    m_jobs.clear();
    cancelCurrentWork();
    m_current.reset();
    m_nextTimer->stop();
    for (const auto &job : jobs)
        job->setState(KWYoutubeNodeStateIdle);
    m_isDownloading = false;
    if (wasDownloading)
        KWNotificationCenter::defaultCenter().post(kKWNotificationFinishedDownloadProcess);
}

// ---- One job ----

void KWYoutubeDownloadManager::startNextJob()
{
    // A job in progress is left alone; a further call does nothing.
    if (m_current)
        return;
    // The list can be empty here when the waiting jobs were skipped during the delay, since
    // stopDownload leaves the timer running. downloadNext then ends the run.
    if (m_jobs.isEmpty()) {
        downloadNext();
        return;
    }
    // Set before the checks below, because failCurrent works on m_current.
    m_current = m_jobs.first();
    m_part = 0;
    m_current->setDownloadSize(0);
    const auto segment = m_current->selectedSgmt();
    if (!segment || segment->videoURLs().isEmpty()) {
        failCurrent(QStringLiteral("no stream address to download"));
        return;
    }
    if (!prepareOutputDir(m_outputDir)) {
        failCurrent(QStringLiteral("the download folder %1 cannot be created or written").arg(m_outputDir));
        return;
    }
    if (!KWIsDownloadContainerAllowed(segment->containerFormat().toLower())) {
        failCurrent(QStringLiteral("the container \"%1\" is not one the download can be saved in")
                        .arg(segment->containerFormat()));
        return;
    }
    startVideoPart();
}

void KWYoutubeDownloadManager::prepare(KWHTTPRequest *request)
{
    request->setAllowResume(true);
    request->setStallTimeoutMs(m_stallTimeoutMs);
    QDir().mkpath(m_tempDownloadDir);
    // A resumed transfer counts the bytes it continues from, so the counter and the bar show
    // the whole file from the first answer on.
    m_seededBytes = 0;
    connect(request, &KWHTTPRequest::started, this, [this, request] {
        if (!m_current)
            return;
        // Replaces the offset counted earlier for this transfer with the new one. With 5000 bytes
        // from a finished part and a resume at 200 the count becomes 5200; if the signal came
        // again with offset 0, it would return to 5000.
        m_current->setDownloadSize(m_current->downloadSize() + request->resumedFrom() - m_seededBytes);
        m_seededBytes = request->resumedFrom();
    });
    connect(request, &KWHTTPRequest::receivedBytes, this, [this](qint64 count) {
        if (m_current)
            m_current->setDownloadSize(m_current->downloadSize() + count);
    });
    connect(request, &KWHTTPRequest::failed, this, [this, request] {
        // Both values go in with one arg call, so a "%2F" in the address is not taken for the
        // second placeholder.
        failCurrent(QStringLiteral("%1: %2").arg(request->url(), request->errorString()));
    });
}

void KWYoutubeDownloadManager::startVideoPart()
{
    auto *request = new KWYoutubeDownloader(m_current, m_part, this);
    // Also stores the output and stream paths in the job, which videoFinished and startMerge read
    // later.
    request->setOutPutDir(m_outputDir);
    request->setTempFileDownloadDir(m_tempDownloadDir);
    prepare(request);
    // Connected after the handler in prepare, so the byte count is already corrected when the
    // state changes to downloading.
    connect(request, &KWHTTPRequest::started, this, [this] {
        if (m_current)
            m_current->setState(KWYoutubeNodeStateDownloading);
    });
    connect(request, &KWHTTPRequest::finished, this, [this] { videoFinished(); });
    m_current->setState(KWYoutubeNodeStateWaiting);
    KWApplyDownloadRequestSettings(*request);
    // Stored before start, so that a handler or a cancel finds the request from the first moment
    // on.
    m_request = request;
    request->start();
}

void KWYoutubeDownloadManager::videoFinished()
{
    // Deleted later, not here, because this runs inside the request's own finished signal.
    if (m_request)
        m_request->deleteLater();
    m_request = nullptr;
    m_current->setState(KWYoutubeNodeStateDownloading);
    if (!m_current->youtubeLink()->biggestSizeOfAudioStream().isEmpty()) {
        startAudio();
        return;
    }
    const QString output = m_current->outputFile();
    // The move does not overwrite: if something has taken the output path in the meantime, the job
    // fails.
    if (!KWMoveFileNoReplace(m_current->tempVideoFile(), output)) {
        failCurrent(QStringLiteral("the video stream cannot be moved to %1").arg(output));
        return;
    }
    partDone(output);
}

void KWYoutubeDownloadManager::startAudio()
{
    auto *request = ZQYoutubeAudioDownloader::downloaderWithNode(m_current, this);
    // The folder comes from the output path already chosen for this part, so the audio lands
    // beside it even if addJob has replaced m_outputDir since.
    request->setOutPutDir(QFileInfo(m_current->outputFile()).absolutePath());
    request->setTempFileDownloadDir(m_tempDownloadDir);
    prepare(request);
    connect(request, &KWHTTPRequest::finished, this, [this] {
        if (m_request)
            m_request->deleteLater();
        m_request = nullptr;
        // The job stays downloading until the merge has made its file.
        startMerge();
    });
    KWApplyDownloadRequestSettings(*request);
    m_request = request;
    request->start();
}

void KWYoutubeDownloadManager::startMerge()
{
    auto *merge = new ZQStreamMergeOperation(this);
    merge->setVideoStreamFile(m_current->tempVideoFile());
    merge->setAudioStreamFile(m_current->tempAudioFile());
    merge->setDestFile(m_current->outputFile());
    connect(merge, &ZQStreamMergeOperation::finished, this, [this, merge](bool succeeded) {
        // Deletion waits for the event loop, so destFile can still be read below. Clearing m_merge
        // first keeps failCurrent from cancelling a merge that has already ended.
        merge->deleteLater();
        m_merge = nullptr;
        if (!succeeded) {
            failCurrent(QStringLiteral("the merge into %1 failed").arg(merge->destFile()));
            return;
        }
        partDone(merge->destFile());
    });
    m_merge = merge;
    merge->start();
}

void KWYoutubeDownloadManager::partDone(const QString &file)
{
    // From here m_part counts the finished parts and is also the index of the next address. With
    // two addresses it becomes 1, which is below 2, so another part follows; then 2, and the job
    // ends.
    ++m_part;
    const auto segment = m_current->selectedSgmt();
    const bool more = segment && m_part < segment->videoURLCount();
    if (!more) {
        // The count first: a finished row keeps the state's text. A size the server never told
        // (0) leaves the bytes received.
        if (segment && segment->videoSize() > 0)
            m_current->setDownloadSize(qint64(segment->videoSize()));
        m_current->setState(KWYoutubeNodeStateFinished);
    }
    KWNotificationCenter::defaultCenter().post(kKWNotificationAYoutubeDownloadFinished, file);
    if (more)
        startVideoPart();
    else
        endJob();
}

void KWYoutubeDownloadManager::failCurrent(const QString &reason)
{
    // Needs a current job. The work is cancelled before the state changes, so no further signal of
    // the failed request or merge reaches the manager.
    KWLog("Download of \"%@\" failed: %@", m_current->youtubeLink() ? m_current->youtubeLink()->title() : QString(),
          reason);
    cancelCurrentWork();
    m_current->setState(KWYoutubeNodeStateFailed);
    endJob();
}

void KWYoutubeDownloadManager::endJob()
{
    // Removed while m_current still names the job; after the reset there would be nothing to
    // search for.
    m_jobs.removeAll(m_current);
    m_current.reset();
    downloadNext();
}

void KWYoutubeDownloadManager::downloadNext()
{
    if (!m_jobs.isEmpty()) {
        m_nextTimer->start();
        return;
    }
    // Keeps the end of a run from being announced twice.
    if (!m_isDownloading)
        return;
    m_isDownloading = false;
    KWNotificationCenter::defaultCenter().post(kKWNotificationFinishedDownloadProcess);
}

void KWYoutubeDownloadManager::cancelCurrentWork()
{
    if (m_request) {
        // Disconnected before cancel, so that nothing emitted while cancelling is taken for a
        // failure or a finished part.
        m_request->disconnect(this);
        m_request->cancel();
        // This can run inside the request's own failed signal, so the object must outlive the
        // call.
        m_request->deleteLater();
    }
    m_request = nullptr;
    if (m_merge) {
        m_merge->disconnect(this);
        m_merge->cancel();
        m_merge->deleteLater();
    }
    m_merge = nullptr;
}
