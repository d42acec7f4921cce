#pragma once
// The preview player as the main window drives it: play an item, stop, pause or continue, seek,
// volume, full screen, snapshots, and the view the frames are shown in. The control posts its
// state changes on the GUI thread as the seven notifications below, with itself (a
// ZQMPlayerControl *) as the object.
//
// ZQNullMPlayerControl stands in while no player program is driven: it never begins playing,
// so it posts nothing and every operation is without effect.

#include <QtCore/QRect>
#include <QtCore/QString>

#include <memory>

class QWidget;
class ZQBasicMediaNode;

inline const QString kZQMPlayerControlPlaybackWillStart = QStringLiteral("ZQMPlayerControlPlaybackWillStart ~_~");
inline const QString kZQMPlayerControlPlaybackDidStart = QStringLiteral("ZQMPlayerControlPlaybackDidStart ~_~");
inline const QString kZQMPlayerControlPlaybackStatusChanged =
    QStringLiteral("ZQMPlayerControlPlaybackStatusChanged #_#");
inline const QString kZQMPlayerControlPlaybackDurationAvailable =
    QStringLiteral("ZQMPlayerControlPlaybackDurationAvailable >_<");
inline const QString kZQMPlayerControlDidVolumeChanged = QStringLiteral("ZQMPlayerControlDidVolumeChanged @_@");
inline const QString kZQMPlayerControlPlaybackDidEnd = QStringLiteral("ZQMPlayerControlPlaybackDidEnd ^_^");
inline const QString kZQMPlayerControlWillExitFullScreenMode =
    QStringLiteral("ZQMPlayerControlWillExitFullScreenMode =_=");

class ZQMPlayerControl {
public:
    // playbackMode(): the frames are shown in the main window's preview area or full screen.
    static constexpr int kPlaybackModeWindow = 0;
    static constexpr int kPlaybackModeFullScreen = 1;

    virtual ~ZQMPlayerControl() = default;

    // A player was started and has not ended yet.
    virtual bool isPlayerBegin() const = 0;
    // The player began showing frames (it may be paused since).
    virtual bool isPlayerStarted() const = 0;
    virtual bool isPlayerPuased() const = 0;
    virtual int playbackMode() const = 0;

    virtual void startPlaybackWithNode(const std::shared_ptr<ZQBasicMediaNode> &item) = 0;
    // Plays the item once the running player has ended.
    virtual void appendPlaybackItem(const std::shared_ptr<ZQBasicMediaNode> &item) = 0;
    virtual void stopPlay() = 0;
    virtual void pauseOrContinue() = 0;
    // The duration the position slider spans, for an item whose player reports none.
    virtual void setVideoDuration(double seconds) = 0;
    virtual double videoDuration() const = 0;
    virtual double currentTime() const = 0;
    virtual void seekToDuration(double seconds) = 0;
    virtual double currentMPlayerVolume() const = 0;
    virtual void setVideoVolume(double volume) = 0;
    virtual void playbackVideoInFullScreenMode() = 0;
    virtual void exitFullScreenMode() = 0;
    // The full-screen view's time display, once a second while playing full screen.
    virtual void playbackTimerStep(double seconds) = 0;
    // Saves the picture shown, upright at its shown size, into the snapshot folder; playback
    // goes on.
    virtual void getSnapshotAtCurrentTime() = 0;
    virtual QString snapshotSavePath() const = 0;

    // The view the frames are shown in (null when the player shows none); the main window lays
    // it over its preview area and gives it that area's rectangle in window coordinates.
    virtual QWidget *playbackView() const = 0;
    virtual void adjust(const QRect &frame) = 0;
};

class ZQNullMPlayerControl : public ZQMPlayerControl {
public:
    bool isPlayerBegin() const override { return false; }
    bool isPlayerStarted() const override { return false; }
    bool isPlayerPuased() const override { return false; }
    int playbackMode() const override { return kPlaybackModeWindow; }
    void startPlaybackWithNode(const std::shared_ptr<ZQBasicMediaNode> &) override {}
    void appendPlaybackItem(const std::shared_ptr<ZQBasicMediaNode> &) override {}
    void stopPlay() override {}
    void pauseOrContinue() override {}
    void setVideoDuration(double) override {}
    double videoDuration() const override { return 0; }
    double currentTime() const override { return 0; }
    void seekToDuration(double) override {}
    double currentMPlayerVolume() const override { return 0; }
    void setVideoVolume(double) override {}
    void playbackVideoInFullScreenMode() override {}
    void exitFullScreenMode() override {}
    void playbackTimerStep(double) override {}
    void getSnapshotAtCurrentTime() override {}
    QString snapshotSavePath() const override { return QString(); }
    QWidget *playbackView() const override { return nullptr; }
    void adjust(const QRect &) override {}
};
