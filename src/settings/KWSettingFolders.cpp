#include "settings/KWSettingFolders.h"

#include "Utilities/Utilities.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

namespace {

QString standardFolder(QStandardPaths::StandardLocation location, const QString &fallbackName)
{
    const QString folder = QStandardPaths::writableLocation(location);
    if (!folder.isEmpty())
        return folder;
    return QDir::homePath() + QLatin1Char('/') + fallbackName;
}

} // namespace

QString KWSettingMoviesFolder()
{
    return QDir::cleanPath(standardFolder(QStandardPaths::MoviesLocation, QStringLiteral("Videos"))
                           + QLatin1Char('/') + kKWMoviesSubfolderName);
}

QString KWSettingPicturesFolder()
{
    return QDir::cleanPath(standardFolder(QStandardPaths::PicturesLocation, QStringLiteral("Pictures")));
}

void KWSettingCreateMoviesFolder()
{
    const QString folder = KWSettingMoviesFolder();
    if (!QFileInfo(folder).isDir())
        KWCreateDirectory(folder);
}
