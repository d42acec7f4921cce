/*
 * Puts a click-through window over the screen that marks the region being recorded. The
 * constructor turns the region into window coordinates, hands it to the child view that paints,
 * and cuts the window's mask to fit. Whether the veil or the thin frame is used is asked once,
 * there, and steers both painting and mask, so the two agree.
 */
#include "screenrecord/KWRecordFrame.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>

_KWFrameViewExt::_KWFrameViewExt(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void _KWFrameViewExt::setClearFrame(const QRect &frame)
{
    m_clearFrame = frame;
    update();
}

// Only repaints: the mask of the KWRecordFrame around it is not cut anew.
void _KWFrameViewExt::setTranslucent(bool translucent)
{
    m_translucent = translucent;
    update();
}

void _KWFrameViewExt::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    if (m_translucent) {
        // Everything but the region, darkened.
        QPainterPath path;
        // With the odd-even rule the region lies inside both rectangles and so stays unpainted.
        path.setFillRule(Qt::OddEvenFill);
        path.addRect(QRectF(rect()));
        path.addRect(QRectF(m_clearFrame));
        painter.fillPath(path, QColor::fromRgbF(0.1, 0.1, 0.1, 0.3));
    } else {
        // Only a thin frame just outside the region.
        const int w = KWRecordFrame::kFrameWidth;
        QPainterPath ring;
        ring.setFillRule(Qt::OddEvenFill);
        // A region of 200 x 150 at (100, 100) gets an outer rectangle of 206 x 156 at (97, 97), so
        // the frame lies wholly outside the recorded pixels.
        ring.addRect(QRectF(m_clearFrame.adjusted(-w, -w, w, w)));
        ring.addRect(QRectF(m_clearFrame));
        painter.fillPath(ring, QColor(0, 200, 0));
    }
}

// The region is shifted by the screen's origin, as the window starts there: (1500, 100) on a
// screen at (1440, 0) becomes (60, 100).
KWRecordFrame::KWRecordFrame(const QRect &region, const QRect &screenGeometry)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
                           | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint)
    , m_region(region.translated(-screenGeometry.topLeft()))
{
    setObjectName(QStringLiteral("KWRecordFrame"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(screenGeometry);
    m_view = new _KWFrameViewExt(this);
    m_view->setGeometry(QRect(QPoint(0, 0), screenGeometry.size()));
    m_view->setClearFrame(m_region);
    m_view->setTranslucent(compositorActive());
    applyMask();
}

bool KWRecordFrame::isTranslucent() const
{
    return m_view->isTranslucent();
}

void KWRecordFrame::applyMask()
{
    // The region has no window, so the region is grabbed as it is and clicks on it reach the
    // windows below even where input transparency is not honoured.
    const QRegion all(rect());
    if (m_view->isTranslucent()) {
        setMask(all.subtracted(QRegion(m_region)));
    } else {
        const int w = kFrameWidth;
        // The same ring as in paintEvent(). Both take kFrameWidth, so nothing painted is cut off
        // and no unpainted edge shows black.
        setMask(QRegion(m_region.adjusted(-w, -w, w, w)).subtracted(QRegion(m_region)));
    }
}

void KWRecordFrame::displayFrame()
{
    show();
    raise();
}

void KWRecordFrame::destroyFrame()
{
    hide();
}
