/*
 * Draws the picker's outline, then the veil and the size label through the overridden
 * drawShelteInView.
 */
#include "Utilities/AreaSelect/KWWindowCenterCell.h"

#include "Utilities/AreaSelect/KWAreaSelector.h"

#include <QtGui/QFont>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

void KWWindowCenterCell::drawCellInView(QPainter &painter, const KWAreaSelector &view) const
{
    strokeDashedFrame(painter, view, Qt::black);
    drawShelteInView(painter, view);
}

QPointF KWWindowCenterCell::sizeLabelOrigin() const
{
    const QRectF f = frame();
    // The max and min find the right and bottom edges even when a width or height is negative. The
    // frame (100, 200, 300, 150) gives (405, 175), and so does (400, 200, -300, 150).
    return QPointF(std::max(f.x(), f.x() + f.width()) + 5, std::min(f.y(), f.y() + f.height()) - 25);
}

void KWWindowCenterCell::drawShelteInView(QPainter &painter, const KWAreaSelector &view) const
{
    painter.save();
    // The alpha is in the colour rather than the painter's opacity, so the label drawn afterwards
    // stays fully opaque.
    painter.fillPath(outsidePath(view), QColor::fromRgbF(0.1, 0.1, 0.1, 0.6));
    QFont font;
    font.setPointSize(8);
    painter.setFont(font);
    painter.setPen(Qt::red);
    // The casts cut off fractions: a width of 299.8 reads 299.
    const QString label = QStringLiteral("%1\n%2")
                              .arg(static_cast<int>(std::abs(frame().width())))
                              .arg(static_cast<int>(std::abs(frame().height())));
    // The label's lower left corner sits at the origin; two lines grow upward from there.
    const QPointF origin = view.areaPointFromView(sizeLabelOrigin());
    const QRectF box(origin.x(), origin.y() - 40, 60, 40);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignBottom, label);
    painter.restore();
}
