#pragma once
// Output profiles: what a conversion produces (container, file suffix, argument builder name,
// video and audio settings with their offered values). A profile is read from an XML property
// list of the application folder, from its archive form (the recent-profile lists), or copied.
// The setting classes hold one setting each. Items never share a profile: they keep copies.

#include "convertAndProfile/KWProfileValues.h"

#include <QtCore/QByteArray>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <memory>

class KWTVideo;

// ---- Keys of a profile file (and of its archive form) ----
namespace ZQProfileKeys {
inline const QString kID = QStringLiteral("ID");
inline const QString kTitles = QStringLiteral("Titles");
inline const QString kTitle = QStringLiteral("Title");
inline const QString kDescriptions = QStringLiteral("Descriptions");
inline const QString kDescription = QStringLiteral("Description");
inline const QString kIconID = QStringLiteral("IconID");
inline const QString kCustomFormat = QStringLiteral("CustomFormat");
inline const QString kToiTunes = QStringLiteral("ToiTunes");
inline const QString kKeepChapters = QStringLiteral("KeepChapters");
inline const QString kRecommend = QStringLiteral("Recommend");
inline const QString kFileFormat = QStringLiteral("FileFormat");
inline const QString kFileNameSuffix = QStringLiteral("FileNameSuffix");
inline const QString kTwoPassEncode = QStringLiteral("TwoPassEncode");
inline const QString kUseVBR = QStringLiteral("UseVBR");
inline const QString kArgvAssembler = QStringLiteral("ArgvAssembler");
inline const QString kVersion = QStringLiteral("Version");
inline const QString kQualityPhase = QStringLiteral("QualityPhase");
inline const QString kVideoQuality = QStringLiteral("VideoQuality");
inline const QString kVideoFrameRate = QStringLiteral("VideoFrameRate");
inline const QString kVideoCodec = QStringLiteral("VideoCodec");
inline const QString kVideoResolution = QStringLiteral("VideoResolution");
inline const QString kVideoAspect = QStringLiteral("VideoAspect");
inline const QString kAudioQuality = QStringLiteral("AudioQuality");
inline const QString kAudioSampleRate = QStringLiteral("AudioSampleRate");
inline const QString kAudioCodec = QStringLiteral("AudioCodec");
inline const QString kAudioChannel = QStringLiteral("AudioChannel");
inline const QString kSubtitleBurnOption = QStringLiteral("SubtitleBurnOption");

// Keys of a setting dictionary.
inline const QString kCustomizable = QStringLiteral("Customizable");
inline const QString kDefaultValue = QStringLiteral("DefaultValue");
// Keys of the "VideoQuality" dictionary.
inline const QString kMinVideoBitrate = QStringLiteral("MinVideoBitrate");
inline const QString kMaxVideoBitrate = QStringLiteral("MaxVideoBitrate");
inline const QString kVideoBitratePhases = QStringLiteral("VideoBitratePhases");
inline const QString kBitrateModel = QStringLiteral("BitrateModel");
inline const QString kCurBitrateModel = QStringLiteral("curBitrateModel");
inline const QString kEditable = QStringLiteral("Editable");
inline const QString kSupportModels = QStringLiteral("SupportModels");

// List keys of the setting classes.
inline const QString kFrameRates = QStringLiteral("FrameRates");
inline const QString kVideoCodecs = QStringLiteral("VideoCodecs");
inline const QString kResolutions = QStringLiteral("Resolutions");
inline const QString kAspectRatios = QStringLiteral("AspectRatios");
inline const QString kAudioBitrates = QStringLiteral("AudioBitrates");
inline const QString kSampleRates = QStringLiteral("SampleRates");
inline const QString kAudioCodecs = QStringLiteral("AudioCodecs");
inline const QString kAllowChannels = QStringLiteral("AllowChannels");
inline const QString kSubtitleBurnOptionsValue = QStringLiteral("SubtitleBurnOptionsValue");

// The archive form: the coder key, and the keys only an archive has.
inline const QString kCoderKey = QStringLiteral("ProfileParser_0.0");
inline const QString kProfileRelatedPath = QStringLiteral("Profile_Related_Path");
inline const QString kArchiveVersion = QStringLiteral("ZelkVideoConverterProfileVersion");
inline constexpr int kArchiveVersionValue = 1;
} // namespace ZQProfileKeys

// Setting values.
inline const QString kZQKeepOrigin = QStringLiteral("keep origin");
inline const QString kZQBitrateModelVBR = QStringLiteral("VBR");
inline const QString kZQBitrateModelCBR = QStringLiteral("CBR");
inline const QString kZQSubtitleBurnYes = QStringLiteral("YES");
inline const QString kZQSubtitleBurnNo = QStringLiteral("NO");
// curBitrateModel values.
inline constexpr int kZQBitrateModelVariable = 0;
inline constexpr int kZQBitrateModelConstant = 1;

// Profile types.
inline constexpr int kZQProfileTypeDVD = 1;
inline constexpr int kZQProfileTypeVideo = 2;

// Quality phases: 0, 1, 2.
inline constexpr int kZQQualityPhaseCount = 3;

// KWIsKeepOrigin and KWIsKeepOriginOrNil (KWProfileValues.h) are defined in ZQProfileParser.cpp,
// beside the setting objects that read them.

// ---- Setting objects ----

// One setting: its current value ("DefaultValue" in a file) and whether the user may change it.
class ZQProfileInfoBase {
public:
    virtual ~ZQProfileInfoBase() = default;

    // A copy of the receiver's own class.
    virtual std::shared_ptr<ZQProfileInfoBase> clone() const = 0;
    // Reads the setting's keys; keys absent take their defaults. Returns true.
    virtual bool parserValueFromDictionary(const QVariantMap &dict, const QString &context);
    // The setting in its archive form.
    virtual QVariantMap valuesIntoDictionary() const = 0;

    // A new setting of class T read from a dictionary.
    template <class T>
    static std::shared_ptr<T> objectWithDictonary(const QVariantMap &dict, const QString &context = QString())
    {
        auto object = std::make_shared<T>();
        object->parserValueFromDictionary(dict, context);
        return object;
    }

    QString currentValue() const { return m_currentValue; }
    void setCurrentValue(const QString &v) { m_currentValue = v; }
    bool canCustom() const { return m_canCustom; }
    void setCanCustom(bool v) { m_canCustom = v; }

protected:
    ZQProfileInfoBase() = default;
    ZQProfileInfoBase(const ZQProfileInfoBase &) = default;
    ZQProfileInfoBase &operator=(const ZQProfileInfoBase &) = default;

private:
    QString m_currentValue;
    bool m_canCustom = false;
};

// A typed copy of a setting; null for null.
template <class T>
std::shared_ptr<T> ZQCopySetting(const std::shared_ptr<T> &setting)
{
    return setting ? std::static_pointer_cast<T>(setting->clone()) : nullptr;
}

// The video bitrate: current value in kbit/s, limits, one bitrate per quality phase and the
// bitrate model (variable or constant).
class ZQVideoQuality final : public ZQProfileInfoBase {
public:
    ZQVideoQuality() = default;

    std::shared_ptr<ZQProfileInfoBase> clone() const override;
    bool parserValueFromDictionary(const QVariantMap &dict, const QString &context) override;
    QVariantMap valuesIntoDictionary() const override;

    int minVideoBitrate() const { return m_minVideoBitrate; }
    void setMinVideoBitrate(int v) { m_minVideoBitrate = v; }
    int maxVideoBitrate() const { return m_maxVideoBitrate; }
    void setMaxVideoBitrate(int v) { m_maxVideoBitrate = v; }
    // One bitrate text per quality phase; empty when the profile has none.
    QStringList videoBitratePhases() const { return m_videoBitratePhases; }
    void setVideoBitratePhases(const QStringList &v) { m_videoBitratePhases = v; }
    bool canEditCVCBR() const { return m_canEditCVCBR; }
    void setCanEditCVCBR(bool v) { m_canEditCVCBR = v; }
    QString defaultBitrateModel() const { return m_defaultBitrateModel; }
    void setDefaultBitrateModel(const QString &v) { m_defaultBitrateModel = v; }
    QStringList supportBitrateModel() const { return m_supportBitrateModel; }
    void setSupportBitrateModel(const QStringList &v) { m_supportBitrateModel = v; }
    // kZQBitrateModelVariable (0) or kZQBitrateModelConstant (1).
    int curBitrateModel() const { return m_curBitrateModel; }
    void setCurBitrateModel(int v) { m_curBitrateModel = v; }

private:
    int m_minVideoBitrate = 0;
    int m_maxVideoBitrate = 0;
    QStringList m_videoBitratePhases;
    bool m_canEditCVCBR = false;
    QString m_defaultBitrateModel;
    QStringList m_supportBitrateModel;
    int m_curBitrateModel = kZQBitrateModelVariable;
};

// A setting with a list of offered values, stored under the class's list key.
class ZQOtherVideoInfoBase : public ZQProfileInfoBase {
public:
    bool parserValueFromDictionary(const QVariantMap &dict, const QString &context) override;
    QVariantMap valuesIntoDictionary() const override;
    virtual QString keyForValues() const = 0;

    QStringList values() const { return m_values; }
    void setValues(const QStringList &v) { m_values = v; }

protected:
    ZQOtherVideoInfoBase() = default;
    ZQOtherVideoInfoBase(const ZQOtherVideoInfoBase &) = default;
    ZQOtherVideoInfoBase &operator=(const ZQOtherVideoInfoBase &) = default;

private:
    QStringList m_values;
};

class ZQVideoFrameRate final : public ZQOtherVideoInfoBase {
public:
    ZQVideoFrameRate() = default;
    std::shared_ptr<ZQProfileInfoBase> clone() const override { return std::make_shared<ZQVideoFrameRate>(*this); }
    QString keyForValues() const override { return ZQProfileKeys::kFrameRates; }
};

class ZQVideoCodec final : public ZQOtherVideoInfoBase {
public:
    ZQVideoCodec() = default;
    std::shared_ptr<ZQProfileInfoBase> clone() const override { return std::make_shared<ZQVideoCodec>(*this); }
    QString keyForValues() const override { return ZQProfileKeys::kVideoCodecs; }
};

class ZQVideoResolution final : public ZQOtherVideoInfoBase {
public:
    ZQVideoResolution() = default;
    std::shared_ptr<ZQProfileInfoBase> clone() const override { return std::make_shared<ZQVideoResolution>(*this); }
    QString keyForValues() const override { return ZQProfileKeys::kResolutions; }
};

class ZQVideoAspect final : public ZQOtherVideoInfoBase {
public:
    ZQVideoAspect() = default;
    std::shared_ptr<ZQProfileInfoBase> clone() const override { return std::make_shared<ZQVideoAspect>(*this); }
    QString keyForValues() const override { return ZQProfileKeys::kAspectRatios; }
};

class ZQAudioQuality final : public ZQOtherVideoInfoBase {
public:
    ZQAudioQuality() = default;
    std::shared_ptr<ZQProfileInfoBase> clone() const override { return std::make_shared<ZQAudioQuality>(*this); }
    QString keyForValues() const override { return ZQProfileKeys::kAudioBitrates; }
};

class ZQAudioSampleRate final : public ZQOtherVideoInfoBase {
public:
    ZQAudioSampleRate() = default;
    std::shared_ptr<ZQProfileInfoBase> clone() const override { return std::make_shared<ZQAudioSampleRate>(*this); }
    QString keyForValues() const override { return ZQProfileKeys::kSampleRates; }
};

class ZQAudioCodec final : public ZQOtherVideoInfoBase {
public:
    ZQAudioCodec() = default;
    std::shared_ptr<ZQProfileInfoBase> clone() const override { return std::make_shared<ZQAudioCodec>(*this); }
    QString keyForValues() const override { return ZQProfileKeys::kAudioCodecs; }
};

class ZQAudioChannel final : public ZQOtherVideoInfoBase {
public:
    ZQAudioChannel() = default;
    std::shared_ptr<ZQProfileInfoBase> clone() const override { return std::make_shared<ZQAudioChannel>(*this); }
    QString keyForValues() const override { return ZQProfileKeys::kAllowChannels; }
};

// Whether the selected subtitle is burnt into the picture: values "YES" and "NO".
class ZQSubtitleOptions final : public ZQOtherVideoInfoBase {
public:
    ZQSubtitleOptions() = default;
    std::shared_ptr<ZQProfileInfoBase> clone() const override { return std::make_shared<ZQSubtitleOptions>(*this); }
    QString keyForValues() const override { return ZQProfileKeys::kSubtitleBurnOptionsValue; }

    // The option of a profile without "SubtitleBurnOption": not customizable, "NO", ["YES", "NO"].
    static std::shared_ptr<ZQSubtitleOptions> defaultOptions();
};

// ---- The profile ----

class ZQProfileParser {
public:
    // Reads the profile file at path. The profile exists even when the file is missing or
    // unreadable (then every field is empty).
    explicit ZQProfileParser(const QString &path);
    virtual ~ZQProfileParser();

    static std::shared_ptr<ZQProfileParser> parserFromContentOfFile(const QString &path);

    // A copy of the receiver's own class that shares nothing editing could change.
    virtual std::shared_ptr<ZQProfileParser> clone() const;
    virtual QString className() const { return QStringLiteral("ZQProfileParser"); }

    // Sets the path and loads the file; false when it cannot be read as a dictionary (then the
    // values are left as they were).
    bool loadValueFromFile(const QString &path);
    // Reads every key (absent keys take their defaults), puts the default subtitle option in
    // place when none is given and updates the copy flags.
    bool loadValueFromDictionary(const QVariantMap &dict);
    // Reloads the file the profile came from, dropping every change.
    void resetValue();

    // The archive form: a dictionary with the profile's current values.
    QVariantMap archive2Dictionary() const;
    // {"ProfileParser_0.0": archive2Dictionary()}.
    QVariantMap encodeWithCoder() const;
    // Writes archive2Dictionary() as an XML property list, atomically.
    bool saveCustomProfileToContentOfPath(const QString &path) const;

    QString description() const;

    QString profilePath() const { return m_profilePath; }
    void setProfilePath(const QString &v) { m_profilePath = v; }
    int GlobalID() const { return m_globalID; }
    void setGlobalID(int v) { m_globalID = v; }
    QString iconID() const { return m_iconID; }
    void setIconID(const QString &v) { m_iconID = v; }
    // A text, or a dictionary language code -> text; invalid when absent.
    QVariant internationalTitles() const { return m_internationalTitles; }
    void setInternationalTitles(const QVariant &v) { m_internationalTitles = v; }
    QVariant internationalDescription() const { return m_internationalDescription; }
    void setInternationalDescription(const QVariant &v) { m_internationalDescription = v; }
    // The title (description) in the preferred language, else English; null when none.
    QString title() const;
    QString deviceDescription() const;

    bool isCustomFormat() const { return m_customFormat; }
    void setCustomFormat(bool v) { m_customFormat = v; }
    bool isToiTunes() const { return m_toiTunes; }
    void setToiTunes(bool v) { m_toiTunes = v; }
    bool isKeepChapters() const { return m_keepChapters; }
    void setKeepChapters(bool v) { m_keepChapters = v; }
    bool isRecommend() const { return m_recommend; }
    void setRecommend(bool v) { m_recommend = v; }
    QString fileFormat() const { return m_fileFormat; }
    void setFileFormat(const QString &v) { m_fileFormat = v; }
    QString fileNameSuffix() const { return m_fileNameSuffix; }
    void setFileNameSuffix(const QString &v) { m_fileNameSuffix = v; }
    bool isTwoPassEncode() const { return m_twoPassEncode; }
    void setTwoPassEncode(bool v) { m_twoPassEncode = v; }
    bool isUseVBR() const { return m_useVBR; }
    void setUseVBR(bool v) { m_useVBR = v; }
    QString argvAssembler() const { return m_argvAssembler; }
    void setArgvAssembler(const QString &v) { m_argvAssembler = v; }
    QString version() const { return m_version; }
    void setVersion(const QString &v) { m_version = v; }

    int qualityPhase() const { return m_qualityPhase; }
    // Stores the phase (0, 1 or 2) and makes the phase's bitrate the current video bitrate. A
    // phase out of range is logged and ignored; a phase without a bitrate is stored and the
    // bitrate left alone.
    void setQualityPhase(int phase);

    // The settings; null when the profile has none. The setters store copies.
    std::shared_ptr<ZQVideoQuality> videoQuality() const { return m_videoQuality; }
    void setVideoQuality(const std::shared_ptr<ZQVideoQuality> &v) { m_videoQuality = ZQCopySetting(v); }
    std::shared_ptr<ZQVideoFrameRate> videoFrameRate() const { return m_videoFrameRate; }
    void setVideoFrameRate(const std::shared_ptr<ZQVideoFrameRate> &v) { m_videoFrameRate = ZQCopySetting(v); }
    std::shared_ptr<ZQVideoCodec> videoCodec() const { return m_videoCodec; }
    void setVideoCodec(const std::shared_ptr<ZQVideoCodec> &v) { m_videoCodec = ZQCopySetting(v); }
    std::shared_ptr<ZQVideoResolution> videoResolution() const { return m_videoResolution; }
    void setVideoResolution(const std::shared_ptr<ZQVideoResolution> &v) { m_videoResolution = ZQCopySetting(v); }
    std::shared_ptr<ZQVideoAspect> videoAspect() const { return m_videoAspect; }
    void setVideoAspect(const std::shared_ptr<ZQVideoAspect> &v) { m_videoAspect = ZQCopySetting(v); }
    std::shared_ptr<ZQAudioQuality> audioQuality() const { return m_audioQuality; }
    void setAudioQuality(const std::shared_ptr<ZQAudioQuality> &v) { m_audioQuality = ZQCopySetting(v); }
    std::shared_ptr<ZQAudioSampleRate> audioSampleRate() const { return m_audioSampleRate; }
    void setAudioSampleRate(const std::shared_ptr<ZQAudioSampleRate> &v) { m_audioSampleRate = ZQCopySetting(v); }
    std::shared_ptr<ZQAudioCodec> audioCodec() const { return m_audioCodec; }
    void setAudioCodec(const std::shared_ptr<ZQAudioCodec> &v) { m_audioCodec = ZQCopySetting(v); }
    std::shared_ptr<ZQAudioChannel> audioChannel() const { return m_audioChannel; }
    void setAudioChannel(const std::shared_ptr<ZQAudioChannel> &v) { m_audioChannel = ZQCopySetting(v); }
    std::shared_ptr<ZQSubtitleOptions> subtitleOptions() const { return m_subtitleOptions; }
    void setSubtitleOptions(const std::shared_ptr<ZQSubtitleOptions> &v) { m_subtitleOptions = ZQCopySetting(v); }

    // ---- Derived values (the chooser, the settings sheet, the run, the slideshow engine) ----

    // The current resolution "WxH" as floats; 720 x 480 when it is not two parts around "x".
    QSizeF videoResultion() const;
    // 24 for exactly "keep origin"; else the frame rate rounded up (29.97 gives 30).
    int videoFrameRateIntegerValue() const;
    // One line for the chooser's preview cell.
    QString profileSummary() const;
    int majorClassID() const;
    int secondaryClassID() const;
    int profileClassID() const;
    bool isVideoCopy() const { return m_flagVideoCopy; }
    bool isAudioCopy() const { return m_flagAudioCopy; }
    // Recomputes isVideoCopy/isAudioCopy from the codec settings' current values; call it after
    // changing a codec value directly.
    void updateFlag();

protected:
    struct PlainInit {};
    // The plain initializer used by copying and decoding: every field empty.
    explicit ZQProfileParser(PlainInit);
    ZQProfileParser(const ZQProfileParser &) = delete;
    ZQProfileParser &operator=(const ZQProfileParser &) = delete;

    // Sets every field of this object from other (settings copied), then updates the flags.
    void copyFieldsFrom(const ZQProfileParser &other);
    // Reads the archive form ({"ProfileParser_0.0": ...}); false when it is damaged (logged).
    bool decodeFromCoder(const QVariantMap &coder);

private:
    QString m_profilePath;
    int m_globalID = 0;
    QString m_iconID;
    QVariant m_internationalTitles;
    QVariant m_internationalDescription;
    bool m_customFormat = false;
    bool m_toiTunes = false;
    bool m_keepChapters = false;
    bool m_recommend = false;
    QString m_fileFormat;
    QString m_fileNameSuffix;
    bool m_twoPassEncode = false;
    bool m_useVBR = false;
    QString m_argvAssembler;
    QString m_version;
    int m_qualityPhase = 0;
    std::shared_ptr<ZQVideoQuality> m_videoQuality;
    std::shared_ptr<ZQVideoFrameRate> m_videoFrameRate;
    std::shared_ptr<ZQVideoCodec> m_videoCodec;
    std::shared_ptr<ZQVideoResolution> m_videoResolution;
    std::shared_ptr<ZQVideoAspect> m_videoAspect;
    std::shared_ptr<ZQAudioQuality> m_audioQuality;
    std::shared_ptr<ZQAudioSampleRate> m_audioSampleRate;
    std::shared_ptr<ZQAudioCodec> m_audioCodec;
    std::shared_ptr<ZQAudioChannel> m_audioChannel;
    std::shared_ptr<ZQSubtitleOptions> m_subtitleOptions;
    bool m_flagVideoCopy = false;
    bool m_flagAudioCopy = false;
};

// The profile class of the catalogue, the recent lists and the items: adds the user's two-pass
// switch (copied with the profile, never archived, never read from a file) and the recommended
// bitrate.
class KWProfile : public ZQProfileParser {
public:
    explicit KWProfile(const QString &path);

    static std::shared_ptr<KWProfile> parserFromContentOfFile(const QString &path);
    // A profile from its archive form; null (logged) when the archive is damaged.
    static std::shared_ptr<KWProfile> profileWithCoder(const QVariantMap &coder);
    // The archive form as binary property-list data, and back.
    QByteArray archivedData() const;
    static std::shared_ptr<KWProfile> profileWithArchivedData(const QByteArray &data);

    std::shared_ptr<ZQProfileParser> clone() const override;
    std::shared_ptr<KWProfile> copy() const { return std::static_pointer_cast<KWProfile>(clone()); }
    QString className() const override { return QStringLiteral("KWProfile"); }

    bool userEnableTwopassCode() const { return m_userEnableTwopassCode; }
    void setUserEnableTwopassCode(bool v) { m_userEnableTwopassCode = v; }

    // Recommended video bitrate (kbit/s) for a file item, from its selected video track's size
    // (0 x 0 when the item has no track list yet) and the quality phase of the profile the item
    // carries (0 when it carries none), for the output size asked: the track size fitted into
    // the output size, 3000 kbit/s per 1280 x 720 pixels, times 0.8, 1.0 or 1.2 by phase,
    // rounded up to a multiple of 100, then held within this profile's minimum and maximum.
    // A phase out of 0..2 is logged and held within it.
    float recommendBitrateForFileTrack(int trackWidth, int trackHeight, int itemQualityPhase,
                                       float outputWidth, float outputHeight) const;
    float recommendBitrateForFileTrack(const KWTVideo *selectedTrack, int itemQualityPhase,
                                       float outputWidth, float outputHeight) const;
    // Recommended video bitrate for any other item (DVD title, file group, slideshow): the
    // integer value of the phase-1 bitrate, not held within the limits; 0 (logged) when the
    // profile has no such bitrate.
    float recommendBitrateForOtherItem() const;

private:
    explicit KWProfile(PlainInit);

    bool m_userEnableTwopassCode = false;
};
