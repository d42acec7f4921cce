// The shipped profile catalogue, read from the built application folder through the profile
// classes: its categories hold every profile and agree with the global IDs, every builder name
// resolves and every table row is reachable, and every value a profile offers is one that its
// builder writes in a form the engines on this machine (Debian's ffmpeg 5.1 and mencoder)
// accept.

#include "convertAndProfile/KWCatalogueDigests.h"
#include "convertAndProfile/KWProfileManager.h"
#include "convertAndProfile/ZQProfileCategory.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "convertAndProfile/encoder/KWArgvAssemblerTables.h"
#include "convertAndProfile/encoder/KWMEncoder.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <algorithm>
#include <functional>
#include <map>

#include <gtest/gtest.h>



namespace {

const QString kMajorList = QStringLiteral("Category_Major_Profile.plist");
const QString kSecondaryList = QStringLiteral("Category_Secondary_Profile.plist");
constexpr int kTypes[] = {kZQProfileTypeDVD, kZQProfileTypeVideo};
constexpr int kMajorFactor = 1000000;
constexpr int kSecondaryFactor = 1000;
// The major category of the DVD backups. A video profile must not carry this number.
constexpr int kBackupMajor = 1;
// Profiles of this major category, and no others, come without a video codec. The rule is checked
// for both types.
constexpr int kAudioOnlyMajor = 13;

// One type's folder in memory. The tests go from the categories to the profiles by name, and back
// again to find profiles that no category names.
struct ShippedType {
    QList<std::shared_ptr<ZQProfileCategoryItem>> majors;
    QList<std::shared_ptr<ZQProfileCategoryItem>> secondaries;
    std::map<QString, std::shared_ptr<KWProfile>> profiles;   // by file name, every .plist of the folder
};

// Every profile file of a type's folder and both category lists, read once.
const ShippedType &shipped(int type)
{
    // References to std::map entries stay valid when another type is added, so callers may hold
    // the returned reference while they load the second type.
    static std::map<int, ShippedType> cache;
    auto found = cache.find(type);
    if (found != cache.end())
        return found->second;
    ShippedType &entry = cache[type];
    const QString folder = KWProfileManager::profileFolderOfType(type);
    entry.majors = ZQProfileCategory::categoryWithFilePath(folder + u'/' + kMajorList)->categoryItems();
    entry.secondaries = ZQProfileCategory::categoryWithFilePath(folder + u'/' + kSecondaryList)->categoryItems();
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.plist")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        // The two category lists match *.plist as well and would otherwise be parsed as profiles.
        if (file.startsWith(QLatin1String("Category")))
            continue;
        // chopped(6) cuts off ".plist": Video_A.plist is stored as Video_A, the form in which the
        // categories name their content.
        entry.profiles[file.chopped(6)] = KWProfile::parserFromContentOfFile(folder + u'/' + file);
    }
    return entry;
}

QString typeName(int type)
{
    return type == kZQProfileTypeDVD ? QStringLiteral("DVD") : QStringLiteral("Video");
}

// ---- What the builders accept ----
//
// A family is a group of builders that write the same settings in the same way. For each setting
// it names the values the family's builders turn into options that the engines here accept; a
// setting without a list must be absent from the family's profiles.

QStringList encoderFrameRates(bool mpegVideo)
{
    // Rates the builders pass through KWFrameRateFraction: any other text would silently become
    // 23.976. mpeg1video and mpeg2video refuse 12 and 15 frames per second.
    QStringList rates{kZQKeepOrigin};
    // Read from the builders' own table, so a rate added there is accepted here without a change
    // to this test.
    for (const KWFrameRateRow &row : KWFrameRateTable) {
        const QString rate = QString::fromLatin1(row.rate);
        if (!mpegVideo || (rate != QLatin1String("12") && rate != QLatin1String("15")))
            rates << rate;
    }
    return rates;
}

const QStringList kRates = encoderFrameRates(false);
const QStringList kMpegRates = encoderFrameRates(true);
// The DV and DVD targets run at the NTSC or the PAL rate. "Keep origin" is not in the list, so a
// profile of these families must settle on one of the two.
const QStringList kStandardRates{QStringLiteral("29.97"), QStringLiteral("25")};
// For settings that must be present but leave the stream as it is. An empty list would mean
// something else: that the profile must not have the setting at all.
const QStringList kKeepOriginOnly{kZQKeepOrigin};

// Compared as exact text, so a ratio written with a colon would be refused.
const QStringList kAspects{kZQKeepOrigin, QStringLiteral("16x9"), QStringLiteral("4x3")};

// Sample rates by encoder: aac, libmp3lame, wmav2 and the encoder core's mp3lame and faac
// stand-in take 22050 and up; MP3 in FLV/SWF only 44100/22050/11025; F4V refuses 11025; mp2
// and ac3 need 32 kHz or more; Vorbis next to video stays at 44.1/48 kHz, where every offered
// bitrate sets up for mono and stereo.
const QStringList kRatesGeneral{QStringLiteral("48000"), QStringLiteral("44100"), QStringLiteral("32000"), QStringLiteral("22050")};
const QStringList kRatesMpegAudio{QStringLiteral("48000"), QStringLiteral("44100"), QStringLiteral("32000")};
const QStringList kRatesFlash{QStringLiteral("44100"), QStringLiteral("22050"), QStringLiteral("11025")};
const QStringList kRatesF4V{QStringLiteral("48000"), QStringLiteral("44100"), QStringLiteral("22050")};
const QStringList kRatesHigh{QStringLiteral("48000"), QStringLiteral("44100")};
// The one list that goes down to 16000 and 8000.
const QStringList kRates3GP{QStringLiteral("48000"), QStringLiteral("44100"), QStringLiteral("32000"),
                            QStringLiteral("22050"), QStringLiteral("16000"), QStringLiteral("8000")};
// Only the lossless and PCM families accept 96000. The lossy ones stop at 48000.
const QStringList kRatesLossless{QStringLiteral("96000"), QStringLiteral("48000"), QStringLiteral("44100"),
                                 QStringLiteral("32000"), QStringLiteral("22050")};
// One fixed rate for the DV and DVD targets and for MPEG-2 with MP2 made from a DVD. A profile
// that offers a second rate there fails.
const QStringList kRatesDVDStandard{QStringLiteral("48000")};

// Profiles carry numbers as text and are matched as text, so these lists get the plain form of
// QString::number: "128" matches, "128k" does not.
QStringList numbers(std::initializer_list<int> values)
{
    QStringList texts;
    for (const int value : values)
        texts << QString::number(value);
    return texts;
}

// Audio bitrates (kbit/s) each encoder takes at every offered rate and channel count.
const QStringList kBitratesAAC = numbers({32, 48, 64, 96, 128, 160, 192, 256, 320});
const QStringList kBitratesMP3 = numbers({32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320});
const QStringList kBitratesMP2 = numbers({32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384});
const QStringList kBitratesAC3 = numbers({32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640});
const QStringList kBitratesWMA = numbers({64, 96, 128, 160, 192, 256, 320});          // below 64 fails at some rates
const QStringList kBitratesVorbisVideo = numbers({64, 96, 128, 160, 192});            // 256 fails for mono
const QStringList kBitratesVorbisQuality = numbers({64, 96, 128, 160, 192, 256, 320}); // "-aq 3" governs
// The setting still has to exist in these families and offer this one text, because an empty list
// would demand its absence.
const QStringList kBitratesNotRead{QStringLiteral("Smart Match")};                       // lossless, DTS, copies
const QStringList kBitratesPCM = numbers({1411});                                       // written, ignored by PCM

const QStringList kChannels{QStringLiteral("2"), QStringLiteral("1")};
// Six channels are accepted where AC-3 or DTS is written, or where a DVD track may be copied into
// an AVI. For that AVI family the last test of this file adds a stricter condition.
const QStringList kChannelsSurround{QStringLiteral("6"), QStringLiteral("2"), QStringLiteral("1")};
const QStringList kStereo{QStringLiteral("2")};

const QStringList kStandardSizes{QStringLiteral("720x480"), QStringLiteral("720x576")};
// Unlike the fixed targets above, this list also takes "keep origin" and the smaller NTSC frames.
const QStringList kDVDSizes{kZQKeepOrigin, QStringLiteral("720x576"), QStringLiteral("720x480"), QStringLiteral("704x480"),
                            QStringLiteral("352x480"), QStringLiteral("352x240")};

// A rule instead of a list of texts, because the first case covers far more sizes than could be
// written down. sizeAccepted() turns each case into a yes or no.
enum class Sizes {
    AnyOrKeepOrigin,   // "keep origin" or an even WxH the scalers produce
    Standard,          // the DV and DVD targets: 720x480 selects NTSC, anything else PAL
    DVD,               // MPEG-2 for DVD players
    KeepOriginOnly,    // streams copied
};

// One set of value rules, compared with a profile setting by setting. An empty list does not mean
// that anything goes: it means the profile must not have that setting. The rows below are filled
// by position, so a field added in the middle has to be added at the same place in each row.
struct Family {
    QString name;
    QStringList videoCodecs;   // empty: an audio-only family
    QStringList audioCodecs;
    QStringList sampleRates;
    QStringList audioBitrates;
    QStringList channels;
    QStringList frameRates;
    // Has no effect on an audio-only family, where no size rule is applied and a resolution
    // setting has to be missing.
    Sizes sizes = Sizes::AnyOrKeepOrigin;
    // False is a demand as well: a profile of such a family must not carry a video quality
    // setting.
    bool videoQuality = true;   // the builders read (or show) a video bitrate
    // Compared with the top of a profile's bitrate range, which in turn bounds its phases.
    int maxVideoBitrate = 0;    // kbit/s the family's rate control takes; 0: no limit of its own
    // A permission and not a duty: a profile of such a family may still encode in one pass.
    bool twoPass = false;       // the builders read the two-pass fields
    QStringList suffixes;
};

// The list is built once and never changed. familyNamed() hands out pointers into it, and tests
// compare families by these addresses, so the returned reference must not be replaced by a copy.
const QList<Family> &families()
{
    // Read by position, "DVD MPEG-2 copy" says: video codec mpeg2video; "keep origin" for audio
    // codec, sample rate, bitrate and channels; frame rates without 12 and 15; DVD sizes; a
    // quality setting that ends at 5000 kbit/s or below; no second pass; suffix mpg, mpeg or vob.
    static const QList<Family> list = {
        // File conversions through the av encoder ("libfdk_aac"/"libfaac" run as ffmpeg's aac).
        {"H.264", {"h264"}, {"aac"}, kRatesGeneral, kBitratesAAC, kChannels, kRates, Sizes::AnyOrKeepOrigin, true, 0, false, {"mp4", "m4v", "mov"}},
        {"MPEG-4", {"mpeg4"}, {"aac"}, kRatesGeneral, kBitratesAAC, kChannels, kRates, Sizes::AnyOrKeepOrigin, true, 0, false, {"mp4", "m4v", "mov"}},
        {"MPEG-4 with MP3", {"mpeg4"}, {"mp3"}, kRatesGeneral, kBitratesMP3, kChannels, kRates, Sizes::AnyOrKeepOrigin, true, 0, false, {"mp4"}},
        {"AVI", {"xvid", "divx"}, {"mp3"}, kRatesGeneral, kBitratesMP3, kChannels, kRates, Sizes::AnyOrKeepOrigin, true, 0, false, {"avi"}},
        {"WMV", {"wmv2"}, {"wmav2"}, kRatesGeneral, kBitratesWMA, kChannels, kRates, Sizes::AnyOrKeepOrigin, true, 0, false, {"wmv"}},
        {"ASF", {"mpeg4"}, {"wmav2"}, kRatesGeneral, kBitratesWMA, kChannels, kRates, Sizes::AnyOrKeepOrigin, true, 0, false, {"asf"}},
        // No "-f": the suffix names the container.
        {"MPEG-1", {"mpeg1video"}, {"mp2"}, kRatesMpegAudio, kBitratesMP2, kChannels, kMpegRates, Sizes::AnyOrKeepOrigin, true, 0, false, {"mpg", "mpeg"}},
        {"MPEG-2", {"mpeg2video"}, {"mp2"}, kRatesMpegAudio, kBitratesMP2, kChannels, kMpegRates, Sizes::AnyOrKeepOrigin, true, 0, false, {"mpg", "mpeg"}},
        {"VOB", {"mpeg2video"}, {"mp2"}, kRatesMpegAudio, kBitratesMP2, kChannels, kMpegRates, Sizes::AnyOrKeepOrigin, true, 0, false, {"vob"}},
        {"MPEG-2 with AC-3", {"mpeg2video"}, {"ac3"}, kRatesMpegAudio, kBitratesAC3, kChannelsSurround, kMpegRates, Sizes::AnyOrKeepOrigin, true, 0, false, {"mpg", "mpeg"}},
        {"DVD target", {"mpeg2video"}, {"ac3"}, kRatesDVDStandard, {"448"}, kStereo, kStandardRates, Sizes::Standard, true, 0, false, {"mpg", "vob"}},
        {"DV", {"dvvideo"}, {"pcm"}, kRatesDVDStandard, {"1536"}, kStereo, kStandardRates, Sizes::Standard, true, 0, false, {"dv"}},
        // "h264" picks libx264, anything else libxvid.
        {"3GP", {"h264", "xvid"}, {"aac"}, kRates3GP, kBitratesAAC, kChannels, kRates, Sizes::AnyOrKeepOrigin, true, 0, false, {"3gp", "3g2"}},
        // The audio codec text goes to "-c:a" as it stands; "libxvid" picks Xvid.
        {"MKV", {"libx264", "libxvid"}, {"aac", "libmp3lame", "ac3", "libvorbis"}, kRatesHigh, kBitratesVorbisVideo, kChannels, kRates, Sizes::AnyOrKeepOrigin, true, 0, false, {"mkv"}},
        {"HD MKV", {"h264"}, {"aac"}, kRatesGeneral, kBitratesAAC, kChannels, kRates, Sizes::AnyOrKeepOrigin, true, 0, false, {"mkv"}},
        {"WebM", {"vp8"}, {"vorbis"}, kRatesHigh, kBitratesVorbisVideo, kChannels, kRates, Sizes::AnyOrKeepOrigin, true, 0, false, {"webm"}},
        // "h263" picks Sorenson video (flv), anything else libx264.
        {"FLV", {"h264", "h263"}, {"mp3"}, kRatesFlash, kBitratesMP3, kChannels, kRates, Sizes::AnyOrKeepOrigin, true, 0, false, {"flv"}},
        {"F4V", {"h264"}, {"mp3"}, kRatesF4V, kBitratesMP3, kChannels, kRates, Sizes::AnyOrKeepOrigin, true, 0, false, {"f4v"}},
        {"SWF", {"flv1"}, {"mp3"}, kRatesFlash, kBitratesMP3, kChannels, kRates, Sizes::AnyOrKeepOrigin, true, 0, false, {"swf"}},
        {"RealMedia", {"rv20"}, {"ac3"}, kRatesMpegAudio, kBitratesAC3, kChannels, kRates, Sizes::AnyOrKeepOrigin, true, 0, false, {"rm"}},
        {"ProRes", {"prores"}, {"aac"}, kRatesGeneral, kBitratesAAC, kChannels, kRates, Sizes::AnyOrKeepOrigin, true, 0, false, {"mov"}},
        // Audio only.
        {"AAC audio", {}, {"aac"}, kRatesGeneral, kBitratesAAC, kChannels, {}, Sizes::AnyOrKeepOrigin, false, 0, false, {"aac", "m4a", "m4r"}},
        {"MP3 audio", {}, {"mp3"}, kRatesGeneral, kBitratesMP3, kChannels, {}, Sizes::AnyOrKeepOrigin, false, 0, false, {"mp3"}},
        {"Vorbis audio", {}, {"vorbis"}, kRatesGeneral, kBitratesVorbisQuality, kChannels, {}, Sizes::AnyOrKeepOrigin, false, 0, false, {"ogg"}},
        {"WMA audio", {}, {"wmav2"}, kRatesGeneral, kBitratesWMA, kChannels, {}, Sizes::AnyOrKeepOrigin, false, 0, false, {"wma"}},
        {"AC-3 audio", {}, {"ac3"}, kRatesMpegAudio, kBitratesAC3, kChannelsSurround, {}, Sizes::AnyOrKeepOrigin, false, 0, false, {"ac3", "ra"}},
        {"DTS audio", {}, {"dts"}, kRatesHigh, kBitratesNotRead, kChannelsSurround, {}, Sizes::AnyOrKeepOrigin, false, 0, false, {"dts"}},
        {"FLAC audio", {}, {"flac"}, kRatesLossless, kBitratesNotRead, kChannels, {}, Sizes::AnyOrKeepOrigin, false, 0, false, {"flac"}},
        {"ALAC audio", {}, {"alac"}, kRatesLossless, kBitratesNotRead, kChannels, {}, Sizes::AnyOrKeepOrigin, false, 0, false, {"m4a"}},
        {"PCM audio", {}, {"pcm"}, kRatesLossless, kBitratesNotRead, kChannels, {}, Sizes::AnyOrKeepOrigin, false, 0, false, {"wav", "aiff", "aif", "au"}},
        {"CAF audio", {}, {"pcm"}, kRatesLossless, kBitratesPCM, kChannels, {}, Sizes::AnyOrKeepOrigin, false, 0, false, {"caf"}},

        // DVD conversions through the encoder core: "-srate" and "-channels" get the texts as
        // they stand, so neither may be "keep origin" where the audio is encoded.
        {"DVD H.264", {"h264"}, {"aac"}, kRatesGeneral, kBitratesAAC, kChannels, kRates, Sizes::AnyOrKeepOrigin, true, 0, false, {"mp4", "m4v", "mov", "3gp", "ts", "m2ts", "mts"}},
        // "vcodec=%s": the codec text is the encoder's codec name.
        {"DVD MPEG-4", {"mpeg4"}, {"aac"}, kRatesGeneral, kBitratesAAC, kChannels, kRates, Sizes::AnyOrKeepOrigin, true, 0, true, {"mp4", "m4v", "mov", "3gp", "ts", "m2ts", "mts"}},
        // The codec picker takes DIVX or XVID in any letter case; "keep origin" audio is copied
        // when the channel setting allows the track's channels.
        {"DVD AVI", {"xvid", "divx"}, {"mp3", "keep origin"}, kRatesMpegAudio, kBitratesMP3, kChannelsSurround, kRates, Sizes::AnyOrKeepOrigin, true, 0, false, {"avi"}},
        {"DVD WMV", {"wmv2"}, {"mp3"}, kRatesMpegAudio, kBitratesMP3, kChannels, kRates, Sizes::AnyOrKeepOrigin, true, 0, false, {"wmv"}},
        {"DVD FLV", {"flv1"}, {"mp3"}, kRatesFlash, kBitratesMP3, kChannels, kRates, Sizes::AnyOrKeepOrigin, true, 0, false, {"flv"}},
        // vrc_maxrate=5800: a bitrate above it is refused, one close to it starves the buffer.
        {"DVD MPEG-2 copy", {"mpeg2video"}, kKeepOriginOnly, kKeepOriginOnly, kKeepOriginOnly, kKeepOriginOnly, kMpegRates, Sizes::DVD, true, 5000, false, {"mpg", "mpeg", "vob"}},
        {"DVD MPEG-2 with MP2", {"mpeg2video"}, {"mp2"}, kRatesDVDStandard, kBitratesMP2, kChannels, kMpegRates, Sizes::AnyOrKeepOrigin, true, 9800, false, {"mpg", "mpeg", "ts", "m2ts", "mts"}},
        {"DVD MP3", {}, {"mp3"}, kRatesMpegAudio, kBitratesMP3, kStereo, {}, Sizes::AnyOrKeepOrigin, false, 0, false, {"mp3"}},
        {"DVD AAC", {}, {"aac"}, kRatesMpegAudio, kBitratesAAC, kStereo, {}, Sizes::AnyOrKeepOrigin, false, 0, false, {"aac", "m4a"}},
        {"DVD AC-3 copy", {}, kKeepOriginOnly, kKeepOriginOnly, kBitratesNotRead, kKeepOriginOnly, {}, Sizes::AnyOrKeepOrigin, false, 0, false, {"ac3"}},
        {"DVD backup", kKeepOriginOnly, kKeepOriginOnly, kKeepOriginOnly, kKeepOriginOnly, kKeepOriginOnly, kKeepOriginOnly, Sizes::KeepOriginOnly, false, 0, false, {"iso", "vob", "mpg"}},
        {"DVD MKV backup", {"mpeg4"}, kKeepOriginOnly, kKeepOriginOnly, kKeepOriginOnly, kKeepOriginOnly, kKeepOriginOnly, Sizes::KeepOriginOnly, true, 0, false, {"mkv"}},
    };
    return list;
}

// Null for a name that no family bears. That includes the null string QMap::value() returns for a
// builder missing from the maps below, so a gap there shows up as a profile without value rules.
const Family *familyNamed(const QString &name)
{
    for (const Family &family : families()) {
        if (family.name == name)
            return &family;
    }
    return nullptr;
}

// The family of a video table row, by builder name.
const QMap<QString, QString> &videoBuilderFamilies()
{
    // Keyed by the name a profile carries. Builders share a family when their settings follow the
    // same rules, as the five ProRes builders do. A new builder needs an entry here before a
    // profile may use it.
    static const QMap<QString, QString> map = {
        {"Video_To_H264_With_AVEncoder", "H.264"}, {"Video_To_HD_H264_With_AVEncoder", "H.264"},
        {"Video_To_MPEG4_With_AVEncoder", "MPEG-4"}, {"Video_To_MP4_MP3Audio_With_AVEncoder", "MPEG-4 with MP3"},
        {"Video_To_AVI_With_AVEncoder", "AVI"}, {"Video_To_WMV2_With_AVEncoder", "WMV"}, {"Video_To_ASF_With_AVEncoder", "ASF"},
        {"Video_To_MPEG1_With_AVEncoder", "MPEG-1"}, {"Video_To_MPEG2_With_AVEncoder", "MPEG-2"},
        {"Video_To_VOB_With_AVEncoder", "VOB"}, {"Video_To_MPEG2AC3_With_AVEncoder", "MPEG-2 with AC-3"},
        {"Video_To_NTSCDVD_With_AVEncoder", "DVD target"}, {"Video_To_PALDVD_With_AVEncoder", "DVD target"},
        {"Video_To_DV_With_AVEncoder", "DV"}, {"Video_To_3GP_With_AVEncoder", "3GP"}, {"Video_To_3G2_With_AVEncoder", "3GP"},
        {"Video_To_MKV_With_AVEncoder", "MKV"}, {"Video_To_HD_MKV_With_AVEncoder", "HD MKV"},
        {"Video_To_WEBM_With_AVEncoder", "WebM"}, {"Video_To_FLV_With_AVEncoder", "FLV"}, {"Video_To_F4V_With_AVEncoder", "F4V"},
        {"Video_To_SWF_With_AVEncoder", "SWF"}, {"Video_To_RM_With_AVEncoder", "RealMedia"},
        {"Video_To_ProRes4444_With_AVEncoder", "ProRes"}, {"Video_To_ProRes422HQ_With_AVEncoder", "ProRes"},
        {"Video_To_ProRes422_With_AVEncoder", "ProRes"}, {"Video_To_ProRes422LT_With_AVEncoder", "ProRes"},
        {"Video_To_ProRes422Poxy_With_AVEncoder", "ProRes"},
        {"Video_To_AAC_With_AVEncoder", "AAC audio"}, {"Video_To_M4R_With_AVEncoder", "AAC audio"},
        {"Video_To_MP3_With_AVEncoder", "MP3 audio"}, {"Video_To_OGG_With_AVEncoder", "Vorbis audio"},
        {"Video_To_WMA_With_AVEncoder", "WMA audio"}, {"Video_To_AC3_With_AVEncoder", "AC-3 audio"},
        {"Video_To_RA_With_AVEncoder", "AC-3 audio"}, {"Video_To_DTS_With_AVEncoder", "DTS audio"},
        {"Video_To_FLAC_With_AVEncoder", "FLAC audio"}, {"Video_To_ALAC_With_AVEncoder", "ALAC audio"},
        {"Video_To_WAV_With_AVEncoder", "PCM audio"}, {"Video_To_AIFF_With_AVEncoder", "PCM audio"},
        {"Video_To_AU_With_AVEncoder", "PCM audio"}, {"Video_To_CAF_With_AVEncoder", "CAF audio"},
    };
    return map;
}

// The start of a builder text that chooses by codec. It serves both to recognise such a row and as
// the key that stands for it in the map below.
const QString kAVIPicker = QStringLiteral("DIVX->");

// The family of a DVD table row, by the builder that finally writes its vector.
const QMap<QString, QString> &dvdBuilderFamilies()
{
    // Keyed by the builder a table row leads to, not by the row name found in the profile. The two
    // can differ: DVD_To_DVDFullBackup_MPEG_With_MEncoder is a name that profiles carry, and it is
    // no key here.
    static const QMap<QString, QString> map = {
        {"DVD_To_H264_IPodOrMOV_With_MEncoder", "DVD H.264"}, {"DVD_To_H264_PSP_With_MEncoder", "DVD H.264"},
        {"DVD_To_TS_H264_Default_With_MEncoder", "DVD H.264"}, {"DVD_To_AVC_Default_With_MEncoder", "DVD H.264"},
        {"DVD_To_MPEG4_IPodOrMOV_With_MEncoder", "DVD MPEG-4"}, {"DVD_To_MPEG4_PSP_With_MEncoder", "DVD MPEG-4"},
        {"DVD_To_TS_MPEG4_Default_With_MEncoder", "DVD MPEG-4"},
        {kAVIPicker, "DVD AVI"}, {"DVD_To_AVI_DIVX_Default_With_MEncoder", "DVD AVI"},
        {"DVD_To_WMV_MP3_Default_With_MEncoder", "DVD WMV"}, {"DVD_To_FLV_With_MEncoder", "DVD FLV"},
        {"DVD_To_MPEG2_AC3_Copy_Default_With_MEncoder", "DVD MPEG-2 copy"},
        {"DVD_To_MPEG2_MP2_Reencode_Default_With_MEncoder", "DVD MPEG-2 with MP2"},
        {"DVD_To_TS_MPEG2_Default_With_MEncoder", "DVD MPEG-2 with MP2"},
        {"DVD_To_MP3_Default_With_MEncoder", "DVD MP3"}, {"DVD_To_AAC_Default_With_MEncoder", "DVD AAC"},
        {"DVD_To_AC3_Default_With_MEncoder", "DVD AC-3 copy"},
        {"DVD_To_DVD_FullBackup_MPEG2_With_MEncoder", "DVD backup"}, {"DVD_To_DVD_MainBackup_MPEG2_With_MEncoder", "DVD backup"},
        {"DVD_To_DVD_MainBackup_ISO", "DVD backup"}, {"DVD_To_DVD_MainBackup_MKV", "DVD MKV backup"},
    };
    return map;
}

// The result points into the table itself and need not be released. It is null for a name the DVD
// table does not have, so callers check it before they read the row.
const KWDVDArgvAssemblerRow *dvdRow(const QString &name)
{
    for (const KWDVDArgvAssemblerRow &row : KWDVDArgvAssemblerTable) {
        if (name == QLatin1String(row.name))
            return &row;
    }
    return nullptr;
}

// A codec picker's text is cut down to its prefix, since both AVI builders follow the same value
// rules. Any other builder text is its own key.
QString dvdRowFamilyKey(const KWDVDArgvAssemblerRow &row)
{
    const QString builder = QString::fromLatin1(row.builder);
    return builder.startsWith(kAVIPicker) ? kAVIPicker : builder;
}

// A video profile reaches its family in one step, from builder name to family. A DVD profile needs
// the detour from name to table row, from row to key and from key to family. A gap at any step
// gives null, which the tests report as a failure.
const Family *familyOf(int type, const KWProfile &profile)
{
    if (type == kZQProfileTypeVideo)
        return familyNamed(videoBuilderFamilies().value(profile.argvAssembler()));
    const KWDVDArgvAssemblerRow *row = dvdRow(profile.argvAssembler());
    return row ? familyNamed(dvdBuilderFamilies().value(dvdRowFamilyKey(*row))) : nullptr;
}

// The builder that writes a DVD profile's vector with its current codec: a codec picker row
// names both AVI builders ("DIVX->A | XVID->B | else none").
QString finalDVDBuilder(const KWDVDArgvAssemblerRow &row, const KWProfile &profile)
{
    const QString builder = QString::fromLatin1(row.builder);
    if (!builder.startsWith(kAVIPicker))
        return builder;
    // The row spells its codecs in capitals and the profiles in small letters, so "xvid" is raised
    // before the comparison. A profile without a video codec gives a null string, which matches no
    // choice.
    const QString codec = profile.videoCodec() ? profile.videoCodec()->currentValue().toUpper() : QString();
    // For "DIVX->A | XVID->B | else none" and the codec XVID, the first match captures DIVX and A
    // and is passed over, the second captures XVID and B, and B is returned. The last part has no
    // arrow and is not matched.
    static const QRegularExpression choice(QStringLiteral("(\\w+)->(\\w+)"));
    for (auto it = choice.globalMatch(builder); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(1) == codec)
            return match.captured(2);
    }
    // No choice fits the codec, which is the "else none" end of the row.
    return QString();
}

// Collects the right-hand side of each choice, A and B in the example above, whatever a profile's
// codec is. A text without an arrow gives an empty list, so the caller handles plain rows
// separately.
QStringList pickerTargets(const KWDVDArgvAssemblerRow &row)
{
    QStringList targets;
    static const QRegularExpression choice(QStringLiteral("\\w+->(\\w+)"));
    for (auto it = choice.globalMatch(QString::fromLatin1(row.builder)); it.hasNext();)
        targets << it.next().captured(1);
    return targets;
}

// ---- Structure ----

TEST(KWProfileCatalogueTest, CategoriesHoldEveryProfileOnceUnderItsGlobalID)
{
    // The walk goes from the major categories through the secondary ones to the profiles and notes
    // what it meets. The two checks at its end compare these notes with everything loaded, to find
    // what the walk never reached.
    for (const int type : kTypes) {
        SCOPED_TRACE(typeName(type).toStdString());
        const ShippedType &catalogue = shipped(type);
        // An empty catalogue would let the loops below pass without checking anything.
        ASSERT_FALSE(catalogue.majors.isEmpty());
        ASSERT_FALSE(catalogue.profiles.empty());

        // The chooser treats the first "Frequently Used" item as the recent-profile row and
        // shows its recent list, whatever the item holds.
        const auto firstFrequent = std::find_if(catalogue.majors.cbegin(), catalogue.majors.cend(), [](const auto &item) {
            return item->membership() == kZQMembershipFrequently;
        });
        // Has to end the test on failure, because the next line dereferences the iterator.
        ASSERT_NE(firstFrequent, catalogue.majors.cend());
        EXPECT_TRUE((*firstFrequent)->content().isEmpty());

        QMap<QString, std::shared_ptr<ZQProfileCategoryItem>> secondaries;
        for (const auto &item : catalogue.secondaries)
            secondaries.insert(item->ID(), item);
        QMap<QString, int> listings;       // profile file -> categories naming it
        // Shows two faults: an ID already in the set is opened twice, and a set smaller than the
        // list at the end means that a category was never opened.
        QSet<QString> openedSecondaries;
        // Shared by all categories of one type but started afresh for the next, so a DVD profile
        // and a video profile may have the same number.
        QSet<int> ids;
        // Checks a category that holds profiles against the class numbers its profiles report. For
        // 3.1 these are major 3 and secondary 1; a major category that holds its profiles directly
        // expects secondary 0.
        auto checkProfiles = [&](const ZQProfileCategoryItem &category, int major, int secondary) {
            EXPECT_EQ(category.memberType(), kZQContentMemberProfiles) << category.ID().toStdString();
            // With three entries the index may be 0 to 2. The max() keeps index 0 valid for an
            // empty category, where the bare size would refuse every index from 0 up.
            EXPECT_LT(category.defualtIndex(), std::max<qsizetype>(1, category.content().size())) << category.ID().toStdString();
            for (const QString &file : category.content()) {
                ++listings[file];
                const auto found = catalogue.profiles.find(file);
                if (found == catalogue.profiles.end()) {
                    // ADD_FAILURE with continue reports the missing file and still checks the
                    // rest. An ASSERT would leave the lambda and skip the remaining names of this
                    // category.
                    ADD_FAILURE() << "category " << category.ID().toStdString() << " names missing " << file.toStdString();
                    continue;
                }
                const KWProfile &profile = *found->second;
                EXPECT_EQ(profile.majorClassID(), major) << file.toStdString();
                EXPECT_EQ(profile.secondaryClassID(), secondary) << file.toStdString();
                EXPECT_GE(profile.profileClassID(), 1) << file.toStdString();
                EXPECT_FALSE(ids.contains(profile.GlobalID())) << "global ID used twice: " << profile.GlobalID();
                ids.insert(profile.GlobalID());
            }
        };
        for (const auto &major : catalogue.majors) {
            const std::string id = major->ID().toStdString();
            EXPECT_TRUE(QList<int>({kZQMembershipFrequently, kZQMembershipDevices, kZQMembershipWeb, kZQMembershipGeneral})
                            .contains(major->membership()))
                << id << ": the chooser lists no other group";
            bool isNumber = false;
            // A major ID is a whole number. A secondary ID such as 3.1 that strayed into this list
            // does not convert and ends the test here.
            const int majorNumber = major->ID().toInt(&isNumber);
            ASSERT_TRUE(isNumber) << id;
            // Compares the pointers, so only the recent-profiles item itself may be empty. A
            // second category in the "Frequently Used" group must have content like the others.
            if (major == *firstFrequent)
                continue;
            ASSERT_FALSE(major->content().isEmpty()) << id;
            // A major category either holds profiles itself or holds the IDs of secondary
            // categories, which are followed below.
            if (major->memberType() == kZQContentMemberProfiles) {
                checkProfiles(*major, majorNumber, 0);
                continue;
            }
            for (const QString &secondaryID : major->content()) {
                // Must come before the lookup by operator[] further down, which would insert a
                // null pointer for an unknown ID and then have it dereferenced.
                ASSERT_TRUE(secondaries.contains(secondaryID)) << id << " opens missing " << secondaryID.toStdString();
                // "3.1" splits into 3, which must be the category that opens it, and 1, which is
                // the secondary number expected from its profiles.
                const QStringList parts = secondaryID.split(u'.');
                ASSERT_EQ(parts.size(), 2) << secondaryID.toStdString();
                EXPECT_EQ(parts[0].toInt(), majorNumber) << secondaryID.toStdString();
                EXPECT_FALSE(openedSecondaries.contains(secondaryID)) << secondaryID.toStdString();
                openedSecondaries.insert(secondaryID);
                const auto &secondary = secondaries[secondaryID];
                ASSERT_FALSE(secondary->content().isEmpty()) << secondaryID.toStdString();
                checkProfiles(*secondary, majorNumber, parts[1].toInt());
            }
        }
        // Each opened ID was found among the secondaries and stands in the set once, so equal
        // sizes mean that none was left out.
        EXPECT_EQ(openedSecondaries.size(), secondaries.size()) << "a secondary category no major category opens";
        // value() returns 0 for a file that no category names, so a forgotten profile fails here
        // just as one listed twice does.
        for (const auto &[file, profile] : catalogue.profiles)
            EXPECT_EQ(listings.value(file), 1) << file.toStdString() << " must sit in exactly one category";
    }
}

// The numbers are written out here and not derived from the categories. Renumbering a backup
// profile in the data therefore fails this test, as a reminder that the conversion manager has to
// follow.
TEST(KWProfileCatalogueTest, BackupAndAudioOnlyGroupsHoldWhatTheEngineAndChooserExpect)
{
    // The conversion manager picks the encoder module of a DVD title by these global IDs.
    const std::map<int, QString> backups = {
        {1000002, "DVD_Backup_To_ISO"},
        {1000003, "DVD_To_DVDFullBackup_MPEG_With_MEncoder"},
        {1000005, "DVD_Backup_To_MKV"},
    };
    std::map<int, QString> found;
    for (const int type : kTypes) {
        for (const auto &[file, profile] : shipped(type).profiles) {
            // The type is part of the condition because the two types number their profiles
            // independently: 1000002 means the ISO backup only among the DVD profiles.
            if (type == kZQProfileTypeDVD && backups.count(profile->GlobalID()))
                found[profile->GlobalID()] = profile->argvAssembler();
            if (type == kZQProfileTypeVideo) {
                EXPECT_NE(profile->majorClassID(), kBackupMajor) << file.toStdString() << ": only DVD profiles are backups";
            }
            // The chooser shows major 13 as audio-only rows without a quality slider.
            const bool audioOnly = !profile->videoCodec();
            // Comparing two truth values checks both directions: an audio-only profile outside
            // major 13 fails, and so does a profile with a video codec inside it.
            EXPECT_EQ(audioOnly, profile->majorClassID() == kAudioOnlyMajor) << file.toStdString();
        }
    }
    // Compared as whole maps, so a backup profile that is missing fails as well as one that names
    // another builder.
    EXPECT_EQ(found, backups);
}

// Ties the digests compiled into the program to the list files in the built folder. Changing a
// list without its digest, or the digest without the list, fails here.
TEST(KWProfileCatalogueTest, ShippedVideoCategoryListsMatchTheirBuiltInDigests)
{
    const QMap<QString, QString> expected = KWExpectedCatalogueDigests();
    // Expects an entry for each of the two lists. Without this line an empty map would pass, since
    // the loop would have nothing to do.
    ASSERT_EQ(expected.size(), 2);
    // The digest keys begin with the type folder, as in Video/Category_Major_Profile.plist, so
    // they are resolved from the folder above it.
    const QString profiles = QFileInfo(KWProfileManager::profileFolderOfType(kZQProfileTypeVideo)).path();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QFile file(profiles + u'/' + it.key());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << it.key().toStdString();
        // toHex() gives small letters and the comparison is by bytes, so the built-in digests must
        // be in small letters too.
        EXPECT_EQ(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex(), it.value().toLatin1());
    }
}

// ---- Builders ----

TEST(KWProfileCatalogueTest, EveryProfileNamesABuilderOfItsOwnTable)
{
    for (const int type : kTypes) {
        for (const auto &[file, profile] : shipped(type).profiles) {
            // Kept in a variable because the lookups and messages below use constData(), which is
            // valid only as long as the array lives.
            const QByteArray name = profile->argvAssembler().toUtf8();
            EXPECT_NE(KWFindArgvAssembler(name.constData()), nullptr) << file.toStdString() << ": " << name.constData();
            // DVD items run DVD builders and file items file builders; a name of the other
            // table would hand the builder an item it cannot read.
            if (type == kZQProfileTypeDVD)
                EXPECT_NE(KWFindDVDArgvAssembler(name.constData()), nullptr) << file.toStdString();
            else
                EXPECT_NE(KWFindAVEncoderArgvAssembler(name.constData()), nullptr) << file.toStdString();
            // Finding the builder is not enough: without a family the value test further down
            // could not judge the profile.
            EXPECT_NE(familyOf(type, *profile), nullptr) << file.toStdString() << ": no value rules for " << name.constData();
        }
    }
}

// The test above asks that each profile has a builder; this one asks the reverse, that each table
// row and each builder behind a codec picker is used by some profile. The names are gathered first
// and the tables walked afterwards.
TEST(KWProfileCatalogueTest, EveryTableRowAndEveryBuilderIsReachedByAProfile)
{
    QSet<QString> dvdNames, videoNames, finalBuilders;
    for (const auto &[file, profile] : shipped(kZQProfileTypeDVD).profiles) {
        dvdNames.insert(profile->argvAssembler());
        // A name outside the DVD table is passed over here, since the test above already reports
        // it.
        if (const KWDVDArgvAssemblerRow *row = dvdRow(profile->argvAssembler()))
            finalBuilders.insert(finalDVDBuilder(*row, *profile));
    }
    for (const auto &[file, profile] : shipped(kZQProfileTypeVideo).profiles)
        videoNames.insert(profile->argvAssembler());

    for (const KWDVDArgvAssemblerRow &row : KWDVDArgvAssemblerTable) {
        EXPECT_TRUE(dvdNames.contains(QLatin1String(row.name))) << "DVD row " << row.row << " " << row.name;
        // A picker row needs more than one profile to be covered: one whose current codec is divx
        // and another with xvid, because finalDVDBuilder() follows only the current codec.
        const QStringList builders = QString::fromLatin1(row.builder).startsWith(kAVIPicker)
            ? pickerTargets(row) : QStringList{QString::fromLatin1(row.builder)};
        for (const QString &builder : builders)
            EXPECT_TRUE(finalBuilders.contains(builder)) << "no profile reaches " << builder.toStdString();
    }
    for (const KWVideoArgvAssemblerRow &row : KWVideoArgvAssemblerTable)
        EXPECT_TRUE(videoNames.contains(QLatin1String(row.name))) << "video row " << row.row << " " << row.name;
}

// ---- Values ----

bool isEvenSize(const QString &value)
{
    // Anchored at both ends, so the whole text must be digits, an x and digits. "640x480" passes,
    // "640 x 480" and "640x480p" do not.
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)x(\\d+)$"));
    // The limits are inclusive: 1920x1200 and 16x16 pass, 1922x1080 and 14x16 do not.
    constexpr int kMaxWidth = 1920, kMaxHeight = 1200, kMinSide = 16;
    const QRegularExpressionMatch match = pattern.match(value);
    if (!match.hasMatch())
        return false;
    // A run of digits too long for an int converts to 0 and is then refused by the lower limit.
    const int width = match.captured(1).toInt(), height = match.captured(2).toInt();
    // Both sides must be even because 4:2:0 video stores its colour at half the width and half the
    // height: 854x480 passes, 853x480 does not.
    return width % 2 == 0 && height % 2 == 0 && width >= kMinSide && height >= kMinSide && width <= kMaxWidth && height <= kMaxHeight;
}

bool sizeAccepted(Sizes rule, const QString &value)
{
    switch (rule) {
    case Sizes::AnyOrKeepOrigin:
        return value == kZQKeepOrigin || isEvenSize(value);
    // "Keep origin" is refused for these targets. As anything but 720x480 selects PAL, it would
    // turn an NTSC source into PAL without a word.
    case Sizes::Standard:
        return kStandardSizes.contains(value);
    case Sizes::DVD:
        return kDVDSizes.contains(value);
    case Sizes::KeepOriginOnly:
        return value == kZQKeepOrigin;
    }
    // The cases above all return, so this line only serves a value outside the enum. The switch
    // has no default, which lets the compiler point out a rule added to the enum but not handled
    // here.
    return false;
}

// Every offered value (and the current one, which must be offered) passes the rule; a setting
// the family has no list for must be absent.
template <class Setting>
void expectValues(const char *settingName, const std::shared_ptr<Setting> &setting, const QStringList &accepted,
                  const std::function<bool(const QString &)> &rule = {})
{
    SCOPED_TRACE(settingName);
    // Either a list or a rule means that the setting is expected. Sizes come with a rule and an
    // empty list; an audio-only family gives neither, so a resolution in an MP3 profile is
    // reported as not read.
    const bool wanted = !accepted.isEmpty() || rule;
    ASSERT_EQ(setting != nullptr, wanted) << (wanted ? "missing" : "not read by this family's builders");
    // Reached with null only when the setting is rightly absent. The ASSERT before it leaves just
    // this function, so the caller goes on to the next setting in either case.
    if (!setting)
        return;
    EXPECT_FALSE(setting->values().isEmpty());
    // The loop below judges the offered values alone. Requiring the current value to be one of
    // them brings it under the same rule.
    EXPECT_TRUE(setting->values().contains(setting->currentValue())) << setting->currentValue().toStdString();
    // Where a rule is given it decides alone, and the accepted list is not looked at.
    for (const QString &value : setting->values())
        EXPECT_TRUE(rule ? rule(value) : accepted.contains(value)) << '"' << value.toStdString() << '"';
}

// A video bitrate is a range with phases and not a list of choices, so it has its own check: the
// range first, then the phases in order, then whether the stored bitrate belongs to the stored
// phase.
void expectVideoQuality(const Family &family, const KWProfile &profile)
{
    SCOPED_TRACE("VideoQuality");
    const std::shared_ptr<ZQVideoQuality> quality = profile.videoQuality();
    ASSERT_EQ(quality != nullptr, family.videoQuality);
    if (!quality)
        return;
    const QStringList phases = quality->videoBitratePhases();
    // Has to stop here on failure, because the lookup by quality phase at the end relies on this
    // number of entries.
    ASSERT_EQ(phases.size(), kZQQualityPhaseCount);
    EXPECT_GT(quality->minVideoBitrate(), 0);
    // Zero stands for no limit and is skipped. For a limit of 5000, a range that ends at 5000
    // passes and one that ends at 5200 fails, even when its phases are all lower.
    if (family.maxVideoBitrate > 0) {
        EXPECT_LE(quality->maxVideoBitrate(), family.maxVideoBitrate);
    }
    // Starting from the minimum puts the first phase under the same comparison as the rest. For
    // 100-900 with 200, 300 and 400 the steps are 200 against 100, 300 against 200 and 400 against
    // 300. Equal neighbours are allowed.
    int previous = quality->minVideoBitrate();
    for (const QString &phase : phases) {
        bool isNumber = false;
        const int bitrate = phase.toInt(&isNumber);
        EXPECT_TRUE(isNumber) << phase.toStdString();
        EXPECT_GE(bitrate, previous) << "phases rise from the minimum";
        EXPECT_LE(bitrate, quality->maxVideoBitrate());
        previous = bitrate;
    }
    ASSERT_GE(profile.qualityPhase(), 0);
    // Guards the lookup below. Phases count from 0, so with 200, 300 and 400 and phase 1 the
    // stored bitrate has to be "300".
    ASSERT_LT(profile.qualityPhase(), kZQQualityPhaseCount);
    // Reading a profile does not apply its phase: the file's current bitrate must be that phase's.
    EXPECT_EQ(quality->currentValue(), phases.at(profile.qualityPhase()));
    // The bitrate models are optional, but a profile that lists them must list both, with VBR
    // first.
    if (!quality->supportBitrateModel().isEmpty()) {
        EXPECT_EQ(quality->supportBitrateModel(), QStringList({kZQBitrateModelVBR, kZQBitrateModelCBR}));
    }
}

// Finds each profile's family and holds the settings against its rules one by one. The nested
// traces name type, file, family and setting, which is needed to find one wrong value among so
// many.
TEST(KWProfileCatalogueTest, EveryOfferedValueIsOneTheEnginesAccept)
{
    for (const int type : kTypes) {
        for (const auto &[file, profile] : shipped(type).profiles) {
            SCOPED_TRACE(typeName(type).toStdString() + " " + file.toStdString());
            const Family *family = familyOf(type, *profile);
            // A null family cannot be used below, yet one such profile should not hide the faults
            // of the others.
            if (!family) {
                ADD_FAILURE() << "no value rules for " << profile->argvAssembler().toStdString();
                continue;
            }
            SCOPED_TRACE(family->name.toStdString());
            const bool hasVideo = !family->videoCodecs.isEmpty();
            const Sizes sizes = family->sizes;
            const std::function<bool(const QString &)> sizeRule = [sizes](const QString &v) { return sizeAccepted(sizes, v); };

            expectValues("VideoCodec", profile->videoCodec(), family->videoCodecs);
            // For an audio-only family nullptr becomes an empty function. With the empty list
            // beside it, this demands that there is no resolution setting.
            expectValues("VideoResolution", profile->videoResolution(), {}, hasVideo ? sizeRule : nullptr);
            // Where the size must stay as it is, the aspect must too. Audio-only families get an
            // empty list and so must not have the setting.
            expectValues("VideoAspect", profile->videoAspect(), hasVideo ? (sizes == Sizes::KeepOriginOnly ? kKeepOriginOnly : kAspects) : QStringList());
            expectValues("VideoFrameRate", profile->videoFrameRate(), family->frameRates);
            expectValues("AudioCodec", profile->audioCodec(), family->audioCodecs);
            expectValues("AudioSampleRate", profile->audioSampleRate(), family->sampleRates);
            expectValues("AudioQuality", profile->audioQuality(), family->audioBitrates);
            expectValues("AudioChannel", profile->audioChannel(), family->channels);
            // Does not depend on the family: every profile, an audio-only one included, must have
            // this setting and offer nothing but these two values.
            expectValues("SubtitleBurnOption", profile->subtitleOptions(), {kZQSubtitleBurnYes, kZQSubtitleBurnNo});
            expectVideoQuality(*family, *profile);

            EXPECT_TRUE(family->suffixes.contains(profile->fileNameSuffix())) << profile->fileNameSuffix().toStdString();
            // Reads as "two passes only if the family allows them"; a profile with one pass
            // satisfies it in any family.
            EXPECT_TRUE(!profile->isTwoPassEncode() || family->twoPass) << "two passes that give the same vector twice";
            EXPECT_FALSE(profile->title().isEmpty());
            EXPECT_FALSE(profile->deviceDescription().isEmpty());
            EXPECT_FALSE(profile->iconID().isEmpty());
        }
    }
}

// Goes by the road text of the table row and not by the family, which makes it a second,
// independent check of the twoPass flags above.
TEST(KWProfileCatalogueTest, OnlyTheMPEG4RoadsOfferTwoPasses)
{
    // Only the MPEG-4 builders (and their transport-stream twin) read the two-pass fields; any
    // other profile offering two passes would run the same vector twice.
    const QStringList twoPassRoads{QStringLiteral("MPEG-4, muxer chosen by the suffix"), QStringLiteral("MPEG-4, muxer \"psp\""),
                                   QStringLiteral("Transport streams/MPEG-4")};
    int offering = 0;
    for (const auto &[file, profile] : shipped(kZQProfileTypeDVD).profiles) {
        const KWDVDArgvAssemblerRow *row = dvdRow(profile->argvAssembler());
        // Ends the test before a missing row is dereferenced in the next line.
        ASSERT_TRUE(row) << file.toStdString();
        const bool mpeg4Road = twoPassRoads.contains(QString::fromLatin1(row->road));
        EXPECT_TRUE(!profile->isTwoPassEncode() || mpeg4Road) << file.toStdString() << " (" << row->road << ")";
        // The flag adds 0 or 1, so the sum is the number of DVD profiles set to two passes.
        offering += profile->isTwoPassEncode();
    }
    // Without at least one such profile the condition in the loop would hold trivially and the
    // test would show nothing.
    EXPECT_GT(offering, 0);
    for (const auto &[file, profile] : shipped(kZQProfileTypeVideo).profiles)
        EXPECT_FALSE(profile->isTwoPassEncode()) << file.toStdString();
}

// The AVI family has to allow "6" as a whole, because a plain list of values cannot say that the
// channel count depends on the audio codec. This test adds that condition.
TEST(KWProfileCatalogueTest, DVDAVIProfilesOfferSixChannelsOnlyWhenTheTrackIsAlwaysCopied)
{
    // "-channels 6" is fine for a copied track but mp3lame cannot encode six channels: a profile
    // that may re-encode to MP3 must stay at two.
    for (const auto &[file, profile] : shipped(kZQProfileTypeDVD).profiles) {
        // Both pointers lead into the one list of families(), so comparing addresses is enough to
        // tell the family.
        if (familyOf(kZQProfileTypeDVD, *profile) != familyNamed("DVD AVI") || !profile->audioChannel())
            continue;
        // True only if "keep origin" is the single choice. A profile that offers mp3 beside it can
        // be switched to encoding, so with "6" among its channels it fails, while one that only
        // copies may offer "6".
        const bool copiesOnly = profile->audioCodec()->values() == QStringList{kZQKeepOrigin};
        if (profile->audioChannel()->values().contains(QStringLiteral("6"))) {
            EXPECT_TRUE(copiesOnly) << file.toStdString();
        }
    }
}

} // namespace
