#pragma once
// The black view that hosts the preview picture, and in full-screen mode a thin bar with a
// position slider that shows while the mouse moves and fades with the cursor after a rest.
// Keys and bar actions become requests to the delegate (the player control).

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtWidgets/QWidget>

class QTimer;
class ZQSlider;

// The picture's rectangle inside bounds of (bw, bh), letterboxed: the relatively wider side
// fills; a ratio that comes out exactly 0 counts as 1; ties fill the height.
QRectF KWFitPictureRect(double width, double height, const QSizeF &bounds);
// The picture's display size: the frame size, or the frame height times the aspect when one is
// set (aspect width >= 0).
QSizeF KWDisplaySize(double frameWidth, double frameHeight, const QSizeF &aspect);

class ZQMPlayerViewDelegate {
public:
    virtual ~ZQMPlayerViewDelegate() = default;
    virtual double fullScreenModeRequestVideoDuration() = 0;
    virtual double fullScreenModeRequestVideoVolume() = 0;
    virtual double fullScreenModeRequestVideoCurrentPlaybackTime() = 0;
    virtual void fullScreenModeRequestPauseOrContinue(QWidget *sender) = 0;
    virtual void fullScreenModeRequestSeekToDuration(QWidget *sender, double seconds) = 0;
    virtual void fullScreenModeRequestLouderVolume(QWidget *sender) = 0;
    virtual void fullScreenModeRequestLowerVolume(QWidget *sender) = 0;
    virtual void fullScreenModeRequestSetVolumeTo(QWidget *sender, float volume) = 0;
    virtual void fullScreenModeRequestExite(QWidget *sender) = 0;
    virtual void fullScreenModeWillShowControlBar() = 0;
    virtual void fullScreenModeDidHiddenControlBar() = 0;
};

class ZQMPlayerControlBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 15;
    explicit ZQMPlayerControlBar(QWidget *parent);
    ZQSlider *durationSlider() const { return m_durationSlider; }
    void setAlpha(double alpha);
    double alpha() const { return m_alpha; }
    // Animates the alpha over 0.3 s on the interface's animation time scale.
    void animateAlphaTo(double alpha);
    // The slider: 50 points in from each side, the bar's height.
    void layoutSlider();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ZQSlider *m_durationSlider;
    double m_alpha = 1;
};

class ZQMPlayerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarMarkMax = 6;

    explicit ZQMPlayerView(QWidget *parent = nullptr);
    ~ZQMPlayerView() override;

    void setDelegate(ZQMPlayerViewDelegate *delegate) { m_delegate = delegate; }
    ZQMPlayerViewDelegate *delegate() const { return m_delegate; }
    float timeMark() const { return m_timeMark; }
    void setTimeMark(float mark) { m_timeMark = mark; }
    ZQMPlayerControlBar *controlBar() const { return m_controlBar; }
    bool isCursorHidden() const { return m_cursorHidden; }
    void setCursorHidden(bool hidden);

    // The view fills the screen (the control sets it as it enters and leaves full screen): only
    // then does mouse movement show the bar. In the main window the view takes no part in the
    // mouse: a click or double click on the preview changes nothing.
    void setFullScreenMode(bool on) { m_fullScreenMode = on; }
    bool isFullScreenMode() const { return m_fullScreenMode; }

    // The countdown's interval (1 s); tests call timerStep() themselves.
    void setTickIntervalMs(int ms) { m_tickMs = ms; }
    void playbackTimerStep(double seconds);
    void exitFullScreenModeAndClean();
    void timerStep();
    void mouseMoved();

    void onVolumeValueChange(float value);
    void onDurationValueChange();
    void onExitFullScreen();
    void onPauseAndPlayChange();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void dropBar();

    ZQMPlayerViewDelegate *m_delegate = nullptr;
    double m_timeRemember = 0;
    float m_timeMark = 0;
    QTimer *m_timer = nullptr;
    QPointer<ZQMPlayerControlBar> m_controlBar;
    int m_tickMs = 1000;
    bool m_cursorHidden = false;
    bool m_fullScreenMode = false;
};
