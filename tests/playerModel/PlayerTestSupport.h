#pragma once
// Running the player program (Contents/bin/ZARoruve) in tests: clips made on the spot, a frame
// receiver that records what arrives, and /proc walks to find the player processes.

#include "platform/KWBundle.h"
#include "platform/KWFrameReceiver.h"
#include "platform/KWFrameTransport.h"
#include "platform/KWPlayerProtocol.h"
#include "platform/KWProcessRunner.h"
#include "support/TestSupport.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::test {

// Makes a clip with ffmpeg from a lavfi source once per test process (in the isolated home).
inline QString makeClipFrom(const QString &name, const QString &source, const QStringList &extra = {})
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const QString folder = homeDir() + QStringLiteral("/clips");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    if (QFile::exists(path))
        return path;
    QStringList arguments{"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source};
    arguments << (extra.isEmpty() ? QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-pix_fmt", "yuv420p"}
                                  : extra);
    arguments << path;
    KWProcessRunner runner;
    const KWProcessResult result = runner.run(QStringLiteral("ffmpeg"), arguments, {});
    EXPECT_TRUE(result.succeeded()) << result.description().toStdString();
    return path;
}

// A clip whose luma of frame N is 16 + 2 N plus a ramp of 0..7 along x; chroma varies along x
// and y.
inline QString makeNumberedClip(const QString &name, const QString &size, double seconds,
                                const QStringList &extra = {})
{
    const QString source =
        QStringLiteral("color=c=black:s=%1:r=25:d=%2,format=yuv420p,geq=lum='16+2*N+mod(X,8)':cb='64+X/2':cr='64+Y/2'")
            .arg(size)
            .arg(seconds);
    return makeClipFrom(name, source, extra);
}

inline QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// ffmpeg's decode of a clip, frame after frame.
inline QByteArray ffmpegDecode(const QString &clip, const QString &pixelFormat)
{
    KWProcessRunner runner;
    KWProcessRunner::Options options;
    options.captureStdout = true;
    const KWProcessResult result = runner.run(
        QStringLiteral("ffmpeg"),
        {"-nostdin", "-loglevel", "error", "-i", clip, "-f", "rawvideo", "-pix_fmt", pixelFormat, "-"}, options);
    EXPECT_TRUE(result.succeeded());
    return result.capturedStdout;
}

// Everything a receiver sees.
class FrameRecorder {
public:
    struct Frame {
        int width = 0, height = 0;
        uint32_t format = 0;
        int number = -1;   // from the luma
        std::vector<uint8_t> packed;   // kept for the first frames only
        TestClock::time_point when;
    };

    explicit FrameRecorder(const QString &name, int keepFrames = 0)
        : m_keep(keepFrames)
    {
        KWFrameReceiver::Callbacks callbacks;
        callbacks.started = [this](int w, int h, int) {
            std::lock_guard lock(m_mutex);
            m_starts.push_back({w, h});
        };
        callbacks.frame = [this](const uint8_t *packed, int w, int h, uint32_t format) {
            Frame frame;
            frame.width = w;
            frame.height = h;
            frame.format = format;
            frame.when = TestClock::now();
            // The mean luma of the first row gives the frame number (ramp mean 3.5).
            const int yOffset = format == kKWPixelFormat2VUY ? 1 : 0;
            double sum = 0;
            for (int x = 0; x < w; ++x)
                sum += packed[size_t(x) * 2 + yOffset];
            frame.number = int((sum / w - 19.5) / 2 + 0.5);
            std::lock_guard lock(m_mutex);
            if (int(m_frames.size()) < m_keep)
                frame.packed.assign(packed, packed + size_t(w) * h * 2);
            m_frames.push_back(std::move(frame));
        };
        callbacks.stopped = [this] {
            std::lock_guard lock(m_mutex);
            ++m_stops;
        };
        receiver = std::make_unique<KWFrameReceiver>(name, std::move(callbacks));
    }

    size_t frameCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_frames.size();
    }
    std::vector<Frame> frames() const
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }
    std::vector<std::pair<int, int>> starts() const
    {
        std::lock_guard lock(m_mutex);
        return m_starts;
    }
    int stops() const
    {
        std::lock_guard lock(m_mutex);
        return m_stops;
    }

    std::unique_ptr<KWFrameReceiver> receiver;

private:
    mutable std::mutex m_mutex;
    int m_keep;
    std::vector<Frame> m_frames;
    std::vector<std::pair<int, int>> m_starts;
    int m_stops = 0;
};

// The player program on a thread of its own, its status lines kept.
class PlayerProcess {
public:
    ~PlayerProcess()
    {
        runner.killNow();
        if (m_thread.joinable())
            m_thread.join();
    }

    void start(const QStringList &arguments, const QString &workingDirectory = QString())
    {
        m_thread = std::thread([this, arguments, workingDirectory] {
            KWProcessRunner::Options options;
            options.stdinPipe = true;
            options.workingDirectory = workingDirectory;
            options.environment = {QStringLiteral("VELMORA_PLAYER_AUDIO_OUT=null")};
            options.onStdoutLine = [this](const QByteArray &line) {
                std::lock_guard lock(m_mutex);
                for (const KWPlayerLine &record : KWParsePlayerOutput(line))
                    m_records.push_back({record, TestClock::now()});
            };
            result = runner.run(KWBundleBinPath(QStringLiteral("ZARoruve")), arguments, options);
            m_done = true;
        });
        ASSERT_TRUE(waitFor([this] { return runner.pid() > 0 || m_done; }));
    }

    bool send(const QByteArray &command) { return runner.writeToStdin(command); }
    bool done() const { return m_done; }
    bool waitDone(int ms = kRunHangGuardMs) { return waitFor([this] { return m_done.load(); }, ms); }

    struct Timed {
        KWPlayerLine record;
        TestClock::time_point when;
    };
    std::vector<Timed> records() const
    {
        std::lock_guard lock(m_mutex);
        return m_records;
    }
    // Records of a kind seen so far.
    int count(KWPlayerLine::Kind kind) const
    {
        int n = 0;
        for (const Timed &t : records())
            n += t.record.kind == kind;
        return n;
    }

    KWProcessRunner runner;
    KWProcessResult result;

private:
    std::thread m_thread;
    std::atomic<bool> m_done{false};
    mutable std::mutex m_mutex;
    std::vector<Timed> m_records;
};

// The running child processes of a process.
inline std::vector<pid_t> runningChildrenOf(pid_t parent)
{
    const QList<pid_t> children = velmora::test::childrenOf(parent, {}, false);
    return std::vector<pid_t>(children.begin(), children.end());
}

// The player program's side of the transport, played by hand: the receiver serves only its own
// children, so a ForkedPeer runs its body in a forked child and hands back the byte it answers.
namespace peer {

inline int connectTo(const std::string &socketPath)
{
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    if (s < 0 || ::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return -1;
    return s;
}

// A frame object of the given size (a fresh one).
inline bool makeObject(const std::string &shmName, long bytes)
{
    ::shm_unlink(shmName.c_str());
    const int fd = ::shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    const bool made = fd >= 0 && ::ftruncate(fd, bytes) == 0;
    if (fd >= 0)
        ::close(fd);
    return made;
}

inline bool objectExists(const std::string &shmName)
{
    const int fd = ::shm_open(shmName.c_str(), O_RDONLY, 0);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

inline bool send(int s, KWFrameMessageType type, int width = 0, int height = 0, int bytesPerPixel = 2)
{
    KWFrameMessage message;
    message.type = uint32_t(type);
    message.width = width;
    message.height = height;
    message.bytesPerPixel = bytesPerPixel;
    return ::write(s, &message, sizeof message) == sizeof message;
}

// The start's answer (1 or 0), -1 when the exchange failed.
inline int askStart(int s, int width, int height, int bytesPerPixel = 2)
{
    KWFrameStartReply reply;
    if (!send(s, KWFrameMessageType::Start, width, height, bytesPerPixel)
        || ::read(s, &reply, sizeof reply) != sizeof reply)
        return -1;
    return reply.accepted;
}

} // namespace peer

class ForkedPeer {
public:
    // With linger, the child stays (its connection open) until it is killed.
    explicit ForkedPeer(const std::function<char()> &body, bool linger = false)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            const char answer = body();
            (void)!::write(fds[1], &answer, 1);
            while (linger)
                ::pause();
            ::_exit(0);
        }
        ::close(fds[1]);
        m_answerFd = fds[0];
    }
    ~ForkedPeer()
    {
        kill();
        if (m_answerFd >= 0)
            ::close(m_answerFd);
    }
    pid_t pid() const { return m_pid; }
    // The byte the body answered; -1 when the child ended without one (hang guard 30 s).
    int answer()
    {
        pollfd ready = {m_answerFd, POLLIN, 0};
        char byte = 0;
        if (m_answerFd < 0 || ::poll(&ready, 1, 30000) != 1 || ::read(m_answerFd, &byte, 1) != 1)
            return -1;
        return byte;
    }
    void kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_answerFd = -1;
};

inline QStringList playerArguments(const QString &clip, const QString &bufferName, const QStringList &more = {})
{
    return QStringList{clip, "-identify", "-slave", "-nosound", "-osdlevel", "0", "-vo",
                       QStringLiteral("corevideo:buffer_name=\"%1\"").arg(bufferName)}
        + more;
}

// A one-title PAL 16:9 disc authored with dvdauthor in the test home's folder `name`: the title is
// what ffmpeg writes with `encoding` (its arguments before the output file), and `chapters`, when
// given, is the chapter list of the title's vob (dvdauthor's "0,0:05,..."). Made once per test
// home.
inline QString authoredPALDVD(const QString &name, const QStringList &encoding, const QString &chapters = QString())
{
    const QString folder = homeDir() + QLatin1Char('/') + name;
    const QString disc = folder + QStringLiteral("/disc");
    if (QFile::exists(disc + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")))
        return disc;
    QDir().mkpath(folder);
    const QString title = folder + QStringLiteral("/title.mpg");
    KWProcessRunner runner;
    const KWProcessResult encoded = runner.run(QStringLiteral("ffmpeg"), encoding + QStringList{title}, {});
    EXPECT_TRUE(encoded.succeeded()) << encoded.description().toStdString();
    const QString vob = chapters.isEmpty() ? QStringLiteral("<vob file=\"%1\"/>").arg(title)
                                           : QStringLiteral("<vob file=\"%1\" chapters=\"%2\"/>").arg(title, chapters);
    const QString xml = writeFile(folder + QStringLiteral("/disc.xml"),
                                  QStringLiteral("<dvdauthor><vmgm/><titleset><titles>"
                                                 "<video format=\"pal\" aspect=\"16:9\" widescreen=\"nopanscan\"/>"
                                                 "<pgc>%1</pgc></titles></titleset></dvdauthor>")
                                      .arg(vob)
                                      .toUtf8());
    KWProcessRunner::Options options;
    options.environment = {QStringLiteral("VIDEO_FORMAT=PAL")};
    const KWProcessResult authored = runner.run(QStringLiteral("dvdauthor"), {"-o", disc, "-x", xml}, options);
    EXPECT_TRUE(authored.succeeded()) << authored.description().toStdString();
    return disc;
}

} // namespace velmora::test
