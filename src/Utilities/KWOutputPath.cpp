#include "Utilities/KWOutputPath.h"

#include "Utilities/Utilities.h"

#include <QtCore/QDir>

namespace {

const QString kUntitled = QStringLiteral("Untitled");
const QString kReplacement = QStringLiteral("_");
const QString kMP4 = QStringLiteral("mp4");
const QString kM4V = QStringLiteral("m4v");

bool sameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The extension written for a name whose own media extension is `own` ("" for none).
QString chosenExtension(const QString &own, const QString &given)
{
    if (own.isEmpty())
        return given;
    if (sameText(own, given))
        return own;
    if (sameText(own, kMP4) && sameText(given, kM4V))
        return kMP4;
    if (sameText(own, kM4V) && sameText(given, kMP4))
        return kM4V;
    return given;
}

} // namespace

QString KWMediaExtensionOfName(const QString &name, const QString &suffix)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QStringLiteral("");
    const QString extension = name.mid(dot + 1);
    if (extension.isEmpty())
        return extension;
    if ((!suffix.isEmpty() && sameText(extension, suffix))
        || KWSupportedVideoExtensions().contains(extension, Qt::CaseInsensitive))
        return extension;
    return QStringLiteral("");
}

QString KWNameWithoutMediaExtension(const QString &name, const QString &suffix)
{
    if (name.isNull())
        return QString();
    const QString extension = KWMediaExtensionOfName(name, suffix);
    return extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1);
}

QString KWCleanOutputName(const QString &name)
{
    if (name.isNull())
        return QString();
    QString cleaned = name;
    cleaned.replace(QLatin1Char('/'), kReplacement);
    cleaned.replace(QChar(u'\0'), kReplacement);
    cleaned.replace(QStringLiteral(".."), kReplacement);
    return cleaned;
}

QString KWOutputFilePath(const QString &folder, const QString &name, const QString &nameSuffix,
                         const QString &extension)
{
    const QString home = QDir::homePath();
    QString directory = folder.isEmpty() ? home : folder;
    if (QDir::isRelativePath(directory))
        directory = home + QLatin1Char('/') + directory;
    directory = QDir::cleanPath(directory);

    const QString cleanedName = KWCleanOutputName(name);
    const QString cleanedExtension = extension.isNull() ? QStringLiteral("") : KWCleanOutputName(extension);
    QString base = kUntitled;
    QString written = cleanedExtension;
    if (!cleanedName.isNull()) {
        const QString own = KWMediaExtensionOfName(cleanedName, cleanedExtension);
        base = own.isEmpty() ? cleanedName : cleanedName.left(cleanedName.size() - own.size() - 1);
        written = chosenExtension(own, cleanedExtension);
        if (base.isEmpty())
            base = kUntitled;
    }
    base += KWCleanOutputName(nameSuffix);
    const QString fileName = written.isEmpty() ? base : base + QLatin1Char('.') + written;
    return KWUniquePath(directory, fileName, 0);
}

QString KWOutputNameForExtension(const QString &name, const QString &extension, const QString &earlier)
{
    if (name.isEmpty() || extension.isEmpty())
        return name;
    const QString earlierTail = QLatin1Char('.') + earlier;
    const bool givenEarlier = !earlier.isEmpty() && name.size() > earlierTail.size()
        && name.endsWith(earlierTail, Qt::CaseInsensitive);
    const QString own = givenEarlier ? name.right(earlier.size()) : KWMediaExtensionOfName(name, extension);
    const QString base = own.isEmpty() ? name : name.left(name.size() - own.size() - 1);
    return base + QLatin1Char('.') + chosenExtension(own, extension);
}
