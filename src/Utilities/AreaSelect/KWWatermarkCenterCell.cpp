/*
 * Leaves out the shade, so the view around the area keeps its brightness.
 */
#include "Utilities/AreaSelect/KWWatermarkCenterCell.h"

void KWWatermarkCenterCell::drawCellInView(QPainter &painter, const KWAreaSelector &view) const
{
    strokeDashedFrame(painter, view, Qt::white);
}
