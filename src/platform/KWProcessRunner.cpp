#include "platform/KWProcessRunner.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int kPollIntervalMs = 100;          // how often a quiet run checks its deadlines
constexpr qsizetype kReadChunk = 64 * 1024;
constexpr int kReadsPerWake = 16;             // so that one busy stream cannot starve the other
constexpr int kDrainReadLimit = 4096;         // reads after the child ended
constexpr int kReapSleepMinMs = 1;
constexpr int kReapSleepMaxMs = 20;

// Closes the descriptor when it goes out of scope.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() { reset(); }
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

bool isExecutableFile(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info;
    return ::stat(encoded.constData(), &info) == 0 && S_ISREG(info.st_mode)
           && ::access(encoded.constData(), X_OK) == 0;
}

bool makePipe(UniqueFd &readEnd, UniqueFd &writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    return ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK) == 0;
}

QByteArray variableName(const QByteArray &entry)
{
    const qsizetype equals = entry.indexOf('=');
    return equals < 0 ? entry : entry.left(equals);
}

// Our environment with the given "NAME=value" entries added or replacing earlier values.
QList<QByteArray> childEnvironment(const QStringList &extra)
{
    QList<QByteArray> entries;
    for (char **entry = environ; entry && *entry; ++entry)
        entries.append(QByteArray(*entry));
    for (const QString &text : extra) {
        const QByteArray added = text.toUtf8();
        const QByteArray name = variableName(added);
        entries.removeIf([&](const QByteArray &e) { return variableName(e) == name; });
        entries.append(added);
    }
    return entries;
}

std::vector<char *> pointerList(QList<QByteArray> &texts)
{
    std::vector<char *> pointers;
    pointers.reserve(texts.size() + 1);
    for (QByteArray &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts the child with fork and exec, tied to us: the kernel kills it (SIGKILL) when the thread
// that forked it ends, which includes our process dying however it dies, so no engine runs on
// alone after we are gone (posix_spawn has no such step). run() holds that thread until the child
// is reaped, so the thread cannot end first. A child whose parent was already gone by the time
// the request stood never runs. Between fork and exec the child only makes async-signal-safe
// calls; everything it needs was prepared before the fork. An exec that fails reports its error
// number through a close-on-exec pipe. Returns 0 or the error number.
int spawnChild(pid_t &pid, std::vector<char *> &argv, std::vector<char *> &envp, int stdinFd, int stdoutFd,
               int stderrFd, const QByteArray &workingDirectory)
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return errno;
    const pid_t parent = ::getpid();
    const char *folder = workingDirectory.isEmpty() ? nullptr : workingDirectory.constData();
    sigset_t noSignals;
    sigemptyset(&noSignals);
    // Blocked around the fork, so that no handler of ours runs in the child before exec.
    sigset_t allSignals, previous;
    sigfillset(&allSignals);
    ::pthread_sigmask(SIG_SETMASK, &allSignals, &previous);
    const pid_t child = ::fork();
    if (child == 0) {
        auto fail = [&](int error) {
            ssize_t ignored = ::write(report[1], &error, sizeof error);
            (void)ignored;
            ::_exit(127);
        };
        ::close(report[0]);
        // A process group of its own, led by the child, so that a SIGKILL reaches all it started.
        if (::setpgid(0, 0) != 0)
            fail(errno);
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
            fail(errno);
        if (::getppid() != parent)   // we died before the request was in place
            ::_exit(127);
        for (int sig = 1; sig < NSIG; ++sig) {
            if (sig != SIGKILL && sig != SIGSTOP)
                ::signal(sig, SIG_DFL);
        }
        if (::dup2(stdinFd, STDIN_FILENO) < 0 || ::dup2(stdoutFd, STDOUT_FILENO) < 0
            || ::dup2(stderrFd, STDERR_FILENO) < 0)
            fail(errno);
        if (folder && ::chdir(folder) != 0)
            fail(errno);
        ::sigprocmask(SIG_SETMASK, &noSignals, nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        fail(errno);
    }
    const int forkError = child < 0 ? errno : 0;
    if (child > 0)
        ::setpgid(child, child);   // also here, so that the group stands before we signal it
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(report[1]);
    if (forkError != 0) {
        ::close(report[0]);
        return forkError;
    }
    int error = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof error)) {
        int status;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return error != 0 ? error : ECHILD;
    }
    pid = child;
    return 0;
}

} // namespace

// ---- KWLineSplitter ----

KWLineSplitter::KWLineSplitter(qsizetype maxLineLength)
    : m_maxLineLength(std::max<qsizetype>(1, maxLineLength))
{
}

// Adds bytes to the unfinished line; a line that would grow past the limit is handed over in
// pieces of the limit first.
void KWLineSplitter::append(const char *data, qsizetype size, const LineHandler &onLine)
{
    while (m_pending.size() + size > m_maxLineLength) {
        const qsizetype take = m_maxLineLength - m_pending.size();
        m_pending.append(data, take);
        onLine(m_pending);
        m_pending.clear();
        data += take;
        size -= take;
    }
    m_pending.append(data, size);
}

void KWLineSplitter::feed(const char *data, qsizetype size, const LineHandler &onLine)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (c != '\n' && c != '\r')
            continue;
        // The LF of a CR LF pair that was split across two chunks: the line already ended.
        if (c == '\n' && m_afterCR && i == 0) {
            m_afterCR = false;
            start = 1;
            continue;
        }
        append(data + start, i - start, onLine);
        onLine(m_pending);
        m_pending.clear();
        if (c == '\r' && i + 1 < size && data[i + 1] == '\n')
            ++i;
        start = i + 1;
        m_afterCR = (c == '\r' && start == size);
    }
    if (start < size) {
        append(data + start, size - start, onLine);
        m_afterCR = false;
    }
}

void KWLineSplitter::finish(const LineHandler &onLine)
{
    if (!m_pending.isEmpty())
        onLine(m_pending);
    m_pending.clear();
    m_afterCR = false;
}

// ---- KWProcessResult ----

QString KWProcessResult::description() const
{
    switch (outcome) {
    case KWProcessOutcome::Succeeded:
        return QStringLiteral("succeeded");
    case KWProcessOutcome::ProgramNotFound:
        return QStringLiteral("program not found");
    case KWProcessOutcome::StartFailed:
        return QStringLiteral("could not be started (%1)").arg(QString::fromLocal8Bit(std::strerror(startError)));
    case KWProcessOutcome::Stopped:
        if (killedComputingOnly)
            return QStringLiteral("stopped by the user; killed after %1 s of using the processor without output or "
                                  "progress").arg(KWProcessRunner::kProcessorOnlyMs / 1000);
        return QStringLiteral("stopped by the user");
    case KWProcessOutcome::TimedOut:
        return QStringLiteral("stopped after running too long");
    case KWProcessOutcome::Stalled:
        return QStringLiteral("stopped by the watchdog: no progress for %1 s").arg(noProgressMs / 1000.0);
    case KWProcessOutcome::Crashed: {
        const char *name = sigabbrev_np(signal);
        return QStringLiteral("crashed with signal %1 (SIG%2)").arg(signal).arg(QLatin1String(name ? name : "?"));
    }
    case KWProcessOutcome::ExitCode:
        return QStringLiteral("exited with code %1").arg(exitCode);
    case KWProcessOutcome::MissingOutput:
        return QStringLiteral("left no output, or an empty one");
    }
    return QString();
}

// ---- KWProcessRunner ----

namespace {
std::atomic<KWProcessRunner::TimeSource> g_timeSource{nullptr};
}

void KWProcessRunner::setTimeSource(TimeSource source)
{
    g_timeSource.store(source);
}

KWProcessRunner::Clock::time_point KWProcessRunner::now()
{
    const TimeSource source = g_timeSource.load();
    return source ? source() : Clock::now();
}

struct KWProcessRunner::Pipes {
    UniqueFd stdoutRead;
    UniqueFd stderrRead;
};

KWProcessRunner::~KWProcessRunner() = default;

QString KWProcessRunner::findProgram(const QString &program)
{
    if (program.isEmpty())
        return QString();
    if (program.contains(QLatin1Char('/')))
        return isExecutableFile(program) ? QFileInfo(program).absoluteFilePath() : QString();
    const QString found = QStandardPaths::findExecutable(program);
    return !found.isEmpty() && isExecutableFile(found) ? found : QString();
}

KWProcessOutcome KWProcessRunner::decideOutcome(const KWProcessFacts &facts)
{
    if (facts.stopRequested)
        return KWProcessOutcome::Stopped;
    if (!facts.programFound)
        return KWProcessOutcome::ProgramNotFound;
    if (!facts.started)
        return KWProcessOutcome::StartFailed;
    if (facts.timedOut)
        return KWProcessOutcome::TimedOut;
    if (facts.stalled)
        return KWProcessOutcome::Stalled;
    if (facts.signaled)
        return KWProcessOutcome::Crashed;
    if (facts.exitCode != 0)
        return KWProcessOutcome::ExitCode;
    if (facts.expectsOutput && facts.outputSize <= 0)
        return KWProcessOutcome::MissingOutput;
    return KWProcessOutcome::Succeeded;
}

void KWProcessRunner::stop()
{
    m_stopRequested.store(true);
    std::lock_guard lock(m_mutex);
    if (m_pid > 0 && m_stopTime == Clock::time_point()) {
        m_stopTime = now();
        ::kill(m_pid, SIGTERM);
    }
}

bool KWProcessRunner::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_pid > 0;
}

pid_t KWProcessRunner::pid() const
{
    std::lock_guard lock(m_mutex);
    return m_pid;
}

void KWProcessRunner::killNow()
{
    m_stopRequested.store(true);
    m_killRequested.store(true);
    std::lock_guard lock(m_mutex);
    if (m_stopTime == Clock::time_point())
        m_stopTime = now();
    // A child being started has no pid here yet: run() kills it once it has one.
    if (m_pid > 0) {
        m_killed = true;
        killGroupLocked();
    }
}

bool KWProcessRunner::writeToStdin(const QByteArray &bytes)
{
    std::lock_guard lock(m_mutex);
    if (m_pid <= 0 || m_stdinFd < 0)
        return false;
    qsizetype written = 0;
    while (written < bytes.size()) {
        // A socket rather than a pipe, so that a child that went away gives EPIPE, not SIGPIPE.
        const ssize_t n = ::send(m_stdinFd, bytes.constData() + written, bytes.size() - written,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

bool KWProcessRunner::writeAllToStdin(const char *data, qsizetype size)
{
    // A descriptor of our own, so that the lock is not held while the child is slow to read
    // (stop() must never wait) and the end of the run cannot close it under us.
    UniqueFd fd;
    {
        std::lock_guard lock(m_mutex);
        if (m_pid <= 0 || m_stdinFd < 0)
            return false;
        fd.reset(::fcntl(m_stdinFd, F_DUPFD_CLOEXEC, 0));
    }
    if (fd.get() < 0)
        return false;
    qsizetype written = 0;
    while (written < size) {
        const ssize_t n = ::send(fd.get(), data + written, size - written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (m_stopRequested || !isRunning())
                return false;
            struct pollfd out = {fd.get(), POLLOUT, 0};
            ::poll(&out, 1, kPollIntervalMs);
            continue;
        }
        return false;   // EPIPE (the child closed its end or ended), a shut-down stdin, ...
    }
    return true;
}

void KWProcessRunner::closeStdin()
{
    std::lock_guard lock(m_mutex);
    // shutdown() reaches every descriptor of the socket, also one a writer holds.
    if (m_stdinFd >= 0)
        ::shutdown(m_stdinFd, SHUT_WR);
}

void KWProcessRunner::signalChildLocked(int signal)
{
    if (m_pid > 0)
        ::kill(m_pid, signal);
}

// SIGKILL to the child's process group, and to the child itself should it have left the group.
// The child is not reaped yet, so the group's number is still its own.
void KWProcessRunner::killGroupLocked()
{
    if (m_pid <= 0)
        return;
    ::kill(-m_pid, SIGKILL);
    ::kill(m_pid, SIGKILL);
}

// Sends SIGTERM when the run passed its time limit and SIGKILL when a stopped child outlived
// its grace period. True once a stop (ours or the user's) is under way.
bool KWProcessRunner::deadlinePassed(const Options &options, Clock::time_point started)
{
    const Clock::time_point now = KWProcessRunner::now();
    std::lock_guard lock(m_mutex);
    if (options.timeoutMs > 0 && !m_timedOut && !m_stopRequested
        && now - started >= std::chrono::milliseconds(options.timeoutMs)) {
        m_timedOut = true;
        if (m_stopTime == Clock::time_point())
            m_stopTime = now;
        signalChildLocked(SIGTERM);
    }
    if (options.noProgressMs > 0 && !m_stalled && !m_stopRequested && m_stopTime == Clock::time_point()
        && madeNoProgress(options, now)) {
        m_stalled = true;
        m_stopTime = now;
        signalChildLocked(SIGTERM);
    }
    if (m_stopRequested && m_stopTime == Clock::time_point()) {
        // stop() came between the spawn and the publication of the pid.
        m_stopTime = now;
        signalChildLocked(SIGTERM);
    }
    const bool stopping = m_stopTime != Clock::time_point();
    if (options.stopWaitsWhileWorking) {
        checkOutputFile(options, now);
        if (stopping)
            checkProcessorTime();
    }
    if (stopping && !m_killed && m_pid > 0 && (m_killRequested || graceOver(options, now))) {
        m_killed = true;
        killGroupLocked();
    }
    return stopping;
}

void KWProcessRunner::noteProgress()
{
    m_lastProgress.store(now().time_since_epoch().count());
}

// Called with the mutex held. Notes when the expected output last changed size.
void KWProcessRunner::checkOutputFile(const Options &options, Clock::time_point now)
{
    if (options.expectedOutputFile.isEmpty())
        return;
    const QFileInfo output(options.expectedOutputFile);
    const qint64 size = output.exists() ? output.size() : -1;
    if (size != m_lastOutputSize) {
        m_lastOutputSize = size;
        m_lastOutputChange = now;
    }
}

// Called with the mutex held, while the child is not reaped (its pid is still its own). Notes
// when the child's processor time (user and system, from /proc) last grew, on the steady clock:
// whether the child got the processor is a matter of real time, whatever clock the limits use.
void KWProcessRunner::checkProcessorTime()
{
    const Clock::time_point now = Clock::now();
    if (m_lastProcessorUse == Clock::time_point())
        m_lastProcessorUse = now;   // the first look after the stop
    if (m_pid <= 0)
        return;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(m_pid));
    if (!stat.open(QIODevice::ReadOnly))
        return;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses; the fields after
    // the last ')' start with the state, and utime and stime are the 12th and 13th of them.
    const QByteArray text = stat.read(4096);
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 1).simplified().split(' ');
    constexpr int kUserTimeField = 11;
    constexpr int kSystemTimeField = 12;
    if (fields.size() <= kSystemTimeField)
        return;
    const qint64 ticks = fields[kUserTimeField].toLongLong() + fields[kSystemTimeField].toLongLong();
    if (ticks != m_lastProcessorTicks) {
        m_lastProcessorTicks = ticks;
        m_lastProcessorUse = now;
    }
}

// Called with the mutex held. A growing (or shrinking) expected output counts as progress.
bool KWProcessRunner::madeNoProgress(const Options &options, Clock::time_point now)
{
    checkOutputFile(options, now);
    const Clock::time_point last{Clock::duration(m_lastProgress.load())};
    return now - std::max(last, m_lastOutputChange) >= std::chrono::milliseconds(options.noProgressMs);
}

// Called with the mutex held, while a stop is under way: whether the stopped child has had its
// time. Past the grace period, one the user stopped goes on while its work shows (its output or
// its progress moves), with no limit: on a busy machine an encoder may need minutes to finish its
// file. Without work that shows, its use of the processor keeps it for kProcessorOnlyMs at most,
// counted from the stop or from its last shown work, whichever came later.
bool KWProcessRunner::graceOver(const Options &options, Clock::time_point now)
{
    if (now - m_stopTime < std::chrono::milliseconds(options.stopGraceMs))
        return false;
    if (!options.stopWaitsWhileWorking || m_timedOut || m_stalled)
        return true;
    const Clock::time_point lastProgress{Clock::duration(m_lastProgress.load())};
    const Clock::time_point lastShown = std::max(m_lastOutputChange, lastProgress);
    if (now - lastShown < std::chrono::milliseconds(kStillWorkingMs))
        return false;
    if (Clock::now() - m_lastProcessorUse >= std::chrono::milliseconds(kStillWorkingMs))
        return true;   // it does nothing at all
    if (now - std::max(lastShown, m_stopTime) < std::chrono::milliseconds(kProcessorOnlyMs))
        return false;
    m_killedComputingOnly = true;
    return true;
}

void KWProcessRunner::readLoop(Pipes &pipes, const Options &options, KWProcessResult &result,
                               bool &reaped, int &status)
{
    KWLineSplitter outSplitter;
    KWLineSplitter errSplitter;
    const LineHandler noLines = [](const QByteArray &) {};
    const LineHandler &onOut = options.onStdoutLine ? options.onStdoutLine : noLines;
    const LineHandler &onErr = options.onStderrLine ? options.onStderrLine : noLines;
    const Clock::time_point started = now();
    Clock::time_point lastCheck = started;
    std::vector<char> buffer(kReadChunk);

    auto deliver = [&](bool isStdout, const char *data, qsizetype size) {
        if (!isStdout) {
            errSplitter.feed(data, size, onErr);
        } else if (options.onStdoutChunk && !options.captureStdout) {
            options.onStdoutChunk(data, size);
        } else if (!options.captureStdout) {
            outSplitter.feed(data, size, onOut);
        } else {
            const qsizetype room = options.captureLimit - result.capturedStdout.size();
            if (size > room)
                result.captureOverflow = true;
            if (room > 0)
                result.capturedStdout.append(data, std::min(size, room));
        }
    };
    // Reads what is there; false at the end of the stream.
    auto readSome = [&](UniqueFd &fd, bool isStdout, int readLimit) {
        for (int i = 0; i < readLimit; ++i) {
            const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
            if (n > 0) {
                deliver(isStdout, buffer.data(), n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            fd.reset();
            return false;
        }
        return true;
    };
    auto tryReap = [&] {
        std::lock_guard lock(m_mutex);
        if (m_pid <= 0)
            return true;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid || (r < 0 && errno == ECHILD)) {
            reaped = (r == m_pid);
            m_pid = 0;   // from here on no signal can reach a recycled pid
            return true;
        }
        return false;
    };

    while (pipes.stdoutRead.get() >= 0 || pipes.stderrRead.get() >= 0) {
        struct pollfd fds[2];
        UniqueFd *owners[2];
        bool isStdout[2];
        nfds_t count = 0;
        for (auto [fd, out] : {std::pair{&pipes.stdoutRead, true}, std::pair{&pipes.stderrRead, false}}) {
            if (fd->get() < 0)
                continue;
            fds[count] = {fd->get(), POLLIN, 0};
            owners[count] = fd;
            isStdout[count] = out;
            ++count;
        }
        const int ready = ::poll(fds, count, kPollIntervalMs);
        if (ready < 0 && errno != EINTR)
            break;
        bool hungUp = false;
        for (nfds_t i = 0; ready > 0 && i < count; ++i) {
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))
                hungUp |= !readSome(*owners[i], isStdout[i], kReadsPerWake);
        }
        // The deadlines and the child's end are looked at once a poll interval, not on every
        // line a chatty child writes.
        const Clock::time_point now = KWProcessRunner::now();
        if (ready <= 0 || hungUp || now - lastCheck >= std::chrono::milliseconds(kPollIntervalMs)) {
            lastCheck = now;
            deadlinePassed(options, started);
            if (tryReap()) {
                // The child is gone: everything it wrote is in the pipes. Take it and stop
                // reading, even if a grandchild still holds a pipe open.
                if (pipes.stdoutRead.get() >= 0)
                    readSome(pipes.stdoutRead, true, kDrainReadLimit);
                if (pipes.stderrRead.get() >= 0)
                    readSome(pipes.stderrRead, false, kDrainReadLimit);
                break;
            }
        }
        if (options.outputBatchMs > 0 && ready > 0 && !hungUp && !m_stopRequested.load()) {
            // Let the output gather; a hang-up (reported whatever the events asked) ends the wait.
            for (nfds_t i = 0; i < count; ++i)
                fds[i].events = 0;
            ::poll(fds, count, options.outputBatchMs);
        }
    }

    // Both streams closed; the child is ending. Wait for it, still enforcing the deadlines.
    int sleepMs = kReapSleepMinMs;
    while (!tryReap()) {
        deadlinePassed(options, started);
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
        sleepMs = std::min(sleepMs * 2, kReapSleepMaxMs);
    }

    outSplitter.finish(onOut);
    errSplitter.finish(onErr);
}

KWProcessResult KWProcessRunner::run(const QString &program, const QStringList &arguments,
                                     const Options &options)
{
    QList<QByteArray> encoded;
    encoded.reserve(arguments.size());
    for (const QString &argument : arguments)
        encoded.append(QFile::encodeName(argument));
    return run(QFile::encodeName(program), encoded, options);
}

KWProcessResult KWProcessRunner::run(const QByteArray &program, const QList<QByteArray> &arguments,
                                     const Options &options)
{
    const Clock::time_point started = now();
    KWProcessResult result;
    result.noProgressMs = options.noProgressMs;
    m_lastProgress.store(started.time_since_epoch().count());
    m_lastOutputSize = -1;
    m_lastOutputChange = started;
    m_lastProcessorTicks = -1;
    m_lastProcessorUse = Clock::time_point();
    KWProcessFacts facts;
    facts.expectsOutput = !options.expectedOutputFile.isEmpty() || options.expectStdoutData;

    // Whatever happens below, the next run starts without this run's stop request.
    struct ClearOnReturn {
        KWProcessRunner *runner;
        ~ClearOnReturn()
        {
            std::lock_guard lock(runner->m_mutex);
            if (runner->m_stdinFd >= 0)
                ::close(runner->m_stdinFd);
            runner->m_stdinFd = -1;
            runner->m_pid = 0;
            runner->m_stopTime = Clock::time_point();
            runner->m_killed = false;
            runner->m_killedComputingOnly = false;
            runner->m_killRequested = false;
            runner->m_timedOut = false;
            runner->m_stalled = false;
            runner->m_stopRequested = false;
        }
    } clearOnReturn{this};

    auto finishWith = [&](KWProcessResult &r) -> KWProcessResult {
        facts.stopRequested = m_stopRequested.load();
        r.outcome = decideOutcome(facts);
        r.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(now() - started).count();
        return r;
    };

    const QString path = findProgram(QFile::decodeName(program));
    if (path.isEmpty()) {
        facts.programFound = false;
        return finishWith(result);
    }
    if (m_stopRequested) {   // stopped before it began: nothing to start
        facts.started = false;
        return finishWith(result);
    }

    Pipes pipes;
    UniqueFd stdoutWrite, stderrWrite, stdinChild;
    UniqueFd stdinParent;
    bool pipesMade = makePipe(pipes.stdoutRead, stdoutWrite) && makePipe(pipes.stderrRead, stderrWrite);
    if (pipesMade && options.stdinPipe) {
        int pair[2];
        pipesMade = ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0;
        if (pipesMade) {
            stdinParent.reset(pair[0]);
            stdinChild.reset(pair[1]);
        }
    } else if (pipesMade) {
        stdinChild.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        pipesMade = stdinChild.get() >= 0;
    }
    if (!pipesMade) {
        result.startError = errno;
        facts.started = false;
        return finishWith(result);
    }

    QList<QByteArray> argumentTexts;
    argumentTexts.append(QFile::encodeName(path));
    argumentTexts.append(arguments);
    std::vector<char *> argv = pointerList(argumentTexts);
    QList<QByteArray> environmentTexts = childEnvironment(options.environment);
    std::vector<char *> envp = pointerList(environmentTexts);

    const QByteArray workingDirectory = QFile::encodeName(options.workingDirectory);
    pid_t pid = 0;
    const int spawnError =
        spawnChild(pid, argv, envp, stdinChild.get(), stdoutWrite.get(), stderrWrite.get(), workingDirectory);
    if (spawnError != 0) {
        result.startError = spawnError;
        facts.programFound = spawnError != ENOENT;
        facts.started = false;
        return finishWith(result);
    }
    {
        std::lock_guard lock(m_mutex);
        m_pid = pid;
        m_stdinFd = stdinParent.release();
    }
    // Only the child holds the write ends now, so its exit closes the streams.
    stdoutWrite.reset();
    stderrWrite.reset();
    stdinChild.reset();

    bool reaped = false;
    int status = 0;
    readLoop(pipes, options, result, reaped, status);

    if (reaped && WIFSIGNALED(status)) {
        facts.signaled = true;
        result.signal = WTERMSIG(status);
    } else if (reaped && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    facts.exitCode = result.exitCode;
    facts.timedOut = m_timedOut.load();
    facts.stalled = m_stalled.load();
    {
        std::lock_guard lock(m_mutex);
        result.killedComputingOnly = m_killedComputingOnly;
    }
    if (!options.expectedOutputFile.isEmpty()) {
        const QFileInfo output(options.expectedOutputFile);
        facts.outputSize = output.exists() ? output.size() : -1;
    } else if (options.expectStdoutData) {
        facts.outputSize = result.capturedStdout.size();
    }
    return finishWith(result);
}
