// The screen capture against a private X server showing four coloured quadrants and a count of
// 100 ms steps: a region picked in the picker's lower-left coordinates lands in the right place
// at the right times, the quality presets give their sizes, and the frame-rate limit is
// truncated to whole frames.

#include "screenrecord/KWScreenRecorder.h"
#include "Utilities/AreaSelect/KWAreaSelectWindow.h"

#include "support/ChildProcesses.h"
#include "support/KWTestScreenSuite.h"
#include "support/MediaProbe.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace velmora::test;

namespace {

const QSize kScreen(1440, 900);
// Left of and above the pointer, which Xvfb puts in the middle of the screen.
const QRect kCountSquare(540, 370, 128, 128);

struct Stream {
    QSize size;
    QString audioCodec;
};

Stream probeStream(const QString &path)
{
    const MediaProbe media = MediaProbe::of(path);
    return {media.size(), media.codec("audio")};
}

// The median step between the video time stamps, in seconds; a late grab makes one step longer.
double medianFrameStep(const QString &path)
{
    const QByteArray packets = runCapture(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
         QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time"), QStringLiteral("-of"),
         QStringLiteral("csv=p=0"), path});
    QList<double> times;
    for (const QByteArray &line : packets.split('\n')) {
        if (!line.trimmed().isEmpty())
            times << line.trimmed().toDouble();
    }
    std::sort(times.begin(), times.end());
    QList<double> steps;
    for (qsizetype i = 1; i < times.size(); ++i)
        steps << times[i] - times[i - 1];
    if (steps.isEmpty())
        return 0;
    std::sort(steps.begin(), steps.end());
    return steps[steps.size() / 2];
}

class KWScreenRecorderEngineTest : public KWTestScreenSuite {
protected:
    static void SetUpTestSuite() { startScreen(kScreen, kCountSquare); }

    // Records with each recorder into its file until every child reports the time, then stops
    // them; how each recording ended.
    QList<KWProcessOutcome> recordAll(const QList<KWScreenRecorder *> &recorders, const QStringList &paths,
                                      qint64 microseconds)
    {
        const qsizetype n = recorders.size();
        QList<qint64> elapsed(n, 0);
        QList<bool> done(n, false);
        QList<KWProcessOutcome> outcomes(n, KWProcessOutcome::StartFailed);
        QList<QMetaObject::Connection> connections;
        for (qsizetype i = 0; i < n; ++i) {
            connections << QObject::connect(recorders[i]->captureSession(), &KWCaptureSession::elapsedChanged,
                                            [&, i](qint64 us) { elapsed[i] = us; });
            connections << QObject::connect(recorders[i], &KWScreenRecorder::didFinishRecordingToOutputFile,
                                            [&, i](const QString &file, KWProcessOutcome how, const QString &errors) {
                                                EXPECT_EQ(file, paths[i]);
                                                EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
                                                outcomes[i] = how;
                                                done[i] = true;
                                            });
            EXPECT_TRUE(recorders[i]->startRecord(paths[i]));
            EXPECT_FALSE(recorders[i]->startRecord(paths[i])) << "one recording at a time";
        }
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (qsizetype i = 0; i < n; ++i) {
                if (!done[i] && elapsed[i] < microseconds)
                    return false;
            }
            return true;
        }, kRunHangGuardMs));
        for (KWScreenRecorder *recorder : recorders)
            recorder->stopRecord();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !done.contains(false); }, kStopHangGuardMs));
        for (const QMetaObject::Connection &connection : connections)
            QObject::disconnect(connection);
        return outcomes;
    }
};

TEST_F(KWScreenRecorderEngineTest, RegionInPickerCoordinatesIsRecordedInPlaceAndOnTime)
{
    // 400 x 300 points, 250 up from the bottom edge: rows 350 to 649 from the top.
    const QRect crop = KWAreaSelectWindow::devicePixelRect(QRectF(520, 250, 400, 300), QRect(QPoint(0, 0), kScreen), 1.0);
    ASSERT_EQ(crop, QRect(520, 350, 400, 300));
    KWScreenRecorder recorder(s_server->display(), QRect(QPoint(0, 0), kScreen));
    recorder.addDislayInputTocaptureSessionCropRect(s_server->display(), crop);
    recorder.setMaxScreenInputFramerate(10);
    recorder.setSessionPreset(2);
    const QString movie = makeTempDir() + QStringLiteral("/region.mov");
    EXPECT_EQ(recordAll({&recorder}, {movie}, 3000000), QList<KWProcessOutcome>{KWProcessOutcome::Stopped});
    EXPECT_EQ(probeStream(movie).size, QSize(400, 300));

    const KWTestMovieFrames frames = decodeMovieFrames(movie);
    ASSERT_GE(frames.pictures.size(), 25);
    ASSERT_EQ(frames.pictures.size(), frames.times.size());
    const QRect square = kCountSquare.translated(-crop.topLeft());
    QList<int> counts;
    for (qsizetype i = 0; i < frames.pictures.size(); ++i) {
        const QImage &picture = frames.pictures.at(i);
        for (const QPoint p : {QPoint(180, 60), QPoint(350, 50), QPoint(50, 250), QPoint(350, 250)}) {
            const QColor expected = s_pattern->colourAt(p + crop.topLeft());
            EXPECT_TRUE(nearColour(picture.pixel(p), expected))
                << "frame " << i << " at " << p.x() << "," << p.y() << ": " << qPrintable(QColor(picture.pixel(p)).name())
                << " instead of " << qPrintable(expected.name());
        }
        counts << KWTestScreenPattern::readCount(picture, square);
    }
    const QStringList faults = countFaults(frames, counts, 10);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// Each preset row for the whole 1440 x 900 screen and for a 400 x 300 region.
TEST_F(KWScreenRecorderEngineTest, PresetsGiveTheirOutputSizes)
{
    struct Row {
        int index;
        QSize screen, region;
    };
    const Row rows[] = {
        {0, QSize(360, 224), QSize(100, 74)},    // a quarter, even sides
        {1, QSize(720, 450), QSize(200, 150)},   // half
        {2, QSize(1440, 900), QSize(400, 300)},  // as captured
        {3, QSize(320, 200), QSize(320, 240)},
        {4, QSize(352, 220), QSize(352, 264)},
        {5, QSize(640, 400), QSize(400, 300)},   // never enlarged
        {6, QSize(864, 540), QSize(400, 300)},
        {7, QSize(1152, 720), QSize(400, 300)},
        {8, QSize(1440, 900), QSize(400, 300)},
    };
    ASSERT_EQ(KWScreenRecorder::presetTitles(),
              (QStringList{QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High"), QStringLiteral("320x240"),
                           QStringLiteral("352x288"), QStringLiteral("640x480"), QStringLiteral("960x540"),
                           QStringLiteral("1280x720"), QStringLiteral("Photo")}));
    // All rows at once, the whole screen and then the region.
    const QString folder = makeTempDir();
    for (const bool region : {false, true}) {
        std::vector<std::unique_ptr<KWScreenRecorder>> recorders;
        QList<KWScreenRecorder *> running;
        QStringList paths;
        for (const Row &row : rows) {
            auto recorder = std::make_unique<KWScreenRecorder>(s_server->display(), QRect(QPoint(0, 0), kScreen));
            if (region)
                recorder->addDislayInputTocaptureSessionCropRect(s_server->display(), QRect(100, 80, 400, 300));
            recorder->setSessionPreset(row.index);
            running << recorder.get();
            paths << folder + QStringLiteral("/%1-%2.mov").arg(row.index).arg(region);
            recorders.push_back(std::move(recorder));
        }
        // A few frames each, enough for a frame rate to be read from their time stamps.
        recordAll(running, paths, 200000);
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const Row &row = rows[i];
            SCOPED_TRACE(QStringLiteral("preset %1, %2").arg(row.index).arg(region ? "region" : "screen").toStdString());
            const Stream stream = probeStream(paths[i]);
            EXPECT_EQ(stream.size, region ? row.region : row.screen);
            EXPECT_TRUE(stream.audioCodec.isEmpty()) << "no sound input set";
        }
    }
}

// Beside four busy loops the grabs come late and then in bursts, a few milliseconds apart: each
// frame keeps its own grab's time stamp in the file (no two share one, the decode stamps rise)
// and shows the count of its time.
TEST_F(KWScreenRecorderEngineTest, GrabsOfABusyMachineKeepTheirOwnStampsInTheFile)
{
    const BusyLoops busy(4);
    ASSERT_EQ(busy.size(), 4);
    const QRect crop(400, 300, 640, 400);
    KWScreenRecorder recorder(s_server->display(), QRect(QPoint(0, 0), kScreen));
    recorder.addDislayInputTocaptureSessionCropRect(s_server->display(), crop);
    recorder.setMaxScreenInputFramerate(30);
    recorder.setSessionPreset(2);
    const QString movie = makeTempDir() + QStringLiteral("/busy.mov");
    EXPECT_EQ(recordAll({&recorder}, {movie}, 6000000), QList<KWProcessOutcome>{KWProcessOutcome::Stopped});

    const QRect square = kCountSquare.translated(-crop.topLeft());
    const KWTestMovieFrames frames = decodeMovieFrames(movie, square);
    ASSERT_GE(frames.pictures.size(), 30);
    QList<int> counts;
    for (const QImage &picture : frames.pictures)
        counts << KWTestScreenPattern::readCount(picture, QRect(QPoint(0, 0), square.size()));
    const QStringList faults = countFaults(frames, counts, 30);
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults in " << frames.times.size() << " frames:\n"
                                  << faults.join(u'\n').toStdString();
}

// The limit 12.9 records 12 frames a second (13 if it were rounded): the usual step between the
// grabs' own time stamps is 1/12 s.
TEST_F(KWScreenRecorderEngineTest, FrameRateLimitIsTruncatedToWholeFrames)
{
    KWScreenRecorder recorder(s_server->display(), QRect(QPoint(0, 0), kScreen));
    recorder.addDislayInputTocaptureSessionCropRect(s_server->display(), QRect(0, 0, 320, 240));
    recorder.setMaxScreenInputFramerate(12.9f);
    const QString movie = makeTempDir() + QStringLiteral("/rate.mov");
    recordAll({&recorder}, {movie}, 1500000);
    EXPECT_EQ(std::lround(1.0 / medianFrameStep(movie)), 12);
}

} // namespace
