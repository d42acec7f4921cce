// One running instance per user: a second start hands its files over through the instance
// socket, or asks for the window without files; the running instance takes only its own user's
// connections and only absolute paths of existing files.

#include "mainwindow/KWSingleInstance.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora::test;

namespace {

using Start = KWSingleInstance::Start;

mode_t modeOf(const QString &path)
{
    struct stat info = {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode;
}

int boundSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Runs a second start on its own thread (its wait for the answer blocks) while the running
// instance answers on this one.
Start secondStart(const QStringList &paths)
{
    std::atomic<bool> done = false;
    Start result = Start::Failed;
    std::thread start([&] {
        KWSingleInstance second;
        result = second.claimOrHandOver(paths);
        done = true;
    });
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 30000);
    start.join();
    EXPECT_TRUE(finished);
    return result;
}

TEST(KWSingleInstance, AcceptsOnlyAbsolutePathsOfExistingFiles)
{
    const QString folder = makeTempDir();
    const QString video = writeFile(folder + QStringLiteral("/clip.mp4"), "x");
    const struct {
        QString path;
        bool accepted;
    } table[] = {
        {video, true},
        {QStringLiteral("clip.mp4"), false},                            // relative
        {QStringLiteral("./clip.mp4"), false},
        {folder + QStringLiteral("/../") + QFileInfo(folder).fileName() + QStringLiteral("/clip.mp4"), false},   // not clean
        {folder + QStringLiteral("/missing.mp4"), false},               // no such file
        {folder, false},                                                // a folder
        {QString(), false},
    };
    for (const auto &row : table) {
        QStringList refused;
        const QStringList accepted = KWSingleInstance::acceptedPaths({row.path}, &refused);
        EXPECT_EQ(accepted.size(), row.accepted ? 1 : 0) << row.path.toStdString();
        EXPECT_EQ(refused.size(), row.accepted ? 0 : 1) << row.path.toStdString();
    }
}

TEST(KWSingleInstance, MessagesDecodeOnlyWhenWholeAndWellFormed)
{
    const QStringList paths = {QStringLiteral("/a/b.mp4"), QStringLiteral("/c/Über d.mkv"), QString()};
    const QByteArray message = KWSingleInstance::encodeMessage(paths);
    QStringList decoded;
    bool malformed = true;
    ASSERT_TRUE(KWSingleInstance::decodeMessage(message, &decoded, &malformed));
    EXPECT_EQ(decoded, paths);
    // Every cut is incomplete, never malformed.
    for (qsizetype cut = 0; cut < message.size(); ++cut) {
        EXPECT_FALSE(KWSingleInstance::decodeMessage(message.left(cut), &decoded, &malformed)) << cut;
        EXPECT_FALSE(malformed) << cut;
    }
    const QByteArray bad[] = {
        QByteArray("HELLO WORLD"),
        message + "x",                                            // trailing bytes
        QByteArray("VLMOPEN1\xff\xff\xff\xff", 12),               // absurd count
        QByteArray("VLMOPEN1\0\0\0\1\x7f\0\0\0", 16),             // absurd length
        QByteArray("VLMOPEN1\0\0\x10\0", 12) + QByteArray(5 * 1024 * 1024, 'x'),   // too much in all
    };
    for (const QByteArray &bytes : bad) {
        EXPECT_FALSE(KWSingleInstance::decodeMessage(bytes, &decoded, &malformed));
        EXPECT_TRUE(malformed) << bytes.toHex().toStdString();
    }
}

TEST(KWSingleInstance, SecondStartHandsItsFilesToTheRunningInstance)
{
    KWSingleInstance running;
    ASSERT_EQ(running.claimOrHandOver({}), Start::Primary);
    ASSERT_TRUE(running.listen());
    // A private folder in the runtime folder, an owner-only socket.
    EXPECT_TRUE(KWSingleInstance::socketPath().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/')));
    EXPECT_EQ(modeOf(KWSingleInstance::socketFolder()) & 07777, mode_t(0700));
    EXPECT_TRUE(S_ISSOCK(modeOf(KWSingleInstance::socketPath())));
    EXPECT_EQ(modeOf(KWSingleInstance::socketPath()) & 077, mode_t(0));

    QSignalSpy files(&running, &KWSingleInstance::filesHandedOver);
    QSignalSpy raises(&running, &KWSingleInstance::raiseRequested);
    const QString folder = makeTempDir();
    const QString first = writeFile(folder + QStringLiteral("/first clip.mp4"), "x");
    const QString second = writeFile(folder + QStringLiteral("/second.mkv"), "x");
    // A relative path is made absolute by the start that has it (against its own folder).
    const QString relative = QDir::current().relativeFilePath(second);

    EXPECT_EQ(secondStart({first, folder + QStringLiteral("/gone.mp4"), relative}), Start::HandedOver);
    QTRY_COMPARE_WITH_TIMEOUT(files.size(), 1, 30000);
    EXPECT_EQ(files.first().first().toStringList(), (QStringList{first, second}));
    EXPECT_EQ(raises.size(), 0);

    // A start without files asks for the window.
    EXPECT_EQ(secondStart({}), Start::HandedOver);
    QTRY_COMPARE_WITH_TIMEOUT(raises.size(), 1, 30000);
    EXPECT_EQ(files.size(), 1);

    // A start whose files are all refused adds nothing.
    EXPECT_EQ(secondStart({folder + QStringLiteral("/gone.mp4")}), Start::HandedOver);
    QTest::qWait(20);
    EXPECT_EQ(files.size(), 1);
    EXPECT_EQ(raises.size(), 1);
}

// A running instance whose event loop is held up (by a long step, or while it ends) is waited
// for; a start that gives up before it answers has handed nothing over and runs on its own.
TEST(KWSingleInstance, ABusyInstanceIsWaitedForAndGetsNothingFromAStartThatGaveUp)
{
    KWSingleInstance running;
    ASSERT_EQ(running.claimOrHandOver({}), Start::Primary);
    ASSERT_TRUE(running.listen());
    QSignalSpy files(&running, &KWSingleInstance::filesHandedOver);
    const QString clip = writeFile(makeTempDir() + QStringLiteral("/clip.mp4"), "x");

    // Called on the instance's own thread, whose loop therefore does not run: no answer.
    KWSingleInstance gaveUp;
    QString why;
    EXPECT_EQ(gaveUp.claimOrHandOver({clip}, &why, 1000), Start::Failed);
    EXPECT_TRUE(why.contains(QLatin1String("did not answer"))) << why.toStdString();
    EXPECT_FALSE(gaveUp.listen());
    // The loop runs again and finds a connection without a message.
    QTest::qWait(100);
    EXPECT_EQ(files.size(), 0);

    // A start made while the loop is held up hands its file over once the loop runs.
    std::atomic<bool> done = false;
    Start result = Start::Failed;
    std::thread start([&] {
        KWSingleInstance second;
        result = second.claimOrHandOver({clip});
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(done.load());
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 30000);
    start.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(result, Start::HandedOver);
    QTRY_COMPARE_WITH_TIMEOUT(files.size(), 1, 30000);
    EXPECT_EQ(files.first().first().toStringList(), QStringList{clip});
}

// A start that found no socket at first (the running instance was still launching) and then no
// answer gives up without the lock, so running on its own it cannot take the instance's socket.
TEST(KWSingleInstance, AStartThatGaveUpAfterALaunchingInstanceLeavesItsSocketAlone)
{
    KWSingleInstance running;
    ASSERT_EQ(running.claimOrHandOver({}), Start::Primary);
    QSignalSpy files(&running, &KWSingleInstance::filesHandedOver);
    const QString clip = writeFile(makeTempDir() + QStringLiteral("/clip.mp4"), "x");

    // The late start waits on its own thread while this one launches: first no socket (it opens
    // the lock file and finds the lock held), then a socket whose loop does not run (no answer).
    KWSingleInstance late;
    Start lateResult = Start::Primary;
    QString why;
    std::thread start([&] { lateResult = late.claimOrHandOver({clip}, &why, 2000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(running.listen());
    start.join();
    EXPECT_EQ(lateResult, Start::Failed) << why.toStdString();
    EXPECT_FALSE(late.listen());

    // The running instance still takes the next start's files.
    EXPECT_EQ(secondStart({clip}), Start::HandedOver);
    QTRY_COMPARE_WITH_TIMEOUT(files.size(), 1, 30000);
}

TEST(KWSingleInstance, MalformedMessagesAreDropped)
{
    KWSingleInstance running;
    ASSERT_EQ(running.claimOrHandOver({}), Start::Primary);
    ASSERT_TRUE(running.listen());
    QSignalSpy files(&running, &KWSingleInstance::filesHandedOver);
    QSignalSpy raises(&running, &KWSingleInstance::raiseRequested);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(KWSingleInstance::socketPath());
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    const char garbage[] = "GET / HTTP/1.0\r\n\r\n";
    ASSERT_EQ(::write(fd, garbage, sizeof garbage - 1), ssize_t(sizeof garbage - 1));
    // The instance hangs up without an answer.
    char answer[8];
    QTRY_VERIFY_WITH_TIMEOUT(::recv(fd, answer, sizeof answer, MSG_DONTWAIT) == 0, 30000);
    ::close(fd);
    EXPECT_EQ(files.size(), 0);
    EXPECT_EQ(raises.size(), 0);
}

TEST(KWSingleInstance, AStaleSocketOfAnEndedInstanceIsReplaced)
{
    {
        KWSingleInstance claim;   // makes the private folder
        ASSERT_EQ(claim.claimOrHandOver({}), Start::Primary);
    }
    // What a crashed instance leaves: a socket file nobody listens on.
    const int stale = boundSocket(KWSingleInstance::socketPath());
    ASSERT_GE(stale, 0);
    ::close(stale);
    ASSERT_TRUE(S_ISSOCK(modeOf(KWSingleInstance::socketPath())));

    KWSingleInstance running;
    ASSERT_EQ(running.claimOrHandOver({}), Start::Primary);
    ASSERT_TRUE(running.listen());
    QSignalSpy raises(&running, &KWSingleInstance::raiseRequested);
    EXPECT_EQ(secondStart({}), Start::HandedOver);
    QTRY_COMPARE_WITH_TIMEOUT(raises.size(), 1, 30000);
}

TEST(KWSingleInstance, PeersOfAnotherUserAreRecognised)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(KWSingleInstance::peerIsThisUser(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);

    if (::getuid() != 0)
        GTEST_SKIP() << "connecting as another user needs root";
    // A listening socket anyone may reach (the test's own folders are private to it), and a
    // child that connects as "nobody".
    QByteArray folderTemplate("/tmp/velmora-peer-XXXXXX");
    ASSERT_NE(::mkdtemp(folderTemplate.data()), nullptr);
    const QString folder = QString::fromLocal8Bit(folderTemplate);
    struct RemoveFolder {
        QString path;
        ~RemoveFolder() { QDir(path).removeRecursively(); }
    } removeFolder{folder};
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    const QString path = folder + QStringLiteral("/open");
    const int server = boundSocket(path);
    ASSERT_GE(server, 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0777), 0);
    ASSERT_EQ(::listen(server, 1), 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));

    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(4);
        char byte;
        [[maybe_unused]] ssize_t n = ::read(fd, &byte, 1);   // until the parent hangs up
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    pollfd waitForPeer = {server, POLLIN, 0};
    const int connection = ::poll(&waitForPeer, 1, 10000) == 1 ? ::accept(server, nullptr, nullptr) : -1;
    EXPECT_GE(connection, 0);
    if (connection >= 0) {
        EXPECT_FALSE(KWSingleInstance::peerIsThisUser(connection));
        ::close(connection);
    }
    ::close(server);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
