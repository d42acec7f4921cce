#include "playerModel/MPlayerVideoRenderer.h"

#include <QtCore/QMetaObject>
#include <QtGui/QPainter>

ZQMPlayerOpenGLView::ZQMPlayerOpenGLView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void ZQMPlayerOpenGLView::setFrame(const QImage &frame)
{
    {
        QMutexLocker lock(&m_mutex);
        m_frame = frame;
    }
    requestUpdate();
}

void ZQMPlayerOpenGLView::clearFrame()
{
    {
        QMutexLocker lock(&m_mutex);
        m_frame = QImage();
    }
    requestUpdate();
}

QImage ZQMPlayerOpenGLView::frame() const
{
    QMutexLocker lock(&m_mutex);
    return m_frame;
}

void ZQMPlayerOpenGLView::setTextureFrame(const QRectF &rect)
{
    {
        QMutexLocker lock(&m_mutex);
        m_textureFrame = rect;
    }
    requestUpdate();
}

QRectF ZQMPlayerOpenGLView::textureFrame() const
{
    QMutexLocker lock(&m_mutex);
    return m_textureFrame;
}

void ZQMPlayerOpenGLView::requestUpdate()
{
    // One pending repaint at most: a frame that arrives before it ran replaces the older one.
    if (m_updatePending.exchange(true))
        return;
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

void ZQMPlayerOpenGLView::paintEvent(QPaintEvent *)
{
    m_updatePending.store(false);
    QImage frame;
    QRectF target;
    {
        QMutexLocker lock(&m_mutex);
        frame = m_frame;
        target = m_textureFrame;
    }
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (frame.isNull() || target.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect whole(int(target.x()), int(target.y()), int(target.width()), int(target.height()));
    painter.drawImage(whole, frame);
}

MPlayerVideoRenderer::MPlayerVideoRenderer(ZQMPlayerOpenGLView *view, const QString &connectionName) : m_view(view)
{
    KWFrameReceiver::Callbacks callbacks;
    callbacks.started = [this](int width, int height, int) {
        m_width.store(unsigned(width));
        m_height.store(unsigned(height));
        m_starting = false;
        if (m_view)
            m_view->setTextureFrame(QRectF(0, 0, width, height));
        m_rendering.store(true);
        if (MPlayerVideoRendererTarget *target = m_target.load())
            target->mplayerWillStart(this);
    };
    callbacks.frame = [this](const uint8_t *packed, int width, int height, uint32_t format) {
        if (m_view)
            m_view->setFrame(KWPacked422ToImage(packed, width, height, format));
        if (!m_starting) {
            m_starting = true;
            if (MPlayerVideoRendererTarget *target = m_target.load())
                target->mplayerDidStart(this);
        }
    };
    callbacks.stopped = [this] {
        if (m_view)
            m_view->clearFrame();
        m_rendering.store(false);
        if (MPlayerVideoRendererTarget *target = m_target.load())
            target->mplayerDidEnded(this);
    };
    m_receiver = std::make_unique<KWFrameReceiver>(connectionName, std::move(callbacks));
}

MPlayerVideoRenderer::~MPlayerVideoRenderer()
{
    m_target.store(nullptr);
    m_receiver.reset();   // ends the thread before the callbacks' captures go
}

void MPlayerVideoRenderer::boundsDidChangeTo(const QRectF &textureFrame, const QRectF &displayFrame)
{
    m_displayFrame = displayFrame;
    if (m_view)
        m_view->setTextureFrame(textureFrame);
}

void MPlayerVideoRenderer::redraw()
{
    if (m_view)
        m_view->update();
}

void MPlayerVideoRenderer::clearOpenGLContenxt()
{
    if (m_view)
        m_view->clearFrame();
}
