// The video editor sheet with the real preview player on generated clips: the scales at opening
// and while playing, Done held until the preview starts, restarts of a preview that stops, the
// watermark rectangle over several openings, black-border removal, and no player left behind.

#include "../playerModel/PlayerTestSupport.h"

#include "VideoEditor/KWVideoEditorController.h"

#include "Utilities/CIImage+BlackRegion.h"

#include "Utilities/AreaSelect/KWAreaSelectView.h"
#include "Utilities/AreaSelect/KWWatermarkView.h"
#include "VideoEditor/ZQEditMovieView.h"
#include "VideoEditor/ZQSegmentSlider.h"
#include "mainwindow/KWAnimation.h"
#include "mainwindow/ZQNotificationNames.h"
#include "model/KWDVDNode.h"
#include "model/KWDVDUtility.h"
#include "model/KWFileNode.h"
#include "model/ZQDVDInfoCapture.h"
#include "model/ZQDVDSourceInfo.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWPlayerProcessRegistry.h"
#include "tableView/ZQMediaTableView.h"
#include "support/GuiTestSupport.h"

#include <QtCore/QSet>
#include <QtTest/QTest>
#include <QtCore/QRegularExpression>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include <functional>

using namespace velmora::test;

namespace {

constexpr int kPlayerWaitMs = 30000;

struct PlayerSheet {
    QWidget window;
    KWVideoEditorController editor;
    PlayerSheet()
    {
        qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
        window.resize(900, 720);
        window.show();
    }
    ~PlayerSheet() { KWSetAnimationTimeScale(1); }
    void open(const std::shared_ptr<ZQBasicMediaNode> &item, int tab = 0)
    {
        editor.setTabViewAppearItemIndex(tab);
        editor.setMediaNode(item);
        editor.displayVideoEditorPanel(&window);
    }
    bool waitForStart() { return QTest::qWaitFor([&] { return editor.timeOfLoop() > 0; }, kPlayerWaitMs); }
};

using velmora::test::saveScreenshot;

// Hands each new picture the view shows to `look` until it returns true; false when that does not
// happen within the wait.
bool watchNewFrames(ZQEditMovieView *view, const std::function<bool(const QImage &frame)> &look)
{
    qint64 last = 0;
    return QTest::qWaitFor(
        [&] {
            const QImage frame = view->currentVideoFrame();
            if (frame.isNull() || frame.cacheKey() == last)
                return false;
            last = frame.cacheKey();
            return look(frame);
        },
        kPlayerWaitMs);
}

// An H.264 clip at an ordinary rate: a moving picture of the size, padded with black bars.
QString letterboxedClip(const QString &name, const QString &picture, const QString &pad)
{
    const QString source = picture + QStringLiteral(":duration=4");
    return makeClipFrom(name, pad.isEmpty() ? source : source + QStringLiteral(",pad=") + pad,
                        {"-c:v", "libx264", "-preset", "veryfast", "-crf", "23", "-pix_fmt", "yuv420p"});
}

TEST(KWVideoEditorPlayerGuiTest, SmallPictureOpensAtOnePlaysAtItsOwnScaleAndKeepsTheWatermark)
{
    const QString clip = makeNumberedClip(QStringLiteral("editor-320x240.mp4"), QStringLiteral("320x240"), 3);
    auto item = KWFileNode::fileNodeWithFile(clip);
    ASSERT_TRUE(item);
    item->setEnableWatermark(true);
    item->setWatermarkRect({20, 40, 100, 100});
    const KWFloatRect stored = item->setting()->watermarkRectPercent();

    PlayerSheet sheet;
    int refreshes = 0;
    KWNotificationCenter::defaultCenter().addObserver(&sheet, kZQMediaTableViewRefreshAllCells,
                                                      [&](const KWNotification &) { ++refreshes; });
    for (int round = 0; round < 5; ++round) {
        sheet.open(item);
        EXPECT_FLOAT_EQ(sheet.editor.videoScale(), 1.0f);
        EXPECT_EQ(sheet.editor.videoSize(), QSizeF(320, 240));
        // Done waits for the preview: the 10 s rule is held back here.
        sheet.editor.autoEnableTimer().stop();
        EXPECT_FALSE(sheet.editor.doneButton()->isEnabled());
        EXPECT_FALSE(sheet.editor.apply2AllButton()->isEnabled());
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.editor.doneButton()->isEnabled(); }, kPlayerWaitMs));
        EXPECT_EQ(sheet.editor.renderControl()->status() == 0, false) << "enabled by the start, not a stop";
        ASSERT_TRUE(sheet.waitForStart());
        // The playing scale comes with the player's picture size, which may follow the start.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.editor.videoScale() != 1.0f; }, kPlayerWaitMs));
        EXPECT_FLOAT_EQ(sheet.editor.videoScale(), 0.8f);
        EXPECT_EQ(sheet.editor.videoSize(), QSizeF(400, 300));
        // The watermark area was set again with the playing scale: 100 px are 125 points.
        EXPECT_NEAR(sheet.editor.watermark()->selectionArea().width(), 125, 1e-3);
        if (round == 0) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.editor.effectView()->currentVideoFrame().isNull(); },
                                        kPlayerWaitMs));
            saveScreenshot(sheet.editor.panel(), QStringLiteral("editor-playing-general"));
        }
        sheet.editor.onEditorDone();
        EXPECT_FALSE(sheet.editor.panel()->isVisible());
        const KWFloatRect after = item->setting()->watermarkRectPercent();
        EXPECT_NEAR(after.x, stored.x, 1e-4) << round;
        EXPECT_NEAR(after.y, stored.y, 1e-4) << round;
        EXPECT_NEAR(after.width, stored.width, 1e-4) << round;
        EXPECT_NEAR(after.height, stored.height, 1e-4) << round;
        // No player of ours is left.
        EXPECT_EQ(KWPlayerProcessRegistry::shared().count(), 0);
        EXPECT_EQ(refreshes, round + 1);
    }
    KWNotificationCenter::defaultCenter().removeObserver(&sheet);
}

// A DVD title previews in the editor as it does in the main preview: frame after frame, not
// the first few and then a still picture.
TEST(KWVideoEditorPlayerGuiTest, DVDTitlePreviewKeepsShowingNewFrames)
{
    const QString source = fixturePath(QStringLiteral("dvd/pal"));
    const std::optional<QVariantMap> data = ZQDVDUtilities::readDVDIFODevice(source, QString());
    ASSERT_TRUE(data);
    auto dvd = KWDVDNode::dvdNodeWithDataSourceInfo(*data, ZQDVDSourceInfo::sourceInfoWithPath(source));
    ZQDVDInfoCapture::DVDInfoCapture()->waitForDone();
    dvd->setTitleSelected(0);   // 6 s at 25 frames a second, 16:9

    PlayerSheet sheet;
    sheet.open(dvd);
    ASSERT_TRUE(sheet.waitForStart());
    // The preview loops the title (150 frames a pass): the first 30 pictures the view is handed
    // are all different. A player that shows only the first few frames of a pass comes round
    // again and repeats one of them.
    ZQEditMovieView *view = sheet.editor.effectView();
    QSet<size_t> pictures;
    bool repeated = false;
    ASSERT_TRUE(watchNewFrames(view, [&](const QImage &frame) {
        const size_t picture = qHash(QByteArrayView(frame.constBits(), frame.sizeInBytes()));
        repeated = repeated || pictures.contains(picture);
        pictures.insert(picture);
        return repeated || pictures.size() >= 30;
    }));
    EXPECT_FALSE(repeated) << pictures.size() << " different pictures before one came again";
    // The title is shown at its display aspect, not squeezed to the stored 720 x 576: the frames
    // the views draw, the preview size and the crop selector over the picture are all 16:9.
    constexpr double kWide = 16.0 / 9.0;
    const auto ratio = [](const QSizeF &size) { return size.height() > 0 ? size.width() / size.height() : 0.0; };
    EXPECT_NEAR(ratio(view->currentVideoFrame().size()), kWide, kWide * 0.02) << view->currentVideoFrame().width();
    EXPECT_NEAR(ratio(sheet.editor.videoSize()), kWide, kWide * 0.02) << sheet.editor.videoSize().width();
    auto *selector = sheet.editor.panel()->findChild<KWAreaSelectView *>();
    ASSERT_TRUE(selector);
    EXPECT_NEAR(ratio(selector->size()), kWide, kWide * 0.02) << selector->width();
    saveScreenshot(sheet.editor.panel(), QStringLiteral("editor-dvd-title"));
    sheet.editor.onEditorDone();
    // The item keeps stored pixels: the whole picture is still the whole 720 x 576 frame.
    EXPECT_EQ(dvd->resolutionOfSelectedVideoTrack(), QSizeF(720, 576));
    const KWFloatRect crop = dvd->cropRect();
    EXPECT_NEAR(crop.x, 0, 2);
    EXPECT_NEAR(crop.width, 720, 2);
    EXPECT_NEAR(crop.height, 576, 2);
    EXPECT_TRUE(QTest::qWaitFor([] { return KWPlayerProcessRegistry::shared().count() == 0; }, kPlayerWaitMs));
}

// A disc as a DVD authoring road makes one: a 12 s title encoded with ffmpeg's PAL DVD target
// (its video and AC-3 rates) and authored with dvdauthor. Made once per test home.
QString realRateDVD()
{
    return authoredPALDVD(QStringLiteral("real-rate-dvd"),
                          {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                           "testsrc2=size=720x576:rate=25:duration=12", "-f", "lavfi", "-i",
                           "sine=frequency=440:duration=12", "-target", "pal-dvd", "-aspect", "16:9"});
}

// A DVD title in the editor's preview plays from its first frame: the frames the player hands
// over keep up with its own clock (the sound's time it reports), from the start. A seek to 0 on
// the title reader held the picture for about 18 s while the sound ran on.
TEST(KWVideoEditorPlayerGuiTest, DVDTitleOfARealRateDiscPlaysWithThePlayersClock)
{
    const QString source = realRateDVD();
    const std::optional<QVariantMap> data = ZQDVDUtilities::readDVDIFODevice(source, QString());
    ASSERT_TRUE(data);
    auto dvd = KWDVDNode::dvdNodeWithDataSourceInfo(*data, ZQDVDSourceInfo::sourceInfoWithPath(source));
    ZQDVDInfoCapture::DVDInfoCapture()->waitForDone();
    dvd->setTitleSelected(0);

    PlayerSheet sheet;
    sheet.open(dvd);
    ASSERT_TRUE(sheet.waitForStart());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.editor.effectView()->currentVideoFrame().isNull(); },
                                kPlayerWaitMs));
    QTest::qWait(1500);
    saveScreenshot(sheet.editor.panel(), QStringLiteral("editor-real-rate-dvd-title"));
    // The editor's own start: no seek, as the trim starts at 0.
    const QStringList launched = sheet.editor.renderControl()->launchArguments(dvd->ZQMPlayerPlaybackParameters());
    EXPECT_FALSE(launched.contains(QStringLiteral("-ss"))) << launched.join(QLatin1Char(' ')).toStdString();
    sheet.editor.onEditorDone();

    // The same start with a receiver of our own, the player's clock read from its status lines.
    const QString name = QStringLiteral("real-rate-dvd-clock");
    QStringList arguments = launched;
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("buffer_name=\".*\"")),
                               QStringLiteral("buffer_name=\"%1\"").arg(name));
    FrameRecorder frames(name);
    struct Tick {
        double clock;
        size_t frames;
    };
    std::mutex mutex;
    std::vector<Tick> ticks;
    static const QRegularExpression audioTime(QStringLiteral("^A:\\s*([0-9.]+)"));
    KWProcessRunner runner;
    std::thread player([&] {
        KWProcessRunner::Options options;
        options.stdinPipe = true;
        options.environment = {QStringLiteral("VELMORA_PLAYER_AUDIO_OUT=null")};
        options.onStdoutLine = [&](const QByteArray &line) {
            const QRegularExpressionMatch match = audioTime.match(QString::fromLatin1(line));
            if (match.hasMatch()) {
                std::lock_guard lock(mutex);
                ticks.push_back({match.captured(1).toDouble(), frames.frameCount()});
            }
        };
        runner.run(KWBundleBinPath(QStringLiteral("ZARoruve")), arguments, options);
    });
    const auto clockReached = [&](double seconds) {
        std::lock_guard lock(mutex);
        return !ticks.empty() && ticks.back().clock >= seconds;
    };
    const bool reached = waitFor([&] { return clockReached(6.0); }, kPlayerWaitMs);
    runner.killNow();
    player.join();
    ASSERT_TRUE(reached) << "the player's clock reached 6 s";
    // From 1 s of the clock on, the frames handed over follow it (25 a second). A held picture
    // leaves the count at its first frames while the clock runs; a busy machine only slows the
    // frames down, so half the pace (and a second's worth for the pipe and the first frames)
    // is the floor.
    std::lock_guard lock(mutex);
    const double first = ticks.front().clock;
    int behind = 0;
    for (const Tick &tick : ticks) {
        if (tick.clock - first < 1.0)
            continue;
        const double expected = (tick.clock - first) * 25;
        if (double(tick.frames) < expected / 2 - 25)
            ++behind;
    }
    EXPECT_EQ(behind, 0) << "clock at " << ticks.back().clock << " s with " << ticks.back().frames << " frames";
}

// The preview shows what the output gets: the item's turn and mirror only while its general
// settings are on, the untouched picture while they are off.
TEST(KWVideoEditorPlayerGuiTest, GeneralSettingsOffShowTheUntouchedPicture)
{
    const QString clip = letterboxedClip(QStringLiteral("general-640x480.mp4"),
                                         QStringLiteral("testsrc2=size=640x480:rate=25"), QString());
    auto item = KWFileNode::fileNodeWithFile(clip);
    ASSERT_TRUE(item);
    item->setMirror(true);
    item->setRotationAngle(90);
    item->setEnableGeneral(false);
    PlayerSheet sheet;
    sheet.open(item, 0);
    ASSERT_TRUE(sheet.waitForStart());
    ZQEditMovieView *original = sheet.editor.originalView();
    ZQEditMovieView *effect = sheet.editor.effectView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !effect->currentVideoFrame().isNull(); }, kPlayerWaitMs));
    // Paused, both views hold the same frame.
    auto *play = qobject_cast<QPushButton *>(sheet.editor.controlNamed(QStringLiteral("playButton")));
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.editor.renderControl()->isPaused(); }, kPlayerWaitMs));
    QTest::qWait(300);
    const auto difference = [&] {
        const QImage a = original->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage b = effect->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (a.size() != b.size())
            return 255.0;
        double sum = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
        return sum / (a.width() * a.height());
    };
    EXPECT_LT(difference(), 2.0) << "general settings off: the picture as it is";
    saveScreenshot(sheet.editor.panel(), QStringLiteral("editor-general-off"));
    auto *enable = qobject_cast<QCheckBox *>(sheet.editor.controlNamed(QStringLiteral("enableGeneral")));
    ASSERT_TRUE(enable);
    QTest::mouseClick(enable, Qt::LeftButton, Qt::NoModifier, QPoint(8, enable->height() / 2));
    ASSERT_TRUE(item->isEnableGeneral());
    QTest::qWait(100);
    EXPECT_GT(difference(), 20.0) << "general settings on: turned and mirrored";
    sheet.editor.onEditorDone();
    EXPECT_TRUE(item->isMirror());
    EXPECT_EQ(item->rotationAngle(), 90u);
}

// A subtitle file named as the clip lies beside it; subtitles are off: no preview shows its text.
TEST(KWVideoEditorPlayerGuiTest, ASubtitleFileBesideTheClipIsNotShown)
{
    const QString folder = makeTempDir();
    const QString clip = folder + QStringLiteral("/blue.mp4");
    KWProcessRunner runner;
    ASSERT_TRUE(runner
                    .run(QStringLiteral("ffmpeg"),
                         {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                          "color=c=0x2050A0:size=320x240:rate=25:duration=6", "-c:v", "libx264", "-preset",
                          "veryfast", "-pix_fmt", "yuv420p", clip},
                         {})
                    .succeeded());
    writeFile(folder + QStringLiteral("/blue.srt"),
              "1\n00:00:00,000 --> 00:00:06,000\nTHIS TEXT IS NOT CHOSEN\n\n");
    auto item = KWFileNode::fileNodeWithFile(clip);
    ASSERT_TRUE(item);
    ASSERT_FALSE(item->isEnableSubtitleEdit());
    PlayerSheet sheet;
    sheet.open(item, 0);
    ASSERT_TRUE(sheet.waitForStart());
    int frames = 0, withText = 0;
    ASSERT_TRUE(watchNewFrames(sheet.editor.originalView(), [&](const QImage &frame) {
        ++frames;
        // The picture is one blue; letters are drawn white with a black edge.
        int bright = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                bright += qGray(frame.pixel(x, y)) > 180;
        withText += bright > 20;
        return frames >= 25;
    }));
    EXPECT_EQ(withText, 0) << withText << " of " << frames << " frames show text";
    sheet.editor.onEditorDone();
}

TEST(KWVideoEditorPlayerGuiTest, ApplyToAllLeavesTheSheetOpenAndPlaying)
{
    const QString clip = makeNumberedClip(QStringLiteral("editor-640x480.mp4"), QStringLiteral("640x480"), 3);
    auto item = KWFileNode::fileNodeWithFile(clip);
    ASSERT_TRUE(item);
    PlayerSheet sheet;
    std::shared_ptr<KWBaseEditSetting> applied;
    QStringList posted;
    auto &center = KWNotificationCenter::defaultCenter();
    center.addObserver(&sheet, kKWNotificationApplytoAllEditSetting, [&](const KWNotification &n) {
        posted << n.name;
        if (const auto *setting = std::any_cast<std::shared_ptr<KWBaseEditSetting>>(&n.object))
            applied = *setting;
    });
    center.addObserver(&sheet, kZQMediaTableViewRefreshAllCells, [&](const KWNotification &n) { posted << n.name; });
    sheet.open(item, 3);
    EXPECT_FLOAT_EQ(sheet.editor.videoScale(), 1.6f);
    ASSERT_TRUE(sheet.waitForStart());
    EXPECT_FLOAT_EQ(sheet.editor.videoScale(), 1.6f);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.editor.apply2AllButton()->isEnabled(); }, kPlayerWaitMs));
    // Every tab for a person to look at, with the crop selector and a text watermark shown.
    if (!qEnvironmentVariableIsEmpty("VELMORA_SCREENSHOT_DIR")) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.editor.effectView()->currentVideoFrame().isNull(); },
                                    kPlayerWaitMs));
        sheet.editor.setEditorEnableCrop(true);
        sheet.editor.setEnableWaterMark(true);
        sheet.editor.setWatermarkTypeIndex(1);
        sheet.editor.textWatermarkNewInput(QStringLiteral("Velmora"));
        QTabWidget *tabs = sheet.editor.editorTabView();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QTest::qWait(200);
            saveScreenshot(sheet.editor.panel(), QStringLiteral("editor-tab-%1-%2").arg(i).arg(tabs->widget(i)->objectName()));
        }
        tabs->setCurrentIndex(3);
    }
    const qint64 pid = sheet.editor.renderControl()->playerPid();
    sheet.editor.onApplytoAll();
    EXPECT_EQ(posted, QStringList{kKWNotificationApplytoAllEditSetting});
    EXPECT_EQ(applied, item->editSetting());
    EXPECT_TRUE(sheet.editor.panel()->isVisible());
    EXPECT_EQ(sheet.editor.renderControl()->playerPid(), pid);
    EXPECT_TRUE(processAlive(pid_t(pid)));
    EXPECT_EQ(sheet.editor.editorTabView()->currentIndex(), 3);
    sheet.editor.onEditorDone();
    EXPECT_EQ(posted.count(kZQMediaTableViewRefreshAllCells), 1);
    EXPECT_FALSE(processAlive(pid_t(pid)));
    center.removeObserver(&sheet);
}

TEST(KWVideoEditorPlayerGuiTest, StoppingPreviewRestartsAtMostThreeTimes)
{
    // A file the player cannot play: every start ends at once.
    const QString broken = writeFile(makeTempDir() + QStringLiteral("/broken.mp4"), QByteArray(4096, 'x'));
    auto item = KWFileNode::fileNodeWithFile(
        makeNumberedClip(QStringLiteral("editor-160x120.mp4"), QStringLiteral("160x120"), 2));
    ASSERT_TRUE(item);
    item->setPath(broken);
    PlayerSheet sheet;
    KWSetAnimationTimeScale(0);
    sheet.open(item);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.editor.tryPlaybackCount() == 4; }, kPlayerWaitMs));
    // The fourth start is under way; its stop restarts nothing: the player stays stopped and the
    // count stays.
    QCoreApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.editor.renderControl()->status() == 0; }, kPlayerWaitMs));
    QTest::qWait(300);
    EXPECT_EQ(sheet.editor.tryPlaybackCount(), 4);
    EXPECT_EQ(sheet.editor.renderControl()->status(), 0);
    EXPECT_TRUE(sheet.editor.doneButton()->isEnabled());
    sheet.editor.onEditorDone();
}

// Black borders are found on the frames the preview shows of real encoded clips (the scaler blurs
// the rows next to a bar, the encoder leaves noise in the bars): on every frame, the rectangle
// keeps no bar row and loses at most a row of the preview of the picture.
TEST(KWVideoEditorPlayerGuiTest, BlackBordersOfEncodedClipsAreFoundOnEveryPreviewFrame)
{
    const struct {
        const char *name;
        const char *picture;
        const char *pad;
        QRect truth;   // the picture in source pixels, origin at the top left
    } cases[] = {
        {"bars-100-20.mp4", "testsrc2=size=640x360:rate=25", "640:480:0:100", {0, 100, 640, 360}},
        {"bars-60-60.mp4", "smptebars=size=640x360:rate=25", "640:480:0:60", {0, 60, 640, 360}},
        {"scope-720p.mp4", "testsrc2=size=1280x536:rate=25", "1280:720:0:92", {0, 92, 1280, 536}},
        {"pillar-100-60.mp4", "testsrc2=size=480x480:rate=25", "640:480:100:0", {100, 0, 480, 480}},
        {"no-bars.mp4", "testsrc2=size=640x480:rate=25", "", {0, 0, 640, 480}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString clip = letterboxedClip(QString::fromLatin1(c.name), QString::fromLatin1(c.picture),
                                             QString::fromLatin1(c.pad));
        auto item = KWFileNode::fileNodeWithFile(clip);
        ASSERT_TRUE(item);
        PlayerSheet sheet;
        sheet.open(item, 3);
        ASSERT_TRUE(sheet.waitForStart());
        const QSizeF source = item->resolutionOfSelectedVideoTrack();
        int frames = 0, wrong = 0;
        QString first;
        ASSERT_TRUE(watchNewFrames(sheet.editor.originalView(), [&](const QImage &frame) {
            ++frames;
            // The rectangle in source pixels, as the editor stores it, turned top-down.
            const QRect found = extentByDividingBlackRegion(frame);
            const double sx = source.width() / frame.width(), sy = source.height() / frame.height();
            const double left = found.x() * sx, right = (found.x() + found.width()) * sx;
            const double top = (frame.height() - found.y() - found.height()) * sy;
            const double bottom = (frame.height() - found.y()) * sy;
            // No bar row kept (a pixel of rounding), at most one preview row and a pixel of the
            // picture lost.
            const auto fits = [](double edge, double truth, double inward, double step) {
                return inward * (edge - truth) >= -1.0 && inward * (edge - truth) <= step + 1.0;
            };
            const bool ok = fits(left, c.truth.left(), 1, sx) && fits(top, c.truth.top(), 1, sy)
                && fits(right, c.truth.x() + c.truth.width(), -1, sx)
                && fits(bottom, c.truth.y() + c.truth.height(), -1, sy);
            if (!ok && ++wrong == 1)
                first = QStringLiteral("frame %1: %2,%3 - %4,%5").arg(frames).arg(left).arg(top).arg(right).arg(bottom);
            return frames >= 40;
        }));
        EXPECT_EQ(wrong, 0) << wrong << " of " << frames << " frames, the first " << first.toStdString();
        sheet.editor.onEditorDone();
    }
}

TEST(KWVideoEditorPlayerGuiTest, BlackBorderRemovalFindsThePictureOfAPaddedClip)
{
    // A 320 x 180 picture letterboxed into 320 x 240 by ffmpeg's pad.
    const QString frame = makeTempDir() + QStringLiteral("/letterbox.png");
    KWProcessRunner runner;
    ASSERT_TRUE(runner
                    .run(QStringLiteral("ffmpeg"),
                         {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=0xC08040:size=320x180:rate=25",
                          "-vf", "pad=320:240:0:30", "-frames:v", "1", frame},
                         {})
                    .succeeded());
    auto item = KWFileNode::fileNodeWithFile(
        makeNumberedClip(QStringLiteral("editor-320x240.mp4"), QStringLiteral("320x240"), 3));
    ASSERT_TRUE(item);
    item->setEnableCrop(true);
    item->setIndexOfCropAspect(0);
    PlayerSheet sheet;
    sheet.open(item, 3);
    sheet.editor.startPlayTimer().stop();
    sheet.editor.originalView()->setCurrentVideoFrame(QImage(frame).convertToFormat(QImage::Format_RGB32));
    ASSERT_TRUE(sheet.editor.canCropBlackRegion());
    sheet.editor.setIndexOfCropMode(1);
    EXPECT_TRUE(item->isCropLetterboxAuto());
    const KWFloatRect found = item->cropRect();
    EXPECT_NEAR(found.x, 0, 1);
    EXPECT_NEAR(found.y, 30, 1);
    EXPECT_NEAR(found.width, 320, 1);
    EXPECT_NEAR(found.height, 180, 1);
    // The selector shows the picture's shape in the 400 x 300 frame.
    const QRectF area = sheet.editor.selectionView()->selectionArea();
    EXPECT_NEAR(area.width() / area.height(), 16.0 / 9.0, 0.02);

    // Crop off clears the flag; preset 1 looks again, even when it is already chosen.
    sheet.editor.setEditorEnableCrop(false);
    EXPECT_FALSE(item->isCropLetterboxAuto());
    sheet.editor.setEditorEnableCrop(true);
    QImage whole(320, 240, QImage::Format_RGB32);
    whole.fill(Qt::gray);
    sheet.editor.originalView()->setCurrentVideoFrame(whole);
    sheet.editor.setIndexOfCropMode(1);
    EXPECT_NEAR(item->cropRect().height, 240, 1) << "found again on the new frame";
    sheet.editor.onEditorDone();
}

// A 30 s clip with a key frame every 10 s and sound. Each picture carries its time as a white bar
// along the top band, as wide as the time is a part of the 30 s.
QString keyFrameEveryTenSecondsClip()
{
    return makeClipFrom(QStringLiteral("key-frames-10s.mp4"),
                        QStringLiteral("testsrc2=size=640x360:rate=25:duration=30,format=yuv420p,"
                                       "geq=lum='if(lt(Y,24),if(lt(X,W*T/30),235,16),lum(X,Y))':"
                                       "cb='if(lt(Y,12),128,cb(X,Y))':cr='if(lt(Y,12),128,cr(X,Y))'"),
                        {"-f", "lavfi", "-i", "sine=frequency=440:duration=30", "-c:v", "libx264", "-preset",
                         "veryfast", "-g", "250", "-keyint_min", "250", "-sc_threshold", "0", "-pix_fmt", "yuv420p",
                         "-c:a", "aac", "-shortest"});
}

// The time a picture of that clip shows, read from its bar.
double pictureTime(const QImage &frame)
{
    const int y = frame.height() * 12 / 360;
    int bright = 0;
    for (int x = 0; x < frame.width(); ++x)
        bright += qGray(frame.pixel(x, y)) > 128;
    return 30.0 * bright / frame.width();
}

// "00:00:10" and "-00:00:20" as seconds.
int labelSeconds(const QLabel *label)
{
    const QStringList parts = label->text().remove(QLatin1Char('-')).split(QLatin1Char(':'));
    return parts.size() == 3 ? parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toInt() : -1;
}

// The player lands a seek on a key frame: a click on the position bar at 2 s of the clip lands on
// the key frame at 10 s. The time, the remaining time, the bar and the picture show where it
// landed, from the player's answer on (before it has played half a second further), and do not go
// back to the clicked place.
TEST(KWVideoEditorPlayerGuiTest, AClickOnThePositionBarShowsWhereThePlayerLanded)
{
    auto item = KWFileNode::fileNodeWithFile(keyFrameEveryTenSecondsClip());
    ASSERT_TRUE(item);
    PlayerSheet sheet;
    sheet.open(item, 0);
    ASSERT_TRUE(sheet.waitForStart());
    ZQEditMovieView *view = sheet.editor.originalView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->currentVideoFrame().isNull(); }, kPlayerWaitMs));
    ZQViewRenderControl *player = sheet.editor.renderControl();
    ASSERT_NEAR(player->duration(), 30, 0.5);
    ASSERT_LT(player->currentPlaybackTime(), 5) << "the click is to seek forwards, short of the next key frame";

    ZQSegmentSlider *bar = sheet.editor.editDurationSlider();
    const QRectF track = bar->progressRect();
    const double clicked = 2;
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                      QPointF(track.x() + track.width() * clicked / 30, track.center().y()).toPoint());
    ASSERT_NEAR(bar->value() * 30 / 100, clicked, 0.1) << "the bar took the click";

    // The first clock reading past 9 s is the landing. From half a second of playing after it on,
    // every look: the labels and the bar at the landing or later and never past the player's
    // clock, each new picture at the clock.
    double landed = -1;
    double shownHalfASecondOn = -1;
    int pictures = 0;
    QString wrong;
    qint64 lastPicture = 0;
    const bool played = QTest::qWaitFor(
        [&] {
            const double clock = player->currentPlaybackTime();
            if (landed < 0) {
                if (clock < 9)
                    return false;
                landed = clock;
            }
            const double shown = bar->value() * 30 / 100;
            const int time = labelSeconds(sheet.editor.editPlayTime());
            const int left = labelSeconds(sheet.editor.editLeftTime());
            if (shownHalfASecondOn < 0) {
                if (clock < landed + 0.5)
                    return false;
                shownHalfASecondOn = std::min<double>(time, shown);
            }
            if (wrong.isEmpty()
                && (time < landed - 1 || shown < landed - 1 || time > clock || shown > clock + 0.1
                    || left + time < 29 || left + time > 30))
                wrong = QStringLiteral("%1 s, -%2 s and the bar at %3 s with the clock at %4 s")
                            .arg(time)
                            .arg(left)
                            .arg(shown)
                            .arg(clock);
            const QImage frame = view->currentVideoFrame();
            if (frame.cacheKey() != lastPicture) {
                lastPicture = frame.cacheKey();
                ++pictures;
                const double picture = pictureTime(frame);
                if (wrong.isEmpty() && std::abs(picture - clock) > 1)
                    wrong = QStringLiteral("a picture of %1 s with the clock at %2 s").arg(picture).arg(clock);
            }
            return clock >= landed + 2.5;
        },
        kPlayerWaitMs);
    ASSERT_TRUE(played) << "the player's clock at " << player->currentPlaybackTime() << " s";
    EXPECT_NEAR(landed, 10, 0.5) << "the key frame after the clicked place";
    EXPECT_GE(shownHalfASecondOn, landed - 1) << "the time and the bar half a second after landing at " << landed;
    EXPECT_TRUE(wrong.isEmpty()) << wrong.toStdString();
    EXPECT_GT(pictures, 10);
    saveScreenshot(sheet.editor.panel(), QStringLiteral("editor-seek-landed"));
    sheet.editor.onEditorDone();
}

// A TV recording whose time stamps start at 10:00:01, its rate varying: the editor's time, time
// left and bar count from its start, and a click at the middle of the bar, made while the preview
// is paused, lands there within the distance of its key frames (0.48 s).
TEST(KWVideoEditorPlayerGuiTest, ATVRecordingsClockAndBarCountFromItsStart)
{
    constexpr double kKeyFrameDistance = 0.48;
    constexpr double kLength = 24;
    auto item = KWFileNode::fileNodeWithFile(fixturePath(QStringLiteral("media/tv/dvb-recording.ts")));
    ASSERT_TRUE(item);
    PlayerSheet sheet;
    sheet.open(item, 0);
    ASSERT_TRUE(sheet.waitForStart());
    ZQViewRenderControl *player = sheet.editor.renderControl();
    ZQSegmentSlider *bar = sheet.editor.editDurationSlider();
    ASSERT_NEAR(player->duration(), kLength, 0.5);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return player->currentPlaybackTime() >= 1 && labelSeconds(sheet.editor.editPlayTime()) >= 1; },
        kPlayerWaitMs))
        << "the clock at " << player->currentPlaybackTime() << " s, showing "
        << sheet.editor.editPlayTime()->text().toStdString();
    auto *pause = sheet.editor.panel()->findChild<QPushButton *>(QStringLiteral("playButton"));
    ASSERT_TRUE(pause);
    QTest::mouseClick(pause, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->isPaused(); }, kPlayerWaitMs));
    const double paused = player->currentPlaybackTime();
    EXPECT_LT(paused, kLength / 2);
    const int time = labelSeconds(sheet.editor.editPlayTime());
    const int left = labelSeconds(sheet.editor.editLeftTime());
    EXPECT_TRUE(time >= 0 && time < kLength / 2) << sheet.editor.editPlayTime()->text().toStdString();
    EXPECT_NEAR(time + left, kLength, 1.5) << sheet.editor.editLeftTime()->text().toStdString();
    EXPECT_LT(bar->value(), 50) << "the handle at " << bar->value() << " %";

    // A click at the middle of the bar: the first clock reading away from the paused place (the
    // player's answer to the time query) is the landing.
    const QRectF track = bar->progressRect();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, track.center().toPoint());
    const double target = bar->value() * kLength / 100;
    ASSERT_NEAR(target, kLength / 2, 0.5) << "the bar took the click";
    double landed = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const double clock = player->currentPlaybackTime();
            if (std::abs(clock - paused) > 2)
                landed = clock;
            return landed >= 0;
        },
        kPlayerWaitMs))
        << "the clock stays at " << player->currentPlaybackTime() << " s";
    EXPECT_NEAR(landed, target, kKeyFrameDistance + 0.2)
        << "a click at " << target << " s landed at " << landed << " s";
    saveScreenshot(sheet.editor.panel(), QStringLiteral("editor-tv-recording-seek"));
    sheet.editor.onEditorDone();
}

} // namespace
