#pragma once
// The clips the editor's end-to-end tests start from and the conversion that ends them: the edited
// item goes through the conversion manager with the shipped H.264 MP4 profile, and its output is
// read back.

#include "../playerModel/PlayerTestSupport.h"

#include "support/MediaProbe.h"
#include "support/TestSupport.h"

#include "convertAndProfile/KWProfileManager.h"
#include "convertAndProfile/KWVideoConvertManager.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "model/KWFileNode.h"
#include "platform/KWTemporaryFolder.h"
#include "settings/KWAppSetting.h"
#include "settings/KWMainWindowSetting.h"
#include "settings/KWSetting.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::test {

// A clip of the lavfi picture at 10 frames a second with a tone, made once per test home.
inline QString toneClip(const QString &name, const QString &picture, double seconds)
{
    const QString length = QString::number(seconds);
    return makeClipFrom(name, picture + QStringLiteral(",fps=10,trim=duration=") + length,
                        {"-f", "lavfi", "-i", QStringLiteral("sine=sample_rate=8000:duration=") + length, "-c:v",
                         "libx264", "-preset", "ultrafast", "-g", "10", "-pix_fmt", "yuv420p", "-c:a", "aac",
                         "-shortest"});
}

// The shipped H.264 MP4 profile, read afresh.
inline std::shared_ptr<KWProfile> h264Mp4Profile()
{
    auto profile = KWProfile::parserFromContentOfFile(KWProfileManager::profileFolderOfType(kZQProfileTypeVideo)
                                                      + QStringLiteral("/Video_MP4_H264_Profile.plist"));
    EXPECT_TRUE(profile) << "the shipped H.264 MP4 profile";
    return profile;
}

// An item converted once and what ffprobe reads from its output.
struct ConvertedItem {
    QString output;
    MediaProbe probe;
};

// Converts the item with its profile into a new output folder through the manager, on two cores.
// A failed run fails the test and gives no output.
inline ConvertedItem convertAndProbe(const std::shared_ptr<KWFileNode> &item)
{
    const std::shared_ptr<KWSetting> settings = KWSetting::shareSetting();
    settings->appSetting()->setVideoOutputDirectory(makeTempDir());
    settings->mainWindowSetting()->setCpuCore(2);
    const QString run = KWTemporaryFolder::createRunFolder();
    EXPECT_FALSE(run.isEmpty());
    KWVideoConverterBeginRun(run);
    const int result = KWVideoConverterStart(item, 0, nullptr, nullptr);
    KWVideoConverterEndRun();
    KWTemporaryFolder::removeFolder(run);
    EXPECT_EQ(result, kKWVideoConverterSucceeded);
    if (result != kKWVideoConverterSucceeded)
        return {};
    const QString output = item->outputName();
    return {output, MediaProbe::of(output)};
}

} // namespace velmora::test
