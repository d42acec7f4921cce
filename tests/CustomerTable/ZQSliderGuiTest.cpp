// The slider's drag reporting and knob placement, and the scroller's knob.

#include "CustomerTable/ZQScroller.h"
#include "CustomerTable/ZQSlider.h"
#include "CustomerTable/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QScrollArea>

using namespace velmora::test;

namespace {

// Sends synthetic mouse events to the slider and the scroller, then checks their signals, values
// and painting. The drag tests trace a press, moves and a release by hand, because the reported
// value depends on which of them came last. The painting tests render a widget to an image and
// judge pixels by the distance computed here, the sum of the red, green and blue differences (0 to
// 765), so that a small limit forgives smoothing but not another colour.
int colorDistance(QRgb a, const QColor &b)
{
    return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue());
}

// On this 200-pixel slider a position x gives the value x / 200 * 100: the last move, at 150,
// gives 75 and the release at 160 gives 80. A disabled slider stays at 50.
TEST(ZQSliderGuiTest, DragReportsEveryTenthEventAndTheRelease)
{
    struct Case {
        const char *name;
        bool continuous;
        bool target;
        bool enabled;
        QList<int> triggersAtDrag; // drag events after which triggered() had fired once more
        int triggersAfterRelease;
        double valueAfterRelease;
    } cases[] = {
        {"continuous", true, true, true, {10, 20}, 3, 80},
        {"not continuous", false, true, true, {}, 1, 80},
        {"no target", true, false, true, {}, 0, 80},
        {"disabled", true, true, false, {}, 0, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZQSlider slider;
        slider.resize(200, 16);
        slider.setContinus(c.continuous);
        slider.setEnabled(c.enabled);
        int triggers = 0;
        if (c.target)
            QObject::connect(&slider, &ZQSlider::triggered, [&] { ++triggers; });

        sendMouse(&slider, QEvent::MouseButtonPress, QPoint(100, 8));
        EXPECT_EQ(slider.isTrackingMouse(), c.enabled);
        QList<int> firedAt;
        // Twenty-five moves pass the 10th and the 20th but stop short of the 30th, so the third
        // signal of the continuous case can only come from the release.
        for (int drag = 1; drag <= 25; ++drag) {
            // The handler runs inside sendMouse, so comparing the counter around one move tells
            // which move fired. A signal sent by the press would be missing from firedAt but would
            // still raise the final count.
            const int before = triggers;
            sendMouse(&slider, QEvent::MouseMove, QPoint(100 + drag * 2, 8));
            if (triggers != before)
                firedAt << drag;
        }
        EXPECT_EQ(firedAt, c.triggersAtDrag);
        if (c.enabled) {
            // While tracked, the getters report the dragged value and setters only store.
            EXPECT_DOUBLE_EQ(slider.doubleValue(), 75.0);
            slider.setValue(10);
            EXPECT_DOUBLE_EQ(slider.doubleValue(), 75.0);
        }
        // The 10 stored during the drag does not survive: the release takes its value from its own
        // position.
        sendMouse(&slider, QEvent::MouseButtonRelease, QPoint(160, 8));
        EXPECT_FALSE(slider.isTrackingMouse());
        EXPECT_EQ(triggers, c.triggersAfterRelease);
        EXPECT_DOUBLE_EQ(slider.doubleValue(), c.valueAfterRelease);
        EXPECT_EQ(slider.intValue(), static_cast<int>(c.valueAfterRelease));
    }
}

TEST(ZQSliderGuiTest, DraggedValueIsClampedToTheRange)
{
    ZQSlider slider;
    slider.resize(100, 15);
    slider.setMinValue(10);
    slider.setMaxValue(20);
    // The press at the middle starts the tracking that the next two events need. Unclamped, x =
    // -40 would give 10 - 4 = 6 and x = 400 would give 50; the range turns them into 10 and 20.
    sendMouse(&slider, QEvent::MouseButtonPress, QPoint(50, 7));
    sendMouse(&slider, QEvent::MouseMove, QPoint(-40, 7));
    EXPECT_DOUBLE_EQ(slider.value(), 10);
    sendMouse(&slider, QEvent::MouseButtonRelease, QPoint(400, 7));
    EXPECT_DOUBLE_EQ(slider.value(), 20);
}

TEST(ZQSliderGuiTest, KnobStaysInsideTheSlider)
{
    const QColor knobFill(239, 239, 239);
    const QColor trackFill(116, 170, 255);
    struct Case {
        double value;
        int knobCentre;
    } cases[] = {
        {250, 190}, // above the maximum: at width - height / 2, not beyond
        {-50, 10},  // below the minimum: at height / 2
        {50, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        ZQSlider slider;
        slider.resize(200, 20);
        slider.setValue(c.value);
        // The stored value is passed back through knobCenter, so the check holds whether the
        // setter or the placement does the limiting.
        EXPECT_DOUBLE_EQ(slider.knobCenter(slider.value()), c.knobCentre);
        const QImage image = renderOn(&slider);
        EXPECT_LT(colorDistance(image.pixel(c.knobCentre, 10), knobFill), 12);
        // The filled track reaches the knob from the left.
        if (c.knobCentre > 40) {
            EXPECT_LT(colorDistance(image.pixel(c.knobCentre - 20, 10), trackFill), 12);
        }
    }
}

TEST(ZQScrollerGuiTest, DrawsAKnobOnlyWhenTheDocumentDoesNotFit)
{
    // What counts is the viewport's share of the document. With a viewport of about 220, one extra
    // pixel gives 220 / 221, about 0.995, and still no knob, while 800 more gives about 0.22.
    struct Case {
        const char *name;
        int extraHeight; // document height minus the viewport's
        bool knob;
    } cases[] = {
        {"fits", -50, false},
        {"exactly fits", 0, false},
        {"one pixel more: proportion above 0.99", 1, false},
        {"five times taller", 800, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QScrollArea area;
        auto *scroller = new ZQScroller;
        // The area takes ownership of the scroller here and of the document in setWidget, so
        // neither is deleted by hand.
        area.setVerticalScrollBar(scroller);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *document = new QWidget;
        area.setWidget(document);
        area.resize(200, 220);
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        // The viewport has its final height only after the area is shown, so the document is sized
        // now; the pending events then bring the scroll range up to date before the scroller is
        // drawn.
        document->resize(100, area.viewport()->height() + c.extraHeight);
        QCoreApplication::processEvents();

        const QImage image = renderOn(scroller, Qt::red);
        int knobPixels = 0;
        int trackPixels = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                knobPixels += colorDistance(pixel, ZQScroller::knobColor()) < 6;
                trackPixels += colorDistance(pixel, ZQScroller::trackColor()) < 6;
            }
        }
        EXPECT_EQ(knobPixels > 0, c.knob);
        if (!c.knob) {
            EXPECT_EQ(trackPixels, image.width() * image.height()) << "plain track only";
        }
    }
}

TEST(ZQScrollerGuiTest, DraggingTheKnobScrolls)
{
    ZQScroller scroller;
    scroller.resize(12, 200);
    scroller.setRange(0, 300);
    scroller.setPageStep(100);
    const QRect knob = scroller.knobRect();
    ASSERT_FALSE(knob.isEmpty());
    // The knob takes the page's share of the whole: 200 * 100 / (300 + 100) = 50 pixels.
    EXPECT_EQ(knob.height(), 50);
    sendMouse(&scroller, QEvent::MouseButtonPress, knob.center());
    // The knob can travel only 200 - 50 = 150 pixels, so a 300-pixel drag also checks that the
    // value stops at the maximum.
    sendMouse(&scroller, QEvent::MouseMove, knob.center() + QPoint(0, 300));
    sendMouse(&scroller, QEvent::MouseButtonRelease, knob.center() + QPoint(0, 300));
    EXPECT_EQ(scroller.value(), 300);
    // A press on the track above the knob pages up.
    sendMouse(&scroller, QEvent::MouseButtonPress, QPoint(6, 5));
    sendMouse(&scroller, QEvent::MouseButtonRelease, QPoint(6, 5));
    // One page step up from the end: 300 - 100.
    EXPECT_EQ(scroller.value(), 200);
}

} // namespace
