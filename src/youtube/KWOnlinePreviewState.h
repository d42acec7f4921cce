#pragma once
// What the online preview knows of its player, read from the player's standard output: whether
// it waits for the network cache, plays or is paused, the position, the duration and the cache
// fill. The preview control owns one and turns its events into the window's callbacks.
//
// Output arrives in chunks cut anywhere. Lines end with LF, CR or CR LF (mplayer rewrites its
// status line in place with CR, and ends it with ESC [ J); a line cut by a chunk's end waits for
// the rest.
// - A status line ("A: ... V: ... A-V: ...", or "V: ..." alone for a stream without sound) gives
//   the position (its video time) and, as its last
//   field, the cache fill in percent: at most 1 % means waiting for the cache, above 1 % means the
//   cache is available again.
// - "ID_LENGTH=" gives the duration. Every other line changes nothing.

#include "platform/KWProcessRunner.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>

class KWOnlinePreviewState {
public:
    enum class Event { CacheUnavailable, CacheAvailable, Paused, Continued };

    // 0 no player, 1 playing, 2 waiting for the cache, 3 paused.
    int status() const;
    bool isStarted() const { return m_isStarted; }
    bool isPaused() const { return m_isPaused; }
    bool isWaitingCache() const { return m_isWaitingCache; }

    // A player was launched: it waits for its cache first (the caller reports CacheUnavailable).
    void start();
    // The player ended: idle, with the times kept for the last look.
    void end();
    // One chunk of standard output; what it changed, in order.
    QList<Event> readOutput(const QByteArray &chunk);
    // Flips pause; Paused or Continued.
    Event pauseOrContinue();

    // The cache and the video size of the next playback, in MiB (the loaded mark uses them).
    void setCacheBufferSizeInMB(double mib) { m_cacheBufferSizeInMB = mib; }
    double cacheBufferSizeInMB() const { return m_cacheBufferSizeInMB; }
    void setVideoSizeInMB(double mib) { m_videoSizeInMB = mib; }
    double videoSizeInMB() const { return m_videoSizeInMB; }

    double duration() const { return m_duration; }
    double currentPlaybackTime() const { return m_currentPlaybackTime; }
    double currentLeftTime() const { return m_duration - m_currentPlaybackTime; }
    // The last cache fill read, in percent of the cache.
    double cacheFillPercent() const { return m_cacheFill; }
    // Position / duration x 100 (0 without a duration).
    double currentPlaybackPercent() const;
    // The loaded mark on the same 0..100 scale (KWOnlineLoadedPercent).
    double currentLoadingPercent() const;

private:
    void readLine(const QByteArray &line, QList<Event> &events);

    KWLineSplitter m_lines;
    bool m_isStarted = false;
    bool m_isPaused = false;
    bool m_isWaitingCache = false;
    double m_currentPlaybackTime = 0;
    double m_duration = 0;
    double m_cacheFill = 0;
    double m_cacheBufferSizeInMB = -1;
    double m_videoSizeInMB = 0;
};

// The share of the video that is loaded, in percent: what has played plus what the cache holds
// ahead of the position (its fill times its size, as a share of the video's size), at most 100.
// 0 when the video's or the cache's size is 0 or less.
double KWOnlineLoadedPercent(double playedPercent, double cacheFillPercent, double cacheMiB, double videoMiB);
