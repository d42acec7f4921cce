// The main window opens the video editor sheet: Edit on the selected row at the general tab, a
// row's crop request at the crop tab, each on that row's item.

#include "mainwindow/ZQAppController.h"

#include "Utilities/KWLog.h"
#include "VideoEditor/KWVideoEditorController.h"
#include "mainwindow/KWAnimation.h"
#include "model/KWFileNode.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWPlatformActions.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "tableView/ZQMediaTableView.h"

#include <gtest/gtest.h>

#include <QtCore/QThreadPool>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QTabWidget>

using namespace velmora::test;

namespace {

TEST(ZQVideoEditorHookGuiTest, EditAndARowsCropRequestOpenTheSheetOnThatItem)
{
    qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
    auto controller = velmora::test::launchMainWindow();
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

    controller->onApplicationWillTerminate();
    controller.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    KWPlatformActions::setShared(nullptr);
    KWLogger::discardSharedLoggerForTesting();
    KWSetAnimationTimeScale(1);
}

} // namespace
