#pragma once
// A picture placed in the segment slider: the knob or one of the two trim handles. Frames are
// in the slider's widget coordinates.

#include <QtCore/QRectF>
#include <QtGui/QImage>

class QPainter;

class ZQImageCell {
public:
    enum Tag { KnobTag = 0, LeftHandleTag = 1, RightHandleTag = 2 };

    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF &frame) { m_frame = frame; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    QImage image() const { return m_image; }
    // Also gives the frame the image's size.
    void setImage(const QImage &image);

    // The left handle's point marks its right edge; the others' their left edge.
    void setPosition(const QPointF &point);
    void setXPosition(qreal x);

    void drawInView(QPainter &painter) const;

private:
    QRectF m_frame;
    int m_tag = KnobTag;
    QImage m_image;
};
