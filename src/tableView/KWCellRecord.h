#pragma once
// The light record every listed item keeps as its row (the item's dataView): where the row lies
// in the list's document, its kind, its selection and hover state, and an edit in progress. Only
// rows in or near the visible area have a widget (KWCellView); the list binds a pooled widget to
// a record when the row comes into view and unbinds it when it leaves, so everything a row must
// remember lives here, not in the widget.

#include "model/KWCell.h"
#include "model/ZQBasicMediaNode.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>

class KWCellView;

// The widget class that shows an item.
enum KWRowClass : int {
    kKWRowClassRoot = 0,      // a media file, top-level or a group's member (type 1)
    kKWRowClassPhoto = 1,     // a photo slideshow, top-level or a group's member
    kKWRowClassGroup = 2,     // a file group
    kKWRowClassDVDRoot = 3,   // a DVD source's header
    kKWRowClassDVDTitle = 4,  // one title of a DVD
    kKWRowClassCount = 5,
};

class KWCellRecord final : public KWCell {
public:
    explicit KWCellRecord(ZQBasicMediaNode *item, int rowClass) : m_item(item), m_rowClass(rowClass) {}
    ~KWCellRecord() override
    {
        if (m_item && m_item->dataView() == this)
            m_item->setDataView(nullptr);
    }

    // Frame in the list's document view (top-left origin, y grows downwards).
    QRectF frame() const override { return m_frame; }
    void setFrame(const QRectF &frame) { m_frame = frame; }
    // 0 top-level row, 1 a member row under a file group.
    int type() const { return m_type; }
    void setType(int type) override { m_type = type; }

    ZQBasicMediaNode *item() const { return m_item; }
    int rowClass() const { return m_rowClass; }
    // The item went away before its record: the record no longer touches it.
    void forgetItem() { m_item = nullptr; }

    // Height of the row as a top-level row (a group member's row takes the member look's).
    qreal height = 0;

    // Selection look: 0 at creation, 1 not selected, 2 selected.
    int state = 0;
    bool isFocused = false;
    // The row's address, rewritten at every layout pass.
    int mainOrder = -1;
    int childOrder = -1;
    // A row-specific open flag (e.g. a DVD header whose titles are shown).
    bool isOpen = false;
    // The output name being edited, kept when the row's widget is unbound mid-edit.
    bool editing = false;
    QString pendingEdit;
    // The widget bound to this record, if any.
    QPointer<KWCellView> view;

private:
    ZQBasicMediaNode *m_item;
    int m_rowClass;
    QRectF m_frame;
    int m_type = 0;
};
