/*
 * Paints one image, fitted and centred in the widget.
 */
#include "youtube/KWYoutubeImageView.h"

#include <QtGui/QPainter>

KWYoutubeImageView::KWYoutubeImageView(QWidget *parent)
    : QWidget(parent)
{
}

KWYoutubeImageView::~KWYoutubeImageView() = default;

void KWYoutubeImageView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void KWYoutubeImageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_image.isNull()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 1280x720 image in a 160x120 widget becomes 160x90 and is drawn from y = 15, leaving the
    // bands above and below unpainted by this method.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), fitted);
    target.moveCenter(QRectF(rect()).center());
    p.drawImage(target, m_image);
}
