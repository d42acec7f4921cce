#pragma once
// The requests of a download job: one per stream address of the selected video segment, and
// one for the separate audio stream. They name the job's files; the manager runs them.

#include "platform/KWHTTPClient.h"
#include "youtube/KWYoutubeNode.h"

#include <QtCore/QString>

#include <memory>

// A file-name stem from a page's title: "/" becomes "_"; NUL and control characters, ".." and
// leading dots go; at most 200 bytes of UTF-8 (cut at a character boundary); "video" when
// nothing is left.
QString KWFileNameFromTitle(const QString &title);

// The containers a job may be saved in.
bool KWIsDownloadContainerAllowed(const QString &lowerCaseContainer);

// The user's speed limit (process-wide: 14800 bytes per second, or none) and proxy (only when
// switched on and an address is stored).
inline constexpr qint64 kKWDownloadSpeedLimit = 14800;
void KWApplyDownloadRequestSettings(KWHTTPRequest &request);

// The request for one stream address of the selected segment of a job.
class KWYoutubeDownloader : public KWHTTPRequest {
    Q_OBJECT
public:
    KWYoutubeDownloader(std::shared_ptr<KWYoutubeNode> node, int videoURLIndex, QObject *parent = nullptr);

    std::shared_ptr<KWYoutubeNode> youtubeNode() const { return m_youtubeNode; }
    int videoURLIndex() const { return m_videoURLIndex; }

    // The job's output file (folder/stem.ext, made unique) and its stream file
    // (folder/stem[VideoStream].ext, made unique) where this request's file lands.
    void setOutPutDir(const QString &folder);
    // The partial file: folder/stem.ext.zelkdownload, not made unique so a later download of
    // the same title continues it.
    void setTempFileDownloadDir(const QString &folder);

    // The title's stem, followed by the part number from the second address on (Clip, Clip2).
    QString stem() const;
    // The segment's container, lower-cased.
    QString extension() const;

private:
    std::shared_ptr<KWYoutubeNode> m_youtubeNode;
    int m_videoURLIndex;
};

// The request for the job's audio stream (the last address of the link's audio addresses).
class ZQYoutubeAudioDownloader : public KWHTTPRequest {
    Q_OBJECT
public:
    explicit ZQYoutubeAudioDownloader(std::shared_ptr<KWYoutubeNode> node, QObject *parent = nullptr);
    static ZQYoutubeAudioDownloader *downloaderWithNode(std::shared_ptr<KWYoutubeNode> node, QObject *parent = nullptr)
    {
        return new ZQYoutubeAudioDownloader(std::move(node), parent);
    }

    std::shared_ptr<KWYoutubeNode> youtubeNode() const { return m_youtubeNode; }
    void setYoutubeNode(std::shared_ptr<KWYoutubeNode> node) { m_youtubeNode = std::move(node); }

    // The job's audio stream file: folder/title[AudioStream].data, made unique.
    void setOutPutDir(const QString &folder);
    // The partial file: folder/title.[AudioStream].zelkdownload.
    void setTempFileDownloadDir(const QString &folder);

private:
    std::shared_ptr<KWYoutubeNode> m_youtubeNode;
};
