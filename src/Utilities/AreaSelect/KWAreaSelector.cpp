/*
 * Turns mouse drags on nine cells into changes of one rectangle and paints those cells. A press
 * picks the cell under the pointer, each move hands the pointer's step to
 * updateAreaSelectionWithTouchCell(), and the release lets the cell go. That method computes the
 * new rectangle, stores it, places the cells again and then tells the delegate. Mouse points are
 * converted on entry, because the area and the cell frames have y growing upward.
 */
#include "Utilities/AreaSelect/KWAreaSelector.h"

#include "Utilities/AreaSelect/KWCenterDragCell.h"
#include "Utilities/AreaSelect/KWDragCell.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

namespace {
constexpr int kCellCount = 9;
constexpr int kInsideTag = 9;
constexpr qreal kHandleSize = 12;
// Half the handle size, so a handle's outer sides lie on the area's edges.
constexpr qreal kHandleInset = 6;
} // namespace

KWAreaSelector::KWAreaSelector(const QSize &size, QWidget *parent)
    : QWidget(parent)
{
    resize(size);
    m_selectionArea = QRectF(0, 0, size.width() / 3.0, size.height() / 3.0);
    // Without tracking, moves with no button held would not arrive and the hover cursor could not
    // follow the cells.
    setMouseTracking(true);
}

KWAreaSelector::~KWAreaSelector() = default;

std::unique_ptr<KWDragCell> KWAreaSelector::classOfDragCell() const
{
    return std::make_unique<KWDragCell>();
}

std::unique_ptr<KWCenterDragCell> KWAreaSelector::classOfCenterDragArea() const
{
    return std::make_unique<KWCenterDragCell>();
}

// Fills the mutable list once and does not rebuild it, so the raw pointers handed out, m_touchCell
// among them, stay valid for the selector's lifetime.
const std::vector<std::unique_ptr<KWDragCell>> &KWAreaSelector::controlCells() const
{
    // Made on first use, after construction, so a subclass's cell classes apply.
    if (m_controlCells.empty()) {
        for (int tag = 1; tag <= kCellCount; ++tag) {
            std::unique_ptr<KWDragCell> cell;
            // The inside cell must come last: hitCellTest() then finds the handles lying over it
            // first, and drawCells() reaches it with back().
            if (tag == kInsideTag)
                cell = classOfCenterDragArea();
            else
                cell = classOfDragCell();
            cell->setTag(tag);
            m_controlCells.push_back(std::move(cell));
        }
    }
    return m_controlCells;
}

KWDragCell *KWAreaSelector::cellWithTag(int tag) const
{
    for (const auto &cell : controlCells()) {
        if (cell->tag() == tag)
            return cell.get();
    }
    return nullptr;
}

void KWAreaSelector::setSelectionArea(const QRectF &area)
{
    m_selectionArea = area;
}

void KWAreaSelector::setEditabled(bool editabled)
{
    m_editabled = editabled;
    update();
}

void KWAreaSelector::setFrame(const QRect &frame)
{
    setGeometry(frame);
    // A hidden widget gets its resize event only later, so the cells are placed here without
    // waiting for it.
    refreshDragCellPosition();
}

// The area keeps its points when the size changes; it is neither scaled nor clipped here. The
// repaint is still needed, because the widget position of a lower-left point depends on the
// height.
void KWAreaSelector::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refreshDragCellPosition();
}

// In a height of 300, an area with y = 50 and h = 100 starts at widget y = 300 - 150 = 150.
QRectF KWAreaSelector::viewRectFromArea(const QRectF &area) const
{
    return QRectF(area.x(), height() - (area.y() + area.height()), area.width(), area.height());
}

QPointF KWAreaSelector::areaPointFromView(const QPointF &point) const
{
    return QPointF(point.x(), height() - point.y());
}

void KWAreaSelector::refreshDragCellPosition()
{
    const qreal x = m_selectionArea.x(), y = m_selectionArea.y();
    const qreal w = m_selectionArea.width(), h = m_selectionArea.height();
    const QSizeF size(kHandleSize, kHandleSize);
    const qreal in = kHandleInset;
    // Tags 1 to 3 run along the top edge, 4 and 5 are the left and right sides, and 6 to 8 run
    // along the bottom. For the area (0, 0, 100, 90) the centre of tag 3 is (94, 84).
    for (const auto &cell : controlCells()) {
        switch (cell->tag()) {
        case 1: cell->setCenterWithFrameSize({x + in, y + h - in}, size); break;
        case 2: cell->setCenterWithFrameSize({x + w / 2, y + h - in}, size); break;
        case 3: cell->setCenterWithFrameSize({x + w - in, y + h - in}, size); break;
        case 4: cell->setCenterWithFrameSize({x + in, y + h / 2}, size); break;
        case 5: cell->setCenterWithFrameSize({x + w - in, y + h / 2}, size); break;
        case 6: cell->setCenterWithFrameSize({x + in, y + in}, size); break;
        case 7: cell->setCenterWithFrameSize({x + w / 2, y + in}, size); break;
        case 8: cell->setCenterWithFrameSize({x + w - in, y + in}, size); break;
        case kInsideTag: cell->setFrame(m_selectionArea); break;
        default: break;
        }
    }
    update();
}

// Handles on the left or bottom move the origin and change the size by the opposite amount, which
// holds the far edge still. Dragging tag 6 of (50, 50, 100, 100) by (10, -5) gives (60, 45, 90,
// 105), and the corner at (150, 150) stays put.
void KWAreaSelector::updateAreaSelectionWithTouchCell(const QPointF &delta, KWDragCell *cell)
{
    if (!cell)
        return;
    const QRectF current = m_selectionArea;
    qreal x = current.x(), y = current.y(), w = current.width(), h = current.height();
    const qreal dx = delta.x(), dy = delta.y();
    switch (cell->tag()) {
    case 1: x += dx; w -= dx; h += dy; break;
    case 2: h += dy; break;
    case 3: w += dx; h += dy; break;
    case 4: x += dx; w -= dx; break;
    case 5: w += dx; break;
    case 6: x += dx; w -= dx; y += dy; h -= dy; break;
    case 7: y += dy; h -= dy; break;
    case 8: w += dx; y += dy; h -= dy; break;
    case kInsideTag: x += dx; y += dy; break;
    default: break;
    }
    // Each direction is checked on its own, so a step that meets a limit in one still moves in
    // the other.
    if (m_lowerLimitSize.width() > w || x < 0 || x + w > width()) {
        x = current.x();
        w = current.width();
    }
    if (m_lowerLimitSize.height() > h || y < 0 || y + h > height()) {
        y = current.y();
        h = current.height();
    }
    // The clip comes last because an override of the constraint may return a rectangle that
    // reaches past the bounds.
    const QRectF rect = constraintForSelectArea(QRectF(x, y, w, h)).intersected(boundsArea());
    setSelectionArea(rect);
    // The base setSelectionArea() does not move the cells, so the refresh cannot be left to it.
    refreshDragCellPosition();
    // Called once the area and cells agree, and also for a step that a limit refused, so the
    // delegate may be told of an unchanged area.
    selectAreaDidChanged();
}

KWDragCell *KWAreaSelector::hitCellTest(const QPointF &point) const
{
    // The inside cell covers the handles too, so the first match in tag order decides; taking the
    // last one would make the handles unreachable.
    for (const auto &cell : controlCells()) {
        if (cell->frame().contains(point))
            return cell.get();
    }
    return nullptr;
}

void KWAreaSelector::selectAreaDidChanged()
{
    if (m_delegate)
        m_delegate->onAreaSelectDidChanged(this);
}

void KWAreaSelector::drawCells(QPainter &painter) const
{
    const auto &cells = controlCells();
    if (m_editabled) {
        for (const auto &cell : cells)
            cell->drawCellInView(painter, *this);
    } else {
        // The last cell is the inside one, so a locked selector still shows its area but no
        // handles.
        cells.back()->drawCellInView(painter, *this);
    }
}

void KWAreaSelector::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawCells(painter);
}

void KWAreaSelector::updateHoverCursor(const QPointF &viewPoint)
{
    KWDragCell *cell = hitCellTest(areaPointFromView(viewPoint));
    setCursor(cell ? cell->cursorForMouseEnter() : QCursor(Qt::ArrowCursor));
}

void KWAreaSelector::mousePressEvent(QMouseEvent *event)
{
    if (!m_editabled || event->button() != Qt::LeftButton)
        return;
    const QPointF p = areaPointFromView(event->position());
    // A press off every cell stores null, which makes the following moves leave the area alone.
    m_touchCell = hitCellTest(p);
    if (!m_touchCell)
        return;
    setCursor(m_touchCell->cursorForMouseDown());
    m_lastPoint = p;
}

void KWAreaSelector::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_editabled)
        return;
    if (!m_touchCell) {
        // A drag that began off the cells keeps its cursor; hover feedback is for moves without
        // the left button.
        if (!(event->buttons() & Qt::LeftButton))
            updateHoverCursor(event->position());
        return;
    }
    // The next step starts from the pointer even when the area did not follow it, so a handle
    // stays behind the pointer after it met a limit.
    const QPointF q = areaPointFromView(event->position());
    updateAreaSelectionWithTouchCell(q - m_lastPoint, m_touchCell);
    m_lastPoint = q;
}

void KWAreaSelector::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_touchCell)
        return;
    m_touchCell = nullptr;
    // The pointer may have left the cell during the drag, so the pressed cursor is replaced by the
    // one for what now lies under it.
    updateHoverCursor(event->position());
}
