// The main window opens the slideshow editor for a photo slideshow: from the Edit action on the
// selected item and from a row's edit request; the editor ends with the rows' redraw.

#include "mainwindow/ZQAppController.h"

#include "CustomerTable/KWCellView.h"
#include "imageToVideo/KWImageEditor.h"
#include "mainwindow/KWAnimation.h"
#include "model/KWGraphicsNode.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWPlatformActions.h"
#include "support/TestSupport.h"
#include "tableView/ZQMediaTableView.h"

#include <gtest/gtest.h>

#include <QtCore/QThreadPool>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>

using namespace velmora::test;

// Reaches the slideshow editor by two routes, the controller's edit of the selected item and the
// table's request for one row, and checks that both show the same editor object holding the same
// node. Ending the editor by Done or by Cancel has to post one refresh of the rows each time, so
// the running count is 1 and then 2. The controller lives in an inner block and is gone before the
// clean-up below it starts.
TEST(ZQSlideshowEditorHookGuiTest, EditOpensTheSlideshowEditor)
{
    KWSetAnimationTimeScale(0);
    KWPlatformActions::setShared(std::make_shared<KWFakePlatformActions>());
    int refreshes = 0;
    KWNotificationCenter::defaultCenter().addObserver(&refreshes, kZQMediaTableViewRefreshAllCells,
                                                      [&refreshes](const KWNotification &) { ++refreshes; });
    {
        ZQAppController controller;
        controller.onApplicationDidFinishLaunching();
        ZQMediaTableView *table = controller.tableView();
        ASSERT_TRUE(table);
        QString error;
        const auto item = KWGraphicsNode::graphicsNodeWithDir(fixturePath(QStringLiteral("photos/tree")), &error);
        ASSERT_TRUE(item) << error.toStdString();
        table->addMovieNode(item);
        ASSERT_TRUE(QTest::qWaitFor([table] { return table->runningAnimations() == 0; }, 30000));
        KWCellRecord *record = table->recordForItem(item.get());
        ASSERT_TRUE(record);
        table->cellSelectedAppendPostOut(record, false, true);

        // The Edit action.
        controller.editSelected();
        KWImageEditor *editor = controller.imageEditor();
        ASSERT_TRUE(editor->panel()->isVisible());
        EXPECT_EQ(editor->panel()->parentWidget(), controller.mainWindow());
        EXPECT_EQ(editor->graphicsNode(), item);
        editor->onDone();
        EXPECT_EQ(refreshes, 1);
        EXPECT_FALSE(editor->panel()->isVisible());

        // A row's edit request opens the same editor.
        KWCellView *row = table->viewForRecord(record);
        ASSERT_TRUE(row);
        table->cellEdit(row);
        EXPECT_EQ(controller.imageEditor(), editor);
        EXPECT_TRUE(editor->panel()->isVisible());
        EXPECT_EQ(editor->graphicsNode(), item);
        editor->onCancel();
        EXPECT_EQ(refreshes, 2);
        controller.onApplicationWillTerminate();
    }
    // The observer is keyed by the address of a local and its handler writes to that local, so it
    // has to be removed before the function returns.
    KWNotificationCenter::defaultCenter().removeObserver(&refreshes);
    // Pool jobs end first, then the events they may have queued are delivered, both while the fake
    // platform actions are still installed.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    KWPlatformActions::setShared(nullptr);
}
