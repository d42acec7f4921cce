#pragma once
// Anything that holds a level of the photo tree: the slideshow item (its folder nodes) and a
// folder node (its photos). The slideshow editor walks the levels through this.

#include <QtCore/QList>

#include <memory>

class KWImageNode;
using KWImageNodeList = QList<std::shared_ptr<KWImageNode>>;

class KWImageNodeDelegate {
public:
    virtual ~KWImageNodeDelegate() = default;
    virtual KWImageNodeList &imageNodes() = 0;
    virtual const KWImageNodeList &imageNodes() const = 0;
    virtual void setImageNodes(const KWImageNodeList &nodes) = 0;
};
