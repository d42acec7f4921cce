#pragma once
// The output name and tags of an item as the tag editor and Apply to All see them.

#include <memory>

class KWNodeInfo;

class KWNodeInfoProtocol {
public:
    virtual ~KWNodeInfoProtocol() = default;

    virtual std::shared_ptr<KWNodeInfo> nodeInfoOfSelectTrack() const = 0;
    // Takes the display name, artist, genre and comments of info; the item keeps its own output
    // name.
    virtual void setNodeInfoOfSelectTrack(const std::shared_ptr<KWNodeInfo> &info) = 0;
};
