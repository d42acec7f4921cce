#pragma once
// Merges a job's video stream and audio stream into its output file with ffmpeg (the video
// copied; the audio copied, or re-encoded to Opus for a WebM output, which cannot hold AAC), on a
// worker thread. Success: both streams are removed, "Youtube_StreamMergeDoneNotification" is
// posted and finished(true) follows. Failure (a missing stream, a non-zero exit, an output
// without both a video and an audio stream) and cancel: the output is removed, the streams stay.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

class ZQStreamMergeOperation : public QObject {
    Q_OBJECT
public:
    explicit ZQStreamMergeOperation(QObject *parent = nullptr);
    // Stops a merge still running (without waiting for it).
    ~ZQStreamMergeOperation() override;

    QString videoStreamFile() const { return m_videoStreamFile; }
    void setVideoStreamFile(const QString &v) { m_videoStreamFile = v; }
    QString audioStreamFile() const { return m_audioStreamFile; }
    void setAudioStreamFile(const QString &v) { m_audioStreamFile = v; }
    QString destFile() const { return m_destFile; }
    void setDestFile(const QString &v) { m_destFile = v; }

    // The ffmpeg vector before translation: the engine's ten arguments plus the stream maps.
    static QList<QByteArray> mergeArguments(const QString &video, const QString &audio, const QString &dest);

    void start();
    // No signal follows.
    void cancel();

Q_SIGNALS:
    void finished(bool succeeded);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    QString m_videoStreamFile;
    QString m_audioStreamFile;
    QString m_destFile;
};
