/*
 * Keeps a time as three separate fields and draws them as a small picker. Steps, typed values and
 * the value setters work on the total in seconds and split it again in timeSecond2Splice, so
 * carries and borrows between fields need no code of their own. One selection index decides which
 * field a step or a digit changes and which one is highlighted. Drawing and hit testing share the
 * same rectangles, worked out from the view width, so fieldAt has to be given the width that was
 * used for drawing.
 */
#include "VideoEditor/ZQTimeCell.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPalette>
#include <QtGui/QPolygonF>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
constexpr qreal kFieldWidth = 20;
constexpr qreal kFieldHeight = 21;
// Pitch less width leaves a gap of 8 between fields, for which fieldAt reports kNoField.
constexpr qreal kFieldPitch = 28;
constexpr qreal kStepperWidth = 16;

qint64 clampToInt(qint64 value)
{
    return std::clamp<qint64>(value, 0, INT_MAX);
}
} // namespace

// The one place that normalises. The total is clamped first, so no field turns negative and the
// hours fit an int: 3725 gives 1:2:5, -5 gives 0:0:0. The hours take what is left, with no cap at
// 24.
void ZQTimeCell::timeSecond2Splice(qint64 seconds)
{
    seconds = clampToInt(seconds);
    m_hours = static_cast<int>(seconds / 3600);
    m_minutes = static_cast<int>(seconds % 3600 / 60);
    m_secends = static_cast<int>(seconds % 60);
}

qint64 ZQTimeCell::timeSecond2TotalSeconds() const
{
    // Summed in 64 bits, because the plain field setters accept any int and hours x 3600 leaves
    // the int range from 596524 hours on.
    return qint64(m_hours) * 3600 + qint64(m_minutes) * 60 + m_secends;
}

void ZQTimeCell::verificationTimeFormat()
{
    timeSecond2Splice(timeSecond2TotalSeconds());
}

void ZQTimeCell::setDoubleValue(double seconds)
{
    // Clamped before any conversion: NaN and negatives to 0, the large end to INT_MAX.
    if (std::isnan(seconds) || seconds <= 0)
        seconds = 0;
    else if (seconds >= double(INT_MAX))
        seconds = INT_MAX;
    // 59.2 becomes 60 and is stored as 0:1:0. The clamp has to come first, since converting NaN or
    // an out-of-range double to an integer is undefined.
    timeSecond2Splice(static_cast<qint64>(std::ceil(seconds)));
}

void ZQTimeCell::setIntegerValue(qint64 seconds)
{
    timeSecond2Splice(seconds);
}

int ZQTimeCell::integerValue() const
{
    // Fields set directly may be negative or add up beyond int, so the 64-bit total is limited
    // before the narrowing cast. A negative total is passed on as it is.
    return static_cast<int>(std::clamp<qint64>(timeSecond2TotalSeconds(), INT_MIN, INT_MAX));
}

QString ZQTimeCell::stringValue() const
{
    return QStringLiteral("%1:%2:%3").arg(m_hours).arg(m_minutes).arg(m_secends);
}

void ZQTimeCell::incrementHourAndMinuteAndSecend(int hours, int minutes, int secends)
{
    timeSecond2Splice(timeSecond2TotalSeconds() + qint64(hours) * 3600 + qint64(minutes) * 60 + secends);
}

void ZQTimeCell::decrementHourAndMinuteAndSecend(int hours, int minutes, int secends)
{
    // Borrowing falls out of the total: 1:0:0 less one second is 3599, which splits into 0:59:59.
    timeSecond2Splice(timeSecond2TotalSeconds() - qint64(hours) * 3600 - qint64(minutes) * 60 - secends);
}

// The default branch serves index 2 and also kNoField, so without a selection a typed value goes
// to the seconds.
int *ZQTimeCell::selectedField()
{
    switch (m_selectIndex) {
    case 0: return &m_hours;
    case 1: return &m_minutes;
    default: return &m_secends;
    }
}

void ZQTimeCell::autoIncrement(int amount)
{
    // The same fallback as in selectedField. The 64-bit unit keeps the product with amount from
    // overflowing an int.
    const qint64 unit = m_selectIndex == 0 ? 3600 : m_selectIndex == 1 ? 60 : 1;
    timeSecond2Splice(timeSecond2TotalSeconds() + unit * amount);
}

void ZQTimeCell::autoDecrement(int amount)
{
    const qint64 unit = m_selectIndex == 0 ? 3600 : m_selectIndex == 1 ? 60 : 1;
    timeSecond2Splice(timeSecond2TotalSeconds() - unit * amount);
}

void ZQTimeCell::setSelectionValue(int value)
{
    *selectedField() = value;
    // The value may exceed the field's range; the excess then moves up a field: 75 put into the
    // minutes of 1:0:0 gives 2:15:0.
    verificationTimeFormat();
}

int ZQTimeCell::selectionValue() const
{
    // The cast lets this const getter share selectedField; the field is read and not written.
    return const_cast<ZQTimeCell *>(this)->selectedField()[0];
}

void ZQTimeCell::moveRight()
{
    // From kNoField (-1) this gives 0, so the first move right selects the hours.
    m_selectIndex = (m_selectIndex + 1) % 3;
    // With the time at 0, a digit stamped later than 1 s counts as a first digit in the new field,
    // not as the second of a pair begun in the old one.
    m_eventTimeInterval = 0;
}

void ZQTimeCell::moveLeft()
{
    // Both 0 and kNoField lead to the seconds.
    m_selectIndex = m_selectIndex <= 0 ? 2 : m_selectIndex - 1;
    m_eventTimeInterval = 0;
}

void ZQTimeCell::moveUp()
{
    autoIncrement(1);
    m_eventTimeInterval = 0;
}

void ZQTimeCell::moveDown()
{
    autoDecrement(1);
    m_eventTimeInterval = 0;
}

// With a stepper and a width of 110 the three alignments agree: the fields start at 5, 33 and 61.
// Centred fields move left by 8, half the stepper's width; right-aligned ones by 21, the stepper's
// 16 plus 5.
QRectF ZQTimeCell::timeRectWidhtIndex(int index, qreal viewWidth) const
{
    qreal x;
    if (m_alignment == AlignCenter)
        x = (index - 1.5) * kFieldPitch + viewWidth / 2 - (m_pickerStyle == 1 ? 8 : 0);
    else if (m_alignment == AlignRight)
        x = -(3 - index) * kFieldPitch + viewWidth - (m_pickerStyle == 1 ? 21 : 0);
    else
        x = index * kFieldPitch + 5;
    return QRectF(x, 0, kFieldWidth, kFieldHeight);
}

QRectF ZQTimeCell::selectionRect(qreal viewWidth) const
{
    if (m_selectIndex < 0 || m_selectIndex > 2)
        return QRectF();
    return timeRectWidhtIndex(m_selectIndex, viewWidth);
}

QRectF ZQTimeCell::stepperRect(qreal viewWidth) const
{
    if (m_pickerStyle != 1)
        return QRectF();
    return QRectF(viewWidth - kStepperWidth, 0, kStepperWidth, kFieldHeight);
}

int ZQTimeCell::fieldAt(const QPointF &point, qreal viewWidth) const
{
    for (int i = 0; i < 3; ++i) {
        if (timeRectWidhtIndex(i, viewWidth).contains(point))
            return i;
    }
    return kNoField;
}

void ZQTimeCell::drawWithFrame(QPainter &painter, const QRectF &frame, const QPalette &palette, bool enabled,
                               bool focused) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF field = frame;
    // The white ground stops short of the stepper, yet the field rectangles below still use the
    // full frame width, because timeRectWidhtIndex allows for the stepper itself.
    if (m_pickerStyle == 1)
        field.setWidth(field.width() - kStepperWidth);
    painter.fillRect(field, Qt::white);

    if (m_selectIndex >= 0 && m_selectIndex <= 2) {
        const QRectF selected = selectionRect(frame.width()).translated(frame.topLeft()).adjusted(0, 2, 0, -2);
        QPainterPath path;
        path.addRoundedRect(selected, 5, 5);
        painter.fillPath(path, palette.color(QPalette::Active, QPalette::Highlight));
    }

    QFont font = painter.font();
    font.setPointSize(11);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const int values[3] = {m_hours, m_minutes, m_secends};
    QRectF texts[3];
    for (int i = 0; i < 3; ++i) {
        const QString text = QString::asprintf("%02d", values[i]);
        const QRectF box = timeRectWidhtIndex(i, frame.width()).translated(frame.topLeft());
        const QSizeF size = metrics.size(0, text);
        texts[i] = QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                          size.height());
        QColor ink = enabled ? palette.color(QPalette::Active, QPalette::Text)
                             : palette.color(QPalette::Disabled, QPalette::Text);
        if (i == m_selectIndex && enabled)
            ink = palette.color(QPalette::Active, QPalette::HighlightedText);
        painter.setPen(ink);
        painter.drawText(texts[i], Qt::AlignCenter, text);
    }
    painter.setPen(enabled ? palette.color(QPalette::Active, QPalette::Text)
                           : palette.color(QPalette::Disabled, QPalette::Text));
    const qreal colon = metrics.horizontalAdvance(QLatin1Char(':'));
    for (int i = 0; i < 2; ++i) {
        // Halfway between the neighbouring texts, not the boxes, so hours of three digits push the
        // colon along. Both neighbours must be measured first, hence this second pass.
        const qreal middle = (texts[i].right() + texts[i + 1].left()) / 2;
        painter.drawText(QRectF(middle - colon / 2, texts[i + 1].top(), colon, texts[i + 1].height()),
                         Qt::AlignCenter, QStringLiteral(":"));
    }

    if (m_pickerStyle == 1) {
        // The stepper: an up and a down arrow in two halves.
        const QRectF stepper = stepperRect(frame.width()).translated(frame.topLeft());
        painter.fillRect(stepper, palette.color(QPalette::Button));
        painter.setPen(QPen(palette.color(QPalette::Mid), 1));
        painter.drawRect(stepper.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.drawLine(QPointF(stepper.left() + 2, stepper.center().y()), QPointF(stepper.right() - 2, stepper.center().y()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(enabled ? palette.color(QPalette::ButtonText) : palette.color(QPalette::Disabled, QPalette::ButtonText));
        const qreal cx = stepper.center().x();
        // The arrows sit at a quarter and three quarters of the height, either side of the centre
        // line at which the picker tells a press up from a press down.
        const qreal upY = stepper.top() + stepper.height() / 4;
        const qreal downY = stepper.top() + stepper.height() * 3 / 4;
        painter.drawPolygon(QPolygonF({QPointF(cx - 3.5, upY + 2), QPointF(cx + 3.5, upY + 2), QPointF(cx, upY - 2)}));
        painter.drawPolygon(QPolygonF({QPointF(cx - 3.5, downY - 2), QPointF(cx + 3.5, downY - 2), QPointF(cx, downY + 2)}));
    }

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(focused ? palette.color(QPalette::Active, QPalette::Highlight) : QColor(Qt::darkGray),
                        focused ? 2 : 1));
    // The half-pixel inset puts a line of width 1 on whole pixels. The border comes last so that
    // the fills do not cover it.
    painter.drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}
