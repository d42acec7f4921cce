/*
 * Turns keys, mouse presses and assistive actions into changes of a ZQTimeCell and reports them
 * through triggered(). Steps and completed digit pairs end in fire2SendAction, which cancels a
 * waiting timer, clamps the value and emits; a first digit starts the timer instead and lets that
 * call follow. Setters called by the owner change the value without emitting. The running timer is
 * the sole record that an action is waiting, so an owner that needs the latest value reported
 * before it closes can call sendPendingAction.
 */
#include "VideoEditor/ZQTimePicker.h"

#include <QtCore/QTimer>
#include <QtGui/QAccessible>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAccessibleWidget>

#include <climits>

namespace {

constexpr double kDigitInterval = 1.0;
constexpr int kDelayedActionMs = 1000;
// A field of up to 5 can take a second digit and stay at 59 or below: 5 x 10 + 9.
constexpr int kLastSingleDigitField = 5;

const QString kIncrementAction = QStringLiteral("Increment");
const QString kDecrementAction = QStringLiteral("Decrement");

// The picker to assistive tools: its text as the value, settable, and the two step actions.
class ZQTimePickerAccessible : public QAccessibleWidget {
public:
    explicit ZQTimePickerAccessible(ZQTimePicker *picker)
        : QAccessibleWidget(picker, QAccessible::SpinBox, ZQTimePicker::tr("Time Picker"))
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return picker()->stringValue();
        if (t == QAccessible::Name || t == QAccessible::Description)
            return ZQTimePicker::tr("Time Picker");
        return QAccessibleWidget::text(t);
    }

    void setText(QAccessible::Text t, const QString &text) override
    {
        // Text entry takes the owner's route: the value is clamped and shown, but triggered() is
        // not sent.
        if (t == QAccessible::Value)
            picker()->setStringValue(text);
    }

    // The base class's actions are left out of the list, so doAction has just these two to handle.
    QStringList actionNames() const override { return {kIncrementAction, kDecrementAction}; }

    QString localizedActionDescription(const QString &name) const override
    {
        if (name == kIncrementAction)
            return ZQTimePicker::tr("Increment");
        if (name == kDecrementAction)
            return ZQTimePicker::tr("Decrement");
        return QString();
    }

    void doAction(const QString &name) override
    {
        // Unlike setText, the steps also send triggered().
        if (name == kIncrementAction)
            picker()->stepUp();
        else if (name == kDecrementAction)
            picker()->stepDown();
    }

private:
    ZQTimePicker *picker() const { return static_cast<ZQTimePicker *>(widget()); }
};

// Null for other classes lets Qt go on to its remaining factories. The name and widget tests must
// precede the static_cast, which checks nothing itself.
QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("ZQTimePicker") && object && object->isWidgetType())
        return new ZQTimePickerAccessible(static_cast<ZQTimePicker *>(object));
    return nullptr;
}

// The digit of a digit key of the main row or the keypad; -1 for any other key.
int digitOfKey(int key)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return key - Qt::Key_0;
    return -1;
}

} // namespace

ZQTimePicker::ZQTimePicker(QWidget *parent)
    : QWidget(parent)
    , m_maxValue(INT_MAX)
    , m_delayedAction(new QTimer(this))
{
    // The initialiser of the static runs once per process, so further pickers do not install the
    // factory again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    // The cell starts without a stepper while the picker's default style is 1, so the style has to
    // be handed over here.
    m_cell.setCellPickerStyle(m_pickerStyle);
    m_delayedAction->setSingleShot(true);
    m_delayedAction->setInterval(kDelayedActionMs);
    connect(m_delayedAction, &QTimer::timeout, this, &ZQTimePicker::fire2SendAction);
}

ZQTimePicker::~ZQTimePicker() = default;

QSize ZQTimePicker::sizeHint() const
{
    // Holds three fields from 5 to 81 and the stepper from 94 to 110; the height is that of a
    // field.
    return QSize(110, 21);
}

void ZQTimePicker::setDoubleValue(double seconds)
{
    m_cell.setDoubleValue(seconds);
    checkTimeValue();
    update();
}

void ZQTimePicker::setIntegerValue(qint64 seconds)
{
    m_cell.setIntegerValue(seconds);
    checkTimeValue();
    update();
}

// The three field setters neither clamp nor carry, so they can be called one after another without
// an in-between total being altered. 75 minutes stay 75 until a step, a digit or a value setter
// normalises them.
void ZQTimePicker::setHours(int hours)
{
    m_cell.setTimeHours(hours);
    update();
}

void ZQTimePicker::setMinutes(int minutes)
{
    m_cell.setTimeMinutes(minutes);
    update();
}

void ZQTimePicker::setSecends(int secends)
{
    m_cell.setTimeSecends(secends);
    update();
}

void ZQTimePicker::checkTimeValue()
{
    // The fields are rewritten just when the total lies outside the bounds, so 0:75:0 within them
    // keeps its form. The cell's setter is used because the picker's own one calls back here.
    const int total = m_cell.integerValue();
    if (total < m_minValue)
        m_cell.setIntegerValue(m_minValue);
    else if (total > m_maxValue)
        m_cell.setIntegerValue(m_maxValue);
}

void ZQTimePicker::setPickerStyle(int style)
{
    m_pickerStyle = style;
    m_cell.setCellPickerStyle(style);
    update();
}

void ZQTimePicker::setAlignment(int alignment)
{
    m_cell.setAlignment(alignment);
    update();
}

void ZQTimePicker::moveRight()
{
    // A waiting action keeps its timer: a digit typed before the move is still sent when its
    // second is over.
    m_cell.moveRight();
    checkTimeValue();
    update();
}

void ZQTimePicker::moveLeft()
{
    m_cell.moveLeft();
    checkTimeValue();
    update();
}

void ZQTimePicker::stepUp()
{
    m_cell.moveUp();
    fire2SendAction();
}

void ZQTimePicker::stepDown()
{
    m_cell.moveDown();
    fire2SendAction();
}

void ZQTimePicker::setStringValue(const QString &text)
{
    // Each part multiplies what came before by 60: "1:2:5" gives (1 x 60 + 2) x 60 + 5 = 3725, and
    // "2:30" is 150. Empty text, or a part that is not a number, counts as 0.
    const QStringList parts = text.split(QLatin1Char(':'));
    qint64 total = 0;
    for (const QString &part : parts)
        total = total * 60 + part.trimmed().toLongLong();
    setIntegerValue(total);
}

void ZQTimePicker::fire2SendAction()
{
    // Stopped first so that the timer does not send the same change again; clamped before the
    // signal so that a receiver reads a value within the bounds.
    m_delayedAction->stop();
    checkTimeValue();
    Q_EMIT triggered();
    update();
}

bool ZQTimePicker::hasPendingAction() const
{
    return m_delayedAction->isActive();
}

void ZQTimePicker::sendPendingAction()
{
    if (hasPendingAction())
        fire2SendAction();
}

// Typing 4 and half a second later 2 gives 42, sent at once. A 7 typed right after finds 42 above
// 5, so the field becomes 7 and its action waits.
void ZQTimePicker::enterDigit(int digit, double timestamp)
{
    const bool withinInterval = timestamp - m_cell.eventTimeInterval() <= kDigitInterval;
    if (withinInterval && m_cell.selectionValue() <= kLastSingleDigitField) {
        m_cell.setSelectionValue(m_cell.selectionValue() * 10 + digit);
        m_cell.setEventTimeInterval(timestamp);
        fire2SendAction();
        return;
    }
    m_cell.setSelectionValue(digit);
    // The first digit is not clamped yet: with a minimum of 30 s, the 4 of 45 would be raised to
    // 30 before the 5 came. Calling start() on a running timer begins the wait afresh.
    m_delayedAction->start();
    m_cell.setEventTimeInterval(timestamp);
    update();
}

bool ZQTimePicker::event(QEvent *event)
{
    // Tab selects the next field instead of moving the focus.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Shift+Tab arrives as Key_Backtab, so it still moves the focus back, and Tab with Control
        // or Alt goes on to the base class.
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

void ZQTimePicker::keyPressEvent(QKeyEvent *event)
{
    if (!isEnabled())
        return;
    const int digit = digitOfKey(event->key());
    if (digit >= 0) {
        // Key events carry milliseconds; the cell keeps seconds.
        enterDigit(digit, event->timestamp() / 1000.0);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Space:
    case Qt::Key_Right:
        moveRight();
        break;
    case Qt::Key_Left:
        moveLeft();
        break;
    case Qt::Key_Up:
        stepUp();
        break;
    case Qt::Key_Down:
        stepDown();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The typed value is the user's answer: it is sent now, and the sheet stays open.
        fire2SendAction();
        break;
    default:
        // Keys without a use here go on to the parent widget.
        event->ignore();
        break;
    }
}

void ZQTimePicker::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled() || event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    const QPointF p = event->position();
    const QRectF stepper = m_cell.stepperRect(width());
    if (stepper.contains(p)) {
        // The upper half steps up, the lower half down.
        if (p.y() < stepper.center().y())
            m_cell.moveUp();
        else
            m_cell.moveDown();
        fire2SendAction();
        return;
    }
    // A press beside the fields clears the selection, after which steps and digits act on the
    // seconds.
    m_cell.setSelectIndex(m_cell.fieldAt(p, width()));
    update();
}

void ZQTimePicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_cell.drawWithFrame(painter, QRectF(rect()), palette(), isEnabled(), hasFocus());
}
