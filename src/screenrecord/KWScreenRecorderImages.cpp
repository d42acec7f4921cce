#include "screenrecord/KWScreenRecorderImages.h"

#include "camerarecord/KWCameraRecorderImages.h"
#include "platform/KWImageStore.h"

#include <QtGui/QPainter>

#include <mutex>

namespace {

constexpr int kSide = 36;

QImage canvas()
{
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QColor tone(int state /*0 normal, 1 down, 2 on*/)
{
    return state == 2 ? QColor(255, 255, 255) : state == 1 ? QColor(150, 150, 150) : QColor(205, 205, 205);
}

// A ring with a red dot (record) or a red square (stop).
QImage recordButton(bool stop, int state)
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tone(state), 2.5));
    p.setBrush(QColor(40, 40, 40));
    p.drawEllipse(QRectF(2, 2, kSide - 4, kSide - 4));
    p.setPen(Qt::NoPen);
    const QColor red = state == 1 ? QColor(170, 40, 35) : state == 2 ? QColor(245, 85, 70) : QColor(225, 60, 50);
    p.setBrush(red);
    if (stop)
        p.drawRoundedRect(QRectF(12, 12, kSide - 24, kSide - 24), 2, 2);
    else
        p.drawEllipse(QRectF(9, 9, kSide - 18, kSide - 18));
    return image;
}

// Two crop corners.
QImage cropButton(int state)
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tone(state), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPolyline(QPolygonF({QPointF(10, 4), QPointF(10, 26), QPointF(32, 26)}));
    p.drawPolyline(QPolygonF({QPointF(4, 10), QPointF(26, 10), QPointF(26, 32)}));
    return image;
}

QImage settingButton(int state)
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tone(state), 4, Qt::SolidLine, Qt::RoundCap));
    p.translate(kSide / 2.0, kSide / 2.0);
    for (int i = 0; i < 8; ++i) {
        p.drawLine(QPointF(0, -10), QPointF(0, -13));
        p.rotate(45);
    }
    p.setPen(QPen(tone(state), 3));
    p.drawEllipse(QPointF(0, 0), 7, 7);
    return image;
}

} // namespace

void KWRegisterScreenRecorderImages()
{
    KWRegisterCameraRecorderImages();   // sr_open_folder_*
    static std::once_flag once;
    std::call_once(once, [] {
        KWImageStore &store = KWImageStore::shared();
        const char *states[] = {"nor", "down", "on"};
        for (int state = 0; state < 3; ++state) {
            const QLatin1String s(states[state]);
            store.registerImage(QStringLiteral("sr_video_record_%1.png").arg(s), [=] { return recordButton(false, state); });
            store.registerImage(QStringLiteral("sr_stop_record_%1.png").arg(s), [=] { return recordButton(true, state); });
            store.registerImage(QStringLiteral("sr_crop_%1.png").arg(s), [=] { return cropButton(state); });
            store.registerImage(QStringLiteral("sr_setting_%1.png").arg(s), [=] { return settingButton(state); });
        }
    });
}
