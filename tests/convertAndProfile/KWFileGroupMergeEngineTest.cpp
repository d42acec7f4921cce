// A file group of clips as cameras and phones make them (an MPEG-TS camcorder clip whose frame
// rate MediaInfo cannot state, 29.97 fps, mono sound at 44.1 and 22.05 kHz, a variable rate, a
// portrait picture, 4:3, a clip without sound and one whose sound ends early) merged through the
// task list's conversion with the shipped profiles' default settings, and the output read back
// frame by frame and sample by sample against each part's flash and beep marks. The clips are small; a camcorder clip and a
// 29.97 fps clip at the sizes and rates cameras write are merged once more on their own, and a
// browser's recording, which states no length, follows and leads a 29.97 fps clip.

#include "ConvertManagerTestSupport.h"
#include "mencoderArgv/DVDEngineTestSupport.h"
#include "support/MediaMarks.h"
#include "support/SharedEngineRuns.h"

#include "convertAndProfile/KWProfileManager.h"

#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

namespace {

using namespace velmora::test;

// The fixtures in their order in the group; each has marks at 0.5 s into each of its seconds.
struct CameraClip {
    const char *file;
    double soundSeconds;   // where its sound ends (its picture runs on)
};
// The clips without sound, or whose sound ends early, have parts with sound after them.
const QList<CameraClip> kCameraClips = {
    {"camcorder.ts", 2}, {"action-2997.mp4", 2}, {"mono-441.mp4", 2}, {"sound-ends-early.mp4", 1},
    {"phone-vfr.mp4", 2}, {"no-sound.mp4", 0},   {"portrait.mp4", 2},  {"compact-43.avi", 2},
};
// A 1440x1080 camcorder clip at 12 Mbit/s and a 1280x720 one at 8 Mbit/s.
const QList<CameraClip> kRealRateCameraClips = {{"hd/camcorder.ts", 2}, {"hd/action-2997.mp4", 2}};
// A 29.97 fps clip and a browser's recording, which states no length (6 s with sound throughout).
constexpr char kBrowserRecording[] = "../browser/recording.webm";
const QList<CameraClip> kBrowserClips = {{"action-2997.mp4", 2}, {kBrowserRecording, 6}};

constexpr double kMarkTolerance = 0.1;      // seconds between a flash and its beep
constexpr double kAspectTolerance = 0.02;   // of the source's shown aspect
constexpr double kSoundEndTolerance = 0.05;   // seconds between the sound's end and the picture's
constexpr double kBeepTone = 1000;            // Hz, in every clip
constexpr double kBeepToneTolerance = 100;
constexpr double kNTSCRate = 30000.0 / 1001;

// One part as the output should hold it.
struct ExpectedPart {
    QString name;
    double start = 0;      // in the output
    double seconds = 0;    // of picture
    double sound = 0;      // seconds of its own sound from its start
    double aspect = 0;     // shown, as in its source
};

// A shipped profile, the output's rate, and the group led by the camcorder clip (25 fps) or by
// another clip moved to the front, whose rate the other parts are then brought to where the
// profile keeps the leader's.
struct MergeCase {
    const char *name;
    const char *profile;
    double rate;   // 0: the leader's own as its probe reads it, not checked here
    const char *leader = nullptr;
    const QList<CameraClip> *clips = &kCameraClips;
};

void PrintTo(const MergeCase &mergeCase, std::ostream *os)
{
    *os << mergeCase.name;
}

class KWFileGroupMergeEngineTest : public ManagerRunTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(KWFileGroupMergeEngineTest, CameraClipsMergeWithEveryPartsPictureSoundAndShapeInPlace)
{
    const MergeCase &mergeCase = GetParam();
    const auto profile = KWProfile::parserFromContentOfFile(KWProfileManager::profileFolderOfType(kZQProfileTypeVideo)
                                                            + QLatin1Char('/') + QLatin1String(mergeCase.profile));
    ASSERT_TRUE(profile);
    QList<CameraClip> clips = *mergeCase.clips;
    if (mergeCase.leader) {
        const auto leader = std::find_if(clips.begin(), clips.end(), [&](const CameraClip &clip) {
            return qstrcmp(clip.file, mergeCase.leader) == 0;
        });
        ASSERT_NE(leader, clips.end()) << mergeCase.leader;
        std::rotate(clips.begin(), leader, leader + 1);
    }
    QList<std::shared_ptr<KWFileNode>> members;
    QList<ExpectedPart> parts;
    double total = 0;
    for (const CameraClip &clip : std::as_const(clips)) {
        const QString path = fixturePath(QStringLiteral("media/cameras/") + QLatin1String(clip.file));
        auto member = KWFileNode::fileNodeWithFile(path);
        ASSERT_TRUE(member) << clip.file;
        members.append(member);
        // The source's own marks: the picture's length and shape, and the fixture's flashes and
        // beeps in step (which the checks below rely on); read once for the rows of the process.
        const MediaMarks &source = readOnce(path, [&] { return readMediaMarks(path); });
        ASSERT_FALSE(source.frames.isEmpty()) << clip.file;
        ExpectedPart part;
        part.name = QLatin1String(clip.file);
        part.start = total;
        part.seconds = member->selectedVideoTrack()->duration();
        part.sound = clip.soundSeconds;
        part.aspect = source.shownAspect(0, part.seconds);
        ASSERT_GT(part.aspect, 0) << clip.file;
        for (double flash : source.flashes) {
            if (flash < part.sound) {
                ASSERT_LT(distanceToNearest(source.beepsByTime, flash), kMarkTolerance) << clip.file << " " << flash;
            }
        }
        parts.append(part);
        total += part.seconds;
    }
    const auto group = KWFileGroupNode::fileGroupNodeWithNodes(members);
    group->setProfile(profile);

    ASSERT_EQ(KWVideoConverterStart(group, 0, nullptr, nullptr), kKWVideoConverterSucceeded);
    const QString output = group->outputName();
    SCOPED_TRACE(output.toStdString());

    // One decode of the output for its frames, sound, marks and messages. ffmpeg's reader of a
    // DVD's program stream gives one AC-3 frame twice, and leaves out the one before it, at
    // 7.84 s and about every 8 s after (in a PAL and an NTSC merge alike); the
    // decoder's complaint about it is left out, the sound's length and marks are not.
    const MarkedStreams decoded = readMarkedStreams(output);
    QStringList errors = decoded.errors;
    if (QFileInfo(output).suffix() == QLatin1String("mpg"))
        errors.removeIf([](const QString &line) { return line.contains(QLatin1String("non monotonically increasing dts")); });
    EXPECT_EQ(errors.join(QLatin1Char('\n')).toStdString(), "");
    // The first member's rate (the camcorder's only its stream tells: MediaInfo states none), or
    // the one the profile fixes.
    if (mergeCase.rate > 0) {
        EXPECT_NEAR(decoded.frameRate, mergeCase.rate, 0.01);
    }
    EXPECT_NEAR(double(decoded.videoFrames), total * decoded.frameRate, total * decoded.frameRate * kFramesTolerance)
        << "decoded frames at " << decoded.frameRate << " frames a second; the parts hold " << total << " s";
    EXPECT_NEAR(decoded.audioSeconds, total, kSoundTolerance) << "decoded sound";

    const MediaMarks &marks = decoded.marks;
    ASSERT_FALSE(marks.frames.isEmpty());
    EXPECT_NEAR(decoded.audioSeconds, marks.frames.last().seconds + 1 / decoded.frameRate, kSoundEndTolerance)
        << "the sound's end against the picture's";
    const auto partAt = [&](double seconds) -> const ExpectedPart * {
        for (const ExpectedPart &part : parts) {
            if (seconds >= part.start - kMarkTolerance && seconds < part.start + part.seconds - kMarkTolerance)
                return &part;
        }
        return nullptr;
    };
    // Every second of every part shows its flash; where the part has sound, its beep is heard
    // with it, by time stamp and by sample count.
    int flashes = 0;
    for (const ExpectedPart &part : parts)
        flashes += int(std::lround(part.seconds));
    EXPECT_EQ(marks.flashes.size(), flashes);
    for (double flash : marks.flashes) {
        const ExpectedPart *part = partAt(flash);
        ASSERT_TRUE(part) << "a flash at " << flash << " s is past the parts' end";
        if (flash - part->start >= part->sound)
            continue;
        EXPECT_LT(distanceToNearest(marks.beepsByTime, flash), kMarkTolerance)
            << part->name.toStdString() << ": the flash at " << flash << " s has no beep by time stamp";
        EXPECT_LT(distanceToNearest(marks.beepsBySamples, flash), kMarkTolerance)
            << part->name.toStdString() << ": the flash at " << flash << " s has no beep by sample count";
    }
    // Every beep at the clips' pitch: a part's sound read with another part's sample layout
    // plays at another.
    for (qsizetype i = 0; i < marks.beepTones.size(); ++i) {
        EXPECT_NEAR(marks.beepTones.at(i), kBeepTone, kBeepToneTolerance)
            << "the beep at " << marks.beepsBySamples.at(i) << " s by sample count";
    }
    // No beep where a part has no sound of its own: a beep goes with a flash of a part that has
    // sound there.
    for (const auto &[beeps, how] : {std::pair{&marks.beepsByTime, "time stamp"}, std::pair{&marks.beepsBySamples, "sample count"}}) {
        for (double beep : *beeps) {
            const ExpectedPart *part = partAt(beep);
            const bool heard = part && beep - part->start < part->sound
                && distanceToNearest(marks.flashes, beep) < kMarkTolerance;
            EXPECT_TRUE(heard) << "a beep at " << beep << " s by " << how << " has no flash of a part with sound"
                               << (part ? " (in " + part->name.toStdString() + ")" : std::string());
        }
    }
    // Each part is shown in its own shape.
    for (const ExpectedPart &part : parts) {
        const double shown = marks.shownAspect(part.start + 0.2, part.start + part.seconds - 0.2);
        EXPECT_NEAR(shown, part.aspect, part.aspect * kAspectTolerance) << part.name.toStdString() << " shown aspect";
    }
}

// The DVD and DV targets fix the rate and leave the sound's codec to the road: led by a stereo
// clip with mono ones later, and led by a mono clip (44.1 or 22.05 kHz) with stereo ones and the
// other mono one later.
INSTANTIATE_TEST_SUITE_P(
    ShippedProfiles, KWFileGroupMergeEngineTest,
    ::testing::Values(MergeCase{"MP4", "Video_MP4_H264_Profile.plist", 25},
                      MergeCase{"MKV", "Video_MKV_H264_Profile.plist", 25},
                      MergeCase{"AVI", "Video_AVI_Xvid_Profile.plist", 25},
                      MergeCase{"WMV", "Video_WMV_Profile.plist", 25},
                      MergeCase{"MP4LedBy2997", "Video_MP4_H264_Profile.plist", kNTSCRate, "action-2997.mp4"},
                      MergeCase{"MP4AtRealRates", "Video_MP4_H264_Profile.plist", 25, nullptr, &kRealRateCameraClips},
                      // A clip whose length is read from its stream, second and first.
                      MergeCase{"MP4BrowserSecond", "Video_MP4_H264_Profile.plist", kNTSCRate, nullptr, &kBrowserClips},
                      MergeCase{"MPEG2BrowserSecond", "Video_MPEG2_Profile.plist", kNTSCRate, nullptr, &kBrowserClips},
                      MergeCase{"MP4LedByBrowser", "Video_MP4_H264_Profile.plist", 0, kBrowserRecording, &kBrowserClips},
                      MergeCase{"MPEG2LedByBrowser", "Video_MPEG2_Profile.plist", 0, kBrowserRecording, &kBrowserClips},
                      MergeCase{"PALDVD", "Video_PAL_DVD_Profile.plist", 25},
                      MergeCase{"NTSCDVDLedByMono441", "Video_NTSC_DVD_Profile.plist", kNTSCRate, "mono-441.mp4"},
                      MergeCase{"DVPALLedByMono", "Video_DV_PAL_Profile.plist", 25, "compact-43.avi"},
                      MergeCase{"DVNTSC", "Video_DV_NTSC_Profile.plist", kNTSCRate}),
    [](const ::testing::TestParamInfo<MergeCase> &info) { return std::string(info.param.name); });

} // namespace
