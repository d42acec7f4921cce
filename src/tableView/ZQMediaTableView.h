#pragma once
// The main window's task list: a scroll area whose document lays out one row per listed item,
// the members of an unfolded group or the titles of a DVD beneath their parent's row.
//
// Every listed item, children included, keeps a light record (KWCellRecord) as its dataView: its
// frame in the document (top-left origin), its path, its selection and hover state. Layout walks
// the records only. Rows in or near the visible area get a widget (KWCellView) from a pool per
// row class; a widget is rebound to another record as the list scrolls, so widgets stay bounded
// by the viewport, not by the list.
//
// Structural operations change the model first, then animate the visible rows (geometry moves,
// fly-ins, and fades with QGraphicsOpacityEffect; removed rows fade as pictures of themselves)
// under KWAnimation's time scale, without waiting: the caller returns at once. 0.5 s after a
// move, removal or fold the list posts "KWNotificationScrollWheel" and re-checks the hover look of
// its rows at the pointer.
//
// It places the empty-list prompt (ZQPromptView) and the drop target (ZQDragDetectView) over
// itself in its parent, unless the parent already holds them (found by tag), keeps them on its
// own geometry, and receives the drags itself: the drop target lets every mouse event through.

#include "convertAndProfile/KWConvertRun.h"
#include "tableView/KWCellRecord.h"
#include "tableView/KWRowHost.h"
#include "tableView/ZQDragDetectView.h"
#include "tableView/ZQPromptView.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QAbstractScrollArea>

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class KWCellView;
class QTimer;
class ZQBasicMediaNode;
class ZQMediaTableViewDelegate;

// Items were added or removed. Object: a bool, true when items were added, else whether the list
// still holds items.
inline const QString kZQMediaTableViewAmountDidChangedNotification =
    QStringLiteral("ZQMediaTableViewAmountDidChangedNotification >_<");
// The list was emptied by clearAll(). Object: empty.
inline const QString kZQMediaTableViewDidClearViewNotification =
    QStringLiteral("ZQMediaTableViewDidClearViewNotification_");

// The task list's selection changed. Object: bool, false when a row's play button selected it.
inline const QString kZQMediaTableViewSelectionDidChangedNotification =
    QStringLiteral("ZQMediaTableViewSelectionDidChangedNotification @_@");
// A profile, edit or tag change was confirmed: every row redraws its content. No object.
inline const QString kZQMediaTableViewRefreshAllCells = QStringLiteral("ZQMediaTableViewRefreshAllCells 0.0");
// The task list scrolled or its rows moved: every row places its embedded controls again and
// follows the pointer. User info: kKWScrollWheelEventKey, the pointer's global position (QPoint).
inline const QString kKWNotificationScrollWheel = QStringLiteral("KWNotificationScrollWheel");
inline const QString kKWScrollWheelEventKey = QStringLiteral("KWScrollWheelEventKey");
// User-defaults key: new file items join one group (the merge-all switch); off at every launch.
inline const QString kZQMergeExistsMediaNodeKey = QStringLiteral("MergeExistsMediaNode");

// Keys of the dropped-files record handed to draggingFileIntoTable().
inline const QString kZQDragContentFile = QStringLiteral("ZQDragContentFile_");
inline const QString kZQDragContentType = QStringLiteral("ZQDragContentType_");

// What the list holds, by its last top-level item (tableMediaType()).
enum ZQTableMediaType : int {
    kZQTableMediaTypeEmpty = 0,
    kZQTableMediaTypeSlideshow = 1,
    kZQTableMediaTypeFiles = 2,
    kZQTableMediaTypeDVD = 3,
};

// Selection keys: rows may be selected together only with equal keys.
inline constexpr int kZQSelectionKeyFiles = -9;
inline constexpr int kZQSelectionKeyDVDs = -7;
inline constexpr int kZQSelectionKeyMembers = -5;
inline constexpr int kZQSelectionKeyOther = -100;

// Operation types of animationWithType().
enum ZQTableOperation : int {
    kZQTableOperationAdd = 0,
    kZQTableOperationClear = 1,
    kZQTableOperationRemove = 2,
    kZQTableOperationRemoveMembers = 3,
    kZQTableOperationMerge = 4,
};

// Counts of the list's work, for the benchmark and the tests.
struct ZQTableViewCounters {
    qint64 widgetsCreated = 0;   // row widgets made (the pools' misses)
    qint64 widgetsPlaced = 0;    // geometry given to a row widget
    qint64 recordsLaidOut = 0;   // records walked by layout passes
    qint64 bindings = 0;         // a widget bound to a record
};

class ZQMediaTableView : public QAbstractScrollArea, public KWRowHost {
    Q_OBJECT
public:
    explicit ZQMediaTableView(QWidget *parent = nullptr);
    ~ZQMediaTableView() override;

    // The controller's list of top-level items: the same object, not a copy; not owned. Until it
    // is set (or when set to null) the list keeps its own.
    void setDatasource(ZQMediaList *items);
    ZQMediaList dataSource() const;
    void setDelegate(ZQMediaTableViewDelegate *delegate) { m_delegate = delegate; }
    ZQMediaTableViewDelegate *delegate() const { return m_delegate; }

    // Lays the rows out again after the data source changed outside the list (records made for
    // new items, dropped for gone ones) and runs every item's fill, in the layout pass at the end
    // of this event-loop turn. When the list went from empty to holding items or back since the
    // last announcement, announces it at once.
    void reloadData();
    // Adds and reloads change the model at once and leave the layout (the fills, frames, widgets
    // and fly-ins) to one pass at the end of the event-loop turn, so a batch of adds lays the
    // list out once. This runs a pending pass now; every operation and every accessor below that
    // reads the layout does so first.
    void layoutIfNeeded();
    // 0 empty; by the last top-level item: 2 a media file or file group, 1 a photo slideshow,
    // 3 anything else (a DVD).
    int tableMediaType() const;
    // The item at the path (a top-level item, or its child), null when out of range.
    std::shared_ptr<ZQBasicMediaNode> mediaNodeAtPath(const ZQMediaPath &path) const;
    // The item's path, or (-1, -1) when it is not listed.
    ZQMediaPath pathForMediaNode(const ZQBasicMediaNode *item) const;
    void insertMovieNode(const std::shared_ptr<ZQBasicMediaNode> &item, const ZQMediaPath &path);
    void insertMovieNodes(const ZQMediaList &items, const QList<ZQMediaPath> &paths);
    // Adds one item: into an empty list it announces YES; with "MergeExistsMediaNode" on and one
    // file, slideshow or group listed, the item joins a group; else the animated add.
    void addMovieNode(const std::shared_ptr<ZQBasicMediaNode> &item);
    // Folds the children of every top-level item of the media type.
    void hiddenGroupForType(int mediaType);
    void selectDvdNode(const std::shared_ptr<ZQBasicMediaNode> &dvd);
    void unselectDvdNode();
    // The DVD whose current title is selected (held weakly: a removed DVD is forgotten).
    std::shared_ptr<ZQBasicMediaNode> selecedDVDNode() const { return m_selecedDVDNode.lock(); }
    void setDVDGroupSelect(bool select, const std::shared_ptr<ZQBasicMediaNode> &dvd);
    // Every item's fill runs and every row with a widget updates its content.
    void refreshAllCells();
    // Empties a non-empty list (animated); forgets the remembered DVD.
    void clearAll();
    void removeChildNodeAtPaths(const QList<ZQMediaPath> &paths);
    void removeNodeAtPaths(const QList<ZQMediaPath> &paths);
    void removeNodeAtPath(const ZQMediaPath &path);
    void removeNode(const std::shared_ptr<ZQBasicMediaNode> &item);

    // The selection.
    int viewSelectedType() const { return m_selectedType; }
    QList<KWCellRecord *> viewSelectedCell() const
    {
        pendingLayoutNow();
        return m_selectCell;
    }
    QList<ZQMediaPath> viewSelectedCellPaths() const;
    ZQMediaList viewSelectedNodes() const;
    // A click on the record's row (append: Shift or Ctrl held); announces with postOut.
    void cellSelectedAppendPostOut(KWCellRecord *record, bool append, bool postOut);
    // Every selected row back to normal, without an announcement.
    void unselectMovieViewCell();

    // Scroll requests, carried out at the next layout pass.
    void scrollViewToNodePath(const ZQMediaPath &path);
    void scrollViewToTopOrBottom(bool top);
    void moveFocusUp() {}
    void moveFocusDown() {}
    // Posts "KWNotificationScrollWheel" with the pointer and re-checks every row's hover look at
    // the pointer.
    void broadcastCellPositionDidChanged();

    // Structural operations (animated).
    void animationWithType(int type, const ZQMediaList &items, const QList<ZQMediaPath> &paths);
    void showGroupChildrenAtMoviePath(const ZQMediaPath &path);
    void hiddenGroupChildrenAtMoviePath(const ZQMediaPath &path);
    void exchangeMovieNodeAtToMovieNode(const ZQMediaPath &first, const ZQMediaPath &second);
    void mergeMovieNodes(const ZQMediaList &items);
    void mergeMovieNodesToGroup(const ZQMediaList &items, const ZQMediaPath &groupPath);
    void ungroupMergedGroup(const ZQMediaPath &groupPath);

    // Row requests.
    void cellSelected(KWCellView *row, bool append) override;
    void cellPlayPressed(KWCellView *row) override;
    void cellSettingPressed(KWCellView *row) override;
    void cellChangeCurProfilePressed(KWCellView *row) override;
    void cellChangeProfilePressed(KWCellView *row) override;
    void cellChangeTagPressed(KWCellView *row) override;
    void cellEditLoadExtSubtitle(KWCellView *row) override;
    void cellEdit(KWCellView *row) override;
    void cellEditChangeVolume(KWCellView *row) override;
    void cellEditTrim(KWCellView *row) override;
    void cellEditCropExpand(KWCellView *row) override;
    void cellMoveUp(KWCellView *row) override;
    void cellMoveDown(KWCellView *row) override;
    void cellRemove(KWCellView *row) override;
    void cellUpGroup(KWCellView *row) override;
    void cellHiddenGroupChild(KWCellView *row) override;
    void cellShowGroupChild(KWCellView *row) override;
    void cellCheckStateChanged(KWCellView *row) override;
    void cellDeselectAll(KWCellView *row) override;
    void onEditCell(KWCellView *row) override;
    void onInfoOfCell(KWCellView *row) override;
    void onMergeCell(KWCellView *row) override;

    // The same requests by record, for rows that have no widget now.
    void cellMoveUpRecord(KWCellRecord *record);
    void cellMoveDownRecord(KWCellRecord *record);
    void cellRemoveRecord(KWCellRecord *record);
    void cellPlayPressedRecord(KWCellRecord *record);

    // The dropped-files record (kZQDragContentFile: QStringList, kZQDragContentType: int) goes to
    // the delegate.
    void draggingFileIntoTable(const QVariantMap &record);
    // The prompt's add button: the delegate's movieViewWantAddFilms on the next event-loop turn.
    void actionAddMovies();
    void actionAddDVDs() {}
    void actionAddPhotos() {}

    // The overlays this list uses (its own or the ones its parent already held).
    ZQDragDetectView *dragDetectView() const;
    ZQPromptView *promptView() const;
    // The title shown for an item.
    static QString titleForItem(const ZQBasicMediaNode &item);
    // The titles of the top-level items, in order.
    QStringList titles() const;

    // ---- Looking inside (tests, benchmark) ----
    // The record of a listed item (null when it has none).
    KWCellRecord *recordForItem(const ZQBasicMediaNode *item) const;
    // The widget showing the record's row now, if any.
    KWCellView *viewForRecord(const KWCellRecord *record) const;
    // Row widgets alive (bound or pooled) and bound now.
    int widgetCount() const;
    int boundWidgetCount() const
    {
        pendingLayoutNow();
        return static_cast<int>(m_bound.size());
    }
    // Height of the document the rows make.
    qreal documentHeight() const
    {
        pendingLayoutNow();
        return m_documentHeight;
    }
    // The part of the document on screen, in document coordinates.
    QRectF visibleDocumentRect() const;
    // Animations running now.
    int runningAnimations() const
    {
        pendingLayoutNow();
        return m_runningAnimations;
    }
    const ZQTableViewCounters &counters() const
    {
        pendingLayoutNow();
        return m_counters;
    }
    void resetCounters() { m_counters = {}; }
    // Whether the DVD header sticks to the top (set by an add into an empty list).
    bool enableStickCell() const { return m_enableStickCell; }

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Runs every listed item's row fill (KWCellFillModel) and the folds it asks for.
    void fillModel();
    // Marks the layout as pending and posts its pass to the end of the event-loop turn (once).
    void setNeedsLayout();
    // layoutIfNeeded() for the accessors: the pass is the layout they report, not a change.
    void pendingLayoutNow() const { const_cast<ZQMediaTableView *>(this)->layoutIfNeeded(); }
    // The record of a listed item, as it is now (no pending pass run).
    KWCellRecord *findRecord(const ZQBasicMediaNode *item) const;
    // The part of the document on screen, as laid out now.
    QRectF onScreenRect() const;
    struct RecordEntry {
        std::weak_ptr<ZQBasicMediaNode> item;
        std::unique_ptr<KWCellRecord> record;
    };

    void placeOverlays();
    void followOverlays();
    void postAmount(bool value);

    // Records.
    KWCellRecord *ensureRecord(const std::shared_ptr<ZQBasicMediaNode> &item);
    // Drops the records (and their selection and widgets) of items no longer listed.
    void syncRecords();
    qreal rowHeight(const KWCellRecord *record) const;
    int selectionKey(const ZQBasicMediaNode &item) const;

    // Layout: every record's frame and path; the document's height; pending scroll; widgets.
    void refreshView() { refreshViewWithNeedResetFrame(false); }
    void refreshViewWithNeedResetFrame(bool animate);
    void scrollDocumentView();
    void bindVisibleRows();
    KWCellView *acquireWidget(KWCellRecord *record);
    void releaseWidget(KWCellRecord *record);
    void placeWidget(KWCellView *view, const QRectF &frame);
    QRect viewportRect(const QRectF &frame) const;
    bool isFrameVisible(const QRectF &frame) const;
    void stickDVDRootCell();

    // Animations.
    void animateGeometry(KWCellView *view, const QRect &from, const QRect &to);
    void stopGeometryAnimation(KWCellView *view);
    void fadeOutRecords(const QList<KWCellRecord *> &records, bool linear);
    void fadeInRecords(const QList<KWCellRecord *> &records);
    void flyIn(const QList<KWCellRecord *> &records);
    void animationStarted();
    void animationFinished();
    void scheduleBroadcast();

    void addItems(const ZQMediaList &items);
    void removeTopLevel(const ZQMediaList &items, bool clear);
    void removeMembers(const QList<ZQMediaPath> &paths);
    void mergeIntoNewGroup(const ZQMediaList &items);
    // The rows of the items that have a widget fill themselves again (a changed kind or look).
    void refreshRowsOf(const ZQMediaList &items);
    void selectionCountChanged(int before);
    KWCellRecord *recordOf(KWCellView *row) const;
    void forEachListedItem(const std::function<void(const std::shared_ptr<ZQBasicMediaNode> &)> &visit) const;

    ZQMediaList m_ownItems;
    ZQMediaList *m_items = &m_ownItems;
    ZQMediaTableViewDelegate *m_delegate = nullptr;
    QPointer<ZQDragDetectView> m_dragDetectView;
    QPointer<ZQPromptView> m_promptView;
    bool m_announcedItems = false;

    std::unordered_map<const ZQBasicMediaNode *, RecordEntry> m_records;
    // Records laid out (not folded away), in document order.
    std::vector<KWCellRecord *> m_order;
    std::vector<KWCellRecord *> m_bound;
    std::array<QList<KWCellView *>, kKWRowClassCount> m_pool;
    QHash<KWCellView *, QPointer<QObject>> m_geometryAnimations;
    // Receiver of the animations' end reports; goes before the row widgets do.
    QObject m_animationContext;
    QList<KWCellRecord *> m_selectCell;
    int m_selectedType = 0;
    std::weak_ptr<ZQBasicMediaNode> m_selecedDVDNode;

    struct ScrollRequest {
        bool pending = false;
        int model = 2;
        int main = 2147483647;
        int child = 2147483647;
    } m_scroll;
    qreal m_documentHeight = 0;
    bool m_enableStickCell = true;
    int m_runningAnimations = 0;
    QTimer *m_broadcastTimer = nullptr;
    // The layout pass left to the end of the turn: whether one is due, whether it runs the fills
    // (a reload asked for them), the added items that fly in, and whether its call is posted.
    struct PendingLayout {
        bool due = false;
        bool fill = false;
        std::vector<std::weak_ptr<ZQBasicMediaNode>> arriving;
    } m_pending;
    bool m_passPosted = false;
    ZQTableViewCounters m_counters;
};

// The child of parent carrying that tag (the "tag" property), or null.
QWidget *ZQViewWithTag(QWidget *parent, int tag);
