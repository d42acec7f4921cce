#pragma once
// An on/off switch in one of two styles.
// Image style (0): draws "ZQSwitchOFF.png", "ZQSwitchON.png" or, until setEnable(true),
// "ZQSwitchDisabled.png" over its bounds; a click while enabled flips it and emits triggered().
// Label style (1): a bold "Off" / "On" (green) text that only follows setOn(); clicks and
// setEnable() do nothing.

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class QLabel;

class ZQSwitch : public QWidget {
    Q_OBJECT
public:
    enum Style { ImageStyle = 0, LabelStyle = 1 };
    // The label's tag among the switch's children.
    static constexpr int kLabelTag = 125;

    explicit ZQSwitch(QWidget *parent = nullptr, int style = ImageStyle);
    ~ZQSwitch() override;

    void setOn(bool on);
    bool isOn() const { return m_onFlag; }
    void setEnable(bool enable);
    bool enable() const { return m_enable; }
    int switchStyle() const { return m_style; }
    // The label of the label style; null for the image style.
    QLabel *label() const { return m_label; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // A click flipped the switch.
    void triggered();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setup();
    void placeLabel();

    bool m_onFlag = false;
    QImage m_offImage;
    QImage m_onImage;
    QImage m_offDisImage;
    bool m_enable = false;
    int m_style;
    QLabel *m_label = nullptr;
};
