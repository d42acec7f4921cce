// The update sheet against a local server: checking, result, failure and cancel; a result after
// the sheet closed is dropped; destroying the controller while the server never answers does
// not wait for the worker; web addresses starting with "www" get a scheme. The main window's
// launch: a due check fetches after the launch returned and opens the sheet on a newer version;
// a check that is not due asks nothing; quitting during a launch check does not wait for it; an
// answer of a few kilobytes that stands for gigabytes is refused and logged.

#include "mainwindow/KWUpdateViewController.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "mainwindow/KWAnimation.h"
#include "mainwindow/KWUpgradeController.h"
#include "mainwindow/ZQAppController.h"
#include "convertAndProfile/ProfilePanel/ZQProfileChooserController.h"
#include "convertAndProfile/ProfilePanel/ZQProfileController.h"
#include "mainwindow/ZQMainSettingController.h"
#include "platform/KWUserDefaults.h"
#include "settings/KWAppSetting.h"
#include "settings/KWSetting.h"

#include "platform/KWPlatformActions.h"
#include "platform/KWProcessRunner.h"
#include "platform/KWPropertyList.h"
#include "support/GuiTestSupport.h"
#include "support/KWTestHTTPServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QThreadPool>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

using velmora::test::KWTestHTTPServer;

namespace {

constexpr int kWaitMs = 30000;

using velmora::test::saveScreenshot;

void serve(KWTestHTTPServer &server, const QByteArray &path, const QString &version, bool gated = false, int status = 200)
{
    KWTestHTTPServer::Resource resource;
    resource.body = KWPropertyList::serialize(
        QVariantMap{{QStringLiteral("LastestVersion"), version},
                    {QStringLiteral("DownloadURLReg"), QStringLiteral("www.example.invalid/download")},
                    {QStringLiteral("NotificationTitle"), QStringLiteral("Spring sale")},
                    {QStringLiteral("NotificationContent"), QStringLiteral("Half price this week.")},
                    {QStringLiteral("NotificationURL"), QStringLiteral("https://example.invalid/sale")}},
        KWPropertyList::Format::Xml);
    resource.gated = gated;
    resource.status = status;
    server.setResource(path, resource);
}

class KWUpdateViewControllerGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_fake = std::make_shared<KWFakePlatformActions>();
        KWPlatformActions::setShared(m_fake);
        m_window.resize(640, 420);
        m_window.show();
    }
    void TearDown() override
    {
        m_server.releaseGate();
        KWPlatformActions::setShared(nullptr);
    }

    std::shared_ptr<KWFakePlatformActions> m_fake;
    KWTestHTTPServer m_server;
    QWidget m_window;
};

TEST_F(KWUpdateViewControllerGuiTest, CheckingThenResultForANewerAndTheSameVersion)
{
    serve(m_server, "/new.plist", QStringLiteral("2.1.10"), true);
    serve(m_server, "/same.plist", QStringLiteral("2.1.3"));
    KWUpdateViewController controller;
    controller.setSource(m_server.url(QStringLiteral("/new.plist")), QStringLiteral("en"), QStringLiteral("2.1.9"), 10000);
    controller.showUpgradePanel(&m_window);
    ASSERT_TRUE(controller.panel()->isVisible());
    EXPECT_TRUE(controller.updateCheckView()->isVisible());
    EXPECT_FALSE(controller.updatePromotionView()->isVisible());
    // The progress rises to 70 % while the answer is held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.progressIndicator()->value() == 70; }, kWaitMs));
    saveScreenshot(controller.panel(), QStringLiteral("update-checking"));
    EXPECT_FALSE(controller.updatePromotionView()->isVisible());
    m_server.releaseGate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.updatePromotionView()->isVisible(); }, kWaitMs));
    EXPECT_FALSE(controller.updateCheckView()->isVisible());
    EXPECT_EQ(controller.checkUpdateResultField()->text(),
              QStringLiteral("A new version of this application is available; would you like to visit the web site?"));
    EXPECT_EQ(controller.promotionTitleField()->text(), QStringLiteral("Spring sale"));
    EXPECT_EQ(controller.promotionContentField()->text(), QStringLiteral("Half price this week."));
    saveScreenshot(controller.panel(), QStringLiteral("update-result"));
    controller.onVisitWebSite();
    EXPECT_FALSE(controller.panel()->isVisible());
    EXPECT_EQ(m_fake->calls(), QStringList{QStringLiteral("openUrl http://www.example.invalid/download?run.") + kKWCampaignTag});

    controller.setSource(m_server.url(QStringLiteral("/same.plist")), QStringLiteral("en"), QStringLiteral("2.1.3"), 10000);
    controller.showUpgradePanel(&m_window);
    EXPECT_TRUE(controller.updateCheckView()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.updatePromotionView()->isVisible(); }, kWaitMs));
    EXPECT_EQ(controller.checkUpdateResultField()->text(), QStringLiteral("You already have the latest version of this application."));
    controller.onLearnMore();
    EXPECT_EQ(m_fake->calls().last(), QStringLiteral("openUrl https://example.invalid/sale"));
}

TEST_F(KWUpdateViewControllerGuiTest, FailureStaysOnTheCheckingViewAndCancelDropsALateResult)
{
    serve(m_server, "/missing.plist", QStringLiteral("9.0"), false, 404);
    KWUpdateViewController controller;
    controller.setSource(m_server.url(QStringLiteral("/missing.plist")), QStringLiteral("en"), QStringLiteral("1.0"), 10000);
    controller.showUpgradePanel(&m_window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.internetFailed()->isVisible(); }, kWaitMs));
    EXPECT_TRUE(controller.updateCheckView()->isVisible());
    EXPECT_FALSE(controller.updatePromotionView()->isVisible());
    // The sheet says that the check failed and nothing else: no checking text, no progress,
    // and Close rather than Cancel.
    auto *button = controller.panel()->findChild<QPushButton *>(QStringLiteral("cancelCheckingButton"));
    EXPECT_FALSE(controller.panel()->findChild<QLabel *>(QStringLiteral("checkingField"))->isVisible());
    EXPECT_FALSE(controller.progressIndicator()->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("Close"));
    saveScreenshot(controller.panel(), QStringLiteral("update-failure"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(controller.panel()->isVisible());

    // Cancelled while the answer is held: the answer comes, nothing shows.
    serve(m_server, "/held.plist", QStringLiteral("9.0"), true);
    controller.setSource(m_server.url(QStringLiteral("/held.plist")), QStringLiteral("en"), QStringLiteral("1.0"), 10000);
    controller.showUpgradePanel(&m_window);
    EXPECT_FALSE(controller.internetFailed()->isVisible());
    EXPECT_TRUE(controller.panel()->findChild<QLabel *>(QStringLiteral("checkingField"))->isVisible());
    EXPECT_TRUE(controller.progressIndicator()->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("Cancel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.heldCount() == 1; }, kWaitMs));
    controller.panel()->findChild<QPushButton *>(QStringLiteral("cancelCheckingButton"))->click();
    EXPECT_FALSE(controller.panel()->isVisible());
    m_server.releaseGate();
    QTest::qWait(1200);
    EXPECT_FALSE(controller.updatePromotionView()->isVisible());
    EXPECT_TRUE(controller.checkUpdateResultField()->text().isEmpty());
}

TEST_F(KWUpdateViewControllerGuiTest, QuittingWhileTheServerNeverAnswersDoesNotWait)
{
    serve(m_server, "/never.plist", QStringLiteral("9.0"), true);
    auto controller = std::make_unique<KWUpdateViewController>();
    controller->setSource(m_server.url(QStringLiteral("/never.plist")), QStringLiteral("en"), QStringLiteral("1.0"), 10000);
    controller->showUpgradePanel(&m_window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.heldCount() == 1; }, kWaitMs));
    const auto start = velmora::test::TestClock::now();
    controller.reset();
    // Quitting does not wait for the transfer (its time-out is 10 s).
    EXPECT_LT(velmora::test::msSince(start), velmora::test::kStopHangGuardMs);
}

// The child of the test below: opens the sheet against an address that never answers, and once
// the transfer runs, destroys the controller and lets the program end at once.
TEST(KWUpdateQuitHelper, QuitsWhileTheTransferRuns)
{
    const QString address = qEnvironmentVariable("VELMORA_UPDATE_QUIT_ADDRESS");
    if (address.isEmpty())
        GTEST_SKIP() << "only run as the child of the quit test";
    QWidget window;
    window.show();
    auto controller = std::make_unique<KWUpdateViewController>();
    controller->setSource(address, QStringLiteral("en"), QStringLiteral("1.0"), 10000);
    controller->showUpgradePanel(&window);
    // The progress steps end where the transfer starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->progressIndicator()->value() >= 70; }, kWaitMs));
    std::printf("transfer running\n");
    std::fflush(stdout);
    QTest::qWait(100);
    controller.reset();
}

// A program that quits while a check's transfer runs ends cleanly: the worker is cancelled and
// finished before the application and its libraries go away.
TEST_F(KWUpdateViewControllerGuiTest, ProgramQuittingMidCheckEndsCleanly)
{
    serve(m_server, "/never.plist", QStringLiteral("9.0"), true);
    KWProcessRunner child;
    KWProcessResult result;
    std::atomic<bool> done{false};
    QByteArray output;
    std::thread running([&] {
        KWProcessRunner::Options options;
        options.environment = {QStringLiteral("VELMORA_UPDATE_QUIT_ADDRESS=%1").arg(m_server.url(QStringLiteral("/never.plist")))};
        options.onStdoutLine = [&](const QByteArray &line) { output += line + '\n'; };
        result = child.run(QCoreApplication::applicationFilePath(),
                           {QStringLiteral("--gtest_filter=KWUpdateQuitHelper.QuitsWhileTheTransferRuns")}, options);
        done = true;
    });
    const bool ended = QTest::qWaitFor([&] { return done.load(); }, velmora::test::kStopHangGuardMs);
    if (!ended)
        child.killNow();
    running.join();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(output.contains("transfer running")) << output.toStdString();
    EXPECT_EQ(result.outcome, KWProcessOutcome::Succeeded) << result.description().toStdString() << "\n" << output.toStdString();
}

// The main window's launch with the update address on the test server and the given check mode.
class KWLaunchUpdateCheckGuiTest : public KWUpdateViewControllerGuiTest {
protected:
    void SetUp() override
    {
        KWUpdateViewControllerGuiTest::SetUp();
        KWLogger::discardSharedLoggerForTesting();
        KWSetAnimationTimeScale(0);
        KWUserDefaults::standardUserDefaults().setObject(kKWUpdateInformationURLKey, m_server.url(QStringLiteral("/update.plist")));
    }
    void TearDown() override
    {
        m_server.releaseGate();
        for (auto &controller : m_controllers) {
            if (controller)
                controller->onApplicationWillTerminate();
        }
        m_controllers.clear();
        QThreadPool::globalInstance()->waitForDone();
        KWSetting::shareSetting()->appSetting()->setUpdateCheckMode(kZQUpdateCheckEveryTime);
        KWUserDefaults::standardUserDefaults().removeObjectForKey(kKWUpdateInformationURLKey);
        KWUserDefaults::standardUserDefaults().removeObjectForKey(kZQLastCheckUpdateTimeKey);
        KWLogger::discardSharedLoggerForTesting();
        KWUpdateViewControllerGuiTest::TearDown();
    }

    ZQAppController *launch(int mode)
    {
        KWSetting::shareSetting()->appSetting()->setUpdateCheckMode(mode);
        m_controllers.push_back(std::make_unique<ZQAppController>());
        ZQAppController *controller = m_controllers.back().get();
        controller->onApplicationDidFinishLaunching();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(controller->mainWindow()));
        return controller;
    }

    std::vector<std::unique_ptr<ZQAppController>> m_controllers;
};

TEST_F(KWLaunchUpdateCheckGuiTest, ADueCheckOpensTheSheetOnANewerVersionAndOneNotDueAsksNothing)
{
    serve(m_server, "/update.plist", QStringLiteral("99.0"), true);
    // Checked today already, daily: not due.
    const QDateTime earlier = QDateTime::currentDateTime().addSecs(-2);
    ZQMainSettingController::setLastCheckUpdateTime(earlier);
    ZQAppController *notDue = launch(kZQUpdateCheckDaily);
    EXPECT_EQ(ZQMainSettingController::lastCheckUpdateTime(), earlier);

    // Every start: due. The launch returns before the answer; the time of the check is stored.
    ZQAppController *due = launch(kZQUpdateCheckEveryTime);
    EXPECT_GT(ZQMainSettingController::lastCheckUpdateTime(), earlier);
    KWUpdateViewController *sheet = due->updateController();
    EXPECT_FALSE(sheet->panel() && sheet->panel()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.heldCount() == 1; }, kWaitMs));
    m_server.releaseGate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->panel() && sheet->panel()->isVisible(); }, kWaitMs));
    EXPECT_EQ(sheet->panel()->parentWidget(), due->mainWindow());
    EXPECT_TRUE(sheet->updatePromotionView()->isVisible());
    EXPECT_FALSE(sheet->updateCheckView()->isVisible());
    EXPECT_EQ(sheet->checkUpdateResultField()->text(),
              QStringLiteral("A new version of this application is available; would you like to visit the web site?"));
    EXPECT_EQ(sheet->promotionTitleField()->text(), QStringLiteral("Spring sale"));
    saveScreenshot(due->mainWindow(), QStringLiteral("update-at-launch"));
    sheet->onVisitWebSite();
    EXPECT_EQ(m_fake->calls().last(), QStringLiteral("openUrl http://www.example.invalid/download?run.") + kKWCampaignTag);
    // One request in all: the launch that was not due asked nothing.
    QTest::qWait(300);
    EXPECT_EQ(m_server.requests().size(), 1);
    EXPECT_FALSE(notDue->updateController()->panel() && notDue->updateController()->panel()->isVisible());
}

TEST_F(KWLaunchUpdateCheckGuiTest, TheSameVersionOpensNothingAndQuittingDoesNotWaitForTheCheck)
{
    serve(m_server, "/update.plist", KWBundleShortVersion());
    ZQAppController *same = launch(kZQUpdateCheckEveryTime);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.requests().size() == 1; }, kWaitMs));
    QTest::qWait(300);
    EXPECT_FALSE(same->updateController()->panel() && same->updateController()->panel()->isVisible());

    serve(m_server, "/update.plist", QStringLiteral("99.0"), true);
    launch(kZQUpdateCheckEveryTime);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.heldCount() == 1; }, kWaitMs));
    const auto start = velmora::test::TestClock::now();
    m_controllers.back()->onApplicationWillTerminate();
    m_controllers.back().reset();
    // Quitting does not wait for the transfer (its time-out is 10 s).
    EXPECT_LT(velmora::test::msSince(start), velmora::test::kStopHangGuardMs);
    // The answer of the abandoned check is dropped.
    m_server.releaseGate();
    QTest::qWait(300);
    EXPECT_EQ(m_server.requests().size(), 2);
}

// An answer of 8,461 bytes whose 17 levels of arrays each hold the next twice, down to one 8 KiB
// string: libplist would copy the string at each of its 131,072 paths (gigabytes). The launch's
// check refuses it with a log line, and the process's memory stays within 100 MB of what it was.
TEST_F(KWLaunchUpdateCheckGuiTest, AnAnswerStandingForGigabytesIsRefusedAndLogged)
{
    KWTestHTTPServer::Resource answer;
    answer.body = velmora::test::sharedReferencePropertyList(17, 8461);
    answer.gated = true;
    ASSERT_EQ(answer.body.size(), 8461);
    m_server.setResource("/update.plist", answer);
    ZQAppController *app = launch(kZQUpdateCheckEveryTime);
    // Measured from the launched window's own size: the answer is held until then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.heldCount() == 1; }, kWaitMs));
    ASSERT_TRUE(velmora::test::resetPeakResidentBytes());
    const qint64 residentBefore = velmora::test::residentBytes();
    m_server.releaseGate();
    const auto log = [] { return QString::fromUtf8(velmora::test::readFile(KWCurrentLogFilePath())); };
    // The refusal, then the check's own line once the reader has returned; the memory is
    // measured also when they do not come.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log().contains(QLatin1String("The update information is not a dictionary.")); },
                                kWaitMs));
    EXPECT_TRUE(log().contains(QLatin1String("Property list refused: stands for more than 16777216 bytes of strings and data")))
        << log().toStdString();
    const qint64 grownBytes = velmora::test::peakResidentBytes() - residentBefore;
    std::printf("peak %lld MB, %lld MB over the %lld MB before the answer\n",
                static_cast<long long>(velmora::test::peakResidentBytes() >> 20), static_cast<long long>(grownBytes >> 20),
                static_cast<long long>(residentBefore >> 20));
    EXPECT_LT(grownBytes, 100 * 1000 * 1000);
    EXPECT_EQ(m_server.requests().size(), 1);
    EXPECT_FALSE(app->updateController()->panel() && app->updateController()->panel()->isVisible());
}

TEST_F(KWLaunchUpdateCheckGuiTest, TheLaunchSheetAndTheProfileChooserOpenOneAfterTheOther)
{
    serve(m_server, "/update.plist", QStringLiteral("99.0"), true);
    ZQAppController *app = launch(kZQUpdateCheckEveryTime);
    KWUpdateViewController *sheet = app->updateController();
    const auto logged = [](const char *line) {
        return QString::fromUtf8(velmora::test::readFile(KWCurrentLogFilePath())).contains(QLatin1String(line));
    };

    // A row's chooser is open when the answer comes: the update sheet waits for it to end.
    ZQProfileController *profiles = app->profileController();
    profiles->setCancelButtonHidden(false);
    profiles->presentProfileChooseAttectToWindow(app->mainWindow());
    QDialog *chooser = profiles->profileChooseController()->choosePanel();
    ASSERT_TRUE(chooser->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.heldCount() == 1; }, kWaitMs));
    m_server.releaseGate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged("the result waits for the sheet open on the window"); }, kWaitMs));
    EXPECT_FALSE(sheet->panel() && sheet->panel()->isVisible());
    QTest::keyClick(chooser, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->panel() && sheet->panel()->isVisible(); }, kWaitMs));
    EXPECT_FALSE(chooser->isVisible());

    // Files loaded while the update sheet is open: their chooser follows the sheet's Close.
    const QString movie = velmora::test::makeTempDir() + QStringLiteral("/movie.mp4");
    ASSERT_TRUE(QFile::copy(velmora::test::fixturePath(QStringLiteral("media/small.mp4")), movie));
    app->addFilesFromContentOfFiles({movie});
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged("-->Need to show profile list"); }, kWaitMs));
    QCoreApplication::processEvents();
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_TRUE(sheet->panel()->isVisible());
    QTest::mouseClick(sheet->panel()->findChild<QPushButton *>(QStringLiteral("cancelUpdateViewBtn")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooser->isVisible(); }, kWaitMs));
    EXPECT_EQ(profiles->profileChooseController()->profileType(), kZQProfileTypeVideo);
    EXPECT_FALSE(sheet->panel()->isVisible());
}

TEST(KWOpenWebSiteTest, OnlyWebAddressesFromTheServerAreOpened)
{
    auto fake = std::make_shared<KWFakePlatformActions>();
    KWPlatformActions::setShared(fake);
    KWLogger::discardSharedLoggerForTesting();
    const QString tag = QStringLiteral("?run.") + kKWCampaignTag;
    const struct {
        const char *address;
        QString opened;   // empty: refused
    } table[] = {
        {"", {}},
        {"www.example.invalid", QStringLiteral("http://www.example.invalid") + tag},
        {"https://example.invalid/a", QStringLiteral("https://example.invalid/a")},
        {"HTTP://example.invalid/b", QStringLiteral("http://example.invalid/b") + tag},
        {"ftp://www.example.invalid", {}},
        {"file:///etc/passwd", {}},
        {"smb://host/share", {}},
        {"javascript:alert(1)", {}},
        {"example.invalid/no-scheme", {}},
    };
    for (const auto &row : table) {
        fake->clear();
        KWOpenWebSite(QString::fromLatin1(row.address));
        const QStringList expected = row.opened.isEmpty() ? QStringList() : QStringList{QStringLiteral("openUrl ") + row.opened};
        EXPECT_EQ(fake->calls(), expected) << row.address;
        if (row.opened.isEmpty() && *row.address) {
            const QString log = QString::fromUtf8(velmora::test::readFile(KWCurrentLogFilePath()));
            EXPECT_TRUE(log.contains(QString::fromLatin1(row.address))) << row.address;
        }
    }
    KWPlatformActions::setShared(nullptr);
}

} // namespace
