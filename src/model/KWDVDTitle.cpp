/*
 * Keeps the edit setting of a DVD title and makes sure its track positions suit that title. A
 * setting arriving from another item is first cloned and converted to a title setting, then its
 * positions are checked against the title's own track lists, and only then does it replace the
 * current one. The default audio track is worked out separately and needs the track lists to be
 * filled beforehand. The selected-track getters look up the setting's positions afresh on each
 * call.
 */
#include "model/KWDVDTitle.h"

#include "model/KWLanguageHelpers.h"
#include "platform/KWUserDefaults.h"
#include "settings/KWAppSetting.h"
#include "settings/KWSetting.h"

namespace {

// A language code of the user's preferred languages is cut to this length ("fr-FR" to "fr").
constexpr int kSystemLanguageCodeLength = 2;

// Default title-setting values that differ from a file item's.
constexpr unsigned kDefaultVolume = 100;
constexpr unsigned kDefaultSubtitlePosition = 100;
constexpr unsigned kDefaultCropAspect = 1;
constexpr unsigned kDefaultWatermarkType = 1;
constexpr float kDefaultWatermarkFraction = 0.3f;
constexpr unsigned kDefaultWatermarkTransparency = 50;

// Whether a track position fits a list of `count` tracks; -1 (none) always fits, as any
// position below it does not.
bool positionFits(int position, qsizetype count)
{
    // Adding 1 and going unsigned turns two range checks into one. With 2 tracks, -1 becomes 0 and
    // fits, 1 becomes 2 and fits, 2 becomes 3 and does not, and -2 wraps to 4294967295 and does
    // not. The sum is made in 64 bits so that the largest int cannot overflow.
    const auto next = static_cast<quint32>(static_cast<qint64>(position) + 1);
    return static_cast<quint64>(next) <= static_cast<quint64>(count);
}

// The best audio track in `language` (compared ignoring case) among tracks with a stream id (a
// negative id means none; 0 is the first MPEG audio stream): more channels win when their codec ranks at least as high as the kept track's;
// an equal channel count never replaces. -1 when none matches.
int audioTrackOfLanguage(const QList<std::shared_ptr<KWDVDTAudio>> &tracks, const QString &language)
{
    if (language.isNull())
        return -1;
    const QString wanted = language.toUpper();
    int best = -1;
    // Starting below zero lets a track that reports 0 channels still be chosen.
    int bestChannels = -1;
    for (int k = 0; k < tracks.size(); ++k) {
        const std::shared_ptr<KWDVDTAudio> &track = tracks.at(k);
        if (!track || track->audioID() < 0 || track->audioLang().toUpper() != wanted
            || track->channel() <= bestChannels)
            continue;
        // A rejected track leaves bestChannels alone, so a later one is still measured against the
        // kept track. With 2 channels at priority 3, then 6 at priority 2, then 6 at priority 3,
        // the second is passed over and the third wins. Testing best first avoids reading position
        // -1.
        if (best < 0 || track->audioCodecPriority() >= tracks.at(best)->audioCodecPriority()) {
            best = k;
            bestChannels = track->channel();
        }
    }
    return best;
}

} // namespace

// ---- KWDVDTitleSetting ----

KWDVDTitleSetting::KWDVDTitleSetting()
{
    // The switch is set here because resetGeneralEdit only restores the volume.
    setGeneralEnable(true);
    resetGeneralEdit();
    resetSubtitleEdit();
    resetTrimEdit();
    resetCropEdit();
    resetEffectEdit();
    resetWatermarkEdit();
}

std::shared_ptr<KWBaseEditSetting> KWDVDTitleSetting::clone() const
{
    auto copy = std::make_shared<KWDVDTitleSetting>();
    copy->copyEditFieldsFrom(*this);
    copy->m_subtitleIndex = m_subtitleIndex;
    return copy;
}

std::shared_ptr<KWDVDTitleSetting> KWDVDTitleSetting::titleSettingFromSetting(const KWBaseEditSetting &setting,
                                                                              const KWDVDTitleSetting &positions)
{
    // Working on a clone leaves the caller's setting untouched and unshared, and the clone's class
    // decides which branch below applies.
    const std::shared_ptr<KWBaseEditSetting> copy = setting.clone();
    if (auto title = std::dynamic_pointer_cast<KWDVDTitleSetting>(copy))
        return title;
    auto result = std::make_shared<KWDVDTitleSetting>();
    result->copyEditFieldsFrom(*copy);
    // Positions are read from the clone, not from the source, so what the file setting's clone()
    // carries over is what counts.
    if (const auto file = std::dynamic_pointer_cast<KWNodeSetting>(copy)) {
        result->m_videoIndex = file->videoIndex();
        result->m_audioIndex = file->audioIndex();
        result->m_subtitleIndex = file->subtitleIndex();
    } else {
        result->m_videoIndex = positions.m_videoIndex;
        result->m_audioIndex = positions.m_audioIndex;
        result->m_subtitleIndex = positions.m_subtitleIndex;
    }
    return result;
}

void KWDVDTitleSetting::resetGeneralEdit()
{
    setVolume(kDefaultVolume);
}

void KWDVDTitleSetting::resetSubtitleEdit()
{
    // The chosen subtitle track and the subtitle switch stay as they are.
    setPosition(kDefaultSubtitlePosition);
}

void KWDVDTitleSetting::resetTrimEdit()
{
    setTrimStartPercent(0.0f);
    // Trim values are fractions of the title's length, so 0 to 1 covers a title of 5400 seconds
    // from 0 to 5400 whatever its length was when the reset ran.
    setTrimEndPercent(1.0f);
}

void KWDVDTitleSetting::resetCropEdit()
{
    setCropLetterboxAuto(false);
    setIndexOfCropAspect(kDefaultCropAspect);
    setCropRectPercent({0, 0, 1, 1});
}

void KWDVDTitleSetting::resetEffectEdit()
{
    setIndexOfEffect(0);
}

void KWDVDTitleSetting::resetWatermarkEdit()
{
    setWatermarkType(kDefaultWatermarkType);
    setWatermarkImagePath(QString());
    setWatermarkText(QString());
    setWatermarkRectPercent(
        {kDefaultWatermarkFraction, kDefaultWatermarkFraction, kDefaultWatermarkFraction, kDefaultWatermarkFraction});
    setWatermarkTransparency(kDefaultWatermarkTransparency);
}

// ---- KWDVDTitle ----

KWDVDTitle::KWDVDTitle() : m_setting(std::make_shared<KWDVDTitleSetting>())
{
    setMediaType(kZQMediaTypeDVDTitle);
}

KWDVDTitle::~KWDVDTitle() = default;

void KWDVDTitle::setSetting(const std::shared_ptr<KWBaseEditSetting> &setting)
{
    if (!setting)
        return;
    // The current setting supplies the positions when the given one has none of its own, so such a
    // setting changes the edits but not the chosen tracks.
    const std::shared_ptr<KWDVDTitleSetting> copy = KWDVDTitleSetting::titleSettingFromSetting(*setting, *m_setting);
    if (!positionFits(copy->videoIndex(), m_videoTracks.size()))
        copy->setVideoIndex(m_setting->videoIndex());
    // -1 comes only from an item without audio: it must not silence this title.
    if (copy->audioIndex() < 0 || !positionFits(copy->audioIndex(), m_audioTracks.size()))
        copy->setAudioIndex(m_setting->audioIndex());
    // Switch and position are restored together, so the switch that came with an unusable position
    // is not applied to the old track. With 2 subtitle tracks, position 2 is refused and both
    // values return to the current ones.
    if (!positionFits(copy->subtitleIndex(), m_subtitleTracks.size())) {
        copy->setSubtitleEnable(m_setting->subtitleEnable());
        copy->setSubtitleIndex(m_setting->subtitleIndex());
    }
    // The object is replaced, not changed in place: a pointer taken from setting() earlier still
    // refers to the old setting.
    m_setting = copy;
}

void KWDVDTitle::initializeTracksIndexOnDidLoadDVDTitleInfo()
{
    if (m_audioTracks.isEmpty()) {
        m_setting->setAudioIndex(-1);
        return;
    }
    const std::shared_ptr<KWSetting> settings = KWSetting::shareSetting();
    const std::shared_ptr<KWAppSetting> app = settings ? settings->appSetting() : nullptr;
    const QString preferred = app ? KWAudioTrackLanguageOfPreference(app->audioLanguage()) : QString();
    // An empty language list gives a null string here, which skips the second search below.
    QString system = KWUserDefaults::standardUserDefaults().appleLanguages().value(0);
    if (system.size() > kSystemLanguageCodeLength)
        system = system.left(kSystemLanguageCodeLength);

    int best = audioTrackOfLanguage(m_audioTracks, preferred);
    if (best < 0 && !system.isEmpty()) {
        // The byte array needs a name of its own, since the pointer from constData() is valid only
        // while the array lives.
        const QByteArray code = system.toUtf8();
        // Tracks are compared by language name, so the system's code has to be translated before
        // the search.
        const char *name = KWLanguageNameForCode(code.constData());
        if (name)   // a code without a name matches no track
            best = audioTrackOfLanguage(m_audioTracks, QString::fromUtf8(name));
    }
    // Position 0 exists here because an empty track list has already returned above.
    m_setting->setAudioIndex(best >= 0 ? best : 0);
}

void KWDVDTitle::setIsSelected(bool v)
{
    if (m_isSelected == v)
        return;
    m_isSelected = v;
    Q_EMIT notifier()->isSelectedChanged();
}

std::shared_ptr<KWDVDTVideo> KWDVDTitle::selectedVideoTrack() const
{
    // QList::value returns a null pointer for a position outside the list, -1 included, so callers
    // must check the result.
    return m_videoTracks.value(m_setting->videoIndex());
}

std::shared_ptr<KWDVDTAudio> KWDVDTitle::selectedAudioTrack() const
{
    return m_audioTracks.value(m_setting->audioIndex());
}

std::shared_ptr<KWDVDTSubtitle> KWDVDTitle::selectedSubtitleTrack() const
{
    return m_subtitleTracks.value(m_setting->subtitleIndex());
}
