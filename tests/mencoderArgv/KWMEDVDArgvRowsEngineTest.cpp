// Every row of the DVD roads that the encoder core runs converts title 1 of the generated PAL
// disc, trimmed to its first second or two (trimSecondsOf), with its shipped profile, through its
// table entry and the encoder core.
// Each output is checked with ffprobe: container, codecs (and the AVI tag), picture size as the
// "-vf" chain fits it, duration, the chosen second audio track (660 Hz), "Simple Profile" for
// MPEG-4 video, and for music the profile's sample rate (the track's 48000 Hz for "keep origin").
// The disc backups run through their own modules and are tested with them.
//
// Many rows build the same vector but for their output folder: every row builds and checks its
// own vector, and the encoder runs once per distinct vector in the process (SharedEngineRuns.h);
// the test's "run" property names the row whose run it checked. The table runs as four
// processes: the H.264 rows, the MPEG-4 rows, the AVI rows whose builder the codec chooses and
// the rest.

#include "DVDEngineTestSupport.h"
#include "DVDShippedProfiles.h"
#include "support/SharedEngineRuns.h"

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using namespace velmora::test;

namespace {

// The H.264 and MPEG-4 roads whose muxer the suffix chooses (most of the table, and the costliest
// encodes) convert title 1's first second: their sound, AAC written by ffmpeg, lasts the second,
// and the tone is read from 0.5 s to 1.5 s. The other roads convert 2 s: a copied AC-3 track (or
// one encoded by mencoder) of a 1 s cut holds less than the half second after 0.5 s that the
// tone reading needs.
int trimSecondsOf(const KWDVDArgvAssemblerRow &row)
{
    const QByteArray road(row.road);
    return road.startsWith("H.264, muxer chosen") || road.startsWith("MPEG-4, muxer chosen") ? 1 : 2;
}
constexpr double kDurationTolerance = 0.5;
constexpr int kFrenchTrack = 1;

// The rows of the roads whose name begins with the prefix, or with an empty prefix the rows of
// every other road. Rows of different roads never share a vector, so each part of the table
// (a process of its own) runs the engine only for its own distinct vectors.
std::vector<int> builtRows(const char *roadPrefix)
{
    static const char *const kSplitRoads[] = {"H.264, muxer chosen", "MPEG-4, muxer chosen", "AVI, builder chosen"};
    std::vector<int> rows;
    for (int i = 0; i < kKWDVDArgvAssemblerRowCount; ++i) {
        const KWDVDArgvAssemblerRow &row = KWDVDArgvAssemblerTable[i];
        const QByteArray entry(row.entryFunction);
        const bool ownModule = entry == "DVD_Backup_To_ISO" || entry == "DVD_Backup_To_MKV"
                               || QByteArray(row.builder) == "DVD_To_DVD_FullBackup_MPEG2_With_MEncoder";
        const QByteArray road(row.road);
        const bool inPart = *roadPrefix ? road.startsWith(roadPrefix)
                                        : std::none_of(std::begin(kSplitRoads), std::end(kSplitRoads),
                                                       [&](const char *split) { return road.startsWith(split); });
        if (isBuiltDVDRoad(row) && !ownModule && inPart)
            rows.push_back(i);
    }
    return rows;
}

QString valueAfter(const QStringList &vector, const char *option)
{
    const qsizetype at = vector.indexOf(QLatin1String(option));
    return at >= 0 && at + 1 < vector.size() ? vector.at(at + 1) : QString();
}

// The frame size the chain asks for: expand's size, else scale's, with -2 (0 here) for a side the
// scaler chooses.
QSize chainSize(const QString &chain)
{
    static const QRegularExpression expand(QStringLiteral("expand=(\\d+):(\\d+)"));
    static const QRegularExpression scale(QStringLiteral("scale=(-?\\d+):(-?\\d+)"));
    QRegularExpressionMatch match = expand.match(chain);
    if (!match.hasMatch())
        match = scale.match(chain);
    if (!match.hasMatch())
        return QSize();
    return QSize(std::max(0, match.captured(1).toInt()), std::max(0, match.captured(2).toInt()));
}

class KWMEDVDArgvRowsEngineTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        temporaryFolder = makeTempDir();
        KWAVVideoArgvSetTemporaryFolder(temporaryFolder);
    }
    void TearDown() override
    {
        KWAVVideoArgvSetTemporaryFolder(QString());
        if (HasFailure())
            std::printf("%s\n", readFile(KWCurrentLogFilePath()).right(6000).constData());
    }

    QString temporaryFolder;
};

// The checks of a row's output against the row's vector and profile.
void verifyRowOutput(const QStringList &vector, const KWDVDNode &node, const QString &output, int trimSeconds)
{
    const QJsonObject probe = readOnce(output, [&] { return ffprobe(output); });
    const QString format = probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("format_name")).toString();
    int videoCount = 0, audioCount = 0;
    const QJsonObject video = firstStream(probe, "video", &videoCount);
    const QJsonObject audio = firstStream(probe, "audio", &audioCount);
    const QString muxer = valueAfter(vector, "-of");
    const QString lavf = valueAfter(vector, "-lavfopts");
    const bool music = muxer == QLatin1String("rawaudio");
    ASSERT_EQ(videoCount, music ? 0 : 1) << format.toStdString();
    ASSERT_EQ(audioCount, 1);
    const QString videoCodec = video.value(QStringLiteral("codec_name")).toString();
    const QString audioCodec = audio.value(QStringLiteral("codec_name")).toString();
    const QString audioEncoder = valueAfter(vector, "-oac");

    if (music) {
        const QString codec = audioEncoder == QLatin1String("mp3lame") ? QStringLiteral("mp3")
                              : audioEncoder == QLatin1String("faac")  ? QStringLiteral("aac")
                                                                       : QStringLiteral("ac3");
        EXPECT_EQ(audioCodec, codec);
        const QString rate = valueAfter(vector, "-srate");
        const int expectedRate = rate.isEmpty() || rate == QLatin1String("keep origin") ? 48000 : rate.toInt();
        EXPECT_EQ(audio.value(QStringLiteral("sample_rate")).toString().toInt(), expectedRate);
    } else if (muxer == QLatin1String("avi")) {
        EXPECT_EQ(format, QStringLiteral("avi"));
        EXPECT_EQ(videoCodec, QStringLiteral("mpeg4"));
        EXPECT_EQ(video.value(QStringLiteral("codec_tag_string")).toString(), valueAfter(vector, "-ffourcc"));
        EXPECT_EQ(audioCodec, audioEncoder == QLatin1String("copy") ? QStringLiteral("ac3") : QStringLiteral("mp3"));
    } else if (muxer == QLatin1String("mpeg")) {
        EXPECT_EQ(format, QStringLiteral("mpeg"));
        EXPECT_EQ(videoCodec, QStringLiteral("mpeg2video"));
        EXPECT_EQ(audioCodec, audioEncoder == QLatin1String("copy") ? QStringLiteral("ac3") : QStringLiteral("mp2"));
    } else if (lavf == QLatin1String("format=flv")) {
        EXPECT_EQ(format, QStringLiteral("flv"));
        EXPECT_EQ(videoCodec, QStringLiteral("flv1"));
        EXPECT_EQ(audioCodec, QStringLiteral("mp3"));
    } else if (lavf == QLatin1String("format=wmv")) {
        EXPECT_EQ(format, QStringLiteral("asf"));
        EXPECT_EQ(videoCodec, QStringLiteral("wmv2"));
        EXPECT_EQ(audioCodec, QStringLiteral("mp3"));
    } else {
        if (lavf == QLatin1String("format=mpegts"))
            EXPECT_EQ(format, QStringLiteral("mpegts"));
        else
            EXPECT_TRUE(format.contains(QLatin1String("mp4"))) << format.toStdString();
        EXPECT_EQ(audioCodec, QStringLiteral("aac"));
        if (valueAfter(vector, "-ovc") == QLatin1String("x264")) {
            EXPECT_EQ(videoCodec, QStringLiteral("h264"));
        } else {
            EXPECT_EQ(videoCodec, node.profile()->videoCodec()->currentValue());
            EXPECT_EQ(video.value(QStringLiteral("profile")).toString(), QStringLiteral("Simple Profile"));
        }
    }

    if (!music && !vector.contains(QLatin1String("-vf"))) {
        // A video copy keeps the title's picture.
        EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), 720);
        EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), 576);
    } else if (!music) {
        const QSize asked = chainSize(valueAfter(vector, "-vf"));
        const int width = video.value(QStringLiteral("width")).toInt();
        const int height = video.value(QStringLiteral("height")).toInt();
        EXPECT_TRUE(asked.width() == 0 || asked.width() == width) << asked.width() << " x " << width;
        EXPECT_TRUE(asked.height() == 0 || asked.height() == height) << asked.height() << " x " << height;
        EXPECT_GT(width, 0);
        EXPECT_GT(height, 0);
    }
    if (!music) {
        EXPECT_TRUE(showsAspect(video, 16.0 / 9));   // title 1 is 16:9
    }
    // Not checked for the trimmed video copy (the main backup): mencoder reports 2.04 s and 48
    // frames written, but ffmpeg decodes only 18 of them (1.28 s) from the cut program stream.
    // The whole-title copy is checked in KWMEDVDArgvEngineTest.
    if (valueAfter(vector, "-ovc") != QLatin1String("copy")) {
        EXPECT_NEAR(formatDuration(probe), trimSeconds, kDurationTolerance);
    }
    EXPECT_NEAR(readOnce(output, [&] { return toneOf(output); }), kFrenchTone, kFrenchTone * 0.1);
}

TEST_P(KWMEDVDArgvRowsEngineTest, ShippedProfileConvertsTitleOne)
{
    const KWDVDArgvAssemblerRow &row = KWDVDArgvAssemblerTable[GetParam()];
    SCOPED_TRACE(row.name);
    auto node = readDisc(fixturePath(QStringLiteral("dvd/pal")), shippedDVDProfile(row.name));
    ASSERT_TRUE(node);
    ASSERT_TRUE(node->profile());
    const int trimSeconds = trimSecondsOf(row);
    trimTitle(*node->titleAtIndex(0), trimSeconds, kFrenchTrack);
    const QString outputDir = makeTempDir();
    Argument argument(KWFindDVDArgvAssembler(row.name)(node.get(), 0, makeDVDOptions(outputDir)));
    ASSERT_TRUE(argument);
    const QStringList vector = words(argument.get());
    const QString output = node->titleAtIndex(0)->outputName();
    const QString rowName = QStringLiteral("%1_%2").arg(row.row).arg(QLatin1String(row.name));

    const QString key = sharedEngineRunKey(vector, {{outputDir, QStringLiteral("<output folder>")},
                                                    {temporaryFolder, QStringLiteral("<temporary folder>")}});
    const SharedEngineRun &run = sharedEngineRun(key, rowName, output, [&] {
        return runEncoderCore(*argument) == kEncoderSucceeded;
    });
    RecordProperty("run", run.row.toStdString());
    ASSERT_TRUE(run.succeeded) << "run of " << run.row.toStdString() << ": "
                               << vector.join(QLatin1Char(' ')).toStdString();
    verifyRowOutput(vector, *node, run.output, trimSeconds);
}

std::string rowTestName(const ::testing::TestParamInfo<int> &info)
{
    return std::to_string(info.param + 1) + "_" + KWDVDArgvAssemblerTable[info.param].name;
}

// The H.264 rows in two processes by their place in the table (a row's neighbours are mostly of
// its own profile family, whose runs they share): together they took near three minutes.
std::vector<int> halfOf(const std::vector<int> &rows, bool later)
{
    const auto middle = rows.begin() + std::ptrdiff_t(rows.size() / 2);
    return later ? std::vector<int>(middle, rows.end()) : std::vector<int>(rows.begin(), middle);
}

INSTANTIATE_TEST_SUITE_P(H264Rows, KWMEDVDArgvRowsEngineTest,
                         ::testing::ValuesIn(halfOf(builtRows("H.264, muxer chosen"), false)), rowTestName);
INSTANTIATE_TEST_SUITE_P(H264LaterRows, KWMEDVDArgvRowsEngineTest,
                         ::testing::ValuesIn(halfOf(builtRows("H.264, muxer chosen"), true)), rowTestName);
INSTANTIATE_TEST_SUITE_P(MPEG4Rows, KWMEDVDArgvRowsEngineTest,
                         ::testing::ValuesIn(builtRows("MPEG-4, muxer chosen")), rowTestName);
INSTANTIATE_TEST_SUITE_P(AVIRows, KWMEDVDArgvRowsEngineTest, ::testing::ValuesIn(builtRows("AVI, builder chosen")),
                         rowTestName);
INSTANTIATE_TEST_SUITE_P(OtherRows, KWMEDVDArgvRowsEngineTest, ::testing::ValuesIn(builtRows("")), rowTestName);

} // namespace
