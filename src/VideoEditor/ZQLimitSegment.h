#pragma once
// The pair of trim handles of the segment slider. The segment runs from the left handle's right
// edge to the right handle's x.

#include "VideoEditor/ZQImageCell.h"

class ZQLimitSegment {
public:
    ZQImageCell &leftOne() { return m_leftOne; }
    const ZQImageCell &leftOne() const { return m_leftOne; }
    ZQImageCell &rightOne() { return m_rightOne; }
    const ZQImageCell &rightOne() const { return m_rightOne; }

    void drawInView(QPainter &painter) const;
    void offsetSegment(qreal dx);
    qreal segmentStart() const { return m_leftOne.frame().right(); }
    qreal segmentEnd() const { return m_rightOne.frame().x(); }
    qreal segmentLength() const { return segmentEnd() - segmentStart(); }
    // The handle whose frame holds the point, the left one first; null for none.
    ZQImageCell *pointInOneControl(const QPointF &point);
    // Whether moving by dx puts an inner edge outside the rectangle's x range.
    bool beyondRectWithOffset(const QRectF &rect, qreal dx) const;
    bool beyondRect(const QRectF &rect) const;
    // Whether x lies past the other handle.
    bool oneControlbeyondOtherPoint(const ZQImageCell &one, qreal x) const;
    // x strictly inside the segment.
    bool pointInControlArea(qreal x) const;
    // x moved into the segment's edges when outside.
    qreal checkPointInControlArea(qreal x) const;
    // x strictly between the left handle's x and the right handle's right edge.
    bool pointInFrame(qreal x) const;

private:
    ZQImageCell m_leftOne;
    ZQImageCell m_rightOne;
};
