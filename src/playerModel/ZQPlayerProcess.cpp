/*
 * Runs the player program on a worker thread per run and passes its output and its end to the
 * thread of a context object. launch() and launchWithOutput() differ only in the callback they
 * install; start() does the common work: it creates the object, registers it and then spawns the
 * thread. The worker blocks in the runner, then sets m_finished under m_mutex and signals m_ended,
 * which is what waitFinished() and so stopAndWait() rely on. retire() hands a run to a background
 * thread that does this waiting, so the caller need not.
 */
#include "playerModel/ZQPlayerProcess.h"

#include "platform/KWBundle.h"
#include "platform/KWPlayerProcessRegistry.h"
#include "Utilities/KWLog.h"

#include <QtCore/QDir>

#include <condition_variable>
#include <csignal>
#include <deque>

namespace {
// The wait after SIGKILL is bounded too, so the two waits of stopAndWait() last at most
// kStopGraceMs + 3000 ms together.
constexpr int kKillWaitMs = 3000;

// The thread that waits for retired players to end, one after the other (each got its SIGTERM
// when it was retired, so they end side by side). It is joined when the program ends.
class Reaper {
public:
    static Reaper &shared()
    {
        // The registry first: it must outlive the reaper, whose last releases leave it.
        KWPlayerProcessRegistry::shared();
        static Reaper reaper;
        return reaper;
    }
    // Setting the flag under the lock keeps serve() from missing it between its check and its
    // sleep. The join then lasts until the queued players have been worked off.
    ~Reaper()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    // The thread is started by the first player. The check is made under the mutex, so two callers
    // cannot both start one.
    void add(std::shared_ptr<ZQPlayerProcess> process)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(process));
            if (!m_thread.joinable())
                m_thread = std::thread([this] { serve(); });
        }
        m_wake.notify_all();
    }

private:
    void serve()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            // Quitting alone does not end the loop: with two players still queued when m_quit is
            // set, both are stopped first and only the empty queue returns.
            m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            std::shared_ptr<ZQPlayerProcess> process = std::move(m_queue.front());
            m_queue.pop_front();
            // Stopping can take seconds, and the release may run the destructor. Both happen
            // without the lock, so add() is not held up meanwhile.
            lock.unlock();
            process->stopAndWait();
            process.reset();   // joins its thread and leaves the registry
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<ZQPlayerProcess>> m_queue;
    std::thread m_thread;
    bool m_quit = false;
};
}

// Null is ignored. The signal has to go out before the move, which leaves the local pointer empty.
void ZQPlayerProcess::retire(std::shared_ptr<ZQPlayerProcess> process)
{
    if (!process)
        return;
    process->terminate();
    Reaper::shared().add(std::move(process));
}

std::shared_ptr<ZQPlayerProcess> ZQPlayerProcess::launch(QObject *context, const QStringList &arguments,
                                                         const QString &workingDirectory, RecordHandler onRecord,
                                                         EndHandler onEnded)
{
    return start(
        context, arguments, workingDirectory,
        [onRecord](KWProcessRunner::Options &options, const QPointer<QObject> &guard) {
            options.onStdoutLine = [guard, onRecord](const QByteArray &line) {
                const QList<KWPlayerLine> records = KWParsePlayerOutput(line);
                // Lines that yield no records post nothing. The records of one line travel in a
                // single queued call, so they arrive together and in order.
                if (records.isEmpty() || !guard)
                    return;
                QMetaObject::invokeMethod(
                    guard.data(),
                    [guard, onRecord, records] {
                        // Checked again on delivery, because the context may have gone after the
                        // call was posted.
                        if (!guard)
                            return;
                        for (const KWPlayerLine &record : records)
                            onRecord(record);
                    },
                    Qt::QueuedConnection);
            };
        },
        std::move(onEnded));
}

std::shared_ptr<ZQPlayerProcess> ZQPlayerProcess::launchWithOutput(QObject *context, const QStringList &arguments,
                                                                   const QString &workingDirectory,
                                                                   OutputHandler onOutput, EndHandler onEnded)
{
    return start(
        context, arguments, workingDirectory,
        [onOutput](KWProcessRunner::Options &options, const QPointer<QObject> &guard) {
            options.onStdoutChunk = [guard, onOutput](const char *data, qsizetype size) {
                if (size <= 0 || !guard)
                    return;
                // Copies the bytes: the queued call runs later, when the caller's buffer may
                // already hold something else.
                const QByteArray chunk(data, size);
                QMetaObject::invokeMethod(
                    guard.data(),
                    [guard, onOutput, chunk] {
                        if (guard)
                            onOutput(chunk);
                    },
                    Qt::QueuedConnection);
            };
        },
        std::move(onEnded));
}

std::shared_ptr<ZQPlayerProcess> ZQPlayerProcess::start(QObject *context, const QStringList &arguments,
                                                        const QString &workingDirectory,
                                                        OutputInstaller installOutput, EndHandler onEnded)
{
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<ZQPlayerProcess> process(new ZQPlayerProcess);
    process->m_workingDirectory = workingDirectory;
    // A fresh account has no snapshot or picture folder yet; the start would fail in a missing one.
    QDir().mkpath(workingDirectory);
    // The registry holds only a weak reference. A strong one would keep the run alive for good,
    // since its entry is removed by the destructor.
    std::weak_ptr<ZQPlayerProcess> weak = process;
    process->m_registryToken = KWPlayerProcessRegistry::shared().add([weak] {
        if (const std::shared_ptr<ZQPlayerProcess> p = weak.lock())
            p->stopAndWait();
    });
    const QString program = KWBundleBinPath(QStringLiteral("ZARoruve"));
    QPointer<QObject> guard(context);
    // The worker gets a plain pointer, so it does not prolong the life of the run it serves. The
    // destructor joins the thread before the members go, unless it runs on that very thread.
    ZQPlayerProcess *self = process.get();
    process->m_thread = std::thread([self, guard, program, arguments, workingDirectory, installOutput, onEnded] {
        KWProcessRunner::Options options;
        options.stdinPipe = true;
        options.workingDirectory = workingDirectory;
        options.stopGraceMs = kStopGraceMs;
        installOutput(options, guard);
        const KWProcessResult result = self->m_runner.run(program, arguments, options);
        // A requested stop or a SIGKILL is an expected end and is not logged as a failure.
        if (!result.succeeded() && !result.stopped() && result.signal != SIGKILL)
            KWLog("preview player: %@", result.description());
        {
            // Set before the end is posted, so isFinished() is already true when onEnded runs.
            std::lock_guard lock(self->m_mutex);
            self->m_finished = true;
        }
        self->m_ended.notify_all();
        if (guard)
            QMetaObject::invokeMethod(guard.data(), [guard, onEnded] {
                if (guard)
                    onEnded();
            }, Qt::QueuedConnection);
    });
    // Nothing can run before the thread exists: a run that ends at once is still reported.
    return process;
}

// For a run that has already ended the first wait returns at once, because waitFinished() tests
// the flag before it sleeps. The outcome of the second wait is not reported; isFinished() tells.
void ZQPlayerProcess::stopAndWait()
{
    terminate();
    if (waitFinished(kStopGraceMs))
        return;
    kill();
    waitFinished(kKillWaitMs);
}

ZQPlayerProcess::~ZQPlayerProcess()
{
    // On the worker itself waiting would hold up the very thread that has to report the end, so
    // there the program is just killed.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        stopAndWait();
    else
        m_runner.killNow();
    join();
    // Weak references have expired by now, so a registry callback that comes during destruction
    // finds nothing to stop.
    KWPlayerProcessRegistry::shared().remove(m_registryToken);
}

// A std::thread that is still joinable when destroyed ends the whole program, and a thread cannot
// join itself, hence the detach.
void ZQPlayerProcess::join()
{
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

bool ZQPlayerProcess::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

bool ZQPlayerProcess::write(const QByteArray &command)
{
    return !isFinished() && m_runner.writeToStdin(command);
}

// An end before the call counts as well, and spurious wakeups are absorbed by the predicate. With
// 0 ms it is a mere poll.
bool ZQPlayerProcess::waitFinished(int ms)
{
    std::unique_lock lock(m_mutex);
    return m_ended.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_finished; });
}
