/*
 * Draws a text onto a transparent picture sized by the font's own metrics, with the fallback font
 * or colour standing in where the caller gives none. The rectangle is measured and drawn with the
 * same font and alignment flags, so the two calls must change together.
 */
#include "Utilities/KWWatermarkText.h"

#include <QtCore/QtMath>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

namespace {
constexpr int kWatermarkPointSize = 144;
} // namespace

QFont KWWatermarkFallbackFont()
{
    QFont font;
    font.setBold(true);
    font.setPointSize(kWatermarkPointSize);
    return font;
}

QColor KWWatermarkFallbackColor()
{
    return QColor(Qt::lightGray);
}

QImage renderWatermarkText(const QString &text, const std::optional<QFont> &font, const QColor &color)
{
    if (text.isEmpty())
        return QImage();
    const QFont drawFont = font.value_or(KWWatermarkFallbackFont());
    const QColor drawColor = color.isValid() ? color : KWWatermarkFallbackColor();
    const QFontMetricsF metrics(drawFont);
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
    // Fractional bounds round up, so a width of 120.2 gives 121 pixels, and neither side drops
    // below 1.
    const QSize size(qMax(1, qCeil(bounds.width())), qMax(1, qCeil(bounds.height())));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(drawFont);
    painter.setPen(drawColor);
    painter.drawText(QRectF(QPointF(0, 0), QSizeF(size)), Qt::AlignLeft | Qt::AlignTop, text);
    return image;
}
