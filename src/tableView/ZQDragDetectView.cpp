/*
 * Decides whether a drag may be dropped on the task list and passes the accepted files on. The
 * three handlers take events from whichever widget received them: entering and moving ask
 * draggingEntered for an action, while a drop runs prepareForDragOperation and then
 * performDragOperation. The second step reads the paths and kind that the first one stored in
 * m_fileListArray and m_dragFileKind, so the order matters. Each step refuses on its own while a
 * modal window is open.
 */
#include "tableView/ZQDragDetectView.h"

#include "tableView/ZQMediaTableView.h"
#include "Utilities/Utilities.h"

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDragMoveEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QApplication>

namespace {

// Drop kinds handed to the delegate.
constexpr int kDropKindVideoFiles = 1;
constexpr int kDropKindPhotoFolders = 4;

// A sheet or any other modal window is open.
bool modalWindowIsOpen()
{
    return QApplication::activeModalWidget() != nullptr;
}

bool carriesLocalFiles(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return false;
    // One local file among the URLs is enough to show the copy action. The file extensions are
    // first looked at on the drop, so a drag can be welcomed here and still be refused there.
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); });
}

} // namespace

ZQDragDetectView::ZQDragDetectView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dragDetectView"));
    setProperty("tag", kTag);
    // Clicks, hovering and wheel events reach the rows and the prompt below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

ZQDragDetectView::~ZQDragDetectView() = default;

void ZQDragDetectView::setHoster(ZQMediaTableView *hoster)
{
    m_hoster = hoster;
}

ZQMediaTableView *ZQDragDetectView::hoster() const
{
    return m_hoster.data();
}

Qt::DropAction ZQDragDetectView::draggingEntered(const QMimeData *data, Qt::DropActions allowed) const
{
    if (modalWindowIsOpen())
        return Qt::IgnoreAction;
    return carriesLocalFiles(data) && (allowed & Qt::CopyAction) ? Qt::CopyAction : Qt::IgnoreAction;
}

bool ZQDragDetectView::prepareForDragOperation(const QMimeData *data)
{
    if (modalWindowIsOpen())
        return false;
    // Emptied before the data is looked at, so a drop without data or without a usable file leaves
    // no paths from an earlier drop behind.
    m_fileListArray.clear();
    m_dragFileKind = 0;
    if (!data)
        return false;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = QDir::cleanPath(url.toLocalFile());
        if (!QDir::isAbsolutePath(path) || !KWIsSupportedVideoFile(path))
            continue;
        m_fileListArray.append(path);
        m_dragFileKind = kDropKindVideoFiles;
    }
    // A mixed drop goes through with what was usable: one supported video and one unsupported file
    // give a list of one path.
    return !m_fileListArray.isEmpty();
}

bool ZQDragDetectView::performDragOperation()
{
    if (modalWindowIsOpen() || !m_hoster || m_fileListArray.isEmpty())
        return false;
    const bool videosOrPhotos = m_dragFileKind == kDropKindVideoFiles || m_dragFileKind == kDropKindPhotoFolders;
    switch (m_hoster->tableMediaType()) {
    case kZQTableMediaTypeSlideshow:
    case kZQTableMediaTypeFiles:
        if (!videosOrPhotos)
            return false;
        break;
    case kZQTableMediaTypeDVD:
        // DVD sources and files never share the list; a drop gives no conflict question.
        if (videosOrPhotos)
            return false;
        break;
    default:
        break;
    }
    QVariantMap record;
    record.insert(kZQDragContentFile, QStringList(m_fileListArray));
    record.insert(kZQDragContentType, m_dragFileKind);
    m_hoster->draggingFileIntoTable(record);
    return true;
}

void ZQDragDetectView::handleDragEnter(QDragEnterEvent *event) const
{
    handleDragMove(event);
}

void ZQDragDetectView::handleDragMove(QDragMoveEvent *event) const
{
    const Qt::DropAction action = draggingEntered(event->mimeData(), event->possibleActions());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void ZQDragDetectView::handleDrop(QDropEvent *event)
{
    // The && keeps performDragOperation from running after a failed preparation. A refusal in
    // either step ends in ignore.
    if (prepareForDragOperation(event->mimeData()) && performDragOperation()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}
