#include "support/GuiTestSupport.h"

#include "Utilities/KWLog.h"
#include "mainwindow/KWAnimation.h"
#include "mainwindow/ZQAppController.h"
#include "model/KWThumbnailCapture.h"
#include "platform/KWPlatformActions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QThreadPool>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

namespace velmora::test {

void saveScreenshot(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (folder.isEmpty() || !widget)
        return;
    QTest::qWait(100);
    const QString file = name.endsWith(QLatin1String(".png")) ? name : name + QStringLiteral(".png");
    widget->grab().save(folder + QLatin1Char('/') + file);
    // Under a real X server with a window manager: the whole screen too, title bars included.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        QTest::qWait(300);
        QString screenFile = file;
        screenFile.insert(screenFile.size() - 4, QStringLiteral("-screen"));
        widget->screen()->grabWindow(0).save(folder + QLatin1Char('/') + screenFile);
    }
}

std::unique_ptr<ZQAppController> launchMainWindow(std::shared_ptr<KWFakePlatformActions> fake)
{
    KWLogger::discardSharedLoggerForTesting();
    KWSetAnimationTimeScale(0);
    KWPlatformActions::setShared(fake ? std::move(fake) : std::make_shared<KWFakePlatformActions>());
    auto controller = std::make_unique<ZQAppController>();
    controller->onApplicationDidFinishLaunching();
    QWidget *window = controller->mainWindow();
    if (!window || !QTest::qWaitForWindowExposed(window)) {
        ADD_FAILURE() << "the main window did not come up";
        return nullptr;
    }
    return controller;
}

void closeMainWindow(std::unique_ptr<ZQAppController> &controller)
{
    if (controller)
        controller->onApplicationWillTerminate();
    controller.reset();
    // The thumbnails still waiting are dropped as at quit (a dozen grabs run one at a time take
    // most of a minute on a busy machine); the running one is waited for.
    KWCaptureController::shareCaptureQueue()->dropWaitingCaptures();
    EXPECT_TRUE(KWCaptureController::shareCaptureQueue()->waitForDone(kRunHangGuardMs));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    KWPlatformActions::setShared(nullptr);
    KWLogger::discardSharedLoggerForTesting();
}

} // namespace velmora::test
