// The text watermark picture: a missing font or colour takes the one fallback, and the output's
// picture of a setting without them (a DVD title's) is drawn with it.

#include "Utilities/KWWatermarkText.h"
#include "model/KWFileNode.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>

using namespace velmora::test;

namespace {

// The colour of the fully opaque pixels of a picture; invalid when there are none or they differ.
QColor opaqueColour(const QImage &image)
{
    QColor found;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.alpha() != 255)
                continue;
            if (found.isValid() && found != colour)
                return QColor();
            found = colour;
        }
    }
    return found;
}

TEST(KWWatermarkTextTest, MissingFontOrColourTakesTheFallback)
{
    QFont serif(QStringLiteral("Liberation Serif"), 40);
    struct Case {
        const char *name;
        std::optional<QFont> font;
        QColor colour;
        QFont expectedFont;
        QColor expectedColour;
    } cases[] = {
        {"neither", std::nullopt, QColor(), KWWatermarkFallbackFont(), KWWatermarkFallbackColor()},
        {"no colour", serif, QColor(), serif, KWWatermarkFallbackColor()},
        {"no font", std::nullopt, QColor(Qt::red), KWWatermarkFallbackFont(), QColor(Qt::red)},
        {"both", serif, QColor(Qt::blue), serif, QColor(Qt::blue)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = renderWatermarkText(QStringLiteral("Hi"), c.font, c.colour);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(opaqueColour(image), c.expectedColour);
        EXPECT_EQ(image, renderWatermarkText(QStringLiteral("Hi"), c.expectedFont, c.expectedColour));
    }
    EXPECT_TRUE(renderWatermarkText(QString(), std::nullopt, QColor()).isNull());
}

TEST(KWWatermarkTextTest, OutputPictureWithoutFontOrColourUsesTheFallback)
{
    auto node = KWFileNode::createNode();
    node->setEnableWatermark(true);
    node->setTypeOfWatermark(1);
    node->setTextOfWatermark(QStringLiteral("DVD"));
    // As a DVD title's setting: neither font nor colour.
    node->setTextWatermarkFont(std::nullopt);
    node->setTextWatermarkColor(QColor());
    const QString path = node->pathOfWatermarkFileAlpha(QSizeF(120, 60), 1.0f, makeTempDir());
    ASSERT_FALSE(path.isNull());
    const QImage picture(path);
    // Scaling blends the strokes a little; their opaque pixels stay near the fallback grey.
    const QColor fallback = KWWatermarkFallbackColor();
    int opaque = 0;
    int nearFallback = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor colour = picture.pixelColor(x, y);
            if (colour.alpha() < 250)
                continue;
            ++opaque;
            if (std::abs(colour.red() - fallback.red()) <= 8 && std::abs(colour.green() - fallback.green()) <= 8
                && std::abs(colour.blue() - fallback.blue()) <= 8)
                ++nearFallback;
        }
    }
    ASSERT_GT(opaque, 0);
    const bool fallbackSeen = nearFallback == opaque;
    EXPECT_TRUE(fallbackSeen);
}

} // namespace
