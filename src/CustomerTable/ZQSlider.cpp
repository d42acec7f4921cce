/*
 * A slider widget that keeps two values: the committed one and a temporary one that value()
 * reports during a drag. Press starts tracking, moves update the temporary value, and release
 * commits the value at the pointer and emits triggered. Painting clips the bar to a rounded track,
 * then puts the knob on top.
 */
#include "CustomerTable/ZQSlider.h"

#include <QtCore/QMetaMethod>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

namespace {
constexpr int kDragEventsPerAction = 10;
}

ZQSlider::ZQSlider(QWidget *parent)
    : QWidget(parent)
{
}

ZQSlider::~ZQSlider() = default;

void ZQSlider::setValue(double value)
{
    m_value = value;
    // During a drag the knob shows the temporary value, so no redraw is needed; the release then
    // replaces the value stored here.
    if (!m_isTrackingMouse)
        update();
}

double ZQSlider::value() const
{
    return m_isTrackingMouse ? m_tempValue : m_value;
}

void ZQSlider::sizeToFit()
{
    setGeometry(0, 0, 100, 15);
}

QSize ZQSlider::sizeHint() const
{
    return {100, 15};
}

double ZQSlider::valueAtPosition(double x) const
{
    const double w = width();
    const double v = w > 0 ? m_minValue + (m_maxValue - m_minValue) * x / w : m_minValue;
    // The bounds are sorted first because std::clamp needs low before high, and the range may run
    // backwards. With 0 to 10 over 200 pixels, x = 50 gives 2.5.
    return std::clamp(v, std::min(m_minValue, m_maxValue), std::max(m_minValue, m_maxValue));
}

bool ZQSlider::hasTarget() const
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&ZQSlider::triggered);
    return isSignalConnected(signal);
}

double ZQSlider::knobCenter(double value) const
{
    const double w = width();
    const double h = height();
    const double range = m_maxValue - m_minValue;
    // An empty range would divide by zero, so the knob rests at the left end.
    const double x = range != 0 ? w * (value - m_minValue) / range : 0;
    // Not std::clamp: a slider narrower than tall has lo > hi.
    return std::max(h / 2, std::min(x, w - h / 2));
}

// ---- Mouse ----

void ZQSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_isTrackingMouse = true;
    // Starts from the committed value, so a press alone doesn't move the knob.
    m_tempValue = m_value;
    m_dragCount = 0;
}

void ZQSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_isTrackingMouse) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    m_tempValue = valueAtPosition(event->position().x());
    update();
    if (m_isContinus && hasTarget()) {
        ++m_dragCount;
        // Continuous mode reports every tenth move, which limits how often receivers run.
        if (m_dragCount % kDragEventsPerAction == 0)
            Q_EMIT triggered();
    }
}

void ZQSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_isTrackingMouse) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Tracking ends before the signal, so receivers calling value() get the committed result.
    m_isTrackingMouse = false;
    m_value = valueAtPosition(event->position().x());
    update();
    if (hasTarget())
        Q_EMIT triggered();
}

// ---- Drawing ----

QRectF ZQSlider::trackRect() const
{
    // At height 15 the inset is 3, leaving a track 9 high; the radius 0.3 * 15 = 4.5 is half of
    // that, so its ends are round.
    const double inset = 0.2 * m_height;
    return QRectF(0, 0, m_width, m_height).adjusted(inset, inset, -inset, -inset);
}

double ZQSlider::trackRadius() const
{
    return 0.3 * m_height;
}

void ZQSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Must come first: it stores the size the other steps use. The knob follows endClip because it
    // is taller than the track and would be cut.
    beginClip(painter);
    drawBackground(painter);
    drawValue(painter);
    drawBackgroundBorder(painter);
    endClip(painter);
    drawKnob(painter);
}

void ZQSlider::beginClip(QPainter &painter)
{
    m_width = width();
    m_height = height();
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(trackRect(), trackRadius(), trackRadius());
    painter.setClipPath(clip);
}

void ZQSlider::endClip(QPainter &painter)
{
    painter.restore();
}

void ZQSlider::drawBackground(QPainter &painter)
{
    painter.fillRect(QRectF(0, 0, m_width, m_height), m_backgroundColor);
}

void ZQSlider::drawValue(QPainter &painter)
{
    // The fill ends at the knob's centre, so the knob hides its edge.
    painter.fillRect(QRectF(0, 1, knobCenter(value()), m_height - 2), m_fillColor);
}

void ZQSlider::drawBackgroundBorder(QPainter &painter)
{
    painter.setPen(QPen(m_borderColor, m_borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(trackRect(), trackRadius(), trackRadius());
}

void ZQSlider::drawKnob(QPainter &painter)
{
    const double h = m_height;
    const double side = h - 2;
    // Centred on knobCenter with a one-pixel margin: at height 15 and centre 50 it spans 43.5 to
    // 56.5.
    const QRectF knob(knobCenter(value()) - h / 2 + 1, 1, side, side);
    painter.save();
    painter.setPen(QPen(QColor(39, 39, 39), 1));
    painter.setBrush(QColor(239, 239, 239));
    painter.drawRoundedRect(knob, h / 2, h / 2);
    painter.restore();
}
