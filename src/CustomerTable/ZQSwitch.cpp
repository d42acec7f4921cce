/*
 * Shows an on/off state either as one of three images or as a text label. The style is fixed at
 * construction and setup() loads just what that style needs, so a null m_label marks the image
 * style in setOn() and resizeEvent(). An accepted click goes through setOn(), which stores the
 * state and schedules a repaint, and then emits triggered(); calling setOn() directly emits
 * nothing.
 */
#include "CustomerTable/ZQSwitch.h"

#include "CustomerTable/KWControlImages.h"
#include "platform/KWImageStore.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

// A style other than LabelStyle, for example 7, falls back to ImageStyle, so m_style holds one of
// the two enum values.
ZQSwitch::ZQSwitch(QWidget *parent, int style)
    : QWidget(parent), m_style(style == LabelStyle ? LabelStyle : ImageStyle)
{
    setup();
}

ZQSwitch::~ZQSwitch() = default;

void ZQSwitch::setup()
{
    if (m_style == ImageStyle) {
        KWRegisterControlImages();
        KWImageStore &store = KWImageStore::shared();
        m_offImage = store.imageNamed(QStringLiteral("ZQSwitchOFF.png"));
        m_onImage = store.imageNamed(QStringLiteral("ZQSwitchON.png"));
        m_offDisImage = store.imageNamed(QStringLiteral("ZQSwitchDisabled.png"));
        return;
    }
    m_label = new QLabel(tr("Off"), this);
    m_label->setProperty("tag", kLabelTag);
    m_label->setObjectName(QStringLiteral("switchLabel"));
    // Lets presses on the text reach the switch itself instead of stopping at the child label.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont font = m_label->font();
    font.setBold(true);
    font.setPixelSize(11);
    m_label->setFont(font);
    // The text is already "Off"; this call adds the matching colour and the first placement.
    setOn(false);
}

void ZQSwitch::placeLabel()
{
    // "On" and "Off" differ in width, so the label is sized to its text before it is centred
    // vertically: a 14 high label in a height of 24 lands at y = 5.
    m_label->adjustSize();
    m_label->move(0, (height() - m_label->height()) / 2);
}

void ZQSwitch::setOn(bool on)
{
    m_onFlag = on;
    if (m_label) {
        m_label->setText(on ? tr("On") : tr("Off"));
        QPalette palette = m_label->palette();
        palette.setColor(QPalette::WindowText, on ? QColor(Qt::green) : QColor(Qt::black));
        m_label->setPalette(palette);
        placeLabel();
    }
    update();
}

void ZQSwitch::setEnable(bool enable)
{
    if (m_style == LabelStyle)
        return;
    m_enable = enable;
    update();
}

QSize ZQSwitch::sizeHint() const
{
    if (m_style == ImageStyle && !m_offImage.isNull())
        return m_offImage.size();
    return {60, 24};
}

void ZQSwitch::paintEvent(QPaintEvent *)
{
    if (m_style != ImageStyle)
        return;
    // The disabled image wins over the on state, which m_onFlag still keeps for when the switch is
    // enabled again.
    const QImage &image = !m_enable ? m_offDisImage : (m_onFlag ? m_onImage : m_offImage);
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), image);
}

void ZQSwitch::mousePressEvent(QMouseEvent *event)
{
    if (m_style == ImageStyle && m_enable && event->button() == Qt::LeftButton) {
        // The state flips before the signal, so a slot that calls isOn() reads the new value.
        setOn(!m_onFlag);
        Q_EMIT triggered();
    }
    QWidget::mousePressEvent(event);
}

void ZQSwitch::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_label)
        placeLabel();
}
