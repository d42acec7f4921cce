#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvPublic.h"

#include "Utilities/Utilities.h"

#include <QtCore/QDir>

namespace {

const QString kUntitled = QStringLiteral("Untitled");
const QString kMP4 = QStringLiteral("mp4");
const QString kM4V = QStringLiteral("m4v");

bool sameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The extension written: see the header.
QString chosenExtension(const QString &ownExtension, const QString &given)
{
    if (ownExtension.isNull())
        return given;
    if (sameText(ownExtension, given))
        return ownExtension;
    if (sameText(ownExtension, kMP4) && sameText(given, kM4V))
        return kMP4;
    if (sameText(ownExtension, kM4V) && sameText(given, kMP4))
        return kM4V;
    return given;
}

} // namespace

QString GenDVDOutputPath(const QString &folder, const QString &name, const QString &suffix,
                         const QString &extension)
{
    QString base = kUntitled;
    QString ownExtension;   // null for a null name, empty when the name has none
    if (!name.isNull()) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        base = dot >= 0 ? name.left(dot) : name;
        ownExtension = dot >= 0 ? name.mid(dot + 1) : QStringLiteral("");
    }
    const QString directory = folder.isNull() ? QDir::homePath() : folder;
    const QString fileName = base + suffix + QLatin1Char('.') + chosenExtension(ownExtension, extension);
    return KWUniquePath(directory, fileName, 0);
}
