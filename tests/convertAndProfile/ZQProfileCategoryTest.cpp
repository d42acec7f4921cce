#include "convertAndProfile/ZQProfileCategory.h"

#include "platform/KWPropertyList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora::test;

TEST(ZQProfileCategoryTest, MembershipIsReadByPrefix)
{
    const struct {
        QVariant stored;   // invalid: absent
        int membership;
    } rows[] = {
        {"Devices", 3},         {"Dev", 3},     {"DVD backup", 2}, {"Web video", 4}, {"General formats", 5},
        {"Gen", 5},             {"Frequently used", 1}, {"Frequent", 0}, {"dev", 0},    {"Audio", 0},
        {"", 0},                {QVariant(), 0}, {3, 0},
    };
    for (const auto &row : rows) {
        QVariantMap dict{{"ID", "x"}};
        if (row.stored.isValid())
            dict.insert("Membership", row.stored);
        EXPECT_EQ(ZQProfileCategoryItem(dict).membership(), row.membership) << row.stored.toString().toStdString();
    }
}

TEST(ZQProfileCategoryTest, ContentMemberTypeAndDefaults)
{
    const struct {
        QVariant stored;
        int memberType;
    } rows[] = {
        {"Specified", 0}, {"SpecifiedProfiles", 0}, {"specified", 1}, {"Categories", 1}, {QVariant(), 1}, {1, 1},
    };
    for (const auto &row : rows) {
        QVariantMap dict;
        if (row.stored.isValid())
            dict.insert("ContentMemberType", row.stored);
        EXPECT_EQ(ZQProfileCategoryItem(dict).memberType(), row.memberType) << row.stored.toString().toStdString();
    }

    const ZQProfileCategoryItem empty{QVariantMap{}};
    EXPECT_TRUE(empty.ID().isNull());
    EXPECT_TRUE(empty.title().isNull());
    EXPECT_TRUE(empty.content().isEmpty());
    EXPECT_EQ(empty.defualtIndex(), 0);

    const ZQProfileCategoryItem full{QVariantMap{{"ID", "apple"},
                                                 {"Title", QVariantMap{{"en", "Apple"}}},
                                                 {"IconID", "apple_icon"},
                                                 {"Content", QVariantList{"ipod", "iphone"}},
                                                 {"ProfileDefaultIDX", "1"}}};
    EXPECT_EQ(full.ID(), "apple");
    EXPECT_EQ(full.title(), "Apple");
    EXPECT_EQ(full.iconID(), "apple_icon");
    EXPECT_EQ(full.content(), QStringList({"ipod", "iphone"}));
    EXPECT_EQ(full.defualtIndex(), 1);
}

TEST(ZQProfileCategoryTest, ListFileInOrderSkippingBadEntries)
{
    const QString dir = makeTempDir();
    const QString path = dir + "/list.plist";
    ASSERT_TRUE(KWPropertyList::writeFile(
        path, QVariantList{QVariantMap{{"ID", "a"}}, "not a dictionary", QVariantMap{{"ID", "b"}}},
        KWPropertyList::Format::Xml));
    ZQProfileCategory category(path);
    ASSERT_EQ(category.categoryItems().size(), 2);
    EXPECT_EQ(category.categoryItems().at(0)->ID(), "a");
    EXPECT_EQ(category.categoryItems().at(1)->ID(), "b");

    // Reading another file drops the previous items, also when that file cannot be read.
    category.parseCategoryWithPath(dir + "/missing.plist");
    EXPECT_TRUE(category.categoryItems().isEmpty());
    const QString dictionary = dir + "/dictionary.plist";
    ASSERT_TRUE(KWPropertyList::writeFile(dictionary, QVariantMap{{"ID", "a"}}, KWPropertyList::Format::Xml));
    EXPECT_TRUE(ZQProfileCategory::categoryWithFilePath(dictionary)->categoryItems().isEmpty());
}
