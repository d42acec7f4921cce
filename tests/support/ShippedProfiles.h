#pragma once
// The shipped video-type profiles of a builder, read from the application folder's profile
// files; shared by the builder tests and the builder benchmark.

#include "convertAndProfile/KWProfileManager.h"
#include "convertAndProfile/ZQProfileParser.h"

#include <QtCore/QDir>
#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>
#include <utility>

namespace velmora::test {

// Every shipped video-type profile that names the builder, with its file name, by file name.
inline QList<std::pair<QString, std::shared_ptr<KWProfile>>> shippedProfilesOf(const char *builder)
{
    QList<std::pair<QString, std::shared_ptr<KWProfile>>> found;
    const QString folder = KWProfileManager::profileFolderOfType(kZQProfileTypeVideo);
    for (const QString &file : QDir(folder).entryList({QStringLiteral("*.plist")}, QDir::Files, QDir::Name)) {
        if (file.startsWith(QLatin1String("Category")))
            continue;
        auto profile = KWProfile::parserFromContentOfFile(folder + QLatin1Char('/') + file);
        if (profile && profile->argvAssembler() == QLatin1String(builder))
            found.append({file, profile});
    }
    return found;
}

} // namespace velmora::test
