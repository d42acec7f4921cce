// Whole, untrimmed DVD titles through the conversion manager (KWVideoConverterStart) with the
// default settings (safe mode off, so titles are read through the disc's navigation), as a new
// user converts them: one road per row with one shipped profile, spread over the discs at real
// rates (video 4.5-5 Mbit/s, AC-3 192k and 448k 5.1, MP2 224k): the PAL folder, its ISO image
// and the NTSC folder, whose 5 s title is 150 frames at 29.97. Each item must end with success,
// decode without errors, keep the whole title's sound and frames, and be shown at the title's own
// shape. Then: a trimmed section of a title backed up as a stream dump, which must hold that
// section; whole titles under a comma-decimal locale, merges of titles of two shapes, the
// no-progress watchdog on stand-in engines, and a stand-in engine that writes a title's picture
// with a fraction of its sound.

#include "DVDEngineTestSupport.h"
#include "DVDShippedProfiles.h"

#include "convertAndProfile/ConvertManagerTestSupport.h"
#include "convertAndProfile/encoder/KWMEncoderCommand.h"
#include "platform/KWEngineWatchdog.h"
#include "platform/KWMachineNumbers.h"
#include "platform/KWUserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtCore/QStandardPaths>

#include <clocale>
#include <cstdio>

using namespace velmora::test;

namespace {

constexpr double kDurationTolerance = 0.5;
constexpr double kWide = 16.0 / 9;
constexpr double kStandard = 4.0 / 3;

// The small discs (600 kbit/s, AC-3 64k), the discs at real rates, and a disc with an LPCM track.
enum class Disc { PALFolder, PALImage, NTSCFolder, RatePALFolder, RatePALImage, RateNTSCFolder, LPCMFolder };

// A disc as music and concert discs are made: one 5 s PAL 16:9 title, MPEG-2 at 4.5 Mbit/s (8 at
// most) with a 48 kHz stereo LPCM track (440 Hz), authored with dvdauthor. Made once per test
// program.
QString lpcmDisc()
{
    static const QString disc = [] {
        const QString folder = makeTempDir();
        const QString title = folder + QStringLiteral("/title.mpg");
        runCapture(QStringLiteral("ffmpeg"),
                   QStringLiteral("-nostdin -v fatal -y -f lavfi -i testsrc2=size=720x576:rate=25:duration=5,"
                                  "noise=alls=12:allf=t -f lavfi -i sine=frequency=440:duration=5 -target pal-dvd "
                                  "-aspect 16:9 -b:v 4500k -maxrate 8000k -c:a pcm_s16be -ar 48000 -ac 2")
                           .split(QLatin1Char(' '))
                       << title);
        const QString xml = writeFile(folder + QStringLiteral("/dvd.xml"),
                                      QStringLiteral("<dvdauthor><vmgm/><titleset><titles>"
                                                     "<video format=\"pal\" aspect=\"16:9\" widescreen=\"nopanscan\"/>"
                                                     "<audio lang=\"en\"/><pgc><vob file=\"%1\"/></pgc></titles>"
                                                     "</titleset></dvdauthor>\n")
                                          .arg(title)
                                          .toUtf8());
        const EnvironmentOverride format("VIDEO_FORMAT", "PAL");
        runCapture(QStringLiteral("dvdauthor"),
                   {QStringLiteral("-o"), folder + QStringLiteral("/disc"), QStringLiteral("-x"), xml}, true);
        return folder + QStringLiteral("/disc");
    }();
    return disc;
}

QString discPath(Disc disc)
{
    switch (disc) {
    case Disc::LPCMFolder:
        return lpcmDisc();
    case Disc::PALFolder:
        return fixturePath(QStringLiteral("dvd/pal"));
    case Disc::PALImage:
        return fixturePath(QStringLiteral("dvd/pal.iso"));
    case Disc::NTSCFolder:
        return fixturePath(QStringLiteral("dvd/ntsc"));
    case Disc::RatePALFolder:
        return fixturePath(QStringLiteral("dvd/rate-pal"));
    case Disc::RatePALImage:
        return fixturePath(QStringLiteral("dvd/rate-pal.iso"));
    case Disc::RateNTSCFolder:
        return fixturePath(QStringLiteral("dvd/rate-ntsc"));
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
    switch (disc) {
    case Disc::NTSCFolder:
        return {3.003, kWide};
    case Disc::RateNTSCFolder:
        return {5.005, kStandard};
    case Disc::LPCMFolder:
        return {5, kWide};
    case Disc::RatePALFolder:
    case Disc::RatePALImage: {
        static constexpr TitleFacts kRatePAL[] = {{6, kWide}, {5, kStandard}};
        return kRatePAL[index];
    }
    case Disc::PALFolder:
    case Disc::PALImage:
        break;
    }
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
    int audioTrack = 0;       // 1: the PAL title's AC-3 448k 5.1 track
    // false: a video copy with the known cut defects of mencoder's copy (README): ffmpeg reports
    // damaged pictures, so its messages are not checked; its sound and frames are.
    bool cleanDecode = true;
    const char *logged = nullptr;   // a line the log must hold
};

// Rate PAL title 1: AC-3 192k stereo and 448k 5.1; title 2: MP2 224k. Rate NTSC: AC-3 192k.
const WholeTitleCase kWholeTitles[] = {
    {"AVIDivX", "DVD_To_PCGen_AVI_MP3_Audio_With_MEncoder", Disc::RatePALFolder, 0, "divx", false, true},
    {"AVIXvid", "DVD_To_PCGen_AVI_MP3_Audio_With_MEncoder", Disc::RatePALImage, 1, "xvid", false, true},
    {"AVIDivXNTSC", "DVD_To_PCGen_AVI_MP3_Audio_With_MEncoder", Disc::RateNTSCFolder, 0, "divx", false, true},
    {"H264MP4", "DVD_To_iPhone3GSAndBelow_H264_With_MEncoder", Disc::RateNTSCFolder, 0, nullptr, false, true},
    {"H264MOV", "DVD_To_Android_MeizuMX4_MOV_H264_With_MEncoder", Disc::RatePALFolder, 0, nullptr, false, true, 1},
    {"AVC", "DVD_To_PCGen_AVC_With_MEncoder", Disc::RatePALImage, 0, nullptr, false, true},
    {"FLV", "DVD_To_Video_Youtube_FLV_With_MEncoder", Disc::RateNTSCFolder, 0, nullptr, false, true},
    {"MPEG4OnePass", "DVD_To_PCGen_MP4_MPEG4_With_MEncoder", Disc::RatePALFolder, 1, nullptr, false, true},
    {"MPEG4TwoPasses", "DVD_To_PCGen_MOV_MPEG4_With_MEncoder", Disc::RateNTSCFolder, 0, nullptr, true, true},
    {"TSH264", "DVD_to_TS_Video_H264_With_Mencoder", Disc::RatePALImage, 0, nullptr, false, true},
    {"MPEG2", "DVD_To_PCGen_MPEG2_MP2_With_MEncoder", Disc::RatePALFolder, 1, nullptr, false, true},
    {"WMV", "DVD_To_PCGen_WMV_MP3_With_MEncoder", Disc::RateNTSCFolder, 0, nullptr, false, true},
    {"AudioOnly", "DVD_To_Music_MP3_With_MEncoder", Disc::RatePALImage, 0, nullptr, false, false},
    {"AudioOnly51", "DVD_To_Music_MP3_With_MEncoder", Disc::RatePALFolder, 0, nullptr, false, false, 1},
    {"AudioOnlyNTSC", "DVD_To_Music_MP3_With_MEncoder", Disc::RateNTSCFolder, 0, nullptr, false, false},
    // The title's AC-3 track copied: from its first frame, beside the whole picture.
    {"AVICopiedAC3", "DVD_To_PCGen_AVI_Copy_Audio_With_MEncoder", Disc::RatePALFolder, 0, nullptr, false, true},
    {"MPEG2CopiedAC3", "DVD_To_PCGen_MPEG_MPEG2_With_MEncoder", Disc::RateNTSCFolder, 0, nullptr, false, true},
    // An LPCM track, which mencoder cannot copy, copied as PCM (into the program stream as LPCM).
    {"AVICopiedLPCM", "DVD_To_PCGen_AVI_Copy_Audio_With_MEncoder", Disc::LPCMFolder, 0, nullptr, false, true, 0, true,
     "-oac pcm: the LPCM track (stream 160) is copied as PCM"},
    {"MPEG2CopiedLPCM", "DVD_To_PCGen_MPEG_MPEG2_With_MEncoder", Disc::LPCMFolder, 0, nullptr, false, true, 0, true,
     "-oac pcm: the LPCM track (stream 160) is copied as PCM"},
    {"MainBackupLPCM", "DVD_To_DVDMainBackup_MPEG_With_MEncoder", Disc::LPCMFolder, 0, nullptr, false, true, 0, false,
     "-oac pcm: the LPCM track (stream 160) is copied as PCM"},
    {"AC3Music", "DVD_To_Music_AC3_With_MEncoder", Disc::RatePALFolder, 0, nullptr, false, false},
    {"MainBackup", "DVD_To_DVDMainBackup_MPEG_With_MEncoder", Disc::RatePALFolder, 0, nullptr, false, true, 0, false},
    {"FullBackup", "DVD_To_DVDFullBackup_MPEG_With_MEncoder", Disc::RateNTSCFolder, 0, nullptr, false, true},
    {"MKVBackup", "DVD_Backup_To_MKV", Disc::RatePALImage, 0, nullptr, false, true},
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
    node->titleAtIndex(c.title)->setting()->setAudioIndex(c.audioTrack);
    const TitleFacts facts = titleFacts(c.disc, c.title);

    ASSERT_EQ(KWVideoConverterStart(node, c.title, nullptr, nullptr), kKWVideoConverterSucceeded);
    const QString output = node->titleAtIndex(c.title)->outputName();
    const QJsonObject probe = ffprobe(output);
    EXPECT_NEAR(formatDuration(probe), facts.seconds, kDurationTolerance);
    expectWholeStreams(output, facts.seconds, c.video, true, c.cleanDecode);
    int videos = 0;
    const QJsonObject video = firstStream(probe, "video", &videos);
    EXPECT_EQ(videos, c.video ? 1 : 0);
    if (c.video) {
        EXPECT_TRUE(showsAspect(video, facts.aspect));
    }
    if (c.logged) {
        EXPECT_TRUE(logText().contains(QLatin1String(c.logged))) << c.logged;
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, DVDWholeTitleEngineTest, ::testing::ValuesIn(kWholeTitles),
                         [](const ::testing::TestParamInfo<WholeTitleCase> &info) { return info.param.name; });

// ---- A trimmed section as a stream dump ----

struct SectionCase {
    const char *name;
    Disc disc;
    const char *titleVOB;   // the title's pictures as the disc holds them
    float startPercent, endPercent;
    int start, seconds;     // the section the trim makes of the title's whole seconds
    int audioTracks;
};

// Each start falls on a key frame of its title (PAL every 15 frames, NTSC every 18), so the
// stream copy can begin its picture exactly there: 3 s into the 6 s PAL title and the 5 s NTSC
// title. The PAL folder's section ends a second before the title's end, the others run to it.
// Rate PAL title 1 has two AC-3 tracks, rate NTSC title 1 one.
const SectionCase kSections[] = {
    {"PALFolderFromTheMiddle", Disc::RatePALFolder, "dvd/rate-pal/VIDEO_TS/VTS_01_1.VOB", 0.5f, 5.0f / 6, 3, 2, 2},
    {"PALImageSecondHalf", Disc::RatePALImage, "dvd/rate-pal/VIDEO_TS/VTS_01_1.VOB", 0.5f, 1.0f, 3, 3, 2},
    {"NTSCFolder", Disc::RateNTSCFolder, "dvd/rate-ntsc/VIDEO_TS/VTS_01_1.VOB", 0.6f, 1.0f, 3, 2, 1},
};

// The MD5 of each decoded picture of the file's first video stream, in order.
QStringList pictureDigests(const QString &path)
{
    QStringList digests;
    const QByteArray said = runCapture(QStringLiteral("ffmpeg"),
                                       {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                        QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:v:0"),
                                        QStringLiteral("-f"), QStringLiteral("framemd5"), QStringLiteral("-")});
    for (const QByteArray &line : said.split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#'))
            digests.append(QString::fromLatin1(line.split(',').last().trimmed()));
    }
    return digests;
}

double streamStart(const QJsonObject &stream)
{
    return stream.value(QStringLiteral("start_time")).toString().toDouble();
}

class DVDSectionDumpEngineTest : public DVDWholeTitleTest, public ::testing::WithParamInterface<SectionCase> {};

// The backup holds the chosen section: its first picture is the title's picture at the
// section's start (not the title's first), its sound starts with that picture, and every stream
// lasts the section.
TEST_P(DVDSectionDumpEngineTest, HoldsTheChosenSection)
{
    const SectionCase &c = GetParam();
    auto node = readDisc(discPath(c.disc), shippedDVDProfile("DVD_To_DVDFullBackup_MPEG_With_MEncoder"));
    ASSERT_TRUE(node);
    const auto setting = node->titleAtIndex(0)->setting();
    setting->setTrimEnable(true);
    setting->setTrimStartPercent(c.startPercent);
    setting->setTrimEndPercent(c.endPercent);

    ASSERT_EQ(KWVideoConverterStart(node, 0, nullptr, nullptr), kKWVideoConverterSucceeded);
    const QString output = node->titleAtIndex(0)->outputName();
    expectWholeStreams(output, c.seconds, true, true);
    for (int track = 1; track < c.audioTracks; ++track) {
        EXPECT_NEAR(decodedAudioSeconds(output, track), c.seconds, kSoundTolerance) << "decoded sound of track " << track;
    }

    const QJsonObject probe = ffprobe(output);
    int audios = 0;
    const QJsonObject audio = firstStream(probe, "audio", &audios);
    EXPECT_EQ(audios, c.audioTracks);
    // Within one AC-3 frame (32 ms) of the picture.
    EXPECT_NEAR(streamStart(audio), streamStart(firstStream(probe, "video")), 0.04);

    const QStringList title = pictureDigests(fixturePath(QString::fromLatin1(c.titleVOB)));
    const QStringList section = pictureDigests(output);
    ASSERT_FALSE(section.isEmpty());
    const double rate = decodeVideo(output).rate;
    ASSERT_GT(rate, 0);
    const qsizetype picture = title.indexOf(section.first());
    EXPECT_EQ(picture, qsizetype(std::ceil(c.start * rate))) << "the title's picture at " << picture / rate << " s";
}

INSTANTIATE_TEST_SUITE_P(Sections, DVDSectionDumpEngineTest, ::testing::ValuesIn(kSections),
                         [](const ::testing::TestParamInfo<SectionCase> &info) { return info.param.name; });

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
    Disc disc = Disc::PALFolder;
};

// The AVI and WMV profiles keep the title's frame size: their parts are 720x406 and 720x540.
// On the small disc, title 3 (2 s, 16:9) and title 2 (3 s, 4:3); on the disc at real rates,
// title 1 (6 s, 16:9, AC-3) and title 2 (5 s, 4:3, MP2).
const ShapeMerge kShapeMerges[] = {
    {"AVI", "DVD_To_PCGen_AVI_MP3_Audio_With_MEncoder", false},
    {"AVIAt640x360", "DVD_To_PCGen_AVI_MP3_Audio_With_MEncoder", true},
    {"WMV", "DVD_To_PCGen_WMV_MP3_With_MEncoder", false},
    {"MPEG2WithMP2", "DVD_To_PCGen_MPEG2_MP2_With_MEncoder", true},
    {"RealRateAVIAt640x360", "DVD_To_PCGen_AVI_MP3_Audio_With_MEncoder", true, Disc::RatePALFolder},
    {"RealRateH264MP4", "DVD_To_MacGen_MP4_H264_With_MEncoder", true, Disc::RatePALFolder},
    {"RealRateMPEG2WithMP2", "DVD_To_PCGen_MPEG2_MP2_With_MEncoder", true, Disc::RatePALImage},
};

// The frames mencoder may repeat in a merge's part to follow the sound it encoded.
constexpr double kFramesAPartMayAdd = 2;

class DVDShapeMergeEngineTest : public DVDWholeTitleTest, public ::testing::WithParamInterface<ShapeMerge> {};

TEST_P(DVDShapeMergeEngineTest, AWideAndAStandardTitleBecomeOneFileOrFailSayingWhy)
{
    // A wide and a standard title with the profile's own settings.
    const ShapeMerge &c = GetParam();
    auto node = readDisc(discPath(c.disc), shippedDVDProfile(c.profile));
    ASSERT_TRUE(node);
    if (QByteArray(c.name).endsWith("At640x360"))
        node->profile()->videoResolution()->setCurrentValue(QStringLiteral("640x360"));
    const bool small = c.disc == Disc::PALFolder;
    const QList<int> titles = small ? QList<int>{1, 2} : QList<int>{0, 1};
    for (const auto &title : node->titles())
        title->setIsSelected(false);
    double seconds = 0;
    for (const int index : titles) {
        node->titleAtIndex(index)->setIsSelected(true);
        seconds += titleFacts(c.disc, index).seconds;
    }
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
    EXPECT_NEAR(formatDuration(probe), seconds, 2 * kDurationTolerance);
    int videos = 0, audios = 0;
    firstStream(probe, "video", &videos);
    firstStream(probe, "audio", &audios);
    EXPECT_EQ(videos, 1);
    EXPECT_EQ(audios, 1);
    // Nothing is lost at the join. A part may hold a frame or two more than its title: mencoder
    // repeats frames to follow its own sound, which runs on past the title's picture (the 3 s
    // title's MPEG-2 part holds 77 frames, 75 without its sound), and 3 frames are more than 2 %
    // of the small disc's 125.
    expectWholeStreams(group->outputName(), seconds, true, true, true, titles.size() * kFramesAPartMayAdd);
}

INSTANTIATE_TEST_SUITE_P(Merges, DVDShapeMergeEngineTest, ::testing::ValuesIn(kShapeMerges),
                         [](const ::testing::TestParamInfo<ShapeMerge> &info) { return info.param.name; });

// ---- The no-progress watchdog ----

// A stand-in mencoder that reports one status line and then never moves again.
const QByteArray kStallingEngine = "#!/bin/sh\n"
                                   "echo 'MPEG-PS file format detected.'\n"
                                   "printf 'Pos:   0.1s      3f ( 5%%)  0.00fps Trem:   0min   0mb  A-V:0.000 [0:0]\\r'\n"
                                   "exec sleep 120\n";

// A stand-in that reports a moving position every 50 ms until it has run for the watchdog's limit
// (%1 s) and half of it again by its own clock, then writes its output and mencoder's closing
// summary: however busy the machine, the step outlives the limit while it moves.
const char kProgressingEngine[] =
    "#!/bin/bash\n"
    "out=''; previous=''\n"
    "for word in \"$@\"; do [ \"$previous\" = '-o' ] && out=\"$word\"; previous=\"$word\"; done\n"
    "echo 'MPEG-PS file format detected.'\n"
    "end=$((${EPOCHREALTIME/[.,]/} + %1 * 1500000))\n"
    "i=1\n"
    "while [ \"${EPOCHREALTIME/[.,]/}\" -lt $end ]; do\n"
    "  printf 'Pos: %3d.%ds %6df (%2d%%)  0.00fps Trem:   0min   0mb  A-V:0.000 [0:0]\\r' $((i/10)) $((i%10)) $i $((i % 99))\n"
    "  sleep 0.05\n"
    "  i=$((i+1))\n"
    "done\n"
    "printf 'data' > \"$out\"\n"
    "echo 'Video stream:  800.000 kbit/s  (100000 B/s)  size: 500000 bytes  5.000 secs  50 frames'\n"
    "echo 'Audio stream:  128.000 kbit/s  (16000 B/s)  size: 80000 bytes  5.000 secs'\n";

// The stalling step gets a short limit; the moving step one of 20 s, which no gap between two of
// its status lines reaches however busy the machine.
TEST_F(DVDWholeTitleTest, AStepThatStopsMovingIsEndedAndTheNextItemRuns)
{
    constexpr int kLimitSeconds = 3;
    constexpr int kMovingLimitSeconds = 20;
    KWUserDefaults::standardUserDefaults().setObject(kKWEngineNoProgressSecondsKey, kLimitSeconds);
    const auto defaultLimit = qScopeGuard(
        [] { KWUserDefaults::standardUserDefaults().removeObjectForKey(kKWEngineNoProgressSecondsKey); });
    const QString folder = makeTempDir();
    const QString stalling = writeFile(folder + QStringLiteral("/stalling"), kStallingEngine);
    const QString progressing = writeFile(folder + QStringLiteral("/progressing"),
                                          QString::fromLatin1(kProgressingEngine).arg(kMovingLimitSeconds).toUtf8());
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
    KWUserDefaults::standardUserDefaults().setObject(kKWEngineNoProgressSecondsKey, kMovingLimitSeconds);
    {
        const EnvironmentOverride engine(kKWMEncoderEnvironmentVariable, progressing.toUtf8());
        auto node = item();
        ASSERT_TRUE(node);
        EXPECT_EQ(KWVideoConverterStart(node, 2, nullptr, nullptr), kKWVideoConverterSucceeded);
        EXPECT_TRUE(QFileInfo(node->titleAtIndex(2)->outputName()).isFile());
    }
}

// ---- An output with a fraction of its sound ----

// A stand-in mencoder writes the 6 s title's picture with 0.3 s of sound and prints mencoder's
// normal closing summary, as Debian's mencoder did at real DVD rates.
TEST_F(DVDWholeTitleTest, AnOutputShortOfItsSoundFailsTheItemAndTheNextItemRuns)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    ASSERT_FALSE(ffmpeg.isEmpty());
    const QString engine = writeFile(makeTempDir() + QStringLiteral("/mencoder"), shortSoundStandIn(ffmpeg, 6, 0.3));
    QFile::setPermissions(engine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto item = [] {
        return readDisc(discPath(Disc::PALFolder), shippedDVDProfile("DVD_To_PCGen_AVI_MP3_Audio_With_MEncoder"));
    };
    QString output;
    {
        const EnvironmentOverride stand(kKWMEncoderEnvironmentVariable, engine.toUtf8());
        auto node = item();
        ASSERT_TRUE(node);
        EXPECT_EQ(KWVideoConverterStart(node, 0, nullptr, nullptr), kKWVideoConverterFailed);
        output = node->titleAtIndex(0)->outputName();
    }
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("The output %1 is incomplete: its audio stream 1 lasts 0.3").arg(output)))
        << log.toStdString();
    // The sound the disc holds is expected: the last packet of the 6 s title's track starts 5.8 s in.
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("s but (5\\.[89]|6\\.0)\\d s were expected; the item fails"))));
    // The partial file no longer stands under the output's name, so the next run gets that name.
    const QFileInfo info(output);
    const QString aside = info.dir().filePath(info.completeBaseName() + QStringLiteral(".incomplete.") + info.suffix());
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_TRUE(QFileInfo(aside).isFile());
    EXPECT_TRUE(log.contains(QStringLiteral("The incomplete output is kept as %1").arg(aside)));

    // The next item, on the real engine: the 2 s title whole.
    auto next = item();
    ASSERT_TRUE(next);
    ASSERT_EQ(KWVideoConverterStart(next, 2, nullptr, nullptr), kKWVideoConverterSucceeded);
    expectWholeStreams(next->titleAtIndex(2)->outputName(), titleFacts(Disc::PALFolder, 2).seconds, true, true);
}

// ---- An output short of the title's pictures ----

// A stand-in mencoder writes 5 s of the 6 s title's picture with sound to match and mencoder's
// normal closing summary, as mencoder did when it dropped pictures to follow its sound: picture and
// sound end together, a second short of the title.
TEST_F(DVDWholeTitleTest, AnOutputShortOfTheTitlesPicturesFailsTheItem)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    ASSERT_FALSE(ffmpeg.isEmpty());
    const QString engine = writeFile(makeTempDir() + QStringLiteral("/mencoder"), shortSoundStandIn(ffmpeg, 5, 5));
    QFile::setPermissions(engine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const EnvironmentOverride stand(kKWMEncoderEnvironmentVariable, engine.toUtf8());
    auto node = readDisc(discPath(Disc::PALFolder), shippedDVDProfile("DVD_To_PCGen_AVI_MP3_Audio_With_MEncoder"));
    ASSERT_TRUE(node);
    EXPECT_EQ(KWVideoConverterStart(node, 0, nullptr, nullptr), kKWVideoConverterFailed);
    const QString log = logText();
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("is short of pictures: its video stream 1 lasts 5\\.\\d\\d s but the "
                                                               "title's frames last 6\\.\\d\\d s; the item fails"))))
        << log.toStdString();
}

} // namespace
