/*
 * Paints a two-state button whose title depends on the checked flag inherited from
 * QAbstractButton. That flag is the only state, so clicks and setState act on the same value, and
 * painting reads it afresh.
 */
#include "CustomerTable/ZQCustomizeButton.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

namespace {
constexpr double kRadius = 6;
const QColor kFaceColor = QColor::fromRgbF(0.576f, 0.576f, 0.576f, 1.0f);
}

ZQCustomizeButton::ZQCustomizeButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setText(QString());
}

ZQCustomizeButton::~ZQCustomizeButton() = default;

void ZQCustomizeButton::setState(bool on)
{
    setChecked(on);
    update();
}

QString ZQCustomizeButton::currentTitle() const
{
    return isChecked() ? tr("Customize") : tr("Cancel");
}

QSize ZQCustomizeButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Measures both titles so that the hint stays the same when the state flips and the layout
    // doesn't jump.
    const int widest = std::max(metrics.horizontalAdvance(tr("Customize")),
                                metrics.horizontalAdvance(tr("Cancel")));
    return {widest + 24, metrics.height() + 10};
}

void ZQCustomizeButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The bottom gives up 1.5 instead of 0.5, leaving room for the shadow one pixel lower.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);

    painter.save();
    // A one-pixel drop shadow below the face.
    QPainterPath shadow;
    shadow.addRoundedRect(bounds.translated(0, 1), kRadius, kRadius);
    painter.fillPath(shadow, QColor(0, 0, 0, 110));
    QPainterPath face;
    face.addRoundedRect(bounds, kRadius, kRadius);
    painter.fillPath(face, isDown() ? kFaceColor.darker(115) : kFaceColor);
    painter.setPen(QPen(kFaceColor, 1));
    painter.drawPath(face);
    painter.restore();

    painter.setPen(Qt::white);
    painter.drawText(bounds, Qt::AlignCenter, currentTitle());
}
