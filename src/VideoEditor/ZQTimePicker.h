#pragma once
// The editor's h:m:s time entry: three two-digit fields and a stepper, taking clicks, arrow
// keys and typed digits. The value is the total in seconds, clamped to the minimum and maximum
// the owner sets; triggered() is the action sent when the user changed it.
//
// Digits: a digit more than 1 s after the previous one starts the field anew and the action
// follows 1 s later; within 1 s, a field of at most 5 takes the digit as its second one and the
// action is sent at once (a field above 5 starts anew). The time is the key event's timestamp.
// Return or Enter sends a pending action at once and is taken by the picker, so it never reaches
// the window's default button.

#include "VideoEditor/ZQTimeCell.h"

#include <QtWidgets/QWidget>

class QTimer;

class ZQTimePicker : public QWidget {
    Q_OBJECT
public:
    explicit ZQTimePicker(QWidget *parent = nullptr);
    ~ZQTimePicker() override;

    // Each passes the value to the fields, clamps it and repaints.
    void setDoubleValue(double seconds);
    void setFloatValue(float seconds) { setDoubleValue(seconds); }
    void setIntegerValue(qint64 seconds);
    void setIntValue(int seconds) { setIntegerValue(seconds); }
    int integerValue() const { return m_cell.integerValue(); }
    int intValue() const { return m_cell.integerValue(); }
    double doubleValue() const { return m_cell.doubleValue(); }
    float floatValue() const { return static_cast<float>(m_cell.doubleValue()); }
    QString stringValue() const { return m_cell.stringValue(); }

    int hours() const { return m_cell.timeHours(); }
    int minutes() const { return m_cell.timeMinutes(); }
    int secends() const { return m_cell.timeSecends(); }
    void setHours(int hours);
    void setMinutes(int minutes);
    void setSecends(int secends);

    // Seconds; the maximum starts at INT_MAX, the minimum at 0.
    void setMaxTimeValue(int seconds) { m_maxValue = seconds; }
    int maxTimeValue() const { return m_maxValue; }
    void setMinTimeValue(int seconds) { m_minValue = seconds; }
    int minTimeValue() const { return m_minValue; }
    // Below the minimum sets the minimum, above the maximum the maximum.
    void checkTimeValue();

    // 1 (the default) shows the stepper, 0 not.
    void setPickerStyle(int style);
    int pickerStyle() const { return m_pickerStyle; }

    void setAlignment(int alignment);
    int alignment() const { return m_cell.alignment(); }

    // The selected field: 0 hours, 1 minutes, 2 seconds, -1 none.
    int selectIndex() const { return m_cell.selectIndex(); }
    // Where field index (0 hours, 1 minutes, 2 seconds) is drawn; a click there selects it.
    QRectF fieldRect(int index) const { return m_cell.timeRectWidhtIndex(index, width()); }
    void moveRight();
    void moveLeft();
    // One step of the selected field (seconds when none), clamped, with the action at once.
    void stepUp();
    void stepDown();
    // Sets the value from "h:m:s" text.
    void setStringValue(const QString &text);

    // Clamps, sends the action and repaints.
    void fire2SendAction();
    // A typed digit whose action is still waiting for its 1 s.
    bool hasPendingAction() const;
    // Sends the waiting action now; nothing when none waits.
    void sendPendingAction();

    QSize sizeHint() const override;

Q_SIGNALS:
    void triggered();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void enterDigit(int digit, double timestamp);

    ZQTimeCell m_cell;
    int m_pickerStyle = 1;
    int m_minValue = 0;
    int m_maxValue;
    QTimer *m_delayedAction;
};
