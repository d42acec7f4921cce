#pragma once
// The table of a category column. Rows whose model data answers true for kZQGroupRowRole are
// group headers: 18 points high, never selected (a click on one leaves the selection as it is),
// painted as a gradient bar with white bold text. The header of the group the list is scrolled
// into stays pinned at the top: an overlay moved on the vertical scroll bar's valueChanged, pushed
// up by the next header as it arrives, changing without animation. Other rows are 32 points high.
// A list with headers scrolls only to positions where the pinned header covers no part of a row
// that shows below it: a row begins right under it, or a header row stands in place at the top.

#include <QtCore/QPointer>
#include <QtWidgets/QTableView>

// Model role of a row's header flag (bool).
inline constexpr int kZQGroupRowRole = Qt::UserRole + 1;

class ZQGroupRowTableView : public QTableView {
    Q_OBJECT
public:
    static constexpr int kGroupRowHeight = 18;
    static constexpr int kRowHeight = 32;

    explicit ZQGroupRowTableView(QWidget *parent = nullptr);
    ~ZQGroupRowTableView() override;

    void setModel(QAbstractItemModel *model) override;
    bool isGroupAtRowIndex(int row) const;
    // The pinned header overlay; hidden when the list has no group above its first visible row.
    QWidget *pinnedHeader() const;
    QString pinnedHeaderText() const;
    // The selected row, -1 for none.
    int selectedRow() const;

    // Paints a group header bar with its text (the rows in place and the pinned overlay).
    static void drawGroupRow(QPainter &painter, const QRect &rect, const QString &text);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;

private:
    void applyRowHeights();
    void updatePinnedHeader();
    // The scroll positions where the pinned header covers no row in part, ascending; empty for a
    // list without headers (any position then).
    QList<int> scrollStops() const;
    // Moves a scroll position that is no stop on to the next stop in the direction of the move
    // (the nearest one while the scroll bar's knob is dragged).
    void moveToAScrollStop(int value);

    class PinnedHeader;
    PinnedHeader *m_pinnedHeader = nullptr;
    int m_lastScrollValue = 0;
    bool m_movingToAStop = false;
};
