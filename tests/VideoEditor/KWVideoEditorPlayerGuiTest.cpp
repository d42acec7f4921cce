// The video editor sheet with the real preview player on generated clips: the scales at opening
// and while playing, Done held until the preview starts, restarts of a preview that stops, the
// watermark rectangle over several openings, black-border removal, and no player left behind.

#include "../playerModel/PlayerTestSupport.h"

#include "VideoEditor/KWVideoEditorController.h"

#include "Utilities/AreaSelect/KWAreaSelectView.h"
#include "Utilities/AreaSelect/KWWatermarkView.h"
#include "VideoEditor/ZQEditMovieView.h"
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
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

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
    qint64 last = 0;
    QSet<size_t> pictures;
    bool repeated = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage frame = view->currentVideoFrame();
            if (!frame.isNull() && frame.cacheKey() != last) {
                last = frame.cacheKey();
                const size_t picture = qHash(QByteArrayView(frame.constBits(), frame.sizeInBytes()));
                repeated = repeated || pictures.contains(picture);
                pictures.insert(picture);
            }
            return repeated || pictures.size() >= 30;
        },
        kPlayerWaitMs));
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

} // namespace
