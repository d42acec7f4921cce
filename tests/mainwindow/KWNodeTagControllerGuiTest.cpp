// The tag editor: the output name shown and stored with the profile's suffix, Done storing and
// redrawing, Cancel storing nothing, Apply to All posting the item's tags with the sheet left
// open, and an item gone while the sheet is open.

#include "mainwindow/KWNodeTagController.h"

#include "convertAndProfile/ZQProfileParser.h"
#include "mainwindow/ZQNotificationNames.h"
#include "model/KWBaseEditSetting.h"
#include "model/KWFileNode.h"
#include "platform/KWNotificationCenter.h"
#include "support/GuiTestSupport.h"
#include "support/MediaItemSupport.h"
#include "support/TestSupport.h"
#include "tableView/ZQMediaTableView.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {

using velmora::test::saveScreenshot;

// No output name is set here, so the clip.mp4 that the tests expect in the field combines the
// source name clip.avi with the profile's mp4 suffix.
std::shared_ptr<KWFileNode> clipItem()
{
    auto item = velmora::test::makeFileItem(QStringLiteral("/videos/clip.avi"), QStringLiteral("clip.avi"),
                                            {velmora::test::videoTrack(640, 480, 5, 25)});
    auto profile = velmora::test::makeProfile();
    profile->setFileNameSuffix(QStringLiteral("mp4"));
    item->setProfile(profile);
    item->nodeInfo()->setArtist(QStringLiteral("Old Artist"));
    return item;
}

class KWNodeTagControllerGuiTest : public ::testing::Test {
protected:
    // Both observers are registered under this fixture, so the single removeObserver call in
    // TearDown drops them together. Their lambdas capture the fixture, and the notification center
    // is shared, so a registration left behind would call into a destroyed object.
    void SetUp() override
    {
        m_window.resize(640, 420);
        m_window.show();
        KWNotificationCenter::defaultCenter().addObserver(this, kZQMediaTableViewRefreshAllCells,
                                                          [this](const KWNotification &) { m_posted.append(QStringLiteral("refresh")); });
        KWNotificationCenter::defaultCenter().addObserver(this, kKWNotificationApplytoAllNodeInfo,
                                                          [this](const KWNotification &n) {
            // The pointer form of any_cast gives null for another payload type instead of
            // throwing. A wrong or empty payload is therefore logged with no name and fails the
            // comparison in the test rather than crashing it.
            const auto *info = std::any_cast<std::shared_ptr<KWNodeInfo>>(&n.object);
            m_posted.append(QStringLiteral("applyToAll ") + (info && *info ? (*info)->outputName() : QString()));
        });
    }
    void TearDown() override { KWNotificationCenter::defaultCenter().removeObserver(this); }

    QWidget m_window;
    // Both notifications go into one list in order of arrival, so comparing the whole list also
    // proves that nothing else observed here was posted.
    QStringList m_posted;
};

TEST_F(KWNodeTagControllerGuiTest, OutputNameTakesTheProfileSuffixAndDoneStores)
{
    struct Case {
        QString typed;
        QString stored;
    };
    // The suffix check ignores case, so clip.MP4 stays as typed. A different extension is not
    // replaced: clip.avi gets the suffix appended and becomes clip.avi.mp4.
    for (const Case &c : {Case{QStringLiteral("clip"), QStringLiteral("clip.mp4")},
                          Case{QStringLiteral("clip.MP4"), QStringLiteral("clip.MP4")},
                          Case{QStringLiteral("clip.avi"), QStringLiteral("clip.avi.mp4")}}) {
        // Done writes into the item, so each round needs a new one; otherwise the artist would
        // already be empty in the second round.
        auto item = clipItem();
        KWNodeTagController controller;
        controller.setMediaNode(item);
        controller.displayTagEditorOnWindow(&m_window);
        ASSERT_TRUE(controller.panel()->isVisible());
        EXPECT_EQ(controller.outputNameField()->text(), QStringLiteral("clip.mp4"));
        EXPECT_EQ(controller.artistField()->text(), QStringLiteral("Old Artist"));
        saveScreenshot(controller.panel(), QStringLiteral("tag-editor"));
        controller.outputNameField()->setText(c.typed);
        controller.artistField()->clear();
        controller.genreField()->setText(QStringLiteral("Travel"));
        // Leaves only what Done itself posts for the comparison below.
        m_posted.clear();
        controller.panel()->findChild<QPushButton *>(QStringLiteral("doneButton"))->click();
        EXPECT_FALSE(controller.panel()->isVisible());
        EXPECT_EQ(item->nodeInfo()->outputName(), c.stored) << c.typed.toStdString();
        // QString treats null and empty as equal, so this holds whichever of the two the cleared
        // field stores.
        EXPECT_EQ(item->nodeInfo()->artist(), QString());
        EXPECT_EQ(item->nodeInfo()->genre(), QStringLiteral("Travel"));
        EXPECT_EQ(m_posted, QStringList{QStringLiteral("refresh")});
    }
}

TEST_F(KWNodeTagControllerGuiTest, ApplyToAllPostsAndStaysOpenAndCancelKeepsWhatItStored)
{
    auto item = clipItem();
    KWNodeTagController controller;
    controller.setMediaNode(item);
    controller.displayTagEditorOnWindow(&m_window);
    controller.nameField()->setText(QStringLiteral("Holiday"));
    controller.panel()->findChild<QPushButton *>(QStringLiteral("applyToAllButton"))->click();
    EXPECT_TRUE(controller.panel()->isVisible());
    EXPECT_EQ(m_posted, QStringList{QStringLiteral("applyToAll clip.mp4")});
    EXPECT_EQ(item->nodeInfo()->displayName(), QStringLiteral("Holiday"));
    controller.nameField()->setText(QStringLiteral("Not stored"));
    controller.onCancel();
    EXPECT_FALSE(controller.panel()->isVisible());
    // Cancel discards only the edit made since Apply to All; it does not roll back the name
    // already stored.
    EXPECT_EQ(item->nodeInfo()->displayName(), QStringLiteral("Holiday"));
    EXPECT_EQ(m_posted.size(), 1);
}

TEST_F(KWNodeTagControllerGuiTest, AnItemGoneWhileTheSheetIsOpenIsNeitherKeptNorWritten)
{
    auto item = clipItem();
    std::weak_ptr<KWFileNode> weak = item;
    KWNodeTagController controller;
    controller.setMediaNode(item);
    controller.displayTagEditorOnWindow(&m_window);
    // This drops the test's only owning pointer, so the weak pointer expires only if neither the
    // controller nor its open sheet owns the item.
    item.reset();
    EXPECT_TRUE(weak.expired());
    // With the item gone, Apply to All posts nothing, while Done still closes the sheet and posts
    // its refresh.
    controller.onApple2All();
    controller.onDone();
    EXPECT_FALSE(controller.panel()->isVisible());
    EXPECT_EQ(m_posted, QStringList{QStringLiteral("refresh")});
}

} // namespace
