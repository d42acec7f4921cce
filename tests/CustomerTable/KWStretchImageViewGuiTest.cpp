// The two stretching image views: tiles from the left at natural size, and three slices with
// fixed 60-pixel ends.

#include "CustomerTable/KWMidStretchImageView.h"
#include "CustomerTable/KWStretchImageView.h"
#include "CustomerTable/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>

using namespace velmora::test;

namespace {

// Columns [from, to) of each colour, left to right.
QImage bands(int height, const QList<std::pair<int, QColor>> &widths)
{
    int total = 0;
    for (const auto &band : widths)
        total += band.first;
    QImage image(total, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    int x = 0;
    for (const auto &[width, color] : widths) {
        painter.fillRect(QRect(x, 0, width, height), color);
        x += width;
    }
    return image;
}

TEST(KWStretchImageViewGuiTest, TilesTheImageFromTheLeftAtTheBottom)
{
    KWStretchImageView view;
    view.resize(25, 20);
    view.setImage(bands(10, {{5, Qt::red}, {5, Qt::blue}}));
    const QImage image = renderOn(&view);
    struct Probe {
        int x, y;
        QColor color;
    } probes[] = {
        {2, 15, Qt::red}, {7, 15, Qt::blue}, {12, 15, Qt::red}, {22, 15, Qt::red},
        {2, 5, Qt::black}, // above the image: nothing drawn, natural height
    };
    for (const Probe &p : probes)
        EXPECT_EQ(QColor(image.pixel(p.x, p.y)), p.color) << p.x << "," << p.y;
}

// Near: the stretched slices are smoothed.
bool near(QRgb pixel, const QColor &color)
{
    return std::abs(qRed(pixel) - color.red()) + std::abs(qGreen(pixel) - color.green())
               + std::abs(qBlue(pixel) - color.blue()) < 12;
}

TEST(KWStretchImageViewGuiTest, MidStretchKeepsBothEnds)
{
    KWMidStretchImageView view;
    view.resize(300, 30);
    // Ends of 60 columns, with one marker column at each end's inner edge, and a 10-column middle.
    view.setImage(bands(10, {{59, Qt::red}, {1, Qt::yellow}, {10, Qt::blue}, {1, Qt::cyan}, {59, Qt::green}}));
    const QImage image = renderOn(&view);
    struct Probe {
        int x;
        QColor color;
    } probes[] = {{0, Qt::red}, {59, Qt::yellow}, {150, Qt::blue}, {240, Qt::cyan}, {299, Qt::green}};
    for (const Probe &p : probes) {
        EXPECT_TRUE(near(image.pixel(p.x, 2), p.color)) << p.x;
        EXPECT_TRUE(near(image.pixel(p.x, 27), p.color)) << p.x << " full height";
    }
}

} // namespace
