// The video editor sheet without a player: opening scales, tabs by item kind, the values the
// controls show and write, trimming, black borders, Done and Apply to All.

#include "VideoEditor/KWVideoEditorController.h"

#include "../CustomerTable/RowTestSupport.h"
#include "CustomerTable/KWRootCell.h"

#include "Utilities/AreaSelect/KWAreaSelectView.h"
#include "Utilities/KWLanguageDisplayName.h"
#include "Utilities/AreaSelect/KWWatermarkView.h"
#include "VideoEditor/ZQEditMovieView.h"
#include "VideoEditor/ZQSegmentSlider.h"
#include "VideoEditor/ZQTimePicker.h"
#include "mainwindow/KWAnimation.h"
#include "mainwindow/ZQNotificationNames.h"
#include "model/KWDVDNode.h"
#include "model/KWDVDTitle.h"
#include "model/KWDVDTrack.h"
#include "model/KWFileGroupNode.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWProcessRunner.h"
#include "platform/KWUserDefaults.h"
#include "support/GuiTestSupport.h"
#include "support/MediaItemSupport.h"
#include "support/TestSupport.h"
#include "tableView/ZQMediaTableView.h"

#include <QtCore/QFileInfo>
#include <QtGui/QPainter>
#include <QtGui/QTextDocument>
#include <QtGui/QFontMetricsF>
#include <QtWidgets/QLineEdit>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTabWidget>

#include <gtest/gtest.h>

using namespace velmora::test;

namespace {

std::shared_ptr<KWFileNode> fileItem(int width, int height, float seconds = 30)
{
    return makeFileItem(QStringLiteral("/none/clip.mp4"), QStringLiteral("clip"),
                        {videoTrack(width, height, seconds, 25)}, {audioTrack()});
}

std::shared_ptr<KWDVDNode> dvdItem()
{
    auto title = KWDVDTitle::title();
    title->setIndex(0);
    title->setLength(20);
    auto video = std::make_shared<KWDVDTVideo>();
    video->setIndex(1);
    video->setVideoResolution(QSizeF(720, 576));
    title->videoTracks().append(video);
    auto node = std::make_shared<KWDVDNode>();
    title->setParent(node);
    node->children().append(title);
    return node;
}

// Records the notifications the sheet posts.
struct Posted {
    QStringList names;
    std::shared_ptr<KWBaseEditSetting> applied;
    Posted()
    {
        auto &center = KWNotificationCenter::defaultCenter();
        center.addObserver(this, kZQMediaTableViewRefreshAllCells,
                           [this](const KWNotification &) { names << kZQMediaTableViewRefreshAllCells; });
        center.addObserver(this, kKWNotificationApplytoAllEditSetting, [this](const KWNotification &n) {
            names << kKWNotificationApplytoAllEditSetting;
            if (const auto *setting = std::any_cast<std::shared_ptr<KWBaseEditSetting>>(&n.object))
                applied = *setting;
        });
    }
    ~Posted() { KWNotificationCenter::defaultCenter().removeObserver(this); }
};

// A sheet over a window, opened on an item with the delayed player start held back.
struct Sheet {
    QWidget window;
    KWVideoEditorController editor;
    Sheet() { window.resize(900, 700); window.show(); }
    void open(const std::shared_ptr<ZQBasicMediaNode> &item, int tab = 0)
    {
        editor.setTabViewAppearItemIndex(tab);
        editor.setMediaNode(item);
        editor.displayVideoEditorPanel(&window);
        editor.startPlayTimer().stop();
        editor.autoEnableTimer().stop();
    }
    template <class W>
    W *control(const char *name)
    {
        auto *widget = qobject_cast<W *>(editor.controlNamed(QString::fromLatin1(name)));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
};

using velmora::test::saveScreenshot;

// A 640 x 480 item with a free crop switched on, its sheet opened on the crop tab.
std::shared_ptr<KWFileNode> openCropTab(Sheet &sheet)
{
    auto item = fileItem(640, 480);
    item->setEnableCrop(true);
    item->setIndexOfCropAspect(0);
    sheet.open(item, 3);
    return item;
}

TEST(KWVideoEditorControllerGuiTest, OpeningScaleAndPreviewSizeFollowThePicture)
{
    struct {
        int width, height;
        float scale;
        QSizeF preview;
        QRect selectorFrame;
    } cases[] = {
        {640, 480, 1.6f, {400, 300}, {0, 0, 400, 300}},
        {320, 240, 1.0f, {320, 240}, {0, 0, 400, 300}},
        {1280, 720, 3.2f, {400, 225}, {0, 38, 400, 225}},
        {480, 640, 640.0f / 300, {225, 300}, {87, 0, 225, 300}},
        {200, 100, 1.0f, {200, 100}, {0, 50, 400, 200}},
    };
    Sheet sheet;
    for (const auto &c : cases) {
        sheet.editor.setMediaNode(fileItem(c.width, c.height));
        EXPECT_FLOAT_EQ(sheet.editor.videoScale(), c.scale) << c.width;
        EXPECT_NEAR(sheet.editor.videoSize().width(), c.preview.width(), 1e-3) << c.width;
        EXPECT_NEAR(sheet.editor.videoSize().height(), c.preview.height(), 1e-3) << c.width;
        EXPECT_EQ(sheet.editor.selectionView()->geometry(), c.selectorFrame) << c.width;
        EXPECT_EQ(sheet.editor.watermark()->geometry(), c.selectorFrame) << c.width;
    }
}

// A subtitle file loaded in the editor is switched on: the subtitle switch turns on with it, and
// Done chooses the file.
TEST(KWVideoEditorControllerGuiTest, ALoadedSubtitleFileIsSwitchedOn)
{
    Sheet sheet;
    const auto item = fileItem(640, 480);
    const QString cues = writeFile(makeTempDir() + QStringLiteral("/cues.srt"), "1\n00:00:01,000 --> 00:00:02,000\nHi\n");
    sheet.open(item, 1);
    ASSERT_EQ(sheet.editor.editorTabView()->currentWidget()->objectName(), kKWEditorTabSubtitle);
    auto *enable = sheet.control<QCheckBox>("enableSubtitle");
    auto *external = sheet.control<QRadioButton>("externalSubtitleMode");
    auto *load = sheet.control<QPushButton>("loadSubtitleButton");
    ASSERT_TRUE(enable && external && load);
    EXPECT_FALSE(enable->isChecked());
    QTest::mouseClick(external, Qt::LeftButton, Qt::NoModifier, QPoint(8, external->height() / 2));
    ASSERT_TRUE(load->isEnabled());
    QTest::mouseClick(load, Qt::LeftButton);
    QFileDialog *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        dialog = sheet.editor.panel()->findChild<QFileDialog *>();
        return dialog && dialog->isVisible();
    }, 30000));
    dialog->setDirectory(QFileInfo(cues).absolutePath());
    dialog->selectFile(cues);
    QMetaObject::invokeMethod(dialog, "accept");   // the dialog's own Open button
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->extraSubtitlePath() == cues; }, 30000));
    EXPECT_TRUE(enable->isChecked());
    EXPECT_TRUE(item->isEnableSubtitleEdit());
    sheet.editor.onEditorDone();
    EXPECT_EQ(item->indexOfSubtitleType(), 1);
}

TEST(KWVideoEditorControllerGuiTest, TabsFollowTheKindOfItem)
{
    Sheet sheet;
    const QStringList all{kKWEditorTabGeneral, kKWEditorTabSubtitle, kKWEditorTabTrimming,
                          kKWEditorTabCrop, kKWEditorTabWatermark, kKWEditorTabEffect};
    EXPECT_EQ(sheet.editor.tabIdentifiers(), all);
    sheet.open(dvdItem(), 3);
    EXPECT_EQ(sheet.editor.tabIdentifiers(), all.mid(0, 4));
    EXPECT_EQ(sheet.editor.editorTabView()->currentWidget()->objectName(), kKWEditorTabCrop);
    // A DVD item's setting has no watermark font or colour: the overlay takes the defaults.
    EXPECT_EQ(sheet.editor.watermark()->textColor(), KWNodeSetting::defaultWatermarkColor());
    EXPECT_EQ(sheet.editor.watermark()->textFont().family(), KWNodeSetting::defaultWatermarkFont().family());
    saveScreenshot(sheet.editor.panel(), QStringLiteral("editor-dvd-tabs"));
    // A DVD item's external subtitle asks for its language in a small sheet over the editor.
    sheet.editor.openPanelForChooseSRTFileDidEnd(writeFile(makeTempDir() + QStringLiteral("/cues.srt"), "1\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.editor.languageChoosePanel()->isVisible(); }, 30000));
    saveScreenshot(sheet.editor.languageChoosePanel(), QStringLiteral("editor-subtitle-language"));
    sheet.editor.doneForceLanguageChoose();
    EXPECT_FALSE(sheet.editor.languageChoosePanel()->isVisible());
    sheet.editor.onEditorDone();

    // A file item gets the watermark tab back at the end, with its light; the effect tab stays away.
    sheet.open(fileItem(640, 480), 2);
    EXPECT_EQ(sheet.editor.tabIdentifiers(), all.mid(0, 5));
    EXPECT_FALSE(sheet.editor.editorTabView()->tabIcon(4).isNull());
    EXPECT_EQ(sheet.editor.editorTabView()->currentWidget()->objectName(), kKWEditorTabTrimming);
    auto *enableWatermark = sheet.control<QCheckBox>("enableWatermark");
    EXPECT_TRUE(enableWatermark->isEnabled());
    sheet.editor.onEditorDone();
    EXPECT_EQ(sheet.editor.tabViewItemIndex(), 0);

    // A file group keeps the tab, but cannot switch the watermark on.
    auto group = std::make_shared<KWFileGroupNode>();
    group->setVideoTracks({videoTrack(640, 480, 10, 25)});
    sheet.open(group);
    EXPECT_EQ(sheet.editor.tabIdentifiers(), all.mid(0, 5));
    EXPECT_FALSE(enableWatermark->isEnabled());
    sheet.editor.onEditorDone();
}

TEST(KWVideoEditorControllerGuiTest, CropNumbersThroughTheFields)
{
    Sheet sheet;
    const auto item = openCropTab(sheet);
    ASSERT_FLOAT_EQ(sheet.editor.videoScale(), 1.6f);
    KWAreaSelectView *selector = sheet.editor.selectionView();
    EXPECT_TRUE(selector->isVisible()) << "the crop tab with crop on shows the selector";

    // Moves of the selector refresh the fields (the delegate announces them).
    selector->setSelectionArea(QRectF(10.2, 20, 101, 50));
    sheet.editor.onAreaSelectDidChanged(selector);
    auto *left = sheet.control<QDoubleSpinBox>("cropLeft");
    auto *top = sheet.control<QDoubleSpinBox>("cropTop");
    auto *width = sheet.control<QDoubleSpinBox>("cropWidth");
    auto *height = sheet.control<QDoubleSpinBox>("cropHeight");
    EXPECT_EQ(left->value(), 16);
    EXPECT_EQ(width->value(), 162);
    EXPECT_EQ(height->value(), 80);
    EXPECT_EQ(top->value(), 368);   // (300 - 70) x 1.6
    EXPECT_EQ(width->maximum(), 624);
    EXPECT_EQ(top->maximum(), 450);   // a lower top shortens the area, down to the smallest height (30)
    EXPECT_EQ(sheet.editor.videoMaxCropHeight(), 112);   // from the top edge down to the bottom

    // An area touching the top may grow over the whole height and 0.1 more.
    selector->setSelectionArea(QRectF(0, 250, 100, 50));
    EXPECT_EQ(sheet.editor.videoMaxCropHeight(), KWEvenRound((300 + 0.1f) * 1.6f));

    // Height keeps the top edge, width keeps the left edge; the preview follows.
    selector->setSelectionArea(QRectF(50, 100, 100, 100));
    sheet.editor.onAreaSelectDidChanged(selector);
    height->setValue(320);
    EXPECT_EQ(selector->selectionArea(), QRectF(50, 0, 100, 200));
    width->setValue(480);
    EXPECT_EQ(selector->selectionArea(), QRectF(50, 0, 300, 200));
    left->setValue(0);
    top->setValue(0);
    EXPECT_EQ(selector->selectionArea(), QRectF(0, 100, 300, 200));

    // Done writes (left, bottom, width, height) in pixels.
    Posted posted;
    sheet.editor.onEditorDone();
    const KWFloatRect crop = item->cropRect();
    EXPECT_NEAR(crop.x, 0, 1e-3);
    EXPECT_NEAR(crop.y, 160, 1e-3);
    EXPECT_NEAR(crop.width, 480, 1e-3);
    EXPECT_NEAR(crop.height, 320, 1e-3);
    EXPECT_EQ(posted.names, QStringList{kZQMediaTableViewRefreshAllCells});
}

// Typed into the fields of a whole-picture crop of a 1280 x 720 clip, the position first: Left
// 160 and Top 90 narrow and shorten the area to the picture's edge, then Width 960 and Height
// 540 make it the 960 x 540 picture in the middle.
TEST(KWVideoEditorControllerGuiTest, APositionTypedBeforeTheSizeShrinksTheArea)
{
    Sheet sheet;
    auto item = fileItem(1280, 720);
    item->setEnableCrop(true);
    item->setIndexOfCropAspect(0);
    sheet.open(item, 3);
    const auto type = [](QDoubleSpinBox *box, const QString &digits) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, digits);
        QTest::keyClick(box, Qt::Key_Return);
    };
    auto *left = sheet.control<QDoubleSpinBox>("cropLeft");
    auto *top = sheet.control<QDoubleSpinBox>("cropTop");
    auto *width = sheet.control<QDoubleSpinBox>("cropWidth");
    auto *height = sheet.control<QDoubleSpinBox>("cropHeight");
    ASSERT_EQ(width->value(), 1280);
    ASSERT_EQ(height->value(), 720);

    type(left, QStringLiteral("160"));
    type(top, QStringLiteral("90"));
    EXPECT_EQ(left->value(), 160);
    EXPECT_EQ(top->value(), 90);
    EXPECT_EQ(width->value(), 1120) << "narrowed to the right edge";
    EXPECT_EQ(height->value(), 630) << "shortened to the bottom edge";
    type(width, QStringLiteral("960"));
    type(height, QStringLiteral("540"));
    EXPECT_EQ(left->value(), 160);
    EXPECT_EQ(top->value(), 90);
    EXPECT_EQ(width->value(), 960);
    EXPECT_EQ(height->value(), 540);

    sheet.editor.onEditorDone();
    const KWFloatRect crop = item->cropRect();
    EXPECT_NEAR(crop.x, 160, 1e-3);
    EXPECT_NEAR(crop.y, 90, 1e-3);   // from the bottom
    EXPECT_NEAR(crop.width, 960, 1e-3);
    EXPECT_NEAR(crop.height, 540, 1e-3);
}

TEST(KWVideoEditorControllerGuiTest, VolumeSubtitlePositionAndLanguages)
{
    KWUserDefaults::standardUserDefaults().setObject(kKWAppleLanguagesKey, QStringList{QStringLiteral("de")});
    Sheet sheet;
    auto item = fileItem(640, 480);
    item->setSubtitlePos(90);
    sheet.open(item, 1);

    auto *volume = sheet.control<QSlider>("volumeSlider");
    EXPECT_EQ(volume->value(), 100);
    // General settings off: the volume and the turns rest until they are on again.
    sheet.editor.editorTabView()->setCurrentIndex(0);
    auto *general = sheet.control<QCheckBox>("enableGeneral");
    const QList<QWidget *> generalControls{volume, sheet.control<QPushButton>("rotateButton"),
                                           sheet.control<QPushButton>("mirrorButton")};
    for (const bool on : {false, true}) {
        QTest::mouseClick(general, Qt::LeftButton, Qt::NoModifier, QPoint(8, general->height() / 2));
        EXPECT_EQ(item->isEnableGeneral(), on);
        for (QWidget *control : generalControls)
            EXPECT_EQ(control->isEnabled(), on) << control->objectName().toStdString();
    }
    sheet.editor.editorTabView()->setCurrentIndex(1);
    volume->setValue(60);
    EXPECT_EQ(item->generalVolume(), 60u);
    EXPECT_FLOAT_EQ(sheet.editor.renderControl()->playerVolume(), 30);
    volume->setValue(100);
    EXPECT_FLOAT_EQ(sheet.editor.renderControl()->playerVolume(), 50);
    sheet.editor.setEditVideoVolume(37.9f);
    EXPECT_EQ(item->generalVolume(), 37u);

    auto *position = sheet.control<QComboBox>("subtitlePosition");
    EXPECT_EQ(position->currentText(), QStringLiteral("Bottom")) << "90 reads as the bottom";
    EXPECT_FALSE(position->isVisible()) << "a file item's conversion does not place the subtitle";
    item->setSubtitlePos(67);
    sheet.editor.setSubtitlePosition(QStringLiteral("Bottom"));
    EXPECT_EQ(item->subtitlePos(), 100u);
    sheet.editor.setSubtitlePosition(QStringLiteral("Middle"));
    EXPECT_EQ(item->subtitlePos(), 100u) << "an unknown text changes nothing";

    const QList<QVariantMap> languages = KWVideoEditorController::extSubtitleLanguageDics();
    QStringList codes, names;
    for (const QVariantMap &language : languages) {
        codes << language.value(QStringLiteral("languageCode")).toString();
        names << language.value(QStringLiteral("languageName")).toString();
    }
    EXPECT_EQ(codes, (QStringList{"zh-Hans", "en", "fr", "de", "it", "pt", "es"}));
    EXPECT_EQ(names.at(1), QStringLiteral("Englisch"));
    EXPECT_EQ(names.at(2), QStringLiteral("Französisch"));
    EXPECT_EQ(names.at(3), QStringLiteral("Deutsch"));
    EXPECT_EQ(sheet.editor.curLanguageDic().value(QStringLiteral("languageName")).toString(),
              QStringLiteral("Englisch"));
    // A UI language that names no language (the C locale) shows English names.
    EXPECT_EQ(KWLanguageDisplayName(QStringLiteral("fr"), QStringLiteral("C")), QStringLiteral("French"));
    sheet.editor.onEditorDone();
    KWUserDefaults::standardUserDefaults().removeObjectForKey(kKWAppleLanguagesKey);
}

TEST(KWVideoEditorControllerGuiTest, ATwelveSecondItemShowsWhyItCannotBeTrimmed)
{
    Sheet sheet;
    auto item = fileItem(640, 480, 12);
    sheet.open(item, 2);
    auto *enable = sheet.control<QCheckBox>("enableTrimming");
    auto *reason = sheet.control<QLabel>("trimmingUnavailable");
    EXPECT_FALSE(enable->isEnabled());
    EXPECT_TRUE(reason->isVisible());
    EXPECT_FALSE(reason->text().isEmpty());
    EXPECT_FALSE(sheet.editor.startTrimTime()->isEnabled());
    EXPECT_FALSE(sheet.editor.endTrimTime()->isEnabled());
    EXPECT_FALSE(sheet.editor.editDurationSlider()->editable());
    QTest::mouseClick(enable, Qt::LeftButton, Qt::NoModifier, QPoint(8, enable->height() / 2));
    EXPECT_FALSE(item->isEnableTrimming());
    saveScreenshot(sheet.editor.panel(), QStringLiteral("editor-short-clip-trimming"));
    sheet.editor.onEditorDone();

    // A longer item has the controls and no such line.
    sheet.open(fileItem(640, 480, 40), 2);
    EXPECT_TRUE(enable->isEnabled());
    EXPECT_FALSE(reason->isVisible());
    sheet.editor.onEditorDone();
}

TEST(KWVideoEditorControllerGuiTest, TrimmingOfAFortySecondItemByMouseAndKeys)
{
    Sheet sheet;
    auto item = fileItem(640, 480, 40);
    sheet.open(item, 2);
    ASSERT_EQ(sheet.editor.limitation(), 20);
    auto *enable = sheet.control<QCheckBox>("enableTrimming");
    QTest::mouseClick(enable, Qt::LeftButton, Qt::NoModifier, QPoint(8, enable->height() / 2));
    ASSERT_TRUE(item->isEnableTrimming());
    ZQTimePicker *start = sheet.editor.startTrimTime();
    ZQTimePicker *end = sheet.editor.endTrimTime();
    EXPECT_TRUE(start->isEnabled());
    EXPECT_EQ(start->integerValue(), 0);
    EXPECT_EQ(end->integerValue(), 40);
    EXPECT_EQ(start->maxTimeValue(), 20);
    EXPECT_EQ(end->minTimeValue(), 20);

    // A drag of the left handle to a quarter of the track: the section and both pickers follow;
    // the next tick is skipped.
    ZQSegmentSlider *slider = sheet.editor.editDurationSlider();
    const QRectF track = slider->progressRect();
    const QPointF grab = slider->segmentsCell()->leftOne().frame().center();
    const QPointF drop(track.x() + track.width() / 4, grab.y());
    for (const auto &[type, at] : {std::pair{QEvent::MouseButtonPress, grab}, std::pair{QEvent::MouseMove, drop},
                                   std::pair{QEvent::MouseButtonRelease, drop}}) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, slider->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(slider, &event);
    }
    EXPECT_EQ(item->trimStartTime(), 10u);
    EXPECT_EQ(start->integerValue(), 10);
    EXPECT_EQ(end->minTimeValue(), 30);
    EXPECT_EQ(sheet.editor.gernalTimeTrimDuration()->text(), QStringLiteral("00:00:30"));
    sheet.editor.editPlayTime()->setText(QStringLiteral("kept"));
    sheet.editor.update_UI_timer_callback();
    EXPECT_EQ(sheet.editor.editPlayTime()->text(), QStringLiteral("kept")) << "the tick after a drag is skipped";
    sheet.editor.update_UI_timer_callback();
    EXPECT_EQ(sheet.editor.editPlayTime()->text(), QStringLiteral("00:00:00"));

    // Typed into the start's seconds: two quick digits send at once, Return sends one digit.
    QTest::mouseClick(start, Qt::LeftButton, Qt::NoModifier, start->fieldRect(2).center().toPoint());
    for (const auto &[key, ms] : {std::pair{Qt::Key_1, 10000ul}, std::pair{Qt::Key_5, 10100ul}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(key)));
        press.setTimestamp(ms);
        QApplication::sendEvent(start, &press);
    }
    EXPECT_EQ(item->trimStartTime(), 15u);
    EXPECT_EQ(end->minTimeValue(), 35);
    QKeyEvent digit(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, QStringLiteral("3"));
    digit.setTimestamp(20000);
    QApplication::sendEvent(start, &digit);
    EXPECT_EQ(item->trimStartTime(), 15u) << "a single digit waits";
    QTest::keyClick(start, Qt::Key_Return);
    EXPECT_EQ(item->trimStartTime(), 3u);
    EXPECT_TRUE(sheet.editor.panel()->isVisible()) << "Return stays in the field";
    EXPECT_EQ(sheet.editor.gernalTimeTrimDuration()->text(), QStringLiteral("00:00:37"));

    // The reset leaves the volume and the switch alone.
    item->setGeneralVolume(40);
    QTest::mouseClick(sheet.control<QPushButton>("resetTrimming"), Qt::LeftButton);
    EXPECT_EQ(item->trimStartTime(), 0u);
    EXPECT_EQ(item->trimEndTime(), 40u);
    EXPECT_EQ(item->generalVolume(), 40u);
    EXPECT_TRUE(item->isEnableTrimming());
    EXPECT_TRUE(enable->isChecked());
    sheet.editor.onEditorDone();
}

// A 5 - 25 s trim typed into the pickers of a clip whose track lasts 30.5 s: the task list's row
// shows the seconds the pickers show, not a second less at each end.
TEST(KWVideoEditorControllerGuiTest, TheRowShowsTheTrimTheEditorShows)
{
    Sheet sheet;
    auto item = fileItem(640, 480, 30.5f);
    sheet.open(item, 2);
    auto *enable = sheet.control<QCheckBox>("enableTrimming");
    QTest::mouseClick(enable, Qt::LeftButton, Qt::NoModifier, QPoint(8, enable->height() / 2));
    ASSERT_TRUE(item->isEnableTrimming());
    const auto typeSeconds = [](ZQTimePicker *picker, Qt::Key tens, Qt::Key units, unsigned long ms) {
        QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier, picker->fieldRect(2).center().toPoint());
        for (const auto &[key, at] : {std::pair{tens, ms}, std::pair{units, ms + 100}}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(key)));
            press.setTimestamp(at);
            QApplication::sendEvent(picker, &press);
        }
    };
    typeSeconds(sheet.editor.endTrimTime(), Qt::Key_2, Qt::Key_5, 10000);
    typeSeconds(sheet.editor.startTrimTime(), Qt::Key_0, Qt::Key_5, 20000);
    EXPECT_EQ(sheet.editor.startTrimTime()->stringValue(), QStringLiteral("0:0:5"));
    EXPECT_EQ(sheet.editor.endTrimTime()->stringValue(), QStringLiteral("0:0:25"));
    sheet.editor.onEditorDone();

    BoundRow row(item, kKWRowClassRoot);
    auto *cell = row.as<KWRootCell>();
    ASSERT_NE(cell, nullptr);
    QTextDocument shown;
    shown.setHtml(cell->trimRangeLabel()->text());
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("00:00:05 - 00:00:25"));
}

TEST(KWVideoEditorControllerGuiTest, TenSecondRuleAndEscape)
{
    KWSetAnimationTimeScale(0);
    Sheet sheet;
    auto item = fileItem(640, 480);
    sheet.editor.setMediaNode(item);
    sheet.editor.displayVideoEditorPanel(&sheet.window);
    sheet.editor.startPlayTimer().stop();   // no player at all
    EXPECT_FALSE(sheet.editor.doneButton()->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.editor.doneButton()->isEnabled(); }, 30000));
    EXPECT_TRUE(sheet.editor.apply2AllButton()->isEnabled());
    KWSetAnimationTimeScale(1);

    // Escape runs Done: the sheet closes and the rows are refreshed once.
    Posted posted;
    QTest::keyClick(sheet.editor.panel(), Qt::Key_Escape);
    EXPECT_FALSE(sheet.editor.panel()->isVisible());
    EXPECT_EQ(posted.names, QStringList{kZQMediaTableViewRefreshAllCells});
}

TEST(KWVideoEditorControllerGuiTest, DoneAndApplyToAllWriteTheSheetsValues)
{
    Sheet sheet;
    auto item = fileItem(640, 480);
    auto subtitle = std::make_shared<KWTSubtitle>();
    subtitle->setCodecID(QStringLiteral("S_TEXT/UTF8"));
    item->setSubtitleTracks({subtitle});
    item->setEnableSubtitleEdit(true);
    item->setting()->setSubtitleIndex(0);
    sheet.open(item);
    sheet.control<QPushButton>("rotateButton")->click();
    sheet.control<QPushButton>("mirrorButton")->click();
    sheet.editor.effectStrip()->setIndexOfSelectedEffect(4);
    sheet.control<QComboBox>("cropPreset")->setCurrentIndex(5);
    sheet.editor.watermark()->setSelectionArea(QRectF(10, 20, 50, 25));

    Posted posted;
    sheet.editor.onApplytoAll();
    EXPECT_TRUE(sheet.editor.panel()->isVisible());
    EXPECT_EQ(posted.names, QStringList{kKWNotificationApplytoAllEditSetting});
    EXPECT_EQ(posted.applied, item->editSetting());
    EXPECT_EQ(item->rotationAngle(), 90u);
    EXPECT_TRUE(item->isMirror());
    EXPECT_EQ(item->indexOfEffect(), 4u);
    EXPECT_EQ(item->indexOfCropAspect(), 5u);
    // The turned picture (480 x 640) lies in 225 x 300 points: the area is kept as a fraction of
    // it, read back in pixels of the 640 x 480 track.
    EXPECT_EQ(sheet.editor.watermark()->size(), QSize(225, 300));
    const KWFloatRect watermark = item->watermarkRect();
    EXPECT_NEAR(watermark.x, 10.0 / 225 * 640, 1e-3);
    EXPECT_NEAR(watermark.y, 20.0 / 300 * 480, 1e-3);
    EXPECT_NEAR(watermark.width, 50.0 / 225 * 640, 1e-3);
    EXPECT_NEAR(watermark.height, 25.0 / 300 * 480, 1e-3);
    EXPECT_EQ(item->setting()->subtitleIndex(), 0);

    // Subtitles switched off in the sheet: Done clears the choice, so nothing is burnt in.
    sheet.control<QCheckBox>("enableSubtitle")->setChecked(false);
    sheet.editor.onEditorDone();
    EXPECT_EQ(item->setting()->subtitleIndex(), -1);
    EXPECT_EQ(posted.names.count(kZQMediaTableViewRefreshAllCells), 1);
    EXPECT_EQ(sheet.editor.effectView()->rotationDegress(), 360) << "the preview is reset";
}

// The watermark overlay lies over the cropped picture as the effect view shows it, and a text
// typed into the sheet gets a box inside that picture with the text's own shape.
TEST(KWVideoEditorControllerGuiTest, TheWatermarkLiesInTheCroppedPicture)
{
    Sheet sheet;
    auto item = fileItem(854, 480);
    item->setEnableCrop(true);
    item->setIndexOfCropAspect(0);
    item->setCropRect({127, 0, 600, 480});   // 600 of the 854 columns
    item->setEnableWatermark(true);
    sheet.open(item, int(sheet.editor.tabIdentifiers().indexOf(kKWEditorTabWatermark)));
    ZQEditMovieView *view = sheet.editor.effectView();
    KWWatermarkView *overlay = sheet.editor.watermark();
    // (The crop comes through the selector's points: a pixel of rounding.)
    const auto near = [](const QRect &a, const QRect &b) {
        return std::abs(a.x() - b.x()) <= 1 && std::abs(a.y() - b.y()) <= 1 && std::abs(a.width() - b.width()) <= 1
            && std::abs(a.height() - b.height()) <= 1;
    };
    const QRect cropped = KWEditorFitRect(600, 480, view->width(), view->height()).toRect();
    EXPECT_TRUE(near(overlay->geometry(), cropped));

    // A picture for the screenshot: the 854 x 480 frame as the preview receives it.
    QImage frame(400, 225, QImage::Format_RGB32);
    QPainter painter(&frame);
    QLinearGradient gradient(0, 0, 400, 0);
    gradient.setColorAt(0, QColor(40, 90, 160));
    gradient.setColorAt(1, QColor(220, 200, 90));
    painter.fillRect(frame.rect(), gradient);
    painter.end();
    view->setCurrentVideoFrame(frame);
    sheet.editor.originalView()->setCurrentVideoFrame(frame);
    sheet.editor.onAreaSelectDidChanged(sheet.editor.selectionView());

    auto *text = sheet.control<QLineEdit>("watermarkTextInput");
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("Velmora 2026"));
    QTest::keyClick(text, Qt::Key_Return);
    ASSERT_EQ(item->textOfWatermark(), QStringLiteral("Velmora 2026"));
    const QRectF area = overlay->selectionArea();
    EXPECT_TRUE(overlay->boundsArea().contains(area)) << area.x() << "," << area.y() << " " << area.width() << "x"
                                                      << area.height();
    QFont measure;
    measure.setPointSize(52);
    const QSizeF textSize = QFontMetricsF(measure).size(0, QStringLiteral("Velmora 2026"));
    EXPECT_NEAR(area.width() / area.height(), textSize.width() / textSize.height(), 0.01) << "not squeezed";
    // The numbers are pixels of the 600 x 480 crop; the text, too wide for the place it started
    // at, was moved clear of the right edge.
    EXPECT_GE(sheet.editor.watermarkOriginLeft(), 29.9f);
    EXPECT_LE(sheet.editor.watermarkOriginLeft() + sheet.editor.watermarkWidth(), 570.1f);
    EXPECT_NEAR(sheet.editor.watermarkMaxWidth() + sheet.editor.watermarkOriginLeft(), 600, 0.01);
    saveScreenshot(sheet.editor.panel(), QStringLiteral("editor-watermark-in-crop"));

    // Done keeps the box as a fraction of the cropped picture, which the builders lay out on it.
    sheet.editor.onEditorDone();
    const KWFloatRect stored = item->setting()->watermarkRectPercent();
    EXPECT_GE(stored.x, 0);
    EXPECT_LE(stored.x + stored.width, 1.0001f);
    EXPECT_GE(stored.y, 0);
    EXPECT_LE(stored.y + stored.height, 1.0001f);
    EXPECT_NEAR(stored.width, float(area.width() / overlay->width()), 1e-3);

    // Crop off: the overlay covers the whole picture, the box keeps its place in it.
    sheet.open(item, int(sheet.editor.tabIdentifiers().indexOf(kKWEditorTabCrop)));
    sheet.control<QCheckBox>("enableCrop")->setChecked(false);
    const QRect whole = KWEditorFitRect(854, 480, view->width(), view->height()).toRect();
    EXPECT_TRUE(near(overlay->geometry(), whole));
    EXPECT_NEAR(overlay->selectionArea().width() / whole.width(), stored.width, 1e-3);
    sheet.editor.onEditorDone();
}

// A preview pixel covers 1.6 source pixels of a 640 x 480 item: the black-border proposal takes
// the picture inwards, in whole even pixels, never a part of a preview row that lies in the bar.
TEST(KWVideoEditorControllerGuiTest, BlackBordersAreRoundedInwardsToEvenSourcePixels)
{
    Sheet sheet;
    const auto item = openCropTab(sheet);
    ASSERT_FLOAT_EQ(sheet.editor.videoScale(), 1.6f);
    // The preview's frame: bright rows 63..286 and columns 7..392 (source 100.8..459.2 and
    // 11.2..628.8).
    QImage frame(400, 300, QImage::Format_RGB32);
    frame.fill(Qt::black);
    for (int y = 63; y <= 286; ++y)
        for (int x = 7; x <= 392; ++x)
            frame.setPixelColor(x, y, QColor(200, 180, 160));
    sheet.editor.originalView()->setCurrentVideoFrame(frame);
    sheet.editor.setIndexOfCropMode(1);
    ASSERT_TRUE(item->isCropLetterboxAuto());
    sheet.editor.onEditorDone();
    const KWFloatRect crop = item->cropRect();   // origin at the lower left
    const double top = 480 - crop.y - crop.height, bottom = 480 - crop.y;
    EXPECT_NEAR(crop.x, 12, 1e-3);
    EXPECT_NEAR(crop.x + crop.width, 628, 1e-3);
    EXPECT_NEAR(top, 102, 1e-3);
    EXPECT_NEAR(bottom, 458, 1e-3);
}

} // namespace
