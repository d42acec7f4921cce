#pragma once
// The online-video window, one of the tool windows that replace the main window with a flip. It
// holds the download list, the preview area, and the buttons to add page addresses, start or
// stop all downloads, clear finished or all jobs, set the download options, choose and open the
// download folder, and open the video site and the maker's home page. A check box decides
// whether the finished files go to the conversion task list when the window closes.
//
// Downloads run in the shared download manager; its notifications of a finished file and of the
// end of a run come back here. Closing posts ZQYoutubeWindowWillCloseNotification with the
// controller (as ZQAppPluginProtocol *) as object; the main window then asks
// fileListNeedToConvert() and may release the controller at once, so nothing here touches the
// controller after that post. The window itself is deleted later, never inside its own close.

#include "youtube/KWYoutubeParseController.h"
#include "mainwindow/ZQAppPluginProtocol.h"
#include "platform/KWNotificationCenter.h"
#include "youtube/ZQOVPlayerControl.h"
#include "youtube/ZQYoutubeView.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtGui/QImage>

#include <functional>
#include <memory>

class KWButton;
class KWUpdateViewController;
class KWYoutubeLinkNode;
class QCheckBox;
class QLabel;
class QMessageBox;
class ZQButton;
class ZQPreloadSlider;
class ZQSlider;
class ZQVideoDownloadOption;
class ZQYoutubeWindow;

// Defaults key of the video site's address (empty: its button is disabled). The maker's pages
// reuse the home page keys of the application delegate.
inline const QString kZQOnlineVideoSiteURLKey = QStringLiteral("ZQOnlineVideoSiteURL");

class ZQYoutubeControlller : public QObject,
                            public ZQAppPluginProtocol,
                            public ZQYoutubeViewDelegate,
                            public ZQOVPlayerControlDelegate {
    Q_OBJECT
public:
    static constexpr int kWindowWidth = 1000;
    static constexpr int kWindowHeight = 658;

    explicit ZQYoutubeControlller(QObject *parent = nullptr);
    ~ZQYoutubeControlller() override;

    // ZQAppPluginProtocol: with the add-to-list box on, the files finished since the window
    // opened, in order of completion (possibly none); with it off, none.
    QStringList fileListNeedToConvert() override;
    QWidget *toolWindow() const override;
    // The program quits: the downloads stop as by Stop All (a partial file stays for resuming)
    // and `ended` follows at once.
    void endForQuit(const std::function<void()> &ended) override;
    QWidget *window() const;

    QString destFolderPath() const { return m_destFolderPath; }
    void setDestFolderPath(const QString &path) { m_destFolderPath = path; }

    // Every job finished, or no job at all.
    bool isAllDownloadjobFinished() const;
    // Whether the window may close now; otherwise the quit warning opens (or, suppressed, it
    // closes at once).
    bool windowShouldClose();
    void alerUserDownloadNotFinished();
    void quitAlertDidEnd(bool ok, bool suppressAgain);

    // The analysed link the add-URL sheet hands over: a new job and its row; queued at once
    // while a run is in progress.
    void addDownloadJob(const std::shared_ptr<KWYoutubeLinkNode> &link, const QImage &cover);

    // Buttons.
    // Opens the add-URL sheet on the window; its accepted link becomes a job.
    void userWantAddNewURL();
    void userStartDownload();
    void userWantStopAll();
    void userWantCleanFinished();
    void userWantCleanAll();
    void removeDownloadJobAlertDidEnd(bool ok);
    void userWantOptionSetting();
    void OpenDestFolder();
    void browse2SelectDestFolder();
    void targetOpenPanelDidEnd(bool ok, const QString &folder);
    void onOpenYoutube();
    void onOpenHomePage();
    // The update check of the main window, as a sheet on this window.
    void onCheckNewVersion();
    void changeVideoVolume();

    // The preview.
    // Stops a running preview; otherwise plays the selected job's first address of its selected
    // stream, with the cache sized for the job's video.
    void playAndStopYTVideo();
    // Pause and continue; ignored while the preview waits for its cache.
    void pauseAndGoonYTVideo();
    // Seeks to the position slider's value, a percentage of the duration.
    void changeVideoDrution();
    void userWantGetSnapshot();
    void userWantOpenSnapshotDir();
    // Every second while playing: the times, the position and the loaded mark.
    void updateAndRefeshInfo();
    bool isPlayerStarted() const { return m_isPlayerStarted; }

    // ZQYoutubeViewDelegate.
    void removeYoutubeNode(const std::shared_ptr<KWYoutubeNode> &job) override;
    void selectYoutubeNode(const std::shared_ptr<KWYoutubeNode> &job) override;
    void playYoutubeNode(const std::shared_ptr<KWYoutubeNode> &job) override;
    void skippedYoutubeNode(const std::shared_ptr<KWYoutubeNode> &job) override;

    // ZQOVPlayerControlDelegate.
    void playbackDidStarted(ZQOVPlayerControl *control) override;
    void playbackDidEnded(ZQOVPlayerControl *control) override;
    void playbackDidPaused(ZQOVPlayerControl *control) override;
    void playbackDidContinued(ZQOVPlayerControl *control) override;

    // Observable values for the preview controls: play/stop follows isCanPlayback (or a running
    // preview), pause/continue isPlayBackReady and the snapshot button isSnapshotReady.
    bool isCanPlayback() const;
    bool isPlayBackReady() const { return isCanPlayback() && m_isPlayerStarted; }
    bool isSnapshotReady() const { return isPlayBackReady(); }

    // Places the video view at x 0 and (window height - 658) x 0.5 + 240 above the window's
    // bottom edge.
    void trackVideoWindowFrame();

    // Runs the plug-in version check on a worker thread; a YES that arrives after the window has
    // gone is dropped. The check itself can be replaced (tests).
    void checkDylibVersion();
    using VersionCheck = std::function<bool()>;
    static void setVersionCheck(VersionCheck check);
    void displayUpgradeApplicationNotify();

    // Parts of the window.
    ZQYoutubeView *youtubeTable() const { return m_youtubeTable; }
    ZQButton *downloadNowButton() const { return m_downloadNowButton; }
    QCheckBox *extFuncCheckButton() const { return m_extFuncCheckButton; }
    ZQOVPlayerControl *ovPlaybackControl() const { return m_ovPlaybackControl; }
    ZQVideoDownloadOption *downloadOptionController() const { return m_downloadOptionController; }
    // The add-URL sheet's controller; null until the sheet was first opened.
    KWYoutubeParseController *parseController() const { return m_parseController.data(); }
    KWButton *addNewButton() const { return m_addNew; }
    KWButton *ytPlayStop() const { return m_ytPlayStop; }
    KWButton *ytPauseGoon() const { return m_ytPauseGoon; }
    ZQSlider *ytVolumeControl() const { return m_ytVolumeControl; }
    ZQPreloadSlider *ytDurationControl() const { return m_ytDurationControl; }
    QLabel *playedTimeField() const { return m_playedTimeField; }
    QLabel *leftTimeField() const { return m_leftTimeField; }
    KWButton *snapshotButton() const { return m_snapshot; }
    KWButton *openSnapshotsButton() const { return m_openSnapshots; }
    // The preview's refresh timer; null while it does not run.
    QTimer *refreshTimer() const { return m_refeshUpdateTimer.data(); }
    KWButton *homePage() const { return m_homePage; }
    KWButton *checkNewVersionButton() const { return m_checkNewVersion; }
    KWUpdateViewController *updateController() const { return m_updateController; }
    KWButton *openSiteButton() const { return m_openSite; }
    // The alert on screen (clear all, quit warning, outdated plug-in); null once it closed.
    QMessageBox *currentAlert() const { return m_currentAlert.data(); }
    bool isDownloadStarted() const { return m_isDownloadStarted; }

Q_SIGNALS:
    // isCanPlayback, isPlayBackReady and isSnapshotReady may have changed.
    void playbackValuesChanged();

private:
    friend class ZQYoutubeWindow;
    void windowDidLoad();
    void buildWindow();
    void layoutWindow();
    void windowWillClose();
    void onKWNotificationAYoutubeDownloadFinished(const KWNotification &notification);
    void onKWNotificationFinishedDownloadProcess();
    void downloadFinishedAndDoExtFunc();
    // Stops every download on the user's behalf: the run's end that follows is no end by itself.
    void stopDownloads();
    void showCompanyLogo();
    void announcePlaybackValues();
    // The preview controls follow the observable values.
    void refreshPreviewControls();
    // A running preview stops as by the play/stop button; otherwise the values are announced.
    void stopPreviewOrAnnounce();
    void showVideoView(bool video);
    void setPlayStopImages(bool playing);
    void setPauseImages(bool paused);
    void startRefreshTimer();
    void stopRefreshTimer();
    void setDownloadStarted(bool started);
    QMessageBox *makeAlert(const QString &text, bool critical);

    QPointer<ZQYoutubeWindow> m_window;
    ZQYoutubeView *m_youtubeTable = nullptr;
    ZQButton *m_downloadNowButton = nullptr;
    KWButton *m_homePage = nullptr;
    KWButton *m_openSite = nullptr;
    KWButton *m_addNew = nullptr;
    // Lives with the window it opens its sheet on.
    QPointer<KWYoutubeParseController> m_parseController;
    KWButton *m_cleanFinished = nullptr;
    KWButton *m_cleanAll = nullptr;
    KWButton *m_options = nullptr;
    KWButton *m_openFolder = nullptr;
    KWButton *m_browseFolder = nullptr;
    KWButton *m_checkNewVersion = nullptr;
    KWButton *m_snapshot = nullptr;
    KWButton *m_openSnapshots = nullptr;
    KWButton *m_ytPlayStop = nullptr;
    KWButton *m_ytPauseGoon = nullptr;
    ZQSlider *m_ytVolumeControl = nullptr;
    ZQPreloadSlider *m_ytDurationControl = nullptr;
    QLabel *m_playedTimeField = nullptr;
    QLabel *m_leftTimeField = nullptr;
    QCheckBox *m_extFuncCheckButton = nullptr;
    QWidget *m_previewArea = nullptr;
    ZQOVPlayerControl *m_ovPlaybackControl = nullptr;
    ZQVideoDownloadOption *m_downloadOptionController = nullptr;
    KWUpdateViewController *m_updateController = nullptr;
    QPointer<QMessageBox> m_currentAlert;
    QPointer<QTimer> m_refeshUpdateTimer;
    // The job the preview was started for: it plays until the preview ends.
    std::weak_ptr<KWYoutubeNode> m_playingJob;
    QString m_destFolderPath;
    QStringList m_downloadedURLCache;
    QList<KWNotificationCenter::Token> m_observations;
    bool m_isDownloadStarted = false;
    bool m_isPlayerStarted = false;
    bool m_stoppingDownloads = false;
    bool m_closed = false;
};
