// The capture backend against real ffmpeg children: lavfi sources stand in for cameras and
// microphones, a private PulseAudio server for the sound server. Recordings, the picture size
// limit, the level meter, preview frames, device lists and the child's end with our process.

#include "platform/KWCaptureSession.h"

#include "support/KWTestSoundServer.h"
#include "support/MediaProbe.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>
#include <QtTest/QTest>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

using velmora::test::KWTestSoundServer;
using velmora::test::makeTempDir;
using velmora::test::waitFor;
using velmora::test::writeFile;
using velmora::test::MediaProbe;

namespace {

// A lavfi picture source read at its own rate, as a camera delivers frames.
KWCaptureDevice lavfiVideo(const QString &graph)
{
    KWCaptureDevice device;
    device.uniqueID = QStringLiteral("lavfi:") + graph;
    device.localizedName = graph;
    device.inputArguments = {QStringLiteral("-re"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             graph};
    return device;
}

KWCaptureDevice lavfiTestPicture(int width, int height)
{
    return lavfiVideo(QStringLiteral("testsrc2=size=%1x%2:rate=25").arg(width).arg(height));
}

// A 440 Hz sine of amplitude 1/8: RMS -21.07 dBFS.
KWCaptureDevice lavfiSine()
{
    KWCaptureDevice device = lavfiVideo(QStringLiteral("sine=frequency=440:sample_rate=48000"));
    device.uniqueID = QStringLiteral("lavfi:sine");
    return device;
}

// The first frame of a movie as RGB.
QImage firstFrame(const QString &path, int width, int height)
{
    KWProcessRunner runner;
    KWProcessRunner::Options options;
    options.captureStdout = true;
    const KWProcessResult result = runner.run(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-frames:v"),
         QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
         QStringLiteral("rgb24"), QStringLiteral("-")},
        options);
    if (result.capturedStdout.size() != qsizetype(width) * height * 3)
        return {};
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), result.capturedStdout.constData() + qsizetype(y) * width * 3, width * 3);
    return image;
}

bool isReddish(QRgb c) { return qRed(c) > 180 && qBlue(c) < 80; }
bool isBluish(QRgb c) { return qBlue(c) > 180 && qRed(c) < 80; }

// Runs a session until the recording holds the given time, then stops it.
struct SessionRun {
    QList<double> levels;
    QList<QImage> frames;
    qint64 elapsedUs = 0;
    bool ended = false;
    KWProcessOutcome outcome = KWProcessOutcome::StartFailed;
    QString errors;
};

SessionRun record(const KWCaptureConfiguration &configuration, qint64 stopAfterUs, int minLevels = 0)
{
    SessionRun run;
    KWCaptureSession session;
    QObject::connect(&session, &KWCaptureSession::levelChanged, [&](double level) { run.levels.append(level); });
    QObject::connect(&session, &KWCaptureSession::previewFrame, [&](const QImage &frame) {
        if (run.frames.size() < 3)
            run.frames.append(frame);
    });
    QObject::connect(&session, &KWCaptureSession::elapsedChanged, [&](qint64 us) { run.elapsedUs = us; });
    QObject::connect(&session, &KWCaptureSession::finished,
                     [&](KWProcessOutcome outcome, const QString &errors, const QString &) {
                         run.ended = true;
                         run.outcome = outcome;
                         run.errors = errors;
                     });
    EXPECT_TRUE(session.start(configuration));
    EXPECT_FALSE(session.start(configuration)) << "one child per session at a time";
    const bool reached = QTest::qWaitFor(
        [&] { return run.ended || (run.elapsedUs >= stopAfterUs && run.levels.size() >= minLevels); },
        velmora::test::kRunHangGuardMs);
    EXPECT_TRUE(reached);
    session.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return run.ended; }, velmora::test::kStopHangGuardMs));
    return run;
}

TEST(KWCaptureDevicesTest, PulseSourcesAreReadFromPactlJson)
{
    const QByteArray json = R"([{"index":0,"name":"out.monitor","description":"Monitor of Out"},
                                {"index":1,"name":"alsa_input.usb","description":""},{"index":2}])";
    const QList<KWCaptureDevice> sources = KWCaptureDevices::parsePulseSources(json);
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[0].uniqueID, QStringLiteral("out.monitor"));
    EXPECT_EQ(sources[0].localizedName, QStringLiteral("Monitor of Out"));
    EXPECT_EQ(sources[0].inputArguments,
              (QStringList{QStringLiteral("-f"), QStringLiteral("pulse"), QStringLiteral("-i"), QStringLiteral("out.monitor")}));
    EXPECT_EQ(sources[1].localizedName, QStringLiteral("alsa_input.usb")) << "no description: the name";
    for (const QByteArray &other : {QByteArray(), QByteArray("{}"), QByteArray("[]"), QByteArray("Connection failure")})
        EXPECT_TRUE(KWCaptureDevices::parsePulseSources(other).isEmpty()) << other.constData();
}

TEST(KWCaptureDevicesTest, OnlyCaptureDevicesAreListedAndNoSoundServerMeansNoSources)
{
    const QString empty = makeTempDir();
    EXPECT_TRUE(KWCaptureDevices::videoDevices(empty).isEmpty());
    // Names that look like cameras but are none: a plain file, a character device that is no
    // V4L2 device.
    const QString fake = makeTempDir();
    writeFile(fake + QStringLiteral("/video0"), "not a device");
    QFile::link(QStringLiteral("/dev/null"), fake + QStringLiteral("/video1"));
    EXPECT_TRUE(KWCaptureDevices::videoDevices(fake).isEmpty());

    const QString noCards = writeFile(empty + QStringLiteral("/cards"), "--- no soundcards ---\n");
    EXPECT_TRUE(KWCaptureDevices::audioDevices(QStringLiteral("velmora-no-pactl"), noCards).isEmpty());
    const QString cards = writeFile(empty + QStringLiteral("/cards2"), " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n");
    const QList<KWCaptureDevice> alsa = KWCaptureDevices::audioDevices(QStringLiteral("velmora-no-pactl"), cards);
    ASSERT_EQ(alsa.size(), 1);
    EXPECT_EQ(alsa[0].inputArguments,
              (QStringList{QStringLiteral("-f"), QStringLiteral("alsa"), QStringLiteral("-i"), QStringLiteral("default")}));
}

TEST(KWCaptureSessionTest, LevelLinesAreReadAndOtherLinesAreNot)
{
    EXPECT_DOUBLE_EQ(KWCaptureSession::levelFromLine("lavfi.astats.Overall.RMS_level=-21.07"), -21.07);
    EXPECT_TRUE(std::isinf(KWCaptureSession::levelFromLine("lavfi.astats.Overall.RMS_level=-inf")));
    for (const char *line : {"out_time_us=800000", "frame:12   pts:1024", "lavfi.astats.Overall.RMS_level=x", ""})
        EXPECT_TRUE(std::isnan(KWCaptureSession::levelFromLine(line))) << line;
}

// The first input's description names the time stamp of its first grab, which lies on the wall
// clock or the monotonic clock; the session places it on the monotonic clock.
TEST(KWCaptureSessionTest, TheFirstGrabsTimeStampIsReadAndPlacedOnTheMonotonicClock)
{
    const struct {
        const char *line;
        qint64 stamp;
    } lines[] = {
        {"  Duration: N/A, start: 1797394588.469737, bitrate: 294912 kb/s", 1797394588469737},
        {"  Duration: N/A, start: 0.000000, bitrate: N/A", 0},
        {"  Duration: N/A, start: 12.5, bitrate: N/A", 12500000},
        {"  Duration: N/A, start: 1797394528.748364475, bitrate: N/A", 1797394528748364},
        {"  Duration: N/A, bitrate: N/A", -1},
        {"  Duration: N/A, start: N/A, bitrate: N/A", -1},
        {"Input #0, x11grab, from ':0+0,0':", -1},
        {"out_time_us=800000", -1},
    };
    for (const auto &c : lines)
        EXPECT_EQ(KWCaptureSession::startStampFromLine(c.line), c.stamp) << c.line;

    constexpr qint64 kSecond = 1000000;
    constexpr qint64 wall = 1797394588 * kSecond;
    constexpr qint64 steady = 500 * kSecond;
    const struct {
        const char *name;
        qint64 stamp, expected;
    } stamps[] = {
        {"wall clock, 2 s ago", wall - 2 * kSecond, steady - 2 * kSecond},
        {"wall clock, just ahead", wall + 300000, steady + 300000},
        {"monotonic clock, 1 s ago", steady - kSecond, steady - kSecond},
        {"a source counting from 0", 0, steady},
        {"wall clock, two minutes ago", wall - 120 * kSecond, steady},
        {"wall clock, 5 s ahead", wall + 5 * kSecond, steady},
    };
    for (const auto &c : stamps)
        EXPECT_EQ(KWCaptureSession::steadyTimeOfStamp(c.stamp, wall, steady), c.expected) << c.name;
}

// A recording of picture and sound: H.264 + AAC of the time recorded, stopped with SIGTERM
// (reported as a stop, the file complete), with the level of the sine and preview frames of
// the fixed preview size.
TEST(KWCaptureSessionEngineTest, RecordsPictureAndSoundWithLevelAndPreview)
{
    const QString movie = makeTempDir() + QStringLiteral("/take.mov");
    KWCaptureConfiguration configuration;
    configuration.video = lavfiTestPicture(640, 480);
    configuration.audio = lavfiSine();
    configuration.outputFile = movie;
    const SessionRun run = record(configuration, 2000000, 5);
    EXPECT_EQ(run.outcome, KWProcessOutcome::Stopped) << run.errors.toStdString();
    ASSERT_FALSE(run.levels.isEmpty());
    for (const double level : run.levels.mid(2))
        EXPECT_NEAR(level, -21.07, 1.0);
    ASSERT_FALSE(run.frames.isEmpty());
    EXPECT_EQ(run.frames.first().size(), QSize(320, 240));
    const MediaProbe p = MediaProbe::of(movie);
    EXPECT_EQ(p.codec("video"), QStringLiteral("h264"));
    EXPECT_EQ(p.codec("audio"), QStringLiteral("aac"));
    EXPECT_EQ(p.size(), QSize(640, 480));
    // Stop is asked for once the child reports 2 s; a loaded machine may flush a little more.
    EXPECT_GE(p.duration(), 1.4);
}

// The size limit shrinks a larger picture into the box and never enlarges a smaller one.
TEST(KWCaptureSessionEngineTest, SizeLimitShrinksButNeverEnlarges)
{
    struct Case {
        QSize source, limit, recorded;
    };
    const Case cases[] = {
        {QSize(2560, 1440), QSize(1920, 1080), QSize(1920, 1080)},
        {QSize(640, 480), QSize(1920, 1080), QSize(640, 480)},
        {QSize(640, 480), QSize(0, 0), QSize(640, 480)},
        {QSize(640, 480), QSize(320, 240), QSize(320, 240)},
    };
    const QString folder = makeTempDir();
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 limited to %3x%4")
                         .arg(c.source.width()).arg(c.source.height()).arg(c.limit.width()).arg(c.limit.height())
                         .toStdString());
        KWCaptureConfiguration configuration;
        configuration.video = lavfiTestPicture(c.source.width(), c.source.height());
        configuration.outputFile = folder + QStringLiteral("/%1.mov").arg(++n);
        configuration.maxVideoSize = c.limit;
        configuration.previewSize = QSize();
        record(configuration, 200000);
        const MediaProbe p = MediaProbe::of(configuration.outputFile);
        EXPECT_EQ(p.size(), c.recorded);
    }
}

// Preview frames come as captured (the window mirrors them when painting), and so does the file.
TEST(KWCaptureSessionEngineTest, PreviewFramesAndRecordingKeepLeftAndRight)
{
    const QString movie = makeTempDir() + QStringLiteral("/sides.mov");
    KWCaptureConfiguration configuration;
    configuration.video = lavfiVideo(QStringLiteral("color=c=red:size=160x120:rate=25,pad=w=320:h=120:x=0:y=0:color=blue"));
    configuration.outputFile = movie;
    const SessionRun run = record(configuration, 500000);
    ASSERT_FALSE(run.frames.isEmpty());
    const QImage frame = run.frames.first();
    // 320x120 letterboxed into 320x240: the picture fills the middle rows.
    EXPECT_TRUE(isReddish(frame.pixel(40, 120)));
    EXPECT_TRUE(isBluish(frame.pixel(280, 120)));
    const QImage recorded = firstFrame(movie, 320, 120);
    ASSERT_FALSE(recorded.isNull());
    EXPECT_TRUE(isReddish(recorded.pixel(40, 60)));
    EXPECT_TRUE(isBluish(recorded.pixel(280, 60)));
}

// The sound server's playback stream of the name, as pactl lists it; empty while there is none.
QJsonObject sinkInput(const QString &name)
{
    KWProcessRunner pactl;
    KWProcessRunner::Options options;
    options.captureStdout = true;
    const KWProcessResult result = pactl.run(
        QStringLiteral("pactl"),
        {QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("list"), QStringLiteral("sink-inputs")}, options);
    for (const QJsonValue &value : QJsonDocument::fromJson(result.capturedStdout).array()) {
        const QJsonObject stream = value.toObject();
        if (stream.value(QStringLiteral("properties")).toObject().value(QStringLiteral("media.name")).toString() == name)
            return stream;
    }
    return {};
}

// The sound server: its sources (monitors included) are listed, a sine played into the null
// output records from its monitor at its level with an AAC track, and the playback stream of a
// session takes a new volume while it runs.
TEST(KWCaptureSessionEngineTest, SoundServerSourcesRecordAndPlayBack)
{
    KWTestSoundServer server;
    ASSERT_TRUE(server.isRunning()) << server.failure().toStdString();
    EXPECT_TRUE(KWCaptureDevices::soundServerAvailable());
    const QList<KWCaptureDevice> sources = KWCaptureDevices::audioDevices();
    QStringList names;
    for (const KWCaptureDevice &source : sources)
        names << source.uniqueID;
    EXPECT_TRUE(names.contains(KWTestSoundServer::monitorSource())) << names.join(u' ').toStdString();
    EXPECT_TRUE(names.contains(QLatin1String(KWTestSoundServer::kSourceName))) << names.join(u' ').toStdString();

    // The player: a sine into the null output for as long as the test needs.
    KWProcessRunner player;
    std::thread playing([&] {
        player.run(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-re"), QStringLiteral("-f"),
                    QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=48000"),
                    QStringLiteral("-f"), QStringLiteral("pulse"), QStringLiteral("-device"),
                    QLatin1String(KWTestSoundServer::kSinkName), QStringLiteral("velmora test tone")},
                   KWProcessRunner::Options{});
    });
    // A loaded machine may take a while to start the player: record once its stream plays.
    EXPECT_TRUE(waitFor([] { return !sinkInput(QStringLiteral("velmora test tone")).isEmpty(); }, 30000));
    const QString movie = makeTempDir() + QStringLiteral("/monitor.mov");
    KWCaptureConfiguration configuration;
    configuration.video = lavfiTestPicture(320, 240);
    configuration.audio = KWCaptureDevices::pulseSource(KWTestSoundServer::monitorSource(), QString());
    configuration.outputFile = movie;
    const SessionRun run = record(configuration, 1500000, 12);
    player.stop();
    playing.join();
    ASSERT_GE(run.levels.size(), 12);
    // The first lines may predate the tone.
    for (const double level : run.levels.mid(run.levels.size() - 5))
        EXPECT_NEAR(level, -21.7, 1.5);
    EXPECT_EQ(MediaProbe::of(movie).codec("audio"), QStringLiteral("aac"));

    // Playback of a microphone at the stored volume, then at a new one without a restart.
    KWCaptureSession session;
    KWCaptureConfiguration listening;
    listening.audio = KWCaptureDevices::pulseSource(QLatin1String(KWTestSoundServer::kSourceName), QString());
    listening.playbackStreamName = QStringLiteral("velmora test playback");
    listening.playbackVolume = 0.5;
    ASSERT_TRUE(session.start(listening));
    auto streamVolume = [] {
        const QJsonObject stream = sinkInput(QStringLiteral("velmora test playback"));
        const QJsonObject channels = stream.value(QStringLiteral("volume")).toObject();
        return channels.isEmpty() ? QString()
                                  : channels.begin().value().toObject().value(QStringLiteral("value_percent")).toString();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return streamVolume() == QLatin1String("50%"); }, 30000)) << streamVolume().toStdString();
    const qint64 pid = session.pid();
    session.setPlaybackVolume(0.3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return streamVolume() == QLatin1String("30%"); }, 30000)) << streamVolume().toStdString();
    EXPECT_EQ(session.pid(), pid) << "the volume changes without a restart";
}

// Helper for the next test, run as a child program of it: records until it is killed.
TEST(KWCaptureSessionOrphanHelper, RecordsUntilKilled)
{
    const QByteArray folder = qgetenv("VELMORA_CAPTURE_ORPHAN_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "only run as the child of the orphan test";
    KWCaptureSession session;
    KWCaptureConfiguration configuration;
    configuration.video = lavfiTestPicture(320, 240);
    configuration.outputFile = QString::fromUtf8(folder) + QStringLiteral("/orphan.mov");
    ASSERT_TRUE(session.start(configuration));
    ASSERT_TRUE(waitFor([&] { return session.pid() > 0; }));
    std::printf("capture child %d\n", int(session.pid()));
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

bool processLives(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("State:"))
            return !line.contains("Z") && !line.contains("X");
    }
    return false;
}

// A program killed with SIGKILL mid-recording takes its capture child with it.
TEST(KWCaptureSessionEngineTest, CaptureChildDoesNotOutliveAKilledProgram)
{
    const QString folder = makeTempDir();
    KWProcessRunner helper;
    std::atomic<qint64> capturePid{0};
    std::thread running([&] {
        KWProcessRunner::Options options;
        options.environment = {QStringLiteral("VELMORA_CAPTURE_ORPHAN_FOLDER=%1").arg(folder)};
        options.onStdoutLine = [&](const QByteArray &line) {
            if (line.startsWith("capture child "))
                capturePid = line.mid(14).toLongLong();
        };
        helper.run(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_filter=KWCaptureSessionOrphanHelper.RecordsUntilKilled")}, options);
    });
    const bool started = waitFor([&] { return capturePid.load() > 0; }, 30000);
    EXPECT_TRUE(started);
    if (started) {
        ASSERT_TRUE(processLives(capturePid));
        // Recording for real before the kill.
        EXPECT_TRUE(waitFor([&] { return QFileInfo(folder + QStringLiteral("/orphan.mov")).size() > 0; }, 30000));
    }
    helper.killNow();
    running.join();
    if (started) {
        EXPECT_TRUE(waitFor([&] { return !processLives(capturePid); }, 30000)) << "the capture child outlived its program";
    }
}

} // namespace
