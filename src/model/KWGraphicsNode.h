#pragma once
// A photo slideshow as one task-list item (media type 1): the photos found below the folders
// the user chose, background music, the slideshow setting, an output profile and tags. At
// conversion the photos are rendered into a movie, which then becomes an ordinary file item
// (fileNode) that the rest of the conversion treats like any file.
//
// The photo tree: imageNodes() holds one folder node per chosen folder that yielded photos, in
// the order of the folders; each folder node holds one photo node per photo found anywhere
// below its folder, as one flat list.
//
// Made and scanned on the caller's thread (the media loader's worker), which may stop a scan
// through a flag set from another thread. The thumbnail is made on a pool thread and stored
// under a lock; everything else is used from one thread at a time and takes no locks.

#include "model/KWGraphicsAudio.h"
#include "model/KWGraphicsSetting.h"
#include "model/KWImageNode.h"
#include "model/KWImageNodeDelegate.h"
#include "model/KWNodeInfoProtocol.h"
#include "model/KWProfileProtocol.h"
#include "model/KWTrack.h"
#include "model/ZQBasicMediaNode.h"

#include <QtCore/QList>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <atomic>
#include <memory>
#include <mutex>

class KWFileNode;
class KWNodeInfo;
class KWProfile;

// Why a factory made no item; filled with the chosen folder (or folders, comma-separated).
inline constexpr char kKWNoPhotoFoundFormat[] = "There is no photo found at %@.";
// Written to standard error (no line end) for a photo left out for its size.
inline constexpr char kKWMassivePhotoWarningFormat[] =
    "warning: abandon massive resolution photo (%dx%d) whitch is out of control!";
// Size of the slideshow's thumbnail box (the first photo, aspect kept).
inline constexpr int kKWSlideshowThumbnailWidth = 400;
inline constexpr int kKWSlideshowThumbnailHeight = 300;
// The slideshow has one stereo output: the profile sheets offer up to this many channels.
inline constexpr int kKWSlideshowAudioChannels = 2;

class KWGraphicsNode : public ZQBasicMediaNode,
                       public KWImageNodeDelegate,
                       public KWProfileProtocol,
                       public KWNodeInfoProtocol {
public:
    ZQNodeKind nodeKind() const override { return ZQNodeKind::Slideshow; }
    static bool isKindOf(ZQNodeKind kind) { return kind == ZQNodeKind::Slideshow; }
    // A new empty slideshow: default setting with every transition chosen, a copy of the
    // last-used video profile (none when none was recorded), empty node info. Its media type
    // stays 0 until a factory sets it.
    KWGraphicsNode();
    ~KWGraphicsNode() override;
    static std::shared_ptr<KWGraphicsNode> graphicsNode() { return std::make_shared<KWGraphicsNode>(); }

    // ---- Factories ----
    // A slideshow of the photos below the folders (media type 1, path the last folder, names
    // from the first), sorted by date taken and then by position, both ascending. Its thumbnail
    // is made on a pool thread after it is returned. Null when no photo was found (a stopped
    // scan keeps what it found); error then gets kKWNoPhotoFoundFormat filled in. stop may be
    // null; it is read before each entry of a scan.
    static std::shared_ptr<KWGraphicsNode> graphicsNodeWithDirsStop(const QStringList &folders,
                                                                    const std::atomic<bool> *stop,
                                                                    QString *error = nullptr);
    static std::shared_ptr<KWGraphicsNode> graphicsNodeWithDirStop(const QString &folder, const std::atomic<bool> *stop,
                                                                   QString *error = nullptr);
    static std::shared_ptr<KWGraphicsNode> graphicsNodeWithDir(const QString &folder, QString *error = nullptr);

    // ---- Photos ----
    // Photo nodes for every photo file below folder, at any depth, hidden folders included, in
    // the order of the folder listing (name order, a folder's entries after it; symbolic links
    // to folders not followed). Pictures too large for the renderer are left out with a warning
    // on standard error. Stops before the next entry once *stop is set. Empty when folder is
    // not a folder.
    static KWImageNodeList loadPhotoInfoStop(const QString &folder, const std::atomic<bool> *stop);
    // Appends a folder node for folder when its scan found at least one photo.
    void loadPhotoAtPathStop(const QString &folder, const std::atomic<bool> *stop);
    void loadPhotoAtPathsStop(const QStringList &folders, const std::atomic<bool> *stop);
    // Appends the folders' photos after the existing folder nodes, unsorted (the editor's Add).
    void appendingPhotosWithDir(const QStringList &folders);
    // Sorts the photo tree (KWSortImageNodes) when the media type is 1; the setting keeps its
    // own sort values.
    void sortPhotoNodeWithOrderType(int key, int direction);
    // The first photo of the tree; null when a level on the way is empty.
    QString firstPhotoPath() const;

    // Display and output name from the folder's name without extension, genre "Video",
    // artist the product name.
    void initializeConfigOnDidLoadDVDInfo(const QString &folder);
    // Makes the thumbnail from the first photo on the calling thread (media type 1 only).
    void fetchThumbnail();

    // ---- Totals ----
    // Whole seconds of all music.
    int audioDuration() const;
    int countOfPhotos() const;
    // Bytes of all photos.
    qint64 sizeOfPhotos() const;
    // Seconds of the rendered movie: (interval + 1) per photo, each photo being followed by a
    // one-second transition.
    float videoDuration() const;
    // Seconds per photo that make the rendered movie last as long as the music: the music's
    // whole seconds divided by the number of photos, less the one-second transition, within 1
    // and kKWLongestPhotoInterval; the music's length when there are no photos.
    float bestDisplayDuration() const;
    QStringList audioTracksPath() const;

    // ---- Rendered movie ----
    // Makes the file item of the rendered movie (no thumbnail) with copies of this item's tags
    // and profile, no audio choice when the movie has no audio, and stores it as fileNode. A
    // movie that cannot be probed leaves the item without a file item (null, logged).
    std::shared_ptr<KWFileNode> convertGraphicsNodeToFileNode(const QString &moviePath);

    // ---- Fields ----
    // Thread-safe; observers hear thumbnailChanged().
    QImage thumbnail() const;
    void setThumbnail(const QImage &image);
    KWImageNodeList &imageNodes() override { return m_imageNodes; }
    const KWImageNodeList &imageNodes() const override { return m_imageNodes; }
    void setImageNodes(const KWImageNodeList &nodes) override { m_imageNodes = nodes; }
    QList<std::shared_ptr<KWGraphicsAudio>> &audioTracks() { return m_audioTracks; }
    const QList<std::shared_ptr<KWGraphicsAudio>> &audioTracks() const { return m_audioTracks; }
    void setAudioTracks(const QList<std::shared_ptr<KWGraphicsAudio>> &v) { m_audioTracks = v; }
    // Not filled by the program.
    QList<std::shared_ptr<KWTSubtitle>> &subtitleTracks() { return m_subtitleTracks; }
    void setSubtitleTracks(const QList<std::shared_ptr<KWTSubtitle>> &v) { m_subtitleTracks = v; }
    // Never null (setting null is ignored).
    std::shared_ptr<KWGraphicsSetting> setting() const { return m_setting; }
    void setSetting(const std::shared_ptr<KWGraphicsSetting> &v)
    {
        if (v)
            m_setting = v;
    }
    // A private copy; null until one is known.
    std::shared_ptr<KWProfile> profile() const { return m_profile; }
    // Stores a copy (no bitrate recommendation for slideshows).
    void setProfile(const std::shared_ptr<KWProfile> &profile);
    std::shared_ptr<KWNodeInfo> nodeInfo() const { return m_nodeInfo; }
    void setNodeInfo(const std::shared_ptr<KWNodeInfo> &v) { m_nodeInfo = v; }
    // The last chosen folder.
    QString path() const { return m_path; }
    void setPath(const QString &v) { m_path = v; }
    // The file item of the rendered movie; null until rendering.
    std::shared_ptr<KWFileNode> fileNode() const { return m_fileNode; }
    void setFileNode(const std::shared_ptr<KWFileNode> &v) { m_fileNode = v; }

    // ---- Profile (KWProfileProtocol) ----
    int audioChannelOfSelectTrack() const override { return kKWSlideshowAudioChannels; }
    std::shared_ptr<KWProfile> curProfileOfSelectTrack() const override { return m_profile; }
    void setCurProfileOfSelectTrack(const std::shared_ptr<KWProfile> &profile) override { setProfile(profile); }
    // A slideshow has no source picture size.
    QSizeF resolutionOfSelectedVideoTrack() const { return QSizeF(0, 0); }

    // ---- Tags (KWNodeInfoProtocol) ----
    std::shared_ptr<KWNodeInfo> nodeInfoOfSelectTrack() const override { return m_nodeInfo; }
    void setNodeInfoOfSelectTrack(const std::shared_ptr<KWNodeInfo> &info) override;

private:
    mutable std::mutex m_thumbnailMutex;
    QImage m_thumbnail;
    KWImageNodeList m_imageNodes;
    QList<std::shared_ptr<KWGraphicsAudio>> m_audioTracks;
    QList<std::shared_ptr<KWTSubtitle>> m_subtitleTracks;
    std::shared_ptr<KWGraphicsSetting> m_setting;
    std::shared_ptr<KWProfile> m_profile;
    std::shared_ptr<KWNodeInfo> m_nodeInfo;
    QString m_path;
    std::shared_ptr<KWFileNode> m_fileNode;
};
