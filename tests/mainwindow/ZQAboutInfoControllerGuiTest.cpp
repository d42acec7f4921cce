// The about sheet (labels, the home link, the contact mail with the contact title) and the log
// window (lines from another thread arrive in order, timestamped or bare).

#include "mainwindow/ZQAboutInfoController.h"

#include "Utilities/Utilities.h"
#include "platform/KWPlatformActions.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>

#include <thread>

namespace {

using velmora::test::saveScreenshot;

TEST(ZQAboutInfoControllerTest, BuildDateText)
{
    // The first row has the shape that __DATE__ gives a one-digit day, padded with a second space.
    // Both spaces must become one dash: "Dec  5 2026" with "06:07:08" gives "Dec-5-2026 06:07:08",
    // not "Dec--5-2026 06:07:08".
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
    // The fake writes each call down as a line of text, so the two clicks below can be checked
    // without opening a mail program or a browser.
    auto fake = std::make_shared<KWFakePlatformActions>();
    KWPlatformActions::setShared(fake);
    QWidget window;
    window.resize(640, 420);
    window.show();
    ZQAboutInfoController about;
    about.showWithInWindow(&window);
    ASSERT_TRUE(about.aboutPanel()->isVisible());
    EXPECT_EQ(about.titleAndVersion()->text(), KWBundleName() + QLatin1Char(' ') + KWBundleShortVersion());
    // The real build date cannot be known here, so only its shape is checked: a three-letter
    // month, a day of one or two digits, a year and a time.
    EXPECT_TRUE(about.buildDate()->text().contains(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2}-\\d{1,2}-\\d{4} \\d\\d:\\d\\d:\\d\\d$"))))
        << about.buildDate()->text().toStdString();
    saveScreenshot(about.aboutPanel(), QStringLiteral("about-sheet"));
    about.aboutPanel()->findChild<QPushButton *>(QStringLiteral("contactButton"))->click();
    about.aboutPanel()->findChild<QPushButton *>(QStringLiteral("homeButton"))->click();
    // Stops the test on a wrong count, because the next lines read entries 0 and 1. No wait is
    // needed: click() runs the button's handler before it returns.
    ASSERT_EQ(fake->calls().size(), 2);
    EXPECT_EQ(fake->calls()[0], QStringLiteral("composeMail ") + kZQSupportAddress + QLatin1Char('|') + KWContactTitle() +
                                    QStringLiteral("|"));
    EXPECT_EQ(fake->calls()[1], QStringLiteral("openUrl ") + kZQHomePageAddress);
    about.OKClick();
    EXPECT_FALSE(about.aboutPanel()->isVisible());
    // The shared fake belongs to the whole process, so it is taken out again before the next test.
    KWPlatformActions::setShared(nullptr);
}

// The support link through the desktop's xdg-email: no empty option values are handed over, and
// when no mail program can be opened (xdg-email missing, or ending with "no tool found") the
// user is told, with the address to write to.
TEST(ZQAboutInfoControllerTest, TheSupportLinkTellsTheUserWhenNoMailProgramOpens)
{
    velmora::test::EnvironmentOverride desktop("VELMORA_FAKE_PLATFORM", "0");
    KWPlatformActions::setShared(nullptr);
    const QString record = velmora::test::makeTempDir() + QStringLiteral("/args");
    const QString standIn = velmora::test::makeTempDir();
    // The script ends each argument with a NUL, a byte no argument can contain, so an empty
    // argument or one with spaces stays recognisable in the record.
    const QString script = velmora::test::writeFile(standIn + QStringLiteral("/xdg-email"),
                                                    "#!/bin/sh\n"
                                                    "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$XDG_EMAIL_RECORD\"\n"
                                                    "exit 3\n");
    // The search along PATH passes over a file without the execute right, so the script would
    // otherwise count as missing.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    velmora::test::EnvironmentOverride out("XDG_EMAIL_RECORD", QFile::encodeName(record));
    const struct {
        const char *name;
        QString path;
    } rows[] = {{"xdg-email ends with status 3", standIn}, {"no xdg-email", velmora::test::makeTempDir()}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // PATH is replaced as a whole, so a real xdg-email on the machine is out of reach. The
        // script still runs, since it names /bin/sh by its full path.
        velmora::test::EnvironmentOverride path("PATH", QFile::encodeName(row.path));
        QWidget window;
        window.resize(640, 420);
        window.show();
        ZQAboutInfoController about;
        about.showWithInWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(about.aboutPanel()));
        auto *contact = about.aboutPanel()->findChild<QPushButton *>(QStringLiteral("contactButton"));
        QTest::mouseClick(contact, Qt::LeftButton);
        QMessageBox *alert = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            alert = about.aboutPanel()->findChild<QMessageBox *>(QStringLiteral("noMailProgramAlert"));
            return alert && alert->isVisible();
        }, 30000));
        EXPECT_TRUE(alert->informativeText().contains(kZQSupportAddress));
        // A short title: the window manager cut the message when it was the title.
        EXPECT_EQ(alert->text(), QStringLiteral("No mail program could be opened."));
        EXPECT_EQ(alert->windowTitle(), KWBundleName());
        saveScreenshot(alert, QStringLiteral("about-no-mail-program"));
        QTest::keyClick(alert, Qt::Key_Return);
        // findChild also finds hidden boxes, so this waits until the alert has left the panel
        // altogether and not just closed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !about.aboutPanel()->findChild<QMessageBox *>(); }, 30000));
    }
    // The record ends with a NUL, so "a\0b\0" splits into "a", "b" and an empty piece. Taking that
    // piece off also proves that the last argument was ended.
    QList<QByteArray> got = velmora::test::readFile(record).split('\0');
    ASSERT_EQ(got.takeLast(), QByteArray());
    EXPECT_EQ(got, (QList<QByteArray>{"--utf8", "--subject", KWContactTitle().toUtf8(), kZQSupportAddress.toUtf8()}));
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
    // The worker has finished, yet the view is still empty: the lines reach it only once this
    // thread's event loop runs.
    EXPECT_TRUE(log.loggerView()->toPlainText().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.loggerView()->toPlainText().contains(QLatin1String("second")); }, 30000));
    // "bare" is followed directly by the next timestamp, because printLogMsg adds neither a time
    // nor a line end, while appendLogMsg adds both.
    const QRegularExpression shape(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\d  \\d\\d-\\d\\d-\\d\\d  :  first\nbare\\d{4}-\\d\\d-\\d\\d  \\d\\d-\\d\\d-\\d\\d  :  second\n$"));
    EXPECT_TRUE(shape.match(log.loggerView()->toPlainText()).hasMatch()) << log.loggerView()->toPlainText().toStdString();
    log.showLogView();
    saveScreenshot(log.window(), QStringLiteral("log-window"));
    log.clearLog();
    EXPECT_TRUE(log.loggerView()->toPlainText().isEmpty());
}

} // namespace
