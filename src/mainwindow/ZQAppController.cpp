#include "mainwindow/ZQAppController.h"

#include "Utilities/KWLog.h"
#include "Utilities/ZQAction.h"
#include "mainwindow/KWFileLoader.h"
#include "mainwindow/KWWindow.h"
#include "mainwindow/ZQProgressController.h"
#include "mainwindow/ZQPromptController.h"
#include "convertAndProfile/KWProfileManager.h"
#include "model/ZQBasicMediaNode.h"
#include "platform/KWNotificationCenter.h"
#include "settings/KWSetting.h"

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

ZQAppController::ZQAppController(QObject *parent)
    : QObject(parent)
{
    KWNotificationCenter &center = KWNotificationCenter::defaultCenter();
    center.addObserver(this, kKWMediaFileLoadFinishedNotification, [this](const KWNotification &notification) {
        onLoadMediaFinishedNotification(notification);
    });
    center.addObserver(this, kZQProgressDidEndNotification, [this](const KWNotification &notification) {
        onFinishedConvertJobs(notification);
    });
}

ZQAppController::~ZQAppController()
{
    KWNotificationCenter::defaultCenter().removeObserver(this);
    stopLoadsAndRuns();
}

KWFileLoader *ZQAppController::fileLoader()
{
    if (!m_fileLoader)
        m_fileLoader = new KWFileLoader(this);
    return m_fileLoader;
}

// ---- Launch ----

void ZQAppController::onApplicationDidFinishLaunching()
{
    if (!m_mainWindow) {
        auto *window = new KWWindow;
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->setWindowTitle(QStringLiteral("Velmora"));
        m_mainWindow = window;
    }
    m_mainWindow->show();
}

// ---- Adding media ----

void ZQAppController::addFilesFromContentOfFilesWithDelay(const QStringList &paths)
{
    QTimer::singleShot(750, this, [this, paths] { addFilesFromContentOfFiles(paths); });
}

void ZQAppController::addFilesFromContentOfFiles(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    addDroppedFiles(paths);
}

void ZQAppController::beginLoad()
{
    m_listWasEmptyBeforeLoad = m_mediaFiles.isEmpty();
    m_loading = true;
}

// The blocker of a load: an action on this controller's operation, held weakly.
std::shared_ptr<ZQAction> ZQAppController::loadBlocker(void (ZQAppController::*blocker)(const std::any &))
{
    return ZQAction::actionWithTargetSelector<ZQAppController>(
        this, [blocker](ZQAppController &self, const std::any &item, const std::any &) { (self.*blocker)(item); });
}

void ZQAppController::addVideosWithOpenPanel()
{
    beginLoad();
    fileLoader()->showVideoLoaderWithOpenPanelWithLoadBlocker(m_mainWindow, loadBlocker(&ZQAppController::block_loadVideoNode));
}

void ZQAppController::addPhotosWithOpenPanel()
{
    beginLoad();
    fileLoader()->showPhotoLoaderWithOpenPanelWithLoadBlocker(m_mainWindow, loadBlocker(&ZQAppController::block_loadPhotoNode));
}

void ZQAppController::addDroppedFiles(const QStringList &paths)
{
    beginLoad();
    fileLoader()->showVideoLoaderWithoutOpenPanelWithFilesWithLoadBlocker(
        m_mainWindow, paths, loadBlocker(&ZQAppController::block_loadDragVideoNode));
}

void ZQAppController::addDroppedPhotoFolders(const QStringList &folders)
{
    beginLoad();
    fileLoader()->showPhotoLoaderWithoutOpenPanelWithFoldersWithLoadBlocker(
        m_mainWindow, folders, loadBlocker(&ZQAppController::block_loadDragPhotosNode));
}

void ZQAppController::addLoadedItem(const std::any &item)
{
    // A load hands the item as the base class (or an empty pointer, which adds nothing).
    std::shared_ptr<ZQBasicMediaNode> node;
    if (const auto *base = std::any_cast<std::shared_ptr<ZQBasicMediaNode>>(&item))
        node = *base;
    if (!node)
        return;
    m_mediaFiles.append(node);
    Q_EMIT mediaFilesChanged();
}

void ZQAppController::block_loadVideoNode(const std::any &item)
{
    addLoadedItem(item);
}

void ZQAppController::block_loadPhotoNode(const std::any &item)
{
    addLoadedItem(item);
}

void ZQAppController::block_loadDragVideoNode(const std::any &item)
{
    addLoadedItem(item);
}

void ZQAppController::block_loadDragPhotosNode(const std::any &item)
{
    addLoadedItem(item);
}

void ZQAppController::onLoadMediaFinishedNotification(const KWNotification &)
{
    m_loading = false;
    if (m_mediaFiles.isEmpty())
        return;
    if (m_listWasEmptyBeforeLoad)
        KWLog("-->Need to show profile list to let user choose.");
}

// ---- Settings and quit ----

void ZQAppController::saveSettingsAndRecentProfiles()
{
    if (!KWSetting::shareSetting()->save())
        KWLog("Error: the settings could not be saved.");
    KWProfileManager::profileManager()->synchronize();
}

void ZQAppController::stopLoadsAndRuns()
{
    if (m_fileLoader)
        m_fileLoader->shutdown();
    if (m_progressController) {
        interruptConvert();
        m_progressController->waitForWorker(true);
    }
}

void ZQAppController::onApplicationWillTerminate()
{
    stopLoadsAndRuns();
    saveSettingsAndRecentProfiles();
}
