#include "convertAndProfile/ZQProfileParser.h"

#include "convertAndProfile/KWProfileValues.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "model/KWTrack.h"
#include "platform/KWBundle.h"
#include "platform/KWPropertyList.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace ZQProfileKeys;

namespace {

// Archived booleans are the texts "1" and "0".
const QString kArchivedYes = QStringLiteral("1");
const QString kArchivedNo = QStringLiteral("0");

// The size used when the resolution is not "WxH".
constexpr double kFallbackResolutionWidth = 720;
constexpr double kFallbackResolutionHeight = 480;
const QChar kResolutionSeparator = QLatin1Char('x');
// Frame rate taken for "keep origin" where a whole number is needed.
constexpr int kKeepOriginFrameRate = 24;

// Global IDs: major x 1000000 + secondary x 1000 + profile number.
constexpr int kMajorClassFactor = 1000000;
constexpr int kSecondaryClassFactor = 1000;

// Recommended bitrate: 3000 kbit/s for a 1280 x 720 picture (921600 pixels), scaled by the pixel
// count, then by the quality factor of the phase, and rounded up to a multiple of 100.
constexpr double kReferencePixelCount = 921600;
constexpr double kReferenceBitsPerSecond = 3000000;
constexpr double kBitsPerKilobit = 1000;
constexpr float kQualityFactors[kZQQualityPhaseCount] = {0.8f, 1.0f, 1.2f};
constexpr int kBitrateStep = 100;
// The phase whose bitrate stands for items that are not single files.
constexpr int kOtherItemBitratePhase = 1;
// Keeps the bitrate arithmetic within int for absurd sizes.
constexpr double kMaxBaseBitrate = 1e8;

const char kSummaryContext[] = "ZQProfileParser";

QString archivedBool(bool value)
{
    return value ? kArchivedYes : kArchivedNo;
}

QVariantList variantList(const QStringList &texts)
{
    QVariantList list;
    list.reserve(texts.size());
    for (const QString &text : texts)
        list.append(text);
    return list;
}

QString currentValueOf(const std::shared_ptr<ZQProfileInfoBase> &setting)
{
    return setting ? setting->currentValue() : QString();
}

template <class T>
std::shared_ptr<T> readSetting(const QVariantMap &dict, const QString &key, const QString &context)
{
    const std::optional<QVariantMap> settingDict = KWReadDictionary(dict, key, context);
    if (!settingDict)
        return nullptr;
    return ZQProfileInfoBase::objectWithDictonary<T>(*settingDict, context + QLatin1Char('/') + key);
}

void insertSetting(QVariantMap &dict, const QString &key, const std::shared_ptr<ZQProfileInfoBase> &setting)
{
    if (setting)
        dict.insert(key, setting->valuesIntoDictionary());
}

void insertText(QVariantMap &dict, const QString &key, const QString &text)
{
    if (!text.isNull())
        dict.insert(key, text);
}

QString localized(const QString &text)
{
    return QCoreApplication::translate(kSummaryContext, text.toUtf8().constData());
}

int roundUpToStep(int value, int step)
{
    if (value <= 0)
        return value;
    return (value + step - 1) / step * step;
}

} // namespace

bool KWIsKeepOrigin(const QString &value)
{
    return value == kZQKeepOrigin;
}

bool KWIsKeepOriginOrNil(const QString &value)
{
    return value.isNull() || value.toLower() == kZQKeepOrigin;
}

// ---- Setting objects ----

bool ZQProfileInfoBase::parserValueFromDictionary(const QVariantMap &dict, const QString &context)
{
    m_currentValue = KWReadText(dict, kDefaultValue, context);
    m_canCustom = KWReadBool(dict, kCustomizable, false, context);
    return true;
}

std::shared_ptr<ZQProfileInfoBase> ZQVideoQuality::clone() const
{
    return std::make_shared<ZQVideoQuality>(*this);
}

bool ZQVideoQuality::parserValueFromDictionary(const QVariantMap &dict, const QString &context)
{
    ZQProfileInfoBase::parserValueFromDictionary(dict, context);
    m_minVideoBitrate = KWReadInteger(dict, kMinVideoBitrate, 0, context);
    m_maxVideoBitrate = KWReadInteger(dict, kMaxVideoBitrate, 0, context);
    m_videoBitratePhases = KWReadTextList(dict, kVideoBitratePhases, context).value_or(QStringList());

    // Without a default model the model is constant bitrate and cannot be changed.
    m_defaultBitrateModel.clear();
    m_canEditCVCBR = false;
    m_supportBitrateModel.clear();
    const QString modelContext = context + QLatin1Char('/') + kBitrateModel;
    if (const std::optional<QVariantMap> model = KWReadDictionary(dict, kBitrateModel, context)) {
        m_defaultBitrateModel = KWReadText(*model, kDefaultValue, modelContext);
        m_canEditCVCBR = KWReadBool(*model, kEditable, false, modelContext);
        // Any "SupportModels" entry offers both models, variable first.
        if (model->contains(kSupportModels))
            m_supportBitrateModel = {kZQBitrateModelVBR, kZQBitrateModelCBR};
    }
    if (m_defaultBitrateModel.isNull()) {
        m_defaultBitrateModel = kZQBitrateModelCBR;
        m_canEditCVCBR = false;
    }

    const int derivedModel = m_defaultBitrateModel == kZQBitrateModelVBR ? kZQBitrateModelVariable
                                                                          : kZQBitrateModelConstant;
    m_curBitrateModel = KWReadInteger(dict, kCurBitrateModel, derivedModel, context);
    if (m_curBitrateModel != kZQBitrateModelVariable && m_curBitrateModel != kZQBitrateModelConstant) {
        KWLog("profile data: \"%@\" in %@ is %d, not 0 or 1; the default model's value is used",
              kCurBitrateModel, context, m_curBitrateModel);
        m_curBitrateModel = derivedModel;
    }
    return true;
}

QVariantMap ZQVideoQuality::valuesIntoDictionary() const
{
    QVariantMap dict;
    dict.insert(kMaxVideoBitrate, QString::number(m_maxVideoBitrate));
    dict.insert(kMinVideoBitrate, QString::number(m_minVideoBitrate));
    if (!m_videoBitratePhases.isEmpty())
        dict.insert(kVideoBitratePhases, variantList(m_videoBitratePhases));
    dict.insert(kCustomizable, archivedBool(canCustom()));
    insertText(dict, kDefaultValue, currentValue());
    dict.insert(kCurBitrateModel, qint64(m_curBitrateModel));

    QVariantMap model;
    insertText(model, kDefaultValue, m_defaultBitrateModel);
    model.insert(kEditable, archivedBool(m_canEditCVCBR));
    // An empty list would read back as both models: write it only when there are models.
    if (!m_supportBitrateModel.isEmpty())
        model.insert(kSupportModels, variantList(m_supportBitrateModel));
    dict.insert(kBitrateModel, model);
    return dict;
}

bool ZQOtherVideoInfoBase::parserValueFromDictionary(const QVariantMap &dict, const QString &context)
{
    ZQProfileInfoBase::parserValueFromDictionary(dict, context);
    m_values = KWReadTextList(dict, keyForValues(), context).value_or(QStringList());
    return true;
}

QVariantMap ZQOtherVideoInfoBase::valuesIntoDictionary() const
{
    QVariantMap dict;
    dict.insert(keyForValues(), variantList(m_values));
    dict.insert(kCustomizable, archivedBool(canCustom()));
    insertText(dict, kDefaultValue, currentValue());
    return dict;
}

std::shared_ptr<ZQSubtitleOptions> ZQSubtitleOptions::defaultOptions()
{
    auto options = std::make_shared<ZQSubtitleOptions>();
    options->setCanCustom(false);
    options->setCurrentValue(kZQSubtitleBurnNo);
    options->setValues({kZQSubtitleBurnYes, kZQSubtitleBurnNo});
    return options;
}

// ---- ZQProfileParser ----

ZQProfileParser::ZQProfileParser(PlainInit)
{
}

ZQProfileParser::ZQProfileParser(const QString &path)
{
    setProfilePath(path);
    loadValueFromFile(path);
}

ZQProfileParser::~ZQProfileParser() = default;

std::shared_ptr<ZQProfileParser> ZQProfileParser::parserFromContentOfFile(const QString &path)
{
    return std::make_shared<ZQProfileParser>(path);
}

std::shared_ptr<ZQProfileParser> ZQProfileParser::clone() const
{
    std::shared_ptr<ZQProfileParser> copy(new ZQProfileParser(PlainInit{}));
    copy->copyFieldsFrom(*this);
    return copy;
}

void ZQProfileParser::copyFieldsFrom(const ZQProfileParser &other)
{
    setProfilePath(other.profilePath());
    setGlobalID(other.GlobalID());
    setIconID(other.iconID());
    setInternationalTitles(other.internationalTitles());
    setInternationalDescription(other.internationalDescription());
    setCustomFormat(other.isCustomFormat());
    setToiTunes(other.isToiTunes());
    setKeepChapters(other.isKeepChapters());
    setRecommend(other.isRecommend());
    setFileFormat(other.fileFormat());
    setFileNameSuffix(other.fileNameSuffix());
    setTwoPassEncode(other.isTwoPassEncode());
    setUseVBR(other.isUseVBR());
    setArgvAssembler(other.argvAssembler());
    setVersion(other.version());
    // The phase goes in before the video quality, so the copied current bitrate stays.
    m_qualityPhase = other.qualityPhase();
    setVideoQuality(other.videoQuality());
    setVideoFrameRate(other.videoFrameRate());
    setVideoCodec(other.videoCodec());
    setVideoResolution(other.videoResolution());
    setVideoAspect(other.videoAspect());
    setAudioQuality(other.audioQuality());
    setAudioSampleRate(other.audioSampleRate());
    setAudioCodec(other.audioCodec());
    setAudioChannel(other.audioChannel());
    setSubtitleOptions(other.subtitleOptions());
    updateFlag();
}

bool ZQProfileParser::loadValueFromFile(const QString &path)
{
    setProfilePath(path);
    if (path.isEmpty())
        return false;
    QString error;
    const QVariant root = KWPropertyList::readFile(path, &error);
    if (root.metaType().id() != QMetaType::QVariantMap) {
        KWLog("profile: cannot read \"%@\" as a dictionary: %@", path,
              error.isEmpty() ? QStringLiteral("the top is not a dictionary") : error);
        return false;
    }
    return loadValueFromDictionary(root.toMap());
}

bool ZQProfileParser::loadValueFromDictionary(const QVariantMap &dict)
{
    const QString context = m_profilePath.isEmpty() ? QStringLiteral("a profile archive") : m_profilePath;

    m_globalID = KWReadInteger(dict, kID, 0, context);
    m_internationalTitles = KWReadLocalizedText(dict, kTitles, context);
    if (!m_internationalTitles.isValid())
        m_internationalTitles = KWReadLocalizedText(dict, kTitle, context);
    m_internationalDescription = KWReadLocalizedText(dict, kDescriptions, context);
    if (!m_internationalDescription.isValid())
        m_internationalDescription = KWReadLocalizedText(dict, kDescription, context);
    m_iconID = KWReadText(dict, kIconID, context);
    m_customFormat = KWReadBool(dict, kCustomFormat, false, context);
    m_toiTunes = KWReadBool(dict, kToiTunes, false, context);
    m_keepChapters = KWReadBool(dict, kKeepChapters, false, context);
    m_recommend = KWReadBool(dict, kRecommend, false, context);
    m_fileFormat = KWReadText(dict, kFileFormat, context);
    m_fileNameSuffix = KWReadText(dict, kFileNameSuffix, context);
    m_twoPassEncode = KWReadBool(dict, kTwoPassEncode, false, context);
    m_useVBR = KWReadBool(dict, kUseVBR, false, context);
    m_argvAssembler = KWReadText(dict, kArgvAssembler, context);
    m_version = KWReadText(dict, kVersion, context);
    // Stored as read: reading the phase leaves the current bitrate alone.
    m_qualityPhase = KWReadInteger(dict, kQualityPhase, 0, context);
    if (m_qualityPhase < 0 || m_qualityPhase >= kZQQualityPhaseCount) {
        KWLog("profile data: \"%@\" in %@ is %d, not 0, 1 or 2; 0 is used", kQualityPhase, context,
              m_qualityPhase);
        m_qualityPhase = 0;
    }
    m_videoQuality = readSetting<ZQVideoQuality>(dict, kVideoQuality, context);
    m_videoFrameRate = readSetting<ZQVideoFrameRate>(dict, kVideoFrameRate, context);
    m_videoCodec = readSetting<ZQVideoCodec>(dict, kVideoCodec, context);
    m_videoResolution = readSetting<ZQVideoResolution>(dict, kVideoResolution, context);
    m_videoAspect = readSetting<ZQVideoAspect>(dict, kVideoAspect, context);
    m_audioQuality = readSetting<ZQAudioQuality>(dict, kAudioQuality, context);
    m_audioSampleRate = readSetting<ZQAudioSampleRate>(dict, kAudioSampleRate, context);
    m_audioCodec = readSetting<ZQAudioCodec>(dict, kAudioCodec, context);
    m_audioChannel = readSetting<ZQAudioChannel>(dict, kAudioChannel, context);
    m_subtitleOptions = readSetting<ZQSubtitleOptions>(dict, kSubtitleBurnOption, context);
    if (!m_subtitleOptions)
        m_subtitleOptions = ZQSubtitleOptions::defaultOptions();
    updateFlag();
    return true;
}

void ZQProfileParser::resetValue()
{
    loadValueFromFile(m_profilePath);
}

QVariantMap ZQProfileParser::archive2Dictionary() const
{
    QVariantMap dict;
    // The path inside the application folder, so the profile still resolves after it moved.
    const QString bundlePrefix = KWBundlePath() + QLatin1Char('/');
    if (m_profilePath.startsWith(bundlePrefix))
        dict.insert(kProfileRelatedPath, m_profilePath.mid(bundlePrefix.size() - 1));
    dict.insert(kArchiveVersion, qint64(kArchiveVersionValue));
    dict.insert(kID, QString::number(m_globalID));
    if (m_internationalTitles.isValid())
        dict.insert(kTitle, m_internationalTitles);
    if (m_internationalDescription.isValid())
        dict.insert(kDescription, m_internationalDescription);
    insertText(dict, kIconID, m_iconID);
    dict.insert(kCustomFormat, archivedBool(m_customFormat));
    dict.insert(kToiTunes, archivedBool(m_toiTunes));
    dict.insert(kRecommend, archivedBool(m_recommend));
    dict.insert(kKeepChapters, archivedBool(m_keepChapters));
    insertText(dict, kFileFormat, m_fileFormat);
    insertText(dict, kFileNameSuffix, m_fileNameSuffix);
    dict.insert(kTwoPassEncode, archivedBool(m_twoPassEncode));
    dict.insert(kUseVBR, archivedBool(m_useVBR));
    insertText(dict, kArgvAssembler, m_argvAssembler);
    insertText(dict, kVersion, m_version);
    dict.insert(kQualityPhase, qint64(m_qualityPhase));
    insertSetting(dict, kVideoQuality, m_videoQuality);
    insertSetting(dict, kVideoFrameRate, m_videoFrameRate);
    insertSetting(dict, kVideoCodec, m_videoCodec);
    insertSetting(dict, kVideoResolution, m_videoResolution);
    insertSetting(dict, kVideoAspect, m_videoAspect);
    insertSetting(dict, kAudioQuality, m_audioQuality);
    insertSetting(dict, kAudioCodec, m_audioCodec);
    insertSetting(dict, kAudioSampleRate, m_audioSampleRate);
    insertSetting(dict, kAudioChannel, m_audioChannel);
    insertSetting(dict, kSubtitleBurnOption, m_subtitleOptions);
    return dict;
}

QVariantMap ZQProfileParser::encodeWithCoder() const
{
    return {{kCoderKey, archive2Dictionary()}};
}

bool ZQProfileParser::decodeFromCoder(const QVariantMap &coder)
{
    const QString context = QStringLiteral("a profile archive");
    const std::optional<QVariantMap> archive = KWReadDictionary(coder, kCoderKey, context);
    if (!archive) {
        KWLog("profile archive: no \"%@\" dictionary; the archive is dropped", kCoderKey);
        return false;
    }

    const QString relative = KWReadText(*archive, kProfileRelatedPath, context);
    if (!relative.isEmpty()) {
        // The path is rebuilt under the current application folder and must stay inside it.
        const QString bundle = KWBundlePath();
        const QString path = QDir::cleanPath(bundle + QLatin1Char('/') + relative);
        if (relative.startsWith(QLatin1Char('/')) && path.startsWith(bundle + QLatin1Char('/')))
            setProfilePath(path);
        else
            KWLog("profile archive: the path \"%@\" leaves the application folder; it is ignored", relative);
    }

    if (KWReadInteger(*archive, kArchiveVersion, 0, context) == kArchiveVersionValue)
        return loadValueFromDictionary(*archive);
    if (!loadValueFromFile(m_profilePath)) {
        KWLog("profile archive: an archive without values whose file \"%@\" cannot be read is dropped",
              m_profilePath);
        return false;
    }
    return true;
}

bool ZQProfileParser::saveCustomProfileToContentOfPath(const QString &path) const
{
    QString error;
    if (!KWPropertyList::writeFile(path, archive2Dictionary(), KWPropertyList::Format::Xml, &error)) {
        KWLog("profile: cannot write \"%@\": %@", path, error);
        return false;
    }
    return true;
}

QString ZQProfileParser::title() const
{
    return KWLocalizedTextValue(m_internationalTitles);
}

QString ZQProfileParser::deviceDescription() const
{
    return KWLocalizedTextValue(m_internationalDescription);
}

QString ZQProfileParser::description() const
{
    const qsizetype sampleRates = m_audioSampleRate ? m_audioSampleRate->values().size() : 0;
    return KWFormat("<%@>id:%d,title:%@,desc:%@\naudio samply rate:%d", className(), m_globalID,
                    title(), deviceDescription(), int(sampleRates));
}

void ZQProfileParser::setQualityPhase(int phase)
{
    if (phase < 0 || phase >= kZQQualityPhaseCount) {
        KWLog("profile %d: quality phase %d is not 0, 1 or 2; ignored", m_globalID, phase);
        return;
    }
    m_qualityPhase = phase;
    if (!m_videoQuality)
        return;
    const QStringList phases = m_videoQuality->videoBitratePhases();
    if (phases.isEmpty())
        return;
    if (phase >= phases.size()) {
        KWLog("profile %d: no bitrate for quality phase %d (%d given); the bitrate is kept",
              m_globalID, phase, int(phases.size()));
        return;
    }
    m_videoQuality->setCurrentValue(phases.at(phase));
}

QSizeF ZQProfileParser::videoResultion() const
{
    const QStringList parts = currentValueOf(m_videoResolution).split(kResolutionSeparator);
    if (parts.size() != 2)
        return QSizeF(kFallbackResolutionWidth, kFallbackResolutionHeight);
    return QSizeF(KWTextFloatValue(parts.at(0)), KWTextFloatValue(parts.at(1)));
}

int ZQProfileParser::videoFrameRateIntegerValue() const
{
    const QString rate = currentValueOf(m_videoFrameRate);
    if (KWIsKeepOrigin(rate))
        return kKeepOriginFrameRate;
    const float value = std::ceil(KWTextFloatValue(rate));
    if (!(value > float(std::numeric_limits<int>::min()) && value < float(std::numeric_limits<int>::max())))
        return 0;
    return int(value);
}

QString ZQProfileParser::profileSummary() const
{
    const QString slash = QStringLiteral("/");
    if (m_videoCodec) {
        const QString video = m_videoCodec->values().join(slash);
        QString audio;
        if (m_audioCodec) {
            const QStringList audioValues = m_audioCodec->values();
            if (audioValues.size() == 1 && KWIsKeepOriginOrNil(audioValues.first()))
                audio = QCoreApplication::translate(kSummaryContext, "original audio");
            else
                audio = audioValues.join(slash);
        }
        return KWFormat(QCoreApplication::translate(kSummaryContext, "Codec: %@+%@ , Resolution: %@"),
                        video, audio, localized(currentValueOf(m_videoResolution)));
    }
    if (m_audioCodec) {
        const QString bitrate = currentValueOf(m_audioQuality);
        const QString format = bitrate.startsWith(QLatin1String("Smart Match"))
            ? QCoreApplication::translate(kSummaryContext, "Codec: %@, Bit Rate: %@")
            : QCoreApplication::translate(kSummaryContext, "Codec: %@, Bit Rate: %@kbps");
        return KWFormat(format, localized(m_audioCodec->currentValue()), bitrate);
    }
    return QString::fromLatin1("");
}

int ZQProfileParser::majorClassID() const
{
    return m_globalID / kMajorClassFactor;
}

int ZQProfileParser::secondaryClassID() const
{
    return m_globalID / kSecondaryClassFactor - majorClassID() * kSecondaryClassFactor;
}

int ZQProfileParser::profileClassID() const
{
    return m_globalID % kSecondaryClassFactor;
}

void ZQProfileParser::updateFlag()
{
    m_flagVideoCopy = KWIsKeepOriginOrNil(currentValueOf(m_videoCodec));
    m_flagAudioCopy = KWIsKeepOriginOrNil(currentValueOf(m_audioCodec));
}

// ---- KWProfile ----

KWProfile::KWProfile(PlainInit tag) : ZQProfileParser(tag)
{
}

KWProfile::KWProfile(const QString &path) : ZQProfileParser(path)
{
}

std::shared_ptr<KWProfile> KWProfile::parserFromContentOfFile(const QString &path)
{
    return std::make_shared<KWProfile>(path);
}

std::shared_ptr<ZQProfileParser> KWProfile::clone() const
{
    std::shared_ptr<KWProfile> copy(new KWProfile(PlainInit{}));
    copy->copyFieldsFrom(*this);
    copy->setUserEnableTwopassCode(m_userEnableTwopassCode);
    return copy;
}

std::shared_ptr<KWProfile> KWProfile::profileWithCoder(const QVariantMap &coder)
{
    std::shared_ptr<KWProfile> profile(new KWProfile(PlainInit{}));
    if (!profile->decodeFromCoder(coder))
        return nullptr;
    return profile;
}

QByteArray KWProfile::archivedData() const
{
    QString error;
    const QByteArray data = KWPropertyList::serialize(encodeWithCoder(), KWPropertyList::Format::Binary, &error);
    if (data.isEmpty())
        KWLog("profile %d: cannot archive: %@", GlobalID(), error);
    return data;
}

std::shared_ptr<KWProfile> KWProfile::profileWithArchivedData(const QByteArray &data)
{
    QString error;
    const QVariant root = KWPropertyList::parse(data, &error);
    if (root.metaType().id() != QMetaType::QVariantMap) {
        KWLog("profile archive: damaged data (%@); dropped",
              error.isEmpty() ? QStringLiteral("not a dictionary") : error);
        return nullptr;
    }
    return profileWithCoder(root.toMap());
}

float KWProfile::recommendBitrateForFileTrack(int trackWidth, int trackHeight, int itemQualityPhase,
                                              float outputWidth, float outputHeight) const
{
    const QSize fitted = KWAspectFitSize(float(trackWidth), float(trackHeight), outputWidth, outputHeight);
    // The pixel count in single precision, the scaling in double precision.
    const float pixels = float(fitted.width()) * float(fitted.height());
    double base = std::trunc(double(pixels) / kReferencePixelCount * kReferenceBitsPerSecond);
    base = std::min(std::trunc(base / kBitsPerKilobit), kMaxBaseBitrate);

    int phase = itemQualityPhase;
    if (phase < 0 || phase >= kZQQualityPhaseCount) {
        KWLog("profile %d: quality phase %d is not 0, 1 or 2; held within them", GlobalID(), phase);
        phase = std::clamp(phase, 0, kZQQualityPhaseCount - 1);
    }
    int bitrate = int(float(base) * kQualityFactors[phase]);
    bitrate = roundUpToStep(bitrate, kBitrateStep);

    const std::shared_ptr<ZQVideoQuality> quality = videoQuality();
    const int minimum = quality ? quality->minVideoBitrate() : 0;
    const int maximum = quality ? quality->maxVideoBitrate() : 0;
    if (bitrate < minimum)
        bitrate = minimum;
    else if (bitrate > maximum)
        bitrate = maximum;
    return float(bitrate);
}

float KWProfile::recommendBitrateForFileTrack(const KWTVideo *selectedTrack, int itemQualityPhase,
                                              float outputWidth, float outputHeight) const
{
    return recommendBitrateForFileTrack(selectedTrack ? selectedTrack->width() : 0,
                                        selectedTrack ? selectedTrack->height() : 0, itemQualityPhase,
                                        outputWidth, outputHeight);
}

float KWProfile::recommendBitrateForOtherItem() const
{
    const QStringList phases = videoQuality() ? videoQuality()->videoBitratePhases() : QStringList();
    if (phases.size() <= kOtherItemBitratePhase) {
        KWLog("profile %d: no bitrate for quality phase %d; 0 is recommended", GlobalID(),
              kOtherItemBitratePhase);
        return 0;
    }
    return float(KWTextIntValue(phases.at(kOtherItemBitratePhase)));
}
