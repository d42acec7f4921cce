#pragma once
// The DVD item of the generated PAL disc fixture, read as the DVD source sheet reads a folder;
// shared by the window tests that list a DVD.

#include "model/KWDVDNode.h"
#include "model/KWDVDUtility.h"
#include "model/ZQDVDInfoCapture.h"
#include "model/ZQDVDSourceInfo.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace velmora::test {

// Null (and a test failure) when the fixture cannot be read.
inline std::shared_ptr<KWDVDNode> generatedPalDVD()
{
    const QString source = fixturePath(QStringLiteral("dvd/pal"));
    const std::optional<QVariantMap> data = ZQDVDUtilities::readDVDIFODevice(source, QString());
    EXPECT_TRUE(data);
    if (!data)
        return nullptr;
    auto dvd = KWDVDNode::dvdNodeWithDataSourceInfo(*data, ZQDVDSourceInfo::sourceInfoWithPath(source));
    ZQDVDInfoCapture::DVDInfoCapture()->waitForDone();
    return dvd;
}

} // namespace velmora::test
