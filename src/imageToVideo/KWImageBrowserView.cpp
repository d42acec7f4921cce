/*
 * Supplies the slideshow photo grid: a list model over a borrowed node list, and an icon view that
 * reports drops and delete keys through callbacks. A cell being drawn asks the model for its
 * decoration, which is a cached icon or, until the picture is read on a pool thread, a clear
 * placeholder. The finished image returns to the GUI thread, enters the cache and refreshes the
 * rows with that path. The view does not change the list itself: it hands sorted row numbers to
 * its owner, who alters the list and resets the model.
 */
#include "imageToVideo/KWImageBrowserView.h"

#include "Utilities/Utilities.h"

#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>
#include <QtGui/QDrag>
#include <QtGui/QKeyEvent>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>

#include <algorithm>

namespace {
const QString kRowsMimeType = QStringLiteral("application/x-velmora-slideshow-rows");
} // namespace

// ---- KWImageBrowserModel ----

KWImageBrowserModel::KWImageBrowserModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

// The list is not copied, so it must stay alive until another call replaces it. Cached thumbnails
// are keyed by path and survive the reset, so going back to a level shows its loaded pictures at
// once.
void KWImageBrowserModel::setLevel(const KWImageNodeList *level)
{
    beginResetModel();
    m_level = level;
    endResetModel();
}

// The level pointer stays; the reset makes attached views drop their indexes and selection and ask
// for the count and data again.
void KWImageBrowserModel::reload()
{
    beginResetModel();
    endResetModel();
}

QString KWImageBrowserModel::imageTitle(const KWImageNode &node)
{
    const QString path = node.path();
    // With no slash lastIndexOf gives -1, so mid(0) returns the whole path; "a/b.jpg" gives 1, and
    // mid(2) returns "b.jpg".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

int KWImageBrowserModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is an entry, and the entries of a flat list have no children.
    if (parent.isValid() || !m_level)
        return 0;
    return int(m_level->size());
}

QVariant KWImageBrowserModel::data(const QModelIndex &index, int role) const
{
    if (!m_level || !index.isValid() || index.row() >= m_level->size())
        return QVariant();
    const std::shared_ptr<KWImageNode> &node = m_level->at(index.row());
    if (!node)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return imageTitle(*node);
    case Qt::ToolTipRole:
    case kPathRole:
        return node->path();
    case Qt::DecorationRole:
        if (node->isFolder())
            return QApplication::style()->standardIcon(QStyle::SP_DirIcon);
        return thumbnailFor(node->path());
    default:
        return QVariant();
    }
}

// A clear picture of the thumbnail size. A photo's cell shows it until (or when) no thumbnail
// can be had: every cell then has its full height from the start, and the view, whose items are
// all as large as the first one, never sizes them to a cell without a picture, which would cut
// the later thumbnails to a strip.
namespace {

QIcon placeholderThumbnail()
{
    // Built on the first call and shared from then on. That call must come after the application
    // object exists, because a QPixmap needs it.
    static const QIcon placeholder = [] {
        QPixmap pixmap(KWImageBrowserModel::kThumbnailWidth, KWImageBrowserModel::kThumbnailHeight);
        pixmap.fill(Qt::transparent);
        return QIcon(pixmap);
    }();
    return placeholder;
}

} // namespace

QIcon KWImageBrowserModel::thumbnailFor(const QString &path) const
{
    const auto found = m_thumbnails.constFind(path);
    // A hit may also be the placeholder stored for a picture that could not be read, so such a
    // path is not tried again.
    if (found != m_thumbnails.constEnd())
        return *found;
    // A cell can be drawn many times while its picture loads; the pending set keeps that to one
    // job per path.
    if (!m_pending.contains(path)) {
        m_pending.insert(path);
        // The answer comes back through the application object, which outlives the pool's
        // jobs; a model gone by then is not called.
        const QPointer<KWImageBrowserModel> model(const_cast<KWImageBrowserModel *>(this));
        // The job works on copies and makes a QImage, which may be used off the GUI thread;
        // turning it into a pixmap waits for thumbnailDidLoad.
        QThreadPool::globalInstance()->start([model, path] {
            const QImage image = ThumbnailOfImage(path, kThumbnailWidth, kThumbnailHeight);
            QMetaObject::invokeMethod(
                qApp, [model, path, image] {
                    if (model)
                        model->thumbnailDidLoad(path, image);
                },
                Qt::QueuedConnection);
        });
    }
    return placeholderThumbnail();
}

void KWImageBrowserModel::thumbnailDidLoad(const QString &path, const QImage &image)
{
    m_pending.remove(path);
    m_thumbnails.insert(path, image.isNull() ? placeholderThumbnail() : QIcon(QPixmap::fromImage(image)));
    // The level may have been changed or cleared since the job was queued. The icon is cached all
    // the same, and the rows are searched afresh by path instead of being remembered from the
    // request.
    if (!m_level)
        return;
    // The loop runs to the end because the same path may stand in several rows.
    for (int row = 0; row < m_level->size(); ++row) {
        if (m_level->at(row) && m_level->at(row)->path() == path)
            Q_EMIT dataChanged(index(row), index(row), {Qt::DecorationRole});
    }
}

Qt::ItemFlags KWImageBrowserModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Entries get no drop flag: the view handles the drop events itself and works out the
    // destination from the pointer.
    if (m_dragEnabled)
        result |= Qt::ItemIsDragEnabled;
    return result;
}

QStringList KWImageBrowserModel::mimeTypes() const
{
    return {kRowsMimeType};
}

QMimeData *KWImageBrowserModel::mimeData(const QModelIndexList &indexes) const
{
    // Rows 2 and 5 become the text "2,5". The view's dropEvent takes its rows from the selection,
    // not from this text.
    QStringList rows;
    for (const QModelIndex &index : indexes)
        rows << QString::number(index.row());
    auto *data = new QMimeData;
    data->setData(kRowsMimeType, rows.join(QLatin1Char(',')).toLatin1());
    return data;
}

// ---- KWImageBrowserView ----

KWImageBrowserView::KWImageBrowserView(QWidget *parent)
    : QListView(parent)
{
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setIconSize(QSize(KWImageBrowserModel::kThumbnailWidth, KWImageBrowserModel::kThumbnailHeight));
    setGridSize(QSize(KWImageBrowserModel::kThumbnailWidth + 24, KWImageBrowserModel::kThumbnailHeight + 34));
    setTextElideMode(Qt::ElideMiddle);
    setSpacing(4);
    // The drag settings follow setMovement, because static movement turns dragging off in
    // QListView.
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

QList<int> KWImageBrowserView::selectedRows() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        rows << index.row();
    // The selection model promises no order, and std::unique drops only neighbouring duplicates,
    // so the sort has to come first.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int KWImageBrowserView::dropDestinationAt(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    // Empty space, gaps between cells included, counts as the end of the list.
    if (!index.isValid())
        return model() ? model()->rowCount() : 0;
    const QRect box = visualRect(index);
    // Over row 3 the left half gives 3 and the right half 4. The number refers to the list before
    // the dragged rows are taken out.
    return point.x() > box.center().x() ? index.row() + 1 : index.row();
}

void KWImageBrowserView::startDrag(Qt::DropActions)
{
    const QModelIndexList indexes = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    if (indexes.isEmpty() || !model())
        return;
    // One entry that may not be dragged stops the drag of the whole selection.
    for (const QModelIndex &index : indexes) {
        if (!(model()->flags(index) & Qt::ItemIsDragEnabled))
            return;
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(model()->mimeData(indexes));
    const QIcon icon = indexes.first().data(Qt::DecorationRole).value<QIcon>();
    if (!icon.isNull())
        drag->setPixmap(icon.pixmap(QSize(64, 48)));
    // The drop itself reorders the entries; nothing is removed after the drag.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

void KWImageBrowserView::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsDrag && acceptsDrag(event->source())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void KWImageBrowserView::dragMoveEvent(QDragMoveEvent *event)
{
    if (acceptsDrag && acceptsDrag(event->source())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void KWImageBrowserView::dropEvent(QDropEvent *event)
{
    // With either callback unset the drop is refused, and the source is checked again here.
    if (!acceptsDrag || !acceptsDrag(event->source()) || !moveRows) {
        event->ignore();
        return;
    }
    // The rows are this view's own selection, so acceptsDrag should take only drags that began in
    // this view.
    const QList<int> rows = selectedRows();
    const int destination = dropDestinationAt(event->position().toPoint());
    event->setDropAction(Qt::MoveAction);
    event->accept();
    if (!rows.isEmpty())
        moveRows(rows, destination);
}

void KWImageBrowserView::keyPressEvent(QKeyEvent *event)
{
    // With no callback or no selection the key goes on to QListView.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && removeRows) {
        const QList<int> rows = selectedRows();
        if (!rows.isEmpty()) {
            removeRows(rows);
            event->accept();
            return;
        }
    }
    QListView::keyPressEvent(event);
}
