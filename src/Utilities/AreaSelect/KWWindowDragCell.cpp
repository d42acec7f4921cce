/*
 * Paints a round handle about the centre of its frame, at a fixed size whatever the frame
 * measures.
 */
#include "Utilities/AreaSelect/KWWindowDragCell.h"

#include "Utilities/AreaSelect/KWAreaSelector.h"

#include <QtGui/QPainter>

void KWWindowDragCell::drawCellInView(QPainter &painter, const KWAreaSelector &view) const
{
    constexpr qreal kDiameter = 10;
    const QPointF centre = view.viewRectFromArea(frame()).center();
    const QRectF circle(centre.x() - kDiameter / 2, centre.y() - kDiameter / 2, kDiameter, kDiameter);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::gray);
    painter.drawEllipse(circle);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    // Insetting by 2 on each side gives a ring of diameter 6, with grey left visible on both sides
    // of the white line.
    painter.drawEllipse(circle.adjusted(2, 2, -2, -2));
    painter.restore();
}
