/*
 * Draws a text button whose underline and colour depend on one flag, and keeps its size fitted to
 * the title. Title and style changes both end in setTitleLinkStyleState(), which resizes and
 * repaints; sizeHint() and paintEvent() share titleFont(), so measuring and drawing agree.
 */
#include "CustomerTable/KWLinkButton.h"

#include <QtGui/QPainter>

namespace {
constexpr int kMargin = 2;
}

KWLinkButton::KWLinkButton(QWidget *parent)
    : KWLinkButton(QString(), parent)
{
}

KWLinkButton::KWLinkButton(const QString &title, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    // m_linkStyle starts false; this call turns the style on and gives the button its first size.
    setTitleLinkStyleState(true);
}

KWLinkButton::~KWLinkButton() = default;

QColor KWLinkButton::linkColor()
{
    return QColor::fromRgbF(0.01f, 0.1f, 0.8086f, 1.0f);
}

void KWLinkButton::setTitle(const QString &title)
{
    setText(title);
    setTitleLinkStyleState(true);
}

void KWLinkButton::setTitleLinkStyleState(bool linkStyle)
{
    m_linkStyle = linkStyle;
    updateGeometry();
    adjustSize();
    update();
}

QFont KWLinkButton::titleFont() const
{
    QFont font = this->font();
    font.setUnderline(m_linkStyle);
    return font;
}

QSize KWLinkButton::sizeHint() const
{
    const QFontMetrics metrics(titleFont());
    // The margin counts on both sides: a text of 60 by 14 gives 64 by 18.
    return metrics.size(Qt::TextSingleLine, text()) + QSize(2 * kMargin, 2 * kMargin);
}

void KWLinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(titleFont());
    painter.setPen(m_linkStyle ? linkColor() : palette().color(QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}
