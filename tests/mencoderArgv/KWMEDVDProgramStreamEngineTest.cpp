// MPEG program streams of DVD titles and of merged titles through the conversion manager, with
// the shipped profiles and default settings: every picture and the whole sound arrive, and the
// file decodes without an error. On a disc made here at the rates of real DVDs (MPEG-2 at
// 4.5 Mbit/s, MP2 at 224 kbit/s), where mencoder's own program-stream muxer lost 58 of a merge's
// 595 frames and the end of its sound.

#include "DVDEngineTestSupport.h"
#include "DVDShippedProfiles.h"

#include "convertAndProfile/ConvertManagerTestSupport.h"

#include <QtCore/QFileInfo>

using namespace velmora::test;

namespace {

constexpr double kSoundTolerance = 0.5;    // seconds
constexpr double kFrameTolerance = 0.02;   // of the frames expected
constexpr int kPALRate = 25;

// Two PAL 16:9 titles of 8 s and 6 s, MPEG-2 at 4.5 Mbit/s (8 Mbit/s at most) with MP2 stereo at
// 224 kbit/s, muxed with ffmpeg's DVD defaults; made once per test program.
const QList<double> kRealRateTitles = {8, 6};

QString realRateDisc()
{
    static const QString disc = [] {
        const QString folder = makeTempDir();
        QStringList titles;
        for (qsizetype i = 0; i < kRealRateTitles.size(); ++i) {
            const QString seconds = QString::number(kRealRateTitles[i]);
            titles << folder + QStringLiteral("/title%1.mpg").arg(i + 1);
            makePALWideTitle(titles.last(), QStringLiteral("testsrc2=size=720x576:rate=25:duration=") + seconds,
                             QStringLiteral("sine=frequency=%1:duration=%2").arg(330 + 110 * i).arg(seconds));
        }
        return authorPALWideDisc(folder, titles);
    }();
    return disc;
}

// The frames a decoder gets out of the first video stream; -1 when they cannot be read.
qint64 decodedFrames(const QString &path)
{
    const QByteArray said = runCapture(QStringLiteral("ffprobe"),
                                       {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                                        QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                                        QStringLiteral("-show_entries"), QStringLiteral("stream=nb_read_frames"),
                                        QStringLiteral("-of"), QStringLiteral("default=nw=1:nk=1"), path});
    bool ok = false;
    const qint64 frames = said.trimmed().toLongLong(&ok);
    return ok ? frames : -1;
}

// The seconds of sound a decoder gets out of the first audio stream: the sum of its decoded
// frames' durations.
double decodedSoundSeconds(const QString &path)
{
    const QByteArray said = runCapture(QStringLiteral("ffprobe"),
                                       {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                        QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                                        QStringLiteral("frame=pkt_duration_time"), QStringLiteral("-of"),
                                        QStringLiteral("csv=p=0"), path});
    double seconds = 0;
    for (const QByteArray &line : said.split('\n'))
        seconds += line.trimmed().toDouble();
    return seconds;
}

enum class Disc { Fixture, RealRate };

struct ProgramStreamCase {
    const char *name;
    const char *profile;
    Disc disc;
    QList<int> titles;   // positions on the disc; two or more are merged
};

// The fixture's titles 2 (3 s, 4:3, MP2 mono) and 3 (2 s, 16:9, AC-3).
const QList<double> kFixtureTitles = {6, 3, 2};

const ProgramStreamCase kCases[] = {
    // The fixture's titles 2 and 3 merged through the same profile with its default settings are
    // DVDShapeMergeEngineTest's MPEG2WithMP2, which reads every stream of the merge whole.
    {"RealRateTitleMPEG2MP2", "DVD_To_PCGen_MPEG2_MP2_With_MEncoder", Disc::RealRate, {0}},
    {"RealRateMergeMPEG2MP2", "DVD_To_PCGen_MPEG2_MP2_With_MEncoder", Disc::RealRate, {0, 1}},
    // The title's MPEG audio copied: mencoder's own muxer wrote an empty file for it.
    {"RealRateTitleMPEG2CopiedAudio", "DVD_To_PCGen_MPEG_MPEG2_With_MEncoder", Disc::RealRate, {1}},
    {"RealRateMergeMPEG2CopiedAudio", "DVD_To_PCGen_MPEG_MPEG2_With_MEncoder", Disc::RealRate, {0, 1}},
};

class DVDProgramStreamEngineTest : public ManagerRunTest, public ::testing::WithParamInterface<ProgramStreamCase> {};

TEST_P(DVDProgramStreamEngineTest, KeepsEveryPictureAndTheWholeSound)
{
    const ProgramStreamCase &c = GetParam();
    const bool real = c.disc == Disc::RealRate;
    auto node = readDisc(real ? realRateDisc() : fixturePath(QStringLiteral("dvd/pal")), shippedDVDProfile(c.profile));
    ASSERT_TRUE(node);
    const QList<double> &lengths = real ? kRealRateTitles : kFixtureTitles;
    double seconds = 0;
    for (const auto &title : node->titles())
        title->setIsSelected(false);
    for (int index : c.titles) {
        node->titleAtIndex(index)->setIsSelected(true);
        seconds += lengths[index];
    }

    QString output;
    if (c.titles.size() > 1) {
        node->setMergeIntoOne(true);
        auto group = KWDVDGroupTitle::dvdGroupTitleWithDVDNode(node);
        ASSERT_TRUE(group);
        ASSERT_EQ(KWVideoConverterStart(group, -1, nullptr, nullptr), kKWVideoConverterSucceeded);
        output = group->outputName();
    } else {
        ASSERT_EQ(KWVideoConverterStart(node, c.titles.first(), nullptr, nullptr), kKWVideoConverterSucceeded);
        output = node->titleAtIndex(c.titles.first())->outputName();
    }
    ASSERT_TRUE(QFileInfo(output).isFile());

    // Nothing may be lost; the parts of a merge may each run a few frames past their title's
    // stated length (the light fixture disc's titles do), so the upper bounds are looser.
    const double frames = seconds * kPALRate;
    const double decoded = double(decodedFrames(output));
    EXPECT_GE(decoded, frames * (1.0 - kFrameTolerance)) << output.toStdString();
    EXPECT_LE(decoded, frames + kPALRate) << output.toStdString();
    const double sound = decodedSoundSeconds(output);
    EXPECT_GE(sound, seconds - kSoundTolerance);
    EXPECT_LE(sound, seconds + 1.0);
    EXPECT_EQ(decodeErrors(output), QStringList());
}

INSTANTIATE_TEST_SUITE_P(ProgramStreams, DVDProgramStreamEngineTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ProgramStreamCase> &info) { return info.param.name; });

} // namespace
