/*
 * Paints an image across the whole widget in three slices, keeping the left and right ends at
 * kEndWidth and stretching only the middle sideways. setImage() stores the image, then asks for a
 * new layout and a repaint.
 */
#include "CustomerTable/KWMidStretchImageView.h"

#include <QtGui/QPainter>

KWMidStretchImageView::KWMidStretchImageView(QWidget *parent)
    : QWidget(parent)
{
}

KWMidStretchImageView::~KWMidStretchImageView() = default;

void KWMidStretchImageView::setImage(const QImage &image)
{
    m_image = image;
    updateGeometry();
    update();
}

QSize KWMidStretchImageView::sizeHint() const
{
    // Without an image the hint still leaves room for both ends.
    return m_image.isNull() ? QSize(2 * kEndWidth, 20) : m_image.size();
}

void KWMidStretchImageView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int h = height();
    const int iw = m_image.width();
    const int ih = m_image.height();
    // All slices take the full image height and scale it to the widget's height, so the ends keep
    // their width but not their height.
    painter.drawImage(QRectF(0, 0, kEndWidth, h), m_image, QRectF(0, 0, kEndWidth, ih));
    painter.drawImage(QRectF(kEndWidth, 0, width() - 2 * kEndWidth, h), m_image,
                      QRectF(kEndWidth, 0, iw - 2 * kEndWidth, ih));
    painter.drawImage(QRectF(width() - kEndWidth, 0, kEndWidth, h), m_image,
                      QRectF(iw - kEndWidth, 0, kEndWidth, ih));
}
