#pragma once
// Several file items of the task list merged into one output. The group is a file item whose
// children are the member file items; it carries the profile, node info and output name of the
// merged output, and the conversion concatenates its members into one file.
//
// A group is never probed: it has no tracks of its own, its path is its first member's path and
// its file format is null. Its edit operations act on its own setting. The task list may append
// further members later (media type 6, the group as parent, a child row); the group's path and
// names stay those of its first member.

#include "model/KWFileNode.h"

#include <QtCore/QList>

#include <memory>

class KWFileGroupNode : public KWFileNode {
public:
    ZQNodeKind nodeKind() const override { return ZQNodeKind::FileGroup; }
    static bool isKindOf(ZQNodeKind kind) { return kind == ZQNodeKind::FileGroup; }
    // A new group of the items, in the given order: media type 5, named after the first item;
    // each member gets media type 6, the group as parent and a child row (type 1). Null items are
    // passed over; null (logged) when no item is left.
    static std::shared_ptr<KWFileGroupNode> fileGroupNodeWithNodes(const QList<std::shared_ptr<KWFileNode>> &nodes);
    // The same for media files and photo slideshows (other items are passed over); a slideshow
    // as first member gives the group its folder as path and its names.
    static std::shared_ptr<KWFileGroupNode> fileGroupNodeWithMediaNodes(const QList<std::shared_ptr<ZQBasicMediaNode>> &nodes);

    // The first member's path, and node info from its file name (display and output name; the
    // group has no tags of its own, so artist and genre take their defaults and there are no
    // comments); the group's output name is that display name.
    void updateGroupNodeInfo();

    // The members that are file items, in order.
    QList<std::shared_ptr<KWFileNode>> members() const;

    // The fewest channels among the members' chosen audio tracks, at most 100 (no limit);
    // members without a chosen audio track are passed over.
    int audioChannelOfSelectTrack() const override;
};
