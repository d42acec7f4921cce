/*
 * Carries out desktop requests over D-Bus, through Qt's URL opener or by spawning xdg-email, and
 * answers each with a bool. shared() chooses the implementation anew on every call: an installed
 * one first, then the recording fake if the environment asks for it, then the desktop one. The
 * choice lives in one mutex-guarded state, and the lock covers only the choosing, not the requests
 * made on the result. The logind and file-manager requests go through callSucceeds(), which blocks
 * the calling thread. A mail hand-off can still fail after it returned true, and tells so through
 * a callback on a worker thread.
 */
#include "platform/KWPlatformActions.h"

#include "platform/KWPlatformLog.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtGui/QDesktopServices>

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char **environ;

namespace {

constexpr char kFakePlatformVariable[] = "VELMORA_FAKE_PLATFORM";
constexpr int kDBusTimeoutMs = 25000;

constexpr char kLogindService[] = "org.freedesktop.login1";
constexpr char kLogindManagerPath[] = "/org/freedesktop/login1";
constexpr char kLogindManagerInterface[] = "org.freedesktop.login1.Manager";
constexpr char kLogindOwnSessionPath[] = "/org/freedesktop/login1/session/auto";
constexpr char kLogindSessionInterface[] = "org.freedesktop.login1.Session";

constexpr char kFileManagerService[] = "org.freedesktop.FileManager1";
constexpr char kFileManagerPath[] = "/org/freedesktop/FileManager1";
constexpr char kFileManagerInterface[] = "org.freedesktop.FileManager1";

// True only when a proper reply arrives; an error reply, a timeout or an unconnected bus all give
// false, and the reply's values are not read. QDBus::Block runs no event loop while waiting, so a
// caller on the GUI thread freezes it for up to kDBusTimeoutMs, 25 seconds.
bool callSucceeds(const QDBusConnection &bus, const char *service, const char *path,
                  const char *interface, const char *method, const QVariantList &arguments)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage message = QDBusMessage::createMethodCall(
        QLatin1String(service), QLatin1String(path), QLatin1String(interface), QLatin1String(method));
    message.setArguments(arguments);
    const QDBusMessage reply = bus.call(message, QDBus::Block, kDBusTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool callLogindManager(const char *method, const QVariantList &arguments)
{
    return callSucceeds(QDBusConnection::systemBus(), kLogindService, kLogindManagerPath,
                        kLogindManagerInterface, method, arguments);
}

// logind on the system bus, QDesktopServices, and the file-manager interface on the session bus.
class KWDesktopPlatformActions : public KWPlatformActions {
public:
    // The argument is logind's "interactive" flag: with true, polkit may ask the user to
    // authenticate instead of refusing at once. It must stay a bool, as the D-Bus signature is
    // built from the variant's type.
    bool powerOff() override { return callLogindManager("PowerOff", {true}); }
    bool restart() override { return callLogindManager("Reboot", {true}); }

    // With a session id in the environment the manager ends that session by name. Without one,
    // logind itself resolves the "auto" path to the caller's session. A TerminateSession that
    // fails is not tried again the second way.
    bool logOut() override
    {
        const QString session = qEnvironmentVariable("XDG_SESSION_ID");
        if (!session.isEmpty())
            return callLogindManager("TerminateSession", {session});
        return callSucceeds(QDBusConnection::systemBus(), kLogindService, kLogindOwnSessionPath,
                            kLogindSessionInterface, "Terminate", {});
    }

    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }

    bool openPath(const QString &path) override
    {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }

    bool revealInFileManager(const QString &path) override
    {
        // Another process receives the URI and does not share this one's working directory, so a
        // relative path has to be made absolute first.
        const QString absolute = QFileInfo(path).absoluteFilePath();
        const QStringList uris{QUrl::fromLocalFile(absolute).toString()};
        if (callSucceeds(QDBusConnection::sessionBus(), kFileManagerService, kFileManagerPath,
                         kFileManagerInterface, "ShowItems", {uris, QString()}))
            return true;
        // Without a file manager answering on the session bus, the containing folder is opened
        // with nothing selected: /music/a.mp3 opens /music.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(absolute).absolutePath()));
    }

    bool addToMusicLibrary(const QStringList &paths) override
    {
        for (const QString &path : paths)
            KWPlatformLog(QStringLiteral("No music library to hand over to on this desktop: %1").arg(path));
        return false;
    }

    bool composeMail(const QString &address, const QString &subject, const QString &body,
                     const QStringList &attachments, const std::function<void()> &failed) override
    {
        return KWComposeMailWithXdgEmail(address, subject, body, attachments, failed);
    }
};

struct SharedState {
    std::mutex mutex;
    std::shared_ptr<KWPlatformActions> installed;
    std::shared_ptr<KWPlatformActions> fake;
    std::shared_ptr<KWPlatformActions> desktop;
    // Replaced instances stay alive: callers may still hold the reference shared() gave them.
    std::vector<std::shared_ptr<KWPlatformActions>> retired;
};

// Built on first use, so shared() and setShared() also work from another file's static
// initialiser, whatever the order of initialisation.
SharedState &sharedState()
{
    static SharedState state;
    return state;
}

} // namespace

KWPlatformActions &KWPlatformActions::shared()
{
    SharedState &state = sharedState();
    // The returned reference outlives this lock because no instance is destroyed while the state
    // exists: the fake and the desktop one are kept once made, and setShared() retires installed
    // ones.
    std::lock_guard lock(state.mutex);
    if (state.installed)
        return *state.installed;
    // Read on each call while nothing is installed, so a change of the variable counts from the
    // next call. A value other than exactly "1" selects the desktop.
    if (qEnvironmentVariable(kFakePlatformVariable) == QLatin1String("1")) {
        if (!state.fake)
            state.fake = std::make_shared<KWFakePlatformActions>();
        return *state.fake;
    }
    if (!state.desktop)
        state.desktop = std::make_shared<KWDesktopPlatformActions>();
    return *state.desktop;
}

void KWPlatformActions::setShared(std::shared_ptr<KWPlatformActions> actions)
{
    SharedState &state = sharedState();
    std::lock_guard lock(state.mutex);
    // The old instance is moved out before the new one is stored. A null argument leaves installed
    // empty, and shared() falls through to its defaults.
    if (state.installed)
        state.retired.push_back(std::move(state.installed));
    state.installed = std::move(actions);
}

bool KWFakePlatformActions::powerOff()
{
    record(QStringLiteral("powerOff"));
    return true;
}

bool KWFakePlatformActions::restart()
{
    record(QStringLiteral("restart"));
    return true;
}

bool KWFakePlatformActions::logOut()
{
    record(QStringLiteral("logOut"));
    return true;
}

bool KWFakePlatformActions::openUrl(const QUrl &url)
{
    record(QStringLiteral("openUrl ") + url.toString());
    return true;
}

bool KWFakePlatformActions::openPath(const QString &path)
{
    record(QStringLiteral("openPath ") + path);
    return true;
}

bool KWFakePlatformActions::revealInFileManager(const QString &path)
{
    record(QStringLiteral("reveal ") + path);
    return true;
}

bool KWFakePlatformActions::addToMusicLibrary(const QStringList &paths)
{
    record(QStringLiteral("musicLibrary ") + paths.join(QLatin1Char('|')));
    return false;
}

// The failure callback is ignored and never called. An empty field keeps its place between the
// bars: address "x", no subject and body "hi" give "composeMail x||hi".
bool KWFakePlatformActions::composeMail(const QString &address, const QString &subject, const QString &body,
                                        const QStringList &attachments, const std::function<void()> &)
{
    record(QStringLiteral("composeMail ") + (QStringList{address, subject, body} + attachments).join(QLatin1Char('|')));
    return true;
}

// Returns a copy taken under the lock, so a test can walk it while other threads still record.
QStringList KWFakePlatformActions::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void KWFakePlatformActions::clear()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

void KWFakePlatformActions::record(const QString &line)
{
    std::lock_guard lock(m_mutex);
    m_calls.append(line);
}

bool KWComposeMailWithXdgEmail(const QString &address, const QString &subject, const QString &body,
                               const QStringList &attachments, const std::function<void()> &failed)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty()) {
        KWPlatformLog(QStringLiteral("No mail hand-off: xdg-email is not on PATH."));
        return false;
    }
    // The full path serves as argv[0] and as the program to start, since posix_spawn(), unlike
    // posix_spawnp(), does not search PATH. No shell is involved: spaces and quotes in a subject
    // or path arrive unchanged.
    QList<QByteArray> arguments{QFile::encodeName(program), "--utf8"};
    if (!subject.isEmpty())
        arguments << "--subject" << subject.toUtf8();
    if (!body.isEmpty())
        arguments << "--body" << body.toUtf8();
    for (const QString &path : attachments) {
        arguments.append("--attach");
        arguments.append(QFile::encodeName(path));
    }
    arguments.append(address.toUtf8());
    // These pointers lead into the byte arrays of arguments, which must be neither changed nor
    // destroyed before posix_spawn() returns. The closing null marks the end of the vector.
    std::vector<char *> argv;
    argv.reserve(arguments.size() + 1);
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn() returns the error number itself and does not report through errno.
    const int error = posix_spawn(&pid, argv.front(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        KWPlatformLog(QStringLiteral("xdg-email could not start: %1").arg(QString::fromLocal8Bit(strerror(error))));
        return false;
    }
    // xdg-email waits for the mail program it opened: only a worker waits for it.
    std::thread([pid, failed] {
        int status = 0;
        pid_t done;
        // A signal can interrupt the wait, so EINTR tries again. Waiting also reaps the child,
        // which would otherwise stay a zombie.
        do {
            done = waitpid(pid, &status, 0);
        } while (done < 0 && errno == EINTR);
        // If waitpid() itself failed, status says nothing about the child, so neither the log line
        // nor the callback follows. An end by signal counts as failure and is logged as shells do:
        // signal 9 gives 137.
        if (done == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            KWPlatformLog(QStringLiteral("xdg-email ended with status %1.")
                              .arg(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)));
            // The worker holds its own copy of the callback, but whatever the callback refers to
            // must still exist when the mail program closes, perhaps much later.
            if (failed)
                failed();
        }
    }).detach();
    return true;
}
