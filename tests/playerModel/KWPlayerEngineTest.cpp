// The player program with real mplayer: frames through the transport, the course of a playback,
// refused peers and the end of every process.

#include "PlayerTestSupport.h"

#include "platform/KWFrameTransport.h"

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
        ASSERT_TRUE(player.waitDone(30000));
        EXPECT_TRUE(player.result.succeeded()) << player.result.description().toStdString();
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
    ASSERT_TRUE(player.waitDone(30000));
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

    // A relative seek while paused, then " pause": one or two frames of the target, then paused again.
    player.send(KWSeekCommand(1, 0, true));
    ASSERT_TRUE(waitFor([&] { return player.count(KWPlayerLine::Paused) == 2; }));
    ASSERT_TRUE(waitFor([&] { return recorder.frames().back().number >= pausedAt + 20; }));

    // A snapshot of the paused frame lands in the working folder; no frame comes with it.
    player.send("screenshot 0\n");
    EXPECT_TRUE(waitFor([&] { return !QDir(shots).entryList({"shot*.png"}, QDir::Files).isEmpty(); }));
    {
        const std::vector<FrameRecorder::Frame> frames = recorder.frames();
        size_t seekFrames = 0;
        for (const FrameRecorder::Frame &f : frames) {
            if (f.number >= pausedAt + 20)
                ++seekFrames;
            else
                // Nothing played on between the pause and the seek.
                EXPECT_LE(f.number, pausedAt + 4);
        }
        EXPECT_GE(seekFrames, 1u);
        EXPECT_LE(seekFrames, 2u);
    }

    // Continue, then an absolute seek lands on its second (a keyframe): frame 50.
    player.send("pause\n");
    player.send(KWSeekCommand(2, 2));
    ASSERT_TRUE(waitFor([&] {
        for (const auto &f : recorder.frames())
            if (f.number == 50)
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
    }, 20000));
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
    ASSERT_TRUE(player.waitDone(30000));
    EXPECT_EQ(recorder.starts(), (std::vector<std::pair<int, int>>{{160, 120}, {320, 240}}));
    EXPECT_EQ(recorder.stops(), 2);
}

// A peer that is not our player asks to start: the answer is 0 unless every check holds.
TEST_F(KWPlayerEngineTest, StartAnswersZeroToFakePeers)
{
    const QString name = QStringLiteral("fake");
    FrameRecorder recorder(name);
    const std::string shmName = KWFrameSharedMemoryName(::getuid(), ::getpid(), name.toStdString());
    const std::string socketPath = KWFrameSocketPath(::getuid(), ::getpid(), name.toStdString());

    // Connects, optionally with an object of the given size, and answers what start said.
    auto ask = [&](long objectBytes, int bytesPerPixel, bool fromChild) -> int {
        auto attempt = [&]() -> int {
            ::shm_unlink(shmName.c_str());
            if (objectBytes >= 0) {
                const int fd = ::shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
                if (fd < 0 || ::ftruncate(fd, objectBytes) != 0)
                    return -1;
                ::close(fd);
            }
            const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
            if (::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
                return -1;
            KWFrameMessage message;
            message.type = uint32_t(KWFrameMessageType::Start);
            message.width = 64;
            message.height = 48;
            message.bytesPerPixel = bytesPerPixel;
            KWFrameStartReply reply;
            if (::write(s, &message, sizeof message) != sizeof message || ::read(s, &reply, sizeof reply) != sizeof reply)
                return -1;
            ::close(s);
            ::shm_unlink(shmName.c_str());
            return reply.accepted;
        };
        if (!fromChild)
            return attempt();
        int result[2];
        if (::pipe(result) != 0)
            return -1;
        const pid_t child = ::fork();
        if (child == 0) {
            const char answer = char(attempt());
            (void)!::write(result[1], &answer, 1);
            ::_exit(0);
        }
        ::close(result[1]);
        char answer = -1;
        (void)!::read(result[0], &answer, 1);
        ::close(result[0]);
        ::waitpid(child, nullptr, 0);
        return answer;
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
    for (const auto &c : cases)
        EXPECT_EQ(ask(c.objectBytes, c.bytesPerPixel, c.fromChild), c.expected) << c.label;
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
    std::thread thread([&] {
        program.run(QFile::decodeName(QFile::encodeName(QCoreApplication::applicationFilePath())),
                    {QStringLiteral("--gtest_filter=KWPlayerEngineTest.KilledProgramTakesItsPausedPlayerAlong")}, options);
    });
    const bool paused = waitFor([&] { return wrapper.load() > 0; }, 20000);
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

} // namespace
