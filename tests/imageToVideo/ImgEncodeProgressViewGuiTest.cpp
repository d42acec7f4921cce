// The photo page's flight of photos into the movie, offscreen: the first photo only shown, the
// second call starting a flight, empty calls and calls during a flight changing nothing, a photo
// without thumbnail loaded again, and where a portrait lands.

#include "imageToVideo/ImgEncodeProgressView.h"

#include "mainwindow/KWAnimation.h"

#include "SlideshowTestImages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

using namespace velmora::test;

namespace {

class ImgEncodeProgressViewGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousScale = KWAnimationTimeScale();
        // Short flights and pauses; still timers, so each step is seen before and after it.
        KWSetAnimationTimeScale(0.2);
        const QString folder = makeTempDir();
        m_landscape = folder + "/landscape.png";
        m_portrait = folder + "/portrait.png";
        m_broken = folder + "/broken.jpg";
        ASSERT_TRUE(quadrantImage(400, 300, Qt::red, Qt::green, Qt::blue, Qt::yellow).save(m_landscape));
        ASSERT_TRUE(quadrantImage(300, 600, Qt::cyan, Qt::magenta, Qt::white, Qt::darkRed).save(m_portrait));
        writeFile(m_broken, "not a picture");
        m_view.show();
    }
    void TearDown() override { KWSetAnimationTimeScale(m_previousScale); }

    bool waitLanded() { return QTest::qWaitFor([this] { return !m_view.isFlying(); }, 30000); }
    bool waitReady() { return QTest::qWaitFor([this] { return m_view.mayStartFlight(); }, 30000); }

    double m_previousScale = 1;
    ImgEncodeProgressView m_view;
    QString m_landscape, m_portrait, m_broken;
};

} // namespace

TEST_F(ImgEncodeProgressViewGuiTest, FlightCycle)
{
    // Nothing before the engine's first photo.
    EXPECT_FALSE(m_view.imageBeginEncoding(QString()));
    EXPECT_FALSE(m_view.imageBeginEncoding(QStringLiteral("")));
    EXPECT_TRUE(m_view.currentImage().isNull());

    // The first photo is only shown.
    EXPECT_FALSE(m_view.imageBeginEncoding(m_landscape));
    EXPECT_FALSE(m_view.currentImage().isNull());
    EXPECT_LE(std::max(m_view.currentImage().width(), m_view.currentImage().height()), 120);
    EXPECT_FALSE(m_view.isFlying());
    EXPECT_TRUE(m_view.thumbnailImage().isNull());

    // The second call starts a flight with the shown photo and shows the new one.
    EXPECT_TRUE(m_view.imageBeginEncoding(m_portrait));
    EXPECT_TRUE(m_view.isFlying());
    EXPECT_FALSE(m_view.mayStartFlight());
    EXPECT_EQ(m_view.currentImagePath(), m_portrait);
    EXPECT_EQ(m_view.flightPath().pointAtPercent(0), QPointF(ImgEncodeProgressView::iconRect().center().x() + 5,
                                                             ImgEncodeProgressView::iconRect().center().y()));
    EXPECT_EQ(m_view.flightPath().pointAtPercent(1).x(), m_view.movieIconFrame().center().x());

    // During the flight: no new photo, no new flight; an empty call changes nothing.
    EXPECT_FALSE(m_view.imageBeginEncoding(m_landscape));
    EXPECT_FALSE(m_view.imageBeginEncoding(QString()));
    EXPECT_EQ(m_view.currentImagePath(), m_portrait);

    // Landed: the landscape thumbnail fills the screen's width; a pause before the next flight.
    ASSERT_TRUE(waitLanded());
    EXPECT_FALSE(m_view.mayStartFlight());
    EXPECT_FALSE(m_view.imageBeginEncoding(m_landscape));
    ASSERT_FALSE(m_view.thumbnailImage().isNull());
    EXPECT_NEAR(m_view.thumbnailFrame().width(), 125, 0.01);
    ASSERT_TRUE(waitReady());

    // The portrait flies next and lands 97 high, centred across the screen.
    EXPECT_TRUE(m_view.imageBeginEncoding(m_landscape));
    ASSERT_TRUE(waitLanded());
    const QRectF landed = m_view.thumbnailFrame();
    const QRectF screen = m_view.tbRect();
    EXPECT_NEAR(landed.height(), 97, 0.01);
    EXPECT_NEAR(landed.width(), 97 * 0.5, 0.5);
    EXPECT_NEAR(landed.center().x(), screen.center().x(), 0.01);
    EXPECT_NEAR(landed.top(), screen.top(), 0.01);
    EXPECT_EQ(screen, QRectF(m_view.movieIconFrame().left() + 22, m_view.movieIconFrame().top() + 50, 125, 97));
}

TEST_F(ImgEncodeProgressViewGuiTest, PhotoWithoutThumbnailIsLoadedAgain)
{
    EXPECT_FALSE(m_view.imageBeginEncoding(m_broken));
    EXPECT_TRUE(m_view.currentImage().isNull());
    // Still no picture shown: the next call loads instead of starting a flight.
    EXPECT_FALSE(m_view.imageBeginEncoding(m_landscape));
    EXPECT_FALSE(m_view.isFlying());
    EXPECT_FALSE(m_view.currentImage().isNull());
    EXPECT_TRUE(m_view.imageBeginEncoding(m_landscape));
}

TEST_F(ImgEncodeProgressViewGuiTest, ScreenshotMidFlight)
{
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    KWSetAnimationTimeScale(1);
    m_view.imageBeginEncoding(m_landscape);
    m_view.imageBeginEncoding(m_portrait);
    ASSERT_TRUE(waitLanded());
    ASSERT_TRUE(waitReady());
    m_view.imageBeginEncoding(m_landscape);
    QTest::qWait(450);
    m_view.grab().save(folder + "/slideshow-flight.png");
}
