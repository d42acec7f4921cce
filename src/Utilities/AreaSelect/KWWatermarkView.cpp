#include "Utilities/AreaSelect/KWWatermarkView.h"

#include "Utilities/KWWatermarkText.h"

#include <QtGui/QFontMetricsF>

#include <algorithm>

namespace {
constexpr int kDrawPointSize = 144;
constexpr int kMeasurePointSize = 52;
constexpr qreal kEdgeMargin = 0.05;   // of the picture's side, kept clear by a moved text box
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
    QSizeF size = QFontMetricsF(measure).size(0, text);
    // The text keeps its shape inside the picture: a box that would pass an edge moves back
    // inside, clear of the edge, rather than being cut (a cut box squeezes the text against the
    // edge), and a box larger than the picture shrinks to fit it.
    const QRectF bounds = boundsArea();
    const QRectF room = bounds.adjusted(bounds.width() * kEdgeMargin, bounds.height() * kEdgeMargin,
                                        -bounds.width() * kEdgeMargin, -bounds.height() * kEdgeMargin);
    if (size.width() > bounds.width() || size.height() > bounds.height())
        size.scale(room.size(), Qt::KeepAspectRatio);
    const auto place = [](qreal start, qreal length, qreal end, qreal roomStart, qreal roomEnd) {
        return start + length <= end ? start : std::clamp(start, roomStart, std::max(roomEnd - length, roomStart));
    };
    const qreal x = place(m_selectionArea.x(), size.width(), bounds.right(), room.left(), room.right());
    const qreal y = place(m_selectionArea.y(), size.height(), bounds.bottom(), room.top(), room.bottom());
    return QRectF(QPointF(x, y), size);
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
