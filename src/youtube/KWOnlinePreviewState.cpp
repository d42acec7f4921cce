/*
 * Turns the player's text output into playback state and cache events. After start(), readOutput
 * cuts chunks into lines; status lines update the time and cache fill, and an ID_LENGTH line sets
 * the duration. The percent getters combine these values on demand, so they stay at 0 until a
 * duration is known and, for loading, both sizes are set.
 */
#include "youtube/KWOnlinePreviewState.h"

#include "platform/KWPlayerProtocol.h"

#include <QtCore/QRegularExpression>

#include <algorithm>

namespace {

// The most a cache can be filled and still count as empty, in percent.
constexpr int kEmptyCacheFill = 1;

} // namespace

double KWOnlineLoadedPercent(double playedPercent, double cacheFillPercent, double cacheMiB, double videoMiB)
{
    if (!(videoMiB > 0) || !(cacheMiB > 0))
        return 0;
    // With 20 % played and a 10 MiB cache half full for a 50 MiB video, this gives 20 + 50 * 10 /
    // 50 = 30.
    return std::min(100.0, playedPercent + cacheFillPercent * cacheMiB / videoMiB);
}

int KWOnlinePreviewState::status() const
{
    // Waiting outranks paused, so pausing during a cache wait still reports 2.
    if (m_isWaitingCache)
        return 2;
    if (!m_isStarted)
        return 0;
    return m_isPaused ? 3 : 1;
}

void KWOnlinePreviewState::start()
{
    m_lines = KWLineSplitter();
    m_isStarted = true;
    m_isPaused = false;
    m_isWaitingCache = true;
    m_currentPlaybackTime = 0;
    m_duration = 0;
    m_cacheFill = 0;
}

void KWOnlinePreviewState::end()
{
    // A fresh splitter drops any unfinished line; time, duration and fill keep their last values.
    m_lines = KWLineSplitter();
    m_isStarted = false;
    m_isPaused = false;
    m_isWaitingCache = false;
}

QList<KWOnlinePreviewState::Event> KWOnlinePreviewState::readOutput(const QByteArray &chunk)
{
    QList<Event> events;
    m_lines.feed(chunk.constData(), chunk.size(), [&](const QByteArray &line) { readLine(line, events); });
    return events;
}

void KWOnlinePreviewState::readLine(const QByteArray &bytes, QList<Event> &events)
{
    // With sound "A: ... V: ... A-V: ..."; a stream without sound gives "V: ..." alone.
    static const QRegularExpression statusLine(QStringLiteral("^(?:A:.*V:.*A-V:|V:\\s*[0-9.-]+)"));
    const QString line = QString::fromUtf8(bytes);
    if (statusLine.match(line).hasMatch()) {
        const KWPlayerStatus status = KWParseStatusLine(line);
        if (status.cacheFill >= 0) {
            m_cacheFill = status.cacheFill;
            // Events mark changes only: while playing, fills of 5, 1, 0, 2 give CacheUnavailable
            // at 1, nothing at 0 and CacheAvailable at 2.
            if (status.cacheFill <= kEmptyCacheFill && !m_isWaitingCache) {
                m_isWaitingCache = true;
                events << Event::CacheUnavailable;
            } else if (status.cacheFill > kEmptyCacheFill && m_isWaitingCache) {
                m_isWaitingCache = false;
                events << Event::CacheAvailable;
            }
        }
        m_currentPlaybackTime = status.videoTime;
        return;
    }
    static const QByteArray length("ID_LENGTH=");
    // Text that is not a number converts to 0, which the percent getter treats as unknown.
    if (bytes.startsWith(length))
        m_duration = bytes.mid(length.size()).trimmed().toDouble();
}

KWOnlinePreviewState::Event KWOnlinePreviewState::pauseOrContinue()
{
    m_isPaused = !m_isPaused;
    return m_isPaused ? Event::Paused : Event::Continued;
}

double KWOnlinePreviewState::currentPlaybackPercent() const
{
    return m_duration > 0 ? m_currentPlaybackTime / m_duration * 100 : 0;
}

double KWOnlinePreviewState::currentLoadingPercent() const
{
    return KWOnlineLoadedPercent(currentPlaybackPercent(), m_cacheFill, m_cacheBufferSizeInMB, m_videoSizeInMB);
}
