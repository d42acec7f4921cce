/*
 * Shows a list of media nodes as scrolling rows, with one record for each listed item and pooled
 * widgets bound to the records near the visible area. After a model change, syncRecords matches
 * the records to the items, and refreshViewWithNeedResetFrame then sets frames and row addresses,
 * carries out a requested scroll and binds widgets. Adds are gathered in m_pending for one posted
 * layout pass; operations that rely on current addresses call layoutIfNeeded first. Requests from
 * a row go through its record, whose address becomes a path for the delegate or for an operation
 * here. The selection holds raw record pointers, so a record must leave it before being destroyed.
 */
#include "tableView/ZQMediaTableView.h"

#include "CustomerTable/KWCellView.h"
#include "CustomerTable/KWControlImages.h"
#include "Utilities/KWLog.h"
#include "mainwindow/KWAnimation.h"
#include "model/KWDVDNode.h"
#include "model/KWDVDTitle.h"
#include "model/KWFileGroupNode.h"
#include "model/KWFileNode.h"
#include "model/KWGraphicsNode.h"
#include "model/ZQBasicMediaNode.h"
#include "model/ZQDVDSourceInfo.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWUserDefaults.h"
#include "tableView/ZQDragDetectView.h"
#include "tableView/ZQMediaTableViewDelegate.h"
#include "tableView/ZQPromptView.h"

#include <QtCore/QEvent>
#include <QtCore/QFileInfo>
#include <QtCore/QPropertyAnimation>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDragMoveEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

namespace {

// Duration of every row animation, before the time scale.
constexpr int kRowAnimationMs = 500;
// "KWNotificationScrollWheel" follows a move, removal or fold after this delay.
constexpr int kBroadcastDelayMs = 500;
// Rows this far outside the visible area still get widgets, so short scrolls rebind nothing.
constexpr int kBindMargin = 230;
// Height of the fly-in's start frame above the visible area.
constexpr int kFlyInHeight = 80;
// A scroll to an item does not move while the row lies this far inside the visible area.
constexpr qreal kScrollInset = 80;
// A list shorter than its view gets a document this much lower than the view.
constexpr qreal kShortDocumentGap = 10;
// Row kinds of the records.
constexpr int kRowTypeTopLevel = 0;
constexpr int kRowTypeMember = 1;
// Row states.
constexpr int kStateNormal = 1;
constexpr int kStateSelected = 2;

// The media type an item gets as a plain top-level item.
int plainMediaType(const ZQBasicMediaNode &item)
{
    // Needed when an item leaves a group: as a member its media type is
    // kZQMediaTypeFileGroupMember, which no longer tells a file from a slideshow, while the node
    // kind still does.
    return item.nodeKind() == ZQNodeKind::Slideshow ? kZQMediaTypeSlideshow : kZQMediaTypeFile;
}

bool isDVD(const ZQBasicMediaNode *item)
{
    return item && item->nodeKind() == ZQNodeKind::DVD;
}

bool isFileGroup(const ZQBasicMediaNode *item)
{
    return item && item->nodeKind() == ZQNodeKind::FileGroup;
}

// Whether the item may become a member of a file group: files and slideshows, never a group or
// a DVD.
bool canJoinGroup(const ZQBasicMediaNode *item)
{
    return item && (item->nodeKind() == ZQNodeKind::File || item->nodeKind() == ZQNodeKind::Slideshow);
}

} // namespace

qreal ZQMediaTableViewDelegate::cellHeightForNodePath(const ZQBasicMediaNode &item)
{
    return ZQRowHeightForMediaType(item.mediaType());
}

int ZQMediaTableViewDelegate::needNodeCellForNode(const ZQBasicMediaNode &item)
{
    return ZQRowClassForMediaType(item.mediaType());
}

// A group member gets the normal height here, but rowHeight puts the member height in its place as
// long as the record's type says member.
qreal ZQRowHeightForMediaType(int mediaType)
{
    switch (mediaType) {
    case kZQMediaTypeDVD:
        return kZQRowHeightDVDRoot;
    case kZQMediaTypeDVDTitle:
        return kZQRowHeightDVDTitle;
    default:
        return kZQRowHeightNormal;
    }
}

// A group member's media type has no class of its own and gives -1. ensureRecord then picks the
// file or photo class from the node kind.
int ZQRowClassForMediaType(int mediaType)
{
    switch (mediaType) {
    case kZQMediaTypeFile:
        return kKWRowClassRoot;
    case kZQMediaTypeSlideshow:
        return kKWRowClassPhoto;
    case kZQMediaTypeDVD:
        return kKWRowClassDVDRoot;
    case kZQMediaTypeDVDTitle:
        return kKWRowClassDVDTitle;
    case kZQMediaTypeFileGroup:
        return kKWRowClassGroup;
    default:
        return -1;
    }
}

// Looks at direct children and skips separate windows. A widget without a "tag" property reads as
// 0, so 0 is no use as a tag to search for.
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

ZQMediaTableView::ZQMediaTableView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("mediaTableView"));
    setAcceptDrops(true);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar stays shown even when there is nothing to scroll, so the viewport's width, which the
    // row frames take over, does not change when the list outgrows the view.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setSingleStep(20);
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, KWControlWindowColor());
    viewport()->setPalette(palette);
    viewport()->setMouseTracking(true);
    // The sticky DVD header follows the scroll bar, not the painting.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { stickDVDRootCell(); });

    m_broadcastTimer = new QTimer(this);
    m_broadcastTimer->setSingleShot(true);
    m_broadcastTimer->setInterval(kBroadcastDelayMs);
    connect(m_broadcastTimer, &QTimer::timeout, this, &ZQMediaTableView::broadcastCellPositionDidChanged);

    KWNotificationCenter::defaultCenter().addObserver(this, kZQMediaTableViewRefreshAllCells,
                                                      [this](const KWNotification &) { refreshAllCells(); });
    // Without a parent this does nothing yet; the ParentChange event calls it again once the list
    // is put into one.
    placeOverlays();
}

ZQMediaTableView::~ZQMediaTableView()
{
    KWNotificationCenter::defaultCenter().removeObserver(this);
    // Widgets go with the viewport; records let go of their widgets and items first.
    for (auto &[key, entry] : m_records) {
        if (entry.record->view)
            entry.record->view->unbind();
        // A record holds its item as a plain pointer and its destructor reads through it to reset
        // dataView. A record whose item is already freed must therefore drop the pointer before
        // m_records is cleared.
        if (entry.item.expired())
            entry.record->forgetItem();
    }
    m_records.clear();
}

void ZQMediaTableView::setDatasource(ZQMediaList *items)
{
    // The caller's list is used in place, not copied: adds, moves and removals here change it
    // directly, so it must outlive its use by this view. Null switches back to the view's own
    // list.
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
    return *m_items;
}

// A group's title is built from its members by recursion, so a group of a.mp4 and b.mp4 reads
// "a.mp4 + b.mp4". A DVD without a source name falls back to the word DVD, and kinds not handled
// here, such as a DVD title, give an empty string.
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
    for (const auto &item : *m_items)
        if (item)
            result << titleForItem(*item);
    return result;
}

// Visits a top-level item before its children, folded or not, and skips null entries. The visitor
// must not add or remove items, since the lists are being iterated.
void ZQMediaTableView::forEachListedItem(const std::function<void(const std::shared_ptr<ZQBasicMediaNode> &)> &visit) const
{
    for (const auto &item : *m_items) {
        if (!item)
            continue;
        visit(item);
        for (const auto &child : item->children())
            if (child)
                visit(child);
    }
}

// What the rows' fills write into the model, for every listed item, with or without a widget. A
// DVD whose fill asks for its titles to be folded (a whole-disc backup) and whose header has no
// widget to do it is folded here.
void ZQMediaTableView::fillModel()
{
    // The items to fold are collected first and folded after the walk, because folding lays out
    // rows and rebinds widgets. A child's path has a child index of 0 or more, so a true result
    // for a child folds nothing.
    QList<int> folds;
    forEachListedItem([&folds, this](const std::shared_ptr<ZQBasicMediaNode> &item) {
        if (KWCellFillModel(item.get())) {
            const ZQMediaPath path = pathForMediaNode(item.get());
            if (path.mainIndex() >= 0 && path.childIndex() < 0)
                folds << path.mainIndex();
        }
    });
    for (const int main : folds)
        hiddenGroupChildrenAtMoviePath(ZQMediaPath(main, -1));
}

void ZQMediaTableView::setNeedsLayout()
{
    // Marks a pass as due and posts it to the event loop once, so ten adds in a row lead to one
    // layout. If layoutIfNeeded runs earlier for another reason, the posted call finds nothing due
    // and returns.
    m_pending.due = true;
    if (m_passPosted)
        return;
    m_passPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_passPosted = false;
            layoutIfNeeded();
        },
        Qt::QueuedConnection);
}

void ZQMediaTableView::layoutIfNeeded()
{
    if (!m_pending.due)
        return;
    // The request is taken out and cleared before the work starts. fillModel may fold a DVD, which
    // calls layoutIfNeeded again; that inner call then finds nothing due instead of starting the
    // pass a second time.
    const PendingLayout pass = std::move(m_pending);
    m_pending = {};
    if (pass.fill)
        fillModel();
    syncRecords();
    refreshView();
    // Arriving items were stored weakly and are looked up again after syncRecords: one that was
    // removed or freed before the pass has no record and is skipped. The fly-in comes last because
    // it needs the final frames and bound widgets.
    QList<KWCellRecord *> arriving;
    for (const auto &weak : pass.arriving) {
        const auto item = weak.lock();
        if (KWCellRecord *record = item ? findRecord(item.get()) : nullptr)
            arriving << record;
    }
    flyIn(arriving);
}

void ZQMediaTableView::reloadData()
{
    m_pending.fill = true;
    setNeedsLayout();
    // The amount is announced on a reload when the list went from empty to filled or back since
    // the last announcement. Going from no items to three posts true; a reload from three to five
    // posts nothing.
    const bool holdsItems = !m_items->isEmpty();
    if (holdsItems != m_announcedItems)
        postAmount(holdsItems);
}

void ZQMediaTableView::postAmount(bool value)
{
    // Remembers what the list really holds, not the posted value. addMovieNode announces true
    // while the list is still empty, and addItems posts again after the append, which brings this
    // flag up to date.
    m_announcedItems = !m_items->isEmpty();
    KWNotificationCenter::defaultCenter().post(kZQMediaTableViewAmountDidChangedNotification, value);
}

int ZQMediaTableView::tableMediaType() const
{
    // The last item speaks for the whole list. A null last entry counts as empty, and any media
    // type other than file, group or slideshow counts as DVD.
    if (m_items->isEmpty() || !m_items->last())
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

std::shared_ptr<ZQBasicMediaNode> ZQMediaTableView::mediaNodeAtPath(const ZQMediaPath &path) const
{
    // A negative child index stands for the top-level item itself: (2, -1) is the third item and
    // (2, 0) its first child. A main index outside the list gives null.
    if (path.mainIndex() < 0 || path.mainIndex() >= m_items->size())
        return nullptr;
    const std::shared_ptr<ZQBasicMediaNode> &item = m_items->at(path.mainIndex());
    if (path.childIndex() < 0 || !item)
        return item;
    return item->childAtIndex(path.childIndex());
}

ZQMediaPath ZQMediaTableView::pathForMediaNode(const ZQBasicMediaNode *item) const
{
    // Compares addresses without reading through the pointer, and walks the list from the top. A
    // null or unlisted item gives (-1, -1), which mediaNodeAtPath in turn resolves to null.
    for (int main = 0; item && main < m_items->size(); ++main) {
        const auto &top = m_items->at(main);
        if (top.get() == item)
            return ZQMediaPath(main, -1);
        if (!top)
            continue;
        for (int child = 0; child < top->children().size(); ++child)
            if (top->children().at(child).get() == item)
                return ZQMediaPath(main, child);
    }
    return ZQMediaPath(-1, -1);
}

// ---- Records ----

KWCellRecord *ZQMediaTableView::recordForItem(const ZQBasicMediaNode *item) const
{
    pendingLayoutNow();
    return findRecord(item);
}

KWCellRecord *ZQMediaTableView::findRecord(const ZQBasicMediaNode *item) const
{
    // A bare lookup by address that starts no layout, so it can be used in the middle of a pass. A
    // null item finds nothing, because ensureRecord makes no record for null.
    const auto found = m_records.find(item);
    return found == m_records.end() ? nullptr : found->second.record.get();
}

KWCellView *ZQMediaTableView::viewForRecord(const KWCellRecord *record) const
{
    pendingLayoutNow();
    return record ? record->view.data() : nullptr;
}

int ZQMediaTableView::widgetCount() const
{
    pendingLayoutNow();
    int count = static_cast<int>(m_bound.size());
    for (const auto &pool : m_pool)
        count += pool.size();
    return count;
}

KWCellRecord *ZQMediaTableView::ensureRecord(const std::shared_ptr<ZQBasicMediaNode> &item)
{
    if (!item)
        return nullptr;
    auto found = m_records.find(item.get());
    // The map is keyed by address, and a new item can be allocated where a freed one lay. The weak
    // pointer tells the two apart: an expired one means the record belonged to the former item,
    // and it must be erased because emplace would not replace an existing key.
    if (found != m_records.end() && !found->second.item.expired())
        return found->second.record.get();
    if (found != m_records.end()) {
        // An item freed without the list's knowledge left its address behind.
        found->second.record->forgetItem();
        releaseWidget(found->second.record.get());
        // The selection keeps raw pointers, so the record leaves it before the erase below
        // destroys the record.
        m_selectCell.removeAll(found->second.record.get());
        m_records.erase(found);
    }
    // The class is settled once, when the record is made. With the default mapping a file gets the
    // same class as a member and as a top-level row, so joining or leaving a group changes the
    // record's type but needs no new record.
    int rowClass = m_delegate ? m_delegate->needNodeCellForNode(*item) : ZQRowClassForMediaType(item->mediaType());
    if (rowClass < 0) {
        // A group's member keeps the row of its kind.
        rowClass = item->nodeKind() == ZQNodeKind::Slideshow ? kKWRowClassPhoto : kKWRowClassRoot;
    }
    auto record = std::make_unique<KWCellRecord>(item.get(), rowClass);
    record->height = m_delegate ? m_delegate->cellHeightForNodePath(*item) : ZQRowHeightForMediaType(item->mediaType());
    record->state = kStateNormal;
    if (item->mediaType() == kZQMediaTypeFileGroupMember)
        record->setType(kRowTypeMember);
    KWCellRecord *raw = record.get();
    // The map owns the record; the item just gets a plain pointer to it, which the record's
    // destructor resets. The map entry holds the item weakly, so a record does not keep a removed
    // item alive.
    item->setDataView(raw);
    m_records.emplace(item.get(), RecordEntry{item, std::move(record)});
    return raw;
}

void ZQMediaTableView::syncRecords()
{
    // First makes sure each listed item, folded children included, has a record, then drops the
    // records of items no longer listed. Nothing is posted when selected rows disappear here, so
    // callers compare the selection count from before and after.
    std::unordered_set<const ZQBasicMediaNode *> listed;
    forEachListedItem([&](const std::shared_ptr<ZQBasicMediaNode> &item) {
        listed.insert(item.get());
        ensureRecord(item);
    });
    for (auto it = m_records.begin(); it != m_records.end();) {
        const bool gone = it->second.item.expired();
        if (!gone && listed.count(it->first)) {
            ++it;
            continue;
        }
        KWCellRecord *record = it->second.record.get();
        // Teardown order: the widget goes back to its pool while the record still exists, then the
        // selection lets go, then a freed item is forgotten so that the record's destructor does
        // not touch it, and then the record is erased.
        releaseWidget(record);
        m_selectCell.removeAll(record);
        if (gone)
            record->forgetItem();
        it = m_records.erase(it);
    }
    // With nothing selected the key goes back to 0, so no former selection decides which rows may
    // be added to the next one.
    if (m_selectCell.isEmpty())
        m_selectedType = 0;
}

qreal ZQMediaTableView::rowHeight(const KWCellRecord *record) const
{
    return record->type() == kRowTypeMember ? kZQRowHeightMember : record->height;
}

int ZQMediaTableView::selectionKey(const ZQBasicMediaNode &item) const
{
    // Rows can be selected together when their keys are equal. Files and groups share one key and
    // so do group members, while a slideshow or a DVD title uses its node's ID, which sets it
    // apart from nodes with other IDs.
    switch (item.mediaType()) {
    case kZQMediaTypeFile:
    case kZQMediaTypeFileGroup:
        return kZQSelectionKeyFiles;
    case kZQMediaTypeSlideshow:
    case kZQMediaTypeDVDTitle:
        return item.nodeID();
    case kZQMediaTypeDVD:
        return kZQSelectionKeyDVDs;
    case kZQMediaTypeFileGroupMember:
        return kZQSelectionKeyMembers;
    default:
        return kZQSelectionKeyOther;
    }
}

// ---- Layout ----

QRectF ZQMediaTableView::visibleDocumentRect() const
{
    pendingLayoutNow();
    return onScreenRect();
}

QRectF ZQMediaTableView::onScreenRect() const
{
    // The scroll value is the document y of the viewport's top edge: scrolled to 300 with a
    // viewport 500 high, the rectangle covers 300 to 800.
    return QRectF(0, verticalScrollBar()->value(), viewport()->width(), viewport()->height());
}

bool ZQMediaTableView::isFrameVisible(const QRectF &frame) const
{
    const QRectF visible = onScreenRect();
    // Touching an edge does not count as visible. With 300 to 800 on screen, a row from 250 to 300
    // is out and one from 250 to 301 is in.
    return frame.bottom() > visible.top() && frame.top() < visible.bottom();
}

QRect ZQMediaTableView::viewportRect(const QRectF &frame) const
{
    // Turns document coordinates into viewport ones: a row at 350 lies at 50 when scrolled to 300.
    // Fractions are rounded outwards, so the widget covers its whole frame.
    return frame.translated(0, -verticalScrollBar()->value()).toAlignedRect();
}

void ZQMediaTableView::refreshViewWithNeedResetFrame(bool animate)
{
    // Taken before anything moves, because setting the range or scrolling below can change the
    // scroll value. It decides which rows are worth animating.
    const QRectF visibleBefore = onScreenRect();
    const qreal width = viewport()->width();
    m_order.clear();
    m_order.reserve(m_records.size());
    qreal y = 0;
    for (int main = 0; main < m_items->size(); ++main) {
        const std::shared_ptr<ZQBasicMediaNode> &item = m_items->at(main);
        KWCellRecord *record = ensureRecord(item);
        if (!record)
            continue;
        // Gives one row its address and the next free strip of the document. With heights of 100,
        // 60 and 60 the frames start at 0, 100 and 160, and y ends at 220, the height of the
        // content.
        auto place = [&](KWCellRecord *row, int child) {
            ++m_counters.recordsLaidOut;
            row->mainOrder = main;
            row->childOrder = child;
            const QRectF frame(0, y, width, rowHeight(row));
            const QRectF before = row->frame();
            row->setFrame(frame);
            m_order.push_back(row);
            y += frame.height();
            KWCellView *view = row->view;
            // A row whose frame did not change is left alone, so a move animation already under
            // way for it carries on undisturbed.
            if (!view || before == frame)
                return;
            // Rows that were on screen or will be are animated, starting from the widget's present
            // geometry, so a new move picks up where an interrupted one stands. Bound rows off
            // screen on both counts jump.
            const bool touchesView = before.intersects(visibleBefore) || frame.intersects(visibleBefore);
            if (animate && touchesView)
                animateGeometry(view, view->geometry(), viewportRect(frame));
            else
                placeWidget(view, frame);
        };
        // The type must be set before place, since rowHeight chooses the member height by it. The
        // same holds for the children below.
        record->setType(kRowTypeTopLevel);
        place(record, -1);
        const bool folded = item->isHiddenChildren();
        for (int child = 0; child < item->children().size(); ++child) {
            KWCellRecord *childRecord = ensureRecord(item->children().at(child));
            if (!childRecord)
                continue;
            childRecord->setType(isFileGroup(item.get()) ? kRowTypeMember : kRowTypeTopLevel);
            // A folded child keeps its address up to date, because a selected row is resolved
            // through mainOrder and childOrder even when hidden. It gets no frame and no entry in
            // m_order, so bindVisibleRows takes its widget away.
            if (folded) {
                childRecord->mainOrder = main;
                childRecord->childOrder = child;
                continue;
            }
            place(childRecord, child);
        }
    }

    const qreal viewHeight = viewport()->height();
    // A list that fits gets a document slightly lower than the view and no scroll range: content
    // of 320 in a view of 500 gives a document of 490.
    if (viewHeight >= y) {
        m_documentHeight = std::max<qreal>(0, viewHeight - kShortDocumentGap);
        verticalScrollBar()->setRange(0, 0);
    } else {
        m_documentHeight = y;
        // The range must be set before the requested scroll, because the bar clamps values to it.
        // Content of 1200 in a view of 500 gives a maximum of 700; a fraction is rounded up so the
        // last row can be reached in full.
        verticalScrollBar()->setRange(0, static_cast<int>(std::ceil(y - viewHeight)));
        verticalScrollBar()->setPageStep(static_cast<int>(viewHeight));
        scrollDocumentView();
    }
    // Binding follows the scroll, so widgets go to the rows at the final position. Sticking comes
    // after it, since a header that was just bound has been placed at its own frame.
    bindVisibleRows();
    stickDVDRootCell();
    viewport()->update();
}

void ZQMediaTableView::scrollDocumentView()
{
    if (!m_scroll.pending)
        return;
    // The request is used up before the bar moves, because moving it calls scrollContentsBy, which
    // can lead into another layout pass.
    m_scroll.pending = false;
    QScrollBar *bar = verticalScrollBar();
    switch (m_scroll.model) {
    case 0:
        bar->setValue(0);
        break;
    case 1:
        bar->setValue(bar->maximum());
        break;
    default: {
        const auto item = mediaNodeAtPath(ZQMediaPath(m_scroll.main, m_scroll.child));
        KWCellRecord *record = item ? findRecord(item.get()) : nullptr;
        if (!record)
            break;
        const QRectF visible = onScreenRect();
        // With 300 to 800 on screen, a row starting between 380 and 720 causes no scroll. A row
        // from 1000 to 1100 scrolls to 1100 - 250 = 850, which puts its bottom edge in the middle
        // of the view. A view lower than 160 has no such band, so the scroll is made each time.
        const QRectF inset = visible.adjusted(0, kScrollInset, 0, -kScrollInset);
        const qreal top = record->frame().y();
        if (top >= inset.top() && top <= inset.bottom())
            break;
        bar->setValue(static_cast<int>(std::max<qreal>(0, record->frame().bottom() - visible.height() / 2)));
        break;
    }
    }
}

void ZQMediaTableView::scrollViewToNodePath(const ZQMediaPath &path)
{
    // Just notes the request; the bar moves in the next layout of a list that is higher than its
    // view. A later request replaces an earlier one, and a path past the end means the bottom.
    m_scroll.pending = true;
    if (path.mainIndex() >= m_items->size()) {
        m_scroll.model = 1;
        return;
    }
    m_scroll.model = 2;
    m_scroll.main = path.mainIndex();
    m_scroll.child = path.childIndex();
}

void ZQMediaTableView::scrollViewToTopOrBottom(bool top)
{
    m_scroll.pending = true;
    m_scroll.model = top ? 0 : 1;
}

void ZQMediaTableView::bindVisibleRows()
{
    // Scrolled to 1000 in a view of 500, rows that reach into 770 to 1730 get widgets. The search
    // for the first of them relies on m_order being sorted by frame, as the layout pass leaves it.
    const QRectF visible = onScreenRect().adjusted(0, -kBindMargin, 0, kBindMargin);
    // The laid-out records are in document order: find the first that reaches the band.
    auto first = std::lower_bound(m_order.begin(), m_order.end(), visible.top(),
                                  [](const KWCellRecord *record, qreal top) { return record->frame().bottom() <= top; });
    std::unordered_set<KWCellRecord *> wanted;
    for (auto it = first; it != m_order.end() && (*it)->frame().top() < visible.bottom(); ++it)
        wanted.insert(*it);
    if (m_enableStickCell) {
        // A stuck DVD header shows wherever its record lies.
        for (KWCellRecord *record : m_order)
            if (record->rowClass() == kKWRowClassDVDRoot && record->frame().top() <= visible.bottom())
                wanted.insert(record);
    }
    // Works on a copy because releaseWidget erases from m_bound. Releasing comes before acquiring,
    // so the widgets of rows that leave are in the pool when the arriving rows ask for one.
    const std::vector<KWCellRecord *> bound = m_bound;
    for (KWCellRecord *record : bound)
        if (!wanted.count(record))
            releaseWidget(record);
    for (KWCellRecord *record : wanted)
        if (!record->view)
            acquireWidget(record);
}

KWCellView *ZQMediaTableView::acquireWidget(KWCellRecord *record)
{
    // There is one pool for each row class, because a widget of one class cannot show another. A
    // new widget is made when the pool is empty, so a class gets no more widgets than it once had
    // rows bound at the same time.
    QList<KWCellView *> &pool = m_pool[std::clamp(record->rowClass(), 0, int(kKWRowClassCount) - 1)];
    KWCellView *view = nullptr;
    if (!pool.isEmpty()) {
        view = pool.takeLast();
    } else {
        view = KWCreateCellView(record->rowClass(), viewport());
        view->setHostTable(this);
        ++m_counters.widgetsCreated;
    }
    stopGeometryAnimation(view);
    view->setGraphicsEffect(nullptr);
    view->bindRecord(record);
    ++m_counters.bindings;
    placeWidget(view, record->frame());
    view->show();
    m_bound.push_back(record);
    return view;
}

void ZQMediaTableView::releaseWidget(KWCellRecord *record)
{
    if (!record)
        return;
    // The record leaves m_bound even if its widget is already gone and the weak pointer reads
    // null. Otherwise later walks over the bound rows would keep meeting a record without a
    // widget, or one that has been destroyed.
    const auto found = std::find(m_bound.begin(), m_bound.end(), record);
    if (found != m_bound.end())
        m_bound.erase(found);
    // Kept in a local variable, so hiding and pooling the widget do not depend on what unbind
    // leaves in the record.
    KWCellView *view = record->view;
    if (!view)
        return;
    stopGeometryAnimation(view);
    view->setGraphicsEffect(nullptr);
    // A row being edited commits its edit into the record before it goes.
    view->unbind();
    view->hide();
    m_pool[std::clamp(record->rowClass(), 0, int(kKWRowClassCount) - 1)].append(view);
}

void ZQMediaTableView::placeWidget(KWCellView *view, const QRectF &frame)
{
    // A move still running would set the geometry again on its next step and undo this placement.
    stopGeometryAnimation(view);
    view->setGeometry(viewportRect(frame));
    ++m_counters.widgetsPlaced;
}

void ZQMediaTableView::stickDVDRootCell()
{
    if (!m_enableStickCell)
        return;
    // A header shows at its own place or at the top edge, whichever is lower. With its frame at
    // 200 and the scroll at 500 it is moved to 0; with the scroll at 100 it stays at 200 - 100 =
    // 100. Raising it lets the titles pass underneath.
    const int top = std::max(0, verticalScrollBar()->value());
    for (KWCellRecord *record : m_bound) {
        if (record->rowClass() != kKWRowClassDVDRoot || !record->view)
            continue;
        const int y = static_cast<int>(std::max<qreal>(record->frame().y(), top)) - verticalScrollBar()->value();
        record->view->move(0, y);
        record->view->raise();
    }
}

void ZQMediaTableView::scrollContentsBy(int, int)
{
    // The deltas are ignored and the base class is not called: each bound widget is placed anew
    // from its record. That also ends running moves, whose targets were worked out for the old
    // scroll value. The order matters, as placing would undo the sticking.
    layoutIfNeeded();
    // Positions follow the records; only widgets on screen move.
    for (KWCellRecord *record : m_bound)
        if (record->view)
            placeWidget(record->view, record->frame());
    bindVisibleRows();
    stickDVDRootCell();
}

// ---- Animations ----

void ZQMediaTableView::animationStarted()
{
    ++m_runningAnimations;
}

void ZQMediaTableView::animationFinished()
{
    m_runningAnimations = std::max(0, m_runningAnimations - 1);
}

void ZQMediaTableView::stopGeometryAnimation(KWCellView *view)
{
    const auto found = m_geometryAnimations.find(view);
    if (found == m_geometryAnimations.end())
        return;
    // The animation is held weakly because it deletes itself when it stops; a null pointer here
    // means there is nothing left to stop. The map entry goes before the stop, so no stale entry
    // can remain.
    QPointer<QObject> animation = found.value();
    m_geometryAnimations.erase(found);
    if (auto *running = qobject_cast<QPropertyAnimation *>(animation.data()))
        running->stop();
}

void ZQMediaTableView::animateGeometry(KWCellView *view, const QRect &from, const QRect &to)
{
    stopGeometryAnimation(view);
    ++m_counters.widgetsPlaced;
    auto *animation = new QPropertyAnimation(view, "geometry", view);
    animation->setDuration(KWScaledAnimationDuration(kRowAnimationMs));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(from);
    animation->setEndValue(to);
    m_geometryAnimations.insert(view, animation);
    // The count goes down on destroyed and not on finished: an animation stopped halfway does not
    // report finished, but DeleteWhenStopped deletes it in both cases.
    animationStarted();
    // Through a member context: animations still alive when the list goes are deleted with their
    // rows after the list's own members, and must not report back then.
    connect(animation, &QObject::destroyed, &m_animationContext, [this] { animationFinished(); });
    connect(animation, &QAbstractAnimation::finished, this, [this, view, animation] {
        // By the time this runs a newer animation may have been stored for the same widget, and
        // its entry must stay.
        if (m_geometryAnimations.value(view) == animation)
            m_geometryAnimations.remove(view);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ZQMediaTableView::fadeOutRecords(const QList<KWCellRecord *> &records, bool linear)
{
    // The rows leave the model at once; what fades is a picture of each visible row.
    for (KWCellRecord *record : records) {
        // Must run before the model changes, while the rows still have widgets to take a picture
        // of. Null records and rows off screen are skipped, so callers may pass lookup results
        // unchecked.
        KWCellView *view = record ? record->view.data() : nullptr;
        if (!view || !view->isVisible() || !isFrameVisible(record->frame()))
            continue;
        auto *ghost = new QLabel(viewport());
        ghost->setObjectName(QStringLiteral("fadingRow"));
        ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
        ghost->setPixmap(view->grab());
        ghost->setGeometry(view->geometry());
        auto *effect = new QGraphicsOpacityEffect(ghost);
        effect->setOpacity(1.0);
        ghost->setGraphicsEffect(effect);
        ghost->show();
        ghost->raise();
        auto *animation = new QPropertyAnimation(effect, "opacity", ghost);
        animation->setDuration(KWScaledAnimationDuration(kRowAnimationMs));
        animation->setEasingCurve(linear ? QEasingCurve::Linear : QEasingCurve::InOutQuad);
        animation->setStartValue(1.0);
        animation->setEndValue(0.0);
        animationStarted();
        // The effect and the animation are children of the picture and go with it. deleteLater is
        // needed because this runs inside a signal of that same animation.
        connect(animation, &QAbstractAnimation::finished, ghost, [this, ghost] {
            animationFinished();
            ghost->deleteLater();
        });
        animation->start();
    }
}

void ZQMediaTableView::fadeInRecords(const QList<KWCellRecord *> &records)
{
    for (KWCellRecord *record : records) {
        // Must run after the layout, when the appearing rows have widgets. Rows without one, or
        // outside the visible area, simply show without a fade.
        KWCellView *view = record ? record->view.data() : nullptr;
        if (!view || !isFrameVisible(record->frame()))
            continue;
        // The widget owns the effect and the effect owns the animation, so clearing the effect, as
        // releaseWidget does for a row that leaves, ends the fade as well.
        auto *effect = new QGraphicsOpacityEffect(view);
        effect->setOpacity(0.0);
        view->setGraphicsEffect(effect);
        auto *animation = new QPropertyAnimation(effect, "opacity", effect);
        animation->setDuration(KWScaledAnimationDuration(kRowAnimationMs));
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animationStarted();
        QPointer<KWCellView> guard(view);
        QPointer<QGraphicsOpacityEffect> effectGuard(effect);
        connect(animation, &QAbstractAnimation::finished, this, [this, guard, effectGuard] {
            animationFinished();
            // The finished fade leaves the row without an effect (cheaper painting).
            if (guard && effectGuard && guard->graphicsEffect() == effectGuard)
                guard->setGraphicsEffect(nullptr);
        });
        animation->start();
    }
}

void ZQMediaTableView::flyIn(const QList<KWCellRecord *> &records)
{
    // From just above the visible area to the row's place.
    for (KWCellRecord *record : records) {
        KWCellView *view = record ? record->view.data() : nullptr;
        if (!view)
            continue;
        // Starts in the strip from -80 to 0 of the viewport, directly above what is shown,
        // wherever the list is scrolled to.
        const QRect start(0, -kFlyInHeight, viewport()->width(), kFlyInHeight);
        animateGeometry(view, start, viewportRect(record->frame()));
    }
}

void ZQMediaTableView::scheduleBroadcast()
{
    // Starting a running timer restarts it, so several changes in quick succession end in one
    // broadcast, 500 ms after the last of them.
    m_broadcastTimer->start();
}

void ZQMediaTableView::broadcastCellPositionDidChanged()
{
    layoutIfNeeded();
    // Rows may have moved beneath a pointer that stood still, so the hover state is worked out
    // anew from the geometry. With the pointer outside the viewport or the list hidden, each bound
    // row loses it. Observers then get the same notification as after a turn of the wheel.
    const QPoint pointer = QCursor::pos();
    const QPoint inViewport = viewport()->mapFromGlobal(pointer);
    const bool inside = viewport()->rect().contains(inViewport) && isVisible();
    for (KWCellRecord *record : m_bound) {
        if (KWCellView *view = record->view)
            view->setIsFocused(inside && view->isVisible() && view->geometry().contains(inViewport));
    }
    KWNotificationCenter::defaultCenter().post(kKWNotificationScrollWheel, {},
                                               QVariantMap{{kKWScrollWheelEventKey, pointer}});
}

// ---- Adding ----

void ZQMediaTableView::addMovieNode(const std::shared_ptr<ZQBasicMediaNode> &item)
{
    if (!item)
        return;
    // The sticky header is for a list that starts empty: the first item added turns it on, and any
    // further item turns it off.
    if (m_items->isEmpty()) {
        m_enableStickCell = true;
        postAmount(true);
    } else {
        // The header of a DVD listed first no longer sticks: the layout pass puts it back.
        m_enableStickCell = false;
        setNeedsLayout();
    }

    // The merge rule: files, slideshows and groups only; a DVD never takes part.
    const bool merging = KWUserDefaults::standardUserDefaults().boolForKey(kZQMergeExistsMediaNodeKey);
    // Merging applies when exactly one item is listed. Adding a file to a list of one file turns
    // both into a group at index 0; with two items listed, the new one is appended as usual.
    if (merging && m_items->size() == 1 && !isDVD(item.get()) && !isDVD(m_items->first().get())) {
        // The rows move from where they are now.
        layoutIfNeeded();
        const std::shared_ptr<ZQBasicMediaNode> listed = m_items->first();
        // A group being added gives up its members instead of joining as a whole, which keeps
        // groups from nesting.
        ZQMediaList joining;
        if (isFileGroup(item.get()))
            joining = item->children();
        else
            joining = {item};
        if (auto group = ZQNodeAs<KWFileGroupNode>(listed)) {
            for (const auto &member : joining) {
                if (!canJoinGroup(member.get()))
                    continue;
                member->setMediaType(kZQMediaTypeFileGroupMember);
                member->setParent(group);
                group->children().append(member);
                if (KWCellRecord *record = ensureRecord(member))
                    record->setType(kRowTypeMember);
            }
            syncRecords();
            refreshViewWithNeedResetFrame(true);
            refreshRowsOf(ZQMediaList{group} + group->children());
            return;
        }
        if (canJoinGroup(listed.get())) {
            // The listed item comes first, so it stays the first member. If no group can be made,
            // the code falls through to a plain add.
            ZQMediaList members{listed};
            members.append(joining);
            if (auto group = KWFileGroupNode::fileGroupNodeWithMediaNodes(members)) {
                (*m_items)[0] = group;
                syncRecords();
                refreshViewWithNeedResetFrame(true);
                refreshRowsOf(group->children());
                return;
            }
        }
    }
    animationWithType(kZQTableOperationAdd, {item}, {});
}

void ZQMediaTableView::addItems(const ZQMediaList &items)
{
    if (items.isEmpty()) {
        KWLog("Error: an add without items.");
        return;
    }
    // Only the new items get records here; frames, widgets and the fly-in come with the layout
    // pass, once for a whole batch of adds.
    for (const auto &item : items) {
        if (!item)
            continue;
        m_items->append(item);
        ensureRecord(item);
        for (const auto &child : item->children())
            ensureRecord(child);
        m_pending.arriving.push_back(item);
    }
    // Adding scrolls to the bottom, unless the last item is a DVD: then the second request
    // replaces the first and leads to the DVD's selected title.
    scrollViewToTopOrBottom(false);
    if (!m_items->isEmpty()) {
        const auto dvd = ZQNodeAs<KWDVDNode>(m_items->last());
        if (dvd)
            scrollViewToNodePath(ZQMediaPath(static_cast<int>(m_items->size()) - 1, dvd->titleSelected()));
    }
    setNeedsLayout();
    postAmount(true);
}

void ZQMediaTableView::insertMovieNode(const std::shared_ptr<ZQBasicMediaNode> &item, const ZQMediaPath &path)
{
    layoutIfNeeded();
    if (!item)
        return;
    // A place past the end is a plain add, which also makes the merge rule of addMovieNode apply.
    if (path.mainIndex() >= m_items->size()) {
        addMovieNode(item);
        return;
    }
    scrollViewToNodePath(path);
    const int main = std::max(0, path.mainIndex());
    // A negative child index inserts at the top level; otherwise the item joins the children of
    // the item at main. A child index past the last child appends, so 9 in a group of three
    // becomes 3.
    if (path.childIndex() < 0) {
        m_items->insert(main, item);
    } else {
        const std::shared_ptr<ZQBasicMediaNode> &parent = m_items->at(main);
        auto &children = parent->children();
        children.insert(std::min<qsizetype>(path.childIndex(), children.size()), item);
        item->setParent(parent);
        parent->setMediaType(kZQMediaTypeFileGroup);
        item->setMediaType(kZQMediaTypeFileGroupMember);
    }
    syncRecords();
    refreshViewWithNeedResetFrame(true);
}

void ZQMediaTableView::insertMovieNodes(const ZQMediaList &items, const QList<ZQMediaPath> &paths)
{
    // Lists of different length insert nothing at all. Equal ones are worked through in order, so
    // a path must allow for the items inserted before it: A and then B, both at (0, -1), end up as
    // B, A.
    if (items.size() != paths.size()) {
        KWLog("Error: %d items for %d paths.", int(items.size()), int(paths.size()));
        return;
    }
    for (int i = 0; i < items.size(); ++i)
        insertMovieNode(items.at(i), paths.at(i));
}

// ---- Operations ----

void ZQMediaTableView::refreshRowsOf(const ZQMediaList &items)
{
    for (const auto &item : items)
        if (KWCellRecord *record = item ? findRecord(item.get()) : nullptr; record && record->view)
            record->view->updateCellContent();
}

void ZQMediaTableView::animationWithType(int type, const ZQMediaList &items, const QList<ZQMediaPath> &paths)
{
    // An add needs no current addresses and is left to the posted pass, which lets a batch share
    // one layout. The other operations resolve paths and animate from present positions, so what
    // is pending is laid out first.
    if (type != kZQTableOperationAdd)
        layoutIfNeeded();
    switch (type) {
    case kZQTableOperationAdd:
        addItems(items);
        break;
    case kZQTableOperationClear:
        // The view's own list is passed in and emptied inside, so removeTopLevel has to be done
        // with reading its items before it clears m_items.
        removeTopLevel(*m_items, true);
        break;
    case kZQTableOperationRemove: {
        // Items that are given take precedence over paths. Paths are resolved to items before
        // anything is removed, so removing one cannot shift the next; child indexes are ignored
        // and repeated rows count once.
        ZQMediaList chosen = items;
        if (chosen.isEmpty()) {
            for (const ZQMediaPath &path : paths) {
                const auto item = mediaNodeAtPath(ZQMediaPath(path.mainIndex(), -1));
                if (item && !chosen.contains(item))
                    chosen << item;
            }
        }
        removeTopLevel(chosen, false);
        break;
    }
    case kZQTableOperationRemoveMembers:
        removeMembers(paths);
        break;
    case kZQTableOperationMerge:
        mergeIntoNewGroup(items);
        break;
    default:
        break;
    }
}

void ZQMediaTableView::selectionCountChanged(int before)
{
    if (m_selectCell.size() != before)
        KWNotificationCenter::defaultCenter().post(kZQMediaTableViewSelectionDidChangedNotification, true);
}

void ZQMediaTableView::removeTopLevel(const ZQMediaList &items, bool clear)
{
    QList<KWCellRecord *> fading;
    for (const auto &item : items) {
        if (!item)
            continue;
        fading << findRecord(item.get());
        for (const auto &child : item->children()) {
            KWCellRecord *record = child ? findRecord(child.get()) : nullptr;
            // DVD titles go at once.
            if (record && child->mediaType() != kZQMediaTypeDVDTitle)
                fading << record;
        }
    }
    // The pictures are taken while the records and widgets still exist. syncRecords below destroys
    // the records, so the pointers in fading must not be used after it.
    fadeOutRecords(fading, false);

    // syncRecords takes removed rows out of the selection, so the count has to be read before it
    // for the comparison further down.
    const int selectedBefore = static_cast<int>(m_selectCell.size());
    if (clear) {
        m_items->clear();
        m_selecedDVDNode.reset();
    } else {
        for (const auto &item : items)
            m_items->removeAll(item);
    }
    syncRecords();
    if (clear) {
        refreshView();
        KWNotificationCenter::defaultCenter().post(kZQMediaTableViewDidClearViewNotification);
        if (selectedBefore > 0) {
            m_selectCell.clear();
            KWNotificationCenter::defaultCenter().post(kZQMediaTableViewSelectionDidChangedNotification, true);
        }
    } else {
        refreshViewWithNeedResetFrame(true);
        selectionCountChanged(selectedBefore);
        scheduleBroadcast();
    }
    postAmount(!m_items->isEmpty());
}

void ZQMediaTableView::removeMembers(const QList<ZQMediaPath> &paths)
{
    if (paths.isEmpty()) {
        KWLog("Error: a removal of group members without paths.");
        return;
    }
    // Each member leaves its own group; every group touched is then settled.
    std::vector<std::pair<std::shared_ptr<ZQBasicMediaNode>, ZQMediaList>> groups;
    // Paths are turned into members, sorted by group, before any removal: taking out child 1 would
    // otherwise make a path to child 2 mean the wrong member. Top-level paths, repeated members
    // and children of anything but a file group are passed over.
    for (const ZQMediaPath &path : paths) {
        if (path.childIndex() < 0)
            continue;
        const auto parent = mediaNodeAtPath(ZQMediaPath(path.mainIndex(), -1));
        const auto member = mediaNodeAtPath(path);
        if (!parent || !member || !isFileGroup(parent.get()))
            continue;
        auto found = std::find_if(groups.begin(), groups.end(), [&](const auto &entry) { return entry.first == parent; });
        if (found == groups.end()) {
            groups.push_back({parent, {}});
            found = groups.end() - 1;
        }
        if (!found->second.contains(member))
            found->second << member;
    }
    if (groups.empty())
        return;

    QList<KWCellRecord *> fading;
    for (const auto &[parent, members] : groups)
        for (const auto &member : members)
            fading << findRecord(member.get());
    fadeOutRecords(fading, true);

    const int selectedBefore = static_cast<int>(m_selectCell.size());
    QList<KWCellRecord *> regrouped;
    ZQMediaList leftAlone;
    for (const auto &[parent, members] : groups) {
        for (const auto &member : members) {
            parent->children().removeAll(member);
            member->setParent(nullptr);
            member->setMediaType(plainMediaType(*member));
        }
        // Looked up anew for each group, because a group that vanished earlier in this loop shifts
        // the ones after it.
        const int at = static_cast<int>(m_items->indexOf(parent));
        if (at < 0)
            continue;
        // A group needs at least two members. Of three, removing one leaves a group of two;
        // removing two puts the last member in the group's place as a top-level row; removing all
        // three removes the group as well.
        if (parent->children().isEmpty()) {
            m_items->removeAt(at);
        } else if (parent->children().size() == 1) {
            const std::shared_ptr<ZQBasicMediaNode> last = parent->children().takeFirst();
            last->setParent(nullptr);
            last->setMediaType(plainMediaType(*last));
            if (KWCellRecord *record = findRecord(last.get()))
                record->setType(kRowTypeTopLevel);
            (*m_items)[at] = last;
            leftAlone << last;
        } else {
            regrouped << findRecord(parent.get());
        }
    }
    syncRecords();
    refreshViewWithNeedResetFrame(true);
    refreshRowsOf(leftAlone);
    for (KWCellRecord *record : regrouped)
        if (record && record->view)
            record->view->updateCellContent();
    selectionCountChanged(selectedBefore);
    scheduleBroadcast();
}

void ZQMediaTableView::mergeIntoNewGroup(const ZQMediaList &items)
{
    // Groups give their members (no group inside a group); DVDs never join one.
    ZQMediaList members;
    // Members collects what the new group will hold, while leaving collects the top-level items to
    // take out of the list. For a group the two differ: its children go into the first and the
    // group itself into the second.
    ZQMediaList leaving;
    for (const auto &item : items) {
        if (!item || !m_items->contains(item) || leaving.contains(item))
            continue;
        if (isFileGroup(item.get())) {
            leaving << item;
            for (const auto &child : item->children())
                if (canJoinGroup(child.get()))
                    members << child;
        } else if (canJoinGroup(item.get())) {
            leaving << item;
            members << item;
        }
    }
    // Nothing has been changed up to here, so a selection with fewer than two usable members
    // leaves the list as it was.
    if (members.size() < 2)
        return;
    // The group takes the place of the first item.
    int at = static_cast<int>(m_items->indexOf(leaving.first()));
    for (int i = 0; i < at; ++i)
        if (leaving.contains(m_items->at(i)))
            --at;
    for (const auto &item : leaving)
        m_items->removeAll(item);
    for (const auto &member : members)
        member->setParent(nullptr);
    const auto group = KWFileGroupNode::fileGroupNodeWithMediaNodes(members);
    if (!group)
        return;
    m_items->insert(std::clamp(at, 0, static_cast<int>(m_items->size())), group);
    KWCellRecord *record = ensureRecord(group);
    record->setFrame(QRectF(0, -record->height, viewport()->width(), record->height));
    unselectMovieViewCell();
    syncRecords();
    refreshViewWithNeedResetFrame(true);
    // The members' rows take the member look.
    refreshRowsOf(members);
}

void ZQMediaTableView::mergeMovieNodes(const ZQMediaList &items)
{
    animationWithType(kZQTableOperationMerge, items, {});
}

void ZQMediaTableView::mergeMovieNodesToGroup(const ZQMediaList &items, const ZQMediaPath &groupPath)
{
    layoutIfNeeded();
    const auto group = ZQNodeAs<KWFileGroupNode>(mediaNodeAtPath(groupPath));
    if (!group)
        return;
    for (const auto &item : items) {
        // Takes plain files from the top level; slideshows, groups and items not in the list are
        // skipped. Removing a file can shift the group's index, which does no harm since the group
        // is held by pointer from here on.
        if (!item || item->mediaType() != kZQMediaTypeFile || !canJoinGroup(item.get()) || !m_items->contains(item))
            continue;
        m_items->removeAll(item);
        item->setMediaType(kZQMediaTypeFileGroupMember);
        item->setParent(group);
        group->children().append(item);
        if (KWCellRecord *record = findRecord(item.get()))
            record->setType(kRowTypeMember);
    }
    syncRecords();
    refreshViewWithNeedResetFrame(true);
    refreshRowsOf(ZQMediaList{group} + group->children());
}

void ZQMediaTableView::ungroupMergedGroup(const ZQMediaPath &groupPath)
{
    layoutIfNeeded();
    // The child index is dropped, so the path of any member dissolves its group just as the
    // group's own path does.
    const auto group = mediaNodeAtPath(ZQMediaPath(groupPath.mainIndex(), -1));
    if (!isFileGroup(group.get()))
        return;
    const int at = static_cast<int>(m_items->indexOf(group));
    const bool wasFolded = group->isHiddenChildren();
    // A copy, because the group's own list is cleared below while the children are still needed
    // for refreshing and fading in.
    const ZQMediaList children = group->children();
    m_items->removeAt(at);
    // Inserting backwards at one fixed index keeps the order: for A, B, C at index 2, C goes in
    // first, then B and A in front of it, which gives A, B, C at 2, 3 and 4.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        const std::shared_ptr<ZQBasicMediaNode> &child = *it;
        child->setParent(nullptr);
        child->setMediaType(plainMediaType(*child));
        if (KWCellRecord *record = findRecord(child.get()))
            record->setType(kRowTypeTopLevel);
        m_items->insert(at, child);
    }
    group->children().clear();
    syncRecords();
    refreshViewWithNeedResetFrame(true);
    refreshRowsOf(children);
    // Members of a folded group had no rows on screen, so they fade in. Those of an open group
    // already have rows that move to their new places.
    if (wasFolded) {
        QList<KWCellRecord *> appearing;
        for (const auto &child : children)
            appearing << findRecord(child.get());
        fadeInRecords(appearing);
    }
    // Selected members are now top-level rows. The key follows them, so that a further file can be
    // added to the selection.
    if (m_selectedType == kZQSelectionKeyMembers) {
        m_selectedType = kZQSelectionKeyFiles;
        KWNotificationCenter::defaultCenter().post(kZQMediaTableViewSelectionDidChangedNotification, true);
    }
    // The delegate is told on the next turn of the event loop, after the row's own request has
    // returned. The delegate is tested at that time, as it may have been unset in between.
    QTimer::singleShot(0, this, [this] {
        if (m_delegate)
            m_delegate->movieViewCellUngroupBehavor();
    });
    scheduleBroadcast();
}

void ZQMediaTableView::showGroupChildrenAtMoviePath(const ZQMediaPath &path)
{
    layoutIfNeeded();
    const auto item = mediaNodeAtPath(ZQMediaPath(path.mainIndex(), -1));
    if (!item || !item->isGroupNode()) {
        KWLog("Error: only a group or a DVD unfolds.");
        return;
    }
    // The flag has to change before the layout, which gives the children their frames and widgets;
    // the fade-in needs those widgets. DVD titles appear without a fade.
    item->setHiddenChildren(false);
    refreshViewWithNeedResetFrame(true);
    QList<KWCellRecord *> appearing;
    for (const auto &child : item->children())
        if (child && child->mediaType() != kZQMediaTypeDVDTitle)
            appearing << findRecord(child.get());
    fadeInRecords(appearing);
    if (KWCellRecord *record = findRecord(item.get())) {
        record->isOpen = true;
        if (record->view)
            record->view->updateCellContent();
    }
    scheduleBroadcast();
}

void ZQMediaTableView::hiddenGroupChildrenAtMoviePath(const ZQMediaPath &path)
{
    layoutIfNeeded();
    const auto item = mediaNodeAtPath(ZQMediaPath(path.mainIndex(), -1));
    if (!item || !item->isGroupNode())
        return;
    QList<KWCellRecord *> fading;
    // The reverse order of unfolding: the pictures are taken while the children still have rows,
    // then the flag is set and the layout closes the gap. An item folded already gives no
    // pictures, but its open flag and row are still brought in line.
    if (!item->isHiddenChildren()) {
        for (const auto &child : item->children())
            if (child && child->mediaType() != kZQMediaTypeDVDTitle)
                fading << findRecord(child.get());
    }
    fadeOutRecords(fading, false);
    item->setHiddenChildren(true);
    if (KWCellRecord *record = findRecord(item.get())) {
        record->isOpen = false;
        if (record->view)
            record->view->updateCellContent();
    }
    refreshViewWithNeedResetFrame(true);
    scheduleBroadcast();
}

void ZQMediaTableView::hiddenGroupForType(int mediaType)
{
    for (int main = 0; main < m_items->size(); ++main) {
        const auto &item = m_items->at(main);
        if (item && item->mediaType() == mediaType && !item->isHiddenChildren())
            hiddenGroupChildrenAtMoviePath(ZQMediaPath(main, -1));
    }
}

void ZQMediaTableView::exchangeMovieNodeAtToMovieNode(const ZQMediaPath &first, const ZQMediaPath &second)
{
    layoutIfNeeded();
    const auto a = mediaNodeAtPath(first);
    const auto b = mediaNodeAtPath(second);
    if (!a || !b || a == b)
        return;
    // Swaps two top-level rows or two members of the same group; any other pair changes nothing.
    // The selection holds records, whose addresses the layout rewrites, so a selected row stays
    // selected after it moved.
    const bool firstTop = first.childIndex() < 0;
    const bool secondTop = second.childIndex() < 0;
    if (firstTop && secondTop) {
        m_items->swapItemsAt(first.mainIndex(), second.mainIndex());
    } else if (!firstTop && !secondTop && first.mainIndex() == second.mainIndex()) {
        a->parent()->children().swapItemsAt(first.childIndex(), second.childIndex());
    } else {
        return;
    }
    refreshViewWithNeedResetFrame(true);
    scheduleBroadcast();
}

// ---- Removing ----

void ZQMediaTableView::clearAll()
{
    layoutIfNeeded();
    // Forgotten before the test for an empty list, so no remembered DVD survives a clear, even one
    // with nothing to remove.
    m_selecedDVDNode.reset();
    if (m_items->isEmpty())
        return;
    animationWithType(kZQTableOperationClear, {}, {});
}

void ZQMediaTableView::removeChildNodeAtPaths(const QList<ZQMediaPath> &paths)
{
    animationWithType(kZQTableOperationRemoveMembers, {}, paths);
}

void ZQMediaTableView::removeNodeAtPaths(const QList<ZQMediaPath> &paths)
{
    animationWithType(kZQTableOperationRemove, {}, paths);
}

void ZQMediaTableView::removeNodeAtPath(const ZQMediaPath &path)
{
    animationWithType(kZQTableOperationRemove, {}, {path});
}

void ZQMediaTableView::removeNode(const std::shared_ptr<ZQBasicMediaNode> &item)
{
    if (item)
        animationWithType(kZQTableOperationRemove, {item}, {});
}

// ---- Selection ----

QList<ZQMediaPath> ZQMediaTableView::viewSelectedCellPaths() const
{
    pendingLayoutNow();
    QList<ZQMediaPath> paths;
    // Paths come in the order in which the rows were selected, which need not be their order in
    // the list.
    for (const KWCellRecord *record : m_selectCell)
        paths << ZQMediaPath(record->mainOrder, record->childOrder);
    return paths;
}

ZQMediaList ZQMediaTableView::viewSelectedNodes() const
{
    pendingLayoutNow();
    ZQMediaList items;
    for (const KWCellRecord *record : m_selectCell)
        if (const auto item = mediaNodeAtPath(ZQMediaPath(record->mainOrder, record->childOrder)))
            items << item;
    return items;
}

void ZQMediaTableView::unselectMovieViewCell()
{
    layoutIfNeeded();
    // Clears the look and the list of selected records but posts nothing, so a caller that wants
    // observers to know must tell them.
    for (KWCellRecord *record : m_selectCell) {
        record->state = kStateNormal;
        if (record->view)
            record->view->update();
    }
    m_selectCell.clear();
}

namespace {
void setRecordState(KWCellRecord *record, int state)
{
    if (!record)
        return;
    // A bound row is told through its widget. An unbound one keeps the value in its record, where
    // the widget bound to it later finds it.
    if (record->view)
        record->view->setState(state);
    else
        record->state = state;
}
} // namespace

void ZQMediaTableView::cellSelectedAppendPostOut(KWCellRecord *record, bool append, bool postOut)
{
    layoutIfNeeded();
    if (!record)
        return;
    // The record's address must lead back to the same record; if it does not, the request is
    // dropped before anything changes.
    const auto item = mediaNodeAtPath(ZQMediaPath(record->mainOrder, record->childOrder));
    if (!item || findRecord(item.get()) != record)
        return;
    const int key = selectionKey(*item);

    if (append) {
        // A row is added if it is not selected yet and its key matches the present selection. With
        // a file selected, a Ctrl-click on a group adds it, while one on a group member does
        // nothing.
        if (record->state == kStateSelected || m_selectCell.contains(record) || key != m_selectedType)
            return;
        setRecordState(record, kStateSelected);
        m_selectCell << record;
    } else {
        // Worked out before the selection is cleared. Clicking the one row that is already
        // selected renews the looks but posts no notification.
        const bool changes = !(m_selectCell.size() == 1 && m_selectCell.first() == record);
        for (KWCellRecord *selected : m_selectCell)
            setRecordState(selected, kStateNormal);
        m_selectCell.clear();
        setRecordState(record, kStateSelected);
        m_selectedType = key;
        m_selectCell << record;

        if (item->mediaType() == kZQMediaTypeDVDTitle) {
            const auto dvd = ZQNodeAs<KWDVDNode>(item->parent());
            if (dvd) {
                // Within one DVD the former title just loses its selected look. For another DVD,
                // the old one's header and title are cleared first; that call resets
                // m_selecedDVDNode, so the new DVD must be stored after it.
                if (dvd == selecedDVDNode()) {
                    const auto previous = dvd->childAtIndex(dvd->titleSelected());
                    KWCellRecord *previousRecord = previous ? findRecord(previous.get()) : nullptr;
                    if (previousRecord && previousRecord != record)
                        setRecordState(previousRecord, kStateNormal);
                } else {
                    if (const auto remembered = selecedDVDNode())
                        setDVDGroupSelect(false, remembered);
                    m_selecedDVDNode = dvd;
                }
                if (const auto title = ZQNodeAs<KWDVDTitle>(item))
                    dvd->setTitleSelected(title->index());
                // The header takes the selected look together with its title, but m_selectCell
                // holds the title alone, so the selection still counts as one row.
                setRecordState(findRecord(dvd.get()), kStateSelected);
            }
        } else if (const auto dvd = ZQNodeAs<KWDVDNode>(item)) {
            // Selecting a header works the other way round: the DVD's current title gets the look,
            // while m_selectCell holds the header.
            if (const auto current = dvd->childAtIndex(dvd->titleSelected()))
                setRecordState(findRecord(current.get()), kStateSelected);
            if (dvd != selecedDVDNode()) {
                if (const auto remembered = selecedDVDNode())
                    setDVDGroupSelect(false, remembered);
                m_selecedDVDNode = dvd;
            }
        }
        if (!changes)
            return;
    }
    KWNotificationCenter::defaultCenter().post(kZQMediaTableViewSelectionDidChangedNotification, postOut);
}

void ZQMediaTableView::setDVDGroupSelect(bool select, const std::shared_ptr<ZQBasicMediaNode> &node)
{
    layoutIfNeeded();
    const auto dvd = ZQNodeAs<KWDVDNode>(node);
    if (!dvd || dvd->mediaType() != kZQMediaTypeDVD)
        return;
    const auto current = dvd->childAtIndex(dvd->titleSelected());
    const int state = select ? kStateSelected : kStateNormal;
    // Sets the looks directly, without touching m_selectCell. When selecting, the current title is
    // then also selected as a normal row, which posts the notification; a DVD without a current
    // title gets the header's look and no more.
    setRecordState(findRecord(dvd.get()), state);
    if (current)
        setRecordState(findRecord(current.get()), state);
    if (!select) {
        if (selecedDVDNode() == dvd)
            m_selecedDVDNode.reset();
        return;
    }
    if (current)
        cellSelectedAppendPostOut(findRecord(current.get()), false, true);
}

void ZQMediaTableView::selectDvdNode(const std::shared_ptr<ZQBasicMediaNode> &dvd)
{
    layoutIfNeeded();
    if (!ZQNodeAs<KWDVDNode>(dvd))
        return;
    m_selecedDVDNode = dvd;
    setDVDGroupSelect(true, dvd);
}

void ZQMediaTableView::unselectDvdNode()
{
    layoutIfNeeded();
    if (const auto dvd = selecedDVDNode())
        setDVDGroupSelect(false, dvd);
}

void ZQMediaTableView::refreshAllCells()
{
    m_pending.fill = true;
    m_pending.due = true;
    layoutIfNeeded();
    // Walked after the pass, because the layout can change which rows are bound.
    for (KWCellRecord *record : m_bound)
        if (record->view)
            record->view->updateCellContent();
}

// ---- Row requests ----

KWCellRecord *ZQMediaTableView::recordOf(KWCellView *row) const
{
    pendingLayoutNow();
    return row ? row->record() : nullptr;
}

void ZQMediaTableView::cellSelected(KWCellView *row, bool append)
{
    cellSelectedAppendPostOut(recordOf(row), append, true);
}

void ZQMediaTableView::cellPlayPressedRecord(KWCellRecord *record)
{
    if (!record)
        return;
    // The row is selected before the delegate is asked to play, since the request carries no path
    // and the selection is what tells the rows apart. The false goes out as the value of the
    // selection notification.
    cellSelectedAppendPostOut(record, false, false);
    if (m_delegate)
        m_delegate->movieViewCellRequestPlay();
}

void ZQMediaTableView::cellPlayPressed(KWCellView *row)
{
    cellPlayPressedRecord(recordOf(row));
}

// Makes one request method: it finds the row's record and passes a call on to the delegate.
// Without a record or a delegate the request is dropped.
#define ZQ_FORWARD_PATH(request, call)                                                                    \
    void ZQMediaTableView::request(KWCellView *row)                                                       \
    {                                                                                                     \
        if (KWCellRecord *record = recordOf(row); record && m_delegate)                                   \
            m_delegate->call;                                                                             \
    }
// Uses the variable named record that the macro above declares, so it works just inside the call
// argument of that macro.
#define ZQ_PATH ZQMediaPath(record->mainOrder, record->childOrder)
ZQ_FORWARD_PATH(cellSettingPressed, movieViewCellRequestSetting(ZQ_PATH))
ZQ_FORWARD_PATH(cellChangeCurProfilePressed, movieViewCellRequestChangeCurrnetProfile(ZQ_PATH))
ZQ_FORWARD_PATH(cellChangeProfilePressed, movieViewCellRequestChangeProfile(ZQ_PATH))
ZQ_FORWARD_PATH(cellChangeTagPressed, movieViewCellRequestSetTag(ZQ_PATH))
ZQ_FORWARD_PATH(cellEditLoadExtSubtitle, movieViewCellRequestLoadSubtitle(ZQ_PATH))
ZQ_FORWARD_PATH(cellEdit, movieViewCellRequestEditTabIdx(ZQ_PATH, kZQEditTabGeneral))
ZQ_FORWARD_PATH(cellEditChangeVolume, movieViewCellRequestEditTabIdx(ZQ_PATH, kZQEditTabGeneral))
ZQ_FORWARD_PATH(cellEditTrim, movieViewCellRequestEditTabIdx(ZQ_PATH, kZQEditTabTrim))
ZQ_FORWARD_PATH(cellEditCropExpand, movieViewCellRequestEditTabIdx(ZQ_PATH, kZQEditTabCrop))
#undef ZQ_PATH
#undef ZQ_FORWARD_PATH

void ZQMediaTableView::cellMoveUpRecord(KWCellRecord *record)
{
    layoutIfNeeded();
    if (!record)
        return;
    // A member moves within its group and a top-level row within the list. The first of either
    // stays put, so (3, -1) changes places with (2, -1), while (3, 0) does nothing.
    const int main = record->mainOrder;
    const int child = record->childOrder;
    if (child < 0) {
        if (main >= 1 && main < m_items->size())
            exchangeMovieNodeAtToMovieNode(ZQMediaPath(main, -1), ZQMediaPath(main - 1, -1));
    } else if (child >= 1) {
        exchangeMovieNodeAtToMovieNode(ZQMediaPath(main, child), ZQMediaPath(main, child - 1));
    }
}

void ZQMediaTableView::cellMoveDownRecord(KWCellRecord *record)
{
    layoutIfNeeded();
    if (!record)
        return;
    const int main = record->mainOrder;
    const int child = record->childOrder;
    if (child < 0) {
        if (main >= 0 && main < m_items->size() - 1)
            exchangeMovieNodeAtToMovieNode(ZQMediaPath(main, -1), ZQMediaPath(main + 1, -1));
    } else {
        const auto parent = mediaNodeAtPath(ZQMediaPath(main, -1));
        // Stops at the last member: with three children, index 2 gives 3 < 3, which is false, and
        // nothing moves.
        if (parent && child + 1 < parent->children().size())
            exchangeMovieNodeAtToMovieNode(ZQMediaPath(main, child), ZQMediaPath(main, child + 1));
    }
}

void ZQMediaTableView::cellMoveUp(KWCellView *row)
{
    cellMoveUpRecord(recordOf(row));
}

void ZQMediaTableView::cellMoveDown(KWCellView *row)
{
    cellMoveDownRecord(recordOf(row));
}

void ZQMediaTableView::cellRemoveRecord(KWCellRecord *record)
{
    layoutIfNeeded();
    if (!record)
        return;
    // The address is copied now, because the removal destroys the record.
    const ZQMediaPath path(record->mainOrder, record->childOrder);
    const auto item = mediaNodeAtPath(path);
    if (!item)
        return;
    const auto remembered = selecedDVDNode();
    if (remembered && (item == remembered || item->parent() == remembered))
        m_selecedDVDNode.reset();
    if (path.childIndex() < 0)
        removeNodeAtPaths({path});
    else
        removeChildNodeAtPaths({path});
}

void ZQMediaTableView::cellRemove(KWCellView *row)
{
    cellRemoveRecord(recordOf(row));
}

void ZQMediaTableView::cellUpGroup(KWCellView *row)
{
    KWCellRecord *record = recordOf(row);
    if (!record)
        return;
    // Works from the group's own row and from a member's row alike, as both carry the group's main
    // index.
    if (isFileGroup(mediaNodeAtPath(ZQMediaPath(record->mainOrder, -1)).get()))
        ungroupMergedGroup(ZQMediaPath(record->mainOrder, record->childOrder));
}

void ZQMediaTableView::cellHiddenGroupChild(KWCellView *row)
{
    if (KWCellRecord *record = recordOf(row))
        hiddenGroupChildrenAtMoviePath(ZQMediaPath(record->mainOrder, -1));
}

void ZQMediaTableView::cellShowGroupChild(KWCellView *row)
{
    KWCellRecord *record = recordOf(row);
    const auto item = record ? mediaNodeAtPath(ZQMediaPath(record->mainOrder, -1)) : nullptr;
    if (item && item->isGroupNode())
        showGroupChildrenAtMoviePath(ZQMediaPath(record->mainOrder, -1));
}

void ZQMediaTableView::cellCheckStateChanged(KWCellView *row)
{
    KWCellRecord *record = recordOf(row);
    const auto title = record ? ZQNodeAs<KWDVDTitle>(mediaNodeAtPath(ZQMediaPath(record->mainOrder, record->childOrder)))
                              : nullptr;
    // Flips the flag kept in the title; the state of the row's check box is not read.
    if (title)
        title->setIsSelected(!title->isSelected());
}

void ZQMediaTableView::cellDeselectAll(KWCellView *)
{
    // Clears the titles of all listed DVDs, whichever row asked, which is why the row argument is
    // unused.
    for (const auto &item : *m_items)
        if (const auto dvd = ZQNodeAs<KWDVDNode>(item))
            for (const auto &title : dvd->titles())
                if (title)
                    title->setIsSelected(false);
}

void ZQMediaTableView::onEditCell(KWCellView *)
{
    // This request and the two after it concern the selection, so the row that sent them is not
    // passed on.
    if (m_delegate)
        m_delegate->editSelected();
}

void ZQMediaTableView::onInfoOfCell(KWCellView *)
{
    if (m_delegate)
        m_delegate->infoOfSelected();
}

void ZQMediaTableView::onMergeCell(KWCellView *)
{
    if (m_delegate)
        m_delegate->mergerSelected();
}

// ---- Drops and the prompt ----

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
    // Both overlays are siblings of the list, found by tag among the parent's children. An overlay
    // that is already there is taken over instead of being made twice, so this can run again after
    // a change of parent.
    auto *prompt = qobject_cast<ZQPromptView *>(ZQViewWithTag(parent, ZQPromptView::kTag));
    if (!prompt) {
        prompt = new ZQPromptView(parent);
        prompt->raise();
    }
    prompt->setHoster(this);
    prompt->setPromptEnable(!m_items->isEmpty());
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
        // An overlay left under a former parent is skipped, since this list's geometry is in the
        // coordinates of its present parent.
        if (!overlay || overlay->parentWidget() != parentWidget())
            continue;
        overlay->setGeometry(geometry());
        // Asks whether the list would show once its parent does, so the overlays get the right
        // state even before the window is open.
        overlay->setVisible(isVisibleTo(parentWidget()));
    }
}

bool ZQMediaTableView::event(QEvent *event)
{
    const bool handled = QAbstractScrollArea::event(event);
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

bool ZQMediaTableView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        const bool handled = QAbstractScrollArea::viewportEvent(event);
        // Rows take the new width; the document its new height.
        layoutIfNeeded();
        // Needed besides layoutIfNeeded, which does nothing when no pass is due, while a new width
        // or height changes the frames and the scroll range in any case.
        refreshView();
        return handled;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void ZQMediaTableView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    followOverlays();
}

void ZQMediaTableView::moveEvent(QMoveEvent *event)
{
    QAbstractScrollArea::moveEvent(event);
    followOverlays();
}

void ZQMediaTableView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    followOverlays();
}

void ZQMediaTableView::wheelEvent(QWheelEvent *event)
{
    QAbstractScrollArea::wheelEvent(event);
    // Posted after the base class has handled the wheel, so observers that look up the row under
    // the pointer meet the rows at their new positions.
    KWNotificationCenter::defaultCenter().post(kKWNotificationScrollWheel, {},
                                               QVariantMap{{kKWScrollWheelEventKey, event->globalPosition().toPoint()}});
}

// Accepting the event also keeps it from travelling on to the parent widget.
void ZQMediaTableView::keyPressEvent(QKeyEvent *event)
{
    // Keys on the list have no effect (the arrows included).
    event->accept();
}

void ZQMediaTableView::dragEnterEvent(QDragEnterEvent *event)
{
    // Drag events arrive at the list, and the overlay makes the decisions. Once the overlay is
    // gone, its weak pointer is null and drags are refused.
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
