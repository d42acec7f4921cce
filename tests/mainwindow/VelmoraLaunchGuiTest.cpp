// Starts the real program under a private X server (Xvfb) in a fresh home folder: it removes the
// private folders of programs that died and keeps a running one's; it keeps its
// main window open after the launch steps; closing the window, SIGTERM, SIGINT and SIGHUP end
// it with status 0 after the quit sequence; a second start hands its file to the first and ends; a
// hostile update list is refused and the program goes on answering, or quits while reading it; a
// hostile settings archive is refused and the program starts on its defaults.

#include "mainwindow/KWUpgradeController.h"
#include "platform/KWBundle.h"
#include "platform/KWUserDefaults.h"
#include "settings/KWSetting.h"
#include "support/KWTestHTTPServer.h"
#include "support/KWTestXServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QStandardPaths>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace velmora::test;

namespace {

constexpr int kLaunchTimeoutMs = 60000;

// The CPU time a process has used, user and system, in milliseconds; -1 when it cannot be read.
qint64 processCpuMs(pid_t pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The fields after the command's closing parenthesis: state is the 3rd field, utime the 14th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const long ticks = ::sysconf(_SC_CLK_TCK);
    return (fields[11].toLongLong() + fields[12].toLongLong()) * 1000 / ticks;
}

// A private X server on the first free display (Xvfb picks it and reports it through a pipe).
class XServer {
public:
    XServer()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty())
            return;
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return;
        ::fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);
        const QByteArray path = QFile::encodeName(program);
        const QByteArray fd = QByteArray::number(pipeFds[1]);
        const char *arguments[] = {"Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x800x24",
                                   "-nolisten", "tcp", nullptr};
        if (::posix_spawn(&m_pid, path.constData(), nullptr, nullptr, const_cast<char **>(arguments), environ) != 0)
            m_pid = -1;
        ::close(pipeFds[1]);
        QByteArray number;
        char c;
        while (m_pid > 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n')
            number.append(c);
        ::close(pipeFds[0]);
        if (!number.isEmpty())
            m_display = ':' + number;
    }
    ~XServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    static bool available() { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }
    QByteArray display() const { return m_display; }

private:
    pid_t m_pid = -1;
    QByteArray m_display;
};

class VelmoraLaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!XServer::available())
            GTEST_SKIP() << "Xvfb is not installed: the program needs an X server";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool is missing";
        m_server = std::make_unique<XServer>();
        ASSERT_FALSE(m_server->display().isEmpty()) << "Xvfb did not start";
        m_home = makeTempDir();
        // A short private runtime folder: socket paths have a length limit.
        QByteArray runtimeTemplate = QFile::encodeName(QDir::tempPath()) + "/rt-XXXXXX";
        ASSERT_NE(::mkdtemp(runtimeTemplate.data()), nullptr);
        const QString runtime = QFile::decodeName(runtimeTemplate);

        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("HOME"), m_home);
        m_environment.remove(QStringLiteral("XDG_DATA_HOME"));
        m_environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_temporary = makeTempDir();
        m_environment.insert(QStringLiteral("TMPDIR"), m_temporary);
        m_environment.remove(QStringLiteral("VELMORA_BUNDLE_PATH"));   // found from the executable itself
        m_environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_server->display()));
        // The launch's update check goes to a closed port on 127.0.0.1, never the internet.
        setUpdateInformationURL(kTestUpdateInformationURL);
    }

    void setUpdateInformationURL(const QString &address)
    {
        KWUserDefaults stored(settingsPath());
        stored.setObject(kKWUpdateInformationURLKey, address);
        ASSERT_TRUE(stored.synchronize());
    }

    void TearDown() override
    {
        for (QProcess *process : {&m_first, &m_second}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
        m_server.reset();
    }

    QString logPath() const { return m_home + QStringLiteral("/.local/share/Quorvane/Velmora/Velmora.log"); }
    QString previousLogPath() const
    {
        return m_home + QStringLiteral("/.local/share/Quorvane/Velmora/Velmora-previous.log");
    }
    QString settingsPath() const { return m_home + QStringLiteral("/.config/Quorvane/Velmora.conf"); }

    void start(QProcess &process, const QStringList &arguments = {})
    {
        process.setProcessEnvironment(m_environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(KWBundleBinPath(QStringLiteral("Velmora")), arguments);
        ASSERT_TRUE(process.waitForStarted());
    }

    // Starts the program and waits for the last launch step's log line and its mapped window.
    void launch(QProcess &process)
    {
        start(process);
        ASSERT_TRUE(waitFor([&] { return readFile(logPath()).contains("BUILD DATE:"); }, kLaunchTimeoutMs))
            << process.readAll().toStdString();
        m_window = visibleWindow();
        ASSERT_NE(m_window, 0ul);
    }

    // xdotool search --sync --onlyvisible: the first visible window named Velmora.
    unsigned long visibleWindow()
    {
        QProcess search;
        search.setProcessEnvironment(m_environment);
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                                 QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                                 QStringLiteral("^Velmora$")});
        if (!search.waitForFinished(kLaunchTimeoutMs)) {
            search.kill();
            search.waitForFinished();
            return 0;
        }
        return QString::fromLatin1(search.readAllStandardOutput()).split(QLatin1Char('\n')).value(0).toULong();
    }

    // Waits for the program to end; its exit status, or -1 when it crashed or did not end.
    static int exitStatus(QProcess &process)
    {
        if (!process.waitForFinished(kLaunchTimeoutMs))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // The quit sequence ran: the settings archive and the clean-quit flag are written.
    void expectQuitSequenceRan()
    {
        KWUserDefaults stored(settingsPath());
        EXPECT_TRUE(stored.hasStoredValue(QStringLiteral("kApplicationSetting002")));
        EXPECT_TRUE(stored.hasStoredValue(QStringLiteral("keyZelkConvertDidSafeTerminate_0.0")));
        EXPECT_FALSE(stored.boolForKey(QStringLiteral("keyZelkConvertDidSafeTerminate_0.0")));
    }

    std::unique_ptr<XServer> m_server;
    QString m_home;
    QString m_temporary;   // the program's system temporary folder
    QProcessEnvironment m_environment;
    QProcess m_first;
    QProcess m_second;
    unsigned long m_window = 0;
};

TEST_F(VelmoraLaunchTest, KeepsItsWindowOpenAndQuitsWhenTheWindowCloses)
{
    // Private folders in its temporary folder: a program's that died (its lock free) with a
    // merge's part, and one whose lock a running program (this test) holds.
    const QString dead = m_temporary + QStringLiteral("/velmora-De4dX1");
    writeFile(dead + QStringLiteral("/run-a1b2c3/part.mp4"), "part");
    writeFile(dead + QStringLiteral("/lock"), "");
    const QString running = m_temporary + QStringLiteral("/velmora-RunN1g");
    const int holder = ::open(QFile::encodeName(writeFile(running + QStringLiteral("/lock"), "")).constData(),
                              O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const auto release = qScopeGuard([holder] { ::close(holder); });

    launch(m_first);
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo::exists(running + QStringLiteral("/lock")));
    // The launch ends with the build date, as Mmm-d-yyyy hh:mm:ss.
    const QByteArray log = readFile(logPath());
    const QRegularExpression buildDate(
        QStringLiteral("\\[Velmora\\]: BUILD DATE:[A-Z][a-z]{2}-[1-9][0-9]?-[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\n"));
    EXPECT_TRUE(buildDate.match(QString::fromUtf8(log)).hasMatch()) << log.toStdString();

    // Still running a second later, its window mapped.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(m_first.state(), QProcess::Running) << m_first.readAll().toStdString();
    EXPECT_EQ(visibleWindow(), m_window);

    ASSERT_TRUE(sendWindowCloseRequest(m_server->display(), m_window));
    EXPECT_EQ(exitStatus(m_first), 0) << m_first.readAll().toStdString();
    expectQuitSequenceRan();
    // Its own private folder went when it quit; the running program's stays.
    EXPECT_EQ(QDir(m_temporary).entryList({QStringLiteral("velmora-*")}, QDir::AllEntries | QDir::Hidden),
              QStringList{QFileInfo(running).fileName()});
}

TEST_F(VelmoraLaunchTest, TerminationSignalsQuitCleanlyAndTheNextStartKeepsTheLog)
{
    launch(m_first);
    ::kill(pid_t(m_first.processId()), SIGTERM);
    EXPECT_EQ(exitStatus(m_first), 0) << m_first.readAll().toStdString();
    const QByteArray first = readFile(logPath());
    EXPECT_TRUE(first.startsWith("Log Created on "));
    EXPECT_TRUE(first.contains("[Velmora]: BUILD DATE:"));
    expectQuitSequenceRan();

    // SIGINT too; the second run keeps the first run's log beside its own.
    QFile::remove(settingsPath());
    launch(m_second);
    ::kill(pid_t(m_second.processId()), SIGINT);
    EXPECT_EQ(exitStatus(m_second), 0) << m_second.readAll().toStdString();
    expectQuitSequenceRan();
    EXPECT_EQ(readFile(previousLogPath()), first);
    EXPECT_TRUE(readFile(logPath()).contains("[Velmora]: BUILD DATE:"));

    // SIGHUP too: the terminal that started the program was closed.
    QFile::remove(settingsPath());
    QProcess third;
    launch(third);
    ::kill(pid_t(third.processId()), SIGHUP);
    EXPECT_EQ(exitStatus(third), 0) << third.readAll().toStdString();
    expectQuitSequenceRan();
    EXPECT_TRUE(readFile(logPath()).contains("[Velmora]: SIGHUP asks the application to quit."));
}

TEST_F(VelmoraLaunchTest, SecondStartHandsItsFileToTheFirstAndEnds)
{
    // A one-second video made here.
    const QString folder = makeTempDir();
    const QString video = folder + QStringLiteral("/handed over.mp4");
    QProcess make;
    make.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                QStringLiteral("-i"), QStringLiteral("testsrc=duration=1:size=160x120:rate=10"),
                QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), video});
    ASSERT_TRUE(make.waitForFinished(60000) && make.exitCode() == 0) << make.readAllStandardError().toStdString();

    launch(m_first);
    // Given relative to the second start's own folder.
    m_second.setWorkingDirectory(folder);
    start(m_second, {QStringLiteral("handed over.mp4")});
    EXPECT_EQ(exitStatus(m_second), 0) << m_second.readAll().toStdString();
    // The first instance probes and adds it (its own log; the second start wrote none).
    EXPECT_TRUE(waitFor([&] { return readFile(logPath()).contains("create video node ok " + video.toUtf8()); },
                        kLaunchTimeoutMs))
        << readFile(logPath()).toStdString();
    EXPECT_FALSE(QFileInfo::exists(previousLogPath()));

    // Without a path the second start only raises the window.
    QProcess third;
    third.setProcessEnvironment(m_environment);
    third.start(KWBundleBinPath(QStringLiteral("Velmora")), {});
    EXPECT_EQ(exitStatus(third), 0);
    EXPECT_EQ(m_first.state(), QProcess::Running);

    ::kill(pid_t(m_first.processId()), SIGTERM);
    EXPECT_EQ(exitStatus(m_first), 0) << m_first.readAll().toStdString();
}

// The launch's update check reads 8,461 bytes whose 17 levels of arrays each hold the next one
// twice, down to one 8 KiB string: a gigabyte of copies. They are refused before anything is
// built from them, the program's memory stays within 100 MB of what it had before the answer
// (its own figures), and it still answers a second start and quits.
TEST_F(VelmoraLaunchTest, AHostileUpdateListIsRefusedAndTheProgramGoesOnAnswering)
{
    velmora::test::KWTestHTTPServer server;
    velmora::test::KWTestHTTPServer::Resource list;
    list.body = sharedReferencePropertyList(17, 8461);
    list.gated = true;
    ASSERT_EQ(list.body.size(), 8461);
    server.setResource("/update.plist", list);
    setUpdateInformationURL(server.url(QStringLiteral("/update.plist")));

    launch(m_first);
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 1; }, kLaunchTimeoutMs));
    const pid_t program = pid_t(m_first.processId());
    ASSERT_TRUE(velmora::test::resetPeakResidentBytes(program));
    const qint64 residentBefore = velmora::test::residentBytes(program);
    server.releaseGate();
    // The refusal, then the check's own line once the reader has returned; the memory is
    // measured also when they do not come.
    EXPECT_TRUE(waitFor([&] { return readFile(logPath()).contains("The update information is not a dictionary."); },
                        kLaunchTimeoutMs));
    EXPECT_TRUE(readFile(logPath()).contains(
        "[Velmora]: Property list refused: stands for more than 16777216 bytes of strings and data"))
        << readFile(logPath()).toStdString();
    const qint64 peak = velmora::test::peakResidentBytes(program);
    std::printf("the program's peak %lld MB, %lld MB before the answer\n", static_cast<long long>(peak >> 20),
                static_cast<long long>(residentBefore >> 20));
    EXPECT_LT(peak - residentBefore, 100 * 1000 * 1000);
    EXPECT_EQ(server.requests().size(), 1);

    // A second start asks the running window to come to the front and ends.
    start(m_second);
    EXPECT_EQ(exitStatus(m_second), 0) << m_second.readAll().toStdString();
    EXPECT_EQ(m_first.state(), QProcess::Running);

    ASSERT_TRUE(sendWindowCloseRequest(m_server->display(), m_window));
    EXPECT_EQ(exitStatus(m_first), 0) << m_first.readAll().toStdString();
    expectQuitSequenceRan();
}

// The launch's update check gets 1,010,047 bytes whose offset table names one array of 500,000
// references 170,000 times (checked entry by entry, two minutes of CPU time). The program is told
// to quit as soon as it has the answer: it refuses the list, ends with status 0 after its quit
// sequence, and uses less than 2 s of CPU time from the answer to its end.
TEST_F(VelmoraLaunchTest, QuitEndsTheProgramWhileItReadsAHostileUpdateList)
{
    velmora::test::KWTestHTTPServer server;
    velmora::test::KWTestHTTPServer::Resource list;
    list.body = aliasedOffsetPropertyList();
    list.gated = true;
    server.setResource("/update.plist", list);
    setUpdateInformationURL(server.url(QStringLiteral("/update.plist")));

    launch(m_first);
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 1; }, kLaunchTimeoutMs));
    const pid_t program = pid_t(m_first.processId());
    const qint64 cpuBefore = processCpuMs(program);
    server.releaseGate();
    // Quit once the answer is read: the refusal is logged, or the program has spent a quarter of
    // a second of CPU time on the answer (it is still reading it).
    EXPECT_TRUE(waitFor([&] {
        return readFile(logPath()).contains("Property list refused:") || processCpuMs(program) - cpuBefore > 250;
    }, kLaunchTimeoutMs));
    ::kill(program, SIGTERM);
    qint64 cpuAtEnd = cpuBefore;
    waitFor([&] {
        if (const qint64 cpu = processCpuMs(program); cpu >= 0)
            cpuAtEnd = cpu;
        return !processAlive(program);
    }, kLaunchTimeoutMs);
    EXPECT_EQ(exitStatus(m_first), 0) << m_first.readAll().toStdString();
    std::printf("the program used %lld ms of CPU time from the answer to its end\n",
                static_cast<long long>(cpuAtEnd - cpuBefore));
    EXPECT_LT(cpuAtEnd - cpuBefore, 2000 * kCpuTimeFactor);
    EXPECT_TRUE(readFile(logPath()).contains(
        "[Velmora]: Property list refused: its objects claim more references and string bytes than its 1010047 bytes hold"))
        << readFile(logPath()).toStdString();
    expectQuitSequenceRan();
}

// A settings archive whose 200,000 nested arrays hide their depth in attributes (`<array a="/>">`):
// the XML reader built the nesting and crashed the program at every start. The program refuses
// it with a log line, starts on its defaults, and quits cleanly.
TEST_F(VelmoraLaunchTest, AHostileSettingsArchiveIsRefusedAndTheProgramStartsOnItsDefaults)
{
    {
        KWUserDefaults stored(settingsPath());
        stored.setObject(kKWApplicationSettingKey, "<plist version=\"1.0\">" + QByteArray("<array a=\"/>\">").repeated(200000)
                                                     + "<true/>" + QByteArray("</array>").repeated(200000) + "</plist>");
        ASSERT_TRUE(stored.synchronize());
    }
    launch(m_first);
    const QByteArray log = readFile(logPath());
    EXPECT_TRUE(log.contains("[Velmora]: Property list refused: nested deeper than 512 levels")) << log.toStdString();
    EXPECT_TRUE(log.contains("Settings: the stored settings cannot be read (nested deeper than 512 levels); using the defaults"))
        << log.toStdString();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(m_first.state(), QProcess::Running) << m_first.readAll().toStdString();

    ASSERT_TRUE(sendWindowCloseRequest(m_server->display(), m_window));
    EXPECT_EQ(exitStatus(m_first), 0) << m_first.readAll().toStdString();
    // The quit wrote the defaults in place of the hostile archive.
    expectQuitSequenceRan();
    EXPECT_TRUE(KWUserDefaults(settingsPath()).objectForKey(kKWApplicationSettingKey).toByteArray().startsWith("bplist"));
}

} // namespace
