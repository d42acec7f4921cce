#pragma once
// The single-title road of the DVD builders: fourteen stages that every builder of one DVD title
// calls, each builder in its own order. A builder is then a short list of calls, e.g.
//
//     if (KWDVDIsMergedTitles(item))                              // 1 group hand-off
//         return Group_DVDTitle_To_AVI_With_MEncoder(item, titleIndex, options);
//     KWDVDTitleRoad road("DVD_To_AVI_DIVX_Default_With_MEncoder", item, titleIndex, options);
//     if (!road.head())                                            // 2 record and "encoder"
//         return nullptr;
//     road.source();                                               // 3
//     road.start();                                                // 4
//     road.append({"-of", "avi", ...});                            // 5 the builder's own
//     road.videoFilter();                                          // 6
//     ...
//     return road.finish();                                        // 14
//
// KWDVDBuildTitle writes stages 1 to 4 for a builder, which then adds its own middle, usually
// ending with end() (stages 9 to 14 in their usual order).
//
// The road reads the item (a KWDVDNode), its title at the index, the title's setting, the item's
// profile and node info and the options, and writes nothing to the model but the title's
// outputName (stage 11). Every argument goes through the KWArgumentAppend functions, so an
// argument that does not fit ends the road without a record (logged with the builder's name).

#include "convertAndProfile/encoder/KWMEncoder.h"

#include <QtCore/QString>

#include <initializer_list>
#include <memory>

class KWDVDNode;
class KWDVDTAudio;
class KWDVDTitle;
class KWDVDTitleSetting;
class KWProfile;
class ZQBasicMediaNode;
class ZQProfileInfoBase;

// Stage 1: whether the item is merged titles (exactly a KWDVDGroupTitle), which every
// single-title builder hands to the merged-title builder of its family.
bool KWDVDIsMergedTitles(const ZQBasicMediaNode *item);

// The current value of a profile setting; empty text when the profile has no such setting.
QString KWDVDSettingText(const std::shared_ptr<ZQProfileInfoBase> &setting);

// The audio volume filter of a volume in percent: "volnorm=1" at exactly 100, "volume=-200"
// (mute) at 0, otherwise the gain 20 x log10(volume / 100) in decibels with two decimals
// ("volume=-6.02" at 50, "volume=3.52" at 150, "volume=6.02" at 200).
QString KWDVDVolumeFilter(unsigned volume);

class KWDVDTitleRoad {
public:
    KWDVDTitleRoad(const char *builder, ZQBasicMediaNode *item, int titleIndex, const KWConvertOptions &options);
    ~KWDVDTitleRoad();
    KWDVDTitleRoad(const KWDVDTitleRoad &) = delete;
    KWDVDTitleRoad &operator=(const KWDVDTitleRoad &) = delete;

    // 2. Head: the record and "encoder" (no head word without withEncoder, for the stream dump).
    // False (logged, nothing made) when the item is not a DVD item, has no title at the index, no
    // source, no profile or no setting on the title.
    bool head(bool withEncoder = true);
    // 3. Source: "dvdnav://N" with options.useDVDNav, else "dvd://N" (N = title index + 1), then
    // "-dvd-device" and the disc's device (a disc) or the folder or image path.
    void source();
    // 4. Start: "-ss" and the trim's start second, "0" without trimming or without a length.
    void start();
    // 6. Video filter: "-vf" and GenDVDVideoFilter.
    void videoFilter();
    // 7. Aspect: "-aspect" and the profile's aspect with ":" (KWAspectRatioText), unless it is
    // exactly "keep origin".
    void aspect();
    // 7. Frame rate: "-ofps" and KWFrameRateFraction of the profile's rate, unless it is exactly
    // "keep origin".
    void frameRate();
    // 8. Tags: "-info" and name="...":artist="...":genre="..." (display name or output name,
    // artist, genre; "unknown" for a missing artist or genre; each through GenInfoTagValue).
    void tags();
    // 9. The track choice: "-aid" and the chosen track's index, whose language becomes the audio
    // language of stage 10; "-nosound" when the title has no audio, the index is negative, or
    // the index names no track (logged). True when a track was chosen. Without writeNoSound a
    // title without a chosen track writes nothing.
    bool audioTrack(bool writeNoSound = true);
    // The track stage 9 chooses: the one at the setting's audio index; null when the index is
    // negative or past the title's list.
    const KWDVDTAudio *chosenAudioTrack() const;
    // 9. The volume filter of the title's setting (KWDVDVolumeFilter).
    QString volumeFilter() const;
    // 10. Subtitles, when the setting enables them: a disc subpicture ("-sid" position,
    // "-spualign 0", "-subpos"), an external file (its UTF-8 copy with "-subcp UTF-8" and the
    // font options; nothing when no copy can be made, logged), or with no chosen track and
    // forced subtitles asked for, the first disc subpicture named like the audio language with
    // "-forcedsubsonly". An index past the list writes no track. Every vector that ends up with no
    // disc subpicture track (subtitles off, an external file, no track found) gets "-nosub".
    void subtitles();
    // 11. Output: the path (options' folder, the item's output name, "_T<title index + 1>", the
    // profile's suffix) recorded on the title, then "-o" and the path, or "-o" "/dev/null" when
    // toNullDevice (the first of two passes; the title still records the real path).
    void output(bool toNullDevice = false);
    // The output path of stage 11, recorded on the title, without writing it.
    QString outputPath();
    // 12. End position: "-endpos" and the trimmed length, which becomes the record's duration,
    // when trimming is on and the title has a length.
    void endPosition();
    // 13. Safe mode: "-mc" "0" when options.safeModeArgs is set.
    void safeMode();
    // 14. The record with its count and duration, or null (logged) when an argument was refused.
    KWArgument *finish();
    // The record's duration in seconds in place of stage 12's (0 = the whole title).
    void setDuration(int seconds) { m_endLength = seconds; }

    // Stages 2 to 4 in their usual order: head, source and start. False when head() is.
    bool begin();
    // Stages 9 to 14 in their usual order: the track choice, subtitles, output (to the null
    // device when asked), end position, safe mode and the record.
    KWArgument *end(bool toNullDevice = false);

    // Appending the builder's own arguments.
    void append(const char *text);
    void append(std::initializer_list<const char *> texts);
    void appendText(const QString &text);

    KWDVDNode &node() const { return *m_node; }
    const KWDVDTitle &title() const { return *m_title; }
    const KWDVDTitleSetting &setting() const { return *m_setting; }
    const KWProfile &profile() const { return *m_profile; }
    const KWConvertOptions &options() const { return m_options; }
    // The profile's setting values, as text (empty when the profile lacks the setting).
    QString videoBitrate() const;
    QString audioBitrate() const;
    QString audioSampleRate() const;
    QString audioChannels() const;
    QString audioCodec() const;
    QString videoCodec() const;
    QString fileNameSuffix() const;

private:
    // Stage 10's track choice; true when a disc subpicture track ("-sid") was written.
    bool subpictureTrack();

    const char *m_builder;
    ZQBasicMediaNode *m_item;
    int m_titleIndex;
    KWConvertOptions m_options;
    KWDVDNode *m_node = nullptr;
    std::shared_ptr<KWDVDTitle> m_title;
    std::shared_ptr<KWDVDTitleSetting> m_setting;
    std::shared_ptr<KWProfile> m_profile;
    KWArgument *m_argument = nullptr;
    QString m_audioLanguage;   // set in stage 9, read in stage 10
    int m_endLength = 0;       // set in stage 12, stored in stage 14
};

// Stage 1 and stages 2 to 4 of a single-title builder: merged titles go to `merged`; otherwise the
// road of the title is begun and handed to `build`, whose record is the result (null when the
// road cannot begin).
template <typename Build>
KWArgument *KWDVDBuildTitle(const char *builder, KWArgvAssembler merged, ZQBasicMediaNode *item, int titleIndex,
                            const KWConvertOptions &options, Build &&build)
{
    if (KWDVDIsMergedTitles(item))
        return merged(item, titleIndex, options);
    KWDVDTitleRoad road(builder, item, titleIndex, options);
    if (!road.begin())
        return nullptr;
    return build(road);
}
