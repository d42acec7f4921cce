// The main preview: picture geometry, the full-screen bar, and the control driving the real
// player program on generated clips.

#include "PlayerTestSupport.h"

#include "model/KWFileNode.h"
#include "playerModel/ZQMPlayerProcessControl.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWPlayerProcessRegistry.h"
#include "platform/KWUserDefaults.h"
#include "settings/KWAppSetting.h"
#include "settings/KWSetting.h"
#include "mainwindow/KWAnimation.h"
#include "CustomerTable/ZQSlider.h"
#include "support/DVDItem.h"
#include "support/GuiTestSupport.h"
#include "support/KWTestSoundServer.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <cmath>
#include <vector>

using namespace velmora::test;

namespace {

using velmora::test::saveScreenshot;

TEST(ZQMPlayerGeometryGuiTest, PicturesFitTheirViews)
{
    struct {
        const char *label;
        QSizeF frame, aspect, view;
        QRectF expected;
    } cases[] = {
        {"16:9 DVD frame letterboxed", {720, 480}, {16, 9}, {400, 300}, {0, 37.5, 400, 225}},
        {"4:3 file fills a 4:3 view (ties fill the height)", {640, 480}, {-1, -1}, {400, 300}, {0, 0, 400, 300}},
        {"4:3 file pillarboxed in a wide view", {640, 480}, {-1, -1}, {400, 150}, {100, 0, 200, 150}},
        {"empty view counts as ratio 1", {640, 480}, {-1, -1}, {0, 0}, {-320, 0, 640, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QSizeF display = KWDisplaySize(c.frame.width(), c.frame.height(), c.aspect);
        EXPECT_EQ(KWFitPictureRect(display.width(), display.height(), c.view), c.expected);
    }
    EXPECT_NEAR(KWDisplaySize(720, 480, {16, 9}).width(), 853.33, 0.01);
}

// Records what the view asks of its delegate.
class RecordingDelegate : public ZQMPlayerViewDelegate {
public:
    double fullScreenModeRequestVideoDuration() override { return 90; }
    double fullScreenModeRequestVideoVolume() override { return 50; }
    double fullScreenModeRequestVideoCurrentPlaybackTime() override { return 12; }
    void fullScreenModeRequestPauseOrContinue(QWidget *) override { calls << "pause"; }
    void fullScreenModeRequestSeekToDuration(QWidget *, double s) override { calls << QStringLiteral("seek %1").arg(s); }
    void fullScreenModeRequestLouderVolume(QWidget *) override { calls << "louder"; }
    void fullScreenModeRequestLowerVolume(QWidget *) override { calls << "lower"; }
    void fullScreenModeRequestSetVolumeTo(QWidget *, float v) override { calls << QStringLiteral("volume %1").arg(v); }
    void fullScreenModeRequestExite(QWidget *) override { calls << "exit"; }
    void fullScreenModeWillShowControlBar() override { calls << "show bar"; }
    void fullScreenModeDidHiddenControlBar() override { calls << "hide bar"; }
    QStringList calls;
};

TEST(ZQMPlayerGeometryGuiTest, BarTicksKeysAndEscape)
{
    KWSetAnimationTimeScale(0);
    RecordingDelegate delegate;
    ZQMPlayerView view;
    view.setTickIntervalMs(3600 * 1000);   // the test ticks by hand
    view.resize(400, 300);
    view.setDelegate(&delegate);
    view.mouseMoved();
    ASSERT_TRUE(view.controlBar());
    EXPECT_EQ(view.controlBar()->geometry(), QRect(0, 285, 400, 15));
    EXPECT_EQ(view.controlBar()->durationSlider()->maxValue(), 90);
    EXPECT_EQ(view.controlBar()->durationSlider()->value(), 12);
    EXPECT_EQ(view.controlBar()->durationSlider()->geometry(), QRect(50, 0, 300, 15));
    EXPECT_EQ(view.timeMark(), 6);
    // Quick moves keep the bar up: 6 -> 7 -> 6.
    view.mouseMoved();
    EXPECT_EQ(view.timeMark(), 7);
    view.mouseMoved();
    EXPECT_EQ(view.timeMark(), 6);
    // At rest the mark falls a step a tick; the bar fades at 0 and goes, cursor hidden, a tick later.
    for (int mark = 5; mark >= 0; --mark) {
        view.timerStep();
        EXPECT_EQ(view.timeMark(), mark);
        ASSERT_TRUE(view.controlBar());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.controlBar()->alpha() == 0; }, 30000));
    view.timerStep();
    EXPECT_FALSE(view.controlBar());
    EXPECT_TRUE(view.isCursorHidden());
    EXPECT_EQ(view.timeMark(), 0);

    // Keys: space, arrows, and escape drops a visible bar before asking to leave.
    view.mouseMoved();
    delegate.calls.clear();
    for (const int key : {Qt::Key_Space, Qt::Key_Left, Qt::Key_Right, Qt::Key_A, Qt::Key_Escape})
        QTest::keyClick(&view, Qt::Key(key));
    EXPECT_EQ(delegate.calls, (QStringList{"pause", "lower", "louder", "hide bar", "exit"}));
    EXPECT_FALSE(view.controlBar());
    EXPECT_FALSE(view.isCursorHidden());
    KWSetAnimationTimeScale(1);
}

class ZQMPlayerControlGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clip = makeNumberedClip(QStringLiteral("numbered.mp4"), QStringLiteral("160x120"), 3);
        snapshots = homeDir() + QStringLiteral("/Pictures/new snapshots");
        QDir(snapshots).removeRecursively();
        KWSetting::shareSetting()->appSetting()->setSnapshotDirectory(snapshots);
        for (const QString &name : {kZQMPlayerControlPlaybackWillStart, kZQMPlayerControlPlaybackDidStart,
                                    kZQMPlayerControlPlaybackStatusChanged, kZQMPlayerControlPlaybackDurationAvailable,
                                    kZQMPlayerControlPlaybackDidEnd, kZQMPlayerControlDidVolumeChanged,
                                    kZQMPlayerControlWillExitFullScreenMode})
            KWNotificationCenter::defaultCenter().addObserver(this, name, [this](const KWNotification &n) {
                posted << n.name.section(QLatin1Char(' '), 0, 0).remove(QStringLiteral("ZQMPlayerControl"));
            });
        host.resize(480, 360);
        host.show();
    }
    void TearDown() override { KWNotificationCenter::defaultCenter().removeObserver(this); }

    std::shared_ptr<KWFileNode> fileItem(const QString &path)
    {
        auto item = KWFileNode::fileNodeWithFile(path);
        EXPECT_TRUE(item);
        return item;
    }

    QString clip;
    QString snapshots;
    QStringList posted;
    QWidget host;
};

TEST_F(ZQMPlayerControlGuiTest, PlaysPausesSnapsAndEnds)
{
    qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
    // A clip long enough that snapshot, pause and continue happen while it plays however slow the
    // machine is; a seek near its end then ends it.
    const QString longClip = makeNumberedClip(QStringLiteral("numbered-30.mp4"), QStringLiteral("160x120"), 30);
    ZQMPlayerProcessControl control;
    control.playbackView()->setParent(&host);
    control.adjust(QRect(40, 30, 400, 300));
    const auto item = fileItem(longClip);
    control.startPlaybackWithNode(item);
    EXPECT_TRUE(control.isPlayerBegin());
    EXPECT_EQ(control.status(), 1);
    EXPECT_TRUE(item->isPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.isPlayerStarted() && !control.openGLView()->frame().isNull(); }, 30000));
    control.playbackView()->show();
    // A 4:3 picture fills the 4:3 preview.
    EXPECT_EQ(control.openGLView()->textureFrame(), QRectF(0, 0, 400, 300));
    EXPECT_EQ(control.openGLView()->frame().size(), QSize(160, 120));
    // The snapshot folder did not exist: it was made for the player to start in.
    EXPECT_EQ(control.snapshotSavePath(), snapshots);
    saveScreenshot(&host, QStringLiteral("preview-4x3"));

    control.getSnapshotAtCurrentTime();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QDir(snapshots).entryList({"shot*.png"}, QDir::Files).isEmpty(); }, 30000));
    control.pauseOrContinue();
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.status() == 2; }, 30000));
    control.pauseOrContinue();
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.status() == 1; }, 30000));

    // The duration from the player's identify lines, announced after a short delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted.contains("PlaybackDurationAvailable"); }, 30000));
    EXPECT_DOUBLE_EQ(control.videoDuration(), 30.0);

    control.seekToDuration(28.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted.contains("PlaybackDidEnd"); }, 60000));
    EXPECT_EQ(control.status(), 0);
    EXPECT_FALSE(item->isPlaying());
    QStringList order = posted;
    order.removeAll("PlaybackDurationAvailable");
    order.removeDuplicates();
    // The start line and the first frame race; the rest comes in order.
    EXPECT_TRUE(order.removeOne("PlaybackWillStart"));
    EXPECT_EQ(order, (QStringList{"PlaybackDidStart", "PlaybackStatusChanged", "PlaybackDidEnd"}));
    // The run leaves the player registry when its process has ended, which may come just after
    // the end is announced.
    EXPECT_TRUE(QTest::qWaitFor([] { return KWPlayerProcessRegistry::shared().count() == 0; }, 30000));
    // Volume steps reach nobody now, but still announce the change.
    control.louderSpeaker();
    EXPECT_EQ(control.currentMPlayerVolume(), 100);
    EXPECT_TRUE(posted.contains("DidVolumeChanged"));
}

TEST_F(ZQMPlayerControlGuiTest, AppendThenStopPlaysTheNextItem)
{
    qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
    ZQMPlayerProcessControl control;
    control.playbackView()->setParent(&host);
    control.adjust(QRect(0, 0, 320, 240));
    const auto first = fileItem(clip);
    const QString second = homeDir() + QStringLiteral("/clips/second.mp4");
    QFile::remove(second);
    ASSERT_TRUE(QFile::copy(clip, second));
    const auto next = fileItem(second);
    control.startPlaybackWithNode(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.isPlayerStarted(); }, 30000));
    const qint64 firstPid = control.playerPid();
    control.appendPlaybackItem(next);
    control.stopPlay();
    EXPECT_FALSE(control.isPlayerBegin());
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.playerPid() != 0 && control.playerPid() != firstPid; }, 30000));
    EXPECT_TRUE(next->isPlaying());
    EXPECT_FALSE(first->isPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.isPlayerStarted(); }, 30000));
    control.stopPlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.playerPid() == 0; }, 30000));
}

// The old player's "frames ended" read after the next player was launched: a stand-in for the
// old player (a child of ours, as the player program is) starts and stops on the preview's
// connection while the new playback runs. The playback goes on.
TEST_F(ZQMPlayerControlGuiTest, StaleFramesEndedLeavesTheNewPlaybackPlaying)
{
    qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
    ZQMPlayerProcessControl control;
    control.playbackView()->setParent(&host);
    control.adjust(QRect(0, 0, 320, 240));
    const auto item = fileItem(clip);
    control.startPlaybackWithNode(item);
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.isPlayerStarted() && !control.openGLView()->frame().isNull(); }, 30000));
    control.pauseOrContinue();   // keeps the playback from ending by itself
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.status() == 2; }, 30000));

    const std::string name = kZQMPlayerBufferName.toStdString();
    const std::string shmName = KWFrameSharedMemoryName(::getuid(), ::getpid(), name);
    const std::string socketPath = KWFrameSocketPath(::getuid(), ::getpid(), name);
    ForkedPeer old([&]() -> char {
        const int s = peer::connectTo(socketPath);
        if (s < 0 || !peer::makeObject(shmName, 64 * 48 * 2) || peer::askStart(s, 64, 48) != 1
            || !peer::send(s, KWFrameMessageType::Stop))
            return 0;
        // The answer to a second start comes after the stop was handled and reported.
        return char(peer::askStart(s, 64, 48) == 0);
    });
    ASSERT_EQ(old.answer(), 1);
    // The report was queued before this call: once this has run, the report has been handled.
    bool handled = false;
    QMetaObject::invokeMethod(&control, [&] { handled = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled; }, 30000));
    EXPECT_TRUE(control.isPlayerBegin());
    EXPECT_EQ(control.status(), 2);
    EXPECT_TRUE(item->isPlaying());
    EXPECT_FALSE(posted.contains("PlaybackDidEnd"));
    control.stopPlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.playerPid() == 0; }, 30000));
}

// What the main window does to play a second item (append, then stop), round after round at
// 1080p, where each frame keeps the receiver busy: the next item always plays on.
TEST_F(ZQMPlayerControlGuiTest, AppendThenStopAt1080pNeverEndsTheNextItem)
{
    qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
    const QString big = makeClipFrom(QStringLiteral("hd.mp4"), QStringLiteral("testsrc2=s=1920x1080:r=25:d=8"));
    ASSERT_TRUE(QFile::exists(big));
    const QString other = homeDir() + QStringLiteral("/clips/hd-2.mp4");
    QFile::remove(other);
    ASSERT_TRUE(QFile::copy(big, other));
    const std::shared_ptr<KWFileNode> items[] = {fileItem(big), fileItem(other)};
    ZQMPlayerProcessControl control;
    control.playbackView()->setParent(&host);
    control.adjust(QRect(0, 0, 320, 180));
    const auto willStarts = [&] { return posted.count(QStringLiteral("PlaybackWillStart")); };
    control.startPlaybackWithNode(items[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return willStarts() == 1; }, 30000));
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        const auto &playing = items[round % 2];
        const auto &next = items[(round + 1) % 2];
        const qint64 oldPid = control.playerPid();
        const int seen = willStarts();
        control.appendPlaybackItem(next);
        control.stopPlay();
        ASSERT_TRUE(QTest::qWaitFor([&] { return control.playerPid() != 0 && control.playerPid() != oldPid; }, 30000));
        // The new player's frame size reached the control: whatever the old player said before
        // (its stop included) was read, and handled, first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return willStarts() > seen; }, 30000));
        ASSERT_TRUE(control.isPlayerBegin());
        ASSERT_NE(control.status(), 0);
        ASSERT_TRUE(next->isPlaying());
        ASSERT_FALSE(playing->isPlaying());
    }
    control.stopPlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.playerPid() == 0; }, 30000));
}

TEST_F(ZQMPlayerControlGuiTest, FullScreenAndBackWithTheBar)
{
    qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
    KWSetAnimationTimeScale(0);
    ZQMPlayerProcessControl control;
    control.playbackView()->setParent(&host);
    const QRect preview(40, 30, 400, 300);
    control.adjust(preview);
    control.startPlaybackWithParams({clip, "-identify", "-slave", "-nosound", "-loop", "0"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.isPlayerStarted() && !control.openGLView()->frame().isNull(); }, 30000));
    control.playbackVideoInFullScreenMode();
    EXPECT_EQ(control.playbackMode(), ZQMPlayerControl::kPlaybackModeFullScreen);
    QWidget *window = control.playbackView()->window();
    EXPECT_NE(window, &host);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    auto *view = static_cast<ZQMPlayerView *>(control.playbackView());
    view->setTickIntervalMs(3600 * 1000);
    view->mouseMoved();
    ASSERT_TRUE(view->controlBar());
    // The picture rises above the bar.
    const QSize screen = window->size();
    EXPECT_EQ(control.openGLView()->height(), screen.height() - ZQMPlayerControlBar::kHeight);
    saveScreenshot(window, QStringLiteral("full-screen-with-bar"));
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(control.playbackMode(), ZQMPlayerControl::kPlaybackModeWindow);
    EXPECT_EQ(control.playbackView()->window(), &host);
    EXPECT_EQ(control.playbackView()->geometry(), preview);
    EXPECT_FALSE(view->controlBar());
    EXPECT_TRUE(posted.contains("WillExitFullScreenMode"));
    KWSetAnimationTimeScale(1);
}

TEST_F(ZQMPlayerControlGuiTest, NoPlayerOutlivesTheControl)
{
    qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
    std::vector<pid_t> players;
    {
        ZQMPlayerProcessControl control;
        control.playbackView()->setParent(&host);
        control.adjust(QRect(0, 0, 320, 240));
        control.startPlaybackWithNode(fileItem(clip));
        ASSERT_TRUE(QTest::qWaitFor([&] { return control.isPlayerStarted(); }, 30000));
        control.pauseOrContinue();
        ASSERT_TRUE(QTest::qWaitFor([&] { return control.status() == 2; }, 30000));
        const pid_t wrapper = pid_t(control.playerPid());
        players = runningChildrenOf(wrapper);
        players.push_back(wrapper);
        ASSERT_EQ(players.size(), 2u);
    }
    for (pid_t pid : players)
        EXPECT_TRUE(QTest::qWaitFor([&] { return !processAlive(pid); }, 30000)) << pid;
}

// A disc as a DVD authoring road makes one, at real rates (MPEG-2 at 5 Mbit/s, 8 at most, AC-3
// 192k): one 34 s PAL title with a chapter every 5 s, whose frames carry their number in twelve
// bands of 60 columns (band k is white when bit k of the number is set), under noise that keeps
// the video at its rate. Made once per test home.
QString numberedRealRateDVD()
{
    // The bands are filled boxes, each shown on the frames whose number has its bit set (a
    // per-pixel expression for the same picture costs ten times the processor time).
    QString bands = QStringLiteral("color=c=black:s=720x576:r=25:d=34,format=yuv420p");
    for (int bit = 0; bit < 12; ++bit)
        bands += QStringLiteral(",drawbox=x=%1:y=0:w=60:h=576:color=white:t=fill:enable='mod(floor(n/pow(2\\,%2))\\,2)'")
                     .arg(60 * bit)
                     .arg(bit);
    bands += QStringLiteral(",noise=alls=12:allf=t");
    return authoredPALDVD(QStringLiteral("numbered-dvd"),
                          {"-nostdin", "-loglevel", "fatal", "-y", "-f", "lavfi", "-i", bands,
                           "-f", "lavfi", "-i", "sine=frequency=440:duration=34", "-target", "pal-dvd", "-aspect",
                           "16:9", "-b:v", "5000k", "-maxrate", "8000k", "-b:a", "192k"},
                          QStringLiteral("0,0:05,0:10,0:15,0:20,0:25,0:30"));
}

// The number a frame of numberedRealRateDVD() carries, read from the middle row of its bands.
int bandedFrameNumber(const QImage &frame)
{
    int number = 0;
    const int y = frame.height() / 2;
    for (int bit = 0; bit < 12; ++bit) {
        const int x = (60 * bit + 30) * frame.width() / 720;
        if (qGray(frame.pixel(x, y)) > 128)
            number |= 1 << bit;
    }
    return number;
}

// The main preview of a DVD title shows its frames as the player's clock runs, for 30 s. Read
// through mplayer's navigated DVD reader the picture stood still for about 21 s at the first
// chapter's end (5 s) while the clock read 0.
TEST_F(ZQMPlayerControlGuiTest, DVDTitleOfARealRateDiscPlaysWithThePlayersClock)
{
    // The sound goes to a sound server, whose clock the player follows, as on a desktop.
    qunsetenv("VELMORA_PLAYER_AUDIO_OUT");
    KWTestSoundServer sound;
    ASSERT_TRUE(sound.isRunning()) << sound.failure().toStdString();
    auto dvd = readDisc(numberedRealRateDVD(), nullptr);
    ASSERT_TRUE(dvd);
    dvd->setTitleSelected(0);
    ZQMPlayerProcessControl control;
    control.playbackView()->setParent(&host);
    control.adjust(QRect(0, 0, 480, 270));
    control.startPlaybackWithNode(dvd);

    // The frame shown against the clock, sampled while the clock runs to 30 s.
    struct Sample {
        double clock;
        int frame;
    };
    std::vector<Sample> samples;
    const bool reached = QTest::qWaitFor(
        [&] {
            const QImage frame = control.openGLView()->frame();
            if (!frame.isNull() && control.isPlayerStarted())
                samples.push_back({control.currentTime(), bandedFrameNumber(frame)});
            return control.currentTime() >= 30;
        },
        120000);
    // A snapshot is the picture at its shown size: the 720 x 576 frame at 16:9.
    control.getSnapshotAtCurrentTime();
    control.stopPlay();
    ASSERT_TRUE(reached) << "the clock at " << control.currentTime() << " s";
    QStringList shots;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            shots = QDir(snapshots).entryList({"shot*.png"}, QDir::Files);
            return !shots.isEmpty();
        },
        120000));
    EXPECT_EQ(QImage(snapshots + QLatin1Char('/') + shots.value(0)).size(), QSize(1024, 576));
    ASSERT_FALSE(samples.empty());
    // Once the clock has first reached 1 s (the first pictures may be what the decoder holds
    // before the title's first frame), within 2 s of the clock: the title's time stamps start a
    // few frames in, and a frame reaches the view a little after its status line (0.6 s here).
    // The navigated reader gave frame 110 while the clock read 0 for 21 s.
    int apart = 0;
    bool running = false;
    for (const Sample &sample : samples) {
        running = running || sample.clock >= 1.0;
        if (!running)
            continue;
        if (std::abs(sample.frame / 25.0 - sample.clock) > 2.0) {
            if (apart++ < 5)
                ADD_FAILURE() << "frame " << sample.frame << " shown at " << sample.clock << " s of the clock";
        }
    }
    EXPECT_EQ(apart, 0) << "of " << samples.size() << " samples";
    EXPECT_TRUE(QTest::qWaitFor([&] { return control.playerPid() == 0; }, 30000));
}

// A file whose video is "2vuy" is asked for in that byte order; others in 'yuvs'.
TEST_F(ZQMPlayerControlGuiTest, TwoVuyFileGetsItsByteOrder)
{
    qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
    const QString twoVuy = makeNumberedClip(QStringLiteral("2vuy.mov"), QStringLiteral("64x48"), 1,
                                            {"-c:v", "rawvideo", "-pix_fmt", "uyvy422", "-vtag", "2vuy"});
    ZQMPlayerProcessControl control;
    control.playbackView()->setParent(&host);
    control.adjust(QRect(0, 0, 320, 240));
    for (const auto &[path, format] : {std::pair{twoVuy, kKWPixelFormat2VUY}, std::pair{clip, kKWPixelFormatYUVS}}) {
        control.startPlaybackWithNode(fileItem(path));
        ASSERT_TRUE(control.renderer());
        EXPECT_EQ(control.renderer()->pixFormat(), format) << path.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !control.openGLView()->frame().isNull(); }, 30000));
        // The top-left pixel: luma 16 + 2 per frame, Cb and Cr 64, a dark green (77 on the first
        // frame, 133 on the last; a loaded machine may show a later frame first). In the wrong
        // byte order luma and chroma trade places and the pixel turns a bright green (about 190).
        const QRgb pixel = control.openGLView()->frame().pixel(0, 0);
        EXPECT_GE(qGreen(pixel), 65);
        EXPECT_LE(qGreen(pixel), 145);
        EXPECT_LE(qRed(pixel), 12);
        EXPECT_LE(qBlue(pixel), 12);
        control.stopPlay();
        ASSERT_TRUE(QTest::qWaitFor([&] { return control.playerPid() == 0; }, 30000));
        control.openGLView()->clearFrame();
    }
}

} // namespace
