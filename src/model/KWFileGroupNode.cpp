#include "model/KWFileGroupNode.h"

#include "Utilities/KWLog.h"
#include "model/KWGraphicsNode.h"

#include <algorithm>

namespace {

// The channel count that means "no limit" to the profile settings sheet.
constexpr int kNoChannelLimit = 100;
// Row kind of a group member in the task list.
constexpr int kChildRowType = 1;

} // namespace

std::shared_ptr<KWFileGroupNode> KWFileGroupNode::fileGroupNodeWithNodes(const QList<std::shared_ptr<KWFileNode>> &nodes)
{
    QList<std::shared_ptr<ZQBasicMediaNode>> items;
    for (const auto &node : nodes)
        items.append(node);
    return fileGroupNodeWithMediaNodes(items);
}

std::shared_ptr<KWFileGroupNode> KWFileGroupNode::fileGroupNodeWithMediaNodes(const QList<std::shared_ptr<ZQBasicMediaNode>> &nodes)
{
    QList<std::shared_ptr<ZQBasicMediaNode>> members;
    for (const auto &node : nodes) {
        if (node && (node->nodeKind() == ZQNodeKind::File || node->nodeKind() == ZQNodeKind::Slideshow))
            members.append(node);
    }
    if (members.isEmpty()) {
        KWLog("Cannot make a file group without file items.");
        return nullptr;
    }

    auto group = createNode<KWFileGroupNode>();
    for (const auto &member : members)
        group->children().append(member);
    group->updateGroupNodeInfo();
    group->setMediaType(kZQMediaTypeFileGroup);
    for (const auto &member : members) {
        member->setMediaType(kZQMediaTypeFileGroupMember);
        member->setParent(group);
        if (KWCell *row = member->dataView())
            row->setType(kChildRowType);
    }
    return group;
}

void KWFileGroupNode::updateGroupNodeInfo()
{
    const std::shared_ptr<ZQBasicMediaNode> first = children().value(0);
    if (const auto file = ZQNodeAs<KWFileNode>(first))
        setPath(file->path());
    else if (const auto slideshow = ZQNodeAs<KWGraphicsNode>(first))
        setPath(slideshow->path());
    initializeConfigOnDidLoadVideoInfo();
    if (const std::shared_ptr<KWNodeInfo> info = nodeInfo())
        setOutputName(info->displayName());
}

QList<std::shared_ptr<KWFileNode>> KWFileGroupNode::members() const
{
    QList<std::shared_ptr<KWFileNode>> result;
    for (const auto &child : children()) {
        if (auto file = ZQNodeAs<KWFileNode>(child))
            result.append(file);
    }
    return result;
}

int KWFileGroupNode::audioChannelOfSelectTrack() const
{
    int fewest = kNoChannelLimit;
    for (const auto &member : members()) {
        if (const std::shared_ptr<KWTAudio> track = member->selectedAudioTrack())
            fewest = std::min(fewest, track->channel());
    }
    return fewest;
}
