/*
 * Turns a job's title, part number and container into file paths, and builds the requests that
 * fetch its video and audio streams. The constructors pick the address from the job; setOutPutDir
 * then chooses the final paths and writes them into the job, where the manager reads them, while
 * setTempFileDownloadDir sets the path of the partial file. KWApplyDownloadRequestSettings adds
 * the user's speed limit and proxy before a request starts.
 */
#include "youtube/KWYoutubeDownloader.h"

#include "settings/KWSetting.h"
#include "settings/ZQVideoDownloadSetting.h"
#include "Utilities/Utilities.h"

#include <QtCore/QStringList>

namespace {

// Leaves room for what is added to the stem: "[VideoStream].webm" takes 18 more bytes, 218 in all,
// below the 255 that many file systems allow for a name.
constexpr int kMaxStemBytes = 200;

QString titleOf(const std::shared_ptr<KWYoutubeNode> &node)
{
    return node && node->youtubeLink() ? node->youtubeLink()->title() : QString();
}

} // namespace

QString KWFileNameFromTitle(const QString &title)
{
    QString name;
    name.reserve(title.size());
    for (const QChar c : title) {
        // Tabs, line breaks and NUL are dropped; surrogate halves have another category, so
        // characters outside the basic plane survive.
        if (c == QLatin1Char('/'))
            name += QLatin1Char('_');
        else if (c.category() != QChar::Other_Control)
            name += c;
    }
    // Pairs go first and leading dots after, since an odd dot can remain: "...intro" becomes
    // ".intro" and then "intro".
    while (name.contains(QLatin1String("..")))
        name.replace(QLatin1String(".."), QString());
    qsizetype leading = 0;
    while (leading < name.size() && name.at(leading) == QLatin1Char('.'))
        ++leading;
    name.remove(0, leading);

    // At most kMaxStemBytes of UTF-8, never splitting a character (or a surrogate pair).
    name = KWLeftUTF8Bytes(name, kMaxStemBytes);
    return name.isEmpty() ? QStringLiteral("video") : name;
}

bool KWIsDownloadContainerAllowed(const QString &lowerCaseContainer)
{
    static const QStringList allowed = {QStringLiteral("mp4"), QStringLiteral("webm"),
                                        QStringLiteral("flv"), QStringLiteral("3gp")};
    // An exact comparison, so the caller lower-cases first; an empty container is refused.
    return allowed.contains(lowerCaseContainer);
}

void KWApplyDownloadRequestSettings(KWHTTPRequest &request)
{
    const auto shared = KWSetting::shareSetting();
    const auto setting = shared ? shared->downloadSetting() : nullptr;
    if (!setting)
        return;
    // The limit holds for the whole process and is set again with each request prepared, so a
    // changed setting takes effect then.
    KWHTTPClient::setMaxBandwidthPerSecond(setting->isSpeedLimited() ? kKWDownloadSpeedLimit : 0);
    if (setting->isProxyEnabled() && !setting->proxyAddress().isNull()) {
        const int port = setting->proxyPort().isNull() ? 0 : setting->proxyPort().toInt();
        request.setProxy(setting->proxyAddress(), port);
    }
}

// ---- Video ----

KWYoutubeDownloader::KWYoutubeDownloader(std::shared_ptr<KWYoutubeNode> node, int videoURLIndex, QObject *parent)
    : KWHTTPRequest(
          [&] {
              // The base class is built before the members, so node is still filled here and is
              // moved from only afterwards. An index out of range gives an empty address.
              const auto segment = node ? node->selectedSgmt() : nullptr;
              return segment ? segment->videoURLs().value(videoURLIndex) : QString();
          }(),
          parent),
      m_youtubeNode(std::move(node)),
      m_videoURLIndex(videoURLIndex)
{
}

QString KWYoutubeDownloader::stem() const
{
    const QString title = KWFileNameFromTitle(titleOf(m_youtubeNode));
    // The number is added after the title was cut to length, so the parts of a long title keep
    // different names.
    return m_videoURLIndex > 0 ? title + QString::number(m_videoURLIndex + 1) : title;
}

QString KWYoutubeDownloader::extension() const
{
    const auto segment = m_youtubeNode ? m_youtubeNode->selectedSgmt() : nullptr;
    return segment ? segment->containerFormat().toLower() : QString();
}

void KWYoutubeDownloader::setOutPutDir(const QString &folder)
{
    const QString name = stem();
    const QString ext = extension();
    // One arg call fills both places, so a "%2" within the title stays as it is. The job must not
    // be null.
    m_youtubeNode->setOutputFile(KWUniquePath(folder, QStringLiteral("%1.%2").arg(name, ext), 0));
    m_youtubeNode->setTempVideoFile(KWUniquePath(folder, QStringLiteral("%1[VideoStream].%2").arg(name, ext), 0));
    setDestinationPath(m_youtubeNode->tempVideoFile());
}

void KWYoutubeDownloader::setTempFileDownloadDir(const QString &folder)
{
    setTemporaryPath(folder + QStringLiteral("/%1.%2.zelkdownload").arg(stem(), extension()));
}

// ---- Audio ----

ZQYoutubeAudioDownloader::ZQYoutubeAudioDownloader(std::shared_ptr<KWYoutubeNode> node, QObject *parent)
    : KWHTTPRequest(
          [&] {
              const auto link = node ? node->youtubeLink() : nullptr;
              return link && !link->biggestSizeOfAudioStream().isEmpty() ? link->biggestSizeOfAudioStream().last()
                                                                         : QString();
          }(),
          parent),
      m_youtubeNode(std::move(node))
{
}

void ZQYoutubeAudioDownloader::setOutPutDir(const QString &folder)
{
    const QString title = KWFileNameFromTitle(titleOf(m_youtubeNode));
    m_youtubeNode->setTempAudioFile(KWUniquePath(folder, QStringLiteral("%1[AudioStream].data").arg(title), 0));
    setDestinationPath(m_youtubeNode->tempAudioFile());
}

void ZQYoutubeAudioDownloader::setTempFileDownloadDir(const QString &folder)
{
    // The name has no part number, so the parts of a job share it; their audio is fetched one
    // after another.
    setTemporaryPath(folder + QStringLiteral("/%1.[AudioStream].zelkdownload").arg(KWFileNameFromTitle(titleOf(m_youtubeNode))));
}
