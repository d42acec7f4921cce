// Whole, untrimmed DVD titles through the conversion manager (KWVideoConverterStart) with the
// default settings (safe mode off, so titles are read through the disc's navigation), as a new
// user converts them: one road per row with one shipped profile, spread over the PAL folder, its
// ISO image and the NTSC folder, whose 3 s title is 90 frames at 29.97 (3.003 s). Each item must
// end with success, last as long as its title, decode without errors and be shown at the title's
// own shape. Then: the same under a comma-decimal locale, merges of titles of two shapes, and the
// no-progress watchdog on stand-in engines.

#include "DVDEngineTestSupport.h"
#include "DVDShippedProfiles.h"

#include "convertAndProfile/ConvertManagerTestSupport.h"
#include "convertAndProfile/encoder/KWMEncoderCommand.h"
#include "platform/KWEngineWatchdog.h"
#include "platform/KWMachineNumbers.h"
#include "platform/KWUserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <clocale>
#include <cstdio>

using namespace velmora::test;

namespace {

constexpr double kDurationTolerance = 0.5;
constexpr double kWide = 16.0 / 9;
constexpr double kStandard = 4.0 / 3;

enum class Disc { PALFolder, PALImage, NTSCFolder };

QString discPath(Disc disc)
{
    switch (disc) {
    case Disc::PALFolder:
        return fixturePath(QStringLiteral("dvd/pal"));
    case Disc::PALImage:
        return fixturePath(QStringLiteral("dvd/pal.iso"));
    case Disc::NTSCFolder:
        return fixturePath(QStringLiteral("dvd/ntsc"));
    }
    return QString();
}

// The titles of the fixture discs: length and shape.
struct TitleFacts {
    double seconds;
    double aspect;
};
TitleFacts titleFacts(Disc disc, int index)
{
    if (disc == Disc::NTSCFolder)
        return {3.003, kWide};
    static constexpr TitleFacts kPAL[] = {{6, kWide}, {3, kStandard}, {2, kWide}};
    return kPAL[index];
}

using DVDWholeTitleTest = ManagerRunTest;

// ---- One road per row ----

struct WholeTitleCase {
    const char *name;
    const char *profile;
    Disc disc;
    int title;
    const char *videoCodec;   // null: the profile's codec setting stays
    bool twoPasses;
    bool video;               // the output has a picture
    // false: a video copy with the known cut defects of mencoder's copy (README): of the 2 s
    // title's 50 frames ffmpeg decodes 18, so neither its errors nor its length are checked.
    bool decodeChecked;
};

const WholeTitleCase kWholeTitles[] = {
    {"AVIDivX", "DVD_To_PCGen_AVI_MP3_Audio_With_MEncoder", Disc::PALFolder, 0, "divx", false, true, true},
    {"AVIXvid", "DVD_To_PCGen_AVI_MP3_Audio_With_MEncoder", Disc::PALImage, 1, "xvid", false, true, true},
    {"H264MP4", "DVD_To_iPhone3GSAndBelow_H264_With_MEncoder", Disc::NTSCFolder, 0, nullptr, false, true, true},
    {"H264MOV", "DVD_To_Android_MeizuMX4_MOV_H264_With_MEncoder", Disc::PALFolder, 2, nullptr, false, true, true},
    {"AVC", "DVD_To_PCGen_AVC_With_MEncoder", Disc::PALImage, 2, nullptr, false, true, true},
    {"FLV", "DVD_To_Video_Youtube_FLV_With_MEncoder", Disc::NTSCFolder, 0, nullptr, false, true, true},
    {"MPEG4OnePass", "DVD_To_PCGen_MP4_MPEG4_With_MEncoder", Disc::PALFolder, 1, nullptr, false, true, true},
    {"MPEG4TwoPasses", "DVD_To_PCGen_MOV_MPEG4_With_MEncoder", Disc::NTSCFolder, 0, nullptr, true, true, true},
    {"TSH264", "DVD_to_TS_Video_H264_With_Mencoder", Disc::PALImage, 2, nullptr, false, true, true},
    {"MPEG2", "DVD_To_PCGen_MPEG2_MP2_With_MEncoder", Disc::PALFolder, 1, nullptr, false, true, true},
    {"WMV", "DVD_To_PCGen_WMV_MP3_With_MEncoder", Disc::NTSCFolder, 0, nullptr, false, true, true},
    {"AudioOnly", "DVD_To_Music_MP3_With_MEncoder", Disc::PALImage, 2, nullptr, false, false, true},
    // The title's AC-3 track copied: from its first frame, beside the whole picture.
    {"AVICopiedAC3", "DVD_To_PCGen_AVI_Copy_Audio_With_MEncoder", Disc::PALFolder, 2, nullptr, false, true, true},
    {"MPEG2CopiedAC3", "DVD_To_PCGen_MPEG_MPEG2_With_MEncoder", Disc::NTSCFolder, 0, nullptr, false, true, true},
    {"AC3Music", "DVD_To_Music_AC3_With_MEncoder", Disc::PALFolder, 2, nullptr, false, false, true},
    {"MainBackup", "DVD_To_DVDMainBackup_MPEG_With_MEncoder", Disc::PALFolder, 2, nullptr, false, true, false},
    {"FullBackup", "DVD_To_DVDFullBackup_MPEG_With_MEncoder", Disc::NTSCFolder, 0, nullptr, false, true, true},
    {"MKVBackup", "DVD_Backup_To_MKV", Disc::PALImage, 2, nullptr, false, true, true},
};

class DVDWholeTitleEngineTest : public DVDWholeTitleTest, public ::testing::WithParamInterface<WholeTitleCase> {};

TEST_P(DVDWholeTitleEngineTest, EndsWholeAndIsShownAtTheTitlesShape)
{
    const WholeTitleCase &c = GetParam();
    auto node = readDisc(discPath(c.disc), shippedDVDProfile(c.profile));
    ASSERT_TRUE(node);
    ASSERT_TRUE(node->profile());
    if (c.videoCodec)
        node->profile()->videoCodec()->setCurrentValue(QString::fromLatin1(c.videoCodec));
    node->profile()->setUserEnableTwopassCode(c.twoPasses);
    const TitleFacts facts = titleFacts(c.disc, c.title);

    ASSERT_EQ(KWVideoConverterStart(node, c.title, nullptr, nullptr), kKWVideoConverterSucceeded);
    const QString output = node->titleAtIndex(c.title)->outputName();
    const QJsonObject probe = ffprobe(output);
    if (c.decodeChecked) {
        EXPECT_NEAR(formatDuration(probe), facts.seconds, kDurationTolerance);
        EXPECT_EQ(decodeErrors(output), QStringList());
        if (c.video) {
            EXPECT_NEAR(decodedVideoSeconds(output), facts.seconds, kDurationTolerance);
        }
    }
    int videos = 0;
    const QJsonObject video = firstStream(probe, "video", &videos);
    EXPECT_EQ(videos, c.video ? 1 : 0);
    if (c.video) {
        EXPECT_TRUE(showsAspect(video, facts.aspect));
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, DVDWholeTitleEngineTest, ::testing::ValuesIn(kWholeTitles),
                         [](const ::testing::TestParamInfo<WholeTitleCase> &info) { return info.param.name; });

// ---- A comma-decimal locale ----

// Sets the process's locale from the environment as QApplication does at start, then keeps
// machine numbers as the program's start does; the C locale comes back at the end.
class LocaleScope {
public:
    explicit LocaleScope(const QString &folder)
        : m_path("LOCPATH", QFile::encodeName(folder)), m_all("LC_ALL", "de_DE.UTF-8")
    {
        m_set = std::setlocale(LC_ALL, "") != nullptr;
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 0.5);
        m_comma = QByteArray(text) == "0,5";
        KWUseMachineNumbers();
    }
    ~LocaleScope() { std::setlocale(LC_ALL, "C.UTF-8"); }
    bool active() const { return m_set && m_comma; }

private:
    EnvironmentOverride m_path;
    EnvironmentOverride m_all;
    bool m_set = false;
    bool m_comma = false;
};

struct LocaleRoad {
    const char *profile;
    Disc disc;
    int title;
    const char *decimal;   // a number with a fraction that the vector holds; null: none
};

struct LocaleResult {
    QStringList vector;   // as built, without the output folder
    QSize size;
    double seconds = 0;
};

class DVDLocaleEngineTest : public DVDWholeTitleTest {
protected:
    LocaleResult convert(const LocaleRoad &road)
    {
        LocaleResult result;
        auto node = readDisc(discPath(road.disc), shippedDVDProfile(road.profile));
        if (!node || !node->profile()) {
            ADD_FAILURE() << "cannot read the disc for " << road.profile;
            return result;
        }
        node->titleAtIndex(road.title)->setting()->setVolume(50);
        const Argument argument(KWFindDVDArgvAssembler(road.profile)(node.get(), road.title, makeDVDOptions(m_output)));
        if (argument)
            result.vector = words(argument.get()).replaceInStrings(m_output, QStringLiteral("OUT"));
        EXPECT_EQ(KWVideoConverterStart(node, road.title, nullptr, nullptr), kKWVideoConverterSucceeded) << road.profile;
        const QString output = node->titleAtIndex(road.title)->outputName();
        const MediaProbe probe = MediaProbe::of(output);
        result.size = probe.size();
        result.seconds = probe.duration();
        QFile::remove(output);
        return result;
    }
};

TEST_F(DVDLocaleEngineTest, AZeroCommaLocaleGivesTheSameVectorsAndOutputsAsC)
{
    const QString locales = makeTempDir();
    runCapture(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                             QStringLiteral("UTF-8"), locales + QStringLiteral("/de_DE.UTF-8")});
    ASSERT_TRUE(QFileInfo(locales + QStringLiteral("/de_DE.UTF-8")).isDir());

    const LocaleRoad roads[] = {{"DVD_To_PCGen_AVI_MP3_Audio_With_MEncoder", Disc::PALFolder, 2, "volume=-6.02"},
                                {"DVD_To_iPhone3GSAndBelow_H264_With_MEncoder", Disc::NTSCFolder, 0, nullptr}};
    for (const LocaleRoad &road : roads) {
        SCOPED_TRACE(road.profile);
        const LocaleResult inC = convert(road);
        LocaleResult inGerman;
        {
            const LocaleScope german(locales);
            ASSERT_TRUE(german.active()) << "de_DE.UTF-8 did not take effect";
            inGerman = convert(road);
        }
        if (road.decimal) {
            EXPECT_TRUE(inC.vector.join(QLatin1Char(' ')).contains(QLatin1String(road.decimal)))
                << inC.vector.join(QLatin1Char(' ')).toStdString();
        }
        EXPECT_EQ(inGerman.vector, inC.vector);
        EXPECT_TRUE(inC.size.isValid());
        EXPECT_EQ(inGerman.size, inC.size);
        EXPECT_NEAR(inGerman.seconds, inC.seconds, 0.1);
        EXPECT_NEAR(inC.seconds, titleFacts(road.disc, road.title).seconds, kDurationTolerance);
    }
}

// ---- Merges of titles of two shapes ----

struct ShapeMerge {
    const char *name;
    const char *profile;
    bool merges;   // false: the parts differ in size and the item fails, saying so
};

// The AVI and WMV profiles keep the title's frame size: their parts are 720x406 and 720x540.
const ShapeMerge kShapeMerges[] = {
    {"AVI", "DVD_To_PCGen_AVI_MP3_Audio_With_MEncoder", false},
    {"AVIAt640x360", "DVD_To_PCGen_AVI_MP3_Audio_With_MEncoder", true},
    {"WMV", "DVD_To_PCGen_WMV_MP3_With_MEncoder", false},
    {"MPEG2WithMP2", "DVD_To_PCGen_MPEG2_MP2_With_MEncoder", true},
};

class DVDShapeMergeEngineTest : public DVDWholeTitleTest, public ::testing::WithParamInterface<ShapeMerge> {};

TEST_P(DVDShapeMergeEngineTest, AWideAndAStandardTitleBecomeOneFileOrFailSayingWhy)
{
    // Title 3 (2 s, 16:9) and title 2 (3 s, 4:3) with the profile's own settings.
    const ShapeMerge &c = GetParam();
    auto node = readDisc(discPath(Disc::PALFolder), shippedDVDProfile(c.profile));
    ASSERT_TRUE(node);
    if (QByteArray(c.name).endsWith("At640x360"))
        node->profile()->videoResolution()->setCurrentValue(QStringLiteral("640x360"));
    for (const auto &title : node->titles())
        title->setIsSelected(false);
    node->titleAtIndex(1)->setIsSelected(true);
    node->titleAtIndex(2)->setIsSelected(true);
    node->setMergeIntoOne(true);
    auto group = KWDVDGroupTitle::dvdGroupTitleWithDVDNode(node);
    ASSERT_TRUE(group);
    const int result = KWVideoConverterStart(group, -1, nullptr, nullptr);
    if (!c.merges) {
        EXPECT_EQ(result, kKWVideoConverterFailed);
        EXPECT_TRUE(logText().contains(QLatin1String("the parts cannot be joined: their pictures differ in size")));
        return;
    }
    ASSERT_EQ(result, kKWVideoConverterSucceeded);
    const QJsonObject probe = ffprobe(group->outputName());
    EXPECT_NEAR(formatDuration(probe), 5.0, 2 * kDurationTolerance);
    int videos = 0, audios = 0;
    firstStream(probe, "video", &videos);
    firstStream(probe, "audio", &audios);
    EXPECT_EQ(videos, 1);
    EXPECT_EQ(audios, 1);
}

INSTANTIATE_TEST_SUITE_P(Merges, DVDShapeMergeEngineTest, ::testing::ValuesIn(kShapeMerges),
                         [](const ::testing::TestParamInfo<ShapeMerge> &info) { return info.param.name; });

// ---- The no-progress watchdog ----

// A stand-in mencoder that reports one status line and then never moves again.
const QByteArray kStallingEngine = "#!/bin/sh\n"
                                   "echo 'MPEG-PS file format detected.'\n"
                                   "printf 'Pos:   0.1s      3f ( 5%%)  0.00fps Trem:   0min   0mb  A-V:0.000 [0:0]\\r'\n"
                                   "exec sleep 120\n";

// A stand-in that reports a moving position for longer than the watchdog's limit and then
// writes its output and mencoder's closing summary.
const QByteArray kProgressingEngine =
    "#!/bin/sh\n"
    "out=''; previous=''\n"
    "for word in \"$@\"; do [ \"$previous\" = '-o' ] && out=\"$word\"; previous=\"$word\"; done\n"
    "echo 'MPEG-PS file format detected.'\n"
    "i=1\n"
    "while [ $i -le 50 ]; do\n"
    "  printf 'Pos: %3d.%ds %6df (%2d%%)  0.00fps Trem:   0min   0mb  A-V:0.000 [0:0]\\r' $((i/10)) $((i%10)) $i $i\n"
    "  sleep 0.1\n"
    "  i=$((i+1))\n"
    "done\n"
    "printf 'data' > \"$out\"\n"
    "echo 'Video stream:  800.000 kbit/s  (100000 B/s)  size: 500000 bytes  5.000 secs  50 frames'\n"
    "echo 'Audio stream:  128.000 kbit/s  (16000 B/s)  size: 80000 bytes  5.000 secs'\n";

TEST_F(DVDWholeTitleTest, AStepThatStopsMovingIsEndedAndTheNextItemRuns)
{
    constexpr int kLimitSeconds = 3;
    KWUserDefaults::standardUserDefaults().setObject(kKWEngineNoProgressSecondsKey, kLimitSeconds);
    const QString folder = makeTempDir();
    const QString stalling = writeFile(folder + QStringLiteral("/stalling"), kStallingEngine);
    const QString progressing = writeFile(folder + QStringLiteral("/progressing"), kProgressingEngine);
    for (const QString &script : {stalling, progressing})
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const auto item = [] {
        return readDisc(discPath(Disc::PALFolder), shippedDVDProfile("DVD_To_PCGen_AVI_MP3_Audio_With_MEncoder"));
    };
    {
        const EnvironmentOverride engine(kKWMEncoderEnvironmentVariable, stalling.toUtf8());
        auto node = item();
        ASSERT_TRUE(node);
        EXPECT_EQ(KWVideoConverterStart(node, 2, nullptr, nullptr), kKWVideoConverterFailed);
    }
    EXPECT_TRUE(logText().contains(QStringLiteral("stopped by the watchdog: no progress for %1 s").arg(kLimitSeconds)))
        << logText().toStdString();
    {
        const EnvironmentOverride engine(kKWMEncoderEnvironmentVariable, progressing.toUtf8());
        auto node = item();
        ASSERT_TRUE(node);
        EXPECT_EQ(KWVideoConverterStart(node, 2, nullptr, nullptr), kKWVideoConverterSucceeded);
        EXPECT_TRUE(QFileInfo(node->titleAtIndex(2)->outputName()).isFile());
    }
    KWUserDefaults::standardUserDefaults().removeObjectForKey(kKWEngineNoProgressSecondsKey);
}

} // namespace
