/*
 * Each load is split between two threads. The GUI side stores the window and the blocker, shows
 * the sheet and starts one std::thread; the worker walks the paths and comes back through m_gate
 * for each label text, each item and the end of the sheet. m_loading stands for the sheet and a
 * joinable m_loaderQueue for the thread, and a new load needs both to be clear, so requests made
 * meanwhile wait in m_pendingLoads until workerFinished() has joined the old thread. Cancel only
 * raises m_isBreak, while stopWorker() also closes the gate and cuts the pauses short.
 */
#include "mainwindow/KWFileLoader.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "Utilities/ZQAction.h"
#include "mainwindow/KWWindow.h"
#include "model/KWFileNode.h"
#include "model/KWGraphicsNode.h"
#include "model/ZQBasicMediaNode.h"
#include "platform/KWFileNameEncoding.h"
#include "platform/KWMediaInfo.h"
#include "platform/KWNotificationCenter.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include <chrono>
#include <exception>

namespace {

// The open panel's choice is loaded this long after the panel closed.
constexpr int kOpenPanelDelayMs = 300;
// The worker's pause after each video file and after the slideshow item is made.
constexpr int kItemPauseMs = 500;
// The pause between the end of the progress sheet and the photo failure alert.
constexpr int kFailureAlertDelayMs = 250;
constexpr int kPanelWidth = 420;
// The left-out alert names this many files; the rest are counted, and listed in its details.
constexpr int kLeftOutNamedFiles = 10;

// The progress sheet: Escape and the window's close button act as its Cancel button.
class KWLoaderPanel : public QDialog {
public:
    KWLoaderPanel(std::function<void()> onReject) : m_onReject(std::move(onReject)) {}
    // QDialog sends Escape and its close event through reject(). The base version is not called,
    // so the sheet stays up until sheetDidEnd() hides it.
    void reject() override { m_onReject(); }

private:
    std::function<void()> m_onReject;
};

// QFileDialog reads the patterns between the parentheses: "Video Files" with mp4 and mov gives
// "Video Files (*.mp4 *.mov)".
QString nameFilterOfExtensions(const QString &title, const QStringList &extensions)
{
    QStringList patterns;
    patterns.reserve(extensions.size());
    for (const QString &extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    return title + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

} // namespace

// The loader is the gate's context, so the worker's calls run in the loader's thread.
KWFileLoader::KWFileLoader(QObject *parent) : QObject(parent), m_gate(this)
{
    ensurePanel();
}

KWFileLoader::~KWFileLoader()
{
    m_shutDown = true;
    // The join has to come before the members go: the worker's body uses this, and destroying a
    // joinable std::thread terminates the program.
    stopWorker();
    // No notification from a loader being destroyed: its observers may be going away with it.
    delete m_openPanel.data();
    // These are QPointers: an alert already destroyed with its parent window reads as null, and
    // the delete does nothing.
    delete m_failureAlert.data();
    delete m_leftOutAlert.data();
    delete m_panel.data();
}

// ---- Widgets ----

QString KWFileLoader::cancel_button_title() const
{
    return tr("Cancel");
}

// The panel starts without a parent; showLoadProgress() moves it under the window, which then owns
// it. Its child widgets live and die with it, so testing m_panel alone is enough.
void KWFileLoader::ensurePanel()
{
    if (m_panel)
        return;
    // Once the button is disabled by a first cancel, further Escapes and closes are ignored.
    auto *panel = new KWLoaderPanel([this] {
        if (m_cancelButton && m_cancelButton->isEnabled())
            onCancel();
    });
    panel->setObjectName(QStringLiteral("KWFileLoaderPanel"));
    m_panel = panel;

    m_progressView = new QWidget(panel);
    m_textfield = new QLabel(m_progressView);
    // A long file name is clipped instead of widening the sheet.
    m_textfield->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_textfield->setTextFormat(Qt::PlainText);
    m_indicator = new QProgressBar(m_progressView);
    m_indicator->setTextVisible(false);
    // A range of 0 to 1 keeps the bar still; 0 to 0 makes it spin.
    m_indicator->setRange(0, 1);
    m_cancelButton = new QPushButton(cancel_button_title(), m_progressView);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(m_cancelButton, &QPushButton::clicked, this, &KWFileLoader::onCancel);

    auto *message = new QVBoxLayout;
    message->addWidget(m_textfield);
    message->addWidget(m_indicator);
    auto *row = new QHBoxLayout(m_progressView);
    row->addLayout(message, 1);
    row->addWidget(m_cancelButton, 0, Qt::AlignBottom);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_progressView);
    // The panel is as high as its progress view.
    panel->setFixedSize(kPanelWidth, panel->sizeHint().height());
}

// ---- Actions ----

void KWFileLoader::onCancel()
{
    if (m_cancelButton)
        m_cancelButton->setEnabled(false);
    // Atomic, because the worker reads the flag while this thread sets it.
    m_isBreak = true;
}

void KWFileLoader::setHandlerLoader(std::shared_ptr<ZQAction> action)
{
    m_handlerLoader = std::move(action);
}

// Called only after deferWhileBusy() has returned false: it replaces the window and the blocker
// that a running load still uses for its items and alerts.
void KWFileLoader::prepareForLoad(QWidget *window, std::shared_ptr<ZQAction> blocker)
{
    ensurePanel();
    m_cancelButton->setEnabled(true);
    m_attachWindow = window;
    setHandlerLoader(std::move(blocker));
}

// Both tests are needed. m_loading drops when the sheet ends, but the thread stays joinable until
// workerFinished() joins it, and assigning a new std::thread over a joinable one terminates the
// program. The retry repeats the whole request, so it passes the same checks again when its turn
// comes.
bool KWFileLoader::deferWhileBusy(std::function<void()> retry)
{
    if (!m_loading && !m_loaderQueue.joinable())
        return false;
    m_pendingLoads.append(std::move(retry));
    return true;
}

void KWFileLoader::openPanelOn(QFileDialog *dialog, void (KWFileLoader::*endHandler)(int))
{
    delete m_openPanel.data();
    m_openPanel = dialog;
    // The handler runs before the dialog is released, because it reads the selection through
    // m_openPanel. deleteLater() is used since the dialog is still emitting its signal here.
    connect(dialog, &QDialog::finished, this, [this, dialog, endHandler](int code) {
        (this->*endHandler)(code);
        dialog->deleteLater();
    });
    dialog->open();
}

// ---- Video files ----

void KWFileLoader::showVideoLoaderWithOpenPanelWithLoadBlocker(QWidget *window, std::shared_ptr<ZQAction> blocker)
{
    if (m_shutDown)
        return;
    // A deferred request may run long after this call. If the window has been destroyed by then,
    // the QPointer passes on null instead of a dangling pointer.
    const QPointer<QWidget> target = window;
    if (deferWhileBusy([this, target, blocker] { showVideoLoaderWithOpenPanelWithLoadBlocker(target, blocker); }))
        return;
    prepareForLoad(window, std::move(blocker));
    auto *dialog = new QFileDialog(window);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(nameFilterOfExtensions(tr("Video Files"), KWSupportedVideoExtensions()));
    openPanelOn(dialog, &KWFileLoader::openVideoPanelDidEnd);
}

void KWFileLoader::openVideoPanelDidEnd(int code)
{
    if (code != kOpenPanelOKCode || !m_openPanel)
        return;
    // The paths are copied now because the dialog will be gone when the timer fires.
    const QStringList paths = m_openPanel->selectedFiles();
    QTimer::singleShot(kOpenPanelDelayMs, this, [this, paths] { showLoadVideoProgress(paths); });
}

void KWFileLoader::showVideoLoaderWithoutOpenPanelWithFilesWithLoadBlocker(QWidget *window, const QStringList &paths,
                                                                           std::shared_ptr<ZQAction> blocker)
{
    if (m_shutDown)
        return;
    const QPointer<QWidget> target = window;
    if (deferWhileBusy([this, target, paths, blocker] {
            showVideoLoaderWithoutOpenPanelWithFilesWithLoadBlocker(target, paths, blocker);
        }))
        return;
    prepareForLoad(window, std::move(blocker));
    showLoadVideoProgress(paths);
}

void KWFileLoader::showLoadVideoProgress(const QStringList &paths)
{
    showLoadProgress(paths, &KWFileLoader::doLoadVideo);
}

// Each pass sets the label, probes the path, then either hands the item over or records the
// reason, and looks at the stop flag last. With a video, a folder and another video, the blocker
// runs twice and leftOut ends with one entry, the folder, as CannotBeRead.
void KWFileLoader::doLoadVideo(const QStringList &paths)
{
    QList<LeftOutFile> leftOut;
    for (const QString &path : paths) {
        KWLog("start video load file %@", path);
        setMessageAndWait(tr("Loading %1").arg(QFileInfo(path).fileName()));

        std::shared_ptr<KWFileNode> item;
        // This reason stands for a path that is not a regular file, since the probe that could set
        // another one is skipped.
        KWFileLoadFailure failure = KWFileLoadFailure::CannotBeRead;
        try {
            // Only regular files are probed: a FIFO or a device would block the probe, a folder
            // is no video file.
            if (KWIsRegularFile(path)) {
                item = KWFileNode::fileNodeWithFile(path, &failure);
                KWLog("create video node ok %@", path);
            } else if (KWPathLostInvalidUTF8(path)) {
                KWLog("Cannot load %@: %@.", path, kKWInvalidUTF8FileName);
            }
        } catch (const std::exception &) {
            // An exception costs this file only and the loop goes on. The reason is set again
            // because the probe may have changed it before throwing.
            KWLog("Create video node failed %@", path);
            item.reset();
            failure = KWFileLoadFailure::CannotBeRead;
        }
        if (item) {
            KWLog("add node to user interface...");
            handOverAndWait(item);
        } else {
            // A probe that gives neither an item nor a reason is still reported with one.
            leftOut.append({path, failure == KWFileLoadFailure::None ? KWFileLoadFailure::CannotBeRead : failure});
        }
        // Tested after the hand-over, so the file in progress when Cancel was pressed is still
        // added. The paths behind it are neither loaded nor reported.
        if (m_isBreak)
            break;
        pause(kItemPauseMs);
    }
    // The sheet ends first, because the progress panel is window-modal and would block an alert on
    // the same window.
    m_gate.runAndWait([this, leftOut] {
        sheetDidEnd();
        reportLeftOutFiles(leftOut);
    });
}

void KWFileLoader::reportLeftOutFiles(const QList<LeftOutFile> &files)
{
    if (files.isEmpty())
        return;
    // Only the new files are logged, while the alert below is rewritten from the accumulated list.
    for (const LeftOutFile &file : files)
        KWLog("Not added to the task list: %@: %@.", file.path, KWFileLoadFailureText(file.reason));

    // The pointer is null before the first alert and again once a closed one has been deleted, so
    // a later load then builds a new one.
    if (!m_leftOutAlert) {
        // Non-modal: the window goes on taking drops and files handed over while it is up.
        auto *alert = new QMessageBox(m_attachWindow.data());
        alert->setObjectName(QStringLiteral("KWFileLoaderLeftOutAlert"));
        alert->setWindowTitle(KWBundleName());
        alert->setIcon(QMessageBox::Warning);
        alert->addButton(tr("OK"), QMessageBox::AcceptRole);
        alert->setTextFormat(Qt::PlainText);
        alert->setWindowModality(Qt::NonModal);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        connect(alert, &QDialog::finished, this, [this] { m_leftOutFiles.clear(); });
        // An alert destroyed along with its window never emits finished, so its files could still
        // be in the list.
        m_leftOutFiles.clear();
        m_leftOutAlert = alert;
    }
    // Example: 8 files left out by one load and 5 by the next, with the alert still up, give a
    // count of 13. Ten are named, the last line says "and 3 more", and the details list all 13.
    m_leftOutFiles += files;

    const qsizetype count = m_leftOutFiles.size();
    QStringList named;
    QStringList all;
    for (const LeftOutFile &file : std::as_const(m_leftOutFiles)) {
        const QString reason = KWFileLoadFailureText(file.reason);
        // A folder handed over as "…/name/" has no file name: its path stands for it.
        const QString name = QFileInfo(file.path).fileName();
        if (named.size() < kLeftOutNamedFiles)
            named.append(tr("%1: %2").arg(name.isEmpty() ? file.path : name, reason));
        all.append(tr("%1: %2").arg(file.path, reason));
    }
    if (count > kLeftOutNamedFiles)
        named.append(tr("and %1 more (see Show Details).").arg(count - kLeftOutNamedFiles));
    m_leftOutAlert->setText(count == 1 ? tr("A file was not added to the task list.")
                                       : tr("%1 files were not added to the task list.").arg(count));
    m_leftOutAlert->setInformativeText(named.join(QLatin1Char('\n')));
    // Up to ten files are all named in the text itself; an empty detailed text takes the Show
    // Details button away.
    m_leftOutAlert->setDetailedText(count > kLeftOutNamedFiles ? all.join(QLatin1Char('\n')) : QString());
    // A sheet on the window (the profile chooser that follows a load into an empty list) blocks
    // the window's other dialogs: the alert could be seen but not answered. It is shown once the
    // sheet has ended.
    if (KWOpenSheetOfWindow(m_attachWindow.data()))
        m_leftOutAlert->hide();
    // The user or the window may destroy the alert before the sheet ends, so the postponed call
    // checks a QPointer.
    const QPointer<QMessageBox> alert = m_leftOutAlert;
    KWShowAfterOpenSheet(m_attachWindow.data(), this, [alert] {
        if (!alert)
            return;
        alert->show();
        alert->raise();
    });
}

// ---- Photo folders ----

void KWFileLoader::showPhotoLoaderWithOpenPanelWithLoadBlocker(QWidget *window, std::shared_ptr<ZQAction> blocker)
{
    if (m_shutDown)
        return;
    const QPointer<QWidget> target = window;
    if (deferWhileBusy([this, target, blocker] { showPhotoLoaderWithOpenPanelWithLoadBlocker(target, blocker); }))
        return;
    prepareForLoad(window, std::move(blocker));
    auto *dialog = new QFileDialog(window);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // Choosing several folders at once needs the panel's own views.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // These are the object names of the views inside Qt's own dialog. If a view is not found, its
    // selection mode is simply left as it is.
    if (auto *list = dialog->findChild<QListView *>(QStringLiteral("listView")))
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (auto *tree = dialog->findChild<QTreeView *>(QStringLiteral("treeView")))
        tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    openPanelOn(dialog, &KWFileLoader::openPhotoPanelDidEnd);
}

void KWFileLoader::openPhotoPanelDidEnd(int code)
{
    if (code != kOpenPanelOKCode || !m_openPanel)
        return;
    const QStringList folders = m_openPanel->selectedFiles();
    QTimer::singleShot(kOpenPanelDelayMs, this, [this, folders] { showLoadPhotoPrgress(folders); });
}

void KWFileLoader::showPhotoLoaderWithoutOpenPanelWithFoldersWithLoadBlocker(QWidget *window, const QStringList &folders,
                                                                             std::shared_ptr<ZQAction> blocker)
{
    if (m_shutDown)
        return;
    const QPointer<QWidget> target = window;
    if (deferWhileBusy([this, target, folders, blocker] {
            showPhotoLoaderWithoutOpenPanelWithFoldersWithLoadBlocker(target, folders, blocker);
        }))
        return;
    prepareForLoad(window, std::move(blocker));
    showLoadPhotoPrgress(folders);
}

void KWFileLoader::showLoadPhotoPrgress(const QStringList &folders)
{
    showLoadProgress(folders, &KWFileLoader::doLoadPhotos);
}

// A null failure string means success or a cancelled scan; any other value, even an empty one,
// leads to the alert.
void KWFileLoader::doLoadPhotos(const QStringList &folders)
{
    setMessageAndWait(tr("Loading Photos"));
    QString failure;
    try {
        QString error;
        // The scan gets the address of the flag, so a Cancel can reach it while it is still going
        // through the folders.
        const std::shared_ptr<KWGraphicsNode> item = KWGraphicsNode::graphicsNodeWithDirsStop(folders, &m_isBreak, &error);
        // A missing item counts as a failure only without a cancel. A cancelled scan takes the
        // other branch and shows no alert.
        if (!item && !m_isBreak) {
            failure = error.isEmpty() ? KWFormat(kKWNoPhotoFoundFormat, folders.join(QStringLiteral(", "))) : error;
        } else {
            pause(kItemPauseMs);
            handOverAndWait(item);
            endSheetAndWait();
        }
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    // isNull() rather than isEmpty(): an exception with an empty message gives an empty but
    // non-null string and must still be reported.
    if (failure.isNull())
        return;
    KWLog("Load photos failed: %@", failure);
    // The sheet has to be gone before the alert opens, as both are modal on the same window.
    endSheetAndWait();
    pause(kFailureAlertDelayMs);
    m_gate.runAndWait([this, failure] { displayLoadPhotoFailedWarnning(failure); });
}

void KWFileLoader::displayLoadPhotoFailedWarnning(const QString &description)
{
    auto *alert = new QMessageBox(m_attachWindow.data());
    alert->setIcon(QMessageBox::Critical);
    alert->setText(tr("Load Photo Failed!"));
    alert->setInformativeText(description);
    alert->addButton(tr("OK"), QMessageBox::AcceptRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // At most one failure alert is kept: the previous one, if still up, gives way to the new one.
    delete m_failureAlert.data();
    m_failureAlert = alert;
    alert->open();
}

// ---- The progress sheet and the worker ----

void KWFileLoader::showLoadProgress(const QStringList &paths, void (KWFileLoader::*body)(const QStringList &))
{
    if (m_shutDown)
        return;
    // Checked again although the public entry points did so: another load may have started during
    // the 300 ms after an open panel closed.
    if (deferWhileBusy([this, paths, body] { showLoadProgress(paths, body); }))
        return;
    // Cleared before the thread starts; a flag left from a cancelled load would end the new one
    // after its first file.
    m_isBreak = false;
    // Set ahead of everything that can throw, because sheetDidEnd() in the catch block does
    // nothing while it is false.
    m_loading = true;
    try {
        ensurePanel();
        m_cancelButton->setEnabled(true);
        m_textfield->clear();
        QWidget *window = m_attachWindow.data();
        // Passing the current flags keeps the panel a window of its own; setParent() without them
        // would embed it in the parent as a plain child.
        if (window && m_panel->parentWidget() != window)
            m_panel->setParent(window, m_panel->windowFlags());
        m_panel->open();
        m_indicator->setRange(0, 0);   // spinning

        // A thread cannot join itself, so the worker queues workerFinished() and returns without
        // waiting for it.
        m_loaderQueue = std::thread([this, paths, body] {
            (this->*body)(paths);
            // The worker's last step: the GUI thread joins it and starts a load that waited.
            m_gate.runLater([this] { workerFinished(); });
        });
    } catch (const std::exception &e) {
        // Reached, for example, when the system cannot start a thread. The load still ends like
        // any other, with its notification.
        KWLog("Cannot show the load progress: %@", QString::fromLocal8Bit(e.what()));
        sheetDidEnd();
        // Queued rather than called, so that a waiting load starts after this function has
        // returned and not inside it.
        QTimer::singleShot(0, this, [this] { workerFinished(); });
    }
}

void KWFileLoader::sheetDidEnd()
{
    if (!m_loading)
        return;
    // Cleared before the post, so observers already see isLoading() as false. A load they start
    // after a worker's run is still deferred, because the thread has not been joined yet.
    m_loading = false;
    if (m_indicator)
        m_indicator->setRange(0, 1);
    if (m_panel)
        m_panel->hide();
    KWNotificationCenter::defaultCenter().post(kKWMediaFileLoadFinishedNotification, {},
                                               {{kKWMediaLoadTypeKey, kKWMediaLoadTypeFiles}});
}

void KWFileLoader::workerFinished()
{
    // The join is short, since queueing this call was the worker's last step.
    if (m_loaderQueue.joinable())
        m_loaderQueue.join();
    // One waiting load is taken at a time, and it leaves the list before it runs.
    if (!m_loading && !m_pendingLoads.isEmpty() && !m_shutDown)
        m_pendingLoads.takeFirst()();
}

// The flag goes up first so that a worker woken by the steps below finds it set and stops. The
// gate and m_wakePauses are never reset, so the loader cannot load again afterwards.
void KWFileLoader::stopWorker()
{
    m_isBreak = true;
    m_pendingLoads.clear();
    // A worker waiting on this thread wakes at once, and its queued calls never run.
    m_gate.close();
    {
        // Set under the mutex: otherwise the worker could test the flag, miss the notify and sleep
        // out its pause.
        std::lock_guard lock(m_pauseMutex);
        m_wakePauses = true;
    }
    m_pauseWake.notify_all();
    // This can still wait for a probe in progress, which nothing here interrupts.
    if (m_loaderQueue.joinable())
        m_loaderQueue.join();
}

void KWFileLoader::shutdown()
{
    m_shutDown = true;
    stopWorker();
    delete m_openPanel.data();
    // Called directly, because the closed gate has dropped the worker's own call. If the sheet had
    // already ended, this does nothing.
    sheetDidEnd();
}

void KWFileLoader::setMessageAndWait(const QString &message)
{
    m_gate.runAndWait([this, message] {
        // The label is gone if the window that owns the panel was destroyed during the load.
        if (m_textfield)
            m_textfield->setText(message);
    });
}

void KWFileLoader::handOverAndWait(const std::shared_ptr<ZQBasicMediaNode> &item)
{
    m_gate.runAndWait([this, item] {
        if (!m_handlerLoader)
            return;
        try {
            // The std::any holds exactly std::shared_ptr<ZQBasicMediaNode>, whatever the concrete
            // node, and the action has to cast to that same type.
            m_handlerLoader->exeWithObject(std::any(item));
        } catch (const std::exception &e) {
            // Caught here because an exception leaving the call would skip the gate's finished
            // mark, and the worker would go on waiting.
            KWLog("The load blocker failed: %@", QString::fromLocal8Bit(e.what()));
        }
    });
}

void KWFileLoader::endSheetAndWait()
{
    m_gate.runAndWait([this] { sheetDidEnd(); });
}

// Only stopWorker() shortens the wait, and from then on every pause returns at once. Cancel does
// not: it takes effect at the worker's next look at m_isBreak.
void KWFileLoader::pause(int milliseconds)
{
    std::unique_lock lock(m_pauseMutex);
    m_pauseWake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_wakePauses; });
}
