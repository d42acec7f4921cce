#include "playerModel/ZQPlayerProcess.h"

#include "platform/KWBundle.h"
#include "platform/KWPlayerProcessRegistry.h"
#include "Utilities/KWLog.h"

#include <QtCore/QDir>

#include <csignal>

namespace {
constexpr int kKillWaitMs = 3000;
// mplayer ends its network-cache child only on SIGTERM: a player is asked first and killed only
// when it outlives this.
constexpr int kStopGraceMs = 1500;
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
                if (records.isEmpty() || !guard)
                    return;
                QMetaObject::invokeMethod(
                    guard.data(),
                    [guard, onRecord, records] {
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
    std::shared_ptr<ZQPlayerProcess> process(new ZQPlayerProcess);
    process->m_workingDirectory = workingDirectory;
    // A fresh account has no snapshot or picture folder yet; the start would fail in a missing one.
    QDir().mkpath(workingDirectory);
    std::weak_ptr<ZQPlayerProcess> weak = process;
    process->m_registryToken = KWPlayerProcessRegistry::shared().add([weak] {
        if (const std::shared_ptr<ZQPlayerProcess> p = weak.lock())
            p->stopAndWait();
    });
    const QString program = KWBundleBinPath(QStringLiteral("ZARoruve"));
    QPointer<QObject> guard(context);
    ZQPlayerProcess *self = process.get();
    process->m_thread = std::thread([self, guard, program, arguments, workingDirectory, installOutput, onEnded] {
        KWProcessRunner::Options options;
        options.stdinPipe = true;
        options.workingDirectory = workingDirectory;
        installOutput(options, guard);
        const KWProcessResult result = self->m_runner.run(program, arguments, options);
        if (!result.succeeded() && !result.stopped() && result.signal != SIGKILL)
            KWLog("preview player: %@", result.description());
        {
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
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        stopAndWait();
    else
        m_runner.killNow();
    join();
    KWPlayerProcessRegistry::shared().remove(m_registryToken);
}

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

bool ZQPlayerProcess::waitFinished(int ms)
{
    std::unique_lock lock(m_mutex);
    return m_ended.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_finished; });
}
