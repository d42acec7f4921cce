// The about sheet (labels, the home link, the contact mail with the contact title) and the log
// window (lines from another thread arrive in order, timestamped or bare).

#include "mainwindow/ZQAboutInfoController.h"

#include "Utilities/Utilities.h"
#include "platform/KWPlatformActions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>

#include <thread>

namespace {

void saveScreenshot(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (folder.isEmpty() || !widget)
        return;
    QTest::qWait(50);
    widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

TEST(ZQAboutInfoControllerTest, BuildDateText)
{
    const struct {
        const char *date;
        const char *expected;
    } rows[] = {{"Dec  5 2026", "Dec-5-2026 06:07:08"}, {"Dec 15 2026", "Dec-15-2026 06:07:08"}};
    for (const auto &row : rows)
        EXPECT_EQ(ZQAboutInfoController::buildDateText(QString::fromLatin1(row.date), QStringLiteral("06:07:08")),
                  QString::fromLatin1(row.expected));
}

TEST(ZQAboutInfoControllerTest, SheetShowsNameAndVersionAndItsLinksOpenAndMail)
{
    auto fake = std::make_shared<KWFakePlatformActions>();
    KWPlatformActions::setShared(fake);
    QWidget window;
    window.resize(640, 420);
    window.show();
    ZQAboutInfoController about;
    about.showWithInWindow(&window);
    ASSERT_TRUE(about.aboutPanel()->isVisible());
    EXPECT_EQ(about.titleAndVersion()->text(), KWBundleName() + QLatin1Char(' ') + KWBundleShortVersion());
    EXPECT_TRUE(about.buildDate()->text().contains(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2}-\\d{1,2}-\\d{4} \\d\\d:\\d\\d:\\d\\d$"))))
        << about.buildDate()->text().toStdString();
    saveScreenshot(about.aboutPanel(), QStringLiteral("about-sheet"));
    about.aboutPanel()->findChild<QPushButton *>(QStringLiteral("contactButton"))->click();
    about.aboutPanel()->findChild<QPushButton *>(QStringLiteral("homeButton"))->click();
    ASSERT_EQ(fake->calls().size(), 2);
    EXPECT_EQ(fake->calls()[0], QStringLiteral("composeMail ") + kZQSupportAddress + QLatin1Char('|') + KWContactTitle() +
                                    QStringLiteral("|"));
    EXPECT_EQ(fake->calls()[1], QStringLiteral("openUrl ") + kZQHomePageAddress);
    about.OKClick();
    EXPECT_FALSE(about.aboutPanel()->isVisible());
    KWPlatformActions::setShared(nullptr);
}

TEST(ZQLogControllerTest, LinesFromAnotherThreadArriveInOrder)
{
    EXPECT_EQ(ZQLogController::instance(), nullptr);
    ZQLogController log;
    std::thread worker([&log] {
        log.appendLogMsg(QStringLiteral("first"));
        log.printLogMsg(QStringLiteral("bare"));
        log.appendLogMsg(QStringLiteral("second"));
    });
    worker.join();
    EXPECT_TRUE(log.loggerView()->toPlainText().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.loggerView()->toPlainText().contains(QLatin1String("second")); }, 10000));
    const QRegularExpression shape(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\d  \\d\\d-\\d\\d-\\d\\d  :  first\nbare\\d{4}-\\d\\d-\\d\\d  \\d\\d-\\d\\d-\\d\\d  :  second\n$"));
    EXPECT_TRUE(shape.match(log.loggerView()->toPlainText()).hasMatch()) << log.loggerView()->toPlainText().toStdString();
    log.showLogView();
    saveScreenshot(log.window(), QStringLiteral("log-window"));
    log.clearLog();
    EXPECT_TRUE(log.loggerView()->toPlainText().isEmpty());
}

} // namespace
