#pragma once
// Leaves the test's own child processes without the processor for a quarter second of every half
// second (SIGSTOP, then SIGCONT), as the scheduler of a busy machine may leave them, while it
// exists: what a test proves beside it holds however late a child gets its turns.

#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QString>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace velmora::test {

class ChildPauser {
public:
    // leaders: asked at each turn, on the pauser's own thread, for the process ids of the
    // children to pause. Each is paused with its whole process group, and only when it is a
    // child of this test process that leads a group of its own: nothing the test did not start
    // is signalled.
    explicit ChildPauser(std::function<QList<pid_t>()> leaders) : m_leaders(std::move(leaders))
    {
        m_thread = std::thread([this] { pauseInTurns(); });
    }
    // Lets every paused group go on.
    ~ChildPauser()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    ChildPauser(const ChildPauser &) = delete;
    ChildPauser &operator=(const ChildPauser &) = delete;

    // How many times a child was paused so far.
    int pauses() const
    {
        std::lock_guard lock(m_mutex);
        return m_pauses;
    }

    static constexpr std::chrono::milliseconds kTurn{250};

private:
    // Whether the process is a child of this test process and leads its own process group.
    static bool leadsOurChildGroup(pid_t pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
            return false;
        // "pid (name) state ppid pgrp ...": the name may hold blanks and parentheses.
        const QByteArray text = stat.read(4096);
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 1).simplified().split(' ');
        return fields.size() > 2 && fields.at(1).toInt() == ::getpid() && fields.at(2).toInt() == pid;
    }

    void pauseInTurns()
    {
        std::unique_lock lock(m_mutex);
        const auto done = [this] { return m_done; };
        while (!m_changed.wait_for(lock, kTurn, done)) {
            QList<pid_t> paused;
            for (const pid_t leader : m_leaders()) {
                if (leadsOurChildGroup(leader) && ::kill(-leader, SIGSTOP) == 0)
                    paused.append(leader);
            }
            m_pauses += paused.isEmpty() ? 0 : 1;
            m_changed.wait_for(lock, kTurn, done);
            for (const pid_t leader : paused)
                ::kill(-leader, SIGCONT);
        }
    }

    std::function<QList<pid_t>()> m_leaders;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    int m_pauses = 0;
    std::thread m_thread;
};

} // namespace velmora::test
