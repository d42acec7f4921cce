/*
 * Builds a file item from a media path and answers what the rest of the program asks of it: its
 * selected tracks, profile, thumbnail, player arguments and watermark picture. The factory loads
 * the tracks first, then fills in the names and tags, picks an audio track, and last adds subtitle
 * files found beside the video. The setting holds only indexes, which the selected-track getters
 * turn into a track or null, so callers have to test for null. Two parsers turn probe texts into
 * numbers for the loader. The thumbnail alone is guarded by a mutex here.
 */
#include "model/KWFileNode.h"

#include "Utilities/KWLog.h"
#include "Utilities/KWOutputPath.h"
#include "Utilities/KWWatermarkText.h"
#include "convertAndProfile/KWProfileManager.h"
#include "convertAndProfile/KWProfileValues.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "model/KWLanguageHelpers.h"
#include "model/KWMediaNodePredicates.h"
#include "platform/KWMediaInfo.h"
#include "platform/KWPlayerProtocol.h"
#include "platform/KWTemporaryFolder.h"
#include "platform/KWUserDefaults.h"
#include "settings/KWAppSetting.h"
#include "settings/KWSetting.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QtMath>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>

#include <algorithm>
#include <climits>

namespace {

// Probe texts are read from a fixed buffer of this many bytes.
constexpr int kMediaTextLimit = 127;
// A language code of the user's preferred languages is cut to this length ("fr-FR" to "fr").
constexpr int kSystemLanguageCodeLength = 2;
// The writer's format and the file suffix below have to agree, so change them together.
constexpr char kWatermarkImageFormat[] = "png";
const QString kWatermarkFileSuffix = QStringLiteral(".png");

} // namespace

// ---- Probe text values ----

int KWIntFromMediaText(const QString &text)
{
    // The result is the last run of digits in the text: "2 / 6 channels" gives 6 and "23.976"
    // gives 976. Signs are ignored, and a text without digits gives 0.
    const QByteArray bytes = text.toUtf8().left(kMediaTextLimit);
    int end = bytes.size() - 1;
    while (end >= 0 && !(bytes[end] >= '0' && bytes[end] <= '9'))
        --end;
    if (end < 0)
        return 0;
    int start = end;
    while (start > 0 && bytes[start - 1] >= '0' && bytes[start - 1] <= '9')
        --start;
    long long value = 0;
    for (int i = start; i <= end; ++i) {
        value = value * 10 + (bytes[i] - '0');
        // Stopping at the first value above INT_MAX keeps a long run of digits from overflowing
        // even the wider type.
        if (value > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(value);
}

std::optional<double> KWFloatFromMediaText(const QString &text)
{
    const QByteArray bytes = text.toUtf8().left(kMediaTextLimit);
    // An empty text means a value that was not stated and counts as 0. Null is kept for damaged
    // texts, on which the loader gives up when it reads a duration or frame rate.
    if (bytes.isEmpty())
        return 0.0;
    int points = 0;
    for (char c : bytes) {
        if (c == '.')
            ++points;
        else if (c < '0' || c > '9')
            return std::nullopt;
    }
    if (points > 1)
        return std::nullopt;
    bool ok = false;
    const double value = bytes.toDouble(&ok);   // locale-independent
    // A lone "." passes both checks above but does not convert, so it gives 0.
    return ok ? value : 0.0;
}

QString KWFileBaseName(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so the name starts at 0 and the whole text is used.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place does not start an extension: ".srt" stays whole, while "a.b.mkv" gives
    // "a.b".
    return dot > 0 ? name.left(dot) : name;
}

// ---- The item ----

KWFileNode::KWFileNode()
    : m_setting(std::make_shared<KWNodeSetting>()), m_nodeInfo(std::make_shared<KWNodeInfo>())
{
}

// Rows observe the item through its notifier, which goes with it: nothing to unregister here.
KWFileNode::~KWFileNode() = default;

void KWFileNode::init()
{
    setProfile(KWProfileManager::profileManager()->lastProfileOfType(kZQProfileTypeVideo));
}

std::shared_ptr<KWFileNode> KWFileNode::fileNodeWithFileSnapshot(const QString &path, bool snapshot,
                                                                KWFileLoadFailure *failure)
{
    auto node = createNode<KWFileNode>();
    // The path is set first because the naming and subtitle steps below read m_path.
    node->setPath(path);
    const bool loaded = node->loadMediaFile(path);
    // Written before the early return, so that a caller who gets null also gets the reason. After
    // a successful load it is None.
    if (failure)
        *failure = node->loadFailure();
    if (!loaded)
        return nullptr;
    if (snapshot)
        node->fetchThumbnail();
    node->initializeConfigOnDidLoadVideoInfo();
    node->initializeTracksIndexOnDidLoadVideoInfo();
    // This has to follow loadMediaFile, which assigns a new subtitle list and would discard tracks
    // appended earlier.
    node->loadExtraSubtitleAtPath(QFileInfo(path).absolutePath());
    return node;
}

std::shared_ptr<KWFileNode> KWFileNode::fileNodeWithFile(const QString &path, KWFileLoadFailure *failure)
{
    return fileNodeWithFileSnapshot(path, true, failure);
}

void KWFileNode::initializeConfigOnDidLoadVideoInfo()
{
    if (!m_nodeInfo)
        return;
    // Only a media extension goes: "Holiday.2012" keeps its year, "Lecture 3.1" its number.
    const QString base = KWNameWithoutMediaExtension(m_path.mid(m_path.lastIndexOf(QLatin1Char('/')) + 1),
                                                     m_profile ? m_profile->fileNameSuffix() : QString());
    // The loader stores a title or performer only when the tag is not empty, so null here means
    // the file has none.
    m_nodeInfo->setDisplayName(m_movie.isNull() ? base : m_movie);
    // The output name follows the file name even when a title tag supplies the display name.
    m_nodeInfo->setOutputName(base);
    m_nodeInfo->setGenre(kKWDefaultGenre);
    m_nodeInfo->setArtist(m_performer.isNull() ? kKWDefaultArtist : m_performer);
    m_nodeInfo->setComments(m_comment);
}

namespace {

// Index of the track whose language is `language` (ignoring case) with the most channels, the
// first of equals; -1 when none matches.
int audioTrackOfLanguage(const QList<std::shared_ptr<KWTAudio>> &tracks, const QString &language)
{
    const QString wanted = language.toUpper();
    int kept = -1;
    for (int i = 0; i < tracks.size(); ++i) {
        const auto &track = tracks.at(i);
        if (!track || track->language().toUpper() != wanted)
            continue;
        // The strict comparison keeps the earlier of equal tracks: channel counts of 2, 6 and 6
        // give index 1.
        if (kept < 0 || track->channel() > tracks.at(kept)->channel())
            kept = i;
    }
    return kept;
}

} // namespace

void KWFileNode::initializeTracksIndexOnDidLoadVideoInfo()
{
    // The choice falls from the preferred language to the system language and then to the first
    // track.
    const std::shared_ptr<KWSetting> settings = KWSetting::shareSetting();
    const std::shared_ptr<KWAppSetting> app = settings ? settings->appSetting() : nullptr;
    const QString preferred = app ? KWAudioTrackLanguageOfPreference(app->audioLanguage()) : QString();
    // With no system language listed, value(0) gives a null string and the second search is
    // skipped.
    QString system = KWUserDefaults::standardUserDefaults().appleLanguages().value(0);
    if (system.size() > kSystemLanguageCodeLength)
        system = system.left(kSystemLanguageCodeLength);

    // A null preference, which is also what missing app settings give, leaves the item silent: -1
    // makes the player arguments carry -nosound.
    if (preferred.isNull() || m_audioTracks.isEmpty()) {
        m_setting->setAudioIndex(-1);
        return;
    }
    int chosen = audioTrackOfLanguage(m_audioTracks, preferred);
    if (chosen < 0 && !system.isNull()) {
        const QByteArray code = system.toUtf8();
        // Tracks carry language names and not codes, so "fr" has to be turned into a name before
        // the search. An unknown code leaves the choice open.
        if (const char *name = KWLanguageNameForCode(code.constData()))
            chosen = audioTrackOfLanguage(m_audioTracks, QString::fromUtf8(name));
    }
    // Index 0 is valid here because an empty track list returned earlier.
    m_setting->setAudioIndex(chosen < 0 ? 0 : chosen);
}

QImage KWFileNode::thumbnail() const
{
    std::lock_guard lock(m_thumbnailMutex);
    return m_thumbnail;
}

void KWFileNode::setThumbnail(const QImage &image)
{
    {
        // The inner block releases the mutex before the signal goes out. A slot called directly
        // may ask for thumbnail(), which takes the same mutex.
        std::lock_guard lock(m_thumbnailMutex);
        m_thumbnail = image;
    }
    Q_EMIT notifier()->thumbnailChanged();
}

void KWFileNode::setProfile(const std::shared_ptr<KWProfile> &profile)
{
    // Only the item's first profile gets a recommended bitrate. Later profiles keep the quality
    // value they come with.
    if (!m_profile && profile) {
        const std::shared_ptr<KWTVideo> track = selectedVideoTrack();
        const std::shared_ptr<ZQVideoResolution> resolution = profile->videoResolution();
        const QSizeF size = KWSizeFromResolution(resolution ? resolution->currentValue() : QString(),
                                                 track ? track->width() : 0, track ? track->height() : 0);
        // m_profile is still null at this point, so the recommendation is made with quality phase
        // 0.
        const float rate = KWRecommendBitrateResolution(*profile, this, size);
        if (const std::shared_ptr<ZQVideoQuality> quality = profile->videoQuality())
            quality->setCurrentValue(KWFormat("%.f", rate));
    }
    // The copy is taken after the quality is set, so it carries the recommended rate. A null
    // profile clears the item's own.
    m_profile = profile ? profile->copy() : nullptr;
}

float KWRecommendBitrateResolution(const KWProfile &profile, const ZQBasicMediaNode *item, const QSizeF &resolution)
{
    // The kind test is what justifies the static cast below. A null item takes the general
    // recommendation.
    if (item && item->nodeKind() == ZQNodeKind::File) {
        const auto *file = static_cast<const KWFileNode *>(item);
        const int phase = file->profile() ? file->profile()->qualityPhase() : 0;
        return profile.recommendBitrateForFileTrack(file->selectedVideoTrack().get(), phase,
                                                    float(resolution.width()), float(resolution.height()));
    }
    return profile.recommendBitrateForOtherItem();
}

std::shared_ptr<KWTVideo> KWFileNode::selectedVideoTrack() const
{
    // The range check covers both "none chosen" (-1) and an index beyond the list; either gives
    // null. The audio and subtitle getters work the same way.
    const int index = m_setting->videoIndex();
    return index >= 0 && index < m_videoTracks.size() ? m_videoTracks.at(index) : nullptr;
}

std::shared_ptr<KWTAudio> KWFileNode::selectedAudioTrack() const
{
    const int index = m_setting->audioIndex();
    return index >= 0 && index < m_audioTracks.size() ? m_audioTracks.at(index) : nullptr;
}

std::shared_ptr<KWTSubtitle> KWFileNode::selectedSubtitleTrack() const
{
    const int index = m_setting->subtitleIndex();
    return index >= 0 && index < m_subtitleTracks.size() ? m_subtitleTracks.at(index) : nullptr;
}

// ---- Player ----

QStringList KWFileNode::ZQMPlayerPlaybackParameters() const
{
    QStringList arguments{m_path, QStringLiteral("-identify"), QStringLiteral("-slave")};
    // A clip stored on its side or upside down plays upright, as it is converted.
    if (const std::shared_ptr<KWTVideo> track = selectedVideoTrack()) {
        const QString turn = KWPlayerTurnFilter(track->rotation());
        if (!turn.isEmpty())
            arguments << QStringLiteral("-vf") << turn;
    }
    const int audioIndex = m_setting->audioIndex();
    // A silent item needs no track argument, so the list ends here.
    if (audioIndex < 0) {
        arguments << QStringLiteral("-nosound");
        return arguments;
    }
    if (KWIsTransportStreamNode(this)) {
        // Transport streams address audio by the stream id.
        const std::shared_ptr<KWTAudio> track = selectedAudioTrack();
        // An index that names no track plays without sound, since there is no stream id to pass.
        if (!track)
            arguments << QStringLiteral("-nosound");
        else
            arguments << QStringLiteral("-aid") << QString::number(track->aid());
        return arguments;
    }
    // Other containers get the position in the track list, counted from 0, and not the stream id.
    arguments << QStringLiteral("-aid") << QString::number(audioIndex);
    return arguments;
}

// ---- Watermark ----

QString KWFileNode::pathOfWatermarkFileAlpha(const QSizeF &size, float alpha, const QString &folder) const
{
    // A null string means no watermark, whether it is switched off or a step below failed. On
    // success the file is left on disk for the caller.
    if (!m_setting->watermarkEnable())
        return QString();
    QImage watermark;
    const QString text = m_setting->watermarkText();
    // Type 1 is text and type 0 a picture. Type 1 with an empty text matches neither branch and
    // ends in the last else.
    if (m_setting->watermarkType() == 1 && !text.isEmpty()) {
        watermark = renderWatermarkText(text, m_setting->watermarkFont(), m_setting->watermarkColor());
    } else if (m_setting->watermarkType() == 0) {
        const QString imagePath = m_setting->watermarkImagePath();
        // Checked before loading, because opening a FIFO could block.
        if (!KWIsRegularFile(imagePath)) {
            KWLog("Watermark picture %@ is missing; no watermark.", imagePath);
            return QString();
        }
        if (!watermark.load(imagePath)) {
            KWLog("Watermark picture %@ cannot be read; no watermark.", imagePath);
            return QString();
        }
    } else {
        return QString();
    }

    const QSize target(static_cast<int>(size.width()), static_cast<int>(size.height()));
    // Sizes are cut to whole pixels first, so a width of 0.8 becomes 0 and is refused here, before
    // an image that cannot be painted on is made.
    if (target.width() <= 0 || target.height() <= 0) {
        KWLog("Watermark size %d x %d is empty; no watermark.", target.width(), target.height());
        return QString();
    }
    QImage canvas(target, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it has to be cleared before a partly transparent
    // picture is drawn over it.
    canvas.fill(Qt::transparent);
    {
        // The block ends the painter before the canvas is written out.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(std::clamp(alpha, 0.0f, 1.0f));
        // The whole picture is stretched to the target without keeping its proportions: 200 x 100
        // drawn into 100 x 100 is squeezed to half its width.
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(target)), watermark, QRectF(watermark.rect()));
    }

    const QString path = KWTemporaryFolder::createTemporaryFile(kKWWatermarkFilePrefix, kWatermarkFileSuffix, folder);
    if (path.isNull()) {
        KWLog("Cannot create a watermark file in the temporary folder; no watermark.");
        return QString();
    }
    QSaveFile file(path);
    // The steps run in this order and stop at the first failure. QSaveFile puts the data at the
    // path only on commit, so after a failure the file created above is still there and is
    // removed.
    if (!file.open(QIODevice::WriteOnly) || !QImageWriter(&file, kWatermarkImageFormat).write(canvas) || !file.commit()) {
        KWLog("Cannot write the watermark file %@; no watermark.", path);
        QFile::remove(path);
        return QString();
    }
    return path;
}
