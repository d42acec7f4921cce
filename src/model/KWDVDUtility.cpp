#include "model/KWDVDUtility.h"

#include "Utilities/KWLog.h"
#include "model/KWLanguageHelpers.h"
#include "platform/KWFolderListing.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSizeF>

#include <cstdio>

namespace {

const QString kVideoTSFolderName = QStringLiteral("VIDEO_TS");
const QString kIFOExtension = QStringLiteral(".ifo");
const QString kUnknownLanguageName = QStringLiteral("??");
const QString kDevicePrefix = QStringLiteral("/dev/");
// The SCSI peripheral device type of optical drives.
const QByteArray kOpticalPeripheralType = QByteArrayLiteral("5");
constexpr qint64 kMaxMountTableBytes = 4 * 1024 * 1024;
constexpr qint64 kMaxPeripheralTypeBytes = 64;

constexpr float kFps25 = 25.0f;
constexpr float kFps2997 = 29.97f;
constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerMinute = 60;

// ---- Names of the library's codes ----

QString videoCodecName(int code)
{
    switch (code) {
    case 0: return QStringLiteral("mpeg1");
    case 1: return QStringLiteral("mpeg2");
    default: return kKWDVDUnknownCodec;
    }
}

QString videoStandardName(int code)
{
    switch (code) {
    case 0: return QStringLiteral("ntsc");
    case 1: return QStringLiteral("pal");
    default: return kKWDVDUnknownStandard;
    }
}

constexpr int kStandardNTSC = 0;
constexpr int kStandardPAL = 1;

struct PictureSize {
    int width;
    int palHeight;
    int ntscHeight;
};
constexpr PictureSize kPictureSizes[] = {
    {720, 576, 480},
    {704, 576, 480},
    {352, 576, 480},
    {352, 288, 240},
};

QSizeF pictureSize(int standard, unsigned code)
{
    if (code >= std::size(kPictureSizes))
        return QSizeF(0, 0);
    const PictureSize &size = kPictureSizes[code];
    if (standard == kStandardPAL)
        return QSizeF(size.width, size.palHeight);
    if (standard == kStandardNTSC)
        return QSizeF(size.width, size.ntscHeight);
    return QSizeF(0, 0);
}

constexpr int kAspectCode4x3 = 0;
constexpr int kAspectCode16x9 = 3;

QSizeF displayAspect(int code)
{
    if (code == kAspectCode4x3)
        return QSizeF(4, 3);
    if (code == kAspectCode16x9)
        return QSizeF(16, 9);
    std::perror("Cannot parse DVD video aspect!!!");
    return QSizeF(1, 1);
}

QString audioCodecName(unsigned code)
{
    switch (code) {
    case 0: return QStringLiteral("ac3");
    case 2: return QStringLiteral("mpeg1");
    case 3: return QStringLiteral("mpeg2");
    case 4: return QStringLiteral("lpcm");
    case 6: return QStringLiteral("dts");
    default: return kKWDVDUnknownCodec;
    }
}

float framesPerSecond(int frameRateCode)
{
    if (frameRateCode == kKWDVDFrameRateCode25)
        return kFps25;
    if (frameRateCode == kKWDVDFrameRateCode2997)
        return kFps2997;
    return 0.0f;
}

// ---- Mount table and block devices ----

struct MountEntry {
    QString device;
    QString mountPoint;
};

// The mount table escapes blanks, tabs, line ends and backslashes as three octal digits.
QString unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3 && value < 256) {
                out += char(value);
                i += 3;
                continue;
            }
        }
        out += c;
    }
    return QString::fromUtf8(out);
}

QList<MountEntry> readMountTable(const QString &path)
{
    QList<MountEntry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const QByteArray table = file.read(kMaxMountTableBytes);
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || fields[0].isEmpty())
            continue;
        entries.append({unescapeMountField(fields[0]), unescapeMountField(fields[1])});
    }
    return entries;
}

// A local block device whose SCSI peripheral type is that of an optical drive. Links such as
// /dev/cdrom are followed to the device they name.
bool isOpticalDevice(const QString &device, const QString &sysfsRoot)
{
    if (!device.startsWith(kDevicePrefix))
        return false;
    const QString resolved = QFileInfo(device).canonicalFilePath();
    const QString name = QFileInfo(resolved.isEmpty() ? device : resolved).fileName();
    if (name.isEmpty())
        return false;
    QFile type(sysfsRoot + QStringLiteral("/block/") + name + QStringLiteral("/device/type"));
    if (!type.open(QIODevice::ReadOnly))
        return false;
    return type.read(kMaxPeripheralTypeBytes).trimmed() == kOpticalPeripheralType;
}

bool pathIsInside(const QString &path, const QString &mountPoint)
{
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

QString volumeName(const QString &mountPoint)
{
    const QString name = QFileInfo(mountPoint).fileName();
    return name.isEmpty() ? mountPoint : name;
}

// ---- Reader path ----

// Whether the folder holds a file with the extension .ifo in any case.
bool holdsIFOFile(const QString &folder)
{
    KWListingOptions options;
    options.includeHidden = true;
    options.includeFolders = false;
    for (const KWFolderEntry &entry : KWListFolder(folder, options)) {
        if (entry.name.toLower().endsWith(kIFOExtension))
            return true;
    }
    return false;
}

QString videoTSFolderOf(const QString &folder)
{
    if (folder.endsWith(kVideoTSFolderName))
        return folder;
    QString base = folder;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base == QLatin1String("/") ? base + kVideoTSFolderName : base + QLatin1Char('/') + kVideoTSFolderName;
}

} // namespace

QString ZQDVDUtilities::languageNameForDiscCode(const std::string &code)
{
    const QByteArray trimmed = QByteArray::fromStdString(code).trimmed();
    const char *name = KWLanguageNameForCode(trimmed.constData());
    return name ? QString::fromUtf8(name) : kUnknownLanguageName;
}

std::shared_ptr<KWDVDTitle> ZQDVDUtilities::titleFromStructure(int index, const KWDVDTitleStructure &record)
{
    auto title = KWDVDTitle::title();
    title->setIndex(index);
    title->setLength(record.hours * kSecondsPerHour + record.minutes * kSecondsPerMinute + record.seconds);
    title->setFrames(float(record.frames));
    title->setFps(framesPerSecond(record.frameRateCode));
    if (record.mainTitleFlag == 1) {
        title->setIsMainTitle(true);
        title->setIsSelected(true);
    }

    int videoNumber = 0;
    for (const KWDVDVideoStreamInfo &stream : record.videoStreams) {
        auto video = std::make_shared<KWDVDTVideo>();
        video->setVideoCodec(videoCodecName(stream.codec));
        video->setVideoStandard(videoStandardName(stream.standard));
        video->setVideoResolution(pictureSize(stream.standard, stream.pictureSize));
        video->setVideoAspect(displayAspect(stream.aspect));
        video->setIndex(++videoNumber);
        title->videoTracks().append(video);
    }

    const int audioCount = std::min<int>(int(record.audioStreams.size()), kKWDVDMaxAudioTracks);
    for (int a = 0; a < audioCount; ++a) {
        const KWDVDAudioStreamInfo &stream = record.audioStreams[a];
        auto audio = std::make_shared<KWDVDTAudio>();
        audio->setChannel(stream.channels);
        audio->setAudioCodec(audioCodecName(stream.codec));
        audio->setAudioLang(languageNameForDiscCode(stream.language));
        audio->setAudioID(stream.streamId);
        audio->setIndex(a);
        title->audioTracks().append(audio);
    }

    const int subtitleCount = std::min<int>(int(record.subtitleStreams.size()), kKWDVDMaxSubtitleTracks);
    for (int s = 0; s < subtitleCount; ++s) {
        auto subtitle = std::make_shared<KWDVDTSubtitle>();
        subtitle->setIndex(s);
        subtitle->setSubtitleName(languageNameForDiscCode(record.subtitleStreams[s].language));
        title->subtitleTracks().append(subtitle);
    }

    title->initializeTracksIndexOnDidLoadDVDTitleInfo();
    return title;
}

QVariantMap ZQDVDUtilities::dictionaryFromStructure(const KWDVDStructure &structure)
{
    QVariantMap dictionary;
    dictionary.insert(kKWDVDNumberOfTitlesKey, uint(structure.titles.size()));
    KWDVDTitleList titles;
    for (std::size_t t = 0; t < structure.titles.size(); ++t)
        titles.append(titleFromStructure(int(t), structure.titles[t]));
    KWLog("read DVD struct OK");
    dictionary.insert(kKWDVDListOfTitlesKey, QVariant::fromValue(titles));
    return dictionary;
}

QString ZQDVDUtilities::opticalDeviceForPath(const QString &path, const QString &mountTable,
                                            const QString &sysfsRoot)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    // The volume holding the path is the deepest mount point above it; of stacked mounts on one
    // point, the last one is the visible one.
    const MountEntry *volume = nullptr;
    const QList<MountEntry> entries = readMountTable(mountTable);
    for (const MountEntry &entry : entries) {
        if (pathIsInside(canonical, entry.mountPoint)
            && (!volume || entry.mountPoint.size() >= volume->mountPoint.size()))
            volume = &entry;
    }
    if (!volume || !isOpticalDevice(volume->device, sysfsRoot))
        return QString();
    return volume->device;
}

QString ZQDVDUtilities::readerPathForPath(const QString &path, const QString &mountTable,
                                          const QString &sysfsRoot)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isDir())
        return path;
    if (info.isDir() && holdsIFOFile(videoTSFolderOf(path)))
        return path;
    const QString device = opticalDeviceForPath(path, mountTable, sysfsRoot);
    return device.isEmpty() ? path : device;
}

std::optional<QVariantMap> ZQDVDUtilities::readDVDIFODevice(const QString &path, const QString & /*device*/)
{
    const QString readerPath = readerPathForPath(path);
    KWLog("read DVD IFO Info %@", path);
    const std::optional<KWDVDStructure> structure = KWReadDVDStructure(readerPath);
    if (!structure) {
        KWDebugPrint("dvdInfomation can not read.");
        KWLog("dvdInfomation can not read: %@", readerPath);
        return std::nullopt;
    }
    KWLog("read DVD ISO OK");
    QVariantMap dictionary = dictionaryFromStructure(*structure);
    KWLog("free DVD info struct and return");
    return dictionary;
}

QList<std::shared_ptr<ZQDVDSourceInfo>> ZQDVDUtilities::getMountedDiscs()
{
    return getMountedDiscs(kKWMountTablePath, kKWSysfsRoot);
}

QList<std::shared_ptr<ZQDVDSourceInfo>> ZQDVDUtilities::getMountedDiscs(const QString &mountTable,
                                                                       const QString &sysfsRoot)
{
    QList<std::shared_ptr<ZQDVDSourceInfo>> discs;
    QStringList seenMountPoints;
    const QList<MountEntry> entries = readMountTable(mountTable);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const MountEntry &entry = entries[i];
        if (seenMountPoints.contains(entry.mountPoint) || !isOpticalDevice(entry.device, sysfsRoot))
            continue;
        seenMountPoints.append(entry.mountPoint);
        auto disc = ZQDVDSourceInfo::sourceInfo();
        disc->setSourceType(kZQDVDSourceDisc);
        disc->setDiscNumber(int(i));
        disc->setPath(entry.mountPoint);
        disc->setName(volumeName(entry.mountPoint));
        disc->setDevicePath(entry.device);
        discs.append(disc);
    }
    return discs;
}
