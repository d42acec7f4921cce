/*
 * Paints an image side by side across the widget's bottom edge; the size hint follows the image.
 */
#include "CustomerTable/KWStretchImageView.h"

#include <QtGui/QPainter>

KWStretchImageView::KWStretchImageView(QWidget *parent)
    : QWidget(parent)
{
}

KWStretchImageView::~KWStretchImageView() = default;

void KWStretchImageView::setImage(const QImage &image)
{
    m_image = image;
    updateGeometry();
    update();
}

QSize KWStretchImageView::sizeHint() const
{
    return m_image.isNull() ? QSize(100, 20) : m_image.size();
}

void KWStretchImageView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull() || m_image.width() <= 0)
        return;
    QPainter painter(this);
    // The extra tile covers the remainder: 250 over a 100 wide image gives three tiles, the last
    // one cut off by the widget's edge.
    const int tiles = width() / m_image.width() + 1;
    const int y = height() - m_image.height();
    for (int i = 0; i < tiles; ++i)
        painter.drawImage(QPoint(i * m_image.width(), y), m_image);
}
