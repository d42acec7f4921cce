// The image button's hover swap and early action, and the menu button's click against hold.

#include "CustomerTable/KWButton.h"
#include "CustomerTable/ControlTestSupport.h"
#include "CustomerTable/KWControlImages.h"
#include "CustomerTable/KWMenuButton.h"
#include "mainwindow/KWAnimation.h"
#include "platform/KWImageStore.h"

#include <gtest/gtest.h>

#include <QtGui/QEnterEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>

namespace {

// Drives real button widgets with synthetic enter, leave, press and release events, then compares
// the image they report, the pixels they paint and the callbacks they fire. Solid-colour images
// let a comparison or a single pixel tell which look is showing. The menu button cases share a
// fixture that shows the button with a menu attached and sets the animation time scale to 1,
// because the hold delay is multiplied by that scale. Teardown sets the scale back to 0, so a test
// that changes it does not affect the next one.
QImage solid(const QColor &color)
{
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// The event is sent straight to the widget, so hover does not depend on where the real pointer is.
// sendEvent delivers it before returning, and the caller can check the result on the next line.
void enter(QWidget *widget)
{
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(widget->mapToGlobal(QPoint(5, 5))));
    QCoreApplication::sendEvent(widget, &event);
}

void leave(QWidget *widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

TEST(KWButtonGuiTest, HoverSwapsImagesOnlyWithHoverTracking)
{
    const QImage normal = solid(Qt::red);
    const QImage highlight = solid(Qt::green);
    struct Case {
        const char *name;
        KWButton::Tracking tracking;
        QImage whileInside;
    } cases[] = {
        {"hover tracking", KWButton::Tracking::Hover, highlight},
        {"plain", KWButton::Tracking::None, normal},
    };
    // A fresh button per case keeps hover state from one case out of the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KWButton button(c.tracking);
        button.setNormalImage(normal);
        button.setHighlightImage(highlight);
        EXPECT_EQ(button.image(), normal) << "the normal image shows at once";
        EXPECT_EQ(button.sizeHint(), normal.size());
        enter(&button);
        EXPECT_EQ(button.image(), c.whileInside);
        leave(&button);
        EXPECT_EQ(button.image(), normal);
    }

    // A highlight image by name comes from the image store.
    KWButton named;
    named.setHighlightImageName(QStringLiteral("setting_on.png"));
    // The null check comes first because two null images compare equal: a failed lookup on both
    // sides would otherwise pass the comparison below.
    EXPECT_FALSE(named.highlightImage().isNull());
    EXPECT_EQ(named.highlightImage(), KWImageStore::shared().imageNamed(QStringLiteral("setting_on.png")));
}

TEST(KWButtonGuiTest, PressRunsTheMouseDownActionAndShowsTheAlternateImage)
{
    KWButton button;
    button.setNormalImage(solid(Qt::red));
    button.setAlternateImage(solid(Qt::blue));
    button.resize(24, 24);
    // Each call paints the button again, so the colour is that of the current state. (12, 12) is
    // the middle of the 24 x 24 button.
    const auto centre = [&] { return QColor(velmora::test::renderOn(&button).pixel(12, 12)); };
    QStringList events;
    button.setMouseDownAction([&](KWButton *sender) {
        EXPECT_EQ(sender, &button);
        events << QStringLiteral("down");
    });
    // Both callbacks append to one list, which therefore also records their order: "down" during
    // the press, "clicked" with the release.
    QObject::connect(&button, &QAbstractButton::clicked, [&] { events << QStringLiteral("clicked"); });

    EXPECT_EQ(centre(), QColor(Qt::red));
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_EQ(events, QStringList{QStringLiteral("down")});
    EXPECT_EQ(centre(), QColor(Qt::blue)) << "alternate image while held";
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_EQ(events, (QStringList{QStringLiteral("down"), QStringLiteral("clicked")}));
    EXPECT_EQ(centre(), QColor(Qt::red));
}

class KWMenuButtonGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // At scale 1 the default delay of 0.3 s is real time, which the waits in the tests rely
        // on.
        KWSetAnimationTimeScale(1);
        m_menu.addAction(QStringLiteral("DVD Disc"));
        m_button.setNormalImage(solid(Qt::blue));
        m_button.resize(24, 24);
        m_button.setMenu(&m_menu);
        m_button.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_button));
    }
    void TearDown() override
    {
        m_menu.hide();
        KWSetAnimationTimeScale(0);
    }
    void press() { QTest::mousePress(&m_button, Qt::LeftButton, {}, QPoint(12, 12)); }
    void release() { QTest::mouseRelease(&m_button, Qt::LeftButton, {}, QPoint(12, 12)); }

    // Members are destroyed in reverse order, so the menu, declared first, outlives the button
    // that was given a pointer to it.
    QMenu m_menu;
    KWMenuButton m_button;
};

TEST_F(KWMenuButtonGuiTest, ShortClickSendsTheActionAndNoMenu)
{
    QSignalSpy actions(&m_button, &KWMenuButton::actionTriggered);
    // The fixture's menu stays attached, so the click below is tested on a button that does have a
    // menu to open.
    m_button.setMenu(nullptr);
    EXPECT_EQ(m_button.menu(), &m_menu) << "a null menu is ignored";

    press();
    release();
    EXPECT_EQ(actions.count(), 1);
    // Well past the hold delay: the timer of a finished press shows nothing.
    QTest::qWait(450);
    EXPECT_FALSE(m_menu.isVisible());
    EXPECT_FALSE(m_button.isMenuDisplayed());
    EXPECT_EQ(actions.count(), 1);
}

TEST_F(KWMenuButtonGuiTest, HoldShowsTheMenuAfterTheDelayAndSendsNoAction)
{
    QSignalSpy actions(&m_button, &KWMenuButton::actionTriggered);
    EXPECT_DOUBLE_EQ(m_button.delayTime(), 0.3);

    press();
    EXPECT_FALSE(m_menu.isVisible()) << "not before the timer";
    EXPECT_FALSE(m_button.isMenuDisplayed());
    // Polls and goes on as soon as the menu is visible; the 30 s are an upper limit for slow
    // machines, not a wait.
    QTRY_VERIFY_WITH_TIMEOUT(m_menu.isVisible(), 30000);
    EXPECT_TRUE(m_button.isMenuDisplayed());
    release();
    EXPECT_EQ(actions.count(), 0);
    // Closes the menu so that the next press starts from the idle state.
    m_menu.hide();

    // The next short press is a plain click again.
    press();
    release();
    EXPECT_FALSE(m_button.isMenuDisplayed());
    EXPECT_EQ(actions.count(), 1);
}

TEST_F(KWMenuButtonGuiTest, HoldDelayFollowsTheAnimationTimeScale)
{
    QSignalSpy actions(&m_button, &KWMenuButton::actionTriggered);
    // Slowed a hundredfold: a press longer than the unscaled 0.3 s is still a click.
    KWSetAnimationTimeScale(100);
    press();
    // The scaled delay is 0.3 s x 100 = 30 s. Waiting 600 ms is twice the unscaled delay, yet far
    // short of the scaled one.
    QTest::qWait(600);
    EXPECT_FALSE(m_menu.isVisible());
    release();
    EXPECT_EQ(actions.count(), 1);

    // At zero the menu opens on the next turn of the event loop.
    KWSetAnimationTimeScale(0);
    press();
    QTRY_VERIFY_WITH_TIMEOUT(m_menu.isVisible(), 30000);
    release();
    // Still the one action from the slow click above; the press that opened the menu added none.
    EXPECT_EQ(actions.count(), 1);
}

} // namespace
