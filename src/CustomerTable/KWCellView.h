#pragma once
// The base widget of every task-list row. A row widget is pooled: the list binds it to an item's
// record (KWCellRecord) while the row is in view and unbinds it when it scrolls away, so a widget
// keeps nothing of its own that must outlive a binding. Concrete rows override the hooks
// (updateCellContent, setEditState, createCellMenu) and send their requests to the host list.

#include "model/ZQBasicMediaNode.h"
#include "tableView/KWCellRecord.h"

#include <QtWidgets/QWidget>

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
    // Commits an edit in progress into the record, stops following the item, and forgets both.
    virtual void unbind();
    KWCellRecord *record() const { return m_record; }
    ZQBasicMediaNode *data() const { return m_record ? m_record->item() : nullptr; }

    void setHostTable(KWRowHost *host) { m_host = host; }
    KWRowHost *hostTable() const { return m_host; }

    // Selection and hover look, kept in the record; redraws only on a change.
    int state() const { return m_record ? m_record->state : 0; }
    void setState(int state);
    bool isFocused() const { return m_record && m_record->isFocused; }
    void setIsFocused(bool focused);
    void setViewCellUnselect() { setState(1); }

    // The row's address, kept in the record.
    ZQMediaPath nodePath() const;
    ZQMediaPath fatherNodePath() const;
    void setMainOrder(int mainOrder, int childOrder);

    // Hooks of the concrete rows.
    virtual void updateCellContent();
    virtual void setEditState(bool editing);
    virtual QMenu *createCellMenu();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KWCellRecord *m_record = nullptr;
    KWRowHost *m_host = nullptr;
};

// A new row widget of the class (KWRowClass).
KWCellView *KWCreateCellView(int rowClass, QWidget *parent = nullptr);

// What a row's fill writes into the model (the output name written back, merging cleared where
// the profile forbids it, a backup profile's fold). The list runs it for every item on every
// refresh, whether or not the item's row has a widget.
void KWCellFillModel(ZQBasicMediaNode *item);
