/*
 * Replaces the drawing and mouse handling of QScrollBar with a flat track and knob. Geometry is
 * worked out afresh from the range, page step and value, so painting and hit testing agree. A
 * press on the knob starts a drag that lasts until release, and moves turn the pointer position
 * back into a value. The axis for all this comes from the widget's shape, wider than tall, while
 * the size hint uses the orientation.
 */
#include "CustomerTable/ZQScroller.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kMinimumKnobLength = 20;
constexpr int kThickness = 12;
}

ZQScroller::ZQScroller(QWidget *parent)
    : ZQScroller(Qt::Vertical, parent)
{
}

ZQScroller::ZQScroller(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
}

ZQScroller::~ZQScroller() = default;

QColor ZQScroller::trackColor()
{
    return QColor(63, 66, 75);
}

QColor ZQScroller::knobColor()
{
    return QColor(126, 129, 135);
}

QSize ZQScroller::sizeHint() const
{
    return orientation() == Qt::Vertical ? QSize(kThickness, 100) : QSize(100, kThickness);
}

double ZQScroller::knobProportion() const
{
    const int range = maximum() - minimum();
    // The document fits its view: nothing to scroll, no knob.
    if (range <= 0)
        return -0.0001;
    // With a range of 300 and a page of 100 the knob takes 100 / 400 = 0.25 of the track.
    return static_cast<double>(pageStep()) / (range + pageStep());
}

bool ZQScroller::drawsKnob() const
{
    const double proportion = knobProportion();
    // A document that fits almost completely also gets no knob, and then presses are ignored too.
    return proportion > 0 && proportion < 0.99;
}

int ZQScroller::knobLength() const
{
    const int full = length();
    // At least 20 pixels so that it can be grabbed, but not longer than the track: 0.05 of 200
    // would be 10 and becomes 20.
    return std::min(full, std::max(kMinimumKnobLength,
                                   static_cast<int>(std::lround(full * knobProportion()))));
}

QRect ZQScroller::knobRect() const
{
    if (!drawsKnob())
        return {};
    const int range = maximum() - minimum();
    const int travel = length() - knobLength();
    // Spreads the range over the free travel, not the full length, so the maximum puts the knob
    // exactly at the end.
    const int start = range > 0 ? static_cast<int>(std::lround(
                                      static_cast<double>(value() - minimum()) * travel / range))
                                : 0;
    return horizontal() ? QRect(start, 0, knobLength(), height())
                        : QRect(0, start, width(), knobLength());
}

int ZQScroller::valueAt(int knobStart) const
{
    // The inverse of knobRect; with no free travel it returns the minimum and avoids a division by
    // zero.
    const int travel = length() - knobLength();
    if (travel <= 0)
        return minimum();
    const double fraction = std::clamp(static_cast<double>(knobStart) / travel, 0.0, 1.0);
    return minimum() + static_cast<int>(std::lround(fraction * (maximum() - minimum())));
}

void ZQScroller::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), trackColor());
    if (!drawsKnob())
        return;
    const QRectF knob = QRectF(knobRect()).adjusted(1, 1, -1, -1);
    const double radius = (horizontal() ? knob.height() : knob.width()) / 2;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(knobColor());
    painter.drawRoundedRect(knob, radius, radius);
}

void ZQScroller::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !drawsKnob()) {
        event->ignore();
        return;
    }
    const QPoint pos = event->position().toPoint();
    const QRect knob = knobRect();
    const int along = horizontal() ? pos.x() : pos.y();
    const int knobStart = horizontal() ? knob.x() : knob.y();
    if (knob.contains(pos)) {
        m_dragging = true;
        // Remembers where the knob was grabbed, so it doesn't jump to the pointer on the first
        // move.
        m_dragOffset = along - knobStart;
        setSliderDown(true);
    } else {
        triggerAction(along < knobStart ? SliderPageStepSub : SliderPageStepAdd);
    }
    event->accept();
}

void ZQScroller::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    const QPoint pos = event->position().toPoint();
    const int along = horizontal() ? pos.x() : pos.y();
    setSliderPosition(valueAt(along - m_dragOffset));
    event->accept();
}

void ZQScroller::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging) {
        m_dragging = false;
        setSliderDown(false);
    }
    event->accept();
}
