#include "camerarecord/ZQWaveView.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

ZQWaveView::ZQWaveView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ZQWaveView::setLevel(double decibels)
{
    if (std::isnan(decibels))
        return;
    m_level = decibels;
    update();
}

double ZQWaveView::fillFraction() const
{
    if (!std::isfinite(m_level))
        return 0.0;
    return std::clamp((m_level - kFloorDecibels) / -kFloorDecibels, 0.0, 1.0);
}

void ZQWaveView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int textWidth = 64;
    const QRectF bar(0.5, 2.5, std::max(10, width() - textWidth - 6) - 1.0, height() - 5.0);
    painter.setPen(QColor(90, 90, 90));
    painter.setBrush(QColor(20, 20, 20));
    painter.drawRoundedRect(bar, 3, 3);

    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    gradient.setColorAt(0.0, QColor(60, 200, 90));
    gradient.setColorAt(0.69, QColor(60, 200, 90));   // -18 dBFS
    gradient.setColorAt(0.70, QColor(230, 200, 60));
    gradient.setColorAt(0.89, QColor(230, 200, 60));  // -6 dBFS
    gradient.setColorAt(0.90, QColor(230, 70, 60));
    QRectF filled = bar.adjusted(1.5, 1.5, -1.5, -1.5);
    filled.setWidth(filled.width() * fillFraction());
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRect(filled);

    painter.setPen(QColor(230, 230, 230));
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    const QString text = std::isfinite(m_level) ? tr("%1 dB").arg(m_level, 0, 'f', 1) : tr("-inf dB");
    painter.drawText(QRectF(width() - textWidth, 0, textWidth, height()), Qt::AlignRight | Qt::AlignVCenter, text);
}
