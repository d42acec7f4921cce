#include "platform/KWPlatformActions.h"

#include <gtest/gtest.h>

namespace {

// Only the fake is ever called here: the desktop actions would really power the machine off.
TEST(PlatformActions, TestsGetTheRecordingFake)
{
    auto *fake = dynamic_cast<KWFakePlatformActions *>(&KWPlatformActions::shared());
    ASSERT_NE(fake, nullptr) << "VELMORA_FAKE_PLATFORM=1 must select the fake";
    fake->clear();

    KWPlatformActions &actions = KWPlatformActions::shared();
    EXPECT_TRUE(actions.openUrl(QUrl(QStringLiteral("https://example.org/a?b=c"))));
    EXPECT_TRUE(actions.revealInFileManager(QStringLiteral("/movies/out.mp4")));
    EXPECT_TRUE(actions.openPath(QStringLiteral("/movies")));
    EXPECT_TRUE(actions.restart());
    EXPECT_TRUE(actions.logOut());
    EXPECT_TRUE(actions.powerOff());
    EXPECT_EQ(fake->calls(), (QStringList{
                                 QStringLiteral("openUrl https://example.org/a?b=c"),
                                 QStringLiteral("reveal /movies/out.mp4"),
                                 QStringLiteral("openPath /movies"),
                                 QStringLiteral("restart"),
                                 QStringLiteral("logOut"),
                                 QStringLiteral("powerOff"),
                             }));
}

TEST(PlatformActions, InstalledActionsReplaceTheDefaultUntilReset)
{
    KWPlatformActions &before = KWPlatformActions::shared();
    auto installed = std::make_shared<KWFakePlatformActions>();
    KWPlatformActions::setShared(installed);
    EXPECT_EQ(&KWPlatformActions::shared(), installed.get());
    KWPlatformActions::shared().powerOff();
    EXPECT_EQ(installed->calls(), QStringList{QStringLiteral("powerOff")});

    KWPlatformActions::setShared(nullptr);
    EXPECT_EQ(&KWPlatformActions::shared(), &before);
    EXPECT_NE(dynamic_cast<KWFakePlatformActions *>(&KWPlatformActions::shared()), nullptr);
}

} // namespace
