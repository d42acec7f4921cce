#include "playerModel/MPlayerVideoRenderer.h"

#include <QtCore/QMetaObject>
#include <QtGui/QPainter>

void ZQMPlayerFrameStore::setFrame(const QImage &frame)
{
    QMutexLocker lock(&m_mutex);
    m_frame = frame;
    requestUpdateLocked();
}

void ZQMPlayerFrameStore::clearFrame()
{
    QMutexLocker lock(&m_mutex);
    m_frame = QImage();
    requestUpdateLocked();
}

QImage ZQMPlayerFrameStore::frame() const
{
    QMutexLocker lock(&m_mutex);
    return m_frame;
}

void ZQMPlayerFrameStore::setTextureFrame(const QRectF &rect)
{
    QMutexLocker lock(&m_mutex);
    m_textureFrame = rect;
    requestUpdateLocked();
}

QRectF ZQMPlayerFrameStore::textureFrame() const
{
    QMutexLocker lock(&m_mutex);
    return m_textureFrame;
}

void ZQMPlayerFrameStore::requestUpdate()
{
    QMutexLocker lock(&m_mutex);
    requestUpdateLocked();
}

void ZQMPlayerFrameStore::requestUpdateLocked()
{
    // One pending repaint at most: a frame that arrives before it ran replaces the older one. The
    // view cannot finish its destructor while the lock is held, and a repaint posted to it goes
    // with it.
    if (!m_view || m_updatePending.exchange(true))
        return;
    ZQMPlayerOpenGLView *view = m_view;
    QMetaObject::invokeMethod(view, [view] { view->update(); }, Qt::QueuedConnection);
}

ZQMPlayerOpenGLView::ZQMPlayerOpenGLView(QWidget *parent)
    : QWidget(parent), m_store(std::make_shared<ZQMPlayerFrameStore>())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    m_store->m_view = this;
}

ZQMPlayerOpenGLView::~ZQMPlayerOpenGLView()
{
    QMutexLocker lock(&m_store->m_mutex);
    m_store->m_view = nullptr;
}

void ZQMPlayerOpenGLView::paintEvent(QPaintEvent *)
{
    QImage frame;
    QRectF target;
    {
        QMutexLocker lock(&m_store->m_mutex);
        m_store->m_updatePending.store(false);
        frame = m_store->m_frame;
        target = m_store->m_textureFrame;
    }
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (frame.isNull() || target.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect whole(int(target.x()), int(target.y()), int(target.width()), int(target.height()));
    painter.drawImage(whole, frame);
}

MPlayerVideoRenderer::MPlayerVideoRenderer(ZQMPlayerOpenGLView *view, const QString &connectionName) : m_store(view ? view->store() : nullptr)
{
    KWFrameReceiver::Callbacks callbacks;
    callbacks.started = [this](int width, int height, int) {
        m_width.store(unsigned(width));
        m_height.store(unsigned(height));
        m_starting = false;
        if (m_store)
            m_store->setTextureFrame(QRectF(0, 0, width, height));
        m_rendering.store(true);
        if (MPlayerVideoRendererTarget *target = m_target.load())
            target->mplayerWillStart(this);
    };
    callbacks.frame = [this](const uint8_t *packed, int width, int height, uint32_t format) {
        if (m_store)
            m_store->setFrame(KWPacked422ToImage(packed, width, height, format));
        if (!m_starting) {
            m_starting = true;
            if (MPlayerVideoRendererTarget *target = m_target.load())
                target->mplayerDidStart(this);
        }
    };
    callbacks.stopped = [this] {
        if (m_store)
            m_store->clearFrame();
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
    if (m_store)
        m_store->setTextureFrame(textureFrame);
}

void MPlayerVideoRenderer::redraw()
{
    if (m_store)
        m_store->requestUpdate();
}

void MPlayerVideoRenderer::clearOpenGLContenxt()
{
    if (m_store)
        m_store->clearFrame();
}
