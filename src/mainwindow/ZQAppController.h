#pragma once
// The main window controller: it owns the task list (the root items, in order), the main window,
// the media loader, the conversion run's progress sheet and the failure alert. The task-list
// view and its rows come with the main window; until then the load blockers append to the list
// and announce the change with mediaFilesChanged().
//
// The conversion run (ZQAppController+Convert.cpp): Start opens the progress sheet, whose worker
// thread runs the job loop convertVideos() over a snapshot of the task list taken at Start; the
// sheet polls updaterConvert() once a second and Stop calls interruptConvert().

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class KWFileLoader;
class KWGraphicsNode;
class KWFileGroupNode;
class KWProfile;
class ZQBasicMediaNode;
class ZQAction;
class ZQImageEngine;
class ZQProgressController;
class ZQPromptController;
struct KWNotification;

using ZQMediaList = QList<std::shared_ptr<ZQBasicMediaNode>>;

// Phases of a conversion run.
enum ZQConvertPhase : int32_t {
    kZQConvertPhaseIdle = 0,
    kZQConvertPhaseRenderingSlideshow = 1,
    kZQConvertPhaseConvertingFile = 2,
    kZQConvertPhaseConvertingDVD = 3,
};

// Keys of the progress dictionary that updaterConvert() gives the sheet.
inline const QString kZQEncodeCategoryKey = QStringLiteral("EncodeCategory");
inline const QString kZQCurrentPercentKey = QStringLiteral("current_percent");
inline const QString kZQCurrentFPSKey = QStringLiteral("currentFPS");
inline const QString kZQFrameNumberKey = QStringLiteral("frame_number");
inline const QString kZQConvertedTimeKey = QStringLiteral("convertedTime");
inline const QString kZQTotalFramesKey = QStringLiteral("totalFrames");
inline const QString kZQCurrentFrameKey = QStringLiteral("currentFrame");
inline const QString kZQCurrentImageKey = QStringLiteral("currentImage");

// Recent-profile list types.
inline constexpr int kZQRecentDVDProfile = 1;
inline constexpr int kZQRecentVideoProfile = 2;

class ZQAppController : public QObject {
    Q_OBJECT
public:
    explicit ZQAppController(QObject *parent = nullptr);
    ~ZQAppController() override;

    // ---- Fields ----
    ZQMediaList &mediaFiles() { return m_mediaFiles; }
    const ZQMediaList &mediaFiles() const { return m_mediaFiles; }
    QWidget *mainWindow() const { return m_mainWindow; }
    void setMainWindow(QWidget *window) { m_mainWindow = window; }
    // Made on first use, as children of the controller.
    ZQProgressController *progressController() const { return m_progressController; }
    ZQPromptController *promptController() const { return m_promptController; }
    KWFileLoader *fileLoader();

    // ---- Adding media ----
    // Each records whether the task list was empty, then starts the loader on the main window.
    void addVideosWithOpenPanel();
    void addPhotosWithOpenPanel();
    void addDroppedFiles(const QStringList &paths);
    void addDroppedPhotoFolders(const QStringList &folders);
    // Load blockers, called on the GUI thread with one item as std::shared_ptr<ZQBasicMediaNode>
    // (null when a photo scan found nothing): a null item adds nothing.
    void block_loadVideoNode(const std::any &item);
    void block_loadPhotoNode(const std::any &item);
    void block_loadDragVideoNode(const std::any &item);
    void block_loadDragPhotosNode(const std::any &item);
    // Observer of the loader's end notification.
    void onLoadMediaFinishedNotification(const KWNotification &notification);
    // True from the start of a load until its end notification.
    bool isLoading() const { return m_loading; }

    // ---- Conversion run ----
    // Opens the progress sheet (made when needed) and starts the run.
    void startConvertProgressView();
    void startConvert();
    // The job loop (the sheet's worker thread) over the given items.
    void convertVideos(const ZQMediaList &items);
    // Renders a slideshow into a movie, and with convert also converts the movie.
    bool encodeGraphics2QuickTimeMovieEncode2VideoWithAVEncode(const std::shared_ptr<KWGraphicsNode> &item, bool convert);
    // Renders every slideshow member of the group (without converting).
    bool convertGrahphicNodeInGroupNode(const std::shared_ptr<KWFileGroupNode> &group);
    // Thread body: hands the converted MP4 and M4V files that exist to the music library.
    static void addToAppleiTunesThread(const QStringList &outputPaths);
    // The Stop request (GUI thread).
    void interruptConvert();
    // The progress dictionary, or nothing while idle (GUI thread, once a second).
    std::optional<QVariantMap> updaterConvert();
    // Resets the run's phase, stop flag and slideshow engine.
    void endConvert();
    // A module's event, passed to the sheet.
    void convertStateChanged(int32_t state);
    // Observer of the run's end notification: the failure alert when the run failed.
    void onFinishedConvertJobs(const KWNotification &notification);
    // True from Start until the sheet closed.
    bool isConverting() const;
    ZQConvertPhase convertPhase() const { return static_cast<ZQConvertPhase>(m_convertPhase.load()); }

    // Saves the settings and the recent profiles (quit, and before the computer powers off).
    static void saveSettingsAndRecentProfiles();
    // The application quits: a load or a run still going is stopped and waited for without any
    // wait on the GUI thread's event loop, then the settings are saved.
    void onApplicationWillTerminate();

Q_SIGNALS:
    void mediaFilesChanged();

private:
    void beginLoad();
    std::shared_ptr<ZQAction> loadBlocker(void (ZQAppController::*blocker)(const std::any &));
    void addLoadedItem(const std::any &item);
    void recordRecentProfile(const std::shared_ptr<KWProfile> &profile, int type);
    void showConvertPageAndWait();
    void stopLoadsAndRuns();

    ZQMediaList m_mediaFiles;
    QPointer<QWidget> m_mainWindow;
    ZQProgressController *m_progressController = nullptr;
    ZQPromptController *m_promptController = nullptr;
    KWFileLoader *m_fileLoader = nullptr;
    bool m_loading = false;
    bool m_listWasEmptyBeforeLoad = false;

    // Run state: the phase and the stop flag are read by the worker and written by the GUI
    // thread; the slideshow engine is guarded by its mutex.
    std::atomic<int32_t> m_convertPhase{kZQConvertPhaseIdle};
    std::atomic<bool> m_stopFlag{false};
    std::mutex m_engineMutex;
    std::shared_ptr<ZQImageEngine> m_currentEngine;
    QString m_runFolder;
};

// The run's state callback for KWVideoConverterStart: controller is the ZQAppController.
void KWConvertStateCallback(void *controller, int32_t state);

// The notification the sheet posts when a run ends: object an int, 1 when an item failed.
inline const QString kZQProgressDidEndNotification = QStringLiteral("ZQProgressDidEndNotification 8_8");
