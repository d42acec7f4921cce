#pragma once
// The base widget of every task-list row. A row widget is pooled: the list binds it to an item's
// record (KWCellRecord) while the row is in view and unbinds it when it scrolls away, so a widget
// keeps nothing of its own that must outlive a binding. Concrete rows override the hooks
// (updateCellContent, setEditState, createCellMenu...) and send their requests to the host list.
//
// While bound, a row follows its item's notifier (thumbnail, playing, selected title, merge flag,
// a title's selection); the signals may come from any thread and are handled on the GUI thread.
// Unbinding first commits an edit in progress into the item, then stops following it, so a late
// signal of the previous item never reaches the row once it shows another.
//
// Hover: the row takes the pointer's entering and leaving, and re-checks it whenever the list
// posts "KWNotificationScrollWheel" with the pointer's global position (a QPoint or QPointF under
// "KWScrollWheelEventKey"): rows that moved under a still pointer take the right look.

#include "model/ZQBasicMediaNode.h"
#include "tableView/KWCellRecord.h"

#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtWidgets/QWidget>

#include <functional>

class KWRowHost;
class QMenu;

class KWCellView : public QWidget {
    Q_OBJECT
public:
    explicit KWCellView(QWidget *parent = nullptr);
    ~KWCellView() override;

    // Binds the widget to a record: takes its item as data() and refills itself. A widget bound
    // elsewhere is unbound first.
    virtual void bindRecord(KWCellRecord *record);
    // Commits an edit in progress into the item, stops following the item, and forgets both.
    virtual void unbind();
    KWCellRecord *record() const { return m_record; }
    ZQBasicMediaNode *data() const { return m_record ? m_record->item() : nullptr; }

    void setHostTable(KWRowHost *host) { m_host = host; }
    KWRowHost *hostTable() const { return m_host; }

    // Selection and hover look, kept in the record; the look is chosen again only on a change.
    int state() const { return m_record ? m_record->state : 0; }
    void setState(int state);
    bool isFocused() const { return m_record && m_record->isFocused; }
    void setIsFocused(bool focused);
    void setViewCellUnselect() { setState(1); }

    // The row's address, kept in the record.
    ZQMediaPath nodePath() const;
    ZQMediaPath fatherNodePath() const;
    void setMainOrder(int mainOrder, int childOrder);
    // 0 top-level row, 1 a member shown under a file group (kept in the record).
    int type() const { return m_record ? m_record->type() : 0; }

    // Hooks of the concrete rows.
    virtual void updateCellContent();
    virtual void setEditState(bool editing);
    virtual QMenu *createCellMenu();
    // The pointer entered or left the row (also sent by the hover re-check).
    virtual void mouseEntered();
    virtual void mouseExited();
    // A second click of a double click.
    virtual void mouseDoubleClick();
    // The hover re-check: entered when the global point lies over the row, else exited.
    void recheckHover(const QPointF &globalPoint);
    // How many times the row chose its look again (a state or hover change).
    int lookUpdates() const { return m_lookUpdates; }

protected:
    // The selection or hover changed: pick the background again.
    virtual void refreshLook();
    // An edit in progress goes into the item (called before unbinding).
    virtual void commitEdit();
    // Item signals, on the GUI thread, only while bound to the item that sent them.
    virtual void itemThumbnailChanged();
    virtual void itemIsPlayingChanged(bool playing);
    virtual void itemTitleSelectedChanged();
    virtual void itemMergeIntoOneChanged();
    virtual void itemIsSelectedChanged();
    // The row alone becomes the list's selection.
    void select();
    // Sends the request for this row to the host list while the row is bound; with selectFirst
    // the row becomes the selection first (the profile, tag, information and edit requests).
    void askHost(void (KWRowHost::*request)(KWCellView *), bool selectFirst = false);
    // Runs the function after delayMs (0: the next event-loop turn) if the row still shows the
    // same record then; requests to the host go through it so a row rebound meanwhile never asks
    // for another item.
    void later(int delayMs, std::function<void()> function);
    // The current binding's number: it changes on every bind and unbind, so a handler connected
    // for one binding can tell that the row moved on.
    quint64 binding() const { return m_binding; }

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

    // A plain click selects (appending with Shift or Ctrl); title rows replace this.
    virtual void clickSelect(Qt::KeyboardModifiers modifiers);

private:
    void follow(ZQBasicMediaNode *item);
    void stopFollowing();

    KWCellRecord *m_record = nullptr;
    KWRowHost *m_host = nullptr;
    QList<QMetaObject::Connection> m_connections;
    quint64 m_binding = 0;
    int m_lookUpdates = 0;
};

// A new row widget of the class (KWRowClass): KWRootCell for files and group members,
// KWRootPhotoCell, KWGroupCell, KWDVDRootCell, KWDVDTitleCell.
KWCellView *KWCreateCellView(int rowClass, QWidget *parent = nullptr);

// What a row's fill writes into the model: a file's or DVD's output name with the profile's
// extension (only a known media extension is replaced: "Episode 1.1" becomes "Episode 1.1.mp4"),
// a DVD's merge flag cleared (without notification) for music profiles and the stream-dump
// backup. The list runs it for every item on every refresh, whether or not the item's row has a
// widget. Returns true when the list should fold the item's children: a DVD with the whole-disc
// backup profile whose titles are shown and whose header has no widget (a bound header asks
// itself, 0.2 s after its fill).
bool KWCellFillModel(ZQBasicMediaNode *item);
// Whether the item's profile is the whole-disc backup (major category 1, number 2).
bool KWIsWholeDiscBackupItem(const ZQBasicMediaNode *item);
