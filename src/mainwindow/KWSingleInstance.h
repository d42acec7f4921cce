#pragma once
// One running instance per user. The running instance listens on a socket in a private folder
// of the user's runtime folder (QStandardPaths::RuntimeLocation + "/velmora", mode 0700; the
// socket is owner-only too). A start first connects: when an instance answers, the start hands
// its command-line paths over (or, without paths, asks it to raise its window) and ends; when
// nobody answers it takes the folder's lock file, removes a stale socket and listens itself.
// A running instance that is busy (its event loop held up, or ending) gets a while to answer;
// one that still has not, or a hand-over that fails, leaves the start to run on its own.
//
// The running instance accepts connections only from its own user (the peer's uid, read with
// SO_PEERCRED) and only absolute paths of existing files; everything else is refused and logged.
//
// On a connection the running instance first greets with "VLMO\n" (from its event loop); only
// then does the start send its message: "VLMOPEN1", a big-endian 32-bit path count, then per
// path a big-endian 32-bit byte length and the UTF-8 bytes (at most 4096 paths of 16 KiB, 4 MiB
// in all). Answer: "OK\n" once the message was taken. A start that gives up before the
// greeting has sent nothing, so a busy instance never takes files that the start opens itself.

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QStringList>

class QLocalServer;
class QLocalSocket;

class KWSingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Start {
        Primary,      // nobody answered: this process is the running instance
        HandedOver,   // a running instance took the paths (or the raise request)
        Failed,       // an instance exists but did not answer in time, or the hand-over did not
                      // complete: this start runs on its own, without taking hand-overs
    };

    // How long a start waits for a busy running instance to answer.
    static constexpr int kBusyWaitMs = 30000;

    explicit KWSingleInstance(QObject *parent = nullptr);
    ~KWSingleInstance() override;

    // The private folder and the socket in it (created by claimOrHandOver()).
    static QString socketFolder();
    static QString socketPath();

    // Runs before the application object exists (no event loop needed): hands the paths to a
    // running instance, or claims the running role. Relative paths are made absolute against
    // the current folder first. On Failed, *message says why; on Primary it says why this
    // start cannot take hand-overs (no private folder, a socket path too long), if so.
    Start claimOrHandOver(const QStringList &paths, QString *message = nullptr, int busyWaitMs = kBusyWaitMs);
    // The primary listens (needs the application object). False when it cannot; the program
    // then runs on without taking hand-overs.
    bool listen();
    bool isListening() const;

    // The paths a running instance accepts from a hand-over: absolute, clean and naming an
    // existing file. The rest go to *refused with the reason ("<path>: not absolute", ...).
    static QStringList acceptedPaths(const QStringList &paths, QStringList *refused = nullptr);
    // True when the process at the other end of a connected local socket runs as this user.
    static bool peerIsThisUser(int socketDescriptor);

    // Encodes a hand-over message; decodes one, answering false while it is incomplete and
    // setting *malformed when it can never become valid.
    static QByteArray encodeMessage(const QStringList &paths);
    static bool decodeMessage(const QByteArray &bytes, QStringList *paths, bool *malformed);

Q_SIGNALS:
    // Accepted paths of a hand-over with paths (never empty).
    void filesHandedOver(const QStringList &paths);
    // A start without paths: bring the running window to the front.
    void raiseRequested();

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);

    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
    QHash<QLocalSocket *, QByteArray> m_buffers;
};
