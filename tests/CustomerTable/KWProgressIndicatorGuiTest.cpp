// The spinner's dim window: where the first frame puts it, how it steps, and the timer.

#include "CustomerTable/KWProgressIndicator.h"
#include "CustomerTable/ControlTestSupport.h"
#include "mainwindow/KWAnimation.h"

#include <gtest/gtest.h>

#include <QtCore/QtMath>
#include <QtTest/QTest>

#include <cmath>

using namespace velmora::test;

namespace {

// Renders one frame and returns the spoke drawn dimmest (the first of the dim window).
int dimmestSpokeOfNextFrame(KWProgressIndicator &spinner)
{
    const QImage frame = renderOn(&spinner);
    const double mid = (6.0 + (spinner.width() - 18.0)) / 2.0;
    int dimmest = -1;
    int lowest = 256;
    for (int k = 0; k < KWProgressIndicator::kSpokeCount; ++k) {
        const double angle = qDegreesToRadians(KWProgressIndicator::spokeAngle(k));
        const QPoint at(static_cast<int>(std::lround(spinner.width() / 2.0 + mid * std::cos(angle))),
                        static_cast<int>(std::lround(spinner.height() / 2.0 - mid * std::sin(angle))));
        const int level = qRed(frame.pixel(at));
        if (level < lowest) {
            lowest = level;
            dimmest = k;
        }
    }
    return dimmest;
}

class KWProgressIndicatorGuiTest : public ::testing::Test {
protected:
    void SetUp() override { m_spinner.resize(32, 32); }
    void TearDown() override { KWSetAnimationTimeScale(0); }
    KWProgressIndicator m_spinner;
};

TEST_F(KWProgressIndicatorGuiTest, DimWindowStartsAtSpokeThreeAndStepsModuloEleven)
{
    // A stopped spinner that is repainted does not step.
    EXPECT_EQ(dimmestSpokeOfNextFrame(m_spinner), 3);
    EXPECT_EQ(dimmestSpokeOfNextFrame(m_spinner), 3);

    KWSetAnimationTimeScale(1000); // no timer frame during the test
    m_spinner.startAnimation();
    QList<int> frames;
    for (int i = 0; i < 12; ++i)
        frames << dimmestSpokeOfNextFrame(m_spinner);
    // Eleven start positions: spoke 11 never starts the window.
    EXPECT_EQ(frames, (QList<int>{3, 4, 5, 6, 7, 8, 9, 10, 0, 1, 2, 3}));

    m_spinner.stopAnimation();
    EXPECT_EQ(m_spinner.flag(), 3);
    m_spinner.startAnimation();
    EXPECT_EQ(dimmestSpokeOfNextFrame(m_spinner), 3) << "first frame after a restart";
}

TEST_F(KWProgressIndicatorGuiTest, TimerFollowsTheTimeScale)
{
    m_spinner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_spinner));
    const int first = m_spinner.flag();

    KWSetAnimationTimeScale(1000);
    m_spinner.startAnimation();
    QTest::qWait(300);
    EXPECT_EQ(m_spinner.flag(), first) << "a 41 s frame has not come yet";
    m_spinner.stopAnimation();

    KWSetAnimationTimeScale(0.01);
    m_spinner.startAnimation();
    QTRY_VERIFY_WITH_TIMEOUT(m_spinner.flag() != first, 30000);
    m_spinner.stopAnimation();
    EXPECT_FALSE(m_spinner.isAnimating());
}

} // namespace
