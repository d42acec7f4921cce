#pragma once
// The countdown before a screen recording: a frameless 300 x 200 window in the middle of the
// main screen showing a large red number in a dark rounded square, counted down once a second.
// When the number would go below 1 it tells its target once and goes away.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class QTimer;

// The number on its rounded square.
class KWBGView : public QWidget {
    Q_OBJECT
public:
    explicit KWBGView(QWidget *parent = nullptr);
    int number() const { return m_number; }
    void setNumber(int number);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_number = 3;
};

class KWCountDown : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;
    static constexpr QSize kSize = QSize(300, 200);

    // A new countdown showing 3 on the primary screen; it deletes itself once it has fired.
    static KWCountDown *countDown();
    // Where the window sits on a screen: centred, (570, 350) on a 1440 x 900 screen at (0, 0).
    static QRect frameOnScreen(const QRect &screenGeometry);

    void setCountDownNumber(int number);
    int number() const;
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    // Shows the window in front and starts the one-second ticks.
    void displayCountdown();
    // One tick: below 2 it fires (the action, then the window hides and goes); else one less.
    void countDownCallback();
    QTimer *countdownTimer() const { return m_timer; }
    KWBGView *reserve() const { return m_reserve; }

private:
    explicit KWCountDown(const QRect &screenGeometry);

    QTimer *m_timer = nullptr;
    KWBGView *m_reserve = nullptr;
    std::function<void()> m_action;
    bool m_fired = false;
};
