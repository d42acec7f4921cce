#pragma once
// The child processes of this test process.

#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QStringList>

#include <string>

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

// The live processes (zombies left out) of the player: the player program (ZARoruve) and mplayer,
// its cache child too, whose command line holds the text, such as a test's own clip path or
// stream address. Orphans: those of them whose parent is init, left behind by a parent that ended
// without them. (Other programs that name the clip, such as the thumbnail grab, are not counted.)
struct PlayerProcesses {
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
inline PlayerProcesses playerProcessesNaming(const QByteArray &text)
{
    PlayerProcesses named;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toInt(&numeric));
        if (!numeric || !processAlive(pid))
            continue;
        QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!name.open(QIODevice::ReadOnly))
            continue;
        const QByteArray program = name.readAll().trimmed();
        if (program != "ZARoruve" && program != "mplayer")
            continue;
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

} // namespace velmora::test
