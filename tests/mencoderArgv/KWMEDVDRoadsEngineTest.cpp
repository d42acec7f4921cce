// The DVD builders end to end through the conversion manager (KWVideoConverterStart) on the
// generated PAL disc:
// - one shipped profile per builder of the DVD table (the whole-disc ISO image and the MKV backup
//   included), on the VIDEO_TS folder or on the ISO image (the builders that read the disc
//   themselves on both), title 1 trimmed to 2 s with its second (French) track; one test per row
//   and source, so that they run in parallel. Each output is checked with ffprobe, and the item's
//   percent when its last pass ends must be 100;
// - merged titles through the MPEG-2 MP2 profile, WMV, TS H.264, M2TS MPEG-4 and the main-title
//   backup (a transport stream checked by its packets), and a stream
//   copy of an AC-3 and an MPEG-audio part, which must fail the item;
// - two TS MPEG-4 passes;
// - Stop while the ffmpeg step of a TS H.264 two-step runs.

#include "DVDEngineTestSupport.h"
#include "DVDShippedProfiles.h"

#include "convertAndProfile/ConvertManagerTestSupport.h"
#include "convertAndProfile/encoder/KWAVEncoderCommand.h"
#include "support/ChildProcesses.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace velmora::test;

namespace {

constexpr int kTrimSeconds = 2;
constexpr double kDurationTolerance = 0.5;
constexpr int kFrenchTrack = 1;
constexpr int kTitleCount = 3;

// ---- The item's percent at the end of each pass ----
//
// Each module's driver is wrapped: when the real pass returns, and before the manager lets go of
// it, the wrapper reads the progress as the progress sheet does.

std::array<const KWEncoderModuleDriver *, kKWEncoderModuleCount> s_realDrivers{};
std::mutex s_percentMutex;
QList<int> s_endPercents;

template <int M>
void wrappedPrepare(const KWConvertOptions &options)
{
    s_realDrivers[M]->prepare(options);
}
template <int M>
int wrappedStart(int argc, char **argv, int duration)
{
    const int result = s_realDrivers[M]->start(argc, argv, duration);
    KWEncodeProgress progress{};
    KWVideoConverterUpdateProgress(&progress);
    std::lock_guard lock(s_percentMutex);
    s_endPercents.append(progress.current_percent);
    return result;
}
template <int M>
void wrappedFinish()
{
    s_realDrivers[M]->finish();
}
template <int M>
void wrappedStop()
{
    s_realDrivers[M]->stop();
}
template <int M>
int wrappedProgress(KWEncodeProgress *record)
{
    return s_realDrivers[M]->progress(record);
}
template <int M>
constexpr KWEncoderModuleDriver kWrapped = {wrappedPrepare<M>, wrappedStart<M>, wrappedFinish<M>, wrappedStop<M>,
                                            wrappedProgress<M>};

void wrapDrivers()
{
    static const std::array<const KWEncoderModuleDriver *, kKWEncoderModuleCount> wrapped = {
        &kWrapped<0>, &kWrapped<1>, &kWrapped<2>, &kWrapped<3>, &kWrapped<4>};
    for (int m = 0; m < kKWEncoderModuleCount; ++m) {
        KWSetEncoderModuleDriverForTesting(m, nullptr);
        s_realDrivers[m] = KWEncoderModuleDriverFor(m);
        KWSetEncoderModuleDriverForTesting(m, wrapped[m]);
    }
    std::lock_guard lock(s_percentMutex);
    s_endPercents.clear();
}

void unwrapDrivers()
{
    for (int m = 0; m < kKWEncoderModuleCount; ++m)
        KWSetEncoderModuleDriverForTesting(m, nullptr);
}

QList<int> endPercents()
{
    std::lock_guard lock(s_percentMutex);
    return s_endPercents;
}

std::string joined(const QList<int> &numbers)
{
    QStringList texts;
    for (int number : numbers)
        texts.append(QString::number(number));
    return texts.join(QLatin1Char(' ')).toStdString();
}

// ---- The fixture ----

class DVDRoadsEngineTest : public ManagerRunTest {
protected:
    void SetUp() override
    {
        ManagerRunTest::SetUp();
        wrapDrivers();
    }
    void TearDown() override
    {
        unwrapDrivers();
        ManagerRunTest::TearDown();
    }

    // Files left in the output folder and the run folder.
    QStringList outputFiles() const { return QDir(m_output).entryList(QDir::Files | QDir::Hidden); }
    QStringList runFiles() const { return QDir(m_run).entryList(QDir::Files | QDir::Hidden); }
};

// ---- One profile per builder, on the folder and on the image ----

struct Expected {
    const char *builder;
    const char *format;   // contained in ffprobe's format name
    const char *video;    // codec; null: no video stream
    const char *audio;
    int audioStreams;
    bool chosenTrack;     // only the chosen (French) track is written
    bool trimmed;         // the output lasts the trimmed 2 s
};

const Expected kExpected[] = {
    {"DVD_To_H264_IPodOrMOV_With_MEncoder", "mp4", "h264", "aac", 1, true, true},
    {"DVD_To_H264_PSP_With_MEncoder", "mp4", "h264", "aac", 1, true, true},
    {"DVD_To_MPEG4_IPodOrMOV_With_MEncoder", "mp4", "mpeg4", "aac", 1, true, true},
    {"DVD_To_MPEG4_PSP_With_MEncoder", "mp4", "mpeg4", "aac", 1, true, true},
    {"DIVX->DVD_To_AVI_DIVX_Default_With_MEncoder | XVID->DVD_To_AVI_XVID_Default_With_MEncoder | else none", "avi",
     "mpeg4", "mp3", 1, true, true},
    {"DVD_To_AVI_DIVX_Default_With_MEncoder", "avi", "mpeg4", "mp3", 1, true, true},
    {"DVD_To_WMV_MP3_Default_With_MEncoder", "asf", "wmv2", "mp3", 1, true, true},
    {"DVD_To_AVC_Default_With_MEncoder", "mp4", "h264", "aac", 1, true, true},
    {"DVD_To_FLV_With_MEncoder", "flv", "flv1", "mp3", 1, true, true},
    {"DVD_To_TS_MPEG4_Default_With_MEncoder", "mpegts", "mpeg4", "aac", 1, true, true},
    {"DVD_To_TS_H264_Default_With_MEncoder", "mpegts", "h264", "aac", 1, true, true},
    // Written as an MPEG-2 program stream, as the builder always has.
    {"DVD_To_TS_MPEG2_Default_With_MEncoder", "mpeg", "mpeg2video", "mp2", 1, true, true},
    {"DVD_To_MPEG2_AC3_Copy_Default_With_MEncoder", "mpeg", "mpeg2video", "ac3", 1, true, true},
    {"DVD_To_MPEG2_MP2_Reencode_Default_With_MEncoder", "mpeg", "mpeg2video", "mp2", 1, true, true},
    {"DVD_To_MP3_Default_With_MEncoder", "mp3", nullptr, "mp3", 1, true, true},
    {"DVD_To_AAC_Default_With_MEncoder", "aac", nullptr, "aac", 1, true, true},
    {"DVD_To_AC3_Default_With_MEncoder", "ac3", nullptr, "ac3", 1, true, true},
    // A trimmed video copy: ffmpeg decodes only part of the cut program stream (see the rows
    // test), so its length is not checked.
    {"DVD_To_DVD_MainBackup_MPEG2_With_MEncoder", "mpeg", "mpeg2video", "ac3", 1, true, false},
    // The stream dump keeps every stream of the title.
    {"DVD_To_DVD_FullBackup_MPEG2_With_MEncoder", "mpeg", "mpeg2video", "ac3", 2, false, true},
    {"DVD_To_DVD_MainBackup_MKV", "matroska", "mpeg4", "ac3", 2, false, true},
    // The whole disc, read back below.
    {"DVD_To_DVD_MainBackup_ISO", nullptr, nullptr, nullptr, 0, false, false},
};

const Expected *expectedFor(const char *builder)
{
    for (const Expected &expected : kExpected) {
        if (QByteArray(expected.builder) == builder)
            return &expected;
    }
    return nullptr;
}

struct RoadCase {
    int row;       // in KWDVDArgvAssemblerTable
    bool image;    // the ISO image, else the VIDEO_TS folder
};

// Builders that read the disc in ways of their own, which differ between the folder and the
// image: the ISO backup (a sector copy of the image, genisoimage over the folder), the stream dump
// (the title's size read from the disc for its progress) and the MKV backup (the title's blocks
// read from the disc). They run on both sources.
const char *const kOwnReaders[] = {
    "DVD_To_DVD_MainBackup_ISO",
    "DVD_To_DVD_FullBackup_MPEG2_With_MEncoder",
    "DVD_To_DVD_MainBackup_MKV",
};

// The builders that hand the disc to mencoder as a device path run on the image; the rest of them
// on the folder. Both halves hold H.264, MPEG-4, MPEG-2, AVI and sound-only builders, so that
// each source goes through every family of the table.
const char *const kOnTheImage[] = {
    "DVD_To_MPEG4_IPodOrMOV_With_MEncoder",
    "DVD_To_H264_PSP_With_MEncoder",
    "DVD_To_AVI_DIVX_Default_With_MEncoder",
    "DIVX->DVD_To_AVI_DIVX_Default_With_MEncoder | XVID->DVD_To_AVI_XVID_Default_With_MEncoder | else none",
    "DVD_To_MPEG2_AC3_Copy_Default_With_MEncoder",
    "DVD_To_TS_MPEG2_Default_With_MEncoder",
    "DVD_To_AAC_Default_With_MEncoder",
    "DVD_To_AC3_Default_With_MEncoder",
    "DVD_To_DVD_MainBackup_MPEG2_With_MEncoder",
};

bool listed(const QByteArray &builder, const auto &names)
{
    return std::any_of(std::begin(names), std::end(names), [&](const char *name) { return builder == name; });
}

// The first row of each builder of the table: on both sources when the builder reads the disc
// itself, else on its one source.
std::vector<RoadCase> roadCases()
{
    std::vector<RoadCase> cases;
    QSet<QByteArray> builders;
    for (int i = 0; i < kKWDVDArgvAssemblerRowCount; ++i) {
        const QByteArray builder(KWDVDArgvAssemblerTable[i].builder);
        if (builders.contains(builder))
            continue;
        builders.insert(builder);
        if (listed(builder, kOwnReaders)) {
            cases.push_back({i, false});
            cases.push_back({i, true});
        } else {
            cases.push_back({i, listed(builder, kOnTheImage)});
        }
    }
    return cases;
}

class DVDRoadEngineTest : public DVDRoadsEngineTest, public ::testing::WithParamInterface<RoadCase> {};

TEST_P(DVDRoadEngineTest, TitleOneConvertsThroughTheManager)
{
    const KWDVDArgvAssemblerRow &row = KWDVDArgvAssemblerTable[GetParam().row];
    const Expected *expected = expectedFor(row.builder);
    ASSERT_TRUE(expected) << "no expectation for the builder " << row.builder;
    const QString source = fixturePath(GetParam().image ? QStringLiteral("dvd/pal.iso") : QStringLiteral("dvd/pal"));
    auto node = readDisc(source, shippedDVDProfile(row.name));
    ASSERT_TRUE(node);
    ASSERT_TRUE(node->profile());
    ASSERT_EQ(node->titles().size(), kTitleCount);
    trimTitle(*node->titleAtIndex(0), kTrimSeconds, kFrenchTrack);

    ASSERT_EQ(KWVideoConverterStart(node, 0, nullptr, nullptr), kKWVideoConverterSucceeded);
    const QList<int> percents = endPercents();
    ASSERT_FALSE(percents.isEmpty());
    EXPECT_EQ(percents.last(), 100) << "percents at the ends of the passes: " << joined(percents);
    const QString output = node->titleAtIndex(0)->outputName();
    EXPECT_EQ(QFileInfo(output).absolutePath(), m_output);
    EXPECT_EQ(outputFiles(), QStringList{QFileInfo(output).fileName()});

    if (!expected->format) {
        // The disc image holds the whole disc, whatever the trim.
        const std::optional<QVariantMap> copy = ZQDVDUtilities::readDVDIFODevice(output, QString());
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->value(kKWDVDListOfTitlesKey).value<KWDVDTitleList>().size(), kTitleCount);
        return;
    }
    const QJsonObject probe = ffprobe(output);
    const QString format = probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("format_name")).toString();
    EXPECT_TRUE(format.split(QLatin1Char(',')).contains(QLatin1String(expected->format))) << format.toStdString();
    int videos = 0, audios = 0;
    const QJsonObject video = firstStream(probe, "video", &videos);
    const QJsonObject audio = firstStream(probe, "audio", &audios);
    EXPECT_EQ(videos, expected->video ? 1 : 0);
    if (expected->video) {
        EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QLatin1String(expected->video));
    }
    EXPECT_EQ(audios, expected->audioStreams);
    EXPECT_EQ(audio.value(QStringLiteral("codec_name")).toString(), QLatin1String(expected->audio));
    if (expected->trimmed) {
        EXPECT_NEAR(formatDuration(probe), kTrimSeconds, kDurationTolerance);
        expectWholeStreams(output, kTrimSeconds, expected->video != nullptr, true);
    }
    if (expected->chosenTrack) {
        EXPECT_NEAR(toneOf(output), kFrenchTone, kFrenchTone * 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, DVDRoadEngineTest, ::testing::ValuesIn(roadCases()),
                         [](const ::testing::TestParamInfo<RoadCase> &info) {
                             return std::to_string(KWDVDArgvAssemblerTable[info.param.row].row) + "_"
                                    + KWDVDArgvAssemblerTable[info.param.row].name
                                    + (info.param.image ? "_Image" : "_Folder");
                         });

// ---- Merged titles ----

struct MergeCase {
    const char *name;
    const char *row;
    int titles[2];
    bool trim;            // both titles trimmed to 2 s, to the profile's frame size
    const char *format;   // null: the merge fails
    const char *video;
    const char *audio;
    double seconds;       // 0: not checked
    const char *failure = nullptr;   // the log line of a merge that fails
    int frames = 0;                  // the merge's frames where its stated rate is not the titles'
};

const MergeCase kMerges[] = {
    {"MPEG2WithMP2", "DVD_To_PCGen_MPEG2_MP2_With_MEncoder", {0, 1}, true, "mpeg", "mpeg2video", "mp2", 4.0},
    {"WMV", "DVD_To_PCGen_WMV_MP3_With_MEncoder", {0, 1}, true, "asf", "wmv2", "mp3", 4.0},
    // The transport-stream profiles join their parts into the transport stream their single
    // titles are written in, whatever the name's extension (.ts, .m2ts).
    {"TSH264", "DVD_to_TS_Video_H264_With_Mencoder", {0, 1}, true, "mpegts", "h264", "aac", 4.0, nullptr, 100},
    {"M2TSMPEG4", "DVD_to_M2TS_Video_MPEG4_With_Mencoder", {0, 1}, true, "mpegts", "mpeg4", "aac", 4.0},
    // Two AC-3 titles of one shape, copied whole: mencoder's copies of the titles are themselves
    // partly undecodable (ffmpeg reads 108 of title 1's 151 frames and 18 of title 3's 50); ffmpeg
    // joins the two copies stream for stream, and each stream of the joined file lasts the 8 s.
    {"MainBackupOfTwoAC3Titles", "DVD_To_DVDMainBackup_MPEG_With_MEncoder", {0, 2}, false, "mpeg", "mpeg2video", "ac3",
     0},
    // A copy of title 1 (AC-3, 720x576) and title 2 (MPEG audio, 352x288): parts of two picture
    // sizes are refused before the join runs.
    {"MainBackupOfAnAC3AndAnMPEGAudioTitle", "DVD_To_DVDMainBackup_MPEG_With_MEncoder", {0, 1}, false, nullptr,
     nullptr, nullptr, 0, "EncoderCore: the parts cannot be joined: their pictures differ in size"},
};

class DVDMergeEngineTest : public DVDRoadsEngineTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(DVDMergeEngineTest, SelectedTitlesBecomeOneFileAndThePartsGo)
{
    const MergeCase &c = GetParam();
    auto node = readDisc(fixturePath(QStringLiteral("dvd/pal")), shippedDVDProfile(c.row));
    ASSERT_TRUE(node);
    ASSERT_EQ(node->titles().size(), kTitleCount);
    if (c.trim) {
        // A frame size and aspect of the profile's own: with "keep origin" the parts of titles
        // of different shapes get different frame sizes, which no copy join accepts.
        node->profile()->videoResolution()->setCurrentValue(QStringLiteral("640x360"));
        node->profile()->videoAspect()->setCurrentValue(QStringLiteral("16x9"));
    }
    for (const int index : c.titles) {
        const auto title = node->titleAtIndex(index);
        if (c.trim)
            trimTitle(*title, kTrimSeconds, index == 0 ? kFrenchTrack : 0);
        else
            title->setting()->setAudioIndex(index == 0 ? kFrenchTrack : 0);
    }
    for (const auto &title : node->titles())
        title->setIsSelected(false);
    for (const int index : c.titles)
        node->titleAtIndex(index)->setIsSelected(true);
    node->setMergeIntoOne(true);
    auto group = KWDVDGroupTitle::dvdGroupTitleWithDVDNode(node);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->titles().size(), 2);

    const int result = KWVideoConverterStart(group, -1, nullptr, nullptr);
    for (const int index : c.titles) {
        const QString part = node->titleAtIndex(index)->outputName();
        EXPECT_FALSE(part.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(part)) << "part left: " << part.toStdString();
    }
    EXPECT_EQ(runFiles(), QStringList());
    if (!c.format) {
        EXPECT_EQ(result, kKWVideoConverterFailed);
        const QString log = logText();
        EXPECT_TRUE(log.contains(QLatin1String(c.failure))) << log.toStdString();
        return;
    }
    ASSERT_EQ(result, kKWVideoConverterSucceeded);
    const QList<int> percents = endPercents();
    ASSERT_FALSE(percents.isEmpty());
    EXPECT_EQ(percents.last(), 100) << joined(percents);
    EXPECT_EQ(outputFiles(), QStringList{QFileInfo(group->outputName()).fileName()});
    const QJsonObject probe = ffprobe(group->outputName());
    const QString format = probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("format_name")).toString();
    EXPECT_TRUE(format.split(QLatin1Char(',')).contains(QLatin1String(c.format))) << format.toStdString();
    if (qstrcmp(c.format, "mpegts") == 0) {
        // The content, not the name: 188-byte packets each opening with the sync byte, behind a
        // 4-byte arrival stamp (192 bytes) where the name ends in ".m2ts", as ffmpeg writes them.
        QFile file(group->outputName());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        ASSERT_FALSE(bytes.isEmpty());
        const bool stamped = group->outputName().endsWith(QLatin1String(".m2ts"));
        const qsizetype packet = stamped ? 192 : 188;
        EXPECT_EQ(bytes.size() % packet, 0);
        qsizetype unsynced = 0;
        for (qsizetype at = stamped ? 4 : 0; at < bytes.size(); at += packet)
            unsynced += bytes.at(at) != 0x47;
        EXPECT_EQ(unsynced, 0) << "packets without the sync byte";
    }
    int videos = 0, audios = 0;
    const QJsonObject video = firstStream(probe, "video", &videos);
    const QJsonObject audio = firstStream(probe, "audio", &audios);
    EXPECT_EQ(videos, 1);
    EXPECT_EQ(audios, 1);
    EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QLatin1String(c.video));
    EXPECT_EQ(audio.value(QStringLiteral("codec_name")).toString(), QLatin1String(c.audio));
    if (c.seconds > 0) {
        EXPECT_NEAR(formatDuration(probe), c.seconds, 2 * kDurationTolerance);
        // Sound and pictures from both parts: the join dropped neither. H.264 in a transport
        // stream states twice its frame rate: its frames are counted against the titles' 25.
        expectWholeStreams(group->outputName(), c.seconds, !c.frames, true);
        if (c.frames) {
            const qint64 frames = decodeVideo(group->outputName()).frames;
            EXPECT_GE(double(frames), c.frames * (1 - kFramesTolerance)) << "decoded frames";
            EXPECT_LE(double(frames), c.frames * (1 + kFramesTolerance)) << "decoded frames";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Merges, DVDMergeEngineTest, ::testing::ValuesIn(kMerges),
                         [](const ::testing::TestParamInfo<MergeCase> &info) { return info.param.name; });

// ---- Two passes, Stop ----

TEST_F(DVDRoadsEngineTest, TwoTSMPEG4PassesShareOneStatisticsFile)
{
    auto node = readDisc(fixturePath(QStringLiteral("dvd/pal")), shippedDVDProfile("DVD_to_TS_Video_MPEG4_With_Mencoder"));
    ASSERT_TRUE(node);
    trimTitle(*node->titleAtIndex(0), kTrimSeconds, kFrenchTrack);
    node->profile()->setUserEnableTwopassCode(true);
    ASSERT_EQ(KWVideoConverterStart(node, 0, nullptr, nullptr), kKWVideoConverterSucceeded);
    const QString log = logText();
    EXPECT_TRUE(log.contains(QLatin1String(":vpass=1"))) << "first pass";
    EXPECT_TRUE(log.contains(QLatin1String(":vpass=2"))) << "second pass";
    const QList<int> percents = endPercents();
    ASSERT_EQ(percents.size(), 2);
    EXPECT_EQ(percents.last(), 100) << joined(percents);
    const QString output = node->titleAtIndex(0)->outputName();
    const QJsonObject probe = ffprobe(output);
    EXPECT_EQ(probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("format_name")).toString(),
              QStringLiteral("mpegts"));
    EXPECT_EQ(firstStream(probe, "video").value(QStringLiteral("codec_name")).toString(), QStringLiteral("mpeg4"));
    EXPECT_EQ(firstStream(probe, "audio").value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
    EXPECT_NEAR(formatDuration(probe), kTrimSeconds, kDurationTolerance);
    EXPECT_NEAR(toneOf(output), kFrenchTone, kFrenchTone * 0.1);
    EXPECT_EQ(runFiles(), QStringList());
    EXPECT_EQ(outputFiles(), QStringList{QFileInfo(output).fileName()});
}

TEST_F(DVDRoadsEngineTest, StopDuringTheAudioStepOfATSH264TitleEndsItAsStopped)
{
    // ffmpeg reading at a hundredth of the title's speed: the audio step of the 2 s title lasts
    // about 200 s unless stopped, far longer than the hang guard.
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    ASSERT_FALSE(ffmpeg.isEmpty());
    const QString script = makeTempDir() + QStringLiteral("/ffmpeg");
    writeFile(script, "#!/bin/sh\nexec '" + ffmpeg.toUtf8() + "' -readrate 0.01 \"$@\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const EnvironmentOverride paced(kKWFFmpegEnvironmentVariable, script.toUtf8());

    auto node = readDisc(fixturePath(QStringLiteral("dvd/pal")), shippedDVDProfile("DVD_to_TS_Video_H264_With_Mencoder"));
    ASSERT_TRUE(node);
    trimTitle(*node->titleAtIndex(0), kTrimSeconds, kFrenchTrack);
    std::atomic<int> result{-100};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = KWVideoConverterStart(node, 0, nullptr, nullptr);
        done = true;
    });
    const bool audioStep = waitFor([&] { return done || logText().contains(QLatin1String("EncoderCore: running ffmpeg")); },
                                   kRunHangGuardMs);
    KWVideoConverterInterrupt();
    const bool ended = waitFor([&] { return done.load(); }, int(kStopHangGuardMs));
    if (!ended)
        killDescendants();
    worker.join();
    ASSERT_TRUE(audioStep);
    ASSERT_FALSE(logText().contains(QLatin1String("EncoderCore: ffmpeg succeeded"))) << "the step ended before the Stop";
    EXPECT_TRUE(ended) << "the step went on after Stop";
    EXPECT_EQ(result, kKWVideoConverterStopped);
    EXPECT_TRUE(childProcesses().isEmpty());
    EXPECT_FALSE(logText().contains(QLatin1String("failed with")));
    EXPECT_EQ(runFiles(), QStringList());
}

} // namespace
