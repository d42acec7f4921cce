// The application shell: the interface language (locale table, set-up, translators, the
// Language menu's check mark and the restart question), the launch and quit sequences of the
// delegate, files handed over before and after launch, closing the main window, and the main
// window's press that ends a field's editing.

#include "Utilities/KWApplicationLanguage.h"
#include "mainwindow/KWWindow.h"
#include "mainwindow/ZQAppController.h"
#include "mainwindow/ZQAppPluginProtocol.h"
#include "mainwindow/ZelkVideoConverterAppDelegate.h"

#include "mainwindow/KWUpgradeController.h"
#include "support/GuiTestSupport.h"
#include "support/KWTestHTTPServer.h"
#include "Utilities/KWLog.h"
#include "platform/KWBundle.h"
#include "platform/KWPlatformActions.h"
#include "platform/KWPlayerProcessRegistry.h"
#include "platform/KWUserDefaults.h"
#include "support/TestSupport.h"

#include <QtCore/QElapsedTimer>

#include <gtest/gtest.h>

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTranslator>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <csignal>
#include <utility>

using namespace velmora::test;

namespace {

// ---- Language ----

TEST(KWApplicationLanguage, SystemLocalesMapOntoTheElevenCodes)
{
    // Each row pairs a locale name with the interface code it must give. Encoding and modifier
    // suffixes do not count ("de_AT.UTF-8@euro" is "de"), while the region decides for Portuguese
    // and Chinese: "pt_PT" has its own code but "pt_BR" falls back to "en", and Hong Kong and
    // Macau go with Taiwan to "zh-Hant".
    const struct {
        const char *locale;
        const char *code;
    } table[] = {
        {"en_US", "en"}, {"en_GB.UTF-8", "en"}, {"ja_JP", "ja"}, {"de_DE", "de"}, {"de_AT.UTF-8@euro", "de"},
        {"de_CH", "de"}, {"it_IT", "it"}, {"fr_FR", "fr"}, {"fr_CA", "fr"}, {"es_ES", "es"}, {"es_MX", "es"},
        {"ko_KR", "ko"}, {"pt_PT", "pt-PT"}, {"pt_BR", "en"}, {"zh_TW", "zh-Hant"}, {"zh_HK", "zh-Hant"},
        {"zh_MO", "zh-Hant"}, {"zh_CN", "zh-Hans"}, {"zh_SG", "zh-Hans"}, {"ru_RU", "en"}, {"nl_NL", "en"},
        {"C", "en"}, {"POSIX", "en"}, {"", "en"},
    };
    for (const auto &row : table)
        EXPECT_EQ(KWLanguageCodeForLocale(QLocale(QString::fromLatin1(row.locale))), QString::fromLatin1(row.code))
            << row.locale;
}

TEST(KWApplicationLanguage, SetUpWritesTheInterfaceLanguageFromTheChoice)
{
    // A row is one program start: the choice found in the defaults, the system's locale, and the
    // single language the set-up must write.
    const struct {
        const char *stored;   // nullptr: nothing stored
        const char *system;
        const char *expected;
    } table[] = {
        {nullptr, "de_DE", "de"},       // "Default" by the registered default
        {"Default", "en_US", "en"},     // a regional English is English
        {"Default", "pt_BR", "en"},     // not among the codes
        {"Default", "zh_HK", "zh-Hant"},
        {"ja", "de_DE", "ja"},          // a choice wins over the system
        {"zh-Hans", "en_US", "zh-Hans"},
        {"klingon", "fr_FR", "fr"},     // an unknown stored value reads as "Default"
    };
    const QString folder = makeTempDir();
    // Numbers the defaults files, defaults-0.conf to defaults-6.conf, so that a choice stored for
    // one row cannot be read by the next.
    int n = 0;
    for (const auto &row : table) {
        KWUserDefaults defaults(folder + QStringLiteral("/defaults-%1.conf").arg(n++));
        // No row expects "ko", so a set-up that kept the old list, or only added to it, fails in
        // every row.
        defaults.setObject(kKWAppleLanguagesKey, QVariantList{QStringLiteral("ko")});   // a previous run's
        // For the nullptr row the key stays unset, which makes the registered default answer
        // instead of a stored value.
        if (row.stored)
            defaults.setObject(kAppCustomizeLanguage, QString::fromLatin1(row.stored));
        KWSetupApplicationLanguage(defaults, QLocale(QString::fromLatin1(row.system)));
        // The whole list is compared: the language must be its only entry.
        EXPECT_EQ(defaults.appleLanguages(), QStringList{QString::fromLatin1(row.expected)})
            << (row.stored ? row.stored : "(none)") << " on " << row.system;
        // The set-up reads the choice without correcting it: "klingon" gives French on a French
        // system, yet is still "klingon" in the defaults afterwards.
        EXPECT_EQ(defaults.stringForKey(kAppCustomizeLanguage),
                  row.stored ? QString::fromLatin1(row.stored) : QStringLiteral("Default"));
    }
}

TEST(KWApplicationLanguage, QtsOwnTranslationsLoadWhereDebianShipsThem)
{
    QCoreApplication *application = QCoreApplication::instance();
    const struct {
        const char *code;
        const char *file;   // nullptr: none ships
    } table[] = {{"de", "qtbase_de.qm"}, {"zh-Hant", "qtbase_zh_TW.qm"}, {"zh-Hans", "qtbase_zh_CN.qm"},
                 {"ja", "qtbase_ja.qm"}, {"pt-PT", nullptr}};
    for (const auto &row : table) {
        // Returns the files that were loaded. The translators themselves become children of the
        // application, which is how the clean-up at the end of the loop finds them; deleting a
        // QTranslator also takes it out of the application.
        const QStringList loaded = KWInstallTranslators(*application, QString::fromLatin1(row.code));
        if (row.file) {
            // Fatal on purpose, because first() below must not be called on an empty list.
            ASSERT_EQ(loaded.size(), 1) << row.code;
            EXPECT_EQ(QFileInfo(loaded.first()).fileName(), QString::fromLatin1(row.file));
        } else {
            // A language without a Qt file is no error; the result is just empty.
            EXPECT_TRUE(loaded.isEmpty()) << row.code;
        }
        // Leave the test program in English.
        for (QTranslator *translator : application->findChildren<QTranslator *>())
            delete translator;
    }
}

// ---- The delegate ----

// With VELMORA_SCREENSHOT_DIR set, saves a picture of the widget for a person to look at.
using velmora::test::saveScreenshot;

// Runs a real delegate and controller, with the steps that would reach outside the test replaced:
// platform actions go to a fake, quitting is counted and relaunching is recorded. Tests call
// launch() themselves, so that they can first store settings or hand over files.
class ZelkVideoConverterAppDelegateGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The logger is shared by the whole process. Dropping it here and in TearDown keeps one
        // test's logger from being carried into the next.
        KWLogger::discardSharedLoggerForTesting();
        m_fake = std::make_shared<KWFakePlatformActions>();
        // Installed before the controller and the delegate are built, so that they find the fake
        // from their first call on.
        KWPlatformActions::setShared(m_fake);
        // The standard defaults outlive a test too; without this a language chosen in one test
        // would decide the menu's mark in the next.
        KWUserDefaults::standardUserDefaults().removeObjectForKey(kAppCustomizeLanguage);
        m_controller = std::make_unique<ZQAppController>();
        m_delegate = std::make_unique<ZelkVideoConverterAppDelegate>();
        // The delegate gets a plain pointer and does not own the controller, so the controller has
        // to outlive it.
        m_delegate->setAppController(m_controller.get());
        // Takes the place of the real quit. The test program keeps running, and a test can tell no
        // quit, one quit and a repeated quit apart.
        m_delegate->setTerminator([this] { ++m_terminations; });
        // Keeps the command line as one list, the program first and its arguments after it, and
        // starts no process. With the answer true the delegate goes on to quit, as the restart
        // test checks.
        m_delegate->setRelauncher([this](const QString &program, const QStringList &arguments) {
            m_relaunches.append(QStringList{program} + arguments);
            return true;
        });
    }

    void TearDown() override
    {
        // The delegate goes first because it still points at the controller.
        m_delegate.reset();
        m_controller.reset();   // with the main window it built
        KWUserDefaults::standardUserDefaults().removeObjectForKey(kAppCustomizeLanguage);
        KWPlatformActions::setShared(nullptr);
        KWLogger::discardSharedLoggerForTesting();
    }

    // Launches and waits until the window is on screen. The ASSERT macros here leave only this
    // function, not the test that called it, so after a failed launch the calling test still runs
    // on.
    void launch()
    {
        ASSERT_TRUE(m_delegate->applicationDidFinishLaunching());
        ASSERT_NE(m_delegate->window(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_delegate->window()));
    }

    // The tag is the item's position in the menu: 0 is "Default", 3 is German, 10 is Simplified
    // Chinese. A tag past the end gives nullptr.
    QAction *languageItem(int tag) const
    {
        return m_delegate->languageMenu()->actions().value(tag);
    }

    // Collects every checked title in menu order, so comparing with a list of one also shows that
    // no second mark was left behind.
    QStringList checkedLanguages() const
    {
        QStringList checked;
        for (QAction *item : m_delegate->languageMenu()->actions())
            if (item->isChecked())
                checked.append(item->text());
        return checked;
    }

    std::shared_ptr<KWFakePlatformActions> m_fake;
    std::unique_ptr<ZQAppController> m_controller;
    std::unique_ptr<ZelkVideoConverterAppDelegate> m_delegate;
    int m_terminations = 0;
    // One entry for each relaunch asked for, in the order of the requests.
    QList<QStringList> m_relaunches;
};

TEST_F(ZelkVideoConverterAppDelegateGuiTest, AboutAndCheckForUpdatesOpenTheirSheets)
{
    // The update address points at a port nothing listens on: no test reaches the internet.
    quint16 closedPort = 0;
    {
        // Lives only for this block: it supplies a port number that was free a moment ago, and its
        // destruction closes the port again.
        velmora::test::KWTestHTTPServer closed;
        closedPort = closed.port();
    }
    launch();
    KWUserDefaults::standardUserDefaults().setObject(kKWUpdateInformationURLKey,
                                                     QStringLiteral("http://127.0.0.1:%1/update.plist").arg(closedPort));
    ASSERT_TRUE(m_delegate->aboutMainMenuBarItem()->isEnabled());
    m_delegate->aboutMainMenuBarItem()->trigger();
    // The panels are looked up by object name below the main window, so renaming one or giving it
    // another parent breaks this test.
    auto *about = m_delegate->window()->findChild<QDialog *>(QStringLiteral("aboutPanel"));
    // trigger() has returned while the panel is still open, so opening it must not block until it
    // is closed.
    ASSERT_TRUE(about && about->isVisible());
    about->accept();
    auto *updates = m_delegate->window()->menuBar()->findChild<QAction *>(QStringLiteral("checkForUpdatesMainMenuBarItem"));
    ASSERT_TRUE(updates);
    updates->trigger();
    auto *sheet = m_delegate->window()->findChild<QDialog *>(QStringLiteral("updatePanel"));
    ASSERT_TRUE(sheet && sheet->isVisible());
    auto *failed = sheet->findChild<QLabel *>(QStringLiteral("internetFailed"));
    // The failure arrives through the event loop, so the test waits for the label to appear
    // instead of looking once.
    EXPECT_TRUE(QTest::qWaitFor([failed] { return failed->isVisible(); }, 30000));
    sheet->hide();
    // The defaults are shared with later tests, which must not find the closed port's address
    // there.
    KWUserDefaults::standardUserDefaults().setObject(kKWUpdateInformationURLKey, QVariant());
}

TEST_F(ZelkVideoConverterAppDelegateGuiTest, LaunchBuildsTheMenusAndLogsTheBuildDate)
{
    launch();
    EXPECT_TRUE(m_delegate->isApplicationFinishedLanch());
    // Without mouse tracking Qt delivers move events to a widget only while a button is held down.
    EXPECT_TRUE(m_delegate->window()->hasMouseTracking());
    EXPECT_EQ(m_delegate->aboutMainMenuBarItem()->text(), QStringLiteral("About Velmora"));
    EXPECT_EQ(m_delegate->hiddenMainMenuBarItem()->text(), QStringLiteral("Hide Velmora"));
    EXPECT_EQ(m_delegate->quiteMainMenuBarItem()->text(), QStringLiteral("Quit Velmora"));
    EXPECT_EQ(m_delegate->helpMainMenuBarItem()->text(), QStringLiteral("Velmora Help"));
    // The Language menu closes the menu that holds the Help item.
    auto *helpMenu = qobject_cast<QMenu *>(m_delegate->helpMainMenuBarItem()->parent());
    ASSERT_NE(helpMenu, nullptr);
    EXPECT_EQ(helpMenu->actions().last()->menu(), m_delegate->languageMenu());
    EXPECT_EQ(m_delegate->languageMenu()->title(), QStringLiteral("Language"));

    const QStringList titles = [&] {
        QStringList list;
        for (QAction *item : m_delegate->languageMenu()->actions())
            list.append(item->text());
        return list;
    }();
    // This order is what languageItem() relies on. Moving or inserting a language changes the tags
    // used in the tests below.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Default"), QStringLiteral("American English"),
                                   QStringLiteral("日本語"), QStringLiteral("Deutsch"), QStringLiteral("italiano"),
                                   QStringLiteral("français"), QStringLiteral("español de España"),
                                   QStringLiteral("한국어"), QStringLiteral("português europeu"),
                                   QStringLiteral("繁體中文"), QStringLiteral("简体中文")}));

    const QByteArray log = readFile(KWCurrentLogFilePath());
    const qsizetype at = log.indexOf("BUILD DATE:");
    // indexOf() gives -1 when the text is missing, and the cut below would then start at a
    // meaningless place.
    ASSERT_GE(at, 0);
    // "BUILD DATE:" is 11 characters long. With the label at 100 and the line's end at 130, the
    // cut starts at 111 and takes 130 - 100 - 11 = 19 characters, the length of "Dec-3-2017
    // 12:32:01".
    const QString line = QString::fromUtf8(log.mid(at + 11, log.indexOf('\n', at) - at - 11));
    // Anchored at both ends: the date follows the colon without a space, and its day has no
    // leading zero.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2}-[1-9][0-9]?-[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}$"))
                    .match(line)
                    .hasMatch())
        << line.toStdString();
}

TEST(ZelkVideoConverterAppDelegate, BuildDateJoinsMonthDayAndYearWithDashes)
{
    // The compiler's __DATE__ pads a day below 10 with a second space. Replacing each space by a
    // dash would give "Dec--3-2017", so the two spaces must count as one separator.
    EXPECT_EQ(ZelkVideoConverterAppDelegate::buildDateString("Dec  3 2017", "12:32:01"),
              QStringLiteral("Dec-3-2017 12:32:01"));
    EXPECT_EQ(ZelkVideoConverterAppDelegate::buildDateString("Dec 13 2017", "02:03:04"),
              QStringLiteral("Dec-13-2017 02:03:04"));
}

TEST_F(ZelkVideoConverterAppDelegateGuiTest, LanguageMenuChecksTheStoredChoiceUntilTheNextStart)
{
    // Stored before the launch, since the menu takes its mark from the value found then.
    KWUserDefaults::standardUserDefaults().setObject(kAppCustomizeLanguage, QStringLiteral("fr"));
    launch();
    EXPECT_EQ(checkedLanguages(), QStringList{QStringLiteral("français")});

    // Choosing German and cancelling stores German at once; the mark stays on this run's French.
    languageItem(3)->trigger();
    // The question does not block either: trigger() returns with the box open, and the test
    // presses its buttons itself.
    QMessageBox *alert = m_delegate->languageRestartAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(checkedLanguages(), QStringList{QStringLiteral("français")});
    alert->button(QMessageBox::Cancel)->click();
    // Cancel declines only the restart. The new language is kept for the next start.
    EXPECT_EQ(KWUserDefaults::standardUserDefaults().stringForKey(kAppCustomizeLanguage), QStringLiteral("de"));
    EXPECT_EQ(checkedLanguages(), QStringList{QStringLiteral("français")});
    EXPECT_TRUE(m_relaunches.isEmpty());
    EXPECT_EQ(m_terminations, 0);

    // Nothing stored reads as "Default".
    KWUserDefaults::standardUserDefaults().removeObjectForKey(kAppCustomizeLanguage);
    // Reads the stored choice again and moves the mark, here from French to "Default".
    m_delegate->resetMenuBarItemCurrentName();
    EXPECT_EQ(checkedLanguages(), QStringList{QStringLiteral("Default")});
}

TEST_F(ZelkVideoConverterAppDelegateGuiTest, RestartQuestionOkStartsTheRelauncherAndQuits)
{
    launch();
    languageItem(10)->trigger();
    QMessageBox *alert = m_delegate->languageRestartAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
    EXPECT_EQ(alert->text(), QStringLiteral("Are your sure you want to restart the application now?"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("Language changes take effect in application the next time you open it."));
    EXPECT_EQ(alert->defaultButton(), alert->button(QMessageBox::Ok));
    saveScreenshot(alert, QStringLiteral("language-restart-question"));
    // Nothing is stored while the question is open.
    EXPECT_FALSE(KWUserDefaults::standardUserDefaults().hasStoredValue(kAppCustomizeLanguage));
    EXPECT_TRUE(m_relaunches.isEmpty());

    alert->button(QMessageBox::Ok)->click();
    EXPECT_EQ(KWUserDefaults::standardUserDefaults().stringForKey(kAppCustomizeLanguage), QStringLiteral("zh-Hans"));
    // Fatal, because the checks below take the first entry.
    ASSERT_EQ(m_relaunches.size(), 1);
    // The expected command line is the helper's path, then this program's path and its process id,
    // in that order.
    EXPECT_EQ(m_relaunches.first(),
              (QStringList{KWBundleBinPath(QStringLiteral("appRelauncher")), QCoreApplication::applicationFilePath(),
                           QString::number(QCoreApplication::applicationPid())}));
    // The recorder starts nothing, so this is the one check that the helper really exists beside
    // the program and can be run.
    EXPECT_TRUE(QFileInfo(m_relaunches.first().first()).isExecutable());
    EXPECT_EQ(m_terminations, 1);
}

TEST_F(ZelkVideoConverterAppDelegateGuiTest, FilesHandedOverBeforeLaunchWaitForIt)
{
    const QString first = QStringLiteral("/videos/first.mp4");
    const QString second = QStringLiteral("/videos/second.mp4");
    m_delegate->applicationOpenFiles({first});
    m_delegate->applicationOpenFiles({second});   // replaces the first hand-over
    // A hand-over replaces the waiting list as a whole and is not added to it; until the launch
    // the controller hears of none of them.
    EXPECT_EQ(m_delegate->remoteContentFile(), QStringList{second});
    EXPECT_TRUE(m_controller->mediaFiles().isEmpty());

    // Replaces the list once more, so the two made-up paths above never reach the controller and
    // exactly one file is expected after the launch.
    m_delegate->applicationOpenFiles({fixturePath(QStringLiteral("media/small.mp4"))});
    // Added with the controller's 0.75 s delay, then probed and listed: never sooner (a lower
    // bound only, since showing the window may itself take longer than the delay).
    QElapsedTimer sinceLaunch;
    // Started before launch(), so the measured time covers the whole delay wherever in the launch
    // it begins.
    sinceLaunch.start();
    launch();
    // The waiting list is emptied as soon as it is passed on, before the file shows up in the
    // controller's list. Otherwise the same files could be handed over again.
    EXPECT_TRUE(m_delegate->remoteContentFile().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->mediaFiles().size(), 1, kStopHangGuardMs);
    EXPECT_GE(sinceLaunch.elapsed(), 750);

    // After launch hand-overs go straight to the controller.
    m_delegate->applicationOpenFiles({fixturePath(QStringLiteral("media/short-0.8s.mp4"))});
    EXPECT_TRUE(m_delegate->remoteContentFile().isEmpty());
    // Two, not one: a later hand-over adds to the files already listed.
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->mediaFiles().size(), 2, kStopHangGuardMs);

    // The answer comes from the file name's extension, in upper or lower case.
    EXPECT_TRUE(ZelkVideoConverterAppDelegate::applicationOpenFile(QStringLiteral("/a/b.MKV")));
    EXPECT_FALSE(ZelkVideoConverterAppDelegate::applicationOpenFile(QStringLiteral("/a/b.txt")));
}

TEST_F(ZelkVideoConverterAppDelegateGuiTest, ClosingTheMainWindowQuitsHidingItDoesNot)
{
    launch();
    QWidget *window = m_delegate->window();
    // A flip hides the main window for a while: no quit.
    window->hide();
    // Lets the event loop run, so that a quit asked for with a delay would show up in the count.
    QTest::qWait(50);
    EXPECT_EQ(m_terminations, 0);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // A close the window refuses keeps the program running.
    struct Refuse : QObject {
        // Both steps are needed. A close event starts out accepted, so ignore() is what makes
        // close() fail, and returning true keeps the event from the window, which could accept it
        // again.
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() != QEvent::Close)
                return false;
            event->ignore();
            return true;
        }
    } refuse;
    window->installEventFilter(&refuse);
    window->close();
    QTest::qWait(50);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(m_terminations, 0);
    // The filter has to go before the second close(), which is meant to succeed.
    window->removeEventFilter(&refuse);

    window->close();
    // The quit may come later through the event loop, so the count is polled. It must reach
    // exactly 1, with nothing added by the hiding or the refused close.
    QTRY_COMPARE_WITH_TIMEOUT(m_terminations, 1, 30000);
}

TEST_F(ZelkVideoConverterAppDelegateGuiTest, StartWithoutFilesBringsUpTheWindowOnScreen)
{
    launch();
    QWidget *window = m_delegate->window();
    window->showMinimized();
    // The window system may apply the minimised state later, so each change of state here is
    // waited for.
    QTRY_VERIFY_WITH_TIMEOUT(window->isMinimized(), 30000);
    m_delegate->raiseMainWindow();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isMinimized(), 30000);
    EXPECT_TRUE(window->isVisible());

    // While a tool window stands in for the hidden main window, that window comes up instead.
    window->hide();
    // Neither the delegate nor the controller is told about this window, so raiseMainWindow() has
    // to find it among the application's own windows.
    QWidget tool;
    tool.showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(tool.isMinimized(), 30000);
    m_delegate->raiseMainWindow();
    QTRY_VERIFY_WITH_TIMEOUT(!tool.isMinimized(), 30000);
    // Bringing the tool window up must not show the main window beside it.
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ZelkVideoConverterAppDelegateGuiTest, QuitSequenceEndsOurPlayersAndMarksACleanQuit)
{
    launch();
    // Starts from true, so that the false expected below can only have been written by the quit
    // sequence.
    KWUserDefaults::standardUserDefaults().setObject(kKWDidSafeTerminateKey, true);
    QStringList order;
    // The registry keeps a callback for each player. Both write the same text, so the test shows
    // that each one ran, not which ran first.
    KWPlayerProcessRegistry::shared().add([&order] { order.append(QStringLiteral("player killed")); });
    KWPlayerProcessRegistry::shared().add([&order] { order.append(QStringLiteral("player killed")); });

    m_delegate->applicationWillTerminate();
    EXPECT_EQ(order, (QStringList{QStringLiteral("player killed"), QStringLiteral("player killed")}));
    // The entries are gone after the quit, so a player is not ended twice.
    EXPECT_EQ(KWPlayerProcessRegistry::shared().count(), 0);
    // Checked apart from the value, because a key that was merely removed could read as false too.
    EXPECT_TRUE(KWUserDefaults::standardUserDefaults().hasStoredValue(kKWDidSafeTerminateKey));
    EXPECT_FALSE(KWUserDefaults::standardUserDefaults().boolForKey(kKWDidSafeTerminateKey));
    // The settings were saved on the way.
    EXPECT_TRUE(readFile(homeDir() + QStringLiteral("/config/Quorvane/Velmora.conf")).contains("kApplicationSetting002"));
}

// A tool window that reports the end of its work for a quit when the test says.
struct ToolWindowStandIn : ZQAppPluginProtocol {
    QStringList fileListNeedToConvert() override { return {}; }
    QWidget *toolWindow() const override { return nullptr; }
    // Keeps the callback instead of calling it, so the tool window counts as still busy until the
    // test calls end().
    void endForQuit(const std::function<void()> &ended) override { pending.append(ended); }
    void end()
    {
        // The list is emptied before the callbacks run. A second end() therefore does nothing, and
        // a request that arrives during a callback lands in the fresh list instead of changing the
        // one being walked.
        for (const std::function<void()> &ended : std::exchange(pending, {}))
            ended();
    }
    QList<std::function<void()>> pending;
};

// A quit signal with tool windows open quits once each has reported the end of its work (as a
// recorder does once its file is finished), once; one that never reports is given up on after the
// limit, and a report that comes later changes nothing.
TEST_F(ZelkVideoConverterAppDelegateGuiTest, AQuitSignalWaitsForTheToolWindowsWithinTheLimit)
{
    // Has to come before the kill() below: without a handler SIGTERM would end the test program
    // itself.
    m_delegate->quitOnSignals();
    // Short enough for the test to sit out, and the source of the "1 s" in the log line checked at
    // the end.
    m_delegate->setToolWindowEndLimitMs(1000);
    const auto online = std::make_shared<ToolWindowStandIn>();
    const auto camera = std::make_shared<ToolWindowStandIn>();
    const auto screen = std::make_shared<ToolWindowStandIn>();
    m_controller->setYoutube(online);
    m_controller->setCameraRecorderController(camera);
    m_controller->setScreenRecord(screen);
    // Both rounds use the same delegate, so the second also shows that a finished quit sequence
    // can be started afresh by another signal.
    for (const bool screenEnds : {true, false}) {
        SCOPED_TRACE(screenEnds ? "every window ends" : "the screen recorder never ends");
        m_terminations = 0;
        ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
        // The signal is acted on in the event loop, not inside kill(), so the requests appear only
        // after some waiting.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->pending.isEmpty(); }, 30000));
        // Exactly one request for each signal. The second round can expect 1 again because end()
        // emptied the list in the first.
        ASSERT_EQ(online->pending.size(), 1);
        ASSERT_EQ(camera->pending.size(), 1);
        online->end();
        camera->end();
        // Two of three windows have reported, and the third still holds the quit back.
        EXPECT_EQ(m_terminations, 0);
        if (screenEnds)
            screen->end();
        // In the first round the last report brings the quit. In the second only the limit of 1000
        // ms can.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_terminations > 0; }, 30000));
        // In the first round nothing is pending any more and this does nothing; in the second it
        // is the late report.
        screen->end();
        // 1500 ms is longer than the limit of 1000 ms, so a limit timer still running after the
        // reports would fire within this wait and raise the count to 2.
        QTest::qWait(1500);   // past the limit
        EXPECT_EQ(m_terminations, 1);
    }
    EXPECT_TRUE(readFile(KWCurrentLogFilePath()).contains("A tool window did not finish its file within 1 s"));
}

TEST(KWWindow, PressAnywhereInTheWindowEndsAFieldsEditing)
{
    KWWindow window;
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *field = new QLineEdit;
    auto *label = new QLabel(QStringLiteral("Output folder"));
    layout->addWidget(field);
    layout->addWidget(label);
    window.setCentralWidget(content);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QWidget other;
    auto *otherLabel = new QLabel(QStringLiteral("elsewhere"), &other);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        // The other window may have become the active one, and a field can hold the keyboard focus
        // only in the active window.
        window.activateWindow();
        field->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), 30000);
        QTest::keyClicks(field, QStringLiteral("Movies"));   // an edit in progress
        int finished = 0;
        // The lambda refers to this round's counter, so the connection is cut at the end of the
        // round, before the counter goes out of scope.
        auto connection = QObject::connect(field, &QLineEdit::editingFinished, [&finished] { ++finished; });
        // A press in another window leaves the field alone.
        QTest::mousePress(otherLabel, button);
        QTest::mouseRelease(otherLabel, button);
        EXPECT_EQ(finished, 0);
        // A press on a label, which takes no focus itself, ends the editing.
        QTest::mousePress(label, button);
        // Checked between press and release: the press alone must take the focus away.
        EXPECT_FALSE(field->hasFocus());
        EXPECT_EQ(finished, 1);
        QTest::mouseRelease(label, button);
        QObject::disconnect(connection);
    }

    // A click on the field starts its editing, and a further click inside it goes on with it.
    window.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(window.isActiveWindow(), 30000);
    int finished = 0;
    QObject::connect(field, &QLineEdit::editingFinished, [&finished] { ++finished; });
    for (const char *click : {"first", "second"}) {
        SCOPED_TRACE(click);
        // Five pixels from the right edge at half height is inside the field but to the right of a
        // short text, so the cursor lands at the end and the " 2" typed below is appended.
        QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(field->width() - 5, field->height() / 2));
        EXPECT_TRUE(field->hasFocus());
        EXPECT_EQ(finished, 0);
    }
    QTest::keyClicks(field, QStringLiteral(" 2"));
    EXPECT_TRUE(field->text().endsWith(QStringLiteral(" 2")));
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_FALSE(field->hasFocus());
    // One signal for the whole stretch of two clicks and typing, sent when the label is clicked.
    EXPECT_EQ(finished, 1);
}

} // namespace
