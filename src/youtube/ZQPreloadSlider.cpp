/*
 * Paints the slider in layers, with the loaded part between background and value, so that the
 * value covers the part of the mark it has passed.
 */
#include "youtube/ZQPreloadSlider.h"

#include <QtGui/QPainter>

ZQPreloadSlider::ZQPreloadSlider(QWidget *parent) : ZQSlider(parent) {}

void ZQPreloadSlider::setValue(double value, double preloadValue)
{
    // Stored first, so that a repaint caused by the base call already sees the new mark.
    m_preloadingValue = preloadValue;
    ZQSlider::setValue(value);
}

void ZQPreloadSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    beginClip(painter);
    drawBackground(painter);
    drawProloadValue(painter);
    drawValue(painter);
    drawBackgroundBorder(painter);
    endClip(painter);
    drawKnob(painter);
}

void ZQPreloadSlider::drawProloadValue(QPainter &painter)
{
    const double range = maxValue() - minValue();
    if (range <= 0)
        return;
    const double full = width();
    // With a range of 200, 50 loaded and a width of 300, the mark ends at 75.
    const double mark = m_preloadingValue / range * full;
    if (mark <= full && m_preloadingValue <= value())
        return;
    const double h = height();
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(preloadColor());
    painter.drawRoundedRect(QRectF(0, 1, std::min(mark, full), h - 2), h / 2, h / 2);
    painter.restore();
}
