// The generated PAL disc read into DVD items, from its folder and from its ISO image: the titles
// and tracks the editor works on, and the player arguments checked with the real player.

#include "model/KWDVDNode.h"

#include "model/KWDVDUtility.h"
#include "model/ZQDVDSourceInfo.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtTest/QTest>

using velmora::test::fixturePath;

namespace {

constexpr int kWaitMs = 30000;
// How much of a title the player plays to show that it opened it.
const QStringList kPlayerTestOptions{QStringLiteral("-vo"), QStringLiteral("null"), QStringLiteral("-ao"),
                                     QStringLiteral("null"), QStringLiteral("-endpos"), QStringLiteral("1")};

std::shared_ptr<KWDVDNode> readDisc(const QString &path)
{
    const std::shared_ptr<ZQDVDSourceInfo> source = ZQDVDSourceInfo::sourceInfoWithPath(path);
    const std::optional<QVariantMap> data = ZQDVDUtilities::readDVDIFODevice(source->path(), source->devicePath());
    if (!data)
        return nullptr;
    return KWDVDNode::dvdNodeWithDataSourceInfo(*data, source);
}

} // namespace

TEST(KWDVDNodeEngine, FolderAndImageReadAsTheSameTitlesTheEditorWorksOn)
{
    const QString folder = fixturePath(QStringLiteral("dvd/pal"));
    const QString image = fixturePath(QStringLiteral("dvd/pal.iso"));
    for (const QString &path : {folder, image}) {
        SCOPED_TRACE(path.toStdString());
        const auto node = readDisc(path);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->nodeInfo()->outputName(), QStringLiteral("pal"));
        ASSERT_EQ(node->titles().size(), 3);
        EXPECT_EQ(node->indexOfMainTitle(), 0);
        for (const auto &title : node->titles())
            EXPECT_EQ(title->parent(), node);

        // Title 1: 16:9 PAL, English and French AC-3, one English subpicture; the default
        // preferred language chooses the English track.
        EXPECT_EQ(node->currentVideoTrackDuration(), 6);
        EXPECT_EQ(node->aspectOfSelectedVideoTrack(), QSizeF(16, 9));
        EXPECT_EQ(node->resolutionOfSelectedVideoTrack(), QSizeF(720, 576));
        EXPECT_EQ(node->titles()[0]->setting()->audioIndex(), 0);
        EXPECT_EQ(node->innerSubtitlesName(),
                  (QStringList{QStringLiteral("Track1 [English]"), QStringLiteral("Forced Subtitle")}));
        node->setTrimStartTime(3);
        EXPECT_FLOAT_EQ(node->titles()[0]->setting()->trimStartPercent(), 0.5f);
        node->setCropRect({72, 0, 576, 576});
        EXPECT_FLOAT_EQ(node->titles()[0]->setting()->cropRectPercent().width, 0.8f);

        // Title 2: 4:3 at half width, one audio track, no subpicture. (The picture height is
        // the reader's to get right; its own tests check it.)
        node->setTitleSelected(1);
        ASSERT_FALSE(node->titles()[1]->videoTracks().isEmpty());
        EXPECT_EQ(node->currentVideoTrackDuration(), 3);
        EXPECT_EQ(node->aspectOfSelectedVideoTrack(), QSizeF(4, 3));
        EXPECT_EQ(node->resolutionOfSelectedVideoTrack().width(), 352);
        EXPECT_EQ(node->resolutionOfSelectedVideoTrack(), node->titles()[1]->videoTracks().value(0)->videoResolution());
        EXPECT_TRUE(node->innerSubtitlesName().isEmpty());
        EXPECT_EQ(node->indexOfSubtitleType(), 1);

        EXPECT_TRUE(QTest::qWaitFor([&] { return !node->thumbnail().isNull(); }, kWaitMs));
        EXPECT_FALSE(node->dvdCover());
    }
}

TEST(KWDVDNodeEngine, ThePlayerOpensTheSelectedTitleWithTheItemsArguments)
{
    const struct {
        const char *fixture;
        int titleSelected;
        const char *expectedTitleLine;
    } cases[] = {
        {"dvd/pal", 0, "ID_DVD_CURRENT_TITLE=1"},
        {"dvd/pal.iso", 1, "ID_DVD_CURRENT_TITLE=2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        const auto node = readDisc(fixturePath(QString::fromUtf8(c.fixture)));
        ASSERT_TRUE(node);
        node->setTitleSelected(c.titleSelected);

        QProcess player;
        player.setProcessChannelMode(QProcess::MergedChannels);
        player.start(QStringLiteral("mplayer"), node->ZQMPlayerPlaybackParameters() + kPlayerTestOptions);
        ASSERT_TRUE(player.waitForStarted(kWaitMs));
        player.closeWriteChannel();
        ASSERT_TRUE(player.waitForFinished(kWaitMs));
        const QByteArray output = player.readAll();
        EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(player.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(c.expectedTitleLine)) << output.toStdString();
        EXPECT_TRUE(output.contains("Starting playback...")) << output.toStdString();
    }
}
