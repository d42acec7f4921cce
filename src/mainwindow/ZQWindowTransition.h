#pragma once
// The flip between the main window and a tool window. Both windows are grabbed, the departing
// one is hidden at once, and a frameless window above them (the mask window) turns the first
// picture into the second about the vertical axis. 0.69 s after the start the arriving window is
// shown centred where the departing one was, made active, and the end action runs; at 0.71 s the
// mask window closes. Both delays follow the animation time scale (KWAnimation.h).
//
// One flip runs at a time: a flip asked while another runs waits in a queue and starts when the
// running one has ended, with its own end action; no end action is dropped. The windows of a
// queued flip are grabbed when it starts, not when it was asked.
//
// Window managers that do not let a program place its windows (Wayland) leave the arriving window
// and the mask window where they put them; the animation still plays.

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>

#include <deque>
#include <memory>
#include <optional>

class QWidget;
class ZQAction;
class ZQTransitionMaskWindow;

// Posted (object empty) when the departing window has been hidden.
inline const QString kZQWindowTransilationAnimationWillStart =
    QStringLiteral("ZQWindowTransilationAnimationWillStart");
// Posted (object empty) when the arriving window has been shown, right before the end action.
inline const QString kZQWindowTransilationAnimationDidEnded =
    QStringLiteral("ZQWindowTransilationAnimationDidEnded");

// ---- Geometry (top-left coordinates, frames including the window decoration) ----
// The rectangle the flip plays over: the departing frame, widened and heightened equally on both
// sides to the arriving window's size where that is larger.
QRect ZQWindowTransitionFlipRect(const QRect &fromFrame, const QSize &toSize);
// The mask window's frame: the rectangle grown by 20 % of its width left and right and 20 % of its
// height above and below (1.4 times the rectangle, same centre).
QRect ZQWindowTransitionMaskFrame(const QRect &rect);
// Where the arriving window's frame goes: its centre on the departing window's centre.
QPoint ZQWindowTransitionArrivingOrigin(const QRect &fromFrame, const QSize &toSize);
// The picture's turn in degrees about the vertical axis at a point of the animation (0..1):
// 0 to 90 for the departing picture over the first half, -90 to 0 for the arriving one over the
// second; a backward flip turns the other way (the sign flips).
double ZQWindowTransitionAngle(double progress, bool forward);

class ZQWindowTransition : public QObject {
public:
    // The kinds of animation the mask window plays.
    enum Type { FlipForward = 0, FlipBackward = 1, Translate = 2 };

    // Durations before the time scale, in milliseconds.
    static constexpr int kEndStepMilliseconds = 690;
    static constexpr int kCloseStepMilliseconds = 710;

    // The shared transition, made on first use (a QApplication must exist) and living as long as
    // the application object.
    static ZQWindowTransition &transition();

    // Flips from one window to the other; the end action (may be null) runs after the arriving
    // window has been shown. Queued behind a running flip.
    void flipWindowToIsForwardEndAction(QWidget *from, QWidget *to, bool forward,
                                        std::shared_ptr<ZQAction> endAction);
    void flipWindowToIsForward(QWidget *from, QWidget *to, bool forward);
    // Cross-fades from one window to the other over the union of their frames; the arriving
    // window keeps its own position.
    void transilateWindowTo(QWidget *from, QWidget *to);

    // True from the start of a flip until its mask window has closed and its end action has run.
    bool isRunning() const { return m_current != nullptr; }
    // Flips waiting behind the running one.
    int queuedCount() const { return static_cast<int>(m_queue.size()); }
    // The mask window of the running flip, or null.
    QWidget *maskWindow() const;
    // The "factor" of the running flip: 1 forward, -1 backward, 0 for a translation or when idle.
    int currentFactor() const;
    // The screen's device pixel ratio, at which the windows are grabbed and drawn.
    double screenScaleFactor() const { return m_screenScaleFactor; }
    // Whether a compositor runs (Wayland, or an X11 compositing manager): the mask window is then
    // transparent around the turning picture; otherwise it paints a dark backdrop.
    static bool compositorRuns();
    // Tests: the answer of compositorRuns() (nullopt: ask the desktop).
    static void setCompositedForTesting(std::optional<bool> composited);

    ~ZQWindowTransition() override;

private:
    struct Request;
    explicit ZQWindowTransition(QObject *parent);
    void enqueue(QWidget *from, QWidget *to, Type type, std::shared_ptr<ZQAction> endAction);
    void startNext();
    void animationDidEnd();
    void arrivalSettled();
    void closeMaskWindow();
    void finishIfDone();

    std::deque<std::unique_ptr<Request>> m_queue;
    std::unique_ptr<Request> m_current;
    QPointer<ZQTransitionMaskWindow> m_maskWindow;
    double m_screenScaleFactor = 1.0;
    static inline std::optional<bool> s_compositedForTesting;
};
