// The video editor sheet driven as a user drives it, with the real preview player: digits typed
// into the time fields and then Done, Escape, Return or Apply to All; clicks and drags on the
// position slider of a sheet resized to several widths; the black-border preset on uneven bars.
// Each edit is converted once and the output's length and picture size are read back.

#include "EditorConversion.h"

#include "VideoEditor/KWVideoEditorController.h"

#include "Utilities/AreaSelect/KWAreaSelectView.h"
#include "VideoEditor/ZQEditMovieView.h"
#include "VideoEditor/ZQSegmentSlider.h"
#include "VideoEditor/ZQTimePicker.h"
#include "mainwindow/ZQNotificationNames.h"
#include "model/KWFileNode.h"
#include "platform/KWNotificationCenter.h"
#include "support/GuiTestSupport.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <any>
#include <cmath>

using namespace velmora::test;

namespace {

constexpr int kWaitMs = 30000;

// A key press and release at a given time of the event clock (ms), as a keyboard sends them.
void key(QWidget *widget, int code, ulong &clockMs)
{
    const QString text = code >= Qt::Key_0 && code <= Qt::Key_9 ? QString(QChar(code)) : QString();
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    press.setTimestamp(clockMs);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    release.setTimestamp(clockMs + 5);
    QApplication::sendEvent(widget, &release);
    clockMs += 50;
}

// A mouse event of the left button, as a pointer sends it.
void mouse(QWidget *widget, QEvent::Type type, const QPointF &position)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, position, widget->mapToGlobal(position), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Clicks a field of the picker (0 hours, 1 minutes, 2 seconds) and types the digits, the first one
// more than a second after anything typed before. The other fields keep their values.
void typeInField(ZQTimePicker *picker, int field, const QString &digits, ulong &clockMs)
{
    QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier, picker->fieldRect(field).center().toPoint());
    EXPECT_EQ(picker->selectIndex(), field);
    clockMs += 5000;
    for (const QChar digit : digits)
        key(picker, Qt::Key_0 + digit.digitValue(), clockMs);
}

void typeSeconds(ZQTimePicker *picker, const QString &digits, ulong &clockMs)
{
    typeInField(picker, 2, digits, clockMs);
}

struct InputSheet {
    QWidget window;
    KWVideoEditorController editor;
    InputSheet()
    {
        qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
        window.resize(900, 720);
        window.show();
    }
    // Opens the sheet on the tab and waits until the preview plays and Done can be clicked.
    bool open(const std::shared_ptr<ZQBasicMediaNode> &item, int tab)
    {
        editor.setTabViewAppearItemIndex(tab);
        editor.setMediaNode(item);
        editor.displayVideoEditorPanel(&window);
        return QTest::qWaitFor([&] { return editor.timeOfLoop() > 0 && editor.doneButton()->isEnabled(); },
                               kWaitMs);
    }
    ZQSegmentSlider *slider() const { return editor.editDurationSlider(); }
    // The sheet at a width; true once the slider has followed.
    bool resizeTo(int width)
    {
        const int before = slider()->width();
        editor.panel()->resize(width, editor.panel()->height());
        return QTest::qWaitFor([&] { return slider()->width() != before; }, kWaitMs);
    }
    double xOfTime(double seconds) const
    {
        const QRectF track = slider()->progressRect();
        return track.x() + track.width() * seconds / double(editor.renderControl()->duration());
    }
};

std::shared_ptr<KWFileNode> trimmedItem(const QString &path, unsigned start, unsigned end)
{
    auto item = KWFileNode::fileNodeWithFile(path);
    EXPECT_TRUE(item);
    item->setProfile(h264Mp4Profile());
    item->setEnableTrimming(true);
    item->setTrimStartTime(int(start));
    item->setTrimEndTime(end);
    return item;
}

// The item converted: its output's length and picture size.
void expectConvertedLength(const std::shared_ptr<KWFileNode> &item, double seconds)
{
    const ConvertedItem converted = convertAndProbe(item);
    EXPECT_NEAR(converted.probe.duration(), seconds, 0.3) << converted.output.toStdString();
    EXPECT_EQ(converted.probe.size(), QSize(160, 120));
}

TEST(KWVideoEditorInputGuiTest, ADigitTypedJustBeforeTheSheetEndsIsKept)
{
    const QString source = toneClip(QStringLiteral("input-61s.mp4"), QStringLiteral("testsrc2=size=160x120"), 61);
    enum Ending { DoneButton, EscapeKey, ApplyToAllThenDone };
    const struct {
        const char *name;
        Ending ending;
    } cases[] = {{"Done", DoneButton}, {"Escape", EscapeKey}, {"Apply to All", ApplyToAllThenDone}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto item = trimmedItem(source, 10, 50);
        InputSheet sheet;
        ASSERT_TRUE(sheet.open(item, 2));
        ZQTimePicker *start = sheet.editor.startTrimTime();
        ulong clockMs = 100000;
        if (c.ending == ApplyToAllThenDone) {
            // Return takes the typed value and leaves the sheet open.
            typeSeconds(start, QStringLiteral("7"), clockMs);
            key(start, Qt::Key_Return, clockMs);
            EXPECT_TRUE(sheet.editor.panel()->isVisible());
            EXPECT_EQ(item->trimStartTime(), 7u);
        }
        typeSeconds(start, QStringLiteral("5"), clockMs);
        ASSERT_TRUE(start->hasPendingAction());
        EXPECT_NE(item->trimStartTime(), 5u) << "the typed digit waits for its second";
        std::shared_ptr<KWBaseEditSetting> applied;
        KWNotificationCenter::defaultCenter().addObserver(&sheet, kKWNotificationApplytoAllEditSetting,
                                                          [&](const KWNotification &n) {
                                                              if (const auto *s = std::any_cast<
                                                                      std::shared_ptr<KWBaseEditSetting>>(&n.object))
                                                                  applied = (*s)->clone();
                                                          });
        switch (c.ending) {
        case DoneButton:
            QTest::mouseClick(sheet.editor.doneButton(), Qt::LeftButton);
            break;
        case EscapeKey:
            key(start, Qt::Key_Escape, clockMs);
            break;
        case ApplyToAllThenDone:
            QTest::mouseClick(sheet.editor.apply2AllButton(), Qt::LeftButton);
            ASSERT_TRUE(applied);
            EXPECT_FLOAT_EQ(applied->trimStartPercent(), item->setting()->trimStartPercent())
                << "Apply to All hands on the typed start";
            EXPECT_EQ(item->trimStartTime(), 5u);
            QTest::mouseClick(sheet.editor.doneButton(), Qt::LeftButton);
            break;
        }
        KWNotificationCenter::defaultCenter().removeObserver(&sheet);
        EXPECT_FALSE(sheet.editor.panel()->isVisible());
        EXPECT_FALSE(start->hasPendingAction()) << "nothing left to rewrite the trim later";
        EXPECT_EQ(item->trimStartTime(), 5u);
        EXPECT_EQ(item->trimEndTime(), 50u);
        // A picker's action arriving after the sheet ended changes nothing.
        start->fire2SendAction();
        EXPECT_EQ(item->trimStartTime(), 5u);
        expectConvertedLength(item, 45);
    }
}

TEST(KWVideoEditorInputGuiTest, SeekClicksKeepTheTrimAndHandlesKeepTheirTimesOnResize)
{
    const QString source = toneClip(QStringLiteral("input-61s.mp4"), QStringLiteral("testsrc2=size=160x120"), 61);
    auto item = trimmedItem(source, 1, 60);
    InputSheet sheet;
    ASSERT_TRUE(sheet.open(item, 2));
    ZQTimePicker *start = sheet.editor.startTrimTime();
    ulong clockMs = 100000;
    const int opened = sheet.editor.panel()->width();
    for (const int width : {opened, opened + 300, opened + 120}) {
        SCOPED_TRACE(width);
        if (width != opened) {
            ASSERT_TRUE(sheet.resizeTo(width));
        }
        for (const unsigned seconds : {1u, 2u, 4u, 8u, 16u, 32u}) {
            SCOPED_TRACE(seconds);
            typeSeconds(start, QString::number(seconds), clockMs);
            key(start, Qt::Key_Return, clockMs);
            ASSERT_EQ(item->trimStartTime(), seconds);
            // A click inside the segment, off the knob, only seeks.
            const ZQLimitSegment *pair = sheet.slider()->segmentsCell();
            ASSERT_NE(pair, nullptr);
            const double y = sheet.slider()->progressRect().center().y();
            double x = (pair->segmentStart() + pair->segmentEnd()) / 2;
            if (sheet.slider()->knobFrame().contains(QPointF(x, y)))
                x = pair->segmentEnd() - 5;
            QTest::mouseClick(sheet.slider(), Qt::LeftButton, Qt::NoModifier, QPointF(x, y).toPoint());
            EXPECT_EQ(item->trimStartTime(), seconds);
            EXPECT_EQ(item->trimEndTime(), 60u);
        }
    }

    // Trim 10 - 40 s, the sheet 300 points wider: the handles stand at their times, and dragging
    // the right one to 50 s leaves the start where it was. The end picker shows 00:01:00, and 40
    // typed into its seconds alone would read 00:01:40: its minutes are typed as 0 first.
    ZQTimePicker *end = sheet.editor.endTrimTime();
    ASSERT_EQ(end->integerValue(), 60);
    typeSeconds(start, QStringLiteral("10"), clockMs);
    typeInField(end, 1, QStringLiteral("0"), clockMs);
    typeSeconds(end, QStringLiteral("40"), clockMs);
    key(end, Qt::Key_Return, clockMs);
    ASSERT_EQ(item->trimStartTime(), 10u);
    ASSERT_EQ(item->trimEndTime(), 40u);
    ASSERT_TRUE(sheet.resizeTo(sheet.editor.panel()->width() + 300));
    const ZQLimitSegment *pair = sheet.slider()->segmentsCell();
    EXPECT_NEAR(pair->segmentStart(), sheet.xOfTime(10), 0.5);
    EXPECT_NEAR(pair->segmentEnd(), sheet.xOfTime(40), 0.5);
    // A seek to 12 s keeps the knob away from the handle; a dragged handle's inner edge follows
    // the pointer.
    QTest::mouseClick(sheet.slider(), Qt::LeftButton, Qt::NoModifier,
                      QPointF(sheet.xOfTime(12), sheet.slider()->progressRect().center().y()).toPoint());
    EXPECT_EQ(item->trimStartTime(), 10u);
    const QPointF grab = pair->rightOne().frame().center();
    const QPointF drop(sheet.xOfTime(50), grab.y());
    mouse(sheet.slider(), QEvent::MouseButtonPress, grab);
    mouse(sheet.slider(), QEvent::MouseMove, drop);
    mouse(sheet.slider(), QEvent::MouseButtonRelease, drop);
    EXPECT_EQ(item->trimStartTime(), 10u);
    EXPECT_NEAR(double(item->trimEndTime()), 50, 1);
    const unsigned dragged = item->trimEndTime();
    QTest::mouseClick(sheet.editor.doneButton(), Qt::LeftButton);
    EXPECT_EQ(item->trimStartTime(), 10u);
    EXPECT_EQ(item->trimEndTime(), dragged);
    expectConvertedLength(item, double(dragged) - 10);
}

TEST(KWVideoEditorInputGuiTest, UnevenBlackBarsAreCroppedWhereTheyAre)
{
    // 640 x 480 with a bar of 100 rows above the picture and 20 below.
    const QString source = toneClip(QStringLiteral("input-bars-100-20.mp4"),
                                QStringLiteral("color=c=0xC08040:size=640x360,pad=640:480:0:100"), 3);
    auto item = KWFileNode::fileNodeWithFile(source);
    ASSERT_TRUE(item);
    item->setProfile(h264Mp4Profile());
    InputSheet sheet;
    ASSERT_TRUE(sheet.open(item, 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.editor.originalView()->currentVideoFrame().isNull(); }, kWaitMs));
    auto *enable = qobject_cast<QCheckBox *>(sheet.editor.controlNamed(QStringLiteral("enableCrop")));
    auto *preset = qobject_cast<QComboBox *>(sheet.editor.controlNamed(QStringLiteral("cropPreset")));
    ASSERT_TRUE(enable && preset);
    QTest::mouseClick(enable, Qt::LeftButton, Qt::NoModifier, QPoint(8, enable->height() / 2));
    ASSERT_TRUE(item->isEnableCrop());
    preset->setFocus();
    while (preset->currentIndex() > 0)
        QTest::keyClick(preset, Qt::Key_Up);
    QTest::keyClick(preset, Qt::Key_Down);
    ASSERT_EQ(preset->currentIndex(), 1) << "the black-border preset";
    QTest::qWait(300);
    saveScreenshot(sheet.editor.panel(), QStringLiteral("editor-crop-letterboxed"));
    QTest::mouseClick(sheet.editor.doneButton(), Qt::LeftButton);

    // The crop keeps the picture's rows: from 20 above the bottom, 360 high (origin at the bottom);
    // centred it would start 60 above the bottom. The preview's scaled frame blurs the edge rows.
    const KWFloatRect crop = item->cropRect();
    EXPECT_NEAR(crop.x, 0, 2);
    EXPECT_NEAR(crop.y, 20, 4);
    EXPECT_NEAR(crop.width, 640, 2);
    EXPECT_NEAR(crop.height, 360, 6);

    const ConvertedItem converted = convertAndProbe(item);
    const QString &output = converted.output;
    // The crop is rounded inwards, to even pixels by the sheet and to multiples of 4 by the
    // builder: it loses a few of the picture's rows rather than keeping a bar row.
    EXPECT_NEAR(converted.probe.size().width(), 640, 2);
    EXPECT_LE(converted.probe.size().height(), 360);
    EXPECT_GE(converted.probe.size().height(), 348);
    const QByteArray png = runCapture(QStringLiteral("ffmpeg"),
                                      {"-nostdin", "-loglevel", "error", "-i", output, "-frames:v", "1", "-f",
                                       "image2pipe", "-vcodec", "png", "-"});
    const QImage frame = QImage::fromData(png, "PNG");
    ASSERT_FALSE(frame.isNull());
    for (const int row : {4, frame.height() - 5})
        EXPECT_GT(qRed(frame.pixel(frame.width() / 2, row)), 150) << "row " << row << " shows picture, not bar";
}

// Return in any field of the sheet takes the typed value and leaves the sheet open, as it does in
// a time field; Done then writes it.
TEST(KWVideoEditorInputGuiTest, ReturnInACropOrWatermarkFieldKeepsTheSheetOpen)
{
    const QString source = toneClip(QStringLiteral("input-640x480.mp4"), QStringLiteral("testsrc2=size=640x480"), 3);
    const struct {
        const char *field;
        int tab;
        const char *typed;
    } cases[] = {{"cropWidth", 3, "320"}, {"cropHeight", 3, "200"}, {"watermarkWidth", 4, "200"},
                 {"watermarkTextInput", 4, "Velmora"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        auto item = KWFileNode::fileNodeWithFile(source);
        ASSERT_TRUE(item);
        item->setEnableCrop(true);
        item->setEnableWatermark(true);
        item->setTypeOfWatermark(1);
        InputSheet sheet;
        ASSERT_TRUE(sheet.open(item, c.tab));
        QWidget *field = sheet.editor.controlNamed(QString::fromLatin1(c.field));
        ASSERT_TRUE(field);
        ASSERT_TRUE(field->isEnabled());
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(sheet.editor.panel()->isVisible()) << "Return closed the sheet";
        const QString name = QString::fromLatin1(c.field);
        if (name == QStringLiteral("cropWidth")) {
            EXPECT_FLOAT_EQ(sheet.editor.videoCropWidth(), 320);
        } else if (name == QStringLiteral("cropHeight")) {
            EXPECT_FLOAT_EQ(sheet.editor.videoCropHeight(), 200);
        } else if (name == QStringLiteral("watermarkWidth")) {
            EXPECT_NEAR(sheet.editor.watermarkWidth(), 200, 1);
        } else {
            EXPECT_EQ(item->textOfWatermark(), QStringLiteral("Velmora"));
        }
        QTest::mouseClick(sheet.editor.doneButton(), Qt::LeftButton);
        EXPECT_FALSE(sheet.editor.panel()->isVisible());
        if (name == QStringLiteral("cropWidth")) {
            EXPECT_NEAR(item->cropRect().width, 320, 1);
        } else if (name == QStringLiteral("watermarkWidth")) {
            EXPECT_NEAR(item->watermarkRect().width, 200, 1);
        }
    }
}

TEST(KWVideoEditorInputGuiTest, APausedSheetOpenedAgainOffersPause)
{
    const QString source = toneClip(QStringLiteral("input-61s.mp4"), QStringLiteral("testsrc2=size=160x120"), 61);
    auto item = KWFileNode::fileNodeWithFile(source);
    ASSERT_TRUE(item);
    InputSheet sheet;
    ASSERT_TRUE(sheet.open(item, 0));
    auto *play = qobject_cast<QPushButton *>(sheet.editor.controlNamed(QStringLiteral("playButton")));
    ASSERT_TRUE(play);
    EXPECT_EQ(play->text(), QStringLiteral("Pause"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.editor.editPlayTime()->text() != QStringLiteral("00:00:00"); },
                                kWaitMs));
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return play->text() == QStringLiteral("Play"); }, kWaitMs));
    QTest::mouseClick(sheet.editor.doneButton(), Qt::LeftButton);
    // Reopened, the sheet shows this opening's preview from its first moment: it will play from
    // the start, and the last opening's label and clock are gone.
    sheet.editor.setMediaNode(item);
    sheet.editor.displayVideoEditorPanel(&sheet.window);
    EXPECT_EQ(play->text(), QStringLiteral("Pause"));
    EXPECT_EQ(sheet.editor.editPlayTime()->text(), QStringLiteral("00:00:00"));
    saveScreenshot(sheet.editor.panel(), QStringLiteral("editor-reopened-at-once"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.editor.timeOfLoop() > 0; }, kWaitMs));
    EXPECT_EQ(play->text(), QStringLiteral("Pause")) << "the new preview plays";
    QTest::mouseClick(sheet.editor.doneButton(), Qt::LeftButton);
}

} // namespace
