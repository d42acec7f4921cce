#pragma once
// The main window controller: it owns the task list (the root items, in order), builds the main
// window and answers its buttons, keeps DVD sources and files apart in the list, drives the
// preview controls through a player control, follows the windows' notifications and starts a
// conversion run.
//
// Its parts, one source file each: ZQAppController.cpp (launch, quit, the list), +Window.cpp (the
// main window's widgets), +Actions.cpp (buttons, the conflict rule, the merge switch, the output
// folder, engine options, Start), +Notifications.cpp (the reactions to the windows'
// notifications), +Delegate.cpp (what the task list asks) and +Convert.cpp (the conversion run:
// Start opens the progress sheet, whose worker thread runs the job loop convertVideos() over a
// snapshot of the task list taken at Start; the sheet polls updaterConvert() once a second and
// Stop calls interruptConvert(); the run itself is the engine's KWConvertRun).
//
// GUI thread only, except the run's worker calls in +Convert.cpp.

#include "convertAndProfile/KWConvertRun.h"
#include "tableView/ZQMediaTableView.h"
#include "tableView/ZQMediaTableViewDelegate.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <any>
#include <cstdint>
#include <memory>
#include <optional>

class KWButton;
class KWFileLoader;
class KWImageEditor;
class KWProfile;
class KWMenuButton;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QAction;
class QMenu;
class QMessageBox;
class QPushButton;
class QTimer;
class ZQAction;
class ZQAppPluginProtocol;
class ZQDiscScanerController;
class ZQMainSettingController;
class KWNodeTagController;
class KWUpdateViewController;
class ZQMPlayerControl;
class ZQMediaTableView;
class ZQProfileController;
class KWVideoEditorController;
class ZQProgressController;
class ZQPromptController;
class ZQSlider;
class ZQSwitch;
struct KWNotification;

// User-defaults keys of the main window.
// The media-conflict alert is not shown: a conflict empties the list without asking.
inline const QString kZQNotPressentDiffTypeKey = QStringLiteral("_NotPressentDiffType_");

// Media kinds of the conflict rule.
inline constexpr int kZQMediaKindFiles = 0;
inline constexpr int kZQMediaKindDVD = 1;
// Kinds of DVD source the DVD buttons ask for.
inline constexpr int kZQDVDLoadDisc = 0;
inline constexpr int kZQDVDLoadFolder = 1;
inline constexpr int kZQDVDLoadISO = 2;

// Delays of the main window, in milliseconds.
inline constexpr int kZQAddFilesDelayMs = 750;        // command-line and tool-window files
inline constexpr int kZQMergeSwitchFreezeMs = 500;    // the merge-all switch after a flip
inline constexpr int kZQConflictContinueDelayMs = 500;   // the pending add after Continue

class ZQAppController : public QObject, public ZQMediaTableViewDelegate, private KWConvertRunObserver {
    Q_OBJECT
    Q_PROPERTY(bool useHighQualityEngine READ useHighQualityEngine WRITE setUseHighQualityEngine)
    Q_PROPERTY(bool deinterlacing READ deinterlacing WRITE setDeinterlacing)
    Q_PROPERTY(bool safeMode READ safeMode WRITE setSafeMode)
    Q_PROPERTY(int cpuCore READ cpuCore WRITE setCpuCore)
    Q_PROPERTY(bool isVideoLoading READ isVideoLoading NOTIFY isVideoLoadingChanged)
public:
    explicit ZQAppController(QObject *parent = nullptr);
    ~ZQAppController() override;

    // ---- Fields ----
    ZQMediaList &mediaFiles() { return m_mediaFiles; }
    const ZQMediaList &mediaFiles() const { return m_mediaFiles; }
    QWidget *mainWindow() const { return m_mainWindow; }
    // A window of the caller's (tests): the controller's dialogs open on it; launch then builds
    // no window of its own.
    void setMainWindow(QWidget *window) { m_mainWindow = window; }
    // Made on first use, as children of the controller.
    ZQProgressController *progressController() const { return m_progressController; }
    ZQPromptController *promptController() const { return m_promptController; }
    KWFileLoader *fileLoader();
    // The profile chooser and settings sheet.
    ZQProfileController *profileController();
    // The slideshow editor.
    KWImageEditor *imageEditor();
    // The video editor sheet (file items, file groups, DVD items), made on first use and reused.
    KWVideoEditorController *videoEditorController();
    void openVideoEditor(const std::shared_ptr<ZQBasicMediaNode> &item, int tab);
    ZQMediaTableView *tableView() const;
    // The preview player (a null player until one is set).
    ZQMPlayerControl *mplayerControl() const { return m_mplayerControl.get(); }
    void setMPlayerControl(std::unique_ptr<ZQMPlayerControl> control);
    // The last alert the controller opened (conflict, Start's refusals); null once it closed.
    QMessageBox *currentAlert() const;
    // The output folder's open panel while it is on screen.
    QWidget *outputFolderPanel() const { return m_outputFolderPanel.data(); }
    // The open tool windows.
    void setYoutube(std::shared_ptr<ZQAppPluginProtocol> window) { m_youtube = std::move(window); }
    void setCameraRecorderController(std::shared_ptr<ZQAppPluginProtocol> window) { m_cameraRecorderController = std::move(window); }
    void setScreenRecord(std::shared_ptr<ZQAppPluginProtocol> window) { m_screenRecord = std::move(window); }
    ZQAppPluginProtocol *youtube() const { return m_youtube.get(); }
    ZQAppPluginProtocol *cameraRecorderController() const { return m_cameraRecorderController.get(); }
    ZQAppPluginProtocol *screenRecord() const { return m_screenRecord.get(); }

    // ---- Launch and quit ----
    // Builds and shows the main window, then the launch steps: the notification observers, the
    // merge switch off, the output folder shown, the button images, the DVD menu, the sliders,
    // the list shared with the task list, the player's view laid over the preview area.
    void onApplicationDidFinishLaunching();
    // Saves the settings and the recent profiles (quit, and before the computer powers off).
    static void saveSettingsAndRecentProfiles();
    // The application quits: a load or a run still going is stopped and waited for without any
    // wait on the GUI thread's event loop, then the settings are saved.
    void onApplicationWillTerminate();

    // ---- Adding media (each add button applies the conflict rule first) ----
    void loadVideos();
    void loadPhotos();
    void loadDVD();
    void dvdLoad_Disc();
    void dvdLoad_Path();
    void dvdLoad_ISO();
    void verificationBlockForAddVideo();
    void verificationBlockForAddPhoto();
    // With replaceList (the conflict alert's Continue) the listed items are removed only once a
    // DVD was chosen; cancelling the DVD source sheet leaves the list as it was.
    void verificationBlockForAddDVDTypeFile(int kind, bool replaceList = false);
    // The DVD source sheet on the tab of the kind (disc, folder, ISO).
    void showDVDChoosePanel(int kind, bool replaceList = false);
    // The DVD source sheet's controller, made on first use.
    ZQDiscScanerController *discScanerController();
    // Load blockers, called on the GUI thread with one item as std::shared_ptr<ZQBasicMediaNode>
    // (null when a photo scan found nothing): a null item adds nothing.
    void block_loadVideoNode(const std::any &item);
    void block_loadPhotoNode(const std::any &item);
    void block_loadDragVideoNode(const std::any &item);
    void block_loadDragPhotosNode(const std::any &item);
    // The completion of the DVD source sheet: the item is listed and selected.
    void actionForDVDScaner(const std::any &item);
    // The same after the conflict alert: the list is emptied first.
    void actionForDVDScanerReplacingList(const std::any &item);
    // Paths handed over on the command line or by a tool window: added 0.75 s later.
    void addFilesFromContentOfFilesWithDelay(const QStringList &paths);
    // Probes the paths on the loader's worker and adds every video item in order; nothing for
    // an empty list.
    void addFilesFromContentOfFiles(const QStringList &paths);
    // Scrolls the list to its end and reloads it.
    void updateTableView();
    // The conflict rule: whether media of the kind may join the list as it is.
    bool canAddMediaWithType(int kind) const;
    // The conflict alert (or, when suppressed, no alert), then the pending add. The list is
    // emptied on Continue unless emptyLater: then the pending add empties it when it adds.
    void askForMakeSoure2ClearAdded(std::shared_ptr<ZQAction> pending, bool emptyLater = false);
    // True from the start of a load until its end notification.
    bool isLoading() const { return m_loading; }
    // Done of the chooser that follows a load: every top-level item takes the profile; the
    // chooser's done action is cleared on the next event-loop turn.
    void makeApply2All(const std::shared_ptr<KWProfile> &profile);

    // ---- Other buttons ----
    void clearAll();
    // Tool windows: shown disabled until their windows exist.
    void youtubeDownloader();
    void cameraRecord();
    void screenRecord();
    // The preferences sheet (made on first use, with the controller as its delegate).
    void setting();
    ZQMainSettingController *mainSettingController();
    // The tag editor the rows' tag request opens, made on first use.
    KWNodeTagController *nodeTagController();
    // The update sheet (the launch check and "Check for Updates..."), made on first use.
    KWUpdateViewController *updateController();
    // The merge-all switch: stores its state, freezes for 0.5 s, merges the DVDs' titles.
    void mergerExistNodeAction();
    void autoEnableMergeButton();
    // Output folder: an open panel as a sheet; the choice is shown and stored.
    void browseToSelectOutputFolder();
    void openBrowseOutputPanelDidEnd(int code);
    void openOutputFolder();
    // Shows the setting's output folder (the preferences sheet asks for it by name).
    Q_INVOKABLE void resetMainAppViewVideoOutputFolder();
    // Start: ends the preview players, refuses an empty list, a DVD without a chosen title and a
    // missing output folder, else opens the progress sheet.
    void onStartConvertClick();

    // ---- Preview ----
    void playbackSelected();
    void pausePlayback();
    void playbackTimer();
    void makeFullScreen();
    void getSnapshot();
    void openSelectedFile();
    void durationValueChanged();
    void volumeValueChanged();
    void stopPlayingMovieAnyway();
    bool isVideoLoading() const;

    // ---- Engine options (KWMainWindowSetting) ----
    bool useHighQualityEngine() const;
    void setUseHighQualityEngine(bool on);
    bool deinterlacing() const;
    void setDeinterlacing(bool on);
    bool safeMode() const;
    void setSafeMode(bool on);
    // 1 to the processor count.
    static QList<int> cpuCoresContents();
    int cpuCore() const;
    void setCpuCore(int cores);

    // ---- Notification reactions ----
    void setupAppNotifications();
    void mplayerDidChangeStateNotification(const KWNotification &notification);
    void mplayerExitFullScreenMode(const KWNotification &notification);
    void mplayerWillStartNotification(const KWNotification &notification);
    void mplayerDidStartNotification(const KWNotification &notification);
    void mplayerEndedNotification(const KWNotification &notification);
    void mplayerDurationAvailableNotification(const KWNotification &notification);
    void mplayerDurationVolumeChangeNotification(const KWNotification &notification);
    void onZQYoutubeWindowWillCloseNotification(const KWNotification &notification);
    void onKWScreenRecorderWillDisappear(const KWNotification &notification);
    void onZQCamerraRecorderWindowWillCloseNotification(const KWNotification &notification);
    // Rows about to be removed (the object: a QList<KWCellView *>): the preview stops when the
    // first of them is the first selected row.
    void onCellWillRemoved(const KWNotification &notification);
    // The list was emptied: the preview stops and shows no removed item's picture.
    void onCellWasClear(const KWNotification &notification);
    void trackWindowFrame();
    // The selection reaction; without a notification it only sets the preview for the selection.
    void selectionDidChangeNotification(const KWNotification *notification);
    void onFinishedConvertJobs(const KWNotification &notification);
    void onLoadMediaFinishedNotification(const KWNotification &notification);
    void onKWNotificationApplytoAllNodeInfo(const KWNotification &notification);
    void onKWNotificationApplytoAllEditSetting(const KWNotification &notification);
    void onKWNotificationApplytoAllProfileSetting(const KWNotification &notification);

    // ---- Selection actions (the Edit menu and the rows' toolbars) ----
    // A selected group receives the other selected files; else the selection becomes one group.
    void mergerSelected() override;
    // The first selected row (a DVD title's DVD row) edits its name, scrolled into view first.
    void renameSelected();
    // The editor of the one selected item: the slideshow editor for a photo slideshow.
    void editSelected() override;
    // The media information window shows the last selected row's item.
    void infoOfSelected() override;
    // Selected members leave their groups; else the selected top-level items go.
    void removeSelected();

    // ---- What the task list asks (ZQMediaTableViewDelegate) ----
    void movieViewDragedFilesEnteredOfType(const QStringList &files, int type) override;
    void movieViewWantAddFilms() override;
    qreal cellHeightForNodePath(const ZQBasicMediaNode &item) override;
    int needNodeCellForNode(const ZQBasicMediaNode &item) override;
    void movieViewCellRequestPlay() override;
    void movieViewCellRequestChangeCurrnetProfile(const ZQMediaPath &path) override;
    void movieViewCellRequestChangeProfile(const ZQMediaPath &path) override;
    void movieViewCellRequestSetTag(const ZQMediaPath &path) override;
    void movieViewCellRequestLoadSubtitle(const ZQMediaPath &path) override;
    void movieViewCellRequestEditTabIdx(const ZQMediaPath &path, int tab) override;
    void movieViewCellUngroupBehavor() override;

    // ---- Conversion run ----
    // Opens the progress sheet (made when needed) and starts the run.
    void startConvertProgressView();
    void startConvert();
    // The job loop (the sheet's worker thread) over the given items.
    void convertVideos(const ZQMediaList &items);
    // The Stop request (GUI thread).
    void interruptConvert();
    // The progress dictionary, or nothing while idle (GUI thread, once a second).
    std::optional<QVariantMap> updaterConvert();
    // Resets the run's phase, stop flag and slideshow engine.
    void endConvert();
    // A module's event, passed to the sheet.
    void convertStateChanged(int32_t state);
    // True from Start until the sheet closed.
    bool isConverting() const;
    // The user quits during a run: the run is stopped as by the sheet's Stop (the application
    // quits once the sheet reports the run's end). Nothing while no run is going.
    void stopConvertForQuit();
    ZQConvertPhase convertPhase() const { return m_run.convertPhase(); }
    // The run the controller drives.
    KWConvertRun &convertRun() { return m_run; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // The list changed (items added or removed).
    void mediaFilesChanged();
    void isVideoLoadingChanged();
    // The quit key was pressed on the progress sheet, which blocks the main window's menu.
    void quitRequested();

private:
    // The preview area shows the item's picture, or the placeholder picture without an item.
    void showPreviewPictureOfItem(const std::shared_ptr<ZQBasicMediaNode> &item);
    void buildMainWindow();
    void setupButtonImages();
    void setupDVDLoadMenu();
    void setupSliders();
    void setupSelectionMenu(QWidget *window);
    void setupViewMenu(QWidget *window);
    // The View menu's Full Screen item, enabled while the preview plays; null before the window.
    QAction *fullScreenAction() const;
    void doPrepertyWork();
    void addPlaybackViewIfNeed();
    void bindEngineOptions();

    void beginLoad();
    std::shared_ptr<ZQAction> loadBlocker(void (ZQAppController::*blocker)(const std::any &));
    void addMovieNode(const std::shared_ptr<ZQBasicMediaNode> &item);
    void foldDVDChildren();
    void stopLoadsAndRuns();
    void askAlertDidEnd(bool continued, bool suppress, const std::shared_ptr<ZQAction> &pending, bool emptyLater);
    void emptyListForConflict();
    // A window-modal alert on the main window, without an end handler.
    QMessageBox *showSheetAlert(int icon, const QString &message, const QString &information);
    void toolWindowDidClose(std::shared_ptr<ZQAppPluginProtocol> &field, const KWNotification &notification);
    std::shared_ptr<ZQBasicMediaNode> lastSelectedItem() const;
    int selectedCount() const;
    void setPlayButtonImages(bool playing);
    void setPauseButtonImages(bool paused);
    void startPlaybackTimer();
    void stopPlaybackTimer();

    // What the run reports goes to the sheet (from the run's thread).
    void convertRunTotalCount(int count) override;
    void convertRunItemWillConvert(const KWConvertItemSnapshot &item) override;
    void convertRunItemFailed(bool failed) override;
    bool convertRunShowsConvertPage() override;
    void convertRunShowConvertPageAndWait() override;
    void convertRunShowPhotoPage() override;
    void convertRunStateChanged(int32_t state) override;

    ZQMediaList m_mediaFiles;
    QPointer<QWidget> m_mainWindow;
    bool m_ownsMainWindow = false;
    ZQProgressController *m_progressController = nullptr;
    ZQPromptController *m_promptController = nullptr;
    ZQProfileController *m_profileController = nullptr;
    KWVideoEditorController *m_videoEditorController = nullptr;
    ZQDiscScanerController *m_discScanerController = nullptr;
    ZQMainSettingController *m_mainSettingController = nullptr;
    KWNodeTagController *m_nodeTagController = nullptr;
    KWUpdateViewController *m_updateController = nullptr;
    KWImageEditor *m_imageEditor = nullptr;
    KWFileLoader *m_fileLoader = nullptr;
    std::unique_ptr<ZQMPlayerControl> m_mplayerControl;
    bool m_loading = false;
    // The list was empty as the current load began: the profile chooser follows its end.
    bool m_isNeedPreSelect = false;
    bool m_mergeButtonFrozen = false;
    QTimer *m_time_recoder_ = nullptr;
    QPointer<QMessageBox> m_alert;
    QPointer<QWidget> m_outputFolderPanel;
    std::shared_ptr<ZQAppPluginProtocol> m_youtube;
    std::shared_ptr<ZQAppPluginProtocol> m_cameraRecorderController;
    std::shared_ptr<ZQAppPluginProtocol> m_screenRecord;

    // Outlets (objectNames as the field names).
    QPointer<ZQMediaTableView> m_tableView;
    QPointer<QLabel> m_subWindowTrackView;
    QPointer<QLineEdit> m_outputFolderField;
    QPointer<KWButton> m_videoLoadButton;
    QPointer<KWButton> m_photoLoadButton;
    QPointer<KWMenuButton> m_DVDLoadButton;
    QPointer<QMenu> m_DVDLoadMenu;
    QPointer<KWButton> m_youtubeDownloadButton;
    QPointer<KWButton> m_cameraButton;
    QPointer<KWButton> m_recordBUtton;
    QPointer<KWButton> m_settingButton;
    QPointer<KWButton> m_clearAllButton;
    QPointer<KWButton> m_playAndStop;
    QPointer<KWButton> m_pauseAndGoon;
    QPointer<KWButton> m_capureSnap;
    QPointer<KWButton> m_openFile;
    QPointer<KWButton> m_right_run_btn;
    QPointer<ZQSwitch> m_mergeAllButton;
    QPointer<QLabel> m_playedDuration;
    QPointer<QLabel> m_leftDuration;
    QPointer<QWidget> m_rightAreaBox;
    QPointer<ZQSlider> m_durationSlider;
    QPointer<ZQSlider> m_volumeSlider;
    QPointer<QComboBox> m_CPUCores;
    QPointer<QCheckBox> m_highQualityBox;
    QPointer<QCheckBox> m_deinterlacingBox;
    QPointer<QCheckBox> m_safeModeBox;
    QPointer<QPushButton> m_outputBrowseButton;
    QPointer<QPushButton> m_outputOpenButton;

    KWConvertRun m_run{this};
};

// The notification the sheet posts when a run ends: object an int, 1 when an item failed.
inline const QString kZQProgressDidEndNotification = QStringLiteral("ZQProgressDidEndNotification 8_8");
