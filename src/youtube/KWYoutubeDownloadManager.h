#pragma once
// Runs the download jobs of the online-video window one at a time, on the GUI thread.
//
// For a job: each stream address of the selected segment in order (Clip, Clip2, ...); after
// each part, when the link has a separate audio stream, that audio and then the merge into the
// part's output file; otherwise the video stream is moved to the output file. The next job
// starts 0.1 s after a job ends. Progress is the job's observable state and byte count; finished
// files and the end of a run are notifications (KWNotificationAYoutubeDownloadFinished with the
// file's path, KWNotificationFinishedDownloadProcess).
//
// Job states: 0 -> 1 (request prepared) -> 2 (answering, then the audio and the merge) -> 3
// (after the last part's file exists); a failure that is not the user's cancel -> 4; Skip -> 5;
// Stop All -> 0. Only jobs in state 0 are accepted. A resumed transfer counts from the bytes it
// continues.

#include "youtube/KWYoutubeNode.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>

class KWHTTPRequest;
class QTimer;
class ZQStreamMergeOperation;

class KWYoutubeDownloadManager : public QObject {
    Q_OBJECT
public:
    explicit KWYoutubeDownloadManager(QObject *parent = nullptr);
    ~KWYoutubeDownloadManager() override;

    // The shared manager of the window; null until the first job is added through the class
    // operations below.
    static KWYoutubeDownloadManager *sharedManager();

    static bool addYoutubeDownloadJob(const std::shared_ptr<KWYoutubeNode> &job, const QString &outputDir);
    static int addYoutubeDownloadJobs(const QList<std::shared_ptr<KWYoutubeNode>> &jobs, const QString &outputDir);
    static bool isYoutubeDownloaderDownloading();
    static void cancelAll();
    static void cancelYoutubeDownloadJob(const std::shared_ptr<KWYoutubeNode> &job);
    // Makes the folder when it is missing; true when it is a folder we can write in. Checked
    // when a job starts (a job whose folder fails fails before it downloads anything).
    static bool prepareOutputDir(const QString &dir);

    // Queues a job in state 0 (not already queued) with the folder for its files, and starts
    // the run when none is in progress. False when refused.
    bool addJob(const std::shared_ptr<KWYoutubeNode> &job, const QString &outputDir);
    // Skip: the current job's transfer, audio download or merge ends; its state becomes 5. A
    // waiting job only becomes 5 and leaves the list.
    void stopDownload(const std::shared_ptr<KWYoutubeNode> &job);
    // Every queued job back to 0, the current work ends, the run ends.
    void stopAllDownload();

    bool isDownloading() const { return m_isDownloading; }
    QString outputDir() const { return m_outputDir; }
    void setOutputDir(const QString &dir) { m_outputDir = dir; }
    // The jobs waiting or running, in order.
    QList<std::shared_ptr<KWYoutubeNode>> downloadJobs() const { return m_jobs; }
    std::shared_ptr<KWYoutubeNode> currentJob() const { return m_current; }

    // Where partial files grow; "Downloads" in the home folder unless set.
    QString tempDownloadDir() const { return m_tempDownloadDir; }
    void setTempDownloadDir(const QString &dir) { m_tempDownloadDir = dir; }
    // A transfer that receives nothing this long fails the job.
    void setStallTimeoutMs(int ms) { m_stallTimeoutMs = ms; }

private:
    void startNextJob();
    void startVideoPart();
    void startAudio();
    void startMerge();
    void prepare(KWHTTPRequest *request);
    void videoFinished();
    // The part's file exists: announces it, then the next part or the job's end.
    void partDone(const QString &file);
    void failCurrent(const QString &reason);
    void endJob();
    void downloadNext();
    void cancelCurrentWork();

    QList<std::shared_ptr<KWYoutubeNode>> m_jobs;
    std::shared_ptr<KWYoutubeNode> m_current;
    QPointer<KWHTTPRequest> m_request;
    QPointer<ZQStreamMergeOperation> m_merge;
    QTimer *m_nextTimer = nullptr;
    QString m_outputDir;
    QString m_tempDownloadDir;
    int m_part = 0;
    // The resumed offset already added to the job's count for the current transfer.
    qint64 m_seededBytes = 0;
    int m_stallTimeoutMs;
    bool m_isDownloading = false;
};
