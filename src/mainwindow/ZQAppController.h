#pragma once
// The main window controller: it owns the task list (the root items, in order), the main window,
// the media loader, the conversion run's progress sheet and the failure alert. The task-list
// view and its rows come with the main window; until then the load blockers append to the list
// and announce the change with mediaFilesChanged().
//
// The conversion run (ZQAppController+Convert.cpp): Start opens the progress sheet, whose worker
// thread runs the job loop convertVideos() over a snapshot of the task list taken at Start; the
// sheet polls updaterConvert() once a second and Stop calls interruptConvert(). The run itself is
// the engine's KWConvertRun; the controller forwards to it and passes what it reports to the
// sheet.

#include "convertAndProfile/KWConvertRun.h"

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

class KWFileLoader;
class ZQAction;
class ZQProgressController;
class ZQPromptController;
struct KWNotification;

class ZQAppController : public QObject, private KWConvertRunObserver {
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

    // ---- Launch ----
    // Builds and shows the main window (a KWWindow) when there is none.
    void onApplicationDidFinishLaunching();

    // ---- Adding media ----
    // Paths handed over on the command line or by a tool window: added 0.75 s later.
    void addFilesFromContentOfFilesWithDelay(const QStringList &paths);
    // Probes the paths on the loader's worker and adds every video item in order.
    void addFilesFromContentOfFiles(const QStringList &paths);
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
    ZQConvertPhase convertPhase() const { return m_run.convertPhase(); }
    // The run the controller drives.
    KWConvertRun &convertRun() { return m_run; }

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
    void stopLoadsAndRuns();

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
    ZQProgressController *m_progressController = nullptr;
    ZQPromptController *m_promptController = nullptr;
    KWFileLoader *m_fileLoader = nullptr;
    bool m_loading = false;
    bool m_listWasEmptyBeforeLoad = false;
    KWConvertRun m_run{this};
};

// The notification the sheet posts when a run ends: object an int, 1 when an item failed.
inline const QString kZQProgressDidEndNotification = QStringLiteral("ZQProgressDidEndNotification 8_8");
