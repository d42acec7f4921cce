#pragma once
// The screen region picker: a frameless, translucent tool window that stays on top and covers
// the primary screen, holding a KWWindowSelectView whose area starts as 800 x 600 points centred
// on the screen (lower limit 100 x 80). "Start Recording" tells the delegate and hides the
// window 0.1 s later; Escape hides it without a report. Wayland compositors may refuse the
// placement and the stay-on-top hint; X11 and Xvfb honour them.
// Without a compositing manager a translucent window shows black: the owner then hands in a grab
// of the screen taken before the picker is shown, and the picker paints it under the veil.

#include <QtCore/QRectF>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class KWAreaSelectWindow;
class KWWindowSelectView;

class KWAreaSelectWindowDelegate {
public:
    virtual ~KWAreaSelectWindowDelegate() = default;
    virtual void onAreaSelectDidFinished(KWAreaSelectWindow *window) = 0;
};

class KWAreaSelectWindow : public QWidget {
    Q_OBJECT
public:
    // Covers the primary screen's geometry.
    KWAreaSelectWindow();
    // Covers the given screen geometry (logical pixels) at a device pixel ratio.
    explicit KWAreaSelectWindow(const QRect &screenGeometry, qreal devicePixelRatio = 1.0);

    KWAreaSelectWindowDelegate *delegate() const { return m_delegate; }
    void setDelegate(KWAreaSelectWindowDelegate *delegate) { m_delegate = delegate; }

    // The selection in screen points with the origin at the screen's lower left.
    QRectF selectionArea() const;
    // The same rectangle as a screen grab needs it: top-left origin, device pixels, offset by
    // the screen's position.
    QRect selectionRectInDevicePixels() const;
    // The same conversion for any rectangle given in a screen's points, lower-left origin.
    static QRect devicePixelRect(const QRectF &area, const QRect &screenGeometry, qreal devicePixelRatio);

    KWWindowSelectView *selectView() const { return m_view; }

    // The picture of the screen painted under the veil; a null image leaves the window translucent.
    void setScreenBackdrop(const QImage &backdrop);
    QImage screenBackdrop() const { return m_backdrop; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onCropRectClicked();

    KWAreaSelectWindowDelegate *m_delegate = nullptr;
    KWWindowSelectView *m_view = nullptr;
    QRect m_screenGeometry;
    qreal m_devicePixelRatio = 1.0;
    QImage m_backdrop;
};
