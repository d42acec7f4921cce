#pragma once
// One handle of a rectangle selector: a 12 x 12 point cell placed by its centre. Frames are in
// the selector's own coordinates (origin at the lower left, y growing upward).

#include <QtCore/QRectF>
#include <QtGui/QCursor>

class QPainter;
class KWAreaSelector;

class KWDragCell {
public:
    virtual ~KWDragCell() = default;

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF &frame) { m_frame = frame; }

    // frame := (cx - w / 2, cy - h / 2, w, h).
    void setCenterWithFrameSize(const QPointF &center, const QSizeF &size);

    // A white 6 x 6 square centred in the frame.
    virtual void drawCellInView(QPainter &painter, const KWAreaSelector &view) const;
    // Tags 1 and 8 the "\" diagonal, 3 and 6 the "/" diagonal, 2 and 7 up-down, 4 and 5
    // left-right, any other tag the arrow.
    virtual QCursor cursorForMouseEnter() const;
    virtual QCursor cursorForMouseDown() const { return cursorForMouseEnter(); }

private:
    int m_tag = 0;
    QRectF m_frame;
};
