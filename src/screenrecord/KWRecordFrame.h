#pragma once
// The veil over the screen while a region is recorded: a frameless window over the whole main
// screen that darkens everything outside the region and lets every mouse event through
// (Qt::WindowTransparentForInput). The window is masked so that the region itself has no
// window at all. Without a compositing manager a translucent window shows black, so the veil
// then is only a thin frame just outside the region.

#include <QtCore/QRect>
#include <QtWidgets/QWidget>

class _KWFrameViewExt : public QWidget {
    Q_OBJECT
public:
    explicit _KWFrameViewExt(QWidget *parent = nullptr);
    QRect clearFrame() const { return m_clearFrame; }
    void setClearFrame(const QRect &frame);
    void setTranslucent(bool translucent);
    bool isTranslucent() const { return m_translucent; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect m_clearFrame;
    bool m_translucent = true;
};

class KWRecordFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrameWidth = 3;

    // region: the recorded rectangle in the screen's logical pixels, top-left origin;
    // screenGeometry: the screen it lies on.
    KWRecordFrame(const QRect &region, const QRect &screenGeometry);

    void displayFrame();
    // Hides the veil; the window stays until its owner lets it go.
    void destroyFrame();

    QRect region() const { return m_region; }
    bool isTranslucent() const;
    _KWFrameViewExt *frameView() const { return m_view; }

    // True when a compositing manager runs on the X display of this application; false off X11.
    static bool compositorActive();

private:
    void applyMask();

    QRect m_region;   // in the window's coordinates
    _KWFrameViewExt *m_view = nullptr;
};
