#include "tableView/ZQMediaTableView.h"

#include "CustomerTable/KWControlImages.h"
#include "model/KWDVDNode.h"
#include "model/KWFileGroupNode.h"
#include "model/KWFileNode.h"
#include "model/KWGraphicsNode.h"
#include "model/ZQBasicMediaNode.h"
#include "model/ZQDVDSourceInfo.h"
#include "platform/KWNotificationCenter.h"
#include "tableView/ZQDragDetectView.h"
#include "tableView/ZQMediaTableViewDelegate.h"
#include "tableView/ZQPromptView.h"

#include <QtCore/QEvent>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDragMoveEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QVBoxLayout>

QWidget *ZQViewWithTag(QWidget *parent, int tag)
{
    if (!parent)
        return nullptr;
    for (QObject *child : parent->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && !widget->isWindow() && widget->property("tag").toInt() == tag)
            return widget;
    }
    return nullptr;
}

ZQMediaTableView::ZQMediaTableView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mediaTableView"));
    setAcceptDrops(true);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("mediaTitleList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setUniformItemSizes(true);
    const QColor window = KWControlWindowColor();
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: %1; color: #e8e8ea; font-size: 13px; }"
                                         "QListWidget::item { padding: 8px 12px; border-bottom: 1px solid %2; }")
                              .arg(window.name(), window.lighter(140).name()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);

    placeOverlays();
}

ZQMediaTableView::~ZQMediaTableView() = default;

void ZQMediaTableView::setDatasource(ZQMediaList *items)
{
    m_items = items ? items : &m_ownItems;
    reloadData();
}

ZQDragDetectView *ZQMediaTableView::dragDetectView() const
{
    return m_dragDetectView.data();
}

ZQPromptView *ZQMediaTableView::promptView() const
{
    return m_promptView.data();
}

ZQMediaList ZQMediaTableView::dataSource() const
{
    return m_items ? *m_items : ZQMediaList();
}

QString ZQMediaTableView::titleForItem(const ZQBasicMediaNode &item)
{
    switch (item.nodeKind()) {
    case ZQNodeKind::FileGroup: {
        QStringList members;
        for (const auto &child : item.children())
            if (child)
                members << titleForItem(*child);
        return members.join(QStringLiteral(" + "));
    }
    case ZQNodeKind::File:
        return QFileInfo(static_cast<const KWFileNode &>(item).path()).fileName();
    case ZQNodeKind::Slideshow:
        return QFileInfo(static_cast<const KWGraphicsNode &>(item).path()).fileName();
    case ZQNodeKind::DVD: {
        const auto info = static_cast<const KWDVDNode &>(item).sourceInfo();
        return info && !info->name().isEmpty() ? info->name() : tr("DVD");
    }
    default:
        return QString();
    }
}

QStringList ZQMediaTableView::titles() const
{
    QStringList result;
    for (int row = 0; row < m_list->count(); ++row)
        result << m_list->item(row)->text();
    return result;
}

void ZQMediaTableView::reloadData()
{
    m_list->clear();
    if (m_items) {
        for (const auto &item : *m_items)
            if (item)
                m_list->addItem(titleForItem(*item));
    }
    announceAmountIfChanged();
}

void ZQMediaTableView::announceAmountIfChanged()
{
    const bool holdsItems = m_items && !m_items->isEmpty();
    if (holdsItems == m_announcedItems)
        return;
    m_announcedItems = holdsItems;
    KWNotificationCenter::defaultCenter().post(kZQMediaTableViewAmountDidChangedNotification, holdsItems);
}

int ZQMediaTableView::tableMediaType() const
{
    if (!m_items || m_items->isEmpty() || !m_items->last())
        return kZQTableMediaTypeEmpty;
    switch (m_items->last()->mediaType()) {
    case kZQMediaTypeFile:
    case kZQMediaTypeFileGroup:
        return kZQTableMediaTypeFiles;
    case kZQMediaTypeSlideshow:
        return kZQTableMediaTypeSlideshow;
    default:
        return kZQTableMediaTypeDVD;
    }
}

void ZQMediaTableView::addMovieNode(const std::shared_ptr<ZQBasicMediaNode> &item)
{
    if (!item || !m_items)
        return;
    m_items->append(item);
    reloadData();
}

void ZQMediaTableView::clearAll()
{
    if (!m_items || m_items->isEmpty())
        return;
    m_items->clear();
    reloadData();
    KWNotificationCenter::defaultCenter().post(kZQMediaTableViewDidClearViewNotification);
}

void ZQMediaTableView::draggingFileIntoTable(const QVariantMap &record)
{
    if (m_delegate)
        m_delegate->movieViewDragedFilesEnteredOfType(record.value(kZQDragContentFile).toStringList(),
                                                      record.value(kZQDragContentType).toInt());
}

void ZQMediaTableView::actionAddMovies()
{
    // Not from inside the button's click: the open panel comes on the next turn.
    QTimer::singleShot(0, this, [this] {
        if (m_delegate)
            m_delegate->movieViewWantAddFilms();
    });
}

// ---- The overlays ----

void ZQMediaTableView::placeOverlays()
{
    QWidget *parent = parentWidget();
    if (!parent)
        return;
    auto *prompt = qobject_cast<ZQPromptView *>(ZQViewWithTag(parent, ZQPromptView::kTag));
    if (!prompt) {
        prompt = new ZQPromptView(parent);
        prompt->raise();
    }
    prompt->setHoster(this);
    prompt->setPromptEnable(m_items && !m_items->isEmpty());
    m_promptView = prompt;

    // Above the prompt.
    auto *dropTarget = qobject_cast<ZQDragDetectView *>(ZQViewWithTag(parent, ZQDragDetectView::kTag));
    if (!dropTarget) {
        dropTarget = new ZQDragDetectView(parent);
        dropTarget->raise();
    }
    dropTarget->setHoster(this);
    m_dragDetectView = dropTarget;
    followOverlays();
}

void ZQMediaTableView::followOverlays()
{
    for (QWidget *overlay : {static_cast<QWidget *>(m_promptView.data()),
                             static_cast<QWidget *>(m_dragDetectView.data())}) {
        if (!overlay || overlay->parentWidget() != parentWidget())
            continue;
        overlay->setGeometry(geometry());
        overlay->setVisible(isVisibleTo(parentWidget()));
    }
}

bool ZQMediaTableView::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::ParentChange:
        placeOverlays();
        break;
    case QEvent::HideToParent:
    case QEvent::ShowToParent:
        followOverlays();
        break;
    default:
        break;
    }
    return handled;
}

void ZQMediaTableView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    followOverlays();
}

void ZQMediaTableView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    followOverlays();
}

void ZQMediaTableView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    followOverlays();
}

void ZQMediaTableView::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_dragDetectView)
        m_dragDetectView->handleDragEnter(event);
    else
        event->ignore();
}

void ZQMediaTableView::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_dragDetectView)
        m_dragDetectView->handleDragMove(event);
    else
        event->ignore();
}

void ZQMediaTableView::dropEvent(QDropEvent *event)
{
    if (m_dragDetectView)
        m_dragDetectView->handleDrop(event);
    else
        event->ignore();
}
