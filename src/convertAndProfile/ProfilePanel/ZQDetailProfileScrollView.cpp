/*
 * Stacks preview cells in a white document widget and keeps at most one of them selected.
 * reloadData() pulls the cells from the delegate, layoutDocument() places them by index, and
 * clicks caught by an event filter on the document are turned back into an index by the same row
 * height. The position in m_dataCells is thus the row number for layout, hit testing and selection
 * alike, and is what the delegate is told.
 */
#include "convertAndProfile/ProfilePanel/ZQDetailProfileScrollView.h"

#include "convertAndProfile/ProfilePanel/ZQProfilePreviewCell.h"
#include "convertAndProfile/ProfilePanel/ZQProfileViewDelegate.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QScrollBar>

#include <cmath>

ZQDetailProfileScrollView::ZQDetailProfileScrollView(QWidget *parent)
    : QScrollArea(parent)
{
    m_dataCells.reserve(30);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // layoutDocument() sizes the document itself; a resizable widget would be stretched by the
    // scroll area instead.
    setWidgetResizable(false);
    auto *document = new QWidget;
    document->setObjectName(QStringLiteral("documentView"));
    document->setAutoFillBackground(true);
    QPalette palette = document->palette();
    palette.setColor(QPalette::Window, Qt::white);
    document->setPalette(palette);
    setWidget(document);
    document->installEventFilter(this);
    layoutDocument();
}

ZQDetailProfileScrollView::~ZQDetailProfileScrollView() = default;

void ZQDetailProfileScrollView::reloadData()
{
    qDeleteAll(m_dataCells);
    m_dataCells.clear();
    // With the list already empty, reset() touches no deleted cell and just sets the index to -1.
    reset();
    const int count = m_delegate ? m_delegate->profilesCounts() : 0;
    for (int i = 0; i < count; ++i) {
        // Each cell returned becomes a child of the document and is deleted on the next reload, so
        // the delegate must hand out new cells every time. A null one takes up no row, so rows
        // match the delegate's indexes only while it returns a cell for each.
        ZQProfilePreviewCell *cell = m_delegate->dataCellForIndex(i);
        if (!cell)
            continue;
        cell->setParent(widget());
        cell->setSelected(false);
        m_dataCells.append(cell);
        cell->show();
    }
    layoutDocument();
    scroll2Index(m_selectedIndex < 0 ? 0 : m_selectedIndex);
}

void ZQDetailProfileScrollView::layoutDocument()
{
    const int width = viewport()->width();
    const int count = int(m_dataCells.size());
    for (int i = 0; i < count; ++i)
        m_dataCells.at(i)->setGeometry(0, kRowHeight * i, width, kRowHeight);
    // The larger of the rows and the visible height, less 5 points.
    const int height = std::max(kRowHeight * count, viewport()->height()) - 5;
    // In a viewport 200 high, 3 rows give 240 - 5 = 235, which scrolls, and 1 row gives 200 - 5 =
    // 195, which fits. A viewport under 5 high with no rows gives 0, not a negative height.
    widget()->resize(width, std::max(height, 0));
}

void ZQDetailProfileScrollView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    layoutDocument();
}

void ZQDetailProfileScrollView::reset()
{
    if (m_selectedIndex >= 0 && m_selectedIndex < m_dataCells.size())
        m_dataCells.at(m_selectedIndex)->setSelected(false);
    m_selectedIndex = -1;
}

void ZQDetailProfileScrollView::selectCellAtIndex(int index)
{
    if (index < 0 || index >= m_dataCells.size())
        return;
    if (m_selectedIndex >= 0 && m_selectedIndex < m_dataCells.size())
        m_dataCells.at(m_selectedIndex)->setSelected(false);
    m_dataCells.at(index)->setSelected(true);
    // Stored before the delegate is told, so a delegate that asks for selectedCellIndex() gets the
    // new row. Selecting the current row again still notifies it, unlike a click.
    m_selectedIndex = index;
    if (m_delegate)
        m_delegate->dataCellSelectedAtIndex(index);
    scroll2Index(index);
}

int ZQDetailProfileScrollView::indexOfCellAtPoint(const QPoint &documentPoint) const
{
    if (documentPoint.y() < 0)
        return -1;
    // y = 79 is row 0 and y = 80 is row 1. The x coordinate plays no part, as rows span the whole
    // width.
    const int row = int(std::floor(documentPoint.y() / double(kRowHeight)));
    return row < m_dataCells.size() ? row : -1;
}

void ZQDetailProfileScrollView::scroll2Index(int index)
{
    // The scroll bar limits the value to its range, so an index near the end just scrolls to the
    // bottom.
    verticalScrollBar()->setValue(kRowHeight * std::max(index, 0));
}

void ZQDetailProfileScrollView::mouseDownAt(const QPoint &documentPoint)
{
    const int row = indexOfCellAtPoint(documentPoint);
    if (row < 0 || row == m_selectedIndex)
        return;
    if (m_selectedIndex >= 0 && m_selectedIndex < m_dataCells.size())
        m_dataCells.at(m_selectedIndex)->setSelected(false);
    m_dataCells.at(row)->setSelected(true);
    // No scrolling here, unlike selectCellAtIndex(): the clicked row is already in view and would
    // jump from under the pointer.
    m_selectedIndex = row;
    if (m_delegate)
        m_delegate->dataCellSelectedAtIndex(row);
}

bool ZQDetailProfileScrollView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget() && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            // The position is relative to the document, so it already includes the scroll offset.
            // A press that a cell ignores arrives here too, mapped by Qt to the document.
            mouseDownAt(mouse->position().toPoint());
            return true;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}
