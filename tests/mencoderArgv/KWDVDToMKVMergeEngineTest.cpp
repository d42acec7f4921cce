// Unlike titles of the fixture disc dvd/pal merged through "Title to MKV" (the MKV backup
// profile): title 1 (6 s, 720x576 16:9, AC-3 "en" and "fr", a subpicture, chapters at 0, 2 and
// 4 s as the disc places them) and title 2 (3 s, 352x288 4:3, mono MPEG audio, no subpicture) give
// one Matroska file in title 1's frame and shape: title 2's picture shown 4:3 between black bars,
// two sound tracks under the whole picture (title 2's sound in the first, silence in the second),
// title 1's subpicture track, and both titles' chapters where their pictures begin.

#include "DVDEngineTestSupport.h"
#include "DVDShippedProfiles.h"

#include "convertAndProfile/ConvertManagerTestSupport.h"
#include "model/KWDVDGroupTitle.h"
#include "support/MediaProbe.h"

#include <QtCore/QJsonObject>

using namespace velmora::test;

namespace {

constexpr double kMKVMergeSeconds = 6 + 3;
constexpr int kMKVMergeRate = 25;

// The mean brightness of the picture's columns from x0 to x1 (exclusive).
double columnsBrightness(const QImage &image, int x0, int x1)
{
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = x0; x < x1; ++x) {
            sum += qGray(image.pixel(x, y));
            ++count;
        }
    }
    return count ? sum / count : 0;
}

class DVDToMKVMergeTest : public ManagerRunTest {};

TEST_F(DVDToMKVMergeTest, UnlikeTitlesJoinInTheFirstTitlesShapeWithEveryStream)
{
    auto node = readDisc(fixturePath(QStringLiteral("dvd/pal")), shippedDVDProfile("DVD_Backup_To_MKV"));
    ASSERT_TRUE(node);
    ASSERT_GE(node->titles().size(), 2);
    node->titleAtIndex(0)->setIsSelected(true);
    node->titleAtIndex(1)->setIsSelected(true);
    node->setMergeIntoOne(true);
    const auto group = KWDVDGroupTitle::dvdGroupTitleWithDVDNode(node);
    ASSERT_TRUE(group);
    ASSERT_EQ(KWVideoConverterStart(group, -1, nullptr, nullptr), kKWVideoConverterSucceeded) << logText().toStdString();
    const QString output = group->outputName();
    ASSERT_TRUE(output.endsWith(QLatin1String(".mkv"))) << output.toStdString();
    for (const int index : {0, 1}) {
        const QString part = node->titleAtIndex(index)->outputName();
        EXPECT_FALSE(QFileInfo::exists(part)) << "the part " << part.toStdString();
    }

    // Every frame and both sound tracks, decoded without a message.
    const DecodedStreams decoded = decodeStreams(output);
    EXPECT_EQ(decoded.errors.join(QLatin1Char('\n')).toStdString(), "");
    const double frames = kMKVMergeSeconds * kMKVMergeRate;
    EXPECT_NEAR(double(decoded.videoFrames), frames, frames * kFramesTolerance);
    EXPECT_NEAR(decoded.audioSeconds, kMKVMergeSeconds, kSoundTolerance);
    EXPECT_NEAR(decodedAudioSeconds(output, 1), kMKVMergeSeconds, kSoundTolerance) << "the second sound track";

    const MediaProbe probe = MediaProbe::of(output);
    EXPECT_EQ(probe.size(), QSize(720, 576));
    EXPECT_EQ(probe.first("video").value(QStringLiteral("display_aspect_ratio")).toString(), QStringLiteral("16:9"));
    EXPECT_EQ(probe.languages("audio"), (QStringList{QStringLiteral("eng"), QStringLiteral("fre")}));
    EXPECT_EQ(probe.codecs("subtitle"), QStringList{QStringLiteral("dvd_subtitle")});
    // Title 1's three chapters, then title 2's from where its picture begins.
    const QList<double> chapters = probe.chapterStarts();
    ASSERT_EQ(chapters.size(), 4);
    EXPECT_NEAR(chapters.last(), 6, 0.1);

    // Title 2 keeps its 4:3 shape: 540 of the frame's 720 columns, black at either side.
    const QImage picture = frameAt(output, 7.5);
    ASSERT_EQ(picture.width(), 720);
    EXPECT_LT(columnsBrightness(picture, 0, 80), 24) << "the left bar";
    EXPECT_LT(columnsBrightness(picture, 640, 720), 24) << "the right bar";
    EXPECT_GT(columnsBrightness(picture, 100, 620), 60) << "title 2's picture";
}

} // namespace
