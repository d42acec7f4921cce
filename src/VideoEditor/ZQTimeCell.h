#pragma once
// The state and drawing of the time picker's three fields (hours, minutes, seconds): the value
// is their total in seconds. Field setters store without normalising; every step normalises
// (a total of 0 or below becomes 0:0:0, otherwise minutes and seconds below 60).

#include <QtCore/QRectF>
#include <QtCore/QString>

class QPainter;
class QPalette;

class ZQTimeCell {
public:
    enum Alignment { AlignLeft = 0, AlignRight = 1, AlignCenter = 2 };
    static constexpr int kNoField = -1;

    // Values that do not fit the fields (NaN, negative, beyond the int range) are clamped to
    // 0 .. INT_MAX first; a fractional value takes its ceiling.
    void setDoubleValue(double seconds);
    void setIntegerValue(qint64 seconds);
    // hours x 3600 + minutes x 60 + seconds, kept within the int range.
    int integerValue() const;
    double doubleValue() const { return integerValue(); }

    int timeHours() const { return m_hours; }
    void setTimeHours(int hours) { m_hours = hours; }
    int timeMinutes() const { return m_minutes; }
    void setTimeMinutes(int minutes) { m_minutes = minutes; }
    int timeSecends() const { return m_secends; }
    void setTimeSecends(int secends) { m_secends = secends; }

    // "%d:%d:%d" of the three fields, without padding.
    QString stringValue() const;

    void incrementHourAndMinuteAndSecend(int hours, int minutes, int secends);
    void decrementHourAndMinuteAndSecend(int hours, int minutes, int secends);
    // Adds to or subtracts from the selected field (seconds when none), then normalises.
    void autoIncrement(int amount);
    void autoDecrement(int amount);
    void setSelectionValue(int value);
    int selectionValue() const;

    // Field selection: right and left wrap; up and down step the selected field by 1. Each
    // resets the time of the last typed digit.
    void moveRight();
    void moveLeft();
    void moveUp();
    void moveDown();
    int selectIndex() const { return m_selectIndex; }
    void setSelectIndex(int index) { m_selectIndex = index; }

    double eventTimeInterval() const { return m_eventTimeInterval; }
    void setEventTimeInterval(double seconds) { m_eventTimeInterval = seconds; }

    int alignment() const { return m_alignment; }
    void setAlignment(int alignment) { m_alignment = alignment; }
    // 0 plain, 1 with a stepper at the right.
    int cellPickerStyle() const { return m_pickerStyle; }
    void setCellPickerStyle(int style) { m_pickerStyle = style; }

    // Field i's rectangle (20 x 21 at y 0) in a view of that width; the selected one or empty.
    QRectF timeRectWidhtIndex(int index, qreal viewWidth) const;
    QRectF selectionRect(qreal viewWidth) const;
    // The stepper's rectangle (16 x 21 at the right), empty without a stepper.
    QRectF stepperRect(qreal viewWidth) const;
    // The field under a point; kNoField for none.
    int fieldAt(const QPointF &point, qreal viewWidth) const;

    void drawWithFrame(QPainter &painter, const QRectF &frame, const QPalette &palette, bool enabled,
                       bool focused) const;

private:
    void timeSecond2Splice(qint64 seconds);
    qint64 timeSecond2TotalSeconds() const;
    void verificationTimeFormat();
    int *selectedField();

    int m_hours = 0;
    int m_minutes = 0;
    int m_secends = 0;
    int m_alignment = AlignCenter;
    int m_pickerStyle = 0;
    int m_selectIndex = kNoField;
    double m_eventTimeInterval = 0;
};
