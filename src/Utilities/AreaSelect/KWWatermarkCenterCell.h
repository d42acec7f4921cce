#pragma once
// The inside cell of the watermark overlays: a white dashed outline of the area, no shade.

#include "Utilities/AreaSelect/KWCenterDragCell.h"

class KWWatermarkCenterCell : public KWCenterDragCell {
public:
    void drawCellInView(QPainter &painter, const KWAreaSelector &view) const override;
};
