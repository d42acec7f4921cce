#include "platform/KWFrameReceiver.h"

#include "platform/KWFrameTransport.h"
#include "platform/KWPlatformLog.h"

#include <QtCore/QFile>
#include <QtCore/QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A peer that has begun a message must send the rest within this time, or it is dropped.
constexpr int kQuietPeerMs = 1000;

void sendAll(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        size -= size_t(n);
    }
}

int64_t peerPidOf(int fd)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    if (credentials.uid != ::getuid())
        return -1;
    return credentials.pid;
}

} // namespace

bool KWFrameReceiver::peerIsOurChild(int64_t peerPid)
{
    if (peerPid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(peerPid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses, so start after the
    // last ')'.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    return fields.size() > 1 && fields.at(1).toLongLong() == ::getpid();
}

KWFrameReceiver::KWFrameReceiver(const QString &name, Callbacks callbacks)
    : m_name(name), m_callbacks(std::move(callbacks)), m_pixelFormat(kKWPixelFormatYUVS)
{
    const std::string raw = name.toStdString();
    m_shmName = KWFrameSharedMemoryName(::getuid(), ::getpid(), raw);
    m_socketPath = KWFrameSocketPath(::getuid(), ::getpid(), raw);
    const char *why = listen();
    if (why) {
        // Without the socket the previews stay black: say why once per run, not per playback.
        static std::atomic<bool> logged{false};
        if (!logged.exchange(true))
            KWPlatformLog(QStringLiteral("The preview cannot receive frames at %1: %2")
                              .arg(QString::fromStdString(m_socketPath), QString::fromUtf8(why)));
        return;
    }
    m_thread = QThread::create([this] { serve(); });
    m_thread->setObjectName(QStringLiteral("frame receiver"));
    m_thread->start();
}

const char *KWFrameReceiver::listen()
{
    if (::pipe2(m_wakeFds, O_CLOEXEC) != 0)
        return "no pipe";
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (!KWFrameEnsureSocketFolder(::getuid()))
        return "the socket folder is not a folder of this user with mode 0700";
    if (m_socketPath.size() >= sizeof address.sun_path)
        return "the socket path is longer than 107 bytes";
    std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
    ::unlink(m_socketPath.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return "no socket";
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return "the socket cannot listen";
    }
    m_listenFd = fd;
    return nullptr;
}

KWFrameReceiver::~KWFrameReceiver()
{
    if (m_thread) {
        const char wake = 1;
        (void)!::write(m_wakeFds[1], &wake, 1);
        m_thread->wait();
        delete m_thread;
    }
    closeConnection();
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(m_socketPath.c_str());
    }
    // A player killed before we mapped its frame leaves the object behind.
    ::shm_unlink(m_shmName.c_str());
    for (int fd : m_wakeFds) {
        if (fd >= 0)
            ::close(fd);
    }
}

void KWFrameReceiver::serve()
{
    for (;;) {
        pollfd fds[3] = {{m_wakeFds[0], POLLIN, 0}, {m_listenFd, POLLIN, 0}, {m_connectionFd, POLLIN, 0}};
        const nfds_t count = m_connectionFd >= 0 ? 3 : 2;
        // Part of a message is waiting for its rest: not for ever.
        const int ready = ::poll(fds, count, m_received > 0 ? kQuietPeerMs : -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || fds[0].revents)
            return;
        if (ready == 0) {
            dropPeer();
            continue;
        }
        if (fds[1].revents & POLLIN) {
            const int accepted = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (accepted >= 0) {
                // A new player: whatever the old connection still says is stale.
                closeConnection();
                m_connectionFd = accepted;
                m_peerPid.store(peerPidOf(accepted));
            }
            continue;
        }
        if (count == 3 && fds[2].revents)
            readConnection();
    }
}

void KWFrameReceiver::readConnection()
{
    // Never blocks: a message that arrives in pieces is put together over several polls.
    char *buffer = reinterpret_cast<char *>(&m_message);
    const ssize_t n = ::recv(m_connectionFd, buffer + m_received, sizeof m_message - m_received, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    if (n <= 0) {
        dropPeer();
        return;
    }
    m_received += size_t(n);
    if (m_received < sizeof m_message)
        return;
    m_received = 0;
    switch (KWFrameMessageType(m_message.type)) {
    case KWFrameMessageType::Start:
        handleStart(m_connectionFd, m_message.width, m_message.height, m_message.bytesPerPixel, m_message.aspect);
        break;
    case KWFrameMessageType::Render:
        handleRender(m_connectionFd);
        break;
    case KWFrameMessageType::Stop:
        handleStop();
        break;
    case KWFrameMessageType::ToggleFullscreen:
        toggleFullscreen();
        break;
    case KWFrameMessageType::Ontop:
        ontop();
        break;
    default:
        closeConnection();
        break;
    }
}

void KWFrameReceiver::dropPeer()
{
    // The player went away without a stop, or stopped talking in the middle of a message.
    handleStop();
    closeConnection();
    // A player killed between creating its frame object and our mapping of it leaves the
    // object behind; a new player that already connected would be seen first (accept comes
    // before reading), so the name is not one a newer player made.
    pollfd pending = {m_listenFd, POLLIN, 0};
    if (::poll(&pending, 1, 0) == 0)
        ::shm_unlink(m_shmName.c_str());
}

void KWFrameReceiver::closeConnection()
{
    unmap();
    if (m_connectionFd >= 0)
        ::close(m_connectionFd);
    m_connectionFd = -1;
    m_received = 0;
    m_peerPid.store(-1);
}

void KWFrameReceiver::unmap()
{
    if (m_mapping)
        ::munmap(const_cast<uint8_t *>(m_mapping), m_mappedSize);
    m_mapping = nullptr;
    m_mappedSize = 0;
    m_copy.reset();
}

void KWFrameReceiver::handleStart(int fd, int width, int height, int bytes, int aspect)
{
    unmap();
    KWFrameStartReply reply;
    reply.accepted = 0;
    reply.pixelFormat = m_pixelFormat.load();
    const size_t size = KWFrameSizeAcceptable(width, height, bytes) ? KWFramePackedBytes(width, height) : 0;
    if (size > 0 && peerIsOurChild(peerPidOf(fd))) {
        const int shm = ::shm_open(m_shmName.c_str(), O_RDONLY | O_CLOEXEC, 0);
        struct stat info {};
        if (shm >= 0 && ::fstat(shm, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid()
            && info.st_size >= 0 && size_t(info.st_size) >= size) {
            void *memory = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, shm, 0);
            if (memory != MAP_FAILED) {
                m_mapping = static_cast<const uint8_t *>(memory);
                m_mappedSize = size;
                m_copy.reset(new uint8_t[size]);
                m_width = width;
                m_height = height;
                m_activeFormat = reply.pixelFormat;
                reply.accepted = 1;
                ::shm_unlink(m_shmName.c_str());
            }
        }
        if (shm >= 0)
            ::close(shm);
    }
    // A refused start leaves no object behind, whoever made it.
    if (!reply.accepted)
        ::shm_unlink(m_shmName.c_str());
    sendAll(fd, &reply, sizeof reply);
    if (reply.accepted && m_callbacks.started)
        m_callbacks.started(width, height, aspect);
}

void KWFrameReceiver::handleRender(int fd)
{
    const char ack = 1;
    if (!m_mapping) {
        sendAll(fd, &ack, 1);
        return;
    }
    std::memcpy(m_copy.get(), m_mapping, m_mappedSize);
    // The copy is ours: the player may write the next frame while we show this one.
    sendAll(fd, &ack, 1);
    if (m_callbacks.frame)
        m_callbacks.frame(m_copy.get(), m_width, m_height, m_activeFormat);
}

void KWFrameReceiver::handleStop()
{
    if (!m_mapping)
        return;
    unmap();
    if (m_callbacks.stopped)
        m_callbacks.stopped();
}

QImage KWPacked422ToImage(const uint8_t *packed, int width, int height, uint32_t pixelFormat)
{
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    const bool cbFirst = pixelFormat == kKWPixelFormat2VUY;
    const int yOffset = cbFirst ? 1 : 0;
    const int cbOffset = cbFirst ? 0 : 1;
    auto clamp = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
    // BT.601 video range, 16-bit fixed point; the chroma terms are shared by the pair's two pixels.
    auto pixel = [&](int luma, int red, int green, int blue) {
        const int c = 76309 * (luma - 16);
        return qRgb(clamp((c + red) >> 16), clamp((c + green) >> 16), clamp((c + blue) >> 16));
    };
    for (int row = 0; row < height; ++row) {
        const uint8_t *pair = packed + size_t(row) * width * 2;
        QRgb *out = reinterpret_cast<QRgb *>(image.scanLine(row));
        int cr = 0;
        int x = 0;
        for (; x + 1 < width; x += 2, pair += 4) {
            const int cb = pair[cbOffset] - 128;
            cr = pair[cbOffset + 2] - 128;
            const int red = 104597 * cr + 32768;
            const int green = -25675 * cb - 53279 * cr + 32768;
            const int blue = 132201 * cb + 32768;
            out[x] = pixel(pair[yOffset], red, green, blue);
            out[x + 1] = pixel(pair[yOffset + 2], red, green, blue);
        }
        if (x < width) {
            // An odd width's last pixel has no pair of its own: it keeps the previous pair's Cr.
            const int cb = pair[cbOffset] - 128;
            out[x] = pixel(pair[yOffset], 104597 * cr + 32768, -25675 * cb - 53279 * cr + 32768,
                           132201 * cb + 32768);
        }
    }
    return image;
}
