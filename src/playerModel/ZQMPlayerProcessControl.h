#pragma once
// The main window's preview player: runs the player program (Contents/bin/ZARoruve) once per
// playback on a worker thread of its own, sends it slave commands, reads its status lines and
// shows its frames in the preview view, in the window or full screen.
//
// - The worker thread lives as long as the player: the program dies with that thread
//   (PR_SET_PDEATHSIG follows the spawning thread).
// - Every run is registered with the player registry, so a Stop of everything or the quit ends
//   it, and only it.
// - Everything reaches the main thread through queued calls tagged with the run they belong to
//   (status lines by their run, frame reports by the player process that sent them): reports
//   of an older run are dropped.

#include "playerModel/MPlayerVideoRenderer.h"
#include "playerModel/ZQMPlayerControl.h"
#include "playerModel/ZQMPlayerView.h"
#include "playerModel/ZQPlayerProcess.h"
#include "platform/KWPlayerProtocol.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QSizeF>

#include <QtCore/QList>
#include <memory>
#include <mutex>

class ZQMPlayerProcessControl : public QObject,
                                public ZQMPlayerControl,
                                public ZQMPlayerViewDelegate,
                                public MPlayerVideoRendererTarget {
    Q_OBJECT
public:
    explicit ZQMPlayerProcessControl(QObject *parent = nullptr);
    ~ZQMPlayerProcessControl() override;

    // ZQMPlayerControl
    bool isPlayerBegin() const override { return m_isBegined; }
    bool isPlayerStarted() const override { return m_isStarted; }
    bool isPlayerPuased() const override { return m_isPaused; }
    int playbackMode() const override { return m_isFullScreen ? kPlaybackModeFullScreen : kPlaybackModeWindow; }
    void startPlaybackWithNode(const std::shared_ptr<ZQBasicMediaNode> &item) override;
    void appendPlaybackItem(const std::shared_ptr<ZQBasicMediaNode> &item) override;
    void stopPlay() override;
    void pauseOrContinue() override;
    void setVideoDuration(double seconds) override { m_duration = seconds; }
    double videoDuration() const override { return m_duration; }
    double currentTime() const override { return m_currentPlaybackTime; }
    void seekToDuration(double seconds) override;
    double currentMPlayerVolume() const override { return m_volumes; }
    void setVideoVolume(double volume) override;
    void playbackVideoInFullScreenMode() override;
    void exitFullScreenMode() override;
    void playbackTimerStep(double seconds) override;
    void getSnapshotAtCurrentTime() override;
    QString snapshotSavePath() const override;
    QWidget *playbackView() const override { return m_playbackView; }
    void adjust(const QRect &frame) override;

    // 0 no playback, 1 playing, 2 paused.
    int status() const { return !m_isBegined ? 0 : (m_isPaused ? 2 : 1); }
    void skipSeconds(double seconds);
    void setMute(bool mute);
    bool isMute() const { return m_isMute; }
    void louderSpeaker();
    void lowerSpeaker();
    void setVideoAspect(const QSizeF &aspect) { m_videoAspect = aspect; }
    // Launches the player with the main preview's vector after the item's arguments; a DVD title
    // is read with the title reader ("dvd://N" for "dvdnav://N").
    void startPlaybackWithParams(const QStringList &itemArguments);
    void sendToMplayersInput(const QByteArray &command);
    void adjustResolution(bool useVideoFrame);
    ZQMPlayerOpenGLView *openGLView() const { return m_openGLView; }
    MPlayerVideoRenderer *renderer() const { return m_render.get(); }
    QSizeF displaySize() const { return QSizeF(m_videoWidth, m_videoHeight); }
    QRect previousPlaybackRect() const { return m_previousPlaybackRect; }
    // The process id of the running player program (0 when none); for tests.
    qint64 playerPid() const;

    // ZQMPlayerViewDelegate
    double fullScreenModeRequestVideoDuration() override { return m_duration; }
    double fullScreenModeRequestVideoVolume() override { return m_volumes; }
    double fullScreenModeRequestVideoCurrentPlaybackTime() override { return m_currentPlaybackTime; }
    void fullScreenModeRequestPauseOrContinue(QWidget *) override { pauseOrContinue(); }
    void fullScreenModeRequestSeekToDuration(QWidget *, double seconds) override { seekToDuration(seconds); }
    void fullScreenModeRequestLouderVolume(QWidget *) override { louderSpeaker(); }
    void fullScreenModeRequestLowerVolume(QWidget *) override { lowerSpeaker(); }
    void fullScreenModeRequestSetVolumeTo(QWidget *, float volume) override { setVideoVolume(volume); }
    void fullScreenModeRequestExite(QWidget *) override { exitFullScreenMode(); }
    void fullScreenModeWillShowControlBar() override;
    void fullScreenModeDidHiddenControlBar() override;

    // MPlayerVideoRendererTarget (renderer thread)
    void mplayerWillStart(MPlayerVideoRenderer *renderer) override;
    void mplayerDidEnded(MPlayerVideoRenderer *renderer) override;

private:
    void handleRecord(const KWPlayerLine &record);
    void mplayerTerminated(const std::shared_ptr<ZQPlayerProcess> &run);
    void mplayerDidEndedOnMain();
    bool isCurrentPlayer(int64_t peer) const;
    void stopedAndClean();
    void detectVolumesAndSet();
    void checkPlaybackQueueStatus();
    void post(const QString &name);
    void postDidEndWhenIdle();
    void fitPicture();
    QRect screenFrame() const;

    std::unique_ptr<MPlayerVideoRenderer> m_render;
    std::shared_ptr<ZQPlayerProcess> m_run;
    QList<std::shared_ptr<ZQBasicMediaNode>> m_playbackQueue;
    std::mutex m_queueMutex;
    QPointer<ZQMPlayerView> m_playbackView;
    QPointer<ZQMPlayerOpenGLView> m_openGLView;
    QPointer<QWidget> m_fullScreenWindow;
    QPointer<QWidget> m_windowParent;
    std::shared_ptr<ZQBasicMediaNode> m_currentPBNode;

    bool m_isPaused = false;
    bool m_isStarted = false;
    bool m_isBegined = false;
    bool m_isFullScreen = false;
    bool m_isMute = false;
    double m_volumes = 100;
    double m_duration = 0;
    double m_currentPlaybackTime = 0;   // from the stream's start
    double m_streamStart = 0;           // the playing source's first time stamp, as reported
    QRectF m_videoFrame;
    QRectF m_playPortFrame;
    double m_videoWidth = -1;
    double m_videoHeight = -1;
    QSizeF m_videoAspect{-1, -1};
    QRect m_previousPlaybackRect;
    bool m_didEndPending = false;
};
