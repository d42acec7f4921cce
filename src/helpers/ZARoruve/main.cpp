// ZARoruve ARGUMENTS...
//
// The preview player program: runs mplayer with the given arguments, rewritten for this system
// (KWRewritePlayerArguments; a transport stream goes to libavformat's reader,
// KWReadTransportStreamsByTimeStamps), and hands every decoded frame to the application through
// the frame transport (platform/KWFrameTransport.h). Standard input, output and error are
// mplayer's.
//
// - mplayer writes yuv4mpeg to fd 3, a pipe this program owns. A header whose size differs from
//   the current one (a new stream) is a stop and a start; an identical header (a loop) is not.
// - The program and mplayer end with their parent (PR_SET_PDEATHSIG, SIGTERM): a paused mplayer
//   whose pipes are closed would otherwise run forever.
// - mplayer runs in a process group of its own, with every process it starts (its network-cache
//   child): SIGTERM, SIGINT and SIGHUP are passed on to that group, and whatever of it still runs
//   kKWPlayerStopGraceSeconds (5 s) later is killed. mplayer killed alone would leave its cache
//   child running, holding the stream's connection, with no parent but init.
// - The program ends when mplayer has ended, and ends what mplayer left of its group first.
// - VELMORA_PLAYER_AUDIO_OUT, when set, replaces the audio output that "-ao coreaudio" becomes.
//
// Exit status: mplayer's, 128 + signal when a signal ended it, 125 when it could not be started.

#include "platform/KWFrameTransport.h"
#include "platform/KWPlayerSourceReader.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_child = 0;

// Signals go to mplayer's group (its process id, as it leads the group) while mplayer is not
// reaped: till then the group's number cannot be another program's.
void forwardSignal(int signal)
{
    if (g_child > 0) {
        ::kill(-g_child, signal);
        ::alarm(kKWPlayerStopGraceSeconds);
    }
}

void killChild(int)
{
    if (g_child > 0)
        ::kill(-g_child, SIGKILL);
}

bool writeAll(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool readAll(int fd, void *data, size_t size)
{
    char *p = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Buffered reading of the frame pipe.
class PipeReader {
public:
    explicit PipeReader(int fd) : m_fd(fd) {}

    bool line(std::string &out)
    {
        out.clear();
        for (;;) {
            for (; m_pos < m_end; ++m_pos) {
                const char c = m_buffer[m_pos];
                if (c == '\n') {
                    ++m_pos;
                    return true;
                }
                if (out.size() < 4096)
                    out.push_back(c);
            }
            if (!fill())
                return false;
        }
    }

    bool bytes(uint8_t *out, size_t size)
    {
        while (size > 0) {
            if (m_pos == m_end && !fill())
                return false;
            const size_t take = std::min(size, m_end - m_pos);
            std::memcpy(out, m_buffer.data() + m_pos, take);
            m_pos += take;
            out += take;
            size -= take;
        }
        return true;
    }

private:
    bool fill()
    {
        for (;;) {
            const ssize_t n = ::read(m_fd, m_buffer.data(), m_buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            m_pos = 0;
            m_end = size_t(n);
            return true;
        }
    }

    int m_fd;
    std::vector<char> m_buffer = std::vector<char>(1 << 16);
    size_t m_pos = 0;
    size_t m_end = 0;
};

// The application's side as this program sees it: the connection and the frame buffer.
class FrameSink {
public:
    FrameSink(std::string shmName, std::string socketPath)
        : m_shmName(std::move(shmName)), m_socketPath(std::move(socketPath)) {}
    ~FrameSink() { close(); }

    // A new stream of frames of this size.
    void start(int width, int height, int aspect)
    {
        if (m_started)
            stop();
        if (!KWFrameSizeAcceptable(width, height, 2))
            return;
        if (m_socket < 0 && !connect())
            return;
        unmap();
        m_size = KWFramePackedBytes(width, height);
        ::shm_unlink(m_shmName.c_str());
        const int fd = ::shm_open(m_shmName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        void *memory = MAP_FAILED;
        if (::ftruncate(fd, off_t(m_size)) == 0)
            memory = ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (memory == MAP_FAILED) {
            ::shm_unlink(m_shmName.c_str());
            return;
        }
        m_memory = static_cast<uint8_t *>(memory);
        KWFrameMessage message;
        message.type = uint32_t(KWFrameMessageType::Start);
        message.width = width;
        message.height = height;
        message.bytesPerPixel = 2;
        message.aspect = aspect;
        KWFrameStartReply reply;
        if (!writeAll(m_socket, &message, sizeof message) || !readAll(m_socket, &reply, sizeof reply)) {
            disconnect();
            return;
        }
        // The application unlinks the name once it has mapped the object; a refused start
        // leaves it to us.
        if (reply.accepted != 1) {
            ::shm_unlink(m_shmName.c_str());
            return;
        }
        m_started = true;
        m_width = width;
        m_height = height;
        m_format = reply.pixelFormat == kKWPixelFormat2VUY ? kKWPixelFormat2VUY : kKWPixelFormatYUVS;
    }

    void frame(const std::vector<uint8_t> &i420)
    {
        if (!m_started)
            return;
        const size_t lumaSize = size_t(m_width) * m_height;
        const size_t chromaSize = size_t((m_width + 1) / 2) * ((m_height + 1) / 2);
        KWConvertI420ToPacked422(i420.data(), i420.data() + lumaSize, i420.data() + lumaSize + chromaSize,
                                 m_width, m_height, m_format, m_memory);
        KWFrameMessage message;
        message.type = uint32_t(KWFrameMessageType::Render);
        char ack = 0;
        if (!writeAll(m_socket, &message, sizeof message) || !readAll(m_socket, &ack, 1))
            disconnect();
    }

    void stop()
    {
        if (m_started && m_socket >= 0) {
            KWFrameMessage message;
            message.type = uint32_t(KWFrameMessageType::Stop);
            if (!writeAll(m_socket, &message, sizeof message))
                disconnect();
        }
        m_started = false;
        unmap();
    }

    void close()
    {
        stop();
        disconnect();
        ::shm_unlink(m_shmName.c_str());
    }

private:
    bool connect()
    {
        m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (m_socket < 0 || m_socketPath.size() >= sizeof address.sun_path) {
            disconnect();
            return false;
        }
        std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
        if (::connect(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            disconnect();
            return false;
        }
        return true;
    }

    void disconnect()
    {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
        m_started = false;
    }

    void unmap()
    {
        if (m_memory)
            ::munmap(m_memory, m_size);
        m_memory = nullptr;
    }

    std::string m_shmName;
    std::string m_socketPath;
    int m_socket = -1;
    uint8_t *m_memory = nullptr;
    size_t m_size = 0;
    bool m_started = false;
    int m_width = 0;
    int m_height = 0;
    uint32_t m_format = kKWPixelFormatYUVS;
};

int exitStatusOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Die with the application. The parent may already have gone between our start and here:
    // then nobody would ever end us.
    // SIGTERM, passed on to mplayer: mplayer's network-cache child ends only on SIGTERM.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        return 1;

    std::vector<std::string> given(argv + 1, argv + argc);
    const char *audio = std::getenv("VELMORA_PLAYER_AUDIO_OUT");
    KWPlayerArguments rewritten = KWRewritePlayerArguments(given, audio && *audio ? audio : "pulse,alsa,");
    KWReadTransportStreamsByTimeStamps(rewritten.arguments);

    int frames[2] = {-1, -1};
    if (::pipe2(frames, O_CLOEXEC) != 0) {
        std::perror("[ZARoruve]: pipe");
        return 125;
    }
    ::fcntl(frames[1], F_SETPIPE_SZ, 1 << 20);   // fewer wake-ups per frame; the default is 64 KiB

    struct sigaction forward {};
    forward.sa_handler = forwardSignal;
    sigemptyset(&forward.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &forward, nullptr);
    struct sigaction graceOver {};
    graceOver.sa_handler = killChild;
    sigemptyset(&graceOver.sa_mask);
    ::sigaction(SIGALRM, &graceOver, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const pid_t self = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("[ZARoruve]: fork");
        return 125;
    }
    if (child == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != self)
            ::_exit(125);
        // The frame pipe must be fd 3 when mplayer starts: with fd 3 free, mplayer opens its
        // input there and "-vo yuv4mpeg:file=/dev/fd/3" would overwrite the source.
        if (frames[1] == 3) {
            ::fcntl(3, F_SETFD, 0);
        } else if (::dup2(frames[1], 3) != 3) {
            ::_exit(125);
        }
        if (!KWFrameFdIsPipe(3)) {
            static const char message[] = "[ZARoruve]: the frame pipe is not on fd 3\n";
            (void)!::write(STDERR_FILENO, message, sizeof message - 1);
            ::_exit(125);
        }
        for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGALRM})
            std::signal(signal, SIG_DFL);
        std::vector<char *> childArgv;
        childArgv.push_back(const_cast<char *>("mplayer"));
        for (const std::string &argument : rewritten.arguments)
            childArgv.push_back(const_cast<char *>(argument.c_str()));
        childArgv.push_back(nullptr);
        ::execvp("mplayer", childArgv.data());
        ::_exit(125);
    }
    // Both sides set the group, so that it exists before a signal is passed on to it.
    ::setpgid(child, child);
    g_child = child;
    ::close(frames[1]);

    const uid_t uid = ::getuid();
    FrameSink sink(KWFrameSharedMemoryName(uid, parent, rewritten.bufferName),
                   KWFrameSocketPath(uid, parent, rewritten.bufferName));
    PipeReader reader(frames[0]);
    std::string header;
    std::string line;
    int width = 0, height = 0;
    std::vector<uint8_t> frame;
    while (reader.line(line)) {
        if (line.rfind("YUV4MPEG2", 0) == 0) {
            const int w = KWY4MHeaderNumber(line, 'W');
            const int h = KWY4MHeaderNumber(line, 'H');
            // mplayer writes the same header again at every loop: only a new size is a new stream.
            if (w != width || h != height || header.empty()) {
                width = w;
                height = h;
                if (width <= 0 || height <= 0 || width > kKWFrameMaxSide || height > kKWFrameMaxSide)
                    break;
                frame.resize(size_t(width) * height + 2 * size_t((width + 1) / 2) * ((height + 1) / 2));
                if (rewritten.framesToPipe)
                    sink.start(width, height, KWY4MHeaderAspect(line, width, height));
            }
            header = line;
        } else if (line.rfind("FRAME", 0) == 0 && !frame.empty()) {
            if (!reader.bytes(frame.data(), frame.size()))
                break;
            sink.frame(frame);
        } else {
            break;   // not a yuv4mpeg stream: stop reading, mplayer still runs
        }
    }
    sink.close();
    // Drain the rest, so mplayer never blocks on a full pipe.
    char drain[65536];
    while (true) {
        const ssize_t n = ::read(frames[0], drain, sizeof drain);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        break;
    }
    ::close(frames[0]);
    // mplayer's end, without reaping it yet: while it is not reaped its group's number cannot
    // be taken by another process, so what is left of the group (a cache child of a killed
    // mplayer) is ended here, and nothing else.
    siginfo_t info {};
    while (::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    ::kill(-child, SIGKILL);
    // Nothing is passed on once mplayer is reaped: its number may then be another's.
    g_child = 0;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return exitStatusOf(status);
}
