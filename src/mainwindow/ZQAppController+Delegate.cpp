// What the task list asks of the main window controller: dropped files and the empty-list
// prompt's add button.

#include "mainwindow/ZQAppController.h"

#include "Utilities/KWLog.h"
#include "mainwindow/KWFileLoader.h"

namespace {
// Drop kinds of the task list.
constexpr int kDropVideoFiles = 1;
constexpr int kDropDVDFolders = 2;
constexpr int kDropISOImages = 3;
constexpr int kDropPhotoFolders = 4;
} // namespace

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
    case kDropISOImages:
        // The DVD source sheet reads dropped DVDs; it comes with its own window.
        KWLog("Dropped DVD sources are not read yet: %@", files.join(QStringLiteral(", ")));
        break;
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
    block_loadVideoNode(item);
}

void ZQAppController::block_loadDragPhotosNode(const std::any &item)
{
    block_loadVideoNode(item);
}
