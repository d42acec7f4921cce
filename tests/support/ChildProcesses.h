#pragma once
// The child processes of this test process.

#include "support/TestSupport.h"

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

} // namespace velmora::test
