// The main window's preview of clips at the sizes web video and phones give (854x480 and 856x480,
// whose snapshot mplayer never answers, and a 1080x1920 phone clip stored on its side), driven with
// clicks on Play, the camera button and Stop: the snapshot is the picture shown, upright at the
// clip's shown size, and the clock goes on; Stop and Quit leave no player process of the clip
// behind, also when the player no longer takes commands.

#include "mainwindow/KWAnimation.h"
#include "mainwindow/ZQAppController.h"
#include "mainwindow/ZelkVideoConverterAppDelegate.h"

#include "CustomerTable/KWButton.h"
#include "model/KWFileNode.h"
#include "platform/KWPlatformActions.h"
#include "playerModel/MPlayerVideoRenderer.h"
#include "playerModel/ZQMPlayerProcessControl.h"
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
#include <QtTest/QTest>
#include <QtWidgets/QMainWindow>

#include <csignal>

using namespace velmora::test;

namespace previewsnapshot {

// Hang guards only: every wait below ends on an event.
constexpr int kHangGuardMs = 180000;

// A copy of a clip of the snapshot fixtures in a folder of this test: the processes that name it
// are this test's, whatever other tests play meanwhile.
QString ownCopyOf(const char *clip)
{
    const QString copy = makeTempDir() + QLatin1Char('/') + QLatin1String(clip);
    EXPECT_TRUE(QFile::copy(fixturePath(QStringLiteral("media/snapshot/") + QLatin1String(clip)), copy)) << clip;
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
        ASSERT_TRUE(m_control && m_play && m_snap);
    }

    void TearDown() override
    {
        m_delegate.reset();
        m_controller.reset();
        KWPlatformActions::setShared(nullptr);
        KWLogger::discardSharedLoggerForTesting();
    }

    static void click(KWButton *button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }

    // Adds the clip, selects its row and clicks Play; true once the preview shows a frame.
    bool play(const QString &clip)
    {
        const qsizetype listed = m_controller->mediaFiles().size();
        m_controller->addFilesFromContentOfFiles({clip});
        if (!QTest::qWaitFor([&] { return m_controller->mediaFiles().size() == listed + 1; }, kHangGuardMs))
            return false;
        ZQMediaTableView *table = m_controller->tableView();
        QCoreApplication::processEvents();
        table->cellSelectedAppendPostOut(table->recordForItem(m_controller->mediaFiles().last().get()), false, true);
        click(m_play);
        return QTest::qWaitFor(
            [&] { return m_control->isPlayerStarted() && !m_control->openGLView()->frame().isNull(); }, kHangGuardMs);
    }

    QStringList shots() const { return QDir(m_snapshots).entryList({QStringLiteral("shot*.png")}, QDir::Files); }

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
};

TEST_F(ZQPreviewSnapshotGuiTest, TheCameraSavesTheShownPictureAndPlaybackGoesOn)
{
    const struct {
        const char *clip;
        QSize shown;
    } cases[] = {{"web-854x480.mp4", {854, 480}},
                 {"web-856x480.mp4", {856, 480}},
                 {"phone-1080x1920.mp4", {1080, 1920}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.clip);
        const QString clip = ownCopyOf(c.clip);
        for (const QString &old : shots())
            QFile::remove(m_snapshots + QLatin1Char('/') + old);
        ASSERT_TRUE(play(clip));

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
            EXPECT_TRUE(sameArea(markIn(shot), kUprightMark, 0.04)) << describeArea(markIn(shot));
        }
        // The clock goes on, and so does the picture.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_control->currentTime() >= snapped + 1; }, kHangGuardMs))
            << "the clock stands at " << m_control->currentTime() << " s";

        // Stop ends the player program and everything it started.
        click(m_play);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_control->playerPid() == 0; }, kHangGuardMs));
        const PlayerProcesses left = playerProcessesNaming(QFile::encodeName(clip));
        EXPECT_TRUE(left.pids.isEmpty()) << left.description();
    }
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

} // namespace previewsnapshot
