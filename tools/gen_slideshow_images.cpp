// Build-time generator of the slideshow's two bundle images:
//   gen_slideshow_images RESOURCES_DIR
// writes RESOURCES_DIR/ZQI2VShading.tiff (the light that the ripple and page-curl transitions
// lay on their crests: a white band whose opacity rises and falls across the picture) and
// RESOURCES_DIR/ZQI2VBlank.jpg (the black picture the last photo turns into).

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QImage>

#include <cmath>
#include <cstdio>
#include <numbers>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_slideshow_images RESOURCES_DIR\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    QImage shading(256, 16, QImage::Format_ARGB32);
    for (int x = 0; x < shading.width(); ++x) {
        const double phase = (x + 0.5) / shading.width();
        const int alpha = int(std::lround(255 * std::pow(std::sin(std::numbers::pi * phase), 2)));
        for (int y = 0; y < shading.height(); ++y)
            shading.setPixel(x, y, qRgba(255, 255, 255, alpha));
    }
    if (!shading.save(folder + QStringLiteral("/ZQI2VShading.tiff"), "TIFF")) {
        std::fprintf(stderr, "gen_slideshow_images: cannot write the TIFF (is the TIFF image plug-in installed?)\n");
        return 1;
    }
    QImage blank(640, 480, QImage::Format_RGB32);
    blank.fill(Qt::black);
    if (!blank.save(folder + QStringLiteral("/ZQI2VBlank.jpg"), "JPG", 95)) {
        std::fprintf(stderr, "gen_slideshow_images: cannot write the JPEG\n");
        return 1;
    }
    return 0;
}
