#pragma once
// What the program asks of the desktop: power-off, restart and log-out through logind over D-Bus,
// opening an address or a file, revealing a file in the file manager. One implementation for the
// desktop and a recording fake for tests, chosen in shared(): the fake when the environment
// variable VELMORA_FAKE_PLATFORM is set to 1, or when a test installed one with setShared().

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <mutex>

class KWPlatformActions {
public:
    virtual ~KWPlatformActions() = default;

    virtual bool powerOff() = 0;
    virtual bool restart() = 0;
    virtual bool logOut() = 0;
    virtual bool openUrl(const QUrl &url) = 0;
    virtual bool openPath(const QString &path) = 0;   // a file or folder with its default application
    virtual bool revealInFileManager(const QString &path) = 0;
    // Hands converted files to the desktop's music library. Linux desktops have no such library
    // to hand files to: the desktop implementation logs the paths it would hand over and
    // reports false.
    virtual bool addToMusicLibrary(const QStringList &paths) = 0;
    // A new message in the desktop's mail program (KWComposeMailWithXdgEmail); returns at once.
    // failed (may be null) is called on another thread when the mail program could not be
    // opened after the hand-off started.
    virtual bool composeMail(const QString &address, const QString &subject, const QString &body,
                             const QStringList &attachments, const std::function<void()> &failed) = 0;

    static KWPlatformActions &shared();
    static void setShared(std::shared_ptr<KWPlatformActions> actions);   // null restores the default
};

// Starts xdg-email with one argument per value ("--utf8", "--subject", subject, "--body", body,
// "--attach" and a path per attachment, then the address; an empty subject or body leaves its
// option out, as xdg-email refuses empty values) and returns without waiting for it: xdg-email
// stays until the mail program it started is closed. A worker thread waits for it, logs a
// non-zero exit and then calls failed (when given) on that thread. False, with a log line, when
// xdg-email is not on PATH or cannot start.
bool KWComposeMailWithXdgEmail(const QString &address, const QString &subject, const QString &body,
                               const QStringList &attachments, const std::function<void()> &failed = {});

// Records every call as one line ("powerOff", "openUrl <url>", "openPath <path>",
// "reveal <path>", "restart", "logOut", "composeMail <address>|<subject>|<body>|<path>...") and
// reports success; "musicLibrary <path>|<path>..." reports false, as the desktop does.
class KWFakePlatformActions : public KWPlatformActions {
public:
    bool powerOff() override;
    bool restart() override;
    bool logOut() override;
    bool openUrl(const QUrl &url) override;
    bool openPath(const QString &path) override;
    bool revealInFileManager(const QString &path) override;
    bool addToMusicLibrary(const QStringList &paths) override;
    bool composeMail(const QString &address, const QString &subject, const QString &body,
                     const QStringList &attachments, const std::function<void()> &failed) override;

    QStringList calls() const;
    void clear();

private:
    void record(const QString &line);
    mutable std::mutex m_mutex;
    QStringList m_calls;
};
