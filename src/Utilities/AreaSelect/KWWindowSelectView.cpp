/*
 * Lets the user draw, move and resize a screen region with the mouse. A press chooses the mode: a
 * hit cell is dragged, and any other spot starts a new area. Moves then act on that mode until the
 * left button is released, which also enforces the minimum size on a new area. Changes made here
 * go through setSelectionArea, which carries the button along, and then refreshDragCellPosition,
 * which places the cells from the stored area.
 */
#include "Utilities/AreaSelect/KWWindowSelectView.h"

#include "Utilities/AreaSelect/KWWindowCenterCell.h"
#include "Utilities/AreaSelect/KWWindowDragCell.h"

#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kButtonWidth = 130;
constexpr int kButtonHeight = 38;
constexpr qreal kHandleSize = 12;
} // namespace

KWWindowSelectView::KWWindowSelectView(const QSize &size, QWidget *parent)
    : KWAreaSelector(size, parent)
{
    // Passing this as the context drops the call if the view is destroyed first. An area set
    // before the call runs is still honoured, because the button is placed when it is made.
    QTimer::singleShot(0, this, [this] { creatWidgetInCenterArea(); });
}

std::unique_ptr<KWDragCell> KWWindowSelectView::classOfDragCell() const
{
    return std::make_unique<KWWindowDragCell>();
}

std::unique_ptr<KWCenterDragCell> KWWindowSelectView::classOfCenterDragArea() const
{
    return std::make_unique<KWWindowCenterCell>();
}

void KWWindowSelectView::creatWidgetInCenterArea()
{
    // A second call must not create a second button.
    if (m_done)
        return;
    m_done = new QPushButton(tr("Start Recording"), this);
    m_done->setObjectName(QStringLiteral("KWStartRecordingButton"));
    m_done->setFixedSize(kButtonWidth, kButtonHeight);
    m_done->setCursor(Qt::ArrowCursor);
    // A dark grey rounded rectangle (radius 12) with a white 1.5-point border and a bold white
    // 13-point title.
    m_done->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; font-weight: bold; font-size: 13px; padding: 0px; border: 1.5px solid white;"
        " border-radius: 12px; background-color: rgb(51, 51, 51); }"
        " QPushButton:pressed { background-color: rgb(80, 80, 80); }"));
    connect(m_done, &QPushButton::clicked, this, &KWWindowSelectView::onDoneClicked);
    placeDoneButton();
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_done->show();
}

void KWWindowSelectView::onDoneClicked()
{
    // Calling an empty std::function would throw, so a click without an action does nothing.
    if (m_action)
        m_action(m_done);
}

QRectF KWWindowSelectView::doneButtonArea() const
{
    if (!m_done)
        return QRectF();
    const QRectF a = m_selectionArea;
    // The area (100, 100, 400, 300) puts the button at (235, 231). In an area smaller than the
    // button the offsets turn negative and it overhangs both sides equally.
    return QRectF(a.x() + (a.width() - kButtonWidth) / 2, a.y() + (a.height() - kButtonHeight) / 2,
                  kButtonWidth, kButtonHeight);
}

void KWWindowSelectView::placeDoneButton()
{
    if (!m_done)
        return;
    // The area's y axis points up and the widget's points down, so the whole rectangle is
    // converted before its top left corner is taken.
    m_done->move(viewRectFromArea(doneButtonArea()).topLeft().toPoint());
}

void KWWindowSelectView::setSelectionArea(const QRectF &area)
{
    KWAreaSelector::setSelectionArea(area);
    placeDoneButton();
}

void KWWindowSelectView::refreshDragCellPosition()
{
    const qreal x = m_selectionArea.x(), y = m_selectionArea.y();
    const qreal w = m_selectionArea.width(), h = m_selectionArea.height();
    const QSizeF size(kHandleSize, kHandleSize);
    // Tags run left to right from the upper edge, which is y + h here: 1 to 3 above, 4 and 5 at
    // the sides, 6 to 8 below. Tag 9 is the inside cell.
    for (const auto &cell : controlCells()) {
        switch (cell->tag()) {
        case 1: cell->setCenterWithFrameSize({x, y + h}, size); break;
        case 2: cell->setCenterWithFrameSize({x + w / 2, y + h}, size); break;
        case 3: cell->setCenterWithFrameSize({x + w, y + h}, size); break;
        case 4: cell->setCenterWithFrameSize({x, y + h / 2}, size); break;
        case 5: cell->setCenterWithFrameSize({x + w, y + h / 2}, size); break;
        case 6: cell->setCenterWithFrameSize({x, y}, size); break;
        case 7: cell->setCenterWithFrameSize({x + w / 2, y}, size); break;
        case 8: cell->setCenterWithFrameSize({x + w, y}, size); break;
        case 9: cell->setFrame(m_selectionArea); break;
        default: break;
        }
    }
    update();
}

void KWWindowSelectView::updateCreateDragAreaWithPointDragLocation(const QPointF &start, const QPointF &current)
{
    // Taking the minimum and the absolute difference lets the drag go in any direction: from (300,
    // 200) to (100, 260) gives (100, 200, 200, 60).
    const QRectF spanned(std::min(start.x(), current.x()), std::min(start.y(), current.y()),
                         std::abs(current.x() - start.x()), std::abs(current.y() - start.y()));
    setSelectionArea(spanned.intersected(boundsArea()));
    refreshDragCellPosition();
}

void KWWindowSelectView::checkSelectionArea()
{
    QRectF area = m_selectionArea;
    const QSizeF limit = lowerLimitSize();
    // Each direction is handled apart. With a limit of 200 x 150 in a view 1000 wide, an area 50
    // wide and 300 high becomes 200 wide at x 400, and keeps its y and height.
    if (area.width() < limit.width()) {
        area.setWidth(limit.width());
        area.moveLeft((width() - limit.width()) / 2);
    }
    if (area.height() < limit.height()) {
        area.setHeight(limit.height());
        area.moveTop((height() - limit.height()) / 2);
    }
    setSelectionArea(area);
    refreshDragCellPosition();
}

void KWWindowSelectView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // In reverse tag order: the inside cell and its veil first, the handles on top.
    const auto &cells = controlCells();
    for (auto it = cells.rbegin(); it != cells.rend(); ++it)
        (*it)->drawCellInView(painter, *this);
}

void KWWindowSelectView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF p = areaPointFromView(event->position());
    // A null result means that no cell was hit, which selects the Create mode below.
    m_touchCell = hitCellTest(p);
    m_startPoint = p;
    m_lastPoint = p;
    if (m_touchCell) {
        m_tracking = Tracking::Cell;
        setCursor(m_touchCell->cursorForMouseDown());
    } else {
        m_tracking = Tracking::Create;
        setCursor(Qt::CrossCursor);
    }
}

void KWWindowSelectView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF q = areaPointFromView(event->position());
    switch (m_tracking) {
    case Tracking::None:
        if (!(event->buttons() & Qt::LeftButton))
            updateHoverCursor(event->position());
        return;
    case Tracking::Cell:
        // A cell takes the step since the last event, while Create rebuilds the area from the
        // fixed start point.
        updateAreaSelectionWithTouchCell(q - m_lastPoint, m_touchCell);
        break;
    case Tracking::Create:
        updateCreateDragAreaWithPointDragLocation(m_startPoint, q);
        break;
    }
    // Without this, the next step would include the distance already applied: positions 10, 13, 15
    // must give steps of 3 and 2.
    m_lastPoint = q;
}

void KWWindowSelectView::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing another button leaves a running drag untouched.
    if (event->button() != Qt::LeftButton || m_tracking == Tracking::None)
        return;
    // The limit is applied only now, so a new area may be smaller while it is being drawn.
    if (m_tracking == Tracking::Create)
        checkSelectionArea();
    m_tracking = Tracking::None;
    m_touchCell = nullptr;
    updateHoverCursor(event->position());
}
