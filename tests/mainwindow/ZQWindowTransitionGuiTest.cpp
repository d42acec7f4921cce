// The window flip: where the rectangles go, the order of hiding, showing and the end action, flips
// asked during another, and the direction of the turn.

#include "mainwindow/KWAnimation.h"
#include "mainwindow/ZQWindowTransition.h"
#include "platform/KWNotificationCenter.h"
#include "Utilities/ZQAction.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtGui/QScreen>
#include <QtCore/QVariantAnimation>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <memory>

using namespace velmora::test;

namespace {

TEST(ZQWindowTransitionGeometryTest, FlipRectMaskFrameAndArrivingOrigin)
{
    struct Case {
        QRect from;
        QSize to;
        QRect flipRect;
        QRect maskFrame;
        QPoint arrivingOrigin;
    };
    const Case cases[] = {
        // A large window flips to a small one: the rectangle is the departing frame.
        {QRect(100, 100, 800, 600), QSize(400, 300), QRect(100, 100, 800, 600),
         QRect(-60, -20, 1120, 840), QPoint(300, 250)},
        // A small window flips to a large one: the rectangle grows equally on every side.
        {QRect(100, 100, 400, 300), QSize(800, 600), QRect(-100, -50, 800, 600),
         QRect(-260, -170, 1120, 840), QPoint(-100, -50)},
        // Wider but lower: only the width grows.
        {QRect(0, 0, 400, 300), QSize(600, 200), QRect(-100, 0, 600, 300),
         QRect(-220, -60, 840, 420), QPoint(-100, 50)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x() << "," << c.from.y() << " " << c.from.width()
                                        << "x" << c.from.height());
        const QRect flipRect = ZQWindowTransitionFlipRect(c.from, c.to);
        EXPECT_EQ(flipRect, c.flipRect);
        EXPECT_EQ(ZQWindowTransitionMaskFrame(flipRect), c.maskFrame);
        EXPECT_EQ(ZQWindowTransitionArrivingOrigin(c.from, c.to), c.arrivingOrigin);
    }
}

TEST(ZQWindowTransitionGeometryTest, ForwardAndBackwardTurnOppositeWays)
{
    struct Case {
        double progress;
        double forward;
    };
    // The departing picture turns away to 90 degrees, the arriving one comes back from -90.
    const Case cases[] = {{0.0, 0.0}, {0.25, 45.0}, {0.49, 88.2}, {0.5, -90.0}, {0.75, -45.0}, {1.0, 0.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.progress);
        EXPECT_NEAR(ZQWindowTransitionAngle(c.progress, true), c.forward, 1e-9);
        EXPECT_NEAR(ZQWindowTransitionAngle(c.progress, false), -c.forward, 1e-9);
    }
}

class ZQWindowTransitionGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KWSetAnimationTimeScale(0.05);
        m_main = makeWindow(QStringLiteral("Main window"), QColor(40, 70, 120), QRect(100, 100, 800, 600));
        m_tool = makeWindow(QStringLiteral("Tool window"), QColor(120, 60, 40), QRect(0, 0, 400, 300));
        m_main->show();
        QApplication::setActiveWindow(m_main.get());
        auto &center = KWNotificationCenter::defaultCenter();
        for (const QString &name : {kZQWindowTransilationAnimationWillStart,
                                    kZQWindowTransilationAnimationDidEnded})
            center.addObserver(this, name, [this](const KWNotification &n) { m_events << n.name; });
    }
    void TearDown() override
    {
        EXPECT_TRUE(waitFor([] {
            QCoreApplication::processEvents();
            return !ZQWindowTransition::transition().isRunning();
        }));
        KWNotificationCenter::defaultCenter().removeObserver(this);
        KWSetAnimationTimeScale(0);
    }

    static std::unique_ptr<QWidget> makeWindow(const QString &text, const QColor &colour, const QRect &frame)
    {
        // Frameless, so that the frame is the geometry on every platform plugin and the
        // numbers below are the frames' own.
        auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
        window->setWindowTitle(text);
        window->setAutoFillBackground(true);
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, colour);
        palette.setColor(QPalette::WindowText, Qt::white);
        window->setPalette(palette);
        auto *layout = new QVBoxLayout(window.get());
        auto *label = new QLabel(text);
        label->setAlignment(Qt::AlignCenter);
        QFont font = label->font();
        font.setPointSize(28);
        label->setFont(font);
        layout->addWidget(label);
        window->setGeometry(frame);
        return window;
    }

    // An end action that notes what it saw when it ran.
    std::shared_ptr<ZQAction> recordingAction(const QString &name, QWidget *arriving)
    {
        return ZQAction::actionWithInvoker([this, name, arriving](const std::any &, const std::any &) {
            m_events << name + (arriving->isVisible() ? QStringLiteral(" visible") : QStringLiteral(" hidden"))
                            + (arriving->isActiveWindow() ? QStringLiteral(" active") : QString());
        });
    }

    bool waitIdle()
    {
        return waitFor([] {
            QCoreApplication::processEvents();
            return !ZQWindowTransition::transition().isRunning();
        });
    }

    std::unique_ptr<QWidget> m_main;
    std::unique_ptr<QWidget> m_tool;
    QStringList m_events;
};

TEST_F(ZQWindowTransitionGuiTest, EndActionRunsAfterTheArrivingWindowIsShownAndActive)
{
    auto &transition = ZQWindowTransition::transition();
    transition.flipWindowToIsForwardEndAction(m_main.get(), m_tool.get(), true,
                                              recordingAction(QStringLiteral("end"), m_tool.get()));

    // At once: the departing window is gone, the mask plays over the departing frame grown by
    // 40 %, and nothing has arrived yet.
    EXPECT_TRUE(transition.isRunning());
    EXPECT_FALSE(m_main->isVisible());
    EXPECT_FALSE(m_tool->isVisible());
    ASSERT_NE(transition.maskWindow(), nullptr);
    EXPECT_TRUE(transition.maskWindow()->isVisible());
    EXPECT_EQ(transition.maskWindow()->geometry(), QRect(-60, -20, 1120, 840));
    EXPECT_EQ(m_events, QStringList{kZQWindowTransilationAnimationWillStart});

    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(m_events, (QStringList{kZQWindowTransilationAnimationWillStart,
                                     kZQWindowTransilationAnimationDidEnded, QStringLiteral("end visible active")}));
    EXPECT_EQ(m_tool->frameGeometry().topLeft(), QPoint(300, 250));
    EXPECT_EQ(transition.maskWindow(), nullptr);
    EXPECT_FALSE(m_main->isVisible());
}

TEST_F(ZQWindowTransitionGuiTest, FlipAskedDuringAnotherRunsAfterItWithBothEndActions)
{
    auto &transition = ZQWindowTransition::transition();
    // Open a tool window and, before its flip has ended, close it again: the way back waits.
    transition.flipWindowToIsForwardEndAction(m_main.get(), m_tool.get(), true,
                                              recordingAction(QStringLiteral("tool set up"), m_tool.get()));
    transition.flipWindowToIsForwardEndAction(m_tool.get(), m_main.get(), false,
                                              recordingAction(QStringLiteral("files added"), m_main.get()));
    EXPECT_EQ(transition.queuedCount(), 1);
    EXPECT_EQ(transition.currentFactor(), 1);

    // The first flip ends, its mask closes, and only then does the second start: backward.
    ASSERT_TRUE(waitFor([&] {
        QCoreApplication::processEvents();
        return transition.currentFactor() == -1;
    }));
    EXPECT_EQ(transition.queuedCount(), 0);
    EXPECT_FALSE(m_tool->isVisible());

    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(m_events,
              (QStringList{kZQWindowTransilationAnimationWillStart, kZQWindowTransilationAnimationDidEnded,
                           QStringLiteral("tool set up visible active"), kZQWindowTransilationAnimationWillStart,
                           kZQWindowTransilationAnimationDidEnded, QStringLiteral("files added visible active")}));
    EXPECT_TRUE(m_main->isVisible());
    EXPECT_FALSE(m_tool->isVisible());
    // Back where the tool window was centred, which was the main window's centre.
    EXPECT_EQ(m_main->frameGeometry(), QRect(100, 100, 800, 600));
}

// Decorated windows: each flip to the tool window and back leaves the main window exactly where
// it was, frame and client, however often it is repeated.
TEST_F(ZQWindowTransitionGuiTest, DecoratedMainWindowReturnsExactlyWhereItWas)
{
    auto main = std::make_unique<QWidget>(nullptr, Qt::Window);
    main->setGeometry(140, 120, 640, 420);
    auto tool = std::make_unique<QWidget>(nullptr, Qt::Window);
    tool->resize(330, 250);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    const QRect client = main->geometry();
    const QRect frame = main->frameGeometry();
    auto &transition = ZQWindowTransition::transition();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        transition.flipWindowToIsForward(main.get(), tool.get(), true);
        ASSERT_TRUE(waitIdle());
        transition.flipWindowToIsForward(tool.get(), main.get(), false);
        ASSERT_TRUE(waitIdle());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        EXPECT_EQ(main->geometry(), client);
        EXPECT_EQ(main->frameGeometry(), frame);
    }
}

TEST_F(ZQWindowTransitionGuiTest, ArrivingWindowDeletedMidFlipStillEndsTheFlip)
{
    // The end action still runs and the queue moves on to the next flip.
    auto &transition = ZQWindowTransition::transition();
    bool firstEnded = false;
    transition.flipWindowToIsForwardEndAction(
        m_main.get(), m_tool.get(), true,
        ZQAction::actionWithInvoker([&](const std::any &, const std::any &) { firstEnded = true; }));
    transition.flipWindowToIsForwardEndAction(nullptr, m_main.get(), false,
                                              recordingAction(QStringLiteral("back"), m_main.get()));
    m_tool.reset();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(firstEnded);
    EXPECT_EQ(m_events.last(), QStringLiteral("back visible active"));
}

TEST_F(ZQWindowTransitionGuiTest, MidFlipFrameShowsTheTurningWindow)
{
    // A picture for a person: the mask window a third of the way into a real-time flip. Without
    // a compositor the backdrop is opaque; with one, only the turning picture is painted. The
    // flip's animation is held at that point before the event loop runs again, so the frame does
    // not depend on how fast the machine is.
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(composited ? "composited" : "not composited");
        ZQWindowTransition::setCompositedForTesting(composited);
        KWSetAnimationTimeScale(1);
        auto &transition = ZQWindowTransition::transition();
        QWidget *from = composited ? m_tool.get() : m_main.get();
        QWidget *to = composited ? m_main.get() : m_tool.get();
        transition.flipWindowToIsForward(from, to, true);
        ASSERT_NE(transition.maskWindow(), nullptr);
        QPointer<QWidget> mask = transition.maskWindow();
        auto *animation = mask->findChild<QVariantAnimation *>();
        ASSERT_NE(animation, nullptr);
        animation->pause();
        animation->setCurrentTime(animation->duration() / 3);
        const QImage frame = mask->grab().toImage();
        animation->resume();
        // Mid-turn the picture is narrower than the window it shows.
        EXPECT_EQ(frame.pixelColor(2, 2).alpha(), composited ? 0 : 255);
        EXPECT_NE(frame.pixelColor(frame.width() / 2, frame.height() / 2), frame.pixelColor(2, 2));
        EXPECT_EQ(frame.pixelColor(frame.width() / 2, frame.height() / 2).alpha(), 255);
        const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
        if (!folder.isEmpty() && !composited) {
            frame.save(folder + QStringLiteral("/window-flip-mid.png"));
            // What the screen shows (on a real display server): the mask window over the desktop.
            if (QScreen *screen = QGuiApplication::primaryScreen())
                screen->grabWindow(0).save(folder + QStringLiteral("/window-flip-mid-screen.png"));
        }
        KWSetAnimationTimeScale(0);
        ASSERT_TRUE(waitIdle());
    }
    ZQWindowTransition::setCompositedForTesting(std::nullopt);
}

TEST_F(ZQWindowTransitionGuiTest, TranslationCrossFadesWithoutTurningOrMoving)
{
    m_tool->move(500, 40);
    auto &transition = ZQWindowTransition::transition();
    transition.transilateWindowTo(m_main.get(), m_tool.get());
    EXPECT_EQ(transition.currentFactor(), 0);
    ASSERT_NE(transition.maskWindow(), nullptr);
    // The union of both frames (100,40)-(900,700), grown by 40 %.
    EXPECT_EQ(transition.maskWindow()->geometry(), ZQWindowTransitionMaskFrame(QRect(100, 40, 800, 660)));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(m_tool->isVisible());
    EXPECT_EQ(m_tool->frameGeometry().topLeft(), QPoint(500, 40));
}

} // namespace
