// Slideshow items made from the generated photo tree: the scan, EXIF dates and positions read
// with libexiv2, the factory's order, music lengths through MediaInfo and the rendered movie.

#include "model/KWGraphicsNode.h"

#include "convertAndProfile/ZQProfileParser.h"
#include "model/KWBaseEditSetting.h"
#include "model/KWFileNode.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThreadPool>

#include <string>

using velmora::test::fixturePath;
using velmora::test::makeTempDir;

namespace {

// Paths of a folder node's photos relative to the folder.
QStringList relativePaths(const std::shared_ptr<KWImageNode> &folder)
{
    QStringList result;
    // The root is the folder node's own path, so the results don't depend on where the fixtures
    // live, and the list keeps the order of imageNodes().
    const QDir root(folder->path());
    for (const auto &photo : folder->imageNodes())
        result.append(root.relativeFilePath(photo->path()));
    return result;
}

// Finds a photo by comparing whole path strings, so the relative name must use forward slashes and
// match the scanned path exactly.
std::shared_ptr<KWImageNode> photoNamed(const std::shared_ptr<KWImageNode> &folder, const QString &relative)
{
    for (const auto &photo : folder->imageNodes()) {
        if (photo->path() == folder->path() + QLatin1Char('/') + relative)
            return photo;
    }
    // Fatal assertions such as ASSERT_TRUE need a function returning void, so a miss is recorded
    // as a non-fatal failure here.
    ADD_FAILURE() << "no photo " << relative.toStdString();
    // An empty node instead of null lets callers dereference the result; their own checks then
    // fail without crashing the run.
    return std::make_shared<KWImageNode>();
}

// Builds a QDateTime in the machine's local time zone with seconds at zero, so the expected dates
// hold in whichever zone the tests run.
QDateTime localTime(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

} // namespace

TEST(KWGraphicsNodeEngineTest, PhotoTreeGivesOneSlideshowSortedByDateThenPosition)
{
    const QString tree = fixturePath(QStringLiteral("photos/tree"));
    QString error;
    testing::internal::CaptureStderr();
    auto node = KWGraphicsNode::graphicsNodeWithDir(tree, &error);
    // The capture ends before the first ASSERT, which may leave the test early; GoogleTest allows
    // just one stderr capture at a time.
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(node) << error.toStdString();

    // The whole output is compared, so a second warning, a trailing newline or a corrected
    // spelling would fail here. The limit is pinned from both sides: 8192 pixels wide is dropped,
    // while edge.png at 8191 stays in the list below.
    EXPECT_EQ(errors, "warning: abandon massive resolution photo (8192x8) whitch is out of control!")
        << "only the too-wide picture is reported";
    EXPECT_EQ(node->mediaType(), kZQMediaTypeSlideshow);
    EXPECT_EQ(node->path(), tree);
    EXPECT_EQ(node->nodeInfo()->outputName(), QStringLiteral("tree"));
    // Fatal, because first() on an empty list is undefined.
    ASSERT_EQ(node->imageNodes().size(), 1);
    const auto folder = node->imageNodes().first();
    EXPECT_TRUE(folder->isFolder());
    EXPECT_EQ(folder->path(), tree);
    EXPECT_FALSE(folder->createDate().isValid());
    EXPECT_EQ(folder->gps(), nullptr);

    // Undated and unplaced photos first in scan order, then by date; by position after that,
    // the two photos taken at one place in the order they were taken.
    EXPECT_EQ(relativePaths(folder),
              (QStringList{"b.png", "broken.jpg", "edge.png", "sub/c.bmp", ".hidden/f.jpg", "g.tif", "sub/e.jpeg",
                           "a.jpg", "sub/deeper/d.tiff"}));

    // A longitudeRef of 0 marks a photo that must have no position at all. Degrees are unsigned
    // and the letter carries the direction, so 33.9 south is 'S' with 33.9, not -33.9.
    struct Expected {
        QString path;
        QDateTime date;
        char longitudeRef;
        float longitude;
        char latitudeRef;
        float latitude;
        QSizeF resolution;
    };
    const QSizeF small(80, 60);
    // These values explain the order checked above. f.jpg from 2022 precedes g.tif from 2018
    // because it has no position. At E 10.5, N 45, e.jpeg from 2019 precedes a.jpg from 2021, yet
    // d.tiff from 2020 follows both, since position outranks date.
    const Expected cases[] = {
        {"a.jpg", localTime(2021, 6, 1, 10, 0), 'E', 10.5f, 'N', 45.0f, small},
        {"sub/e.jpeg", localTime(2019, 3, 15, 12, 30), 'E', 10.5f, 'N', 45.0f, small},
        {"sub/deeper/d.tiff", localTime(2020, 1, 1, 8, 0), 'W', 3.25f, 'N', 40.0f, small},
        {"g.tif", localTime(2018, 7, 4, 9, 0), 'E', 2.0f, 'S', 33.9f, small},
        {".hidden/f.jpg", localTime(2022, 12, 24, 18, 0), 0, 0, 0, 0, small},
        {"sub/c.bmp", QDateTime(), 0, 0, 0, 0, small},
        {"edge.png", QDateTime(), 0, 0, 0, 0, QSizeF(8191, 8)},
        {"broken.jpg", QDateTime(), 0, 0, 0, 0, QSizeF(0, 0)},
    };
    qint64 bytes = 0;
    for (const Expected &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto photo = photoNamed(folder, c.path);
        EXPECT_EQ(photo->createDate(), c.date);
        EXPECT_EQ(photo->resolution(), c.resolution);
        if (c.longitudeRef) {
            // Fatal, since the next lines dereference the position; it ends the whole test, not
            // just this case.
            ASSERT_NE(photo->gps(), nullptr);
            EXPECT_EQ(photo->gps()->longitude().name, c.longitudeRef);
            EXPECT_NEAR(photo->gps()->longitude().degree, c.longitude, 1e-4);
            EXPECT_EQ(photo->gps()->latitude().name, c.latitudeRef);
            EXPECT_NEAR(photo->gps()->latitude().degree, c.latitude, 1e-4);
        } else {
            EXPECT_EQ(photo->gps(), nullptr);
        }
        const qint64 fileSize = QFileInfo(photo->path()).size();
        EXPECT_EQ(photo->size(), c.path == QStringLiteral("broken.jpg") ? 0 : fileSize)
            << "a file that is not a picture keeps only its path";
        bytes += photo->size();
    }
    // b.png is the one listed photo without a row in the table, so its size is added here to
    // complete the sum over all nine.
    bytes += photoNamed(folder, QStringLiteral("b.png"))->size();
    EXPECT_EQ(node->sizeOfPhotos(), bytes);

    // Lets work queued on the global thread pool finish before the thumbnail is read.
    QThreadPool::globalInstance()->waitForDone();
    const QImage thumbnail = node->thumbnail();
    EXPECT_EQ(thumbnail.size(), QSize(80, 60)) << "the first photo, not enlarged";
}

TEST(KWGraphicsNodeEngineTest, FoldersAreScannedInOrderAndAnEmptyResultGivesTheReason)
{
    const QString tree = fixturePath(QStringLiteral("photos/tree"));
    const QString nested = fixturePath(QStringLiteral("photos/only-nested"));
    const QString none = fixturePath(QStringLiteral("photos/no-photos"));
    // Scanning the tree prints the warning the first test already checks, so stderr is captured
    // until the end of this test and the text dropped.
    testing::internal::CaptureStderr();

    auto node = KWGraphicsNode::graphicsNodeWithDirsStop({tree, none, nested}, nullptr);
    ASSERT_TRUE(node);
    ASSERT_EQ(node->imageNodes().size(), 2) << "a folder without photos gives no folder node";
    EXPECT_EQ(node->imageNodes().at(0)->path(), tree);
    EXPECT_EQ(relativePaths(node->imageNodes().at(1)), QStringList{QStringLiteral("one/two/h.png")});
    EXPECT_EQ(node->path(), nested) << "the last folder";
    EXPECT_EQ(node->nodeInfo()->displayName(), QStringLiteral("tree")) << "names from the first folder";
    // Nine photos from the tree plus h.png; the folder without photos adds nothing.
    EXPECT_EQ(node->countOfPhotos(), 10);

    QString error;
    EXPECT_EQ(KWGraphicsNode::graphicsNodeWithDir(none, &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("There is no photo found at %1.").arg(none));
    // Cleared so that the next comparison sees only what the second call reports.
    error.clear();
    // A folder that doesn't exist is reported like one without photos, and both paths are joined
    // by a comma in the order given.
    EXPECT_EQ(KWGraphicsNode::graphicsNodeWithDirsStop({none, nested + QStringLiteral("/missing")}, nullptr, &error),
              nullptr);
    EXPECT_EQ(error, QStringLiteral("There is no photo found at %1, %2/missing.").arg(none, nested));
    // The flag is set before the call, so the result is null even though this tree does hold
    // photos.
    const std::atomic<bool> stopped{true};
    EXPECT_EQ(KWGraphicsNode::graphicsNodeWithDirStop(tree, &stopped, &error), nullptr)
        << "a scan stopped before its first entry finds nothing";

    // The editor's Add appends the new folder unsorted, in scan order.
    auto added = KWGraphicsNode::graphicsNodeWithDir(nested);
    ASSERT_TRUE(added);
    added->appendingPhotosWithDir({none, tree});
    // The nested folder's node comes first and the tree's second; the folder without photos again
    // gives no node.
    ASSERT_EQ(added->imageNodes().size(), 2);
    EXPECT_EQ(relativePaths(added->imageNodes().at(1)),
              (QStringList{".hidden/f.jpg", "a.jpg", "b.png", "broken.jpg", "edge.png", "g.tif", "sub/c.bmp",
                           "sub/deeper/d.tiff", "sub/e.jpeg"}));
    testing::internal::GetCapturedStderr();
    QThreadPool::globalInstance()->waitForDone();
}

TEST(KWGraphicsNodeEngineTest, PhotoSizesBeyondTwoGibibytes)
{
    // A picture followed by a hole: a sparse file of 3 GiB that still reads as the picture.
    const QString path = makeTempDir() + QStringLiteral("/large.jpg");
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("photos/tree/a.jpg")), path));
    // This is 3221225479 bytes, above the signed 32-bit maximum of 2147483647; kept in an int it
    // would typically turn negative. The LL suffix makes the shift itself 64-bit.
    const qint64 size = (3LL << 30) + 7;
    QFile file(path);
    ASSERT_TRUE(file.resize(size));

    const auto photo = KWImageNode::imageNodeWithContentOfPath(path);
    EXPECT_EQ(photo->size(), size);
    EXPECT_EQ(photo->resolution(), QSizeF(80, 60));
    EXPECT_EQ(photo->createDate(), localTime(2021, 6, 1, 10, 0));
}

TEST(KWGraphicsNodeEngineTest, MusicLengthsAndTheRenderedMovie)
{
    const auto track = KWGraphicsAudio::graphicsAudio(fixturePath(QStringLiteral("photos/music.mp3")));
    EXPECT_EQ(track->audioDuration(), 3);
    const QString note = fixturePath(QStringLiteral("photos/no-photos/notes.txt"));
    // A file without readable audio still gives a track, with its path kept and a length of 0, so
    // it adds nothing to the music total below.
    const auto unreadable = KWGraphicsAudio::graphicsAudio(note);
    EXPECT_EQ(unreadable->audioPath(), note);
    EXPECT_EQ(unreadable->audioDuration(), 0);

    auto node = KWGraphicsNode::graphicsNodeWithDir(fixturePath(QStringLiteral("photos/only-nested")));
    ASSERT_TRUE(node);
    node->audioTracks() << track << unreadable;
    // One photo over 3 s of music: 2 s of photo and its 1 s transition.
    EXPECT_FLOAT_EQ(node->bestDisplayDuration(), 2.0f);

    auto profile = std::make_shared<KWProfile>(QString());
    auto quality = std::make_shared<ZQVideoQuality>();
    // A distinctive bitrate, set before the conversion, so that a change leaking back from the
    // file item's profile would show in the check below.
    quality->setCurrentValue(QStringLiteral("1000"));
    profile->setVideoQuality(quality);
    node->setProfile(profile);

    const QString movie = fixturePath(QStringLiteral("photos/slideshow.mp4"));
    const auto file = node->convertGraphicsNodeToFileNode(movie);
    ASSERT_TRUE(file);
    EXPECT_EQ(node->fileNode(), file);
    EXPECT_EQ(file->path(), movie);
    EXPECT_TRUE(file->audioTracks().isEmpty());
    EXPECT_EQ(file->setting()->audioIndex(), -1);
    EXPECT_EQ(file->nodeInfo()->outputName(), QStringLiteral("only-nested"));
    // Both info and profile must be separate objects; if they were shared, editing the file item
    // would also change the slideshow.
    EXPECT_NE(file->nodeInfo(), node->nodeInfo());
    ASSERT_NE(file->profile(), nullptr);
    EXPECT_NE(file->profile(), node->profile());
    EXPECT_EQ(node->profile()->videoQuality()->currentValue(), QStringLiteral("1000"))
        << "the file item's bitrate recommendation does not reach the slideshow's profile";

    // A folder's movie that does not probe: the slideshow is left without a file item.
    EXPECT_EQ(node->convertGraphicsNodeToFileNode(fixturePath(QStringLiteral("photos/tree/clips/broken.mp4"))),
              nullptr);
    // The earlier conversion had set a file item, so this shows that a failed one clears it and
    // leaves no outdated movie attached.
    EXPECT_EQ(node->fileNode(), nullptr);
    QThreadPool::globalInstance()->waitForDone();
}
