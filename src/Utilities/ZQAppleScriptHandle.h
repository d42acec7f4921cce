#pragma once
// Hand-offs to other programs. This desktop has no scripting bridge: adding files to a music
// library goes to KWPlatformActions::addToMusicLibrary (which has no library to hand them to and
// answers false), mail goes to KWPlatformActions::composeMail, and running a script answers
// false with a log line.
//
// Any thread; no state.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class ZQAppleScriptHandle {
public:
    // Each file's name (with extension) as its title.
    static bool copyMediaFile2iTunes(const QStringList &files);
    // Lists of unequal length: false and a log line.
    static bool copyMediaFile2iTunes(const QStringList &files, const QStringList &titles);
    // Not available here: a log line and false.
    static bool executeScriptWithPath(const QString &path, const QString &function, const QStringList &arguments);
    // A new message to the address with the subject, body and attachments, shown by the desktop's
    // mail program; returns at once. failed (may be null) is called on another thread when the mail
    // program could not be opened after the hand-off started.
    static bool sendEmailWithMail(const QString &address, const QString &subject, const QStringList &attachments,
                                  const QString &body, const std::function<void()> &failed = {});
};
