// The time picker: values and clamping, field steps, keys with their timestamps, the stepper's
// halves and the accessibility actions.

#include "VideoEditor/ZQTimePicker.h"
#include "CustomerTable/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <QtGui/QAccessible>
#include <QtGui/QKeyEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <climits>
#include <cmath>
#include <limits>

using namespace velmora::test;

namespace {

// A key press with an explicit timestamp (milliseconds), as the digit rule reads it.
void pressKey(ZQTimePicker &picker, int key, ulong timestampMs, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              const QString &text = QString())
{
    // sendEvent delivers synchronously and takes no ownership, so the event can live on the stack
    // and the picker's new state can be read as soon as this helper returns.
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    // The made-up time lets a test place two keys 900 or 1100 ms apart without waiting, whatever
    // the speed of the machine.
    event.setTimestamp(timestampMs);
    QCoreApplication::sendEvent(&picker, &event);
}

// Joins the three getters into one text, so a wrong carry between fields shows up in a single
// comparison. The width of 2 is only a minimum: hours beyond 99 print in full.
QString shown(const ZQTimePicker &picker)
{
    return QString::asprintf("%02d:%02d:%02d", picker.hours(), picker.minutes(), picker.secends());
}

TEST(ZQTimePickerGuiTest, ValuesAreSplitClampedAndNormalised)
{
    // Each row sets both limits and then one value on a fresh picker. 3661.2 rounds up to 3662 s,
    // which is 1 h, 1 min and 2 s. INT_MAX is 2147483647 s: 596523 h take 2147482800 s and the
    // remaining 847 s are 14 min 7 s.
    struct Case {
        const char *name;
        double value;
        int maximum;
        int minimum;
        QString expected;
    } cases[] = {
        {"ceiling of a fraction", 3661.2, INT_MAX, 0, QStringLiteral("01:01:02")},
        {"maximum", 150, 120, 0, QStringLiteral("00:02:00")},
        {"minimum", 5, INT_MAX, 30, QStringLiteral("00:00:30")},
        {"negative", -42, INT_MAX, 0, QStringLiteral("00:00:00")},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), INT_MAX, 0, QStringLiteral("00:00:00")},
        {"beyond the int range", 1e12, INT_MAX, 0, QStringLiteral("596523:14:07")},
        {"infinity", std::numeric_limits<double>::infinity(), INT_MAX, 0, QStringLiteral("596523:14:07")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZQTimePicker picker;
        // The limits go in before the value, so the clamping seen here is that of setDoubleValue
        // and not of a later change of limits.
        picker.setMaxTimeValue(c.maximum);
        picker.setMinTimeValue(c.minimum);
        picker.setDoubleValue(c.value);
        EXPECT_EQ(shown(picker), c.expected);
        EXPECT_GE(picker.integerValue(), 0);
    }

    ZQTimePicker picker;
    // The cast widens the sum before the addition; INT_MAX + 10 in plain int would overflow in the
    // test itself. This picker keeps its default limits.
    picker.setIntegerValue(qint64(INT_MAX) + 10);
    EXPECT_EQ(picker.integerValue(), INT_MAX) << "an integer beyond the range clamps too";
    picker.setIntegerValue(-1);
    EXPECT_EQ(picker.integerValue(), 0);
}

TEST(ZQTimePickerGuiTest, StepsOfTheSelectedField)
{
    // A step changes the total seconds, so it carries and clamps: 3599 s plus a minute is 3659 s,
    // or 01:00:59, while 600 s less an hour would be negative and stops at 0.
    struct Case {
        const char *name;
        int start;
        int clicksRight; // Tab presses before the step (0: no field selected)
        int key;
        QString expected;
    } cases[] = {
        {"hours down at 0:10:00", 600, 1, Qt::Key_Down, QStringLiteral("00:00:00")},
        {"no field: up adds a second", 59, 0, Qt::Key_Up, QStringLiteral("00:01:00")},
        {"minutes up", 3599, 2, Qt::Key_Up, QStringLiteral("01:00:59")},
        {"seconds down", 60, 3, Qt::Key_Down, QStringLiteral("00:00:59")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZQTimePicker picker;
        picker.setIntegerValue(c.start);
        for (int i = 0; i < c.clicksRight; ++i)
            pressKey(picker, Qt::Key_Tab, 5000);
        // Without a Tab no field is selected and the index is -1. Otherwise the first Tab selects
        // field 0, the second 1 and the third 2, wrapping after that.
        EXPECT_EQ(picker.selectIndex(), c.clicksRight == 0 ? -1 : (c.clicksRight - 1) % 3);
        // The spy starts after the Tab presses, so the count of 1 below belongs to the arrow key
        // alone.
        QSignalSpy actions(&picker, &ZQTimePicker::triggered);
        pressKey(picker, c.key, 5000);
        EXPECT_EQ(shown(picker), c.expected);
        EXPECT_EQ(actions.count(), 1) << "arrows send the action at once";
    }
}

TEST(ZQTimePickerGuiTest, TabAndArrowsMoveTheSelectionAndKeepTheFocus)
{
    QWidget window;
    auto *picker = new ZQTimePicker(&window);
    auto *other = new QWidget(&window);
    // A sibling that accepts Tab focus gives the focus somewhere to go; without it the last check
    // could pass even if the picker let Tab through.
    other->setFocusPolicy(Qt::StrongFocus);
    window.show();
    picker->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Step {
        int key;
        int selected;
    } steps[] = {{Qt::Key_Tab, 0}, {Qt::Key_Space, 1}, {Qt::Key_Right, 2}, {Qt::Key_Tab, 0},
                 {Qt::Key_Left, 2}, {Qt::Key_Left, 1}};
    // The steps build on each other: Space and Right advance like Tab, the fourth step wraps from
    // 2 to 0, and the first Left wraps back from 0 to 2.
    for (const Step &s : steps) {
        QTest::keyClick(picker, static_cast<Qt::Key>(s.key));
        EXPECT_EQ(picker->selectIndex(), s.selected) << s.key;
    }
    EXPECT_TRUE(picker->hasFocus()) << "Tab stays in the picker";
}

TEST(ZQTimePickerGuiTest, DigitsByTheirTimestamps)
{
    struct Key {
        int key;
        ulong ms;
        Qt::KeyboardModifiers modifiers;
    };
    // With no field selected the digits set the seconds. A second digit joins the first when it
    // comes within a second: 4 at 5000 and 5 at 5900 give 45, but 5 at 6100 stands alone. 6 and 1
    // are only 400 ms apart, yet 61 would exceed 59, so 1 replaces 6.
    struct Case {
        const char *name;
        QList<Key> keys;
        int expectedSeconds;
        // Counted before the event loop runs again: a completed pair sends its action during the
        // key press, while a lone digit only schedules one and still counts 0.
        int actionsAtOnce;
    } cases[] = {
        {"keypad 9", {{Qt::Key_9, 5000, Qt::KeypadModifier}}, 9, 0},
        {"equals and minus do nothing", {{Qt::Key_Equal, 5000, {}}, {Qt::Key_Minus, 5100, {}}}, 0, 0},
        {"6 then 1 starts anew", {{Qt::Key_6, 5000, {}}, {Qt::Key_1, 5400, {}}}, 1, 0},
        {"4 then 5 within a second", {{Qt::Key_4, 5000, {}}, {Qt::Key_5, 5900, {}}}, 45, 1},
        {"4 then 5 after a second", {{Qt::Key_4, 5000, {}}, {Qt::Key_5, 6100, {}}}, 5, 0},
        {"keypad 2 then main-row 0", {{Qt::Key_2, 5000, Qt::KeypadModifier}, {Qt::Key_0, 5200, {}}}, 20, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZQTimePicker picker;
        QSignalSpy actions(&picker, &ZQTimePicker::triggered);
        for (const Key &k : c.keys)
            pressKey(picker, k.key, k.ms, k.modifiers);
        EXPECT_EQ(picker.integerValue(), c.expectedSeconds);
        EXPECT_EQ(actions.count(), c.actionsAtOnce);
    }
}

TEST(ZQTimePickerGuiTest, ASingleDigitFiresOnceAfterTheWait)
{
    ZQTimePicker picker;
    QSignalSpy actions(&picker, &ZQTimePicker::triggered);
    pressKey(picker, Qt::Key_7, 5000);
    EXPECT_EQ(actions.count(), 0) << "not at once";
    // wait returns as soon as the signal arrives; 30000 ms is just the ceiling for a slow machine.
    ASSERT_TRUE(actions.wait(30000));
    EXPECT_EQ(picker.integerValue(), 7);
    // Keeps the event loop running a little longer, so that a second, unwanted action would be
    // counted.
    QTest::qWait(50);
    EXPECT_EQ(actions.count(), 1);

    // A quick second digit replaces the pending action by the immediate one.
    pressKey(picker, Qt::Key_1, 9000);
    // 300 ms after the 1, so the two make 12. The 1 itself came 4000 ms after the 7 and began a
    // new entry. The count goes from 1 to 2 at once.
    pressKey(picker, Qt::Key_2, 9300);
    EXPECT_EQ(actions.count(), 2);
    EXPECT_EQ(picker.integerValue(), 12);
    EXPECT_FALSE(actions.wait(1300)) << "the delayed action of the first digit was cancelled";
}

TEST(ZQTimePickerGuiTest, APendingDigitIsSentOnDemandAndReturnStaysInThePicker)
{
    // A parent that records the keys reaching it, as a dialog's default button would take them.
    struct Parent : QWidget {
        // Qt passes a key event that a widget ignores on to its parent widget, so this list holds
        // just the keys the picker did not consume.
        QList<int> keys;
        void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
    } parent;
    auto *picker = new ZQTimePicker(&parent);
    QSignalSpy actions(picker, &ZQTimePicker::triggered);
    const struct {
        const char *name;
        bool byReturn;
    } cases[] = {{"sent on demand", false}, {"sent by Return", true}};
    ulong clockMs = 5000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        actions.clear();
        // The clock moves on 5000 ms per round, to 10000 and then 15000, so the second round's 4
        // cannot join the first round's into 44.
        pressKey(*picker, Qt::Key_4, clockMs += 5000);
        EXPECT_TRUE(picker->hasPendingAction());
        if (c.byReturn)
            QTest::keyClick(picker, Qt::Key_Return);
        else
            picker->sendPendingAction();
        EXPECT_FALSE(picker->hasPendingAction());
        EXPECT_EQ(actions.count(), 1);
        EXPECT_EQ(picker->integerValue(), 4);
        picker->sendPendingAction();
        EXPECT_EQ(actions.count(), 1) << "nothing pending, nothing sent";
    }
    QTest::keyClick(picker, Qt::Key_Escape);
    EXPECT_EQ(parent.keys, QList<int>{Qt::Key_Escape}) << "Return never reaches the parent; Escape does";
}

TEST(ZQTimePickerGuiTest, StepperHalvesAndFieldClicks)
{
    ZQTimePicker picker;
    // The click points below are absolute, so they depend on this size: x 112 lies in the stepper,
    // and y 4 and 17 fall on either side of its middle at about 10.
    picker.resize(120, 21);
    picker.setIntegerValue(100);
    QSignalSpy actions(&picker, &ZQTimePicker::triggered);
    sendMouse(&picker, QEvent::MouseButtonPress, QPoint(112, 4));
    EXPECT_EQ(picker.integerValue(), 101) << "upper half";
    sendMouse(&picker, QEvent::MouseButtonPress, QPoint(112, 17));
    sendMouse(&picker, QEvent::MouseButtonPress, QPoint(112, 17));
    EXPECT_EQ(picker.integerValue(), 99) << "lower half";
    // One press up and two down: each press acts by itself, with no release event needed.
    EXPECT_EQ(actions.count(), 3);

    // The centred fields of a 120-point picker with a stepper start at x 10, 38 and 66.
    sendMouse(&picker, QEvent::MouseButtonPress, QPoint(40, 10));
    EXPECT_EQ(picker.selectIndex(), 1);
    sendMouse(&picker, QEvent::MouseButtonPress, QPoint(112, 4));
    // The minutes field is selected, so the upper half now adds 60: 99 + 60 = 159.
    EXPECT_EQ(picker.integerValue(), 159) << "the stepper steps the selected field";
    sendMouse(&picker, QEvent::MouseButtonPress, QPoint(88, 10));
    EXPECT_EQ(picker.selectIndex(), -1) << "a click off every field clears the selection";

    // The same press and an Up key that would each have changed the value must now leave it at
    // 159.
    picker.setEnabled(false);
    sendMouse(&picker, QEvent::MouseButtonPress, QPoint(112, 4));
    pressKey(picker, Qt::Key_Up, 5000);
    EXPECT_EQ(picker.integerValue(), 159) << "disabled";
}

TEST(ZQTimePickerGuiTest, AccessibilityValueAndActions)
{
    ZQTimePicker picker;
    picker.setIntegerValue(3600);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&picker);
    ASSERT_NE(face, nullptr);
    // The accessible text has no leading zeros, unlike the padded text from shown().
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("1:0:0"));
    QAccessibleActionInterface *actions = face->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(), QStringList({QStringLiteral("Increment"), QStringLiteral("Decrement")}));
    EXPECT_EQ(actions->localizedActionDescription(QStringLiteral("Decrement")), QStringLiteral("Decrement"));
    QSignalSpy changes(&picker, &ZQTimePicker::triggered);
    // No field is selected, so the actions move by one second: 3600 to 3602 after two increments,
    // then 3601 after the decrement, with one signal for each.
    actions->doAction(QStringLiteral("Increment"));
    actions->doAction(QStringLiteral("Increment"));
    EXPECT_EQ(picker.integerValue(), 3602);
    actions->doAction(QStringLiteral("Decrement"));
    EXPECT_EQ(picker.integerValue(), 3601);
    EXPECT_EQ(changes.count(), 3);
    // Fields over 59 are carried, not refused: 75 min and 80 s are 4580 s, which is 1 h, 16 min
    // and 20 s.
    face->setText(QAccessible::Value, QStringLiteral("0:75:80"));
    EXPECT_EQ(shown(picker), QStringLiteral("01:16:20"));
}

} // namespace
