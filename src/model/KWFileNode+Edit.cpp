// The edit, profile and tag operations of a file item beyond the one-field ones that
// KWVideoEditForwarding writes once: these convert between the stored fractions and the seconds
// and pixels of the selected video track, manage the subtitle choice, and copy settings and tags
// from other items.

#include "model/KWFileNode.h"

#include "convertAndProfile/ZQProfileParser.h"

#include <QtCore/QCoreApplication>

#include <cmath>
#include <typeinfo>

namespace {

// Probed durations below this are "no duration": the player's figure may replace them.
constexpr float kNoProbedDuration = 0.0001f;

// numerator / denominator, or 0 when the denominator is 0 (or not a number).
float fractionOf(float numerator, float denominator)
{
    // A negative denominator also gives 0. The setters below pass 0 when no video track is
    // selected, so they store 0 and not an infinity or a NaN.
    return denominator > 0 ? numerator / denominator : 0.0f;
}

// A setting of another kind of item brings its edit fields into a file item's setting.
class EditFieldsAdopter : public KWNodeSetting {
public:
    void adoptEditFields(const KWBaseEditSetting &other) { copyEditFieldsFrom(other); }
};

} // namespace

void KWFileNode::resetGeneral()
{
    m_setting->resetGeneralEdit();
}

void KWFileNode::resetTrim()
{
    m_setting->resetTrimEdit();
}

void KWFileNode::resetCrop()
{
    m_setting->resetCropEdit();
}

void KWFileNode::setEditSetting(const std::shared_ptr<KWBaseEditSetting> &setting)
{
    // A null argument leaves the current setting in place. Otherwise every repair is made on the
    // copy, and m_setting is replaced only at the end, because the old setting still supplies the
    // fallback audio index.
    if (!setting)
        return;
    // The cast gives null when the clone is some other kind of setting. In that case only the
    // shared edit fields are taken over, through the adopter.
    std::shared_ptr<KWNodeSetting> copy = std::dynamic_pointer_cast<KWNodeSetting>(setting->clone());
    if (!copy) {
        auto adopter = std::make_shared<EditFieldsAdopter>();
        adopter->adoptEditFields(*setting);
        // The other kind of setting is not asked for track indexes, so this item's own video and
        // audio choices are carried over before the range checks below.
        adopter->setVideoIndex(m_setting->videoIndex());
        adopter->setAudioIndex(m_setting->audioIndex());
        copy = adopter->copy();
    }
    // Indexes copied from another item may point past this item's tracks. An audio choice that
    // names none of them (-1 comes only from an item without audio) keeps this item's own: a
    // setting applied from a silent item must not silence the others.
    if (copy->videoIndex() < 0 || copy->videoIndex() >= m_videoTracks.size())
        copy->setVideoIndex(0);
    // With two audio tracks, a copied index of 3 or -1 is replaced by the index this item had. If
    // that was -1, the item stays silent.
    if (copy->audioIndex() >= m_audioTracks.size() || copy->audioIndex() < 0)
        copy->setAudioIndex(m_setting->audioIndex());
    // Unlike audio, a subtitle index that does not fit falls back to none and not to this item's
    // earlier choice.
    if (copy->subtitleIndex() >= m_subtitleTracks.size() || copy->subtitleIndex() < 0)
        copy->setSubtitleIndex(-1);
    m_setting = copy;
}

// ---- Trim ----

unsigned KWFileNode::trimStartTime() const
{
    // The setting holds a fraction of the track's length, so the seconds returned change with the
    // selected video track.
    const std::shared_ptr<KWTVideo> track = selectedVideoTrack();
    return track ? m_setting->trimStartSeconds(track->duration()) : 0;
}

void KWFileNode::setTrimStartTime(int seconds)
{
    const std::shared_ptr<KWTVideo> track = selectedVideoTrack();
    // Second 30 of a 120 second track is stored as 0.25. Without a selected track, or with a track
    // of length 0, the stored start becomes 0.
    m_setting->setTrimStartPercent(fractionOf(float(seconds), track ? track->duration() : 0.0f));
}

unsigned KWFileNode::trimEndTime() const
{
    const std::shared_ptr<KWTVideo> track = selectedVideoTrack();
    return track ? m_setting->trimEndSeconds(track->duration()) : 0;
}

void KWFileNode::setTrimEndTime(unsigned seconds)
{
    const std::shared_ptr<KWTVideo> track = selectedVideoTrack();
    m_setting->setTrimEndPercent(fractionOf(float(seconds), track ? track->duration() : 0.0f));
}

// ---- Rectangles ----

namespace {

KWFloatRect rectFraction(const KWFloatRect &rect, float width, float height)
{
    // For a 1920 x 1080 track the pixels (480, 270, 960, 540) become (0.25, 0.25, 0.5, 0.5). A
    // size of 0 x 0 gives four zeros.
    return {fractionOf(rect.x, width), fractionOf(rect.y, height), fractionOf(rect.width, width),
            fractionOf(rect.height, height)};
}

KWFloatRect rectPixels(const KWFloatRect &fraction, float width, float height)
{
    // The inverse of rectFraction: horizontal values scale by the width and vertical ones by the
    // height.
    return {fraction.x * width, fraction.y * height, fraction.width * width, fraction.height * height};
}

} // namespace

KWFloatRect KWFileNode::cropRect() const
{
    const QSizeF size = resolutionOfSelectedVideoTrack();
    return rectPixels(m_setting->cropRectPercent(), float(size.width()), float(size.height()));
}

void KWFileNode::setCropRect(const KWFloatRect &rect)
{
    // A default-constructed rectangle leaves the stored crop untouched. setWatermarkRect has no
    // such check and stores whatever it is given.
    if (rect == KWFloatRect())
        return;
    const QSizeF size = resolutionOfSelectedVideoTrack();
    m_setting->setCropRectPercent(rectFraction(rect, float(size.width()), float(size.height())));
}

KWFloatRect KWFileNode::watermarkRect() const
{
    const QSizeF size = resolutionOfSelectedVideoTrack();
    return rectPixels(m_setting->watermarkRectPercent(), float(size.width()), float(size.height()));
}

void KWFileNode::setWatermarkRect(const KWFloatRect &rect)
{
    const QSizeF size = resolutionOfSelectedVideoTrack();
    m_setting->setWatermarkRectPercent(rectFraction(rect, float(size.width()), float(size.height())));
}

// ---- Selected video track ----

QSizeF KWFileNode::resolutionOfSelectedVideoTrack() const
{
    const std::shared_ptr<KWTVideo> track = selectedVideoTrack();
    // The loader has already swapped the sides of a frame stored on its side, so crop and
    // watermark rectangles are measured on the picture as it is shown.
    return track ? QSizeF(track->width(), track->height()) : QSizeF(0, 0);
}

void KWFileNode::setResolutionOfSelectedVideoTrack(const QSizeF &size)
{
    if (const std::shared_ptr<KWTVideo> track = selectedVideoTrack()) {
        // Fractions of a pixel are cut off, so 853.7 becomes 853. The stored crop and watermark
        // fractions do not change, so their pixel rectangles scale with the new size.
        track->setWidth(static_cast<int>(size.width()));
        track->setHeight(static_cast<int>(size.height()));
    }
}

int KWFileNode::currentVideoTrackDuration() const
{
    const std::shared_ptr<KWTVideo> track = selectedVideoTrack();
    return track ? static_cast<int>(track->duration()) : 0;
}

void KWFileNode::setCurrentVideoTrackDuration(int seconds)
{
    const std::shared_ptr<KWTVideo> track = selectedVideoTrack();
    // A length found by the probe wins: a track probed at 0.5 seconds keeps it, while one left at
    // 0 takes the player's figure.
    if (track && track->duration() < kNoProbedDuration)
        track->setDuration(float(seconds));
}

// ---- Subtitles ----

int KWFileNode::countOfInnerSubtitle() const
{
    int count = 0;
    // Null entries are not counted. indexOfInnerSubtitle uses the count as an upper bound for
    // indexes, which relies on inner tracks standing before the external ones in the list.
    for (const auto &track : m_subtitleTracks)
        if (track && !dynamic_cast<const KWTExtSubtitle *>(track.get()))
            ++count;
    return count;
}

std::shared_ptr<KWTExtSubtitle> KWFileNode::externalSubtitle() const
{
    // Only the last track is examined, because loading and addExtraSubtitle append external files
    // after the inner tracks. With several subtitle files beside the video, the extra-subtitle
    // getters and setters work on the last one.
    if (m_subtitleTracks.isEmpty() || !m_subtitleTracks.last())
        return nullptr;
    const std::shared_ptr<KWTSubtitle> &last = m_subtitleTracks.last();
    // The exact type test is what makes the unchecked static cast valid.
    return typeid(*last) == typeid(KWTExtSubtitle) ? std::static_pointer_cast<KWTExtSubtitle>(last) : nullptr;
}

int KWFileNode::indexOfSubtitleType() const
{
    const int inner = countOfInnerSubtitle();
    if (inner == 0)
        return 1;
    const int index = m_setting->subtitleIndex();
    // Integer division: with 3 inner tracks, index 2 gives 0 and index 3, the first external one,
    // gives 1. No choice (-1) gives 0.
    return index < 0 ? 0 : index / inner;
}

int KWFileNode::indexOfInnerSubtitle() const
{
    const int index = m_setting->subtitleIndex();
    // An index of -1 or one that points at an external track also gives 0, so 0 alone does not
    // prove that the first inner track is chosen.
    return index >= 0 && index < countOfInnerSubtitle() ? index : 0;
}

QStringList KWFileNode::innerSubtitlesName() const
{
    QStringList names;
    for (const auto &track : m_subtitleTracks) {
        if (!track || typeid(*track) != typeid(KWTSubtitle))
            continue;
        const QString language = track->language().isEmpty() ? QStringLiteral("undef") : track->language();
        // The number comes from the names gathered so far, so skipped entries leave no gap:
        // "Track1 [English]", "Track2 [undef]".
        names << QStringLiteral("Track%1 [%2]").arg(names.size() + 1).arg(language);
    }
    if (names.isEmpty())
        names << QCoreApplication::translate("KWFileNode", "No Subtitle");
    return names;
}

QString KWFileNode::extraSubtitlePath() const
{
    const auto external = externalSubtitle();
    return external ? external->path() : QStringLiteral("");
}

void KWFileNode::setExtraSubtitlePath(const QString &path)
{
    // Without an external track the path is dropped; addExtraSubtitle is the method that creates
    // one. The other extra-subtitle setters behave the same way.
    if (const auto external = externalSubtitle())
        external->setPath(path);
}

QString KWFileNode::extraSubtitleCodePage() const
{
    const auto external = externalSubtitle();
    // Without an external track the class default is reported, as for language and font size.
    return external ? external->codePage() : KWTExtSubtitle::extSubtitleDefaultCodepage();
}

void KWFileNode::setExtraSubtitleCodePage(const QString &codePage)
{
    if (const auto external = externalSubtitle())
        external->setCodePage(codePage);
}

QString KWFileNode::extraSubtitleLanguage() const
{
    const auto external = externalSubtitle();
    return external ? external->language() : KWTExtSubtitle::extSubtitleLanguage();
}

void KWFileNode::setExtraSubtitleLanguage(const QString &language)
{
    if (const auto external = externalSubtitle())
        external->setLanguage(language);
}

unsigned KWFileNode::extraSubtitleFontSize() const
{
    const auto external = externalSubtitle();
    return external ? external->fontSize() : static_cast<unsigned>(KWTExtSubtitle::extSubtitleDefaultFontSize());
}

void KWFileNode::setExtraSubtitleFontSize(unsigned size)
{
    if (const auto external = externalSubtitle())
        external->setFontSize(size);
}

void KWFileNode::addExtraSubtitle(const QString &path)
{
    // An external track in last place is reused, so repeated calls do not pile up tracks. The
    // chosen index is not changed here; selectSubtitleAtIndexExtraSubtitle does that.
    if (const auto external = externalSubtitle())
        external->setPath(path);
    else
        m_subtitleTracks.append(KWTExtSubtitle::extSubtitleTrack(path));
}

void KWFileNode::selectSubtitleAtIndexExtraSubtitle(unsigned index, bool extraSubtitle)
{
    // Subtitles switched off choose none, as the row's "no subtitle" entry does.
    if (!m_setting->subtitleEnable()) {
        m_setting->setSubtitleIndex(-1);
        return;
    }
    const qsizetype count = m_subtitleTracks.size();
    if (extraSubtitle) {
        if (count == 0) {
            m_setting->setSubtitleIndex(-1);
            return;
        }
        // The passed index is ignored for an extra subtitle. With 2 inner tracks and 1 external
        // one, the count is 3 and index 2 is chosen.
        index = static_cast<unsigned>(count - 1);
    }
    // An index past the list selects none: 5 with 3 tracks stores -1.
    m_setting->setSubtitleIndex(qsizetype(index) < count ? static_cast<int>(index) : -1);
}

// ---- Profile and tags ----

int KWFileNode::audioChannelOfSelectTrack() const
{
    if (m_setting->audioIndex() < 0)
        return kKWUnlimitedAudioChannels;
    const std::shared_ptr<KWTAudio> track = selectedAudioTrack();
    // An index that names no track is answered like a silent item, with the unlimited value.
    return track ? track->channel() : kKWUnlimitedAudioChannels;
}

void KWFileNode::setNodeInfoOfSelectTrack(const std::shared_ptr<KWNodeInfo> &info)
{
    if (!m_nodeInfo || !info)
        return;
    // Only these four tags are copied. The output name stays, so items that share tags still keep
    // their own output names.
    m_nodeInfo->setDisplayName(info->displayName());
    m_nodeInfo->setArtist(info->artist());
    m_nodeInfo->setGenre(info->genre());
    m_nodeInfo->setComments(info->comments());
}
