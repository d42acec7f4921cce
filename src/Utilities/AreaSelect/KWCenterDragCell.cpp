/*
 * Paints the inside of a selection: a dashed outline, then a shade over the rest of the view. The
 * outline is inset by 1, so the shade that follows leaves it uncovered. Subclasses reuse both
 * helpers with other colours.
 */
#include "Utilities/AreaSelect/KWCenterDragCell.h"

#include "Utilities/AreaSelect/KWAreaSelector.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

void KWCenterDragCell::strokeDashedFrame(QPainter &painter, const KWAreaSelector &view, const QColor &color) const
{
    QPen pen(color, 1);
    pen.setDashPattern({4, 2});
    pen.setJoinStyle(Qt::RoundJoin);
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(view.viewRectFromArea(frame()).adjusted(1, 1, -1, -1));
    painter.restore();
}

QPainterPath KWCenterDragCell::outsidePath(const KWAreaSelector &view) const
{
    // Under the odd-even rule a point inside the frame lies in two rectangles and stays unfilled,
    // while the rest of the view lies in one.
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(QRectF(view.rect()));
    path.addRect(view.viewRectFromArea(frame()));
    return path;
}

void KWCenterDragCell::drawShelteInView(QPainter &painter, const KWAreaSelector &view) const
{
    painter.save();
    painter.setOpacity(0.8);
    painter.fillPath(outsidePath(view), QColor::fromRgbF(0.25, 0.25, 0.25));
    painter.restore();
}

void KWCenterDragCell::drawCellInView(QPainter &painter, const KWAreaSelector &view) const
{
    strokeDashedFrame(painter, view, Qt::white);
    drawShelteInView(painter, view);
}
