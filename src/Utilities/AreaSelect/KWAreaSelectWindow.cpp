/*
 * Covers a screen with a frameless window on which the user places a rectangle, and converts that
 * rectangle to device pixels for a screen grab. The child view holds the area, and selectionArea()
 * asks it each time, so there is no second copy to keep in step. The view's button action leads to
 * onCropRectClicked(), which tells the delegate first and hides the window afterwards.
 */
#include "Utilities/AreaSelect/KWAreaSelectWindow.h"

#include "Utilities/AreaSelect/KWWindowSelectView.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>

#include <cmath>

namespace {
constexpr qreal kStartWidth = 800;
constexpr qreal kStartHeight = 600;
constexpr int kHideDelayMs = 100;

QRect primaryGeometry()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no primary screen, a 1024 x 768 area at ratio 1 is used, so construction still has a
    // valid geometry.
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

qreal primaryRatio()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}
} // namespace

KWAreaSelectWindow::KWAreaSelectWindow()
    : KWAreaSelectWindow(primaryGeometry(), primaryRatio())
{
}

KWAreaSelectWindow::KWAreaSelectWindow(const QRect &screenGeometry, qreal devicePixelRatio)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_screenGeometry(screenGeometry)
    , m_devicePixelRatio(devicePixelRatio)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Lets the window take keyboard focus, which keyPressEvent() needs to see Escape.
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(screenGeometry);
    m_view = new KWWindowSelectView(screenGeometry.size(), this);
    m_view->setGeometry(QRect(QPoint(0, 0), screenGeometry.size()));
    m_view->setLowerLimitSize(QSizeF(100, 80));
    // Centres the starting area: on a 1920 x 1080 screen it is (560, 240, 800, 600).
    m_view->setSelectionArea(QRectF((screenGeometry.width() - kStartWidth) / 2,
                                    (screenGeometry.height() - kStartHeight) / 2, kStartWidth, kStartHeight));
    m_view->setAction([this](QPushButton *) { onCropRectClicked(); });
    m_view->refresh();
}

QRectF KWAreaSelectWindow::selectionArea() const
{
    return m_view ? m_view->selectionArea() : QRectF();
}

QRect KWAreaSelectWindow::selectionRectInDevicePixels() const
{
    return devicePixelRect(selectionArea(), m_screenGeometry, m_devicePixelRatio);
}

// Flips the y axis, adds the screen's offset and then scales everything, the offset included. Area
// (100, 50, 800, 600) on a 1920 x 1080 screen at the origin has its top at 1080 - 650 = 430, so
// ratio 2 gives (200, 860, 1600, 1200).
QRect KWAreaSelectWindow::devicePixelRect(const QRectF &area, const QRect &screenGeometry, qreal devicePixelRatio)
{
    const qreal top = screenGeometry.height() - (area.y() + area.height());
    const QRectF logical(screenGeometry.x() + area.x(), screenGeometry.y() + top, area.width(), area.height());
    const qreal r = devicePixelRatio;
    return QRect(qRound(logical.x() * r), qRound(logical.y() * r), qRound(logical.width() * r),
                 qRound(logical.height() * r));
}

void KWAreaSelectWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        hide();
}

void KWAreaSelectWindow::onCropRectClicked()
{
    // The delegate is called while the window is still up and can read the selection from the
    // pointer it receives.
    if (m_delegate)
        m_delegate->onAreaSelectDidFinished(this);
    // The timer is bound to this window, so the pending hide is dropped if the window is destroyed
    // within the delay.
    QTimer::singleShot(kHideDelayMs, this, [this] { hide(); });
}

void KWAreaSelectWindow::setScreenBackdrop(const QImage &backdrop)
{
    m_backdrop = backdrop;
    update();
}

void KWAreaSelectWindow::paintEvent(QPaintEvent *)
{
    // Nearly transparent, so the screen shows through and the window still takes the mouse.
    QPainter painter(this);
    // Source mode replaces the pixels, alpha included, instead of blending, so without a backdrop
    // the fill leaves exactly the veil's 5 percent alpha.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (!m_backdrop.isNull()) {
        // No compositor: the screen as it was before the picker opened stands in for it.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Drawing into rect() scales the picture to the window's logical size, so a grab in device
        // pixels fits as well.
        painter.drawImage(rect(), m_backdrop);
        // Back to blending, because in Source mode the veil would wipe out the picture just drawn.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    painter.fillRect(rect(), QColor::fromRgbF(0.1, 0.1, 0.1, 0.05));
}
