#include "convertAndProfile/ZQProfileParser.h"

#include "ProfileTestSupport.h"

#include "model/KWTrack.h"
#include "platform/KWPropertyList.h"
#include "platform/KWUserDefaults.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velmora::test;

namespace {

QVariantMap fullProfile()
{
    return {
        {"ID", 2003017},
        {"Titles", QVariantMap{{"en", "Phone"}, {"de", "Telefon"}}},
        {"Descriptions", "For phones"},
        {"IconID", "phone"},
        {"CustomFormat", "YES"},
        {"ToiTunes", true},
        {"KeepChapters", "1"},
        {"Recommend", 1},
        {"FileFormat", "mp4"},
        {"FileNameSuffix", "m4v"},
        {"TwoPassEncode", "true"},
        {"UseVBR", "NO"},
        {"ArgvAssembler", "Video_To_MP4_H264"},
        {"Version", "1.0"},
        {"QualityPhase", 1},
        {"VideoQuality",
         QVariantMap{{"Customizable", "YES"},
                     {"DefaultValue", "1500"},
                     {"MinVideoBitrate", 300},
                     {"MaxVideoBitrate", "2500"},
                     {"VideoBitratePhases", QVariantList{"1000", "1500", "2000"}},
                     {"BitrateModel", QVariantMap{{"DefaultValue", "VBR"}, {"Editable", "YES"}, {"SupportModels", "x"}}}}},
        {"VideoFrameRate", QVariantMap{{"Customizable", "1"}, {"DefaultValue", "29.97"}, {"FrameRates", QVariantList{"keep origin", "25", "29.97"}}}},
        {"VideoCodec", QVariantMap{{"DefaultValue", "h264"}, {"VideoCodecs", QVariantList{"h264", "mpeg4"}}}},
        {"VideoResolution", QVariantMap{{"DefaultValue", "640x480"}, {"Resolutions", QVariantList{"640x480", "1280x720"}}}},
        {"VideoAspect", QVariantMap{{"DefaultValue", "4:3"}, {"AspectRatios", QVariantList{"4:3", "16:9"}}}},
        {"AudioQuality", QVariantMap{{"DefaultValue", "128"}, {"AudioBitrates", QVariantList{"128", "192"}}}},
        {"AudioSampleRate", QVariantMap{{"DefaultValue", "44100"}, {"SampleRates", QVariantList{"44100", "48000"}}}},
        {"AudioCodec", QVariantMap{{"DefaultValue", "aac"}, {"AudioCodecs", QVariantList{"aac"}}}},
        {"AudioChannel", QVariantMap{{"DefaultValue", "2"}, {"AllowChannels", QVariantList{"1", "2"}}}},
        {"SubtitleBurnOption", QVariantMap{{"Customizable", "YES"}, {"DefaultValue", "YES"}, {"SubtitleBurnOptionsValue", QVariantList{"YES", "NO"}}}},
    };
}

std::shared_ptr<KWProfile> profileFrom(const QVariantMap &dict)
{
    auto profile = KWProfile::parserFromContentOfFile(QString());
    EXPECT_TRUE(profile->loadValueFromDictionary(dict));
    return profile;
}

// Sets "AppleLanguages" for the test's life.
class PreferredLanguage {
public:
    explicit PreferredLanguage(const QString &language)
    {
        KWUserDefaults::standardUserDefaults().setObject(kKWAppleLanguagesKey, QVariantList{language});
    }
    ~PreferredLanguage() { KWUserDefaults::standardUserDefaults().removeObjectForKey(kKWAppleLanguagesKey); }
};

} // namespace

TEST(ZQProfileParserTest, FullProfileReadsEveryKey)
{
    PreferredLanguage german("de");
    const auto p = profileFrom(fullProfile());
    EXPECT_EQ(p->GlobalID(), 2003017);
    EXPECT_EQ(p->title(), "Telefon");
    EXPECT_EQ(p->deviceDescription(), "For phones");
    EXPECT_EQ(p->iconID(), "phone");
    EXPECT_TRUE(p->isCustomFormat() && p->isToiTunes() && p->isKeepChapters() && p->isRecommend());
    EXPECT_TRUE(p->isTwoPassEncode());
    EXPECT_FALSE(p->isUseVBR());
    EXPECT_EQ(p->fileFormat(), "mp4");
    EXPECT_EQ(p->fileNameSuffix(), "m4v");
    EXPECT_EQ(p->argvAssembler(), "Video_To_MP4_H264");
    EXPECT_EQ(p->version(), "1.0");
    EXPECT_EQ(p->qualityPhase(), 1);

    const auto q = p->videoQuality();
    ASSERT_TRUE(q);
    EXPECT_TRUE(q->canCustom());
    EXPECT_EQ(q->currentValue(), "1500");
    EXPECT_EQ(q->minVideoBitrate(), 300);
    EXPECT_EQ(q->maxVideoBitrate(), 2500);
    EXPECT_EQ(q->videoBitratePhases(), QStringList({"1000", "1500", "2000"}));
    EXPECT_EQ(q->defaultBitrateModel(), "VBR");
    EXPECT_TRUE(q->canEditCVCBR());
    EXPECT_EQ(q->supportBitrateModel(), QStringList({"VBR", "CBR"}));
    EXPECT_EQ(q->curBitrateModel(), 0);

    EXPECT_EQ(p->videoFrameRate()->values(), QStringList({"keep origin", "25", "29.97"}));
    EXPECT_TRUE(p->videoFrameRate()->canCustom());
    EXPECT_FALSE(p->videoCodec()->canCustom());
    EXPECT_EQ(p->videoCodec()->currentValue(), "h264");
    EXPECT_EQ(p->videoAspect()->values(), QStringList({"4:3", "16:9"}));
    EXPECT_EQ(p->audioSampleRate()->currentValue(), "44100");
    EXPECT_EQ(p->audioChannel()->values(), QStringList({"1", "2"}));
    EXPECT_EQ(p->subtitleOptions()->currentValue(), "YES");
    EXPECT_TRUE(p->subtitleOptions()->canCustom());
    EXPECT_FALSE(p->isVideoCopy());
    EXPECT_FALSE(p->isAudioCopy());
}

TEST(ZQProfileParserTest, AbsentKeysTakeTheirDefaults)
{
    const auto p = profileFrom({});
    EXPECT_EQ(p->GlobalID(), 0);
    EXPECT_TRUE(p->title().isNull());
    EXPECT_TRUE(p->iconID().isNull());
    EXPECT_TRUE(p->argvAssembler().isNull());
    EXPECT_FALSE(p->isCustomFormat() || p->isToiTunes() || p->isKeepChapters() || p->isRecommend()
                 || p->isTwoPassEncode() || p->isUseVBR());
    EXPECT_EQ(p->qualityPhase(), 0);
    EXPECT_FALSE(p->videoQuality() || p->videoFrameRate() || p->videoCodec() || p->videoResolution()
                 || p->videoAspect() || p->audioQuality() || p->audioSampleRate() || p->audioCodec()
                 || p->audioChannel());
    // No "SubtitleBurnOption": the default option.
    ASSERT_TRUE(p->subtitleOptions());
    EXPECT_FALSE(p->subtitleOptions()->canCustom());
    EXPECT_EQ(p->subtitleOptions()->currentValue(), "NO");
    EXPECT_EQ(p->subtitleOptions()->values(), QStringList({"YES", "NO"}));
    // No codec settings: both streams count as copied.
    EXPECT_TRUE(p->isVideoCopy());
    EXPECT_TRUE(p->isAudioCopy());

    // A setting dictionary without its list has no values.
    const auto codecOnly = profileFrom({{"VideoCodec", QVariantMap{{"DefaultValue", "h264"}}}});
    EXPECT_TRUE(codecOnly->videoCodec()->values().isEmpty());
    EXPECT_FALSE(codecOnly->videoCodec()->canCustom());
}

TEST(ZQProfileParserTest, BooleanAndIntegerSpellings)
{
    const struct {
        QVariant stored;
        bool expected;
    } booleans[] = {
        {"1", true},   {"YES", true},  {"yes", true},   {"true", true},  {"T", true},
        {"  0012", true}, {"-1", true}, {true, true},   {1, true},       {2.5, true},
        {"0", false},  {"NO", false},  {"false", false}, {"", false},    {"000", false},
        {false, false}, {0, false},    {QVariantList{"YES"}, false},      {QVariantMap{}, false},
    };
    for (const auto &row : booleans) {
        const auto p = profileFrom({{"CustomFormat", row.stored}, {"UseVBR", row.stored}});
        EXPECT_EQ(p->isCustomFormat(), row.expected) << row.stored.toString().toStdString();
        EXPECT_EQ(p->isUseVBR(), row.expected) << row.stored.toString().toStdString();
    }

    const struct {
        QVariant stored;
        int expected;
    } integers[] = {
        {2003017, 2003017}, {"2003017", 2003017}, {" 42 ", 42}, {"-3", -3}, {7.0, 7},
        {"12abc", 0},       {"abc", 0},           {7.5, 0},     {qint64(1) << 40, 0},
        {QVariantList{}, 0}, {true, 0},
    };
    for (const auto &row : integers)
        EXPECT_EQ(profileFrom({{"ID", row.stored}})->GlobalID(), row.expected) << row.stored.toString().toStdString();
}

TEST(ZQProfileParserTest, TitlesAsTextOrDictionary)
{
    PreferredLanguage german("de");
    const struct {
        const char *name;
        QVariantMap dict;
        QString title;
    } rows[] = {
        {"text in every language", {{"Titles", "Plain"}}, "Plain"},
        {"preferred language", {{"Titles", QVariantMap{{"en", "E"}, {"de", "D"}}}}, "D"},
        {"English stands in", {{"Titles", QVariantMap{{"en", "E"}, {"fr", "F"}}}}, "E"},
        {"neither preferred nor English", {{"Titles", QVariantMap{{"fr", "F"}}}}, QString()},
        {"Title when Titles is absent", {{"Title", "Old"}}, "Old"},
        {"Titles wins over Title", {{"Titles", "New"}, {"Title", "Old"}}, "New"},
        {"Titles of a wrong type is ignored", {{"Titles", 5}, {"Title", "Old"}}, "Old"},
        {"non-text entries are left out", {{"Titles", QVariantMap{{"de", 3}, {"en", "E"}}}}, "E"},
    };
    for (const auto &row : rows) {
        const auto p = profileFrom(row.dict);
        EXPECT_EQ(p->title(), row.title) << row.name;
        EXPECT_EQ(p->title().isNull(), row.title.isNull()) << row.name;
    }
    EXPECT_EQ(profileFrom({{"Description", "D"}})->deviceDescription(), "D");
}

TEST(ZQProfileParserTest, BitrateModelRules)
{
    const QVariantMap support{{"SupportModels", QVariantList{}}};
    const struct {
        const char *name;
        QVariant bitrateModel;   // invalid: absent
        QVariant curBitrateModel;
        QString defaultModel;
        bool editable;
        QStringList supported;
        int current;
    } rows[] = {
        {"absent", {}, {}, "CBR", false, {}, 1},
        {"VBR default", QVariantMap{{"DefaultValue", "VBR"}}, {}, "VBR", false, {}, 0},
        {"CBR default, editable", QVariantMap{{"DefaultValue", "CBR"}, {"Editable", "YES"}}, {}, "CBR", true, {}, 1},
        {"no default: never editable", QVariantMap{{"Editable", true}}, {}, "CBR", false, {}, 1},
        {"empty SupportModels", QVariantMap{{"DefaultValue", "VBR"}, {"SupportModels", QVariantList{}}}, {}, "VBR", false, {"VBR", "CBR"}, 0},
        {"SupportModels of any content", QVariantMap{{"SupportModels", QVariantList{"CBR"}}}, {}, "CBR", false, {"VBR", "CBR"}, 1},
        {"stored current model wins", QVariantMap{{"DefaultValue", "VBR"}}, 1, "VBR", false, {}, 1},
        {"stored current model out of range", QVariantMap{{"DefaultValue", "VBR"}}, 7, "VBR", false, {}, 0},
        {"BitrateModel of a wrong type", "VBR", {}, "CBR", false, {}, 1},
    };
    for (const auto &row : rows) {
        QVariantMap quality{{"DefaultValue", "1000"}};
        if (row.bitrateModel.isValid())
            quality.insert("BitrateModel", row.bitrateModel);
        if (row.curBitrateModel.isValid())
            quality.insert("curBitrateModel", row.curBitrateModel);
        const auto q = profileFrom({{"VideoQuality", quality}})->videoQuality();
        ASSERT_TRUE(q) << row.name;
        EXPECT_EQ(q->defaultBitrateModel(), row.defaultModel) << row.name;
        EXPECT_EQ(q->canEditCVCBR(), row.editable) << row.name;
        EXPECT_EQ(q->supportBitrateModel(), row.supported) << row.name;
        EXPECT_EQ(q->curBitrateModel(), row.current) << row.name;
    }
}

TEST(ZQProfileParserTest, BadValuesAreDroppedNotFatal)
{
    const auto p = profileFrom({
        {"VideoCodec", "h264"},   // not a dictionary: no setting
        {"AudioCodec", QVariantMap{{"DefaultValue", 5}, {"AudioCodecs", QVariantList{"aac", 3, "mp3"}}}},
        {"SubtitleBurnOption", QVariantList{}},   // not a dictionary: the default option
        {"QualityPhase", 5},
        {"ArgvAssembler", QVariantMap{}},
    });
    EXPECT_FALSE(p->videoCodec());
    ASSERT_TRUE(p->audioCodec());
    EXPECT_TRUE(p->audioCodec()->currentValue().isNull());
    EXPECT_EQ(p->audioCodec()->values(), QStringList({"aac", "mp3"}));
    EXPECT_EQ(p->subtitleOptions()->currentValue(), "NO");
    EXPECT_EQ(p->qualityPhase(), 0);
    EXPECT_TRUE(p->argvAssembler().isNull());
}

TEST(ZQProfileParserTest, FilesMissingFilesAndReset)
{
    const QString dir = makeTempDir();
    const QString path = dir + "/phone_profile.plist";
    ASSERT_TRUE(KWPropertyList::writeFile(path, fullProfile(), KWPropertyList::Format::Xml));

    const auto p = KWProfile::parserFromContentOfFile(path);
    EXPECT_EQ(p->profilePath(), path);
    EXPECT_EQ(p->GlobalID(), 2003017);
    p->videoCodec()->setCurrentValue("mpeg4");
    p->setVideoAspect(nullptr);
    p->resetValue();
    EXPECT_EQ(p->videoCodec()->currentValue(), "h264");
    EXPECT_TRUE(p->videoAspect());

    // Missing and unreadable files give an empty profile: no settings, no default subtitle
    // option, both flags NO.
    writeFile(dir + "/broken.plist", "<plist><dict><key>ID</key>");
    for (const QString &bad : {dir + "/missing.plist", dir + "/broken.plist"}) {
        const auto empty = KWProfile::parserFromContentOfFile(bad);
        EXPECT_EQ(empty->profilePath(), bad);
        EXPECT_EQ(empty->GlobalID(), 0);
        EXPECT_TRUE(empty->argvAssembler().isNull());
        EXPECT_FALSE(empty->subtitleOptions());
        EXPECT_FALSE(empty->isVideoCopy());
        EXPECT_FALSE(empty->isAudioCopy());
    }
    // A file whose top is an array is not a profile either, and loading it changes nothing.
    const QString array = dir + "/array.plist";
    ASSERT_TRUE(KWPropertyList::writeFile(array, QVariantList{"x"}, KWPropertyList::Format::Xml));
    EXPECT_FALSE(p->loadValueFromFile(array));
    EXPECT_EQ(p->GlobalID(), 2003017);
}

TEST(ZQProfileParserTest, CopySharesNothingEditable)
{
    const auto original = profileFrom(fullProfile());
    original->setUserEnableTwopassCode(true);
    const auto copy = original->copy();
    ASSERT_NE(copy, original);
    EXPECT_EQ(copy->className(), "KWProfile");
    EXPECT_TRUE(copy->userEnableTwopassCode());
    EXPECT_EQ(copy->archive2Dictionary(), original->archive2Dictionary());

    copy->videoCodec()->setCurrentValue("keep origin");
    copy->videoCodec()->setValues({"keep origin"});
    copy->videoQuality()->setVideoBitratePhases({"1", "2", "3"});
    copy->videoQuality()->setCurrentValue("9999");
    copy->subtitleOptions()->setCurrentValue("NO");
    copy->setInternationalTitles("Changed");
    copy->setUserEnableTwopassCode(false);
    copy->updateFlag();
    EXPECT_TRUE(copy->isVideoCopy());

    EXPECT_EQ(original->videoCodec()->currentValue(), "h264");
    EXPECT_EQ(original->videoCodec()->values(), QStringList({"h264", "mpeg4"}));
    EXPECT_EQ(original->videoQuality()->videoBitratePhases(), QStringList({"1000", "1500", "2000"}));
    EXPECT_EQ(original->videoQuality()->currentValue(), "1500");
    EXPECT_EQ(original->subtitleOptions()->currentValue(), "YES");
    EXPECT_EQ(original->title(), "Phone");
    EXPECT_TRUE(original->userEnableTwopassCode());
    EXPECT_FALSE(original->isVideoCopy());

    // The copied current bitrate survives the copy even when it is not the phase's bitrate.
    original->videoQuality()->setCurrentValue("1234");
    EXPECT_EQ(original->copy()->videoQuality()->currentValue(), "1234");

    // Setters store copies of the setting they are given.
    auto codec = std::make_shared<ZQVideoCodec>();
    codec->setCurrentValue("wmv2");
    original->setVideoCodec(codec);
    codec->setCurrentValue("changed");
    EXPECT_EQ(original->videoCodec()->currentValue(), "wmv2");

    // The base class copies as itself.
    const auto base = ZQProfileParser::parserFromContentOfFile(QString());
    EXPECT_EQ(base->clone()->className(), "ZQProfileParser");
}

TEST(ZQProfileParserTest, ArchiveRoundTripKeepsEditsAndDropsTheTwoPassSwitch)
{
    FakeBundle bundle;
    const QString path = bundle.write(kZQProfileTypeVideo, "phone_profile", fullProfile());
    const auto original = KWProfile::parserFromContentOfFile(path);
    original->videoCodec()->setCurrentValue("mpeg4");
    original->setQualityPhase(2);
    original->videoQuality()->setCurBitrateModel(1);
    original->setUserEnableTwopassCode(true);

    const QVariantMap archive = original->archive2Dictionary();
    EXPECT_EQ(archive.value("Profile_Related_Path"), "/Contents/Resources/configFiles/Profiles/Video/phone_profile.plist");
    EXPECT_EQ(archive.value("ZelkVideoConverterProfileVersion"), 1);
    EXPECT_EQ(archive.value("ID"), "2003017");
    EXPECT_EQ(archive.value("CustomFormat"), "1");
    EXPECT_EQ(archive.value("UseVBR"), "0");
    EXPECT_EQ(archive.value("VideoQuality").toMap().value("MaxVideoBitrate"), "2500");

    const auto restored = KWProfile::profileWithArchivedData(original->archivedData());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->videoCodec()->currentValue(), "mpeg4");
    EXPECT_EQ(restored->videoQuality()->currentValue(), "2000");
    EXPECT_EQ(restored->qualityPhase(), 2);
    EXPECT_EQ(restored->videoQuality()->curBitrateModel(), 1);
    EXPECT_FALSE(restored->userEnableTwopassCode());
    EXPECT_EQ(restored->profilePath(), path);
    EXPECT_EQ(restored->archive2Dictionary(), archive);

    // A profile without a bitrate model or supported models reads back the same.
    const auto bare = profileFrom({{"VideoQuality", QVariantMap{{"DefaultValue", "800"}}}});
    const auto bareBack = KWProfile::profileWithArchivedData(bare->archivedData());
    ASSERT_TRUE(bareBack);
    EXPECT_TRUE(bareBack->videoQuality()->supportBitrateModel().isEmpty());
    EXPECT_EQ(bareBack->archive2Dictionary(), bare->archive2Dictionary());

    // An archive without values reloads the file at the rebuilt path.
    QVariantMap pathOnly{{"Profile_Related_Path", archive.value("Profile_Related_Path")}};
    const auto reloaded = KWProfile::profileWithCoder({{"ProfileParser_0.0", pathOnly}});
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->videoCodec()->currentValue(), "h264");
}

TEST(ZQProfileParserTest, DamagedArchivesAreDropped)
{
    FakeBundle bundle;
    EXPECT_FALSE(KWProfile::profileWithArchivedData("not a property list"));
    EXPECT_FALSE(KWProfile::profileWithArchivedData(QByteArray()));
    EXPECT_FALSE(KWProfile::profileWithCoder({{"ProfileParser_0.0", "text"}}));
    EXPECT_FALSE(KWProfile::profileWithCoder({{"OtherKey", QVariantMap{}}}));
    // No values and a file that cannot be read.
    EXPECT_FALSE(KWProfile::profileWithCoder(
        {{"ProfileParser_0.0", QVariantMap{{"Profile_Related_Path", "/Contents/missing.plist"}}}}));
    // A path that leaves the application folder is not followed.
    const auto escaped = KWProfile::profileWithCoder(
        {{"ProfileParser_0.0",
          QVariantMap{{"ZelkVideoConverterProfileVersion", 1}, {"Profile_Related_Path", "/../../etc/passwd"}, {"ID", "5"}}}});
    ASSERT_TRUE(escaped);
    EXPECT_TRUE(escaped->profilePath().isNull());
    EXPECT_EQ(escaped->GlobalID(), 5);
}

TEST(ZQProfileParserTest, QualityPhaseIsBoundChecked)
{
    const auto p = profileFrom(fullProfile());
    // Reading the phase leaves the stored bitrate alone.
    p->videoQuality()->setCurrentValue("1234");
    EXPECT_EQ(p->qualityPhase(), 1);

    p->setQualityPhase(2);
    EXPECT_EQ(p->qualityPhase(), 2);
    EXPECT_EQ(p->videoQuality()->currentValue(), "2000");
    for (int bad : {-1, 3, 1000}) {
        p->setQualityPhase(bad);
        EXPECT_EQ(p->qualityPhase(), 2) << bad;
        EXPECT_EQ(p->videoQuality()->currentValue(), "2000") << bad;
    }

    // Fewer bitrates than phases (an old archive): the phase is stored, the bitrate kept.
    p->videoQuality()->setVideoBitratePhases({"700", "900"});
    p->setQualityPhase(2);
    EXPECT_EQ(p->qualityPhase(), 2);
    EXPECT_EQ(p->videoQuality()->currentValue(), "2000");
    p->setQualityPhase(0);
    EXPECT_EQ(p->videoQuality()->currentValue(), "700");

    // No video quality at all.
    const auto audioOnly = profileFrom({});
    audioOnly->setQualityPhase(1);
    EXPECT_EQ(audioOnly->qualityPhase(), 1);
}

TEST(ZQProfileParserTest, DerivedValues)
{
    const auto withResolution = [](const QString &value) {
        return profileFrom({{"VideoResolution", QVariantMap{{"DefaultValue", value}}}})->videoResultion();
    };
    EXPECT_EQ(withResolution("1280x720"), QSizeF(1280, 720));
    EXPECT_EQ(withResolution("keep origin"), QSizeF(720, 480));
    EXPECT_EQ(withResolution("1280*720"), QSizeF(720, 480));
    EXPECT_EQ(withResolution("1x2x3"), QSizeF(720, 480));
    EXPECT_EQ(profileFrom({})->videoResultion(), QSizeF(720, 480));

    const struct {
        QString rate;
        int expected;
    } rates[] = {{"keep origin", 24}, {"KEEP ORIGIN", 0}, {"23.976", 24}, {"29.97", 30}, {"25", 25}, {"", 0}};
    for (const auto &row : rates)
        EXPECT_EQ(profileFrom({{"VideoFrameRate", QVariantMap{{"DefaultValue", row.rate}}}})->videoFrameRateIntegerValue(),
                  row.expected)
            << row.rate.toStdString();

    const auto ids = profileFrom({{"ID", 2 * 1000000 + 3 * 1000 + 17}});
    EXPECT_EQ(ids->majorClassID(), 2);
    EXPECT_EQ(ids->secondaryClassID(), 3);
    EXPECT_EQ(ids->profileClassID(), 17);

    // Copy flags follow the codecs' current values, in any letter case.
    const auto copying = profileFrom({{"VideoCodec", QVariantMap{{"DefaultValue", "Keep Origin"}}},
                                      {"AudioCodec", QVariantMap{{"DefaultValue", "aac"}}}});
    EXPECT_TRUE(copying->isVideoCopy());
    EXPECT_FALSE(copying->isAudioCopy());

    EXPECT_TRUE(KWIsKeepOrigin("keep origin"));
    EXPECT_FALSE(KWIsKeepOrigin("Keep Origin"));
    EXPECT_FALSE(KWIsKeepOrigin(QString()));
    EXPECT_TRUE(KWIsKeepOriginOrNil("Keep Origin"));
    EXPECT_TRUE(KWIsKeepOriginOrNil(QString()));
    EXPECT_FALSE(KWIsKeepOriginOrNil("copy"));
}

TEST(ZQProfileParserTest, ProfileSummary)
{
    EXPECT_EQ(profileFrom(fullProfile())->profileSummary(), "Codec: h264/mpeg4+aac , Resolution: 640x480");
    const auto originalAudio = profileFrom(
        {{"VideoCodec", QVariantMap{{"VideoCodecs", QVariantList{"h264"}}}},
         {"AudioCodec", QVariantMap{{"AudioCodecs", QVariantList{"Keep Origin"}}}},
         {"VideoResolution", QVariantMap{{"DefaultValue", "keep origin"}}}});
    EXPECT_EQ(originalAudio->profileSummary(), "Codec: h264+original audio , Resolution: keep origin");
    const auto audioOnly = [](const QString &bitrate) {
        return profileFrom({{"AudioCodec", QVariantMap{{"DefaultValue", "mp3"}}},
                            {"AudioQuality", QVariantMap{{"DefaultValue", bitrate}}}})
            ->profileSummary();
    };
    EXPECT_EQ(audioOnly("192"), "Codec: mp3, Bit Rate: 192kbps");
    EXPECT_EQ(audioOnly("Smart Match (VBR)"), "Codec: mp3, Bit Rate: Smart Match (VBR)");
    EXPECT_EQ(profileFrom({})->profileSummary(), "");
}

TEST(ZQProfileParserTest, RecommendedBitrate)
{
    const struct {
        const char *name;
        int trackWidth, trackHeight, phase;
        float outWidth, outHeight;
        int minimum, maximum;
        float expected;
    } rows[] = {
        {"640x480 phase 0", 640, 480, 0, 640, 480, 0, 10000, 800},
        {"720x480 phase 0", 720, 480, 0, 720, 480, 0, 10000, 900},
        {"720x480 phase 1 rounds up", 720, 480, 1, 720, 480, 0, 10000, 1200},
        {"720x480 phase 2 rounds up", 720, 480, 2, 720, 480, 0, 10000, 1400},
        {"1280x720 phase 0", 1280, 720, 0, 1280, 720, 0, 10000, 2400},
        {"larger track uses the fitted size", 1920, 1080, 0, 1280, 720, 0, 10000, 2400},
        {"no track yet uses the output size", 0, 0, 0, 640, 480, 0, 10000, 800},
        {"minimum after rounding", 640, 480, 0, 640, 480, 1050, 10000, 1050},
        {"maximum after rounding", 1280, 720, 0, 1280, 720, 0, 2350, 2350},
        {"phase out of range is held within 0..2", 720, 480, 9, 720, 480, 0, 10000, 1400},
        {"absurd sizes do not overflow", 1 << 30, 1 << 30, 2, 1e9f, 1e9f, 0, 50000000, 50000000},
    };
    for (const auto &row : rows) {
        const auto p = profileFrom({{"VideoQuality", QVariantMap{{"MinVideoBitrate", row.minimum},
                                                                 {"MaxVideoBitrate", row.maximum}}}});
        EXPECT_EQ(p->recommendBitrateForFileTrack(row.trackWidth, row.trackHeight, row.phase, row.outWidth,
                                                  row.outHeight),
                  row.expected)
            << row.name;
    }

    KWTVideo track;
    track.setWidth(640);
    track.setHeight(480);
    const auto p = profileFrom({{"VideoQuality", QVariantMap{{"MaxVideoBitrate", 5000}}}});
    // Fitting scales the track up too: 960 x 720 inside 1280 x 720.
    EXPECT_EQ(p->recommendBitrateForFileTrack(&track, 0, 1280, 720), 1800);
    EXPECT_EQ(p->recommendBitrateForFileTrack(nullptr, 0, 640, 480), 800);

    // Other items: the phase-1 bitrate, not held within the limits.
    const auto phases = profileFrom(
        {{"VideoQuality", QVariantMap{{"MaxVideoBitrate", 1000}, {"VideoBitratePhases", QVariantList{"900", "1500kbps", "2000"}}}}});
    EXPECT_EQ(phases->recommendBitrateForOtherItem(), 1500);
    const auto onePhase = profileFrom({{"VideoQuality", QVariantMap{{"VideoBitratePhases", QVariantList{"900"}}}}});
    EXPECT_EQ(onePhase->recommendBitrateForOtherItem(), 0);
    EXPECT_EQ(profileFrom({})->recommendBitrateForOtherItem(), 0);
}

TEST(ZQProfileParserTest, SaveCustomProfileWritesTheArchiveForm)
{
    const QString path = makeTempDir() + "/custom.plist";
    const auto p = profileFrom(fullProfile());
    p->videoCodec()->setCurrentValue("mpeg4");
    ASSERT_TRUE(p->saveCustomProfileToContentOfPath(path));
    const auto back = KWProfile::parserFromContentOfFile(path);
    EXPECT_EQ(back->videoCodec()->currentValue(), "mpeg4");
    EXPECT_EQ(back->GlobalID(), 2003017);
}
