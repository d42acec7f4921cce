/*
 * Keeps an image and the rectangle it is drawn into, sized in device-independent units.
 */
#include "VideoEditor/ZQImageCell.h"

#include <QtGui/QPainter>

void ZQImageCell::setImage(const QImage &image)
{
    m_image = image;
    m_frame.setSize(QSizeF(image.size()) / (image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0));
}

void ZQImageCell::setPosition(const QPointF &point)
{
    // Needs the tag and the image set first: a left handle 10 wide placed at 50 spans 40 to 50.
    const qreal x = m_tag == LeftHandleTag ? point.x() - m_frame.width() : point.x();
    m_frame.moveTopLeft(QPointF(x, point.y()));
}

void ZQImageCell::setXPosition(qreal x)
{
    m_frame.moveLeft(x);
}

void ZQImageCell::drawInView(QPainter &painter) const
{
    if (!m_image.isNull())
        painter.drawImage(m_frame, m_image);
}
