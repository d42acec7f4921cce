#pragma once
// Adds media to the task list without blocking the interface. The user picks video files or
// photo folders in an open panel shown as a sheet on a window (or drops paths); a small progress
// sheet with a message, a spinning indicator and a Cancel button stays up while a worker thread
// of the loader probes the media. Each new item is handed to the GUI thread through the caller's
// load blocker (a ZQAction run with the item as std::shared_ptr<ZQBasicMediaNode>), one at a
// time in path order, while the worker waits. When the progress sheet closes the loader posts
// kKWMediaFileLoadFinishedNotification. Video files that give no item are named with the reason
// in one non-modal alert at the end of the load (and in the log); while that alert is up, the
// files left out by later loads join it.
//
// GUI thread only, except doLoadVideo/doLoadPhotos, which are the worker's bodies. Every call of
// the worker into the GUI thread goes through a KWMainThreadGate, so shutdown() and the
// destructor never wait on a worker that waits on them.

#include "mainwindow/KWMainThreadGate.h"
#include "model/KWFileNode.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class ZQAction;
class ZQBasicMediaNode;

// Posted on the GUI thread once per load that reached the progress sheet (complete, cancelled or
// failed), with no object and {kKWMediaLoadTypeKey: 1}.
inline const QString kKWMediaFileLoadFinishedNotification = QStringLiteral("ZQMediaFileLoadFinished o.o");
inline const QString kKWMediaLoadTypeKey = QStringLiteral("keyMediaLoadType_");
// The value of kKWMediaLoadTypeKey for video files and photo folders alike.
inline constexpr int kKWMediaLoadTypeFiles = 1;

class KWFileLoader : public QObject {
    Q_OBJECT
public:
    // The OK code of an open panel's end handler.
    static constexpr int kOpenPanelOKCode = 1;

    explicit KWFileLoader(QObject *parent = nullptr);
    // Stops a running load (as shutdown() does, without the notification) and waits for the
    // worker; the progress sheet, an open panel and a failure alert go away with the loader.
    ~KWFileLoader() override;

    // The Cancel button's action: disables the button and asks the running load to stop after
    // the item in progress.
    void onCancel();
    // The blocker used for the items of the next loads.
    void setHandlerLoader(std::shared_ptr<ZQAction> action);
    std::shared_ptr<ZQAction> handlerLoader() const { return m_handlerLoader; }

    // ---- Video files ----
    // A window-modal open panel on window for existing video files (several, filtered to the
    // supported extensions); OK starts the load 0.3 s later, Cancel does nothing.
    void showVideoLoaderWithOpenPanelWithLoadBlocker(QWidget *window, std::shared_ptr<ZQAction> blocker);
    void openVideoPanelDidEnd(int code);
    // Loads the paths at once (a drop); they are not filtered by extension.
    void showVideoLoaderWithoutOpenPanelWithFilesWithLoadBlocker(QWidget *window, const QStringList &paths,
                                                                 std::shared_ptr<ZQAction> blocker);
    // Shows the progress sheet and starts the video worker on the paths.
    void showLoadVideoProgress(const QStringList &paths);
    // The video worker: one item per regular file that probes as a video, in path order. A
    // missing path, a folder, a FIFO, a socket or a device is skipped without being opened.
    // The files left out are reported as the sheet ends.
    void doLoadVideo(const QStringList &paths);
    // A file that gave no item, and why.
    struct LeftOutFile {
        QString path;
        KWFileLoadFailure reason = KWFileLoadFailure::CannotBeRead;
    };
    // Logs each file and names it in the left-out alert: a new non-modal alert on the attached
    // window, or the one still on screen, which grows. Nothing for an empty list.
    void reportLeftOutFiles(const QList<LeftOutFile> &files);

    // ---- Photo folders ----
    // A window-modal open panel on window for folders (several); OK starts the load 0.3 s later.
    void showPhotoLoaderWithOpenPanelWithLoadBlocker(QWidget *window, std::shared_ptr<ZQAction> blocker);
    void openPhotoPanelDidEnd(int code);
    void showPhotoLoaderWithoutOpenPanelWithFoldersWithLoadBlocker(QWidget *window, const QStringList &folders,
                                                                   std::shared_ptr<ZQAction> blocker);
    void showLoadPhotoPrgress(const QStringList &folders);
    // The photo worker: one slideshow item of all the folders. A scan that finds no photo (and
    // was not cancelled) or throws ends the sheet and shows the failure alert 0.25 s later; a
    // cancelled scan hands what it found (possibly null) to the blocker.
    void doLoadPhotos(const QStringList &folders);
    // A window-modal critical alert "Load Photo Failed!" with the description.
    void displayLoadPhotoFailedWarnning(const QString &description);

    // End handler of the progress sheet: stops the indicator, hides the sheet and posts the
    // notification. Does nothing when no sheet is up, so a load posts once.
    void sheetDidEnd();
    // True from the progress sheet's start until its end.
    bool isLoading() const { return m_loading; }
    // The running load's stop flag (Cancel, shutdown).
    bool isBreak() const { return m_isBreak; }
    // The application quits: stops the load, wakes and joins the worker, ends a sheet still up
    // (posting the notification). The loader takes no further loads.
    void shutdown();

    // ---- Widgets ----
    QString cancel_button_title() const;
    QDialog *panel() const { return m_panel.data(); }
    QLabel *textfield() const { return m_textfield.data(); }
    QProgressBar *indicator() const { return m_indicator.data(); }
    QPushButton *cancelButton() const { return m_cancelButton.data(); }
    QWidget *progressView() const { return m_progressView.data(); }
    // The open panel on screen; null when none is.
    QFileDialog *openPanel() const { return m_openPanel.data(); }
    // The last failure alert while it is on screen.
    QMessageBox *failureAlert() const { return m_failureAlert.data(); }
    // The alert naming the video files left out, while it is on screen.
    QMessageBox *leftOutAlert() const { return m_leftOutAlert.data(); }

private:
    // Builds the progress panel when there is none (it goes away with the window it was shown on).
    void ensurePanel();
    void prepareForLoad(QWidget *window, std::shared_ptr<ZQAction> blocker);
    void openPanelOn(QFileDialog *dialog, void (KWFileLoader::*endHandler)(int));
    void showLoadProgress(const QStringList &paths, void (KWFileLoader::*body)(const QStringList &));
    // True (and the call queued) while a load or the previous worker's tail is running.
    bool deferWhileBusy(std::function<void()> retry);
    void workerFinished();
    void stopWorker();
    // Worker side.
    void setMessageAndWait(const QString &message);
    void handOverAndWait(const std::shared_ptr<ZQBasicMediaNode> &item);
    void endSheetAndWait();
    void pause(int milliseconds);

    std::shared_ptr<ZQAction> m_handlerLoader;
    QPointer<QWidget> m_attachWindow;
    std::thread m_loaderQueue;
    QPointer<QDialog> m_panel;
    QPointer<QLabel> m_textfield;
    QPointer<QProgressBar> m_indicator;
    QPointer<QPushButton> m_cancelButton;
    std::atomic<bool> m_isBreak{false};
    QPointer<QWidget> m_progressView;
    QPointer<QFileDialog> m_openPanel;
    QPointer<QMessageBox> m_failureAlert;
    QPointer<QMessageBox> m_leftOutAlert;
    // The files the left-out alert names, in the order they were reported.
    QList<LeftOutFile> m_leftOutFiles;

    bool m_loading = false;
    bool m_shutDown = false;
    // Loads asked for while another load (or the previous worker's tail) runs; each starts once
    // the worker before it has been joined.
    QList<std::function<void()>> m_pendingLoads;
    // Wakes the worker's pauses at shutdown.
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseWake;
    bool m_wakePauses = false;
    KWMainThreadGate m_gate;
};
