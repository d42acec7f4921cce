#include "Utilities/KWFormat.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Described {
    QString description() const { return QStringLiteral("<thing>"); }
};

TEST(KWFormat, ConversionsFollowTheCLibrary)
{
    EXPECT_EQ(KWFormat("%d items", 3), "3 items");
    EXPECT_EQ(KWFormat("%@ [%@]: %@", QStringLiteral("date"), QStringLiteral("Velmora"), QStringLiteral("msg")),
              "date [Velmora]: msg");
    // glibc rounds half to even; QString::asprintf would give "3".
    EXPECT_EQ(KWFormat("%.f", 2.5), "2");
    EXPECT_EQ(KWFormat("%.2f", 0.4f), "0.40");
    EXPECT_EQ(KWFormat("%05d|%-4d|%x|%lu", 42, 7, 255u, 10ul), "00042|7   |ff|10");
    EXPECT_EQ(KWFormat("%lld", -9000000000LL), "-9000000000");
    EXPECT_EQ(KWFormat("%s/%s", "a", QStringLiteral("b")), "a/b");
    EXPECT_EQ(KWFormat("100%%"), "100%");
    EXPECT_EQ(KWFormat("%*d", 4, 7), "   7");
    EXPECT_EQ(KWFormat("%0lx", 0x1080), "1080");
}

TEST(KWFormat, ObjectsAndTextTakeTheirDescription)
{
    EXPECT_EQ(KWFormat("%@", Described{}), "<thing>");
    auto shared = std::make_shared<Described>();
    EXPECT_EQ(KWFormat("%@", shared), "<thing>");
    EXPECT_EQ(KWFormat("%@", QStringLiteral("h\u00e9 \u4e2d")), QStringLiteral("h\u00e9 \u4e2d"));
    EXPECT_EQ(KWFormat("%@", static_cast<const char *>(nullptr)), "(null)");
}

TEST(KWFormat, BadOrMissingArgumentsNeverReadPastTheList)
{
    EXPECT_EQ(KWFormat("%d and %d", 1), "1 and (?)");
    EXPECT_EQ(KWFormat("%d", QStringLiteral("text")), "(?)");
    EXPECT_EQ(KWFormat("%s", 5), "(?)");
    EXPECT_EQ(KWFormat("tail %"), "tail %");
    EXPECT_TRUE(KWFormat(static_cast<const char *>(nullptr)).isNull());
    // A message holding format characters is data, not a format.
    EXPECT_EQ(KWFormat("%@", QStringLiteral("%s %d %n")), "%s %d %n");
}

} // namespace
