// A camera clip whose sound starts 0.4 s after its picture keeps each beep on its flash in the
// containers that keep no start time for the sound (AVI as Xvid and DivX, RealMedia, SWF): as its
// twin whose sound starts with the picture does through the same profile, and in AVI as the MP4
// output of the clip does. Whole, and trimmed from inside the silence and from after it. The
// clips' sound is mono at 44.1 kHz; each output is read back for its decoded streams and marks.
// (The codecs' own start, such as MP3's priming samples, which these containers play, puts a beep
// up to 0.025 s off its flash in any clip, 0.008 s further than MP4 in AVI: the twin gives that
// part.) Its sound files keep each beep where it lies on the clip's time line.

#include "ConvertManagerTestSupport.h"
#include "support/MediaMarks.h"
#include "support/MediaProbe.h"

#include "convertAndProfile/KWProfileManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

using namespace velmora::test;

// How far a beep may lie from its flash beyond the twin's (or the MP4 output's) distance.
constexpr double kLateSoundBeepAllowance = 0.01;
// The span in which a beep is read by its time stamps (256 samples at 44.1 kHz): two outputs'
// readings of the same distance differ by up to this.
constexpr double kLateSoundBeepReading = 256.0 / 44100;
// The sound's end against the picture's.
constexpr double kLateSoundLengthTolerance = 0.1;

struct LateSoundTrim {
    const char *name;
    bool trimmed;
    float start;   // fractions of the 4 s clips
    float end;
    int flashes;
};

class KWLateSoundEngineTest : public ManagerRunTest {
protected:
    // The clip's output through the shipped profile, trimmed as the row says.
    QString convert(const char *clip, const char *profileFile, const LateSoundTrim &trim)
    {
        const auto profile = KWProfile::parserFromContentOfFile(
            KWProfileManager::profileFolderOfType(kZQProfileTypeVideo) + QLatin1Char('/') + QLatin1String(profileFile));
        EXPECT_TRUE(profile) << profileFile;
        auto item = KWFileNode::fileNodeWithFile(fixturePath(QStringLiteral("media/cameras/") + QLatin1String(clip)));
        EXPECT_TRUE(item) << clip;
        if (!profile || !item)
            return QString();
        if (trim.trimmed) {
            item->setting()->setTrimEnable(true);
            item->setting()->setTrimStartPercent(trim.start);
            item->setting()->setTrimEndPercent(trim.end);
        }
        item->setProfile(profile);
        EXPECT_EQ(KWVideoConverterStart(item, 0, nullptr, nullptr), kKWVideoConverterSucceeded);
        return item->outputName();
    }
};

TEST_F(KWLateSoundEngineTest, LateSoundMeetsEachFlashWhereTheContainerKeepsNoSoundStart)
{
    const LateSoundTrim whole = {"whole", false, 0, 0, 4};
    const LateSoundTrim trims[] = {
        whole,
        {"0-2 s, from inside the silence", true, 0.0f, 0.5f, 2},
        {"1-3 s, from after the silence", true, 0.25f, 0.75f, 2},
    };
    const struct {
        const char *file;
        bool avi;
    } profiles[] = {{"Video_AVI_Xvid_General_Profile.plist", true},
                    {"Video_AVI_DivX_Profile.plist", true},
                    {"Video_RealMedia_Profile.plist", false},
                    {"Video_SWF_Profile.plist", false}};
    // The on-time twin's beeps against its flashes through each profile: the furthest, by time
    // stamp and by samples.
    QList<std::pair<double, double>> twinDistances;
    for (const auto &profile : profiles) {
        const QString output = convert("on-time-sound.mp4", profile.file, whole);
        ASSERT_FALSE(output.isEmpty()) << profile.file;
        const MediaMarks twin = readMediaMarks(output);
        ASSERT_EQ(twin.flashes.size(), whole.flashes) << profile.file;
        std::pair<double, double> furthest = {0, 0};
        for (const double flash : twin.flashes) {
            furthest.first = std::max(furthest.first, distanceToNearest(twin.beepsByTime, flash));
            furthest.second = std::max(furthest.second, distanceToNearest(twin.beepsBySamples, flash));
        }
        twinDistances.append(furthest);
    }

    for (const LateSoundTrim &trim : trims) {
        SCOPED_TRACE(trim.name);
        const QString reference = convert("late-sound.mp4", "Video_MP4_H264_Profile.plist", trim);
        ASSERT_FALSE(reference.isEmpty());
        const MediaMarks mp4 = readMediaMarks(reference);
        ASSERT_EQ(mp4.flashes.size(), trim.flashes);
        for (qsizetype p = 0; p < qsizetype(std::size(profiles)); ++p) {
            SCOPED_TRACE(profiles[p].file);
            const QString output = convert("late-sound.mp4", profiles[p].file, trim);
            ASSERT_FALSE(output.isEmpty());
            const MarkedStreams read = readMarkedStreams(output);
            EXPECT_EQ(read.errors.join(QLatin1Char('\n')).toStdString(), "");
            ASSERT_GT(read.frameRate, 0);
            const double pictureSeconds = double(read.videoFrames) / read.frameRate;
            EXPECT_NEAR(read.audioSeconds, pictureSeconds, kLateSoundLengthTolerance);
            const MediaMarks &marks = read.marks;
            ASSERT_EQ(marks.flashes.size(), trim.flashes);
            for (qsizetype i = 0; i < marks.flashes.size(); ++i) {
                const double flash = marks.flashes.at(i);
                const double byTime = distanceToNearest(marks.beepsByTime, flash);
                EXPECT_LE(byTime, twinDistances.at(p).first + kLateSoundBeepAllowance) << "by time stamp, flash at " << flash;
                EXPECT_LE(distanceToNearest(marks.beepsBySamples, flash), twinDistances.at(p).second + kLateSoundBeepAllowance)
                    << "by samples, flash at " << flash;
                if (profiles[p].avi) {
                    EXPECT_LE(byTime, distanceToNearest(mp4.beepsByTime, mp4.flashes.at(i)) + kLateSoundBeepAllowance
                                          + kLateSoundBeepReading)
                        << "by time stamp against MP4, flash at " << flash;
                }
            }
        }
    }
}

// The sound files of a clip whose sound starts 0.5 or 1.5 s after its picture (MP3, WAV, AAC),
// whole and trimmed to seconds 1 to 4 (from inside the later clip's silence, from after the
// earlier's): a sound file plays from its first sample, so each beep must lie where it lies on the
// clip's time line (by the source's time stamps), and the file lasts as long as the picture.
TEST_F(KWLateSoundEngineTest, SoundFilesKeepALateSoundWhereItLiesOnTheClipsTimeLine)
{
    // A beep's place against the clip's: the encoders' priming moves it by up to 0.03 s.
    constexpr double kSoundFileBeepTolerance = 0.05;
    constexpr double kClipSeconds = 5;
    const LateSoundTrim trims[] = {
        {"whole", false, 0, 0, 0},
        {"1-4 s", true, 0.2f, 0.8f, 0},
    };
    const char *const profiles[] = {"Audio_MP3_Profile.plist", "Audio_WAV_Profile.plist", "Audio_AAC_Profile.plist"};
    for (const char *clip : {"late-sound-0.5.mp4", "late-sound-1.5.mp4"}) {
        SCOPED_TRACE(clip);
        const MediaMarks source = readMediaMarks(fixturePath(QStringLiteral("media/cameras/") + QLatin1String(clip)));
        ASSERT_GE(source.beepsByTime.size(), 3);
        for (const LateSoundTrim &trim : trims) {
            SCOPED_TRACE(trim.name);
            const double from = trim.trimmed ? trim.start * kClipSeconds : 0;
            const double to = trim.trimmed ? trim.end * kClipSeconds : kClipSeconds;
            QList<double> expected;
            for (const double beep : source.beepsByTime) {
                if (beep >= from && beep < to)
                    expected.append(beep - from);
            }
            for (const char *profile : profiles) {
                SCOPED_TRACE(profile);
                const QString output = convert(clip, profile, trim);
                ASSERT_FALSE(output.isEmpty());
                const MarkedStreams read = readMarkedStreams(output);
                EXPECT_EQ(read.errors.join(QLatin1Char('\n')).toStdString(), "");
                const MediaMarks &marks = read.marks;
                EXPECT_NEAR(read.audioSeconds - marks.soundStart, to - from, kLateSoundLengthTolerance);
                ASSERT_EQ(marks.beepsBySamples.size(), expected.size());
                for (qsizetype i = 0; i < expected.size(); ++i) {
                    EXPECT_NEAR(marks.beepsBySamples.at(i) - marks.soundStart, expected.at(i), kSoundFileBeepTolerance)
                        << "by samples from the file's start, beep " << i;
                }
            }
        }
    }
}

} // namespace
