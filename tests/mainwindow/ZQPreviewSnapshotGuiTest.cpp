// The main window's preview of clips at the sizes web video and phones give (854x480 and 856x480,
// whose snapshot mplayer never answers, and a 1080x1920 phone clip stored on its side) and of
// clips whose pixels are not square (a 16:9 TV recording at 720x576, 4:3 DV at 720x480, 16:9 HDV
// at 1440x1080), driven with clicks on Play, the camera button and Stop and the full-screen key:
// the preview, full screen and the snapshot show the picture upright in its shown shape, and the
// clock goes on; a snapshot that cannot be written is told in the window while the preview plays
// on; Stop and Quit leave no player process of the clip behind, also when the player no longer
// takes commands.

#include "mainwindow/KWAnimation.h"
#include "mainwindow/ZQAppController.h"
#include "mainwindow/ZelkVideoConverterAppDelegate.h"

#include "CustomerTable/KWButton.h"
#include "model/KWFileNode.h"
#include "platform/KWPlatformActions.h"
#include "playerModel/KWPlayerSnapshot.h"
#include "playerModel/MPlayerVideoRenderer.h"
#include "playerModel/ZQMPlayerProcessControl.h"
#include "playerModel/ZQMPlayerView.h"
#include "CustomerTable/ZQSlider.h"
#include "platform/KWNotificationCenter.h"
#include "Utilities/Utilities.h"
#include "settings/KWAppSetting.h"
#include "settings/KWSetting.h"
#include "support/ChildProcesses.h"
#include "support/GuiTestSupport.h"
#include "support/PictureMark.h"
#include "support/TestSupport.h"
#include "tableView/ZQMediaTableView.h"
#include "Utilities/KWLog.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtGui/QWindow>
#include <QtWidgets/QLabel>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <csignal>

using namespace velmora::test;

namespace previewsnapshot {

// Hang guards only: every wait below ends on an event.
constexpr int kHangGuardMs = 180000;

// A copy of a clip of the snapshot fixtures (or of another folder of the media fixtures) in a
// folder of this test: the processes that name it are this test's, whatever other tests play
// meanwhile.
QString ownCopyOf(const char *clip, const QString &folder = QStringLiteral("media/snapshot/"))
{
    const QString copy = makeTempDir() + QLatin1Char('/') + QLatin1String(clip);
    EXPECT_TRUE(QFile::copy(fixturePath(folder + QLatin1String(clip)), copy)) << clip;
    return copy;
}

class ZQPreviewSnapshotGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
        KWLogger::discardSharedLoggerForTesting();
        KWSetAnimationTimeScale(0);
        KWPlatformActions::setShared(std::make_shared<KWFakePlatformActions>());
        m_snapshots = makeTempDir();
        KWSetting::shareSetting()->appSetting()->setSnapshotDirectory(m_snapshots);
        m_controller = std::make_unique<ZQAppController>();
        m_delegate = std::make_unique<ZelkVideoConverterAppDelegate>();
        m_delegate->setAppController(m_controller.get());
        m_delegate->setTerminator([] {});
        ASSERT_TRUE(m_delegate->applicationDidFinishLaunching());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_delegate->window()));
        m_control = dynamic_cast<ZQMPlayerProcessControl *>(m_controller->mplayerControl());
        m_play = m_delegate->window()->findChild<KWButton *>(QStringLiteral("playAndStop"));
        m_snap = m_delegate->window()->findChild<KWButton *>(QStringLiteral("capureSnap"));
        m_pause = m_delegate->window()->findChild<KWButton *>(QStringLiteral("pauseAndGoon"));
        ASSERT_TRUE(m_control && m_play && m_snap && m_pause);
    }

    void TearDown() override
    {
        m_delegate.reset();
        m_controller.reset();
        KWPlatformActions::setShared(nullptr);
        KWLogger::discardSharedLoggerForTesting();
    }

    static void click(KWButton *button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }

    // Pauses the playing clip with its button: a clip held paused cannot end (and take its
    // full-screen window along) while the test waits.
    bool pause()
    {
        click(m_pause);
        return QTest::qWaitFor([&] { return m_control->isPlayerPuased(); }, kHangGuardMs);
    }

    // Adds the clip, selects its row and clicks Play; true once the preview shows a frame.
    bool play(const QString &clip)
    {
        const qsizetype listed = m_controller->mediaFiles().size();
        m_controller->addFilesFromContentOfFiles({clip});
        if (!QTest::qWaitFor([&] { return m_controller->mediaFiles().size() == listed + 1; }, kHangGuardMs))
            return false;
        // A first load into an empty list opens the profile chooser: Done.
        if (listed == 0) {
            QDialog *chooser = nullptr;
            if (!QTest::qWaitFor(
                    [&] {
                        chooser = m_delegate->window()->findChild<QDialog *>(QStringLiteral("profileChooserPanel"));
                        return chooser && chooser->isVisible();
                    },
                    kHangGuardMs))
                return false;
            auto *done = chooser->findChild<QPushButton *>(QStringLiteral("doneButton"));
            if (!done)
                return false;
            QTest::mouseClick(done, Qt::LeftButton);
            if (!QTest::qWaitFor([&] { return !chooser->isVisible(); }, kHangGuardMs))
                return false;
        }
        QCoreApplication::processEvents();
        ZQMediaTableView *table = m_controller->tableView();
        table->cellSelectedAppendPostOut(table->recordForItem(m_controller->mediaFiles().last().get()), false, true);
        click(m_play);
        return QTest::qWaitFor(
            [&] { return m_control->isPlayerStarted() && !m_control->openGLView()->frame().isNull(); }, kHangGuardMs);
    }

    QStringList shots() const { return QDir(m_snapshots).entryList({QStringLiteral("shot*.png")}, QDir::Files); }

    // The view as the user sees it: the picture letterboxed in the clip's shown shape, its mark
    // as it was drawn.
    static void expectShownInShape(QWidget *view, const QSize &shown, PictureMarkKind mark)
    {
        const QImage seen = view->grab().toImage();
        const QRect picture = pictureIn(seen);
        ASSERT_FALSE(picture.isEmpty());
        EXPECT_NEAR(double(picture.width()) / picture.height(), double(shown.width()) / shown.height(),
                    0.02 * shown.width() / shown.height())
            << picture.width() << "x" << picture.height() << " in a view of " << seen.width() << "x" << seen.height();
        EXPECT_TRUE(showsMark(seen, mark, picture)) << describeMark(seen, picture);
    }

    // The mplayer the running player program started.
    pid_t mplayerPid() const
    {
        const QList<pid_t> children = childrenOf(pid_t(m_control->playerPid()), {}, false);
        return children.isEmpty() ? 0 : children.first();
    }

    QString m_snapshots;
    std::unique_ptr<ZQAppController> m_controller;
    std::unique_ptr<ZelkVideoConverterAppDelegate> m_delegate;
    ZQMPlayerProcessControl *m_control = nullptr;
    KWButton *m_play = nullptr;
    KWButton *m_snap = nullptr;
    KWButton *m_pause = nullptr;
};

TEST_F(ZQPreviewSnapshotGuiTest, TheCameraSavesTheShownPictureAndPlaybackGoesOn)
{
    const struct {
        const char *clip;
        QSize shown;
        PictureMarkKind mark;
    } cases[] = {{"web-854x480.mp4", {854, 480}, PictureMarkKind::UprightBox},
                 {"web-856x480.mp4", {856, 480}, PictureMarkKind::UprightBox},
                 {"phone-1080x1920.mp4", {1080, 1920}, PictureMarkKind::UprightBox},
                 // Pixels that are not square: shown and saved at the display aspect.
                 {"tv-720x576-16x9.mpg", {1024, 576}, PictureMarkKind::RoundDisc},
                 {"dv-720x480-4x3.dv", {640, 480}, PictureMarkKind::RoundDisc},
                 {"hdv-1440x1080-16x9.m2t", {1920, 1080}, PictureMarkKind::RoundDisc}};
    QAction *fullScreen = m_delegate->window()->findChild<QAction *>(QStringLiteral("makeFullScreen"));
    ASSERT_TRUE(fullScreen);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.clip);
        const QString clip = ownCopyOf(c.clip);
        for (const QString &old : shots())
            QFile::remove(m_snapshots + QLatin1Char('/') + old);
        ASSERT_TRUE(play(clip));

        // The preview shows the picture in its shape, letterboxed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_control->renderer()->curTextureFrame().isEmpty(); }, kHangGuardMs));
        expectShownInShape(m_control->openGLView(), c.shown, c.mark);
        if (c.mark == PictureMarkKind::RoundDisc && QLatin1String(c.clip).startsWith(QLatin1String("tv-")))
            saveScreenshot(m_delegate->window(), QStringLiteral("main-preview-720x576-16x9"));

        // Two clicks, two pictures: each the upright picture at the clip's shown size.
        click(m_snap);
        const double snapped = m_control->currentTime();
        click(m_snap);
        QStringList saved;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                saved = shots();
                return saved.size() == 2;
            },
            kHangGuardMs));
        for (const QString &name : saved) {
            const QImage shot(m_snapshots + QLatin1Char('/') + name);
            EXPECT_EQ(shot.size(), c.shown) << name.toStdString();
            EXPECT_TRUE(showsMark(shot, c.mark)) << describeMark(shot);
        }
        // The clock goes on, and so does the picture.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_control->currentTime() >= snapped + 1; }, kHangGuardMs))
            << "the clock stands at " << m_control->currentTime() << " s";

        // Full screen (the View menu's item, chosen with the mouse) shows the picture in the same
        // shape; the clip is held paused through it.
        if (c.mark == PictureMarkKind::RoundDisc) {
            ASSERT_TRUE(pause());
            QMenuBar *bar = qobject_cast<QMainWindow *>(m_delegate->window())->menuBar();
            QMenu *viewMenu = m_delegate->window()->findChild<QMenu *>(QStringLiteral("viewMenu"));
            ASSERT_TRUE(viewMenu);
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(viewMenu->menuAction()).center());
            ASSERT_TRUE(QTest::qWaitFor([&] { return viewMenu->isVisible(); }, kHangGuardMs));
            QTest::mouseClick(viewMenu, Qt::LeftButton, {}, viewMenu->actionGeometry(fullScreen).center());
            ASSERT_EQ(m_control->playbackMode(), ZQMPlayerControl::kPlaybackModeFullScreen);
            // The full-screen window goes when the playback ends: it is held guarded.
            const QPointer<QWidget> full = m_control->playbackView()->window();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return full && full->windowHandle() && full->windowHandle()->isExposed(); }, kHangGuardMs));
            expectShownInShape(m_control->openGLView(), c.shown, c.mark);
            if (QLatin1String(c.clip).startsWith(QLatin1String("tv-")) && full)
                saveScreenshot(full.data(), QStringLiteral("full-screen-720x576-16x9"));
            QTest::keyClick(m_control->playbackView(), Qt::Key_Escape);
            ASSERT_EQ(m_control->playbackMode(), ZQMPlayerControl::kPlaybackModeWindow);
        }

        // Stop ends the player program and everything it started.
        click(m_play);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_control->playerPid() == 0; }, kHangGuardMs));
        const PlayerProcesses left = playerProcessesNaming(QFile::encodeName(clip));
        EXPECT_TRUE(left.pids.isEmpty()) << left.description();
    }
}

// A snapshot that cannot be written (the snapshot folder gone while the clip plays, a file in its
// place, which stops root too): the window says so in an alert that does not block it, a second
// failure joins that alert, and the preview plays on.
TEST_F(ZQPreviewSnapshotGuiTest, ASnapshotThatCannotBeWrittenIsToldInTheWindowAndThePreviewPlaysOn)
{
    const QString clip = ownCopyOf("tv-720x576-16x9.mpg");
    ASSERT_TRUE(play(clip));
    ASSERT_TRUE(QDir(m_snapshots).removeRecursively());
    QFile blocker(m_snapshots);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QWidget *window = m_delegate->window();
    const auto alerts = [&] { return window->findChildren<QMessageBox *>(kKWSnapshotFailureAlertName); };
    click(m_snap);
    const double snapped = m_control->currentTime();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts().size() == 1 && alerts().first()->isVisible(); }, kHangGuardMs));
    QMessageBox *alert = alerts().first();
    EXPECT_EQ(alert->windowModality(), Qt::NonModal);
    EXPECT_TRUE(alert->informativeText().remove(QChar(0x200B)).contains(m_snapshots))
        << alert->informativeText().toStdString();
    saveScreenshot(alert, QStringLiteral("snapshot-failed-alert"));
    saveScreenshot(window, QStringLiteral("snapshot-failed-main-window"));

    // The preview plays on while the alert is up, and the window takes clicks: a second snapshot
    // fails into the same alert.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_control->currentTime() >= snapped + 1; }, kHangGuardMs))
        << "the clock stands at " << m_control->currentTime() << " s";
    EXPECT_TRUE(m_control->isPlayerStarted());
    // Held paused from here on, the clip cannot end while the test waits; the picture shown is
    // still there to save.
    ASSERT_TRUE(pause());
    alert->setInformativeText(QString());
    click(m_snap);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alert->informativeText().isEmpty(); }, kHangGuardMs));
    EXPECT_EQ(alerts().size(), 1);

    QTest::mouseClick(alert->buttons().first(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return alerts().isEmpty(); }, kHangGuardMs));
    click(m_play);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_control->playerPid() == 0; }, kHangGuardMs));
}

// A player that no longer takes commands (its mplayer held still): Stop ends it all the same, and
// so does Quit.
TEST_F(ZQPreviewSnapshotGuiTest, StopAndQuitEndAPlayerThatTakesNoCommands)
{
    const QString clip = ownCopyOf("web-854x480.mp4");
    const QByteArray named = QFile::encodeName(clip);
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "Quit" : "Stop");
        ASSERT_TRUE(play(clip));
        const pid_t mplayer = mplayerPid();
        ASSERT_GT(mplayer, 0);
        ASSERT_EQ(::kill(mplayer, SIGSTOP), 0);
        if (quit) {
            // The quit sequence: it returns once every player has ended.
            m_delegate->applicationWillTerminate();
        } else {
            click(m_play);
            EXPECT_TRUE(QTest::qWaitFor([&] { return playerProcessesNaming(named).pids.isEmpty(); }, kHangGuardMs));
        }
        const PlayerProcesses left = playerProcessesNaming(named);
        EXPECT_TRUE(left.pids.isEmpty()) << left.description();
        for (const pid_t pid : left.pids)
            ::kill(pid, SIGKILL);
    }
}

// A double click on the playing preview (the mouse moved onto it first, as a hand does) changes
// nothing: the picture stays in its place in the window, with no full-screen bar. The full-screen
// key still shows it full screen, and Escape brings it back to its place.
TEST_F(ZQPreviewSnapshotGuiTest, ADoubleClickOnThePlayingPreviewChangesNothingAndTheFullScreenKeyStillWorks)
{
    const QString clip = ownCopyOf("tv-720x576-16x9.mpg");
    ASSERT_TRUE(play(clip));
    auto *view = qobject_cast<ZQMPlayerView *>(m_control->playbackView());
    ASSERT_TRUE(view);
    QWidget *window = m_delegate->window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_control->renderer()->curTextureFrame().isEmpty(); }, kHangGuardMs));
    const QRect placed = view->geometry();
    const QRect picture = m_control->openGLView()->geometry();
    const QRectF texture = m_control->renderer()->curTextureFrame();

    QTest::mouseMove(view, view->rect().center());
    QTest::mouseDClick(view, Qt::LeftButton, {}, view->rect().center());
    QCoreApplication::processEvents();
    EXPECT_EQ(m_control->playbackMode(), ZQMPlayerControl::kPlaybackModeWindow);
    EXPECT_EQ(view->window(), window);
    EXPECT_EQ(view->geometry(), placed);
    EXPECT_EQ(m_control->openGLView()->geometry(), picture);
    EXPECT_EQ(m_control->renderer()->curTextureFrame(), texture);
    EXPECT_FALSE(view->controlBar());
    expectShownInShape(m_control->openGLView(), {1024, 576}, PictureMarkKind::RoundDisc);
    saveScreenshot(window, QStringLiteral("main-preview-after-double-click"));

    // The full-screen key (application-wide keys reach an active window), with the clip held
    // paused.
    ASSERT_TRUE(pause());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QAction *fullScreen = window->findChild<QAction *>(QStringLiteral("makeFullScreen"));
    ASSERT_TRUE(fullScreen && !fullScreen->shortcut().isEmpty());
    QTest::keySequence(window, fullScreen->shortcut());
    ASSERT_EQ(m_control->playbackMode(), ZQMPlayerControl::kPlaybackModeFullScreen);
    EXPECT_NE(view->window(), window);
    QTest::keyClick(view, Qt::Key_Escape);
    ASSERT_EQ(m_control->playbackMode(), ZQMPlayerControl::kPlaybackModeWindow);
    EXPECT_EQ(view->window(), window);
    EXPECT_EQ(view->geometry(), placed);
    EXPECT_EQ(m_control->openGLView()->geometry(), picture);

    click(m_play);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_control->playerPid() == 0; }, kHangGuardMs));
}

// A TV recording whose time stamps start at 10:00:01, its rate varying: the time played, the time
// left and the bar count from its start, and a click at the middle of the bar, made while the
// clip is paused, lands there within the distance of its key frames (0.48 s).
TEST_F(ZQPreviewSnapshotGuiTest, ATVRecordingsClockAndBarCountFromItsStart)
{
    constexpr double kKeyFrameDistance = 0.48;
    constexpr double kLength = 24;
    const QString clip = ownCopyOf("dvb-recording.ts", QStringLiteral("media/tv/"));
    ASSERT_TRUE(play(clip));
    QWidget *window = m_delegate->window();
    auto *played = window->findChild<QLabel *>(QStringLiteral("playedDuration"));
    auto *left = window->findChild<QLabel *>(QStringLiteral("leftDuration"));
    auto *bar = window->findChild<ZQSlider *>(QStringLiteral("durationSlider"));
    ASSERT_TRUE(played && left && bar);

    // Playing: the time shown counts from the start; so do the time left and the bar.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_control->currentTime() >= 1 && played->text() != QLatin1String("00:00:00"); }, kHangGuardMs))
        << "the clock stands at " << m_control->currentTime() << " s, showing " << played->text().toStdString();
    ASSERT_TRUE(pause());
    const double paused = m_control->currentTime();
    EXPECT_LT(paused, kLength / 2) << played->text().toStdString();
    EXPECT_NEAR(bar->maxValue(), kLength, 0.5);
    EXPECT_LT(bar->value(), kLength / 2);
    EXPECT_TRUE(played->text().startsWith(QLatin1String("00:00:"))) << played->text().toStdString();
    EXPECT_TRUE(left->text().startsWith(QLatin1String("00:00:"))) << left->text().toStdString();
    EXPECT_GT(left->text(), QStringLiteral("00:00:10")) << left->text().toStdString();

    // A click at the bar's middle while paused: the first time the player reports after it (the
    // preview leaves the pause with the seek) is where the seek landed.
    double landed = -1;
    KWNotificationCenter::defaultCenter().addObserver(this, kZQMPlayerControlPlaybackStatusChanged,
                                                      [&](const KWNotification &) {
                                                          if (landed < 0 && !m_control->isPlayerPuased())
                                                              landed = m_control->currentTime();
                                                      });
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() / 2));
    const double target = bar->value();
    EXPECT_NEAR(target, kLength / 2, 0.5);
    const bool reported = QTest::qWaitFor([&] { return landed >= 0; }, kHangGuardMs);
    KWNotificationCenter::defaultCenter().removeObserver(this);
    ASSERT_TRUE(reported);
    EXPECT_NEAR(landed, target, kKeyFrameDistance + 0.1)
        << "a click at " << target << " s landed at " << landed << " s";

    click(m_play);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_control->playerPid() == 0; }, kHangGuardMs));
}

} // namespace previewsnapshot
