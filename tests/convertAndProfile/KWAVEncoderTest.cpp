// The av-encoder driver without running ffmpeg: the translation of the builders' vocabulary, the
// reader of ffmpeg's progress blocks, the polled figures, the one-shot command lines, and the C
// API without a context or without ffmpeg.

#include "convertAndProfile/encoder/KWAVEncoder.h"
#include "convertAndProfile/encoder/KWAVEncoderCommand.h"
#include "convertAndProfile/encoder/KWLastLines.h"

#include "Utilities/KWLog.h"
#include "platform/KWBundle.h"
#include "platform/KWProcessRunner.h"
#include "support/CommandWords.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

using velmora::test::makeTempDir;
using velmora::test::readFile;
using velmora::test::words;

namespace {

constexpr char kPrefix[] = "/usr/bin/ffmpeg -hide_banner -nostdin -nostats -progress pipe:1 ";
// What a WMA encode gains (%STAGE% and %PACKETS% in the expected lines): the frame of silence
// and the packets' times.
constexpr char kWMAStage[] =
    "asetpts=PTS+if(gt(SR\\,22050)\\,2048\\,if(gt(SR\\,16000)\\,1024\\,512))/SR/TB,aresample=async=1:first_pts=0";
constexpr char kWMAPackets[] = "setts=ts=max(PTS-DURATION\\,STARTPTS+DURATION+min(N\\,2)*DURATION/32)";

TEST(KWAVEncoderTranslationTest, BuildersVocabularyBecomesFFmpegs)
{
    struct Case {
        const char *name;
        const char *given;
        const char *expected;   // after kPrefix
        bool hasFdk = false;
    };
    const QList<Case> cases = {
        {"slot 0 replaced, -d dropped", "encoder -d -y -i /in.mp4 -d /out.mp4", "-y -i /in.mp4 /out.mp4"},
        {"fdk aac absent", "encoder -i /a -c:a libfdk_aac -b:a 128k /o.m4a", "-i /a -c:a aac -b:a 128k /o.m4a"},
        {"faac absent, old spelling", "encoder -i /a -acodec libfaac /o.m4a", "-i /a -acodec aac /o.m4a"},
        {"fdk aac present stays", "encoder -i /a -c:a libfdk_aac /o.m4a", "-i /a -c:a libfdk_aac /o.m4a", true},
        {"me_method full", "encoder -i /a -me_method full -me_method hex /o", "-i /a -me_method esa -me_method hex /o"},
        {"rc_lookahead", "encoder -i /a -rc_lookahead 40 /o", "-i /a -rc-lookahead 40 /o"},
        {"mv0 alone leaves -flags", "encoder -i /a -c:v mpeg2video -flags +mv0 /o.mpg",
         "-i /a -c:v mpeg2video -mpv_flags +mv0 /o.mpg"},
        {"other flags stay", "encoder -i /a -c:v mpeg1video -flags +mv0+aic-loop /o.mpg",
         "-i /a -c:v mpeg1video -flags +aic-loop -mpv_flags +mv0 /o.mpg"},
        {"flags without mv0 untouched", "encoder -i /a -flags +global_header /o", "-i /a -flags +global_header /o"},
        {"concat gets -safe 0", "encoder -f concat -i /list.txt -c copy /o.mp4",
         "-f concat -safe 0 -i /list.txt -c copy /o.mp4"},
        {"concat with -safe kept", "encoder -f concat -safe 1 -i /l -c copy /o", "-f concat -safe 1 -i /l -c copy /o"},
        {"x264 gets 4:2:0", "encoder -i /a -c:v libx264 -profile:v baseline /o.mp4",
         "-i /a -c:v libx264 -pix_fmt yuv420p -profile:v baseline /o.mp4"},
        {"x264 with a pixel format kept", "encoder -i /a -vcodec libx264 -pix_fmt yuv422p /o",
         "-i /a -vcodec libx264 -pix_fmt yuv422p /o"},
        {"dts and strict untouched", "encoder -i /a -strict -2 -c:a dts /o.dts", "-i /a -strict -2 -c:a dts /o.dts"},
        {"option as last argument", "encoder -i /a -rc_lookahead", "-i /a -rc_lookahead"},
        // WMA sound: a frame of silence at its head (counted at the output's rate where the vector
        // names one), its packets a frame earlier, also where a graph's unlabelled output makes it
        // (the join of an audio-only merge); not where it has no sound, nor after a graph output
        // that is not known to be the sound.
        {"wma sound aligned", "encoder -i /a -c:v wmv2 -c:a wmav2 -b:a 128k -ar 44100 -ac 2 -sn /o.wmv",
         "-i /a -c:v wmv2 -c:a wmav2 -b:a 128k -ar 44100 -ac 2 -sn -filter:a aresample=44100,%STAGE% "
         "-bsf:a %PACKETS% /o.wmv"},
        {"wma after the volume", "encoder -i /a -c:a wmav2 -ar 22050 -filter:a volume=0.40[audio] -f asf /o.asf",
         "-i /a -c:a wmav2 -ar 22050 -filter:a volume=0.40,aresample=22050,%STAGE% -f asf -bsf:a %PACKETS% /o.asf"},
        {"wma join at the parts' rate", "encoder -f concat -i /l -c:v copy -c:a wmav2 -b:a 128k /o.wmv",
         "-f concat -safe 0 -i /l -c:v copy -c:a wmav2 -b:a 128k -filter:a %STAGE% -bsf:a %PACKETS% /o.wmv"},
        {"wma mapped beside a picture graph",
         "encoder -i /a -filter_complex [0:v:0]scale=320:240[video] -c:a wmav2 -map [video] -map 0:a:0 /o.wmv",
         "-i /a -filter_complex [0:v:0]scale=320:240[video] -c:a wmav2 -map [video] -map 0:a:0 -filter:a %STAGE% "
         "-bsf:a %PACKETS% /o.wmv"},
        {"wma without sound", "encoder -i /a -c:v wmv2 -c:a wmav2 -an /o.wmv", "-i /a -c:v wmv2 -c:a wmav2 -an /o.wmv"},
        {"wma made by a graph",
         "encoder -i /a -i /b -c:a wmav2 -ar 44100 -filter_complex [0:0][1:0]concat=n=2:v=0:a=1 /o.wma",
         "-i /a -i /b -c:a wmav2 -ar 44100 -filter_complex [0:0][1:0]concat=n=2:v=0:a=1,aresample=44100,%STAGE% "
         "-bsf:a %PACKETS% /o.wma"},
        {"wma from a labelled graph output",
         "encoder -i /a -i /b -c:a wmav2 -filter_complex [0:0][1:0]concat=n=2:v=0:a=1[s] -map [s] /o.wma",
         "-i /a -i /b -c:a wmav2 -filter_complex [0:0][1:0]concat=n=2:v=0:a=1[s] -map [s] /o.wma"},
        {"other sound untouched", "encoder -i /a -c:a libmp3lame -ar 44100 /o.mp3", "-i /a -c:a libmp3lame -ar 44100 /o.mp3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QByteArray> asked;
        KWAVEncoderTranslationContext context;
        context.ffmpegPath = "/usr/bin/ffmpeg";
        context.hasEncoder = [&](const QByteArray &encoder) {
            asked.append(encoder);
            return c.hasFdk && encoder == "libfdk_aac";
        };
        QByteArray expected = QByteArray(kPrefix) + c.expected;
        expected.replace("%STAGE%", kWMAStage).replace("%PACKETS%", kWMAPackets);
        EXPECT_EQ(KWAVEncoderTranslateArguments(words(c.given), context), words(expected.constData()));
    }
    EXPECT_TRUE(KWAVEncoderTranslateArguments({}, {}).isEmpty());
}

TEST(KWAVEncoderTranslationTest, OutputPathIsTheLastArgumentUnlessNoFileIsWritten)
{
    EXPECT_EQ(KWAVEncoderOutputPath(words("ffmpeg -i /a /out.mp4")), QByteArray("/out.mp4"));
    EXPECT_EQ(KWAVEncoderOutputPath(words("ffmpeg -i /a -f null /dev/null")), QByteArray());
    EXPECT_EQ(KWAVEncoderOutputPath(words("ffmpeg -i /a -f mjpeg pipe:1")), QByteArray());
    EXPECT_EQ(KWAVEncoderOutputPath(words("ffmpeg -i /a -f mjpeg -")), QByteArray());
    EXPECT_EQ(KWAVEncoderOutputPath(words("ffmpeg -version")), QByteArray());
    EXPECT_EQ(KWAVEncoderOutputPath(words("ffmpeg")), QByteArray());
}

TEST(KWAVEncoderTranslationTest, ArgumentListAndLogText)
{
    const char *argv[] = {"encoder", "-i", "/my films/it's.mp4", "", nullptr, "never"};
    const QList<QByteArray> list = KWAVEncoderArgumentList(6, argv);
    EXPECT_EQ(list, (QList<QByteArray>{"encoder", "-i", "/my films/it's.mp4", ""}));
    EXPECT_EQ(KWAVEncoderArgumentsForLog(list), QStringLiteral("encoder -i '/my films/it'\\''s.mp4' ''"));
    EXPECT_TRUE(KWAVEncoderArgumentList(3, nullptr).isEmpty());
}

// Real "-progress pipe:1" output of ffmpeg 5.1 (an N/A block as at the start of an audio job).
const QByteArray kProgressOutput =
    "frame=0\nfps=0.00\nstream_0_0_q=0.0\nbitrate=N/A\ntotal_size=48\nout_time_us=N/A\n"
    "out_time_ms=N/A\nout_time=N/A\ndup_frames=0\ndrop_frames=0\nspeed=N/A\nprogress=continue\n"
    "frame=1\nfps=0.00\nstream_0_0_q=0.0\nbitrate=   1.4kbits/s\ntotal_size=48\nout_time_us=278639\n"
    "out_time_ms=278639\nout_time=00:00:00.278639\ndup_frames=0\ndrop_frames=0\nspeed=13.2x\n"
    "progress=continue\n"
    "frame=75\nfps=24.87\nstream_0_0_q=-1.0\nbitrate= 345.5kbits/s\ntotal_size=130364\n"
    "out_time_us=3018594\nout_time_ms=3018594\nout_time=00:00:03.018594\ndup_frames=0\n"
    "drop_frames=0\nspeed=11.5x\nprogress=end\n";

TEST(KWAVEncoderProgressTest, BlocksReadAlikeWhereverTheOutputIsCut)
{
    struct Expected {
        qint64 outTimeUs;
        double fps;
        qint64 frame;
        double speed;
        bool ended;
    };
    const QList<Expected> expected = {
        {-1, 0.0, 0, -1, false},
        {278639, 0.0, 1, 13.2, false},
        {3018594, 24.87, 75, 11.5, true},
    };
    const auto parse = [](const QList<QByteArray> &chunks) {
        QList<KWAVEncoderProgressBlock> blocks;
        KWAVEncoderProgressBlock block;
        KWLineSplitter splitter;
        const auto onLine = [&](const QByteArray &line) {
            if (KWAVEncoderParseProgressLine(line, block)) {
                blocks.append(block);
                block = {};
            }
        };
        for (const QByteArray &chunk : chunks)
            splitter.feed(chunk.constData(), chunk.size(), onLine);
        splitter.finish(onLine);
        return blocks;
    };
    for (qsizetype cut = 0; cut <= kProgressOutput.size(); ++cut) {
        SCOPED_TRACE(cut);
        const QList<KWAVEncoderProgressBlock> blocks = parse({kProgressOutput.left(cut), kProgressOutput.mid(cut)});
        ASSERT_EQ(blocks.size(), expected.size());
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(blocks[i].outTimeUs, expected[i].outTimeUs);
            EXPECT_DOUBLE_EQ(blocks[i].fps, expected[i].fps);
            EXPECT_EQ(blocks[i].frame, expected[i].frame);
            EXPECT_DOUBLE_EQ(blocks[i].speed, expected[i].speed);
            EXPECT_EQ(blocks[i].ended, expected[i].ended);
        }
    }
}

TEST(KWAVEncoderProgressTest, OddLinesAreIgnored)
{
    KWAVEncoderProgressBlock block;
    for (const char *line : {"", "=5", "garbage", "out_time_us=-5", "fps=abc", "frame=-1", "speed= x"})
        EXPECT_FALSE(KWAVEncoderParseProgressLine(line, block)) << line;
    EXPECT_EQ(block.outTimeUs, -1);
    EXPECT_EQ(block.fps, -1);
    EXPECT_EQ(block.frame, -1);
    EXPECT_EQ(block.speed, -1);
    EXPECT_TRUE(KWAVEncoderParseProgressLine(" progress = continue ", block));
    EXPECT_FALSE(block.ended);
}

TEST(KWAVEncoderFiguresTest, PercentSpeedAndTimeAsPolled)
{
    EXPECT_EQ(KWAVEncoderPercentFigure(50, 0), 0);
    EXPECT_EQ(KWAVEncoderPercentFigure(50, 200), 25);
    EXPECT_EQ(KWAVEncoderPercentFigure(1, 3), 33);
    EXPECT_EQ(KWAVEncoderPercentFigure(240, 200), 120);   // the manager filters it
    EXPECT_EQ(KWAVEncoderPercentFigure(INT32_MAX, 1), INT_MAX);

    // Until ffmpeg reports a whole frame a second there is no speed, not a made-up one.
    const struct {
        float rate;
        int figure;
    } speeds[] = {{25.9f, 45}, {1.0f, 21}, {0.0f, 0}, {0.99f, 0}, {-0.5f, 0}, {NAN, 0}};
    for (const auto &row : speeds)
        EXPECT_EQ(KWAVEncoderSpeedFigure(row.rate), row.figure) << row.rate;

    EXPECT_EQ(KWAVEncoderTimeFigure(86401, 120), 120);
    EXPECT_EQ(KWAVEncoderTimeFigure(86400, 120), 86400);
    EXPECT_EQ(KWAVEncoderTimeFigure(37, 120), 37);
}

TEST(KWLastLinesTest, KeepsTheClosingLinesTrimmedFromAnyThread)
{
    KWLastLines lines(3);
    for (const char *line : {"  first\r", "", "second", "   ", "\tthird  ", "fourth\n"})
        lines.add(line);
    EXPECT_EQ(lines.text(), QStringLiteral("second / third / fourth"));
    lines.clear();
    EXPECT_EQ(lines.text(), QString());

    // The output readers of a child add while the job's thread reads.
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done)
            (void)lines.text();
    });
    std::thread out([&] {
        for (int i = 0; i < 2000; ++i)
            lines.add("out");
    });
    for (int i = 0; i < 2000; ++i)
        lines.add("err");
    out.join();
    done = true;
    reader.join();
    EXPECT_EQ(lines.text().split(QStringLiteral(" / ")).size(), 3);
}

TEST(KWAVEncoderOneShotTest, FrameGrabCommandLine)
{
    const QList<QByteArray> early = KWAVEncoderImageArguments(QStringLiteral("/m/clip.mp4"), 342.7f, 10);
    EXPECT_EQ(early, words("-hide_banner -nostdin -nostats -loglevel error -ss 10 -i /m/clip.mp4 -an -sn "
                           "-vf scale=342:-1 -frames:v 1 -f mjpeg pipe:1"));
    const QList<QByteArray> later = KWAVEncoderImageArguments(QStringLiteral("/m/clip.mp4"), 342.7f, 11);
    EXPECT_EQ(later[later.indexOf("-vf") + 1], QByteArray("thumbnail,scale=342:-1"));
    EXPECT_EQ(later[later.indexOf("-ss") + 1], QByteArray("11"));
    // A relative name is made absolute, so "a:b.mp4" cannot be read as a protocol.
    const QList<QByteArray> relative = KWAVEncoderImageArguments(QStringLiteral("a:b.mp4"), 100, 0);
    EXPECT_EQ(relative[relative.indexOf("-i") + 1], QFile::encodeName(QDir::currentPath() + QStringLiteral("/a:b.mp4")));
}

TEST(KWAVEncoderOneShotTest, SubtitleExtractionCommandLine)
{
    EXPECT_EQ(KWAVEncoderSubtitleArguments("/m/film.mkv", 2, "/tmp/vrsubsrtX"),
              words("-hide_banner -nostdin -nostats -loglevel error -y -i /m/film.mkv -vn -an -map 0:s:2 "
                    "-c:s srt -f srt /tmp/vrsubsrtX"));
    const QList<QByteArray> relative = KWAVEncoderSubtitleArguments("http:x.mkv", 0, "out.srt");
    EXPECT_EQ(relative[relative.indexOf("-i") + 1], QByteArray("file:http:x.mkv"));
    EXPECT_EQ(relative.last(), QByteArray("file:out.srt"));
    // A stream by its id, or a file read with options of its own, written in the format named.
    EXPECT_EQ(KWAVEncoderSubtitleFileArguments({}, "/m/film.mkv", "0:#3", "ass", "/tmp/vrsubcutX.ass"),
              words("-hide_banner -nostdin -nostats -loglevel error -y -i /m/film.mkv -vn -an -map 0:#3 "
                    "-c:s ass -f ass /tmp/vrsubcutX.ass"));
    EXPECT_EQ(KWAVEncoderSubtitleFileArguments({"-subfps", "25.000", "-f", "microdvd"}, "/tmp/vrsubX.sub", "0:s:0", "srt",
                                               "/tmp/vrsubcutX.srt"),
              words("-hide_banner -nostdin -nostats -loglevel error -y -subfps 25.000 -f microdvd -i /tmp/vrsubX.sub "
                    "-vn -an -map 0:s:0 -c:s srt -f srt /tmp/vrsubcutX.srt"));
}

class KWAVEncoderApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KWLogger::discardSharedLoggerForTesting();
        QDir(KWApplicationSupportPath()).removeRecursively();
        s_events = 0;
    }
    void TearDown() override
    {
        AVEncoderRelease();
        unsetenv(kKWFFmpegEnvironmentVariable);
        KWLogger::discardSharedLoggerForTesting();
    }
    static QString logText() { return QString::fromUtf8(readFile(KWCurrentLogFilePath())); }
    static void onEvent(void *, int32_t) { ++s_events; }
    static inline std::atomic<int> s_events{0};
};

TEST_F(KWAVEncoderApiTest, WithoutAContextEverythingIsHarmless)
{
    EXPECT_EQ(AVEncoderRelease(), -1);
    EXPECT_EQ(AVEncoderProgress(), 0);
    EXPECT_EQ(AVEncoderSpeed(), 0);
    EXPECT_EQ(AVEncoderCurrentTime(), 0);
    EXPECT_EQ(AVEncoderStop(), 0);
    AVEncoderSetLogCallback([](const char *) {});
    char encoder[] = "encoder";
    char *argv[] = {encoder};
    EXPECT_EQ(AVEncoderEncode(1, argv, 10), kAVEncoderFailed);
    EXPECT_EQ(AVEncoderRelease(), -1);
}

TEST_F(KWAVEncoderApiTest, ContextBeforeAnyRunReportsZeroAndASecondInitKeepsTheFirst)
{
    static std::atomic<int> secondEvents{0};
    EXPECT_EQ(AVEncoderInit(&onEvent, nullptr), 0);
    EXPECT_EQ(AVEncoderInit([](void *, int32_t) { ++secondEvents; }, nullptr), 0);
    EXPECT_EQ(AVEncoderProgress(), 0);
    EXPECT_EQ(AVEncoderCurrentTime(), 0);
    EXPECT_EQ(AVEncoderSpeed(), 0);   // no rate reported yet: no figure
    EXPECT_EQ(AVEncoderRelease(), 0);
    EXPECT_EQ(AVEncoderRelease(), -1);
    EXPECT_EQ(secondEvents, 0);
}

TEST_F(KWAVEncoderApiTest, MissingFFmpegFailsEveryJobWithALogLine)
{
    setenv(kKWFFmpegEnvironmentVariable, "/nonexistent/ffmpeg", 1);
    const QString input = velmora::test::writeFile(makeTempDir() + QStringLiteral("/in.mkv"), "data");
    ASSERT_EQ(AVEncoderInit(&onEvent, nullptr), 0);
    QByteArray in = QFile::encodeName(input), out = QFile::encodeName(makeTempDir() + QStringLiteral("/o.mp4"));
    char encoder[] = "encoder", dashI[] = "-i";
    char *argv[] = {encoder, dashI, in.data(), out.data()};
    EXPECT_EQ(AVEncoderEncode(4, argv, 5), kAVEncoderFailed);
    EXPECT_EQ(AVEncoderRelease(), 0);
    EXPECT_EQ(s_events, 0);   // nothing started, so no pass-started event
    EXPECT_TRUE(AVEncoderExtractImage(input, 160, 120, 1).isNull());
    EXPECT_EQ(AVEncoderExtractSubFile(in.constData(), 0, out.constData()), kAVEncoderFailed);

    const QString log = logText();
    EXPECT_TRUE(log.contains(QLatin1String("AVEncoderEncode: ffmpeg was not found"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String("AVEncoderExtractImage: ffmpeg was not found")));
    EXPECT_TRUE(log.contains(QLatin1String("AVEncoderExtractSubFile: ffmpeg was not found")));
}

TEST_F(KWAVEncoderApiTest, OneShotsRefuseBadArgumentsWithoutRunningAnything)
{
    // A program that would leave a mark if anything ran it.
    const QString dir = makeTempDir();
    const QString marker = dir + QStringLiteral("/ran");
    const QString fake = velmora::test::writeFile(dir + QStringLiteral("/ffmpeg"),
                                                  QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv(kKWFFmpegEnvironmentVariable, QFile::encodeName(fake).constData(), 1);
    const QString media = velmora::test::writeFile(dir + QStringLiteral("/m.mp4"), "x");
    const QByteArray mediaPath = QFile::encodeName(media);

    EXPECT_EQ(AVEncoderExtractSubFile(nullptr, 0, "/tmp/x.srt"), -1);
    EXPECT_EQ(AVEncoderExtractSubFile(mediaPath.constData(), -1, "/tmp/x.srt"), -1);
    EXPECT_TRUE(AVEncoderExtractImage(QString(), 160, 120, 1).isNull());
    EXPECT_TRUE(AVEncoderExtractImage(media, 0, 120, 1).isNull());
    EXPECT_TRUE(AVEncoderExtractImage(media, 160, 120, -1).isNull());
    EXPECT_TRUE(AVEncoderExtractImage(dir, 160, 120, 1).isNull());   // a folder
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_EQ(AVEncoderMediaInfo(nullptr), nullptr);
    EXPECT_EQ(AVEncoderMediaInfo(""), nullptr);
}

} // namespace
