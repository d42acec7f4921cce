// Probing a media file into a file item: MediaInfo's texts become track records, the av
// encoder's own probe cross-checks the stream counts, and subtitle files beside the video join
// the item as external subtitles.

#include "model/KWFileNode.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "convertAndProfile/encoder/KWAVEncoder.h"
#include "model/KWThumbnailCapture.h"
#include "platform/KWFileNameEncoding.h"
#include "platform/KWFolderListing.h"
#include "platform/KWMediaInfo.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using Kind = KWMediaInfoSource::StreamKind;

constexpr double kMillisecondsPerSecond = 1000.0;
// Subtitle files beside a video are only looked for from this system version on.
constexpr int kExtraSubtitleSystemVersion = 0x1060;
const QString kSubtitleFileExtension = QStringLiteral("srt");

const QString kUndefinedCodec = QStringLiteral("undef");
const QString kSquareAspect = QStringLiteral("1:1");
const QString kNoDuration = QStringLiteral("0");
const QString kBlankFormat = QStringLiteral(" ");

enum BitRateMode { kBitRateModeUnknown = 0, kBitRateModeConstant = 1, kBitRateModeVariable = 2 };

int bitRateModeFromText(const QString &text)
{
    if (text == QLatin1String("VBR") || text == QLatin1String("vbr"))
        return kBitRateModeVariable;
    if (text == QLatin1String("CBR") || text == QLatin1String("cbr"))
        return kBitRateModeConstant;
    return kBitRateModeUnknown;
}

// MediaInfo's legacy audio codec names that the builders know by another name.
QString audioCodecFromText(const QString &text)
{
    static const struct { const char *probed; const char *name; } table[] = {
        {"MPA1L3", "MP3"}, {"MPA2L3", "MP3"}, {"MPA1L2", "MP2"}, {"161", "WMA"}, {"A_AAC/MPEG4/LC", "AAC"}};
    if (text.isEmpty())
        return kUndefinedCodec;
    for (const auto &row : table)
        if (text == QLatin1String(row.probed))
            return QString::fromLatin1(row.name);
    return text;
}

// The leading number of a text as a float ("16" of "16", 1.778 of "1.778"); 0 without one.
float leadingFloat(const QString &text)
{
    const QByteArray bytes = text.trimmed().toUtf8();
    qsizetype end = 0;
    if (end < bytes.size() && (bytes[end] == '+' || bytes[end] == '-'))
        ++end;
    bool point = false;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || (bytes[end] == '.' && !point))) {
        point = point || bytes[end] == '.';
        ++end;
    }
    bool ok = false;
    const float value = bytes.left(end).toFloat(&ok);
    return ok ? value : 0.0f;
}

// "16:9" gives (16, 9), "1.778" gives (1.778, 1), "" gives (0, 1). A text with more colons takes
// its first two parts.
std::pair<float, float> aspectPartsFromText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return {leadingFloat(text), 1.0f};
    return {leadingFloat(parts.at(0)), leadingFloat(parts.at(1))};
}

// MediaInfo's "Rotation" ("90.000", "-90", "270.000") as clockwise quarter turns in degrees:
// 0, 90, 180 or 270; anything else (no rotation, an odd angle) is 0.
int quarterTurnFromText(const QString &text)
{
    bool ok = false;
    const double degrees = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(degrees))
        return 0;
    const long turns = std::lround(degrees / 90.0);
    if (std::fabs(degrees - turns * 90.0) > 1.0)
        return 0;
    return int(((turns % 4) + 4) % 4) * 90;
}

// The display aspect text of the shown picture when the stored frame lies on its side: "16:9"
// becomes "9:16", "1.778" becomes "0.562".
QString turnedAspectText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() >= 2)
        return parts.at(1).trimmed() + QLatin1Char(':') + parts.at(0).trimmed();
    const float value = leadingFloat(text);
    if (value <= 0)
        return text;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", 1.0 / value);
    return QString::fromLatin1(buffer);
}

// A duration or frame-rate text as a number; logs the text that is not one.
std::optional<double> floatValue(const QString &text)
{
    const std::optional<double> value = KWFloatFromMediaText(text);
    if (!value)
        KWLog("convert %@ to float value failed...", text);
    return value;
}

QString extensionOfName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// Wildcard match of a whole text: "*" any run of characters, "?" any one character.
bool wildcardMatch(const QString &text, const QString &pattern)
{
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern.at(p) == QLatin1Char('?') || pattern.at(p) == text.at(t))) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) {
            starP = p++;
            starT = t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern.at(p) == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

} // namespace

bool KWSubtitleNameMatchesVideo(const QString &subtitleBaseName, const QString &videoBaseName)
{
    return wildcardMatch(subtitleBaseName.toCaseFolded(), videoBaseName.toCaseFolded() + QLatin1Char('*'));
}

void KWFileNode::fetchThumbnail()
{
    if (auto self = std::static_pointer_cast<KWFileNode>(weak_from_this().lock()))
        KWCaptureThumbnailForNode(self);
}

QString KWFileLoadFailureText(KWFileLoadFailure failure)
{
    switch (failure) {
    case KWFileLoadFailure::None:
        break;
    case KWFileLoadFailure::CannotBeRead:
        return QCoreApplication::translate("KWFileNode", "cannot be read");
    case KWFileLoadFailure::CutShort:
        return QCoreApplication::translate("KWFileNode", "cut short (its end is missing)");
    case KWFileLoadFailure::NoPictureOrSound:
        return QCoreApplication::translate("KWFileNode", "no picture or sound");
    case KWFileLoadFailure::NoPicture:
        return QCoreApplication::translate("KWFileNode", "sound only, no picture");
    }
    return QString();
}

bool KWFileNode::loadMediaFile(const QString &path)
{
    m_loadFailure = KWFileLoadFailure::CannotBeRead;
    // Checked before any library sees the path: a FIFO would block, a folder would be scanned.
    if (!KWIsRegularFile(path)) {
        if (KWPathLostInvalidUTF8(path))
            KWLog("Cannot load media file %@: %@.", path, kKWInvalidUTF8FileName);
        else
            KWLog("Cannot load media file %@: it is not a regular file (missing, a folder, a FIFO or a broken link).",
                  path);
        return false;
    }
    KWMediaInfo info;
    if (!info.isValid()) {
        KWLog("Cannot load media file %@: %@.", path, KWMediaInfo::libraryError());
        return false;
    }
    const size_t opened = info.open(path);
    return loadMediaFileFromSource(info, opened, path, &KWFileNode::avEncoderStreamCounts);
}

bool KWFileNode::loadMediaFileFromSource(const KWMediaInfoSource &source, size_t openedFiles, const QString &path,
                                         const KWStreamCountProbe &streamCountProbe)
{
    m_loadFailure = KWFileLoadFailure::None;
    m_fileFormat = source.get(Kind::General, 0, "Format");
    const QString movie = source.get(Kind::General, 0, "Movie");
    if (!movie.isEmpty())
        m_movie = movie;
    const QString performer = source.get(Kind::General, 0, "Performer");
    if (!performer.isEmpty())
        m_performer = performer;
    const QString comment = source.get(Kind::General, 0, "Comment");
    if (!comment.isEmpty())
        m_comment = comment;

    if (openedFiles == 0) {
        KWLog("Cannot load media file %@: MediaInfo cannot read it (not a media file, or damaged).", path);
        m_loadFailure = KWFileLoadFailure::CannotBeRead;
        return false;
    }
    // A container that states more than the file holds (an MP4 copied part-way has no index, so
    // MediaInfo sees no stream at all): every failure below comes from the missing end.
    const bool cutShort =
        source.get(Kind::General, 0, "IsTruncated").compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
    const auto fail = [&](KWFileLoadFailure reason, const char *why) {
        m_loadFailure = cutShort ? KWFileLoadFailure::CutShort : reason;
        if (cutShort)
            KWLog("Cannot load media file %@: it is cut short (its end is missing), and so %s.", path, why);
        else
            KWLog("Cannot load media file %@: %s.", path, why);
        return false;
    };
    const size_t videoCount = source.count(Kind::Video);
    const size_t audioCount = source.count(Kind::Audio);
    const size_t textCount = source.count(Kind::Text);
    if (videoCount == 0) {
        if (audioCount > 0)
            return fail(KWFileLoadFailure::NoPicture, "it has no video stream (sound only)");
        if (m_fileFormat.isEmpty())
            return fail(KWFileLoadFailure::CannotBeRead, "MediaInfo does not know its format (no video stream)");
        return fail(KWFileLoadFailure::NoPictureOrSound, "it has no video stream and no audio stream");
    }
    auto videos = loadVideoInfoVideoCount(source, videoCount);
    auto audios = videos ? loadAudioInfoAudioCount(source, audioCount) : std::nullopt;
    if (!videos || !audios)
        return fail(KWFileLoadFailure::CannotBeRead, "a stream value is damaged");
    // A file whose video streams have neither size nor frame rate has nothing to convert.
    if (videos->isEmpty())
        return fail(KWFileLoadFailure::NoPicture, "no video stream has a picture size or frame rate");
    m_videoTracks = *videos;
    m_audioTracks = *audios;
    m_subtitleTracks = loadSubtitleInfoSubtitleCount(source, textCount);

    m_sameStreams = false;
    if (streamCountProbe) {
        if (const std::optional<KWStreamCounts> counts = streamCountProbe(path)) {
            m_sameStreams = size_t(counts->video) == videoCount && size_t(counts->audio) == audioCount;
            if (!m_sameStreams)
                KWLog("%@", kKWStreamCountWarning);
            // The base rate and the time stamps' rate of the one video stream both probes see
            // (which stream of several it belongs to is not known), for the grid the track lies
            // on; and the stream's rate for a track whose rate MediaInfo does not state, states
            // no figure for (raw H.264: 44.964 "variable" for 50), or states as a whole multiple
            // of the stamps' rate, so that it is shown, kept and given to a group at the rate its
            // frames have.
            if (videoCount == 1 && counts->video == 1 && m_videoTracks.size() == 1) {
                const std::shared_ptr<KWTVideo> &track = m_videoTracks.first();
                track->setBaseFps(counts->videoBaseRate);
                track->setStampFps(counts->videoStampRate);
                const float stream = KWStreamFrameRate(counts->videoBaseRate, counts->videoStampRate);
                const bool unstated = !(track->fps() > 0) || (track->isVariableRate() && !(track->maximumFps() > 0));
                if (unstated || KWIsWholeMultipleFrameRate(track->fps(), stream)) {
                    // A length MediaInfo worked out from the frame count at its rate (raw H.264
                    // states none) is worked out again at the stream's.
                    const std::optional<double> frames =
                        KWFloatFromMediaText(source.get(Kind::Video, 0, "FrameCount"));
                    const double stated = track->fps();
                    if (frames && *frames > 0 && stated > 0 && stream > 0
                        && std::abs(track->duration() - *frames / stated) < 0.5 / stated)
                        track->setDuration(static_cast<float>(*frames / stream));
                    track->setFps(stream);
                }
                // A length MediaInfo does not state (a recording written while it was made states
                // none): the stream's, so that the track is converted and merged whole.
                if (!(track->duration() > 0) && counts->videoSeconds > 0)
                    track->setDuration(float(counts->videoSeconds));
            }
            // Where each sound starts against the picture, when both probes see the same streams.
            if (m_sameStreams) {
                for (qsizetype i = 0; i < m_audioTracks.size(); ++i)
                    m_audioTracks.at(i)->setStartAfterVideo(counts->audioStartsAfterVideo.value(i));
            }
        }
    }
    return true;
}

std::optional<QList<std::shared_ptr<KWTVideo>>> KWFileNode::loadVideoInfoVideoCount(const KWMediaInfoSource &source,
                                                                                    size_t count)
{
    QList<std::shared_ptr<KWTVideo>> tracks;
    for (size_t i = 0; i < count; ++i) {
        auto track = std::make_shared<KWTVideo>();
        const auto get = [&](const char *parameter) { return source.get(Kind::Video, i, parameter); };
        const QString id = get("ID");
        if (!id.isEmpty())
            track->setVid(KWIntFromMediaText(id));
        // The shown picture: a frame stored on its side has its sides swapped.
        track->setRotation(quarterTurnFromText(get("Rotation")));
        const int storedWidth = KWIntFromMediaText(get("Width"));
        const int storedHeight = KWIntFromMediaText(get("Height"));
        track->setWidth(track->isStoredOnItsSide() ? storedHeight : storedWidth);
        track->setHeight(track->isStoredOnItsSide() ? storedWidth : storedHeight);
        track->setBitRateMode(bitRateModeFromText(get("BitRate_Mode")));
        const QString bitRate = get("BitRate");
        if (!bitRate.isEmpty())
            track->setBitRate(KWIntFromMediaText(bitRate));
        const std::optional<double> duration = floatValue(get("Duration"));
        const std::optional<double> fps = duration ? floatValue(get("FrameRate")) : std::nullopt;
        if (!duration || !fps)
            return std::nullopt;
        track->setDuration(static_cast<float>(*duration / kMillisecondsPerSecond));
        track->setFps(static_cast<float>(*fps));
        if (get("FrameRate_Mode").compare(QLatin1String("VFR"), Qt::CaseInsensitive) == 0) {
            track->setVariableRate(true);
            const std::optional<double> maximum = KWFloatFromMediaText(get("FrameRate_Maximum"));
            if (maximum && *maximum > *fps)
                track->setMaximumFps(static_cast<float>(*maximum));
        }
        if (track->width() == 0 && track->height() == 0 && track->fps() == 0)
            continue;

        const QString codec = get("Codec/String");
        track->setCodec(codec.isEmpty() ? kUndefinedCodec : codec);
        const QString codecCC = get("Codec/CC");
        if (!codecCC.isEmpty())
            track->setCodecCC(codecCC);
        const QString storedAspect = get("DisplayAspectRatio/String");
        const QString aspect = track->isStoredOnItsSide() ? turnedAspectText(storedAspect) : storedAspect;
        track->setAspectRatio(aspect.isEmpty() ? kSquareAspect : aspect);
        const auto [aw, ah] = aspectPartsFromText(aspect);
        track->setAw(aw);
        track->setAh(ah);
        const QString durationString = get("Duration/String");
        track->setDurationString(durationString.isEmpty() ? kNoDuration : durationString);
        tracks.append(track);
    }
    return tracks;
}

std::optional<QList<std::shared_ptr<KWTAudio>>> KWFileNode::loadAudioInfoAudioCount(const KWMediaInfoSource &source,
                                                                                    size_t count)
{
    QList<std::shared_ptr<KWTAudio>> tracks;
    for (size_t i = 0; i < count; ++i) {
        auto track = std::make_shared<KWTAudio>();
        const auto get = [&](const char *parameter) { return source.get(Kind::Audio, i, parameter); };
        const QString id = get("ID");
        if (!id.isEmpty())
            track->setAid(KWIntFromMediaText(id));
        track->setSamplingRate(KWIntFromMediaText(get("SamplingRate")));
        track->setBitRate(KWIntFromMediaText(get("BitRate")));
        track->setChannel(KWIntFromMediaText(get("Channel(s)")));
        const std::optional<double> duration = floatValue(get("Duration"));
        if (!duration)
            return std::nullopt;
        // Whole seconds, cut toward zero.
        track->setDuration(static_cast<float>(static_cast<long long>(*duration / kMillisecondsPerSecond)));
        track->setCodec(audioCodecFromText(get("Codec")));
        const QString codecCC = get("Codec/CC");
        if (!codecCC.isEmpty())
            track->setCodecCC(codecCC);
        const QString language = get("Language/String");
        if (!language.isEmpty())
            track->setLanguage(language);
        const QString durationString = get("Duration/String");
        track->setDurationString(durationString.isEmpty() ? kNoDuration : durationString);
        tracks.append(track);
    }
    return tracks;
}

QList<std::shared_ptr<KWTSubtitle>> KWFileNode::loadSubtitleInfoSubtitleCount(const KWMediaInfoSource &source,
                                                                             size_t count)
{
    QList<std::shared_ptr<KWTSubtitle>> tracks;
    for (size_t i = 0; i < count; ++i) {
        auto track = std::make_shared<KWTSubtitle>();
        const auto get = [&](const char *parameter) { return source.get(Kind::Text, i, parameter); };
        track->setSid(KWIntFromMediaText(get("ID")));
        const QString codecID = get("CodecID");
        if (!codecID.isEmpty())
            track->setCodecID(codecID);
        const QString format = get("Format");
        track->setFormat(format.isEmpty() ? kBlankFormat : format);
        const QString language = get("Language/String");
        if (!language.isEmpty())
            track->setLanguage(language);
        tracks.append(track);
    }
    return tracks;
}

void KWFileNode::loadExtraSubtitleAtPath(const QString &folder)
{
    if (KWSystemVersion() < kExtraSubtitleSystemVersion)
        return;
    const QString videoBase = KWFileBaseName(m_path);
    KWListingOptions options;
    options.includeHidden = true;
    options.includeFolders = false;   // a folder named "x.srt" is no subtitle
    for (const KWFolderEntry &entry : KWListFolder(folder, options)) {
        if (extensionOfName(entry.name).toLower() != kSubtitleFileExtension)
            continue;
        if (KWSubtitleNameMatchesVideo(KWFileBaseName(entry.name), videoBase))
            m_subtitleTracks.append(KWTExtSubtitle::extSubtitleTrack(entry.path));
    }
}

std::optional<KWStreamCounts> KWFileNode::avEncoderStreamCounts(const QString &path)
{
    const QByteArray utf8 = path.toUtf8();
    AVEncoderMediaInfoRecord *record = AVEncoderMediaInfo(utf8.constData());
    if (!record)
        return std::nullopt;
    const auto rate = [](int32_t num, int32_t den) { return num > 0 && den > 0 ? double(num) / den : 0; };
    KWStreamCounts counts{record->videoStreamCount, record->audioStreamCount,
                          rate(record->videoBaseRateNum, record->videoBaseRateDen),
                          rate(record->videoStampRateNum, record->videoStampRateDen), {}};
    for (int i = 0; i < std::min<int>(record->audioStreamCount, kAVEncoderMediaInfoAudioStarts); ++i)
        counts.audioStartsAfterVideo.append(record->audioStartAfterVideoMicroseconds[i] / 1e6);
    counts.videoSeconds = record->videoLengthMicroseconds > 0 ? record->videoLengthMicroseconds / 1e6 : 0;
    AVEncoderMediaInfoRelease(record);
    return counts;
}
