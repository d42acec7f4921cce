// End to end: the editor sheet trims, crops, turns, mirrors and watermarks a 640 x 480 clip
// through its controls while the preview plays, and the conversion of the item writes what the
// preview showed: compared with ffmpeg's own crop/transpose/hflip/scale of the source.

#include "../playerModel/PlayerTestSupport.h"
#include "EditorConversion.h"

#include "VideoEditor/KWVideoEditorController.h"

#include "Utilities/AreaSelect/KWAreaSelectView.h"
#include "Utilities/AreaSelect/KWWatermarkView.h"
#include "VideoEditor/ZQEditMovieView.h"
#include "VideoEditor/ZQTimePicker.h"
#include "model/KWFileNode.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

#include <cmath>

using namespace velmora::test;

namespace {

constexpr int kWaitMs = 30000;

bool runFfmpeg(const QStringList &arguments)
{
    KWProcessRunner runner;
    const KWProcessResult result = runner.run(
        QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"} + arguments, {});
    EXPECT_TRUE(result.succeeded()) << result.description().toStdString();
    return result.succeeded();
}

// One frame of a file at a time (decoded up to it), through the filters.
QImage frameOf(const QString &path, double seconds, const QString &filters = QString())
{
    const QString picture = makeTempDir() + QStringLiteral("/frame.png");
    QStringList arguments{"-i", path, "-ss", QString::number(seconds)};
    if (!filters.isEmpty())
        arguments << "-vf" << filters;
    arguments << "-frames:v" << "1" << picture;
    runFfmpeg(arguments);
    return QImage(picture).convertToFormat(QImage::Format_RGB32);
}

// PSNR over the RGB channels of the pixels outside the rectangle.
double psnrOutside(const QImage &a, const QImage &b, const QRect &excluded)
{
    if (a.size() != b.size() || a.isNull())
        return 0;
    double sum = 0;
    long long count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (excluded.contains(x, y))
                continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                sum += double(d) * d;
            count += 3;
        }
    }
    const double mse = sum / double(count);
    return mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

template <class W>
W *control(KWVideoEditorController &editor, const char *name)
{
    return qobject_cast<W *>(editor.controlNamed(QString::fromLatin1(name)));
}

TEST(KWVideoEditorConvertGuiTest, EditedItemConvertsAsThePreviewShowsIt)
{
    qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
    const QString folder = makeTempDir();
    const QString source = folder + QStringLiteral("/source.mp4");
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25:duration=30", "-f", "lavfi", "-i",
                           "sine=duration=30", "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-pix_fmt",
                           "yuv420p", "-c:a", "aac", "-shortest", source}));
    const QString logo = folder + QStringLiteral("/logo.png");
    QImage solid(64, 64, QImage::Format_ARGB32);
    solid.fill(QColor(255, 0, 0));
    ASSERT_TRUE(solid.save(logo));

    auto item = KWFileNode::fileNodeWithFile(source);
    ASSERT_TRUE(item);
    auto profile = h264Mp4Profile();
    ASSERT_TRUE(profile);
    item->setProfile(profile);

    QWidget window;
    window.resize(900, 720);
    window.show();
    KWVideoEditorController editor;
    editor.setTabViewAppearItemIndex(0);
    editor.setMediaNode(item);
    editor.displayVideoEditorPanel(&window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.timeOfLoop() > 0; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.effectView()->currentVideoFrame().isNull(); }, kWaitMs));
    ASSERT_FLOAT_EQ(editor.videoScale(), 1.6f);

    // Trim 5 - 25 s with the time pickers.
    control<QCheckBox>(editor, "enableTrimming")->setChecked(true);
    editor.startTrimTime()->setIntegerValue(5);
    editor.startTrimTime()->fire2SendAction();
    editor.endTrimTime()->setIntegerValue(25);
    editor.endTrimTime()->fire2SendAction();

    // Crop 320 x 240 at 100 from the left and 80 from the bottom (160 from the top).
    control<QCheckBox>(editor, "enableCrop")->setChecked(true);
    control<QComboBox>(editor, "cropPreset")->setCurrentIndex(0);
    control<QDoubleSpinBox>(editor, "cropWidth")->setValue(320);
    control<QDoubleSpinBox>(editor, "cropHeight")->setValue(240);
    control<QDoubleSpinBox>(editor, "cropLeft")->setValue(100);
    control<QDoubleSpinBox>(editor, "cropTop")->setValue(160);

    // A solid picture as the watermark, opaque, in the overlay's first area.
    control<QCheckBox>(editor, "enableWatermark")->setChecked(true);
    control<QComboBox>(editor, "watermarkType")->setCurrentIndex(0);
    editor.openImageWatermarkPanelDidEnd(logo);
    control<QSlider>(editor, "wmTransparency")->setValue(0);
    const QRectF first = KWImageWatermarkView::startingArea(editor.watermark()->height());
    control<QDoubleSpinBox>(editor, "watermarkWidth")->setValue(first.width() * 1.6);
    control<QDoubleSpinBox>(editor, "watermarkHeight")->setValue(first.height() * 1.6);
    control<QDoubleSpinBox>(editor, "watermarkLeft")->setValue(first.x() * 1.6);
    control<QDoubleSpinBox>(editor, "watermarkTop")->setValue((editor.watermark()->height() - first.bottom()) * 1.6);
    ASSERT_EQ(editor.watermark()->selectionArea(), first);

    // A quarter turn and the mirror.
    control<QPushButton>(editor, "rotateButton")->click();
    control<QPushButton>(editor, "mirrorButton")->click();

    // The effect view's picture of the source frame at 6 s, handed in directly.
    const QImage sourceFrame = frameOf(source, 6);
    ASSERT_EQ(sourceFrame.size(), QSize(640, 480));
    editor.effectView()->setCurrentVideoFrame(sourceFrame);
    editor.onAreaSelectDidChanged(editor.selectionView());
    const QImage previewed =
        editor.effectView()->resultOfImageFilterFromImage(sourceFrame).scaled(240, 320, Qt::IgnoreAspectRatio,
                                                                              Qt::SmoothTransformation);

    editor.onEditorDone();
    EXPECT_EQ(item->trimStartTime(), 5u);
    EXPECT_EQ(item->trimEndTime(), 25u);
    const KWFloatRect crop = item->cropRect();
    EXPECT_NEAR(crop.x, 100, 0.01);
    EXPECT_NEAR(crop.y, 80, 0.01);
    EXPECT_NEAR(crop.width, 320, 0.01);
    EXPECT_NEAR(crop.height, 240, 0.01);
    EXPECT_EQ(item->rotationAngle(), 90u);
    EXPECT_TRUE(item->isMirror());

    // The conversion with the shipped H.264 MP4 profile.
    const ConvertedItem converted = convertAndProbe(item);
    ASSERT_FALSE(converted.output.isEmpty());
    EXPECT_NEAR(converted.probe.duration(), 20, 0.1);
    EXPECT_EQ(converted.probe.size(), QSize(240, 320));

    const QImage written = frameOf(converted.output, 1);
    const QImage reference =
        frameOf(source, 6, QStringLiteral("crop=320:240:100:160,transpose=1,hflip,scale=240:320"));
    ASSERT_EQ(written.size(), QSize(240, 320));
    const QRect watermark(0, 21, 36, 43);
    EXPECT_GE(psnrOutside(written, reference, watermark), 30.0);
    const QRgb inside = written.pixel(watermark.center());
    EXPECT_GT(qRed(inside), 200);
    EXPECT_LT(qGreen(inside), 60);
    EXPECT_LT(qBlue(inside), 60);
    EXPECT_GE(psnrOutside(previewed, written, watermark), 25.0) << "the preview shows what is written";
}

} // namespace
