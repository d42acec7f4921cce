#pragma once
// One download job of the online-video window: the analysed link, the job's state, the bytes
// received so far, the file paths of the download and the row that shows it.

#include "youtube/KWYoutubeLinkNode.h"
#include "youtube/ZQYoutubeNodeNotifier.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>

class KWYoutubeCell;

// Values of KWYoutubeNode::state.
enum KWYoutubeNodeState : int32_t {
    KWYoutubeNodeStateIdle = 0,         // not queued, or reset after a run
    KWYoutubeNodeStateWaiting = 1,      // queued, waiting for its turn
    KWYoutubeNodeStateDownloading = 2,
    KWYoutubeNodeStateFinished = 3,
    KWYoutubeNodeStateFailed = 4,
    KWYoutubeNodeStateSkipped = 5,      // skipped by the user
};

class KWYoutubeNode {
public:
    KWYoutubeNode();
    ~KWYoutubeNode();
    KWYoutubeNode(const KWYoutubeNode &) = delete;
    KWYoutubeNode &operator=(const KWYoutubeNode &) = delete;

    static std::shared_ptr<KWYoutubeNode> youtubeNode() { return std::make_shared<KWYoutubeNode>(); }

    // The first selected segment of the link; null when none is selected.
    std::shared_ptr<KWYoutubeVideoSegment> selectedSgmt() const;
    // The preview player's cache in MiB for this video, or -1 for no cache: about twenty seconds
    // of the link's last segment, at least 64 KiB; -1 below two minutes or 2 MiB.
    float bestCacheSizeForVideo() const;
    // The selected segment's size in MiB; 0 without a selected segment.
    float videoSize() const;

    ZQYoutubeNodeNotifier *notifier() const { return m_notifier.get(); }

    QString tempAudioFile() const { return m_tempAudioFile; }
    void setTempAudioFile(const QString &v) { m_tempAudioFile = v; }
    QString tempVideoFile() const { return m_tempVideoFile; }
    void setTempVideoFile(const QString &v) { m_tempVideoFile = v; }
    // The row that shows the job (not owned; the row clears it when it goes away).
    KWYoutubeCell *cell() const { return m_cell; }
    void setCell(KWYoutubeCell *v) { m_cell = v; }
    std::shared_ptr<KWYoutubeLinkNode> youtubeLink() const { return m_youtubeLink; }
    void setYoutubeLink(std::shared_ptr<KWYoutubeLinkNode> v) { m_youtubeLink = std::move(v); }
    // The setters of the three observed keys signal a change (not a repeated value).
    // Bytes received so far for this job (video and audio together).
    qint64 downloadSize() const { return m_downloadSize; }
    void setDownloadSize(qint64 v);
    int32_t state() const { return m_state; }
    void setState(int32_t v);
    QString outputFile() const { return m_outputFile; }
    void setOutputFile(const QString &v) { m_outputFile = v; }
    bool isPlaying() const { return m_isPlaying; }
    void setIsPlaying(bool v);

private:
    std::unique_ptr<ZQYoutubeNodeNotifier> m_notifier;
    std::shared_ptr<KWYoutubeLinkNode> m_youtubeLink;
    QString m_outputFile;
    QString m_tempVideoFile;
    QString m_tempAudioFile;
    KWYoutubeCell *m_cell = nullptr;
    qint64 m_downloadSize = 0;
    int32_t m_state = KWYoutubeNodeStateIdle;
    bool m_isPlaying = false;
};
