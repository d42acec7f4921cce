// The watermark overlays: their starting area, transparency measured in pixels, the text sizing
// and font rules, and the picture shared with the output.

#include "Utilities/AreaSelect/KWDragCell.h"
#include "Utilities/AreaSelect/KWWatermarkView.h"
#include "Utilities/KWWatermarkText.h"
#include "CustomerTable/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <QtGui/QFontMetricsF>

using namespace velmora::test;

namespace {

QImage whitePicture()
{
    QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Whether any pixel of the image is brighter than the black background.
bool anyLit(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qRed(image.pixel(x, y)) > 0)
                return true;
    return false;
}

TEST(KWWatermarkViewGuiTest, StartingAreaFollowsEveryResize)
{
    KWImageWatermarkView overlay(QSize(400, 300));
    EXPECT_EQ(overlay.selectionArea(), QRectF(0, 240, 60, 40));
    EXPECT_EQ(overlay.transparency(), 0.f);
    overlay.setSelectionArea(QRectF(100, 100, 80, 50));
    overlay.setFrame(QRect(0, 0, 400, 225));
    EXPECT_EQ(overlay.selectionArea(), QRectF(0, 165, 60, 40));
    EXPECT_EQ(overlay.cellWithTag(8)->frame().center(), QPointF(54, 171)) << "the handles moved along";
}

TEST(KWWatermarkViewGuiTest, TransparencyMeasuredInPixels)
{
    struct Case {
        float transparency;
        bool editable;
        int expectedRed;   // at the middle of the area, over black
        bool handlesShown;
    } cases[] = {{0, false, 255, false}, {30, false, 178, false}, {100, false, 0, false}, {100, true, 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.transparency);
        KWImageWatermarkView overlay(QSize(400, 300));
        overlay.setSelectionArea(QRectF(100, 100, 80, 60)); // widget (100, 140, 80, 60)
        overlay.setImage(whitePicture());
        overlay.setTransparency(c.transparency);
        overlay.setEditabled(c.editable);
        const QImage shot = renderOn(&overlay);
        EXPECT_NEAR(qRed(shot.pixel(140, 165)), c.expectedRed, 2);
        // Over an invisible picture, the top-left handle's white square (6 points inside the
        // corner) shows only when editable.
        if (c.transparency == 100) {
            EXPECT_EQ(qRed(shot.pixel(106, 146)) == 255, c.handlesShown);
        }
    }

    // No picture: nothing is drawn, handles included, but the area stays.
    KWImageWatermarkView empty(QSize(400, 300));
    EXPECT_FALSE(anyLit(renderOn(&empty)));
    EXPECT_EQ(empty.selectionArea(), QRectF(0, 240, 60, 40));
}

TEST(KWWatermarkViewGuiTest, TextSizesTheAreaOnceAndDrawsAt144Points)
{
    KWWatermarkView overlay(QSize(600, 400));
    EXPECT_EQ(overlay.textFont().pointSize(), 144);
    EXPECT_TRUE(overlay.textFont().bold());
    EXPECT_TRUE(overlay.image().isNull());

    QFont measure;
    measure.setPointSize(52);
    const QSizeF textSize = QFontMetricsF(measure).size(0, QStringLiteral("Velmora"));
    overlay.setSelectionArea(QRectF(10, 20, 60, 40));
    overlay.setText(QStringLiteral("Velmora"));
    EXPECT_EQ(overlay.selectionArea(), QRectF(QPointF(10, 20), textSize)) << "the first text at 52 points";
    overlay.setText(QStringLiteral("A much longer watermark text"));
    EXPECT_EQ(overlay.selectionArea(), QRectF(QPointF(10, 20), textSize)) << "later texts leave the area";

    // Near the top the area moves down, clear of the top by a twentieth, and keeps the text's
    // size (a cut area would squeeze the text); an area that fits stays at the left edge.
    KWWatermarkView top(QSize(600, 400));
    top.setText(QStringLiteral("Velmora"));
    EXPECT_EQ(top.selectionArea(), QRectF(QPointF(0, 380 - textSize.height()), textSize));
    // A text wider than the picture shrinks to the room inside the margins, keeping its shape.
    KWWatermarkView narrow(QSize(120, 300));
    narrow.setText(QStringLiteral("Velmora"));
    const QRectF shrunk = narrow.selectionArea();
    EXPECT_NEAR(shrunk.width(), 108, 1e-6);
    EXPECT_NEAR(shrunk.width() / shrunk.height(), textSize.width() / textSize.height(), 1e-6);
    EXPECT_TRUE(narrow.boundsArea().contains(shrunk));

    QFont chosen(QStringLiteral("Liberation Serif"), 24);
    overlay.setTextFont(chosen);
    EXPECT_EQ(overlay.textFont().pointSize(), 144);
    EXPECT_EQ(overlay.textFont().family(), chosen.family());
    QFont at144 = chosen;
    at144.setPointSize(144);
    EXPECT_EQ(overlay.image().size(),
              renderWatermarkText(overlay.text(), at144, overlay.textColor()).size());
    EXPECT_GT(overlay.image().height(), 3 * QFontMetricsF(chosen).height());

    overlay.setTextFont(std::nullopt);
    EXPECT_EQ(overlay.textFont(), KWWatermarkFallbackFont());
    overlay.setText(QString());
    EXPECT_TRUE(overlay.image().isNull());
}

TEST(KWWatermarkViewGuiTest, NoFontOrColourDrawsTheSharedFallbackLikeTheOutput)
{
    KWWatermarkView overlay(QSize(400, 300));
    overlay.setTextFont(std::nullopt);
    overlay.setTextColor(QColor());
    overlay.setText(QStringLiteral("DVD"));
    const QImage expected = renderWatermarkText(QStringLiteral("DVD"), std::nullopt, QColor());
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(overlay.image(), expected);
    // The drawn pixels are the fallback colour.
    bool found = false;
    for (int y = 0; y < expected.height() && !found; ++y)
        for (int x = 0; x < expected.width() && !found; ++x)
            if (qAlpha(expected.pixel(x, y)) == 255) {
                EXPECT_EQ(expected.pixelColor(x, y), KWWatermarkFallbackColor());
                found = true;
            }
    EXPECT_TRUE(found);
}

} // namespace
