// WMV and ASF outputs keep their sound in step with their picture as the MP4 output of the same
// clips does: camera clips with a flash and a beep at 0.5 s into each second (a 25 fps camcorder
// clip and a 29.97 fps one) converted alone and merged through the shipped profiles, each output
// read back for its streams' first time stamps, its first decoded sound and its marks. Players
// that play the sound by its samples from the stream's first time (mplayer) hear it where the
// decoder's first sound lies; those that follow the decoded time stamps (ffmpeg) where it is
// stamped: both must meet the flash. A WMA merge of sound alone keeps its head as a WAV one does.

#include "ConvertManagerTestSupport.h"
#include "support/MediaMarks.h"
#include "support/MediaProbe.h"

#include "convertAndProfile/KWProfileManager.h"

#include <gtest/gtest.h>

namespace {

using namespace velmora::test;

// How far a beep may lie from its flash beyond the MP4 output's distance for the same flash.
constexpr double kWMABeepAllowance = 0.01;
// The first decoded sound against the sound stream's first time stamp.
constexpr double kWMASoundStartTolerance = 0.01;

class KWWMASoundEngineTest : public ManagerRunTest {
protected:
    // The output of the clips (one file item, or a group of them) through the shipped profile.
    QString convert(const char *profileFile, const QStringList &clips)
    {
        const auto profile = KWProfile::parserFromContentOfFile(
            KWProfileManager::profileFolderOfType(kZQProfileTypeVideo) + QLatin1Char('/') + QLatin1String(profileFile));
        EXPECT_TRUE(profile) << profileFile;
        if (!profile)
            return QString();
        QList<std::shared_ptr<KWFileNode>> members;
        for (const QString &clip : clips) {
            auto member = KWFileNode::fileNodeWithFile(fixturePath(QStringLiteral("media/cameras/") + clip));
            EXPECT_TRUE(member) << clip.toStdString();
            if (!member)
                return QString();
            members.append(member);
        }
        if (members.size() == 1) {
            members.first()->setProfile(profile);
            EXPECT_EQ(KWVideoConverterStart(members.first(), 0, nullptr, nullptr), kKWVideoConverterSucceeded);
            return members.first()->outputName();
        }
        const auto group = KWFileGroupNode::fileGroupNodeWithNodes(members);
        group->setProfile(profile);
        EXPECT_EQ(KWVideoConverterStart(group, 0, nullptr, nullptr), kKWVideoConverterSucceeded);
        return group->outputName();
    }
};

double wmaStreamStart(const QJsonObject &probe, const char *type)
{
    return firstStream(probe, type).value(QStringLiteral("start_time")).toString().toDouble();
}

TEST_F(KWWMASoundEngineTest, WMVAndASFSoundStartsWithThePictureAndMeetsEachFlashAsInMP4)
{
    const QList<QStringList> sources = {{QStringLiteral("camcorder.ts")},
                                        {QStringLiteral("action-2997.mp4")},
                                        {QStringLiteral("camcorder.ts"), QStringLiteral("action-2997.mp4")}};
    for (const QStringList &clips : sources) {
        SCOPED_TRACE(clips.join(QLatin1Char('+')).toStdString());
        const QString reference = convert("Video_MP4_H264_Profile.plist", clips);
        ASSERT_FALSE(reference.isEmpty());
        const MediaMarks mp4 = readMediaMarks(reference);
        ASSERT_EQ(mp4.flashes.size(), 2 * clips.size());
        for (const char *profileFile : {"Video_WMV_Profile.plist", "Video_ASF_Profile.plist"}) {
            SCOPED_TRACE(profileFile);
            const QString output = convert(profileFile, clips);
            ASSERT_FALSE(output.isEmpty());
            const MarkedStreams read = readMarkedStreams(output);
            EXPECT_EQ(read.errors.join(QLatin1Char('\n')).toStdString(), "");
            ASSERT_GT(read.frameRate, 0);
            const double videoStart = wmaStreamStart(read.probe, "video");
            const double audioStart = wmaStreamStart(read.probe, "audio");
            const MediaMarks &marks = read.marks;
            // The picture and the sound start together, and the first sound decoded is the
            // stream's first.
            EXPECT_LT(std::abs(videoStart - audioStart), 0.5 / read.frameRate)
                << "picture from " << videoStart << " s, sound from " << audioStart << " s";
            EXPECT_NEAR(marks.soundStart, audioStart, kWMASoundStartTolerance) << "the first sound decoded";

            // Each flash has its beep no further than in the MP4 output: by the decoded time
            // stamps, by the samples from the first decoded sound, and by the samples from the
            // sound stream's first time stamp.
            QList<double> byStreamStart;
            for (const double beep : marks.beepsBySamples)
                byStreamStart.append(beep - marks.soundStart + audioStart);
            ASSERT_EQ(marks.flashes.size(), mp4.flashes.size());
            for (qsizetype i = 0; i < marks.flashes.size(); ++i) {
                const double flash = marks.flashes.at(i);
                const double allowed = distanceToNearest(mp4.beepsByTime, mp4.flashes.at(i)) + kWMABeepAllowance;
                EXPECT_LE(distanceToNearest(marks.beepsByTime, flash), allowed) << "by time stamp, flash at " << flash;
                EXPECT_LE(distanceToNearest(marks.beepsBySamples, flash), allowed) << "by samples, flash at " << flash;
                EXPECT_LE(distanceToNearest(byStreamStart, flash), allowed)
                    << "by samples from the stream's start, flash at " << flash;
            }
        }
    }
}

// The join of an audio-only merge makes its sound with a filter graph: its WMA keeps its head as
// the WAV merge of the same clips does (three clips, among them one with mono 22.05 kHz sound).
TEST_F(KWWMASoundEngineTest, WMAMergeOfSoundAloneKeepsItsHeadAsWAVDoes)
{
    const QStringList clips = {QStringLiteral("compact-43.avi"), QStringLiteral("camcorder.ts"),
                               QStringLiteral("action-2997.mp4")};
    const QString reference = convert("Audio_WAV_Profile.plist", clips);
    ASSERT_FALSE(reference.isEmpty());
    const MediaMarks wav = readMediaMarks(reference);
    ASSERT_EQ(wav.beepsByTime.size(), 2 * clips.size());
    const QString output = convert("Audio_WMA_Profile.plist", clips);
    ASSERT_FALSE(output.isEmpty());
    const MarkedStreams read = readMarkedStreams(output);
    EXPECT_EQ(read.errors.join(QLatin1Char('\n')).toStdString(), "");
    const double audioStart = wmaStreamStart(read.probe, "audio");
    const MediaMarks &marks = read.marks;
    EXPECT_NEAR(marks.soundStart, audioStart, kWMASoundStartTolerance) << "the first sound decoded";
    // The first clip's beeps where the WAV merge has them, by time stamp and by samples.
    ASSERT_GE(marks.beepsByTime.size(), 2);
    ASSERT_GE(marks.beepsBySamples.size(), 2);
    for (qsizetype i = 0; i < 2; ++i) {
        const double beep = wav.beepsByTime.at(i);
        EXPECT_NEAR(marks.beepsByTime.at(i), beep, kWMABeepAllowance) << "by time stamp, beep " << i;
        EXPECT_NEAR(marks.beepsBySamples.at(i), beep, kWMABeepAllowance) << "by samples, beep " << i;
    }
    EXPECT_GE(read.audioSeconds, wav.beepsByTime.last()) << "the merge holds every clip's sound";
}

} // namespace
