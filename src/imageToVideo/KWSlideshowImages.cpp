/*
 * Draws the slideshow editor's pictures with QPainter and hands the functions that draw them to
 * the shared image store, so no picture files are loaded here. Every drawing function starts from
 * a transparent canvas, paints in fixed pixel coordinates and returns the image by value.
 * Registration has to run before the store can serve these names.
 */
#include "imageToVideo/KWSlideshowImages.h"

#include "platform/KWImageStore.h"

#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <mutex>

namespace {

QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so without this fill stray pixels would show
    // wherever a drawing leaves gaps.
    image.fill(Qt::transparent);
    return image;
}

// A dark film band behind the cells, with sprocket holes along the top edge.
QImage stripBackground()
{
    QImage image = canvas(kP2VThumbnailWidth, kP2VThumbnailHeight);
    QPainter p(&image);
    QLinearGradient fill(0, 0, 0, kP2VThumbnailHeight);
    fill.setColorAt(0, QColor(70, 72, 78));
    fill.setColorAt(1, QColor(44, 46, 50));
    p.fillRect(image.rect(), fill);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(24, 25, 28));
    // Holes are 6 wide and 16 apart; the last starts at 504 and ends at 510, because the next
    // would start at 520, the strip's right edge.
    for (int x = 8; x + 6 < kP2VThumbnailWidth; x += 16)
        p.drawRoundedRect(QRectF(x, 0.5, 6, 3), 1, 1);
    p.setPen(QColor(96, 98, 104));
    // The half-pixel offset puts the line on the centre of the last pixel row, which keeps it one
    // row thick under antialiasing.
    p.drawLine(QPointF(0, kP2VThumbnailHeight - 0.5), QPointF(kP2VThumbnailWidth, kP2VThumbnailHeight - 0.5));
    return image;
}

// A page arrow: a translucent band with a white chevron, pointing left or right.
QImage pageArrow(bool left)
{
    constexpr int kWidth = 20;
    QImage image = canvas(kWidth, kP2VThumbnailHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(image.rect(), QColor(0, 0, 0, 120));
    const qreal mid = kP2VThumbnailHeight / 2.0;
    QPainterPath chevron;
    if (left) {
        chevron.moveTo(13, mid - 8);
        chevron.lineTo(6, mid);
        chevron.lineTo(13, mid + 8);
    } else {
        // Mirror image of the left chevron in the 20-wide band: 13 becomes 7 and 6 becomes 14.
        chevron.moveTo(7, mid - 8);
        chevron.lineTo(14, mid);
        chevron.lineTo(7, mid + 8);
    }
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(chevron);
    return image;
}

// The live preview's button: a round button with a play triangle or a stop square.
QImage previewButton(bool stop)
{
    constexpr int kSize = 32;
    QImage image = canvas(kSize, kSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, kSize);
    fill.setColorAt(0, QColor(250, 250, 250));
    fill.setColorAt(1, QColor(196, 198, 204));
    p.setPen(QPen(QColor(110, 110, 116), 1));
    p.setBrush(fill);
    // The 1.5 inset keeps the outline's outer half inside the image.
    p.drawEllipse(QRectF(1.5, 1.5, kSize - 3, kSize - 3));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(50, 52, 58));
    if (stop) {
        p.drawRoundedRect(QRectF(11, 11, 10, 10), 1.5, 1.5);
    } else {
        QPainterPath triangle;
        // The corners' mean x is (12.5 + 12.5 + 23) / 3 = 16, so the triangle looks centred in the
        // 32-wide button.
        triangle.moveTo(12.5, 9);
        triangle.lineTo(23, 16);
        triangle.lineTo(12.5, 23);
        triangle.closeSubpath();
        p.drawPath(triangle);
    }
    return image;
}

} // namespace

void KWRegisterSlideshowImages()
{
    static std::once_flag once;
    // Later calls do nothing, and a thread arriving during the first call waits until all names
    // are registered.
    std::call_once(once, [] {
        KWImageStore &store = KWImageStore::shared();
        store.registerImage(QLatin1String(kP2VThumbnail), stripBackground);
        store.registerImage(QLatin1String(kP2VEffectLeft), [] { return pageArrow(true); });
        store.registerImage(QLatin1String(kP2VEffectRight), [] { return pageArrow(false); });
        store.registerImage(QLatin1String(kP2VPreview), [] { return previewButton(false); });
        store.registerImage(QLatin1String(kP2VStopView), [] { return previewButton(true); });
    });
}
