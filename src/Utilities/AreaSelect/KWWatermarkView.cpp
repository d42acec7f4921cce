#include "Utilities/AreaSelect/KWWatermarkView.h"

#include "Utilities/KWWatermarkText.h"

#include <QtGui/QFontMetricsF>

namespace {
constexpr int kDrawPointSize = 144;
constexpr int kMeasurePointSize = 52;
} // namespace

KWWatermarkView::KWWatermarkView(const QSize &size, QWidget *parent)
    : KWImageWatermarkView(size, parent)
    , m_textFont(KWWatermarkFallbackFont())
    , m_textColor(KWWatermarkFallbackColor())
{
}

QRectF KWWatermarkView::calculateStringRect(const QString &text) const
{
    QFont measure;
    measure.setPointSize(kMeasurePointSize);
    const QSizeF size = QFontMetricsF(measure).size(0, text);
    return QRectF(m_selectionArea.topLeft(), size).intersected(boundsArea());
}

void KWWatermarkView::setText(const QString &text)
{
    if (m_text.isEmpty() && !text.isEmpty())
        setSelectionArea(calculateStringRect(text));
    m_text = text;
    updateContextImage();
}

void KWWatermarkView::setTextFont(const std::optional<QFont> &font)
{
    if (font) {
        m_textFont = *font;
        m_textFont.setPointSize(kDrawPointSize);
    } else {
        m_textFont = KWWatermarkFallbackFont();
    }
    updateContextImage();
}

void KWWatermarkView::setTextColor(const QColor &color)
{
    m_textColor = color;
    updateContextImage();
}

void KWWatermarkView::updateContextImage()
{
    setImage(renderWatermarkText(m_text, m_textFont, m_textColor));
}
