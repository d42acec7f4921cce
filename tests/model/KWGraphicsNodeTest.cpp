// Slideshow rules without files: positions, photo order, totals, defaults, profile and tags.

#include "model/KWGraphicsNode.h"

#include "convertAndProfile/ZQProfileParser.h"
#include "model/KWBaseEditSetting.h"
#include "platform/KWMediaInfo.h"

#include <gtest/gtest.h>

#include <numeric>

#include <QtCore/QDateTime>
#include <QtCore/QMap>

namespace {

// The defaults stand for missing data: a default QDateTime is invalid and counts as no date, and a
// null gps is no position.
std::shared_ptr<KWImageNode> photo(const QString &name, qint64 size = 0, const QDateTime &date = QDateTime(),
                                   std::shared_ptr<KWGPS> gps = nullptr)
{
    auto node = std::make_shared<KWImageNode>();
    node->setPath(QStringLiteral("/photos/") + name);
    node->setSize(size);
    node->setCreateDate(date);
    node->setGps(std::move(gps));
    return node;
}

std::shared_ptr<KWGPS> gps(const char *longitudeRef, double longitude, const char *latitudeRef, double latitude)
{
    return std::make_shared<KWGPS>(QString::fromLatin1(longitudeRef), longitude, QString::fromLatin1(latitudeRef),
                                   latitude);
}

// d has to lie in 1 to 31; outside that the date is invalid and the photo would count as undated.
QDateTime day(int d)
{
    return QDateTime(QDate(2020, 1, d), QTime(12, 0));
}

QStringList names(const KWImageNodeList &nodes)
{
    QStringList result;
    for (const auto &node : nodes)
        result.append(node->path().section(QLatin1Char('/'), -1));
    return result;
}

// A slideshow item (media type 1) with one folder node per list of photos.
std::shared_ptr<KWGraphicsNode> slideshow(const QList<KWImageNodeList> &folders)
{
    auto node = KWGraphicsNode::graphicsNode();
    node->setMediaType(kZQMediaTypeSlideshow);
    int n = 0;
    for (const auto &photos : folders) {
        auto folder = KWImageNode::folderNodeWithPath(QStringLiteral("/folder%1").arg(++n));
        folder->setImageNodes(photos);
        node->imageNodes().append(folder);
    }
    return node;
}

KWImageNodeList photos(int count, qint64 size = 0)
{
    KWImageNodeList list;
    for (int i = 0; i < count; ++i)
        list.append(photo(QStringLiteral("p%1.jpg").arg(i), size));
    return list;
}

std::shared_ptr<KWGraphicsAudio> music(int seconds, const QString &path = QString())
{
    auto track = std::make_shared<KWGraphicsAudio>();
    track->setAudioDuration(seconds);
    track->setAudioPath(path);
    return track;
}

// Acts as a file with one stream of each kind that knows only its General Duration. Any other
// query gets a null string, so a length read from elsewhere would come out as 0.
class FakeSource : public KWMediaInfoSource {
public:
    explicit FakeSource(QString duration) : m_duration(std::move(duration)) {}
    size_t count(StreamKind) const override { return 1; }
    QString get(StreamKind kind, size_t, const char *parameter) const override
    {
        // The QByteArray makes this a comparison of text; == on two const char pointers would
        // compare addresses.
        return kind == General && QByteArray(parameter) == "Duration" ? m_duration : QString();
    }

private:
    QString m_duration;
};

} // namespace

// ---- Positions ----

TEST(KWGraphicsNodeTest, GPSComparesLettersThenDegreesOnATenThousandthGrid)
{
    const auto base = gps("E", 10.5, "N", 45.0);
    struct Case {
        std::shared_ptr<KWGPS> other;
        int expected;
    };
    // expected is seen from base: -1 when base sorts before the other, 1 when after, so a missing
    // position comes before a real one. Degrees are rounded to steps of 0.0001: 10.50004 is
    // 105000.4 steps and 10.49996 is 104999.6, both 105000 like base, while 10.50009 becomes
    // 105001.
    const Case cases[] = {
        {nullptr, 1},
        {gps("W", 1.0, "N", 45.0), -1},           // 'E' before 'W', whatever the degrees
        {gps("E", 10.50004, "N", 45.0), 0},       // rounds to the same step
        {gps("E", 10.49996, "N", 45.0), 0},
        {gps("E", 10.50009, "N", 45.0), -1},      // the next step, though closer than one step
        {gps("E", 10.5002, "N", 45.0), -1},
        {gps("E", 10.5, "S", 0.0), -1},           // 'N' before 'S'
        {gps("E", 10.5, "N", 44.0), 1},
        {gps("E", 10.5, "N", 45.0), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(base->compare(c.other.get()), c.expected)
            << (c.other ? c.other->longitude().degree : -1) << " " << (c.other ? c.other->latitude().degree : -1);

    // The accented letter is the bytes C3 89 in UTF-8, and the null latitude name gives 0. As a
    // signed char C3 is -61, below 'E' at 69, so base sorts after it; unsigned it would be 195 and
    // the result -1.
    const KWGPS unicode(QStringLiteral("\u00c9ast"), 1.0, QString(), 2.0);
    EXPECT_EQ(unicode.longitude().name, '\xc3') << "the first byte of the UTF-8 form";
    EXPECT_EQ(unicode.latitude().name, 0);
    EXPECT_EQ(base->compare(&unicode), 1) << "letters compare as signed characters";
}

// ---- Photo order ----

TEST(KWGraphicsNodeTest, NameOrderFollowsTheDirection)
{
    // Direction 0 sorts like -1, so only a positive direction descends.
    for (int direction : {-1, 0, 1}) {
        KWImageNodeList nodes{photo(QStringLiteral("b.jpg")), photo(QStringLiteral("C.jpg")),
                              photo(QStringLiteral("a.jpg"))};
        KWSortImageNodes(nodes, kKWImageNodeSortByName, direction);
        // Names compare by character code with case kept: 'C' is 67 and 'a' is 97.
        const QStringList ascending{QStringLiteral("C.jpg"), QStringLiteral("a.jpg"), QStringLiteral("b.jpg")};
        const QStringList descending{QStringLiteral("b.jpg"), QStringLiteral("a.jpg"), QStringLiteral("C.jpg")};
        EXPECT_EQ(names(nodes), direction > 0 ? descending : ascending) << "direction " << direction;
    }
}

// Descending is not the ascending result read backwards: d2a stays before d2b in both directions
// because equal photos keep their input order, while the undated photos move from the front to the
// back.
TEST(KWGraphicsNodeTest, DateAndPositionOrdersPutMissingValuesFirstAndKeepTies)
{
    struct Case {
        int key, direction;
        QStringList expected;
    };
    // In the size row 6,000,000,000 must come last; cut to 32 bits it would be 1,705,032,704 and
    // land before n1. The key 999 names no order and leaves the list as it was.
    const Case cases[] = {
        {kKWImageNodeSortByDate, -1, {"n1", "n2", "d1", "d2a", "d2b", "d3"}},
        {kKWImageNodeSortByDate, 1, {"d3", "d2a", "d2b", "d1", "n1", "n2"}},
        {kKWImageNodeSortByGPS, -1, {"n1", "d3", "d2a", "d2b", "d1", "n2"}},
        {kKWImageNodeSortByGPS, 1, {"n2", "d1", "d2a", "d2b", "d3", "n1"}},
        {kKWImageNodeSortBySize, -1, {"d2b", "n1", "d1", "d3", "n2", "d2a"}},
        {999, 1, {"d2a", "n1", "d3", "d2b", "d1", "n2"}},
    };
    // The list is built anew for each case because the sort works in place and the order of ties
    // depends on the input.
    for (const Case &c : cases) {
        // d: dated; n: no date. Positions: n1 none, d3 E 2, d2a and d2b E 10.5 (equal), d1 E 20,
        // n2 W 1. Sizes above 2 GiB where the order depends on them.
        KWImageNodeList nodes{
            photo("d2a", 6'000'000'000, day(2), gps("E", 10.5, "N", 1)),
            photo("n1", 2'000'000'000, QDateTime()),
            photo("d3", 3'000'000'000, day(3), gps("E", 2.0, "N", 1)),
            photo("d2b", 100, day(2), gps("E", 10.50001, "N", 1)),
            photo("d1", 2'500'000'000, day(1), gps("E", 20.0, "N", 1)),
            photo("n2", 4'000'000'000, QDateTime(), gps("W", 1.0, "N", 1)),
        };
        KWSortImageNodes(nodes, c.key, c.direction);
        EXPECT_EQ(names(nodes), c.expected) << "key " << c.key << " direction " << c.direction;
    }
}

TEST(KWGraphicsNodeTest, PositionsCloserThanAStepSortIntoOneConsistentOrder)
{
    // A chain of longitudes 0.00006 degrees apart: each is closer than 0.0001 to its neighbours
    // but not to the photo two along. In whatever order they come, every pair of the result must
    // be in order.
    constexpr int kCount = 40;
    for (const bool reversed : {false, true}) {
        KWImageNodeList nodes;
        for (int i = 0; i < kCount; ++i) {
            // 17 and 40 share no factor, so (i * 17) % 40 meets every k once in scattered order:
            // 0, 17, 34, 11 and so on.
            const int k = reversed ? kCount - 1 - i : (i * 17) % kCount;
            nodes.append(photo(QStringLiteral("p%1").arg(k), 0, QDateTime(), gps("E", 10.0 + k * 0.00006, "N", 1)));
        }
        KWSortImageNodes(nodes, kKWImageNodeSortByGPS, kKWImageNodeOrderAscending);
        // Checking neighbours would not be enough. If closeness alone meant equal, photos 0 and 1
        // would tie and so would 1 and 2, yet 0 and 2 are 0.00012 apart. Rounded to steps, photos
        // 0 to 3 become 100000, 100001, 100001 and 100002, which gives one order with ties
        // allowed.
        for (int i = 0; i < kCount; ++i) {
            for (int j = i + 1; j < kCount; ++j)
                ASSERT_LE(KWCompareImageNodes(*nodes.at(i), *nodes.at(j), kKWImageNodeSortByGPS,
                                              kKWImageNodeOrderAscending), 0)
                    << names(nodes).join(QLatin1Char(' ')).toStdString() << " (reversed " << reversed << ")";
        }
    }
}

TEST(KWGraphicsNodeTest, LongListsKeepTheOrderOfEqualPhotos)
{
    // Long enough that an unstable sort would move equal entries.
    KWImageNodeList nodes;
    QStringList undated;
    for (int i = 0; i < 64; ++i) {
        const QString name = QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0'));
        // The 22 multiples of 3 get a date, which leaves 42 equal undated entries. 1 + i % 28
        // keeps the day within January.
        nodes.append(photo(name, 0, i % 3 ? QDateTime() : day(1 + i % 28)));
        if (i % 3)
            undated.append(name);
    }
    KWSortImageNodes(nodes, kKWImageNodeSortByDate, kKWImageNodeOrderAscending);
    // Missing dates sort first, so the first 42 names must be the undated ones as they were added;
    // the dated rest is not checked here.
    EXPECT_EQ(names(nodes).mid(0, undated.size()), undated);
}

TEST(KWGraphicsNodeTest, SortingReachesEveryFolderOnlyForSlideshows)
{
    auto node = slideshow({{photo("b"), photo("a")}, {photo("d"), photo("c")}});
    node->setMediaType(kZQMediaTypeFile);
    node->sortPhotoNodeWithOrderType(kKWImageNodeSortByName, -1);
    EXPECT_EQ(names(node->imageNodes().at(0)->imageNodes()), (QStringList{"b", "a"})) << "not a slideshow";

    node->setMediaType(kZQMediaTypeSlideshow);
    node->sortPhotoNodeWithOrderType(kKWImageNodeSortByName, -1);
    EXPECT_EQ(names(node->imageNodes()), (QStringList{"folder1", "folder2"})) << "folders compare equal";
    EXPECT_EQ(names(node->imageNodes().at(0)->imageNodes()), (QStringList{"a", "b"}));
    EXPECT_EQ(names(node->imageNodes().at(1)->imageNodes()), (QStringList{"c", "d"}));
    // The order passed to the call serves that one sort and is not stored, so the setting still
    // has its default.
    EXPECT_EQ(node->setting()->sortby(), kKWImageNodeSortByGPS) << "the setting keeps its own values";
}

// Each side is cut to whole pixels and must stay below 8192: 8191.9 becomes 8191 and passes, where
// rounding would refuse it. The file check ignores case and looks at the last path part only, so a
// folder called a.jpg does not make the file b in it a photo.
TEST(KWGraphicsNodeTest, ResolutionLimitIsOnTheWholePixels)
{
    EXPECT_TRUE(KWIsPhotoResolutionAcceptable(QSizeF(8191, 8191)));
    EXPECT_TRUE(KWIsPhotoResolutionAcceptable(QSizeF(8191.9, 10)));
    EXPECT_TRUE(KWIsPhotoResolutionAcceptable(QSizeF(0, 0)));
    EXPECT_FALSE(KWIsPhotoResolutionAcceptable(QSizeF(8192, 100)));
    EXPECT_FALSE(KWIsPhotoResolutionAcceptable(QSizeF(100, 8192)));
    EXPECT_TRUE(KWIsPhotoFile(QStringLiteral("/a/b.TIF")));
    EXPECT_TRUE(KWIsPhotoFile(QStringLiteral("/a.jpg/b.jpeg")));
    EXPECT_FALSE(KWIsPhotoFile(QStringLiteral("/a.jpg/b")));
    EXPECT_FALSE(KWIsPhotoFile(QStringLiteral("/a/b.gif")));
}

// ---- Totals ----

TEST(KWGraphicsNodeTest, BestDisplayDurationStretchesThePhotosOverTheMusic)
{
    // expected is music seconds / photos - 1, held between 1 and kKWLongestPhotoInterval. 60 + 35
    // over 10 photos gives 9.5 - 1 = 8.5; 3 over 9 falls below zero and becomes 1. Without photos
    // nothing is divided and the whole 95 comes back.
    struct Case {
        QList<int> music;
        int photoCount;
        float expected;
    };
    const Case cases[] = {
        // Each photo's share of the music, less its one-second transition.
        {{95}, 10, 8.5f}, {{60, 35}, 10, 8.5f}, {{}, 10, 1.0f}, {{95}, 0, 95.0f},
        {{100}, 10, 9.0f}, {{3}, 9, 1.0f}, {{101}, 10, 9.1f}, {{20}, 8, 1.5f},
        // A 70-minute track over one photo; longer than the engine takes: its longest.
        {{4200}, 1, 4199.0f}, {{200000}, 1, kKWLongestPhotoInterval},
    };
    for (const Case &c : cases) {
        auto node = slideshow({photos(c.photoCount)});
        for (int seconds : c.music)
            node->audioTracks().append(music(seconds));
        EXPECT_FLOAT_EQ(node->bestDisplayDuration(), c.expected) << c.photoCount << " photos";
        // The movie then lasts as long as the music, unless a bound holds.
        node->setting()->setInterval(node->bestDisplayDuration());
        const int seconds = std::accumulate(c.music.begin(), c.music.end(), 0);
        // At a bound the two lengths part: 9 photos at the least interval last (1 + 1) * 9 = 18 s
        // against 3 s of music. Between the bounds they meet, as (8.5 + 1) * 10 = 95, give or take
        // float rounding.
        if (c.photoCount > 0 && c.expected > 1.0f && c.expected < kKWLongestPhotoInterval) {
            EXPECT_NEAR(node->videoDuration(), seconds, 0.001 * seconds) << c.photoCount << " photos";
        }
    }
}

TEST(KWGraphicsNodeTest, TotalsOverFoldersAndTracks)
{
    auto node = slideshow({photos(4, 3LL << 30), photos(6, 1LL << 30)});
    EXPECT_EQ(node->countOfPhotos(), 10);
    EXPECT_FLOAT_EQ(node->videoDuration(), 30.0f) << "(2 s + 1) per photo";
    // The transition keeps its full second when the interval shrinks: (0.5 + 1) * 10 = 15.
    node->setting()->setInterval(0.5f);
    EXPECT_FLOAT_EQ(node->videoDuration(), 15.0f);
    EXPECT_EQ(node->sizeOfPhotos(), 18LL << 30) << "sizes and their sum are 64-bit";

    // b.mp3 goes in before a.mp3, so the path list must follow the order of adding and not the
    // alphabet.
    node->audioTracks() << music(30, QStringLiteral("/m/b.mp3")) << music(12, QStringLiteral("/m/a.mp3"));
    EXPECT_EQ(node->audioDuration(), 42);
    EXPECT_EQ(node->audioTracksPath(), (QStringList{QStringLiteral("/m/b.mp3"), QStringLiteral("/m/a.mp3")}));
}

TEST(KWGraphicsNodeTest, FirstPhotoWalksDownTheFirstEntries)
{
    auto node = slideshow({photos(2), photos(1)});
    EXPECT_EQ(node->firstPhotoPath(), QStringLiteral("/photos/p0.jpg"));
    // The second folder still has its photo, yet the result is null: the walk takes the first
    // entry of each level and does not go back to try the next.
    node->imageNodes().first()->imageNodes().clear();
    EXPECT_TRUE(node->firstPhotoPath().isNull()) << "an empty level on the way";
    node->imageNodes().clear();
    EXPECT_TRUE(node->firstPhotoPath().isNull());
}

TEST(KWGraphicsNodeTest, MusicLengthFromTheGeneralDuration)
{
    // Durations are texts in milliseconds, cut to whole seconds: 95999 gives 95 and 999 gives 0. A
    // fraction is accepted, but a null text or one that is not a plain number gives 0.
    const std::pair<QString, int> cases[] = {
        {QStringLiteral("95999"), 95}, {QStringLiteral("3030.5"), 3}, {QString(), 0},
        {QStringLiteral("1 min"), 0}, {QStringLiteral("999"), 0},
    };
    for (const auto &[text, seconds] : cases)
        EXPECT_EQ(KWGraphicsAudio::audioDurationOfSource(FakeSource(text)), seconds) << text.toStdString();
}

// ---- New item, profile and tags ----

TEST(KWGraphicsNodeTest, NewItemDefaults)
{
    auto node = KWGraphicsNode::graphicsNode();
    EXPECT_EQ(node->mediaType(), kZQMediaTypeFile) << "a factory sets the slideshow type";
    EXPECT_TRUE(node->imageNodes().isEmpty());
    EXPECT_TRUE(node->audioTracks().isEmpty());
    EXPECT_EQ(node->fileNode(), nullptr);
    const auto setting = node->setting();
    EXPECT_FLOAT_EQ(setting->interval(), 2.0f);
    // The same value as kKWImageNodeSortByGPS, and -1 below is the ascending direction. Written as
    // numbers, they make a renumbered constant fail here.
    EXPECT_EQ(setting->sortby(), 103);
    EXPECT_EQ(setting->ascOrDesc(), -1);
    QList<int> all;
    for (int i = 0; i < 18; ++i)
        all << i;
    EXPECT_EQ(setting->transitions(), all);

    // The values differ from the defaults before cloning; otherwise a clone that was merely a
    // fresh setting would pass too.
    setting->setInterval(4.5f);
    setting->setAscOrDesc(1);
    const auto copy = setting->clone();
    EXPECT_NE(copy, setting);
    EXPECT_FLOAT_EQ(copy->interval(), 4.5f);
    EXPECT_EQ(copy->ascOrDesc(), 1);
    EXPECT_EQ(copy->transitions(), all);
    EXPECT_EQ(node->audioChannelOfSelectTrack(), 2);
    EXPECT_EQ(node->resolutionOfSelectedVideoTrack(), QSizeF(0, 0));
}

TEST(KWGraphicsNodeTest, ProfileIsCopiedUnchangedAndTagsKeepTheOutputName)
{
    auto node = KWGraphicsNode::graphicsNode();
    auto profile = std::make_shared<KWProfile>(QString());
    auto quality = std::make_shared<ZQVideoQuality>();
    quality->setCurrentValue(QStringLiteral("1000"));
    profile->setVideoQuality(quality);
    node->setCurProfileOfSelectTrack(profile);
    ASSERT_NE(node->curProfileOfSelectTrack(), nullptr);
    // The getter must not return the object passed in. The next two checks require that storing it
    // changed the quality value on neither side.
    EXPECT_NE(node->curProfileOfSelectTrack(), profile);
    EXPECT_EQ(node->profile()->videoQuality()->currentValue(), QStringLiteral("1000"));
    EXPECT_EQ(profile->videoQuality()->currentValue(), QStringLiteral("1000")) << "no bitrate recommendation";

    // The folder's name is kept whole: ".2020" is no media extension.
    node->initializeConfigOnDidLoadDVDInfo(QStringLiteral("/photos/Summer.2020/"));
    const auto info = node->nodeInfoOfSelectTrack();
    EXPECT_EQ(info->displayName(), QStringLiteral("Summer.2020"));
    EXPECT_EQ(info->outputName(), QStringLiteral("Summer.2020"));
    EXPECT_EQ(info->genre(), QStringLiteral("Video"));
    EXPECT_EQ(info->artist(), QStringLiteral("Velmora"));

    auto other = std::make_shared<KWNodeInfo>();
    // This name must not be taken over, while the title and comments are. info was fetched before
    // the call and is read after it, so the call has to update that same object instead of putting
    // other in its place.
    other->setOutputName(QStringLiteral("theirs"));
    other->setDisplayName(QStringLiteral("Title"));
    other->setComments(QStringLiteral("Notes"));
    node->setNodeInfoOfSelectTrack(other);
    EXPECT_EQ(info->outputName(), QStringLiteral("Summer.2020"));
    EXPECT_EQ(info->displayName(), QStringLiteral("Title"));
    EXPECT_EQ(info->comments(), QStringLiteral("Notes"));
}

TEST(KWGraphicsNodeTest, DescriptionNamesKindPathDateAndSize)
{
    // The date is given in UTC, so the +0000 text does not depend on the machine's time zone. The
    // folder below has no date and shows (null) instead.
    auto node = photo(QStringLiteral("a.jpg"), 5'000'000'000, QDateTime(QDate(2021, 6, 1), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(node->description(), QStringLiteral("File->: /photos/a.jpg, 2021-06-01 10:00:00 +0000, 5000000000 Mb"));
    auto folder = KWImageNode::folderNodeWithPath(QStringLiteral("/photos"));
    EXPECT_EQ(folder->description(), QStringLiteral("Folder->: /photos, (null), 0 Mb"));
}
