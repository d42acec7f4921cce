// The shared process runner: line splitting, the outcome decision, and real runs of small
// programs (sh and sleep) for exit codes, crashes, stop, timeouts, output checks and stdin.

#include "platform/KWProcessRunner.h"

#include "support/ChildPauser.h"
#include "support/ChildProcesses.h"
#include "support/RunnerClock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>

#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

using velmora::test::ChildPauser;
using velmora::test::makeTempDir;
using velmora::test::msSince;
using velmora::test::clockMs;
using velmora::test::readFile;
using velmora::test::waitFor;
using velmora::test::RunnerClock;
using velmora::test::TestClock;
using velmora::test::writeFile;

namespace {

QList<QByteArray> splitInChunks(const QList<QByteArray> &chunks, qsizetype maxLineLength)
{
    KWLineSplitter splitter(maxLineLength);
    QList<QByteArray> lines;
    const auto collect = [&](const QByteArray &line) { lines.append(line); };
    for (const QByteArray &chunk : chunks)
        splitter.feed(chunk.constData(), chunk.size(), collect);
    splitter.finish(collect);
    return lines;
}

struct SplitCase {
    const char *name;
    QByteArray input;
    QList<QByteArray> lines;
    qsizetype maxLineLength = KWLineSplitter::kDefaultMaxLineLength;
};

// Each input gives the same lines whole, byte by byte, and cut in two at every position.
TEST(KWLineSplitterTest, SameLinesWhereverTheStreamIsCut)
{
    const QList<SplitCase> cases = {
        {"lf", "one\ntwo\n", {"one", "two"}},
        {"unterminated last line", "one\ntwo", {"one", "two"}},
        {"crlf is one end", "one\r\ntwo\r\n", {"one", "two"}},
        {"bare cr ends status lines", "Pos: 1.0s\rPos: 2.0s\rdone\n", {"Pos: 1.0s", "Pos: 2.0s", "done"}},
        {"blank lines are kept", "a\n\nb\n", {"a", "", "b"}},
        {"cr cr lf", "a\r\r\nb", {"a", "", "b"}},
        {"lf cr is two ends", "a\n\rb", {"a", "", "b"}},
        {"over-long line in pieces", "abcdefghij\nxy\n", {"abcd", "efgh", "ij", "xy"}, 4},
        {"line of exactly the limit", "abcdefgh\rxy", {"abcd", "efgh", "xy"}, 4},
        {"nothing", "", {}},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitInChunks({c.input}, c.maxLineLength), c.lines);
        QList<QByteArray> bytes;
        for (char b : c.input)
            bytes.append(QByteArray(1, b));
        EXPECT_EQ(splitInChunks(bytes, c.maxLineLength), c.lines);
        for (qsizetype cut = 0; cut <= c.input.size(); ++cut) {
            SCOPED_TRACE(cut);
            EXPECT_EQ(splitInChunks({c.input.left(cut), c.input.mid(cut)}, c.maxLineLength), c.lines);
        }
    }
}

TEST(KWProcessRunnerOutcomeTest, DecidedInOrderStopCrashExitOutput)
{
    struct Case {
        const char *name;
        KWProcessFacts facts;
        KWProcessOutcome outcome;
    };
    const auto facts = [](auto change) {
        KWProcessFacts f;
        f.expectsOutput = true;
        f.outputSize = 10;
        change(f);
        return f;
    };
    const QList<Case> cases = {
        {"clean", facts([](KWProcessFacts &) {}), KWProcessOutcome::Succeeded},
        {"stop wins over a crash and a code", facts([](KWProcessFacts &f) {
             f.stopRequested = f.signaled = true;
             f.exitCode = 255;
         }), KWProcessOutcome::Stopped},
        {"stop before start", facts([](KWProcessFacts &f) { f.stopRequested = true; f.started = false; }),
         KWProcessOutcome::Stopped},
        {"not found", facts([](KWProcessFacts &f) { f.programFound = false; f.started = false; }),
         KWProcessOutcome::ProgramNotFound},
        {"not started", facts([](KWProcessFacts &f) { f.started = false; }), KWProcessOutcome::StartFailed},
        {"timeout wins over the signal it sent", facts([](KWProcessFacts &f) { f.timedOut = f.signaled = true; }),
         KWProcessOutcome::TimedOut},
        {"a stall wins over the signal it sent", facts([](KWProcessFacts &f) { f.stalled = f.signaled = true; }),
         KWProcessOutcome::Stalled},
        {"the user's stop wins over a stall", facts([](KWProcessFacts &f) { f.stalled = f.stopRequested = true; }),
         KWProcessOutcome::Stopped},
        {"crash wins over exit code", facts([](KWProcessFacts &f) { f.signaled = true; f.exitCode = 1; }),
         KWProcessOutcome::Crashed},
        {"exit code wins over missing output", facts([](KWProcessFacts &f) { f.exitCode = 1; f.outputSize = -1; }),
         KWProcessOutcome::ExitCode},
        {"missing output", facts([](KWProcessFacts &f) { f.outputSize = -1; }), KWProcessOutcome::MissingOutput},
        {"empty output", facts([](KWProcessFacts &f) { f.outputSize = 0; }), KWProcessOutcome::MissingOutput},
        {"no output expected", facts([](KWProcessFacts &f) { f.expectsOutput = false; f.outputSize = -1; }),
         KWProcessOutcome::Succeeded},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KWProcessRunner::decideOutcome(c.facts), c.outcome);
    }
}

class KWProcessRunnerTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_FALSE(m_guardStruck) << "a stopped child ran on past the hang guard"; }

    // Runs the script with sh. A child still running the hang guard's time after a stop (the
    // user's, or the one its time limit makes) is killed here and the test fails: a stop that
    // never reached it would hold the test up.
    KWProcessResult sh(const QString &script, KWProcessRunner::Options options = {})
    {
        std::atomic<bool> done{false};
        const TestClock::time_point started = TestClock::now();
        std::thread guard([&] {
            std::optional<TestClock::time_point> stopSeen;
            while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                const bool timedOut = options.timeoutMs > 0 && msSince(started) > options.timeoutMs;
                if (!m_runner.isStopRequested() && !timedOut)
                    continue;
                if (!stopSeen)
                    stopSeen = TestClock::now();
                const pid_t pid = m_runner.pid();
                if (!m_guardStruck && pid > 0 && msSince(*stopSeen) > velmora::test::kStopHangGuardMs) {
                    m_guardStruck = true;
                    ::kill(pid, SIGKILL);
                }
            }
        });
        const KWProcessResult result = m_runner.run(QStringLiteral("sh"), {QStringLiteral("-c"), script}, options);
        done = true;
        guard.join();
        return result;
    }
    // Runs the script as sh() does and stops it from another thread once its first line of
    // output has arrived.
    KWProcessResult shStoppedAtFirstLine(const QString &script, KWProcessRunner::Options options)
    {
        std::atomic<bool> started{false};
        options.onStdoutLine = [&](const QByteArray &) { started = true; };
        std::thread stopper([&] {
            while (!started)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            m_runner.stop();
        });
        const KWProcessResult result = sh(script, options);
        stopper.join();
        return result;
    }
    KWProcessRunner m_runner;
    std::atomic<bool> m_guardStruck{false};
};

TEST_F(KWProcessRunnerTest, SplitsBothStreamsIntoLinesOnCrAndLf)
{
    QList<QByteArray> out, err;
    KWProcessRunner::Options options;
    options.onStdoutLine = [&](const QByteArray &line) { out.append(line); };
    options.onStderrLine = [&](const QByteArray &line) { err.append(line); };
    const KWProcessResult result =
        sh(QStringLiteral(R"(printf 'one\rtwo\r\nthree\n'; printf 'e1\re2' >&2; printf 'last')"), options);
    EXPECT_TRUE(result.succeeded()) << result.description().toStdString();
    EXPECT_EQ(out, (QList<QByteArray>{"one", "two", "three", "last"}));
    EXPECT_EQ(err, (QList<QByteArray>{"e1", "e2"}));
}

// Output read in batches: every line of a child that writes one status line at a time arrives,
// in order, the unterminated last one too, and a Stop during a batch's wait still ends the run.
TEST_F(KWProcessRunnerTest, BatchedOutputKeepsEveryLineAndStops)
{
    QList<QByteArray> out;
    KWProcessRunner::Options options;
    options.outputBatchMs = 100;
    options.onStdoutLine = [&](const QByteArray &line) { out.append(line); };
    const KWProcessResult result = sh(
        QStringLiteral(R"(i=1; while [ $i -le 300 ]; do printf 'Pos: %d\r' $i; i=$((i+1)); done; printf 'end')"),
        options);
    EXPECT_TRUE(result.succeeded()) << result.description().toStdString();
    ASSERT_EQ(out.size(), 301);
    EXPECT_EQ(out.first(), "Pos: 1");
    EXPECT_EQ(out[299], "Pos: 300");
    EXPECT_EQ(out.last(), "end");

    const KWProcessResult stopped =
        shStoppedAtFirstLine(QStringLiteral("while :; do echo status; sleep 0.01; done"), options);
    EXPECT_EQ(stopped.outcome, KWProcessOutcome::Stopped);
}

TEST_F(KWProcessRunnerTest, ExitCodeAndCrashAreFailures)
{
    KWProcessResult result = sh(QStringLiteral("exit 3"));
    EXPECT_EQ(result.outcome, KWProcessOutcome::ExitCode);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.description(), QStringLiteral("exited with code 3"));

    result = sh(QStringLiteral("kill -SEGV $$"));
    EXPECT_EQ(result.outcome, KWProcessOutcome::Crashed);
    EXPECT_EQ(result.signal, SIGSEGV);
    EXPECT_TRUE(result.description().contains(QLatin1String("SIGSEGV"))) << result.description().toStdString();
}

TEST_F(KWProcessRunnerTest, ProgramThatCannotBeFoundIsReportedNotStarted)
{
    const QString textFile = writeFile(makeTempDir() + QStringLiteral("/not-a-program"), "echo hi\n");
    for (const QString &program : {QStringLiteral("velmora-no-such-program"), QStringLiteral("/nonexistent/ffmpeg"),
                                   textFile, makeTempDir()}) {
        SCOPED_TRACE(program.toStdString());
        const KWProcessResult result = m_runner.run(program, {}, {});
        EXPECT_EQ(result.outcome, KWProcessOutcome::ProgramNotFound);
    }
    const QString sh = KWProcessRunner::findProgram(QStringLiteral("sh"));
    EXPECT_TRUE(sh.startsWith(QLatin1Char('/')) && sh.endsWith(QLatin1String("/sh"))) << sh.toStdString();
}

TEST_F(KWProcessRunnerTest, ExpectedOutputMustExistAndNotBeEmpty)
{
    const QString dir = makeTempDir();
    KWProcessRunner::Options options;
    options.expectedOutputFile = dir + QStringLiteral("/out.bin");
    EXPECT_EQ(sh(QStringLiteral("true"), options).outcome, KWProcessOutcome::MissingOutput);
    EXPECT_EQ(sh(QStringLiteral(": > '%1'").arg(options.expectedOutputFile), options).outcome,
              KWProcessOutcome::MissingOutput);
    EXPECT_EQ(sh(QStringLiteral("echo x > '%1'").arg(options.expectedOutputFile), options).outcome,
              KWProcessOutcome::Succeeded);
    // A non-zero exit stays a failure even when the file is there.
    EXPECT_EQ(sh(QStringLiteral("exit 1"), options).outcome, KWProcessOutcome::ExitCode);
}

TEST_F(KWProcessRunnerTest, StopFromAnotherThreadEndsTheRun)
{
    KWProcessRunner::Options options;
    std::atomic<bool> started{false};
    options.onStdoutLine = [&](const QByteArray &) { started = true; };
    TestClock::time_point stopped;
    std::thread stopper([&] {
        while (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stopped = TestClock::now();
        m_runner.stop();
    });
    const KWProcessResult result = sh(QStringLiteral("echo started; exec sleep 600"), options);
    stopper.join();
    EXPECT_EQ(result.outcome, KWProcessOutcome::Stopped);
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_LT(msSince(stopped), velmora::test::kStopHangGuardMs);
    EXPECT_FALSE(m_runner.isStopRequested());   // the next run starts clean
    EXPECT_TRUE(sh(QStringLiteral("true")).succeeded());
}

// stop() only asks: it returns while the child, which takes its time over SIGTERM, still runs.
// The child ends on its own once the stopper has seen stop() return; a stop() that waited for
// the child would wait out the grace period instead and the child would be killed.
TEST_F(KWProcessRunnerTest, StopReturnsWhileTheChildIsStillEnding)
{
    const QString release = makeTempDir() + QStringLiteral("/release");
    KWProcessRunner::Options options;
    options.stopGraceMs = int(velmora::test::kStopHangGuardMs);
    std::atomic<bool> started{false};
    QList<QByteArray> lines;
    options.onStdoutLine = [&](const QByteArray &line) {
        lines.append(line);
        started = started || line == "started";
    };
    std::thread stopper([&] {
        while (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        m_runner.stop();
        writeFile(release, "stop returned");
    });
    const KWProcessResult result = sh(
        QStringLiteral("trap 'echo term' TERM; echo started; while [ ! -e '%1' ]; do sleep 0.05; done; exit 0")
            .arg(release),
        options);
    stopper.join();
    EXPECT_EQ(result.outcome, KWProcessOutcome::Stopped);
    EXPECT_EQ(result.signal, 0) << result.description().toStdString();
    // The child had SIGTERM before it ended.
    EXPECT_EQ(lines, (QList<QByteArray>{"started", "term"}));
}

// The SIGKILL after the grace period goes to the child's process group: a process the child
// started (which holds none of its streams and gets no SIGTERM) ends with it.
TEST_F(KWProcessRunnerTest, ChildIgnoringSigtermIsKilledWithWhatItStartedAfterTheGracePeriod)
{
    KWProcessRunner::Options options;
    options.stopGraceMs = 300;
    std::atomic<pid_t> started{0};
    options.onStdoutLine = [&](const QByteArray &line) { started = pid_t(line.toInt()); };
    std::thread stopper([&] {
        while (started == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        m_runner.stop();
    });
    const KWProcessResult result =
        sh(QStringLiteral("trap '' TERM; sleep 600 </dev/null >/dev/null 2>&1 & echo $!; while :; do sleep 0.05; done"),
           options);
    stopper.join();
    EXPECT_EQ(result.outcome, KWProcessOutcome::Stopped);
    EXPECT_EQ(result.signal, SIGKILL);
    const pid_t grandchild = started;
    const bool ended = velmora::test::waitFor([&] { return !velmora::test::processAlive(grandchild); },
                                              int(velmora::test::kStopHangGuardMs));
    EXPECT_TRUE(ended) << "what the child started outlived it";
    if (!ended)
        ::kill(grandchild, SIGKILL);
}

TEST_F(KWProcessRunnerTest, StopBeforeTheRunStopsItWithoutStartingIt)
{
    const QString marker = makeTempDir() + QStringLiteral("/ran");
    m_runner.stop();
    const KWProcessResult result = sh(QStringLiteral("touch '%1'").arg(marker));
    EXPECT_EQ(result.outcome, KWProcessOutcome::Stopped);
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_TRUE(sh(QStringLiteral("touch '%1'").arg(marker)).succeeded());
    EXPECT_TRUE(QFile::exists(marker));
}

// The child would outlive the hang guard: only the runner's SIGTERM ends it in time.
TEST_F(KWProcessRunnerTest, TimeoutStopsTheChildAndIsAFailure)
{
    KWProcessRunner::Options options;
    options.timeoutMs = 200;
    const KWProcessResult result = sh(QStringLiteral("exec sleep 600"), options);
    EXPECT_EQ(result.outcome, KWProcessOutcome::TimedOut);
    EXPECT_EQ(result.signal, SIGTERM) << result.description().toStdString();
}

// A child the user stopped that is still at work when the grace period is over (writing its
// expected output, or using the processor) goes on for as long as it works, at whatever length,
// and gets SIGKILL once it stops working without ending. A child stopped by its time limit gets
// the grace period only, working or not. The hang guard kills a child the runner held on to and
// fails the test.
TEST_F(KWProcessRunnerTest, StoppedChildIsLeftToWorkAndEndedWhenItStopsWorking)
{
    struct Case {
        const char *name;
        const char *onTerm;   // what the child (bash, its output file as $1) does on SIGTERM
        const char *waits;    // how it waits for it
        int timeoutMs;        // > 0: stopped by this time limit instead of stop()
        int signal;           // that ended it: 0 when it ended by itself
        int lines;            // in its output then; -1: any
    };
    const char *const kLoop = "while :; do sleep 0.05; done";
    const Case cases[] = {
        {"writes for 2 s, then ends", "for i in $(seq 20); do echo x >> \"$1\"; sleep 0.1; done; exit 0", kLoop, 0,
         0, 21},
        {"computes for 8 s without writing, then ends",
         "end=$((SECONDS + 8)); while ((SECONDS < end)); do :; done; echo x >> \"$1\"; exit 0", kLoop, 0, 0, 2},
        // Works for 20 times the grace period and longer than a check of its work looks back,
        // then neither ends nor works: all its work is in, and only SIGKILL ends it.
        {"writes for 3 s, computes for 6 s, then does nothing",
         "for i in $(seq 30); do echo x >> \"$1\"; sleep 0.1; done; "
         "end=$((SECONDS + 6)); while ((SECONDS < end)); do :; done; echo x >> \"$1\"; exec sleep 600",
         kLoop, 0, SIGKILL, 32},
        // SIGTERM ignored by a child that does nothing: neither the processor nor the file.
        {"does nothing", "", "exec sleep 600", 0, SIGKILL, 1},
        {"stopped by its time limit, writes without end", "while :; do echo x >> \"$1\"; sleep 0.1; done", kLoop,
         500, SIGKILL, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = makeTempDir();
        const QString output = dir + QStringLiteral("/out.bin");
        const QString child =
            writeFile(dir + QStringLiteral("/child.sh"),
                      "trap '" + QByteArray(c.onTerm) + "' TERM; echo x > \"$1\"; echo started; " + c.waits + "\n");
        KWProcessRunner::Options options;
        options.expectedOutputFile = output;
        options.stopGraceMs = 300;
        options.stopWaitsWhileWorking = true;
        options.timeoutMs = c.timeoutMs;
        const QString script = QStringLiteral("exec bash '%1' '%2'").arg(child, output);
        const KWProcessResult result = c.timeoutMs > 0 ? sh(script, options) : shStoppedAtFirstLine(script, options);
        EXPECT_EQ(result.outcome, c.timeoutMs > 0 ? KWProcessOutcome::TimedOut : KWProcessOutcome::Stopped);
        EXPECT_EQ(result.signal, c.signal) << result.description().toStdString();
        if (c.lines >= 0) {
            EXPECT_EQ(readFile(output).count('x'), c.lines);
        }
    }
}

// A stopped child is judged by the work it shows on the runners' clock, which the test moves on,
// never by a fixed limit: one that writes its output or reports progress every 4 s for ten
// minutes after the stop is left to end by itself; one that shows no work and only uses the
// processor gets SIGKILL once it has done so for the bound, counted from the stop or from its
// last shown work. The clock moves 4 s at each "work" or "progress" line the child writes, and
// runs 30 times as fast as real time once it writes "spin". The child is left without the
// processor for a quarter second of every half second meanwhile, as on a busy machine: a child
// that spins is not taken for one that does nothing because the clock ran on while it waited.
TEST_F(KWProcessRunnerTest, StoppedChildIsJudgedByTheWorkItShowsNotByAFixedLimit)
{
    using Clock = RunnerClock::Clock;
    struct Case {
        const char *name;
        const char *onTerm;   // what the child (bash, its output file as $1) does on SIGTERM
        bool killed;          // for using only the processor past the bound
        int lines;            // in its output then
    };
    const char *const kWritesTenMinutes = "for i in $(seq 150); do echo x >> \"$1\"; echo work; done; ";
    const Case cases[] = {
        {"writes its output for 10 min, then ends", "exit 0", false, 151},
        {"reports progress for 10 min, then ends", "for i in $(seq 150); do echo progress; done; exit 0",
         false, 1},
        {"only computes", "echo spin; while :; do :; done", true, 1},
        {"writes its output for 10 min, then only computes", "echo spin; while :; do :; done", true, 151},
    };
    constexpr std::chrono::seconds kStep{4};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RunnerClock clock;
        const QString dir = makeTempDir();
        const QString output = dir + QStringLiteral("/out.bin");
        QByteArray onTerm = c.onTerm;
        if (c.lines > 1)
            onTerm.prepend(kWritesTenMinutes);
        const QString child = writeFile(dir + QStringLiteral("/child.sh"),
                                        "trap '" + onTerm + "' TERM; echo x > \"$1\"; echo started; "
                                        "while :; do sleep 0.05; done\n");
        KWProcessRunner::Options options;
        options.expectedOutputFile = output;
        options.stopGraceMs = 300;
        options.stopWaitsWhileWorking = true;
        std::atomic<bool> started{false};
        Clock::time_point lastWork;   // on the runners' clock
        options.onStdoutLine = [&](const QByteArray &line) {
            if (line == "started")
                started = true;
            if (line == "work" || line == "progress") {
                RunnerClock::advance(kStep);
                lastWork = RunnerClock::now();
            }
            if (line == "progress")
                m_runner.noteProgress();
            if (line == "spin")
                RunnerClock::setRate(30);
        };
        const ChildPauser pauser([this] { return QList<pid_t>{m_runner.pid()}; });
        Clock::time_point stoppedAt;
        std::thread stopper([&] {
            while (!started)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            stoppedAt = RunnerClock::now();
            m_runner.stop();
        });
        const KWProcessResult result = sh(QStringLiteral("exec bash '%1' '%2'").arg(child, output), options);
        const Clock::time_point endedAt = RunnerClock::now();
        stopper.join();
        EXPECT_EQ(result.outcome, KWProcessOutcome::Stopped);
        EXPECT_EQ(result.signal, c.killed ? SIGKILL : 0) << result.description().toStdString();
        EXPECT_EQ(result.killedComputingOnly, c.killed);
        EXPECT_EQ(readFile(output).count('x'), c.lines);
        if (c.lines > 1 || !c.killed) {
            EXPECT_GE(clockMs(stoppedAt, lastWork), 10 * 60 * 1000);
        }
        if (c.killed) {
            EXPECT_GT(pauser.pauses(), 0);
            // The runner may see the last line reach the output before the test reads the child's
            // "work" line after it and moves the clock: its last work can lie one step before the
            // test's.
            const auto slackMs = c.lines > 1 ? std::chrono::duration_cast<std::chrono::milliseconds>(kStep).count() : 0;
            EXPECT_GE(clockMs(std::max(stoppedAt, lastWork), endedAt), KWProcessRunner::kProcessorOnlyMs - slackMs);
            EXPECT_TRUE(result.description().contains(QLatin1String("without output or progress")))
                << result.description().toStdString();
        }
    }
}

TEST_F(KWProcessRunnerTest, GrandchildHoldingThePipesDoesNotHoldUpTheRun)
{
    // The grandchild lives until this test releases it (or 10 s pass) and leaves a mark when
    // it ends: the run must be over while it still lives.
    const QString dir = makeTempDir();
    const QString release = dir + QStringLiteral("/release");
    const QString ended = dir + QStringLiteral("/ended");
    QList<QByteArray> out;
    KWProcessRunner::Options options;
    options.onStdoutLine = [&](const QByteArray &line) { out.append(line); };
    const KWProcessResult result = sh(
        QStringLiteral("(i=0; while [ ! -e '%1' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done; "
                       "touch '%2') & echo done")
            .arg(release, ended),
        options);
    EXPECT_FALSE(QFile::exists(ended)) << "the run waited for the grandchild";
    writeFile(release, "");
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(out, QList<QByteArray>{"done"});
}

TEST_F(KWProcessRunnerTest, CapturesRawStandardOutputUpToTheLimit)
{
    KWProcessRunner::Options options;
    options.captureStdout = true;
    options.expectStdoutData = true;
    KWProcessResult result = sh(QStringLiteral(R"(printf 'a\r\nb\000c')"), options);
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.capturedStdout, QByteArray("a\r\nb\0c", 6));
    EXPECT_FALSE(result.captureOverflow);

    options.captureLimit = 4;
    result = sh(QStringLiteral("printf 0123456789"), options);
    EXPECT_EQ(result.capturedStdout, QByteArray("0123"));
    EXPECT_TRUE(result.captureOverflow);

    EXPECT_EQ(sh(QStringLiteral("true"), options).outcome, KWProcessOutcome::MissingOutput);
}

// The child gets the given arguments, environment and folder; a start failure is reported.
TEST_F(KWProcessRunnerTest, EnvironmentWorkingFolderAndArgumentsPassUnchanged)
{
    const QString dir = makeTempDir();
    KWProcessRunner::Options options;
    options.workingDirectory = dir;
    options.environment = {QStringLiteral("VELMORA_RUNNER_TEST=a b"), QStringLiteral("HOME=/elsewhere")};
    options.captureStdout = true;
    // No shell reads the arguments: quotes, $ and ; arrive as written.
    KWProcessResult result = m_runner.run(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral(R"(printf '%s|%s|%s|%s' "$VELMORA_RUNNER_TEST" "$HOME" "$PWD" "$1"; exit 4)"),
         QStringLiteral("sh"), QStringLiteral("x'; $(echo no) \"é")},
        options);
    EXPECT_EQ(result.outcome, KWProcessOutcome::ExitCode);
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(QString::fromUtf8(result.capturedStdout), QStringLiteral("a b|/elsewhere|%1|x'; $(echo no) \"é").arg(dir));

    options.workingDirectory = dir + QStringLiteral("/missing");
    result = m_runner.run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("true")}, options);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.startError, ENOENT);
}

// Helper for the next test, run as a child program of it: runs a shell that writes its pid into
// the file VELMORA_RUNNER_TIED_CHILD names (its command line holds that name) and never ends by
// itself, from the main thread, or from a worker thread with VELMORA_RUNNER_TIED_CHILD_ON_WORKER=1,
// until this program is killed.
TEST(KWProcessRunnerTiedChildHelper, RunsAChildUntilKilled)
{
    const QString marks = QString::fromLocal8Bit(qgetenv("VELMORA_RUNNER_TIED_CHILD"));
    if (marks.isEmpty())
        GTEST_SKIP() << "only run as the child of the tied-child test";
    const auto runChild = [&] {
        KWProcessRunner runner;
        runner.run(QStringLiteral("sh"),
                   {QStringLiteral("-c"), QStringLiteral(R"(echo $$ > "$1.new" && mv "$1.new" "$1" && while :; do sleep 1; done)"),
                    QStringLiteral("sh"), marks},
                   {});
    };
    if (qgetenv("VELMORA_RUNNER_TIED_CHILD_ON_WORKER") == "1") {
        std::thread worker(runChild);
        worker.join();
    } else {
        runChild();
    }
    ADD_FAILURE() << "the child ended before this program was killed";
}

// A program killed with SIGKILL takes the children its runners started with it, whichever thread
// started them: none runs on alone.
TEST(KWProcessRunnerTiedChildTest, AKilledProgramTakesItsChildrenWithIt)
{
    for (const bool onWorker : {false, true}) {
        SCOPED_TRACE(onWorker ? "started from a worker thread" : "started from the main thread");
        const QString marks = makeTempDir() + QStringLiteral("/child-pid");
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELMORA_RUNNER_TIED_CHILD"), marks);
        environment.insert(QStringLiteral("VELMORA_RUNNER_TIED_CHILD_ON_WORKER"), onWorker ? QStringLiteral("1") : QStringLiteral("0"));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_filter=KWProcessRunnerTiedChildHelper.RunsAChildUntilKilled")});
        ASSERT_TRUE(program.waitForStarted());
        pid_t child = 0;
        waitFor([&] {
            child = pid_t(readFile(marks).trimmed().toInt());
            return child > 0 || program.state() == QProcess::NotRunning;
        }, 60000);
        ASSERT_GT(child, 0) << program.readAll().toStdString();
        ASSERT_TRUE(velmora::test::childrenOf(pid_t(program.processId())).contains(child));

        program.kill();
        ASSERT_TRUE(program.waitForFinished(60000));
        const velmora::test::NamedProcesses left = velmora::test::processesLeftNaming(QFile::encodeName(marks));
        EXPECT_TRUE(left.pids.isEmpty()) << left.description();
    }
}

TEST_F(KWProcessRunnerTest, HandsStandardOutputOverRawChunkByChunk)
{
    QByteArray received;
    int chunks = 0;
    QList<QByteArray> lines;
    KWProcessRunner::Options options;
    options.onStdoutChunk = [&](const char *data, qsizetype size) {
        received.append(data, size);
        ++chunks;
    };
    options.onStdoutLine = [&](const QByteArray &line) { lines.append(line); };
    // 200 KiB of binary bytes with line ends among them, more than one read takes.
    const KWProcessResult result = sh(QStringLiteral(
        "i=0; while [ $i -lt 800 ]; do printf 'ab\\r\\n'; head -c 252 /dev/zero; i=$((i+1)); done"), options);
    EXPECT_TRUE(result.succeeded()) << result.description().toStdString();
    EXPECT_EQ(received.size(), 800 * 256);
    EXPECT_EQ(received.left(6), QByteArray("ab\r\n\0\0", 6));
    EXPECT_GE(chunks, 1);
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(KWProcessRunnerTest, WritesToStandardInputFromAnotherThread)
{
    KWProcessRunner::Options options;
    options.stdinPipe = true;
    QList<QByteArray> out;
    options.onStdoutLine = [&](const QByteArray &line) { out.append(line); };
    EXPECT_FALSE(m_runner.writeToStdin("early\n"));   // nothing runs yet
    bool written = false;
    std::thread writer([&] {
        while (!m_runner.isRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        written = m_runner.writeToStdin("pause\nquit\n");
    });
    const KWProcessResult result = sh(QStringLiteral(R"(while read cmd; do echo "got $cmd"; [ "$cmd" = quit ] && exit 0; done; exit 9)"), options);
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_TRUE(result.succeeded()) << result.description().toStdString();
    EXPECT_EQ(out, (QList<QByteArray>{"got pause", "got quit"}));
}

TEST_F(KWProcessRunnerTest, BlockingWriterFeedsMoreThanThePipeHoldsThenEndsTheInput)
{
    // 8 MB, far more than a socket buffer: the writer waits for the child, then closes stdin so
    // that the child sees the end and reports the count.
    KWProcessRunner::Options options;
    options.stdinPipe = true;
    QList<QByteArray> out;
    options.onStdoutLine = [&](const QByteArray &line) { out.append(line); };
    const QByteArray chunk(1 << 20, 'x');
    bool written = true;
    std::thread writer([&] {
        while (!m_runner.isRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (int i = 0; i < 8; ++i)
            written = written && m_runner.writeAllToStdin(chunk.constData(), chunk.size());
        m_runner.closeStdin();
    });
    const KWProcessResult result = sh(QStringLiteral("wc -c"), options);
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_TRUE(result.succeeded()) << result.description().toStdString();
    EXPECT_EQ(out, QList<QByteArray>{"8388608"});
    EXPECT_FALSE(m_runner.writeAllToStdin("late", 4));   // nothing runs any more
}

TEST_F(KWProcessRunnerTest, BlockingWriterGivesUpWhenTheChildStopsReading)
{
    // The child reads one line and exits: a writer still feeding it gets false, not SIGPIPE and
    // not a hang.
    KWProcessRunner::Options options;
    options.stdinPipe = true;
    const QByteArray chunk(1 << 20, 'y');
    bool written = true;
    std::thread writer([&] {
        while (!m_runner.isRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (int i = 0; i < 64 && written; ++i)
            written = m_runner.writeAllToStdin(chunk.constData(), chunk.size());
    });
    const KWProcessResult result = sh(QStringLiteral("head -c 10 >/dev/null; exit 0"), options);
    writer.join();
    EXPECT_TRUE(result.succeeded());
    EXPECT_FALSE(written);
}

TEST_F(KWProcessRunnerTest, RunsOnAPlainThreadWithoutAnEventLoop)
{
    KWProcessResult result;
    std::thread worker([&] { result = sh(QStringLiteral("exit 0")); });
    worker.join();
    EXPECT_TRUE(result.succeeded());
}

} // namespace
