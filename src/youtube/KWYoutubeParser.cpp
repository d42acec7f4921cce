/*
 * Loads the online-video plug-in with dlopen, runs one page analysis through its C functions and
 * turns the returned record into a KWYoutubeLinkNode. The record and the library live only for the
 * duration of a call: the text is copied into Qt types first, then the record is freed, the
 * plug-in uninstalled and the library closed. Separate functions pick the preferred stream from
 * the user's download settings and decide, at most once per calendar day, whether a fetched
 * library calls for an update. The stream limits and bounded string reads keep a malformed record
 * from driving reads past the expected sizes.
 */
#include "youtube/KWYoutubeParser.h"

#include "settings/KWSetting.h"
#include "settings/ZQVideoDownloadSetting.h"
#include "platform/KWUserDefaults.h"
#include "Utilities/KWLog.h"
#include "youtube/KWOnlineVideoPlugin.h"
#include "youtube/KWYoutubeParseController.h"

#include <QtCore/QDate>
#include <QtCore/QStringList>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// An address longer than this, or not terminated within it, is not taken.
constexpr size_t kMaxAddressBytes = 64 * 1024;

// The text of a fixed-width field, never read past the field.
template <size_t N>
QByteArray fieldBytes(const char (&field)[N])
{
    // strnlen stops at N, so a field filled to its last byte without a terminator yields N bytes.
    return QByteArray(field, qsizetype(strnlen(field, N)));
}

template <size_t N>
QString fieldText(const char (&field)[N])
{
    return QString::fromUtf8(fieldBytes(field));
}

// The addresses of a stream, in order; NULL entries and over-long addresses are skipped.
QStringList streamAddresses(const online_video_stream &stream)
{
    QStringList addresses;
    if (!stream.urls)
        return addresses;
    const uint32_t count = std::min<uint32_t>(stream.url_count, kKWMaxPluginStreamURLs);
    for (uint32_t i = 0; i < count; ++i) {
        const char *address = stream.urls[i];
        if (!address)
            continue;
        // strnlen returns the limit itself when it meets no terminator, so the equality test below
        // catches an endless string as well as a long one.
        const size_t length = strnlen(address, kMaxAddressBytes);
        if (length == kMaxAddressBytes)
            continue;
        addresses << QString::fromUtf8(address, qsizetype(length));
    }
    return addresses;
}

// The leading decimal digits of a text as an integer ("720" 720, "720p" 720, "hd" 0).
int32_t leadingInteger(const QByteArray &text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    // The bound on value stops after nine significant digits, so the result is at most 999999999
    // and fits int32_t: "1234567890123" gives 123456789.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000000)
        value = value * 10 + (text[i++] - '0');
    return int32_t(negative ? -value : value);
}

// The library's handle, closed when the analysis ends.
class Library {
public:
    // RTLD_LOCAL keeps the plug-in's symbols out of the lookup for other libraries; they are
    // reached through symbol() alone.
    explicit Library(const QString &path) : m_handle(dlopen(path.toLocal8Bit().constData(), RTLD_LAZY | RTLD_LOCAL)) {}
    ~Library()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
    bool isLoaded() const { return m_handle != nullptr; }
    template <typename F>
    F symbol(const char *name) const
    {
        // Gives null for a name the library does not export. Callers check isLoaded() first,
        // because a null handle does not name this library.
        return reinterpret_cast<F>(dlsym(m_handle, name));
    }

private:
    void *m_handle;
};

// Builds the link from copies, so the caller may free the record as soon as this returns. A record
// without usable streams still gives a link, with an empty segment list.
std::shared_ptr<KWYoutubeLinkNode> linkFromRecord(const online_video_info &info, const QString &pageAddress)
{
    auto link = KWYoutubeLinkNode::linkNode();
    link->setTitle(fieldText(info.title));
    KWLog("Parse Youtube Video Title: %@", link->title());
    link->setCovers({QString::fromUtf8(fieldBytes(info.cover1)), QString::fromUtf8(fieldBytes(info.cover2))});
    link->setSourceURL(pageAddress);
    link->setDuration(info.duration);

    QList<std::shared_ptr<KWYoutubeVideoSegment>> segments;
    double biggestAudio = 0;
    const uint32_t count = info.streams ? std::min<uint32_t>(info.stream_count, kKWMaxPluginStreams) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const online_video_stream *stream = info.streams[i];
        if (!stream)
            continue;
        // A size that is not a number, below a byte or beyond belief is unknown (0); the stream
        // can still be downloaded.
        const double size = stream->size >= 1.0 && stream->size <= KW_ONLINE_VIDEO_MAX_STREAM_SIZE ? stream->size : 0;
        // The vp9 test comes before the audio test, so such a stream is dropped whatever its
        // quality field says.
        const QString codec = fieldText(stream->codec);
        if (codec.compare(QLatin1String("vp9"), Qt::CaseInsensitive) == 0)
            continue;
        const QStringList addresses = streamAddresses(*stream);
        // A stream without a usable address cannot be downloaded.
        if (addresses.isEmpty())
            continue;
        const QByteArray quality = fieldBytes(stream->quality);
        if (quality == "audio") {
            // biggestAudio starts at 0 and the comparison is strict, so an audio stream of unknown
            // size is not taken and the first of two equal ones wins.
            if (codec.compare(QLatin1String("aac"), Qt::CaseInsensitive) == 0 && size > biggestAudio) {
                link->setBiggestSizeOfAudioStream(addresses);
                link->setAudioStreamSize(size);
                biggestAudio = size;
            }
            // Audio streams, chosen or not, never become segments.
            continue;
        }
        auto segment = std::make_shared<KWYoutubeVideoSegment>();
        segment->setResolution(leadingInteger(quality));
        segment->setVideoSize(size);
        segment->setContainerFormat(fieldText(stream->container));
        segment->setVideoFormat(codec);
        segment->setVideoURLs(addresses);
        segments << segment;
    }
    // The audio is downloaded with every segment; a segment of unknown size stays unknown.
    for (const auto &segment : segments) {
        // Done in a second pass because the largest audio stream may come after the videos in the
        // record. A video of 50000000 bytes with audio of 4000000 shows 54000000.
        if (segment->videoSize() > 0)
            segment->setVideoSize(segment->videoSize() + biggestAudio);
    }
    link->setVideosSegments(segments);
    return link;
}

std::shared_ptr<ZQVideoDownloadSetting> downloadSetting()
{
    const auto shared = KWSetting::shareSetting();
    return shared ? shared->downloadSetting() : nullptr;
}

} // namespace

// Returns null on failure. pageFailure is reset on entry and filled only when the plug-in returns
// no record; tryAgain is only ever set to true, so the caller must initialize it. cancelFlag is
// handed to the plug-in as a pointer and must stay valid until this returns.
std::shared_ptr<KWYoutubeLinkNode> KWYoutubeParser::analysisYoutubeWebSourceDylibPathTryAgain(
    const QString &pageAddress, const QString &dylibPath, bool *tryAgain, const int32_t *cancelFlag,
    KWYoutubePageFailure *pageFailure)
{
    if (pageFailure)
        *pageFailure = {};
    if (pageAddress.isNull())
        return nullptr;
    KWLog("dy path:%@", dylibPath);
    // Declared before the function pointers are fetched and closed on every return path; none of
    // those pointers may outlive this object.
    Library library(dylibPath);
    if (!library.isLoaded()) {
        KWLog("open dylib failed");
        return nullptr;
    }
    const auto getVersion = library.symbol<KWOnlineVideoGetVersionFn>("GetVersion");
    const auto initialize = library.symbol<KWOnlineVideoInitializeFn>("initialize");
    const auto getInfo = library.symbol<KWOnlineVideoGetInfoFn>("get_online_video_info_20120922");
    const auto freeInfo = library.symbol<KWOnlineVideoFreeInfoFn>("free_online_video_info_20120922");
    const auto uninstall = library.symbol<KWOnlineVideoUninstallFn>("uninstall");
    // These five are required. SetProxy, SetCancelFlag and GetLastFailure are looked up later and
    // may be absent.
    if (!getVersion || !initialize || !getInfo || !freeInfo || !uninstall) {
        KWLog("get function address failed");
        return nullptr;
    }
    const char *version = getVersion();
    KWLogRaw("Youtube Parser library Version: %s\n", version ? version : "");
    if (!initialize())
        return nullptr;

    const auto setProxy = library.symbol<KWOnlineVideoSetProxyFn>("SetProxy");
    const auto setting = downloadSetting();
    // A proxy without an address would make the plug-in's requests fail: only a real one is set.
    if (setProxy && setting && setting->isProxyEnabled() && !setting->proxyAddress().trimmed().isEmpty()) {
        // Host "proxyhost" and port "8080" become "proxyhost:8080".
        const QByteArray proxy = (setting->proxyAddress().trimmed() + QLatin1Char(':') + setting->proxyPort().trimmed()).toUtf8();
        setProxy(proxy.constData());
    }

    // Has to precede getInfo(), which does the work that the flag interrupts.
    if (const auto setCancelFlag = library.symbol<KWOnlineVideoSetCancelFlagFn>("SetCancelFlag"))
        setCancelFlag(cancelFlag);

    const QByteArray address = pageAddress.toUtf8();
    online_video_info *info = getInfo(address.constData());
    if (!info) {
        // The reason is asked for before uninstall(), while the plug-in is still initialized.
        const auto lastFailure = library.symbol<KWOnlineVideoGetLastFailureFn>("GetLastFailure");
        if (lastFailure && pageFailure) {
            int32_t status = 0;
            pageFailure->reason = lastFailure(&status);
            pageFailure->httpStatus = status;
        }
        uninstall();
        return nullptr;
    }
    // The record carries only a status here, so it is freed without being converted, and
    // pageFailure keeps its reset value.
    if (info->status == KW_ONLINE_VIDEO_STATUS_NEEDS_NEWER) {
        freeInfo(info);
        uninstall();
        if (tryAgain)
            *tryAgain = true;
        return nullptr;
    }
    auto link = linkFromRecord(*info, pageAddress);
    freeInfo(info);
    uninstall();
    return link;
}

// Returns an index into nodes. An empty list also gives 0, so the caller must check for emptiness
// before using it.
int KWYoutubeParser::foundBestOneForApplePlatform(const QList<std::shared_ptr<KWYoutubeVideoSegment>> &nodes)
{
    if (nodes.isEmpty()) {
        KWLog("nodes is empty");
        return 0;
    }
    const auto setting = downloadSetting();
    QString favFormat = setting ? setting->favFormat() : QString();
    QString favResolution = setting ? setting->favResolution() : QString();
    // The defaults replace null settings only; an empty but non-null string is kept.
    if (favFormat.isNull())
        favFormat = QStringLiteral("mp4");
    if (favResolution.isNull())
        favResolution = QStringLiteral("480P");
    const bool highest = favResolution == QLatin1String("Highest Definition");
    // Drops the trailing letter: "480P" gives 480. For "Highest Definition" the number is 0 and
    // goes unused.
    const int wanted = leadingInteger(favResolution.left(favResolution.size() - 1).toUtf8());

    QList<int> matches;
    for (int i = 0; i < nodes.size(); ++i) {
        // Only the node's format is lower-cased, so favFormat must already be in lower case to
        // match.
        if (nodes[i] && nodes[i]->containerFormat().toLower() == favFormat)
            matches << i;
    }
    const auto distance = [&](int index) { return std::abs(double(nodes[index]->resolution()) - wanted); };
    // Takes the first match by position without comparing resolutions, so the result depends on
    // the order of the list.
    if (highest)
        return matches.isEmpty() ? 0 : matches.first();
    // Without a stream in the preferred format, an exact resolution in another format is chosen,
    // otherwise the first stream.
    if (matches.isEmpty()) {
        for (int i = 0; i < nodes.size(); ++i) {
            if (nodes[i] && distance(i) < 1)
                return i;
        }
        return 0;
    }
    // Resolutions are whole numbers, so a distance below 1 means equality.
    for (int index : matches) {
        if (distance(index) < 1)
            return index;
    }
    int best = 0;
    double bestDistance = 1000000;
    for (int index : matches) {
        // The strict comparison keeps the earlier stream on a tie: with 480 wanted, 360 at
        // distance 120 beats 720 at 240, and also a later 600 at 120.
        if (distance(index) < bestDistance) {
            bestDistance = distance(index);
            best = index;
        }
    }
    return best;
}

bool KWYoutubeParser::needUpdateYoutubeDownloader()
{
    return needUpdateYoutubeDownloader(&KWYoutubeParseController::downloadLatestYoutubeParseLib);
}

// Taking the fetcher as a parameter lets a caller replace the download step. Further calls on the
// same local date return false without fetching.
bool KWYoutubeParser::needUpdateYoutubeDownloader(const LibraryFetcher &fetch)
{
    KWUserDefaults &defaults = KWUserDefaults::standardUserDefaults();
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (defaults.stringForKey(kKWYoutubeDylibCheckDateKey) == today)
        return false;
    bool result = false;
    // A fetched copy counts only once it passes the replacement check, which no copy passes in
    // this build (see KWYoutubeParseController::youtubeParseDylibPath).
    if (fetch && fetch(KWYoutubeParseController::youtubeParseLibUpdateAddress())
        && KWYoutubeParseController::isReplacementLibraryVerified())
        result = needUpdateYoutubeDownloaderForLib(KWYoutubeParseController::youtubeParseDylibPath(false));
    // Stored whatever the outcome, so a failed fetch is not repeated until the date changes.
    defaults.setObject(kKWYoutubeDylibCheckDateKey, today);
    defaults.synchronize();
    return result;
}

// A library that cannot be loaded answers false, while one that loads but lacks GetStructVersion
// answers true.
bool KWYoutubeParser::needUpdateYoutubeDownloaderForLib(const QString &dylibPath)
{
    Library library(dylibPath);
    if (!library.isLoaded()) {
        KWLog("open dylib failed");
        return false;
    }
    const auto structVersion = library.symbol<KWOnlineVideoGetStructVersionFn>("GetStructVersion");
    if (!structVersion) {
        KWLog("can not get struct version of dylib");
        return true;
    }
    // An equal or lower structure version is accepted as it is.
    return structVersion() > kKWPluginStructVersion;
}
