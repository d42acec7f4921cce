// DVD titles without a disc: the title setting's defaults, copies and resets, the checks of a
// setting applied from another item, the default audio choice, and the track records.

#include "model/KWDVDTitle.h"

#include "platform/KWUserDefaults.h"
#include "settings/KWAppSetting.h"
#include "settings/KWSetting.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>

#include <vector>

using velmora::test::makeTempDir;
using velmora::test::writeFile;

namespace {

// Rows in the tables below fill this by position, so the field order is part of every test case:
// language name, codec name, channel count, stream id.
struct AudioSpec {
    const char *language;
    const char *codec;
    int channels;
    int streamId;
};

// The index is the track's zero-based place in the title's list and has nothing to do with the
// stream id: the French track of a two-track title can have index 1 and stream id 129.
std::shared_ptr<KWDVDTAudio> audioTrack(const AudioSpec &spec, int index)
{
    auto track = std::make_shared<KWDVDTAudio>();
    track->setAudioLang(QString::fromUtf8(spec.language));
    track->setAudioCodec(QString::fromUtf8(spec.codec));
    track->setChannel(spec.channels);
    track->setAudioID(spec.streamId);
    track->setIndex(index);
    return track;
}

// A title as the reader makes it: `video` video tracks, the audio tracks, `subtitles` subtitle
// tracks.
std::shared_ptr<KWDVDTitle> titleWith(int video, const std::vector<AudioSpec> &audio, int subtitles)
{
    auto title = KWDVDTitle::title();
    for (int v = 0; v < video; ++v) {
        auto track = std::make_shared<KWDVDTVideo>();
        // Video tracks are numbered from 1, while the audio and subtitle tracks below are numbered
        // from 0. The positions held by a title's setting are list positions, so the only video
        // track is position 0 although its index is 1.
        track->setIndex(v + 1);
        title->videoTracks().append(track);
    }
    for (size_t a = 0; a < audio.size(); ++a)
        title->audioTracks().append(audioTrack(audio[a], int(a)));
    for (int s = 0; s < subtitles; ++s) {
        auto track = std::make_shared<KWDVDTSubtitle>();
        track->setIndex(s);
        title->subtitleTracks().append(track);
    }
    return title;
}

// Both values live in shared objects and outlast the test that sets them. A test that calls this
// should use the fixture below, whose teardown puts them back; otherwise its languages would steer
// the audio choice in later tests.
void setPreferredLanguages(const QString &audioLanguage, const QStringList &systemLanguages)
{
    KWSetting::shareSetting()->appSetting()->setAudioLanguage(audioLanguage);
    KWUserDefaults::standardUserDefaults().setObject(kKWAppleLanguagesKey, systemLanguages);
}

class KWDVDTitleAudioChoice : public ::testing::Test {
protected:
    // GoogleTest runs this after a failed assertion too. The system languages are removed, not
    // replaced by an empty list, so no stored value is left under the key.
    void TearDown() override
    {
        KWSetting::shareSetting()->appSetting()->setAudioLanguage(QStringLiteral("English"));
        KWUserDefaults::standardUserDefaults().removeObjectForKey(kKWAppleLanguagesKey);
    }
};

} // namespace

// ---- Title setting ----

TEST(KWDVDTitleSetting, StartsWithTheTitleDefaults)
{
    const KWDVDTitleSetting s;
    EXPECT_EQ(s.rotationAngle(), 0);
    EXPECT_FALSE(s.mirror());
    EXPECT_TRUE(s.generalEnable());
    for (bool on : {s.subtitleEnable(), s.trimEnable(), s.cropEnable(), s.effectEnable(), s.watermarkEnable(),
                    s.forceSubOnly(), s.cropLetterboxAuto(), s.autoExpandToProfile()})
        EXPECT_FALSE(on);
    EXPECT_EQ(s.volume(), 100u);
    EXPECT_EQ(s.position(), 100u);
    // Trim points are fractions of the length, so 0 to 1 keeps the whole title.
    EXPECT_FLOAT_EQ(s.trimStartPercent(), 0.0f);
    EXPECT_FLOAT_EQ(s.trimEndPercent(), 1.0f);
    EXPECT_EQ(s.indexOfCropAspect(), 1u);
    EXPECT_EQ(s.cropRectPercent(), (KWFloatRect{0, 0, 1, 1}));
    EXPECT_EQ(s.indexOfEffect(), 0u);
    EXPECT_EQ(s.watermarkType(), 1u);
    // A null check is stricter than an empty one: a QString set to "" would fail here.
    EXPECT_TRUE(s.watermarkImagePath().isNull());
    EXPECT_TRUE(s.watermarkText().isNull());
    EXPECT_EQ(s.watermarkRectPercent(), (KWFloatRect{0.3f, 0.3f, 0.3f, 0.3f}));
    EXPECT_EQ(s.watermarkTransparency(), 50u);
    // The font is optional and the colour starts as an invalid QColor, so "not chosen yet" can be
    // told apart from any real choice.
    EXPECT_FALSE(s.watermarkFont().has_value());
    EXPECT_FALSE(s.watermarkColor().isValid());
    EXPECT_EQ(s.videoIndex(), 0);
    EXPECT_EQ(s.audioIndex(), 0);
    // For subtitles -1 means none, while video and audio start on the first track of their lists.
    EXPECT_EQ(s.subtitleIndex(), -1);
}

TEST(KWDVDTitleSetting, ACopyCarriesTheEditsAndSubtitleButStartsVideoAndAudioOver)
{
    KWDVDTitleSetting s;
    // Three different values, none of them a default, so a position that is lost or copied into
    // the wrong field shows up.
    s.setVideoIndex(1);
    s.setAudioIndex(2);
    s.setSubtitleIndex(3);
    s.setMirror(true);
    s.setTrimStartPercent(0.25f);
    s.setWatermarkColor(Qt::blue);

    const std::shared_ptr<KWBaseEditSetting> base = s.clone();
    // The cast gives null if the copy is only a base setting. The assertion then ends the test
    // before the pointer is used.
    const auto copy = std::dynamic_pointer_cast<KWDVDTitleSetting>(base);
    ASSERT_TRUE(copy) << "the copy keeps the receiver's class";
    // Video 1 and audio 2 go back to 0 while subtitle 3 survives. The title setting rows of the
    // applied-setting test further down depend on this.
    EXPECT_EQ(copy->videoIndex(), 0);
    EXPECT_EQ(copy->audioIndex(), 0);
    EXPECT_EQ(copy->subtitleIndex(), 3);
    EXPECT_TRUE(copy->mirror());
    EXPECT_FLOAT_EQ(copy->trimStartPercent(), 0.25f);
    EXPECT_EQ(copy->watermarkColor(), QColor(Qt::blue));
}

TEST(KWDVDTitleSetting, ResetsRestoreValuesButLeaveTheSwitchesFontAndColour)
{
    KWDVDTitleSetting s;
    // Each switch is turned to the opposite of its default, so a reset that touched one would be
    // caught at the end.
    s.setTrimEnable(true);
    s.setCropEnable(true);
    s.setEffectEnable(true);
    s.setWatermarkEnable(true);
    s.setSubtitleEnable(true);
    s.setVolume(30);
    s.setPosition(67);
    s.setTrimStartPercent(0.4f);
    s.setTrimEndPercent(0.6f);
    s.setCropLetterboxAuto(true);
    s.setIndexOfCropAspect(3);
    s.setCropRectPercent({0.1f, 0.1f, 0.5f, 0.5f});
    s.setIndexOfEffect(4);
    s.setWatermarkType(0);
    s.setWatermarkText(QStringLiteral("mark"));
    s.setWatermarkImagePath(QStringLiteral("/x/logo.png"));
    s.setWatermarkTransparency(10);
    s.setWatermarkFont(QFont(QStringLiteral("Liberation Sans"), 20));
    s.setWatermarkColor(Qt::green);

    // Each reset covers one group of edits. The checks run after all six, so they also show that
    // no reset disturbs what another one has restored.
    s.resetGeneralEdit();
    s.resetSubtitleEdit();
    s.resetTrimEdit();
    s.resetCropEdit();
    s.resetEffectEdit();
    s.resetWatermarkEdit();

    // An untouched setting supplies the expected values, so these comparisons follow the defaults;
    // the literal numbers are pinned in the defaults test above.
    const KWDVDTitleSetting fresh;
    EXPECT_EQ(s.volume(), fresh.volume());
    EXPECT_EQ(s.position(), fresh.position());
    EXPECT_FLOAT_EQ(s.trimStartPercent(), 0.0f);
    EXPECT_FLOAT_EQ(s.trimEndPercent(), 1.0f);
    EXPECT_FALSE(s.cropLetterboxAuto());
    EXPECT_EQ(s.indexOfCropAspect(), 1u);
    EXPECT_EQ(s.cropRectPercent(), fresh.cropRectPercent());
    EXPECT_EQ(s.indexOfEffect(), 0u);
    EXPECT_EQ(s.watermarkType(), 1u);
    EXPECT_TRUE(s.watermarkText().isNull());
    EXPECT_TRUE(s.watermarkImagePath().isNull());
    EXPECT_EQ(s.watermarkRectPercent(), fresh.watermarkRectPercent());
    EXPECT_EQ(s.watermarkTransparency(), 50u);

    // A reset restores what an edit contains, not whether it is switched on. The watermark's font
    // and colour stay as well, although its text, image, type and transparency go back.
    EXPECT_TRUE(s.trimEnable() && s.cropEnable() && s.effectEnable() && s.watermarkEnable() && s.subtitleEnable());
    EXPECT_TRUE(s.watermarkFont().has_value());
    EXPECT_EQ(s.watermarkColor(), QColor(Qt::green));
}

// ---- A setting applied to a title ----

TEST(KWDVDTitle, AnAppliedSettingIsACopyWhoseTrackPositionsAreChecked)
{
    // The title: 1 video, 2 audio and 2 subtitle tracks; its own choice video 0, audio 1,
    // subtitle 1 with subtitles on.
    enum Kind { TitleSetting, FileSetting };
    // The first columns describe the setting handed in, the expected ones what the title holds
    // afterwards. In the first row subtitle 5 lies outside 0 to 1, so the title keeps its own
    // subtitle 1 together with its own switch, and the result is on although the given switch was
    // off. Subtitle 0 and -1 are both accepted, and there the given switch counts.
    const struct {
        const char *name;
        Kind kind;
        int video, audio, subtitle;
        bool subtitleOn;
        // A rejected position falls back alone. With video 1 of 1 the video stays 0, yet the valid
        // audio 0 still replaces the title's own audio 1.
        int expectedVideo, expectedAudio, expectedSubtitle;
        bool expectedSubtitleOn;
    } cases[] = {
        // A title setting's copy brings only its subtitle position (video and audio start at 0).
        {"title setting, subtitle 5 of 2", TitleSetting, 0, 0, 5, false, 0, 0, 1, true},
        {"title setting, no subtitle", TitleSetting, 0, 0, -1, false, 0, 0, -1, false},
        {"title setting, subtitle 0", TitleSetting, 0, 0, 0, false, 0, 0, 0, false},
        // A file item's setting brings video and audio; its copy has no subtitle.
        {"file setting, audio 1", FileSetting, 0, 1, -1, true, 0, 1, -1, true},
        {"file setting, audio 2 of 2", FileSetting, 0, 2, -1, false, 0, 1, -1, false},
        // -1 comes from a file without audio: the title keeps its own audio.
        {"file setting, no audio", FileSetting, 0, -1, -1, false, 0, 1, -1, false},
        {"file setting, video 1 of 1", FileSetting, 1, 0, -1, false, 0, 0, -1, false},
        {"file setting, negative audio", FileSetting, 0, -2, -1, false, 0, 1, -1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto title = titleWith(1, {{"English", "ac3", 2, 128}, {"French", "ac3", 2, 129}}, 2);
        // The title's own audio choice is 1, not 0, so keeping it can be told from starting over
        // at the first track.
        title->setting()->setAudioIndex(1);
        title->setting()->setSubtitleIndex(1);
        title->setting()->setSubtitleEnable(true);

        std::shared_ptr<KWBaseEditSetting> given;
        if (c.kind == TitleSetting) {
            auto s = std::make_shared<KWDVDTitleSetting>();
            s->setVideoIndex(c.video);
            s->setAudioIndex(c.audio);
            s->setSubtitleIndex(c.subtitle);
            given = s;
        } else {
            // This setting class has track positions of its own, and here its copy does bring
            // video and audio along, unlike the copy of a title setting.
            auto s = std::make_shared<KWNodeSetting>();
            s->setVideoIndex(c.video);
            s->setAudioIndex(c.audio);
            s->setSubtitleIndex(c.subtitle);
            given = s;
        }
        given->setSubtitleEnable(c.subtitleOn);
        // Mirror marks the ordinary edits: it must arrive in each row, including those whose track
        // position is refused.
        given->setMirror(true);
        title->setSetting(given);

        const auto stored = title->setting();
        // The title must hold its own object, so that later changes to the given setting do not
        // reach it.
        EXPECT_NE(stored.get(), given.get());
        EXPECT_TRUE(stored->mirror());
        EXPECT_EQ(stored->videoIndex(), c.expectedVideo);
        EXPECT_EQ(stored->audioIndex(), c.expectedAudio);
        EXPECT_EQ(stored->subtitleIndex(), c.expectedSubtitle);
        EXPECT_EQ(stored->subtitleEnable(), c.expectedSubtitleOn);
    }
}

TEST(KWDVDTitle, ASettingWithoutTrackPositionsBringsItsEditsOnly)
{
    auto title = titleWith(1, {{"English", "ac3", 2, 128}, {"French", "ac3", 2, 129}}, 0);
    title->setting()->setAudioIndex(1);
    // The base class has no track positions, so there is nothing to check and the title's audio 1
    // must stay while the volume changes to 150.
    KWBaseEditSetting plain;
    plain.setVolume(150);
    title->setSetting(std::make_shared<KWBaseEditSetting>(plain));
    EXPECT_EQ(title->setting()->volume(), 150u);
    EXPECT_EQ(title->setting()->audioIndex(), 1);

    const auto before = title->setting();
    // Null is ignored. The pointer comparison proves that the very same setting object stays, not
    // just an equal one.
    title->setSetting(nullptr);
    EXPECT_EQ(title->setting(), before);
}

// ---- Default audio track ----

TEST_F(KWDVDTitleAudioChoice, PrefersTheLanguageThenChannelsThenCodec)
{
    // Within the matching language a later track wins only with more channels and a codec priority
    // that is not lower. English dts with 6 channels beats ac3 with 2, both at priority 100. An
    // lpcm track with 8 channels loses to ac3 with 6, as -1 is below 100. With equal channels the
    // first stays, even mpeg1 (98) before ac3 (100).
    const struct {
        const char *name;
        const char *preferred;
        QStringList system;
        std::vector<AudioSpec> tracks;
        // A list position, not a stream id. It is 0 when no language matches and -1 when the title
        // has no audio.
        int expected;
    } cases[] = {
        {"more channels in the language win", "English", {},
         {{"English", "ac3", 2, 128}, {"English", "dts", 6, 137}, {"French", "ac3", 6, 129}}, 1},
        {"more channels of a lower codec lose", "English", {},
         {{"English", "ac3", 6, 128}, {"English", "lpcm", 8, 160}}, 0},
        {"equal channels never replace", "English", {},
         {{"English", "mpeg1", 2, 1}, {"English", "ac3", 2, 128}}, 0},
        {"more channels of a higher codec win", "English", {},
         {{"English", "mpeg2", 2, 1}, {"English", "ac3", 6, 128}}, 1},
        {"the first MPEG stream (id 0) counts", "English", {},
         {{"English", "mpeg1", 2, 0}, {"French", "mpeg1", 2, 1}}, 0},
        {"stream id 0 with more channels wins", "English", {},
         {{"French", "ac3", 2, 129}, {"English", "ac3", 2, 130}, {"English", "ac3", 6, 0}}, 2},
        {"a negative stream id is no stream", "English", {},
         {{"English", "ac3", 6, -1}, {"French", "ac3", 2, 129}, {"English", "ac3", 2, 130}}, 2},
        {"language compared ignoring case", "ENGLISH", {},
         {{"French", "ac3", 2, 128}, {"English", "ac3", 2, 129}}, 1},
        {"system language when the preferred one is missing", "German", {QStringLiteral("fr-FR")},
         {{"English", "ac3", 2, 128}, {"French", "ac3", 2, 129}}, 1},
        {"preferred language before the system one", "English", {QStringLiteral("fr")},
         {{"French", "ac3", 6, 128}, {"English", "ac3", 2, 129}}, 1},
        {"a system code without a name matches nothing", "German", {QStringLiteral("xx")},
         {{"English", "ac3", 2, 128}, {"??", "ac3", 2, 129}}, 0},
        {"nothing matches", "German", {QStringLiteral("it")},
         {{"English", "ac3", 2, 128}, {"French", "ac3", 6, 129}}, 0},
        {"no audio tracks", "English", {}, {}, -1},
        // The twelve values the preferences store, each against its track's language name.
        {"stored preference Chinese", "Chinese", {}, {{"Dutch", "ac3", 2, 128}, {"Chinese", "ac3", 2, 129}}, 1},
        {"stored preference Deutsch", "Deutsch", {}, {{"Dutch", "ac3", 2, 128}, {"German", "ac3", 2, 129}}, 1},
        {"stored preference English", "English", {}, {{"Dutch", "ac3", 2, 128}, {"English", "ac3", 2, 129}}, 1},
        {"stored preference Espanol", "Espanol", {}, {{"Dutch", "ac3", 2, 128}, {"Spanish", "ac3", 2, 129}}, 1},
        {"stored preference Francais", "Francais", {}, {{"Dutch", "ac3", 2, 128}, {"French", "ac3", 2, 129}}, 1},
        {"stored preference Italiano", "Italiano", {}, {{"Dutch", "ac3", 2, 128}, {"Italian", "ac3", 2, 129}}, 1},
        {"stored preference Korean", "Korean", {}, {{"Dutch", "ac3", 2, 128}, {"Korean", "ac3", 2, 129}}, 1},
        {"stored preference Latin", "Latin", {}, {{"Dutch", "ac3", 2, 128}, {"Latin", "ac3", 2, 129}}, 1},
        {"stored preference Portugues", "Portugues", {}, {{"Dutch", "ac3", 2, 128}, {"Portuguese", "ac3", 2, 129}}, 1},
        {"stored preference Russian", "Russian", {}, {{"Dutch", "ac3", 2, 128}, {"Russian", "ac3", 2, 129}}, 1},
        {"stored preference Thai", "Thai", {}, {{"Dutch", "ac3", 2, 128}, {"Thai", "ac3", 2, 129}}, 1},
        {"stored preference Japanese", "Japanese", {}, {{"Dutch", "ac3", 2, 128}, {"Japanese", "ac3", 2, 129}}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both preferences are set again for each row, because the fixture's teardown runs once
        // after the whole loop and not between rows.
        setPreferredLanguages(QString::fromUtf8(c.preferred), c.system);
        auto title = titleWith(1, c.tracks, 0);
        // The track lists must be filled before this call, since the choice is made from them.
        title->initializeTracksIndexOnDidLoadDVDTitleInfo();
        EXPECT_EQ(title->setting()->audioIndex(), c.expected);
    }
}

// ---- Tracks ----

TEST(KWDVDTrack, AudioCodecPriorityRanksByNameIgnoringCase)
{
    // Only the whole name counts, so "mpeg2-ext" ranks as unknown with 0 and not as mpeg2 with 99.
    // An unknown codec still ranks above lpcm at -1. Since ac3 and dts tie at 100, channels decide
    // between them.
    const std::pair<const char *, int> cases[] = {
        {"ac3", 100}, {"AC3", 100}, {"dts", 100}, {"Dts", 100}, {"mpeg2", 99}, {"MPEG1", 98},
        {"lpcm", -1}, {"unknown codec", 0}, {"mpeg2-ext", 0}, {"", 0},
    };
    for (const auto &[codec, priority] : cases) {
        KWDVDTAudio track;
        track.setAudioCodec(QString::fromUtf8(codec));
        EXPECT_EQ(track.audioCodecPriority(), priority) << codec;
    }
}

TEST(KWDVDTrack, DescriptionsNameIndexAndLanguageOrCodec)
{
    KWDVDTVideo video;
    video.setIndex(1);
    video.setVideoCodec(QStringLiteral("mpeg2"));
    EXPECT_EQ(video.description(), QStringLiteral("index:1-->codec:mpeg2"));
    auto audio = audioTrack({"French", "ac3", 2, 129}, 1);
    EXPECT_EQ(audio->description(), QStringLiteral("1: lang-->French ID-->129"));
    KWDVDTSubtitle subtitle;
    subtitle.setIndex(2);
    subtitle.setSubtitleName(QStringLiteral("??"));
    EXPECT_EQ(subtitle.description(), QStringLiteral("index:2-->lang:??"));
    KWDVDTitleInfo info;
    info.setIndex(3);
    info.setIfoName(QStringLiteral("VTS_03_0.IFO"));
    // The title record prints its IFO name after the same "lang:" label that a subtitle uses for
    // its name.
    EXPECT_EQ(info.description(), QStringLiteral("index:3-->lang:VTS_03_0.IFO"));
}

TEST(KWDVDTrack, ExternalSubtitleTakesTheFilesNameAndCharacterSet)
{
    const QString dir = makeTempDir();
    // The two bytes are the UTF-16 little-endian byte order mark. The loop below therefore writes
    // the low byte of each character first: П, U+041F, becomes 1F 04.
    QByteArray utf16("\xFF\xFE", 2);
    for (QChar c : QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nПривет, мир. Добрый вечер.\n"))
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    const QString detected = writeFile(dir + QStringLiteral("/Movie.en.srt"), utf16);
    const QString empty = writeFile(dir + QStringLiteral("/Empty.srt"), QByteArray());

    const auto track = KWDVDTExtSubtitle::dvdExtraSubtitleWithFile(detected);
    EXPECT_EQ(track->path(), detected);
    EXPECT_EQ(track->codePage(), QStringLiteral("UTF-16"));
    // Only the last suffix is dropped, so "Movie.en.srt" keeps its inner dot.
    EXPECT_EQ(track->subtitleName(), QStringLiteral("Movie.en"));
    EXPECT_EQ(track->language(), QStringLiteral("en"));
    EXPECT_EQ(track->fontSize(), 12u);
    EXPECT_EQ(track->index(), 0);

    // An empty file and a missing one both still yield a track, with UTF-8 as the character set.
    EXPECT_EQ(KWDVDTExtSubtitle::dvdExtraSubtitleWithFile(empty)->codePage(), QStringLiteral("UTF-8"));
    EXPECT_EQ(KWDVDTExtSubtitle::dvdExtraSubtitleWithFile(dir + QStringLiteral("/missing.srt"))->codePage(),
              QStringLiteral("UTF-8"));

    track->setLanguage(QStringLiteral("ru"));
    track->setFontSize(20);
    track->setCodePage(QStringLiteral("WINDOWS-1251"));
    // The reset goes to fixed values and does not look at the file again: the character set
    // becomes UTF-8, although UTF-16 was detected when the track was made.
    track->resetSubtitleTrackAtt();
    EXPECT_EQ(track->language(), QStringLiteral("en"));
    EXPECT_EQ(track->fontSize(), 12u);
    EXPECT_EQ(track->codePage(), QStringLiteral("UTF-8"));
}

TEST(KWDVDTitle, IsATitleItemThatReportsSelectionChanges)
{
    auto title = KWDVDTitle::title();
    EXPECT_EQ(title->mediaType(), kZQMediaTypeDVDTitle);
    EXPECT_FALSE(title->isMainTitle());
    EXPECT_FALSE(title->isSelected());
    EXPECT_TRUE(title->outputName().isNull());
    // The setting starts at video position 0, but a new title has no tracks, so the lookup has to
    // give null.
    EXPECT_FALSE(title->selectedVideoTrack());

    // The spy must exist before the first change, as it records only signals sent after it is
    // connected.
    QSignalSpy spy(title->notifier(), &ZQMediaNodeNotifier::isSelectedChanged);
    title->setIsSelected(true);
    title->setIsSelected(true);
    title->setIsSelected(false);
    // Three calls but two changes: off to on, then on to off. Setting the same value again sends
    // nothing.
    EXPECT_EQ(spy.count(), 2);
}
