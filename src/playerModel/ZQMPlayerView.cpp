/*
 * Paints the black backdrop of the preview and, in full screen, runs a control bar that lives only
 * while the mouse is in use. A mouse move builds the bar and a repeating timer, later moves top up
 * a countdown, and the timer's ticks fade the bar and then destroy it. Keys and slider changes go
 * out through the delegate, which is also told when the bar comes and goes so it can resize the
 * picture. Two free functions work out the picture's display size and its centred rectangle.
 */
#include "playerModel/ZQMPlayerView.h"

#include "CustomerTable/ZQSlider.h"
#include "mainwindow/KWAnimation.h"

#include <QtCore/QPropertyAnimation>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QKeyEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>

// The larger ratio decides which side fills. For 1024 x 576 in 1920 x 1200, rw is 0.533 and rh
// 0.48, so the width fills, the height becomes 1080 and y is 60. A zero bound gives a ratio of 1,
// which avoids dividing by zero.
QRectF KWFitPictureRect(double width, double height, const QSizeF &bounds)
{
    const double bw = bounds.width(), bh = bounds.height();
    double rw = bw != 0 ? width / bw : 1;
    double rh = bh != 0 ? height / bh : 1;
    if (rw == 0)
        rw = 1;
    if (rh == 0)
        rh = 1;
    if (rw > rh)
        return QRectF(0, (bh - height / rw) / 2, bw, height / rw);
    return QRectF((bw - width / rh) / 2, 0, width / rh, bh);
}

// The height is kept and only the width is stretched: 720 x 576 at 16:9 gives 1024 x 576. An
// aspect of (-1, -1) means none is set.
QSizeF KWDisplaySize(double frameWidth, double frameHeight, const QSizeF &aspect)
{
    if (aspect.width() < 0 || aspect.height() <= 0)
        return QSizeF(frameWidth, frameHeight);
    return QSizeF(frameHeight * aspect.width() / aspect.height(), frameHeight);
}

ZQMPlayerControlBar::ZQMPlayerControlBar(QWidget *parent) : QWidget(parent), m_durationSlider(new ZQSlider(this))
{
    m_durationSlider->setFillColor(Qt::yellow);
    m_durationSlider->setMinValue(0);
}

void ZQMPlayerControlBar::setAlpha(double alpha)
{
    m_alpha = alpha;
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
    // This is also what first shows a new bar, as nothing else calls show() on it.
    setVisible(alpha > 0.001);
    update();
}

void ZQMPlayerControlBar::animateAlphaTo(double alpha)
{
    auto *animation = new QVariantAnimation(this);
    // Starting from the current alpha lets a fade that is turned round midway go on without a
    // jump.
    animation->setStartValue(m_alpha);
    animation->setEndValue(alpha);
    animation->setDuration(KWScaledAnimationDuration(300));
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setAlpha(v.toDouble()); });
    connect(animation, &QVariantAnimation::finished, this, [this, alpha] { setAlpha(alpha); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ZQMPlayerControlBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 160));
}

void ZQMPlayerControlBar::resizeEvent(QResizeEvent *)
{
    layoutSlider();
}

void ZQMPlayerControlBar::layoutSlider()
{
    m_durationSlider->setGeometry(50, 0, std::max(0, width() - 100), kHeight);
}

ZQMPlayerView::ZQMPlayerView(QWidget *parent) : QWidget(parent)
{
    // Qt no longer clears the background with this attribute, so paintEvent must fill the whole
    // exposed area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves would arrive only while a button is held.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

ZQMPlayerView::~ZQMPlayerView()
{
    m_delegate = nullptr;
}

void ZQMPlayerView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
}

void ZQMPlayerView::resizeEvent(QResizeEvent *)
{
    if (m_controlBar)
        m_controlBar->setGeometry(0, height() - ZQMPlayerControlBar::kHeight, width(), ZQMPlayerControlBar::kHeight);
}

// With no bar the time is dropped; a new bar asks the delegate for the current time itself.
void ZQMPlayerView::playbackTimerStep(double seconds)
{
    if (m_controlBar)
        m_controlBar->durationSlider()->setValue(seconds);
}

void ZQMPlayerView::setCursorHidden(bool hidden)
{
    m_cursorHidden = hidden;
    if (hidden)
        setCursor(Qt::BlankCursor);
    else
        unsetCursor();
}

void ZQMPlayerView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_fullScreenMode)
        mouseMoved();
    QWidget::mouseMoveEvent(event);
}

void ZQMPlayerView::mouseMoved()
{
    if (m_timer) {
        if (m_controlBar && m_controlBar->alpha() < 0.1)
            m_controlBar->animateAlphaTo(1);
        setCursorHidden(false);
        m_timeMark = m_timeMark > kBarMarkMax ? kBarMarkMax : m_timeMark + 1;
        return;
    }
    m_timer = new QTimer(this);
    m_timer->setInterval(m_tickMs);
    connect(m_timer, &QTimer::timeout, this, &ZQMPlayerView::timerStep);
    m_timer->start();
    m_timeMark = kBarMarkMax;
    auto *bar = new ZQMPlayerControlBar(this);
    // The bar lies along the bottom of the picture (the view's coordinates run top down).
    bar->setGeometry(0, height() - ZQMPlayerControlBar::kHeight, width(), ZQMPlayerControlBar::kHeight);
    // Qt holds back the resize event of a hidden widget until it is shown, so the slider is placed
    // by hand here.
    bar->layoutSlider();
    connect(bar->durationSlider(), &ZQSlider::triggered, this, &ZQMPlayerView::onDurationValueChange);
    if (m_delegate) {
        bar->durationSlider()->setMaxValue(m_delegate->fullScreenModeRequestVideoDuration());
        m_timeRemember = m_delegate->fullScreenModeRequestVideoCurrentPlaybackTime();
        bar->durationSlider()->setValue(m_timeRemember);
    }
    // A bar is created with alpha 1, so without this the fade-in would run from 1 to 1.
    bar->setAlpha(0);
    m_controlBar = bar;
    if (m_delegate)
        m_delegate->fullScreenModeWillShowControlBar();
    bar->raise();
    bar->animateAlphaTo(1);
    setCursorHidden(false);
}

// From a mark of 6 with no further moves, the sixth tick reaches 0 and starts the fade, and the
// seventh reaches -1 and removes the bar.
void ZQMPlayerView::timerStep()
{
    m_timeMark -= 1;
    if (m_timeMark < 1 && m_controlBar)
        m_controlBar->animateAlphaTo(0);
    if (m_timeMark < 0) {
        dropBar();
        m_timeMark = 0;
        setCursorHidden(true);
    }
}

void ZQMPlayerView::dropBar()
{
    if (m_timer) {
        m_timer->stop();
        // Deletion is deferred because this can run inside the timer's own timeout signal.
        m_timer->deleteLater();
        // A null timer is what makes the next mouse move build a new bar.
        m_timer = nullptr;
    }
    if (m_delegate)
        m_delegate->fullScreenModeDidHiddenControlBar();
    if (m_controlBar) {
        m_controlBar->hide();
        m_controlBar->deleteLater();
        m_controlBar = nullptr;
    }
}

void ZQMPlayerView::exitFullScreenModeAndClean()
{
    dropBar();
    setCursorHidden(false);
}

void ZQMPlayerView::keyPressEvent(QKeyEvent *event)
{
    if (!m_delegate) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space:
        m_delegate->fullScreenModeRequestPauseOrContinue(this);
        break;
    case Qt::Key_Escape:
        onExitFullScreen();
        break;
    case Qt::Key_Left:
        m_delegate->fullScreenModeRequestLowerVolume(this);
        break;
    case Qt::Key_Right:
        m_delegate->fullScreenModeRequestLouderVolume(this);
        break;
    default:
        // The base class ignores unhandled keys, so they travel on to the parent widget.
        QWidget::keyPressEvent(event);
        break;
    }
}

void ZQMPlayerView::onVolumeValueChange(float value)
{
    if (m_delegate)
        m_delegate->fullScreenModeRequestSetVolumeTo(this, value);
}

// The slider runs from 0 to the duration, so its value is already a position in seconds.
void ZQMPlayerView::onDurationValueChange()
{
    if (m_delegate && m_controlBar)
        m_delegate->fullScreenModeRequestSeekToDuration(this, m_controlBar->durationSlider()->doubleValue());
}

void ZQMPlayerView::onExitFullScreen()
{
    // The delegate may call this cleanup again while leaving full screen; the second pass finds no
    // timer or bar left to remove.
    exitFullScreenModeAndClean();
    if (m_delegate)
        m_delegate->fullScreenModeRequestExite(this);
}

void ZQMPlayerView::onPauseAndPlayChange()
{
    if (m_delegate)
        m_delegate->fullScreenModeRequestPauseOrContinue(this);
}
