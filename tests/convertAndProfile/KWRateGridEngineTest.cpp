// Frame rates as phones and old players write them, through the task list's conversion with the
// shipped profiles: a phone clip at 30 fps whose time stamps wander a millisecond off the grid
// (its probe's largest rate says 31.5), or the same copied into Matroska, where MediaInfo states no
// rate at all, leads a 29.97 fps landscape clip into MP4, MKV and MPEG-2, and the merge runs at 30
// with every part's frames, shape and beeps, as does a jittery clip whose last frame lies just
// before its grid point or was dropped; with the main window's Safe Mode on, or from a
// RealMedia source, a "keep origin" profile writes a 50, 59.94 or 60 fps clip, and one whose rate
// MediaInfo does not state, at its own rate with every frame and its length. A phone clip that
// dropped frames (runs of half a second) keeps its length and its beeps on their flashes under
// Safe Mode, alone and leading a merge: the gaps are filled, not closed.

#include "ConvertManagerTestSupport.h"
#include "mencoderArgv/DVDEngineTestSupport.h"
#include "support/MediaMarks.h"
#include "support/MediaProbe.h"

#include "convertAndProfile/KWProfileManager.h"
#include "model/KWMediaNodePredicates.h"

#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <tuple>

namespace {

using namespace velmora::test;

constexpr double kGridMarkTolerance = 0.1;     // seconds between a flash and its beep
constexpr double kGridAspectTolerance = 0.02;  // of a part's shown aspect
constexpr double kLengthTolerance = 0.1;       // seconds between a source's length and its output's
constexpr double kKeptStepTolerance = 0.06;    // seconds a beep may move against its flash from the source's

QString mediaPath(const char *name)
{
    return fixturePath(QStringLiteral("media/") + QLatin1String(name));
}

std::shared_ptr<KWProfile> shippedProfile(const char *file)
{
    return KWProfile::parserFromContentOfFile(KWProfileManager::profileFolderOfType(kZQProfileTypeVideo)
                                              + QLatin1Char('/') + QLatin1String(file));
}

// The "N/D" or "N" of ffprobe as a number; 0 for none.
double rateOf(const QString &text)
{
    const double denominator = text.contains(QLatin1Char('/')) ? text.section(QLatin1Char('/'), 1).toDouble() : 1;
    return denominator > 0 ? text.section(QLatin1Char('/'), 0, 0).toDouble() / denominator : 0;
}

// Where the picture ends: its last frame's time stamp and that frame's length.
double pictureEnd(const MarkedStreams &decoded)
{
    return decoded.marks.frames.isEmpty() || !(decoded.frameRate > 0)
        ? 0
        : decoded.marks.frames.last().seconds + 1 / decoded.frameRate;
}

// Every flash has its beep, by time stamp and by sample count.
void expectBeepsOnFlashes(const MediaMarks &marks)
{
    for (double flash : marks.flashes) {
        EXPECT_LT(distanceToNearest(marks.beepsByTime, flash), kGridMarkTolerance)
            << "the flash at " << flash << " s has no beep by time stamp";
        EXPECT_LT(distanceToNearest(marks.beepsBySamples, flash), kGridMarkTolerance)
            << "the flash at " << flash << " s has no beep by sample count";
    }
}

// Where the beep nearest to the time lies against it (later is positive).
double nearestOffset(const QList<double> &times, double seconds)
{
    double nearest = std::numeric_limits<double>::max();
    for (const double t : times)
        if (std::abs(t - seconds) < std::abs(nearest))
            nearest = t - seconds;
    return nearest;
}

// Each flash's beep lies where the source has it against that flash (a source written a frame or
// two out of step stays so, no further), by time stamp and by sample count.
void expectTheSourcesStepKept(const MediaMarks &source, const MediaMarks &output)
{
    ASSERT_EQ(output.flashes.size(), source.flashes.size()) << "flashes";
    for (qsizetype i = 0; i < source.flashes.size(); ++i) {
        const double flash = output.flashes.at(i);
        EXPECT_NEAR(nearestOffset(output.beepsByTime, flash), nearestOffset(source.beepsByTime, source.flashes.at(i)),
                    kKeptStepTolerance)
            << "the beep of the flash at " << flash << " s by time stamp";
        EXPECT_NEAR(nearestOffset(output.beepsBySamples, flash),
                    nearestOffset(source.beepsBySamples, source.flashes.at(i)), kKeptStepTolerance)
            << "the beep of the flash at " << flash << " s by sample count";
    }
}

// The probe: the jittery clip states a variable rate whose largest is above 31 and lies on 30;
// the RealMedia clip is known as such and lies on 50; the clips whose rate MediaInfo does not
// state have their stream's: the transport stream its base rate, the Matroska copies of a jittery
// clip (an odd base rate), one with dropped frames, the rate their time stamps lie on; so have raw
// H.264 (MediaInfo: variable, no figures) and a browser's WebM (base rate 120, its clock's).
TEST(KWRateGridProbeEngineTest, TheJitteryClipsLieOn30AndThe50FpsClipsOn50)
{
    const auto jittery = KWFileNode::fileNodeWithFile(mediaPath("phone/jitter30.mp4"));
    ASSERT_TRUE(jittery && jittery->selectedVideoTrack());
    const std::shared_ptr<KWTVideo> track = jittery->selectedVideoTrack();
    EXPECT_GT(track->maximumFps(), 31) << "the fixture's time stamps no longer wander";
    EXPECT_LT(track->fps(), 30);
    EXPECT_NEAR(track->baseFps(), 30, 1e-9);
    EXPECT_FLOAT_EQ(track->gridFps(), 30);

    const auto real = KWFileNode::fileNodeWithFile(mediaPath("phone/fps50.rm"));
    ASSERT_TRUE(real && real->selectedVideoTrack());
    EXPECT_TRUE(KWIsRealMediaNode(real.get()));
    EXPECT_FLOAT_EQ(real->selectedVideoTrack()->gridFps(), 50);

    for (const auto &[clip, rate] : {std::pair{"phone/fps50.ts", 50}, std::pair{"phone/jitter30.mkv", 30},
                                     std::pair{"phone/dropped30.mkv", 30}, std::pair{"phone/fps50.h264", 50},
                                     std::pair{"browser/recording.webm", 30}}) {
        const auto item = KWFileNode::fileNodeWithFile(mediaPath(clip));
        ASSERT_TRUE(item && item->selectedVideoTrack()) << clip;
        const std::shared_ptr<KWTVideo> stated = item->selectedVideoTrack();
        EXPECT_FLOAT_EQ(stated->fps(), rate) << clip;
        EXPECT_FLOAT_EQ(stated->gridFps(), rate) << clip;
    }
    // A browser's screen recordings at 60 and 50 fps, each frame 3-6 ms early or late on a 1 ms
    // clock, without frame lengths or a length, and raw H.264 and HEVC whose length MediaInfo does
    // not state: the stream's rate, and its length with the last frame's (within the first and
    // last frames' jitter, 12 ms at most).
    for (const auto &[clip, rate, seconds] :
         {std::tuple{"browser/jitter60.webm", 60, 4.0}, std::tuple{"browser/jitter50.webm", 50, 4.0},
          std::tuple{"phone/fps60.h264", 60, 3.0}, std::tuple{"phone/fps24.hevc", 24, 3.0}}) {
        const auto item = KWFileNode::fileNodeWithFile(mediaPath(clip));
        ASSERT_TRUE(item && item->selectedVideoTrack()) << clip;
        const std::shared_ptr<KWTVideo> stated = item->selectedVideoTrack();
        EXPECT_FLOAT_EQ(stated->fps(), rate) << clip;
        EXPECT_FLOAT_EQ(stated->gridFps(), rate) << clip;
        EXPECT_NEAR(stated->duration(), seconds, 0.75 / rate) << clip;
    }
}

// ---- The jittery clip leads a merge ----

struct JitteryMerge {
    const char *name;
    const char *profile;
    bool mpeg;   // MPEG video states 30 or 29.97, both rates it has
    const char *leader = "phone/jitter30.mp4";
    bool safeMode = false;
};

void PrintTo(const JitteryMerge &merge, std::ostream *os)
{
    *os << merge.name;
}

class KWRateGridMergeEngineTest : public ManagerRunTest, public ::testing::WithParamInterface<JitteryMerge> {};

TEST_P(KWRateGridMergeEngineTest, TheGroupRunsAt30WithEveryPartWhole)
{
    const JitteryMerge &merge = GetParam();
    setManagerSettings(m_output, merge.safeMode);
    const auto profile = shippedProfile(merge.profile);
    ASSERT_TRUE(profile);
    struct Part {
        double start, seconds, aspect;
    };
    QList<Part> parts;
    QList<std::shared_ptr<KWFileNode>> members;
    double total = 0;
    for (const char *clip : {merge.leader, "cameras/action-2997.mp4"}) {
        auto member = KWFileNode::fileNodeWithFile(mediaPath(clip));
        ASSERT_TRUE(member && member->selectedVideoTrack()) << clip;
        const std::shared_ptr<KWTVideo> track = member->selectedVideoTrack();
        members.append(member);
        parts.append({total, track->duration(), double(track->width()) / track->height()});
        total += track->duration();
    }
    const auto group = KWFileGroupNode::fileGroupNodeWithNodes(members);
    group->setProfile(profile);

    ASSERT_EQ(KWVideoConverterStart(group, 0, nullptr, nullptr), kKWVideoConverterSucceeded);
    const QString output = group->outputName();
    SCOPED_TRACE(output.toStdString());

    const MarkedStreams decoded = readMarkedStreams(output);
    EXPECT_EQ(decoded.errors.join(QLatin1Char('\n')).toStdString(), "");
    const double rate = decoded.frameRate;
    if (merge.mpeg)
        EXPECT_TRUE(std::abs(rate - 30) < 1e-4 || std::abs(rate - 30000.0 / 1001) < 1e-4) << rate << " frames a second";
    else
        EXPECT_NEAR(rate, 30, 1e-4);
    const QJsonObject video = firstStream(decoded.probe, "video");
    EXPECT_NEAR(rateOf(video.value(QStringLiteral("avg_frame_rate")).toString()), rate, rate * kFramesTolerance)
        << "the stream's average rate";
    const double frames = total * rate;
    EXPECT_NEAR(double(decoded.videoFrames), frames, frames * kFramesTolerance)
        << "decoded frames at " << rate << " frames a second; the parts hold " << total << " s";
    // Exactly each part's whole frames: none lost at a part's end, none more past it.
    const auto partFrames = std::accumulate(parts.begin(), parts.end(), qint64(0), [&](qint64 sum, const Part &part) {
        return sum + std::llround(part.seconds * rate);
    });
    EXPECT_EQ(decoded.videoFrames, partFrames) << "decoded frames against the parts' whole frames";
    EXPECT_NEAR(decoded.audioSeconds, total, kSoundTolerance) << "decoded sound";
    EXPECT_NEAR(pictureEnd(decoded), decoded.audioSeconds, kGridMarkTolerance) << "the picture's end against the sound's";

    const MediaMarks &marks = decoded.marks;
    // No step in the picture: a part that lost its last frame leaves two frames' time at its join,
    // and one that kept a frame past its length shares a time stamp with the next part's first.
    for (qsizetype i = 1; i < marks.frames.size(); ++i) {
        const double step = marks.frames.at(i).seconds - marks.frames.at(i - 1).seconds;
        EXPECT_LT(step, 1.5 / rate) << "a step before the frame at " << marks.frames.at(i).seconds << " s";
        EXPECT_GT(step, 0.5 / rate) << "two frames at " << marks.frames.at(i).seconds << " s";
    }
    // A flash at 0.5 s into each whole second of each part.
    const auto flashes = std::accumulate(parts.begin(), parts.end(), qsizetype(0),
                                         [](qsizetype sum, const Part &part) { return sum + std::lround(part.seconds); });
    EXPECT_EQ(marks.flashes.size(), flashes);
    expectBeepsOnFlashes(marks);
    for (const Part &part : std::as_const(parts)) {
        EXPECT_LT(distanceToNearest(marks.flashes, part.start + 0.5), kGridMarkTolerance)
            << "the part from " << part.start << " s lost or gained picture";
        EXPECT_NEAR(marks.shownAspect(part.start + 0.2, part.start + part.seconds - 0.2), part.aspect,
                    part.aspect * kGridAspectTolerance)
            << "the part from " << part.start << " s: shown aspect";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, KWRateGridMergeEngineTest,
    ::testing::Values(JitteryMerge{"MP4", "Video_MP4_H264_Profile.plist", false},
                      JitteryMerge{"MKV", "Video_MKV_H264_Profile.plist", false},
                      JitteryMerge{"MPEG2", "Video_MPEG2_Profile.plist", true},
                      JitteryMerge{"SafeDroppedMP4", "Video_MP4_H264_Profile.plist", false, "phone/dropped30.mp4", true},
                      // MediaInfo states no rate for the Matroska copies; libavformat's average
                      // for the one with dropped frames is 27.3, which MPEG-2 would write as 25.
                      JitteryMerge{"MP4FromMatroska", "Video_MP4_H264_Profile.plist", false, "phone/jitter30.mkv"},
                      JitteryMerge{"MPEG2FromMatroska", "Video_MPEG2_Profile.plist", true, "phone/dropped30.mkv"},
                      JitteryMerge{"MPEG1FromMatroska", "Video_MPEG1_Profile.plist", true, "phone/jitter30.mkv"},
                      JitteryMerge{"VOBFromMatroska", "Video_VOB_Profile.plist", true, "phone/jitter30.mkv"},
                      JitteryMerge{"VOBFromDroppedMatroska", "Video_VOB_Profile.plist", true, "phone/dropped30.mkv"},
                      // The last frame 1.2 ms before its grid point, and a clip whose last frame
                      // was dropped (the one before it early).
                      JitteryMerge{"MP4EarlyEnd", "Video_MP4_H264_Profile.plist", false, "phone/early-end30.mp4"},
                      JitteryMerge{"MKVEarlyEnd", "Video_MKV_H264_Profile.plist", false, "phone/early-end30.mp4"},
                      JitteryMerge{"MPEG2EarlyEnd", "Video_MPEG2_Profile.plist", true, "phone/early-end30.mp4"},
                      JitteryMerge{"MP4DroppedEnd", "Video_MP4_H264_Profile.plist", false, "phone/dropped-end30.mp4"},
                      JitteryMerge{"MPEG2DroppedEnd", "Video_MPEG2_Profile.plist", true, "phone/dropped-end30.mp4"}),
    [](const ::testing::TestParamInfo<JitteryMerge> &info) { return std::string(info.param.name); });

// ---- The source's own rate ----

// A clip converted alone with the profile's rate "keep origin", with Safe Mode on, or from a
// RealMedia source with it off.
struct SourceRate {
    const char *name;
    const char *clip;
    double rate;   // the clip's, exactly
    const char *profile;
    bool safeMode;
    const char *videoCodec = nullptr;   // the profile's choice; null: its default
    bool droppedFrames = false;         // the clip lies on the rate with gaps where frames were dropped
    bool silent = false;                // a raw video stream: no sound, no length stated
};

void PrintTo(const SourceRate &row, std::ostream *os)
{
    *os << row.name;
}

class KWRateGridSourceRateEngineTest : public ManagerRunTest, public ::testing::WithParamInterface<SourceRate> {};

TEST_P(KWRateGridSourceRateEngineTest, TheOutputKeepsTheSourcesRateAndEveryFrame)
{
    const SourceRate &row = GetParam();
    setManagerSettings(m_output, row.safeMode);
    const auto profile = shippedProfile(row.profile);
    ASSERT_TRUE(profile && profile->videoFrameRate());
    profile->videoFrameRate()->setCurrentValue(QStringLiteral("keep origin"));
    if (row.videoCodec) {
        ASSERT_TRUE(profile->videoCodec());
        profile->videoCodec()->setCurrentValue(QLatin1String(row.videoCodec));
    }
    const QString source = mediaPath(row.clip);
    auto item = KWFileNode::fileNodeWithFile(source);
    ASSERT_TRUE(item);
    item->setProfile(profile);

    ASSERT_EQ(KWVideoConverterStart(item, 0, nullptr, nullptr), kKWVideoConverterSucceeded);
    const QString output = item->outputName();
    SCOPED_TRACE(output.toStdString());

    const DecodedVideo original = decodeVideo(source);
    ASSERT_GT(original.frames, 0);
    const MarkedStreams decoded = readMarkedStreams(output);
    EXPECT_EQ(decoded.errors.join(QLatin1Char('\n')).toStdString(), "");
    // Exactly, but for Matroska's and RealMedia's millisecond times (59.94 reads as 59.940063).
    EXPECT_NEAR(decoded.frameRate, row.rate, 1e-4);
    // Every frame; where frames were dropped, each gap held by the frame before it.
    const double frames = row.droppedFrames ? std::round(item->selectedVideoTrack()->duration() * row.rate)
                                            : double(original.frames);
    EXPECT_NEAR(double(decoded.videoFrames), frames, 1) << "decoded frames";
    EXPECT_EQ(decoded.marks.flashes.size(), std::lround(frames / row.rate));
    if (row.silent) {
        EXPECT_NEAR(pictureEnd(decoded), frames / row.rate, kLengthTolerance) << "length";
        return;
    }
    EXPECT_NEAR(pictureEnd(decoded), decoded.audioSeconds, kGridMarkTolerance) << "the picture's end against the sound's";
    EXPECT_EQ(decoded.marks.beepsByTime.size(), decoded.marks.flashes.size()) << "beeps without their flash";
    // A recording that states no length is held to the length its streams hold.
    const double sourceSeconds = formatDuration(ffprobe(source));
    EXPECT_NEAR(formatDuration(decoded.probe), sourceSeconds > 0 ? sourceSeconds : item->selectedVideoTrack()->duration(),
                kLengthTolerance)
        << "length";
    expectBeepsOnFlashes(decoded.marks);
    if (row.droppedFrames)
        expectTheSourcesStepKept(readMediaMarks(source), decoded.marks);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KWRateGridSourceRateEngineTest,
    ::testing::Values(
        SourceRate{"SafeMKV50", "phone/fps50.mp4", 50, "Video_MKV_H264_Profile.plist", true},
        SourceRate{"SafeMKV5994", "phone/fps5994.mp4", 60000.0 / 1001, "Video_MKV_H264_Profile.plist", true},
        SourceRate{"SafeMKV60", "phone/fps60.mp4", 60, "Video_MKV_H264_Profile.plist", true},
        SourceRate{"SafeAVI50", "phone/fps50.mp4", 50, "Video_AVI_Xvid_Profile.plist", true},
        SourceRate{"SafeAVI5994", "phone/fps5994.mp4", 60000.0 / 1001, "Video_AVI_Xvid_Profile.plist", true},
        SourceRate{"SafeAVI60", "phone/fps60.mp4", 60, "Video_AVI_Xvid_Profile.plist", true},
        SourceRate{"SafeASF50", "phone/fps50.mp4", 50, "Video_ASF_Profile.plist", true},
        SourceRate{"SafeASF5994", "phone/fps5994.mp4", 60000.0 / 1001, "Video_ASF_Profile.plist", true},
        SourceRate{"SafeASF60", "phone/fps60.mp4", 60, "Video_ASF_Profile.plist", true},
        // 3GP's MPEG-4 choice writes the source's rate; its H.264 choice writes none.
        SourceRate{"Safe3GP50", "phone/fps50.mp4", 50, "Video_Mobile_3GP_Profile.plist", true, "xvid"},
        SourceRate{"Safe3GP5994", "phone/fps5994.mp4", 60000.0 / 1001, "Video_Mobile_3GP_Profile.plist", true, "xvid"},
        SourceRate{"Safe3GP60", "phone/fps60.mp4", 60, "Video_Mobile_3GP_Profile.plist", true, "xvid"},
        SourceRate{"SafeMPEG450", "phone/fps50.mp4", 50, "Video_MP4_MPEG4_Profile.plist", true},
        SourceRate{"SafeMPEG45994", "phone/fps5994.mp4", 60000.0 / 1001, "Video_MP4_MPEG4_Profile.plist", true},
        SourceRate{"SafeMPEG460", "phone/fps60.mp4", 60, "Video_MP4_MPEG4_Profile.plist", true},
        // Dropped frames, mono 44.1 kHz sound; 3GP through its default H.264 choice.
        SourceRate{"SafeMKVDropped", "phone/dropped30.mp4", 30, "Video_MKV_H264_Profile.plist", true, nullptr, true},
        SourceRate{"SafeAVIDropped", "phone/dropped30.mp4", 30, "Video_AVI_Xvid_Profile.plist", true, nullptr, true},
        SourceRate{"SafeASFDropped", "phone/dropped30.mp4", 30, "Video_ASF_Profile.plist", true, nullptr, true},
        SourceRate{"Safe3GPDropped", "phone/dropped30.mp4", 30, "Video_Mobile_3GP_Profile.plist", true, nullptr, true},
        SourceRate{"SafeMPEG4Dropped", "phone/dropped30.mp4", 30, "Video_MP4_MPEG4_Profile.plist", true, nullptr, true},
        // Clips whose rate MediaInfo does not state: H.264 in MPEG-TS at 50, and a jittery 30 fps
        // phone clip copied into Matroska.
        SourceRate{"SafeMKVStatesNo50", "phone/fps50.ts", 50, "Video_MKV_H264_Profile.plist", true},
        SourceRate{"SafeAVIStatesNo50", "phone/fps50.ts", 50, "Video_AVI_Xvid_Profile.plist", true},
        SourceRate{"SafeASFStatesNo50", "phone/fps50.ts", 50, "Video_ASF_Profile.plist", true},
        SourceRate{"Safe3GPStatesNo50", "phone/fps50.ts", 50, "Video_Mobile_3GP_Profile.plist", true, "xvid"},
        SourceRate{"SafeMPEG4StatesNo50", "phone/fps50.ts", 50, "Video_MP4_MPEG4_Profile.plist", true},
        SourceRate{"SafeMKVStatesNo30", "phone/jitter30.mkv", 30, "Video_MKV_H264_Profile.plist", true},
        SourceRate{"SafeAVIStatesNo30", "phone/jitter30.mkv", 30, "Video_AVI_Xvid_Profile.plist", true},
        SourceRate{"SafeASFStatesNo30", "phone/jitter30.mkv", 30, "Video_ASF_Profile.plist", true},
        SourceRate{"Safe3GPStatesNo30", "phone/jitter30.mkv", 30, "Video_Mobile_3GP_Profile.plist", true, "xvid"},
        SourceRate{"SafeMPEG4StatesNo30", "phone/jitter30.mkv", 30, "Video_MP4_MPEG4_Profile.plist", true},
        // Dropped frames in a Matroska copy that states neither a rate nor a largest one.
        SourceRate{"SafeMKVDroppedStatesNo30", "phone/dropped30.mkv", 30, "Video_MKV_H264_Profile.plist", true, nullptr, true},
        SourceRate{"SafeAVIDroppedStatesNo30", "phone/dropped30.mkv", 30, "Video_AVI_Xvid_Profile.plist", true, nullptr, true},
        // Raw H.264 at 50, which MediaInfo calls variable at 49.3 without figures.
        SourceRate{"SafeMKVRaw50", "phone/fps50.h264", 50, "Video_MKV_H264_Profile.plist", true, nullptr, false, true},
        SourceRate{"SafeAVIRaw50", "phone/fps50.h264", 50, "Video_AVI_Xvid_Profile.plist", true, nullptr, false, true},
        // Dropped frames that MediaInfo calls constant-rate: a Matroska with a default frame length
        // (25), an AVI with empty chunks (25), a phone clip copied into Matroska without a frame
        // length (30.1).
        SourceRate{"SafeMKVDroppedConstant25", "phone/dropped25.mkv", 25, "Video_MKV_H264_Profile.plist", true, nullptr, true},
        SourceRate{"SafeAVIDroppedConstant25", "phone/dropped25.mkv", 25, "Video_AVI_Xvid_Profile.plist", true, nullptr, true},
        SourceRate{"SafeMP4DroppedConstant25", "phone/dropped25.mkv", 25, "Video_MP4_MPEG4_Profile.plist", true, nullptr, true},
        SourceRate{"SafeMKVEmptyChunks25", "phone/dropped25.avi", 25, "Video_MKV_H264_Profile.plist", true, nullptr, true},
        SourceRate{"SafeAVIEmptyChunks25", "phone/dropped25.avi", 25, "Video_AVI_Xvid_Profile.plist", true, nullptr, true},
        SourceRate{"SafeMP4EmptyChunks25", "phone/dropped25.avi", 25, "Video_MP4_MPEG4_Profile.plist", true, nullptr, true},
        SourceRate{"SafeMKVNoFrameLength30", "phone/dropped30-nolength.mkv", 30, "Video_MKV_H264_Profile.plist", true, nullptr, true},
        SourceRate{"SafeAVINoFrameLength30", "phone/dropped30-nolength.mkv", 30, "Video_AVI_Xvid_Profile.plist", true, nullptr, true},
        SourceRate{"SafeMP4NoFrameLength30", "phone/dropped30-nolength.mkv", 30, "Video_MP4_MPEG4_Profile.plist", true, nullptr, true},
        // A browser's recording: no length, a 1 ms clock, base rate 120 for about 30 fps.
        SourceRate{"SafeMKVBrowser30", "browser/recording.webm", 30, "Video_MKV_H264_Profile.plist", true, nullptr, true},
        SourceRate{"SafeMP4Browser30", "browser/recording.webm", 30, "Video_MP4_MPEG4_Profile.plist", true, nullptr, true},
        // A browser's screen recordings at 60 and 50 fps, each frame 3-6 ms early or late.
        SourceRate{"MP4Browser60", "browser/jitter60.webm", 60, "Video_MP4_H264_Profile.plist", false},
        SourceRate{"MKVBrowser60", "browser/jitter60.webm", 60, "Video_MKV_H264_Profile.plist", false},
        SourceRate{"SafeMKVBrowser60", "browser/jitter60.webm", 60, "Video_MKV_H264_Profile.plist", true},
        SourceRate{"MP4Browser50", "browser/jitter50.webm", 50, "Video_MP4_H264_Profile.plist", false},
        SourceRate{"MKVBrowser50", "browser/jitter50.webm", 50, "Video_MKV_H264_Profile.plist", false},
        SourceRate{"SafeMKVBrowser50", "browser/jitter50.webm", 50, "Video_MKV_H264_Profile.plist", true},
        // Without Safe Mode the variable-rate Matroska copy is written on its grid, not on
        // libavformat's base rate (25.8), every frame kept with its gaps (AVI's empty chunks).
        SourceRate{"MKVDroppedStatesNo30", "phone/dropped30.mkv", 30, "Video_MKV_H264_Profile.plist", false},
        SourceRate{"AVIDroppedStatesNo30", "phone/dropped30.mkv", 30, "Video_AVI_Xvid_Profile.plist", false},
        // A RealMedia source has its rate written without Safe Mode.
        SourceRate{"RealMediaMPEG450", "phone/fps50.rm", 50, "Video_MP4_MPEG4_Profile.plist", false},
        SourceRate{"RealMediaMKV50", "phone/fps50.rm", 50, "Video_MKV_H264_Profile.plist", false}),
    [](const ::testing::TestParamInfo<SourceRate> &info) { return std::string(info.param.name); });

} // namespace
