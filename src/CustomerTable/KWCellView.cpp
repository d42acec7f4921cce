/*
 * Gives task-list rows their common life cycle: a widget is bound to a KWCellRecord, follows the
 * signals of that record's item, and is later unbound or bound to another record. State, hover and
 * order numbers are kept in the record, so they outlast the widget showing them. Record and view
 * point at each other, and binding, unbinding and destruction keep both pointers in step.
 * m_binding grows with each change, and signals and timers compare it with the value they
 * captured, so late work for an earlier item is dropped. Input goes to the host or to hooks that
 * do little here.
 */
#include "CustomerTable/KWCellView.h"

#include "CustomerTable/KWDVDRootCell.h"
#include "CustomerTable/KWDVDTitleCell.h"
#include "CustomerTable/KWGroupCell.h"
#include "CustomerTable/KWRootCell.h"
#include "CustomerTable/KWRootPhotoCell.h"

#include "mainwindow/ZQNotificationNames.h"
#include "platform/KWNotificationCenter.h"
#include "tableView/KWRowHost.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>

#include <utility>

KWCellView::KWCellView(QWidget *parent) : QWidget(parent)
{
    QPointer<KWCellView> self(this);
    KWNotificationCenter::defaultCenter().addObserver(this, kKWNotificationScrollWheel, [self](const KWNotification &note) {
        const QVariant point = note.userInfo.value(kKWScrollWheelEventKey);
        if (!point.isValid())
            return;
        // The sender may supply the global position as a QPoint or a QPointF.
        const QPointF global = point.typeId() == QMetaType::QPoint ? QPointF(point.toPoint()) : point.toPointF();
        // Delivered on the posting thread; the row is touched on its own.
        if (self)
            QMetaObject::invokeMethod(
                self.data(), [self, global] {
                    if (self)
                        self->recheckHover(global);
                },
                Qt::AutoConnection);
    });
}

// The record is read here, so it must still exist or have been unbound before. No edit is
// committed, because the derived part of the row is already destroyed at this point.
KWCellView::~KWCellView()
{
    KWNotificationCenter::defaultCenter().removeObserver(this);
    stopFollowing();
    if (m_record && m_record->view == this)
        m_record->view = nullptr;
}

// A null record empties the row, so updateCellContent() has to cope with having none. Binding the
// same record again returns at once and refreshes nothing.
void KWCellView::bindRecord(KWCellRecord *record)
{
    if (m_record == record)
        return;
    unbind();
    m_record = record;
    // Raised before follow(), which captures the new value for its connections. Replacing a record
    // raises it twice, which is harmless because only equality is tested.
    ++m_binding;
    if (m_record) {
        // A record has one view at a time. The other row gives it up through unbind(), which also
        // commits its edit.
        if (m_record->view && m_record->view != this)
            m_record->view->unbind();
        m_record->view = this;
        follow(m_record->item());
    }
    updateCellContent();
    refreshLook();
    update();
}

void KWCellView::unbind()
{
    if (!m_record)
        return;
    // Must come while m_record is still set, since the edit belongs to the old record.
    commitEdit();
    stopFollowing();
    if (m_record->view == this)
        m_record->view = nullptr;
    m_record = nullptr;
    ++m_binding;
}

// A signal connected at binding 5 and delivered after unbind() has raised the count to 6 is
// ignored. An item without a notifier is simply not followed.
void KWCellView::follow(ZQBasicMediaNode *item)
{
    stopFollowing();
    if (!item || !item->notifier())
        return;
    ZQMediaNodeNotifier *notifier = item->notifier();
    const quint64 binding = m_binding;
    // Signals emitted on another thread arrive queued; each checks that the row still shows the
    // binding it was connected for.
    const auto current = [this, binding] { return m_binding == binding && m_record; };
    m_connections << connect(notifier, &ZQMediaNodeNotifier::thumbnailChanged, this, [this, current] {
        if (current())
            itemThumbnailChanged();
    });
    m_connections << connect(notifier, &ZQMediaNodeNotifier::isPlayingChanged, this, [this, current](bool playing) {
        if (current())
            itemIsPlayingChanged(playing);
    });
    m_connections << connect(notifier, &ZQMediaNodeNotifier::titleSelectedChanged, this, [this, current] {
        if (current())
            itemTitleSelectedChanged();
    });
    m_connections << connect(notifier, &ZQMediaNodeNotifier::mergeIntoOneChanged, this, [this, current] {
        if (current())
            itemMergeIntoOneChanged();
    });
    m_connections << connect(notifier, &ZQMediaNodeNotifier::isSelectedChanged, this, [this, current] {
        if (current())
            itemIsSelectedChanged();
    });
}

// Calls already queued from another thread can still arrive after the disconnect; the binding
// check in follow() stops those.
void KWCellView::stopFollowing()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
}

void KWCellView::select()
{
    // False is what clickSelect() passes for a click without Shift or Ctrl.
    if (m_host && m_record)
        m_host->cellSelected(this, false);
}

void KWCellView::askHost(void (KWRowHost::*request)(KWCellView *), bool selectFirst)
{
    if (selectFirst)
        select();
    // Checked after select(), because that call runs host code first.
    if (m_host && m_record)
        (m_host->*request)(this);
}

// Runs the function only if the row still has the same binding. After binding A, then B, then A
// again the record matches but the count does not, so the function is dropped. Being the timer's
// context, the row also cancels it when destroyed.
void KWCellView::later(int delayMs, std::function<void()> function)
{
    KWCellRecord *record = m_record;
    const quint64 binding = m_binding;
    QTimer::singleShot(delayMs, this, [this, record, binding, function] {
        if (m_record == record && m_binding == binding && record)
            function();
    });
}

// The value is stored in the record, so a row without one ignores it. An unchanged value causes no
// repaint.
void KWCellView::setState(int state)
{
    if (!m_record || m_record->state == state)
        return;
    m_record->state = state;
    refreshLook();
}

void KWCellView::setIsFocused(bool focused)
{
    if (!m_record || m_record->isFocused == focused)
        return;
    m_record->isFocused = focused;
    refreshLook();
}

void KWCellView::refreshLook()
{
    ++m_lookUpdates;
    update();
}

ZQMediaPath KWCellView::nodePath() const
{
    return m_record ? ZQMediaPath(m_record->mainOrder, m_record->childOrder) : ZQMediaPath();
}

// A child order of -1 addresses the top-level item: a record at (2, 3) gives (2, -1).
ZQMediaPath KWCellView::fatherNodePath() const
{
    return m_record ? ZQMediaPath(m_record->mainOrder, -1) : ZQMediaPath();
}

void KWCellView::setMainOrder(int mainOrder, int childOrder)
{
    if (!m_record)
        return;
    m_record->mainOrder = mainOrder;
    m_record->childOrder = childOrder;
}

void KWCellView::updateCellContent() {}

void KWCellView::setEditState(bool) {}

// Null means that no menu opens.
QMenu *KWCellView::createCellMenu()
{
    return nullptr;
}

void KWCellView::mouseEntered()
{
    setIsFocused(true);
}

void KWCellView::mouseExited()
{
    setIsFocused(false);
}

void KWCellView::mouseDoubleClick() {}

// Scrolling moves rows under a resting pointer, so the hover is worked out from the position
// instead of from enter and leave events. Repeated calls are cheap, as setIsFocused() ignores an
// unchanged value.
void KWCellView::recheckHover(const QPointF &globalPoint)
{
    if (!m_record || !isVisible())
        return;
    if (rect().contains(mapFromGlobal(globalPoint).toPoint()))
        mouseEntered();
    else
        mouseExited();
}

// Called by unbind() while the record is still bound.
void KWCellView::commitEdit() {}

void KWCellView::itemThumbnailChanged() {}
void KWCellView::itemIsPlayingChanged(bool) {}
void KWCellView::itemTitleSelectedChanged() {}
void KWCellView::itemMergeIntoOneChanged() {}
void KWCellView::itemIsSelectedChanged() {}

void KWCellView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), state() == 2 ? palette().highlight() : palette().base());
}

void KWCellView::clickSelect(Qt::KeyboardModifiers modifiers)
{
    // Shift and Ctrl are merged into one flag, so the host is not told which was held.
    if (m_host)
        m_host->cellSelected(this, modifiers & (Qt::ShiftModifier | Qt::ControlModifier));
}

void KWCellView::mousePressEvent(QMouseEvent *event)
{
    // A single click selects; the double click's second press arrives as a double-click event.
    if (event->button() == Qt::LeftButton)
        clickSelect(event->modifiers());
    // Accepted for the other buttons too, so the press does not travel on to the parent.
    event->accept();
}

void KWCellView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        mouseDoubleClick();
    event->accept();
}

void KWCellView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (m_record)
        mouseEntered();
}

void KWCellView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_record)
        mouseExited();
}

void KWCellView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_record)
        return;
    if (QMenu *menu = createCellMenu()) {
        // popup() returns at once and the menu deletes itself when closed, so createCellMenu()
        // must return a new menu on each call.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }
}

// An unknown class gives a plain KWCellView, so the result is never null. The parent owns the new
// row.
KWCellView *KWCreateCellView(int rowClass, QWidget *parent)
{
    switch (rowClass) {
    case kKWRowClassRoot:
        return new KWRootCell(parent);
    case kKWRowClassPhoto:
        return new KWRootPhotoCell(parent);
    case kKWRowClassGroup:
        return new KWGroupCell(parent);
    case kKWRowClassDVDRoot:
        return new KWDVDRootCell(parent);
    case kKWRowClassDVDTitle:
        return new KWDVDTitleCell(parent);
    default:
        return new KWCellView(parent);
    }
}
