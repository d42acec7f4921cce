#include "Utilities/CIImage+BlackRegion.h"

#include "support/MediaProbe.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A black frame with bright rows first..last (inclusive), in the given format.
QImage letterbox(int width, int height, int first, int last, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    image.fill(Qt::black);
    for (int y = first; y <= last; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor(200, 200, 200));
    return image;
}

TEST(BlackRegionTest, FramesGiveThePictureInsideTheirBars)
{
    struct Case {
        const char *label;
        QImage image;
        QRect expected;
    };
    // A logo crossing only 5 of the 25 sample rows at the left (rows 0, 12, 24, 36, 48).
    QImage logo = letterbox(400, 300, 38, 261);
    for (int y = 0; y <= 48; ++y)
        for (int x = 20; x < 60; ++x)
            logo.setPixelColor(x, y, Qt::white);
    // Pillarbox: columns 50..349 bright.
    QImage pillar(400, 300, QImage::Format_RGB32);
    pillar.fill(Qt::black);
    for (int y = 0; y < 300; ++y)
        for (int x = 50; x < 350; ++x)
            pillar.setPixelColor(x, y, QColor(120, 130, 140));
    // The bar's last row blended with the picture on the left columns: 10 of the 25 lines meet
    // the picture a row early. The edge holds, and the blended row is left out.
    QImage blended = letterbox(400, 300, 63, 261);
    for (int x = 0; x < 150; ++x)
        blended.setPixelColor(x, 62, QColor(120, 120, 120));
    // The rows next to each bar blended with the picture, 60 % of the way to it: the scan is
    // unsure of them and drops them with the bars.
    QImage partly = letterbox(400, 300, 38, 261);
    for (const int y : {37, 262})
        for (int x = 0; x < 400; ++x)
            partly.setPixelColor(x, y, QColor(120, 120, 120));
    const std::vector<Case> cases = {
        {"rows partly bar are dropped", partly, QRect(0, 38, 400, 224)},
        {"a blended edge row", blended, QRect(0, 38, 400, 199)},
        {"letterbox rows 38..261", letterbox(400, 300, 38, 261), QRect(0, 38, 400, 224)},
        {"logo on 5 lines", logo, QRect(0, 38, 400, 224)},
        {"pillarbox: L is the last dark column", pillar, QRect(50, 0, 300, 300)},
        {"uniformly black", letterbox(400, 300, 1, 0), QRect(0, 0, 400, 300)},
        {"too small to sample", letterbox(25, 25, 5, 19), QRect(0, 0, 25, 25)},
        // 3 bytes a pixel, 401 wide: every row is padded to a multiple of 4 bytes.
        {"padded rows", letterbox(401, 300, 38, 261, QImage::Format_RGB888), QRect(0, 38, 401, 224)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        if (std::string(c.label) == "padded rows") {
            ASSERT_NE(c.image.bytesPerLine(), c.image.width() * 3);
        }
        EXPECT_EQ(extentByDividingBlackRegion(c.image), c.expected);
    }
    EXPECT_EQ(dividingLengthVertical(letterbox(400, 300, 38, 261), true), 37);
    EXPECT_EQ(dividingLengthVertical(letterbox(400, 300, 38, 261), false), 262);
}

TEST(BlackRegionTest, NoiseUpToTenKeepsWalkingAStepOfElevenEndsIt)
{
    for (const int step : {10, 11}) {
        SCOPED_TRACE(step);
        // Grey-level units: one byte of an 8-bit grey image is the whole brightness.
        QImage image(100, 100, QImage::Format_Grayscale8);
        image.fill(0);
        for (int x = 0; x < 100; ++x)
            image.scanLine(20)[x] = uchar(step);   // one raised row inside the top bar
        for (int y = 50; y < 100; ++y)
            std::fill(image.scanLine(y), image.scanLine(y) + 100, uchar(220));
        EXPECT_EQ(dividingLengthVertical(image, true), step == 10 ? 49 : 19);
    }
}

// One decoded frame of an ffmpeg test source through the filters, as the preview shows it (RGB32).
QImage decodedFrame(const QString &source, const QString &filters)
{
    const QByteArray png = velmora::test::runCapture(
        QStringLiteral("ffmpeg"), {"-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", source,
                                   "-vf", filters + QStringLiteral(",format=yuv420p"), "-frames:v", "1", "-f",
                                   "image2pipe", "-vcodec", "png", "-"});
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
}

TEST(BlackRegionTest, PicturesWithoutBarsKeepEveryEdgeLetterboxesLoseTheirBars)
{
    struct Case {
        const char *source;
        const char *filters;
        QRect expected;   // origin at the lower left
    } cases[] = {
        // Full-frame pictures: colour bars start bright on some edges and have dark strips on others.
        {"smptebars=size=640x480", "null", {0, 0, 640, 480}},
        {"smptehdbars=size=1280x720", "null", {0, 0, 1280, 720}},
        {"testsrc2=size=640x480", "null", {0, 0, 640, 480}},
        {"rgbtestsrc=size=640x480", "null", {0, 0, 640, 480}},
        // Uneven bars: 100 rows above, 20 below; 100 columns left, 60 right.
        {"smptebars=size=640x360", "pad=640:480:0:100", {0, 20, 640, 360}},
        {"smptehdbars=size=480x480", "pad=640:480:100:0", {100, 0, 480, 480}},
        {"testsrc2=size=640x360", "pad=640:480:0:60", {0, 60, 640, 360}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.filters);
        const QImage frame = decodedFrame(QString::fromLatin1(c.source), QString::fromLatin1(c.filters));
        ASSERT_FALSE(frame.isNull());
        const QRect found = extentByDividingBlackRegion(frame);
        // The scaler may soften the row or column next to a bar.
        EXPECT_NEAR(found.x(), c.expected.x(), 1);
        EXPECT_NEAR(found.y(), c.expected.y(), 1);
        EXPECT_NEAR(found.width(), c.expected.width(), 2);
        EXPECT_NEAR(found.height(), c.expected.height(), 2);
    }
}

TEST(BlackRegionTest, GroupsKeepSampleOrderAndSkipNegatives)
{
    EXPECT_EQ(groupSamplePositions({3, -1, 5, 3, 5, 5, -1}), (QList<QList<int>>{{3, 3}, {5, 5, 5}}));
}

} // namespace
