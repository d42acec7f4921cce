/*
 * Draws a track with a knob for the current value and an optional pair of trim handles, and turns
 * mouse input into values. Layout is computed on demand: updateGeometryOfTrack() runs before
 * painting, hit tests and position queries. Handles live as pixel frames, with their places also
 * kept as fractions of the track so that a resize can restore them. A press picks a drag mode,
 * moves act on that mode, and the release ends it and emits triggered().
 */
#include "VideoEditor/ZQSegmentSlider.h"

#include "VideoEditor/KWEditorImages.h"
#include "platform/KWImageStore.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>

namespace {
// Applied on both sides: the hinted width of 328 leaves a track of 300.
constexpr double kTrackInset = 14;
constexpr double kTrackBottomGap = 10;  // from the slider's bottom to the track's bottom
constexpr double kTrackHeight = 10;
constexpr double kKnobBottomFromTop = 21;
constexpr double kLeftHandleShift = 10;
constexpr double kZeroStart = 1e-6;

QImage editorImage(const char *name)
{
    KWRegisterEditorImages();
    return KWImageStore::shared().imageNamed(QLatin1String(name));
}

bool segmentModifierHeld(Qt::KeyboardModifiers modifiers)
{
    // Either key is enough. On macOS Qt reports the Command key as ControlModifier.
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier);
}
} // namespace

ZQSegmentSlider::ZQSegmentSlider(QWidget *parent)
    : QWidget(parent)
{
    // Without tracking, Qt sends moves only while a button is down, and the hover cursor would not
    // change.
    setMouseTracking(true);
    // The image comes before the layout, which uses the knob's height to place it.
    m_progressKnob.setImage(editorImage(kEditVideoSliderDragMain));
    updateGeometryOfTrack();
}

ZQSegmentSlider::~ZQSegmentSlider() = default;

QSize ZQSegmentSlider::sizeHint() const
{
    return QSize(328, 30);
}

// Const because the getters need a current layout too. Code that moves a handle must also record
// its fraction, or the next change of width puts the handle back where it was.
void ZQSegmentSlider::updateGeometryOfTrack() const
{
    m_progressRect = QRectF(kTrackInset, height() - kTrackBottomGap - kTrackHeight, width() - 2 * kTrackInset,
                            kTrackHeight);
    if (m_segmentsCell) {
        // A new track width (the sheet was resized) puts the handles back on their times.
        const bool placeAgain = m_placedTrackWidth != trackWidth();
        for (ZQImageCell *handle : {&m_segmentsCell->leftOne(), &m_segmentsCell->rightOne()}) {
            QRectF frame = handle->frame();
            frame.moveTop(m_progressRect.center().y() - frame.height() / 2);
            handle->setFrame(frame);
        }
        if (placeAgain) {
            const double y = m_segmentsCell->leftOne().frame().y();
            // A start fraction of 0.25 lies 75 from m_startOffset on a track of 300 and 150 on one
            // of 600. setPosition() puts the left handle's right edge there, so the segment starts
            // on that point.
            m_segmentsCell->leftOne().setPosition(QPointF(m_startOffset + m_segmentStartFraction * trackWidth(), y));
            m_segmentsCell->rightOne().setPosition(QPointF(m_startOffset + m_segmentEndFraction * trackWidth(), y));
        }
    }
    // Stored only after the comparison above; stored earlier, a resize would go unnoticed.
    m_placedTrackWidth = trackWidth();
    m_progressKnob.setPosition(QPointF(valueToSliderPositionX(), kKnobBottomFromTop - m_progressKnob.frame().height()));
}

QRectF ZQSegmentSlider::progressRect() const
{
    updateGeometryOfTrack();
    return m_progressRect;
}

QRectF ZQSegmentSlider::knobFrame() const
{
    updateGeometryOfTrack();
    return m_progressKnob.frame();
}

const ZQLimitSegment *ZQSegmentSlider::segmentsCell() const
{
    updateGeometryOfTrack();
    return m_segmentsCell.get();
}

double ZQSegmentSlider::valueToSliderPositionX() const
{
    double f = range() != 0 ? (m_currentValue - m_minValue) / range() : 0;
    // A value outside the range leaves the knob at an end of the track, while m_currentValue keeps
    // what was set.
    f = std::clamp(f, 0.0, 1.0);
    // The x of the knob's left edge. For a track width of 300 it runs from m_startOffset - 3 to
    // m_startOffset + 292.
    return m_startOffset + (trackWidth() - 5) * f - 8 + 5;
}

double ZQSegmentSlider::valueToSegmentPosition(bool isLeft, double value) const
{
    const double x = (range() != 0 ? value / range() : 0) * trackWidth() + m_startOffset;
    // Callers pass this to setXPosition(), which places a left edge, but the segment begins at the
    // left handle's right edge. With a range of 60 and a track of 300, value 15 lies 75 along; the
    // left handle goes to 65, so one 10 wide ends at 75.
    return isLeft ? x - kLeftHandleShift : x;
}

double ZQSegmentSlider::positionToSegementValue(double position) const
{
    // Takes the segment edge itself, without the left handle's shift: 75 along a track of 300 with
    // a range of 60 is 15. The position is not limited here; callers do that where it matters.
    return trackWidth() != 0 ? range() * (position - m_startOffset) / trackWidth() : 0;
}

void ZQSegmentSlider::rememberSegmentFractions()
{
    // Without a usable width the old fractions stay, ready for the next real layout.
    if (!m_segmentsCell || trackWidth() <= 0)
        return;
    m_segmentStartFraction = (m_segmentsCell->segmentStart() - m_startOffset) / trackWidth();
    m_segmentEndFraction = (m_segmentsCell->segmentEnd() - m_startOffset) / trackWidth();
}

void ZQSegmentSlider::updateCurrent()
{
    updateGeometryOfTrack();
    update();
}

void ZQSegmentSlider::setValue(double value)
{
    // While the button is down the value is parked, so that outside updates don't pull the knob
    // from under the pointer. Only the last one is kept; mouseReleaseEvent() applies it.
    if (m_mouseDown) {
        m_markRemaindValue = value;
        m_isRemaind = true;
        return;
    }
    m_currentValue = value;
    updateCurrent();
}

void ZQSegmentSlider::setPercentValue(double fraction)
{
    setValue(range() * fraction);
}

void ZQSegmentSlider::addNewLimitSegmentInPosition()
{
    updateGeometryOfTrack();
    m_segmentsCell = std::make_unique<ZQLimitSegment>();
    ZQImageCell &left = m_segmentsCell->leftOne();
    ZQImageCell &right = m_segmentsCell->rightOne();
    // Tag and image have to be set before setPosition(): the tag selects which edge the point
    // marks, and the image supplies the width and height.
    left.setTag(ZQImageCell::LeftHandleTag);
    left.setImage(editorImage(kEditVideoSliderdragLeft));
    right.setTag(ZQImageCell::RightHandleTag);
    right.setImage(editorImage(kEditVideoSliderdragRight));
    const double y = m_progressRect.center().y() - left.frame().height() / 2;
    left.setPosition(QPointF(m_progressRect.x(), y));
    right.setPosition(QPointF(m_progressRect.x() + trackWidth(), y));
    // The handles enclose the whole track, so the fractions are known without measuring.
    m_segmentStartFraction = 0;
    m_segmentEndFraction = 1;
    updateCurrent();
}

void ZQSegmentSlider::setEnableSegments(bool enable)
{
    // Points into the segment that is replaced or destroyed below, so it must be cleared first.
    // Enabling again while already enabled also puts the handles back at the track's ends.
    m_segmentSide = nullptr;
    if (enable)
        addNewLimitSegmentInPosition();
    else
        m_segmentsCell.reset();
    m_enableSegments = enable;
    update();
}

void ZQSegmentSlider::setEditable(bool editable)
{
    if (m_editable == editable)
        return;
    // Without editing, the handles are neither drawn nor draggable and the segment can't be moved;
    // the knob and track clicks keep working.
    m_editable = editable;
    update();
}

void ZQSegmentSlider::setSegmentLeftValue(double value)
{
    if (!m_segmentsCell)
        return;
    // Has to come first: rememberSegmentFractions() records both handles, so after a resize the
    // other one must already stand where the new width puts it.
    updateGeometryOfTrack();
    m_segmentsCell->leftOne().setXPosition(valueToSegmentPosition(true, value));
    // Neither the track's ends nor the minimum distance is enforced for values set from code; only
    // handle drags go through checkPositionValueForOne().
    rememberSegmentFractions();
    update();
}

void ZQSegmentSlider::setSegmentRightValue(double value)
{
    if (!m_segmentsCell)
        return;
    updateGeometryOfTrack();
    m_segmentsCell->rightOne().setXPosition(valueToSegmentPosition(false, value));
    rememberSegmentFractions();
    update();
}

void ZQSegmentSlider::setSegmentLeftValueRightValue(double left, double right)
{
    setSegmentLeftValue(left);
    setSegmentRightValue(right);
}

void ZQSegmentSlider::setSegmentLeftProportionValue(double fraction)
{
    setSegmentLeftValue(range() * fraction);
}

void ZQSegmentSlider::setSegmentRightProportionValue(double fraction)
{
    setSegmentRightValue(range() * fraction);
}

void ZQSegmentSlider::setSegmentLeftProportionValueRightProportionValue(double left, double right)
{
    setSegmentLeftProportionValue(left);
    setSegmentRightProportionValue(right);
}

std::pair<double, double> ZQSegmentSlider::segmentValuePosition() const
{
    updateGeometryOfTrack();
    if (!m_segmentsCell || trackWidth() <= 0)
        return {0.0, 1.0};
    double start = (m_segmentsCell->segmentStart() - m_startOffset) / trackWidth();
    const double end = (m_segmentsCell->segmentEnd() - m_startOffset) / trackWidth();
    // Turns rounding remainders, and a start left of the track, into an exact 0.
    if (start <= kZeroStart)
        start = 0;
    return {start, end};
}

// Needs an existing segment. The minimum distance is in pixels here: with the segment's end at 200
// and a distance of 10, a left handle dragged to 195 stops at 190. The track limit is applied
// last, so it wins when both can't be met.
double ZQSegmentSlider::checkPositionValueForOne(double x, bool isLeft) const
{
    const double trackStart = m_progressRect.x();
    const double trackEnd = trackStart + trackWidth();
    if (isLeft)
        return std::max(std::min(x, m_segmentsCell->segmentEnd() - m_minSegDistanceValue), trackStart);
    return std::min(std::max(x, m_segmentsCell->segmentStart() + m_minSegDistanceValue), trackEnd);
}

void ZQSegmentSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    updateGeometryOfTrack();
    const QPointF p = event->position();
    m_mouseDown = true;
    m_segmentMoveStarted = false;
    m_segmentEdited = false;
    // The order of the tests sets the priority: the knob wins over a handle beneath it, and a held
    // modifier wins over a handle, so a modified press never resizes the segment.
    if (m_progressKnob.frame().contains(p)) {
        m_mouseDownType = KnobDrag;
        setCursor(Qt::ClosedHandCursor);
    } else if (m_editable && segmentModifierHeld(event->modifiers())) {
        // Outside the segment the following drag does nothing.
        m_mouseDownType = SegmentMove;
        if (m_segmentsCell && m_segmentsCell->pointInControlArea(p.x())) {
            m_markMoveStartX = p.x();
            m_segmentMoveStarted = true;
        }
        setCursor(Qt::ClosedHandCursor);
    } else if (m_editable && m_enableSegments && m_segmentsCell && m_segmentsCell->pointInOneControl(p)) {
        m_mouseDownType = HandleDrag;
        // Stays valid for the drag because it points into m_segmentsCell; the release and
        // setEnableSegments() clear it.
        m_segmentSide = m_segmentsCell->pointInOneControl(p);
        setCursor(Qt::ClosedHandCursor);
    } else {
        m_mouseDownType = TrackClick;
        // With a segment shown, clicks on or outside its edges are ignored. An accepted click
        // reports at once, and the release reports again.
        if (!m_enableSegments || !m_segmentsCell || m_segmentsCell->pointInControlArea(p.x())) {
            m_currentValue = positionToSegementValue(p.x());
            updateCurrent();
            Q_EMIT triggered();
        }
    }
}

void ZQSegmentSlider::mouseMoveEvent(QMouseEvent *event)
{
    updateGeometryOfTrack();
    if (!m_mouseDown) {
        updateHoverCursor(event->position());
        return;
    }
    const double trackStart = m_progressRect.x();
    const double x = std::clamp(event->position().x(), m_startOffset, trackStart + trackWidth());
    m_mouseDrag = true;
    double value = m_currentValue;
    switch (m_mouseDownType) {
    case KnobDrag:
        value = positionToSegementValue(x);
        break;
    case SegmentMove: {
        if (!segmentModifierHeld(event->modifiers()) || !m_segmentMoveStarted || !m_segmentsCell)
            return;
        const double offset = x - m_markMoveStartX;
        // A refused step leaves m_markMoveStartX alone, so the segment waits until the pointer is
        // back at a fitting offset. A segment spanning the whole track can't move at all.
        if (m_segmentsCell->beyondRectWithOffset(m_progressRect, offset))
            return;
        m_segmentsCell->offsetSegment(offset);
        rememberSegmentFractions();
        m_segmentEdited = true;
        // The current value travels with the segment: 30 pixels on a track of 300 with a range of
        // 60 add 6.
        value = m_currentValue + (trackWidth() != 0 ? range() * offset / trackWidth() : 0);
        // Offsets are counted from the last accepted position; without this each move would add
        // the earlier distance again.
        m_markMoveStartX = x;
        break;
    }
    case HandleDrag: {
        if (!m_segmentSide || !m_segmentsCell || m_segmentsCell->oneControlbeyondOtherPoint(*m_segmentSide, x))
            return;
        const bool isLeft = m_segmentSide->tag() == ZQImageCell::LeftHandleTag;
        const double position = positionToSegementValue(checkPositionValueForOne(x, isLeft));
        if (isLeft)
            setSegmentLeftValue(position);
        else
            setSegmentRightValue(position);
        m_segmentEdited = true;
        // Follows the pointer, not the limited handle, so the two can differ when the minimum
        // distance holds the handle back.
        value = positionToSegementValue(x);
        break;
    }
    // A press on the track has done its work already, so moving afterwards changes nothing.
    default:
        return;
    }
    m_currentValue = value;
    updateCurrent();
}

void ZQSegmentSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_mouseDown)
        return;
    m_mouseDown = false;
    m_mouseDownType = NoneType;
    m_segmentSide = nullptr;
    // The parked value replaces the one reached by dragging, and does so before triggered() is
    // emitted.
    if (m_isRemaind) {
        m_isRemaind = false;
        m_currentValue = m_markRemaindValue;
        updateCurrent();
    }
    unsetCursor();
    updateHoverCursor(event->position());
    m_mouseDrag = false;
    Q_EMIT triggered();
}

void ZQSegmentSlider::updateHoverCursor(const QPointF &point)
{
    bool overCell = m_progressKnob.frame().contains(point);
    if (!overCell && m_segmentsCell && m_editable)
        overCell = m_segmentsCell->pointInOneControl(point) != nullptr;
    setCursor(overCell ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void ZQSegmentSlider::paintEvent(QPaintEvent *)
{
    updateGeometryOfTrack();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The track: left cap, stretched middle, right cap.
    const QImage left = editorImage(kEditVideoSliderBackgroundLeft);
    const QImage mid = editorImage(kEditVideoSliderBackgroundMid);
    const QImage right = editorImage(kEditVideoSliderBackgroundRight);
    const QRectF track = m_progressRect;
    // Each cap gets at most half the track, so on a very narrow slider the caps don't overlap and
    // the middle's width never falls below 0.
    const double capLeft = std::min<double>(left.width(), track.width() / 2);
    const double capRight = std::min<double>(right.width(), track.width() / 2);
    painter.drawImage(QRectF(track.x(), track.y(), capLeft, track.height()), left);
    painter.drawImage(QRectF(track.x() + capLeft, track.y(), track.width() - capLeft - capRight, track.height()), mid);
    painter.drawImage(QRectF(track.right() - capRight, track.y(), capRight, track.height()), right);

    if (m_enableSegments && m_segmentsCell) {
        const QRectF segment(m_segmentsCell->segmentStart(), track.y(), m_segmentsCell->segmentLength(), track.height());
        painter.drawImage(segment, editorImage(kEditVideoSegment));
        // The highlight above is drawn even when editing is off; only the handles depend on it.
        if (m_editable)
            m_segmentsCell->drawInView(painter);
    }
    // Drawn last so that it lies over the handles, matching the priority it has in
    // mousePressEvent().
    m_progressKnob.drawInView(painter);
}
