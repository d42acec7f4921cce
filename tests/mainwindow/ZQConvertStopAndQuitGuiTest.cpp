// The end of a run the user interrupts, on the real engines under the real delegate and main
// window: a Stop neither powers the computer off nor opens the output folder while a run that
// ends by itself after a failed item powers off; the quit key on the progress sheet, the
// application menu's Quit (clicked through a private X server) and the main window's close box
// (the window manager's close request there) ask "Stop the conversion and quit?", Cancel keeps
// the run, and OK stops it, sets its cut output aside and quits with no child process left.

#include "convertAndProfile/ConvertManagerTestSupport.h"
#include "mainwindow/KWAnimation.h"
#include "mainwindow/ZQAppController.h"
#include "mainwindow/ZQProgressController.h"
#include "mainwindow/ZelkVideoConverterAppDelegate.h"
#include "convertAndProfile/encoder/KWOutputStreams.h"
#include "platform/KWPlatformActions.h"
#include "support/ChildProcesses.h"
#include "support/GuiTestSupport.h"
#include "support/KWTestXServer.h"

#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

using namespace velmora::test;

namespace {

const QString kH264Builder = QStringLiteral("Video_To_H264_With_AVEncoder");
constexpr int kRunTimeoutMs = 180000;
const QString kQuestion = QStringLiteral("Stop the conversion and quit?");

// The pointer moved to a point of the screen, and with click a left click there, through the X
// server as a person's hand does it.
bool moveOnScreen(const QPoint &point, bool click = false)
{
    QStringList arguments{QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())};
    if (click)
        arguments << QStringLiteral("click") << QStringLiteral("1");
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    return xdotool.waitForFinished(60000) && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

bool clickOnScreen(const QPoint &point)
{
    return moveOnScreen(point, true);
}

class ZQConvertStopAndQuitGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KWLogger::discardSharedLoggerForTesting();
        KWSetAnimationTimeScale(0);
        m_fake = std::make_shared<KWFakePlatformActions>();
        KWPlatformActions::setShared(m_fake);
        m_output = makeTempDir();
        m_controller = std::make_unique<ZQAppController>();
        m_delegate = std::make_unique<ZelkVideoConverterAppDelegate>();
        m_delegate->setAppController(m_controller.get());
        m_delegate->setTerminator([this] { ++m_terminations; });
        ASSERT_TRUE(m_delegate->applicationDidFinishLaunching());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_delegate->window()));
        m_fake->clear();   // the first launch's home page
        setManagerSettings(m_output);
        setWhenDone(true);
    }

    void TearDown() override
    {
        setWhenDone(false);
        m_delegate.reset();
        m_controller.reset();
        KWPlatformActions::setShared(nullptr);
        KWLogger::discardSharedLoggerForTesting();
    }

    static void setWhenDone(bool on)
    {
        const std::shared_ptr<KWAppSetting> app = KWSetting::shareSetting()->appSetting();
        app->setIsShutdowWhenDone(on);
        app->setIsOpenFolderWhenDone(on);
        // An earlier test of the same program may have left the music-library hand-over on: its
        // call is not one of the when-done calls these tests count.
        app->setIsAdd2iTunesLib(false);
    }

    std::shared_ptr<KWFileNode> fileItem(const QString &path) { return probedManagerFileItem(path, kH264Builder); }

    ZQProgressController *sheet() const { return m_controller->progressController(); }

    // Starts a run of the 90 s source and waits until its encode shows progress on the sheet.
    std::shared_ptr<KWFileNode> startLongRun()
    {
        auto item = fileItem(longConversionSource());
        if (!item)
            return nullptr;
        m_controller->mediaFiles() = {item};
        m_controller->startConvertProgressView();
        if (!sheet() || !QTest::qWaitFor([this] { return sheet()->curProgress()->value() > 0; }, 60000)) {
            ADD_FAILURE() << "the encode did not show progress";
            return nullptr;
        }
        EXPECT_TRUE(sheet()->shutdownButton()->isChecked());
        EXPECT_TRUE(sheet()->openButton()->isChecked());
        return item;
    }

    // The question, once open.
    QMessageBox *question()
    {
        const bool shown = QTest::qWaitFor([this] {
            return m_delegate->quitDuringConversionAlert() && m_delegate->quitDuringConversionAlert()->isVisible();
        }, 30000);
        QMessageBox *box = m_delegate->quitDuringConversionAlert();
        if (!shown || !box)
            return nullptr;
        EXPECT_EQ(box->text(), kQuestion);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->parentWidget(), m_delegate->window());
        return box;
    }

    // OK: the run stops, the program quits (the quit sequence runs as the event loop would end),
    // no child process is left, the cut output stands only under the marked name, and nothing
    // was powered off or opened.
    void answerOkAndExpectACleanQuit(QMessageBox *box, const std::shared_ptr<KWFileNode> &item)
    {
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        EXPECT_EQ(m_terminations, 1);
        EXPECT_EQ(sheet()->state_remain_above_progress()->text(), QStringLiteral("Stopping..."));
        m_delegate->applicationWillTerminate();
        EXPECT_TRUE(childProcesses().isEmpty());
        const QString output = item->outputName();
        ASSERT_FALSE(output.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(output));
        const QFileInfo info(output);
        const QString aside = info.dir().filePath(info.completeBaseName() + QStringLiteral(".incomplete.") + info.suffix());
        EXPECT_TRUE(KWOutputHasDecodableFrame(aside)) << aside.toStdString();
        EXPECT_TRUE(logText().contains(QLatin1String("The application quits during the conversion: the conversion is stopped.")));
        EXPECT_EQ(m_fake->calls(), QStringList());
    }

    // Runs this test again in a child process under a private X server with the X11 window
    // system, and checks that it passed there (called outside that window system).
    void runThisTestUnderAPrivateXServer()
    {
        if (!KWTestXServer::available())
            GTEST_SKIP() << "Xvfb is not installed";
        KWTestXServer server(QSize(1280, 800));
        ASSERT_TRUE(server.isRunning());
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcess inner;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), server.display());
        inner.setProcessEnvironment(environment);
        inner.setProcessChannelMode(QProcess::MergedChannels);
        inner.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(test->test_suite_name()),
                                                                 QString::fromUtf8(test->name()))});
        const bool ended = inner.waitForFinished(600000);
        const QByteArray output = inner.readAll();
        ASSERT_TRUE(ended) << output.toStdString();
        EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
    }

    static bool underX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

    std::shared_ptr<KWFakePlatformActions> m_fake;
    QString m_output;
    std::unique_ptr<ZQAppController> m_controller;
    std::unique_ptr<ZelkVideoConverterAppDelegate> m_delegate;
    int m_terminations = 0;
};

// With both when-done boxes ticked: a Stop makes neither call; a run that ends by itself after a
// failed item powers off, but does not open the folder it wrote nothing into (a run that ends
// well is in the run tests).
TEST_F(ZQConvertStopAndQuitGuiTest, WhenDoneOptionsFollowOnlyARunThatEndsByItself)
{
    const auto item = startLongRun();
    ASSERT_TRUE(item);
    QTest::mouseClick(sheet()->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_controller->isConverting(); }, kStopHangGuardMs));
    EXPECT_TRUE(m_controller->convertRun().wasStopped());
    EXPECT_FALSE(m_controller->convertRun().failed());
    EXPECT_EQ(m_fake->calls(), QStringList());

    const QString vanishing = makeTempDir() + QStringLiteral("/vanishing.mp4");
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("media/small.mp4")), vanishing));
    const auto failing = fileItem(vanishing);
    ASSERT_TRUE(failing);
    QFile::remove(vanishing);   // probed, then gone before the run
    m_controller->mediaFiles() = {failing};
    m_controller->startConvertProgressView();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_controller->isConverting(); }, kRunTimeoutMs));
    EXPECT_TRUE(m_controller->convertRun().failed());
    EXPECT_EQ(m_fake->calls(), QStringList{QStringLiteral("powerOff")});
}

TEST_F(ZQConvertStopAndQuitGuiTest, TheQuitKeyAsksBeforeStoppingTheRun)
{
    const auto item = startLongRun();
    ASSERT_TRUE(item);
    QDialog *panel = sheet()->progressPanel();
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([panel] { return panel->isActiveWindow(); }, 30000));

    // Ctrl+Q on the sheet asks; Escape keeps the run.
    QTest::keyClick(panel, Qt::Key_Q, Qt::ControlModifier);
    QMessageBox *box = question();
    ASSERT_TRUE(box);
    QTest::keyClick(box, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_delegate->quitDuringConversionAlert(); }, 30000));
    EXPECT_EQ(m_terminations, 0);
    EXPECT_TRUE(m_controller->isConverting());
    EXPECT_EQ(sheet()->state_remain_above_progress()->text(), QStringLiteral("Converting..."));

    // Asked again from the sheet, brought to the front again, OK stops the run and quits.
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([panel] { return panel->isActiveWindow(); }, 30000));
    QTest::keyClick(panel, Qt::Key_Q, Qt::ControlModifier);
    box = question();
    ASSERT_TRUE(box);
    saveScreenshot(box, QStringLiteral("quit-during-conversion"));
    answerOkAndExpectACleanQuit(box, item);
}

// The application menu's Quit as a person reaches it while the progress sheet blocks the main
// window: a click on the menu's title in the menu bar and one on its Quit item, both through
// the X server (a private one; this test runs itself there), as no event made inside Qt would.
TEST_F(ZQConvertStopAndQuitGuiTest, TheApplicationMenusQuitTakesClicksDuringARun)
{
    if (!underX11()) {
        runThisTestUnderAPrivateXServer();
        return;
    }
    const auto item = startLongRun();
    ASSERT_TRUE(item);
    auto *window = qobject_cast<QMainWindow *>(m_delegate->window());
    ASSERT_TRUE(window);
    QMenuBar *bar = window->menuBar();
    QAction *quit = m_delegate->quiteMainMenuBarItem();
    auto *menu = quit ? qobject_cast<QMenu *>(quit->parent()) : nullptr;
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QTest::qWaitFor([this] { return sheet()->progressPanel()->isVisible(); }, 30000));
    QTest::qWait(200);   // mapped and stacked on the server

    const QRect title = bar->actionGeometry(menu->menuAction());
    ASSERT_TRUE(title.isValid());
    ASSERT_TRUE(clickOnScreen(bar->mapToGlobal(title.center())));
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 30000)) << "the menu did not open";
    QTest::qWait(200);
    // The window's own menus stay shut while it is blocked, also passed over from this one.
    QMenu *edit = window->findChild<QMenu *>(QStringLiteral("selectionMenu"));
    ASSERT_TRUE(edit);
    ASSERT_TRUE(moveOnScreen(bar->mapToGlobal(bar->actionGeometry(edit->menuAction()).center())));
    QTest::qWait(500);
    EXPECT_FALSE(edit->isVisible());
    if (!menu->isVisible()) {
        ASSERT_TRUE(clickOnScreen(bar->mapToGlobal(title.center())));
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 30000)) << "the menu did not open again";
        QTest::qWait(200);
    }
    ASSERT_TRUE(clickOnScreen(menu->mapToGlobal(menu->actionGeometry(quit).center())));
    QMessageBox *box = question();
    ASSERT_TRUE(box);
    EXPECT_TRUE(m_controller->isConverting());
    saveScreenshot(window, QStringLiteral("quit-menu-during-conversion"));
    answerOkAndExpectACleanQuit(box, item);
}

// The close box: under a private X server with the X11 window system (this test runs itself
// there), the window manager's close request for the main window, which the sheet blocks.
TEST_F(ZQConvertStopAndQuitGuiTest, TheMainWindowsCloseBoxAsksBeforeStoppingTheRun)
{
    if (!underX11()) {
        runThisTestUnderAPrivateXServer();
        return;
    }

    const auto item = startLongRun();
    ASSERT_TRUE(item);
    QWidget *window = m_delegate->window();
    // Closed by code, the window is not blocked; the close box's request is what Qt drops.
    ASSERT_TRUE(sendWindowCloseRequest(qgetenv("DISPLAY"), window->winId()));
    QMessageBox *box = question();
    ASSERT_TRUE(box);
    EXPECT_TRUE(window->isVisible());
    saveScreenshot(window, QStringLiteral("quit-during-conversion-x11"));
    QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(m_terminations, 0);
    EXPECT_TRUE(m_controller->isConverting());

    ASSERT_TRUE(sendWindowCloseRequest(qgetenv("DISPLAY"), window->winId()));
    box = question();
    ASSERT_TRUE(box);
    answerOkAndExpectACleanQuit(box, item);
}

} // namespace
