// Merged DVD titles whose sound ends before their picture, through the conversion manager with
// the shipped profiles' default settings, on a disc made here at real rates (MPEG-2 at 4.5 Mbit/s,
// AC-3 192k): title 1 holds 6 s of picture and 3 s of sound, title 2 3 s of each. Every second
// of each title carries a white flash and a 1 kHz beep at its half second, so each part's sound
// can be held against its picture in the merged file: every beep must fall on its own flash, read
// both by the sound's time stamps and by its sample count (as a player that counts samples plays
// it). AVI (MP3 written by mencoder), MP4 (AAC written by ffmpeg), WMV (ASF, whose picture packets
// are read well ahead of the sound's) and MPEG-2 program streams. A copy of the main movie of
// titles whose sound codecs differ keeps every title's sound. Then a merge with a music profile,
// which the task list never offers, fails in words. Single titles whose sound starts after their
// picture, as authoring tools often write them, one with MP2 sound and one whose sound starts
// before its picture, through the same roads, and late ones at the other standard's rate: every
// picture kept, the whole sound, and every beep on its flash. Copies of the main movie of titles
// with MP2 sound, AC-3 sound and AC-3 sound that starts late, alone and merged: every picture of
// the titles and every beep on its flash.

#include "DVDEngineTestSupport.h"
#include "DVDShippedProfiles.h"

#include "convertAndProfile/ConvertManagerTestSupport.h"
#include "support/MediaMarks.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

using namespace velmora::test;

namespace {

constexpr int kMarkedRate = 25;
constexpr double kMarkAt = 0.5;           // the flash and the beep, into each second
constexpr double kMarkLength = 0.08;
constexpr double kMarkTolerance = 0.1;    // seconds between a beep and its flash
constexpr double kCopiedMarkTolerance = 0.08;   // the same, on a copy of the main movie
constexpr int kMarkSampleRate = 8000;     // the sound is read back as mono at this rate

struct MarkedTitle {
    int picture;   // whole seconds
    int sound;
    QStringList languages = {QStringLiteral("en")};   // one AC-3 stereo track each, all with the beeps
    int kilobits = 192;                                // of each track
};
const QList<MarkedTitle> kMarkedTitles = {{6, 3}, {3, 3}};
// Title 1's sound a second shorter than its picture, in German at the 448 kbit/s of many discs;
// title 2 with an English and a French track, which title 1 lacks.
const QList<MarkedTitle> kShortSoundTitles = {{3, 2, {QStringLiteral("de")}, 448},
                                              {3, 3, {QStringLiteral("en"), QStringLiteral("fr")}, 192}};

// A disc of the titles, authored by the shared real-rate helper.
QString makeMarkedDisc(const QList<MarkedTitle> &spec)
{
    const QString folder = makeTempDir();
    QStringList titles;
    QList<QStringList> languages;
    for (qsizetype i = 0; i < spec.size(); ++i) {
        const QString mark = QStringLiteral("between(mod(t,1),%1,%2)").arg(kMarkAt).arg(kMarkAt + kMarkLength);
        titles << folder + QStringLiteral("/title%1.mpg").arg(i + 1);
        languages << spec[i].languages;
        QStringList arguments = {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                 QStringLiteral("testsrc2=size=720x576:rate=%1:duration=%2,noise=alls=12:allf=t,"
                                                "drawbox=w=iw:h=ih:color=white:t=fill:enable='%3'")
                                     .arg(kMarkedRate).arg(spec[i].picture).arg(mark)};
        for (qsizetype track = 0; track < spec[i].languages.size(); ++track)
            arguments << "-f" << "lavfi" << "-i"
                      << QStringLiteral("aevalsrc='0.5*sin(2*PI*1000*t)*%1':s=48000:d=%2").arg(mark).arg(spec[i].sound);
        for (qsizetype input = 0; input <= spec[i].languages.size(); ++input)
            arguments << "-map" << QString::number(input);
        arguments << "-target" << "pal-dvd" << "-aspect" << "16:9" << "-b:v" << "4500k" << "-maxrate" << "8000k"
                  << "-c:a" << "ac3" << "-b:a" << QStringLiteral("%1k").arg(spec[i].kilobits) << "-ac" << "2" << titles.last();
        runCapture(QStringLiteral("ffmpeg"), arguments);
    }
    return authorPALWideDisc(folder, titles, languages);
}

// The discs of kMarkedTitles and kShortSoundTitles; each made once per test program.
QString markedDisc()
{
    static const QString disc = makeMarkedDisc(kMarkedTitles);
    return disc;
}

QString shortSoundDisc()
{
    static const QString disc = makeMarkedDisc(kShortSoundTitles);
    return disc;
}

// Text as an option value inside a filter graph: escaped for the option, then for the graph.
QString markedGraphValue(const QString &text)
{
    QString value;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('\'') || c == QLatin1Char(':'))
            value += QLatin1Char('\\');
        value += c;
    }
    QString graph;
    for (const QChar c : value) {
        if (QStringLiteral("\\'[],;").contains(c))
            graph += QLatin1Char('\\');
        graph += c;
    }
    return graph;
}

// Where marks begin: the first of each run of marked readings, a run at least 0.3 s after the last.
QList<double> markOnsets(const QList<QPair<double, bool>> &readings)
{
    QList<double> found;
    bool before = false;
    for (const auto &[at, marked] : readings) {
        if (marked && !before && (found.isEmpty() || at - found.last() > 0.3))
            found.append(at);
        before = marked;
    }
    return found;
}

// A stream's first time stamp (the first sound track's, or the file's), in seconds.
double startTime(const QString &path, bool sound)
{
    return runCapture(QStringLiteral("ffprobe"),
                      {"-v", "error", "-select_streams", "a:0", "-show_entries",
                       sound ? "stream=start_time" : "format=start_time", "-of", "csv=p=0", path})
        .trimmed()
        .toDouble();
}

// The time stamps of the flashes, from the file's start: frames whose mean brightness is near white.
QList<double> flashTimes(const QString &path)
{
    const QByteArray said = runCapture(
        QStringLiteral("ffprobe"),
        {"-v", "error", "-f", "lavfi", "-i", QStringLiteral("movie=%1,signalstats").arg(markedGraphValue(path)),
         "-show_entries", "frame=best_effort_timestamp_time:frame_tags=lavfi.signalstats.YAVG", "-of", "csv=p=0"});
    const double origin = startTime(path, false);
    QList<QPair<double, bool>> readings;
    for (const QByteArray &line : said.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() == 2)
            readings.append({fields[0].toDouble() - origin, fields[1].toDouble() > 170});
    }
    return markOnsets(readings);
}


// The beeps of the first sound track from the file's start, the track read as mono samples:
// counted from its first sample's time stamp, or each placed by its own time stamp (a gap in them
// filled with silence; ffmpeg counts time stamps from the file's start).
QList<double> beepTimes(const QString &path, bool byTimeStamps)
{
    QStringList arguments = {"-nostdin", "-v", "error", "-i", path, "-map", "0:a:0"};
    if (byTimeStamps)
        arguments << "-af" << "aresample=async=1:first_pts=0";
    arguments << "-ac" << "1" << "-ar" << QString::number(kMarkSampleRate) << "-f" << "s16le" << "-";
    const QByteArray samples = runCapture(QStringLiteral("ffmpeg"), arguments);
    const auto *data = reinterpret_cast<const qint16 *>(samples.constData());
    const qsizetype count = samples.size() / 2;
    constexpr int kWindow = kMarkSampleRate / 100;
    const double first = byTimeStamps ? 0 : startTime(path, true) - startTime(path, false);
    QList<QPair<double, bool>> readings;
    for (qsizetype start = 0; start + kWindow <= count; start += kWindow) {
        double energy = 0;
        for (int i = 0; i < kWindow; ++i)
            energy += double(data[start + i]) * data[start + i];
        readings.append({first + double(start) / kMarkSampleRate, std::sqrt(energy / kWindow) > 3000});
    }
    return markOnsets(readings);
}

// Every title's flashes come one a second through its picture, and each of its beeps (one a
// second through its sound) within kMarkTolerance of the flash of the same second.
void expectBeepsOnTheirFlashes(const QList<MarkedTitle> &titles, const QList<double> &flashes,
                               const QList<double> &beeps, const char *reading, double tolerance = kMarkTolerance)
{
    SCOPED_TRACE(reading);
    int pictures = 0, sounds = 0;
    for (const MarkedTitle &title : titles) {
        pictures += title.picture;
        sounds += title.sound;
    }
    ASSERT_EQ(flashes.size(), pictures);
    ASSERT_EQ(beeps.size(), sounds);
    qsizetype flash = 0, beep = 0;
    double furthest = 0;
    for (qsizetype part = 0; part < titles.size(); ++part) {
        for (int second = 0; second < titles[part].sound; ++second) {
            EXPECT_NEAR(beeps[beep + second], flashes[flash + second], tolerance)
                << "title " << part + 1 << ", second " << second;
            furthest = std::max(furthest, std::abs(beeps[beep + second] - flashes[flash + second]));
        }
        flash += titles[part].picture;
        beep += titles[part].sound;
    }
    // The largest gap between a beep and its flash, in the test's XML report.
    ::testing::Test::RecordProperty(QByteArray("furthest_beep_").append(reading).replace(' ', '_').toStdString(),
                                    QByteArray::number(furthest, 'f', 3).toStdString());
}

using DVDMergeSoundTest = ManagerRunTest;

struct MarkedMergeRoad {
    const char *name;
    const char *profile;
    const char *language = nullptr;   // of the merged file's sound; null: the container has none
    bool otherRate = false;           // the picture written at the other standard's rate
};

const MarkedMergeRoad kMarkedMergeRoads[] = {
    {"AVI", "DVD_To_PCGen_AVI_MP3_Audio_With_MEncoder"},
    {"MP4", "DVD_To_MacGen_MP4_H264_With_MEncoder", "eng"},
    {"WMV", "DVD_To_WP8Mobile_General_WMV_With_MEncoder"},
    {"MPEG2", "DVD_To_PCGen_MPEG2_MP2_With_MEncoder"},
};

class DVDMergeSoundRoadTest : public DVDMergeSoundTest, public ::testing::WithParamInterface<MarkedMergeRoad> {};

// Each part is given silence to the end of its picture, so the next part's sound starts with its
// picture, whether a player follows the time stamps or counts the samples.
TEST_P(DVDMergeSoundRoadTest, EveryTitlesBeepsFallOnItsFlashes)
{
    auto node = readDisc(markedDisc(), shippedDVDProfile(GetParam().profile));
    ASSERT_TRUE(node);
    ASSERT_EQ(node->titles().size(), kMarkedTitles.size());
    const QString output = convertEveryTitleMerged(node);
    ASSERT_FALSE(output.isNull());

    const DecodedStreams decoded = decodeStreams(output);
    EXPECT_EQ(decoded.errors.join(QLatin1Char('\n')).toStdString(), "");
    int picture = 0;
    for (const MarkedTitle &title : kMarkedTitles)
        picture += title.picture;
    ASSERT_GT(decoded.frameRate, 0);
    EXPECT_NEAR(double(decoded.videoFrames), picture * decoded.frameRate, picture * decoded.frameRate * 0.02);
    EXPECT_NEAR(decoded.audioSeconds, picture, kSoundTolerance) << "sound to the end of the last picture";

    const QList<double> flashes = flashTimes(output);
    expectBeepsOnTheirFlashes(kMarkedTitles, flashes, beepTimes(output, true), "by time stamps");
    expectBeepsOnTheirFlashes(kMarkedTitles, flashes, beepTimes(output, false), "by sample count");
    if (GetParam().language) {
        EXPECT_EQ(MediaProbe::of(output).languages("audio"), QStringList{QString::fromLatin1(GetParam().language)});
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, DVDMergeSoundRoadTest, ::testing::ValuesIn(kMarkedMergeRoads),
                         [](const ::testing::TestParamInfo<MarkedMergeRoad> &info) { return info.param.name; });

// "Title to MKV" merges title 1, whose sound ends a second before its picture, with title 2: the
// part of title 1 is given silence to its picture's end, so title 2's beeps stay on its flashes;
// each sound track keeps the language of the first title that has it (title 2's French one, which
// title 1 lacks, too) and the first keeps the 448 kbit/s of title 1's sound.
TEST_F(DVDMergeSoundTest, ATitleToMKVMergeKeepsEachTracksPlaceLanguageAndRate)
{
    auto node = readDisc(shortSoundDisc(), shippedDVDProfile("DVD_Backup_To_MKV"));
    ASSERT_TRUE(node);
    ASSERT_EQ(node->titles().size(), kShortSoundTitles.size());
    const QString output = convertEveryTitleMerged(node);
    ASSERT_TRUE(output.endsWith(QLatin1String(".mkv"))) << output.toStdString();

    const DecodedStreams decoded = decodeStreams(output);
    EXPECT_EQ(decoded.errors.join(QLatin1Char('\n')).toStdString(), "");
    const int picture = kShortSoundTitles[0].picture + kShortSoundTitles[1].picture;
    EXPECT_NEAR(double(decoded.videoFrames), picture * kMarkedRate, picture * kMarkedRate * kFramesTolerance);
    EXPECT_NEAR(decoded.audioSeconds, picture, kSoundTolerance);
    EXPECT_NEAR(decodedAudioSeconds(output, 1), picture, kSoundTolerance) << "the French track";

    const QList<double> flashes = flashTimes(output);
    expectBeepsOnTheirFlashes(kShortSoundTitles, flashes, beepTimes(output, true), "by time stamps");
    expectBeepsOnTheirFlashes(kShortSoundTitles, flashes, beepTimes(output, false), "by sample count");

    const MediaProbe probe = MediaProbe::of(output);
    EXPECT_EQ(probe.languages("audio"), (QStringList{QStringLiteral("ger"), QStringLiteral("fre")}));
    EXPECT_EQ(probe.first("audio").value(QStringLiteral("bit_rate")).toString(), QStringLiteral("448000"));
}

// A title's sound converted into MP4 or MOV alone carries the disc's language for it: title 1's
// only track, and title 2's second track when it is the one chosen; in a movie as the code of its
// own table ("fra", where MP4 holds "fre").
TEST_F(DVDMergeSoundTest, ATitlesSoundInMP4CarriesItsLanguage)
{
    const struct {
        int title;
        int track;
        const char *language;
        const char *row;
    } cases[] = {{0, 0, "ger", "DVD_To_MacGen_MP4_H264_With_MEncoder"},
                 {1, 1, "fre", "DVD_To_MacGen_MP4_H264_With_MEncoder"},
                 {1, 1, "fra", "DVD_To_PCGen_MOV_MPEG4_With_MEncoder"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        auto node = readDisc(shortSoundDisc(), shippedDVDProfile(c.row));
        ASSERT_TRUE(node);
        node->titleAtIndex(c.title)->setting()->setAudioIndex(c.track);
        ASSERT_EQ(KWVideoConverterStart(node, c.title, nullptr, nullptr), kKWVideoConverterSucceeded)
            << logText().toStdString();
        const QString output = node->titleAtIndex(c.title)->outputName();
        expectWholeStreams(output, kShortSoundTitles[c.title].picture, true, false);
        EXPECT_EQ(MediaProbe::of(output).languages("audio"), QStringList{QString::fromLatin1(c.language)});
    }
}

// ---- Titles whose sound starts after their picture ----

// One title of its own title set, 4 s of marked picture at real rates (MPEG-2 at 4.5 Mbit/s, 8
// at most): its stereo sound, `lead` seconds after the first picture (before it when negative),
// still beeps at the half second of each second of the picture it lasts under.
struct LateSoundTitle {
    const char *name;
    bool ntsc;
    const char *codec;   // ffmpeg's encoder of the sound
    int kilobits;
    double lead;
    // Two subpicture tracks, the second's first packet before the first's (libavformat's reader
    // numbers them the other way round): track 0 a box from 1.0 s to 3.5 s, track 1 one from 0.5 s
    // to 0.9 s.
    bool subpictures = false;
    double picture = 4;   // seconds (NTSC: times 1.001)
};
constexpr int kLateSoundPicture = 4;
constexpr double kLateMarkTolerance = 0.08;   // seconds between a beep and its decoded flash
const MarkedMergeRoad kLateSoundRoads[] = {
    {"MP4", "DVD_To_MacGen_MP4_H264_With_MEncoder"},
    {"MPEG2", "DVD_To_PCGen_MPEG2_MP2_With_MEncoder"},
    {"AVI", "DVD_To_PCGen_AVI_MP3_Audio_With_MEncoder"},
    {"WMV", "DVD_To_PCGen_WMV_MP3_With_MEncoder"},
};
const LateSoundTitle kLateSoundTitles[] = {
    {"PALAC3Late", false, "ac3", 192, 0.3, true},
    {"NTSCAC3Late", true, "ac3", 448, 0.3},
    {"PALMP2Late", false, "mp2", 224, 0.2},
    // Sound that starts before the picture; sound so late that mencoder's own delay lost the last
    // beep, 0.22 s before the title's end.
    {"NTSCAC3Early", true, "ac3", 448, -0.2},
    {"PALAC3VeryLate", false, "ac3", 192, 0.6, false, 3.72},
};
// The 0.3 s late titles, written at the other standard's rate (PAL at 29.97, NTSC at 25).
const MarkedMergeRoad kOtherRateRoads[] = {
    {"MP4OtherRate", "DVD_To_MacGen_MP4_H264_With_MEncoder", nullptr, true},
    {"AVIOtherRate", "DVD_To_PCGen_AVI_MP3_Audio_With_MEncoder", nullptr, true},
};

// The title's picture in seconds.
double lateSoundSeconds(const LateSoundTitle &title)
{
    return title.ntsc ? title.picture * 1.001 : title.picture;
}

// The disc of kLateSoundTitles, in that order; made once per test program.
QString lateSoundDisc()
{
    static const QString disc = [] {
        const QString folder = makeTempDir();
        QList<AuthoredTitle> titles;
        int number = 0;
        for (const LateSoundTitle &title : kLateSoundTitles) {
            const QString path = folder + QStringLiteral("/title%1.mpg").arg(++number);
            const QString mark = QStringLiteral("between(mod(t+%1,1),%2,%3)").arg(title.lead).arg(kMarkAt).arg(kMarkAt + kMarkLength);
            const QString rate = title.ntsc ? QStringLiteral("30000/1001") : QStringLiteral("25");
            const double seconds = lateSoundSeconds(title);
            runCapture(QStringLiteral("ffmpeg"),
                       {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        QStringLiteral("testsrc2=size=%1:rate=%2:duration=%3,noise=alls=12:allf=t,"
                                       "drawbox=w=iw:h=ih:color=white:t=fill:enable='between(mod(t,1),%4,%5)'")
                            .arg(title.ntsc ? QStringLiteral("720x480") : QStringLiteral("720x576"), rate)
                            .arg(seconds)
                            .arg(kMarkAt)
                            .arg(kMarkAt + kMarkLength),
                        "-itsoffset", QString::number(title.lead), "-f", "lavfi", "-i",
                        QStringLiteral("aevalsrc='0.5*sin(2*PI*1000*t)*%1':s=48000:d=%2").arg(mark).arg(seconds - title.lead),
                        "-target", title.ntsc ? "ntsc-dvd" : "pal-dvd", "-aspect", "16:9", "-b:v", "4500k", "-maxrate",
                        "8000k", "-c:a", title.codec, "-b:a", QStringLiteral("%1k").arg(title.kilobits), "-ac", "2", path});
            if (!title.subpictures) {
                titles.append({path, title.ntsc});
                continue;
            }
            const QString withFirst = addSubpictureBox(path, 0, 1.0, 3.5);
            titles.append({addSubpictureBox(withFirst, 1, 0.5, 0.9), false, {QStringLiteral("en")},
                           {QStringLiteral("en"), QStringLiteral("fr")}});
        }
        return authorWideDisc(folder, titles);
    }();
    return disc;
}

class DVDLateSoundRoadTest
    : public DVDMergeSoundTest,
      public ::testing::WithParamInterface<std::tuple<MarkedMergeRoad, int>> {};

// The title converts whole: every picture (at another rate, the title's length at that rate)
// within a frame (mencoder that drops pictures to follow its sound, or starts the sound with the
// first picture, fails the item or the beeps), the sound as long as the picture within two frames
// (mencoder's own delay wrote the track's length, its lead included, and lost the last beep), and
// every beep on its decoded flash, by time stamps and by sample count.
TEST_P(DVDLateSoundRoadTest, EveryPictureIsKeptAndEveryBeepFallsOnItsFlash)
{
    const auto &[road, index] = GetParam();
    const LateSoundTitle &title = kLateSoundTitles[index];
    auto node = readDisc(lateSoundDisc(), shippedDVDProfile(road.profile));
    ASSERT_TRUE(node);
    if (road.otherRate)
        node->profile()->videoFrameRate()->setCurrentValue(title.ntsc ? QStringLiteral("25") : QStringLiteral("29.97"));
    ASSERT_EQ(KWVideoConverterStart(node, index, nullptr, nullptr), kKWVideoConverterSucceeded) << logText().toStdString();
    const QString output = node->titleAtIndex(index)->outputName();
    const double seconds = lateSoundSeconds(title);
    const DecodedStreams decoded = decodeStreams(output);
    EXPECT_EQ(decoded.errors.join(QLatin1Char('\n')).toStdString(), "");
    ASSERT_GT(decoded.frameRate, 0);
    EXPECT_NEAR(decoded.frameRate, road.otherRate == title.ntsc ? 25 : 30000.0 / 1001, 0.01);
    EXPECT_NEAR(double(decoded.videoFrames), seconds * decoded.frameRate, 1) << "frames of the title";
    EXPECT_NEAR(decoded.audioSeconds, decoded.videoFrames / decoded.frameRate, 2 / decoded.frameRate)
        << "sound as long as the picture";

    // The marks of the seconds before the sound starts have no beep.
    const QList<double> flashes = flashTimes(output);
    ASSERT_EQ(flashes.size(), int(std::floor(seconds - kMarkAt)) + 1);
    const int silent = title.lead > kMarkAt ? int(std::ceil(title.lead - kMarkAt)) : 0;
    const int beeps = int(flashes.size()) - silent;
    const QList<MarkedTitle> marked = {{beeps, beeps}};
    for (const bool byTimeStamps : {true, false})
        expectBeepsOnTheirFlashes(marked, flashes.mid(silent), beepTimes(output, byTimeStamps),
                                  byTimeStamps ? "by time stamps" : "by sample count", kLateMarkTolerance);
}

const auto lateSoundRowName = [](const ::testing::TestParamInfo<std::tuple<MarkedMergeRoad, int>> &info) {
    return std::string(std::get<0>(info.param).name) + kLateSoundTitles[std::get<1>(info.param)].name;
};
INSTANTIATE_TEST_SUITE_P(Roads, DVDLateSoundRoadTest,
                         ::testing::Combine(::testing::ValuesIn(kLateSoundRoads),
                                            ::testing::Range(0, int(std::size(kLateSoundTitles)))),
                         lateSoundRowName);
// The PAL and the NTSC title 0.3 s late.
INSTANTIATE_TEST_SUITE_P(OtherRate, DVDLateSoundRoadTest,
                         ::testing::Combine(::testing::ValuesIn(kOtherRateRoads), ::testing::Values(0, 1)),
                         lateSoundRowName);

// The late title's first subpicture track, chosen, shows on every road: read by libavformat's
// reader, whose numbers for the tracks follow their first packets, it is still the track chosen
// (its box shows at 1.2 s; the other track's has gone by then).
TEST_F(DVDMergeSoundTest, ALateTitlesChosenSubpictureShowsOnEveryRoad)
{
    const int index = 0;
    ASSERT_TRUE(kLateSoundTitles[index].subpictures);
    for (const MarkedMergeRoad &road : kLateSoundRoads) {
        SCOPED_TRACE(road.name);
        auto node = readDisc(lateSoundDisc(), shippedDVDProfile(road.profile));
        ASSERT_TRUE(node);
        const auto setting = node->titleAtIndex(index)->setting();
        setting->setSubtitleEnable(true);
        setting->setSubtitleIndex(0);
        ASSERT_EQ(KWVideoConverterStart(node, index, nullptr, nullptr), kKWVideoConverterSucceeded)
            << logText().toStdString();
        const SubpictureReading subpicture = readSubpicture(node->titleAtIndex(index)->outputName());
        EXPECT_GT(subpicture.darkPixels, subpicture.boxHalf / 3) << "no subpicture in the lower third at 1.2 s";
    }
}

// A copy of the main movie made of an AC-3 title and an MP2 title (fixture dvd/unlike-sound, 3 s
// each, the camera clips' marks): the merged file's sound is one codec and lasts both titles'
// pictures, and each title's three beeps fall on its flashes as both are decoded (a copied
// picture that repeats frames to follow its sound drifts away from them).
TEST_F(DVDMergeSoundTest, AMainMovieCopyOfTitlesWithUnlikeSoundKeepsEveryTitlesSound)
{
    auto node = readDisc(fixturePath(QStringLiteral("dvd/unlike-sound")),
                         shippedDVDProfile("DVD_To_DVDMainBackup_MPEG_With_MEncoder"));
    ASSERT_TRUE(node);
    ASSERT_EQ(node->titles().size(), 2);
    const QString output = convertEveryTitleMerged(node);
    ASSERT_FALSE(output.isNull());

    const MarkedStreams read = readMarkedStreams(output);
    constexpr double kPicture = 6;
    EXPECT_NEAR(double(read.videoFrames), kPicture * kMarkedRate, kPicture * kMarkedRate * kFramesTolerance);
    EXPECT_NEAR(read.audioSeconds, kPicture, kSoundTolerance) << "sound under both titles' pictures";
    EXPECT_EQ(MediaProbe::of(output).first("audio").value(QStringLiteral("codec_name")).toString(), QStringLiteral("ac3"));
    ASSERT_EQ(read.marks.flashes.size(), 6);
    for (const auto &[reading, beeps] : {std::pair{"by time stamps", read.marks.beepsByTime},
                                         std::pair{"by sample count", read.marks.beepsBySamples}}) {
        SCOPED_TRACE(reading);
        ASSERT_EQ(beeps.size(), 6) << "both titles' beeps";
        for (qsizetype i = 0; i < beeps.size(); ++i)
            EXPECT_NEAR(beeps[i], read.marks.flashes[i], kCopiedMarkTolerance) << "second " << i;
    }
}

// ---- Copies of the main movie ----

// 4 s titles of their own title sets at real rates (MPEG-2 at 4.5 Mbit/s, 8 at most), each with
// a flash and a beep 0.8 s into each second of its picture, the last in its last 0.25 s; the
// sound, `lead` seconds after the first picture (before it when negative), still beeps with the flashes.
struct CopiedTitle {
    bool ntsc;
    const char *codec;   // ffmpeg's encoder of the sound
    int kilobits;
    double lead;
};
constexpr int kCopiedSeconds = 4;
constexpr double kCopiedMarkAt = 0.8;
const CopiedTitle kCopiedTitles[] = {{false, "ac3", 192, 0},
                                     {false, "mp2", 224, 0},
                                     {false, "ac3", 192, 0.3},
                                     {true, "ac3", 448, 0.6},
                                     // Sound that starts before the picture.
                                     {true, "ac3", 448, -0.2}};

// The disc of kCopiedTitles, in that order; made once per test program.
QString copiedTitlesDisc()
{
    static const QString disc = [] {
        const QString folder = makeTempDir();
        QList<AuthoredTitle> titles;
        for (const CopiedTitle &title : kCopiedTitles) {
            const QString path = folder + QStringLiteral("/title%1.mpg").arg(titles.size() + 1);
            const double seconds = title.ntsc ? kCopiedSeconds * 1.001 : kCopiedSeconds;
            const QString flash = QStringLiteral("between(mod(t,1),%1,%2)").arg(kCopiedMarkAt).arg(kCopiedMarkAt + kMarkLength);
            // No beep before the picture starts (a sound that starts before it is silent there).
            const QString beep = QStringLiteral("between(mod(t+%1,1),%2,%3)*gte(t+%1,0)")
                                     .arg(title.lead)
                                     .arg(kCopiedMarkAt)
                                     .arg(kCopiedMarkAt + kMarkLength);
            runCapture(QStringLiteral("ffmpeg"),
                       {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        QStringLiteral("testsrc2=size=%1:rate=%2:duration=%3,noise=alls=12:allf=t,"
                                       "drawbox=w=iw:h=ih:color=white:t=fill:enable='%4'")
                            .arg(title.ntsc ? QStringLiteral("720x480") : QStringLiteral("720x576"),
                                 title.ntsc ? QStringLiteral("30000/1001") : QStringLiteral("25"))
                            .arg(seconds)
                            .arg(flash),
                        "-itsoffset", QString::number(title.lead), "-f", "lavfi", "-i",
                        QStringLiteral("aevalsrc='0.5*sin(2*PI*1000*t)*%1':s=48000:d=%2").arg(beep).arg(seconds - title.lead),
                        "-target", title.ntsc ? "ntsc-dvd" : "pal-dvd", "-aspect", "16:9", "-b:v", "4500k", "-maxrate",
                        "8000k", "-c:a", title.codec, "-b:a", QStringLiteral("%1k").arg(title.kilobits), "-ac", "2", path});
            titles.append({path, title.ntsc});
        }
        return authorWideDisc(folder, titles);
    }();
    return disc;
}

// Where a stream of the file ends by its time stamps, from the file's start: the latest end of
// its packets (time stamp and length).
double streamEnd(const QString &path, const char *stream)
{
    const QByteArray said = runCapture(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", stream, "-show_entries",
                                                                   "packet=pts_time,duration_time", "-of", "csv=p=0", path});
    double end = 0;
    for (const QByteArray &line : said.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() >= 2)
            end = std::max(end, fields[0].toDouble() + fields[1].toDouble());
    }
    return end - startTime(path, false);
}

struct MainMovieCopy {
    const char *name;
    std::vector<int> titles;   // of kCopiedTitles; more than one are merged
};
const MainMovieCopy kMainMovieCopies[] = {
    {"OnTimeAC3", {0}},
    {"OnTimeMP2", {1}},
    {"AC3Late300ms", {2}},
    {"NTSCAC3Late600ms", {3}},
    {"MP2AndLateAC3MergedAfterAC3", {0, 1, 2}},
    {"NTSCAC3Early200ms", {4}},
};

class DVDMainMovieCopyTest : public DVDMergeSoundTest, public ::testing::WithParamInterface<MainMovieCopy> {};

// The copy holds every picture of its titles, decoded clean, every beep (the last one included)
// within 0.08 s of its flash as both are decoded, by time stamps, and sound to the end of the
// picture within two frames.
TEST_P(DVDMainMovieCopyTest, KeepsEveryPictureAndEveryBeepOnItsFlash)
{
    const std::vector<int> &copied = GetParam().titles;
    auto node = readDisc(copiedTitlesDisc(), shippedDVDProfile("DVD_To_DVDMainBackup_MPEG_With_MEncoder"));
    ASSERT_TRUE(node);
    ASSERT_EQ(node->titles().size(), qsizetype(std::size(kCopiedTitles)));
    QString output;
    if (copied.size() == 1) {
        ASSERT_EQ(KWVideoConverterStart(node, copied[0], nullptr, nullptr), kKWVideoConverterSucceeded)
            << logText().toStdString();
        output = node->titleAtIndex(copied[0])->outputName();
    } else {
        for (qsizetype i = 0; i < node->titles().size(); ++i)
            node->titleAtIndex(int(i))->setIsSelected(std::find(copied.begin(), copied.end(), i) != copied.end());
        node->setMergeIntoOne(true);
        const auto group = KWDVDGroupTitle::dvdGroupTitleWithDVDNode(node);
        ASSERT_TRUE(group);
        ASSERT_EQ(KWVideoConverterStart(group, -1, nullptr, nullptr), kKWVideoConverterSucceeded) << logText().toStdString();
        output = group->outputName();
    }

    // ffmpeg's program-stream reader gives one AC-3 packet of a merged "vob" file twice at times
    // ("non monotonically increasing dts", the same packet position twice), which its decoder
    // reports; every other message is the file's.
    QStringList errors = decodeErrors(output);
    errors.removeIf([](const QString &line) { return line.contains(QLatin1String("non monotonically increasing dts")); });
    EXPECT_EQ(errors.join(QLatin1Char('\n')).toStdString(), "");
    qint64 frames = 0;
    for (const int title : copied)
        frames += kCopiedTitles[title].ntsc ? kCopiedSeconds * 30 : kCopiedSeconds * 25;
    const DecodedVideo video = decodeVideo(output);
    EXPECT_EQ(video.frames, frames) << "the titles' pictures";
    ASSERT_GT(video.rate, 0);
    const double pictureEnd = streamEnd(output, "v:0");
    EXPECT_NEAR(streamEnd(output, "a:0"), pictureEnd, 2 / video.rate) << "the sound's end against the picture's";

    // The beeps by their time stamps as the decoder gives them (a track that starts late is not
    // counted from the file's start).
    const QList<double> flashes = flashTimes(output), beeps = readMediaMarks(output).beepsByTime;
    ASSERT_EQ(flashes.size(), qsizetype(copied.size()) * kCopiedSeconds);
    ASSERT_EQ(beeps.size(), flashes.size());
    double furthest = 0, sum = 0;
    for (qsizetype i = 0; i < beeps.size(); ++i) {
        sum += beeps[i] - flashes[i];
        EXPECT_NEAR(beeps[i], flashes[i], kCopiedMarkTolerance) << "title " << copied[i / kCopiedSeconds] + 1 << ", second " << i % kCopiedSeconds;
        furthest = std::max(furthest, std::abs(beeps[i] - flashes[i]));
    }
    // On average the sound sits where the disc has it: a frame off (the sound laid from the
    // copy's first decoded packet, not its first picture) is 0.033-0.04 s.
    EXPECT_NEAR(sum / double(beeps.size()), 0, kCopiedMarkTolerance / 4) << "the beeps' mean place against their flashes";
    RecordProperty("furthest_beep", QByteArray::number(furthest, 'f', 3).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Titles, DVDMainMovieCopyTest, ::testing::ValuesIn(kMainMovieCopies),
                         [](const ::testing::TestParamInfo<MainMovieCopy> &info) { return info.param.name; });

// The task list keeps a DVD item with a music profile unmerged; merged titles that reach the
// conversion with one fail at once, before any title is converted, and the log says why.
TEST_F(DVDMergeSoundTest, AMergeWithAMusicProfileFailsInWords)
{
    auto node = readDisc(markedDisc(), shippedDVDProfile("DVD_To_Music_MP3_With_MEncoder"));
    ASSERT_TRUE(node);
    for (const auto &title : node->titles())
        title->setIsSelected(true);
    node->setMergeIntoOne(true);
    const auto group = KWDVDGroupTitle::dvdGroupTitleWithDVDNode(node);
    ASSERT_TRUE(group);
    EXPECT_EQ(KWVideoConverterStart(group, -1, nullptr, nullptr), kKWVideoConverterFailed);
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("cannot be merged with the profile \"MP3 Audio\"")) &&
                log.contains(QStringLiteral("turn off \"Merge titles\"")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String(kKWArgumentFailedMessage)));
    EXPECT_FALSE(log.contains(QStringLiteral("EncoderCore: running"))) << "no title was converted";
    for (const auto &title : node->titles())
        EXPECT_TRUE(title->outputName().isEmpty());
}

} // namespace
