// The update sheet against a local server: checking, result, failure and cancel; a result after
// the sheet closed is dropped; destroying the controller while the server never answers does
// not wait for the worker; web addresses starting with "www" get a scheme.

#include "mainwindow/KWUpdateViewController.h"

#include "platform/KWPlatformActions.h"
#include "platform/KWPropertyList.h"
#include "support/KWTestHTTPServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

using velmora::test::KWTestHTTPServer;

namespace {

constexpr int kWaitMs = 20000;

void saveScreenshot(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (folder.isEmpty() || !widget)
        return;
    QTest::qWait(50);
    widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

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
    EXPECT_EQ(m_fake->calls(), QStringList{QStringLiteral("openUrl http://www.example.invalid/download")});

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
    saveScreenshot(controller.panel(), QStringLiteral("update-failure"));
    controller.onCancelCheckingUpdate();
    EXPECT_FALSE(controller.panel()->isVisible());

    // Cancelled while the answer is held: the answer comes, nothing shows.
    serve(m_server, "/held.plist", QStringLiteral("9.0"), true);
    controller.setSource(m_server.url(QStringLiteral("/held.plist")), QStringLiteral("en"), QStringLiteral("1.0"), 10000);
    controller.showUpgradePanel(&m_window);
    EXPECT_FALSE(controller.internetFailed()->isVisible());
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
    // The promise: quitting returns in under 3 s although the transfer time-out is 10 s.
    EXPECT_LT(velmora::test::msSince(start), 3000);
}

TEST(KWOpenWebSiteTest, AddressesStartingWithWwwGetAScheme)
{
    auto fake = std::make_shared<KWFakePlatformActions>();
    KWPlatformActions::setShared(fake);
    KWOpenWebSite(QString());
    KWOpenWebSite(QStringLiteral("www.example.invalid"));
    KWOpenWebSite(QStringLiteral("https://example.invalid/a"));
    KWOpenWebSite(QStringLiteral("ftp://www.example.invalid"));
    EXPECT_EQ(fake->calls(), QStringList({QStringLiteral("openUrl http://www.example.invalid"),
                                          QStringLiteral("openUrl https://example.invalid/a"),
                                          QStringLiteral("openUrl ftp://www.example.invalid")}));
    KWPlatformActions::setShared(nullptr);
}

} // namespace
