#include "Utilities/ZQAppleScriptHandle.h"

#include "Utilities/KWLog.h"
#include "platform/KWPlatformActions.h"

#include <QtCore/QFileInfo>

bool ZQAppleScriptHandle::copyMediaFile2iTunes(const QStringList &files)
{
    QStringList titles;
    titles.reserve(files.size());
    for (const QString &file : files)
        titles.append(QFileInfo(file).fileName());
    return copyMediaFile2iTunes(files, titles);
}

bool ZQAppleScriptHandle::copyMediaFile2iTunes(const QStringList &files, const QStringList &titles)
{
    if (files.size() != titles.size()) {
        KWLog("Count did not match: %d files, %d titles; nothing handed to the music library.",
              static_cast<int>(files.size()), static_cast<int>(titles.size()));
        return false;
    }
    return KWPlatformActions::shared().addToMusicLibrary(files);
}

bool ZQAppleScriptHandle::executeScriptWithPath(const QString &path, const QString &function, const QStringList &)
{
    KWLog("Scripts cannot run on this desktop (AppleScript is not available): %@ %@", path, function);
    return false;
}

bool ZQAppleScriptHandle::sendEmailWithMail(const QString &address, const QString &subject,
                                            const QStringList &attachments, const QString &body,
                                            const std::function<void()> &failed)
{
    return KWPlatformActions::shared().composeMail(address, subject, body, attachments, failed);
}
