#include "camerarecord/KWCameraRecorderImages.h"

#include "platform/KWImageStore.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <mutex>

namespace {

constexpr int kButton = 44;

QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A round record button: a ring, and a dot (idle) or a square (recording).
QImage recordButton(const QColor &base, bool recording, int state /*0 normal, 1 down, 2 on*/)
{
    QImage image = canvas(kButton, kButton);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = state == 1 ? base.darker(140) : state == 2 ? base.lighter(125) : base;
    p.setPen(QPen(QColor(235, 235, 235), 3));
    p.setBrush(QColor(40, 40, 40));
    p.drawEllipse(QRectF(2.5, 2.5, kButton - 5, kButton - 5));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    if (recording)
        p.drawRoundedRect(QRectF(14, 14, kButton - 28, kButton - 28), 3, 3);
    else
        p.drawEllipse(QRectF(10, 10, kButton - 20, kButton - 20));
    return image;
}

QImage folderButton(bool on)
{
    QImage image = canvas(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = on ? QColor(255, 255, 255) : QColor(200, 200, 200);
    QPainterPath path;
    path.moveTo(4, 9);
    path.lineTo(12, 9);
    path.lineTo(15, 12);
    path.lineTo(28, 12);
    path.lineTo(28, 26);
    path.lineTo(4, 26);
    path.closeSubpath();
    p.setPen(QPen(color, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    return image;
}

QImage settingButton(bool on)
{
    QImage image = canvas(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = on ? QColor(255, 255, 255) : QColor(200, 200, 200);
    p.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap));
    p.translate(16, 16);
    for (int i = 0; i < 8; ++i) {
        p.drawLine(QPointF(0, -9), QPointF(0, -12));
        p.rotate(45);
    }
    p.setPen(QPen(color, 3));
    p.drawEllipse(QPointF(0, 0), 6.5, 6.5);
    return image;
}

QImage timerBackground()
{
    QImage image = canvas(140, 56);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(80, 80, 80), 1));
    p.setBrush(QColor(28, 28, 28));
    p.drawRoundedRect(QRectF(0.5, 0.5, 139, 55), 6, 6);
    // The separators between hours, minutes and seconds.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 150, 150));
    for (const qreal x : {49.0, 92.0}) {
        p.drawEllipse(QPointF(x, 22), 2, 2);
        p.drawEllipse(QPointF(x, 34), 2, 2);
    }
    return image;
}

} // namespace

void KWRegisterCameraRecorderImages()
{
    static std::once_flag once;
    std::call_once(once, [] {
        KWImageStore &store = KWImageStore::shared();
        const QColor blue(60, 130, 230), red(225, 60, 50);
        const char *states[] = {"nor", "down", "on"};
        for (int state = 0; state < 3; ++state) {
            store.registerImage(QStringLiteral("CR_video_blue_%1.png").arg(QLatin1String(states[state])),
                                [=] { return recordButton(blue, false, state); });
            store.registerImage(QStringLiteral("CR_video_red_%1.png").arg(QLatin1String(states[state])),
                                [=] { return recordButton(red, true, state); });
        }
        store.registerImage(QStringLiteral("CR_timer_background.png"), timerBackground);
        store.registerImage(QStringLiteral("sr_open_folder_nor.png"), [] { return folderButton(false); });
        store.registerImage(QStringLiteral("sr_open_folder_on.png"), [] { return folderButton(true); });
        store.registerImage(QStringLiteral("CR_setting_nor.png"), [] { return settingButton(false); });
        store.registerImage(QStringLiteral("CR_setting_on.png"), [] { return settingButton(true); });
    });
}
