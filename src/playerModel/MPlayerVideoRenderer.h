#pragma once
// The main preview's frame receiver: serves the frame transport under one name and draws every
// frame into its view, the newest one only (frames never queue). The view paints the image into
// the picture rectangle (textureFrame) on black.

#include "platform/KWFrameReceiver.h"

#include <QtCore/QMutex>
#include <QtCore/QRectF>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <atomic>
#include <memory>

class ZQMPlayerOpenGLView;

// What the view draws: the newest frame and the picture rectangle. The renderer's thread writes
// it while the view may already be gone with its window, so both hold it and the view detaches
// itself from it when it is destroyed; after that, frames are kept but nothing is repainted.
class ZQMPlayerFrameStore {
public:
    // Any thread. An update of the view is requested unless one is pending.
    void setFrame(const QImage &frame);
    void clearFrame();
    QImage frame() const;
    void setTextureFrame(const QRectF &rect);
    QRectF textureFrame() const;
    // Any thread: a repaint of the view, if it still exists.
    void requestUpdate();

private:
    friend class ZQMPlayerOpenGLView;
    void requestUpdateLocked();

    mutable QMutex m_mutex;
    QImage m_frame;
    QRectF m_textureFrame;
    ZQMPlayerOpenGLView *m_view = nullptr;   // guarded by m_mutex
    std::atomic<bool> m_updatePending{false};
};

// The widget the picture is drawn in (the renderer's "OpenGL view"; no OpenGL is involved).
class ZQMPlayerOpenGLView : public QWidget {
    Q_OBJECT
public:
    explicit ZQMPlayerOpenGLView(QWidget *parent = nullptr);
    ~ZQMPlayerOpenGLView() override;

    // Any thread. The image owns its pixels; an update is requested unless one is pending.
    void setFrame(const QImage &frame) { m_store->setFrame(frame); }
    void clearFrame() { m_store->clearFrame(); }
    QImage frame() const { return m_store->frame(); }
    // Where the picture goes inside the view.
    void setTextureFrame(const QRectF &rect) { m_store->setTextureFrame(rect); }
    QRectF textureFrame() const { return m_store->textureFrame(); }
    const std::shared_ptr<ZQMPlayerFrameStore> &store() const { return m_store; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<ZQMPlayerFrameStore> m_store;
};

class MPlayerVideoRenderer;

// The client's side: each call is made on the renderer's thread.
class MPlayerVideoRendererTarget {
public:
    virtual ~MPlayerVideoRendererTarget() = default;
    virtual void mplayerWillStart(MPlayerVideoRenderer *) {}
    virtual void mplayerDidStart(MPlayerVideoRenderer *) {}
    virtual void mplayerDidEnded(MPlayerVideoRenderer *) {}
};

class MPlayerVideoRenderer {
public:
    MPlayerVideoRenderer(ZQMPlayerOpenGLView *view, const QString &connectionName);
    ~MPlayerVideoRenderer();

    void setTarget(MPlayerVideoRendererTarget *target) { m_target.store(target); }
    void setPixFormat(uint32_t format) { m_receiver->setPixelFormat(format); }
    uint32_t pixFormat() const { return m_receiver->pixelFormat(); }
    bool isListening() const { return m_receiver->isListening(); }
    // During a callback: the player process the report comes from (-1 when unknown), so a
    // client can drop the reports of a player it no longer runs.
    int64_t reportingPeer() const { return m_receiver->peerPid(); }

    unsigned imageWidth() const { return m_width.load(); }
    unsigned imageHeight() const { return m_height.load(); }
    bool isRendering() const { return m_rendering.load(); }
    // Main thread: the picture rectangle and the view's bounds.
    void boundsDidChangeTo(const QRectF &textureFrame, const QRectF &displayFrame);
    QRectF curTextureFrame() const { return m_store ? m_store->textureFrame() : QRectF(); }
    QRectF curDisplayFrame() const { return m_displayFrame; }
    void redraw();
    void clearOpenGLContenxt();

private:
    std::shared_ptr<ZQMPlayerFrameStore> m_store;   // the view's, or null without a view
    std::atomic<MPlayerVideoRendererTarget *> m_target{nullptr};
    std::atomic<unsigned> m_width{0};
    std::atomic<unsigned> m_height{0};
    std::atomic<bool> m_rendering{false};
    bool m_starting = false;   // receiver thread only
    QRectF m_displayFrame;
    std::unique_ptr<KWFrameReceiver> m_receiver;
};
