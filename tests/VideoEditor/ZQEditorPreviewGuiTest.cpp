// The editor's preview: the edit values and their transforms, the edited image, and the preview
// player on a generated clip.

#include "../playerModel/PlayerTestSupport.h"

#include "VideoEditor/ZQEditMovieView.h"
#include "VideoEditor/ZQViewRenderControl.h"
#include "support/GuiTestSupport.h"

#include <QtTest/QTest>
#include <QtWidgets/QHBoxLayout>

using namespace velmora::test;

namespace {

TEST(ZQEditMovieViewGuiTest, RotationMirrorCropAndDisplayValues)
{
    ZQEditMovieView view;
    view.setRotateDegressFlip(90, false);
    EXPECT_EQ(view.rotateDegree(), 270);
    EXPECT_EQ(view.rotationDegress(), 90);
    view.resetGeometry();
    for (const int expected : {270, 180, 90, 0}) {
        view.rotateLeft90();
        EXPECT_EQ(view.rotateDegree(), expected);
    }
    EXPECT_EQ(view.rotationDegress(), 360);

    // Crop by fractions needs a frame; then x and width go by the width, y and height by the height.
    view.setCropRectPercent(QRectF(0.25, 0.25, 0.5, 0.5));
    EXPECT_EQ(view.cropRect(), QRectF());
    QImage frame(400, 224, QImage::Format_RGB32);
    frame.fill(Qt::gray);
    view.setCurrentVideoFrame(frame);
    view.setCropRectPercent(QRectF(0.25, 0.25, 0.5, 0.5));
    EXPECT_EQ(view.cropRect(), QRectF(100, 56, 200, 112));

    struct {
        const char *label;
        void (ZQEditMovieView::*set)(float);
        float value;
        int (ZQEditMovieView::*transformed)() const;
        int expected;
    } values[] = {
        {"gamma 0.75", &ZQEditMovieView::setGamma, 0.75f, &ZQEditMovieView::transformedGamma, -55},
        {"contrast 1", &ZQEditMovieView::setContrast, 1, &ZQEditMovieView::transformedContrast, -60},
        {"saturation 1", &ZQEditMovieView::setSaturation, 1, &ZQEditMovieView::transformedSaturation, 0},
        {"hue 3.14", &ZQEditMovieView::setHue, 3.14f, &ZQEditMovieView::transformedHue, 100},
        {"brightness -0.5", &ZQEditMovieView::setBrightness, -0.5f, &ZQEditMovieView::transformedBrightness, -50},
    };
    for (const auto &v : values) {
        (view.*v.set)(v.value);
        EXPECT_EQ((view.*v.transformed)(), v.expected) << v.label;
    }
    // Built-in effect 0 on a new view changes nothing: the index and the saturation are already 0.
    ZQEditMovieView fresh;
    fresh.setInternalEffectIndex(0);
    EXPECT_EQ(fresh.saturation(), 0);
    fresh.setInternalEffectIndex(1);
    EXPECT_FLOAT_EQ(fresh.hue(), 1.0f);
    EXPECT_FLOAT_EQ(fresh.saturation(), 0.25f);
}

// A 3 x 2 picture of six colours, row 0 on top:  R G B / C M Y.
QImage sixColours()
{
    QImage image(3, 2, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                            qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(255, 255, 0)};
    for (int i = 0; i < 6; ++i)
        image.setPixel(i % 3, i / 3, colours[i]);
    return image;
}

QStringList names(const QImage &image)
{
    QStringList rows;
    for (int y = 0; y < image.height(); ++y) {
        QString row;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int code = (qRed(p) > 127) * 4 + (qGreen(p) > 127) * 2 + (qBlue(p) > 127);
            row += QLatin1Char("kBGCRMYw"[code]);
        }
        rows << row;
    }
    return rows;
}

TEST(ZQEditMovieViewGuiTest, EditsCropThenTurnThenMirror)
{
    struct {
        const char *label;
        KWEditParams params;
        QStringList expected;
    } cases[] = {
        {"unchanged", {}, {"RGB", "CMY"}},
        // The crop rectangle's origin is the bottom left: (1, 0, 2, 1) is the bottom row's right two.
        {"crop", {.cropEnabled = true, .needCrop = 100, .cropRect = QRectF(1, 0, 2, 1)}, {"MY"}},
        {"crop set but disabled", {.needCrop = 100, .cropRect = QRectF(1, 0, 2, 1)}, {"RGB", "CMY"}},
        {"quarter turn counter-clockwise", {.rotateDegree = 90}, {"BY", "GM", "RC"}},
        {"mirror", {.flip = 1}, {"BGR", "YMC"}},
        {"quarter turn, then mirror", {.rotateDegree = 90, .flip = 1}, {"YB", "MG", "CR"}},
        {"half turn", {.rotateDegree = 180}, {"YMC", "BGR"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(names(applyEdits(sixColours(), c.params)), c.expected) << c.label;
}

TEST(ZQEditMovieViewGuiTest, ColourControlsByTheirUsualDefinitions)
{
    struct {
        const char *label;
        KWEditParams params;
        QRgb in, expected;
    } cases[] = {
        {"neutral (gamma 1)", {.colorEnabled = true, .saturation = 1, .gamma = 1}, qRgb(200, 100, 50), qRgb(200, 100, 50)},
        {"saturation 0 gives Rec. 709 grey", {.colorEnabled = true, .saturation = 0, .gamma = 1},
         qRgb(255, 0, 0), qRgb(54, 54, 54)},
        {"brightness adds", {.colorEnabled = true, .brightness = 0.2f, .saturation = 1, .gamma = 1},
         qRgb(100, 100, 100), qRgb(151, 151, 151)},
        {"contrast 2 around mid grey", {.colorEnabled = true, .contrast = 2, .saturation = 1, .gamma = 1},
         qRgb(96, 160, 128), qRgb(64, 193, 129)},
        {"gamma 2 squares", {.colorEnabled = true, .saturation = 1, .gamma = 2}, qRgb(128, 255, 0), qRgb(64, 255, 0)},
        {"hue 2 pi / 3 turns red to green", {.colorEnabled = true, .saturation = 1, .gamma = 1, .hue = 2.0943951f},
         qRgb(255, 0, 0), qRgb(0, 255, 0)},
    };
    for (const auto &c : cases) {
        QImage one(1, 1, QImage::Format_RGB32);
        one.setPixel(0, 0, c.in);
        const QRgb got = applyEdits(one, c.params).pixel(0, 0);
        EXPECT_LE(std::abs(qRed(got) - qRed(c.expected)), 1) << c.label;
        EXPECT_LE(std::abs(qGreen(got) - qGreen(c.expected)), 1) << c.label;
        EXPECT_LE(std::abs(qBlue(got) - qBlue(c.expected)), 1) << c.label;
    }
}

class Reports : public ZQViewRenderControlReports {
public:
    void videoWillStartAction(ZQViewRenderControl *) override { calls << "willStart"; }
    void videoStarted() override { calls << "started"; }
    void videoPaused() override { calls << "paused"; }
    void videoContinus() override { calls << "continue"; }
    void videoStopped() override { calls << "stopped"; }
    QStringList calls;
};

using velmora::test::saveScreenshot;

// The frames of a stopped player that are still on their way reach neither view, and clearing
// leaves both black: the next opening never starts with the previous item's last frame.
TEST(ZQViewRenderControlGuiTest, AStoppedPlayersLateFramesAreNotShown)
{
    ZQEditMovieView original, effect;
    ZQViewRenderControl control;
    control.setViews(&original, &effect);
    QImage red(160, 120, QImage::Format_RGB32);
    red.fill(Qt::red);
    const auto shown = [&] { return QStringList{original.currentVideoFrame().isNull() ? "none" : "frame",
                                                effect.currentVideoFrame().isNull() ? "none" : "frame"}; };
    control.frameSizeKnown(160, 120);
    control.videoNeedDisplay(red);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == QStringList{"frame", "frame"}; }, 30000));
    control.clearViews();
    EXPECT_EQ(shown(), (QStringList{"none", "none"}));

    control.stopPlay();
    control.videoNeedDisplay(red);
    QTest::qWait(100);
    EXPECT_EQ(shown(), (QStringList{"none", "none"})) << "a late frame of the stopped player";
    // The next player's frames show again from its start.
    control.frameSizeKnown(160, 120);
    control.videoNeedDisplay(red);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == QStringList{"frame", "frame"}; }, 30000));
}

TEST(ZQViewRenderControlGuiTest, PreviewsAScaledClipInBothViews)
{
    qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
    const QString clip = makeNumberedClip(QStringLiteral("full-hd.mp4"), QStringLiteral("1920x1080"), 3);
    const QByteArray digest = fileDigest(clip);
    QWidget host;
    auto *layout = new QHBoxLayout(&host);
    auto *original = new ZQEditMovieView;
    auto *effect = new ZQEditMovieView;
    layout->addWidget(original);
    layout->addWidget(effect);
    host.resize(840, 260);
    host.show();
    Reports reports;
    ZQViewRenderControl control;
    control.setViews(original, effect);
    control.setVideoControl(&reports);
    control.setScaleVideoSize(QSizeF(400, 225));
    control.setScaleVideoSizeFactor(4.8f);
    control.setLimitedLeftTime(1);
    control.auto_detect_video_format_with_node(nullptr);
    const QString firstName = control.rendererName();
    EXPECT_TRUE(firstName.startsWith(QStringLiteral("EDIT_VIDEO_BUFFER_NAME_1->")));
    control.playVideoWidthParams({clip, "-identify", "-slave", "-nosound"});
    EXPECT_EQ(control.status(), 2);   // waiting for the player for as long as it runs

    // The player reports 1920 x 1080 and sends 400 x 226 (odd sizes round up): frames are shown
    // at 400 x 225.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.calls.contains("willStart"); }, 30000));
    EXPECT_EQ(control.originalVideoWidth(), 1920);
    EXPECT_EQ(control.originalVideoHeight(), 1080);
    EXPECT_EQ(control.videoWidth(), 400);
    EXPECT_EQ(control.videoHeight(), 225);
    EXPECT_TRUE(control.needApplyTransform());
    EXPECT_EQ(control.transform(), QTransform::fromScale(1, 225.0 / 226.0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !effect->currentVideoFrame().isNull(); }, 30000));
    EXPECT_EQ(effect->currentVideoFrame().size(), QSize(400, 225));
    EXPECT_EQ(original->currentVideoFrame().size(), QSize(400, 225));

    // Paused, a relative seek with its " pause" ends paused again.
    control.pauseOrContinue();
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.isPaused(); }, 30000));
    EXPECT_EQ(control.status(), 2);
    reports.calls.clear();
    control.skipDefaultSeconds();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.calls.contains("paused"); }, 30000));
    EXPECT_TRUE(control.isPaused());

    // The edits show in the effect view only.
    effect->setEnableEditEffect(true);
    effect->setSaturation(1);   // a newly enabled colour effect starts in black and white
    effect->setCropRect(QRectF(40, 20, 320, 185));
    effect->setRotateDegressFlip(270, true);   // a quarter turn and the mirror
    saveScreenshot(&host, QStringLiteral("editor-crop-turn-mirror"));
    effect->resetGeometry();
    effect->setSaturation(0);
    saveScreenshot(&host, QStringLiteral("editor-black-and-white"));

    // A relaunch while one plays: the old player ends first, the new one keeps its frames.
    const qint64 oldPid = control.playerPid();
    control.playVideoWidthParams({clip, "-identify", "-slave", "-nosound"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.playerPid() != 0 && control.playerPid() != oldPid; }, 30000));
    EXPECT_FALSE(processAlive(pid_t(oldPid)));
    effect->setCurrentVideoFrame(QImage());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !effect->currentVideoFrame().isNull(); }, 30000));
    EXPECT_FALSE(reports.calls.contains("stopped"));

    control.stopPlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.calls.contains("stopped"); }, 30000));
    EXPECT_EQ(control.status(), 0);
    // Conversions answer 0 while there is no duration.
    EXPECT_EQ(control.currentPlaybackPercent(), 0);
    EXPECT_EQ(control.convertTimeToPercent(10), 0);
    // The next preview gets the next name.
    control.auto_detect_video_format_with_node(nullptr);
    const int firstNumber = firstName.section(QStringLiteral("->"), 1).toInt();
    EXPECT_EQ(control.rendererName(), KWEditorBufferName(firstNumber + 1));
    EXPECT_EQ(fileDigest(clip), digest);
    EXPECT_TRUE(QDir(homeDir() + QStringLiteral("/Pictures")).exists());
}

TEST(ZQViewRenderControlGuiTest, CommandsFollowThePauseState)
{
    ZQViewRenderControl control;
    control.setDuration(90);
    EXPECT_FLOAT_EQ(control.convertTimeToPercent(45), 0.5f);
    EXPECT_FLOAT_EQ(control.currentPlaybackPercent(), 0);
    control.setLimitedLeftTime(12.6f);
    control.setScaleVideoSize(QSizeF(400, 225));
    const QStringList arguments = control.launchArguments({"/m/a.mp4"});
    EXPECT_EQ(arguments.mid(arguments.indexOf("-ss"), 2), (QStringList{"-ss", "13"}));
}

} // namespace
