#pragma once
// The online-video plug-in seen from the program: one analysis loads the plug-in, asks it once
// and copies its record into a KWYoutubeLinkNode; the stream choice preselects a segment; the
// version check tells whether a newer plug-in needs a newer program. Every function may run on
// any thread; none takes a lock or touches a widget.
//
// Records are read defensively: strings never past their field, at most kKWMaxPluginStreams
// streams and kKWMaxPluginStreamURLs addresses per stream, NULL pointers skipped. A stream size
// that is not a number, below one byte or above KW_ONLINE_VIDEO_MAX_STREAM_SIZE is unknown: the
// stream is kept with size 0.

#include "youtube/KWOnlineVideoPlugin.h"
#include "youtube/KWYoutubeLinkNode.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <memory>

inline constexpr int kKWMaxPluginStreams = KW_ONLINE_VIDEO_MAX_STREAMS;
inline constexpr int kKWMaxPluginStreamURLs = 64;
// The record structure version this program reads.
inline constexpr int kKWPluginStructVersion = 101;
// User-defaults key: the day ("yyyy-MM-dd") of the last plug-in version check.
inline const QString kKWYoutubeDylibCheckDateKey = QStringLiteral("youtube_dylib_check_date");

// Why the plug-in could not read a page: a KW_ONLINE_VIDEO_FAILURE_ value and the HTTP status
// the server answered with (0: none).
struct KWYoutubePageFailure {
    int32_t reason = KW_ONLINE_VIDEO_FAILURE_NONE;
    int32_t httpStatus = 0;
};

class KWYoutubeParser {
public:
    // Loads the plug-in at dylibPath, analyses the page and returns the link, or null on any
    // failure. *tryAgain becomes true only when the plug-in asks for a newer plug-in (status 3);
    // it is left untouched otherwise. A plug-in that takes a cancel flag gets cancelFlag: once
    // another thread stores nonzero in it (__atomic_store_n), the plug-in stops between requests.
    // When the plug-in gives no record and tells why the page could not be read, *pageFailure
    // receives the reason (it is reset first).
    static std::shared_ptr<KWYoutubeLinkNode> analysisYoutubeWebSourceDylibPathTryAgain(const QString &pageAddress,
                                                                                       const QString &dylibPath,
                                                                                       bool *tryAgain,
                                                                                       const int32_t *cancelFlag = nullptr,
                                                                                       KWYoutubePageFailure *pageFailure = nullptr);

    // The index of the segment to preselect, by the favourite container and resolution of the
    // download setting. An empty list is a caller's mistake: logged, 0.
    static int foundBestOneForApplePlatform(const QList<std::shared_ptr<KWYoutubeVideoSegment>> &nodes);

    // Once a day: fetches a newer plug-in (fetch is given the update address) and answers
    // whether it needs a newer program. The day is stored whatever the answer; a second call on
    // the same day answers false without fetching.
    using LibraryFetcher = std::function<bool(const QString &address)>;
    static bool needUpdateYoutubeDownloader();
    static bool needUpdateYoutubeDownloader(const LibraryFetcher &fetch);

    // True when the plug-in writes records newer than kKWPluginStructVersion, or does not say
    // which version it writes. False when it cannot be loaded.
    static bool needUpdateYoutubeDownloaderForLib(const QString &dylibPath);
};
