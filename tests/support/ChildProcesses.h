#pragma once
// The child processes of this test process.

#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QList>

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

// The live processes (zombies left out) whose command line holds the text, such as a test's own
// clip path or stream address, which the player program and mplayer, its cache child too, carry.
// Orphans: those of them whose parent is init, left behind by a parent that ended without them.
struct NamedProcesses {
    QList<pid_t> pids;
    int orphans = 0;
};
inline NamedProcesses processesNaming(const QByteArray &text)
{
    NamedProcesses named;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toInt(&numeric));
        if (!numeric || !processAlive(pid))
            continue;
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!commandLine.open(QIODevice::ReadOnly) || !commandLine.readAll().contains(text))
            continue;
        named.pids.append(pid);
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

} // namespace velmora::test
