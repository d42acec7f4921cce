// File groups: how a group takes its members, its name from the first member, the channel
// limit over the members' chosen audio tracks, and that it is no plain file item to the
// container predicates.

#include "model/KWFileGroupNode.h"

#include "model/KWMediaNodePredicates.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

struct FakeCell : KWCell {
    int type = -1;
    QRectF frame() const override { return {}; }
    void setType(int t) override { type = t; }
};

std::shared_ptr<KWFileNode> fileItem(const QString &path)
{
    auto node = KWFileNode::createNode<KWFileNode>();
    node->setPath(path);
    return node;
}

// A member whose chosen audio track has `channels` channels; nullopt: no audio track at all.
std::shared_ptr<KWFileNode> memberWithAudio(std::optional<int> channels, int audioIndex = 0)
{
    auto node = fileItem(QStringLiteral("/videos/part.mp4"));
    if (channels) {
        auto track = std::make_shared<KWTAudio>();
        track->setChannel(*channels);
        node->audioTracks().append(track);
    }
    node->setting()->setAudioIndex(channels ? audioIndex : -1);
    return node;
}

TEST(KWFileGroupNode, TakesItsMembersInOrderAsChildRows)
{
    FakeCell firstRow, thirdRow;
    const QList<std::shared_ptr<KWFileNode>> members{fileItem(QStringLiteral("/v/a.mp4")),
                                                     fileItem(QStringLiteral("/v/b.mp4")),
                                                     fileItem(QStringLiteral("/v/c.mp4"))};
    members[0]->setDataView(&firstRow);
    members[2]->setDataView(&thirdRow);   // the second member has no row

    const auto group = KWFileGroupNode::fileGroupNodeWithNodes(members);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->mediaType(), kZQMediaTypeFileGroup);
    EXPECT_TRUE(group->isGroupNode());
    ASSERT_EQ(group->children().size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(group->children()[i], members[i]);
        EXPECT_EQ(members[i]->mediaType(), kZQMediaTypeFileGroupMember);
        EXPECT_EQ(members[i]->parent(), group);
    }
    EXPECT_EQ(firstRow.type, 1);
    EXPECT_EQ(thirdRow.type, 1);
    // Never probed: no tracks and no container of its own; its own setting and node info.
    EXPECT_TRUE(group->videoTracks().isEmpty());
    EXPECT_TRUE(group->fileFormat().isNull());
    EXPECT_NE(group->setting(), members[0]->setting());
    EXPECT_NE(group->nodeInfo(), members[0]->nodeInfo());
}

TEST(KWFileGroupNode, IsNamedAfterItsFirstMemberAndKeepsThatName)
{
    auto movie = fileItem(QStringLiteral("/videos/movie.mov"));
    // The members' own tags are not the group's: it has none.
    movie->setMovie(QStringLiteral("A Title Tag"));
    movie->setPerformer(QStringLiteral("Someone"));
    movie->setComment(QStringLiteral("A comment"));
    movie->initializeConfigOnDidLoadVideoInfo();
    auto clip = fileItem(QStringLiteral("/videos/clip.mp4"));

    const auto group = KWFileGroupNode::fileGroupNodeWithNodes({movie, clip});
    ASSERT_TRUE(group);
    EXPECT_EQ(group->path(), QStringLiteral("/videos/movie.mov"));
    EXPECT_EQ(group->nodeInfo()->outputName(), QStringLiteral("movie"));
    EXPECT_EQ(group->nodeInfo()->displayName(), QStringLiteral("movie"));
    EXPECT_EQ(group->nodeInfo()->artist(), kKWDefaultArtist);
    EXPECT_EQ(group->nodeInfo()->genre(), kKWDefaultGenre);
    EXPECT_TRUE(group->nodeInfo()->comments().isNull());
    EXPECT_EQ(group->outputName(), QStringLiteral("movie"));

    // The task list appends a later member itself; the group keeps its first member's names.
    auto later = fileItem(QStringLiteral("/videos/another.mkv"));
    later->setMediaType(kZQMediaTypeFileGroupMember);
    later->setParent(group);
    group->children().append(later);
    EXPECT_EQ(group->path(), QStringLiteral("/videos/movie.mov"));
    EXPECT_EQ(group->nodeInfo()->displayName(), QStringLiteral("movie"));
    EXPECT_EQ(group->outputName(), QStringLiteral("movie"));
}

TEST(KWFileGroupNode, NeedsAtLeastOneItem)
{
    EXPECT_EQ(KWFileGroupNode::fileGroupNodeWithNodes({}), nullptr);
    EXPECT_EQ(KWFileGroupNode::fileGroupNodeWithNodes({nullptr}), nullptr);
}

TEST(KWFileGroupNode, OffersNoMoreChannelsThanEveryMemberHas)
{
    const struct {
        const char *name;
        std::vector<std::pair<std::optional<int>, int>> members;   // channels, audio index
        int expected;
    } cases[] = {
        {"2, 6 and 1 channels", {{2, 0}, {6, 0}, {1, 0}}, 1},
        {"no member has audio", {{std::nullopt, -1}, {std::nullopt, -1}}, 100},
        {"a member without audio is passed over", {{6, 0}, {std::nullopt, -1}, {2, 0}}, 2},
        {"no audio chosen is passed over", {{1, -1}, {6, 0}}, 6},
        {"a choice past the tracks is passed over", {{1, 3}, {2, 0}}, 2},
        {"more than 100 channels still limits at 100", {{128, 0}}, 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<std::shared_ptr<KWFileNode>> members;
        for (const auto &[channels, index] : c.members)
            members.append(memberWithAudio(channels, index));
        const auto group = KWFileGroupNode::fileGroupNodeWithNodes(members);
        ASSERT_TRUE(group);
        EXPECT_EQ(group->audioChannelOfSelectTrack(), c.expected);
    }
}

TEST(KWFileGroupNode, IsNoPlainFileItemToTheContainerPredicates)
{
    const auto group = KWFileGroupNode::fileGroupNodeWithNodes({fileItem(QStringLiteral("/v/a.mkv"))});
    ASSERT_TRUE(group);
    group->setFileFormat(QStringLiteral("Matroska"));
    EXPECT_FALSE(KWIsMatroskaNode(group.get()));
    EXPECT_TRUE(KWUsesStreamIDMapping(group.get()));
}

} // namespace

TEST(KWFileGroupNode, AMemberOutlivingItsGroupHasNoParent)
{
    auto member = fileItem(QStringLiteral("/videos/movie.mov"));
    {
        const auto group = KWFileGroupNode::fileGroupNodeWithNodes({member});
        ASSERT_TRUE(group);
        ASSERT_TRUE(member->parent() == group);
        group->children().clear();   // the task list dissolves the group
    }
    EXPECT_TRUE(member->parent() == nullptr);
}
