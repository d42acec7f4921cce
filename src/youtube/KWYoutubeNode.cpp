/*
 * Holds the state of one download job and tells observers about changes through its notifier. The
 * setters store the new value before they emit, so a handler that reads the job back sees it, and
 * setting the same value again ends without a signal.
 */
#include "youtube/KWYoutubeNode.h"

#include <algorithm>

KWYoutubeNode::KWYoutubeNode() : m_notifier(std::make_unique<ZQYoutubeNodeNotifier>()) {}

KWYoutubeNode::~KWYoutubeNode() = default;

std::shared_ptr<KWYoutubeVideoSegment> KWYoutubeNode::selectedSgmt() const
{
    if (!m_youtubeLink)
        return nullptr;
    for (const auto &segment : m_youtubeLink->videosSegments()) {
        if (segment && segment->isSelected())
            return segment;
    }
    return nullptr;
}

float KWYoutubeNode::bestCacheSizeForVideo() const
{
    if (!m_youtubeLink)
        return -1;
    const float duration = float(m_youtubeLink->duration());
    if (duration < 120)
        return -1;
    const auto segments = m_youtubeLink->videosSegments();
    if (segments.isEmpty() || !segments.last())
        return -1;
    const float size = float(qint64(segments.last()->videoSize()));
    if (size < 2097152)
        return -1;
    // Size over duration gives bytes per second. 60 MiB over 600 s is 104857.6 bytes per second,
    // so twenty seconds make 2 MiB; 3 MiB over 1200 s would give 52429 bytes and is raised to
    // 65536, or 0.0625 MiB.
    return std::max(65536.0f, size / duration * 20) / 1048576.0f;
}

float KWYoutubeNode::videoSize() const
{
    const auto segment = selectedSgmt();
    return segment ? float(segment->videoSize() / 1048576.0) : 0.0f;
}

void KWYoutubeNode::setDownloadSize(qint64 v)
{
    if (m_downloadSize == v)
        return;
    m_downloadSize = v;
    Q_EMIT m_notifier->downloadSizeChanged(v);
}

void KWYoutubeNode::setState(int32_t v)
{
    if (m_state == v)
        return;
    m_state = v;
    Q_EMIT m_notifier->stateChanged(v);
}

void KWYoutubeNode::setIsPlaying(bool v)
{
    if (m_isPlaying == v)
        return;
    m_isPlaying = v;
    Q_EMIT m_notifier->isPlayingChanged(v);
}
