#include "VideoEditor/KWEditorImages.h"

#include "platform/KWImageStore.h"

#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRadialGradient>

#include <mutex>

namespace {

const QColor kTrackDark(58, 61, 68);
const QColor kTrackLight(92, 96, 106);
const QColor kSegment(66, 103, 255);
const QColor kSegmentLight(120, 150, 255);
const QColor kLightOn(70, 200, 90);
const QColor kLightOff(150, 150, 150);

QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A piece of the rounded track: the left cap, the middle or the right cap.
QImage trackPiece(int width, int leftRadius, int rightRadius)
{
    constexpr int kHeight = 10;
    QImage image = canvas(width, kHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, kHeight);
    fill.setColorAt(0, kTrackDark);
    fill.setColorAt(1, kTrackLight);
    QPainterPath path;
    const qreal r = kHeight / 2.0;
    const QRectF box(leftRadius ? 0.5 : -r, 0.5, width + (leftRadius ? 0 : r) + (rightRadius ? -1 : r), kHeight - 1);
    path.addRoundedRect(box, r, r);
    p.fillPath(path, fill);
    return image;
}

QImage segmentImage()
{
    QImage image = canvas(4, 10);
    QPainter p(&image);
    QLinearGradient fill(0, 0, 0, 10);
    fill.setColorAt(0, kSegmentLight);
    fill.setColorAt(1, kSegment);
    p.fillRect(QRectF(0, 1, 4, 8), fill);
    return image;
}

QImage knobImage()
{
    QImage image = canvas(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, 16);
    fill.setColorAt(0, QColor(250, 250, 250));
    fill.setColorAt(1, QColor(200, 202, 208));
    p.setPen(QPen(QColor(90, 90, 96), 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(kSegment);
    p.drawEllipse(QRectF(5.5, 5.5, 5, 5));
    return image;
}

// A trim handle: a bracket pointing into the segment.
QImage handleImage(bool left)
{
    QImage image = canvas(10, 20);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    if (left) {
        path.moveTo(9.5, 0.5);
        path.lineTo(3.5, 0.5);
        path.quadTo(0.5, 0.5, 0.5, 3.5);
        path.lineTo(0.5, 16.5);
        path.quadTo(0.5, 19.5, 3.5, 19.5);
        path.lineTo(9.5, 19.5);
    } else {
        path.moveTo(0.5, 0.5);
        path.lineTo(6.5, 0.5);
        path.quadTo(9.5, 0.5, 9.5, 3.5);
        path.lineTo(9.5, 16.5);
        path.quadTo(9.5, 19.5, 6.5, 19.5);
        path.lineTo(0.5, 19.5);
    }
    path.closeSubpath();
    p.fillPath(path, QColor(255, 196, 0));
    p.setPen(QPen(QColor(140, 100, 0), 1));
    p.drawPath(path);
    p.setPen(QPen(QColor(140, 100, 0), 1));
    p.drawLine(QPointF(left ? 4.5 : 5.5, 6), QPointF(left ? 4.5 : 5.5, 14));
    return image;
}

// The tab light: a 9-point lamp at the right of a 15-point wide picture, so the label moves
// 15 points to the right.
QImage tabLight(bool on)
{
    QImage image = canvas(15, 15);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor lamp = on ? kLightOn : kLightOff;
    QRadialGradient fill(QPointF(9.5, 5.5), 6);
    fill.setColorAt(0, lamp.lighter(150));
    fill.setColorAt(1, lamp);
    p.setPen(QPen(lamp.darker(160), 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(5.5, 3.5, 9, 9));
    return image;
}

} // namespace

void KWRegisterEditorImages()
{
    static std::once_flag once;
    std::call_once(once, [] {
        KWImageStore &store = KWImageStore::shared();
        store.registerImage(QLatin1String(kEditVideoSliderDragMain), knobImage);
        store.registerImage(QLatin1String(kEditVideoSliderBackgroundLeft), [] { return trackPiece(6, 1, 0); });
        store.registerImage(QLatin1String(kEditVideoSliderBackgroundMid), [] { return trackPiece(4, 0, 0); });
        store.registerImage(QLatin1String(kEditVideoSliderBackgroundRight), [] { return trackPiece(6, 0, 1); });
        store.registerImage(QLatin1String(kEditVideoSegment), segmentImage);
        store.registerImage(QLatin1String(kEditVideoSliderdragLeft), [] { return handleImage(true); });
        store.registerImage(QLatin1String(kEditVideoSliderdragRight), [] { return handleImage(false); });
        store.registerImage(QLatin1String(kTabViewItemImageon), [] { return tabLight(true); });
        store.registerImage(QLatin1String(kTabViewItemImageoff), [] { return tabLight(false); });
    });
}
