/*
 * Runs a private pulseaudio as a child process on a worker thread and points PULSE_SERVER at its
 * socket, so that pactl and other children reach it. The constructor returns once pactl gets an
 * answer or a step has failed, which leaves the reason in m_failure. The destructor undoes all of
 * it, also after a constructor that gave up early.
 */
#include "support/KWTestSoundServer.h"

#include "platform/KWProcessRunner.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cstdlib>

namespace velmora::test {

KWTestSoundServer::KWTestSoundServer() : m_runner(std::make_unique<KWProcessRunner>())
{
    // Saved before the first early return, because the destructor restores it on every path. The
    // flag tells a variable set to nothing from an unset one.
    m_hadPreviousServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    m_previousServer = qgetenv("PULSE_SERVER");
    // A short folder of its own under /tmp, whatever TMPDIR is: a socket path must fit the
    // 108 bytes of sun_path, and a long TMPDIR would have the server cut it.
    char folder[] = "/tmp/vpa-XXXXXX";
    if (!::mkdtemp(folder)) {
        m_failure = QStringLiteral("cannot make a folder for the sound server's socket");
        return;
    }
    m_folder = QFile::decodeName(folder);
    const QString socket = m_folder + QStringLiteral("/native");

    qputenv("PULSE_SERVER", QStringLiteral("unix:%1").arg(socket).toUtf8());

    const QString program = KWProcessRunner::findProgram(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
        m_failure = QStringLiteral("pulseaudio is not installed (tools/install-deps.sh installs it)");
        return;
    }
    // -n skips the default startup script, so just the modules loaded here exist; the idle time of
    // -1 keeps the server up while no client is connected.
    const QStringList arguments = {
        QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"), QStringLiteral("--exit-idle-time=-1"),
        QStringLiteral("--use-pid-file=false"), QStringLiteral("--disable-shm=true"), QStringLiteral("-n"),
        QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=error"),
        QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=%1").arg(socket),
        QStringLiteral("--load=module-null-sink sink_name=%1").arg(QLatin1String(kSinkName)),
        QStringLiteral("--load=module-null-source source_name=%1").arg(QLatin1String(kSourceName)),
    };
    KWProcessRunner::Options options;
    options.environment = {QStringLiteral("PULSE_RUNTIME_PATH=%1").arg(m_folder),
                           QStringLiteral("XDG_RUNTIME_DIR=%1").arg(m_folder)};
    // The lambda copies its arguments, since the thread outlives these locals.
    m_thread = std::thread([this, program, arguments, options] { m_runner->run(program, arguments, options); });

    KWProcessRunner pactl;
    KWProcessRunner::Options quiet;
    quiet.captureStdout = true;
    m_running = waitFor([&] { return pactl.run(QStringLiteral("pactl"), {QStringLiteral("info")}, quiet).succeeded(); },
                        30000);
    if (!m_running)
        m_failure = QStringLiteral("the private sound server did not answer");
}

KWTestSoundServer::~KWTestSoundServer()
{
    // Stop comes before join: the server does not exit by itself, so join would wait forever.
    m_runner->stop();
    if (m_thread.joinable())
        m_thread.join();
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
    if (m_hadPreviousServer)
        qputenv("PULSE_SERVER", m_previousServer);
    else
        qunsetenv("PULSE_SERVER");
}

} // namespace velmora::test
