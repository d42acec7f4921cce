// The end of a run the user interrupts, on the real engines under the real delegate and main
// window: a Stop neither powers the computer off nor opens the output folder while a run that
// ends by itself after a failed item powers off; the quit key on the progress sheet, the
// application menu's Quit (clicked through a private X server) and the main window's close box
// (the window manager's close request there) ask "Stop the conversion and quit?", Cancel keeps
// the run, and OK stops it, sets its cut output aside and quits with no child process left.
// A hang-up (SIGHUP) during a conversion and during a group's join does what OK does, with no
// question; a program killed with SIGKILL during a conversion or a join leaves no engine running
// and no file under the output's own name, and the next start removes its private folder. A
// hang-up or a log-out (SIGTERM) during a screen or camera recording quits once the recording
// is whole.
// A stopped engine that goes on working for long (a stand-in that works until the test releases
// it) is left to work while the window takes clicks and says it is stopping; Stop and Quit each
// end the run only once it stops working, and keep its file.
// A stopped engine that shows no more work but spins on the processor (a stand-in that finished
// its file) is ended once it has spun for the bound, on a runners' clock the test speeds up: the
// run ends, its file is kept as incomplete, and Quit quits, once, however often it was asked
// meanwhile.

#include "camerarecord/ZQCameraRecorderController.h"
#include "convertAndProfile/ConvertManagerTestSupport.h"
#include "mainwindow/KWAnimation.h"
#include "mainwindow/ZQAppController.h"
#include "mainwindow/ZQProgressController.h"
#include "mainwindow/ZelkVideoConverterAppDelegate.h"
#include "model/KWFileGroupNode.h"
#include "platform/KWTemporaryFolder.h"
#include "convertAndProfile/encoder/KWAVEncoderCommand.h"
#include "convertAndProfile/encoder/KWOutputStreams.h"
#include "platform/KWPlatformActions.h"
#include "screenrecord/KWSRWindowController.h"
#include "settings/KWScreenRecorderSetting.h"
#include "settings/ZQCameraRecorderSetting.h"
#include "support/ChildPauser.h"
#include "support/ChildProcesses.h"
#include "support/GuiTestSupport.h"
#include "support/KWTestXServer.h"
#include "support/MediaProbe.h"
#include "support/RunnerClock.h"

#include <gtest/gtest.h>

#include <QtCore/QDirIterator>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <csignal>
#include <cstring>
#include <optional>

using namespace velmora::test;

namespace {

const QString kH264Builder = QStringLiteral("Video_To_H264_With_AVEncoder");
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

// A stand-in for ffmpeg in the folder MARKS: it runs the real ffmpeg (which dies with the
// stand-in) and ends with it, unless SIGTERM came meanwhile; then AFTERSTOP runs, with $child the
// real ffmpeg and $marks the folder. Null when there is no ffmpeg.
QString standInFFmpeg(const QString &marks, const QByteArray &afterStop)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return QString();
    const QString script = marks + QStringLiteral("/ffmpeg");
    writeFile(script, "#!/bin/bash\nmarks='" + marks.toUtf8() + "'\nsetpriv --pdeathsig KILL -- '" + ffmpeg.toUtf8()
                          + "' \"$@\" &\nchild=$!\ntrap 'stopping=1' TERM\nwait \"$child\"; status=$?\n"
                            "[ -n \"$stopping\" ] || exit \"$status\"\n"
                          + afterStop);
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

// A stand-in for ffmpeg whose marks go into the folder: on SIGTERM the real ffmpeg finishes its
// file, the mark "stopped" is left, and the stand-in goes on using the processor, writing the
// seconds it has worked into "worked", until the file "release" appears (or, so that a test that
// went wrong cannot hang, 150 s have passed). It then leaves "released" and waits without working
// for a signal that ends it: only SIGKILL does.
QString workUntilReleasedFFmpeg(const QString &marks)
{
    return standInFFmpeg(marks,
                         // The runner sees the stand-in's processor time, not ffmpeg's: it works
                         // while ffmpeg finishes.
                         "kill -TERM \"$child\"\n"
                         "while kill -0 \"$child\" 2>/dev/null; do i=0; while ((i < 20000)); do ((i++)); done; done\n"
                         "wait \"$child\"; touch \"$marks/stopped\"\n"
                         "start=$SECONDS\n"
                         // A burst of work every half second: its processor time grows without
                         // taking a core from the tests beside it.
                         "while [ ! -e \"$marks/release\" ] && ((SECONDS - start < 150)); do\n"
                         "  i=0; while ((i < 20000)); do ((i++)); done; echo $((SECONDS - start)) > \"$marks/worked\"\n"
                         "  sleep 0.5\n"
                         "done\n"
                         "touch \"$marks/released\"; trap '' TERM; exec sleep 600\n");
}

// A stand-in for ffmpeg whose marks go into the folder: on SIGTERM the real ffmpeg finishes its
// file, the mark "stopped" is left, and the stand-in then spins on the processor without writing
// anything, deaf to SIGTERM, as a hung decoder does: only SIGKILL ends it.
QString spinsAfterStopFFmpeg(const QString &marks)
{
    return standInFFmpeg(marks, "kill -TERM \"$child\"; wait \"$child\"; touch \"$marks/stopped\"\n"
                                "trap '' TERM; while :; do :; done\n");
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
        m_privateFilesBefore = privateFiles();
        m_controller->startConvertProgressView();
        if (!sheet() || !QTest::qWaitFor([this] { return sheet()->curProgress()->value() > 0; }, kRunHangGuardMs)) {
            ADD_FAILURE() << "the encode did not show progress";
            return nullptr;
        }
        EXPECT_TRUE(sheet()->shutdownButton()->isChecked());
        EXPECT_TRUE(sheet()->openButton()->isChecked());
        return item;
    }

    // Starts a run of a group of two 3-minute clips and waits until the join of their parts has
    // written 3 s (with pacedJoinFFmpeg() in place, the join lasts 6 minutes).
    std::shared_ptr<KWFileNode> startMergeRun()
    {
        const QString clip = threeMinuteClip();
        if (clip.isEmpty()) {
            ADD_FAILURE() << "ffmpeg could not make the 3-minute clip";
            return nullptr;
        }
        const auto first = fileItem(clip);
        const auto second = fileItem(clip);
        const auto group = first && second ? KWFileGroupNode::fileGroupNodeWithNodes({first, second}) : nullptr;
        if (!group)
            return nullptr;
        group->setProfile(makeManagerProfile(kH264Builder));
        m_controller->mediaFiles() = {group};
        m_privateFilesBefore = privateFiles();
        m_controller->startConvertProgressView();
        const auto joining = [] {
            for (const pid_t pid : childrenOf(::getpid(), "ffmpeg", false)) {
                if (readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains("concat"))
                    return true;
            }
            return false;
        };
        // Each pass has a progress of its own: the figure is the join's once the join runs.
        if (!QTest::qWaitFor([&] {
                KWEncodeProgress progress{};
                KWVideoConverterUpdateProgress(&progress);
                return joining() && progress.convertedTime >= 3;
            }, kStopHangGuardMs)) {
            ADD_FAILURE() << "the join did not get under way";
            return nullptr;
        }
        return group;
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

    // OK: the run stops, and the program quits cleanly once it has ended.
    void answerOkAndExpectACleanQuit(QMessageBox *box, const std::shared_ptr<KWFileNode> &item)
    {
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        EXPECT_EQ(sheet()->state_remain_above_progress()->text(), QStringLiteral("Stopping..."));
        expectACleanQuit(item);
    }

    // The stopped run ends and the program quits then (the quit sequence runs as the event loop
    // would end): neither an engine nor a part of the run is left, the output folder holds the
    // cut output only under the marked name, where it decodes, and nothing was powered off or
    // opened.
    void expectACleanQuit(const std::shared_ptr<KWFileNode> &item)
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_terminations == 1; }, kStopHangGuardMs));
        EXPECT_FALSE(m_controller->isConverting());
        EXPECT_TRUE(m_controller->convertRun().wasStopped());
        EXPECT_EQ(privateFiles(), m_privateFilesBefore);
        m_delegate->applicationWillTerminate();
        EXPECT_TRUE(childProcesses().isEmpty());
        const NamedProcesses engines = processesNaming(QFile::encodeName(m_output));
        EXPECT_TRUE(engines.pids.isEmpty()) << engines.description();
        const QString output = item->outputName();
        ASSERT_FALSE(output.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(output));
        const QFileInfo info(output);
        const QString aside = info.dir().filePath(info.completeBaseName() + QStringLiteral(".incomplete.") + info.suffix());
        EXPECT_TRUE(KWOutputHasDecodableFrame(aside)) << aside.toStdString();
        EXPECT_EQ(QDir(m_output).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QFileInfo(aside).fileName()});
        EXPECT_TRUE(logText().contains(QLatin1String("The application quits during the conversion: the conversion is stopped.")));
        EXPECT_EQ(m_fake->calls(), QStringList());
    }

    // SIGHUP comes (the delegate quits on signals): the sheet says it stops, and the program
    // quits cleanly once the run has ended.
    void hangUpAndExpectACleanQuit(const std::shared_ptr<KWFileNode> &item)
    {
        ASSERT_EQ(::kill(::getpid(), SIGHUP), 0);
        ASSERT_TRUE(QTest::qWaitFor([this] {
            return sheet()->state_remain_above_progress()->text() == QLatin1String("Stopping...") || m_terminations > 0;
        }, 60000));
        EXPECT_TRUE(logText().contains(QLatin1String("SIGHUP asks the application to quit."))) << logText().toStdString();
        expectACleanQuit(item);
    }

    // The files in this process's private temporary folder and below it.
    static QStringList privateFiles()
    {
        QStringList files;
        QDirIterator it(KWTemporaryFolder::processFolder(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        files.sort();
        return files;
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
    QStringList m_privateFilesBefore;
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
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_controller->isConverting(); }, kRunHangGuardMs));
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

// A hang-up (the terminal that started the program was closed) quits as the question's OK does:
// during a conversion and during a group's join (paced to last minutes), the run stops, the
// program quits once it has ended, and no engine or part is left.
TEST_F(ZQConvertStopAndQuitGuiTest, AHangUpDuringAConversionQuitsAsQuitDoes)
{
    m_delegate->quitOnSignals();
    const auto item = startLongRun();
    ASSERT_TRUE(item);
    hangUpAndExpectACleanQuit(item);
}

TEST_F(ZQConvertStopAndQuitGuiTest, AHangUpDuringAMergeQuitsAsQuitDoes)
{
    const QString ffmpeg = pacedJoinFFmpeg();
    ASSERT_FALSE(ffmpeg.isEmpty());
    const EnvironmentOverride paced(kKWFFmpegEnvironmentVariable, ffmpeg.toUtf8());
    m_delegate->quitOnSignals();
    const auto group = startMergeRun();
    ASSERT_TRUE(group);
    hangUpAndExpectACleanQuit(group);
}

// A quit signal during a recording (the terminal closed, a log-out) ends it as its Stop does: the
// program quits once the recorder's child has finished the file, which is then whole under its
// dated name, decodes without an error and lasts what was recorded up to the signal; no capture
// child is left and nothing is opened. The screen recorder records a private X server's screen,
// the camera recorder a lavfi picture with a tone.
TEST_F(ZQConvertStopAndQuitGuiTest, AQuitSignalDuringARecordingQuitsOnceTheRecordingIsWhole)
{
    if (!KWTestXServer::available())
        GTEST_SKIP() << "Xvfb is not installed";
    KWTestXServer server(QSize(640, 400));
    ASSERT_TRUE(server.isRunning());
    m_delegate->quitOnSignals();
    constexpr qint64 kRecordedMs = 4000;
    enum class Recorder { Screen, Camera };
    const struct {
        Recorder recorder;
        int signal;
    } rows[] = {{Recorder::Screen, SIGHUP}, {Recorder::Screen, SIGTERM}, {Recorder::Camera, SIGHUP}};
    for (const auto &row : rows) {
        const bool screen = row.recorder == Recorder::Screen;
        SCOPED_TRACE((QLatin1String(screen ? "screen" : "camera") + QLatin1String(" recording, SIG")
                      + QLatin1String(sigabbrev_np(row.signal)))
                         .toStdString());
        const QString folder = makeTempDir() + QStringLiteral("/Recordings");
        m_terminations = 0;
        m_fake->clear();
        std::shared_ptr<ZQAppPluginProtocol> window;
        std::function<qint64()> recordedMs;   // what the recording holds by now
        if (screen) {
            const auto setting = KWSetting::shareSetting()->screenRecordSetting();
            setting->setTargetFolder(folder);
            setting->setSessionPresetIndex(2);
            setting->setMaxFramerate(15);
            setting->setCountDown(1);
            setting->setOpenRecordMovie(true);
            setting->setAddToConvertList(false);
            auto recorder = std::make_shared<KWSRWindowController>();
            recorder->setScreenEnvironment(
                {QStringLiteral("xcb"), server.display(), QRect(QPoint(0, 0), server.size()), 1.0});
            recorder->setAudioDeviceSource([] { return QList<KWCaptureDevice>(); });
            recorder->toolWindow()->show();
            recorder->createCaptureRecorder();
            m_controller->setScreenRecord(recorder);
            recorder->onStartRecord();
            recordedMs = [recorder] { return recorder->recordingClockMs(); };
            window = recorder;
        } else {
            const auto setting = KWSetting::shareSetting()->cameraSetting();
            setting->setDefaultTargetPlace(folder);
            setting->setIsFinishedOpenIt(true);
            setting->setIsShowInFinder(true);
            const auto lavfi = [](const QString &graph) {
                KWCaptureDevice device;
                device.uniqueID = device.localizedName = graph;
                device.inputArguments = {QStringLiteral("-re"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                         QStringLiteral("-i"), graph};
                return QList<KWCaptureDevice>{device};
            };
            auto recorder = std::make_shared<ZQCameraRecorderController>();
            recorder->setDeviceSource({[lavfi] { return lavfi(QStringLiteral("testsrc2=size=320x240:rate=25")); },
                                       [lavfi] { return lavfi(QStringLiteral("sine=frequency=440:sample_rate=48000")); }});
            recorder->toolWindow()->show();
            recorder->getReadyToRecord();
            KWCaptureSession *session = recorder->captureSession();
            ASSERT_TRUE(QTest::qWaitFor([session] { return session->isRunning(); }, kRunHangGuardMs));
            auto elapsedUs = std::make_shared<qint64>(0);
            QObject::connect(session, &KWCaptureSession::elapsedChanged, recorder.get(), [session, elapsedUs](qint64 us) {
                if (!session->configuration().outputFile.isEmpty())
                    *elapsedUs = us;
            });
            m_controller->setCameraRecorderController(recorder);
            recorder->setRecording(true);
            recordedMs = [elapsedUs] { return *elapsedUs / 1000; };
            window = recorder;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return recordedMs() >= kRecordedMs; }, kRunHangGuardMs));
        const qint64 atSignalMs = recordedMs();
        ASSERT_EQ(::kill(::getpid(), row.signal), 0);
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_terminations > 0; }, kStopHangGuardMs));

        // As the program quits: nothing captures any more, and the recording is whole.
        const NamedProcesses recording = processesNaming(QFile::encodeName(folder));
        EXPECT_TRUE(recording.pids.isEmpty()) << recording.description();
        EXPECT_EQ(childrenOf(::getpid(), "ffmpeg", false), QList<pid_t>());
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        ASSERT_EQ(files.size(), 1) << files.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(files.first().startsWith(screen ? QStringLiteral("Zelk Screen Recorder ")
                                                    : QStringLiteral("Zelk Camera Recorder ")))
            << files.first().toStdString();
        const QString path = folder + QLatin1Char('/') + files.first();
        // Every frame decoded at its own time stamp: a screen recording keeps the grabs' times, and
        // at a time base of the stated rate two grabs close together would collide in the null output.
        const QByteArray decodeErrors =
            runCapture(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                                  QStringLiteral("-i"), path, QStringLiteral("-enc_time_base"),
                                                  QStringLiteral("-1"), QStringLiteral("-f"), QStringLiteral("null"),
                                                  QStringLiteral("-")},
                       true);
        EXPECT_TRUE(decodeErrors.isEmpty()) << decodeErrors.toStdString();
        // That decode hides frames sharing a stamp and stamps falling back: they are read in the file.
        const QStringList stampFaults = fileStampFaults(path);
        EXPECT_TRUE(stampFaults.isEmpty()) << stampFaults.join(u'\n').toStdString();
        EXPECT_NEAR(MediaProbe::of(path).duration(), atSignalMs / 1000.0, 2.0);
        EXPECT_EQ(m_fake->calls(), QStringList());
        EXPECT_EQ(m_terminations, 1);

        m_controller->setScreenRecord(nullptr);
        m_controller->setCameraRecorderController(nullptr);
        if (QWidget *toolWindow = window->toolWindow())
            toolWindow->close();
    }
}

// Helper for the next test, run as a child program of it: converts the long source (or, with
// VELMORA_KILLED_RUN_ROAD=merge, joins a group of two clips, paced) until the test kills it, after
// writing its output folder and its private folder, a line each, into the file
// VELMORA_KILLED_RUN_MARKS names.
TEST_F(ZQConvertStopAndQuitGuiTest, KilledRunHelper)
{
    const QString marks = QString::fromLocal8Bit(qgetenv("VELMORA_KILLED_RUN_MARKS"));
    if (marks.isEmpty())
        GTEST_SKIP() << "only run as the child of the killed-program test";
    std::optional<EnvironmentOverride> paced;
    if (qgetenv("VELMORA_KILLED_RUN_ROAD") == "merge") {
        const QString ffmpeg = pacedJoinFFmpeg();
        ASSERT_FALSE(ffmpeg.isEmpty());
        paced.emplace(kKWFFmpegEnvironmentVariable, ffmpeg.toUtf8());
        ASSERT_TRUE(startMergeRun());
    } else {
        ASSERT_TRUE(startLongRun());
    }
    writeFile(marks + QStringLiteral(".new"),
              QFile::encodeName(m_output) + '\n' + QFile::encodeName(KWTemporaryFolder::processFolder()));
    ASSERT_TRUE(QFile::rename(marks + QStringLiteral(".new"), marks));
    EXPECT_TRUE(QTest::qWaitFor([] { return false; }, kStopHangGuardMs)) << "the program was not killed";
}

// A program killed with SIGKILL during a conversion, and during a group's join, leaves no engine
// behind and no file under the output's own name (only the cut output under its incomplete
// name); the next start removes its private folder, with a merge's parts in it.
TEST_F(ZQConvertStopAndQuitGuiTest, AKilledProgramLeavesNoEngine)
{
    for (const QByteArray &road : {QByteArray("conversion"), QByteArray("merge")}) {
        SCOPED_TRACE(road.constData());
        const QString marks = makeTempDir() + QStringLiteral("/folders");
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELMORA_KILLED_RUN_MARKS"), marks);
        environment.insert(QStringLiteral("VELMORA_KILLED_RUN_ROAD"), QString::fromLatin1(road));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_filter=ZQConvertStopAndQuitGuiTest.KilledRunHelper")});
        ASSERT_TRUE(program.waitForStarted());
        QList<QByteArray> folders;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            folders = readFile(marks).split('\n');
            return folders.size() == 2 || program.state() == QProcess::NotRunning;
        }, kStopHangGuardMs));
        ASSERT_EQ(folders.size(), 2) << program.readAll().toStdString();
        const QByteArray output = folders[0];
        const QString privateFolder = QFile::decodeName(folders[1]);
        ASSERT_FALSE(processesNaming(output).pids.isEmpty()) << "no engine writes into " << output.toStdString();

        program.kill();
        ASSERT_TRUE(program.waitForFinished(60000));
        // The kernel sent the tied engines SIGKILL as the program died, which a pause cannot hold
        // off; an untied engine is paused here, so that it cannot end by itself before the guard.
        // (Paused before the program died, its process group, orphaned then, would get SIGHUP.)
        for (const pid_t pid : processesNaming(output).pids)
            ::kill(pid, SIGSTOP);
        const NamedProcesses left = processesLeftNaming(output);
        EXPECT_TRUE(left.pids.isEmpty()) << left.description();

        // The output folder holds the cut output only, under its incomplete name.
        const QStringList written = QDir(QFile::decodeName(output)).entryList(QDir::Files | QDir::Hidden);
        ASSERT_EQ(written.size(), 1);
        EXPECT_TRUE(written.first().endsWith(QLatin1String(".incomplete.mp4"))) << written.first().toStdString();

        // The killed program's private folder is left, with the merge's parts; the next start
        // (its temporary folder was the killed program's own) removes it.
        QStringList parts;
        QDirIterator it(privateFolder, {QStringLiteral("*.mp4")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            parts.append(it.next());
        EXPECT_EQ(!parts.isEmpty(), road == "merge") << parts.join(QLatin1Char(' ')).toStdString();
        const EnvironmentOverride temporary("TMPDIR", QFile::encodeName(QFileInfo(privateFolder).path()));
        EXPECT_EQ(KWTemporaryFolder::removeAbandonedFolders(), 1);
        EXPECT_FALSE(QFileInfo::exists(privateFolder));
    }
}

// A stopped engine that works on for long, by the sheet's Stop and by Quit (OK clicked): it is
// left to work past the grace period, while the sheet says
// "Stopping...", the program does not quit and the window takes every click (the sheet's option
// box, clicked through the X server). Released, the stand-in stops working without ending: it is
// ended, the run ends, Quit then quits, and the file the engine finished is kept whole under the
// incomplete mark, with no child process left.
TEST_F(ZQConvertStopAndQuitGuiTest, AStoppedEngineThatWorksOnIsWaitedForWithTheWindowAnswering)
{
    if (!underX11()) {
        runThisTestUnderAPrivateXServer();
        return;
    }
    // Past the engine's grace period (10 s), after which only its work keeps it from SIGKILL.
    constexpr int kWorkedSeconds = 12;
    constexpr int kReleaseGuardMs = 120000;
    enum class Ending { Stop, Quit };
    for (const Ending ending : {Ending::Stop, Ending::Quit}) {
        SCOPED_TRACE(ending == Ending::Stop ? "Stop" : "Quit");
        const QString marks = makeTempDir();
        const QString ffmpeg = workUntilReleasedFFmpeg(marks);
        ASSERT_FALSE(ffmpeg.isEmpty());
        const EnvironmentOverride standIn(kKWFFmpegEnvironmentVariable, ffmpeg.toUtf8());
        // A row that fails while the stand-in works lets it go.
        struct Release {
            QString file;
            ~Release() { writeFile(file, ""); }
        } release{marks + QStringLiteral("/release")};
        KWLogger::discardSharedLoggerForTesting();
        const auto item = startLongRun();
        ASSERT_TRUE(item);
        ASSERT_TRUE(QTest::qWaitFor([this] { return sheet()->progressPanel()->isVisible(); }, 30000));
        QTest::qWait(200);   // mapped and stacked on the server
        QPushButton *stop = sheet()->stopButton();
        if (ending == Ending::Stop) {
            ASSERT_TRUE(clickOnScreen(stop->mapToGlobal(stop->rect().center())));
        } else {
            m_delegate->requestQuit();
            QMessageBox *box = question();
            ASSERT_TRUE(box);
            QTest::qWait(200);
            QAbstractButton *ok = box->button(QMessageBox::Ok);
            ASSERT_TRUE(clickOnScreen(ok->mapToGlobal(ok->rect().center())));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marks + QStringLiteral("/stopped")); },
                                    kStopHangGuardMs))
            << "the engine was not stopped";

        // While it works: every click on the option box is taken, the sheet says it is stopping.
        QCheckBox *option = sheet()->openButton();
        const QPoint onOption = option->mapToGlobal(QPoint(option->height() / 2, option->height() / 2));
        int clicks = 0;
        int worked = 0;
        while (worked < kWorkedSeconds) {
            ASSERT_TRUE(m_controller->isConverting()) << "the run ended while its engine worked, after "
                                                      << worked << " s";
            ASSERT_EQ(m_terminations, 0) << "the program quit while the engine worked";
            const bool before = option->isChecked();
            ASSERT_TRUE(clickOnScreen(onOption));
            ASSERT_TRUE(QTest::qWaitFor([&] { return option->isChecked() != before; }, 30000))
                << "click " << clicks + 1 << " was not taken";
            ++clicks;
            EXPECT_EQ(sheet()->state_remain_above_progress()->text(), QStringLiteral("Stopping..."));
            if (clicks == 3)
                saveScreenshot(sheet()->progressPanel(), ending == Ending::Stop ? QStringLiteral("stopping-engine-at-work")
                                                                                : QStringLiteral("quitting-engine-at-work"));
            const int seen = readFile(marks + QStringLiteral("/worked")).trimmed().toInt();
            ASSERT_TRUE(QTest::qWaitFor([&] {
                worked = readFile(marks + QStringLiteral("/worked")).trimmed().toInt();
                return worked > seen || QFileInfo::exists(marks + QStringLiteral("/released"))
                       || !m_controller->isConverting();
            }, kReleaseGuardMs));
            ASSERT_FALSE(QFileInfo::exists(marks + QStringLiteral("/released"))) << "the stand-in's own guard ran out";
        }

        // Released, it stops working without ending: it is ended, and the run with it.
        writeFile(release.file, "");
        if (ending == Ending::Stop)
            ASSERT_TRUE(QTest::qWaitFor([this] { return !m_controller->isConverting(); }, kStopHangGuardMs));
        else
            ASSERT_TRUE(QTest::qWaitFor([this] { return m_terminations == 1; }, kStopHangGuardMs));
        EXPECT_TRUE(QFileInfo::exists(marks + QStringLiteral("/released")));
        EXPECT_TRUE(m_controller->convertRun().wasStopped());
        if (ending == Ending::Quit) {
            EXPECT_TRUE(logText().contains(QLatin1String("The conversion has stopped: the application quits.")));
            m_delegate->applicationWillTerminate();
        }
        EXPECT_TRUE(childProcesses().isEmpty());
        const QString output = item->outputName();
        ASSERT_FALSE(output.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(output));
        const QFileInfo info(output);
        const QString aside = info.dir().filePath(info.completeBaseName() + QStringLiteral(".incomplete.") + info.suffix());
        EXPECT_TRUE(KWOutputHasDecodableFrame(aside)) << aside.toStdString();
        EXPECT_EQ(m_fake->calls(), QStringList());
        QFile::remove(aside);
    }
}

// A stopped engine that shows no work (its file finished, no progress) but spins on the processor
// is ended once it has spun for the bound; the runners' clock runs 30 times as fast from the
// moment it spins, so the test waits seconds, not minutes. The engine is left without the
// processor for a quarter second of every half second all along, as on a busy machine, and is
// still not taken for one that does nothing. By Stop, the run then ends as stopped;
// by Quit, a second Quit and the close box meanwhile are noted in the log and keep the program
// until then, and it quits once. Either way the file the engine finished is kept whole under the
// incomplete mark, and no child process is left.
TEST_F(ZQConvertStopAndQuitGuiTest, AStoppedEngineThatOnlySpinsIsEndedAfterTheBound)
{
    const QString again = QStringLiteral("Quit was asked again while the conversion stops");
    enum class Ending { Stop, Quit };
    for (const Ending ending : {Ending::Stop, Ending::Quit}) {
        SCOPED_TRACE(ending == Ending::Stop ? "Stop" : "Quit");
        const RunnerClock clock;
        const QString marks = makeTempDir();
        const QString ffmpeg = spinsAfterStopFFmpeg(marks);
        ASSERT_FALSE(ffmpeg.isEmpty());
        const EnvironmentOverride standIn(kKWFFmpegEnvironmentVariable, ffmpeg.toUtf8());
        KWLogger::discardSharedLoggerForTesting();
        m_terminations = 0;
        const ChildPauser pauser([] { return childrenOf(::getpid(), "ffmpeg"); });
        const auto item = startLongRun();
        ASSERT_TRUE(item);
        if (ending == Ending::Stop) {
            QTest::mouseClick(sheet()->stopButton(), Qt::LeftButton);
        } else {
            m_delegate->requestQuit();
            QMessageBox *box = question();
            ASSERT_TRUE(box);
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        }
        EXPECT_EQ(sheet()->state_remain_above_progress()->text(), QStringLiteral("Stopping..."));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marks + QStringLiteral("/stopped")); },
                                    kStopHangGuardMs))
            << "the engine was not stopped";
        if (ending == Ending::Quit) {
            // Asked again while the run stops: noted, not lost, and no second question.
            m_delegate->requestQuit();
            m_delegate->window()->close();
            EXPECT_EQ(logText().count(again), 2) << logText().toStdString();
            QMessageBox *shown = m_delegate->quitDuringConversionAlert();
            EXPECT_TRUE(!shown || !shown->isVisible());
            EXPECT_EQ(m_terminations, 0);
            EXPECT_TRUE(m_controller->isConverting());
        }
        RunnerClock::setRate(30);
        if (ending == Ending::Stop)
            ASSERT_TRUE(QTest::qWaitFor([this] { return !m_controller->isConverting(); }, kStopHangGuardMs));
        else
            ASSERT_TRUE(QTest::qWaitFor([this] { return m_terminations > 0; }, kStopHangGuardMs));
        EXPECT_TRUE(logText().contains(QLatin1String("killed after 300 s of using the processor without output or progress")))
            << logText().toStdString();
        EXPECT_GT(pauser.pauses(), 0);
        EXPECT_TRUE(m_controller->convertRun().wasStopped());
        if (ending == Ending::Quit) {
            EXPECT_EQ(m_terminations, 1);
            EXPECT_TRUE(logText().contains(QLatin1String("The conversion has stopped: the application quits.")));
            m_delegate->applicationWillTerminate();
        } else {
            EXPECT_EQ(m_terminations, 0);
        }
        EXPECT_TRUE(childProcesses().isEmpty());
        const QString output = item->outputName();
        ASSERT_FALSE(output.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(output));
        const QFileInfo info(output);
        const QString aside = info.dir().filePath(info.completeBaseName() + QStringLiteral(".incomplete.") + info.suffix());
        EXPECT_TRUE(KWOutputHasDecodableFrame(aside)) << aside.toStdString();
        EXPECT_EQ(m_fake->calls(), QStringList());
        QFile::remove(aside);
    }
}

} // namespace
