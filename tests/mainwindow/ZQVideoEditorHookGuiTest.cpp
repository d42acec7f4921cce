// The main window opens the video editor sheet: Edit on the selected row at the general tab, a
// row's crop request at the crop tab, each on that row's item; the editor's Apply to All reaches
// every item of the list.

#include "mainwindow/ZQAppController.h"

#include "../VideoEditor/EditorConversion.h"

#include "VideoEditor/KWVideoEditorController.h"
#include "VideoEditor/ZQTimePicker.h"
#include "mainwindow/KWAnimation.h"
#include "model/KWFileNode.h"
#include "platform/KWNotificationCenter.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "tableView/ZQMediaTableView.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

using namespace velmora::test;

namespace {

TEST(ZQVideoEditorHookGuiTest, EditAndARowsCropRequestOpenTheSheetOnThatItem)
{
    qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
    auto controller = launchMainWindow();
    ASSERT_TRUE(controller);
    QWidget *window = controller->mainWindow();
    ZQMediaTableView *table = controller->tableView();
    const QString fixture = fixturePath(QStringLiteral("media/small.mp4"));
    const std::shared_ptr<ZQBasicMediaNode> first = KWFileNode::fileNodeWithFile(fixture);
    const std::shared_ptr<ZQBasicMediaNode> second = KWFileNode::fileNodeWithFile(fixture);
    ASSERT_TRUE(first && second);
    table->addMovieNode(first);
    table->addMovieNode(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->runningAnimations() == 0; }, 30000));

    table->cellSelectedAppendPostOut(table->recordForItem(second.get()), false, true);
    controller->editSelected();
    KWVideoEditorController *editor = controller->videoEditorController();
    EXPECT_EQ(editor->mediaNode(), second);
    EXPECT_TRUE(editor->panel()->isVisible());
    EXPECT_EQ(editor->panel()->parentWidget(), window);
    EXPECT_EQ(editor->editorTabView()->currentIndex(), 0);
    editor->onEditorDone();

    controller->movieViewCellRequestEditTabIdx(ZQMediaPath(0, -1), 3);
    EXPECT_EQ(editor->mediaNode(), first);
    EXPECT_TRUE(editor->panel()->isVisible());
    EXPECT_EQ(editor->editorTabView()->currentWidget()->objectName(), kKWEditorTabCrop);
    editor->onEditorDone();

    closeMainWindow(controller);
    KWSetAnimationTimeScale(1);
}

// Apply to All hands a 3 - 27 s trim of a 30 s clip to a 12 s clip, which is too short to be
// trimmed: it keeps its whole length. A trim that is on anyway (an older setting) can be switched
// off in its editor, whose Trimming tab shows the clip's own times, greyed.
TEST(ZQVideoEditorHookGuiTest, ApplyToAllLeavesAShortClipWhole)
{
    qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
    auto controller = launchMainWindow();
    ASSERT_TRUE(controller);
    ZQMediaTableView *table = controller->tableView();
    auto longer = KWFileNode::fileNodeWithFile(toneClip(QStringLiteral("hook-30s.mp4"), QStringLiteral("testsrc2=size=160x120"), 30));
    auto shorter = KWFileNode::fileNodeWithFile(toneClip(QStringLiteral("hook-12s.mp4"), QStringLiteral("testsrc2=size=160x120"), 12));
    ASSERT_TRUE(longer && shorter);
    for (const auto &item : {longer, shorter}) {
        item->setProfile(h264Mp4Profile());
        table->addMovieNode(item);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->runningAnimations() == 0; }, 30000));
    longer->setEnableTrimming(true);
    longer->setTrimStartTime(3);
    longer->setTrimEndTime(27);

    KWVideoEditorController *editor = nullptr;
    const auto openEditor = [&](int row, int tab) {
        controller->movieViewCellRequestEditTabIdx(ZQMediaPath(row, -1), tab);
        editor = controller->videoEditorController();
        return QTest::qWaitFor([&] { return editor->apply2AllButton()->isEnabled(); }, 30000);
    };
    ASSERT_TRUE(openEditor(0, 2));
    QTest::mouseClick(editor->apply2AllButton(), Qt::LeftButton);
    QTest::mouseClick(editor->doneButton(), Qt::LeftButton);
    EXPECT_TRUE(longer->isEnableTrimming());
    EXPECT_FALSE(shorter->isEnableTrimming()) << "a 12 s clip cannot be trimmed";

    auto *trimming = qobject_cast<QCheckBox *>(editor->controlNamed(QStringLiteral("enableTrimming")));
    ASSERT_TRUE(trimming);
    const auto times = [&] {
        return QStringList{editor->startTrimTime()->stringValue(), editor->endTrimTime()->stringValue(),
                           editor->gernalTimeTrimDuration()->text()};
    };
    ASSERT_TRUE(openEditor(1, 2));
    EXPECT_FALSE(trimming->isChecked());
    EXPECT_FALSE(trimming->isEnabled());
    EXPECT_EQ(times(), (QStringList{"0:0:0", "0:0:12", "00:00:12"})) << "the clip's own times";
    for (QWidget *shown : std::initializer_list<QWidget *>{editor->startTrimTime(), editor->endTrimTime(),
                                                            editor->gernalTimeTrimDuration()})
        EXPECT_FALSE(shown->isEnabled()) << "greyed";
    saveScreenshot(editor->panel(), QStringLiteral("editor-short-clip-trimming"));
    QTest::mouseClick(editor->doneButton(), Qt::LeftButton);

    // A trim that is on: its switch can be turned off, and the clip converts whole.
    shorter->setEnableTrimming(true);
    shorter->setTrimStartTime(1);
    shorter->setTrimEndTime(10);
    ASSERT_TRUE(openEditor(1, 2));
    EXPECT_TRUE(trimming->isChecked());
    ASSERT_TRUE(trimming->isEnabled());
    EXPECT_EQ(times(), (QStringList{"0:0:1", "0:0:10", "00:00:09"}));
    QTest::mouseClick(trimming, Qt::LeftButton, Qt::NoModifier, QPoint(8, trimming->height() / 2));
    EXPECT_FALSE(shorter->isEnableTrimming());
    EXPECT_FALSE(trimming->isEnabled()) << "off, it stays off";
    EXPECT_EQ(times(), (QStringList{"0:0:0", "0:0:12", "00:00:12"}));
    QTest::mouseClick(editor->doneButton(), Qt::LeftButton);
    const ConvertedItem converted = convertAndProbe(shorter);
    EXPECT_NEAR(converted.probe.duration(), 12, 0.3) << converted.output.toStdString();

    closeMainWindow(controller);
    KWSetAnimationTimeScale(1);
}

// Apply to All hands the 3 - 27 s trim of a 30 s clip (a tenth to nine tenths) to clips just
// long enough to be trimmed: where the scaled section would be shorter than the editor's 20 s, it
// is widened to 20 s, at its end first; a longer section keeps its scale. In the 22 s clip's
// editor the start then steps as it would in a section the user made.
TEST(ZQVideoEditorHookGuiTest, ApplyToAllKeepsEverySectionAtLeastTheEditorsShortest)
{
    qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
    auto controller = launchMainWindow();
    ASSERT_TRUE(controller);
    ZQMediaTableView *table = controller->tableView();
    const struct {
        int seconds;
        unsigned start, end;
    } rows[] = {{30, 3, 27}, {21, 1, 21}, {22, 2, 22}, {24, 2, 22}, {26, 2, 23}, {40, 4, 36}};
    QList<std::shared_ptr<KWFileNode>> items;
    for (const auto &row : rows) {
        auto item = KWFileNode::fileNodeWithFile(toneClip(QStringLiteral("hook-%1s.mp4").arg(row.seconds),
                                                          QStringLiteral("testsrc2=size=160x120"), row.seconds));
        ASSERT_TRUE(item) << row.seconds;
        item->setProfile(h264Mp4Profile());
        table->addMovieNode(item);
        items << item;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->runningAnimations() == 0; }, 30000));
    items.first()->setEnableTrimming(true);
    items.first()->setTrimStartTime(3);
    items.first()->setTrimEndTime(27);

    KWVideoEditorController *editor = nullptr;
    const auto openEditor = [&](int row) {
        controller->movieViewCellRequestEditTabIdx(ZQMediaPath(row, -1), 2);
        editor = controller->videoEditorController();
        return QTest::qWaitFor([&] { return editor->apply2AllButton()->isEnabled(); }, 30000);
    };
    ASSERT_TRUE(openEditor(0));
    QTest::mouseClick(editor->apply2AllButton(), Qt::LeftButton);
    QTest::mouseClick(editor->doneButton(), Qt::LeftButton);
    for (qsizetype i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(rows[i].seconds);
        EXPECT_TRUE(items[i]->isEnableTrimming());
        EXPECT_EQ(items[i]->trimStartTime(), rows[i].start);
        EXPECT_EQ(items[i]->trimEndTime(), rows[i].end);
    }

    const std::shared_ptr<KWFileNode> clip = items[2];
    ASSERT_TRUE(openEditor(2));
    ZQTimePicker *start = editor->startTrimTime();
    const auto times = [&] {
        return QStringList{start->stringValue(), editor->endTrimTime()->stringValue(),
                           editor->gernalTimeTrimDuration()->text()};
    };
    // The pickers take the section once the preview has started.
    EXPECT_TRUE(QTest::qWaitFor([&] { return times() == QStringList{"0:0:2", "0:0:22", "00:00:20"}; }, 30000))
        << times().join(u' ').toStdString();
    ASSERT_TRUE(start->isEnabled());
    QTest::mouseClick(start, Qt::LeftButton, Qt::NoModifier, start->fieldRect(2).center().toPoint());
    QTest::keyClick(start, Qt::Key_Up);
    EXPECT_EQ(times(), (QStringList{"0:0:2", "0:0:22", "00:00:20"})) << "the start is as late as it can be";
    QTest::keyClick(start, Qt::Key_Down);
    EXPECT_EQ(times(), (QStringList{"0:0:1", "0:0:22", "00:00:21"}));
    EXPECT_EQ(clip->trimStartTime(), 1u);
    QTest::keyClick(start, Qt::Key_Up);
    EXPECT_EQ(times(), (QStringList{"0:0:2", "0:0:22", "00:00:20"}));
    EXPECT_EQ(clip->trimStartTime(), 2u);
    QTest::mouseClick(editor->doneButton(), Qt::LeftButton);

    closeMainWindow(controller);
    KWSetAnimationTimeScale(1);
}

} // namespace
