#pragma once
// The preview of the online-video window: plays a job's video straight from its stream address
// with the player program (Contents/bin/ZARoruve), with a network cache sized for the video, and
// shows its frames in the video view; the logo view stands in for the video while nothing plays.
// It also holds the window's buttons, given their highlight images at set-up.
//
// - Only http and https addresses are played.
// - The player program ignores the turn in a clip's header: before it is launched, the stream's
//   header is read on a worker thread (KWStreamTurn.h), and a clip stored on its side or upside
//   down is played through the turn filter, upright. Until then the preview waits as it does for
//   the cache; Stop or another start in that time drops the launch.
// - The picture is shown, and its snapshots saved, in its shown shape: a frame of pixels that are
//   not square (the header's sample aspect) is widened or narrowed, keeping its height.
// - The player runs on a worker thread of its own and is registered with the player registry
//   (ZQPlayerProcess); its output and its end come back to the main thread, those of a player
//   that was replaced are dropped.
// - A player that is replaced, or outlives the control (the window closed), is ended off the
//   main thread (ZQPlayerProcess::retire): the window never waits for a player to end.
// - A frame receiver (MPlayerVideoRenderer) is made at the first playback under a fresh name
//   and kept until the player ends or is replaced.
// - The delegate hears when playback starts, pauses, continues, waits for the cache, has it
//   again, and ends.

#include "playerModel/MPlayerVideoRenderer.h"
#include "platform/KWStreamTurn.h"
#include "youtube/KWOnlinePreviewState.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <atomic>
#include <memory>

class KWButton;
class KWYoutubeImageView;
class QTimer;
class QWidget;
class ZQButton;
class ZQOVPlayerControl;
class ZQPlayerProcess;

class ZQOVPlayerControlDelegate {
public:
    virtual ~ZQOVPlayerControlDelegate() = default;
    virtual void playbackDidStarted(ZQOVPlayerControl *) {}
    virtual void playbackDidEnded(ZQOVPlayerControl *) {}
    virtual void playbackDidPaused(ZQOVPlayerControl *) {}
    virtual void playbackDidContinued(ZQOVPlayerControl *) {}
    virtual void playbackCacheUnavilabled(ZQOVPlayerControl *) {}
    virtual void playbackCacheAvilabled(ZQOVPlayerControl *) {}
};

class ZQOVPlayerControl : public QObject, public MPlayerVideoRendererTarget {
    Q_OBJECT
public:
    // The video view and the logo view are made as children of the preview area.
    explicit ZQOVPlayerControl(QWidget *previewArea, QObject *parent = nullptr);
    ~ZQOVPlayerControl() override;

    // 2 waiting for the cache, 1 playing, 3 paused, 0 no player.
    int status() const { return m_state.status(); }
    ZQMPlayerOpenGLView *openglView() const { return m_openGLView; }
    KWYoutubeImageView *logo() const { return m_companyLogo; }

    // Used by the next start, and by the loaded mark.
    void setCacheBufferSizeInMB(float mib) { m_state.setCacheBufferSizeInMB(mib); }
    void setVideoSizeInMB(float mib) { m_state.setVideoSizeInMB(mib); }
    double duration() const { return m_state.duration(); }
    double currentPlaybackTime() const { return m_state.currentPlaybackTime(); }
    double currentLeftTime() const { return m_state.currentLeftTime(); }
    double currentPlaybackPercent() const { return m_state.currentPlaybackPercent(); }
    double currentLoadingPercent() const { return m_state.currentLoadingPercent(); }
    const KWOnlinePreviewState &state() const { return m_state; }

    // Plays the address (a running player is ended first). False, with nothing started, for an
    // address that is not http or https.
    bool playOnlineVideoWidthAddress(const QString &address);

    // Commands, dropped while no player runs.
    void sendToMplayersInput(const QByteArray &command);
    // Volume and seek: sent with "pausing_keep_force" while paused, so they do not
    // resume playback behind the window's back.
    void sendKeepingPause(const QByteArray &command);
    void setPlayerVolume(float volume);
    float volume() const { return m_volumes; }
    void seekToDuration(double seconds);
    void seekToDurationInPercent(double percent);
    void skipSeconds(double seconds);
    void pauseOrContinue();
    // Asks the player to quit; one that has not ended 2 s later is terminated.
    void stopPlay();
    void forceRedraw();
    // Saves the picture shown into the Pictures folder (KWPlayerSnapshot.h); the folder given is
    // not used.
    void saveSnapshotToDirectory(const QString &folder);
    // The player's working folder: where snapshots go.
    static QString snapshotDirectory();

    ZQOVPlayerControlDelegate *delegate() const { return m_delegate; }
    void setDelegate(ZQOVPlayerControlDelegate *delegate) { m_delegate = delegate; }

    // The process id of the running player program (0 when none); for tests.
    qint64 playerPid() const;
    MPlayerVideoRenderer *renderer() const { return m_render.get(); }

    // The window's buttons.
    QPointer<KWButton> addNewPageLink, clearAllFinishNode, clearAllNode, downloaderSetting, updateDownloader,
        openTargetFolder, getSnapshot;
    QPointer<ZQButton> startDownloadButton;
    // Gives the buttons their highlight images (once).
    void makeInit();

    // MPlayerVideoRendererTarget (renderer thread).
    void mplayerDidStart(MPlayerVideoRenderer *renderer) override;

private:
    void startPlaybackWithParams(const QStringList &params);
    void readOutputC(const QByteArray &chunk);
    // Launches the player once the stream's turn and pixel shape are known.
    void launchPlayer(const QStringList &params, const KWStreamShape &shape);
    // Drops a launch still waiting for the stream's turn; true when there was one.
    bool cancelPendingLaunch();
    void mplayerTerminated(const std::shared_ptr<ZQPlayerProcess> &run);
    // The player ended, or a launch was dropped: the preview is idle again.
    void playbackEnded();
    // The size an upright frame of the running player is shown at.
    QSize shownSize(const QSize &frame) const;
    void fitPicture(const QSize &shown);

    ZQMPlayerOpenGLView *m_openGLView = nullptr;
    KWYoutubeImageView *m_companyLogo = nullptr;
    std::unique_ptr<MPlayerVideoRenderer> m_render;
    // Which receiver m_render is: a report of one that has gone is dropped.
    std::atomic<int> m_renderSerial{0};
    QString m_bufferName;
    std::shared_ptr<ZQPlayerProcess> m_run;
    // The flag of the launch waiting for its stream's turn (none: null); raised to drop it.
    std::shared_ptr<std::atomic<bool>> m_pendingLaunch;
    // Counts the starts: what was queued for an earlier one is dropped.
    int m_startSerial = 0;
    QTimer *m_stopGuard = nullptr;
    ZQOVPlayerControlDelegate *m_delegate = nullptr;
    KWOnlinePreviewState m_state;
    float m_volumes = 0;
    // The running player's upright pixel: its width over its height.
    double m_pixelAspect = 1;
    bool m_isMakeInit = false;
};
