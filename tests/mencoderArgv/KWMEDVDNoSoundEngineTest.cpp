// DVD titles that carry no sound, through the conversion manager with shipped profiles, on the
// fixture disc dvd/no-sound (352x288 4:3 at 25 fps, every second marked by a flash and a beep
// where there is sound): title 1 (3 s) lists its title set's AC-3 track but holds none of it,
// title 2 (3 s) has the beeps, title 3 (2 s) comes from a title set that declares no sound. Alone,
// a title without sound converts to its picture alone; merged, it is given silence for its
// length, and the next title's beeps stay on its flashes.

#include "DVDEngineTestSupport.h"
#include "DVDShippedProfiles.h"

#include "convertAndProfile/ConvertManagerTestSupport.h"
#include "support/MediaMarks.h"

using namespace velmora::test;

namespace {

constexpr int kNoSoundRate = 25;
constexpr double kNoSoundTitleSeconds[] = {3, 3, 2};
constexpr double kNoSoundMarkTolerance = 0.1;   // seconds between a beep and its flash

QString noSoundDisc()
{
    return fixturePath(QStringLiteral("dvd/no-sound"));
}

struct NoSoundRoad {
    const char *name;
    const char *profile;
    const char *mergedLanguage = nullptr;   // of the merged sound; null: not read
};

const NoSoundRoad kNoSoundRoads[] = {
    {"AVI", "DVD_To_PCGen_AVI_MP3_Audio_With_MEncoder"},
    {"MP4", "DVD_To_MacGen_MP4_H264_With_MEncoder"},
    // "Title to MKV": the MKV backup's parts, joined by the av encoder. Title 1's part holds
    // silence, yet the track is the disc's English one.
    {"MKVBackup", "DVD_Backup_To_MKV", "eng"},
};

class DVDNoSoundTest : public ManagerRunTest, public ::testing::WithParamInterface<NoSoundRoad> {};

// Title 1 (a listed track without sound) and title 3 (no track at all), each alone: the picture,
// whole, and no sound track.
TEST_P(DVDNoSoundTest, ATitleWithoutSoundConvertsToItsPictureAlone)
{
    for (const int index : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "title " << index + 1);
        auto node = readDisc(noSoundDisc(), shippedDVDProfile(GetParam().profile));
        ASSERT_TRUE(node);
        ASSERT_EQ(node->titles().size(), 3);
        ASSERT_EQ(KWVideoConverterStart(node, index, nullptr, nullptr), kKWVideoConverterSucceeded) << logText().toStdString();
        const DecodedStreams decoded = decodeStreams(node->titleAtIndex(index)->outputName());
        EXPECT_EQ(decoded.errors.join(QLatin1Char('\n')).toStdString(), "");
        EXPECT_EQ(decoded.audioSeconds, -1) << "no sound track";
        const double frames = kNoSoundTitleSeconds[index] * kNoSoundRate;
        EXPECT_NEAR(double(decoded.videoFrames), frames, frames * kFramesTolerance);
    }
}

// Titles 1, 2 and 3 merged: silence under titles 1 and 3, title 2's three beeps on its flashes,
// read by the sound's time stamps and by its sample count.
TEST_P(DVDNoSoundTest, AMergeGivesATitleWithoutSoundSilenceForItsLength)
{
    auto node = readDisc(noSoundDisc(), shippedDVDProfile(GetParam().profile));
    ASSERT_TRUE(node);
    ASSERT_EQ(node->titles().size(), 3);
    const QString output = convertEveryTitleMerged(node);
    ASSERT_FALSE(output.isNull());
    for (const auto &title : node->titles())
        EXPECT_FALSE(QFileInfo::exists(title->outputName())) << "the part " << title->outputName().toStdString();

    const DecodedStreams decoded = decodeStreams(output);
    EXPECT_EQ(decoded.errors.join(QLatin1Char('\n')).toStdString(), "");
    const double picture = kNoSoundTitleSeconds[0] + kNoSoundTitleSeconds[1] + kNoSoundTitleSeconds[2];
    EXPECT_NEAR(double(decoded.videoFrames), picture * kNoSoundRate, picture * kNoSoundRate * kFramesTolerance);
    EXPECT_NEAR(decoded.audioSeconds, picture, kSoundTolerance) << "sound under every title's picture";

    const MediaMarks marks = readMediaMarks(output);
    ASSERT_EQ(marks.flashes.size(), 8);
    const QList<double> titleTwoFlashes = marks.flashes.mid(3, 3);
    for (const auto &[reading, beeps] : {std::pair{"by time stamps", marks.beepsByTime},
                                         std::pair{"by sample count", marks.beepsBySamples}}) {
        SCOPED_TRACE(reading);
        ASSERT_EQ(beeps.size(), 3) << "title 2's beeps and no other";
        for (qsizetype i = 0; i < beeps.size(); ++i)
            EXPECT_NEAR(beeps[i], titleTwoFlashes[i], kNoSoundMarkTolerance) << "title 2, second " << i;
    }
    if (GetParam().mergedLanguage) {
        EXPECT_EQ(MediaProbe::of(output).languages("audio"), QStringList{QString::fromLatin1(GetParam().mergedLanguage)});
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, DVDNoSoundTest, ::testing::ValuesIn(kNoSoundRoads),
                         [](const ::testing::TestParamInfo<NoSoundRoad> &info) { return info.param.name; });

} // namespace
