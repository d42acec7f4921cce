#pragma once
// A flat slider: a rounded track filled up to the value and a round knob. Dragging tracks the
// pointer; in continuous mode every tenth drag event reports the value with triggered(), and the
// release always does. While the mouse is tracked the getters report the dragged value and the
// setters only store (the knob stays under the pointer). A disabled slider (QWidget::setEnabled)
// ignores the mouse and draws as usual.

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class QPainter;

class ZQSlider : public QWidget {
    Q_OBJECT
public:
    explicit ZQSlider(QWidget *parent = nullptr);
    ~ZQSlider() override;

    void setMaxValue(double value) { m_maxValue = value; }
    double maxValue() const { return m_maxValue; }
    void setMinValue(double value) { m_minValue = value; }
    double minValue() const { return m_minValue; }

    void setValue(double value);
    void setIntValue(int value) { setValue(value); }
    void setFloatValue(float value) { setValue(value); }
    void setDoubleValue(double value) { setValue(value); }
    double value() const;
    int intValue() const { return static_cast<int>(value()); }
    float floatValue() const { return static_cast<float>(value()); }
    double doubleValue() const { return value(); }

    // Whether a drag reports the value (every tenth drag event); on by default.
    void setContinus(bool continuous) { m_isContinus = continuous; }
    bool isContinus() const { return m_isContinus; }
    bool isTrackingContinus() const { return m_isContinus; }
    void setIsTrackingContinus(bool continuous) { m_isContinus = continuous; }
    bool isTrackingMouse() const { return m_isTrackingMouse; }
    void setIsTrackingMouse(bool tracking) { m_isTrackingMouse = tracking; }

    // Colours are stored, not redrawn.
    void setFillColor(const QColor &color) { m_fillColor = color; }
    void setBorderColor(const QColor &color) { m_borderColor = color; }
    void setBackgroundColor(const QColor &color) { m_backgroundColor = color; }
    QColor fillColor() const { return m_fillColor; }
    QColor borderColor() const { return m_borderColor; }
    QColor backgroundColor() const { return m_backgroundColor; }

    // Origin zero, 100 x 15.
    void sizeToFit();
    QSize sizeHint() const override;

    // The knob's centre for a value: its position on the track, kept inside
    // [height / 2, width - height / 2] so the knob never leaves the slider.
    double knobCenter(double value) const;

Q_SIGNALS:
    // The action: during a continuous drag and on release.
    void triggered();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

    // The drawing steps, in order, for subclasses that add their own marks. beginClip saves the
    // painter and clips to the rounded track; endClip restores it.
    void beginClip(QPainter &painter);
    void endClip(QPainter &painter);
    void drawBackground(QPainter &painter);
    void drawBackgroundBorder(QPainter &painter);
    void drawValue(QPainter &painter);
    void drawKnob(QPainter &painter);
    // The track rectangle: the bounds inset by 0.2 x height.
    QRectF trackRect() const;
    double trackRadius() const;

private:
    double valueAtPosition(double x) const;
    bool hasTarget() const;

    float m_borderWidth = 1;
    QColor m_fillColor = QColor::fromRgbF(116 / 255.0f, 170 / 255.0f, 1.0f, 1.0f);
    QColor m_borderColor = QColor::fromRgbF(24 / 255.0f, 24 / 255.0f, 24 / 255.0f, 1.0f);
    QColor m_backgroundColor = QColor::fromRgbF(34 / 255.0f, 34 / 255.0f, 34 / 255.0f, 1.0f);
    double m_height = 0;
    double m_width = 0;
    double m_maxValue = 100;
    double m_minValue = 0;
    double m_value = 50;
    double m_tempValue = 50;
    bool m_isContinus = true;
    bool m_isTrackingMouse = false;
    int m_dragCount = 0;
};
