#pragma once
// The DVD reader: turns the title structure of a disc, VIDEO_TS folder or ISO image into
// KWDVDTitle items with their tracks, and lists the mounted discs of optical drives.
//
// readDVDIFODevice runs on the DVD source sheet's analysis thread, one call at a time;
// getMountedDiscs on the main thread. Neither keeps state between calls.

#include "model/KWDVDTitle.h"
#include "model/ZQDVDSourceInfo.h"
#include "platform/KWDVDStructure.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

// Keys of the dictionary readDVDIFODevice returns:
//   "numberOfTitles": uint (QMetaType::UInt), the disc's title count;
//   "listOfTitles":   KWDVDTitleList (QVariant::fromValue; read it with value<KWDVDTitleList>()),
//                     one title per title of the disc, in the disc's order.
inline const QString kKWDVDNumberOfTitlesKey = QStringLiteral("numberOfTitles");
inline const QString kKWDVDListOfTitlesKey = QStringLiteral("listOfTitles");

// Where the mounted volumes and the block devices' peripheral types are read.
inline const QString kKWMountTablePath = QStringLiteral("/proc/self/mounts");
inline const QString kKWSysfsRoot = QStringLiteral("/sys");

// Limits of the tracks a title takes from the disc.
inline constexpr int kKWDVDMaxAudioTracks = 9;
inline constexpr int kKWDVDMaxSubtitleTracks = 32;

class ZQDVDUtilities {
public:
    // The titles of the DVD at path (a folder holding VIDEO_TS, the VIDEO_TS folder, an ISO
    // image, or a path on a mounted disc), as the dictionary above. nullopt (nil) when the
    // structure cannot be read; the failure is written to the console and the log. device (the
    // source's devicePath) is not used: the device behind the path is found here when needed.
    static std::optional<QVariantMap> readDVDIFODevice(const QString &path, const QString &device);

    // One source (type 1) per mounted volume of an optical drive, in mount-table order.
    static QList<std::shared_ptr<ZQDVDSourceInfo>> getMountedDiscs();
    static QList<std::shared_ptr<ZQDVDSourceInfo>> getMountedDiscs(const QString &mountTable,
                                                                   const QString &sysfsRoot);

    // The path handed to the structure library: an ISO file itself; a folder whose VIDEO_TS
    // (the folder itself when its path ends in "VIDEO_TS") holds an IFO file as given; else the
    // optical device behind the path when there is one, else the path as given.
    static QString readerPathForPath(const QString &path, const QString &mountTable = kKWMountTablePath,
                                     const QString &sysfsRoot = kKWSysfsRoot);

    // The block device of the optical drive whose mounted volume holds path; null when path does
    // not exist or lies on no optical drive.
    static QString opticalDeviceForPath(const QString &path, const QString &mountTable,
                                        const QString &sysfsRoot);

    // The dictionary for a structure read by the library.
    static QVariantMap dictionaryFromStructure(const KWDVDStructure &structure);
    // One title made from the library's record; its default audio track is chosen.
    static std::shared_ptr<KWDVDTitle> titleFromStructure(int index, const KWDVDTitleStructure &record);

    // English name of a language code from the disc, trimmed of blanks; "??" when unknown.
    static QString languageNameForDiscCode(const std::string &code);
};
