#pragma once
// The DVD item of a disc (a VIDEO_TS folder's parent, a VIDEO_TS folder or an ISO image) as the
// DVD source sheet reads it; shared by the DVD tests and the DVD benchmarks.

#include "convertAndProfile/ZQProfileParser.h"
#include "model/KWDVDNode.h"
#include "model/KWDVDUtility.h"
#include "model/ZQDVDInfoCapture.h"
#include "model/ZQDVDSourceInfo.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <memory>
#include <optional>

namespace velmora::test {

// With the profile and the title's first track of each kind chosen; null when the disc cannot be
// read.
inline std::shared_ptr<KWDVDNode> readDisc(const QString &path, const std::shared_ptr<KWProfile> &profile)
{
    const auto source = ZQDVDSourceInfo::sourceInfoWithPath(path);
    const std::optional<QVariantMap> data = ZQDVDUtilities::readDVDIFODevice(source->path(), source->devicePath());
    if (!data)
        return nullptr;
    auto node = KWDVDNode::dvdNodeWithDataSourceInfo(*data, source);
    ZQDVDInfoCapture::DVDInfoCapture()->waitForDone();
    node->setProfile(profile);
    return node;
}

} // namespace velmora::test
