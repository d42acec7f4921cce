// The av-encoder driver running the real ffmpeg on generated fixtures: an encode through the C
// API as the conversion manager drives it (progress polled once a second, the pass-started
// event, log lines, Stop, failure), translated vectors including a merge, media information,
// frame grabs and subtitle extraction.

#include "convertAndProfile/encoder/KWAVEncoder.h"
#include "convertAndProfile/encoder/KWAVEncoderCommand.h"
#include "convertAndProfile/encoder/KWMEncoder.h"

#include "Utilities/KWLog.h"
#include "platform/KWBundle.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtGui/QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using velmora::test::fixturePath;
using velmora::test::makeTempDir;
using velmora::test::readFile;
using velmora::test::writeFile;

namespace {

using velmora::test::TestClock;
using velmora::test::waitFor;

struct ArgumentDeleter {
    void operator()(KWArgument *argument) const { KWArgumentDestroy(argument); }
};
using Argument = std::unique_ptr<KWArgument, ArgumentDeleter>;

// A record as a builder leaves it: slot 0 "encoder", then the options; %IN%/%OUT% replaced.
Argument vector(const QStringList &words, int duration)
{
    Argument argument(KWArgumentCreate());
    argument->duration = duration;
    KWArgumentAppend(argument.get(), "encoder");
    for (const QString &word : words)
        EXPECT_TRUE(KWArgumentAppendText(argument.get(), word));
    return argument;
}

QStringList split(const QString &text, const QString &in, const QString &out)
{
    QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString &word : words) {
        if (word == QLatin1String("%IN%"))
            word = in;
        else if (word == QLatin1String("%OUT%"))
            word = out;
    }
    return words;
}

struct MediaInfo {
    int video = -1;
    int audio = -1;
    int subtitles = -1;
    double seconds = -1;
    QString format;
};

MediaInfo mediaInfo(const QString &path)
{
    MediaInfo info;
    AVEncoderMediaInfoRecord *record = AVEncoderMediaInfo(QFile::encodeName(path).constData());
    if (!record)
        return info;
    info = {record->videoStreamCount, record->audioStreamCount, record->subtitleStreamCount,
            record->durationMicroseconds / 1e6, QString::fromUtf8(record->formatName)};
    AVEncoderMediaInfoRelease(record);
    return info;
}

class KWAVEncoderEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KWLogger::discardSharedLoggerForTesting();
        QDir(KWApplicationSupportPath()).removeRecursively();
        s_passStarted = 0;
        s_otherEvents = 0;
        std::lock_guard lock(s_mutex);
        s_lines.clear();
    }
    void TearDown() override
    {
        AVEncoderRelease();
        unsetenv(kKWFFmpegEnvironmentVariable);
        KWLogger::discardSharedLoggerForTesting();
    }

    static void onEvent(void *, int32_t event)
    {
        (event == kAVEncoderPassStartedEvent ? s_passStarted : s_otherEvents)++;
    }
    static void onLogLine(const char *line)
    {
        std::lock_guard lock(s_mutex);
        s_lines.append(QString::fromUtf8(line));
    }
    static QStringList lines()
    {
        std::lock_guard lock(s_mutex);
        return s_lines;
    }
    static bool anyLineContains(const QString &text)
    {
        const QStringList all = lines();
        return std::any_of(all.begin(), all.end(), [&](const QString &l) { return l.contains(text); });
    }
    static QString logText() { return QString::fromUtf8(readFile(KWCurrentLogFilePath())); }

    // As the conversion manager drives one pass.
    static void beginPass()
    {
        ASSERT_EQ(AVEncoderInit(&onEvent, nullptr), 0);
        AVEncoderSetLogCallback(&onLogLine);
    }

    static inline std::atomic<int> s_passStarted{0};
    static inline std::atomic<int> s_otherEvents{0};
    static inline std::mutex s_mutex;
    static inline QStringList s_lines;
};

TEST_F(KWAVEncoderEngineTest, EncodeReportsRisingProgressOnePassStartAndLogLines)
{
    const QString dir = makeTempDir();
    const QString out = dir + QStringLiteral("/out.mp4");
    // ffmpeg's own progress reports, as the engine reads them, are kept beside.
    const QString reports = dir + QStringLiteral("/reports");
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    ASSERT_FALSE(ffmpeg.isEmpty());
    const QString keeping = writeFile(dir + QStringLiteral("/ffmpeg"),
                                      QStringLiteral("#!/bin/bash\n'%1' \"$@\" | tee '%2'\nexit ${PIPESTATUS[0]}\n")
                                          .arg(ffmpeg, reports)
                                          .toUtf8());
    QFile::setPermissions(keeping, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv(kKWFFmpegEnvironmentVariable, QFile::encodeName(keeping).constData(), 1);
    // -re paces the read at the clip's own speed, so that the 5 s encode reports several times.
    const Argument argument = vector(
        split(QStringLiteral("-d -y -re -i %IN% -c:v libx264 -preset ultrafast -c:a aac -b:a 64k %OUT%"),
              fixturePath(QStringLiteral("media/small.mp4")), out), 5);
    beginPass();
    std::atomic<bool> done{false};
    int result = -100;
    std::thread pass([&] {
        result = AVEncoderEncode(argument->argc, argument->argv, argument->duration);
        done = true;
    });
    // Read often: ffmpeg reports twice a second, and on a busy machine its reports come bunched.
    QList<int> percents, times, speeds;
    while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        percents.append(AVEncoderProgress());
        times.append(AVEncoderCurrentTime());
        speeds.append(AVEncoderSpeed());
    }
    pass.join();
    const int lastSpeed = AVEncoderSpeed();
    EXPECT_EQ(AVEncoderRelease(), 0);

    EXPECT_EQ(result, kAVEncoderSucceeded);
    EXPECT_EQ(s_passStarted, 1);
    EXPECT_EQ(s_otherEvents, 0);
    const auto toText = [](const QList<int> &list) {
        QStringList texts;
        for (int value : list)
            texts.append(QString::number(value));
        return texts.join(QLatin1Char(' ')).toStdString();
    };
    SCOPED_TRACE("percents " + toText(percents) + ", times " + toText(times) + ", speeds " + toText(speeds));
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    const QList<int> rising(percents.begin(), std::unique(percents.begin(), percents.end()));
    EXPECT_GE(std::count_if(rising.begin(), rising.end(), [](int p) { return p > 0 && p < 100; }), 3);
    EXPECT_GE(percents.last(), 60);
    EXPECT_LE(percents.last(), 110);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_GE(times.last(), 3);
    // The speed shown is the integer part of the frames a second that ffmpeg reported (its
    // frames over its own time), plus 20; 0 until it reported one. The last is its last report's.
    QList<int> reported;
    int frames = 0;
    for (const QByteArray &line : readFile(reports).split('\n')) {
        if (line.startsWith("fps="))
            reported.append(int(line.mid(4).toDouble()));
        else if (line.startsWith("frame="))
            frames = line.mid(6).toInt();
    }
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_NEAR(frames, 125, 2) << "5 s at 25 frames a second";
    EXPECT_GT(reported.last(), 0);
    EXPECT_EQ(lastSpeed, reported.last() + 20);
    for (const int speed : std::as_const(speeds)) {
        if (speed != 0) {
            EXPECT_TRUE(reported.contains(speed - 20)) << speed << " was not reported";
        }
    }

    EXPECT_TRUE(anyLineContains(QStringLiteral("Output #0, mp4"))) << lines().join(QString()).toStdString();
    for (const QString &line : lines())
        EXPECT_TRUE(line.endsWith(QLatin1Char('\n')));
    const QString log = logText();
    EXPECT_TRUE(log.contains(QLatin1String("AVEncoder vector as given: encoder -d -y -re -i"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String("-hide_banner -nostdin -nostats -progress pipe:1 -y -re -i")));
    EXPECT_TRUE(log.contains(QLatin1String("AVEncoder: ffmpeg succeeded")));

    const MediaInfo info = mediaInfo(out);
    EXPECT_EQ(info.video, 1);
    EXPECT_EQ(info.audio, 1);
    EXPECT_NEAR(info.seconds, 5.0, 0.2);
}

// The source loops for ever: only Stop ends the encode. A Stop that never reached ffmpeg leaves
// it running past the hang guard, where the test ends it and fails.
TEST_F(KWAVEncoderEngineTest, StopEndsTheEncodeAndIsReportedAsStopped)
{
    const QString out = makeTempDir() + QStringLiteral("/stopped.mp4");
    const Argument argument = vector(
        split(QStringLiteral("-y -stream_loop -1 -re -i %IN% -c:v libx264 -preset ultrafast -an %OUT%"),
              fixturePath(QStringLiteral("media/small.mp4")), out), 5);
    beginPass();
    std::atomic<bool> done{false};
    int result = -100;
    TestClock::time_point finished;
    std::thread pass([&] {
        result = AVEncoderEncode(argument->argc, argument->argv, argument->duration);
        finished = TestClock::now();
        done = true;
    });
    waitFor([&] { return AVEncoderCurrentTime() >= 1 || done; }, velmora::test::kRunHangGuardMs);
    ASSERT_FALSE(done) << "the encode ended before it could be stopped";
    const int secondsAtStop = AVEncoderCurrentTime();
    const TestClock::time_point stopped = TestClock::now();
    EXPECT_EQ(AVEncoderStop(), 0);
    const bool ended = waitFor([&] { return done.load(); }, velmora::test::kStopHangGuardMs);
    EXPECT_TRUE(ended) << "the encode went on after Stop";
    if (!ended)
        velmora::test::killDescendants();
    pass.join();
    EXPECT_EQ(AVEncoderRelease(), 0);

    // Only a hang guard: bench_engine_stop measures how long Stop takes.
    const qint64 stopToEndMs = std::chrono::duration_cast<std::chrono::milliseconds>(finished - stopped).count();
    EXPECT_EQ(result, kAVEncoderStopped);
    EXPECT_EQ(s_passStarted, 1);
    const QString log = logText();
    EXPECT_TRUE(log.contains(QLatin1String("AVEncoder: ffmpeg stopped by the user"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String("ffmpeg failed")));
    // ffmpeg closes the file properly on SIGTERM: the partial output is a readable file, left
    // where it is for the caller to keep or remove.
    const MediaInfo info = mediaInfo(out);
    EXPECT_EQ(info.video, 1);
    EXPECT_GT(info.seconds, 0.5);
    // Paced at the clip's speed, the encode went on at most as far as the time from Stop to its
    // end (and the second under way at Stop) allowed: the file ends there.
    EXPECT_LT(info.seconds, secondsAtStop + 1 + stopToEndMs / 1000.0 + 0.5)
        << "at Stop " << secondsAtStop << " s, Stop to end " << stopToEndMs << " ms";
}

TEST_F(KWAVEncoderEngineTest, FailingVectorIsAFailureWithFFmpegsMessageInTheLog)
{
    const QString out = makeTempDir() + QStringLiteral("/never.mp4");
    const Argument argument = vector(
        split(QStringLiteral("-y -i %IN% -c:v no_such_encoder %OUT%"), fixturePath(QStringLiteral("media/small.mp4")), out),
        5);
    beginPass();
    EXPECT_EQ(AVEncoderEncode(argument->argc, argument->argv, argument->duration), kAVEncoderFailed);
    EXPECT_EQ(AVEncoderRelease(), 0);
    EXPECT_TRUE(anyLineContains(QStringLiteral("Unknown encoder 'no_such_encoder'"))) << lines().join(QString()).toStdString();
    const QString log = logText();
    EXPECT_TRUE(log.contains(QLatin1String("AVEncoder: ffmpeg failed: exited with code 1")));
    EXPECT_TRUE(log.contains(QLatin1String("Unknown encoder 'no_such_encoder'"))) << log.toStdString();
}

// Vectors in the builders' vocabulary that ffmpeg 5.1 refuses as written, and a merge through
// the concat demuxer; all on one context, which sends its pass-started event once.
TEST_F(KWAVEncoderEngineTest, TranslatedVectorsAndAMergeGiveReadableFiles)
{
    const QString dir = makeTempDir();
    const QString small = fixturePath(QStringLiteral("media/small.mp4"));
    const QString list = writeFile(dir + QStringLiteral("/vrfl-list.txt"),
                                   QStringLiteral("file '%1'\nfile '%1'\n").arg(small).toUtf8());
    struct Case {
        const char *name;
        QString words;
        QString output;
        double seconds;
        int audio;
    };
    const QList<Case> cases = {
        {"x264 with old options and fdk aac",
         QStringLiteral("-d -y -i %IN% -c:v libx264 -me_method full -rc_lookahead 10 -c:a libfdk_aac -b:a 64k %OUT%"),
         dir + QStringLiteral("/a.mp4"), 5.0, 1},
        {"mpeg-2 with mv0", QStringLiteral("-y -i %IN% -c:v mpeg2video -flags +mv0 -c:a mp2 %OUT%"),
         dir + QStringLiteral("/b.mpg"), 5.0, 1},
        {"merge of two parts", QStringLiteral("-y -f concat -i ") + list + QStringLiteral(" -c copy %OUT%"),
         dir + QStringLiteral("/merged.mp4"), 10.0, 1},
    };
    beginPass();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Argument argument = vector(split(c.words, small, c.output), 5);
        EXPECT_EQ(AVEncoderEncode(argument->argc, argument->argv, argument->duration), kAVEncoderSucceeded)
            << lines().join(QString()).toStdString();
        const MediaInfo info = mediaInfo(c.output);
        EXPECT_EQ(info.video, 1);
        EXPECT_EQ(info.audio, c.audio);
        EXPECT_NEAR(info.seconds, c.seconds, 0.3);
    }
    EXPECT_EQ(AVEncoderRelease(), 0);
    EXPECT_EQ(s_passStarted, 1);
}

TEST_F(KWAVEncoderEngineTest, MediaInformationOfFixturesAndOfWhatIsNotMedia)
{
    struct Case {
        const char *fixture;
        int video, audio, subtitles;
        const char *format;
    };
    for (const Case &c : {Case{"media/small.mp4", 1, 1, 0, "mp4"}, Case{"media/two-audio.ts", 1, 2, 0, "mpegts"},
                          Case{"media/subtitled.mkv", 1, 1, 1, "matroska"}, Case{"media/2vuy.mov", 1, 0, 0, "mov"}}) {
        SCOPED_TRACE(c.fixture);
        const MediaInfo info = mediaInfo(fixturePath(QString::fromUtf8(c.fixture)));
        EXPECT_EQ(info.video, c.video);
        EXPECT_EQ(info.audio, c.audio);
        EXPECT_EQ(info.subtitles, c.subtitles);
        EXPECT_TRUE(info.format.contains(QString::fromUtf8(c.format))) << info.format.toStdString();
    }

    const QString dir = makeTempDir();
    const QString unusual = dir + QStringLiteral("/vidéo 日本 #1:a.mp4");
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("media/small.mp4")), unusual));
    EXPECT_EQ(mediaInfo(unusual).video, 1);

    const QString text = writeFile(dir + QStringLiteral("/notes.mp4"), QByteArray(4096, 'x'));
    const QString fifo = dir + QStringLiteral("/pipe.mp4");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir + QStringLiteral("/folder.mkv");
    QDir().mkpath(folder);
    const QString broken = dir + QStringLiteral("/broken.mp4");
    ASSERT_EQ(::symlink("/nonexistent/target.mp4", QFile::encodeName(broken).constData()), 0);
    for (const QString &path : {text, folder, broken, dir + QStringLiteral("/missing.mp4")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(AVEncoderMediaInfo(QFile::encodeName(path).constData()), nullptr);
    }
    // The FIFO is never opened. A reader that opened it would wait for a writer: this thread
    // plays the writer as soon as a reader is there (so nothing hangs) and notes that it was.
    std::atomic<bool> probed{false};
    const void *fifoInfo = &probed;
    std::thread probe([&] {
        fifoInfo = AVEncoderMediaInfo(QFile::encodeName(fifo).constData());
        probed = true;
    });
    bool opened = false;
    while (!probed) {
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            opened = true;
            ::close(writer);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    probe.join();
    EXPECT_FALSE(opened) << "the FIFO was opened";
    EXPECT_EQ(fifoInfo, nullptr);
}

TEST_F(KWAVEncoderEngineTest, FrameGrabGivesAJpegOfTheAskedWidth)
{
    const QString small = fixturePath(QStringLiteral("media/small.mp4"));
    for (float width : {120.0f, 101.9f}) {
        SCOPED_TRACE(width);
        const QByteArray jpeg = AVEncoderExtractImage(small, width, 0, 2);
        ASSERT_TRUE(jpeg.startsWith("\xFF\xD8"));
        const QImage image = QImage::fromData(jpeg, "JPEG");
        EXPECT_EQ(image.width(), static_cast<int>(width));
        EXPECT_NEAR(image.height(), static_cast<int>(width) * 120 / 160, 1);
    }
    // Past the end of a 5 s clip there is no frame: nil and a log line, no empty picture.
    EXPECT_TRUE(AVEncoderExtractImage(small, 120, 0, 11).isNull());
    EXPECT_TRUE(logText().contains(QLatin1String("AVEncoderExtractImage: no frame at 11 s of")));
    const QString text = writeFile(makeTempDir() + QStringLiteral("/not-video.mp4"), "hello");
    EXPECT_TRUE(AVEncoderExtractImage(text, 120, 0, 1).isNull());
}

TEST_F(KWAVEncoderEngineTest, EmbeddedSubtitleIsExtractedAsSrt)
{
    const QString dir = makeTempDir();
    const QByteArray mkv = QFile::encodeName(fixturePath(QStringLiteral("media/subtitled.mkv")));
    // A name without the .srt extension, as a temporary file has.
    const QByteArray srt = QFile::encodeName(dir + QStringLiteral("/vrsubsrtQ3x9Za"));
    ASSERT_EQ(AVEncoderExtractSubFile(mkv.constData(), 0, srt.constData()), kAVEncoderSucceeded);
    const QString text = QString::fromUtf8(readFile(QFile::decodeName(srt)));
    // The cue times keep the container's start offset (a few milliseconds).
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^1\n00:00:00,0\\d\\d --> 00:00:01,5\\d\\d\n"
                                                  "Good evening, ladies and gentlemen.\r?\nWelcome aboard"))
                    .match(text).hasMatch())
        << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Please keep your seat belts fastened")));

    const QByteArray none = QFile::encodeName(dir + QStringLiteral("/none.srt"));
    EXPECT_EQ(AVEncoderExtractSubFile(mkv.constData(), 1, none.constData()), kAVEncoderFailed);
    const QByteArray mp4 = QFile::encodeName(fixturePath(QStringLiteral("media/small.mp4")));
    EXPECT_EQ(AVEncoderExtractSubFile(mp4.constData(), 0, none.constData()), kAVEncoderFailed);
    EXPECT_TRUE(logText().contains(QLatin1String("AVEncoderExtractSubFile: subtitle stream 1 of")));
}

// A slow frame grab must not hold up the once-a-second progress poll or a Stop.
TEST_F(KWAVEncoderEngineTest, OneShotJobsDoNotHoldTheProgressLock)
{
    beginPass();
    const QString dir = makeTempDir();
    const QString marker = dir + QStringLiteral("/started");
    // The stand-in runs until it is released (or 30 s pass) and leaves a mark when it ends.
    const QString release = dir + QStringLiteral("/release");
    const QString ended = dir + QStringLiteral("/ended");
    const QString slow = writeFile(
        dir + QStringLiteral("/ffmpeg"),
        QStringLiteral("#!/bin/sh\ntouch '%1'\ni=0\nwhile [ ! -e '%2' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                       "touch '%3'\n")
            .arg(marker, release, ended)
            .toUtf8());
    QFile::setPermissions(slow, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv(kKWFFmpegEnvironmentVariable, QFile::encodeName(slow).constData(), 1);
    const QString small = fixturePath(QStringLiteral("media/small.mp4"));

    std::thread grab([&] { EXPECT_TRUE(AVEncoderExtractImage(small, 120, 0, 1).isNull()); });
    ASSERT_TRUE(waitFor([&] { return QFile::exists(marker); }, velmora::test::kRunHangGuardMs));
    AVEncoderProgress();
    AVEncoderSpeed();
    AVEncoderCurrentTime();
    AVEncoderStop();
    // Had they waited for the grab, the stand-in would have ended first.
    EXPECT_FALSE(QFile::exists(ended)) << "the progress poll or Stop waited for the frame grab";
    writeFile(release, "");
    grab.join();
}

} // namespace
