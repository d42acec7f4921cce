/*
 * Brings the application up, keeps the list of media items current and shuts everything down
 * again. Launch builds a main window unless one was supplied, then prepares its controls before
 * showing it. Items go through the table view once it exists and straight into m_mediaFiles before
 * that, and mediaFilesChanged follows either way. Helper controllers are created on first request
 * and reused afterwards. Quitting and destruction share one stop routine, which ends loads and the
 * conversion run before anything else is torn down.
 */
#include "mainwindow/ZQAppController.h"

#include "VideoEditor/KWVideoEditorController.h"

#include "Utilities/KWLog.h"
#include "Utilities/ZQAction.h"
#include "convertAndProfile/KWProfileManager.h"
#include "convertAndProfile/ProfilePanel/ZQProfileController.h"
#include "imageToVideo/KWImageEditor.h"
#include "model/KWGraphicsNode.h"
#include "mainwindow/KWFileLoader.h"
#include "mainwindow/KWUpdateViewController.h"
#include "mainwindow/KWWindow.h"
#include "mainwindow/ZQFloatInfoWindowController.h"
#include "mainwindow/ZQProgressController.h"
#include "mainwindow/ZQPromptController.h"
#include "model/KWDVDNode.h"
#include "model/ZQBasicMediaNode.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWUserDefaults.h"
#include "playerModel/ZQMPlayerControl.h"
#include "playerModel/ZQMPlayerProcessControl.h"
#include "settings/KWSetting.h"
#include "tableView/ZQMediaTableView.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimer>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

ZQAppController::ZQAppController(QObject *parent)
    : QObject(parent), m_mplayerControl(std::make_unique<ZQMPlayerProcessControl>())
{
    setupAppNotifications();
}

ZQAppController::~ZQAppController()
{
    // Goes first, so that a notification posted during the remaining teardown can't reach a
    // half-destroyed controller.
    KWNotificationCenter::defaultCenter().removeObserver(this);
    // Workers must end here: members such as m_run are destroyed right after this body, and the
    // child controllers only later, in ~QObject.
    stopLoadsAndRuns();
    stopPlaybackTimer();
    // The QPointer reads null once the alert is gone, which makes the delete a no-op.
    delete m_alert.data();
    if (m_ownsMainWindow)
        delete m_mainWindow.data();
}

// The loader is a child of the controller, so ~QObject deletes it. Code that only wants to stop a
// loader tests m_fileLoader instead, since calling this would create one.
KWFileLoader *ZQAppController::fileLoader()
{
    if (!m_fileLoader)
        m_fileLoader = new KWFileLoader(this);
    return m_fileLoader;
}

ZQProfileController *ZQAppController::profileController()
{
    if (!m_profileController)
        m_profileController = new ZQProfileController(this);
    return m_profileController;
}

KWImageEditor *ZQAppController::imageEditor()
{
    if (!m_imageEditor)
        m_imageEditor = new KWImageEditor(this);
    return m_imageEditor;
}

KWVideoEditorController *ZQAppController::videoEditorController()
{
    if (!m_videoEditorController) {
        m_videoEditorController = new KWVideoEditorController(this);
        m_videoEditorController->setInfoWindowOpener([](const std::shared_ptr<ZQBasicMediaNode> &item) {
            ZQFloatInfoWindowController::shareInstance()->showWindowWithNode(item);
        });
    }
    return m_videoEditorController;
}

void ZQAppController::openVideoEditor(const std::shared_ptr<ZQBasicMediaNode> &item, int tab)
{
    // One editor serves every call, so tab and item are handed over anew each time, before the
    // panel is displayed.
    KWVideoEditorController *editor = videoEditorController();
    editor->setTabViewAppearItemIndex(tab);
    editor->setMediaNode(item);
    editor->displayVideoEditorPanel(m_mainWindow);
}

KWUpdateViewController *ZQAppController::updateController()
{
    if (!m_updateController)
        m_updateController = new KWUpdateViewController(this);
    return m_updateController;
}

ZQMediaTableView *ZQAppController::tableView() const
{
    return m_tableView.data();
}

QMessageBox *ZQAppController::currentAlert() const
{
    return m_alert.data();
}

void ZQAppController::setMPlayerControl(std::unique_ptr<ZQMPlayerControl> control)
{
    // Null installs a ZQNullMPlayerControl, so this setter never leaves the pointer empty.
    m_mplayerControl = control ? std::move(control) : std::make_unique<ZQNullMPlayerControl>();
    addPlaybackViewIfNeed();
}

// ---- Launch ----

void ZQAppController::onApplicationDidFinishLaunching()
{
    // A window passed to setMainWindow is kept and m_ownsMainWindow stays false, which leaves its
    // deletion to the caller.
    if (!m_mainWindow) {
        buildMainWindow();
        m_ownsMainWindow = true;
    }
    // The notification observers were registered with the controller; the selection reaction
    // sets the preview for the empty selection.
    selectionDidChangeNotification(nullptr);
    // A merge-all state stored in an earlier session doesn't carry over.
    KWUserDefaults::standardUserDefaults().setObject(kZQMergeExistsMediaNodeKey, false);
    resetMainAppViewVideoOutputFolder();
    setupButtonImages();
    setupDVDLoadMenu();
    setupSliders();
    doPrepertyWork();
    addPlaybackViewIfNeed();
    ZQFloatInfoWindowController::shareInstance()->setMainWindow(m_mainWindow);
    m_mainWindow->show();
    // A due update check runs on a worker; only a newer version opens the update sheet.
    updateController()->checkForUpdateAtLaunch(m_mainWindow, QDateTime::currentDateTime());
}

// ---- The list ----

void ZQAppController::addMovieNode(const std::shared_ptr<ZQBasicMediaNode> &item)
{
    if (m_tableView)
        m_tableView->addMovieNode(item);
    else
        m_mediaFiles.append(item);
    // Sent once per item: adding three files emits it three times.
    Q_EMIT mediaFilesChanged();
}

// Changes only what is shown, not which items are listed, so mediaFilesChanged isn't emitted.
void ZQAppController::foldDVDChildren()
{
    if (m_tableView) {
        m_tableView->hiddenGroupForType(kZQMediaTypeDVD);
        return;
    }
    for (const std::shared_ptr<ZQBasicMediaNode> &item : m_mediaFiles) {
        if (ZQNodeAs<KWDVDNode>(item))
            item->setHiddenChildren(true);
    }
}

void ZQAppController::updateTableView()
{
    if (!m_tableView)
        return;
    m_tableView->scrollViewToTopOrBottom(false);
    m_tableView->reloadData();
}

// Emits the signal even when the list was already empty.
void ZQAppController::clearAll()
{
    if (m_tableView)
        m_tableView->clearAll();
    else
        m_mediaFiles.clear();
    Q_EMIT mediaFilesChanged();
}

// ---- Settings and quit ----

void ZQAppController::saveSettingsAndRecentProfiles()
{
    // A failed save is only logged; the recent profiles are still synchronized.
    if (!KWSetting::shareSetting()->save())
        KWLog("Error: the settings could not be saved.");
    KWProfileManager::profileManager()->synchronize();
}

// Runs at quit and again from the destructor, so the calls below must tolerate being repeated.
void ZQAppController::stopLoadsAndRuns()
{
    if (m_fileLoader)
        m_fileLoader->shutdown();
    if (m_progressController) {
        // The stop request has to precede the wait, which would otherwise last until the run
        // finished by itself.
        interruptConvert();
        m_progressController->waitForWorker(true);
    }
}

void ZQAppController::onApplicationWillTerminate()
{
    // Ends the workers first, so none is still going while the settings are written.
    stopLoadsAndRuns();
    saveSettingsAndRecentProfiles();
}
