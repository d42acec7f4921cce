#pragma once
// A handle of the screen region picker: a grey circle of diameter 10 with a white ring inside.

#include "Utilities/AreaSelect/KWDragCell.h"

class KWWindowDragCell : public KWDragCell {
public:
    void drawCellInView(QPainter &painter, const KWAreaSelector &view) const override;
};
