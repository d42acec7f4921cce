/*
 * Places a handle by its centre, draws its mark and picks its resize cursor from its tag. A centre
 * of (100, 50) with size 12 x 12 gives the frame (94, 44, 12, 12).
 */
#include "Utilities/AreaSelect/KWDragCell.h"

#include "Utilities/AreaSelect/KWAreaSelector.h"

#include <QtGui/QPainter>

void KWDragCell::setCenterWithFrameSize(const QPointF &center, const QSizeF &size)
{
    m_frame = QRectF(center.x() - size.width() / 2, center.y() - size.height() / 2, size.width(),
                     size.height());
}

void KWDragCell::drawCellInView(QPainter &painter, const KWAreaSelector &view) const
{
    constexpr qreal kSquare = 6;
    const QRectF cell = view.viewRectFromArea(m_frame);
    painter.fillRect(QRectF(cell.center().x() - kSquare / 2, cell.center().y() - kSquare / 2, kSquare, kSquare),
                     Qt::white);
}

QCursor KWDragCell::cursorForMouseEnter() const
{
    // The two tags of a pair sit opposite each other and add up to 9. The default branch also
    // takes the initial tag 0.
    switch (m_tag) {
    case 1:
    case 8:
        return QCursor(Qt::SizeFDiagCursor);
    case 3:
    case 6:
        return QCursor(Qt::SizeBDiagCursor);
    case 2:
    case 7:
        return QCursor(Qt::SizeVerCursor);
    case 4:
    case 5:
        return QCursor(Qt::SizeHorCursor);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}
