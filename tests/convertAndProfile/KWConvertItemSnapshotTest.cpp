// What the progress sheet is given of an item: the source line, the output and the converted
// range in whole seconds for files, DVD titles, ISO backups, merged titles and slideshows.

#include "ConvertManagerTestSupport.h"

#include "model/KWGraphicsNode.h"

#include <gtest/gtest.h>

using namespace velmora::test;

namespace {

// Builds file, disc and slideshow nodes with the shared helpers, sets names, trims and selections
// on them, and compares the plain values that KWConvertItemSnapshotOf returns. The second argument
// picks a disc's title, counted from 0, and is -1 for merged titles. Null, an index past the last
// title and a slideshow without its movie all give a snapshot that is not valid.
TEST(KWConvertItemSnapshotTest, FileRangeKeepsWholeTrimSeconds)
{
    // Fractions stored in single precision must still give whole seconds back.
    const struct {
        float duration;
        int start, end;   // trim in seconds; -1: no trim
        // Without a trim the range is the whole file, and 60.06 seconds end at 60.
        qint64 expectedStart, expectedEnd;
    } cases[] = {
        {10.0f, 1, 7, 1, 7},
        {30.0f, 5, 25, 5, 25},
        {12.0f, 3, 9, 3, 9},
        {60.06f, 0, 59, 0, 59},
        {60.06f, -1, -1, 0, 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration << " " << c.start << ".." << c.end);
        const auto file = makeManagerFileItem(QStringLiteral("/media/Holiday.2012.mov"), QStringLiteral("Holiday"),
                                              makeManagerProfile(QStringLiteral("Video_To_H264_With_AVEncoder")), 160,
                                              120, c.duration);
        file->setOutputName(QStringLiteral("/out/Holiday.2012.mp4"));
        if (c.start >= 0) {
            file->setting()->setTrimEnable(true);
            file->setting()->setTrimStartPercent(static_cast<float>(c.start / c.duration));
            // Trims are stored as fractions of the duration. For 7 of 10 seconds the float nearest
            // 0.7 is slightly below it, so multiplying in double precision and cutting off the
            // decimals would give 6 instead of 7.
            file->setting()->setTrimEndPercent(static_cast<float>(c.end / c.duration));
        }
        const KWConvertItemSnapshot snapshot = KWConvertItemSnapshotOf(file.get(), 0);
        EXPECT_EQ(snapshot.kind, KWConvertItemKind::File);
        // The title is the file name from the path, inner dot and extension included, not the
        // item's own name "Holiday".
        EXPECT_EQ(snapshot.title, QStringLiteral("Holiday.2012.mov"));
        EXPECT_EQ(snapshot.outputName, QStringLiteral("/out/Holiday.2012.mp4"));
        EXPECT_EQ(snapshot.startSeconds, c.expectedStart);
        EXPECT_EQ(snapshot.endSeconds, c.expectedEnd);
    }
}

TEST(KWConvertItemSnapshotTest, DVDTitlesBackupsAndMergedTitles)
{
    const auto dvd = makeManagerDVDItem(QStringLiteral("/discs/Holiday"), 3,
                                        makeManagerProfile(QStringLiteral("DVD_To_MacGen_MP4_H264_With_MEncoder"), 3000001),
                                        100);
    dvd->sourceInfo()->setName(QStringLiteral("Holiday"));
    dvd->titleAtIndex(1)->setOutputName(QStringLiteral("/out/Holiday_2.mp4"));
    KWConvertItemSnapshot title = KWConvertItemSnapshotOf(dvd.get(), 1);
    EXPECT_EQ(title.kind, KWConvertItemKind::DVDTitle);
    // Titles are shown counted from 1, so index 1 appears as 2.
    EXPECT_EQ(title.title, QStringLiteral("Holiday(2)"));
    EXPECT_EQ(title.outputName, QStringLiteral("/out/Holiday_2.mp4"));
    EXPECT_EQ(title.endSeconds, 100);
    EXPECT_FALSE(title.wholeDiscBackup);
    EXPECT_FALSE(KWConvertItemSnapshotOf(dvd.get(), 7).isValid());

    dvd->titleAtIndex(1)->setIsSelected(false);
    dvd->titleAtIndex(2)->setting()->setTrimEnable(true);
    dvd->titleAtIndex(2)->setting()->setTrimEndPercent(0.5f);
    dvd->setMergeIntoOne(true);
    // Made after the selection, the trim and the merge flag are set on the disc.
    const auto merged = KWDVDGroupTitle::dvdGroupTitleWithDVDNode(dvd);
    ASSERT_TRUE(merged);
    const KWConvertItemSnapshot both = KWConvertItemSnapshotOf(merged.get(), -1);
    EXPECT_EQ(both.kind, KWConvertItemKind::MergedTitles);
    EXPECT_EQ(both.title, QStringLiteral("Holiday(1,3)"));
    // The first title gives its full 100 seconds, the second is deselected, and the third ends at
    // half, 50 seconds.
    EXPECT_EQ(both.endSeconds - both.startSeconds, 150);

    dvd->setProfile(makeManagerProfile(QStringLiteral("DVD_Backup_To_ISO"), kKWISOBackupProfileID));
    // Title 0 is asked for, yet the backup profile marks the snapshot as covering the whole disc.
    EXPECT_TRUE(KWConvertItemSnapshotOf(dvd.get(), 0).wholeDiscBackup);
    EXPECT_FALSE(KWConvertItemSnapshotOf(nullptr, 0).isValid());
}

TEST(KWConvertItemSnapshotTest, SlideshowIsNamedByItsFolderWithItsMoviesRangeAndOutput)
{
    auto show = std::make_shared<KWGraphicsNode>();
    show->setPath(QStringLiteral("/photos/Summer Trip"));
    EXPECT_FALSE(KWConvertItemSnapshotOf(show.get(), 0).isValid());   // not rendered yet
    const auto movie = makeManagerFileItem(QStringLiteral("/run/Zelk Converter 2026-12-16 at PM 04.23.14.mov"),
                                           QStringLiteral("Summer Trip"),
                                           makeManagerProfile(QStringLiteral("Video_To_H264_With_AVEncoder")), 320, 240,
                                           126.0f);
    movie->setOutputName(QStringLiteral("/out/Summer Trip.mp4"));
    // From here the show has a movie to take its range and output from, and its snapshot becomes
    // valid.
    show->setFileNode(movie);
    const KWConvertItemSnapshot snapshot = KWConvertItemSnapshotOf(show.get(), 0);
    EXPECT_EQ(snapshot.kind, KWConvertItemKind::File);
    EXPECT_EQ(snapshot.title, QStringLiteral("Summer Trip"));
    // The path stays that of the photo folder; the rendered movie's path under /run is not shown.
    EXPECT_EQ(snapshot.path, QStringLiteral("/photos/Summer Trip"));
    EXPECT_EQ(snapshot.outputName, QStringLiteral("/out/Summer Trip.mp4"));
    EXPECT_EQ(snapshot.endSeconds, 126);
}

} // namespace
