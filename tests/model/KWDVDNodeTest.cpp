// DVD items built from titles made by hand, as the reader would return them: the main title,
// trims and rectangles in the editor's units, the subtitle choice, the player's arguments,
// merged titles, the tags and profile, the cover look-up and the observable keys.

#include "model/KWDVDNode.h"

#include "Utilities/Utilities.h"
#include "convertAndProfile/KWProfileManager.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "model/KWDVDGroupTitle.h"
#include "model/KWDVDUtility.h"
#include "model/KWFileNode.h"
#include "model/KWMediaNodePredicates.h"
#include "model/KWThumbnailCapture.h"
#include "model/ZQDVDInfoCapture.h"
#include "model/ZQDVDSourceInfo.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <stdexcept>
#include <vector>

namespace {

constexpr int kWaitMs = 30000;

// A title of `length` seconds with one 720 x 576 16:9 video track and the named disc subtitles.
std::shared_ptr<KWDVDTitle> title(int index, int length, const QStringList &subtitles = {})
{
    auto t = KWDVDTitle::title();
    t->setIndex(index);
    t->setLength(length);
    auto video = std::make_shared<KWDVDTVideo>();
    video->setIndex(1);
    video->setVideoResolution(QSizeF(720, 576));
    video->setVideoAspect(QSizeF(16, 9));
    t->videoTracks().append(video);
    for (const QString &name : subtitles) {
        auto track = std::make_shared<KWDVDTSubtitle>();
        track->setIndex(int(t->subtitleTracks().size()));
        track->setSubtitleName(name);
        t->subtitleTracks().append(track);
    }
    return t;
}

std::shared_ptr<ZQDVDSourceInfo> folderSource(const QString &path)
{
    return ZQDVDSourceInfo::sourceInfoWithPath(path);
}

std::shared_ptr<ZQDVDSourceInfo> discSource(const QString &mountPoint, const QString &device, const QString &name)
{
    auto source = ZQDVDSourceInfo::sourceInfo();
    source->setSourceType(kZQDVDSourceDisc);
    source->setPath(mountPoint);
    source->setDevicePath(device);
    source->setName(name);
    return source;
}

// An item over the titles, without a cover look-up.
std::shared_ptr<KWDVDNode> item(const KWDVDTitleList &titles, std::shared_ptr<ZQDVDSourceInfo> source = nullptr)
{
    auto node = std::make_shared<KWDVDNode>();
    node->setSourceInfo(source ? source : folderSource(QStringLiteral("/discs/Movie")));
    for (const auto &t : titles) {
        t->setParent(node);
        node->children().append(t);
    }
    return node;
}

// The dictionary a read returns.
QVariantMap readResult(const KWDVDTitleList &titles)
{
    return {{kKWDVDNumberOfTitlesKey, QVariant::fromValue(uint(titles.size()))},
            {kKWDVDListOfTitlesKey, QVariant::fromValue(titles)}};
}

bool waitForThumbnail(const KWDVDNode &node)
{
    return QTest::qWaitFor([&] { return !node.thumbnail().isNull(); }, kWaitMs);
}

} // namespace

// ---- Made from a read ----

TEST(KWDVDNode, FromAReadTakesTheTitlesAndIsNamedAfterTheSource)
{
    const KWDVDTitleList titles{title(0, 6), title(1, 3)};
    const auto node = KWDVDNode::dvdNodeWithDataSourceInfo(readResult(titles),
                                                           folderSource(QStringLiteral("/discs/My.Movie.iso")));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->mediaType(), kZQMediaTypeDVD);
    EXPECT_TRUE(node->isGroupNode());
    ASSERT_EQ(node->titles().size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(node->titles()[i], titles[i]);
        EXPECT_EQ(titles[i]->parent(), node);
    }
    EXPECT_EQ(node->titleSelected(), 0);
    EXPECT_FALSE(node->mergeIntoOne());
    // The source's name "My.Movie" has lost ".iso" only; it keeps its other dots.
    EXPECT_EQ(node->nodeInfo()->outputName(), QStringLiteral("My.Movie"));
    EXPECT_EQ(node->nodeInfo()->displayName(), QStringLiteral("My.Movie"));
    EXPECT_EQ(node->nodeInfo()->genre(), QStringLiteral("Movie"));
    EXPECT_EQ(node->nodeInfo()->artist(), QStringLiteral("Velmora"));
    EXPECT_TRUE(node->nodeInfo()->comments().isNull());

    // The shared look-up finds no cover here: the 300 x 200 disc picture that every coverless DVD
    // item shows, no cover flag.
    ASSERT_TRUE(waitForThumbnail(*node));
    EXPECT_EQ(node->thumbnail().size(), QSize(300, 200));
    EXPECT_EQ(node->thumbnail().convertToFormat(QImage::Format_ARGB32),
              ZQDVDInfoCapture::placeholderCover().convertToFormat(QImage::Format_ARGB32));
    EXPECT_FALSE(node->dvdCover());
}

TEST(KWDVDNode, AReadWithoutATitleListGivesAnItemWithoutTitles)
{
    const std::pair<const char *, QVariantMap> cases[] = {
        {"empty read (no structure library)", QVariantMap()},
        {"list of another type", {{kKWDVDListOfTitlesKey, QStringLiteral("titles")}}},
    };
    for (const auto &[name, data] : cases) {
        SCOPED_TRACE(name);
        const auto node = KWDVDNode::dvdNodeWithDataSourceInfo(data, folderSource(QStringLiteral("/discs/Empty")));
        ASSERT_TRUE(node);
        EXPECT_TRUE(node->titles().isEmpty());
        EXPECT_EQ(node->nodeInfo()->outputName(), QStringLiteral("Empty"));
        ASSERT_TRUE(waitForThumbnail(*node));
    }
}

TEST(KWDVDNode, MainTitleIsTheFirstOfTheLongest)
{
    const struct {
        const char *name;
        std::vector<int> lengths;
        int expected;
    } cases[] = {
        {"second of two equal longest", {300, 5400, 5400, 60}, 11},
        {"first title", {7200, 10}, 10},
        {"all empty", {0, 0}, -1},
        {"no titles", {}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KWDVDTitleList titles;
        for (size_t i = 0; i < c.lengths.size(); ++i)
            titles << title(int(i) + 10, c.lengths[i]);   // the result is the title's own index
        EXPECT_EQ(item(titles)->indexOfMainTitle(), c.expected);
    }
}

// ---- Player ----

TEST(KWDVDNode, PlayerArgumentsPlayTheSelectedTitleFromThePlaybackPath)
{
    const struct {
        const char *name;
        std::shared_ptr<ZQDVDSourceInfo> source;
        int titleSelected;
        QString address, device;
    } cases[] = {
        {"folder", folderSource(QStringLiteral("/discs/Movie")), 0, QStringLiteral("dvdnav://1"),
         QStringLiteral("/discs/Movie/VIDEO_TS")},
        {"image", folderSource(QStringLiteral("/discs/Movie.iso")), 1, QStringLiteral("dvdnav://2"),
         QStringLiteral("/discs/Movie.iso")},
        {"disc", discSource(QStringLiteral("/media/cdrom"), QStringLiteral("/dev/sr0"), QStringLiteral("DISC")), 2,
         QStringLiteral("dvdnav://3"), QStringLiteral("/dev/sr0")},
        {"unknown source", ZQDVDSourceInfo::sourceInfo(), 0, QStringLiteral("dvdnav://1"), QStringLiteral("")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto node = item({title(0, 60), title(1, 60), title(2, 60)}, c.source);
        node->setTitleSelected(c.titleSelected);
        EXPECT_EQ(node->ZQMPlayerPlaybackParameters(),
                  (QStringList{c.address, QStringLiteral("-dvd-device"), c.device, QStringLiteral("-identify"),
                               QStringLiteral("-slave"), QStringLiteral("-nosub"), QStringLiteral("-vf"),
                               QStringLiteral("yadif=0")}));
        EXPECT_TRUE(node->ZQMPlayerPlaybackRequestNewUpdateCommands().isEmpty());
    }
}

// ---- Edits of the selected title ----

TEST(KWDVDNode, TrimTimesAreFractionsOfTheTitleClampedToItsLength)
{
    enum Which { Start, End };
    const struct {
        const char *name;
        int length;
        Which which;
        long long seconds;
        float stored;
        unsigned readBack;
    } cases[] = {
        {"start inside", 100, Start, 30, 0.3f, 30},
        {"start comes back whole through the float fraction", 100, Start, 53, 0.53f, 53},
        {"start at the end", 100, Start, 100, 1.0f, 100},
        {"start past the end", 100, Start, 150, 0.0f, 0},
        {"start before the beginning", 100, Start, -5, 0.0f, 0},
        {"start on a title without length", 0, Start, 10, 0.0f, 0},
        {"end inside", 100, End, 90, 0.9f, 90},
        {"end at zero", 100, End, 0, 0.0f, 0},
        {"end past the end", 100, End, 150, 1.0f, 100},
        {"end on a title without length", 0, End, 10, 1.0f, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto node = item({title(0, 5), title(1, c.length)});
        node->setTitleSelected(1);
        if (c.which == Start) {
            node->setTrimStartTime(int(c.seconds));
            EXPECT_FLOAT_EQ(node->titles()[1]->setting()->trimStartPercent(), c.stored);
            EXPECT_EQ(node->trimStartTime(), c.readBack);
        } else {
            node->setTrimEndTime(unsigned(c.seconds));
            EXPECT_FLOAT_EQ(node->titles()[1]->setting()->trimEndPercent(), c.stored);
            EXPECT_EQ(node->trimEndTime(), c.readBack);
        }
        // The other title keeps its own trim.
        EXPECT_FLOAT_EQ(node->titles()[0]->setting()->trimStartPercent(), 0.0f);
        EXPECT_FLOAT_EQ(node->titles()[0]->setting()->trimEndPercent(), 1.0f);
    }
}

TEST(KWDVDNode, RectanglesAreFractionsOfTheSelectedVideoTrack)
{
    auto node = item({title(0, 60)});
    node->setCropRect({72, 0, 576, 576});
    const KWFloatRect crop = node->titles()[0]->setting()->cropRectPercent();
    EXPECT_FLOAT_EQ(crop.x, 0.1f);
    EXPECT_FLOAT_EQ(crop.y, 0.0f);
    EXPECT_FLOAT_EQ(crop.width, 0.8f);
    EXPECT_FLOAT_EQ(crop.height, 1.0f);
    const KWFloatRect back = node->cropRect();
    EXPECT_FLOAT_EQ(back.x, 72);
    EXPECT_FLOAT_EQ(back.width, 576);
    EXPECT_FLOAT_EQ(back.height, 576);

    // Unlike a file item, the zero rectangle is stored as well.
    node->setCropRect({});
    EXPECT_EQ(node->titles()[0]->setting()->cropRectPercent(), KWFloatRect());
    node->setWatermarkRect({360, 288, 72, 57.6f});
    const KWFloatRect mark = node->titles()[0]->setting()->watermarkRectPercent();
    EXPECT_FLOAT_EQ(mark.x, 0.5f);
    EXPECT_FLOAT_EQ(mark.height, 0.1f);
    EXPECT_FLOAT_EQ(node->watermarkRect().y, 288);

    // The player's picture size replaces the track's; a track without a size stores zeros.
    node->setResolutionOfSelectedVideoTrack(QSizeF(0, 0));
    EXPECT_EQ(node->resolutionOfSelectedVideoTrack(), QSizeF(0, 0));
    node->setCropRect({72, 0, 576, 576});
    EXPECT_EQ(node->titles()[0]->setting()->cropRectPercent(), KWFloatRect());
    EXPECT_EQ(node->aspectOfSelectedVideoTrack(), QSizeF(16, 9));
}

TEST(KWDVDNode, EditsGoToTheSelectedTitleOnly)
{
    auto node = item({title(0, 60), title(1, 120)});
    node->setTitleSelected(1);
    node->setMirror(true);
    node->setRotationAngle(90);
    node->setGeneralVolume(150);
    node->setEnableTrimming(true);
    node->setIndexOfEffect(3);
    node->setTextOfWatermark(QStringLiteral("mark"));
    node->setCurrentVideoTrackDuration(125);

    const auto edited = node->titles()[1]->setting();
    EXPECT_TRUE(edited->mirror());
    EXPECT_EQ(edited->rotationAngle(), 90);
    EXPECT_EQ(edited->volume(), 150u);
    EXPECT_TRUE(edited->trimEnable());
    EXPECT_EQ(edited->indexOfEffect(), 3u);
    EXPECT_EQ(edited->watermarkText(), QStringLiteral("mark"));
    EXPECT_EQ(node->titles()[1]->length(), 125);
    EXPECT_EQ(node->editSetting(), edited);

    node->resetGeneral();
    EXPECT_EQ(edited->volume(), 100u);

    const auto untouched = node->titles()[0]->setting();
    EXPECT_FALSE(untouched->mirror());
    EXPECT_EQ(untouched->volume(), 100u);
    EXPECT_EQ(node->titles()[0]->length(), 60);
}

TEST(KWDVDNode, AnAppliedSettingReplacesTheSelectedTitlesWithACheckedCopy)
{
    auto node = item({title(0, 60, {QStringLiteral("English")}), title(1, 60, {QStringLiteral("English")})});
    auto second = node->titles()[1];
    second->audioTracks() << std::make_shared<KWDVDTAudio>() << std::make_shared<KWDVDTAudio>();
    second->setting()->setAudioIndex(1);
    node->setTitleSelected(1);

    // From a file item: its audio 4 lies past this title's 2 tracks.
    auto fromFile = std::make_shared<KWNodeSetting>();
    fromFile->setAudioIndex(4);
    fromFile->setVolume(40);
    node->setEditSetting(fromFile);
    EXPECT_NE(static_cast<const void *>(second->setting().get()), static_cast<const void *>(fromFile.get()));
    EXPECT_EQ(second->setting()->volume(), 40u);
    EXPECT_EQ(second->setting()->audioIndex(), 1);

    // From another DVD item's title: its subtitle 3 lies past this title's 1 track.
    auto fromTitle = std::make_shared<KWDVDTitleSetting>();
    fromTitle->setSubtitleIndex(3);
    fromTitle->setSubtitleEnable(true);
    node->setEditSetting(fromTitle);
    EXPECT_EQ(second->setting()->subtitleIndex(), -1);
    EXPECT_FALSE(second->setting()->subtitleEnable());
    EXPECT_EQ(second->setting()->audioIndex(), 0);
    EXPECT_EQ(node->titles()[0]->setting()->volume(), 100u);
}

TEST(KWDVDNode, EditsAppliedFromAnItemWithoutAudioKeepEveryItemsAudio)
{
    // The editor's item: a file without audio, as probing leaves it (audio -1).
    auto silent = KWFileNode::createNode();
    silent->videoTracks().append(std::make_shared<KWTVideo>());
    silent->initializeTracksIndexOnDidLoadVideoInfo();
    ASSERT_EQ(silent->setting()->audioIndex(), -1);
    silent->setMirror(true);

    auto file = KWFileNode::createNode();
    file->videoTracks().append(std::make_shared<KWTVideo>());
    file->audioTracks() << std::make_shared<KWTAudio>() << std::make_shared<KWTAudio>();
    file->setting()->setAudioIndex(1);
    auto dvd = item({title(0, 60)});
    const auto disc = dvd->titles()[0];
    disc->audioTracks() << std::make_shared<KWDVDTAudio>() << std::make_shared<KWDVDTAudio>();
    disc->setting()->setAudioIndex(1);

    // Apply to All sends the editor's setting to every top-level item.
    const std::vector<KWVideoEditProtocol *> items{file.get(), dvd.get()};
    for (KWVideoEditProtocol *target : items)
        target->setEditSetting(silent->editSetting());
    EXPECT_TRUE(file->isMirror());
    EXPECT_EQ(file->setting()->audioIndex(), 1);
    EXPECT_TRUE(dvd->isMirror());
    EXPECT_EQ(disc->setting()->audioIndex(), 1);
}

TEST(KWDVDNode, ATitleOutlivingItsItemHasNoParent)
{
    const auto kept = title(0, 60);
    {
        const auto node = item({kept});
        ASSERT_TRUE(kept->parent() == node);
    }
    EXPECT_TRUE(kept->parent() == nullptr);
}

TEST(KWDVDNode, WithoutASelectedTitleEditsReadDefaultsAndChangeNoTitle)
{
    auto node = item({title(0, 60)});
    node->setTitleSelected(3);
    node->setTrimStartTime(10);
    node->setCropRect({1, 2, 3, 4});
    node->setCurrentVideoTrackDuration(5);
    node->addExtraSubtitle(QStringLiteral("/x/a.srt"));
    node->setEditSetting(std::make_shared<KWDVDTitleSetting>());
    node->selectSubtitleAtIndexExtraSubtitle(0, true);
    EXPECT_EQ(node->trimStartTime(), 0u);
    EXPECT_EQ(node->currentVideoTrackDuration(), 0);
    EXPECT_EQ(node->resolutionOfSelectedVideoTrack(), QSizeF(0, 0));
    EXPECT_EQ(node->aspectOfSelectedVideoTrack(), QSizeF(-1, -1));
    EXPECT_TRUE(node->innerSubtitlesName().isEmpty());
    EXPECT_EQ(node->extraSubtitlePath(), QStringLiteral(""));
    EXPECT_TRUE(node->editSetting());

    const auto untouched = node->titles()[0];
    EXPECT_FLOAT_EQ(untouched->setting()->trimStartPercent(), 0.0f);
    EXPECT_EQ(untouched->length(), 60);
    EXPECT_TRUE(untouched->subtitleTracks().isEmpty());
}

// ---- Subtitles ----

TEST(KWDVDNode, SubtitleChoiceSpansDiscTracksForcedEntryAndExternalFile)
{
    const QStringList two{QStringLiteral("English"), QStringLiteral("French")};
    const struct {
        const char *name;
        QStringList disc;
        bool external;
        bool enabled;
        unsigned position;
        bool extra;
        int index;
        bool forced;
        int type, inner;
    } cases[] = {
        {"first disc track", two, false, true, 0, false, 0, false, 0, 0},
        {"second disc track", two, false, true, 1, false, 1, false, 0, 1},
        {"the forced entry", two, false, true, 2, false, -1, true, 0, 2},
        {"past every entry", two, false, true, 7, false, -1, true, 0, 2},
        {"the forced entry beside a file", two, true, true, 2, false, -1, true, 0, 2},
        {"the external file", two, true, true, 0, true, 2, false, 1, 0},
        {"the file without disc tracks", {}, true, true, 0, true, 0, false, 1, 0},
        {"the file by position without disc tracks", {}, true, true, 0, false, 0, false, 1, 0},
        {"nothing to choose", {}, false, true, 0, true, -1, true, 1, 0},
        {"subtitles off", two, true, false, 1, false, -1, false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto t = title(0, 60, c.disc);
        if (c.external)
            t->subtitleTracks().append(KWDVDTExtSubtitle::dvdExtraSubtitleWithFile(QStringLiteral("/x/Movie.srt")));
        auto node = item({t});
        node->setEnableSubtitleEdit(c.enabled);
        node->selectSubtitleAtIndexExtraSubtitle(c.position, c.extra);
        const auto setting = t->setting();
        EXPECT_EQ(setting->subtitleIndex(), c.index);
        EXPECT_EQ(setting->forceSubOnly(), c.forced);
        EXPECT_EQ(node->indexOfSubtitleType(), c.type);
        EXPECT_EQ(node->indexOfInnerSubtitle(), c.inner);
    }
}

TEST(KWDVDNode, SubtitlesOffClearTheChoiceButKeepForcedOnly)
{
    auto t = title(0, 60, {QStringLiteral("English")});
    auto node = item({t});
    t->setting()->setSubtitleIndex(0);
    t->setting()->setForceSubOnly(true);
    node->selectSubtitleAtIndexExtraSubtitle(0, false);
    EXPECT_EQ(t->setting()->subtitleIndex(), -1);
    EXPECT_TRUE(t->setting()->forceSubOnly());
}

TEST(KWDVDNode, InnerSubtitleNamesListDiscTracksThenTheForcedEntry)
{
    auto t = title(0, 60, {QStringLiteral("English"), QStringLiteral("??")});
    t->subtitleTracks().append(KWDVDTExtSubtitle::dvdExtraSubtitleWithFile(QStringLiteral("/x/Movie.srt")));
    EXPECT_EQ(item({t})->innerSubtitlesName(), (QStringList{QStringLiteral("Track1 [English]"),
                                                            QStringLiteral("Track2 [??]"),
                                                            QStringLiteral("Forced Subtitle")}));
    EXPECT_TRUE(item({title(0, 60)})->innerSubtitlesName().isEmpty());
}

TEST(KWDVDNode, AddedSubtitleFileIsKeptOncePerTitle)
{
    auto t = title(0, 60, {QStringLiteral("English")});
    auto node = item({t});
    // A disc track last: the defaults, and the setters change nothing.
    node->setExtraSubtitleLanguage(QStringLiteral("de"));
    EXPECT_EQ(node->extraSubtitlePath(), QStringLiteral(""));
    EXPECT_EQ(node->extraSubtitleLanguage(), QStringLiteral("en"));
    EXPECT_EQ(node->extraSubtitleCodePage(), QStringLiteral("UTF-8"));
    EXPECT_EQ(node->extraSubtitleFontSize(), 12u);

    node->addExtraSubtitle(QStringLiteral("/x/first.srt"));
    ASSERT_EQ(t->subtitleTracks().size(), 2);
    node->setExtraSubtitleLanguage(QStringLiteral("de"));
    node->setExtraSubtitleFontSize(18);

    node->addExtraSubtitle(QStringLiteral("/x/second.srt"));
    ASSERT_EQ(t->subtitleTracks().size(), 2);
    EXPECT_EQ(node->extraSubtitlePath(), QStringLiteral("/x/second.srt"));
    EXPECT_EQ(node->extraSubtitleLanguage(), QStringLiteral("de"));
    EXPECT_EQ(node->extraSubtitleFontSize(), 18u);
}

// Each new subtitle file of a title is detected and named again, whether it comes through
// addExtraSubtitle or setExtraSubtitlePath; the user's language and font size stay.
TEST(KWDVDNode, EachSubtitleFileBringsItsOwnCodePageAndName)
{
    const QString dir = velmora::test::makeTempDir();
    const QByteArray cue("1\n00:00:01,000 --> 00:00:02,000\n");
    QByteArray utf16("\xff\xfe", 2);
    for (QChar c : QString::fromUtf8(cue + "Добрый вечер, дамы и господа.\n"))
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    const QString russian = velmora::test::writeFile(dir + QStringLiteral("/Movie.ru.srt"), utf16);
    const QString german = velmora::test::writeFile(dir + QStringLiteral("/Movie.de.srt"), cue + "Straße\n");

    auto t = title(0, 60, {QStringLiteral("English")});
    auto node = item({t});
    node->addExtraSubtitle(russian);
    EXPECT_EQ(node->extraSubtitleCodePage(), QStringLiteral("UTF-16"));
    EXPECT_EQ(t->subtitleTracks().last()->subtitleName(), QStringLiteral("Movie.ru"));
    node->setExtraSubtitleLanguage(QStringLiteral("ru"));
    node->setExtraSubtitleFontSize(18);

    node->addExtraSubtitle(german);
    ASSERT_EQ(t->subtitleTracks().size(), 2);
    EXPECT_EQ(node->extraSubtitleCodePage(), QStringLiteral("UTF-8"));
    EXPECT_EQ(t->subtitleTracks().last()->subtitleName(), QStringLiteral("Movie.de"));
    EXPECT_EQ(node->extraSubtitleLanguage(), QStringLiteral("ru"));
    EXPECT_EQ(node->extraSubtitleFontSize(), 18u);

    node->setExtraSubtitlePath(russian);
    EXPECT_EQ(node->extraSubtitleCodePage(), QStringLiteral("UTF-16"));
    EXPECT_EQ(t->subtitleTracks().last()->subtitleName(), QStringLiteral("Movie.ru"));
}

// ---- Merged titles ----

TEST(KWDVDNode, MergedItemTakesTheSelectedTitlesAndSharesTheSourceAndTags)
{
    auto node = item({title(0, 60), title(1, 70), title(2, 80), title(3, 90)});
    node->titles()[1]->setIsSelected(true);
    node->titles()[3]->setIsSelected(true);
    node->setTitleSelected(2);
    node->setProfile(std::make_shared<KWProfile>(QString()));
    node->setThumbnail(QImage(30, 20, QImage::Format_RGB32));

    EXPECT_FALSE(KWDVDGroupTitle::dvdGroupTitleWithDVDNode(node));
    EXPECT_FALSE(KWDVDGroupTitle::dvdGroupTitleWithDVDNode(nullptr));

    node->setMergeIntoOne(true);
    const auto group = KWDVDGroupTitle::dvdGroupTitleWithDVDNode(node);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->mediaType(), kZQMediaTypeDVDGroupTitle);
    EXPECT_TRUE(group->mergeIntoOne());
    ASSERT_EQ(group->titles().size(), 2);
    EXPECT_EQ(group->titles()[0], node->titles()[1]);
    EXPECT_EQ(group->titles()[1], node->titles()[3]);
    EXPECT_EQ(group->titles()[0]->parent(), node);
    EXPECT_EQ(group->titleSelected(), 2);
    EXPECT_EQ(group->sourceInfo(), node->sourceInfo());
    EXPECT_EQ(group->nodeInfo(), node->nodeInfo());
    ASSERT_TRUE(group->profile());
    EXPECT_NE(group->profile(), node->profile());
    EXPECT_EQ(group->thumbnail().size(), QSize(30, 20));
    EXPECT_EQ(group->originalDVDNode(), node);
    EXPECT_TRUE(group->outputName().isNull());
}

// ---- Profile, tags, predicates ----

TEST(KWDVDNode, StartsWithACopyOfTheLastDVDProfile)
{
    KWProfileManager::resetSharedManagerForTesting();
    EXPECT_FALSE(std::make_shared<KWDVDNode>()->profile());
    auto dvdProfile = std::make_shared<KWProfile>(QString());
    KWProfileManager::profileManager()->recordCurrentUsingProfileType(dvdProfile, kZQProfileTypeDVD);
    KWProfileManager::profileManager()->recordCurrentUsingProfileType(std::make_shared<KWProfile>(QString()),
                                                                      kZQProfileTypeVideo);
    const auto node = std::make_shared<KWDVDNode>();
    KWProfileManager::resetSharedManagerForTesting();
    ASSERT_TRUE(node->profile());
    EXPECT_NE(node->profile(), dvdProfile);
}

TEST(KWDVDNode, KeepsCopiesOfProfilesAndTakesTagsButNotTheOutputName)
{
    auto node = item({title(0, 60)});
    EXPECT_EQ(node->audioChannelOfSelectTrack(), 100);

    auto profile = std::make_shared<KWProfile>(QString());
    node->setCurProfileOfSelectTrack(profile);
    ASSERT_TRUE(node->curProfileOfSelectTrack());
    EXPECT_NE(node->curProfileOfSelectTrack(), profile);
    node->setProfile(nullptr);
    EXPECT_FALSE(node->profile());

    node->nodeInfo()->setOutputName(QStringLiteral("Movie"));
    auto tags = std::make_shared<KWNodeInfo>();
    tags->setOutputName(QStringLiteral("Other"));
    tags->setDisplayName(QStringLiteral("Shown"));
    tags->setArtist(QStringLiteral("Artist"));
    tags->setGenre(QStringLiteral("Drama"));
    tags->setComments(QStringLiteral("Notes"));
    node->setNodeInfoOfSelectTrack(tags);
    const auto info = node->nodeInfoOfSelectTrack();
    EXPECT_EQ(info->outputName(), QStringLiteral("Movie"));
    EXPECT_EQ(info->displayName(), QStringLiteral("Shown"));
    EXPECT_EQ(info->artist(), QStringLiteral("Artist"));
    EXPECT_EQ(info->genre(), QStringLiteral("Drama"));
    EXPECT_EQ(info->comments(), QStringLiteral("Notes"));
}

TEST(KWDVDNode, IsNoFileItemToTheContainerPredicates)
{
    auto node = item({title(0, 60)});
    const ZQBasicMediaNode *items[] = {node.get(), node->titles()[0].get()};
    for (const ZQBasicMediaNode *it : items) {
        EXPECT_FALSE(KWIsTransportStreamNode(it));
        EXPECT_FALSE(KWIsProgramStreamNode(it));
        EXPECT_FALSE(KWIsAVINode(it));
        EXPECT_FALSE(KWHasProtectedVideoTrack(it));
        EXPECT_TRUE(KWHasNoProtectedVideoTrack(it));
        EXPECT_TRUE(KWUsesStreamIDMapping(it));
    }
}

// ---- Observable keys and the cover look-up ----

TEST(KWDVDNode, ReportsChangesOfTheObservableKeys)
{
    auto node = item({title(0, 60), title(1, 60)});
    QSignalSpy selected(node->notifier(), &ZQMediaNodeNotifier::titleSelectedChanged);
    QSignalSpy merged(node->notifier(), &ZQMediaNodeNotifier::mergeIntoOneChanged);
    QSignalSpy thumbnail(node->notifier(), &ZQMediaNodeNotifier::thumbnailChanged);
    node->setTitleSelected(1);
    node->setTitleSelected(1);
    node->setMergeIntoOne(true);
    node->setMergeIntoOne(true);
    node->setThumbnail(QImage(4, 4, QImage::Format_RGB32));
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(merged.count(), 1);
    EXPECT_EQ(thumbnail.count(), 1);
}

TEST(KWDVDNode, CoverIsLookedUpForDiscsOnly)
{
    const QImage cover = [] {
        QImage image(200, 280, QImage::Format_RGB32);
        image.fill(Qt::darkRed);
        return image;
    }();
    const auto disc = discSource(QStringLiteral("/media/cdrom"), QStringLiteral("/dev/sr0"), QStringLiteral("D"));
    const struct {
        const char *name;
        std::shared_ptr<ZQDVDSourceInfo> source;
        bool fails;
        bool expectAsked, expectCover;
    } cases[] = {
        {"disc with a cover", disc, false, true, true},
        {"disc whose look-up fails", disc, true, true, false},
        {"folder", folderSource(QStringLiteral("/discs/Movie")), false, false, false},
        {"image", folderSource(QStringLiteral("/discs/Movie.iso")), false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        ZQDVDInfoCapture capture([&](const ZQDVDSourceInfo &) {
            ++asked;
            if (c.fails)
                throw std::runtime_error("no service");
            return cover;
        });
        auto node = item({title(0, 60)}, c.source);
        node->setDvdCover(!c.expectCover);
        capture.captureDVDCoverForNode(node);
        ASSERT_TRUE(capture.waitForDone(kWaitMs));
        ASSERT_TRUE(waitForThumbnail(*node));
        EXPECT_EQ(asked, c.expectAsked ? 1 : 0);
        EXPECT_EQ(node->dvdCover(), c.expectCover);
        EXPECT_EQ(node->thumbnail().size(), c.expectCover ? cover.size() : QSize(300, 200));
    }
}

// A disc without a cover shows the icon theme's optical disc, light on the dark backdrop, not the
// emblem that every missing thumbnail shows. The theme has this picture as PNG only at 96 pixels
// and below, smaller than the 120 asked here.
TEST(ZQDVDInfoCaptureTest, ADiscWithoutACoverShowsADiscPicture)
{
    const QImage cover = ZQDVDInfoCapture::placeholderCover();
    const QImage logo = KWLogoPlaceholderThumbnail();
    ASSERT_EQ(cover.size(), logo.size());
    EXPECT_NE(cover, logo);
    const int side = cover.height() * 3 / 5;
    const QRect disc((cover.width() - side) / 2, (cover.height() - side) / 2, side, side);
    int light = 0;
    for (int y = disc.top(); y <= disc.bottom(); ++y)
        for (int x = disc.left(); x <= disc.right(); ++x)
            light += qGray(cover.pixel(x, y)) > 150;
    EXPECT_GT(light, side * side / 5) << "the disc is drawn";
    EXPECT_LT(qGray(cover.pixel(2, 2)), 60) << "on the dark backdrop";
}
