/*
 * Paints a bold title over what KWButton draws, in a colour parsed from its text form at each
 * paint. The setters store their value and request a repaint.
 */
#include "youtube/ZQButton.h"

#include <QtGui/QFontMetricsF>
#include <QtCore/QStringList>

#include <algorithm>
#include <QtGui/QPainter>

ZQButton::ZQButton(QWidget *parent)
    : KWButton(parent)
{
    QFont font = this->font();
    font.setBold(true);
    setFont(font);
}

ZQButton::~ZQButton() = default;

void ZQButton::setColorCompanets(const QString &components)
{
    m_colorCompanets = components;
    update();
}

QColor ZQButton::titleColor() const
{
    const QStringList parts = m_colorCompanets.split(QLatin1Char('x'));
    // "1x0.5x0x1" gives opaque orange; "1x0.5x0" has three parts and gives white.
    if (parts.size() != 4)
        return QColor::fromRgbF(1, 1, 1, 1);
    float values[4];
    // A part that is not a number reads as 0, and "2" is clamped to 1.
    for (int i = 0; i < 4; ++i)
        values[i] = std::clamp(parts[i].trimmed().toFloat(), 0.0f, 1.0f);
    return QColor::fromRgbF(values[0], values[1], values[2], values[3]);
}

void ZQButton::setTitle(const QString &title)
{
    m_customTitle = title;
    // Measured with the font in force now, so a font has to be set before the title.
    m_textBounds = QFontMetricsF(font()).size(Qt::TextSingleLine, title);
    setAccessibleName(title);
    update();
}

void ZQButton::paintEvent(QPaintEvent *event)
{
    KWButton::paintEvent(event);
    if (m_customTitle.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    QColor color = titleColor();
    if (!isEnabled())
        color.setAlphaF(color.alphaF() * 0.5f);
    p.setPen(color);
    p.drawText(rect(), Qt::AlignCenter, m_customTitle);
}
