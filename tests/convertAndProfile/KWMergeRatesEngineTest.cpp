// File groups of unlike frame rates led by a 60, 50 or 59.94 fps phone clip, by a variable-rate
// one, by a browser's jittery screen recording or by a raw stream of no stated length (or with one
// last), merged through the task list's conversion into MP4, MKV, AVI and RealMedia with the
// shipped profiles' default settings: the output runs at the leader's rate exactly, holds every
// part's frames with each beep on its flash, and an AVI's header and index count the pictures it
// holds. A part of no known length is refused with its reason kept for the alert.

#include "ConvertManagerTestSupport.h"
#include "mencoderArgv/DVDEngineTestSupport.h"
#include "support/MediaMarks.h"
#include "support/MediaProbe.h"

#include "convertAndProfile/KWProfileManager.h"

#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace velmora::test;

constexpr double kRateMarkTolerance = 0.1;   // seconds between a flash and its beep

// A group led by the clip, followed by a 29.97 fps landscape clip and a 25 fps 4:3 clip or another
// last clip (each with a flash and a beep at 0.5 s into each second), into the profile's container.
struct RateCase {
    const char *name;
    const char *leader;
    double leaderRate;   // the rate its frames are laid on
    const char *profile;
    bool silentLeader = false;   // a raw video stream: its part's sound is silence
    const char *last = "compact-43.mp4";
    bool silentLast = false;
    qint64 leaderFrames = 0;   // where set, the frames its part holds: each of the leader's
};

void PrintTo(const RateCase &rateCase, std::ostream *os)
{
    *os << rateCase.name;
}

// The "N/D" or "N" of ffprobe as a number; 0 for none.
double rateOf(const QString &text)
{
    const double denominator = text.contains(QLatin1Char('/')) ? text.section(QLatin1Char('/'), 1).toDouble() : 1;
    return denominator > 0 ? text.section(QLatin1Char('/'), 0, 0).toDouble() / denominator : 0;
}

// A variable-rate clip's frames lie on its largest rate's grid; its average is less. A clip
// whose variable rate MediaInfo gives no figures for has its stream's rate.
TEST(KWMergeRatesProbeEngineTest, AVariableRateClipIsLaidOnItsLargestRate)
{
    const struct {
        const char *file;
        double fps, gridFps;
    } cases[] = {
        {"vfr30.mp4", 27.303, 30},
        {"fps60.mp4", 60, 60},
        {"fps5994.mp4", 59.94, 59.94},
        // Raw H.264, which MediaInfo calls variable at 49.3 without figures.
        {"fps50.h264", 50, 50},
    };
    for (const auto &c : cases) {
        const auto item = KWFileNode::fileNodeWithFile(fixturePath(QStringLiteral("media/phone/") + QLatin1String(c.file)));
        ASSERT_TRUE(item && item->selectedVideoTrack()) << c.file;
        EXPECT_NEAR(item->selectedVideoTrack()->fps(), c.fps, 0.001) << c.file;
        EXPECT_NEAR(item->selectedVideoTrack()->gridFps(), c.gridFps, 0.001) << c.file;
    }
}

class KWMergeRatesEngineTest : public ManagerRunTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(KWMergeRatesEngineTest, TheGroupRunsAtItsLeadersRateWithEveryPartWhole)
{
    const RateCase &rateCase = GetParam();
    const auto profile = KWProfile::parserFromContentOfFile(KWProfileManager::profileFolderOfType(kZQProfileTypeVideo)
                                                            + QLatin1Char('/') + QLatin1String(rateCase.profile));
    ASSERT_TRUE(profile);
    QList<std::shared_ptr<KWFileNode>> members;
    QList<double> starts;
    double total = 0;
    for (const char *file : {rateCase.leader, "landscape-2997.mp4", rateCase.last}) {
        auto member = KWFileNode::fileNodeWithFile(fixturePath(QStringLiteral("media/phone/") + QLatin1String(file)));
        ASSERT_TRUE(member) << file;
        members.append(member);
        starts.append(total);
        total += member->selectedVideoTrack()->duration();
    }
    EXPECT_NEAR(members.first()->selectedVideoTrack()->gridFps(), rateCase.leaderRate, 0.001);
    const auto group = KWFileGroupNode::fileGroupNodeWithNodes(members);
    group->setProfile(profile);

    ASSERT_EQ(KWVideoConverterStart(group, 0, nullptr, nullptr), kKWVideoConverterSucceeded);
    const QString output = group->outputName();
    SCOPED_TRACE(output.toStdString());
    for (const auto &member : members)
        EXPECT_FALSE(QFileInfo::exists(member->outputName())) << "the part " << member->outputName().toStdString();

    // One decode of the output for its frames, sound, marks and messages.
    const MarkedStreams decoded = readMarkedStreams(output);
    EXPECT_EQ(decoded.errors.join(QLatin1Char('\n')).toStdString(), "");
    // Exactly, but for Matroska's millisecond times (59.94 reads as 59.940063).
    EXPECT_NEAR(decoded.frameRate, rateCase.leaderRate, 1e-4);
    const double frames = total * rateCase.leaderRate;
    EXPECT_NEAR(double(decoded.videoFrames), frames, frames * kFramesTolerance)
        << "decoded frames at " << decoded.frameRate << " frames a second; the parts hold " << total << " s";
    EXPECT_NEAR(decoded.audioSeconds, total, kSoundTolerance) << "decoded sound";

    // A flash each second of each part, each with its beep, by time stamp and by sample count.
    const MediaMarks &marks = decoded.marks;
    qsizetype flashes = 0;
    for (const auto &member : members)
        flashes += std::lround(member->selectedVideoTrack()->duration());
    EXPECT_EQ(marks.flashes.size(), flashes);
    for (double flash : marks.flashes) {
        if ((rateCase.silentLeader && flash < starts.at(1)) || (rateCase.silentLast && flash >= starts.last()))
            continue;
        EXPECT_LT(distanceToNearest(marks.beepsByTime, flash), kRateMarkTolerance)
            << "the flash at " << flash << " s has no beep by time stamp";
        EXPECT_LT(distanceToNearest(marks.beepsBySamples, flash), kRateMarkTolerance)
            << "the flash at " << flash << " s has no beep by sample count";
    }
    // The leader's frames: those before the second part's start, from the output's first frame
    // (a sound that starts before the picture moves it), half a frame either way.
    if (rateCase.leaderFrames > 0 && !marks.frames.isEmpty()) {
        const double end = marks.frames.first().seconds + starts.at(1) - 0.5 / rateCase.leaderRate;
        const auto leaderFrames = std::count_if(marks.frames.begin(), marks.frames.end(),
                                                [&](const auto &frame) { return frame.seconds < end; });
        EXPECT_EQ(leaderFrames, rateCase.leaderFrames) << "the leader's frames";
    }
    // Each part's first flash half a second into it: no part lost or gained picture.
    for (double start : starts)
        EXPECT_LT(distanceToNearest(marks.flashes, start + 0.5), kRateMarkTolerance) << "the part from " << start << " s";

    // The header states the rate the pictures have, and the index holds one entry a picture.
    const QJsonObject video = firstStream(decoded.probe, "video");
    EXPECT_NEAR(rateOf(video.value(QStringLiteral("avg_frame_rate")).toString()), rateCase.leaderRate, 0.001);
    if (QFileInfo(output).suffix() == QLatin1String("avi")) {
        EXPECT_NEAR(rateOf(video.value(QStringLiteral("r_frame_rate")).toString()), rateCase.leaderRate, 1e-6);
        EXPECT_EQ(video.value(QStringLiteral("nb_frames")).toString().toLongLong(), decoded.videoFrames)
            << "index entries against decoded pictures";
        // As MediaInfo reads it.
        const auto merged = KWFileNode::fileNodeWithFile(output);
        ASSERT_TRUE(merged);
        EXPECT_NEAR(merged->selectedVideoTrack()->fps(), rateCase.leaderRate, 0.001);
    }
}

class KWMergeRefusalEngineTest : public ManagerRunTest {};

// A part whose length is not known is refused (it would be joined as nothing), and the reason,
// not the log alone, is kept for the failure alert.
TEST_F(KWMergeRefusalEngineTest, APartOfNoLengthFailsTheMergeWithItsReason)
{
    const auto profile = KWProfile::parserFromContentOfFile(KWProfileManager::profileFolderOfType(kZQProfileTypeVideo)
                                                            + QStringLiteral("/Video_MP4_H264_Profile.plist"));
    ASSERT_TRUE(profile);
    auto leader = KWFileNode::fileNodeWithFile(fixturePath(QStringLiteral("media/phone/fps50.mp4")));
    auto unknown = KWFileNode::fileNodeWithFile(fixturePath(QStringLiteral("media/phone/landscape-2997.mp4")));
    ASSERT_TRUE(leader && unknown && unknown->selectedVideoTrack());
    unknown->selectedVideoTrack()->setDuration(0);
    const auto group = KWFileGroupNode::fileGroupNodeWithNodes({leader, unknown});
    group->setProfile(profile);

    KWVideoConverterTakeFailureReason();
    EXPECT_LT(KWVideoConverterStart(group, 0, nullptr, nullptr), 0);
    const QString reason = KWVideoConverterTakeFailureReason();
    EXPECT_TRUE(reason.contains(QLatin1String("is not known")) && reason.contains(unknown->path())) << reason.toStdString();
}

// A builder that refuses an item with a line of its log only (a sound profile without a quality)
// has that line as the failure alert's reason, not nothing.
TEST_F(KWMergeRefusalEngineTest, ARefusalTheBuilderOnlyLogsIsTheAlertsReason)
{
    const auto profile = KWProfile::parserFromContentOfFile(KWProfileManager::profileFolderOfType(kZQProfileTypeVideo)
                                                            + QStringLiteral("/Audio_MP3_Profile.plist"));
    ASSERT_TRUE(profile);
    profile->setAudioQuality(nullptr);
    auto item = KWFileNode::fileNodeWithFile(fixturePath(QStringLiteral("media/phone/fps50.mp4")));
    ASSERT_TRUE(item);
    item->setProfile(profile);

    KWVideoConverterTakeFailureReason();
    EXPECT_LT(KWVideoConverterStart(item, 0, nullptr, nullptr), 0);
    const QString reason = KWVideoConverterTakeFailureReason();
    EXPECT_TRUE(reason.contains(QLatin1String("the profile has no value for AudioQuality"))) << reason.toStdString();
}

// Each way a part or the join can miss the leader's rate, once: a rate the table would round
// (50 into MP4, 59.94 into MKV), a variable rate laid on its largest rate (into MP4 and MKV), and
// AVI's header and index after each leader (60, 50, 59.94 and a rate the table knows).
INSTANTIATE_TEST_SUITE_P(
    Leaders, KWMergeRatesEngineTest,
    ::testing::Values(RateCase{"Fps50IntoMP4", "fps50.mp4", 50, "Video_MP4_H264_Profile.plist"},
                      RateCase{"RawFps50IntoMP4", "fps50.h264", 50, "Video_MP4_H264_Profile.plist", true},
                      // Raw H.264 and HEVC that MediaInfo gives no length, first and last.
                      RateCase{"RawFps60IntoMP4", "fps60.h264", 60, "Video_MP4_H264_Profile.plist", true,
                               "compact-43.mp4", false, 180},
                      RateCase{"RawHEVCLastIntoMKV", "fps50.mp4", 50, "Video_MKV_H264_Profile.plist", false,
                               "fps24.hevc", true},
                      RateCase{"RawHEVC24IntoMP4", "fps24.hevc", 24, "Video_MP4_H264_Profile.plist", true,
                               "compact-43.mp4", false, 72},
                      RateCase{"RawH264LastIntoMKV", "fps5994.mp4", 60000.0 / 1001, "Video_MKV_H264_Profile.plist",
                               false, "fps60.h264", true},
                      // A browser's screen recordings at 60 and 50 fps (each frame 3-6 ms off its
                      // grid, no frame lengths), whose last frame is kept.
                      RateCase{"Browser60IntoMP4", "../browser/jitter60.webm", 60, "Video_MP4_H264_Profile.plist", false,
                               "compact-43.mp4", false, 240},
                      RateCase{"Browser60IntoMKV", "../browser/jitter60.webm", 60, "Video_MKV_H264_Profile.plist", false,
                               "compact-43.mp4", false, 240},
                      RateCase{"Browser50IntoMP4", "../browser/jitter50.webm", 50, "Video_MP4_H264_Profile.plist", false,
                               "compact-43.mp4", false, 200},
                      RateCase{"Browser50IntoMKV", "../browser/jitter50.webm", 50, "Video_MKV_H264_Profile.plist", false,
                               "compact-43.mp4", false, 200},
                      RateCase{"Variable30IntoMP4", "vfr30.mp4", 30, "Video_MP4_H264_Profile.plist"},
                      RateCase{"Fps5994IntoMKV", "fps5994.mp4", 60000.0 / 1001, "Video_MKV_H264_Profile.plist"},
                      RateCase{"Variable30IntoMKV", "vfr30.mp4", 30, "Video_MKV_H264_Profile.plist"},
                      RateCase{"Fps60IntoAVI", "fps60.mp4", 60, "Video_AVI_Xvid_Profile.plist"},
                      RateCase{"Fps50IntoAVI", "fps50.mp4", 50, "Video_AVI_Xvid_Profile.plist"},
                      RateCase{"Fps5994IntoAVI", "fps5994.mp4", 60000.0 / 1001, "Video_AVI_Xvid_Profile.plist"},
                      // Led by a rate the table knows: an AVI still states it once, not twice.
                      RateCase{"Landscape2997IntoAVI", "landscape-2997.mp4", 30000.0 / 1001,
                               "Video_AVI_Xvid_Profile.plist"},
                      // RealMedia's parts carry their picture losslessly; the join encodes it.
                      RateCase{"Fps50IntoRM", "fps50.mp4", 50, "Video_RealMedia_Profile.plist"}),
    [](const ::testing::TestParamInfo<RateCase> &info) { return std::string(info.param.name); });

} // namespace
