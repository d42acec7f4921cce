#pragma once
// The scrolling list of profile preview rows: one 80-point row per profile, stacked from the top,
// rebuilt on every reload. A click selects the row under the pointer and tells the delegate; a
// click on the selected row or below the last one changes nothing.

#include <QtCore/QList>
#include <QtWidgets/QScrollArea>

class ZQProfilePreviewCell;
class ZQProfileViewDelegate;

class ZQDetailProfileScrollView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 80;

    explicit ZQDetailProfileScrollView(QWidget *parent = nullptr);
    ~ZQDetailProfileScrollView() override;

    void setDelegate(ZQProfileViewDelegate *delegate) { m_delegate = delegate; }
    ZQProfileViewDelegate *delegate() const { return m_delegate; }

    // Drops every row and the selection, then asks the delegate for the rows again.
    void reloadData();
    // Selects the row, tells the delegate and scrolls to it; an index outside the rows does nothing.
    void selectCellAtIndex(int index);
    // -1 when no row is selected.
    int selectedCellIndex() const { return m_selectedIndex; }
    // The row under a point of the document; -1 for none.
    int indexOfCellAtPoint(const QPoint &documentPoint) const;
    void scroll2Index(int index);
    // No selection.
    void reset();

    const QList<ZQProfilePreviewCell *> &dataCells() const { return m_dataCells; }
    QWidget *documentView() const { return widget(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void mouseDownAt(const QPoint &documentPoint);
    void layoutDocument();

    ZQProfileViewDelegate *m_delegate = nullptr;
    QList<ZQProfilePreviewCell *> m_dataCells;
    int m_selectedIndex = -1;
};
