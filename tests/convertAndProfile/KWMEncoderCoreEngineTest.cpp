// The encoder core on the real mencoder and ffmpeg, driven as the conversion manager drives it,
// on the generated DVD (a VIDEO_TS folder and its ISO image). The vectors are written by hand in
// the form the DVD builders give them. Each result is checked with ffprobe: codecs, tracks,
// duration, and the tone of the audio track that was chosen (title 1: "en" 440 Hz and "fr"
// 660 Hz on AC-3; title 2: mono MPEG audio).

#include "convertAndProfile/encoder/KWAVEncoderCommand.h"
#include "convertAndProfile/encoder/KWMEncoderCommand.h"
#include "convertAndProfile/encoder/KWMEncoderCore.h"

#include "Utilities/KWLog.h"
#include "platform/KWProcessRunner.h"
#include "support/MediaProbe.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

using velmora::test::fixturePath;
using velmora::test::MediaProbe;
using velmora::test::runCapture;
using velmora::test::toneOf;
using velmora::test::makeTempDir;
using velmora::test::TestClock;

namespace {

constexpr double kDurationTolerance = 0.5;
constexpr double kTitle1Seconds = 6.0;
constexpr double kEnglishTone = 440;
constexpr double kFrenchTone = 660;

void expectTone(const QString &path, double tone)
{
    const double found = toneOf(path);
    EXPECT_NEAR(found, tone, tone * 0.1) << "tone of " << path.toStdString();
}

class KWMEncoderCoreEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_out = makeTempDir();
        m_folder = fixturePath(QStringLiteral("dvd/pal"));
        m_iso = fixturePath(QStringLiteral("dvd/pal.iso"));
        s_events = 0;
        s_otherEvents = 0;
        s_lines = 0;
    }
    void TearDown() override
    {
        Encoder_Release();
        // The core's account of the run (the vector as given and as run, what the programs said).
        if (HasFailure())
            std::printf("%s\n", velmora::test::readFile(KWCurrentLogFilePath()).constData());
    }

    static int32_t onEvent(void *userData, int32_t event)
    {
        std::lock_guard lock(*static_cast<std::mutex *>(userData));
        (event == kEncoderPassStartedEvent ? s_events : s_otherEvents)++;
        return 0;
    }
    static void onLogLine(const char *) { ++s_lines; }

    // The arguments after "encoder"; %DVD% is the VIDEO_TS parent folder, %ISO% the image,
    // %OUT% the output folder.
    QList<QByteArray> words(const QString &text) const
    {
        QList<QByteArray> list;
        for (QString word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            word.replace(QLatin1String("%DVD%"), m_folder).replace(QLatin1String("%ISO%"), m_iso)
                .replace(QLatin1String("%OUT%"), m_out);
            list.append(QFile::encodeName(word));
        }
        return list;
    }

    struct PassResult {
        intptr_t result = -100;
        QList<int> percents;
        TestClock::time_point ended;
    };

    // One pass as the conversion manager runs it: progress polled every 200 ms meanwhile, and
    // Stop once the callback says so.
    PassResult runPass(const QString &vector, int duration, std::function<bool(const KWEncodeProgress &)> stopWhen = {})
    {
        QList<QByteArray> texts = words(vector);
        texts.prepend("encoder");
        std::vector<char *> argv;
        for (QByteArray &text : texts)
            argv.push_back(text.data());

        Encoder_Init(&onEvent, &m_conversionLock);
        Encoder_SetLogCallback(&onLogLine);
        Encoder_Config(0);
        PassResult pass;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            pass.result = Encoder_Start(int(argv.size()), argv.data(), duration);
            pass.ended = TestClock::now();
            done = true;
        });
        bool stopped = false;
        while (!done) {
            if (stopped && velmora::test::msSince(m_stopTime) > velmora::test::kStopHangGuardMs) {
                // Stop did not end the pass: end its children so that it returns, and fail.
                ADD_FAILURE() << "the pass went on after Stop";
                velmora::test::killDescendants();
                worker.join();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            KWEncodeProgress progress{};
            {
                std::lock_guard lock(m_conversionLock);
                Encoder_Progress(&progress);
            }
            pass.percents.append(progress.current_percent);
            if (!stopped && stopWhen && stopWhen(progress)) {
                stopped = true;
                m_stopTime = TestClock::now();
                std::lock_guard lock(m_conversionLock);
                Encoder_Stop();
            }
        }
        if (worker.joinable())
            worker.join();
        Encoder_Release();
        return pass;
    }

    QString out(const char *name) const { return m_out + QLatin1Char('/') + QLatin1String(name); }

    QString m_out, m_folder, m_iso;
    std::mutex m_conversionLock;
    TestClock::time_point m_stopTime;
    static inline std::atomic<int> s_events{0};
    static inline std::atomic<int> s_otherEvents{0};
    static inline std::atomic<int> s_lines{0};
};

const char kDivXVector[] =
    "dvd://1 -dvd-device %DVD% -ss 0 -of avi -ffourcc DX50 -ovc lavc "
    "-lavcopts vcodec=mpeg4:vbitrate=1200:autoaspect:keyint=132:threads=2 "
    "-vf pp,scale=640:-2,eq2=1:1:0:1,harddup,fixpts -aspect 16:9 -ofps 25 "
    "-info name=\"Movie\":artist=\"unknown\":genre=\"unknown\" -aid 1 -channels 2 "
    "-af lavcresample=44100,volnorm=1 -oac mp3lame -lameopts mode=0:cbr:br=128 -o %OUT%/Movie_T1.avi";

const char kIPodVector[] =
    "dvd://1 -dvd-device %DVD% -ss 0 -of lavf -lavfopts format=ipod -sws 2 -af volnorm=1 -srate 44100 "
    "-channels 2 -aspect 16:9 -vf pp,scale=-2:360,eq2=1:1:0:1,harddup,fixpts -ofps 25 -oac faac "
    "-faacopts br=128:mpeg=4:object=2:raw -ovc x264 -x264encopts "
    "crf=22:sar=1/1:threads=auto:bitrate=800:level_idc=30:bframes=0:no8x8dct:frameref=6:global_header:"
    "partitions=all:keyint=60:nocabac:me=umh:subq=9:weightp=0:profile=baseline:level=30 "
    "-info name=\"Movie\":artist=\"unknown\":genre=\"unknown\" -aid 1 -o %OUT%/Movie_T1.m4v";

TEST_F(KWMEncoderCoreEngineTest, DivXAviWithTheChosenSecondTrackReEncodedToMP3)
{
    const PassResult pass = runPass(QString::fromLatin1(kDivXVector), 0);
    ASSERT_EQ(pass.result, kEncoderSucceeded);
    EXPECT_EQ(s_events, 1);
    EXPECT_EQ(s_otherEvents, 0);
    EXPECT_GT(s_lines, 5);
    EXPECT_TRUE(std::is_sorted(pass.percents.begin(), pass.percents.end()));
    EXPECT_TRUE(std::any_of(pass.percents.begin(), pass.percents.end(), [](int p) { return p > 0 && p < 100; }));
    EXPECT_EQ(pass.percents.last(), 100);

    const MediaProbe info = MediaProbe::of(out("Movie_T1.avi"));
    EXPECT_EQ(info.formatName(), QStringLiteral("avi"));
    EXPECT_EQ(info.count("video"), 1);
    EXPECT_EQ(info.count("audio"), 1);
    EXPECT_EQ(info.codec("video"), QStringLiteral("mpeg4"));
    EXPECT_EQ(info.tag("video"), QStringLiteral("DX50"));
    EXPECT_EQ(info.codec("audio"), QStringLiteral("mp3"));
    EXPECT_NEAR(info.duration(), kTitle1Seconds, kDurationTolerance);
    expectTone(out("Movie_T1.avi"), kFrenchTone);
}

TEST_F(KWMEncoderCoreEngineTest, TrimmedXvidAviFromTheIsoCopiesTheFirstAC3Track)
{
    // Track position 0 is stream 128: as written, "-aid 0" would give a file without sound.
    const PassResult pass = runPass(QStringLiteral(
        "dvd://1 -dvd-device %ISO% -ss 1 -of avi -aspect 16:9 -ffourcc XVID -ovc xvid "
        "-xvidencopts bitrate=1000:autoaspect:threads=2 -vf pp,scale=640:-2,eq2=1:1:0:1,harddup,fixpts -ofps 25 "
        "-info name=\"Movie\":artist=\"unknown\":genre=\"unknown\" -aid 0 -oac copy -channels 2 "
        "-o %OUT%/Movie_T1.avi -endpos 3"), 3);
    ASSERT_EQ(pass.result, kEncoderSucceeded);

    const MediaProbe info = MediaProbe::of(out("Movie_T1.avi"));
    EXPECT_EQ(info.codec("video"), QStringLiteral("mpeg4"));
    EXPECT_EQ(info.tag("video"), QStringLiteral("XVID"));
    EXPECT_EQ(info.count("audio"), 1);
    EXPECT_EQ(info.codec("audio"), QStringLiteral("ac3"));
    EXPECT_NEAR(info.duration(), 3.0, kDurationTolerance);
    expectTone(out("Movie_T1.avi"), kEnglishTone);
}

TEST_F(KWMEncoderCoreEngineTest, H264IPodMP4GoesThroughTheTwoStepWithAACAudio)
{
    const PassResult pass = runPass(QString::fromLatin1(kIPodVector), 0);
    ASSERT_EQ(pass.result, kEncoderSucceeded);
    EXPECT_EQ(s_events, 1);

    const MediaProbe info = MediaProbe::of(out("Movie_T1.m4v"));
    EXPECT_TRUE(info.formatName().contains(QLatin1String("mp4"))) << info.formatName().toStdString();
    EXPECT_EQ(info.count("video"), 1);
    EXPECT_EQ(info.count("audio"), 1);
    EXPECT_EQ(info.codec("video"), QStringLiteral("h264"));
    EXPECT_EQ(info.codec("audio"), QStringLiteral("aac"));
    EXPECT_NEAR(info.duration(), kTitle1Seconds, kDurationTolerance);
    expectTone(out("Movie_T1.m4v"), kFrenchTone);
    // The temporary AVI went with the run's private folder.
    EXPECT_EQ(QDir(m_out).entryList(QDir::Files), QStringList{QStringLiteral("Movie_T1.m4v")});
}

const char kMPEG2CopyVector[] =
    "dvd://%1 -dvd-device %DVD% -ss 0 -oac copy -channels %2 -ovc lavc -of mpeg -mpegopts format=dvd:tsaf "
    "-vf pp,scale=720:-2,eq2=1:1:0:1,harddup,fixpts "
    "-lavcopts vcodec=mpeg2video:vrc_buf_size=1835:vrc_maxrate=5800:vbitrate=2000:keyint=15:vstrict=0:"
    "autoaspect:vmax_b_frames=2:vb_strategy=1:threads=2 -ofps 25 "
    "-info name=\"Movie\":artist=\"unknown\":genre=\"unknown\" -aid %3 -o %OUT%/Movie_T%1.mpg -mc 0";

TEST_F(KWMEncoderCoreEngineTest, MPEG2WithTheChosenAC3TrackCopied)
{
    const PassResult pass = runPass(QString::fromLatin1(kMPEG2CopyVector).arg(1).arg(2).arg(1), 0);
    ASSERT_EQ(pass.result, kEncoderSucceeded);

    const MediaProbe info = MediaProbe::of(out("Movie_T1.mpg"));
    EXPECT_EQ(info.codec("video"), QStringLiteral("mpeg2video"));
    EXPECT_EQ(info.count("video"), 1);
    EXPECT_EQ(info.count("audio"), 1);
    EXPECT_EQ(info.codec("audio"), QStringLiteral("ac3"));
    EXPECT_NEAR(info.duration(), kTitle1Seconds, kDurationTolerance);
    expectTone(out("Movie_T1.mpg"), kFrenchTone);
}

TEST_F(KWMEncoderCoreEngineTest, ACopiedMonoMPEGTrackWithoutAChosenTrackKeepsItsSound)
{
    // mencoder's own MPEG muxer takes no copied mono 64 kbit/s MPEG audio: it wrote 0 bytes,
    // printed both summaries and exited with 0. The program stream is now written by ffmpeg from
    // mencoder's AVI, which keeps the track.
    QString vector = QString::fromLatin1(kMPEG2CopyVector).arg(2).arg(1).arg(0);
    vector.replace(QStringLiteral(" -aid 0"), QString());
    const PassResult pass = runPass(vector, 0);
    ASSERT_EQ(pass.result, kEncoderSucceeded);
    const MediaProbe info = MediaProbe::of(out("Movie_T2.mpg"));
    EXPECT_EQ(info.count("video"), 1);
    EXPECT_EQ(info.count("audio"), 1);
    EXPECT_EQ(info.codec("audio"), QStringLiteral("mp2"));
}

TEST_F(KWMEncoderCoreEngineTest, MainBackupThroughDvdnavEndsAtTheTitlesEnd)
{
    // dvdnav follows the disc past the title; the run is bounded by the title's length.
    const PassResult pass = runPass(QStringLiteral(
        "dvdnav://1 -dvd-device %ISO% -ss 0 -ovc copy -oac copy -of mpeg -mpegopts format=dvd:tsaf "
        "-aid 1 -o %OUT%/Movie_T1.mpg"), 0);
    ASSERT_EQ(pass.result, kEncoderSucceeded);

    const MediaProbe info = MediaProbe::of(out("Movie_T1.mpg"));
    EXPECT_EQ(info.codec("video"), QStringLiteral("mpeg2video"));
    EXPECT_EQ(info.count("audio"), 1);
    EXPECT_EQ(info.codec("audio"), QStringLiteral("ac3"));
    EXPECT_NEAR(info.duration(), kTitle1Seconds, kDurationTolerance);
    expectTone(out("Movie_T1.mpg"), kFrenchTone);
}

TEST_F(KWMEncoderCoreEngineTest, MP4PartsAreMergedWithOneEventPerPart)
{
    // Two parts as the titles' passes leave them (H.264 and AAC in an iPod file).
    const QString part = m_out + QStringLiteral("/part.m4v");
    QFile::copy(fixturePath(QStringLiteral("media/small.mp4")), part);
    const QString second = m_out + QStringLiteral("/part's copy.m4v");
    QFile::copy(part, second);
    const QString vector = part + QLatin1Char(' ') + QStringLiteral("%PART2%") +
        QStringLiteral(" -of lavf -lavfopts format=ipod -aspect 16:9 -oac faac -faacopts br=128:mpeg=4:object=2:raw "
                       "-ovc copy -o %OUT%/Movie.m4v -cache 8192");
    QList<QByteArray> texts = words(vector);
    texts.replace(1, QFile::encodeName(second));   // a blank in the name: one argument
    texts.prepend("encoder");
    std::vector<char *> argv;
    for (QByteArray &text : texts)
        argv.push_back(text.data());

    Encoder_Init(&onEvent, &m_conversionLock);
    ASSERT_EQ(Encoder_Start(int(argv.size()), argv.data(), 0), kEncoderSucceeded);
    Encoder_Release();
    EXPECT_EQ(s_events, 2);

    const MediaProbe info = MediaProbe::of(out("Movie.m4v"));
    EXPECT_EQ(info.codec("video"), QStringLiteral("h264"));
    EXPECT_EQ(info.codec("audio"), QStringLiteral("aac"));
    EXPECT_NEAR(info.duration(), 10.0, kDurationTolerance);
}

// mencoder encodes the title over and over (a wrapper starts it again each time it ends, and
// hands a SIGTERM on to it): only Stop ends the pass.
TEST_F(KWMEncoderCoreEngineTest, StopEndsTheTwoStepPassLeavingNoChild)
{
    const QString mencoder = KWProcessRunner::findProgram(QStringLiteral("mencoder"));
    ASSERT_FALSE(mencoder.isEmpty());
    const QString wrapper = m_out + QStringLiteral("/mencoder-again");
    velmora::test::writeFile(wrapper, "#!/bin/sh\n"
                                      "trap 'kill -TERM $child 2>/dev/null; wait $child; exit 143' TERM\n"
                                      "while :; do '" + QFile::encodeName(mencoder) + "' \"$@\" & child=$!; wait $child; done\n");
    QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const velmora::test::EnvironmentOverride again(kKWMEncoderEnvironmentVariable, QFile::encodeName(wrapper));
    const PassResult pass = runPass(QString::fromLatin1(kIPodVector), 0,
                                    [](const KWEncodeProgress &progress) { return progress.frame_number > 0; });
    // The pass ended as stopped (runPass fails the test when only its hang guard ends it;
    // bench_engine_stop measures how long Stop takes).
    EXPECT_EQ(pass.result, kEncoderStopped);
    EXPECT_GE(pass.ended, m_stopTime);
    EXPECT_EQ(s_events, 1);            // stopped while mencoder was encoding
    EXPECT_EQ(velmora::test::childrenOf(getpid()).size(), 0);
    // Stopped in its mencoder step: ffmpeg never ran, nothing was written where asked.
    EXPECT_FALSE(QFileInfo::exists(out("Movie_T1.m4v")));
}

} // namespace
