/*
 * Paints one picture as large as fits, centred, with bars beside it. The bars and the picture's
 * rectangle are computed separately from the same two sizes, so a change to the fitting rule must
 * be made in both.
 */
#include "imageToVideo/SlideImageView.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

SlideImageView::SlideImageView(QWidget *parent)
    : QWidget(parent)
{
}

void SlideImageView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

QColor SlideImageView::barColor()
{
    return QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f);
}

QList<QRectF> SlideImageView::barRects(const QSizeF &imageSize, const QSizeF &bounds)
{
    // Zero heights would divide by zero in the ratios below.
    if (imageSize.height() <= 0 || bounds.height() <= 0 || imageSize.width() <= 0)
        return {};
    const double a = imageSize.width() / imageSize.height();
    const double v = bounds.width() / bounds.height();
    if (v < a) {
        // The picture is relatively wider than the view: 400 x 300 in 200 x 200 is drawn 150 high,
        // leaving two bars of 25.
        const double bar = (bounds.height() - bounds.width() / a) / 2;
        return {QRectF(0, bounds.height() - bar, bounds.width(), bar), QRectF(0, 0, bounds.width(), bar)};
    }
    if (v > a) {
        const double bar = (bounds.width() - a * bounds.height()) / 2;
        return {QRectF(0, 0, bar, bounds.height()), QRectF(bounds.width() - bar, 0, bar, bounds.height())};
    }
    return {};
}

void SlideImageView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    const QSizeF bounds = size();
    for (const QRectF &bar : barRects(m_image.size(), bounds))
        painter.fillRect(bar, barColor());
    QSizeF fitted = QSizeF(m_image.size()).scaled(bounds, Qt::KeepAspectRatio);
    const QRectF target(QPointF((bounds.width() - fitted.width()) / 2, (bounds.height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}

void SlideImageView::mousePressEvent(QMouseEvent *event)
{
    // An ignored press is passed by Qt to the parent widget.
    event->ignore();
}
