#pragma once
// The result of analysing one page address: title, duration, covers, the video streams in the
// analyser's order and the addresses of the best separate audio stream.

#include "youtube/KWYoutubeVideoSegment.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <memory>

class KWYoutubeLinkNode {
public:
    KWYoutubeLinkNode() = default;
    static std::shared_ptr<KWYoutubeLinkNode> linkNode() { return std::make_shared<KWYoutubeLinkNode>(); }

    // A new link with its own segment list; the segments themselves are shared.
    std::shared_ptr<KWYoutubeLinkNode> copy() const { return std::make_shared<KWYoutubeLinkNode>(*this); }

    // Bytes of the audio stream; 0 when there is none.
    double audioStreamSize() const { return m_audioStreamSize; }
    void setAudioStreamSize(double v) { m_audioStreamSize = v; }
    // The addresses of the separate audio stream (empty when the page has none). When there are
    // any, every download of this link fetches the audio too and merges it into the video.
    QStringList biggestSizeOfAudioStream() const { return m_biggestSizeOfAudioStream; }
    void setBiggestSizeOfAudioStream(const QStringList &v) { m_biggestSizeOfAudioStream = v; }
    QString sourceURL() const { return m_sourceURL; }
    void setSourceURL(const QString &v) { m_sourceURL = v; }
    QString sourceVideoID() const { return m_sourceVideoID; }
    void setSourceVideoID(const QString &v) { m_sourceVideoID = v; }
    QString title() const { return m_title; }
    void setTitle(const QString &v) { m_title = v; }
    // Seconds.
    int32_t duration() const { return m_duration; }
    void setDuration(int32_t v) { m_duration = v; }
    // Two cover addresses; the first is the one shown.
    QStringList covers() const { return m_covers; }
    void setCovers(const QStringList &v) { m_covers = v; }
    QList<std::shared_ptr<KWYoutubeVideoSegment>> videosSegments() const { return m_videosSegments; }
    void setVideosSegments(const QList<std::shared_ptr<KWYoutubeVideoSegment>> &v) { m_videosSegments = v; }

private:
    QString m_sourceURL;
    QString m_sourceVideoID;
    QString m_title;
    QStringList m_covers;
    QList<std::shared_ptr<KWYoutubeVideoSegment>> m_videosSegments;
    QStringList m_biggestSizeOfAudioStream;
    double m_audioStreamSize = 0;
    int32_t m_duration = 0;
};
