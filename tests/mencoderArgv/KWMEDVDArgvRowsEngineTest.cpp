// Every row of the built DVD roads converts title 1 of the generated PAL disc, trimmed to 2 s,
// with its shipped profile, through its table entry and the encoder core; one test per row so
// that the rows run in parallel. Each output is checked with ffprobe: container, codecs (and the
// AVI tag), picture size as the "-vf" chain fits it, duration, the chosen second audio track
// (660 Hz), and "Simple Profile" for MPEG-4 video.

#include "DVDEngineTestSupport.h"
#include "DVDShippedProfiles.h"

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"

#include <vector>

using namespace velmora::test;

namespace {

constexpr int kTrimSeconds = 2;
constexpr double kDurationTolerance = 0.5;
constexpr int kFrenchTrack = 1;

std::vector<int> builtRows()
{
    std::vector<int> rows;
    for (int i = 0; i < kKWDVDArgvAssemblerRowCount; ++i) {
        if (isBuiltDVDRoad(KWDVDArgvAssemblerTable[i]))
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
    void SetUp() override { KWAVVideoArgvSetTemporaryFolder(makeTempDir()); }
    void TearDown() override
    {
        KWAVVideoArgvSetTemporaryFolder(QString());
        if (HasFailure())
            std::printf("%s\n", readFile(KWCurrentLogFilePath()).right(6000).constData());
    }
};

TEST_P(KWMEDVDArgvRowsEngineTest, ShippedProfileConvertsTitleOne)
{
    const KWDVDArgvAssemblerRow &row = KWDVDArgvAssemblerTable[GetParam()];
    SCOPED_TRACE(row.name);
    auto node = readDisc(fixturePath(QStringLiteral("dvd/pal")), shippedDVDProfile(row.name));
    ASSERT_TRUE(node);
    ASSERT_TRUE(node->profile());
    trimTitle(*node->titleAtIndex(0), kTrimSeconds, kFrenchTrack);
    Argument argument(KWFindDVDArgvAssembler(row.name)(node.get(), 0, makeDVDOptions(makeTempDir())));
    ASSERT_TRUE(argument);
    const QStringList vector = words(argument.get());
    ASSERT_EQ(runEncoderCore(*argument), kEncoderSucceeded) << vector.join(QLatin1Char(' ')).toStdString();

    const QString output = node->titleAtIndex(0)->outputName();
    const QJsonObject probe = ffprobe(output);
    const QString format = probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("format_name")).toString();
    int videoCount = 0, audioCount = 0;
    const QJsonObject video = firstStream(probe, "video", &videoCount);
    const QJsonObject audio = firstStream(probe, "audio", &audioCount);
    ASSERT_EQ(videoCount, 1) << format.toStdString();
    ASSERT_EQ(audioCount, 1);
    const QString videoCodec = video.value(QStringLiteral("codec_name")).toString();
    const QString audioCodec = audio.value(QStringLiteral("codec_name")).toString();

    const QString muxer = valueAfter(vector, "-of");
    const QString lavf = valueAfter(vector, "-lavfopts");
    if (muxer == QLatin1String("avi")) {
        EXPECT_EQ(format, QStringLiteral("avi"));
        EXPECT_EQ(videoCodec, QStringLiteral("mpeg4"));
        EXPECT_EQ(video.value(QStringLiteral("codec_tag_string")).toString(), valueAfter(vector, "-ffourcc"));
        EXPECT_EQ(audioCodec, valueAfter(vector, "-oac") == QLatin1String("copy") ? QStringLiteral("ac3") : QStringLiteral("mp3"));
    } else if (lavf == QLatin1String("format=flv")) {
        EXPECT_EQ(format, QStringLiteral("flv"));
        EXPECT_EQ(videoCodec, QStringLiteral("flv1"));
        EXPECT_EQ(audioCodec, QStringLiteral("mp3"));
    } else {
        EXPECT_TRUE(format.contains(QLatin1String("mp4"))) << format.toStdString();
        EXPECT_EQ(audioCodec, QStringLiteral("aac"));
        if (valueAfter(vector, "-ovc") == QLatin1String("x264")) {
            EXPECT_EQ(videoCodec, QStringLiteral("h264"));
        } else {
            EXPECT_EQ(videoCodec, node->profile()->videoCodec()->currentValue());
            EXPECT_EQ(video.value(QStringLiteral("profile")).toString(), QStringLiteral("Simple Profile"));
        }
    }

    const QSize asked = chainSize(valueAfter(vector, "-vf"));
    const int width = video.value(QStringLiteral("width")).toInt();
    const int height = video.value(QStringLiteral("height")).toInt();
    EXPECT_TRUE(asked.width() == 0 || asked.width() == width) << asked.width() << " x " << width;
    EXPECT_TRUE(asked.height() == 0 || asked.height() == height) << asked.height() << " x " << height;
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    EXPECT_NEAR(durationOf(probe), kTrimSeconds, kDurationTolerance);
    EXPECT_NEAR(toneOf(output), kFrenchTone, kFrenchTone * 0.1);
}

INSTANTIATE_TEST_SUITE_P(Rows, KWMEDVDArgvRowsEngineTest, ::testing::ValuesIn(builtRows()),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::to_string(info.param + 1) + "_" + KWDVDArgvAssemblerTable[info.param].name;
                         });

} // namespace
