#pragma once
// One run of the player program (Contents/bin/ZARoruve) on a worker thread of its own.
//
// - The thread lives as long as the program: the program dies with the thread that spawned it
//   (PR_SET_PDEATHSIG), so a program whose owner vanished never runs on.
// - The run is registered with the player registry for its life, so a Stop of everything or the
//   quit ends it, and only it.
// - Output records and the end are handed to the context object's thread (queued), and only
//   while the context lives.
// - Stopping: the program gets SIGTERM, which the wrapper passes on to mplayer, and the wrapper
//   kills mplayer only after its own grace (kKWPlayerStopGraceSeconds); the program itself is
//   killed only when it outlives a longer grace, so the wrapper always gets to end mplayer.
//   stopAndWait() (and the destructor) wait for that; retire() lets a window go on at once.

#include "platform/KWFrameTransport.h"
#include "platform/KWPlayerProtocol.h"
#include "platform/KWProcessRunner.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class ZQPlayerProcess : public std::enable_shared_from_this<ZQPlayerProcess> {
public:
    using RecordHandler = std::function<void(const KWPlayerLine &)>;
    using EndHandler = std::function<void()>;

    using OutputHandler = std::function<void(const QByteArray &chunk)>;

    // Starts the program with the arguments in the working folder (created when missing).
    static std::shared_ptr<ZQPlayerProcess> launch(QObject *context, const QStringList &arguments,
                                                   const QString &workingDirectory, RecordHandler onRecord,
                                                   EndHandler onEnded);
    // The same, handing over standard output raw, chunk by chunk as it arrives.
    static std::shared_ptr<ZQPlayerProcess> launchWithOutput(QObject *context, const QStringList &arguments,
                                                             const QString &workingDirectory, OutputHandler onOutput,
                                                             EndHandler onEnded);
    ~ZQPlayerProcess();   // stops a program that still runs (stopAndWait) and waits for its thread

    // Ends the run without waiting: SIGTERM now; the wait for the end (and the SIGKILL after the
    // grace, if it comes to that) happens on a thread of its own, where the run's last reference
    // goes. The run stays registered until it ended, so ending every player still waits for it.
    // What the run reports after this is still delivered to its context: callers drop it.
    static void retire(std::shared_ptr<ZQPlayerProcess> process);

    bool isFinished() const;
    // Writes a command; dropped when the program is gone.
    bool write(const QByteArray &command);
    void terminate() { m_runner.stop(); }   // SIGTERM; the wrapper passes it on
    void kill() { m_runner.killNow(); }
    // SIGTERM, and SIGKILL only when the program outlives the grace; returns once it ended
    // (bounded). How every player is stopped: mplayer's cache child ends only on SIGTERM.
    void stopAndWait();
    // How long a stopped program may take before it gets SIGKILL: longer than the wrapper gives
    // mplayer.
    static constexpr int kStopGraceMs = int(kKWPlayerStopGraceSeconds) * 1000 + 2000;
    qint64 pid() const { return m_runner.pid(); }
    QString workingDirectory() const { return m_workingDirectory; }
    // Waits (bounded) until the program has ended. False when it outlived the wait.
    bool waitFinished(int ms);

private:
    ZQPlayerProcess() = default;
    using OutputInstaller = std::function<void(KWProcessRunner::Options &, const QPointer<QObject> &)>;
    static std::shared_ptr<ZQPlayerProcess> start(QObject *context, const QStringList &arguments,
                                                  const QString &workingDirectory, OutputInstaller installOutput,
                                                  EndHandler onEnded);
    void join();

    KWProcessRunner m_runner;
    std::thread m_thread;
    QString m_workingDirectory;
    int m_registryToken = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_finished = false;
};
