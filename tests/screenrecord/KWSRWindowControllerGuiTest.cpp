// The screen recorder window, recording a private X server that shows a test picture: the
// options sheet, the countdown and its delay, closing rules, dated names and the hand-over,
// regions and the veil, sound choices, failed captures, the unavailable road off X11, and a
// full-screen recording stopped from the no-tray Stop window.

#include "camerarecord/KWCapturePreviewView.h"
#include "CustomerTable/KWButton.h"
#include "mainwindow/ZQAppPluginProtocol.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWPlatformActions.h"
#include "screenrecord/KWCountDown.h"
#include "screenrecord/KWRecordFrame.h"
#include "screenrecord/KWScreenRecorder.h"
#include "screenrecord/KWSRStatusItem.h"
#include "screenrecord/KWSRWindowController.h"
#include "settings/KWScreenRecorderSetting.h"
#include "settings/KWSetting.h"
#include "Utilities/AreaSelect/KWWindowSelectView.h"
#include "Utilities/Utilities.h"

#include "support/ChildProcesses.h"
#include "support/GuiTestSupport.h"
#include "support/KWTestRecorderWindowSuite.h"
#include "support/KWTestSoundServer.h"
#include "support/MediaProbe.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <optional>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>

#include <csignal>
#include <cstdio>
#include <memory>

using namespace velmora::test;

namespace {

const QSize kScreen(640, 400);
const QRect kCountSquare(160, 100, 96, 96);   // clear of the pointer in the middle

struct Streams {
    QString video, audio;
    double duration = 0;
};

Streams probe(const QString &path)
{
    const MediaProbe media = MediaProbe::of(path);
    return {media.codec("video"), media.codec("audio"), media.duration()};
}

// How often the capture child reports its progress.
constexpr double kProgressPeriodSeconds = 0.5;

// The first video stream's own duration in seconds (the container's may include the sound).
double videoDuration(const QString &path)
{
    return MediaProbe::of(path).first("video").value(QStringLiteral("duration")).toString().toDouble();
}

using velmora::test::saveScreenshot;

class KWSRWindowControllerGuiTest : public KWTestRecorderWindowSuite {
protected:
    KWSRWindowControllerGuiTest()
        : KWTestRecorderWindowSuite(10, 3)
    {
    }
    static void SetUpTestSuite() { startScreen(kScreen, kCountSquare); }

    // Starts a recording without waiting for the countdown.
    void startNow()
    {
        m_recorder->onStartRecord();
        ASSERT_EQ(m_recorder->recorderState(), KWSRWindowController::CountingDown);
        m_recorder->readyStartRecording();
        ASSERT_EQ(m_recorder->recorderState(), KWSRWindowController::Recording);
    }

    // Waits until the recording child has recorded the time.
    void waitForRecorded(qint64 microseconds)
    {
        qint64 elapsed = 0;
        const auto watch = QObject::connect(m_recorder->screenRecorder()->captureSession(), &KWCaptureSession::elapsedChanged,
                                            [&](qint64 us) {
                                                if (!m_recorder->screenRecorder()->captureSession()->configuration().outputFile.isEmpty())
                                                    elapsed = us;
                                            });
        EXPECT_TRUE(QTest::qWaitFor([&] { return elapsed >= microseconds; }, kRunHangGuardMs));
        QObject::disconnect(watch);
    }

    // Records for the time and stops with the start button; the kept path or empty.
    QString recordFor(qint64 microseconds)
    {
        QString kept = QStringLiteral("unset");
        const auto end = QObject::connect(m_recorder.get(), &KWSRWindowController::recordingFinished,
                                          [&](const QString &path) { kept = path; });
        startNow();
        waitForRecorded(microseconds);
        m_recorder->onStartRecord();   // while recording: stops
        EXPECT_EQ(m_recorder->recorderState(), KWSRWindowController::Idle);
        EXPECT_TRUE(QTest::qWaitFor([&] { return kept != QLatin1String("unset"); }, kStopHangGuardMs));
        QObject::disconnect(end);
        return kept;
    }

    QMessageBox *alert() const { return m_recorder->alert(); }
};

TEST_F(KWSRWindowControllerGuiTest, OptionsSheetStoresEachChangeAtOnce)
{
    open(x11Screen());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_recorder->captureView()->frame().isNull(); }, 30000))
        << "the preview shows the screen";
    m_recorder->onSettingClick();
    QDialog *sheet = m_recorder->settingPannel();
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    auto *preset = sheet->findChild<QComboBox *>(QStringLiteral("sessionPreset"));
    QStringList titles;
    for (int i = 0; i < preset->count(); ++i)
        titles << preset->itemText(i);
    EXPECT_EQ(titles, KWScreenRecorder::presetTitles());
    EXPECT_EQ(preset->currentIndex(), 2);
    const auto setting = m_recorder->screenSetting();
    preset->setCurrentIndex(5);
    Q_EMIT preset->activated(5);
    EXPECT_EQ(setting->sessionPresetIndex(), 5u);
    EXPECT_EQ(m_recorder->screenRecorder()->sessionPreset(), 5) << "the preset goes to the recorder at once";

    sheet->findChild<QSlider *>(QStringLiteral("maxframerateSlider"))->setValue(25);
    EXPECT_EQ(setting->maxFramerate(), 25u);
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("maxframerateField"))->text(), QStringLiteral("25"));
    auto *stepper = sheet->findChild<QSpinBox *>(QStringLiteral("countStepper"));
    EXPECT_EQ(stepper->minimum(), 1);
    EXPECT_EQ(stepper->maximum(), 60);
    stepper->setValue(7);
    EXPECT_EQ(setting->countDown(), 7u);
    struct Box {
        const char *name;
        std::function<bool()> stored;
    };
    const Box boxes[] = {{"captureMouse", [&] { return setting->captureMouse(); }},
                         {"openRecordMovie", [&] { return setting->openRecordMovie(); }},
                         {"addToConvertList", [&] { return setting->addToConvertList(); }}};
    for (const Box &box : boxes) {
        auto *check = sheet->findChild<QCheckBox *>(QString::fromLatin1(box.name));
        const bool before = box.stored();
        EXPECT_EQ(check->isChecked(), before) << box.name;
        check->click();
        EXPECT_EQ(box.stored(), !before) << box.name;
    }
    auto *audio = sheet->findChild<QComboBox *>(QStringLiteral("audioDevices"));
    EXPECT_EQ(audio->itemText(0), QStringLiteral("None"));
    EXPECT_EQ(audio->currentIndex(), 0);
    saveScreenshot(m_recorder->toolWindow(), QStringLiteral("screen-recorder.png"));
    saveScreenshot(sheet, QStringLiteral("screen-recorder-options.png"));
    for (QPushButton *button : sheet->findChildren<QPushButton *>()) {
        if (button->text() == QLatin1String("OK"))
            button->click();
    }
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(KWSRWindowControllerGuiTest, CountdownFiresAfterItsTicksAndRecordingStartsLater)
{
    // On a 1440 x 900 screen the countdown sits at (570, 350); elsewhere centred as well.
    EXPECT_EQ(KWCountDown::frameOnScreen(QRect(0, 0, 1440, 900)), QRect(570, 350, 300, 200));
    EXPECT_EQ(KWCountDown::frameOnScreen(QRect(1440, 0, 1280, 800)), QRect(1930, 300, 300, 200));

    open(x11Screen());
    m_recorder->onStartRecord();
    EXPECT_EQ(m_recorder->recorderState(), KWSRWindowController::CountingDown);
    EXPECT_TRUE(m_recorder->toolWindow()->isMinimized());
    EXPECT_FALSE(m_recorder->startButton()->isEnabled());
    QPointer<KWCountDown> countdown = m_recorder->countdown();
    ASSERT_TRUE(countdown && countdown->isVisible());
    EXPECT_EQ(countdown->countdownTimer()->interval(), 1000);
    EXPECT_TRUE(countdown->countdownTimer()->isActive());
    // The ticks are driven here.
    countdown->countdownTimer()->stop();
    saveScreenshot(countdown, QStringLiteral("screen-recorder-countdown.png"));

    m_recorder->toolWindow()->close();
    EXPECT_TRUE(m_recorder->toolWindow()->isVisible()) << "closing is refused while counting down";
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->text(), QStringLiteral("Please stop video recording before leaving screen recorder."));
    alert()->accept();

    QList<int> shown = {countdown->number()};
    for (int tick = 0; tick < 2; ++tick) {
        countdown->countDownCallback();
        shown << countdown->number();
    }
    EXPECT_EQ(shown, (QList<int>{3, 2, 1}));
    // Timed from before the last tick: the start delay begins inside it.
    QElapsedTimer sinceFiring;
    sinceFiring.start();
    countdown->countDownCallback();
    EXPECT_TRUE(QTest::qWaitFor([&] { return countdown.isNull(); }, 30000)) << "the countdown goes once it has fired";
    EXPECT_EQ(m_recorder->recorderState(), KWSRWindowController::CountingDown);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_recorder->recorderState() == KWSRWindowController::Recording; }, kRunHangGuardMs));
    EXPECT_GE(sinceFiring.elapsed(), KWSRWindowController::kStartDelayMs);

    EXPECT_TRUE(m_recorder->startButton()->isEnabled()) << "it stops now";
    EXPECT_FALSE(m_recorder->cropButton()->isEnabled());
    EXPECT_FALSE(m_recorder->fullscreenBox()->isEnabled());
    ASSERT_TRUE(m_recorder->statusBarItem());
    // The clock runs from the capture child's first report, which may have come during the start
    // delay: it shows no more than the time since the countdown fired.
    const QString clockText = m_recorder->statusBarItem()->duration();
    const qint64 clockMs = m_recorder->recordingClockMs();
    const qint64 firedMs = sinceFiring.elapsed();
    EXPECT_LE(clockMs, firedMs);
    EXPECT_LE(clockText, KWFormatDuration(firedMs / 1000)) << "since the countdown fired: " << firedMs << " ms";
    m_recorder->toolWindow()->close();
    EXPECT_TRUE(m_recorder->toolWindow()->isVisible()) << "closing is refused while recording";
    ASSERT_TRUE(alert());
    alert()->accept();
    waitForRecorded(1000000);
    QString kept = QStringLiteral("unset");
    QObject::connect(m_recorder.get(), &KWSRWindowController::recordingFinished, [&](const QString &path) { kept = path; });
    m_recorder->onStartRecord();
    EXPECT_EQ(m_recorder->recorderState(), KWSRWindowController::Idle);
    EXPECT_FALSE(m_recorder->toolWindow()->isMinimized());
    EXPECT_FALSE(m_recorder->statusBarItem());
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept != QLatin1String("unset"); }, kStopHangGuardMs));
    EXPECT_FALSE(kept.isEmpty());
    m_recorder->toolWindow()->close();
    EXPECT_FALSE(m_recorder->toolWindow()->isVisible()) << "idle: the window closes";
}

TEST_F(KWSRWindowControllerGuiTest, RecordingsGetFreeDatedNamesAndOnlyTheLastIsHandedOver)
{
    open(x11Screen());
    const auto setting = m_recorder->screenSetting();
    setting->setOpenRecordMovie(true);
    const QString dated = m_folder + QStringLiteral("/Zelk Screen Recorder 2026-03-04 at AM 09.08.07.mov");
    QStringList kept;
    for (int i = 0; i < 3; ++i)
        kept << recordFor(500000);
    EXPECT_EQ(kept, (QStringList{dated, m_folder + QStringLiteral("/Zelk Screen Recorder 2026-03-04 at AM 09.08.07 (1).mov"),
                                 m_folder + QStringLiteral("/Zelk Screen Recorder 2026-03-04 at AM 09.08.07 (2).mov")}));
    for (const QString &path : kept)
        EXPECT_EQ(probe(path).video, QStringLiteral("h264")) << path.toStdString();
    EXPECT_EQ(m_recorder->latestRecordMovie(), kept.last());
    EXPECT_EQ(m_fake->calls().filter(QStringLiteral("openPath")).size(), 3) << "each opened when finished";

    EXPECT_TRUE(m_recorder->fileListNeedToConvert().isEmpty()) << "the setting is off";
    setting->setAddToConvertList(true);
    EXPECT_EQ(m_recorder->fileListNeedToConvert(), QStringList{kept.last()});

    m_fake->clear();
    m_recorder->onOpenRecordLocation();
    EXPECT_EQ(m_fake->calls(), QStringList{QStringLiteral("reveal ") + kept.last()});
}

// A region equal to the whole screen, or an empty one, records the full screen without a veil;
// any other region checks the box off, crops the capture and veils the rest of the screen.
TEST_F(KWSRWindowControllerGuiTest, PickedRegionDecidesTheCropTheBoxAndTheVeil)
{
    open(x11Screen());
    // Opened on the whole screen.
    EXPECT_TRUE(m_recorder->fullscreenBox()->isChecked());
    EXPECT_EQ(m_recorder->recordRegionField()->text(), QStringLiteral("640x400"));
    struct Row {
        const char *name;
        QRectF selection;
        QRect crop;   // device pixels, top-left origin
        bool fullScreen;
    };
    const Row rows[] = {
        {"whole screen", QRectF(0, 0, 640, 400), QRect(0, 0, 640, 400), true},
        {"empty", QRectF(), QRect(0, 0, 640, 400), true},
        {"region", QRectF(100, 40, 300, 200), QRect(100, 160, 300, 200), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        m_recorder->onSetRecordRegion();
        KWAreaSelectWindow *picker = m_recorder->screenAreaSelector();
        ASSERT_TRUE(picker && picker->isVisible());
        picker->selectView()->setSelectionArea(row.selection);
        m_recorder->onAreaSelectDidFinished(picker);
        EXPECT_EQ(m_recorder->fullscreenBox()->isChecked(), row.fullScreen);
        EXPECT_EQ(m_recorder->screenRecorder()->cropRect(), row.crop);
        EXPECT_EQ(m_recorder->recordRegionField()->text(),
                  QStringLiteral("%1x%2").arg(row.crop.width()).arg(row.crop.height()));
        startNow();
        KWRecordFrame *veil = m_recorder->recordFrame();
        EXPECT_EQ(veil != nullptr, !row.fullScreen);
        if (veil) {
            EXPECT_TRUE(veil->isVisible());
            EXPECT_TRUE(veil->windowFlags() & Qt::WindowTransparentForInput);
            // The region has no window: nothing of the veil covers it.
            EXPECT_FALSE(veil->mask().contains(row.crop.center()));
            EXPECT_TRUE(veil->mask().contains(row.crop.topLeft() - QPoint(1, 1)));
            saveScreenshot(veil, QStringLiteral("screen-recorder-veil.png"));
        }
        waitForRecorded(300000);
        m_recorder->onStatusBarStopClicked();
        if (veil) {
            EXPECT_FALSE(veil->isVisible());
        }
        const qsizetype recorded = &row - rows + 1;
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_recorder->recordFiles().size() == recorded; }, kStopHangGuardMs));
    }
    // The full-screen box takes the whole screen back.
    m_recorder->fullscreenBox()->click();
    EXPECT_EQ(m_recorder->screenRecorder()->cropRect(), QRect(0, 0, 640, 400));
    EXPECT_EQ(m_recorder->recordRegionField()->text(), QStringLiteral("640x400"));
}

// The window's own sound choice: none in a new window, the monitor gives an AAC track, and
// "None" after a device records no sound again.
TEST_F(KWSRWindowControllerGuiTest, SoundFollowsTheWindowsChoiceAndNoneRecordsNoSound)
{
    KWTestSoundServer server;
    ASSERT_TRUE(server.isRunning()) << server.failure().toStdString();
    open(x11Screen());
    m_recorder->setAudioDeviceSource([] { return KWCaptureDevices::audioDevices(); });
    EXPECT_TRUE(m_recorder->selectedAudioDevUniqueID().isNull()) << "a new window starts without sound";
    EXPECT_TRUE(probe(recordFor(500000)).audio.isEmpty());

    chooseSound(KWTestSoundServer::monitorSource());
    EXPECT_EQ(probe(recordFor(1000000)).audio, QStringLiteral("aac"));

    QComboBox *menu = m_recorder->audioDeviceMenu();
    menu->setCurrentIndex(0);
    Q_EMIT menu->activated(0);
    EXPECT_TRUE(m_recorder->selectedAudioDevUniqueID().isNull());
    EXPECT_TRUE(probe(recordFor(500000)).audio.isEmpty());

    // Another window starts without sound again.
    m_recorder->toolWindow()->close();
    open(x11Screen());
    EXPECT_TRUE(m_recorder->selectedAudioDevUniqueID().isNull());
}

// A capture that could not start, crashed, or ended by itself with an error gets an alert and
// is neither opened nor handed over; the window is idle again; a file that plays stays on disk.
TEST_F(KWSRWindowControllerGuiTest, FailedCapturesAreReportedAndNotHandedOver)
{
    struct Row {
        const char *name;
        QString display;
        int signal;        // sent to the recording child; 0: none
        bool fileStays;
    };
    const Row rows[] = {
        {"no X server", QStringLiteral(":9876"), 0, false},
        {"crashed", QString(), SIGKILL, true},   // what it wrote up to its last whole second plays
        {"interrupted", QString(), SIGINT, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        open(x11Screen(row.display));
        const auto setting = m_recorder->screenSetting();
        setting->setOpenRecordMovie(true);
        setting->setAddToConvertList(true);
        m_fake->clear();
        QString kept = QStringLiteral("unset");
        QObject::connect(m_recorder.get(), &KWSRWindowController::recordingFinished, [&](const QString &path) { kept = path; });
        startNow();
        if (row.signal) {
            waitForRecorded(3000000);
            ::kill(m_recorder->screenRecorder()->captureSession()->pid(), row.signal);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return kept != QLatin1String("unset"); }, kRunHangGuardMs));
        EXPECT_TRUE(kept.isEmpty());
        EXPECT_EQ(m_recorder->recorderState(), KWSRWindowController::Idle);
        EXPECT_FALSE(m_recorder->statusBarItem());
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->text(), QStringLiteral("The screen recording failed."));
        EXPECT_TRUE(m_recorder->fileListNeedToConvert().isEmpty());
        EXPECT_TRUE(m_fake->calls().filter(QStringLiteral("openPath")).isEmpty());
        const QStringList files = QDir(m_folder).entryList(QDir::Files);
        EXPECT_EQ(files.size(), row.fileStays ? 1 : 0) << files.join(u',').toStdString();
        for (const QString &file : files)
            EXPECT_TRUE(KWCaptureFiles::isPlayable(m_folder + QLatin1Char('/') + file)) << "a file left must play";
        alert()->accept();
        m_recorder->toolWindow()->close();
        m_recorder.reset();
        QDir(m_folder).removeRecursively();
    }
}

TEST_F(KWSRWindowControllerGuiTest, OffX11TheRecorderIsUnavailableAndReturns)
{
    int posted = 0;
    const auto token = KWNotificationCenter::defaultCenter().addObserver(
        this, kKWScreenRecorderWillDisappearNotification, [&](const KWNotification &) { ++posted; });
    open({QStringLiteral("wayland"), QString(), QRect(0, 0, 1440, 900), 1.0});
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->text(), QStringLiteral("Screen Record Unavailable!"));
    EXPECT_EQ(alert()->icon(), QMessageBox::Critical);
    EXPECT_FALSE(m_recorder->screenRecorder());
    EXPECT_FALSE(m_recorder->startButton()->isEnabled());
    alert()->button(QMessageBox::Ok)->click();
    EXPECT_EQ(posted, 0) << "0.3 s later";
    EXPECT_TRUE(QTest::qWaitFor([&] { return posted == 1; }, 30000));
    KWNotificationCenter::defaultCenter().removeObserver(token);
}

// Full screen at 30 fps with sound, stopped from the Stop window (no tray here) after 4 s: a
// playable movie of at least 3.0 s whose frames show the count of their time, and whose video
// is as long as the clock read at Stop. With two inputs the child grabs ahead of its encoder, so
// on a busy machine a child stopped at once leaves out what it has grabbed but not yet encoded.
TEST_F(KWSRWindowControllerGuiTest, FullScreenRecordingStoppedFromTheStopWindow)
{
    KWTestSoundServer server;
    ASSERT_TRUE(server.isRunning()) << server.failure().toStdString();
    KWSetting::shareSetting()->screenRecordSetting()->setMaxFramerate(30);
    open(x11Screen());
    m_recorder->setAudioDeviceSource([] { return KWCaptureDevices::audioDevices(); });
    chooseSound(KWTestSoundServer::monitorSource());
    QString kept = QStringLiteral("unset");
    QObject::connect(m_recorder.get(), &KWSRWindowController::recordingFinished, [&](const QString &path) { kept = path; });
    // When the recording child first reports: its first frame was grabbed shortly before.
    std::optional<TestClock::time_point> firstReport;
    const auto watch = QObject::connect(m_recorder->screenRecorder()->captureSession(), &KWCaptureSession::elapsedChanged,
                                        [&](qint64) {
                                            if (!firstReport
                                                && !m_recorder->screenRecorder()->captureSession()->configuration().outputFile.isEmpty())
                                                firstReport = TestClock::now();
                                        });
    const TestClock::time_point started = TestClock::now();
    startNow();
    KWSRStatusItem *item = m_recorder->statusBarItem();
    ASSERT_TRUE(item && item->window()) << "without a tray: the Stop window";
    EXPECT_TRUE(item->window()->isVisible());
    EXPECT_TRUE(item->window()->windowFlags() & Qt::WindowStaysOnTopHint);
    // Four seconds on the window's own clock. The file holds what was grabbed, however far the
    // encoder lags; on a busy machine the capture child starts late, so Stop also waits until
    // 3.2 s have passed since its first report.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return item->duration() >= QLatin1String("00:00:04") && firstReport && msSince(*firstReport) >= 3200;
    }, kRunHangGuardMs));
    QObject::disconnect(watch);
    saveScreenshot(item->window(), QStringLiteral("screen-recorder-stop-window.png"));
    const qint64 startToFirstReport = std::chrono::duration_cast<std::chrono::milliseconds>(*firstReport - started).count();
    CaptureStopWatch stopWatch;
    watchCaptureStop(&stopWatch);
    const qint64 clockAtStop = m_recorder->recordingClockMs();
    const TestClock::time_point stopClicked = TestClock::now();
    item->stopButton()->click();
    EXPECT_EQ(m_recorder->recorderState(), KWSRWindowController::Idle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept != QLatin1String("unset"); }, kStopHangGuardMs));
    const qint64 stopToHandover = msSince(stopClicked);
    ASSERT_FALSE(kept.isEmpty());
    expectAskedToStopAtTheClick(stopWatch, clockAtStop);
    const Streams streams = probe(kept);
    EXPECT_EQ(streams.video, QStringLiteral("h264"));
    EXPECT_EQ(streams.audio, QStringLiteral("aac"));
    EXPECT_GE(streams.duration, 3.0);
    // The video holds at least what the clock showed at Stop, to within one progress period of
    // the child (0.5 s): the child is stopped only once it has written that much.
    EXPECT_GE(videoDuration(kept), clockAtStop / 1000.0 - kProgressPeriodSeconds) << "clock at Stop: " << clockAtStop << " ms";
    // Nor more than the child can have grabbed: the movie runs from the child's start (before its
    // first report, when the clock started) to its end (before the recording was handed over). So
    // it is bounded by the clock at Stop plus the measured times before the clock started and
    // from Stop to the handover, however long the child took to start and to stop.
    const double longest = (startToFirstReport + clockAtStop + stopToHandover) / 1000.0 + 0.1;
    const std::string times = "start to first report " + std::to_string(startToFirstReport) + " ms, clock at Stop "
        + std::to_string(clockAtStop) + " ms, Stop to handover " + std::to_string(stopToHandover) + " ms";
    EXPECT_LE(streams.duration, longest) << times;
    EXPECT_LE(videoDuration(kept), longest) << times;
    const KWTestMovieFrames frames = decodeMovieFrames(kept, kCountSquare);
    QList<int> counts;
    for (const QImage &picture : frames.pictures)
        counts << KWTestScreenPattern::readCount(picture, QRect(QPoint(0, 0), kCountSquare.size()));
    const QStringList faults = countFaults(frames, counts, 30);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// The capture child starts when the countdown ends, before the recording is announced, and the
// clock waits for its first grabbed frame: a stand-in child describes its input, with the time
// stamp of its first grab, when the test tells it.
TEST_F(KWSRWindowControllerGuiTest, ClockStartsAtTheCaptureChildsFirstFrame)
{
    const QString folder = makeTempDir();
    const QString waiting = folder + QStringLiteral("/waiting");
    const QString told = folder + QStringLiteral("/told");
    const QString child = folder + QStringLiteral("/capture");
    writeFile(child, QStringLiteral("#!/bin/sh\ntrap 'exit 0' TERM\ntouch '%1'\n"
                                    "while [ ! -e '%2' ]; do sleep 0.02; done\n"
                                    "echo \"[info] Input #0, x11grab, from ':0':\" >&2\n"
                                    "echo \"[info]   Duration: N/A, start: $(date +%s.%N), bitrate: N/A\" >&2\n"
                                    "while :; do echo out_time_us=60000000 >&2; sleep 0.05; done\n")
                         .arg(waiting, told)
                         .toUtf8());
    QFile::setPermissions(child, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    KWSetting::shareSetting()->screenRecordSetting()->setCountDown(1);
    open(x11Screen());
    m_recorder->screenRecorder()->setCaptureProgram(child);
    KWCaptureSession *session = m_recorder->screenRecorder()->captureSession();

    m_recorder->onStartRecord();
    QPointer<KWCountDown> countdown = m_recorder->countdown();
    ASSERT_TRUE(countdown);
    countdown->countdownTimer()->stop();
    countdown->countDownCallback();   // 1: fires
    // The recording is asked of the recorder at once (its preview child is then replaced by the
    // recording child), before the recording is announced.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_recorder->screenRecorder()->isRecording(); }, 30000));
    EXPECT_EQ(m_recorder->recorderState(), KWSRWindowController::CountingDown) << "the child starts before the announcement";
    EXPECT_FALSE(m_recorder->statusBarItem());
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->isRunning() && !session->configuration().outputFile.isEmpty(); }, 30000));

    ASSERT_TRUE(QTest::qWaitFor([&] {
        return QFileInfo::exists(waiting) && m_recorder->recorderState() == KWSRWindowController::Recording;
    }, 30000));
    // Announced, the child running but silent: no clock yet.
    EXPECT_FALSE(m_recorder->isRecordingClockRunning());
    ASSERT_TRUE(m_recorder->statusBarItem());
    EXPECT_EQ(m_recorder->statusBarItem()->duration(), QStringLiteral("00:00:00"));
    EXPECT_EQ(m_recorder->recordingClockMs(), 0);

    writeFile(told, "report");
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_recorder->isRecordingClockRunning(); }, kRunHangGuardMs));

    QString kept = QStringLiteral("unset");
    QObject::connect(m_recorder.get(), &KWSRWindowController::recordingFinished, [&](const QString &path) { kept = path; });
    m_recorder->onStartRecord();
    EXPECT_EQ(m_recorder->recorderState(), KWSRWindowController::Idle);
    EXPECT_FALSE(m_recorder->isRecordingClockRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return kept != QLatin1String("unset"); }, kStopHangGuardMs));
}

// Run as a child program of the next test only: records the display the test names through the
// recorder window, into the folder it names, until the window's clock shows 8 s; then writes the
// capture child's process id into the marks file and waits to be killed.
TEST(KWSRWindowControllerKilledHelper, RecordsUntilKilled)
{
    const QString marks = QString::fromLocal8Bit(qgetenv("VELMORA_KILLED_RECORDING_MARKS"));
    if (marks.isEmpty())
        GTEST_SKIP() << "only run as the child of the killed-program test";
    const auto setting = KWSetting::shareSetting()->screenRecordSetting();
    setting->setTargetFolder(QString::fromLocal8Bit(qgetenv("VELMORA_KILLED_RECORDING_FOLDER")));
    setting->setSessionPresetIndex(2);
    setting->setMaxFramerate(10);
    setting->setOpenRecordMovie(false);
    setting->setAddToConvertList(false);
    KWSRWindowController recorder;
    recorder.setScreenEnvironment({QStringLiteral("xcb"), QString::fromLocal8Bit(qgetenv("VELMORA_KILLED_RECORDING_DISPLAY")),
                                   QRect(QPoint(0, 0), kScreen), 1.0});
    recorder.setAudioDeviceSource([] { return QList<KWCaptureDevice>(); });
    recorder.toolWindow()->show();
    recorder.createCaptureRecorder();
    recorder.onStartRecord();
    recorder.readyStartRecording();
    ASSERT_EQ(recorder.recorderState(), KWSRWindowController::Recording);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.recordingClockMs() >= 8000; }, kRunHangGuardMs));
    writeFile(marks + QStringLiteral(".new"), QByteArray::number(recorder.screenRecorder()->captureSession()->pid()));
    ASSERT_TRUE(QFile::rename(marks + QStringLiteral(".new"), marks));
    EXPECT_TRUE(QTest::qWaitFor([] { return false; }, kStopHangGuardMs)) << "the program was not killed";
}

// A program killed with SIGKILL (a crash, an out-of-memory kill) while it records, once the
// window's clock shows 8 s: its capture child dies with it, and the recording under its dated name
// in the recording folder plays for at least 6 of those 8 s, each frame with a time stamp of its
// own.
TEST_F(KWSRWindowControllerGuiTest, AKilledProgramLeavesItsRecordingPlayable)
{
    const QString marks = makeTempDir() + QStringLiteral("/capture-child");
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA_KILLED_RECORDING_MARKS"), marks);
    environment.insert(QStringLiteral("VELMORA_KILLED_RECORDING_FOLDER"), m_folder);
    environment.insert(QStringLiteral("VELMORA_KILLED_RECORDING_DISPLAY"), s_server->display());
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=KWSRWindowControllerKilledHelper.RecordsUntilKilled")});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marks) || program.state() == QProcess::NotRunning; },
                                kRunHangGuardMs));
    const pid_t capture = pid_t(readFile(marks).toInt());
    ASSERT_GT(capture, 0) << program.readAll().toStdString();
    ASSERT_TRUE(processAlive(capture));

    program.kill();
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_TRUE(processGone(capture)) << "the capture child outlived the program";

    const QStringList files = QDir(m_folder).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(files.size(), 1) << files.join(u',').toStdString();
    EXPECT_TRUE(files.first().startsWith(QLatin1String("Zelk Screen Recorder "))) << files.first().toStdString();
    const QString path = m_folder + QLatin1Char('/') + files.first();
    EXPECT_TRUE(KWCaptureFiles::isPlayable(path)) << QFileInfo(path).size() << " bytes";
    const double played = videoDuration(path);
    std::printf("killed at 8 s on the recorder's clock: %.2f s of video\n", played);
    EXPECT_GE(played, 6.0);
    // Decoded at the file's own time stamps (at the null output's usual 1/30 s two close grabs
    // would collide there); the file's stamps are counted below.
    const QByteArray decodeErrors = runCapture(QStringLiteral("ffmpeg"),
                                               {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                                QStringLiteral("-i"), path, QStringLiteral("-enc_time_base"), QStringLiteral("-1"),
                                                QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
                                               true);
    EXPECT_TRUE(decodeErrors.isEmpty()) << decodeErrors.toStdString();
    const QStringList stampFaults = fileStampFaults(path);
    EXPECT_TRUE(stampFaults.isEmpty()) << stampFaults.join(u'\n').toStdString();
}

} // namespace
