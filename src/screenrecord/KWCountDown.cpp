/*
 * Shows a number in a small window, lowers it on every timer tick and runs an action at the end.
 * countDown() creates the window, the caller may set a number and an action, and
 * displayCountdown() starts the timer. The number itself lives in the KWBGView child, which
 * repaints on each change. Once fired, the window closes and deletes itself, so pointers to it
 * must not be used after the action has run.
 */
#include "screenrecord/KWCountDown.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtGui/QScreen>

KWBGView::KWBGView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void KWBGView::setNumber(int number)
{
    m_number = number;
    update();
}

void KWBGView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Source mode replaces the pixels; blending a transparent colour over them would leave the old
    // number standing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.6));
    painter.drawRoundedRect(QRectF(rect()), 20, 20);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(80);
    painter.setFont(font);
    painter.setPen(Qt::red);
    painter.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
}

KWCountDown *KWCountDown::countDown()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen a 1024 x 768 one is assumed, which puts the window at (362, 284).
    return new KWCountDown(screen ? screen->geometry() : QRect(0, 0, 1024, 768));
}

QRect KWCountDown::frameOnScreen(const QRect &screenGeometry)
{
    // The screen's own origin is added, so a 1920 x 1080 screen at (1440, 0) gives (2250, 440).
    return QRect(screenGeometry.x() + (screenGeometry.width() - kSize.width()) / 2,
                 screenGeometry.y() + (screenGeometry.height() - kSize.height()) / 2, kSize.width(), kSize.height());
}

KWCountDown::KWCountDown(const QRect &screenGeometry)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("KWCountDown"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setGeometry(frameOnScreen(screenGeometry));
    // Without a compositing manager the clear corners would show black: the window has none.
    QPainterPath rounded;
    // The radius must match the one KWBGView paints with, or the mask would cut into the square or
    // leave clear corners.
    rounded.addRoundedRect(QRectF(QPoint(0, 0), kSize), 20, 20);
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    m_reserve = new KWBGView(this);
    m_reserve->setGeometry(QRect(QPoint(0, 0), kSize));
    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &KWCountDown::countDownCallback);
}

void KWCountDown::setCountDownNumber(int number)
{
    m_reserve->setNumber(number);
}

int KWCountDown::number() const
{
    return m_reserve->number();
}

void KWCountDown::displayCountdown()
{
    show();
    raise();
    m_timer->start();
}

// From 3 the ticks show 2, then 1, and the third fires, about three seconds after the start. A
// number of 0 or 1 fires on the first tick.
void KWCountDown::countDownCallback()
{
    if (m_fired)
        return;
    if (number() < 2) {
        // Set, and the timer stopped, before the action runs: an action that spins an event loop
        // or calls back in here cannot fire twice.
        m_fired = true;
        m_reserve->setNumber(0);
        m_timer->stop();
        if (m_action)
            m_action();
        setWindowOpacity(0);
        close();   // deletes the window
        return;
    }
    m_reserve->setNumber(number() - 1);
}
