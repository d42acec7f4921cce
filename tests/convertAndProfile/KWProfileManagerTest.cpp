#include "convertAndProfile/KWProfileManager.h"

#include "ProfileTestSupport.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "platform/KWPropertyList.h"
#include "platform/KWUserDefaults.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>

#include <vector>

using namespace velmora::test;

namespace {

std::shared_ptr<KWProfile> profileWithID(int id, const QString &codec = QStringLiteral("h264"))
{
    auto profile = KWProfile::parserFromContentOfFile(QString());
    profile->loadValueFromDictionary(
        {{"ID", id}, {"VideoCodec", QVariantMap{{"DefaultValue", codec}, {"VideoCodecs", QVariantList{codec}}}}});
    return profile;
}

QList<int> idsOf(const KWProfileManager::ProfileList &profiles)
{
    QList<int> ids;
    for (const auto &p : profiles)
        ids.append(p->GlobalID());
    return ids;
}

QStringList idsOf(const KWProfileManager::CategoryItemList &items)
{
    QStringList ids;
    for (const auto &item : items)
        ids.append(item->ID());
    return ids;
}

class KWProfileManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        defaultsPath = makeTempDir() + "/defaults.ini";
        manager = relaunch();
    }

    // A new manager over a new defaults store on the same file, as at the next launch. Every
    // store lives as long as the test, since managers keep a reference to theirs.
    std::unique_ptr<KWProfileManager> relaunch()
    {
        stores.push_back(std::make_unique<KWUserDefaults>(defaultsPath));
        defaults = stores.back().get();
        return std::make_unique<KWProfileManager>(*defaults);
    }

    FakeBundle bundle;
    QString defaultsPath;
    std::vector<std::unique_ptr<KWUserDefaults>> stores;
    KWUserDefaults *defaults = nullptr;
    std::unique_ptr<KWProfileManager> manager;
};

} // namespace

TEST_F(KWProfileManagerTest, RecentListKeepsSixShowsFiveOnePerGlobalID)
{
    for (int id = 1; id <= 5; ++id)
        manager->addRecentUseProfileType(profileWithID(id), kZQProfileTypeVideo);
    EXPECT_EQ(idsOf(manager->storedRecentProfiles(kZQProfileTypeVideo)), QList<int>({5, 4, 3, 2, 1}));

    // Five stored: a sixth distinct profile is added without a drop.
    manager->addRecentUseProfileType(profileWithID(6), kZQProfileTypeVideo);
    EXPECT_EQ(idsOf(manager->storedRecentProfiles(kZQProfileTypeVideo)), QList<int>({6, 5, 4, 3, 2, 1}));
    // Six stored: a seventh drops the oldest.
    manager->addRecentUseProfileType(profileWithID(7), kZQProfileTypeVideo);
    EXPECT_EQ(idsOf(manager->storedRecentProfiles(kZQProfileTypeVideo)), QList<int>({7, 6, 5, 4, 3, 2}));
    EXPECT_EQ(idsOf(manager->recentVideoProfiles()), QList<int>({7, 6, 5, 4, 3}));
    EXPECT_EQ(idsOf(manager->recentUseProfiles(kZQProfileTypeVideo)), QList<int>({7, 6, 5, 4, 3}));
    EXPECT_TRUE(manager->recentDVDProfiles().isEmpty());
}

TEST_F(KWProfileManagerTest, KnownGlobalIDMovesToFrontWithNewValues)
{
    for (int id = 1; id <= 3; ++id)
        manager->addRecentUseProfileType(profileWithID(id), kZQProfileTypeDVD);
    auto again = profileWithID(1, "mpeg2video");
    manager->addRecentUseProfileType(again, kZQProfileTypeDVD);
    const auto stored = manager->storedRecentProfiles(kZQProfileTypeDVD);
    EXPECT_EQ(idsOf(stored), QList<int>({1, 3, 2}));
    EXPECT_EQ(stored.first()->videoCodec()->currentValue(), "mpeg2video");

    // The list holds a copy: later edits of the profile do not reach it.
    again->videoCodec()->setCurrentValue("changed");
    EXPECT_EQ(manager->recentDVDProfiles().first()->videoCodec()->currentValue(), "mpeg2video");

    // A null profile and other types change nothing.
    manager->addRecentUseProfileType(nullptr, kZQProfileTypeDVD);
    manager->addRecentUseProfileType(profileWithID(9), 3);
    EXPECT_EQ(idsOf(manager->storedRecentProfiles(kZQProfileTypeDVD)), QList<int>({1, 3, 2}));
    EXPECT_TRUE(manager->recentUseProfiles(3).isEmpty());
    EXPECT_TRUE(manager->recentVideoProfiles().isEmpty());
}

TEST_F(KWProfileManagerTest, RecentListsSurviveARelaunchWithTheirEdits)
{
    auto edited = profileWithID(2003001);
    edited->videoCodec()->setCurrentValue("mpeg4");
    edited->setUserEnableTwopassCode(true);
    manager->addRecentUseProfileType(profileWithID(2003002), kZQProfileTypeVideo);
    manager->addRecentUseProfileType(edited, kZQProfileTypeVideo);
    manager->addRecentUseProfileType(profileWithID(1000002), kZQProfileTypeDVD);

    // Not written before synchronize.
    EXPECT_TRUE(relaunch()->recentVideoProfiles().isEmpty());
    manager->synchronize();
    EXPECT_FALSE(defaults->dataForKey(kZQRecentVideoProfileKey).isEmpty());

    const auto next = relaunch();
    const auto video = next->recentVideoProfiles();
    EXPECT_EQ(idsOf(video), QList<int>({2003001, 2003002}));
    EXPECT_EQ(video.first()->videoCodec()->currentValue(), "mpeg4");
    EXPECT_FALSE(video.first()->userEnableTwopassCode());
    EXPECT_EQ(idsOf(next->recentDVDProfiles()), QList<int>({1000002}));
}

TEST_F(KWProfileManagerTest, DamagedRecentDataIsDropped)
{
    const QVariantList entries{
        profileWithID(11)->encodeWithCoder(),
        QVariantMap{{"ProfileParser_0.0", "damaged"}},
        "not a dictionary",
        profileWithID(12)->encodeWithCoder(),
    };
    defaults->setObject(kZQRecentVideoProfileKey, KWPropertyList::serialize(entries, KWPropertyList::Format::Binary));
    defaults->setObject(kZQRecentDvdProfileKey, QByteArray("garbage"));
    const auto next = relaunch();
    EXPECT_EQ(idsOf(next->recentVideoProfiles()), QList<int>({11, 12}));
    EXPECT_TRUE(next->recentDVDProfiles().isEmpty());

    // More than six stored (data written elsewhere): six are kept.
    QVariantList many;
    for (int id = 1; id <= 9; ++id)
        many.append(profileWithID(id)->encodeWithCoder());
    defaults->setObject(kZQRecentVideoProfileKey, KWPropertyList::serialize(many, KWPropertyList::Format::Binary));
    defaults->setObject(kZQRecentDvdProfileKey, QStringLiteral("text, not data"));
    const auto capped = relaunch();
    EXPECT_EQ(capped->storedRecentProfiles(kZQProfileTypeVideo).size(), kKWRecentProfilesStored);
    EXPECT_TRUE(capped->recentDVDProfiles().isEmpty());
}

TEST_F(KWProfileManagerTest, LastUsedProfilesPerType)
{
    EXPECT_FALSE(manager->lastProfileOfType(kZQProfileTypeVideo));
    auto profile = profileWithID(2003017);
    manager->recordCurrentUsingProfileType(profile, kZQProfileTypeVideo);
    manager->recordCurrentUsingProfileType(profileWithID(5), 0);

    const auto last = manager->lastProfileOfType(kZQProfileTypeVideo);
    ASSERT_TRUE(last);
    EXPECT_NE(last, profile);
    EXPECT_EQ(last->GlobalID(), 2003017);
    // Each answer is a fresh copy, and the record is a copy too.
    last->videoCodec()->setCurrentValue("changed");
    profile->videoCodec()->setCurrentValue("changed too");
    EXPECT_EQ(manager->lastProfileOfType(kZQProfileTypeVideo)->videoCodec()->currentValue(), "h264");

    EXPECT_FALSE(manager->lastProfileOfType(kZQProfileTypeDVD));
    EXPECT_FALSE(manager->lastProfileOfType(3));
    EXPECT_FALSE(manager->lastProfileOfType(0));
    // Last-used profiles live in memory only.
    manager->synchronize();
    EXPECT_FALSE(relaunch()->lastProfileOfType(kZQProfileTypeVideo));
}

TEST_F(KWProfileManagerTest, CategoriesByMembershipAndSecondaryOrder)
{
    const QVariantList major{
        QVariantMap{{"ID", "recent"}, {"Membership", "Frequently used"}},
        QVariantMap{{"ID", "apple"}, {"Membership", "Devices"}, {"Content", QVariantList{"ipod", "iphone"}}},
        QVariantMap{{"ID", "web"}, {"Membership", "Web"}},
        QVariantMap{{"ID", "android"}, {"Membership", "Dev"}},
        QVariantMap{{"ID", "mp4"}, {"Membership", "General"}, {"ContentMemberType", "Specified"},
                    {"Content", QVariantList{"mp4_profile", "missing_profile", "../escape"}}},
    };
    const QVariantList secondary{
        QVariantMap{{"ID", "iphone"}, {"Content", QVariantList{"iphone_profile"}}},
        QVariantMap{{"ID", "other"}},
        QVariantMap{{"ID", "ipod"}},
    };
    bundle.write(kZQProfileTypeVideo, "Category_Major_Profile", major);
    bundle.write(kZQProfileTypeVideo, "Category_Secondary_Profile", secondary);
    bundle.write(kZQProfileTypeVideo, "mp4_profile", QVariantMap{{"ID", 2005001}, {"Titles", "MP4"}});

    const auto devices = manager->major_ProfileCategoriesOfTypeMembership(kZQProfileTypeVideo, kZQMembershipDevices);
    EXPECT_EQ(idsOf(devices), QStringList({"apple", "android"}));
    EXPECT_EQ(idsOf(manager->major_ProfileCategoriesOfTypeMembership(kZQProfileTypeVideo, 1)), QStringList({"recent"}));
    // Secondary items come in the secondary list's order, not in the order of "Content".
    EXPECT_EQ(idsOf(manager->secondaryProfileCategoriesOfMajorOfType(*devices.first(), kZQProfileTypeVideo)),
              QStringList({"iphone", "ipod"}));

    const auto general = manager->major_ProfileCategoriesOfTypeMembership(kZQProfileTypeVideo, 5);
    ASSERT_EQ(general.size(), 1);
    EXPECT_EQ(general.first()->memberType(), kZQContentMemberProfiles);
    const auto profiles = manager->profilesOfSecondaryOfType(*general.first(), kZQProfileTypeVideo);
    ASSERT_EQ(profiles.size(), 3);
    EXPECT_EQ(profiles.at(0)->GlobalID(), 2005001);
    EXPECT_EQ(profiles.at(0)->title(), "MP4");
    // A missing file and a name that is not a file name give empty profiles in their places.
    EXPECT_EQ(profiles.at(1)->GlobalID(), 0);
    EXPECT_TRUE(profiles.at(1)->title().isNull());
    EXPECT_EQ(profiles.at(2)->GlobalID(), 0);
    // Read again on every call: the caller owns what it gets.
    EXPECT_NE(manager->profilesOfSecondaryOfType(*general.first(), kZQProfileTypeVideo).first(), profiles.first());

    // The DVD lists are missing: no items. Other types answer nothing.
    EXPECT_TRUE(manager->major_ProfileCategoriesOfTypeMembership(kZQProfileTypeDVD, 2).isEmpty());
    EXPECT_TRUE(manager->major_ProfileCategoriesOfTypeMembership(3, 1).isEmpty());
    EXPECT_TRUE(manager->secondaryProfileCategoriesOfMajorOfType(*devices.first(), 0).isEmpty());
    EXPECT_TRUE(manager->profilesOfSecondaryOfType(*general.first(), 3).isEmpty());

    // The lists are loaded once and kept for the manager's life.
    bundle.write(kZQProfileTypeVideo, "Category_Major_Profile", QVariantList{});
    EXPECT_EQ(manager->major_ProfileCategoriesOfTypeMembership(kZQProfileTypeVideo, 3).size(), 2);
}

TEST_F(KWProfileManagerTest, RandomProfileComesFromTheVideoFolder)
{
    EXPECT_FALSE(manager->randomProfileOfType(kZQProfileTypeVideo));
    const auto fresh = relaunch();
    bundle.write(kZQProfileTypeVideo, "a_Profile", QVariantMap{{"ID", 1}});
    bundle.write(kZQProfileTypeVideo, "Category_Major_Profile", QVariantList{});
    const auto random = fresh->randomProfileOfType(kZQProfileTypeVideo);
    ASSERT_TRUE(random);
    EXPECT_EQ(random->GlobalID(), 1);
    EXPECT_FALSE(fresh->randomProfileOfType(7));
}

TEST_F(KWProfileManagerTest, ListNamesCarryThePreferredLanguage)
{
    KWUserDefaults::standardUserDefaults().setObject(kKWAppleLanguagesKey, QVariantList{"ja"});
    EXPECT_EQ(KWProfileManager::nameOfMajorProfileList(), "Category_Major_Profile_ja");
    EXPECT_EQ(KWProfileManager::nameOfSecondaryProfileList(), "Category_Secondary_Profile_ja");
    EXPECT_EQ(KWProfileManager::downloadPageAddress(), kKWDownloadPageAddressJapanese);
    KWUserDefaults::standardUserDefaults().setObject(kKWAppleLanguagesKey, QVariantList{"de"});
    EXPECT_EQ(KWProfileManager::downloadPageAddress(), kKWDownloadPageAddress);
    KWUserDefaults::standardUserDefaults().removeObjectForKey(kKWAppleLanguagesKey);
}

TEST_F(KWProfileManagerTest, SharedManagerIsOneAndResettable)
{
    KWProfileManager *shared = KWProfileManager::profileManager();
    EXPECT_EQ(KWProfileManager::profileManager(), shared);
    shared->addRecentUseProfileType(profileWithID(42), kZQProfileTypeVideo);
    shared->synchronize();
    KWProfileManager::resetSharedManagerForTesting();
    EXPECT_EQ(idsOf(KWProfileManager::profileManager()->recentVideoProfiles()), QList<int>({42}));
    KWUserDefaults::standardUserDefaults().removeObjectForKey(kZQRecentVideoProfileKey);
    KWProfileManager::resetSharedManagerForTesting();
}

// ---- Launch integrity check ----

class KWIntegrityCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        majorPath = bundle.write(kZQProfileTypeVideo, "Category_Major_Profile",
                                 QVariantList{QVariantMap{{"ID", "a"}, {"Membership", "Dev"}}});
        secondaryPath = bundle.write(kZQProfileTypeVideo, "Category_Secondary_Profile",
                                     QVariantList{QVariantMap{{"ID", "b"}}});
        KWProfileManager::setExpectedDigestsForTesting(QMap<QString, QString>{
            {"Video/Category_Major_Profile.plist", KWDataMD5(readFile(majorPath))},
            {"Video/Category_Secondary_Profile.plist", KWDataMD5(readFile(secondaryPath)).toUpper()},
        });
        KWProfileManager::setDamagedAppHandler([this](const QString &name) { alerts.append(name); });
    }
    void TearDown() override
    {
        KWProfileManager::setDamagedAppHandler(nullptr);
        KWProfileManager::setExpectedDigestsForTesting(std::nullopt);
    }

    FakeBundle bundle;
    QString majorPath;
    QString secondaryPath;
    QStringList alerts;
};

TEST_F(KWIntegrityCheckTest, ShippedListsPass)
{
    EXPECT_TRUE(KWProfileManager::checkWhetherAppDamaged());
    EXPECT_TRUE(alerts.isEmpty());
    // The DVD lists are not examined.
    EXPECT_TRUE(KWProfileManager::checkDVDPlistMD5());
}

TEST_F(KWIntegrityCheckTest, ChangedOrMissingListsFail)
{
    const std::function<void()> damages[] = {
        [&] { writeFile(secondaryPath, readFile(secondaryPath) + " "); },
        [&] { QFile::remove(secondaryPath); },
        [&] { QFile::remove(majorPath); },
        [&] { KWProfileManager::setExpectedDigestsForTesting(QMap<QString, QString>{}); },
    };
    for (size_t i = 0; i < std::size(damages); ++i) {
        SetUp();
        alerts.clear();
        damages[i]();
        EXPECT_FALSE(KWProfileManager::checkWhetherAppDamaged()) << i;
        EXPECT_EQ(alerts, QStringList({"Velmora"})) << i;
    }
    EXPECT_TRUE(QString::fromUtf8(readFile(KWCurrentLogFilePath())).contains("WARNING:[[APPLICATION WAS DAMAGED]]"));
}

TEST_F(KWIntegrityCheckTest, DefaultHandlerLogsTheAlert)
{
    KWProfileManager::setDamagedAppHandler(nullptr);
    QFile::remove(secondaryPath);
    EXPECT_FALSE(KWProfileManager::checkWhetherAppDamaged());
    const QString log = QString::fromUtf8(readFile(KWCurrentLogFilePath()));
    EXPECT_TRUE(log.contains(QString::fromUtf8(
        "Velmora is damaged! \"Velmora\" is damaged and can\u2019t be opened. Please delete \"Velmora\" and "
        "download it again from the official website!")));
}
