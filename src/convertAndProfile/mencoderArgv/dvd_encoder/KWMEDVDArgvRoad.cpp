/*
 * Collects the mencoder arguments of one DVD title, stage by stage, in a record that the road owns
 * until it is finished. The head stage checks the item and keeps its title, setting and profile;
 * the later stages use them without checking again, so none may run unless it succeeded. Two
 * values pass between stages: the audio track's language, which the subtitle stage reads, and the
 * trimmed length, which becomes the record's duration. Finishing gives the record to the caller,
 * while a road dropped earlier destroys it.
 */
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvRoad.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/KWProfileValues.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvPublic.h"
#include "model/KWDVDNode.h"
#include "model/KWLanguageHelpers.h"
#include "model/ZQDVDSourceInfo.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kNullDevice[] = "/dev/null";
constexpr char kUnknownTag[] = "unknown";
// The title number keeps the files of several titles from one disc apart; title index 0 gives
// "_T1".
constexpr char kTitleSuffixFormat[] = "_T%1";
constexpr double kMuteDecibels = -200;   // the volume filter's lowest gain
constexpr char kSubtitleCodePage[] = "UTF-8";

} // namespace

bool KWDVDIsMergedTitles(const ZQBasicMediaNode *item)
{
    // Accepts a null item, which counts as not merged and is then turned down by head().
    return item && item->nodeKind() == ZQNodeKind::DVDGroupTitle;
}

QString KWDVDSettingText(const std::shared_ptr<ZQProfileInfoBase> &setting)
{
    const QString value = setting ? setting->currentValue() : QString();
    // Turns a null text into an empty one, so callers need not tell a missing setting from a blank
    // value.
    return value.isNull() ? QStringLiteral("") : value;
}

QString KWDVDVolumeFilter(unsigned volume)
{
    if (volume == 100)
        return QStringLiteral("volnorm=1");
    // Zero needs its own case because log10(0) is minus infinity.
    if (volume == 0)
        return QStringLiteral("volume=%1").arg(kMuteDecibels);
    char text[32];
    // Dividing by 100.0 keeps the fraction that integer division would drop: 25 gives
    // "volume=-12.04". The smallest volume here, 1, gives -40.00, and even the largest unsigned
    // value gives a short number, so 32 characters are enough.
    std::snprintf(text, sizeof text, "volume=%.2f", 20 * std::log10(volume / 100.0));
    return QString::fromLatin1(text);
}

// Only stores its arguments; the item is first looked at in head(). The builder name is kept as a
// pointer, so its text must outlive the road, as a string literal does. The options are copied.
KWDVDTitleRoad::KWDVDTitleRoad(const char *builder, ZQBasicMediaNode *item, int titleIndex,
                               const KWConvertOptions &options)
    : m_builder(builder), m_item(item), m_titleIndex(titleIndex), m_options(options)
{
}

// finish() clears m_argument, so a record already given to the caller is not destroyed here.
KWDVDTitleRoad::~KWDVDTitleRoad()
{
    // A road left before stage 14 releases its record.
    KWArgumentDestroy(m_argument);
}

bool KWDVDTitleRoad::head(bool withEncoder)
{
    // The kind is tested before the cast because static_cast checks nothing at run time.
    m_node = m_item && m_item->nodeKind() == ZQNodeKind::DVD ? static_cast<KWDVDNode *>(m_item) : nullptr;
    if (!m_node) {
        KWLog("%s: the item is not a DVD item; no command line", m_builder);
        return false;
    }
    m_title = m_node->titleAtIndex(m_titleIndex);
    m_setting = m_title ? m_title->setting() : nullptr;
    m_profile = m_node->profile();
    // These tests are what let later stages and the reference accessors dereference their
    // pointers, including the source info.
    if (!m_title || !m_setting || !m_profile || !m_node->sourceInfo()) {
        KWLog("%s: the DVD item has no title %d, no setting, no profile or no source; no command line", m_builder,
              m_titleIndex + 1);
        return false;
    }
    // The record is made after the checks, so a refused item leaves nothing to release. Call this
    // once per road, since a record already held is not released first.
    m_argument = KWArgumentCreate();
    if (!m_argument)
        return false;
    if (withEncoder)
        append("encoder");
    return true;
}

void KWDVDTitleRoad::source()
{
    KWArgumentAppendFormat(m_argument, m_options.useDVDNav ? "dvdnav://%d" : "dvd://%d", m_titleIndex + 1);
    append("-dvd-device");
    const ZQDVDSourceInfo &info = *m_node->sourceInfo();
    appendText(info.sourceType() == kZQDVDSourceDisc ? info.devicePath() : info.path());
}

void KWDVDTitleRoad::start()
{
    append("-ss");
    // endPosition() uses the same condition, so "-ss" and "-endpos" describe the same trim.
    const bool trimmed = m_setting->trimEnable() && m_title->length() > 0;
    KWArgumentAppendFormat(m_argument, "%u", trimmed ? m_setting->trimStartSeconds(m_title->length()) : 0u);
}

void KWDVDTitleRoad::videoFilter()
{
    append("-vf");
    appendText(GenDVDVideoFilter(m_node, m_titleIndex, m_options));
}

void KWDVDTitleRoad::aspect()
{
    const QString value = KWDVDSettingText(m_profile->videoAspect());
    if (KWIsKeepOrigin(value))
        return;
    append("-aspect");
    appendText(KWAspectRatioText(value, QStringLiteral(":")));
}

void KWDVDTitleRoad::frameRate()
{
    const QString value = KWDVDSettingText(m_profile->videoFrameRate());
    if (KWIsKeepOrigin(value))
        return;
    append("-ofps");
    append(KWFrameRateFraction(KWKeepOriginOrNumber(value, m_title->fps())));
}

void KWDVDTitleRoad::tags()
{
    const std::shared_ptr<KWNodeInfo> info = m_node->nodeInfo();
    const QString display = info ? info->displayName() : QString();
    // The output name steps in when the display name is null, but not when it is merely empty; an
    // empty one ends up as a single space.
    const QString name = display.isNull() && info ? info->outputName() : display;
    const QString artist = info && !info->artist().isNull() ? info->artist() : QString::fromLatin1(kUnknownTag);
    const QString genre = info && !info->genre().isNull() ? info->genre() : QString::fromLatin1(kUnknownTag);
    append("-info");
    // One arg() call with three values fills the places in a single pass, so a "%2" inside a title
    // stays as text and is not replaced by the artist.
    appendText(QStringLiteral("name=\"%1\":artist=\"%2\":genre=\"%3\"")
                   .arg(GenInfoTagValue(name), GenInfoTagValue(artist), GenInfoTagValue(genre)));
}

const KWDVDTAudio *KWDVDTitleRoad::chosenAudioTrack() const
{
    const int index = m_setting->audioIndex();
    const auto &tracks = m_title->audioTracks();
    // The title keeps ownership of the returned track. The bounds are tested first because at()
    // requires a valid index.
    return index >= 0 && index < tracks.size() ? tracks.at(index).get() : nullptr;
}

bool KWDVDTitleRoad::audioTrack(bool writeNoSound)
{
    const int index = m_setting->audioIndex();
    const auto &tracks = m_title->audioTracks();
    // An index past the list is logged because a track was asked for; a negative index gives no
    // sound without a message.
    if (index >= tracks.size()) {
        KWLog("%s: audio track %d of title %d does not exist (%d tracks); converted without sound", m_builder, index,
              m_titleIndex + 1, int(tracks.size()));
    }
    const KWDVDTAudio *track = chosenAudioTrack();
    if (!track) {
        if (writeNoSound)
            append("-nosound");
        // A null language tells the subtitle stage that there is no audio track to match forced
        // subtitles against.
        m_audioLanguage = QString();
        return false;
    }
    m_audioLanguage = track->audioLang();
    append("-aid");
    // Writes the track's own index, which need not equal its position in the title's list.
    KWArgumentAppendFormat(m_argument, "%d", track->index());
    return true;
}

QString KWDVDTitleRoad::volumeFilter() const
{
    return KWDVDVolumeFilter(m_setting->appliedVolume());
}

void KWDVDTitleRoad::subtitles()
{
    // mencoder draws the disc's first subpicture track into the picture unless told not to ("-sid
    // -1" does not stop it): a vector that chooses no subpicture track says "-nosub", which leaves
    // an external subtitle file shown.
    if (!subpictureTrack())
        append("-nosub");
}

bool KWDVDTitleRoad::subpictureTrack()
{
    if (!m_setting->subtitleEnable())
        return false;
    const QString position = QString::number(m_setting->position());
    const auto &tracks = m_title->subtitleTracks();
    const int index = m_setting->subtitleIndex();
    // A chosen index settles the matter: if it names no track, the search for forced subtitles
    // below is not tried instead.
    if (index >= 0) {
        if (index >= tracks.size() || !tracks.at(index))
            return false;
        const auto external = std::dynamic_pointer_cast<KWDVDTExtSubtitle>(tracks.at(index));
        if (!external) {
            append("-sid");
            KWArgumentAppendFormat(m_argument, "%d", index);
            append({"-spualign", "0", "-subpos"});
            appendText(position);
            return true;
        }
        // mencoder splits "-sub" at commas: the file goes as a private copy whose name has none.
        QString codePage = external->codePage();
        // The original code page goes in with the path, and the copy is in UTF-8, which is why
        // "-subcp" below is a constant.
        const QString copy = ConvertSubtitleToUTF8(external->path(), &codePage);
        if (copy.isNull()) {
            KWLog("%s: the subtitle file %@ cannot be copied; converted without it", m_builder, external->path());
            return false;
        }
        append("-sub");
        appendText(copy);
        append({"-subfont-text-scale", "3.3", "-subpos"});
        appendText(position);
        append({"-subwidth", "90", "-subcp", kSubtitleCodePage, "-font"});
        appendText(KWSubtitleFontPathForLanguage(external->language()));
        append({"-subfont-text-scale", "4.0", "-subfont-blur", "1", "-subfont-outline", "1.5", "-ffactor", "3"});
        // Returns false although a subtitle was written, so that subtitles() adds "-nosub" and the
        // disc's own track stays out of the picture beside the file.
        return false;
    }
    // The language is set by audioTrack(), so that stage has to run first; otherwise it is still
    // null and no forced track is found.
    if (!m_setting->forceSubOnly() || m_audioLanguage.isNull())
        return false;
    for (const std::shared_ptr<KWDVDTSubtitle> &track : tracks) {
        if (!track || std::dynamic_pointer_cast<KWDVDTExtSubtitle>(track))
            continue;
        // The first match wins and letter case is ignored, so "English" matches "english".
        if (track->subtitleName().compare(m_audioLanguage, Qt::CaseInsensitive) != 0)
            continue;
        append("-sid");
        KWArgumentAppendFormat(m_argument, "%d", track->index());
        append({"-spualign", "0", "-subpos"});
        appendText(position);
        append("-forcedsubsonly");
        return true;
    }
    return false;
}

QString KWDVDTitleRoad::outputPath()
{
    // The length limit stops the read at MaxCharLength even if the buffer holds no terminator.
    const QString folder = QString::fromUtf8(m_options.outputDir, qsizetype(strnlen(m_options.outputDir, MaxCharLength)));
    const std::shared_ptr<KWNodeInfo> info = m_node->nodeInfo();
    const QString path = GenDVDOutputPath(folder, info ? info->outputName() : QString(),
                                          QString::fromLatin1(kTitleSuffixFormat).arg(m_titleIndex + 1), fileNameSuffix());
    // The merge pass later finds this title's part file through the recorded name.
    m_title->setOutputName(path);
    return path;
}

void KWDVDTitleRoad::output(bool toNullDevice)
{
    // The path is worked out even for the null device, because outputPath() also records it on the
    // title.
    const QString path = outputPath();
    append("-o");
    if (toNullDevice)
        append(kNullDevice);
    else
        appendText(path);
}

void KWDVDTitleRoad::endPosition()
{
    if (!m_setting->trimEnable() || m_title->length() <= 0)
        return;
    const int length = m_title->length();
    // mencoder counts "-endpos" from the "-ss" position, so the length is written and not the end:
    // 60 to 300 gives 240. The signed 64-bit type lets a difference go below zero, where it is
    // raised to 0: 100 to 40 gives -60, then 0.
    const qint64 start = m_setting->trimStartSeconds(length);
    const qint64 end = m_setting->trimEndSeconds(length);
    m_endLength = static_cast<int>(std::max<qint64>(0, end - start));
    append("-endpos");
    KWArgumentAppendFormat(m_argument, "%d", m_endLength);
}

void KWDVDTitleRoad::safeMode()
{
    // "-mc 0" turns off mencoder's gradual correction of audio and video sync.
    if (m_options.safeModeArgs)
        append({"-mc", "0"});
}

KWArgument *KWDVDTitleRoad::finish()
{
    KWArgument *argument = m_argument;
    // Cleared before the record is passed on, so the destructor cannot destroy what the caller
    // receives. A second call therefore returns null.
    m_argument = nullptr;
    if (!argument)
        return nullptr;
    // Still 0 when the title is not trimmed and no builder has set a duration.
    argument->duration = m_endLength;
    return KWArgumentFinish(argument, m_builder);
}

bool KWDVDTitleRoad::begin()
{
    if (!head())
        return false;
    source();
    start();
    return true;
}

KWArgument *KWDVDTitleRoad::end(bool toNullDevice)
{
    // The order matters twice: the track choice sets the language that subtitles() reads, and
    // endPosition() sets the duration that finish() stores.
    audioTrack();
    subtitles();
    output(toNullDevice);
    endPosition();
    safeMode();
    return finish();
}

void KWDVDTitleRoad::append(const char *text)
{
    KWArgumentAppend(m_argument, text);
}

void KWDVDTitleRoad::append(std::initializer_list<const char *> texts)
{
    for (const char *text : texts)
        KWArgumentAppend(m_argument, text);
}

void KWDVDTitleRoad::appendText(const QString &text)
{
    KWArgumentAppendText(m_argument, text);
}

QString KWDVDTitleRoad::videoBitrate() const { return KWDVDSettingText(m_profile->videoQuality()); }
QString KWDVDTitleRoad::audioBitrate() const { return KWDVDSettingText(m_profile->audioQuality()); }
QString KWDVDTitleRoad::audioSampleRate() const { return KWDVDSettingText(m_profile->audioSampleRate()); }
QString KWDVDTitleRoad::audioChannels() const { return KWDVDSettingText(m_profile->audioChannel()); }
QString KWDVDTitleRoad::audioCodec() const
{
    // Unlike the neighbouring getters, this one lets a null value through, so a caller can tell a
    // missing codec from an empty one.
    return m_profile->audioCodec() ? m_profile->audioCodec()->currentValue() : QString();
}
QString KWDVDTitleRoad::videoCodec() const { return KWDVDSettingText(m_profile->videoCodec()); }
QString KWDVDTitleRoad::fileNameSuffix() const { return m_profile->fileNameSuffix(); }
