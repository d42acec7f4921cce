/*
 * Paints the spokes and drives them with a repeating timer whose timeout only asks for a repaint.
 * The dim window therefore moves in paintEvent, one step per painted frame, and rests once the
 * timer stops. Starting twice or stopping twice does no harm.
 */
#include "CustomerTable/KWProgressIndicator.h"

#include "mainwindow/KWAnimation.h"

#include <QtCore/QTimer>
#include <QtCore/QtMath>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kFrameMs = 1000.0 / 24.0;
constexpr double kInnerRadius = 6;
constexpr int kDimWindow = 5;
constexpr int kStartPositions = 11;
} // namespace

KWProgressIndicator::KWProgressIndicator(QWidget *parent)
    : QWidget(parent), m_updateTimer(new QTimer(this))
{
    connect(m_updateTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

KWProgressIndicator::~KWProgressIndicator() = default;

QSize KWProgressIndicator::sizeHint() const
{
    return {32, 32};
}

void KWProgressIndicator::startAnimation()
{
    if (m_updateTimer->isActive())
        return;
    const double ms = kFrameMs * KWAnimationTimeScale();
    // At scale 1 this is 1000 / 24 = 41.67, rounded to 42 ms. The floor of 1 matters because a
    // zero interval would fire on every pass of the event loop. The scale is read only here, so a
    // running spinner keeps its interval.
    m_updateTimer->start(std::max(1, static_cast<int>(std::lround(ms))));
}

void KWProgressIndicator::stopAnimation()
{
    m_updateTimer->stop();
    m_flag = kFirstDimSpoke;
    // No further timeout will come, so the reset window needs its own repaint.
    update();
}

bool KWProgressIndicator::isAnimating() const
{
    return m_updateTimer->isActive();
}

double KWProgressIndicator::spokeAlpha(int spoke, int flag)
{
    // With flag 3, spokes 3 to 7 get 0.3, 0.4, 0.5, 0.6 and 0.7; the last equals the undimmed
    // value.
    if (spoke >= flag && spoke < flag + kDimWindow)
        return 0.3 + 0.1 * (spoke - flag);
    return 0.7;
}

void KWProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawIndicator(painter, rect());
    // Only frames of a running animation step the window, so the first frame after a start is
    // always at spoke 3 even when the stopped spinner was repainted meanwhile.
    if (isAnimating())
        m_flag = (m_flag + 1) % kStartPositions;
}

void KWProgressIndicator::drawIndicator(QPainter &painter, const QRectF &rect)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(rect.width() / 2.0, rect.height() / 2.0);
    const double outer = width() - 18.0;
    for (int k = 0; k < kSpokeCount; ++k) {
        const double angle = qDegreesToRadians(spokeAngle(k));
        // Counter-clockwise on screen: y grows downwards here.
        const QPointF direction(std::cos(angle), -std::sin(angle));
        QColor color(Qt::white);
        color.setAlphaF(static_cast<float>(spokeAlpha(k, m_flag)));
        painter.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(centre + direction * kInnerRadius, centre + direction * outer);
    }
}
