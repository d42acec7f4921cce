/*
 * Checks the text and byte rules between application, wrapper and player inside the test process,
 * with no player started. Player output goes through the line splitter and then the parser, so
 * both are judged by the records that come out. Launch arguments are checked in two stages: the
 * vectors built for each preview, then what the wrapper turns such vectors into, including the
 * buffer name it takes out of the video output. The rest covers names and limits of the frame
 * transport, numbers read from the stream header, and frames packed to 4:2:2 and turned into RGB.
 * Cases sit mostly in tables whose label or input is printed on failure.
 */
#include "platform/KWFrameReceiver.h"
#include "platform/KWFrameTransport.h"
#include "platform/KWPlayerProtocol.h"
#include "platform/KWProcessRunner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <algorithm>
#include <cmath>
#include <map>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Kind = KWPlayerLine::Kind;

// Output as the player writes it, each case one stream of bytes with what it must yield.
struct OutputCase {
    const char *label;
    QByteArray bytes;
    // The records in stream order. An empty list means that the bytes must yield nothing at all.
    QList<KWPlayerLine> expected;
};

QList<OutputCase> outputCases()
{
    // A status line gives a Position record even when it holds no video time; the value is then 0,
    // as in the audio-only and VIDEO: cases. Lines the parser has no record for, such as
    // ID_VIDEO_FPS, vanish without disturbing their neighbours. The line separator case is three
    // bytes long (E2 80 A8), so the cut test below also splits it in its middle.
    return {
        {"A/V status with ESC [ J before the CR",
         "A:   1.2 V:   3.4 A-V: -0.001 ct: -0.022   0/  0  0%  0%  0.5% 0 0 \x1b[J\r",
         {{Kind::Position, 3.4}}},
        {"video-only status", "V:   0.2   0/  0 ??% ??% ??,?% 0 0 \x1b[J\r", {{Kind::Position, 0.2}}},
        {"audio-only status has no video time", "A:   0.5 (00.4) of 2.0 (02.0) ??,?% \x1b[J\r",
         {{Kind::Position, 0}}},
        {"VIDEO: line holds no video time",
         "VIDEO:  [H264]  160x120  24bpp  25.000 fps  279.3 kbps (34.1 kbyte/s)\n", {{Kind::Position, 0}}},
        {"identify lines", "ID_LENGTH=95.50\nID_VIDEO_WIDTH=1920\nID_VIDEO_HEIGHT=1080\nID_VIDEO_FPS=25.000\n",
         {{Kind::Length, 95.5}, {Kind::VideoWidth, 1920}, {Kind::VideoHeight, 1080}}},
        {"the answer to the time query after a seek", "ANS_TIME_POSITION=10.0\n", {{Kind::TimePosition, 10.0}}},
        {"the source's first time stamp, none where the reader tells none",
         "ID_START_TIME=36000.99\nID_START_TIME=unknown\n", {{Kind::StreamStart, 36000.99}}},
        {"our wrapper's prefix is cut", "[ZARoruve]:ID_PAUSED\n", {{Kind::Paused, 0}}},
        {"leading blanks are not cut", "  ID_PAUSED\n", {}},
        {"start of playback after a blank line", "\nStarting playback...\n", {{Kind::Starting, 0}}},
        {"CR LF and several lines in one go", "ID_PAUSED\r\nA:   0.0 V:   7.0 A-V:  0.0\r\n",
         {{Kind::Paused, 0}, {Kind::Position, 7.0}}},
        {"form feed and line separator split lines", "ID_PAUSED\fID_LENGTH=2.00\xe2\x80\xa8Starting playback...\n",
         {{Kind::Paused, 0}, {Kind::Length, 2.0}, {Kind::Starting, 0}}},
    };
}

// Runs one stream through a splitter of its own, so no partial line is carried from one case or
// cut into the next. The chunks reach the splitter exactly as given, which lets a caller place the
// borders anywhere.
QList<KWPlayerLine> parseChunks(const QList<QByteArray> &chunks)
{
    QList<KWPlayerLine> records;
    KWLineSplitter splitter;
    auto onLine = [&](const QByteArray &line) { records += KWParsePlayerOutput(line); };
    for (const QByteArray &chunk : chunks)
        splitter.feed(chunk.constData(), chunk.size(), onLine);
    // Needed after the last chunk, with the same callback, so that a line passed on only at the
    // end of the stream is counted as well.
    splitter.finish(onLine);
    return records;
}

TEST(KWPlayerProtocolTest, OutputLinesGiveTheirRecordsWhereverTheStreamIsCut)
{
    for (const OutputCase &c : outputCases()) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(parseChunks({c.bytes}), c.expected);
        // Cut at every byte: the records are the same as read in one piece.
        for (qsizetype cut = 1; cut < c.bytes.size(); ++cut) {
            SCOPED_TRACE(cut);
            // Both pieces are non-empty, as the cuts run from 1 to size - 1. "  ID_PAUSED" with
            // its line feed shows why this matters: a cut at 2 makes the second piece start with
            // ID_PAUSED, yet no record may come, because the line began in the first piece. A cut
            // between CR and LF must not add a record either.
            ASSERT_EQ(parseChunks({c.bytes.left(cut), c.bytes.mid(cut)}), c.expected);
        }
    }
}

TEST(KWPlayerProtocolTest, VolumeStepsAndCommands)
{
    struct {
        // A step is 5. Raising stops at 100 (97 gives 100) and lowering stops at 0 (3 gives 0),
        // but a volume already above 100 is lowered from where it is: 150 gives 145, not 95.
        // Setting a volume only lifts negative values to 0, so 150 stays 150.
        double given, louder, lower, set;
    } steps[] = {{97, 100, 92, 97}, {3, 8, 0, 3}, {150, 100, 145, 150}, {-4, 1, 0, 0}, {100, 100, 95, 100}};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.given);
        EXPECT_EQ(KWLouderVolume(s.given), s.louder);
        EXPECT_EQ(KWLowerVolume(s.given), s.lower);
        EXPECT_EQ(KWClampedVolume(s.given), s.set);
    }
    // Muting sends no volume, so the 40 is dropped here. Unmuting sends mute 0 first and then the
    // volume.
    EXPECT_EQ(KWVolumeStepCommands(true, 40), QByteArray("set_property mute 1\n"));
    EXPECT_EQ(KWVolumeStepCommands(false, 40), QByteArray("set_property mute 0\nset_property volume 40.00\n"));
    // Volumes carry two decimals. The flag adds a second command, " pause", whose leading blank is
    // part of the expected bytes.
    EXPECT_EQ(KWVolumeCommand(12.345, true), QByteArray("set_property volume 12.35\n pause\n"));
    // Seek positions carry one decimal. The number after them is mplayer's seek type: 0 moves
    // relative to the current position, 2 goes to an absolute second.
    EXPECT_EQ(KWSeekCommand(5, 0, true), QByteArray("seek 5.0 0\n pause\n"));
    EXPECT_EQ(KWSeekCommand(45, 2), QByteArray("seek 45.0 2\n"));
}

TEST(KWPlayerProtocolTest, LaunchVectors)
{
    const QStringList item{QStringLiteral("/m/a.mp4"), QStringLiteral("-identify"), QStringLiteral("-slave"),
                           QStringLiteral("-nosound")};
    // The item's own arguments stay first and unchanged. The quotes around the buffer name are
    // part of the argument; the wrapper removes them, as its test below shows.
    EXPECT_EQ(KWMainPreviewArguments(item, 100),
              item + QStringList({"-osdlevel", "0", "-ao", "coreaudio", "-vf", "screenshot", "-vo",
                                  "corevideo:shared_buffer:buffer_name=\"ZQMPlayerBufferName\"", "-volume", "100.00"}));
    // The start is rounded to whole seconds, so 12.6 becomes -ss 13.
    EXPECT_EQ(KWEditorPreviewArguments(item, 400, 225, 12.6, KWEditorBufferName(1)),
              item + QStringList({"-osdlevel", "0", "-ao", "coreaudio", "-vf", "scale=400:225", "-ss", "13", "-vo",
                                  "corevideo:buffer_name=\"EDIT_VIDEO_BUFFER_NAME_1->1\"", "-volume", "50.00",
                                  "-loop", "0"}));
    // From the start: no seek at all (a seek to 0 stalls a DVD title's picture).
    for (const double start : {0.0, 0.4, -0.2}) {
        // 0.4 and -0.2 both round to 0, so they must behave like a start at 0.0.
        const QStringList fromStart = KWEditorPreviewArguments(item, 400, 225, start, KWEditorBufferName(1));
        EXPECT_FALSE(fromStart.contains(QStringLiteral("-ss"))) << start;
        // The last argument is the value of -loop: leaving out the seek must not cost the looping.
        EXPECT_EQ(fromStart.last(), QStringLiteral("0")) << start;
    }
    EXPECT_EQ(KWEditorBufferName(2), QStringLiteral("EDIT_VIDEO_BUFFER_NAME_1->2"));
    // Here the address moves to the end, behind the options. The cache of 0.5 MiB becomes 512 KiB;
    // in the next check a cache of -1 leaves -cache out altogether.
    EXPECT_EQ(KWOnlinePreviewArguments({QStringLiteral("https://h/v.mp4")}, KWOnlineBufferName(3), 0.5, 20),
              QStringList({"-vf", "screenshot", "-identify", "-slave", "-vo",
                           "corevideo:buffer_name=\"ONLINE_VIDEO_BUFFER_NAME<->3\"", "-cache", "512", "-volume",
                           "20.00", "https://h/v.mp4"}));
    // A turn for a clip stored on its side comes first in the one chain.
    EXPECT_EQ(KWOnlinePreviewArguments({"-vf", KWPlayerTurnFilter(90), "https://h/v.mp4"}, KWOnlineBufferName(4), -1, 0),
              QStringList({"-vf", "rotate=1,screenshot", "-identify", "-slave", "-vo",
                           "corevideo:buffer_name=\"ONLINE_VIDEO_BUFFER_NAME<->4\"", "-volume", "0.00",
                           "https://h/v.mp4"}));
}

// The online preview's cache, given in MiB, goes to the player in KiB, rounded up.
TEST(KWPlayerProtocolTest, OnlineCacheArguments)
{
    struct {
        // 0.0625 MiB is exactly 64 KiB, while 0.001 MiB is 1.024 KiB and becomes 2. Zero and
        // negative sizes give no arguments, which leaves the cache to the player.
        double mib;
        QStringList expected;
    } cases[] = {
        {1.0, {"-cache", "1024"}}, {0.0625, {"-cache", "64"}}, {0.001, {"-cache", "2"}}, {-1, {}}, {0, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KWOnlineCacheArguments(c.mib), c.expected) << c.mib;
}

// What the wrapper hands to mplayer.
TEST(KWPlayerProtocolTest, WrapperRewritesTheArguments)
{
    struct {
        const char *label;
        std::vector<std::string> given;
        // The fixed options lead. A coreaudio output is replaced where it stands, and if no -ao
        // was given one is added right after the fixed options. The trailing comma in
        // "pulse,alsa," lets mplayer fall back to its other audio drivers. Several -vf become one
        // chain at the place of the first, in their given order: yadif=0 and screenshot give
        // yadif=0,screenshot. A dvdnav address becomes dvd only when -ss or -loop is present.
        std::vector<std::string> expected;
        // The name without its quotes, or empty when the arguments hold no corevideo output.
        std::string bufferName;
    } cases[] = {
        {"main preview",
         {"/m/a.mp4", "-identify", "-slave", "-osdlevel", "0", "-ao", "coreaudio", "-vf", "screenshot", "-vo",
          "corevideo:shared_buffer:buffer_name=\"ZQMPlayerBufferName\"", "-volume", "100.00"},
         {"-noconfig", "all", "-nolirc", "-noautosub", "-noembeddedfonts", "-nosub", "/m/a.mp4", "-identify", "-slave", "-osdlevel", "0", "-ao", "pulse,alsa,",
          "-vf", "screenshot", "-vo", "yuv4mpeg:file=/dev/fd/3", "-volume", "100.00"},
         "ZQMPlayerBufferName"},
        {"a DVD's deinterlacer survives the fixed filter",
         {"dvdnav://1", "-dvd-device", "/d", "-nosub", "-vf", "yadif=0", "-ao", "coreaudio", "-vf", "screenshot",
          "-vo", "corevideo:buffer_name=\"EDIT_VIDEO_BUFFER_NAME_1->2\""},
         {"-noconfig", "all", "-nolirc", "-noautosub", "-noembeddedfonts", "-nosub", "dvdnav://1", "-dvd-device", "/d", "-nosub", "-vf", "yadif=0,screenshot",
          "-ao", "pulse,alsa,", "-vo", "yuv4mpeg:file=/dev/fd/3"},
         "EDIT_VIDEO_BUFFER_NAME_1->2"},
        {"a DVD title started at a position is read as a plain title",
         {"dvdnav://3", "-dvd-device", "/d", "-vf", "yadif=0", "-vf", "scale=400:225", "-ss", "2"},
         {"-noconfig", "all", "-nolirc", "-noautosub", "-noembeddedfonts", "-nosub", "-ao", "pulse,alsa,", "dvd://3",
          "-dvd-device", "/d", "-vf", "yadif=0,scale=400:225", "-ss", "2"},
         ""},
        {"a looping DVD title is read as a plain title",
         {"dvdnav://3", "-dvd-device", "/d", "-vf", "yadif=0", "-vf", "scale=400:225", "-loop", "0"},
         {"-noconfig", "all", "-nolirc", "-noautosub", "-noembeddedfonts", "-nosub", "-ao", "pulse,alsa,", "dvd://3", "-dvd-device", "/d", "-vf",
          "yadif=0,scale=400:225", "-loop", "0"},
         ""},
        {"other outputs are kept", {"a.mp4", "-vo", "null", "-ao", "null"},
         {"-noconfig", "all", "-nolirc", "-noautosub", "-noembeddedfonts", "-nosub", "a.mp4", "-vo", "null", "-ao", "null"}, ""},
        {"online preview: no audio output given, ours is added",
         {"-vf", "screenshot", "-identify", "-slave", "-vo", "corevideo:buffer_name=\"ONLINE_VIDEO_BUFFER_NAME<->1\"",
          "-volume", "20.00", "http://h/v.mp4"},
         {"-noconfig", "all", "-nolirc", "-noautosub", "-noembeddedfonts", "-nosub", "-ao", "pulse,alsa,", "-vf", "screenshot", "-identify", "-slave", "-vo",
          "yuv4mpeg:file=/dev/fd/3", "-volume", "20.00", "http://h/v.mp4"},
         "ONLINE_VIDEO_BUFFER_NAME<->1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const KWPlayerArguments rewritten = KWRewritePlayerArguments(c.given);
        EXPECT_EQ(rewritten.arguments, c.expected);
        EXPECT_EQ(rewritten.bufferName, c.bufferName);
        // Frames go to the pipe exactly when a corevideo output was replaced; with -vo null the
        // output is kept and the flag must be false.
        EXPECT_EQ(rewritten.framesToPipe, !c.bufferName.empty());
    }
}

TEST(KWPlayerProtocolTest, TransportNamesAndChecks)
{
    // The slash inside the name becomes an underscore, since a shared memory name may hold a slash
    // only at its start.
    EXPECT_EQ(KWFrameSharedMemoryName(1000, 42, "EDIT/1->1"), "/velmora-1000-42-EDIT_1->1");
    EXPECT_NE(KWFrameSocketPath(1000, 42, "a"), KWFrameSocketPath(1000, 42, "b"));
    EXPECT_LT(KWFrameSocketPath(1000, 42, std::string(500, 'x')).size(), 108u);
    // The socket folder follows $TMPDIR while a socket path there fits a socket address (107
    // bytes); under a longer one it is a folder of /tmp named after that $TMPDIR.
    const std::string longTmp = "/tmp/" + std::string(80, 'l');
    // As long as the other one and different only in its letters, so a fallback folder named by
    // length alone would be caught.
    const std::string otherLongTmp = "/tmp/" + std::string(80, 'o');
    std::map<std::string, std::string> paths;
    for (const std::string &tmp : {std::string("/tmp/short"), std::string("/tmp/short/"), longTmp, otherLongTmp}) {
        velmora::test::EnvironmentOverride override("TMPDIR", QByteArray::fromStdString(tmp));
        // The largest 32-bit process id and a 500-character name make the path as long as it can
        // get, so the limit is tested at its worst.
        const std::string path = KWFrameSocketPath(1000, 2147483647, std::string(500, 'x'));
        EXPECT_LE(path.size(), 107u) << tmp;
        paths[tmp] = path;
    }
    // rfind with position 0 finds the text only at the very start, so this is a prefix test. A
    // slash at the end of TMPDIR must not change the path, or two spellings of one folder would
    // give two sockets.
    EXPECT_EQ(paths["/tmp/short"].rfind("/tmp/short/velmora-1000/2147483647-", 0), 0u) << paths["/tmp/short"];
    EXPECT_EQ(paths["/tmp/short/"], paths["/tmp/short"]);
    EXPECT_EQ(paths[longTmp].rfind("/tmp/velmora-1000-", 0), 0u) << paths[longTmp];
    EXPECT_NE(paths[longTmp], paths[otherLongTmp]);

    // The limit of 8192 holds for each side and not for the area: 8193 x 10 is refused although
    // 8192 x 8192 passes. Only 2 bytes per pixel are accepted.
    struct {
        int w, h, bytes;
        bool ok;
    } sizes[] = {{720, 480, 2, true}, {8192, 8192, 2, true}, {8193, 10, 2, false}, {0, 10, 2, false},
                 {10, -1, 2, false}, {720, 480, 4, false}};
    for (const auto &s : sizes)
        EXPECT_EQ(KWFrameSizeAcceptable(s.w, s.h, s.bytes), s.ok) << s.w << "x" << s.h << "x" << s.bytes;
    EXPECT_EQ(KWFramePackedBytes(8192, 8192), size_t(134217728));

    // The frame pipe must be a FIFO: a closed descriptor or a regular file is refused.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_TRUE(KWFrameFdIsPipe(fds[1]));
    ::close(fds[0]);
    ::close(fds[1]);
    // Asked before the next open, which could be given the same descriptor number and make it
    // valid again.
    EXPECT_FALSE(KWFrameFdIsPipe(fds[1]));
    // The running program's own file is a regular file that is sure to exist.
    const int file = ::open("/proc/self/exe", O_RDONLY);
    EXPECT_FALSE(KWFrameFdIsPipe(file));
    ::close(file);
}

// The stream header comes from the decoder: sizes and aspects that overflow an int are refused
// (size 0) or clamped (aspect), never wrapped.
TEST(KWPlayerProtocolTest, StreamHeaderSizesAndAspects)
{
    struct {
        const char *header;
        // The aspect is the picture's width to height times 100, rounded: 720 x 576 with pixels of
        // 64:45 gives 46080 / 25920 = 1.778, so 178. A pixel aspect of 0:0, none, or one too large
        // to read counts as square, giving 133 for 640 x 480. Extreme but readable ones are held
        // between 1 and 819200.
        int width, height, aspect;
    } cases[] = {
        {"YUV4MPEG2 W720 H576 F25:1 Ip A64:45 C420jpeg", 720, 576, 178},
        {"YUV4MPEG2 W640 H480 F25:1", 640, 480, 133},
        {"YUV4MPEG2 W640 H480 A0:0", 640, 480, 133},
        {"YUV4MPEG2 W8000 H2 A2147483647:1", 8000, 2, 819200},
        {"YUV4MPEG2 W2 H8000 A1:2147483647", 2, 8000, 1},
        {"YUV4MPEG2 W99999999999 H2", 0, 2, 0},
        {"YUV4MPEG2 W-640 H480", 0, 480, 0},
        {"YUV4MPEG2 W640 H480 A99999999999:1", 640, 480, 133},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        const int w = KWY4MHeaderNumber(c.header, 'W');
        const int h = KWY4MHeaderNumber(c.header, 'H');
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        // Takes the sizes just read, so a refused side arrives as 0 and must give aspect 0 instead
        // of a division by it.
        EXPECT_EQ(KWY4MHeaderAspect(c.header, w, h), c.aspect);
    }
}

TEST(KWPlayerProtocolTest, I420BecomesBothPackedOrders)
{
    // 4 x 2: luma 1..8, one chroma row of two samples.
    const uint8_t y[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t u[] = {10, 20};
    const uint8_t v[] = {30, 40};
    uint8_t out[16];
    KWConvertI420ToPacked422(y, u, v, 4, 2, kKWPixelFormatYUVS, out);
    // YUVS puts luma first: Y, Cb, Y, Cr. The first pair is 1, 10, 2, 30, written 01 0a 02 1e. The
    // second luma row repeats the chroma of the first, as 4:2:0 has one chroma row for two luma
    // rows. 2VUY holds the same values with the bytes of each pixel swapped.
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(out), 16),
              QByteArray("\x01\x0a\x02\x1e\x03\x14\x04\x28\x05\x0a\x06\x1e\x07\x14\x08\x28", 16));
    KWConvertI420ToPacked422(y, u, v, 4, 2, kKWPixelFormat2VUY, out);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(out), 16),
              QByteArray("\x0a\x01\x1e\x02\x14\x03\x28\x04\x0a\x05\x1e\x06\x14\x07\x28\x08", 16));
}

TEST(KWPlayerProtocolTest, PackedFramesBecomeBt601RgbIncludingAnOddLastColumn)
{
    // 3 x 2: the last column has no pair of its own (its Cb from the converter, its Cr from the
    // pair before it).
    const uint8_t y[] = {16, 235, 81, 145, 41, 110};
    const uint8_t u[] = {90, 54};
    const uint8_t v[] = {240, 34};
    // Computes the wanted colour independently of the code under test, from video-range luma (16
    // is black, 235 white). For luma 16, Cb 90 and Cr 240 the luma term is 0, red is 1.596027 *
    // 112 = 178.8, so 179, and green and blue fall below 0 and are clamped to 0.
    auto expected = [](int luma, int cb, int cr) {
        auto level = [](double value) { return std::clamp(int(std::lround(value)), 0, 255); };
        const double c = 1.164383 * (luma - 16);
        return qRgb(level(c + 1.596027 * (cr - 128)), level(c - 0.391762 * (cb - 128) - 0.812968 * (cr - 128)),
                    level(c + 2.017232 * (cb - 128)));
    };
    for (const uint32_t format : {kKWPixelFormatYUVS, kKWPixelFormat2VUY}) {
        // Two bytes per pixel with no padding: a row of three pixels is 6 bytes, Y Cb Y Cr Y Cb,
        // and has no room for a second Cr.
        uint8_t packed[3 * 2 * 2];
        KWConvertI420ToPacked422(y, u, v, 3, 2, format, packed);
        const QImage image = KWPacked422ToImage(packed, 3, 2, format);
        ASSERT_EQ(image.size(), QSize(3, 2));
        for (int row = 0; row < 2; ++row) {
            for (int x = 0; x < 3; ++x) {
                // Column 2 takes the second Cb (54) but still the first Cr (240). The second Cr,
                // 34, is far from it, so using it would miss the tolerance by a wide margin.
                const QRgb want = expected(y[row * 3 + x], u[x / 2], v[0]);
                const QRgb got = image.pixel(x, row);
                // One level of difference is allowed per channel for rounding in the conversion.
                EXPECT_LE(std::abs(qRed(got) - qRed(want)), 1) << format << " " << x << "," << row;
                EXPECT_LE(std::abs(qGreen(got) - qGreen(want)), 1) << format << " " << x << "," << row;
                EXPECT_LE(std::abs(qBlue(got) - qBlue(want)), 1) << format << " " << x << "," << row;
            }
        }
    }
}

} // namespace
