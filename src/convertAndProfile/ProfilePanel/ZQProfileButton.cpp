/*
 * The standard button paints itself first and a filled triangle goes on top, placed from the
 * current size at each paint so that it follows the right end on resizing.
 */
#include "convertAndProfile/ProfilePanel/ZQProfileButton.h"

#include <QtGui/QPainter>
#include <QtGui/QPolygonF>

ZQProfileButton::ZQProfileButton(const QString &text, QWidget *parent) : QPushButton(text, parent) {}

ZQProfileButton::~ZQProfileButton() = default;

QPolygonF ZQProfileButton::triangleForSize(const QSizeF &size)
{
    // The triangle is 6 wide and 6 high with its tip down: a 100 by 30 button gives (83, 18), (80,
    // 12) and (86, 12).
    const qreal x = size.width() - 20;
    const qreal y = (size.height() - 6) / 2;
    return QPolygonF({QPointF(x + 3, y + 6), QPointF(x, y), QPointF(x + 6, y)});
}

QSize ZQProfileButton::sizeHint() const
{
    // Room for the triangle right of the title.
    const QSize hint = QPushButton::sizeHint();
    return QSize(hint.width() + 24, hint.height());
}

void ZQProfileButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::darkGray);
    painter.drawPolygon(triangleForSize(QSizeF(size())));
}
