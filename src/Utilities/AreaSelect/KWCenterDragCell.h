#pragma once
// The inside cell of a rectangle selector: its frame is the whole area. It draws a dashed white
// outline and darkens everything outside the area.

#include "Utilities/AreaSelect/KWDragCell.h"

#include <QtGui/QColor>
#include <QtGui/QPainterPath>

class KWCenterDragCell : public KWDragCell {
public:
    // Fills the view outside the frame (even-odd fill of the bounds and the frame) with grey
    // 0.25 at opacity 0.8.
    virtual void drawShelteInView(QPainter &painter, const KWAreaSelector &view) const;
    QCursor cursorForMouseEnter() const override { return QCursor(Qt::OpenHandCursor); }
    QCursor cursorForMouseDown() const override { return QCursor(Qt::ClosedHandCursor); }
    // A white dashed outline (dash 4, gap 2, round joins) of the frame inset by 1, then the shade.
    void drawCellInView(QPainter &painter, const KWAreaSelector &view) const override;

protected:
    // The dashed outline of the frame inset by 1 in a colour.
    void strokeDashedFrame(QPainter &painter, const KWAreaSelector &view, const QColor &color) const;
    // The view's bounds without the frame, as one even-odd path.
    QPainterPath outsidePath(const KWAreaSelector &view) const;
};
