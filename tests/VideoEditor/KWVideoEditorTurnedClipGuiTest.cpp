// The video editor sheet on phone clips stored turned (on their side or upside down, with the
// turn in their header), driven with clicks and drags while the real preview plays: both views
// show the picture upright and the item keeps its upright size; one quarter turn, a crop drawn
// around the picture's top-left mark and a watermark dragged into place give an output that
// matches what the preview showed.

#include "EditorConversion.h"

#include "VideoEditor/KWVideoEditorController.h"

#include "Utilities/AreaSelect/KWAreaSelectView.h"
#include "Utilities/AreaSelect/KWDragCell.h"
#include "Utilities/AreaSelect/KWWatermarkView.h"
#include "VideoEditor/ZQEditMovieView.h"
#include "model/KWFileNode.h"
#include "support/GuiTestSupport.h"
#include "support/PictureMark.h"

#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTabWidget>

using namespace velmora::test;

namespace turnedclipeditor {

constexpr int kWaitMs = 30000;

struct TurnedSheet {
    QWidget window;
    KWVideoEditorController editor;
    TurnedSheet()
    {
        qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
        window.resize(900, 720);
        window.show();
    }
    // Opens the sheet on the tab; true once the preview plays at its playing scale, both views
    // hold a frame and Done can be clicked.
    bool open(const std::shared_ptr<KWFileNode> &item, const QString &tab)
    {
        editor.setTabViewAppearItemIndex(int(editor.tabIdentifiers().indexOf(tab)));
        editor.setMediaNode(item);
        editor.displayVideoEditorPanel(&window);
        return QTest::qWaitFor(
            [&] {
                return editor.timeOfLoop() > 0 && editor.doneButton()->isEnabled()
                    && !editor.originalView()->currentVideoFrame().isNull()
                    && !editor.effectView()->currentVideoFrame().isNull();
            },
            kWaitMs);
    }
    template <class W>
    W *control(const char *name)
    {
        auto *widget = qobject_cast<W *>(editor.controlNamed(QString::fromLatin1(name)));
        EXPECT_TRUE(widget) << name;
        return widget;
    }
    void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    // A click on a check box's indicator (its row may be wider than its label).
    void tick(QCheckBox *box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
};

// A view as it is painted: the picture letterboxed on black, and the overlays over it.
QImage painted(QWidget *view)
{
    return view->grab().toImage();
}

// Waits until the view paints a picture whose mark is found; the mark's place in the picture and
// the picture's shape (width over height), both empty when none came.
struct ShownPicture {
    QRectF mark;
    double shape = 0;
};
ShownPicture shownPicture(QWidget *view)
{
    ShownPicture shown;
    const bool found = QTest::qWaitFor(
        [&] {
            const QImage image = painted(view);
            const QRect picture = pictureIn(image);
            if (picture.isEmpty())
                return false;
            shown.mark = markIn(image, picture);
            shown.shape = double(picture.width()) / picture.height();
            return !shown.mark.isEmpty();
        },
        kWaitMs);
    EXPECT_TRUE(found) << "no marked picture painted";
    return shown;
}

// A left-button drag from a point by an offset in two steps, as a pointer sends it.
void drag(QWidget *widget, const QPointF &from, const QPointF &offset)
{
    const auto send = [widget](QEvent::Type type, const QPointF &at) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, from);
    send(QEvent::MouseMove, from + offset / 2);
    send(QEvent::MouseMove, from + offset);
    send(QEvent::MouseButtonRelease, from + offset);
}

// Drags the selector's area (its inside) so that its top-left corner lands on the point
// (widget coordinates).
void moveAreaTo(KWAreaSelector *selector, const QPointF &topLeft)
{
    const QRectF shown = selector->viewRectFromArea(selector->selectionArea());
    drag(selector, shown.center(), topLeft - shown.topLeft());
}

// Drags the selector's bottom-right handle so that the area's bottom-right corner lands on the
// point (widget coordinates).
void stretchAreaTo(KWAreaSelector *selector, const QPointF &bottomRight)
{
    const QRectF shown = selector->viewRectFromArea(selector->selectionArea());
    const QPointF handle = selector->viewRectFromArea(selector->cellWithTag(8)->frame()).center();
    drag(selector, handle, bottomRight - shown.bottomRight());
}

// The item of a phone clip, converted with the shipped H.264 MP4 profile.
std::shared_ptr<KWFileNode> phoneItem(const char *name)
{
    auto item = KWFileNode::fileNodeWithFile(fixturePath(QStringLiteral("media/phone/") + QLatin1String(name)));
    EXPECT_TRUE(item) << name;
    if (item)
        item->setProfile(h264Mp4Profile());
    return item;
}

// The output's frame at 1.2 s (clear of the flashes).
QImage outputFrame(const ConvertedItem &converted)
{
    return converted.output.isEmpty() ? QImage() : frameAt(converted.output, 1.2);
}

TEST(KWVideoEditorTurnedClipGuiTest, TurnedClipsPlayUprightInBothViewsAndKeepTheirUprightSize)
{
    const struct {
        const char *clip;
        QSize upright;
    } cases[] = {{"rot90.mp4", {180, 320}}, {"rot270.mp4", {180, 320}}, {"rot180.mp4", {320, 180}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.clip);
        auto item = phoneItem(c.clip);
        ASSERT_TRUE(item);
        ASSERT_EQ(item->resolutionOfSelectedVideoTrack(), QSizeF(c.upright));
        TurnedSheet sheet;
        ASSERT_TRUE(sheet.open(item, kKWEditorTabGeneral));
        for (QWidget *view : {static_cast<QWidget *>(sheet.editor.originalView()),
                              static_cast<QWidget *>(sheet.editor.effectView())}) {
            const ShownPicture shown = shownPicture(view);
            EXPECT_NEAR(shown.shape, double(c.upright.width()) / c.upright.height(), 0.03);
            EXPECT_TRUE(sameArea(shown.mark, kUprightMark, 0.04)) << describeArea(shown.mark);
        }
        // The playing preview leaves the item at the size it is shown at, which the task list
        // shows and the conversion sizes from.
        EXPECT_EQ(item->resolutionOfSelectedVideoTrack(), QSizeF(c.upright));
        saveScreenshot(sheet.editor.panel(), QStringLiteral("editor-turned-") + QLatin1String(c.clip).chopped(4));
    }
}

// One "Rotate 90°" of a clip stored on its side turns the upright picture a quarter: the preview
// and the output show the same landscape picture.
TEST(KWVideoEditorTurnedClipGuiTest, OneQuarterTurnGivesTheOutputThePreviewShows)
{
    auto item = phoneItem("rot90.mp4");
    ASSERT_TRUE(item);
    TurnedSheet sheet;
    ASSERT_TRUE(sheet.open(item, kKWEditorTabGeneral));
    sheet.click(sheet.control<QPushButton>("rotateButton"));
    const ShownPicture previewed = shownPicture(sheet.editor.effectView());
    EXPECT_NEAR(previewed.shape, 320.0 / 180.0, 0.04);
    // The upright picture turned clockwise: its top-left mark stands at the top right.
    EXPECT_TRUE(sameArea(previewed.mark, QRectF(1 - 1.0 / 6, 0, 1.0 / 6, 0.25), 0.04)) << describeArea(previewed.mark);
    saveScreenshot(sheet.editor.panel(), QStringLiteral("editor-turned-rotate"));
    sheet.click(sheet.editor.doneButton());
    ASSERT_EQ(item->rotationAngle(), 90u);

    const ConvertedItem converted = convertAndProbe(item);
    const QImage written = outputFrame(converted);
    ASSERT_EQ(written.size(), QSize(320, 180));
    const QRectF mark = markIn(written);
    EXPECT_TRUE(sameArea(mark, previewed.mark, 0.04)) << describeArea(mark) << " previewed " << describeArea(previewed.mark);
}

// A crop drawn on the upright preview around the top-left mark: the output is that part of the
// upright picture, the mark in its top left.
TEST(KWVideoEditorTurnedClipGuiTest, ACropDrawnAroundTheMarkHoldsItInTheOutput)
{
    auto item = phoneItem("rot90.mp4");
    ASSERT_TRUE(item);
    TurnedSheet sheet;
    ASSERT_TRUE(sheet.open(item, kKWEditorTabCrop));
    sheet.tick(sheet.control<QCheckBox>("enableCrop"));
    ASSERT_TRUE(item->isEnableCrop());
    sheet.control<QComboBox>("cropPreset")->setCurrentIndex(0);   // Free
    KWAreaSelectView *selector = sheet.editor.selectionView();
    ASSERT_TRUE(selector->isVisible());
    // The selector lies over the upright picture: a portrait frame.
    ASSERT_LT(selector->width(), selector->height());
    // The area from the picture's top left to 40 % of its width and 30 % of its height: the
    // mark (25 % by 16.7 %) is inside.
    moveAreaTo(selector, QPointF(0, 0));
    stretchAreaTo(selector, QPointF(0.4 * selector->width(), 0.3 * selector->height()));
    const QRectF drawn = selector->selectionAreaPercentage();
    ASSERT_NEAR(drawn.width(), 0.4, 0.02);
    ASSERT_NEAR(drawn.height(), 0.3, 0.02);
    saveScreenshot(sheet.editor.panel(), QStringLiteral("editor-turned-crop"));
    sheet.click(sheet.editor.doneButton());

    const ConvertedItem converted = convertAndProbe(item);
    const QImage written = outputFrame(converted);
    ASSERT_FALSE(written.isNull());
    EXPECT_NEAR(written.width(), 0.4 * 180, 3);
    EXPECT_NEAR(written.height(), 0.3 * 320, 3);
    const QRectF mark = markIn(written);
    // The mark as the crop holds it: 0.25 / 0.4 of the width, (1/6) / 0.3 of the height.
    EXPECT_TRUE(sameArea(mark, QRectF(0, 0, 0.25 / 0.4, (1.0 / 6) / 0.3), 0.05)) << describeArea(mark);
}

// An image watermark dragged to the lower right of the upright preview is written there.
TEST(KWVideoEditorTurnedClipGuiTest, AWatermarkLandsWhereItWasPlacedOnTheUprightPicture)
{
    const QString logo = makeTempDir() + QStringLiteral("/logo.png");
    QImage green(64, 64, QImage::Format_ARGB32);
    green.fill(QColor(0, 255, 0));
    ASSERT_TRUE(green.save(logo));

    auto item = phoneItem("rot90.mp4");
    ASSERT_TRUE(item);
    TurnedSheet sheet;
    ASSERT_TRUE(sheet.open(item, kKWEditorTabWatermark));
    sheet.tick(sheet.control<QCheckBox>("enableWatermark"));
    ASSERT_TRUE(item->isEnableWatermark());
    sheet.control<QComboBox>("watermarkType")->setCurrentIndex(0);
    sheet.editor.openImageWatermarkPanelDidEnd(logo);
    sheet.control<QSlider>("wmTransparency")->setValue(0);
    KWWatermarkView *overlay = sheet.editor.watermark();
    ASSERT_LT(overlay->width(), overlay->height()) << "the overlay lies over the upright picture";
    const QRectF start = overlay->viewRectFromArea(overlay->selectionArea());
    moveAreaTo(overlay, QPointF(overlay->width() - start.width() - 10, overlay->height() - start.height() - 20));
    const QRectF placed = overlay->viewRectFromArea(overlay->selectionArea());
    ASSERT_GT(placed.left(), overlay->width() / 2.0) << "dragged";
    const QRectF expected(placed.x() / overlay->width(), placed.y() / overlay->height(),
                          placed.width() / overlay->width(), placed.height() / overlay->height());
    saveScreenshot(sheet.editor.panel(), QStringLiteral("editor-turned-watermark"));
    sheet.click(sheet.editor.doneButton());

    const ConvertedItem converted = convertAndProbe(item);
    const QImage written = outputFrame(converted);
    ASSERT_EQ(written.size(), QSize(180, 320));
    const QRectF logoArea = colouredArea(written, written.rect(), [](QRgb p) {
        return qGreen(p) > 180 && qRed(p) < 100 && qBlue(p) < 100;
    });
    EXPECT_TRUE(sameArea(logoArea, expected, 0.03)) << describeArea(logoArea) << " placed " << describeArea(expected);
    EXPECT_TRUE(sameArea(markIn(written), kUprightMark, 0.04)) << "the picture stays upright";
}

} // namespace turnedclipeditor
