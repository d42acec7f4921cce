#pragma once
// The titles of a DVD item merged into one output: made by the conversion run from an item
// whose mergeIntoOne is set, converted once, and dropped when that conversion ends. It shares
// the item's source, tags and selected titles (whose parent stays the item) and carries a copy
// of its profile and the path of the merged file.

#include "model/KWDVDNode.h"

#include <QtCore/QString>

#include <memory>

class KWDVDGroupTitle : public KWDVDNode {
public:
    ZQNodeKind nodeKind() const override { return ZQNodeKind::DVDGroupTitle; }
    static bool isKindOf(ZQNodeKind kind) { return kind == ZQNodeKind::DVDGroupTitle; }
    // Media type 4; otherwise a plain DVD item. Use dvdGroupTitleWithDVDNode().
    KWDVDGroupTitle();
    ~KWDVDGroupTitle() override;

    // Null unless the item's mergeIntoOne is set. Otherwise a merged item with the item's
    // thumbnail, titleSelected, source (shared), a copy of its profile, its node info (shared),
    // mergeIntoOne set, the item as its original, and the item's selected titles in order.
    static std::shared_ptr<KWDVDGroupTitle> dvdGroupTitleWithDVDNode(const std::shared_ptr<KWDVDNode> &node);

    // The item the merged item was made from; null once that item is gone.
    std::shared_ptr<KWDVDNode> originalDVDNode() const { return m_originalDVDNode.lock(); }
    void setOriginalDVDNode(const std::shared_ptr<KWDVDNode> &node) { m_originalDVDNode = node; }
    // The merged output file, written by the group argument builders.
    QString outputName() const { return m_outputName; }
    void setOutputName(const QString &v) { m_outputName = v; }

private:
    std::weak_ptr<KWDVDNode> m_originalDVDNode;
    QString m_outputName;
};
