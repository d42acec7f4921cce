#include "model/ZQBasicMediaNode.h"

#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>

#include <set>
#include <thread>

namespace {

struct FakeCell : KWCell {
    QRectF rect;
    int type = -1;
    explicit FakeCell(QRectF r) : rect(r) {}
    QRectF frame() const override { return rect; }
    void setType(int t) override { type = t; }
};

// Node numbers start at 1001 in a fresh process; this test program makes its first item here
// only when it runs first, so check the numbering rule through consecutive items instead.
TEST(ZQBasicMediaNode, NumbersAreConsecutiveAndDistinctAcrossThreads)
{
    auto first = ZQBasicMediaNode::mediaNode();
    auto second = ZQBasicMediaNode::mediaNode();
    EXPECT_GE(first->nodeID(), 1001);
    EXPECT_EQ(second->nodeID(), first->nodeID() + 1);
    EXPECT_EQ(first->rootSplitedID(), -1);
    EXPECT_EQ(first->mediaType(), kZQMediaTypeFile);

    constexpr int kThreads = 8, kPerThread = 500;
    std::vector<std::vector<int>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < kPerThread; ++i)
                ids[t].push_back(ZQBasicMediaNode().nodeID());
        });
    for (auto &thread : threads)
        thread.join();
    std::set<int> all;
    for (const auto &list : ids)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), size_t(kThreads * kPerThread));
    EXPECT_EQ(*all.begin(), second->nodeID() + 1);
    EXPECT_EQ(*all.rbegin(), second->nodeID() + kThreads * kPerThread);
}

TEST(ZQBasicMediaNode, ChildAtIndexAndGroupTypes)
{
    auto group = ZQBasicMediaNode::mediaNode();
    EXPECT_EQ(group->childAtIndex(0), nullptr);
    auto child = ZQBasicMediaNode::mediaNode();
    group->children().append(child);
    EXPECT_EQ(group->childAtIndex(0), child);
    EXPECT_EQ(group->childAtIndex(-1), nullptr);
    EXPECT_EQ(group->childAtIndex(1), nullptr);

    const std::pair<int, bool> types[] = {{0, false}, {1, false}, {2, true}, {3, false},
                                          {4, false}, {5, true},  {6, false}};
    for (auto [type, grouped] : types) {
        group->setMediaType(type);
        EXPECT_EQ(group->isGroupNode(), grouped) << type;
    }
}

TEST(ZQBasicMediaNode, BottomEdgeOfAnItemsRows)
{
    FakeCell own(QRectF(0, 100, 300, 40));
    FakeCell last(QRectF(0, 180, 300, 30));
    auto item = ZQBasicMediaNode::mediaNode();
    EXPECT_EQ(item->cellMaxYValueWithChildren(), 0.0f);   // no row
    item->setDataView(&own);
    EXPECT_EQ(item->cellMaxYValueWithChildren(), 140.0f);

    auto child = ZQBasicMediaNode::mediaNode();
    item->children().append(child);
    EXPECT_EQ(item->cellMaxYValueWithChildren(), 0.0f);   // unfolded, last child has no row
    child->setDataView(&last);
    EXPECT_EQ(item->cellMaxYValueWithChildren(), 210.0f);
    item->setHiddenChildren(true);
    EXPECT_EQ(item->cellMaxYValueWithChildren(), 140.0f);
}

TEST(ZQBasicMediaNode, PlayingFlagIsObservable)
{
    auto item = ZQBasicMediaNode::mediaNode();
    QSignalSpy spy(item->notifier(), &ZQMediaNodeNotifier::isPlayingChanged);
    item->setIsPlaying(true);
    item->setIsPlaying(true);
    item->setIsPlaying(false);
    EXPECT_EQ(spy.count(), 2);
}

TEST(ZQMediaPath, DescribesItsIndexes)
{
    ZQMediaPath path;
    EXPECT_TRUE(path.description().endsWith(QLatin1String(", main:-1,child:-1."))) << path.description().toStdString();
    const ZQMediaPath set = ZQMediaPath::nodePathWithMainIndexChildIndex(3, 0);
    EXPECT_EQ(set.mainIndex(), 3);
    EXPECT_EQ(set.childIndex(), 0);
}

} // namespace
