// The rate a part of a merge is written at, its whole-frame length at that rate, and the rate the
// join states in AVI: exact rates for parts, the rate table for single items but where a builder
// writes the source's own rate.

#include "ArgvTestSupport.h"

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvConcat.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgv3GP.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvASF.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvH264.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvMKV.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvMPEG.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvMPEG4.h"
#include "convertAndProfile/encoder/KWMEncoder.h"

using namespace velmora::test;

namespace {

TEST(KWExactFrameRateTest, WholeAndNTSCRatesExactlyAndOthersAsTheirValue)
{
    const struct {
        double fps;
        const char *expected;   // null: no rate
    } cases[] = {
        {50, "50"}, {60, "60"}, {25, "25"}, {30, "30"}, {120, "120"},
        // Stated with three decimals, or measured, or held in a float.
        {59.94, "60000/1001"}, {60000.0 / 1001, "60000/1001"}, {29.970, "30000/1001"}, {float(29.97), "30000/1001"},
        {23.976, "24000/1001"}, {119.88, "120000/1001"}, {59.9995, "60"}, {50.0004, "50"},
        // Neither whole nor NTSC: the value, three decimals at most.
        {27.303, "27.303"}, {12.5, "12.5"}, {59.97, "59.97"}, {29.5, "29.5"},
        {0, nullptr}, {-25, nullptr}, {std::nan(""), nullptr}, {HUGE_VAL, nullptr},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KWExactFrameRate(c.fps), c.expected ? QString::fromLatin1(c.expected) : QString()) << c.fps;

    // A rate text: the table's rows as the table has them, every other rate exactly.
    const struct {
        const char *rate;
        const char *expected;
    } texts[] = {
        {"29.97", "30000/1001"}, {"23.976", "24000/1001"}, {"25.000", "25"}, {"50.000", "50"}, {"60", "60"},
        {"59.940", "60000/1001"}, {"60000/1001", "60000/1001"}, {"50/1", "50"}, {"27.303", "27.303"},
        {"", nullptr}, {"fast", nullptr}, {"0", nullptr}, {"30/0", nullptr}, {"1/2/3", nullptr},
    };
    for (const auto &t : texts)
        EXPECT_EQ(KWExactFrameRateText(QString::fromLatin1(t.rate)), t.expected ? QString::fromLatin1(t.expected) : QString())
            << t.rate;
}

// A part of a merge and the same item alone, built by the H.264 builder.
struct PartRateCase {
    const char *name;
    float fps;             // the track's (a variable rate's average)
    float maximumFps;      // a variable rate's largest; 0 for a constant rate
    float seconds;
    const char *profileRate;
    bool mergePart;
    const char *expectedRate;   // the "-r" written; null: none
    double partSeconds;         // the "-t" of a part: whole frames at that rate
};

void PrintTo(const PartRateCase &c, std::ostream *os)
{
    *os << c.name;
}

class KWAVVideoArgvPartRateTest : public ::testing::TestWithParam<PartRateCase> {
protected:
    ScopedArgvTemporaryFolder temporary{makeTempDir()};
    QString out = makeTempDir();
    KWConvertOptions options = makeOptions(out);
};

TEST_P(KWAVVideoArgvPartRateTest, WritesThePartsRateExactlyAndItsLengthInWholeFrames)
{
    const PartRateCase &c = GetParam();
    auto item = makeItem();
    auto track = videoTrack(320, 180, c.seconds, c.fps);
    track->setMaximumFps(c.maximumFps);
    item->setVideoTracks({track});
    item->profile()->videoFrameRate()->setCurrentValue(QString::fromLatin1(c.profileRate));
    KWAVVideoArgvSetMergePart(c.mergePart);
    Argument argument(Video_To_H264_With_AVEncoder(item.get(), 0, options));
    KWAVVideoArgvSetMergePart(false);
    // A part of no known length is refused: the join would lay the next part onto its place.
    if (c.mergePart && !(c.seconds > 0)) {
        EXPECT_FALSE(argument);
        return;
    }
    ASSERT_TRUE(argument);
    const QStringList vector = words(argument.get());
    const qsizetype rate = vector.indexOf(QStringLiteral("-r"));
    EXPECT_EQ(rate >= 0 ? vector.value(rate + 1) : QString(), c.expectedRate ? QString::fromLatin1(c.expectedRate) : QString());
    EXPECT_EQ(vector.count(QStringLiteral("-r")), c.expectedRate ? 1 : 0);
    if (!c.mergePart)
        return;
    // The filter graph brings the picture to that rate too, so the part's last frames are there
    // when its sound ends it, the source's last frame kept where its length is not stated.
    const QString chain = vector.value(vector.indexOf(QStringLiteral("-filter_complex")) + 1);
    EXPECT_TRUE(chain.contains(QStringLiteral("fps=%1:eof_action=pass").arg(QLatin1String(c.expectedRate)))) << chain.toStdString();
    // Its whole frames and no more.
    const double rateValue = KWFrameRateValue(QString::fromLatin1(c.expectedRate));
    EXPECT_TRUE(chain.contains(QStringLiteral(",trim=end_frame=%1[").arg(std::llround(c.partSeconds * rateValue))))
        << chain.toStdString();
    const qsizetype length = vector.lastIndexOf(QStringLiteral("-t"));
    ASSERT_GE(length, 0);
    EXPECT_NEAR(vector.value(length + 1).toDouble(), c.partSeconds, 1e-6);
    // Never past the part's whole frames, where the next frame's time stamp lies.
    EXPECT_LE(vector.value(length + 1).toDouble(), c.partSeconds) << vector.value(length + 1).toStdString();
    // The join learns the part's length and rate.
    EXPECT_NEAR(KWAVVideoArgvMergePartSeconds(item->outputName()), c.partSeconds, 1e-6);
    EXPECT_EQ(KWAVVideoArgvMergePartRate(item->outputName()), QString::fromLatin1(c.expectedRate));
}

INSTANTIATE_TEST_SUITE_P(
    Rates, KWAVVideoArgvPartRateTest,
    ::testing::Values(
        // The group's rate, which the manager sets when the members' rates differ.
        PartRateCase{"GroupAt50", 29.97f, 0, 3.003f, "50", true, "50", 3.0},
        PartRateCase{"GroupAt60", 25, 0, 3.0f, "60", true, "60", 3.0},
        PartRateCase{"GroupAt5994", 25, 0, 3.0f, "60000/1001", true, "60000/1001", 180 * 1001 / 60000.0},
        PartRateCase{"GroupAt2997", 60, 0, 3.0f, "30000/1001", true, "30000/1001", 90 * 1001 / 30000.0},
        PartRateCase{"GroupAt30", 25, 0, 3.0f, "30", true, "30", 3.0},
        // 209 frames: 6.9666... s, which rounded up (6.966667) lies past the next frame's stamp.
        PartRateCase{"GroupAt30JustPastAFrame", 25, 0, 6.96f, "30", true, "30", 209 / 30.0},
        // A profile's own rate from the table.
        PartRateCase{"ProfileRate2997", 60, 0, 3.0f, "29.97", true, "30000/1001", 90 * 1001 / 30000.0},
        // The members agree: each part at its own rate, a variable one at the rate its frames
        // are laid on, not its average.
        PartRateCase{"Own60", 60, 0, 3.0f, "keep origin", true, "60", 3.0},
        PartRateCase{"Own5994", 59.94f, 0, 3.003f, "keep origin", true, "60000/1001", 3.003},
        PartRateCase{"OwnVariable30", 27.303f, 30, 3.0f, "keep origin", true, "30", 3.0},
        // A track whose length is not known.
        PartRateCase{"NoLength", 30, 0, 0, "30", true, nullptr, 0},
        // Single items keep the table: a rate it lacks is 23.976, and a source's own rate gets no
        // "-r" at all.
        PartRateCase{"Single50", 50, 0, 3.0f, "50", false, "24000/1001", 0},
        PartRateCase{"Single60Own", 60, 0, 3.0f, "keep origin", false, nullptr, 0},
        PartRateCase{"SingleVariableOwn", 27.303f, 30, 3.0f, "keep origin", false, nullptr, 0}),
    [](const ::testing::TestParamInfo<PartRateCase> &info) { return std::string(info.param.name); });

// The join states the parts' rate in AVI only: other containers keep the copied stream's times.
TEST(KWAVVideoArgvJoinRateTest, AnAVIJoinStatesThePartsRate)
{
    const ScopedArgvTemporaryFolder temporary{makeTempDir()};
    const QString parts = makeTempDir(), out = makeTempDir();
    const KWConvertOptions options = makeOptions(out);
    QList<std::shared_ptr<KWFileNode>> members;
    for (const char *name : {"a.nut", "b.nut"}) {
        auto member = makeItem();
        member->setOutputName(writeFile(parts + QLatin1Char('/') + QLatin1String(name), "part"));
        KWAVVideoArgvNoteMergePartRate(member->outputName(), QStringLiteral("30000/1001"));
        members.append(member);
    }
    const auto joinOf = [&](const char *suffix) {
        auto group = KWFileGroupNode::fileGroupNodeWithNodes(members);
        QVariantMap dictionary = h264ProfileDictionary();
        dictionary.insert(QStringLiteral("FileNameSuffix"), QString::fromLatin1(suffix));
        giveProfile(*group, makeProfile(dictionary));
        Argument argument(Video_Concat_With_AVEncoder(group.get(), 0, options));
        EXPECT_TRUE(argument);
        return words(argument.get());
    };
    const QStringList avi = joinOf("avi");
    const qsizetype rate = avi.indexOf(QStringLiteral("-r"));
    ASSERT_GE(rate, 2);
    // The picture is not moved for the sound encoder's priming either.
    EXPECT_EQ(avi.mid(rate - 2, 4), QStringList({"-avoid_negative_ts", "disabled", "-r", "30000/1001"}));
    EXPECT_LT(rate, avi.size() - 2);   // an output option, before the output
    EXPECT_EQ(joinOf("AVI").count(QStringLiteral("-r")), 1);
    EXPECT_EQ(joinOf("mp4").count(QStringLiteral("-r")), 0);
    EXPECT_EQ(joinOf("mkv").count(QStringLiteral("-r")), 0);
}

// The "-r" a builder writes for a source's own rate ("keep origin"): the source's rate exactly
// where the safe-mode engine or a RealMedia source has it written (a variable rate at its grid's
// rate), the table's fallback for a rate that is no real one; and a merge part's rate in MPEG-1,
// MPEG-2 and VOB, one that their video can state.
struct SourceRateCase {
    const char *name;
    KWArgvAssembler builder;
    float fps;
    float maximumFps;        // a variable rate's largest; 0 for a constant rate
    bool safeModeEngine;
    const char *fileFormat;
    const char *profileRate;   // "keep origin", or the group's rate a merge part is given
    bool mergePart;
    const char *expectedRate;   // the "-r" written; null: none
    const char *videoCodec = nullptr;   // the profile's; null: the test profile's
};

void PrintTo(const SourceRateCase &c, std::ostream *os)
{
    *os << c.name;
}

class KWAVVideoArgvSourceRateTest : public ::testing::TestWithParam<SourceRateCase> {
protected:
    ScopedArgvTemporaryFolder temporary{makeTempDir()};
    QString out = makeTempDir();
};

TEST_P(KWAVVideoArgvSourceRateTest, WritesTheSourcesRateAsTheOutputCanHoldIt)
{
    const SourceRateCase &c = GetParam();
    auto item = makeItem();
    auto track = videoTrack(320, 180, 3.0f, c.fps);
    track->setMaximumFps(c.maximumFps);
    item->setVideoTracks({track});
    item->setFileFormat(QString::fromLatin1(c.fileFormat));
    item->profile()->videoFrameRate()->setCurrentValue(QString::fromLatin1(c.profileRate));
    if (c.videoCodec)
        item->profile()->videoCodec()->setCurrentValue(QString::fromLatin1(c.videoCodec));
    KWConvertOptions options = makeOptions(out);
    options.safeModeEngine = c.safeModeEngine ? 1 : 0;
    KWAVVideoArgvSetMergePart(c.mergePart);
    Argument argument(c.builder(item.get(), 0, options));
    KWAVVideoArgvSetMergePart(false);
    ASSERT_TRUE(argument);
    const QStringList vector = words(argument.get());
    const qsizetype rate = vector.indexOf(QStringLiteral("-r"));
    EXPECT_EQ(rate >= 0 ? vector.value(rate + 1) : QString(), c.expectedRate ? QString::fromLatin1(c.expectedRate) : QString());
    EXPECT_EQ(vector.count(QStringLiteral("-r")), c.expectedRate ? 1 : 0);
}

constexpr const char *kKeepOrigin = "keep origin";

INSTANTIATE_TEST_SUITE_P(
    Rates, KWAVVideoArgvSourceRateTest,
    ::testing::Values(
        // The safe-mode engine: rates the table lacks, exactly, in each builder that writes them.
        SourceRateCase{"SafeMKV50", &Video_To_MKV_With_AVEncoder, 50, 0, true, "MPEG-4", kKeepOrigin, false, "50"},
        SourceRateCase{"SafeAVI60", &Video_To_AVI_With_AVEncoder, 60, 0, true, "MPEG-4", kKeepOrigin, false, "60"},
        SourceRateCase{"SafeASF5994", &Video_To_ASF_With_AVEncoder, 59.94f, 0, true, "MPEG-4", kKeepOrigin, false,
                       "60000/1001"},
        // 3GP's MPEG-4 choice (its H.264 choice never writes the source's rate).
        SourceRateCase{"Safe3GP60", &Video_To_3GP_With_AVEncoder, 60, 0, true, "MPEG-4", kKeepOrigin, false, "60",
                       "xvid"},
        SourceRateCase{"SafeMPEG4120", &Video_To_MPEG4_With_AVEncoder, 120, 0, true, "MPEG-4", kKeepOrigin, false,
                       "120"},
        SourceRateCase{"SafeMKV25", &Video_To_MKV_With_AVEncoder, 25, 0, true, "MPEG-4", kKeepOrigin, false, "25"},
        // A variable rate: its grid's rate, not its average nor its largest.
        SourceRateCase{"SafeMKVJittery", &Video_To_MKV_With_AVEncoder, 27.4f, 31.6f, true, "MPEG-4", kKeepOrigin, false,
                       "30"},
        // A RealMedia source without the safe-mode engine.
        SourceRateCase{"RealMediaMP450", &Video_To_MPEG4_With_AVEncoder, 50, 0, false, "RealMedia", kKeepOrigin, false,
                       "50"},
        SourceRateCase{"RealMediaMKV2997", &Video_To_MKV_With_AVEncoder, 29.97f, 0, false, "RealMedia", kKeepOrigin,
                       false, "30000/1001"},
        // Rates that are no real ones take the table's fallback; without a reason, no "-r".
        SourceRateCase{"SafeMKV200", &Video_To_MKV_With_AVEncoder, 200, 0, true, "MPEG-4", kKeepOrigin, false,
                       "24000/1001"},
        SourceRateCase{"MKVNegative", &Video_To_MKV_With_AVEncoder, -1, 0, false, "MPEG-4", kKeepOrigin, false,
                       "24000/1001"},
        SourceRateCase{"MKV50Unsafe", &Video_To_MKV_With_AVEncoder, 50, 0, false, "MPEG-4", kKeepOrigin, false,
                       nullptr},
        // Builders that never write the source's rate keep doing so.
        SourceRateCase{"SafeH26450", &Video_To_H264_With_AVEncoder, 50, 0, true, "MPEG-4", kKeepOrigin, false, nullptr},
        // Merge parts in MPEG-1, MPEG-2 and VOB: a rate their video has, the nearest.
        SourceRateCase{"PartMPEG2Group48", &Video_To_MPEG2_With_AVEncoder, 25, 0, false, "MPEG-4", "48", true, "50"},
        SourceRateCase{"PartMPEG1Group31", &Video_To_MPEG1_With_AVEncoder, 25, 0, false, "MPEG-4", "31.425", true,
                       "30"},
        SourceRateCase{"PartMPEG2Group2997", &Video_To_MPEG2AC3_With_AVEncoder, 25, 0, false, "MPEG-4", "30000/1001",
                       true, "30000/1001"},
        SourceRateCase{"PartVOBOwn120", &Video_To_VOB_With_AVEncoder, 120, 0, false, "MPEG-4", kKeepOrigin, true, "60"},
        SourceRateCase{"PartMPEG2OwnJittery", &Video_To_MPEG2_With_AVEncoder, 27.4f, 31.6f, false, "MPEG-4",
                       kKeepOrigin, true, "30"},
        // Other codecs take any rate.
        SourceRateCase{"PartH264Group48", &Video_To_H264_With_AVEncoder, 25, 0, false, "MPEG-4", "48", true, "48"}),
    [](const ::testing::TestParamInfo<SourceRateCase> &info) { return std::string(info.param.name); });

} // namespace
