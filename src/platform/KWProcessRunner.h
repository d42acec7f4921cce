#pragma once
// Runs one child program and reports how it ended. Shared by every engine driver (ffmpeg,
// mencoder, mplayer, our helper programs).
//
// - The program gets an argument list; no shell is ever involved. A program named without a
//   slash is looked up on PATH first; one that cannot be found is reported, not started.
// - run() blocks the calling thread and reads the child's output itself (no event loop needed),
//   so it works from any worker thread. Output callbacks run on that thread.
// - Standard output and standard error are split into lines on LF, CR and CR LF (status lines
//   that end with a bare CR count as lines), one callback per stream. Standard output may be
//   captured raw instead (a frame piped out by the child), or handed over raw chunk by chunk as
//   it arrives (a stream of frames).
// - Every child is tied to us: it gets SIGKILL when we die, however we die (a hang-up, a kill),
//   so no engine runs on alone, writing a file nobody checks. The kernel ties it to the thread
//   that called run(), which run() holds until the child has ended.
// - stop() may be called from any thread at any time and never waits: it sends SIGTERM to that
//   one child, and run() follows up with SIGKILL when the child outlives the grace period. Each
//   child leads a process group of its own, and SIGKILL goes to that whole group: what the child
//   started goes with it.
// - The limits are read on one clock, the steady clock unless a test put its own in place
//   (setTimeSource), so that minutes of the runner's time can pass in seconds. Whether a stopped
//   child still gets the processor is the one judgement always made on the steady clock: it
//   depends on the scheduler, which gives a child its turns in real time, so a clock running
//   faster would take a child the machine left waiting for a moment for one that does nothing.
// - How the run ended is decided in one function, in this order: not found or not started,
//   stopped by the user, timed out or stalled, crashed (killed by a signal), non-zero exit code, missing or
//   empty output. A stop is never a failure, a failure is never a success.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

#include <sys/types.h>

// Splits a byte stream into lines. A line ends at LF, at CR, or at CR LF (one end, even when the
// CR and the LF arrive in different chunks). The end is not part of the line. A line longer
// than the limit is handed over in pieces of the limit (the last piece ends at the line end), so
// a child writing endless bytes without a line end cannot make us hold them all.
class KWLineSplitter {
public:
    using LineHandler = std::function<void(const QByteArray &line)>;
    static constexpr qsizetype kDefaultMaxLineLength = 64 * 1024;

    explicit KWLineSplitter(qsizetype maxLineLength = kDefaultMaxLineLength);

    void feed(const char *data, qsizetype size, const LineHandler &onLine);
    // Hands over an unterminated last line, if any; the splitter is then empty again.
    void finish(const LineHandler &onLine);

private:
    void append(const char *data, qsizetype size, const LineHandler &onLine);

    QByteArray m_pending;
    qsizetype m_maxLineLength;
    bool m_afterCR = false;
};

enum class KWProcessOutcome {
    Succeeded,
    ProgramNotFound,   // no such program (or not executable); nothing was started
    StartFailed,       // found, but it could not be started (pipes, spawn)
    Stopped,           // stop() was called: the user's Stop, never a failure
    TimedOut,          // ran past Options::timeoutMs and was stopped by us
    Stalled,           // made no progress for Options::noProgressMs and was stopped by us
    Crashed,           // ended by a signal nobody here sent
    ExitCode,          // exited with a non-zero code
    MissingOutput,     // exited with 0 but the expected output is missing or empty
};

// What is known once a child has ended; the input of KWProcessRunner::decideOutcome.
struct KWProcessFacts {
    bool programFound = true;
    bool started = true;
    bool stopRequested = false;
    bool timedOut = false;
    bool stalled = false;
    bool signaled = false;
    int exitCode = 0;
    bool expectsOutput = false;
    qint64 outputSize = -1;   // bytes of the expected output; -1 when it does not exist
};

struct KWProcessResult {
    KWProcessOutcome outcome = KWProcessOutcome::StartFailed;
    int exitCode = -1;           // when the child exited normally
    int signal = 0;              // when a signal ended it
    int startError = 0;          // errno of a failed start
    QByteArray capturedStdout;   // with Options::captureStdout
    bool captureOverflow = false;   // more than Options::captureLimit bytes arrived; the rest dropped
    qint64 elapsedMs = 0;
    int noProgressMs = 0;        // the watchdog's limit, for the description of a stalled run

    // A stopped child that showed no work (its output and its progress stood still) and only used
    // the processor for KWProcessRunner::kProcessorOnlyMs was ended with SIGKILL.
    bool killedComputingOnly = false;

    bool succeeded() const { return outcome == KWProcessOutcome::Succeeded; }
    bool stopped() const { return outcome == KWProcessOutcome::Stopped; }
    // One phrase for the log: "succeeded", "stopped by the user", "exited with code 3", ...
    QString description() const;
};

class KWProcessRunner {
public:
    using LineHandler = KWLineSplitter::LineHandler;
    using ChunkHandler = std::function<void(const char *data, qsizetype size)>;

    struct Options {
        QString workingDirectory;               // empty: ours
        QStringList environment;                // "NAME=value" entries added to (or replacing in) ours
        LineHandler onStdoutLine;               // unused with captureStdout or onStdoutChunk
        ChunkHandler onStdoutChunk;             // standard output raw, as it arrives (not with captureStdout)
        LineHandler onStderrLine;
        bool captureStdout = false;             // keep standard output raw in the result
        qsizetype captureLimit = 64 * 1024 * 1024;
        QString expectedOutputFile;             // must exist and not be empty for success
        bool expectStdoutData = false;          // with captureStdout: no bytes means missing output
        bool stdinPipe = false;                 // writeToStdin() allowed; otherwise stdin is /dev/null
        int stopGraceMs = 1500;                 // SIGTERM, then SIGKILL after this long
        // A child the user stopped (stop()) that is still at work when the grace period has run
        // out is left to go on for as long as its work shows, and gets SIGKILL once it stops
        // working: an encoder that finishes its file on SIGTERM may need minutes on a busy machine
        // to encode the frames it holds and write the file's index, and a killed one leaves a
        // file with no index. Its work shows when, within the last kStillWorkingMs, its expected
        // output changed size or noteProgress() was called; without either, its use of the
        // processor alone keeps it for kProcessorOnlyMs at most (counted from the stop, or from
        // its last shown work when that came later): a hung decoder that spins after SIGTERM
        // would otherwise be waited for without end. A child stopped for a time limit or the
        // no-progress watchdog gets the grace period only.
        bool stopWaitsWhileWorking = false;
        int timeoutMs = 0;                      // 0: no limit
        // No-progress watchdog: the child is stopped (SIGTERM, then SIGKILL) as Stalled when
        // neither noteProgress() was called nor the expected output file changed size for this
        // long. 0: no watchdog.
        int noProgressMs = 0;
        // > 0: after reading, the output is left to gather for up to this long (the wait ends
        // at once when the child closes its streams), so a child that writes a status line per
        // frame wakes us a few times a second instead of once a line. For children whose output
        // is figures and messages, never for a stream of frames.
        int outputBatchMs = 0;
    };

    using Clock = std::chrono::steady_clock;
    using TimeSource = Clock::time_point (*)();

    // How recently a stopped child must have used the processor, changed its expected output or
    // made progress to count as still at work (Options::stopWaitsWhileWorking). Its use of the
    // processor is looked back on over this much of the steady clock, whatever clock is in place.
    static constexpr int kStillWorkingMs = 5000;
    // How long a stopped child that shows no work is kept for its use of the processor alone.
    static constexpr int kProcessorOnlyMs = 5 * 60 * 1000;

    // Any thread. The clock every runner reads from now on; null: the steady clock. Tests put a
    // clock of their own in place to let minutes of the runner's time pass in seconds.
    static void setTimeSource(TimeSource source);
    // The time on the runners' clock.
    static Clock::time_point now();

    KWProcessRunner() = default;
    KWProcessRunner(const KWProcessRunner &) = delete;
    KWProcessRunner &operator=(const KWProcessRunner &) = delete;
    ~KWProcessRunner();

    // Runs the program to its end and reports how it ended. One run at a time per runner.
    KWProcessResult run(const QByteArray &program, const QList<QByteArray> &arguments,
                        const Options &options);
    // The same with texts, encoded as file names are (UTF-8 here).
    KWProcessResult run(const QString &program, const QStringList &arguments, const Options &options);

    // Any thread, never waits. Asks the running child to end (SIGTERM). A stop() that comes while
    // no child runs yet stops the next run before it starts, so a Stop pressed just before a pass
    // began is not lost; the request is cleared when that run returns.
    void stop();
    bool isStopRequested() const { return m_stopRequested.load(); }
    // Any thread, never waits: the running child made progress (its figures moved), which holds
    // off the no-progress watchdog.
    void noteProgress();
    bool isRunning() const;
    // The running child's process id; 0 when none runs.
    pid_t pid() const;
    // Any thread, never waits: SIGKILL to the running child (a stop without grace). Like stop(),
    // it is not lost when it comes while the child is being started.
    void killNow();

    // Any thread. Writes bytes to the child's standard input (Options::stdinPipe). False when no
    // child runs, stdin is not a pipe, or the bytes could not all be written without waiting.
    bool writeToStdin(const QByteArray &bytes);
    // Any thread but the one in run(). Writes all the bytes to the child's standard input,
    // waiting while the child has not read what came before (a stream fed frame by frame).
    // False when no child runs, stdin is not a pipe or was closed, or the child ended or stopped
    // reading for good; never raises SIGPIPE.
    bool writeAllToStdin(const char *data, qsizetype size);
    // Any thread. Ends the child's standard input: the child reads end of file.
    void closeStdin();

    // An executable regular file: the path itself when it has a slash, else the first match on
    // PATH. Null when there is none.
    static QString findProgram(const QString &program);
    // The single place that turns the facts of a finished child into its outcome.
    static KWProcessOutcome decideOutcome(const KWProcessFacts &facts);

private:
    struct Pipes;
    void readLoop(Pipes &pipes, const Options &options, KWProcessResult &result,
                  bool &reaped, int &status);
    bool deadlinePassed(const Options &options, Clock::time_point started);
    bool madeNoProgress(const Options &options, Clock::time_point now);
    void checkOutputFile(const Options &options, Clock::time_point now);
    void checkProcessorTime();
    bool graceOver(const Options &options, Clock::time_point now);
    void signalChildLocked(int signal);
    void killGroupLocked();

    mutable std::mutex m_mutex;        // guards m_pid, m_stdinFd and the stop time
    pid_t m_pid = 0;                   // the child while it is not reaped; 0 otherwise
    int m_stdinFd = -1;
    Clock::time_point m_stopTime;
    bool m_killed = false;
    bool m_killedComputingOnly = false;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_killRequested{false};
    std::atomic<bool> m_timedOut{false};
    std::atomic<bool> m_stalled{false};
    std::atomic<Clock::rep> m_lastProgress{0};   // time_since_epoch of the last progress
    qint64 m_lastOutputSize = -1;                // of the expected output, at the last check
    Clock::time_point m_lastOutputChange;        // when that size last changed (or the run began)
    qint64 m_lastProcessorTicks = -1;            // the stopped child's processor time, at the last check
    Clock::time_point m_lastProcessorUse;        // when that time last grew (or the stop came), on the steady clock
};
