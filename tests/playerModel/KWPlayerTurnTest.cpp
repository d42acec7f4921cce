// The previews' launch vectors for clips stored turned: one filter chain, the item's turn ahead of
// the preview's own filter. (The turns themselves are checked against the player in the editor's
// and the main window's tests of turned clips.)

#include "platform/KWPlayerProtocol.h"

#include <gtest/gtest.h>

namespace {

// The player takes one "-vf" (a second replaces the first): the item's turn goes first into the
// preview's own chain, so the scale and the snapshot filter work on the upright picture.
TEST(KWPlayerTurnTest, TheItemsFiltersLeadThePreviewsOneChain)
{
    const QStringList item{QStringLiteral("/m/phone.mp4"), QStringLiteral("-identify"), QStringLiteral("-slave"),
                           QStringLiteral("-vf"), QStringLiteral("rotate=1"), QStringLiteral("-aid"),
                           QStringLiteral("1")};
    const QStringList rest{QStringLiteral("/m/phone.mp4"), QStringLiteral("-identify"), QStringLiteral("-slave"),
                           QStringLiteral("-aid"), QStringLiteral("1")};
    const QStringList main = KWMainPreviewArguments(item, 100);
    EXPECT_EQ(main.count(QStringLiteral("-vf")), 1);
    EXPECT_EQ(main.mid(0, rest.size()), rest);
    EXPECT_EQ(main.at(main.indexOf(QStringLiteral("-vf")) + 1), QStringLiteral("rotate=1,screenshot"));

    const QStringList editor = KWEditorPreviewArguments(item, 169, 300, 0, KWEditorBufferName(1));
    EXPECT_EQ(editor.count(QStringLiteral("-vf")), 1);
    EXPECT_EQ(editor.mid(0, rest.size()), rest);
    EXPECT_EQ(editor.at(editor.indexOf(QStringLiteral("-vf")) + 1), QStringLiteral("rotate=1,scale=169:300"));

    // Several filters of the item keep their order; an empty one adds nothing.
    const QStringList two{QStringLiteral("/m/a.mp4"), QStringLiteral("-vf"), QStringLiteral("yadif=0"),
                          QStringLiteral("-vf"), QStringLiteral(""), QStringLiteral("-vf"), QStringLiteral("flip,mirror")};
    const QStringList chained = KWMainPreviewArguments(two, 100);
    EXPECT_EQ(chained.count(QStringLiteral("-vf")), 1);
    EXPECT_EQ(chained.at(chained.indexOf(QStringLiteral("-vf")) + 1), QStringLiteral("yadif=0,flip,mirror,screenshot"));
}

} // namespace
