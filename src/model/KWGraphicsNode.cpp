#include "model/KWGraphicsNode.h"

#include "Utilities/KWFormat.h"
#include "Utilities/KWLog.h"
#include "Utilities/KWOutputPath.h"
#include "Utilities/Utilities.h"
#include "convertAndProfile/KWProfileManager.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "model/KWBaseEditSetting.h"
#include "model/KWFileNode.h"
#include "platform/KWFolderListing.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The audio index of a file item that plays no audio.
constexpr int kNoAudioTrack = -1;
// The slideshow engine's transition after each photo.
constexpr double kTransitionSeconds = 1.0;

bool isStopped(const std::atomic<bool> *stop)
{
    return stop && stop->load();
}

} // namespace

KWGraphicsNode::KWGraphicsNode()
    : m_setting(std::make_shared<KWGraphicsSetting>()), m_nodeInfo(std::make_shared<KWNodeInfo>())
{
    setProfile(KWProfileManager::profileManager()->lastProfileOfType(kZQProfileTypeVideo));
    QList<int> transitions;
    for (int effect = 0; effect < kKWTransitionCount; ++effect)
        transitions.append(effect);
    m_setting->setTransitions(transitions);
}

KWGraphicsNode::~KWGraphicsNode() = default;

// ---- Factories ----

std::shared_ptr<KWGraphicsNode> KWGraphicsNode::graphicsNodeWithDirsStop(const QStringList &folders,
                                                                        const std::atomic<bool> *stop, QString *error)
{
    auto node = graphicsNode();
    node->setPath(folders.isEmpty() ? QString() : folders.last());
    node->setMediaType(kZQMediaTypeSlideshow);
    node->loadPhotoAtPathsStop(folders, stop);
    if (!folders.isEmpty())
        node->initializeConfigOnDidLoadDVDInfo(folders.first());
    if (node->imageNodes().isEmpty()) {
        if (error)
            *error = KWFormat(kKWNoPhotoFoundFormat, folders.join(QStringLiteral(", ")));
        return nullptr;
    }
    // Sorted twice with an order-keeping sort: photos of equal or unknown position stay in the
    // order they were taken.
    node->sortPhotoNodeWithOrderType(kKWImageNodeSortByDate, kKWImageNodeOrderAscending);
    node->sortPhotoNodeWithOrderType(kKWImageNodeSortByGPS, kKWImageNodeOrderAscending);

    // The thumbnail is made on a pool thread; the pool is drained before the application object
    // goes away. The job does not keep the item alive.
    const QString firstPhoto = node->firstPhotoPath();
    if (!firstPhoto.isNull()) {
        const std::weak_ptr<KWGraphicsNode> weak = node;
        QThreadPool::globalInstance()->start([weak, firstPhoto] {
            const QImage image = ThumbnailOfImage(firstPhoto, kKWSlideshowThumbnailWidth, kKWSlideshowThumbnailHeight);
            if (auto item = weak.lock())
                item->setThumbnail(image);
        });
    }
    return node;
}

std::shared_ptr<KWGraphicsNode> KWGraphicsNode::graphicsNodeWithDirStop(const QString &folder,
                                                                       const std::atomic<bool> *stop, QString *error)
{
    return graphicsNodeWithDirsStop(QStringList{folder}, stop, error);
}

std::shared_ptr<KWGraphicsNode> KWGraphicsNode::graphicsNodeWithDir(const QString &folder, QString *error)
{
    return graphicsNodeWithDirStop(folder, nullptr, error);
}

// ---- Photos ----

KWImageNodeList KWGraphicsNode::loadPhotoInfoStop(const QString &folder, const std::atomic<bool> *stop)
{
    KWImageNodeList photos;
    if (!QFileInfo(folder).isDir())
        return photos;
    KWListingOptions options;
    options.includeHidden = true;
    options.recursive = true;
    options.includeFolders = false;
    for (const KWFolderEntry &entry : KWListFolder(folder, options)) {
        if (isStopped(stop))
            break;
        if (entry.type != KWFolderEntry::File || !KWIsPhotoFile(entry.path))
            continue;
        auto photo = KWImageNode::imageNodeWithContentOfPath(entry.path);
        if (!KWIsPhotoResolutionAcceptable(photo->resolution())) {
            const QString warning = KWFormat(kKWMassivePhotoWarningFormat,
                                             static_cast<long long>(photo->resolution().width()),
                                             static_cast<long long>(photo->resolution().height()));
            std::fputs(warning.toLocal8Bit().constData(), stderr);
            continue;
        }
        photos.append(photo);
    }
    return photos;
}

void KWGraphicsNode::loadPhotoAtPathStop(const QString &folder, const std::atomic<bool> *stop)
{
    auto folderNode = KWImageNode::folderNodeWithPath(folder);
    folderNode->setImageNodes(loadPhotoInfoStop(folder, stop));
    if (!folderNode->imageNodes().isEmpty())
        m_imageNodes.append(folderNode);
}

void KWGraphicsNode::loadPhotoAtPathsStop(const QStringList &folders, const std::atomic<bool> *stop)
{
    for (const QString &folder : folders)
        loadPhotoAtPathStop(folder, stop);
}

void KWGraphicsNode::appendingPhotosWithDir(const QStringList &folders)
{
    loadPhotoAtPathsStop(folders, nullptr);
}

void KWGraphicsNode::sortPhotoNodeWithOrderType(int key, int direction)
{
    if (mediaType() != kZQMediaTypeSlideshow)
        return;
    KWSortImageNodes(m_imageNodes, key, direction);
}

QString KWGraphicsNode::firstPhotoPath() const
{
    const KWImageNodeList *level = &m_imageNodes;
    while (!level->isEmpty()) {
        const std::shared_ptr<KWImageNode> &entry = level->first();
        if (!entry)
            return QString();
        if (!entry->isFolder())
            return entry->path();
        level = &entry->imageNodes();
    }
    return QString();
}

void KWGraphicsNode::initializeConfigOnDidLoadDVDInfo(const QString &folder)
{
    if (!m_nodeInfo)
        return;
    const QString cleaned = QDir::cleanPath(folder);
    const QString name = KWNameWithoutMediaExtension(cleaned.mid(cleaned.lastIndexOf(QLatin1Char('/')) + 1));
    m_nodeInfo->setDisplayName(name);
    m_nodeInfo->setOutputName(name);
    m_nodeInfo->setGenre(kKWDefaultGenre);
    m_nodeInfo->setArtist(kKWDefaultArtist);
}

void KWGraphicsNode::fetchThumbnail()
{
    if (mediaType() != kZQMediaTypeSlideshow)
        return;
    const QString first = firstPhotoPath();
    if (!first.isNull())
        setThumbnail(ThumbnailOfImage(first, kKWSlideshowThumbnailWidth, kKWSlideshowThumbnailHeight));
}

// ---- Totals ----

int KWGraphicsNode::audioDuration() const
{
    int seconds = 0;
    for (const auto &track : m_audioTracks) {
        if (track)
            seconds += track->audioDuration();
    }
    return seconds;
}

int KWGraphicsNode::countOfPhotos() const
{
    qsizetype count = 0;
    for (const auto &folder : m_imageNodes) {
        if (folder)
            count += folder->imageNodes().size();
    }
    return int(count);
}

qint64 KWGraphicsNode::sizeOfPhotos() const
{
    qint64 bytes = 0;
    for (const auto &folder : m_imageNodes) {
        if (!folder)
            continue;
        for (const auto &photo : folder->imageNodes()) {
            if (photo)
                bytes += photo->size();
        }
    }
    return bytes;
}

float KWGraphicsNode::videoDuration() const
{
    return float((double(m_setting->interval()) + kTransitionSeconds) * double(countOfPhotos()));
}

float KWGraphicsNode::bestDisplayDuration() const
{
    const int music = audioDuration();
    const int photos = countOfPhotos();
    if (photos == 0)
        return float(music);
    // Each photo is followed by its one-second transition (the last one into the blank end).
    const double perPhoto = double(music) / double(photos) - kTransitionSeconds;
    return float(std::clamp(perPhoto, 1.0, double(kKWLongestPhotoInterval)));
}

QStringList KWGraphicsNode::audioTracksPath() const
{
    QStringList paths;
    for (const auto &track : m_audioTracks) {
        if (track)
            paths.append(track->audioPath());
    }
    return paths;
}

// ---- Rendered movie ----

std::shared_ptr<KWFileNode> KWGraphicsNode::convertGraphicsNodeToFileNode(const QString &moviePath)
{
    auto file = KWFileNode::fileNodeWithFileSnapshot(moviePath, false);
    if (!file) {
        KWLog("The rendered slideshow %@ cannot be read as a movie.", moviePath);
        m_fileNode = nullptr;
        return nullptr;
    }
    file->setNodeInfo(m_nodeInfo ? m_nodeInfo->copy() : nullptr);
    // A copy: a file item's first profile gets a bitrate recommendation written into it.
    file->setProfile(m_profile ? m_profile->copy() : nullptr);
    if (file->audioTracks().isEmpty())
        file->setting()->setAudioIndex(kNoAudioTrack);
    m_fileNode = file;
    return file;
}

// ---- Fields ----

QImage KWGraphicsNode::thumbnail() const
{
    std::lock_guard lock(m_thumbnailMutex);
    return m_thumbnail;
}

void KWGraphicsNode::setThumbnail(const QImage &image)
{
    {
        std::lock_guard lock(m_thumbnailMutex);
        m_thumbnail = image;
    }
    Q_EMIT notifier()->thumbnailChanged();
}

void KWGraphicsNode::setProfile(const std::shared_ptr<KWProfile> &profile)
{
    m_profile = profile ? profile->copy() : nullptr;
}

void KWGraphicsNode::setNodeInfoOfSelectTrack(const std::shared_ptr<KWNodeInfo> &info)
{
    if (!m_nodeInfo || !info)
        return;
    m_nodeInfo->setDisplayName(info->displayName());
    m_nodeInfo->setArtist(info->artist());
    m_nodeInfo->setGenre(info->genre());
    m_nodeInfo->setComments(info->comments());
}
