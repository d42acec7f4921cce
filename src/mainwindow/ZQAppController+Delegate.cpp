// What the task list asks of the main window controller: dropped files, the empty-list prompt's
// add button, rows and their heights, and the rows' requests for sheets and the player.

#include "mainwindow/KWNodeTagController.h"
#include "mainwindow/ZQDiscScanerController.h"
#include "mainwindow/ZQAppController.h"

#include "CustomerTable/ZQSwitch.h"
#include "Utilities/KWLog.h"
#include "convertAndProfile/ProfilePanel/ZQProfileController.h"
#include "mainwindow/KWFileLoader.h"
#include "platform/KWUserDefaults.h"
#include "playerModel/ZQMPlayerControl.h"
#include "tableView/ZQMediaTableView.h"

namespace {
// Drop kinds of the task list.
constexpr int kDropVideoFiles = 1;
constexpr int kDropDVDFolders = 2;
constexpr int kDropISOImages = 3;
constexpr int kDropPhotoFolders = 4;
} // namespace

// Sends a drop to the loader for its kind, without an open panel. The loaders report back through
// the blocker, which adds each item to the list, so nothing has been added yet when this returns.
void ZQAppController::movieViewDragedFilesEnteredOfType(const QStringList &files, int type)
{
    m_isNeedPreSelect = m_mediaFiles.isEmpty();
    switch (type) {
    case kDropVideoFiles:
        KWLog("add files: %@", files.join(QStringLiteral(", ")));
        beginLoad();
        fileLoader()->showVideoLoaderWithoutOpenPanelWithFilesWithLoadBlocker(
            m_mainWindow, files, loadBlocker(&ZQAppController::block_loadDragVideoNode));
        break;
    case kDropPhotoFolders:
        beginLoad();
        fileLoader()->showPhotoLoaderWithoutOpenPanelWithFoldersWithLoadBlocker(
            m_mainWindow, files, loadBlocker(&ZQAppController::block_loadDragPhotosNode));
        break;
    case kDropDVDFolders:
        beginLoad();
        // Dropped discs use the plain blocker, which adds to the list and never clears it first.
        discScanerController()->loadDVDFoldersProgressWithoutOpenPanel(
            m_mainWindow, files, loadBlocker(&ZQAppController::actionForDVDScaner));
        break;
    case kDropISOImages:
        beginLoad();
        discScanerController()->loadISOsProgressWithoutOpenPanel(m_mainWindow, files,
                                                                 loadBlocker(&ZQAppController::actionForDVDScaner));
        break;
    // An unknown kind starts no loader, so beginLoad is not called and m_loading keeps its value.
    default:
        break;
    }
}

void ZQAppController::movieViewWantAddFilms()
{
    loadVideos();
}

void ZQAppController::block_loadDragVideoNode(const std::any &item)
{
    // Dropped files join the list in the same way as files picked in the panel: a null item is
    // skipped, open discs are folded, and the table is refreshed after the item is added.
    block_loadVideoNode(item);
}

void ZQAppController::block_loadDragPhotosNode(const std::any &item)
{
    block_loadVideoNode(item);
}

// ---- Rows and their requests ----

qreal ZQAppController::cellHeightForNodePath(const ZQBasicMediaNode &item)
{
    // The height depends on the media type alone, like the row class below. Both must be derived
    // from the same type, or a row would be given a height meant for another class.
    return ZQRowHeightForMediaType(item.mediaType());
}

int ZQAppController::needNodeCellForNode(const ZQBasicMediaNode &item)
{
    return ZQRowClassForMediaType(item.mediaType());
}

void ZQAppController::movieViewCellRequestPlay()
{
    const std::shared_ptr<ZQBasicMediaNode> item = lastSelectedItem();
    if (!item)
        return;
    // The order matters: the item is queued before the stop, because the queue is what the player
    // turns to once the running item has ended. With no player running, the item starts directly.
    if (m_mplayerControl->isPlayerBegin()) {
        // The queued item plays once the running one has stopped.
        m_mplayerControl->appendPlaybackItem(item);
        m_mplayerControl->stopPlay();
    } else {
        m_mplayerControl->startPlaybackWithNode(item);
    }
}

void ZQAppController::movieViewCellRequestChangeCurrnetProfile(const ZQMediaPath &path)
{
    ZQProfileController *profiles = profileController();
    if (selectedCount() != 1 || !m_tableView)
        return;
    // The child part of the path is dropped, so the profile applies to the main item: a click on
    // member (3, 2) leads to (3, -1), the group or disc it belongs to.
    profiles->setMediaNode(m_tableView->mediaNodeAtPath(ZQMediaPath(path.mainIndex(), -1)));
    // The profile controller is shared with movieViewCellRequestChangeProfile, so the button's
    // state is set each time before this panel is shown.
    profiles->setCancelButtonHidden(false);
    profiles->presentProfileChooseAttectToWindow(m_mainWindow);
}

void ZQAppController::movieViewCellRequestChangeProfile(const ZQMediaPath &path)
{
    ZQProfileController *profiles = profileController();
    if (selectedCount() != 1 || !m_tableView)
        return;
    profiles->setMediaNode(m_tableView->mediaNodeAtPath(ZQMediaPath(path.mainIndex(), -1)));
    profiles->beginSheetAtWindow(m_mainWindow);
}

void ZQAppController::movieViewCellRequestSetTag(const ZQMediaPath &path)
{
    // The tags of exactly one item are edited. The node is handed over before the editor is shown,
    // so that it opens with that item.
    if (selectedCount() != 1 || !m_tableView)
        return;
    const auto item = m_tableView->mediaNodeAtPath(ZQMediaPath(path.mainIndex(), -1));
    if (!item)
        return;
    KWNodeTagController *tags = nodeTagController();
    tags->setMediaNode(item);
    tags->displayTagEditorOnWindow(m_mainWindow);
}

KWNodeTagController *ZQAppController::nodeTagController()
{
    if (!m_nodeTagController)
        m_nodeTagController = new KWNodeTagController(this);
    return m_nodeTagController;
}

void ZQAppController::movieViewCellRequestLoadSubtitle(const ZQMediaPath &)
{
    // The clicked path is not used: the current selection decides which item opens, and
    // editSelected does nothing unless exactly one is selected.
    editSelected();
}

void ZQAppController::movieViewCellRequestEditTabIdx(const ZQMediaPath &path, int tab)
{
    // Playback ends before the item is looked up, so it stops even if the path leads to no item.
    m_mplayerControl->stopPlay();
    const std::shared_ptr<ZQBasicMediaNode> item =
        m_tableView ? m_tableView->mediaNodeAtPath(ZQMediaPath(path.mainIndex(), -1)) : nullptr;
    if (!item)
        return;
    if (item->mediaType() == kZQMediaTypeSlideshow)
        KWLog("The slideshow editor is not available yet.");
    else
        KWLog("The video editor is not available yet (tab %d).", tab);
}

void ZQAppController::movieViewCellUngroupBehavor()
{
    // As long as the last row is still a group, the merge-all switch keeps its position. If the
    // last row is a plain file, or the list is empty, the switch and its stored value both go off,
    // so that files added later are not taken for merged ones.
    if (!m_mediaFiles.isEmpty() && m_mediaFiles.last()->mediaType() == kZQMediaTypeFileGroup)
        return;
    if (m_mergeAllButton)
        m_mergeAllButton->setOn(false);
    KWUserDefaults::standardUserDefaults().setObject(kZQMergeExistsMediaNodeKey, false);
}
