#pragma once
// The root of every task-list item: its media type, its place in the two-level tree (a top-level
// item and its children), the row that shows it and a process-unique number.

#include "model/KWCell.h"
#include "model/ZQMediaNodeNotifier.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>

// Media types, stored in the item and tested throughout the program.
enum ZQMediaType : int {
    kZQMediaTypeFile = 0,
    kZQMediaTypeSlideshow = 1,
    kZQMediaTypeDVD = 2,
    kZQMediaTypeDVDTitle = 3,
    kZQMediaTypeDVDGroupTitle = 4,
    kZQMediaTypeFileGroup = 5,
    kZQMediaTypeFileGroupMember = 6,
};

// What kind of item an object is, by its class (the media type above is a stored field that a
// file group's members change). Ask nodeKind() or use ZQNodeAs<T>() instead of testing classes.
enum class ZQNodeKind : int {
    Basic,           // a plain ZQBasicMediaNode
    File,            // KWFileNode: one media file
    FileGroup,       // KWFileGroupNode: several files into one output
    Slideshow,       // KWGraphicsNode: a photo slideshow
    DVD,             // KWDVDNode: a DVD source with its titles
    DVDTitle,        // KWDVDTitle: one title of a DVD item
    DVDGroupTitle,   // KWDVDGroupTitle: a DVD item's selected titles merged into one output
};

class ZQBasicMediaNode : public std::enable_shared_from_this<ZQBasicMediaNode> {
public:
    ZQBasicMediaNode();
    virtual ~ZQBasicMediaNode();
    ZQBasicMediaNode(const ZQBasicMediaNode &) = delete;
    ZQBasicMediaNode &operator=(const ZQBasicMediaNode &) = delete;

    static std::shared_ptr<ZQBasicMediaNode> mediaNode();

    // The item's kind (its most derived item class).
    virtual ZQNodeKind nodeKind() const { return ZQNodeKind::Basic; }
    static bool isKindOf(ZQNodeKind) { return true; }

    int mediaType() const { return m_mediaType; }
    void setMediaType(int type) { m_mediaType = type; }

    // The group or DVD item holding this item as a child: a weak back reference, null for a
    // top-level item and once the parent is gone.
    std::shared_ptr<ZQBasicMediaNode> parent() const { return m_parent.lock(); }
    void setParent(const std::shared_ptr<ZQBasicMediaNode> &parent) { m_parent = parent; }

    // Owned child items; callers add and remove through the list itself.
    QList<std::shared_ptr<ZQBasicMediaNode>> &children() { return m_children; }
    const QList<std::shared_ptr<ZQBasicMediaNode>> &children() const { return m_children; }

    // The row that shows the item; not owned (the row clears it when it goes away).
    KWCell *dataView() const { return m_dataView; }
    void setDataView(KWCell *view) { m_dataView = view; }

    bool isPlaying() const { return m_isPlaying; }
    void setIsPlaying(bool playing);

    bool isHiddenChildren() const { return m_hiddenChildren; }
    void setHiddenChildren(bool hidden) { m_hiddenChildren = hidden; }

    int nodeID() const { return m_nodeID; }
    void setNodeID(int id) { m_nodeID = id; }

    int rootSplitedID() const { return m_rootSplitedID; }
    void setRootSplitedID(int id) { m_rootSplitedID = id; }

    // The child at index; null when the index is out of range.
    std::shared_ptr<ZQBasicMediaNode> childAtIndex(int index) const;
    // A file group or a DVD source.
    bool isGroupNode() const;
    // Bottom edge of the lowest row that belongs to this item (0 when that row is missing).
    float cellMaxYValueWithChildren() const;

    ZQMediaNodeNotifier *notifier() const { return m_notifier.get(); }

private:
    int m_mediaType = kZQMediaTypeFile;
    std::weak_ptr<ZQBasicMediaNode> m_parent;
    QList<std::shared_ptr<ZQBasicMediaNode>> m_children;
    KWCell *m_dataView = nullptr;
    bool m_isPlaying = false;
    bool m_hiddenChildren = false;
    int m_nodeID;
    int m_rootSplitedID = -1;
    std::unique_ptr<ZQMediaNodeNotifier> m_notifier;
};

// The item as class T when its kind is T's or a subclass's (T::isKindOf), else null.
template <class T>
std::shared_ptr<T> ZQNodeAs(const std::shared_ptr<ZQBasicMediaNode> &item)
{
    return item && T::isKindOf(item->nodeKind()) ? std::static_pointer_cast<T>(item) : nullptr;
}
template <class T>
T *ZQNodeAs(ZQBasicMediaNode *item)
{
    return item && T::isKindOf(item->nodeKind()) ? static_cast<T *>(item) : nullptr;
}
template <class T>
const T *ZQNodeAs(const ZQBasicMediaNode *item)
{
    return item && T::isKindOf(item->nodeKind()) ? static_cast<const T *>(item) : nullptr;
}

// The address of an item in the task list: top-level index and child index (-1: the top-level
// item itself).
class ZQMediaPath {
public:
    ZQMediaPath() = default;
    ZQMediaPath(int mainIndex, int childIndex) : m_mainIndex(mainIndex), m_childIndex(childIndex) {}
    static ZQMediaPath nodePathWithMainIndexChildIndex(int mainIndex, int childIndex)
    {
        return ZQMediaPath(mainIndex, childIndex);
    }

    int mainIndex() const { return m_mainIndex; }
    void setMainIndex(int index) { m_mainIndex = index; }
    int childIndex() const { return m_childIndex; }
    void setChildIndex(int index) { m_childIndex = index; }

    QString description() const;

private:
    int m_mainIndex = -1;
    int m_childIndex = -1;
};
