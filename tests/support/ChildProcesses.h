#pragma once
// The child processes of this test process.

#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QStringList>

#include <cerrno>
#include <csignal>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::test {

// The processes whose parent is this test process, zombies included.
inline QList<pid_t> childProcesses()
{
    return childrenOf(::getpid());
}

// Whether a process is gone (or a zombie about to be reaped); the wait is only a hang guard.
inline bool processGone(pid_t pid)
{
    return waitFor([pid] { return !processAlive(pid); }, 30000);
}

// Live processes (zombies left out) whose command line holds a test's own text, such as its clip
// path, output folder or stream address, so that processes of other tests running beside it are
// never counted. Orphans: those of them whose parent is init, left behind by a parent that ended
// without them.
struct NamedProcesses {
    QList<pid_t> pids;
    int orphans = 0;
    QStringList commands;   // each one's command line, its arguments joined by blanks

    // "N left, M with init for parent: COMMANDS", for a failure's message.
    std::string description() const
    {
        return QStringLiteral("%1 left, %2 with init for parent: %3")
            .arg(pids.size())
            .arg(orphans)
            .arg(commands.join(QStringLiteral("; ")))
            .toStdString();
    }
};
using PlayerProcesses = NamedProcesses;

// The live processes whose command line holds the text; of the named programs only, when names
// are given.
inline NamedProcesses processesNaming(const QByteArray &text, const QList<QByteArray> &programs = {})
{
    NamedProcesses named;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toInt(&numeric));
        if (!numeric || !processAlive(pid))
            continue;
        if (!programs.isEmpty()) {
            QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
            if (!name.open(QIODevice::ReadOnly) || !programs.contains(name.readAll().trimmed()))
                continue;
        }
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!commandLine.open(QIODevice::ReadOnly))
            continue;
        QByteArray command = commandLine.readAll();
        if (!command.contains(text))
            continue;
        named.pids.append(pid);
        named.commands.append(QString::fromLocal8Bit(command.replace('\0', ' ').trimmed()));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.open(QIODevice::ReadOnly)) {
            // "pid (name) state ppid ...": the name may hold blanks and parentheses.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            named.orphans += fields.size() > 1 && fields.at(1).toInt() == 1;
        }
    }
    return named;
}

// The live processes of the player: the player program (ZARoruve) and mplayer, its cache child
// too, whose command line holds the text. (Other programs that name the clip, such as the
// thumbnail grab, are not counted.)
inline PlayerProcesses playerProcessesNaming(const QByteArray &text)
{
    return processesNaming(text, {"ZARoruve", "mplayer"});
}

// Waits, for the hang guard's time, until no live process names the text: the processes a killed
// program left are ended by the kernel at once or never. What is still there then is a failure;
// it is killed here (it names the test's own text, so it is one this test started), and returned.
inline NamedProcesses processesLeftNaming(const QByteArray &text, qint64 guardMs = kStopHangGuardMs)
{
    NamedProcesses left;
    if (waitFor([&] { return processesNaming(text).pids.isEmpty(); }, int(guardMs)))
        return left;
    left = processesNaming(text);
    for (const pid_t pid : std::as_const(left.pids))
        ::kill(pid, SIGKILL);
    return left;
}

// Processes that only spin (`sh -c 'while :; do :; done'`): a busy machine for what runs beside
// them. They are ended (SIGKILL) and reaped with the object.
class BusyLoops {
public:
    explicit BusyLoops(int count)
    {
        char sh[] = "sh", c[] = "-c", loop[] = "while :; do :; done";
        char *arguments[] = {sh, c, loop, nullptr};
        for (int i = 0; i < count; ++i) {
            pid_t pid = 0;
            if (::posix_spawnp(&pid, "sh", nullptr, nullptr, arguments, environ) == 0)
                m_pids.append(pid);
        }
    }
    ~BusyLoops()
    {
        for (const pid_t pid : std::as_const(m_pids)) {
            ::kill(pid, SIGKILL);
            int status;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    BusyLoops(const BusyLoops &) = delete;
    BusyLoops &operator=(const BusyLoops &) = delete;
    qsizetype size() const { return m_pids.size(); }

private:
    QList<pid_t> m_pids;
};

} // namespace velmora::test
