// The player program with real mplayer: frames through the transport, the course of a playback,
// refused peers and the end of every process.

#include "PlayerTestSupport.h"

#include "platform/KWFrameTransport.h"
#include "platform/KWPlayerSourceReader.h"

#include <QtCore/QCoreApplication>

#include <cstdio>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

using namespace velmora::test;

namespace {

constexpr int kW = 160, kH = 120;
// The hang guard over a child test program's whole run up to its report: it makes a clip and
// starts a player, each step with its own 30 s guard.
constexpr int kChildProgramHangGuardMs = 300000;

class KWPlayerEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clip = makeNumberedClip(QStringLiteral("numbered.mp4"), QStringLiteral("160x120"), 3);
        digest = fileDigest(clip);
        ASSERT_FALSE(digest.isEmpty());
    }
    void TearDown() override
    {
        // The player never writes into what it plays.
        EXPECT_EQ(fileDigest(clip), digest);
    }
    QString clip;
    QByteArray digest;
};

TEST_F(KWPlayerEngineTest, FramesMatchFfmpegsDecodeInBothByteOrders)
{
    const QByteArray reference = ffmpegDecode(clip, QStringLiteral("yuv420p"));
    const int frameBytes = kW * kH * 3 / 2;
    ASSERT_EQ(reference.size(), 75 * frameBytes);
    for (const uint32_t format : {kKWPixelFormatYUVS, kKWPixelFormat2VUY}) {
        SCOPED_TRACE(format == kKWPixelFormatYUVS ? "yuvs" : "2vuy");
        const QString name = format == kKWPixelFormatYUVS ? QStringLiteral("order-yuvs") : QStringLiteral("order-2vuy");
        FrameRecorder recorder(name, 75);
        recorder.receiver->setPixelFormat(format);
        PlayerProcess player;
        player.start(playerArguments(clip, name, {"-benchmark"}));
        ASSERT_TRUE(player.waitDone());
        EXPECT_TRUE(player.result.succeeded()) << player.result.description().toStdString();
        // The end of the frames reaches the receiver's thread after the last frame, and may do so
        // after the player has exited.
        EXPECT_TRUE(waitFor([&] { return recorder.stops() >= 1; }));
        const std::vector<FrameRecorder::Frame> frames = recorder.frames();
        ASSERT_EQ(frames.size(), 75u);
        EXPECT_EQ(recorder.starts(), (std::vector<std::pair<int, int>>{{kW, kH}}));
        EXPECT_EQ(recorder.stops(), 1);
        const int yOffset = format == kKWPixelFormat2VUY ? 1 : 0;
        const int cbOffset = 1 - yOffset;
        for (size_t i = 0; i < frames.size(); ++i) {
            const FrameRecorder::Frame &f = frames[i];
            ASSERT_EQ(f.number, int(i));
            const uint8_t *ref = reinterpret_cast<const uint8_t *>(reference.constData()) + i * frameBytes;
            const uint8_t *u = ref + kW * kH, *v = u + kW * kH / 4;
            for (int row = 0; row < kH; ++row) {
                for (int x = 0; x < kW; ++x) {
                    const uint8_t *p = f.packed.data() + (size_t(row) * kW + x) * 2;
                    ASSERT_EQ(p[yOffset], ref[row * kW + x]) << "luma of frame " << i << " at " << x << "," << row;
                    // Chroma as ffmpeg's 4:2:0, each row serving two luma rows. The plane is
                    // picked before it is indexed: GCC 12 with -fsanitize=undefined evaluates
                    // "(c ? a : b)[i]" with an unset index in one arm.
                    const uint8_t *plane = x % 2 ? v : u;
                    const uint8_t expected = plane[(row / 2) * (kW / 2) + x / 2];
                    ASSERT_EQ(p[cbOffset], expected) << "chroma of frame " << i << " at " << x << "," << row;
                }
            }
        }
    }
}

TEST_F(KWPlayerEngineTest, FlatColourConvertsToFfmpegsRgbWithinThreeLevels)
{
    const QString flat = homeDir() + QStringLiteral("/clips/flat.mp4");
    {
        KWProcessRunner runner;
        ASSERT_TRUE(runner
                        .run(QStringLiteral("ffmpeg"),
                             {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                              "color=c=0x3080C0:s=64x48:r=25:d=0.4", "-c:v", "libx264", "-preset", "ultrafast",
                              "-pix_fmt", "yuv420p", flat},
                             {})
                        .succeeded());
    }
    const QByteArray rgb = ffmpegDecode(flat, QStringLiteral("rgb24"));
    ASSERT_GE(rgb.size(), 64 * 48 * 3);
    FrameRecorder recorder(QStringLiteral("flat"), 1);
    PlayerProcess player;
    player.start(playerArguments(flat, QStringLiteral("flat"), {"-benchmark"}));
    ASSERT_TRUE(player.waitDone());
    ASSERT_GE(recorder.frameCount(), 1u);
    const FrameRecorder::Frame first = recorder.frames().front();
    const QImage image = KWPacked422ToImage(first.packed.data(), 64, 48, first.format);
    for (int y = 0; y < 48; y += 7) {
        for (int x = 0; x < 64; x += 5) {
            const QRgb got = image.pixel(x, y);
            const uint8_t *want = reinterpret_cast<const uint8_t *>(rgb.constData()) + (y * 64 + x) * 3;
            EXPECT_LE(std::abs(qRed(got) - want[0]), 3) << x << "," << y;
            EXPECT_LE(std::abs(qGreen(got) - want[1]), 3) << x << "," << y;
            EXPECT_LE(std::abs(qBlue(got) - want[2]), 3) << x << "," << y;
        }
    }
}

TEST_F(KWPlayerEngineTest, PauseSeekLoopAndSnapshotCourse)
{
    const QString shots = makeTempDir();
    FrameRecorder recorder(QStringLiteral("course"));
    PlayerProcess player;
    player.start(playerArguments(clip, QStringLiteral("course"), {"-vf", "screenshot", "-loop", "0", "-ss", "1"}), shots);
    ASSERT_TRUE(waitFor([&] { return recorder.frameCount() >= 3; }));
    // -ss 1 starts at frame 25 (a keyframe).
    EXPECT_EQ(recorder.frames().front().number, 25);

    // Pause: ID_PAUSED. Checked by order, not by time: while paused the frame numbers stop (the
    // few frames already in the pipe and the transport may still arrive), and the frames after
    // the seek below come from the seek's target, a second further on.
    player.send("pause\n");
    ASSERT_TRUE(waitFor([&] { return player.count(KWPlayerLine::Paused) == 1; }));
    const int pausedAt = recorder.frames().back().number;

    // A relative seek while paused, then " pause": one or two frames of the target, then paused
    // again. The player reads up to four frames ahead of the one shown. Where the pause landed
    // decides the direction: from a frame before 46, a second on lands on the keyframe at frame
    // 50; from a later one (the pause came late, as on a busy machine), a second back lands on a
    // keyframe before the paused frame.
    const bool forward = pausedAt < 46;
    const size_t beforeRelativeSeek = recorder.frameCount();
    const auto isSeekFrame = [&](size_t index, int number) {
        return forward ? number >= 50 : index >= beforeRelativeSeek && number < pausedAt;
    };
    player.send(KWSeekCommand(forward ? 1 : -1, 0, true));
    ASSERT_TRUE(waitFor([&] { return player.count(KWPlayerLine::Paused) == 2; }));
    ASSERT_TRUE(waitFor([&] {
        const auto frames = recorder.frames();
        return !frames.empty() && isSeekFrame(frames.size() - 1, frames.back().number);
    })) << "paused at frame " << pausedAt;

    // A snapshot of the paused frame lands in the working folder; no frame comes with it.
    player.send("screenshot 0\n");
    EXPECT_TRUE(waitFor([&] { return !QDir(shots).entryList({"shot*.png"}, QDir::Files).isEmpty(); }));
    {
        const std::vector<FrameRecorder::Frame> frames = recorder.frames();
        size_t seekFrames = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            if (isSeekFrame(i, frames[i].number)) {
                ++seekFrames;
            } else {
                // Nothing played on between the pause and the seek.
                EXPECT_LE(frames[i].number, pausedAt + 4);
            }
        }
        EXPECT_GE(seekFrames, 1u) << "paused at frame " << pausedAt;
        EXPECT_LE(seekFrames, 2u) << "paused at frame " << pausedAt;
    }

    // Continue, then an absolute seek lands on its second (a keyframe): frame 50 again.
    const size_t beforeSeek = recorder.frameCount();
    player.send("pause\n");
    player.send(KWSeekCommand(2, 2));
    ASSERT_TRUE(waitFor([&] {
        const auto frames = recorder.frames();
        for (size_t i = beforeSeek; i < frames.size(); ++i)
            if (frames[i].number == 50)
                return true;
        return false;
    }));
    // -loop 0 wraps to the -ss point after the end: frame 25 again after frame 74.
    ASSERT_TRUE(waitFor([&] {
        const auto frames = recorder.frames();
        for (size_t i = 1; i < frames.size(); ++i)
            if (frames[i - 1].number == 74 && frames[i].number == 25)
                return true;
        return false;
    }, 30000));
    // The loop's repeated header is not a new stream.
    EXPECT_EQ(recorder.starts().size(), 1u);
    player.send("quit\n");
    ASSERT_TRUE(player.waitDone());
}

TEST_F(KWPlayerEngineTest, SegmentsOfTwoSizesRestartTheFrames)
{
    const QString small = makeNumberedClip(QStringLiteral("a.ts"), QStringLiteral("160x120"), 0.4,
                                           {"-c:v", "mpeg2video", "-g", "5", "-f", "mpegts"});
    const QString large = makeNumberedClip(QStringLiteral("b.ts"), QStringLiteral("320x240"), 0.4,
                                           {"-c:v", "mpeg2video", "-g", "5", "-f", "mpegts"});
    const QString joined = homeDir() + QStringLiteral("/clips/joined.ts");
    QFile out(joined);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(readFile(small));
    out.write(readFile(large));
    out.close();
    FrameRecorder recorder(QStringLiteral("joined"));
    PlayerProcess player;
    player.start(playerArguments(joined, QStringLiteral("joined"), {"-benchmark"}));
    ASSERT_TRUE(player.waitDone());
    EXPECT_TRUE(waitFor([&] { return recorder.stops() >= 2; }));
    EXPECT_EQ(recorder.starts(), (std::vector<std::pair<int, int>>{{160, 120}, {320, 240}}));
    EXPECT_EQ(recorder.stops(), 2);
}

// A peer that is not our player asks to start: the answer is 0 unless every check holds, and
// no frame object is left behind either way.
TEST_F(KWPlayerEngineTest, StartAnswersZeroToFakePeers)
{
    const QString name = QStringLiteral("fake");
    FrameRecorder recorder(name);
    const std::string shmName = KWFrameSharedMemoryName(::getuid(), ::getpid(), name.toStdString());
    const std::string socketPath = KWFrameSocketPath(::getuid(), ::getpid(), name.toStdString());

    // Connects, optionally with an object of the given size, and answers what start said.
    auto ask = [&](long objectBytes, int bytesPerPixel, bool fromChild) -> int {
        auto attempt = [=]() -> char {
            ::shm_unlink(shmName.c_str());
            if (objectBytes >= 0 && !peer::makeObject(shmName, objectBytes))
                return -1;
            const int s = peer::connectTo(socketPath);
            const int answer = s < 0 ? -1 : peer::askStart(s, 64, 48, bytesPerPixel);
            ::close(s);
            return char(answer);
        };
        return fromChild ? ForkedPeer(attempt).answer() : attempt();
    };
    struct {
        const char *label;
        long objectBytes;
        int bytesPerPixel;
        bool fromChild;
        int expected;
    } cases[] = {
        {"our child with a fitting object", 64 * 48 * 2, 2, true, 1},
        {"missing object", -1, 2, true, 0},
        {"short object", 64 * 48 * 2 - 1, 2, true, 0},
        {"4 bytes per pixel", 64 * 48 * 4, 4, true, 0},
        {"foreign process (not our child)", 64 * 48 * 2, 2, false, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ask(c.objectBytes, c.bytesPerPixel, c.fromChild), c.expected) << c.label;
        // Mapped and unlinked, or refused and unlinked.
        EXPECT_FALSE(peer::objectExists(shmName)) << c.label;
    }
}

// A peer that sends part of a message and then nothing is dropped, and never keeps the next
// player from an answer or the receiver from ending.
TEST_F(KWPlayerEngineTest, QuietPeerIsDroppedAndTheNextPlayerAnswered)
{
    const QString name = QStringLiteral("quiet");
    auto recorder = std::make_unique<FrameRecorder>(name);
    const std::string shmName = KWFrameSharedMemoryName(::getuid(), ::getpid(), name.toStdString());
    const std::string socketPath = KWFrameSocketPath(::getuid(), ::getpid(), name.toStdString());
    // Half a start message, then silence.
    const auto sendHalf = [socketPath]() -> int {
        const int s = peer::connectTo(socketPath);
        KWFrameMessage message;
        message.type = uint32_t(KWFrameMessageType::Start);
        if (s < 0 || ::write(s, &message, sizeof message / 2) != sizeof message / 2)
            return -1;
        return s;
    };

    // Alone, the quiet peer is dropped: it reads the end of its connection.
    ForkedPeer alone([&]() -> char {
        const int s = sendHalf();
        char byte;
        return char(s >= 0 && ::read(s, &byte, 1) == 0);
    });
    EXPECT_EQ(alone.answer(), 1);

    // While a quiet peer holds its connection, the next player's start is answered.
    ForkedPeer quiet([&]() -> char { return char(sendHalf() >= 0); }, true);
    ASSERT_EQ(quiet.answer(), 1);
    ForkedPeer next([&]() -> char {
        if (!peer::makeObject(shmName, 64 * 48 * 2))
            return -1;
        const int s = peer::connectTo(socketPath);
        return char(s < 0 ? -1 : peer::askStart(s, 64, 48));
    });
    EXPECT_EQ(next.answer(), 1);
    // The start is reported after it was answered.
    EXPECT_TRUE(waitFor([&] { return !recorder->starts().empty(); }, 30000));
    EXPECT_EQ(recorder->starts(), (std::vector<std::pair<int, int>>{{64, 48}}));

    // With the quiet peer connected again, the receiver still ends (no read waits for it).
    ForkedPeer again([&]() -> char { return char(sendHalf() >= 0); }, true);
    ASSERT_EQ(again.answer(), 1);
    recorder.reset();
}

// A player killed after making its frame object and before the start leaves nothing behind, and
// the launch clean-up removes what a killed application left: its frame object and socket.
TEST_F(KWPlayerEngineTest, KilledPlayersAndProgramsLeaveNoFrameObjectsOrSockets)
{
    const std::string leftName = "left";
    if (qEnvironmentVariableIsSet("VELMORA_DEAD_APP_ROLE")) {
        // The application to be killed: a listening receiver and a player's object, mid-start.
        FrameRecorder recorder(QString::fromStdString(leftName));
        const bool made = peer::makeObject(KWFrameSharedMemoryName(::getuid(), ::getpid(), leftName), 64 * 48 * 2);
        std::printf("READY %d %d %s\n", int(::getpid()), int(made && recorder.receiver->isListening()),
                    qgetenv("TMPDIR").constData());
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return;
    }
    const QString name = QStringLiteral("killed start");
    FrameRecorder recorder(name);
    const std::string shmName = KWFrameSharedMemoryName(::getuid(), ::getpid(), name.toStdString());
    const std::string socketPath = KWFrameSocketPath(::getuid(), ::getpid(), name.toStdString());
    ForkedPeer player(
        [&]() -> char { return char(peer::connectTo(socketPath) >= 0 && peer::makeObject(shmName, 64 * 48 * 2)); },
        true);
    ASSERT_EQ(player.answer(), 1);
    ASSERT_TRUE(peer::objectExists(shmName));
    player.kill();
    EXPECT_TRUE(waitFor([&] { return !peer::objectExists(shmName); }, 30000));

    // The killed program's folders are its own (the test main gives each run its own TMPDIR): the
    // clean-up runs on that program's socket folder, beside a live receiver of ours in it.
    KWProcessRunner program;
    std::atomic<int> deadPid{0};
    QByteArray deadTmp;
    KWProcessRunner::Options options;
    options.environment = {QStringLiteral("VELMORA_DEAD_APP_ROLE=1")};
    options.onStdoutLine = [&](const QByteArray &line) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() == 4 && words[0] == "READY" && words[2] == "1") {
            deadTmp = words[3];
            deadPid = words[1].toInt();
        }
    };
    std::atomic<bool> ended{false};
    std::thread thread([&] {
        program.run(QFile::decodeName(QFile::encodeName(QCoreApplication::applicationFilePath())),
                    {QStringLiteral("--gtest_filter=KWPlayerEngineTest.KilledPlayersAndProgramsLeaveNoFrameObjectsOrSockets")},
                    options);
        ended = true;
    });
    // The program gets ready or ends (its own steps have their own hang guards): a hang guard
    // over all of them, not a limit on its start.
    const bool ready = waitFor([&] { return deadPid.load() > 0 || ended; }, kChildProgramHangGuardMs) && deadPid.load() > 0;
    program.killNow();   // SIGKILL: nothing of it cleans up
    thread.join();
    ASSERT_TRUE(ready);
    const QByteArray ownTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", deadTmp);
    const std::string deadObject = KWFrameSharedMemoryName(::getuid(), deadPid, leftName);
    const std::string deadSocket = KWFrameSocketPath(::getuid(), deadPid, leftName);
    EXPECT_TRUE(peer::objectExists(deadObject));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(deadSocket)));
    {
        FrameRecorder live(QStringLiteral("live"));
        const QString liveSocket = QString::fromStdString(KWFrameSocketPath(::getuid(), ::getpid(), "live"));
        EXPECT_TRUE(QFile::exists(liveSocket));
        EXPECT_GE(KWFrameRemoveLeftovers(::getuid()), 2);
        EXPECT_FALSE(peer::objectExists(deadObject));
        EXPECT_FALSE(QFile::exists(QString::fromStdString(deadSocket)));
        EXPECT_TRUE(QFile::exists(liveSocket));
    }
    qputenv("TMPDIR", ownTmp);
}

// Whatever ends the playback, no player process outlives it by a second.
TEST_F(KWPlayerEngineTest, NoPlayerOutlivesItsEnd)
{
    for (const bool killWrapper : {false, true}) {
        SCOPED_TRACE(killWrapper ? "SIGKILL of the wrapper" : "stop");
        FrameRecorder recorder(QStringLiteral("orphans"));
        PlayerProcess player;
        player.start(playerArguments(clip, QStringLiteral("orphans")));
        ASSERT_TRUE(waitFor([&] { return recorder.frameCount() >= 2; }));
        player.send("pause\n");
        ASSERT_TRUE(waitFor([&] { return player.count(KWPlayerLine::Paused) == 1; }));
        const pid_t wrapper = player.runner.pid();
        const std::vector<pid_t> players = runningChildrenOf(wrapper);
        ASSERT_EQ(players.size(), 1u);
        if (killWrapper)
            ::kill(wrapper, SIGKILL);
        else
            player.runner.stop();
        ASSERT_TRUE(player.waitDone());
        EXPECT_TRUE(waitFor([&] { return !processAlive(players.front()); }, 30000));
    }
}

// A test program killed while its player is paused takes the player with it. The test runs
// itself a second time as that program (the environment variable gives it its role).
TEST_F(KWPlayerEngineTest, KilledProgramTakesItsPausedPlayerAlong)
{
    if (qEnvironmentVariableIsSet("VELMORA_PAUSED_PLAYER_ROLE")) {
        FrameRecorder recorder(QStringLiteral("killed"));
        PlayerProcess player;
        player.start(playerArguments(clip, QStringLiteral("killed")));
        ASSERT_TRUE(waitFor([&] { return recorder.frameCount() >= 2; }));
        player.send("pause\n");
        ASSERT_TRUE(waitFor([&] { return player.count(KWPlayerLine::Paused) == 1; }));
        std::printf("PLAYER %d\n", int(player.runner.pid()));
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return;
    }
    KWProcessRunner program;
    std::atomic<int> wrapper{0};
    KWProcessRunner::Options options;
    options.environment = {QStringLiteral("VELMORA_PAUSED_PLAYER_ROLE=1")};
    options.onStdoutLine = [&](const QByteArray &line) {
        if (line.startsWith("PLAYER "))
            wrapper = line.mid(7).toInt();
    };
    std::atomic<bool> ended{false};
    std::thread thread([&] {
        program.run(QFile::decodeName(QFile::encodeName(QCoreApplication::applicationFilePath())),
                    {QStringLiteral("--gtest_filter=KWPlayerEngineTest.KilledProgramTakesItsPausedPlayerAlong")}, options);
        ended = true;
    });
    // The program makes its clip, starts its player, waits for frames and the pause (each step
    // with its own hang guard), or ends.
    const bool paused = waitFor([&] { return wrapper.load() > 0 || ended; }, kChildProgramHangGuardMs) && wrapper.load() > 0;
    std::vector<pid_t> players;
    if (paused) {
        players = runningChildrenOf(wrapper);
        players.push_back(wrapper);
    }
    program.killNow();
    thread.join();
    ASSERT_TRUE(paused);
    for (pid_t pid : players)
        EXPECT_TRUE(waitFor([&] { return !processAlive(pid); }, 30000)) << pid;
}

// A transport stream goes to libavformat's reader, its sound track by that reader's number (the
// TV recording lists its tracks against the order of their ids); other sources are left alone.
TEST(KWPlayerSourceReaderEngineTest, TransportStreamsGoToTheTimeStampReaderWithTheirSoundByNumber)
{
    const std::string ts = fixturePath(QStringLiteral("media/tv/dvb-recording.ts")).toStdString();
    const std::string mpg = fixturePath(QStringLiteral("media/snapshot/tv-720x576-16x9.mpg")).toStdString();
    const std::vector<std::string> disc{"dvd://1", "-dvd-device", ts, "-aid", "512"};
    const struct {
        const char *label;
        std::vector<std::string> given, expected;
    } cases[] = {
        {"the English track (id 0x1F0, listed second)",
         {ts, "-identify", "-slave", "-aid", "496", "-vo", "yuv4mpeg:file=/dev/fd/3"},
         {ts, "-identify", "-slave", "-aid", "1", "-vo", "yuv4mpeg:file=/dev/fd/3", "-demuxer", "lavf"}},
        {"the German track (id 0x200, listed first)", {ts, "-aid", "512"}, {ts, "-aid", "0", "-demuxer", "lavf"}},
        {"no sound", {ts, "-nosound"}, {ts, "-nosound", "-demuxer", "lavf"}},
        {"an id of no track of it stays", {ts, "-aid", "7"}, {ts, "-aid", "7", "-demuxer", "lavf"}},
        {"a program stream keeps mplayer's reader", {mpg, "-aid", "0"}, {mpg, "-aid", "0"}},
        {"a disc device is no source", disc, disc},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> arguments = c.given;
        KWReadTransportStreamsByTimeStamps(arguments);
        EXPECT_EQ(arguments, c.expected);
    }
}

} // namespace
