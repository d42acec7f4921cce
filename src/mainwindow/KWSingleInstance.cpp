/*
 * Decides at start whether this process takes the running role or passes its paths to an instance
 * that has it, and serves the receiving side of that exchange. claimOrHandOver() works with plain
 * sockets and a lock file; listen() depends on the lock it left held and goes on with QLocalServer
 * and the event loop. Both sides share the greeting, the message encoding and the answer, so a
 * change to one of these must suit both. The lock descriptor ties the steps together: while it is
 * open and locked, no other start can take the lock.
 */
#include "mainwindow/KWSingleInstance.h"

#include "Utilities/KWLog.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtCore/QtEndian>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char kMagic[] = "VLMOPEN1";
// The letters only; the array above also holds a terminating zero, which is not sent.
constexpr int kMagicSize = 8;
constexpr quint32 kMaxPaths = 4096;
constexpr quint32 kMaxPathBytes = 16384;
// A message can keep to both limits above and still be refused by this one: 4096 paths of 16384
// bytes would make 64 MiB.
constexpr qsizetype kMaxMessageBytes = 4 * 1024 * 1024;
constexpr char kAnswer[] = "OK\n";
// What the running instance says first on a connection, from its event loop: a start sends its
// message only after it, so a start that gives up waiting has handed nothing over.
constexpr char kGreeting[] = "VLMO\n";
// How long a start waits for the answer once the instance greeted.
constexpr int kAnswerTimeoutMs = 10000;
constexpr auto kClaimRetryDelay = std::chrono::milliseconds(50);

// The folder exists, is a real folder of this user and nobody else may enter it.
bool makePrivateFolder(const QString &path, QString *message)
{
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is no failure: the checks below decide whether what already stands there may be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        *message = QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat info = {};
    // lstat() does not follow a symbolic link, so a link to a folder fails the S_ISDIR test.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        *message = QStringLiteral("%1 is not a folder of this user").arg(path);
        return false;
    }
    // Any group or other bit counts: 0755 & 077 is 055, so such a folder is changed to 0700, while
    // one already at 0700 is left alone.
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        *message = QStringLiteral("cannot make %1 private").arg(path);
        return false;
    }
    return true;
}

// Leaves -1 in the caller's variable, so a second call on it does nothing.
void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// NobodyAnswers is the one result that lets claimOrHandOver() go on to try the lock; the other
// three end it.
enum class HandOver { NobodyAnswers, Done, Busy, Failed };

using Clock = std::chrono::steady_clock;

// Reads from the socket until a line ends or the deadline passes; the text read (empty when the
// other end hung up or nothing came).
QByteArray readLine(int fd, Clock::time_point deadline)
{
    QByteArray line;
    while (!line.endsWith('\n')) {
        // The time left is worked out anew in each round, so neither an interrupted poll() nor a
        // slow sender stretches the wait. A line cut short is returned without its newline and
        // therefore cannot equal the greeting or the answer.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        pollfd wait = {fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char byte;
        // Reading single bytes leaves anything after the newline in the socket.
        const ssize_t n = ::read(fd, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        line.append(byte);
    }
    return line;
}

// send() may take only part of the bytes, so each round goes on where the last one stopped.
// MSG_NOSIGNAL makes a peer that hung up an ordinary error; without it SIGPIPE could end the
// process.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Connects to the running instance and, once it greets, hands the message over. Busy when no
// greeting came before the deadline (nothing was sent); NobodyAnswers when nobody listens or
// the instance hung up before greeting (it is ending).
HandOver handOver(const QString &socketPath, const QByteArray &message, Clock::time_point greetingDeadline,
                  QString *why)
{
    const QByteArray native = QFile::encodeName(socketPath);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // Equal length is refused too, because the terminating zero needs a byte: the 108 bytes of
    // sun_path on Linux hold a path of at most 107.
    if (size_t(native.size()) >= sizeof address.sun_path) {
        *why = QStringLiteral("the socket path is too long: %1").arg(socketPath);
        return HandOver::Failed;
    }
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *why = QStringLiteral("no socket");
        return HandOver::Failed;
    }
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        // Saved first, since closing the descriptor may change errno.
        const int error = errno;
        closeFd(fd);
        // ENOENT means there is no socket file, ECONNREFUSED that nobody listens on the one there.
        // Neither proves that the role is free; the lock decides that.
        if (error == ENOENT || error == ECONNREFUSED)
            return HandOver::NobodyAnswers;
        *why = QStringLiteral("cannot connect to %1: %2").arg(socketPath, QString::fromLocal8Bit(std::strerror(error)));
        return HandOver::Failed;
    }
    // This comes before the message is sent, so a process of another user that holds the socket
    // does not get the paths.
    if (!KWSingleInstance::peerIsThisUser(fd)) {
        closeFd(fd);
        *why = QStringLiteral("the instance at %1 runs as another user").arg(socketPath);
        return HandOver::Failed;
    }
    const QByteArray greeting = readLine(fd, greetingDeadline);
    if (greeting != kGreeting) {
        closeFd(fd);
        // An empty line has two causes, told apart by the clock: from the deadline on it counts as
        // a busy instance, before it as one that hung up. A partial or different greeting is
        // neither and ends in Failed.
        if (greeting.isEmpty() && Clock::now() >= greetingDeadline)
            return HandOver::Busy;
        if (greeting.isEmpty())
            return HandOver::NobodyAnswers;
        *why = QStringLiteral("the instance socket does not speak this program's language");
        return HandOver::Failed;
    }
    if (!writeAll(fd, message)) {
        closeFd(fd);
        *why = QStringLiteral("the running instance did not take the message");
        return HandOver::Failed;
    }
    // This wait is counted from here, so a long wait for the greeting does not shorten it.
    const QByteArray answer = readLine(fd, Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs));
    closeFd(fd);
    if (answer != kAnswer) {
        *why = QStringLiteral("the running instance did not answer");
        return HandOver::Failed;
    }
    return HandOver::Done;
}

} // namespace

KWSingleInstance::KWSingleInstance(QObject *parent)
    : QObject(parent)
{
}

KWSingleInstance::~KWSingleInstance()
{
    if (m_server) {
        // The server must close before the lock is given up. In the other order a new start could
        // take the lock and listen on the same path, and this close() would then remove its socket
        // file.
        m_server->close();   // removes the socket file
        delete m_server;
    }
    closeFd(m_lockFd);
}

QString KWSingleInstance::socketFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/velmora");
}

QString KWSingleInstance::socketPath()
{
    return socketFolder() + QStringLiteral("/instance");
}

// Alternates between connecting and trying the lock until one of them settles the matter or the
// time is up. Example: an instance is ending, so its socket is gone but its lock is still held.
// The first round gets NobodyAnswers, fails to lock and sleeps 50 ms; a later round finds the lock
// free and returns Primary. With an instance that is launching, a later round finds it listening
// and hands the paths over instead.
KWSingleInstance::Start KWSingleInstance::claimOrHandOver(const QStringList &paths, QString *message, int busyWaitMs)
{
    QString why;
    if (!makePrivateFolder(socketFolder(), &why)) {
        // No private place: this start runs on its own, without hand-overs.
        if (message)
            *message = why;
        return Start::Primary;
    }
    // handOver() would report this as Failed; tested here, it makes the start Primary without the
    // lock. A later listen() then does nothing and answers false.
    if (size_t(QFile::encodeName(socketPath()).size()) >= sizeof(sockaddr_un::sun_path)) {
        if (message)
            *message = QStringLiteral("the socket path is too long: %1").arg(socketPath());
        return Start::Primary;
    }
    QStringList absolute;
    // The running instance has its own current folder, so paths are resolved here, and
    // acceptedPaths() refuses one that is not clean. Started in /media, "a/../b.mp4" goes out as
    // "/media/b.mp4".
    for (const QString &path : paths)
        absolute.append(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QByteArray request = encodeMessage(absolute);

    const QByteArray lockPath = QFile::encodeName(socketFolder() + QStringLiteral("/instance.lock"));
    // A running instance that is busy (or launching, or ending) gets this long to answer.
    const auto deadline = Clock::now() + std::chrono::milliseconds(busyWaitMs);
    for (;;) {
        switch (handOver(socketPath(), request, deadline, &why)) {
        case HandOver::Done:
            return Start::HandedOver;
        // A start that fails runs on its own without the lock, which it may have opened (not
        // taken) in an earlier round: with the file still open, listen() would take the running
        // instance's socket path over.
        case HandOver::Failed:
            closeFd(m_lockFd);
            if (message)
                *message = why;
            return Start::Failed;
        case HandOver::Busy:
            closeFd(m_lockFd);
            if (message)
                *message = QStringLiteral("the running instance did not answer within %1 s").arg(busyWaitMs / 1000.0);
            return Start::Failed;
        case HandOver::NobodyAnswers:
            break;
        }
        // The running instance holds the lock for its whole life (released by the kernel when
        // it ends): a free lock means nobody runs, a held one that an instance is launching or
        // ending.
        if (m_lockFd < 0)
            m_lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_lockFd < 0) {
            if (message)
                *message = QStringLiteral("cannot open the instance lock");
            return Start::Failed;
        }
        // On success m_lockFd stays open: the lock lasts as long as the open file, and listen()
        // takes an open descriptor as the sign that the role is held. LOCK_NB makes a held lock
        // return at once, so that the loop can try to connect again.
        if (::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0)
            return Start::Primary;
        if (Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(kClaimRetryDelay);
    }
    closeFd(m_lockFd);
    if (message)
        *message = QStringLiteral("an instance is running but does not answer");
    return Start::Failed;
}

bool KWSingleInstance::listen()
{
    // Without the lock nothing in the folder is touched, and a repeated call just reports the
    // present state.
    if (m_lockFd < 0 || m_server)
        return isListening();
    // The lock is ours, so a socket file left in the folder belongs to an instance that ended.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    // The option is applied when listening starts, so it must be set before listen().
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        KWLog("Cannot take hand-overs from other starts: %@", m_server->errorString());
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &KWSingleInstance::onNewConnection);
    return true;
}

bool KWSingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

QStringList KWSingleInstance::acceptedPaths(const QStringList &paths, QStringList *refused)
{
    QStringList accepted;
    for (const QString &path : paths) {
        QString reason;
        // An empty reason means accepted. Accepted paths keep their order and their duplicates; a
        // path such as "/a/../b" is refused although it names a place, and so is a folder, for
        // which isFile() is false.
        if (!QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path)
            reason = QStringLiteral("not an absolute clean path");
        else if (!QFileInfo(path).isFile())
            reason = QStringLiteral("no such file");
        if (reason.isEmpty())
            accepted.append(path);
        else if (refused)
            refused->append(path + QStringLiteral(": ") + reason);
    }
    return accepted;
}

// The kernel supplies these credentials for the connection, so the peer cannot claim a uid of its
// choice. A failed query or a record of unexpected size counts as another user.
bool KWSingleInstance::peerIsThisUser(int socketDescriptor)
{
    ucred credentials = {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0
        || size != sizeof credentials)
        return false;
    return credentials.uid == ::getuid();
}

// Example: the single path "/a.mp4" gives 8 bytes of magic, 4 for the count 1, 4 for the length 6
// and the 6 path bytes, 22 in all. An empty list gives 12 bytes, which the receiver takes as the
// request to raise its window.
QByteArray KWSingleInstance::encodeMessage(const QStringList &paths)
{
    QByteArray bytes(kMagic, kMagicSize);
    auto appendNumber = [&bytes](quint32 value) {
        const quint32 big = qToBigEndian(value);
        bytes.append(reinterpret_cast<const char *>(&big), sizeof big);
    };
    appendNumber(quint32(paths.size()));
    for (const QString &path : paths) {
        const QByteArray utf8 = path.toUtf8();
        appendNumber(quint32(utf8.size()));
        bytes.append(utf8);
    }
    return bytes;
}

// Starts from the first byte at each call, so the caller must pass everything collected so far.
// *paths is written only on success, which keeps a partly decoded list from reaching the caller.
bool KWSingleInstance::decodeMessage(const QByteArray &bytes, QStringList *paths, bool *malformed)
{
    *malformed = false;
    if (bytes.size() > kMaxMessageBytes) {
        *malformed = true;
        return false;
    }
    // Only the bytes present are compared: "VLMOP" passes and waits for more, while a wrong first
    // letter is refused without waiting for the rest.
    const qsizetype magicLength = qMin<qsizetype>(bytes.size(), kMagicSize);
    if (std::memcmp(bytes.constData(), kMagic, size_t(magicLength)) != 0) {
        *malformed = true;
        return false;
    }
    qsizetype offset = kMagicSize;
    auto readNumber = [&bytes, &offset](quint32 *value) {
        // offset starts at 8 even when fewer bytes are there. The difference is signed, so with 5
        // bytes it is -3 and reads as incomplete.
        if (bytes.size() - offset < 4)
            return false;
        *value = qFromBigEndian<quint32>(bytes.constData() + offset);
        offset += 4;
        return true;
    };
    quint32 count = 0;
    if (!readNumber(&count))
        return false;
    if (count > kMaxPaths) {
        *malformed = true;
        return false;
    }
    QStringList decoded;
    for (quint32 i = 0; i < count; ++i) {
        quint32 length = 0;
        if (!readNumber(&length))
            return false;
        // Tested before looking for the path bytes; otherwise an impossible length would pass for
        // a message still on its way.
        if (length > kMaxPathBytes) {
            *malformed = true;
            return false;
        }
        if (bytes.size() - offset < qsizetype(length))
            return false;
        decoded.append(QString::fromUtf8(bytes.constData() + offset, length));
        offset += length;
    }
    // A connection carries exactly one message, so bytes left over after the last path make it
    // malformed.
    if (offset != bytes.size()) {
        *malformed = true;
        return false;
    }
    *paths = decoded;
    return true;
}

void KWSingleInstance::onNewConnection()
{
    // One newConnection signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(int(socket->socketDescriptor()))) {
            KWLog("Refused a connection to the instance socket from another user.");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The entry also marks the connection as still owing its message; onReadyRead() ignores a
        // socket without one.
        m_buffers.insert(socket, QByteArray());
        socket->write(kGreeting);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        // A start that never finishes its message is dropped.
        QTimer::singleShot(kAnswerTimeoutMs, socket, [socket] { socket->abort(); });
        // Bytes may have arrived before readyRead was connected, so they are fetched once by hand.
        // With nothing there the buffer stays empty and the signal brings the rest.
        onReadyRead(socket);
    }
}

void KWSingleInstance::onReadyRead(QLocalSocket *socket)
{
    auto found = m_buffers.find(socket);
    if (found == m_buffers.end())
        return;
    found->append(socket->readAll());
    QStringList paths;
    bool malformed = false;
    if (!decodeMessage(*found, &paths, &malformed)) {
        if (malformed) {
            KWLog("Refused a malformed message on the instance socket.");
            // Erased before abort(), which can emit disconnected at once: that handler removes the
            // same entry and would leave the iterator invalid.
            m_buffers.erase(found);
            socket->abort();
        }
        return;
    }
    // With the entry gone, later bytes or signals on this socket cannot cause the message to be
    // acted on again.
    m_buffers.erase(found);
    socket->write(kAnswer);
    // disconnectFromServer() lets the pending answer go out, where abort() would discard it. The
    // answer is given before the paths are checked, so it confirms receipt, not acceptance.
    socket->disconnectFromServer();

    if (paths.isEmpty()) {
        Q_EMIT raiseRequested();
        return;
    }
    QStringList refused;
    const QStringList accepted = acceptedPaths(paths, &refused);
    for (const QString &line : refused)
        KWLog("Refused a handed-over path: %@", line);
    if (!accepted.isEmpty())
        Q_EMIT filesHandedOver(accepted);
}
