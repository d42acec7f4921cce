#pragma once
// The shipped DVD profiles of the built catalogue, by builder name ("ArgvAssembler"), and the
// roads of the DVD table whose builders exist.

#include "convertAndProfile/KWProfileManager.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "convertAndProfile/encoder/KWArgvAssemblerTables.h"

#include <QtCore/QDir>
#include <QtCore/QMap>
#include <QtCore/QSet>

#include <memory>

namespace velmora::test {

// The first shipped DVD profile (by file name) of each builder name.
inline const QMap<QString, std::shared_ptr<KWProfile>> &shippedDVDProfiles()
{
    static const QMap<QString, std::shared_ptr<KWProfile>> profiles = [] {
        QMap<QString, std::shared_ptr<KWProfile>> found;
        const QString folder = KWProfileManager::profileFolderOfType(kZQProfileTypeDVD);
        for (const QString &file : QDir(folder).entryList({QStringLiteral("*.plist")}, QDir::Files, QDir::Name)) {
            if (file.startsWith(QLatin1String("Category")))
                continue;
            auto profile = KWProfile::parserFromContentOfFile(folder + QLatin1Char('/') + file);
            if (profile && !found.contains(profile->argvAssembler()))
                found.insert(profile->argvAssembler(), profile);
        }
        return found;
    }();
    return profiles;
}

// A copy of the shipped profile of the row's name; null when none ships.
inline std::shared_ptr<KWProfile> shippedDVDProfile(const char *name)
{
    const auto profile = shippedDVDProfiles().value(QString::fromLatin1(name));
    return profile ? profile->copy() : nullptr;
}

inline const QSet<QString> &builtDVDRoads()
{
    static const QSet<QString> roads = {
        QStringLiteral("H.264, muxer chosen by the suffix"), QStringLiteral("H.264, muxer \"psp\""),
        QStringLiteral("MPEG-4, muxer chosen by the suffix"), QStringLiteral("MPEG-4, muxer \"psp\""),
        QStringLiteral("AVI, builder chosen by the video codec"), QStringLiteral("AVI, DivX always"),
        QStringLiteral("AVC"), QStringLiteral("FLV"),
        QStringLiteral("Transport streams/MPEG-4"), QStringLiteral("Transport streams/H.264"),
        QStringLiteral("Transport streams/MPEG-2"), QStringLiteral("MPEG-2"), QStringLiteral("WMV"),
        QStringLiteral("Audio only"), QStringLiteral("Backups"),
    };
    return roads;
}

inline bool isBuiltDVDRoad(const KWDVDArgvAssemblerRow &row)
{
    return builtDVDRoads().contains(QString::fromLatin1(row.road));
}

inline bool isAVIPickerRoad(const KWDVDArgvAssemblerRow &row)
{
    return QString::fromLatin1(row.road) == QLatin1String("AVI, builder chosen by the video codec");
}

} // namespace velmora::test
