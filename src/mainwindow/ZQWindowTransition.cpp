#include "mainwindow/ZQWindowTransition.h"

#include "mainwindow/KWAnimation.h"
#include "platform/KWNotificationCenter.h"
#include "screenrecord/KWRecordFrame.h"
#include "Utilities/ZQAction.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QMargins>
#include <QtCore/QTimer>
#include <QtCore/QVariant>
#include <QtCore/QVariantAnimation>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtGui/QTransform>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

QRect ZQWindowTransitionFlipRect(const QRect &fromFrame, const QSize &toSize)
{
    QRect rect = fromFrame;
    if (toSize.width() > rect.width()) {
        const int grow = toSize.width() - rect.width();
        rect.setLeft(rect.left() - grow / 2);
        rect.setWidth(toSize.width());
    }
    if (toSize.height() > rect.height()) {
        const int grow = toSize.height() - rect.height();
        rect.setTop(rect.top() - grow / 2);
        rect.setHeight(toSize.height());
    }
    return rect;
}

QRect ZQWindowTransitionMaskFrame(const QRect &rect)
{
    const int dx = static_cast<int>(std::lround(rect.width() * 0.2));
    const int dy = static_cast<int>(std::lround(rect.height() * 0.2));
    return QRect(rect.x() - dx, rect.y() - dy, rect.width() + 2 * dx, rect.height() + 2 * dy);
}

QPoint ZQWindowTransitionArrivingOrigin(const QRect &fromFrame, const QSize &toSize)
{
    const double x = fromFrame.x() + fromFrame.width() / 2.0 - toSize.width() / 2.0;
    const double y = fromFrame.y() + fromFrame.height() / 2.0 - toSize.height() / 2.0;
    return QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

double ZQWindowTransitionAngle(double progress, bool forward)
{
    const double p = std::clamp(progress, 0.0, 1.0);
    const double angle = p < 0.5 ? p * 180.0 : p * 180.0 - 180.0;
    return forward ? angle : -angle;
}

// ---- The mask window ----

class ZQTransitionMaskWindow : public QWidget {
public:
    ZQTransitionMaskWindow(const QPixmap &from, const QPixmap &to, const QRect &frame,
                           const QPoint &fromOffset, const QPoint &toOffset,
                           ZQWindowTransition::Type type, bool translucent)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                              | Qt::BypassWindowManagerHint),
          m_from(from), m_to(to), m_fromOffset(fromOffset), m_toOffset(toOffset), m_type(type),
          m_translucent(translucent)
    {
        setObjectName(QStringLiteral("ZQWindowTransitionMaskWindow"));
        // Where a compositor runs, only the turning picture shows over the desktop. Uncomposited
        // X servers show translucent windows as black: there the window paints every pixel
        // itself on an opaque backdrop.
        if (m_translucent)
            setAttribute(Qt::WA_TranslucentBackground);
        else
            setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setGeometry(frame);

        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        m_animation->setDuration(KWScaledAnimationDuration(ZQWindowTransition::kEndStepMilliseconds));
        QObject::connect(m_animation, &QVariantAnimation::valueChanged, this,
                         [this](const QVariant &value) {
                             m_progress = value.toDouble();
                             update();
                         });
    }

    void start() { m_animation->start(); }
    ZQWindowTransition::Type type() const { return m_type; }
    double progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (m_translucent) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(rect(), Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else {
            painter.fillRect(rect(), QColor(28, 29, 33));
        }
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        if (m_type == ZQWindowTransition::Translate) {
            painter.setOpacity(1.0 - m_progress);
            painter.drawPixmap(m_fromOffset, m_from);
            painter.setOpacity(m_progress);
            painter.drawPixmap(m_toOffset, m_to);
            return;
        }
        const bool forward = m_type == ZQWindowTransition::FlipForward;
        const double angle = ZQWindowTransitionAngle(m_progress, forward);
        const QPixmap &picture = m_progress < 0.5 ? m_from : m_to;
        if (picture.isNull())
            return;
        const QSizeF size = picture.deviceIndependentSize();
        const QPointF centre = QRectF(rect()).center();
        // QTransform projects a turn about an axis from a fixed eye distance of 1024 pixels, far
        // too close for a whole window: the picture is turned at a smaller size and scaled back,
        // which puts the eye at kEyeDistance picture widths.
        constexpr double kEyeDistance = 2.5;
        constexpr double kQtEyeDistance = 1024.0;
        const double shrink = std::min(1.0, kQtEyeDistance / (kEyeDistance * std::max(1.0, size.width())));
        QTransform transform;
        transform.translate(centre.x(), centre.y());
        transform.scale(1.0 / shrink, 1.0 / shrink);
        transform.rotate(angle, Qt::YAxis);
        transform.scale(shrink, shrink);
        painter.setTransform(transform);
        const QRectF target(-size.width() / 2, -size.height() / 2, size.width(), size.height());
        painter.drawPixmap(target, picture, QRectF(picture.rect()));
        // The turned-away side darkens, so the turn reads as depth.
        const double shade = std::abs(std::sin(angle * M_PI / 180.0)) * 0.45;
        painter.fillRect(target, QColor(0, 0, 0, static_cast<int>(shade * 255)));
    }

private:
    QPixmap m_from;
    QPixmap m_to;
    QPoint m_fromOffset;
    QPoint m_toOffset;
    ZQWindowTransition::Type m_type;
    bool m_translucent;
    QVariantAnimation *m_animation = nullptr;
    double m_progress = 0.0;
};

// ---- The transition ----

struct ZQWindowTransition::Request {
    QPointer<QWidget> from;
    QPointer<QWidget> to;
    Type type = FlipForward;
    std::shared_ptr<ZQAction> endAction;
    QRect arrivingGeometry;   // the arriving window's client geometry (without its frame)
    bool movesArriving = false;
    bool maskClosed = false;
    bool endDone = false;
    bool waitingForActivation = false;
};

namespace {

// Where the platform does not report the activation of a shown window, the end action runs after
// this wait anyway.
constexpr int kActivationWaitMilliseconds = 250;

// Waits for the window's activation, or for the fallback wait, then calls done once. Owned by the
// transition, not by the window, so that a window closed and deleted meanwhile still ends the
// wait (the event filter goes with the window).
class ActivationWatch : public QObject {
public:
    ActivationWatch(QObject *owner, QWidget *window, std::function<void()> done)
        : QObject(owner), m_done(std::move(done))
    {
        window->installEventFilter(this);
        QTimer::singleShot(kActivationWaitMilliseconds, this, [this] { fire(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { fire(); });
        }
        return false;
    }

private:
    void fire()
    {
        if (!m_done)
            return;
        auto done = std::move(m_done);
        m_done = nullptr;
        deleteLater();
        done();
    }

    std::function<void()> m_done;
};

QPixmap grabWindow(QWidget *window)
{
    return window ? window->grab() : QPixmap();
}

// The window's frame margins (title bar and borders). A hidden window has lost its frame, so
// the margins seen while it was last shown are kept on it and used then; a window never shown
// takes those of the window it replaces, whose decoration is the same kind.
const char kFrameMarginsProperty[] = "zqFrameMargins";

QMargins frameMarginsOf(QWidget *window, const QMargins &fallback)
{
    if (!window)
        return fallback;
    if (window->isVisible()) {
        const QRect frame = window->frameGeometry();
        const QRect client = window->geometry();
        const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                               frame.right() - client.right(), frame.bottom() - client.bottom());
        window->setProperty(kFrameMarginsProperty, QVariant::fromValue(margins));
        return margins;
    }
    const QVariant kept = window->property(kFrameMarginsProperty);
    return kept.canConvert<QMargins>() ? kept.value<QMargins>() : fallback;
}

} // namespace

ZQWindowTransition &ZQWindowTransition::transition()
{
    static QPointer<ZQWindowTransition> shared;
    if (!shared)
        shared = new ZQWindowTransition(QCoreApplication::instance());
    return *shared;
}

ZQWindowTransition::ZQWindowTransition(QObject *parent) : QObject(parent)
{
    if (auto *screen = QGuiApplication::primaryScreen())
        m_screenScaleFactor = screen->devicePixelRatio();
}

ZQWindowTransition::~ZQWindowTransition()
{
    // Destroyed with the application object: widgets can no longer be deleted safely then, and a
    // mask window still open at that point goes with the process.
    if (m_maskWindow && QCoreApplication::instance() && !QCoreApplication::closingDown())
        delete m_maskWindow.data();
}

void ZQWindowTransition::flipWindowToIsForwardEndAction(QWidget *from, QWidget *to, bool forward,
                                                        std::shared_ptr<ZQAction> endAction)
{
    enqueue(from, to, forward ? FlipForward : FlipBackward, std::move(endAction));
}

void ZQWindowTransition::flipWindowToIsForward(QWidget *from, QWidget *to, bool forward)
{
    enqueue(from, to, forward ? FlipForward : FlipBackward, nullptr);
}

void ZQWindowTransition::transilateWindowTo(QWidget *from, QWidget *to)
{
    enqueue(from, to, Translate, nullptr);
}

bool ZQWindowTransition::compositorRuns()
{
    if (s_compositedForTesting)
        return *s_compositedForTesting;
    return QGuiApplication::platformName() == QLatin1String("wayland") || KWRecordFrame::compositorActive();
}

void ZQWindowTransition::setCompositedForTesting(std::optional<bool> composited)
{
    s_compositedForTesting = composited;
}

QWidget *ZQWindowTransition::maskWindow() const
{
    return m_maskWindow.data();
}

int ZQWindowTransition::currentFactor() const
{
    if (!m_current)
        return 0;
    switch (m_current->type) {
    case FlipForward:
        return 1;
    case FlipBackward:
        return -1;
    case Translate:
        return 0;
    }
    return 0;
}

void ZQWindowTransition::enqueue(QWidget *from, QWidget *to, Type type,
                                 std::shared_ptr<ZQAction> endAction)
{
    auto request = std::make_unique<Request>();
    request->from = from;
    request->to = to;
    request->type = type;
    request->endAction = std::move(endAction);
    m_queue.push_back(std::move(request));
    if (!m_current)
        startNext();
}

void ZQWindowTransition::startNext()
{
    if (m_current || m_queue.empty())
        return;
    m_current = std::move(m_queue.front());
    m_queue.pop_front();
    Request &request = *m_current;
    QWidget *from = request.from;
    QWidget *to = request.to;

    if (!to) {
        // Nothing to arrive: the departing window stays, the end action still runs.
        request.maskClosed = true;
        animationDidEnd();
        return;
    }

    if (from && from->screen())
        m_screenScaleFactor = from->screen()->devicePixelRatio();
    else if (auto *screen = QGuiApplication::primaryScreen())
        m_screenScaleFactor = screen->devicePixelRatio();

    // Both pictures are taken before anything moves. QWidget::grab renders at the widget's
    // device pixel ratio, so the pictures carry the screen's scale.
    const QPixmap fromPicture = grabWindow(from);
    const QPixmap toPicture = grabWindow(to);
    const QMargins fromMargins = frameMarginsOf(from, QMargins());
    const QMargins toMargins = frameMarginsOf(to, fromMargins);
    const QRect fromFrame = from ? from->frameGeometry() : to->geometry().marginsAdded(toMargins);
    const QSize toSize = to->size().grownBy(toMargins);

    QRect playRect;
    QPoint fromOffset;
    QPoint toOffset;
    if (request.type == Translate) {
        playRect = fromFrame.united(to->frameGeometry());
        request.movesArriving = false;
    } else {
        playRect = ZQWindowTransitionFlipRect(fromFrame, toSize);
        // Placed by its client geometry: a hidden window's frame position would be taken for
        // its client position by some window managers, and the window would come back lower by
        // its title bar each time.
        const QPoint frameOrigin = ZQWindowTransitionArrivingOrigin(fromFrame, toSize);
        request.arrivingGeometry = QRect(frameOrigin + QPoint(toMargins.left(), toMargins.top()), to->size());
        request.movesArriving = true;
    }
    const QRect maskFrame = ZQWindowTransitionMaskFrame(playRect);
    fromOffset = fromFrame.topLeft() - maskFrame.topLeft();
    toOffset = to->geometry().topLeft() - QPoint(toMargins.left(), toMargins.top()) - maskFrame.topLeft();

    auto *mask = new ZQTransitionMaskWindow(fromPicture, toPicture, maskFrame, fromOffset, toOffset,
                                            request.type, compositorRuns());
    m_maskWindow = mask;
    mask->show();
    mask->raise();
    mask->start();

    // At once: the departing window goes.
    if (from && from != to)
        from->hide();
    KWNotificationCenter::defaultCenter().post(kZQWindowTransilationAnimationWillStart);

    const int endStep = KWScaledAnimationDuration(kEndStepMilliseconds);
    const int closeStep = KWScaledAnimationDuration(kCloseStepMilliseconds);
    const int closeDelay = std::max(0, closeStep - endStep);
    Request *started = m_current.get();
    QTimer::singleShot(endStep, this, [this, started, closeDelay] {
        if (m_current.get() != started)
            return;
        animationDidEnd();
        // The mask closes 20 ms (scaled) after the end step; chained so the order holds at any
        // time scale.
        QTimer::singleShot(closeDelay, this, [this, started] {
            if (m_current.get() == started)
                closeMaskWindow();
        });
    });
}

void ZQWindowTransition::animationDidEnd()
{
    Request &request = *m_current;
    QWidget *to = request.to;
    if (!to) {
        arrivalSettled();
        return;
    }
    if (request.movesArriving) {
        to->setGeometry(request.arrivingGeometry);
        // A window placed by the window manager and since moved only by the user (dragged) keeps
        // an automatic position in Qt: shown again, it carries no position of its own, and the
        // window manager places it anew (where it was first shown) instead of where the flip
        // ends. The native window is given the place itself.
        if (QWindow *handle = to->windowHandle())
            handle->setGeometry(request.arrivingGeometry);
    }
    to->show();
    to->raise();
    to->activateWindow();
    if (to->isActiveWindow()) {
        arrivalSettled();
        return;
    }
    // The end action waits until the window manager has made the arriving window active (or the
    // platform let the wait pass without telling).
    request.waitingForActivation = true;
    Request *current = m_current.get();
    new ActivationWatch(this, to, [this, current] {
        if (m_current.get() == current && m_current->waitingForActivation) {
            m_current->waitingForActivation = false;
            arrivalSettled();
        }
    });
}

void ZQWindowTransition::arrivalSettled()
{
    Request &request = *m_current;
    KWNotificationCenter::defaultCenter().post(kZQWindowTransilationAnimationDidEnded);
    // Held until now, run once, then let go.
    auto action = std::move(request.endAction);
    request.endAction.reset();
    Request *current = m_current.get();
    if (action)
        action->exe();
    if (m_current.get() != current)
        return;
    m_current->endDone = true;
    finishIfDone();
}

void ZQWindowTransition::closeMaskWindow()
{
    if (m_maskWindow) {
        m_maskWindow->hide();
        m_maskWindow->deleteLater();
        m_maskWindow = nullptr;
    }
    m_current->maskClosed = true;
    finishIfDone();
}

void ZQWindowTransition::finishIfDone()
{
    if (!m_current || !m_current->maskClosed || !m_current->endDone)
        return;
    m_current.reset();
    startNext();
}
