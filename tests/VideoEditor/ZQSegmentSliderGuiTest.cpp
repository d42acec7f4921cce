// The segment slider's knob, trim handles and segment drags, and the tab item's light.

#include "VideoEditor/KWEditorImages.h"
#include "VideoEditor/KWTabViewItem.h"
#include "VideoEditor/ZQSegmentSlider.h"
#include "CustomerTable/ControlTestSupport.h"
#include "platform/KWImageStore.h"

#include <gtest/gtest.h>

#include <QtGui/QMouseEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QTabWidget>

using namespace velmora::test;

namespace {

// Sends one left-button mouse event at a point in widget coordinates. sendEvent runs the handler
// before it returns, so a test can check the slider on the next line without waiting. A move names
// no button as its cause but has the left one held, and a release has none held, as Qt reports a
// real drag.
void sendMouseWith(QWidget *widget, QEvent::Type type, const QPointF &pos, Qt::KeyboardModifiers modifiers)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, modifiers);
    QCoreApplication::sendEvent(widget, &event);
}

// Compares start and end as fractions of the track (0 to 1), not as points or slider values. The
// tolerance absorbs floating-point rounding. A failure is reported at the lines in here, so
// callers that loop need a SCOPED_TRACE to tell which case failed.
void expectSegment(const std::pair<double, double> &segment, double start, double end)
{
    EXPECT_NEAR(segment.first, start, 1e-9);
    EXPECT_NEAR(segment.second, end, 1e-9);
}

// A 328-point slider: track (14, 10 above the bottom, 300, 10).
struct Slider {
    ZQSegmentSlider widget;
    // The slider is not shown: its geometry follows the size alone, and the mouse events go
    // straight to it.
    Slider() { widget.resize(328, 30); }
    // The middle of the track, 15 for this size, for presses meant to hit the track.
    double trackY() const { return widget.progressRect().center().y(); }
};

TEST(ZQSegmentSliderGuiTest, GeometryOfTheTrackAndKnob)
{
    Slider s;
    EXPECT_EQ(s.widget.progressRect(), QRectF(14, 10, 300, 10));
    EXPECT_DOUBLE_EQ(s.widget.value(), 10);
    // A new slider starts at 10 of 100. The knob's left edge travels from 11 to 306, so it stands
    // at 11 + 0.1 * 295 = 40.5.
    EXPECT_DOUBLE_EQ(s.widget.knobFrame().x(), 40.5);
    // At 2.95 points per unit of value, 50 puts the knob at 11 + 147.5 = 158.5. Values beyond
    // either end, 150 and -5, leave the knob at that end of its travel.
    struct Case {
        double value;
        double knobX;
    } cases[] = {{0, 11}, {100, 306}, {150, 306}, {-5, 11}, {50, 158.5}};
    for (const Case &c : cases) {
        s.widget.setValue(c.value);
        EXPECT_DOUBLE_EQ(s.widget.knobFrame().x(), c.knobX) << c.value;
    }
    EXPECT_EQ(s.widget.segmentValuePosition(), std::make_pair(0.0, 1.0)) << "no pair";
    s.widget.setEnableSegments(true);
    // Enabling creates a pair that spans the whole track, so the answer is the same as without a
    // pair until a segment is set.
    EXPECT_EQ(s.widget.segmentValuePosition(), std::make_pair(0.0, 1.0)) << "right after enabling";
    // This setter takes values on the slider's scale, so 25 becomes 0.25; the proportion setter
    // below takes the fractions themselves.
    s.widget.setSegmentLeftValueRightValue(25, 75);
    expectSegment(s.widget.segmentValuePosition(), 0.25, 0.75);
    s.widget.setSegmentLeftProportionValueRightProportionValue(0.1, 0.2);
    expectSegment(s.widget.segmentValuePosition(), 0.1, 0.2);
    s.widget.setEnableSegments(false);
    // Turning segments off leaves no pair, so a caller of segmentsCell() has to expect null.
    EXPECT_EQ(s.widget.segmentsCell(), nullptr);
}

TEST(ZQSegmentSliderGuiTest, HandlesKeepTheMinimumDistance)
{
    Slider s;
    s.widget.setEnableSegments(true);
    s.widget.setSegmentLeftValueRightValue(10, 60); // segment 44 .. 194
    // The pointer is kept for the whole test and read after every drag, so a drag has to move the
    // handles of this pair and not put another in its place.
    const ZQLimitSegment *pair = s.widget.segmentsCell();
    ASSERT_NE(pair, nullptr);
    EXPECT_NEAR(pair->segmentEnd(), 194, 1e-9);
    QSignalSpy actions(&s.widget, &ZQSegmentSlider::triggered);

    // Drag the left handle to within 10 points of the right one: it stops 20 before.
    const QPointF leftHandle = pair->leftOne().frame().center();
    sendMouseWith(&s.widget, QEvent::MouseButtonPress, leftHandle, Qt::NoModifier);
    sendMouseWith(&s.widget, QEvent::MouseMove, QPointF(184, leftHandle.y()), Qt::NoModifier);
    // The end stands at 194, so with the 20-point minimum the start can go no further than 174,
    // although the pointer is at 184.
    EXPECT_NEAR(pair->segmentStart(), 174, 1e-9);
    EXPECT_EQ(actions.count(), 0) << "no action during the drag";
    // Past the other handle the step is ignored.
    sendMouseWith(&s.widget, QEvent::MouseMove, QPointF(250, leftHandle.y()), Qt::NoModifier);
    EXPECT_NEAR(pair->segmentStart(), 174, 1e-9);
    sendMouseWith(&s.widget, QEvent::MouseButtonRelease, QPointF(250, leftHandle.y()), Qt::NoModifier);
    EXPECT_EQ(actions.count(), 1);

    // The right handle towards the left one, and past the track's end.
    const QPointF rightHandle = pair->rightOne().frame().center();
    sendMouseWith(&s.widget, QEvent::MouseButtonPress, rightHandle, Qt::NoModifier);
    sendMouseWith(&s.widget, QEvent::MouseMove, QPointF(180, rightHandle.y()), Qt::NoModifier);
    // The start still stands at 174 from the first drag, so the smallest end allowed is 174 + 20 =
    // 194, where the end already was.
    EXPECT_NEAR(pair->segmentEnd(), 194, 1e-9);
    sendMouseWith(&s.widget, QEvent::MouseMove, QPointF(400, rightHandle.y()), Qt::NoModifier);
    // The track ends at 14 + 300 = 314. A pointer beyond it takes the handle to that end, whereas
    // a step past the other handle is dropped.
    EXPECT_NEAR(pair->segmentEnd(), 314, 1e-9);
    sendMouseWith(&s.widget, QEvent::MouseButtonRelease, QPointF(400, rightHandle.y()), Qt::NoModifier);
}

TEST(ZQSegmentSliderGuiTest, TrackClicksAndValuesSetDuringADrag)
{
    Slider s;
    s.widget.setEnableSegments(true);
    s.widget.setSegmentLeftValueRightValue(40, 60); // segment 134 .. 194
    s.widget.setValue(50);
    QList<double> valuesAtAction;
    // Records the value as a receiver of the signal reads it, which shows whether the value was
    // set before or after the action.
    QObject::connect(&s.widget, &ZQSegmentSlider::triggered, [&] { valuesAtAction << s.widget.value(); });

    // Outside the segment: no move and no action at mouse-down; the action at mouse-up.
    sendMouseWith(&s.widget, QEvent::MouseButtonPress, QPointF(74, s.trackY()), Qt::NoModifier);
    // x 74 stands for the value (74 - 14) / 300 = 20 %, outside the segment 40 to 60, so the value
    // stays at 50.
    EXPECT_DOUBLE_EQ(s.widget.value(), 50);
    EXPECT_TRUE(valuesAtAction.isEmpty());
    sendMouseWith(&s.widget, QEvent::MouseButtonRelease, QPointF(74, s.trackY()), Qt::NoModifier);
    EXPECT_EQ(valuesAtAction, QList<double>({50}));

    // Inside: the value and the action at once, and again at mouse-up.
    valuesAtAction.clear();
    sendMouseWith(&s.widget, QEvent::MouseButtonPress, QPointF(149, s.trackY()), Qt::NoModifier);
    // (149 - 14) / 300 gives 45. The knob's left edge is at 158.5 for the value 50, so this press
    // lands on the track beside it and not on the knob.
    EXPECT_NEAR(s.widget.value(), 45, 1e-9);
    sendMouseWith(&s.widget, QEvent::MouseButtonRelease, QPointF(149, s.trackY()), Qt::NoModifier);
    ASSERT_EQ(valuesAtAction.size(), 2);
    EXPECT_NEAR(valuesAtAction.at(0), 45, 1e-9);
    EXPECT_NEAR(valuesAtAction.at(1), 45, 1e-9);

    // A value set during a knob drag waits for mouse-up and comes before the action.
    valuesAtAction.clear();
    // Read again here because the click above moved the knob to 45.
    const QPointF knob = s.widget.knobFrame().center();
    sendMouseWith(&s.widget, QEvent::MouseButtonPress, knob, Qt::NoModifier);
    sendMouseWith(&s.widget, QEvent::MouseMove, QPointF(224, knob.y()), Qt::NoModifier);
    // (224 - 14) / 300 gives 70, beyond the segment's end at 60: a knob drag is not held inside
    // the segment as a track click is.
    EXPECT_NEAR(s.widget.value(), 70, 1e-9);
    s.widget.setValue(12);
    EXPECT_DOUBLE_EQ(s.widget.value(), 70) << "held while the mouse is down";
    sendMouseWith(&s.widget, QEvent::MouseButtonRelease, QPointF(224, knob.y()), Qt::NoModifier);
    // The single entry also shows that neither the press on the knob nor the move sent an action.
    EXPECT_EQ(valuesAtAction, QList<double>({12}));
}

TEST(ZQSegmentSliderGuiTest, ModifiersDragTheSegment)
{
    // The segment covers 134 to 194 on a 300-point track, so a drag by 30 points shifts both ends
    // by 0.1. From 150 to 20 would put the start at 134 - 130 = 4, before the track's 14, and the
    // whole step is dropped instead of stopping at the edge.
    struct Case {
        const char *name;
        Qt::KeyboardModifiers modifiers;
        bool editable;
        double pressX;
        double moveX;
        std::pair<double, double> segment;
    } cases[] = {
        {"shift", Qt::ShiftModifier, true, 150, 180, {0.5, 0.7}},
        {"control", Qt::ControlModifier, true, 150, 120, {0.3, 0.5}},
        {"past the track start refused", Qt::ShiftModifier, true, 150, 20, {0.4, 0.6}},
        {"outside the segment", Qt::ShiftModifier, true, 100, 130, {0.4, 0.6}},
        {"not editable", Qt::ShiftModifier, false, 150, 180, {0.4, 0.6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Slider s;
        s.widget.setEnableSegments(true);
        s.widget.setSegmentLeftValueRightValue(40, 60); // 134 .. 194
        s.widget.setEditable(c.editable);
        // Four points below the middle is y 19, still inside the track's 10 to 20.
        sendMouseWith(&s.widget, QEvent::MouseButtonPress, QPointF(c.pressX, s.trackY() + 4), c.modifiers);
        sendMouseWith(&s.widget, QEvent::MouseMove, QPointF(c.moveX, s.trackY() + 4), c.modifiers);
        sendMouseWith(&s.widget, QEvent::MouseButtonRelease, QPointF(c.moveX, s.trackY() + 4), c.modifiers);
        expectSegment(s.widget.segmentValuePosition(), c.segment.first, c.segment.second);
    }

    // Not editable: a press on a handle is a track click, and the handle stays.
    Slider s;
    s.widget.setEnableSegments(true);
    s.widget.setSegmentLeftValueRightValue(40, 60);
    s.widget.setEditable(false);
    const QPointF handle = s.widget.segmentsCell()->leftOne().frame().center();
    sendMouseWith(&s.widget, QEvent::MouseButtonPress, handle, Qt::NoModifier);
    sendMouseWith(&s.widget, QEvent::MouseMove, QPointF(60, handle.y()), Qt::NoModifier);
    sendMouseWith(&s.widget, QEvent::MouseButtonRelease, QPointF(60, handle.y()), Qt::NoModifier);
    EXPECT_NEAR(s.widget.segmentValuePosition().first, 0.4, 1e-9);
}

TEST(ZQSegmentSliderGuiTest, HandlesKeepTheirTimesOverResizesAndOnlyDragsEditTheSegment)
{
    Slider s;
    s.widget.setEnableSegments(true);
    s.widget.setSegmentLeftProportionValueRightProportionValue(0.2, 0.6);
    // The last width returns to 328, so the loop also shows that the fractions survive a round
    // trip, and the gestures below can count on the 300-point track.
    for (const int width : {628, 200, 900, 328}) {
        SCOPED_TRACE(width);
        s.widget.resize(width, 30);
        // The track keeps a margin of 14 points on both sides. At width 628 it is 600 long, and
        // the segment starts at 14 + 0.2 * 600 = 134.
        const double track = width - 28;
        expectSegment(s.widget.segmentValuePosition(), 0.2, 0.6);
        EXPECT_NEAR(s.widget.segmentsCell()->segmentStart(), 14 + 0.2 * track, 1e-9);
        EXPECT_NEAR(s.widget.segmentsCell()->segmentEnd(), 14 + 0.6 * track, 1e-9);
    }

    // Which gestures edited the segment, as the action reads it.
    const QPointF knob = s.widget.knobFrame().center();
    // The gestures run in order on this one slider and these points are read once, before the
    // first. The segment is 74 to 194 here; the handle drag takes its start to 54, and the segment
    // drag's press at 180 is still inside.
    const QPointF left = s.widget.segmentsCell()->leftOne().frame().center();
    const struct {
        const char *name;
        QPointF press, release;
        Qt::KeyboardModifiers modifiers;
        bool edited;
    } gestures[] = {
        {"knob drag", knob, {200, knob.y()}, Qt::NoModifier, false},
        {"click in the segment", {150, s.trackY()}, {150, s.trackY()}, Qt::NoModifier, false},
        {"handle drag", left, {left.x() - 20, left.y()}, Qt::NoModifier, true},
        {"segment drag", {180, s.trackY()}, {190, s.trackY()}, Qt::ShiftModifier, true},
    };
    for (const auto &g : gestures) {
        SCOPED_TRACE(g.name);
        QList<bool> editedAtAction;
        // The flag is read inside the slot because its value at the time of the action is what a
        // receiver acts on.
        const QMetaObject::Connection c = QObject::connect(
            &s.widget, &ZQSegmentSlider::triggered, [&] { editedAtAction << s.widget.segmentEditedByUser(); });
        sendMouseWith(&s.widget, QEvent::MouseButtonPress, g.press, g.modifiers);
        if (g.release != g.press)
            sendMouseWith(&s.widget, QEvent::MouseMove, g.release, g.modifiers);
        sendMouseWith(&s.widget, QEvent::MouseButtonRelease, g.release, g.modifiers);
        // The slider outlives this round's list, so a connection left in place would write to a
        // destroyed list at the next gesture.
        QObject::disconnect(c);
        ASSERT_FALSE(editedAtAction.isEmpty());
        // A click in the segment sends an action at the press and another at mouse-up; the last
        // one is the finished gesture.
        EXPECT_EQ(editedAtAction.last(), g.edited);
    }
}

// Reads a point two thirds across and halfway down, in proportion to the pixmap's real size: 15
// pixels wide gives column 10, the column read from the stored images. The tab must already have
// its icon, since an empty image has no pixel to read.
QRgb tabLightCentre(const QTabWidget &tabs, int index)
{
    const QImage icon = tabs.tabIcon(index).pixmap(tabs.iconSize()).toImage();
    return icon.pixel(icon.width() * 2 / 3, icon.height() / 2);
}

TEST(ZQSegmentSliderGuiTest, TabLightFollowsTheImageState)
{
    KWRegisterEditorImages();
    const QImage on = KWImageStore::shared().imageNamed(QLatin1String(kTabViewItemImageon));
    const QImage off = KWImageStore::shared().imageNamed(QLatin1String(kTabViewItemImageoff));
    ASSERT_FALSE(on.isNull());
    // If both images had the same colour at this point, the comparisons below could not tell on
    // from off.
    ASSERT_NE(on.pixel(10, 7), off.pixel(10, 7));

    QTabWidget tabs;
    auto *crop = new KWTabViewItem;
    auto *effect = new KWTabViewItem;
    // Set before the item joins the tab widget, so the state has to carry over to the tab; the
    // other item is left as created, which counts as on.
    effect->setImageState(false);
    tabs.addTab(crop, QStringLiteral("Crop"));
    tabs.addTab(effect, QStringLiteral("Effect"));
    // The icons may arrive only once the event loop runs. This has to pass before tabLightCentre
    // reads them.
    QTRY_VERIFY_WITH_TIMEOUT(!tabs.tabIcon(1).isNull(), 30000);
    EXPECT_EQ(tabs.iconSize().width(), 15) << "the light moves the label 15 points";
    EXPECT_EQ(tabLightCentre(tabs, 0), on.pixel(10, 7));
    EXPECT_EQ(tabLightCentre(tabs, 1), off.pixel(10, 7));

    // Once the items are in their tabs, a change of state shows at once: the checks follow without
    // running the event loop.
    crop->setImageState(false);
    effect->setImageState(true);
    EXPECT_EQ(tabLightCentre(tabs, 0), off.pixel(10, 7));
    EXPECT_EQ(tabLightCentre(tabs, 1), on.pixel(10, 7));
}

} // namespace
