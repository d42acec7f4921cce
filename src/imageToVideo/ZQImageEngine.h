#pragma once
// The driver that renders a photo slideshow into a movie for the conversion run. The run gives
// it the slideshow's job (seconds per photo, transitions, photos, music, frame size and rate),
// blocks in beginEncoding() until the rendering ends, polls its progress once a second from the
// GUI thread and may stop it from there.
//
// The rendering program is not part of this build yet: beginEncoding() logs that no movie can be
// rendered and leaves finiallyVideoPath() empty, so a slideshow in a run fails cleanly.

#include <QtCore/QList>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <mutex>

class ZQImageEngine {
public:
    ZQImageEngine() = default;
    ZQImageEngine(const ZQImageEngine &) = delete;
    ZQImageEngine &operator=(const ZQImageEngine &) = delete;

    void setShowDuration(float seconds);
    void setEffectList(const QList<int> &transitions);
    void setDataSource(const QStringList &photoPaths);
    void setAudioList(const QStringList &musicPaths);
    void setVideoFrameResolution(const QSizeF &size);
    void setFrameRate(float framesPerSecond);

    // Renders the job and returns when the rendering has ended (blocks the calling thread).
    void beginEncoding();
    // Any thread: ends a running rendering.
    void stopEncoding();

    // The rendered movie; empty when none was made.
    QString finiallyVideoPath() const;
    // Progress, read from any thread while the rendering runs.
    unsigned totalFrames() const { return m_totalFrames; }
    unsigned currentFrame() const { return m_currentFrame; }
    QString currentImagePath() const;

    // The job as given.
    float showDuration() const { return m_showDuration; }
    QList<int> effectList() const { return m_effectList; }
    QStringList dataSource() const { return m_dataSource; }
    QStringList audioList() const { return m_audioList; }
    QSizeF videoFrameResolution() const { return m_frameSize; }
    float frameRate() const { return m_frameRate; }

private:
    float m_showDuration = 0;
    QList<int> m_effectList;
    QStringList m_dataSource;
    QStringList m_audioList;
    QSizeF m_frameSize;
    float m_frameRate = 0;

    std::atomic<unsigned> m_totalFrames{0};
    std::atomic<unsigned> m_currentFrame{0};
    std::atomic<bool> m_stopped{false};
    mutable std::mutex m_mutex;
    QString m_currentImagePath;
    QString m_videoPath;
};
