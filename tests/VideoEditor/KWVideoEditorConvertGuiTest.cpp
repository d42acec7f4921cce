// End to end: the editor sheet trims, crops, turns, mirrors and watermarks a 640 x 480 clip
// through its controls while the preview plays, and the conversion of the item writes what the
// preview showed: compared with ffmpeg's own crop/transpose/hflip/scale of the source. Black
// borders removed on the playing preview of letterboxed clips leave no bar row in the H.264 and
// MPEG-2 outputs.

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
#include <QtWidgets/QLineEdit>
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

// The editor sheet over a window, opened on an item at a tab; open is true once the preview plays.
struct PlayingEditor {
    QWidget window;
    KWVideoEditorController editor;
    PlayingEditor()
    {
        window.resize(900, 720);
        window.show();
    }
    bool open(const std::shared_ptr<KWFileNode> &item, int tab)
    {
        editor.setTabViewAppearItemIndex(tab);
        editor.setMediaNode(item);
        editor.displayVideoEditorPanel(&window);
        return QTest::qWaitFor([&] { return editor.timeOfLoop() > 0; }, kWaitMs);
    }
};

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

    PlayingEditor sheet;
    KWVideoEditorController &editor = sheet.editor;
    ASSERT_TRUE(sheet.open(item, 0));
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
    // The overlay lies over the cropped picture (320 x 240 pixels in 400 x 300 points): its
    // numbers are pixels of the crop.
    ASSERT_EQ(editor.watermark()->size(), QSize(400, 300));
    const QRectF first = KWImageWatermarkView::startingArea(editor.watermark()->height());
    control<QDoubleSpinBox>(editor, "watermarkWidth")->setValue(first.width() * 0.8);
    control<QDoubleSpinBox>(editor, "watermarkHeight")->setValue(first.height() * 0.8);
    control<QDoubleSpinBox>(editor, "watermarkLeft")->setValue(first.x() * 0.8);
    control<QDoubleSpinBox>(editor, "watermarkTop")->setValue((editor.watermark()->height() - first.bottom()) * 0.8);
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

// The mean luma of each row of a frame of a file (decoded to grey at its own size).
QList<double> rowMeans(const QString &path, double seconds)
{
    const QImage frame = frameOf(path, seconds, QStringLiteral("format=gray")).convertToFormat(QImage::Format_Grayscale8);
    QList<double> means;
    for (int y = 0; y < frame.height(); ++y) {
        const uchar *row = frame.constScanLine(y);
        double sum = 0;
        for (int x = 0; x < frame.width(); ++x)
            sum += row[x];
        means.append(frame.width() > 0 ? sum / frame.width() : 0);
    }
    return means;
}

std::shared_ptr<KWProfile> shippedProfile(const char *file)
{
    auto profile = KWProfile::parserFromContentOfFile(KWProfileManager::profileFolderOfType(kZQProfileTypeVideo)
                                                      + QLatin1Char('/') + QString::fromLatin1(file));
    EXPECT_TRUE(profile) << file;
    return profile;
}

TEST(KWVideoEditorConvertGuiTest, BlackBordersRemovedOnThePreviewLeaveNoBarRowInTheOutput)
{
    qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
    // testsrc2's rows have a mean luma of 117 to 128; a bar row decodes near 16, a row blended
    // with a bar in between.
    constexpr double kPictureRow = 90;
    constexpr double kPadRow = 24;   // black, as the pad draws it
    const struct {
        const char *name;
        const char *picture;
        const char *pad;
        const char *sar;
        int top, bottom;   // bar rows
    } clips[] = {
        {"bars-100-20.mp4", "testsrc2=size=640x360:rate=25", "640:480:0:100", "1", 100, 20},
        {"pal-wide-70-70.mp4", "testsrc2=size=720x436:rate=25", "720:576:0:70", "64/45", 70, 70},
        {"bars-20-20.mp4", "testsrc2=size=640x440:rate=25", "640:480:0:20", "1", 20, 20},
    };
    const auto h264 = h264Mp4Profile();
    const auto mpeg2 = shippedProfile("Video_MPEG2_Profile.plist");
    ASSERT_TRUE(h264 && mpeg2);
    for (const auto &c : clips) {
        SCOPED_TRACE(c.name);
        const QString clip = makeClipFrom(
            QString::fromLatin1(c.name),
            QStringLiteral("%1:duration=2,pad=%2,setsar=%3").arg(QString::fromLatin1(c.picture), QString::fromLatin1(c.pad),
                                                                  QString::fromLatin1(c.sar)),
            {"-c:v", "libx264", "-preset", "veryfast", "-crf", "23", "-pix_fmt", "yuv420p"});
        auto item = KWFileNode::fileNodeWithFile(clip);
        ASSERT_TRUE(item);
        const QSizeF size = item->resolutionOfSelectedVideoTrack();

        // The crop tab of the playing editor: crop on, then "Remove Black Borders" on the preview's frame.
        PlayingEditor sheet;
        KWVideoEditorController &editor = sheet.editor;
        ASSERT_TRUE(sheet.open(item, 1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor.canCropBlackRegion(); }, kWaitMs));
        control<QCheckBox>(editor, "enableCrop")->setChecked(true);
        auto *preset = control<QComboBox>(editor, "cropPreset");
        preset->setCurrentIndex(0);
        preset->setCurrentIndex(1);
        ASSERT_TRUE(item->isCropLetterboxAuto());
        editor.onEditorDone();

        // The stored rectangle holds no bar row (origin at the lower left).
        const KWFloatRect crop = item->cropRect();
        EXPECT_GE(crop.y, c.bottom - 0.01);
        EXPECT_LE(crop.y + crop.height, size.height() - c.top + 0.01);
        EXPECT_GT(crop.height, size.height() - c.top - c.bottom - 8) << "the picture is kept";

        for (const auto &profile : {h264, mpeg2}) {
            SCOPED_TRACE(profile->profilePath().toStdString());
            item->setProfile(profile);
            const ConvertedItem converted = convertAndProbe(item);
            ASSERT_FALSE(converted.output.isEmpty());
            QList<double> rows = rowMeans(converted.output, 1);
            ASSERT_GT(rows.size(), 100);
            // MPEG-2 cannot flag the anamorphic picture's 2.35:1: it is padded with black rows,
            // as many above as below, out to 2.21:1. Those rows are the pad, not a bar left over.
            if (profile == mpeg2 && QLatin1String(c.sar) != QLatin1String("1")) {
                qsizetype above = 0, below = 0;
                while (!rows.isEmpty() && rows.first() < kPadRow) {
                    rows.removeFirst();
                    ++above;
                }
                while (!rows.isEmpty() && rows.last() < kPadRow) {
                    rows.removeLast();
                    ++below;
                }
                EXPECT_GT(above, 0) << "padded out to a shape MPEG-2 flags";
                EXPECT_LE(std::abs(above - below), 2) << above << " rows above, " << below << " below";
                ASSERT_GT(rows.size(), 100);
            }
            EXPECT_GT(rows.first(), kPictureRow) << "the first row";
            EXPECT_GT(rows.last(), kPictureRow) << "the last row";
        }
    }
}

// A text typed into the sheet of a cropped clip is written whole inside the cropped picture, clear
// of its edges (laid out on the uncropped frame, its box ran to the frame's edge and the text was
// squeezed against the picture's right edge).
TEST(KWVideoEditorConvertGuiTest, AWatermarkTextStaysInsideTheCroppedPicture)
{
    qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
    const QString source = toneClip(QStringLiteral("watermark-854x480.mp4"), QStringLiteral("testsrc2=size=854x480"), 4);
    auto item = KWFileNode::fileNodeWithFile(source);
    ASSERT_TRUE(item);
    item->setProfile(h264Mp4Profile());
    item->setEnableCrop(true);
    item->setIndexOfCropAspect(0);
    item->setCropRect({128, 0, 600, 480});
    item->setEnableWatermark(true);

    PlayingEditor sheet;
    KWVideoEditorController &editor = sheet.editor;
    ASSERT_TRUE(sheet.open(item, int(editor.tabIdentifiers().indexOf(kKWEditorTabWatermark))));
    control<QSlider>(editor, "wmTransparency")->setValue(0);
    auto *text = control<QLineEdit>(editor, "watermarkTextInput");
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("Velmora 2026"));
    QTest::keyClick(text, Qt::Key_Return);
    ASSERT_EQ(item->textOfWatermark(), QStringLiteral("Velmora 2026"));
    editor.onEditorDone();

    const ConvertedItem converted = convertAndProbe(item);
    ASSERT_FALSE(converted.output.isEmpty());
    ASSERT_EQ(converted.probe.size(), QSize(600, 480));
    // The text's ink: where the output differs from the source's own crop.
    const QImage written = frameOf(converted.output, 1);
    const QImage reference = frameOf(source, 1, QStringLiteral("crop=600:480:128:0"));
    ASSERT_EQ(written.size(), reference.size());
    int left = written.width(), right = -1;
    for (int y = 0; y < written.height(); ++y)
        for (int x = 0; x < written.width(); ++x) {
            const QRgb p = written.pixel(x, y), q = reference.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 150) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    ASSERT_GE(right, 0) << "no watermark in the output";
    EXPECT_GE(left, 10) << "clear of the left edge";
    EXPECT_LE(right, written.width() - 11) << "clear of the right edge";
    EXPECT_GT(right - left, 300) << "the whole text";
}

} // namespace
