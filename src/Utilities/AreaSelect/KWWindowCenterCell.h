#pragma once
// The inside cell of the screen region picker: a black dashed outline, the screen outside the
// area veiled, and the area's size written beside its lower right corner.

#include "Utilities/AreaSelect/KWCenterDragCell.h"

class KWWindowCenterCell : public KWCenterDragCell {
public:
    void drawCellInView(QPainter &painter, const KWAreaSelector &view) const override;
    void drawShelteInView(QPainter &painter, const KWAreaSelector &view) const override;
    // Where the size label starts (area coordinates): right of the area's right edge by 5, 25
    // below its bottom edge.
    QPointF sizeLabelOrigin() const;
};
