// appRelauncher PROGRAM PID
//
// Restarts the program after a language change: waits until the process PID has ended, then
// replaces itself with PROGRAM (started without arguments). The program starts it detached, so
// the process it waits for is not its parent; it watches it through a pidfd and, on kernels
// without pidfd_open, by probing it with signal 0 every 50 ms.
//
// Exit status: 2 for wrong arguments, 1 when PROGRAM cannot be started.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool parsePid(const char *text, pid_t *pid)
{
    if (!text || !*text)
        return false;
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value <= 0 || value > INT_MAX)
        return false;
    *pid = static_cast<pid_t>(value);
    return true;
}

void waitWithProbes(pid_t pid)
{
    // EPERM: the process exists but belongs to someone else; keep waiting.
    while (::kill(pid, 0) == 0 || errno == EPERM)
        ::usleep(50 * 1000);
}

void waitForEnd(pid_t pid)
{
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd < 0) {
        if (errno == ESRCH)
            return;   // already ended
        waitWithProbes(pid);
        return;
    }
    pollfd wait = {static_cast<int>(fd), POLLIN, 0};
    while (::poll(&wait, 1, -1) < 0 && errno == EINTR) {
    }
    ::close(static_cast<int>(fd));
}

} // namespace

int main(int argc, char **argv)
{
    pid_t pid = 0;
    if (argc != 3 || argv[1][0] != '/' || !parsePid(argv[2], &pid)) {
        std::fprintf(stderr, "usage: appRelauncher /absolute/path/of/program PID\n");
        return 2;
    }
    waitForEnd(pid);
    char *const arguments[] = {argv[1], nullptr};
    ::execv(argv[1], arguments);
    std::fprintf(stderr, "appRelauncher: cannot start %s: %s\n", argv[1], std::strerror(errno));
    return 1;
}
