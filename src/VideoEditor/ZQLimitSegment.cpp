/*
 * Answers geometry questions about two handles and moves them as a pair, working purely on their
 * frames. Nothing here limits a position: the slider asks first and moves afterwards.
 */
#include "VideoEditor/ZQLimitSegment.h"

void ZQLimitSegment::drawInView(QPainter &painter) const
{
    m_leftOne.drawInView(painter);
    m_rightOne.drawInView(painter);
}

void ZQLimitSegment::offsetSegment(qreal dx)
{
    m_leftOne.setXPosition(m_leftOne.frame().x() + dx);
    m_rightOne.setXPosition(m_rightOne.frame().x() + dx);
}

ZQImageCell *ZQLimitSegment::pointInOneControl(const QPointF &point)
{
    // The returned pointer refers to a member, so it is valid only as long as this segment exists.
    if (m_leftOne.frame().contains(point))
        return &m_leftOne;
    if (m_rightOne.frame().contains(point))
        return &m_rightOne;
    return nullptr;
}

bool ZQLimitSegment::beyondRectWithOffset(const QRectF &rect, qreal dx) const
{
    // Strict on both sides: an inner edge landing exactly on the rectangle's border already counts
    // as beyond.
    const bool inside = segmentStart() + dx > rect.left() && segmentEnd() + dx < rect.right();
    return !inside;
}

bool ZQLimitSegment::beyondRect(const QRectF &rect) const
{
    // Tests the handles' outer edges, unlike beyondRectWithOffset(), which tests the inner ones.
    const bool covers = rect.left() < m_leftOne.frame().x() && rect.right() > m_rightOne.frame().right();
    return !covers;
}

bool ZQLimitSegment::oneControlbeyondOtherPoint(const ZQImageCell &one, qreal x) const
{
    // x equal to the other handle's inner edge is not yet past it.
    if (one.tag() == ZQImageCell::LeftHandleTag)
        return x > segmentEnd();
    if (one.tag() == ZQImageCell::RightHandleTag)
        return x < segmentStart();
    return false;
}

bool ZQLimitSegment::pointInControlArea(qreal x) const
{
    return x > segmentStart() && x < segmentEnd();
}

qreal ZQLimitSegment::checkPointInControlArea(qreal x) const
{
    if (x > segmentEnd())
        return segmentEnd();
    if (x < segmentStart())
        return segmentStart();
    return x;
}

bool ZQLimitSegment::pointInFrame(qreal x) const
{
    return x > m_leftOne.frame().x() && x < m_rightOne.frame().right();
}
