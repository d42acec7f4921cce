// The main window's online-video button: the flip to the online-video window and back, with the
// finished files listed in the task list afterwards.

#include "CustomerTable/KWButton.h"
#include "Utilities/KWLog.h"
#include "convertAndProfile/ConvertManagerTestSupport.h"
#include "mainwindow/KWAnimation.h"
#include "mainwindow/KWFileLoader.h"
#include "mainwindow/ZQAppController.h"
#include "mainwindow/ZQNotificationNames.h"
#include "mainwindow/ZQWindowTransition.h"
#include "model/KWFileNode.h"
#include "model/KWThumbnailCapture.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWPlatformActions.h"
#include "settings/KWSetting.h"
#include "settings/ZQVideoDownloadSetting.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "youtube/ZQYoutubeControlller.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QThreadPool>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>

namespace {

// Upper limit in milliseconds for each timed wait below; a wait returns as soon as its condition
// holds, so the full time is spent only on failure.
constexpr int kTimeoutMs = 30000;

TEST(ZQYoutubeMainWindowTest, OnlineVideoButtonFlipsToTheWindowAndBackWithItsFiles)
{
    velmora::test::setManagerSettings(velmora::test::makeTempDir());
    auto fake = std::make_shared<KWFakePlatformActions>();
    KWSetting::shareSetting()->downloadSetting()->setIsAdd2ListOrCopy2iTunes(true);
    auto controller = velmora::test::launchMainWindow(fake);
    ASSERT_TRUE(controller);
    QWidget *mainWindow = controller->mainWindow();

    auto *button = mainWindow->findChild<KWButton *>(QStringLiteral("youtubeDownloadButton"));
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isEnabled());
    button->click();
    auto *youtube = dynamic_cast<ZQYoutubeControlller *>(controller->youtube());
    ASSERT_TRUE(youtube);
    // The flip runs over time, so visibility is checked only once the transition has stopped;
    // qWaitFor keeps the event loop turning meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([] { return !ZQWindowTransition::transition().isRunning(); }, kTimeoutMs));
    EXPECT_TRUE(youtube->window()->isVisible());
    EXPECT_FALSE(mainWindow->isVisible());
    // click() works from code even though the main window is hidden by now, so this asks for a
    // second window while the first is open.
    button->click();
    EXPECT_EQ(controller->youtube(), youtube) << "one window at a time";

    // Two files finish, as the download manager announces them.
    const QString source = velmora::test::fixturePath(QStringLiteral("media/small.mp4"));
    const QString folder = velmora::test::makeTempDir();
    QStringList finished;
    // The names finish in reverse alphabetical order, so the last comparison also fails if the
    // list is sorted by name: it must read b.mp4, a.mp4.
    for (const char *name : {"b.mp4", "a.mp4"}) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        ASSERT_TRUE(QFile::copy(source, path));
        finished << path;
        KWNotificationCenter::defaultCenter().post(kKWNotificationAYoutubeDownloadFinished, path);
    }
    youtube->window()->close();
    // The controller gives up its pointer during close(), before the flip back ends; the local
    // youtube pointer is not used after this.
    EXPECT_EQ(controller->youtube(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return !ZQWindowTransition::transition().isRunning(); }, kTimeoutMs));
    EXPECT_TRUE(mainWindow->isVisible());
    // The count comes first because the loading flags could also read idle before loading has
    // begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->mediaFiles().size() == 2; }, kTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !controller->isLoading() && !controller->fileLoader()->isLoading(); }, kTimeoutMs));
    QStringList listed;
    for (const auto &item : controller->mediaFiles()) {
        const auto file = ZQNodeAs<KWFileNode>(item);
        // An item that is not a file node adds an empty path, which fails the comparison instead
        // of dereferencing null.
        listed << (file ? file->path() : QString());
    }
    EXPECT_EQ(listed, finished);

    controller->onApplicationWillTerminate();
    controller.reset();
    // Background work is drained after the controller is gone and before the shared objects are
    // reset. waitForDone runs no event loop, so processEvents then delivers what the workers
    // queued for this thread.
    EXPECT_TRUE(KWCaptureController::shareCaptureQueue()->waitForDone(kTimeoutMs));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    KWPlatformActions::setShared(nullptr);
    KWLogger::discardSharedLoggerForTesting();
}

} // namespace
