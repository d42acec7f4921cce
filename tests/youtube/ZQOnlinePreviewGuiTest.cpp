// The online-video window's preview with the real player program, playing a clip from the local
// test server: frames in the video view, pause and continue, a snapshot, the end, Stop, the
// addresses that are never played, a stream without sound, no player left after the window
// closes, players ended off the window's thread when previews switch or the window closes; a
// stand-in player for the commands sent while paused; snapshots at the 480p web sizes taken from
// the picture shown while the clip plays on, a turned phone clip's shown upright, and clips of
// pixels that are not square shown and saved in their shown shape; a snapshot that cannot be
// written told in the window while the preview plays on; a Stop
// before the stream's header is read launches nothing; a player that takes no commands ended with
// its cache child by Stop and by Quit; and the position slider's loaded mark.

#include "CustomerTable/KWButton.h"
#include "CustomerTable/ZQSlider.h"
#include "mainwindow/KWAnimation.h"
#include "platform/KWImageStore.h"
#include "platform/KWPlatformActions.h"
#include "platform/KWProcessRunner.h"
#include "settings/KWSetting.h"
#include "settings/ZQVideoDownloadSetting.h"
#include "platform/KWPlayerProcessRegistry.h"
#include "playerModel/KWPlayerSnapshot.h"
#include "support/ChildProcesses.h"
#include "support/GuiTestSupport.h"
#include "support/KWTestHTTPServer.h"
#include "support/PictureMark.h"
#include "support/TestSupport.h"
#include "youtube/KWYoutubeCell.h"
#include "youtube/KWYoutubeDownloadManager.h"
#include "youtube/KWYoutubeImageView.h"
#include "youtube/KWYoutubeLinkNode.h"
#include "youtube/KWYoutubeVideoSegment.h"
#include "youtube/ZQOVPlayerControl.h"
#include "youtube/ZQPreloadSlider.h"
#include "youtube/ZQYoutubeControlller.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtGui/QEnterEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>

#include <csignal>

namespace {

using velmora::test::KWTestHTTPServer;

constexpr int kPlayTimeoutMs = 30000;
// The clip's colour (under noise, which makes the clip larger than the player's cache, as a
// real video would be: a clip held whole reads as an empty cache).
const QColor kClipColor(32, 96, 192);

using velmora::test::saveScreenshot;

bool near(const QColor &a, const QColor &b, int tolerance = 16)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The mean colour of the 21 x 21 pixels around a point.
QColor meanAround(const QImage &image, int x, int y)
{
    long r = 0, g = 0, b = 0, n = 0;
    for (int dy = -10; dy <= 10; ++dy) {
        for (int dx = -10; dx <= 10; ++dx) {
            const QColor c = image.pixelColor(x + dx, y + dy);
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    }
    return QColor(int(r / n), int(g / n), int(b / n));
}

// A 3 s 320x240 clip of one colour under noise with a tone, its index first so it plays while it
// arrives.
const QByteArray &servedClip()
{
    static const QByteArray clip = [] {
        const QString path = velmora::test::homeDir() + QStringLiteral("/online-preview.mp4");
        KWProcessRunner runner;
        const KWProcessResult result = runner.run(
            QStringLiteral("ffmpeg"),
            {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             QStringLiteral("color=c=0x%1:s=320x240:r=25:d=3,noise=alls=30:allf=t")
                 .arg(kClipColor.rgb() & 0xffffff, 6, 16, QLatin1Char('0')),
             "-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:v", "libx264", "-preset", "ultrafast",
             "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", "-movflags", "+faststart", path},
            {});
        EXPECT_TRUE(result.succeeded()) << result.description().toStdString();
        return velmora::test::readFile(path);
    }();
    return clip;
}

QImage storeImage(const char *name)
{
    return KWImageStore::shared().imageNamed(QLatin1String(name));
}

class ZQOnlinePreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        velmora::test::clearProxyVariables();
        KWSetAnimationTimeScale(0);
        m_fake = std::make_shared<KWFakePlatformActions>();
        KWPlatformActions::setShared(m_fake);
        ASSERT_FALSE(servedClip().isEmpty());
        KWTestHTTPServer::Resource clip;
        clip.body = servedClip();
        clip.contentType = "video/mp4";
        m_server.setResource("/clip.mp4", clip);
        m_controller = std::make_unique<ZQYoutubeControlller>();
        m_controller->setDestFolderPath(velmora::test::makeTempDir());
        m_controller->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_controller->window()));
        m_preview = m_controller->ovPlaybackControl();
    }
    void TearDown() override
    {
        m_controller.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        KWPlatformActions::setShared(nullptr);
    }

    // A job whose one stream is at the address; its row is selected.
    std::shared_ptr<KWYoutubeNode> addJob(const QString &address)
    {
        auto segment = std::make_shared<KWYoutubeVideoSegment>();
        segment->setContainerFormat(QStringLiteral("mp4"));
        segment->setVideoFormat(QStringLiteral("h264"));
        segment->setResolution(240);
        segment->setVideoSize(servedClip().size());
        segment->setVideoURLs({address});
        segment->setIsSelected(true);
        auto link = KWYoutubeLinkNode::linkNode();
        link->setTitle(QStringLiteral("Clip"));
        link->setDuration(3);
        link->setSourceURL(QStringLiteral("https://video.example/watch?v=clip"));
        link->setVideosSegments({segment});
        m_controller->addDownloadJob(link, QImage());
        auto job = m_controller->youtubeTable()->dataSource().last();
        QTest::mouseClick(job->cell(), Qt::LeftButton, {}, QPoint(300, 5));
        return job;
    }

    // The window after the preview ended, or before it ever played.
    void expectIdle(const std::shared_ptr<KWYoutubeNode> &job)
    {
        EXPECT_EQ(m_preview->status(), 0);
        EXPECT_EQ(m_preview->playerPid(), 0);
        EXPECT_FALSE(m_controller->isPlayerStarted());
        EXPECT_TRUE(m_preview->logo()->isVisible());
        EXPECT_FALSE(m_preview->openglView()->isVisible());
        EXPECT_FALSE(job->isPlaying());
        EXPECT_EQ(m_controller->ytPlayStop()->normalImage(), storeImage("right_playback.png"));
        EXPECT_EQ(m_controller->ytPauseGoon()->normalImage(), storeImage("right_pause.png"));
        EXPECT_EQ(m_controller->playedTimeField()->text(), QStringLiteral("00:00:00"));
        EXPECT_EQ(m_controller->leftTimeField()->text(), QStringLiteral("00:00:00"));
        EXPECT_FALSE(m_controller->ytDurationControl()->isEnabled());
        EXPECT_EQ(m_controller->ytDurationControl()->value(), 0);
        EXPECT_FALSE(m_controller->refreshTimer());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_controller->ytPauseGoon()->isEnabled(); }, 30000));
        EXPECT_FALSE(m_controller->snapshotButton()->isEnabled());
        EXPECT_TRUE(m_controller->ytPlayStop()->isEnabled());
    }

    // The first frame is in the view, fitted.
    bool waitForPicture()
    {
        return QTest::qWaitFor(
            [&] {
                const auto *view = m_preview->openglView();
                return !view->frame().isNull() && view->textureFrame() == QRectF(0, 45, 400, 300);
            },
            kPlayTimeoutMs);
    }

    velmora::test::EnvironmentOverride m_audio{"VELMORA_PLAYER_AUDIO_OUT", "null"};
    KWTestHTTPServer m_server;
    std::shared_ptr<KWFakePlatformActions> m_fake;
    std::unique_ptr<ZQYoutubeControlller> m_controller;
    ZQOVPlayerControl *m_preview = nullptr;
};

TEST_F(ZQOnlinePreviewTest, RowPlayIconPlaysTheServedClipIntoTheViewUntilItEnds)
{
    const auto job = addJob(m_server.url(QStringLiteral("/clip.mp4")));
    KWYoutubeCell *row = job->cell();
    const QString pictures = ZQOVPlayerControl::snapshotDirectory();
    QDir(pictures).removeRecursively();

    // The play icon shows while the pointer is over the row.
    EXPECT_TRUE(row->playIcon()->isHidden());
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(row, &enter);
    ASSERT_TRUE(row->playIcon()->isVisible());
    row->playIcon()->click();
    EXPECT_TRUE(job->isPlaying());
    EXPECT_TRUE(row->playIcon()->isHidden());
    EXPECT_TRUE(m_controller->isPlayerStarted());
    EXPECT_EQ(m_controller->ytPlayStop()->normalImage(), storeImage("right_stop.png"));
    EXPECT_TRUE(m_preview->openglView()->isVisible());
    EXPECT_FALSE(m_preview->logo()->isVisible());

    // Frames in the view: the clip's colour, letterboxed in black.
    ASSERT_TRUE(waitForPicture());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_preview->status() == 1; }, kPlayTimeoutMs));
    EXPECT_TRUE(m_controller->ytDurationControl()->isEnabled());
    EXPECT_TRUE(m_controller->refreshTimer());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->snapshotButton()->isEnabled(); }, 30000));
    EXPECT_TRUE(m_controller->ytPauseGoon()->isEnabled());
    const QImage shown = m_preview->openglView()->grab().toImage();
    for (const QPoint at : {QPoint(200, 195), QPoint(20, 60), QPoint(380, 330)})
        EXPECT_TRUE(near(meanAround(shown, at.x(), at.y()), kClipColor))
            << at.x() << "," << at.y() << " " << meanAround(shown, at.x(), at.y()).name().toStdString();
    EXPECT_TRUE(near(meanAround(shown, 200, 20), Qt::black, 1));
    EXPECT_TRUE(near(meanAround(shown, 200, 370), Qt::black, 1));
    m_controller->updateAndRefeshInfo();
    saveScreenshot(m_controller->window(), QStringLiteral("online-preview-playing"));

    // Pause and continue.
    m_controller->ytPauseGoon()->click();
    EXPECT_EQ(m_preview->status(), 3);
    EXPECT_EQ(m_controller->ytPauseGoon()->normalImage(), storeImage("right_continue.png"));
    EXPECT_FALSE(m_controller->refreshTimer());
    m_controller->ytPauseGoon()->click();
    EXPECT_EQ(m_preview->status(), 1);
    EXPECT_EQ(m_controller->ytPauseGoon()->normalImage(), storeImage("right_pause.png"));
    EXPECT_TRUE(m_controller->refreshTimer());

    // A snapshot lands in the Pictures folder.
    m_controller->snapshotButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QDir(pictures).entryList({"shot*.png"}, QDir::Files).isEmpty(); },
                                kPlayTimeoutMs));

    // The end puts everything back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_controller->isPlayerStarted(); }, kPlayTimeoutMs));
    expectIdle(job);
    EXPECT_NEAR(m_preview->duration(), 3, 0.1);
    EXPECT_FALSE(m_preview->renderer());
    EXPECT_TRUE(m_preview->openglView()->frame().isNull());
}

TEST_F(ZQOnlinePreviewTest, StopEndsThePlayerAndOnlyWebAddressesArePlayed)
{
    for (const QString &address : {QStringLiteral("file://%1").arg(velmora::test::homeDir() + "/online-preview.mp4"),
                                   velmora::test::homeDir() + QStringLiteral("/online-preview.mp4"),
                                   QStringLiteral("ftp://127.0.0.1/clip.mp4"), QStringLiteral("-dumpstream"),
                                   QString()}) {
        SCOPED_TRACE(address.toStdString());
        const auto job = addJob(address);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->ytPlayStop()->isEnabled(); }, 30000));
        m_controller->ytPlayStop()->click();
        expectIdle(job);
    }

    const auto job = addJob(m_server.url(QStringLiteral("/clip.mp4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->ytPlayStop()->isEnabled(); }, 30000));
    m_controller->ytPlayStop()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_preview->playerPid() > 0; }, 30000));
    const qint64 pid = m_preview->playerPid();
    ASSERT_TRUE(waitForPicture());
    m_controller->ytPlayStop()->click();
    // The view goes at once; the rest when the player has ended.
    EXPECT_FALSE(m_preview->openglView()->isVisible());
    EXPECT_EQ(m_controller->ytPlayStop()->normalImage(), storeImage("right_playback.png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_preview->status() == 0; }, kPlayTimeoutMs));
    expectIdle(job);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid_t(pid), 0) != 0; }, 30000));
}

// A 3 s clip without sound, in colour under noise.
const QByteArray &servedSilentClip()
{
    static const QByteArray clip = [] {
        const QString path = velmora::test::homeDir() + QStringLiteral("/online-preview-silent.mp4");
        KWProcessRunner runner;
        const KWProcessResult result = runner.run(
            QStringLiteral("ffmpeg"),
            {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             "color=c=0x2060c0:s=320x240:r=25:d=3,noise=alls=30:allf=t", "-c:v", "libx264", "-preset", "ultrafast",
             "-pix_fmt", "yuv420p", "-movflags", "+faststart", path},
            {});
        EXPECT_TRUE(result.succeeded()) << result.description().toStdString();
        return velmora::test::readFile(path);
    }();
    return clip;
}

// The processes whose command line names the text (mplayer and its cache child name the stream).
int processesNaming(const QByteArray &text)
{
    int count = 0;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        entry.toInt(&number);
        if (!number)
            continue;
        QFile file(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            ++count;
    }
    return count;
}

TEST_F(ZQOnlinePreviewTest, AVideoOnlyStreamShowsItsTimeAndPauses)
{
    KWTestHTTPServer::Resource clip;
    clip.body = servedSilentClip();
    clip.contentType = "video/mp4";
    m_server.setResource("/silent.mp4", clip);
    const auto job = addJob(m_server.url(QStringLiteral("/silent.mp4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->ytPlayStop()->isEnabled(); }, 30000));
    m_controller->ytPlayStop()->click();
    // Its "V:" status lines end the cache wait and give the position.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_preview->status() == 1 && m_preview->currentPlaybackTime() >= 1; },
                                kPlayTimeoutMs));
    m_controller->updateAndRefeshInfo();
    EXPECT_NE(m_controller->playedTimeField()->text(), QStringLiteral("00:00:00"));
    m_controller->ytPauseGoon()->click();
    EXPECT_EQ(m_preview->status(), 3);
    EXPECT_EQ(m_controller->ytPauseGoon()->normalImage(), storeImage("right_continue.png"));
    m_controller->ytPauseGoon()->click();
    EXPECT_EQ(m_preview->status(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_controller->isPlayerStarted(); }, kPlayTimeoutMs));
    expectIdle(job);
}

TEST_F(ZQOnlinePreviewTest, VolumeWhilePausedKeepsThePause)
{
    // A stand-in mplayer: one status line without sound, then it writes every command it gets
    // into a log until it is told to quit.
    const QString folder = velmora::test::makeTempDir();
    const QString log = folder + QStringLiteral("/commands.log");
    const QString player = velmora::test::writeFile(
        folder + QStringLiteral("/mplayer"),
        "#!/bin/sh\necho ID_LENGTH=60.00\nprintf 'V:   1.5  37/ 37  0%%  0%%  0.0%% 0 0 50%%\\n'\n"
        "while IFS= read -r line; do printf '%s\\n' \"$line\" >> '"
            + log.toUtf8() + "'; [ \"$line\" = quit ] && exit 0; done\n");
    QFile::setPermissions(player, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    velmora::test::EnvironmentOverride path("PATH", (folder + QLatin1Char(':') + qEnvironmentVariable("PATH")).toUtf8());
    const auto commands = [&] { return QString::fromUtf8(velmora::test::readFile(log)).split('\n', Qt::SkipEmptyParts); };

    addJob(m_server.url(QStringLiteral("/clip.mp4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->ytPlayStop()->isEnabled(); }, 30000));
    m_controller->ytPlayStop()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_preview->status() == 1; }, kPlayTimeoutMs));
    m_controller->ytPauseGoon()->click();
    ASSERT_EQ(m_preview->status(), 3);
    ZQSlider *volume = m_controller->ytVolumeControl();
    QTest::mouseClick(volume, Qt::LeftButton, {}, QPoint(volume->width() * 3 / 4, volume->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return commands().size() >= 2; }, kPlayTimeoutMs));
    EXPECT_EQ(commands().value(0), QStringLiteral("pause"));
    EXPECT_TRUE(commands().value(1).startsWith(QStringLiteral("pausing_keep_force set_property volume ")))
        << commands().value(1).toStdString();
    EXPECT_EQ(m_preview->status(), 3);
    m_controller->ytPauseGoon()->click();
    m_controller->ytPlayStop()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_preview->status() == 0; }, kPlayTimeoutMs));
}

TEST_F(ZQOnlinePreviewTest, ClosingTheWindowMidPreviewLeavesNoPlayer)
{
    // Long and large enough for a network cache: mplayer runs a cache child beside itself.
    const QString address = m_server.url(QStringLiteral("/clip.mp4"));
    const auto job = addJob(address);
    job->youtubeLink()->setDuration(600);
    job->selectedSgmt()->setVideoSize(30.0 * 1048576);
    KWSetting::shareSetting()->downloadSetting()->setDonotShowQuitWarningAgain(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->ytPlayStop()->isEnabled(); }, 30000));
    m_controller->ytPlayStop()->click();
    ASSERT_TRUE(waitForPicture());
    EXPECT_GE(processesNaming(address.toUtf8()), 1);
    m_controller->window()->close();
    EXPECT_FALSE(m_controller->window()->isVisible());
    // The main window releases the closed window's controller at once.
    m_controller.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return processesNaming(address.toUtf8()) == 0; }, kPlayTimeoutMs))
        << processesNaming(address.toUtf8());
    KWSetting::shareSetting()->downloadSetting()->setDonotShowQuitWarningAgain(false);
}

// The process and all its descendants, parents first.
QList<pid_t> processTree(pid_t root)
{
    QList<pid_t> tree = {root};
    for (qsizetype i = 0; i < tree.size(); ++i)
        tree += velmora::test::childrenOf(tree[i], {}, false);
    return tree;
}

// The tree of the running preview player once mplayer and its cache child run: the wrapper,
// mplayer, then the cache child.
QList<pid_t> playerTree(ZQOVPlayerControl *preview)
{
    QList<pid_t> tree;
    (void)QTest::qWaitFor(
        [&] {
            tree = preview->playerPid() > 0 ? processTree(pid_t(preview->playerPid())) : QList<pid_t>();
            return tree.size() >= 3;
        },
        kPlayTimeoutMs);
    return tree;
}

TEST_F(ZQOnlinePreviewTest, SwitchingAndClosingPreviewsEndThePlayersOffTheWindowsThread)
{
    // Long and large enough for a network cache: mplayer runs a cache child beside itself.
    const QString address = m_server.url(QStringLiteral("/clip.mp4"));
    const auto addLongJob = [&] {
        const auto job = addJob(address);
        job->youtubeLink()->setDuration(600);
        job->selectedSgmt()->setVideoSize(30.0 * 1048576);
        return job;
    };
    KWSetting::shareSetting()->downloadSetting()->setDonotShowQuitWarningAgain(true);

    // Each tick of a timer on the window's thread notes whether the ending player still runs: a
    // window that waited for the player would get its first tick only after the player ended.
    pid_t ending = 0;
    int firstTickSawPlayerRunning = -1;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (ending > 0 && firstTickSawPlayerRunning < 0)
            firstTickSawPlayerRunning = velmora::test::processAlive(ending) ? 1 : 0;
    });
    ticker.start();
    // mplayer is held (SIGSTOP) while the window lets its player go, so that it cannot end
    // before the window's thread is free again; then it is let go and must end with its cache
    // child.
    const auto endHeldPlayer = [&](const QList<pid_t> &tree, const std::function<void()> &letGo) {
        ASSERT_EQ(::kill(tree[1], SIGSTOP), 0);
        firstTickSawPlayerRunning = -1;
        letGo();
        ending = tree[0];
        EXPECT_TRUE(QTest::qWaitFor([&] { return firstTickSawPlayerRunning >= 0; }, kPlayTimeoutMs));
        EXPECT_EQ(firstTickSawPlayerRunning, 1);
        ending = 0;
        ::kill(tree[1], SIGCONT);
        for (const pid_t pid : tree)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !velmora::test::processAlive(pid); }, kPlayTimeoutMs)) << pid;
    };

    // Stop, and play another row at once: the first player is still ending.
    addLongJob();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->ytPlayStop()->isEnabled(); }, kPlayTimeoutMs));
    m_controller->ytPlayStop()->click();
    const QList<pid_t> first = playerTree(m_preview);
    ASSERT_GE(first.size(), 3);
    endHeldPlayer(first, [&] {
        m_controller->ytPlayStop()->click();
        addLongJob();
        m_controller->ytPlayStop()->click();
    });
    ASSERT_TRUE(m_controller->isPlayerStarted());

    // The second player shows its picture; then the window closes under it.
    const QList<pid_t> second = playerTree(m_preview);
    ASSERT_GE(second.size(), 3);
    EXPECT_FALSE(first.contains(second[0]));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_preview->status() == 1 && m_preview->renderer(); }, kPlayTimeoutMs));
    ASSERT_TRUE(waitForPicture());
    endHeldPlayer(second, [&] {
        m_controller->window()->close();
        // The main window releases the closed window's controller at once.
        m_controller.reset();
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return processesNaming(address.toUtf8()) == 0; }, kPlayTimeoutMs))
        << processesNaming(address.toUtf8());
    KWSetting::shareSetting()->downloadSetting()->setDonotShowQuitWarningAgain(false);
}

// Snapshots and stopping of the preview, a ctest entry of their own.
class ZQOnlinePreviewSnapshotTest : public ZQOnlinePreviewTest {};

// Clips at the 480p web sizes, whose snapshot mplayer never answers, a phone's upright clip
// stored on its side with the turn in its header, which mplayer alone would show on its side, and
// clips whose pixels are not square (a 16:9 DVD rip at 720x576 in MP4, 4:3 DV at 720x480, 16:9
// HDV at 1440x1080 in a transport stream; the last two tell the pixels' shape only in their
// pictures), which mplayer alone would show squeezed: the preview shows the picture in its shown shape, and the camera button, clicked
// while the clip plays, saves the upright picture shown at the clip's shown size into the
// Pictures folder, and the clock goes on; Stop leaves no process of the player behind.
TEST_F(ZQOnlinePreviewSnapshotTest, TheCameraSavesTheShownPictureAtWebSizesAndPlaybackGoesOn)
{
    constexpr int kHangGuardMs = 180000;
    const QString pictures = ZQOVPlayerControl::snapshotDirectory();
    using velmora::test::PictureMarkKind;
    const struct {
        const char *clip;
        const char *contentType;
        int seconds;
        QSize shown;
        PictureMarkKind mark;
    } cases[] = {{"web-854x480.mp4", "video/mp4", 8, {854, 480}, PictureMarkKind::UprightBox},
                 {"web-856x480.mp4", "video/mp4", 8, {856, 480}, PictureMarkKind::UprightBox},
                 {"phone-1080x1920.mp4", "video/mp4", 6, {1080, 1920}, PictureMarkKind::UprightBox},
                 {"rip-720x576-16x9.mp4", "video/mp4", 10, {1024, 576}, PictureMarkKind::RoundDisc},
                 {"dv-720x480-4x3.dv", "video/x-dv", 6, {640, 480}, PictureMarkKind::RoundDisc},
                 {"hdv-1440x1080-16x9.m2t", "video/mp2t", 10, {1920, 1080}, PictureMarkKind::RoundDisc}};
    for (const auto &c : cases) {
        const QString name = QLatin1String(c.clip);
        const QSize size = c.shown;
        SCOPED_TRACE(name.toStdString());
        KWTestHTTPServer::Resource clip;
        clip.body = velmora::test::readFile(velmora::test::fixturePath(QStringLiteral("media/snapshot/") + name));
        ASSERT_FALSE(clip.body.isEmpty());
        clip.contentType = c.contentType;
        m_server.setResource(("/" + name).toUtf8(), clip);
        const QString address = m_server.url(QLatin1Char('/') + name);
        const auto job = addJob(address);
        job->youtubeLink()->setDuration(c.seconds);
        job->selectedSgmt()->setVideoSize(clip.body.size());
        QDir(pictures).removeRecursively();

        ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->ytPlayStop()->isEnabled(); }, kHangGuardMs));
        m_controller->ytPlayStop()->click();
        KWButton *camera = m_controller->snapshotButton();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Started: the picture is fitted to the view.
                return m_controller->isPlayerStarted() && camera->isEnabled()
                    && !m_preview->openglView()->frame().isNull();
            },
            kHangGuardMs));
        // The view shows the picture letterboxed in its shown shape, once the clip is under way.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_preview->currentPlaybackTime() >= 0.5; }, kHangGuardMs));
        const QImage seen = m_preview->openglView()->grab().toImage();
        const QRect picture = velmora::test::pictureIn(seen);
        EXPECT_NEAR(double(picture.width()) / std::max(1, picture.height()), double(size.width()) / size.height(),
                    0.02 * size.width() / size.height())
            << picture.width() << "x" << picture.height();
        EXPECT_TRUE(velmora::test::showsMark(seen, c.mark, picture)) << velmora::test::describeMark(seen, picture);
        if (name.startsWith(QLatin1String("rip-")))
            saveScreenshot(m_controller->window(), QStringLiteral("online-preview-720x576-16x9"));

        QTest::mouseClick(camera, Qt::LeftButton, {}, camera->rect().center());
        const double snapped = m_preview->currentPlaybackTime();
        QStringList shots;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                shots = QDir(pictures).entryList({"shot*.png"}, QDir::Files);
                return !shots.isEmpty();
            },
            kHangGuardMs));
        const QImage shot(pictures + QLatin1Char('/') + shots.first());
        EXPECT_EQ(shot.size(), size);
        EXPECT_TRUE(velmora::test::showsMark(shot, c.mark)) << velmora::test::describeMark(shot);
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_preview->currentPlaybackTime() >= snapped + 1; }, kHangGuardMs))
            << "the clock stands at " << m_preview->currentPlaybackTime() << " s";

        m_controller->ytPlayStop()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_preview->status() == 0; }, kHangGuardMs));
        const velmora::test::PlayerProcesses left = velmora::test::playerProcessesNaming(address.toUtf8());
        EXPECT_TRUE(left.pids.isEmpty()) << left.description();
    }
}

// A snapshot that cannot be written (the Pictures folder gone while the clip plays, a file in its
// place, which stops root too): the online window says so in an alert that does not block it, and
// the preview plays on.
TEST_F(ZQOnlinePreviewSnapshotTest, ASnapshotThatCannotBeWrittenIsToldInTheWindowAndThePreviewPlaysOn)
{
    constexpr int kHangGuardMs = 180000;
    const QString pictures = ZQOVPlayerControl::snapshotDirectory();
    const auto job = addJob(m_server.url(QStringLiteral("/clip.mp4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->ytPlayStop()->isEnabled(); }, kHangGuardMs));
    m_controller->ytPlayStop()->click();
    KWButton *camera = m_controller->snapshotButton();
    ASSERT_TRUE(waitForPicture());
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera->isEnabled(); }, kHangGuardMs));
    // Paused, the clip stays up for as long as the test needs.
    m_controller->ytPauseGoon()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_preview->status() == 3; }, kHangGuardMs));
    QDir(pictures).removeRecursively();
    QFile blocker(pictures);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QTest::mouseClick(camera, Qt::LeftButton, {}, camera->rect().center());
    QWidget *window = m_controller->window();
    QMessageBox *alert = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            alert = window->findChild<QMessageBox *>(kKWSnapshotFailureAlertName);
            return alert && alert->isVisible();
        },
        kHangGuardMs));
    EXPECT_EQ(alert->windowModality(), Qt::NonModal);
    EXPECT_TRUE(alert->informativeText().remove(QChar(0x200B)).contains(pictures))
        << alert->informativeText().toStdString();
    saveScreenshot(window, QStringLiteral("online-snapshot-failed"));

    // The window takes clicks while the alert is up: the preview continues and plays on.
    const double snapped = m_preview->currentPlaybackTime();
    m_controller->ytPauseGoon()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_preview->currentPlaybackTime() >= snapped + 1; }, kHangGuardMs))
        << "the clock stands at " << m_preview->currentPlaybackTime() << " s";
    EXPECT_EQ(m_preview->status(), 1);

    QFile::remove(pictures);
    m_controller->ytPlayStop()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_preview->status() == 0; }, kHangGuardMs));
    expectIdle(job);
}

// Stop while the stream's header is still being read (the server holds its answer): no player is
// launched, the window is idle at once after the Stop, and a header that arrives later starts
// nothing; the next preview plays.
TEST_F(ZQOnlinePreviewSnapshotTest, StopBeforeTheHeaderIsReadLaunchesNoPlayer)
{
    constexpr int kHangGuardMs = 180000;
    KWTestHTTPServer::Resource held;
    held.body = servedClip();
    held.contentType = "video/mp4";
    held.gated = true;
    m_server.setResource("/held.mp4", held);
    const QString heldAddress = m_server.url(QStringLiteral("/held.mp4"));
    const auto job = addJob(heldAddress);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->ytPlayStop()->isEnabled(); }, kHangGuardMs));
    m_controller->ytPlayStop()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.heldCount() >= 1; }, kHangGuardMs));
    EXPECT_EQ(m_preview->status(), 2);
    EXPECT_EQ(m_preview->playerPid(), 0);
    m_controller->ytPlayStop()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_preview->status() == 0; }, kHangGuardMs));
    expectIdle(job);

    m_server.releaseGate();
    addJob(m_server.url(QStringLiteral("/clip.mp4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->ytPlayStop()->isEnabled(); }, kHangGuardMs));
    m_controller->ytPlayStop()->click();
    ASSERT_TRUE(waitForPicture());
    EXPECT_EQ(processesNaming(heldAddress.toUtf8()), 0);
    m_controller->ytPlayStop()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_preview->status() == 0; }, kHangGuardMs));
}

// A player whose mplayer no longer takes commands (held still) while its cache child reads the
// stream: Stop ends the player program, mplayer and the cache child, which would otherwise stay
// behind with init for parent, holding the stream's connection; and so does Quit.
TEST_F(ZQOnlinePreviewSnapshotTest, StopAndQuitEndAPlayerThatTakesNoCommandsWithItsCacheChild)
{
    constexpr int kHangGuardMs = 180000;
    const QString address = m_server.url(QStringLiteral("/clip.mp4"));
    const QByteArray named = address.toUtf8();
    KWSetting::shareSetting()->downloadSetting()->setDonotShowQuitWarningAgain(true);
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "Quit" : "Stop");
        // Long and large enough for a network cache: mplayer runs a cache child beside itself.
        const auto job = addJob(address);
        job->youtubeLink()->setDuration(600);
        job->selectedSgmt()->setVideoSize(30.0 * 1048576);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->ytPlayStop()->isEnabled(); }, kHangGuardMs));
        m_controller->ytPlayStop()->click();
        const QList<pid_t> tree = playerTree(m_preview);
        ASSERT_GE(tree.size(), 3);
        ASSERT_EQ(::kill(tree[1], SIGSTOP), 0);
        if (quit) {
            // What the quit does: the window closes, then every player is ended and waited for.
            m_controller->window()->close();
            m_controller.reset();
            KWKillAllPlayerProcesses();
        } else {
            m_controller->ytPlayStop()->click();
            EXPECT_TRUE(QTest::qWaitFor([&] { return velmora::test::playerProcessesNaming(named).pids.isEmpty(); },
                                        kHangGuardMs));
        }
        const velmora::test::PlayerProcesses left = velmora::test::playerProcessesNaming(named);
        EXPECT_TRUE(left.pids.isEmpty()) << left.description();
        for (const pid_t pid : left.pids)
            ::kill(pid, SIGKILL);
    }
    KWSetting::shareSetting()->downloadSetting()->setDonotShowQuitWarningAgain(false);
}

TEST(ZQPreloadSliderGuiTest, LoadedMarkLiesBetweenTheValueAndTheLoadedPart)
{
    struct {
        const char *label;
        double value, preload;
        int x;
        QColor expected;
    } cases[] = {
        {"loaded beyond the value", 20, 60, 80, ZQPreloadSlider::preloadColor()},
        {"not loaded past the mark", 20, 60, 160, QColor(34, 34, 34)},
        {"loaded past the end fills the track", 20, 150, 180, ZQPreloadSlider::preloadColor()},
        {"loaded part behind the value: no mark", 20, 10, 80, QColor(34, 34, 34)},
    };
    ZQPreloadSlider slider;
    slider.resize(200, 16);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        slider.setValue(c.value, c.preload);
        EXPECT_EQ(slider.value(), c.value);
        EXPECT_EQ(slider.preloadingValue(), c.preload);
        const QImage image = slider.grab().toImage();
        EXPECT_TRUE(near(image.pixelColor(c.x, 8), c.expected, 2)) << image.pixelColor(c.x, 8).name().toStdString();
    }
}

} // namespace
