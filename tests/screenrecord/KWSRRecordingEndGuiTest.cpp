// Where a screen recording starts and ends, against a private X server showing a count of 100 ms
// steps: a recording stopped from the Stop window keeps the screen up to the click and its clock
// runs from the first grabbed frame; with a stand-in capture child, Stop waits until the child's
// output has reached the click on the child's own timeline.

#include "camerarecord/KWCapturePreviewView.h"
#include "screenrecord/KWScreenRecorder.h"
#include "screenrecord/KWSRStatusItem.h"
#include "screenrecord/KWSRWindowController.h"

#include "support/KWTestRecorderWindowSuite.h"
#include "support/KWTestSoundServer.h"
#include "support/MediaProbe.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <cstdio>
#include <memory>
#include <optional>

using namespace velmora::test;

namespace {

const QSize kScreen(640, 400);
const QRect kCountSquare(160, 100, 96, 96);   // clear of the pointer in the middle
// The capture child reports its progress every 0.5 s: five steps of the count.
constexpr int kCountsPerProgressPeriod = 5;

class KWSRRecordingEndGuiTest : public KWTestRecorderWindowSuite {
protected:
    KWSRRecordingEndGuiTest()
        : KWTestRecorderWindowSuite(30, 1)
    {
    }
    static void SetUpTestSuite() { startScreen(kScreen, kCountSquare); }

    // A recorder window on the whole test screen that lists the sound inputs there are; the path
    // it reports at the end of a recording is kept.
    void openWindow()
    {
        open(x11Screen(), [] { return KWCaptureDevices::audioDevices(); });
        QObject::connect(m_recorder.get(), &KWSRWindowController::recordingFinished,
                         [this](const QString &path) { m_kept = path; });
    }

    bool finished() const { return m_kept.has_value(); }

    std::optional<QString> m_kept;
};

// Full screen at 30 fps with sound, started through the countdown and stopped from the Stop
// window once its clock shows 4 s. The child grabs ahead of its encoder (two inputs), so a child
// stopped at once leaves out the last moments; it is stopped once its output has reached the
// click. Checked by the count the screen showed at the click and in the movie's frames.
TEST_F(KWSRRecordingEndGuiTest, ARecordingStoppedFromTheStopWindowKeepsTheScreenUpToTheClick)
{
    KWTestSoundServer sound;
    ASSERT_TRUE(sound.isRunning()) << sound.failure().toStdString();
    openWindow();
    chooseSound(KWTestSoundServer::monitorSource());
    m_recorder->onStartRecord();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_recorder->recorderState() == KWSRWindowController::Recording; }, kRunHangGuardMs));
    KWSRStatusItem *item = m_recorder->statusBarItem();
    ASSERT_TRUE(item && item->window()) << "without a tray: the Stop window";

    // For the record: how long the Stop window shows no time.
    const TestClock::time_point announced = TestClock::now();
    qint64 blankMs = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (blankMs < 0 && item->duration() != QLatin1String("00:00:00"))
            blankMs = msSince(announced);
        return item->duration() >= QLatin1String("00:00:04");
    }, kRunHangGuardMs));
    std::printf("the Stop window showed 00:00:00 for %lld ms\n", static_cast<long long>(blankMs));
    CaptureStopWatch stopWatch;
    watchCaptureStop(&stopWatch);
    const int countAtClick = s_pattern->shownCount();
    const qint64 clockAtClick = m_recorder->recordingClockMs();
    item->stopButton()->click();
    EXPECT_EQ(m_recorder->recorderState(), KWSRWindowController::Idle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished(); }, kStopHangGuardMs));
    ASSERT_FALSE(m_kept->isEmpty());
    expectAskedToStopAtTheClick(stopWatch, clockAtClick);

    const MediaProbe media = MediaProbe::of(*m_kept);
    EXPECT_EQ(media.codec("video"), QStringLiteral("h264"));
    EXPECT_EQ(media.codec("audio"), QStringLiteral("aac"));
    const KWTestMovieFrames frames = decodeMovieFrames(*m_kept, kCountSquare);
    QList<int> counts;
    for (const QImage &picture : frames.pictures)
        counts << KWTestScreenPattern::readCount(picture, QRect(QPoint(0, 0), kCountSquare.size()));
    const QStringList faults = countFaults(frames, counts, 30);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    ASSERT_FALSE(counts.isEmpty());
    std::printf("count at the click %d, in the last frame %d, in the first %d; clock at the click %lld ms\n", countAtClick,
                counts.last(), counts.first(), static_cast<long long>(clockAtClick));
    // The last frame shows the screen of the click, to within one progress period.
    EXPECT_GE(counts.last(), countAtClick - kCountsPerProgressPeriod);
    // The clock ran from the first frame: at the click it read the count's steps since then.
    EXPECT_NEAR(clockAtClick / 100.0, countAtClick - counts.first(), kCountsPerProgressPeriod);
}

// A stand-in capture child names its first grab 2 s back and then reports the times the test
// tells it: the clock shows those 2 s at once, and a Stop clicked then leaves the child running
// through its report of 1 s; it is asked to stop at its report of 30 s, not later (it goes on
// reporting after it).
TEST_F(KWSRRecordingEndGuiTest, StopWaitsUntilTheChildsOutputHasReachedTheClickOnItsTimeline)
{
    const QString folder = makeTempDir();
    const QString log = folder + QStringLiteral("/log");
    const QString child = folder + QStringLiteral("/capture");
    // Only the recording child (the one given a movie) takes part; a preview child idles.
    writeFile(child, QStringLiteral("#!/bin/sh\n"
                                    "case \"$*\" in *.mov*) ;; *) trap 'exit 0' TERM; while :; do sleep 0.05; done ;; esac\n"
                                    "trap 'echo TERM >> \"%1\"; exit 0' TERM\n"
                                    "start=$(date +%s.%N | awk '{ printf \"%.6f\", $1 - 2 }')\n"
                                    "echo \"[info] Input #0, x11grab, from ':0+0,0':\" >&2\n"
                                    "echo \"[info]   Duration: N/A, start: $start, bitrate: 294912 kb/s\" >&2\n"
                                    "echo \"[info] Output #0, mov, to 'take.mov':\" >&2\n"
                                    "echo out_time_us=0 >&2\n"
                                    "while [ ! -e \"%2/step1\" ]; do sleep 0.02; done\n"
                                    "echo 'report 1' >> \"%1\"; echo out_time_us=1000000 >&2\n"
                                    "while [ ! -e \"%2/step2\" ]; do sleep 0.02; done\n"
                                    "echo 'report 30' >> \"%1\"; echo out_time_us=30000000 >&2\n"
                                    "t=30000000; while :; do sleep 0.1; t=$((t + 100000)); echo out_time_us=$t >&2; done\n")
                         .arg(log, folder)
                         .toUtf8());
    QFile::setPermissions(child, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    openWindow();
    m_recorder->screenRecorder()->setCaptureProgram(child);
    KWCaptureSession *session = m_recorder->screenRecorder()->captureSession();
    qint64 reported = -1;
    QObject::connect(session, &KWCaptureSession::elapsedChanged, [&](qint64 us) { reported = us; });

    m_recorder->onStartRecord();
    m_recorder->readyStartRecording();
    ASSERT_EQ(m_recorder->recorderState(), KWSRWindowController::Recording);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_recorder->isRecordingClockRunning(); }, kRunHangGuardMs));
    EXPECT_GE(m_recorder->recordingClockMs(), 2000) << "the clock runs from the named first grab";
    ASSERT_TRUE(m_recorder->statusBarItem());
    const QString shown = m_recorder->statusBarItem()->duration();
    EXPECT_TRUE(shown >= QLatin1String("00:00:02")) << shown.toStdString();

    CaptureStopWatch stopWatch;
    watchCaptureStop(&stopWatch);
    const qint64 clockAtClick = m_recorder->recordingClockMs();
    m_recorder->statusBarItem()->stopButton()->click();
    EXPECT_EQ(m_recorder->recorderState(), KWSRWindowController::Idle);
    writeFile(folder + QStringLiteral("/step1"), "go");
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported == 1000000; }, kRunHangGuardMs));
    // The report has been handled: a stop it caused has been asked of the child by now.
    writeFile(folder + QStringLiteral("/step2"), "go");
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished(); }, kStopHangGuardMs));
    EXPECT_EQ(QString::fromUtf8(readFile(log)).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("report 1"), QStringLiteral("report 30"), QStringLiteral("TERM")}));
    // Asked at the report of 30 s, the first past the click (the child goes on reporting after it).
    EXPECT_EQ(stopWatch.latestUs, 30000000);
    expectAskedToStopAtTheClick(stopWatch, clockAtClick);
}

} // namespace
