#pragma once
// The editor's preview player: plays the item under edit scaled to the preview size, from the
// trim start, looping, at half volume, and shows every frame in two views: unchanged in
// originalView and with the edits in effectView.
//
// ZQViewMPlayerRender receives the frames (the frame transport of the main preview) and hands
// each on as an image that owns its pixels.

#include "platform/KWFrameReceiver.h"
#include "playerModel/ZQPlayerProcess.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtCore/QSizeF>
#include <QtCore/QTimer>
#include <QtGui/QTransform>

#include <atomic>
#include <memory>
#include <mutex>

class ZQBasicMediaNode;
class ZQEditMovieView;
class ZQViewMPlayerRender;

// The receiver's client; called on the receiver's thread.
class ZQViewMPlayerRenderDelegate {
public:
    virtual ~ZQViewMPlayerRenderDelegate() = default;
    virtual void videoWillStart(ZQViewMPlayerRender *render, int width, int height) = 0;
    virtual void videoWillStop(ZQViewMPlayerRender *render) = 0;
    virtual void videoNeedDisplay(const QImage &frame) = 0;
};

class ZQViewMPlayerRender {
public:
    explicit ZQViewMPlayerRender(const QString &connectionName, ZQViewMPlayerRenderDelegate *target);
    ~ZQViewMPlayerRender();
    QString connectionName() const { return m_receiver->name(); }
    void setPixFormat(uint32_t format) { m_receiver->setPixelFormat(format); }
    uint32_t pixFormat() const { return m_receiver->pixelFormat(); }
    // Ends the receiver; no call reaches the target after it returns.
    void terminateConnection();

private:
    std::atomic<ZQViewMPlayerRenderDelegate *> m_target;
    std::unique_ptr<KWFrameReceiver> m_receiver;
};

// What the editor hears of the preview (main thread).
class ZQViewRenderControlReports {
public:
    virtual ~ZQViewRenderControlReports() = default;
    virtual void videoWillStartAction(class ZQViewRenderControl *) {}
    virtual void videoStarted() {}
    virtual void videoPaused() {}
    virtual void videoContinus() {}
    virtual void videoStopped() {}
    // A seek has taken effect: the playing time is where it landed.
    virtual void videoSeekLanded() {}
};

class ZQViewRenderControl : public QObject, public ZQViewMPlayerRenderDelegate {
    Q_OBJECT
public:
    explicit ZQViewRenderControl(QObject *parent = nullptr);
    ~ZQViewRenderControl() override;

    void setVideoControl(ZQViewRenderControlReports *reports) { m_videoControl = reports; }
    void setViews(ZQEditMovieView *original, ZQEditMovieView *effect);
    ZQEditMovieView *originalView() const { return m_originalView; }
    ZQEditMovieView *effectView() const { return m_effectView; }

    void setScaleVideoSize(const QSizeF &size) { m_scaleSize = size; }
    void setScaleVideoSizeFactor(float factor) { m_scaleSizeFactor = factor; }
    // The picture's display aspect (a DVD title's 16:9 or 4:3 for its stored frame); (-1, -1)
    // shows the frame's own shape. Frames are shown at the source's display size over the factor.
    void setDisplayAspect(const QSizeF &aspect) { m_displayAspect = aspect; }
    // The item's pixel format, and whether its frame is stored on its side (its reported sides
    // are then taken the other way round).
    void auto_detect_video_format_with_node(const std::shared_ptr<ZQBasicMediaNode> &item);
    void playVideoWidthParams(const QStringList &itemArguments) { startPlaybackWithParams(itemArguments); }

    void setLimitedLeftTime(float seconds) { m_leftLimitedTime = seconds; }
    void setLimitedRightTime(float seconds) { m_rightLimitedTime = seconds; }
    void setPercentageLimitedLeftTimeLimitedRight(float left, float right);
    float leftLimitedTime() const { return m_leftLimitedTime; }

    int status() const;
    bool isPaused() const { return m_isPaused; }
    void setDuration(float seconds) { m_duration = seconds; }
    float duration() const { return m_duration; }
    float currentPlaybackTime() const { return m_currentPlaybackTime; }
    float currentLeftTime() const { return m_duration - m_currentPlaybackTime; }
    // Conversions answer 0 while the duration is 0.
    float currentPlaybackPercent() const;
    float convertTimeToPercent(float seconds) const;
    float convertPercentToTime(float fraction) const { return m_duration * fraction; }

    void setPlayerVolume(float volume);
    float playerVolume() const { return m_volumes; }
    void seekToDuration(double seconds);
    void seekToDurationInPercent(float percent);
    void skipSeconds(double seconds);
    void skipDefaultSeconds() { skipSeconds(5); }
    void pauseOrContinue();
    void stopPlay();
    // Both views show no picture (black) until the next player's first frame.
    void clearViews();
    // Saves the picture shown, unedited, at the source's shown size (KWPlayerSnapshot.h) into the
    // player's working folder, whatever folder is given.
    void saveSnapshotToDirectory(const QString &ignored);
    // The home folder's Pictures.
    static QString playerWorkingDirectory();

    int videoWidth() const { return m_videoWidth; }
    int videoHeight() const { return m_videoHeight; }
    int originalVideoWidth() const { return m_originalWidth; }
    int originalVideoHeight() const { return m_originalHeight; }
    bool needApplyTransform() const { return m_needApplyTransform; }
    QTransform transform() const { return m_transform; }
    QString rendererName() const;
    qint64 playerPid() const { return m_process ? m_process->pid() : 0; }
    // The launch vector of the next start (the item's arguments first).
    QStringList launchArguments(const QStringList &itemArguments) const;

    void startPlaybackWithParams(const QStringList &itemArguments);
    void sendToMplayersInput(const QByteArray &command);

    // ZQViewMPlayerRenderDelegate (receiver thread)
    void videoWillStart(ZQViewMPlayerRender *render, int width, int height) override;
    void videoWillStop(ZQViewMPlayerRender *render) override;
    void videoNeedDisplay(const QImage &frame) override;

    // The frame size is known (main thread); public for tests of the size rules.
    void frameSizeKnown(int width, int height);

private:
    void launch(const QStringList &itemArguments);
    void handleRecord(const KWPlayerLine &record);
    void mplayerTerminated(const std::shared_ptr<ZQPlayerProcess> &process);
    // The first frame's size, taken once the player has reported the source's size.
    void frameArrived(int width, int height);
    void takePendingFrameSize();

    ZQViewRenderControlReports *m_videoControl = nullptr;
    std::unique_ptr<ZQViewMPlayerRender> m_videoEditRender;
    std::shared_ptr<ZQPlayerProcess> m_process;
    // A relaunch while a player runs: the old one is asked to end, the new one starts at its end
    // (or after a bounded wait that kills it).
    std::shared_ptr<ZQPlayerProcess> m_ending;
    QStringList m_pendingArguments;
    bool m_hasPending = false;
    QTimer m_endingBound;
    QPointer<ZQEditMovieView> m_originalView;
    QPointer<ZQEditMovieView> m_effectView;

    bool m_isStarted = false;
    bool m_isPaused = false;
    bool m_isWaitingCache = false;
    float m_currentPlaybackTime = 0;   // from the stream's start
    double m_streamStart = 0;          // the playing source's first time stamp, as reported
    float m_duration = 0;
    float m_volumes = 50;
    int m_videoHeight = 0, m_originalHeight = 0, m_videoWidth = 0, m_originalWidth = 0;
    bool m_needApplyTransform = false;
    QTransform m_transform;
    float m_leftLimitedTime = 0;
    float m_rightLimitedTime = 3600000;
    QSizeF m_scaleSize;
    float m_scaleSizeFactor = 1;
    QSizeF m_displayAspect{-1, -1};
    // The played item's frame is stored on its side (the player turns it upright).
    bool m_sourceStoredOnItsSide = false;
    std::mutex m_frameMutex;
    QImage m_latestFrame;
    std::atomic<bool> m_framePending{false};
    // Frames are shown from a player's start (its frame size known) to its stop: a stopped
    // player's last frames, still on their way, never reach the views of the next opening.
    bool m_showsFrames = false;
    // The first frame can come through its pipe before the player's report of the source's size
    // has been read from its output (on a busy machine): its size waits for that report, for a
    // bounded time.
    QSize m_pendingFrameSize;
    QTimer m_sizeReportBound;
};
