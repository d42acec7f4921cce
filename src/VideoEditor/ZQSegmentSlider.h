#pragma once
// The editor's position slider: a knob that shows and sets the playback position and, while
// trimming is on, a highlighted segment between two handles that keep a minimum distance. Shift
// or Control held drags the whole segment. Values set while the mouse is down are held and take
// effect at mouse-up, before triggered() (the action), which every mouse-up sends.
// The handles stand for times: the segment is kept as fractions of the track, and the handles are
// placed again whenever the track's width changes.
//
// With W the track width, S its start x (14) and range = max - min: the knob's x is
// S + (W - 5) f - 3 with f = (value - min) / range clamped to 0..1, and a track x converts to the
// value range (x - S) / W.

#include "VideoEditor/ZQImageCell.h"
#include "VideoEditor/ZQLimitSegment.h"

#include <QtWidgets/QWidget>

#include <memory>
#include <utility>

class ZQSegmentSlider : public QWidget {
    Q_OBJECT
public:
    explicit ZQSegmentSlider(QWidget *parent = nullptr);
    ~ZQSegmentSlider() override;

    void setValue(double value);
    void setDoubleValue(double value) { setValue(value); }
    void setFloatValue(float value) { setValue(value); }
    void setIntValue(int value) { setValue(value); }
    void setIntegerValue(qint64 value) { setValue(static_cast<double>(value)); }
    // range x fraction.
    void setPercentValue(double fraction);
    double value() const { return m_currentValue; }

    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value) { m_maxValue = value; }
    double minValue() const { return m_minValue; }
    void setMinValue(double value) { m_minValue = value; }
    // The least distance between the handles, in points (20).
    double minSegDistanceValue() const { return m_minSegDistanceValue; }
    void setMinSegDistanceValue(double distance) { m_minSegDistanceValue = distance; }

    // On: a new handle pair covering the whole track; off: no pair.
    void setEnableSegments(bool enable);
    bool enableSegments() const { return m_enableSegments; }
    // A slider that is not editable draws no handles and ignores handle and segment drags.
    void setEditable(bool editable);
    bool editable() const { return m_editable; }

    // Handle positions from values (the left handle's right edge, the right handle's x) or
    // from fractions of the range; nothing without a pair.
    void setSegmentLeftValue(double value);
    void setSegmentRightValue(double value);
    void setSegmentLeftValueRightValue(double left, double right);
    void setSegmentLeftProportionValue(double fraction);
    void setSegmentRightProportionValue(double fraction);
    void setSegmentLeftProportionValueRightProportionValue(double left, double right);
    // The segment as fractions of the track (start, end); (0, 1) without a pair.
    std::pair<double, double> segmentValuePosition() const;
    // Whether the mouse gesture that sent the current action dragged a handle or the segment
    // (a click or a knob drag only seeks).
    bool segmentEditedByUser() const { return m_segmentEdited; }

    // Geometry, in widget coordinates, for drawing and for tests.
    // They follow the current size, also while the slider is hidden (no resize event yet).
    QRectF progressRect() const;
    QRectF knobFrame() const;
    const ZQLimitSegment *segmentsCell() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void triggered();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum MouseDownType { NoneType = 0, TrackClick = 1, KnobDrag = 2, HandleDrag = 3, SegmentMove = 4 };

    // Recomputes the track, the handles' y and the knob for the current size.
    void updateGeometryOfTrack() const;
    void updateCurrent();
    double trackWidth() const { return m_progressRect.width(); }
    double range() const { return m_maxValue - m_minValue; }
    double valueToSliderPositionX() const;
    double valueToSegmentPosition(bool isLeft, double value) const;
    double positionToSegementValue(double position) const;
    void addNewLimitSegmentInPosition();
    double checkPositionValueForOne(double x, bool isLeft) const;
    void updateHoverCursor(const QPointF &point);
    // The handles' current places kept as fractions of the track.
    void rememberSegmentFractions();

    mutable ZQImageCell m_progressKnob;
    std::unique_ptr<ZQLimitSegment> m_segmentsCell;
    ZQImageCell *m_segmentSide = nullptr;
    double m_maxValue = 100;
    double m_minValue = 0;
    double m_currentValue = 10;
    double m_minSegDistanceValue = 20;
    bool m_enableSegments = false;
    bool m_editable = true;

    int m_mouseDownType = NoneType;
    bool m_mouseDown = false;
    bool m_mouseDrag = false;
    bool m_isRemaind = false;
    double m_markRemaindValue = 0;
    bool m_segmentMoveStarted = false;
    double m_markMoveStartX = 0;
    mutable QRectF m_progressRect;
    double m_startOffset = 14;
    bool m_segmentEdited = false;
    // The segment as fractions of the track, and the track width the handles were placed for.
    double m_segmentStartFraction = 0;
    double m_segmentEndFraction = 1;
    mutable double m_placedTrackWidth = -1;
};
