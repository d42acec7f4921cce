#pragma once
// The preview's position slider: a ZQSlider that also marks how much of the video is loaded.
// The loaded mark is on the slider's value scale and is drawn under the value, from the left, as
// long as it reaches past the value.

#include "CustomerTable/ZQSlider.h"

class ZQPreloadSlider : public ZQSlider {
    Q_OBJECT
public:
    explicit ZQPreloadSlider(QWidget *parent = nullptr);

    using ZQSlider::setValue;
    // Stores both; redraws unless the knob is being dragged.
    void setValue(double value, double preloadValue);
    double preloadingValue() const { return m_preloadingValue; }
    void setPreloadingValue(double value) { m_preloadingValue = value; }

    static QColor preloadColor() { return QColor(72, 86, 108); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void drawProloadValue(QPainter &painter);

private:
    double m_preloadingValue = 0;
};
