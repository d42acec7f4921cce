// The task list under the main window controller: structural operations (adds, removals, merges,
// ungrouping, swaps, folds, clear) checked for the resulting list, media types, parents,
// selection and the order of notifications; the selection keys and the preview buttons; the
// delegate's rows and requests; hover under a still pointer; pooled row widgets.

#include "mainwindow/ZQAppController.h"

#include "CustomerTable/KWButton.h"
#include "CustomerTable/KWCellSubviews.h"
#include "CustomerTable/KWCellView.h"
#include "CustomerTable/KWRootCell.h"
#include "CustomerTable/ZQSwitch.h"
#include "Utilities/KWLog.h"
#include "mainwindow/KWAnimation.h"
#include "model/KWDVDNode.h"
#include "model/KWDVDTitle.h"
#include "model/KWDVDUtility.h"
#include "model/KWFileGroupNode.h"
#include "model/KWFileNode.h"
#include "model/KWGraphicsNode.h"
#include "model/KWThumbnailCapture.h"
#include "model/ZQDVDInfoCapture.h"
#include "model/ZQDVDSourceInfo.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWPlatformActions.h"
#include "platform/KWUserDefaults.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "tableView/ZQMediaTableView.h"
#include "tableView/ZQMediaTableViewDelegate.h"

#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtCore/QThreadPool>
#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>

#include <functional>
#include <map>
#include <memory>

using namespace velmora::test;

namespace {

using Item = std::shared_ptr<ZQBasicMediaNode>;

// Runs the task list inside a launched main window and compares what it holds with short strings.
// The fixture opens a controller, borrows its window and table, and records three kinds of
// notification as text while it counts the scroll broadcasts apart. Tests build named items with
// file(), slideshow() and dvd(), change the list through the table or the controller, call
// settle(), and read the result through describe(), selection() and m_events. settle() has to come
// before the reading, because rows move and notifications can arrive after the call that causes
// them.
class ZQTaskListGuiTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // Removed before the launch, so that a value stored by an earlier test cannot influence
        // how this window behaves.
        KWUserDefaults::standardUserDefaults().removeObjectForKey(kZQNotPressentDiffTypeKey);
        m_controller = velmora::test::launchMainWindow();
        ASSERT_TRUE(m_controller);
        m_window = m_controller->mainWindow();
        m_table = m_controller->tableView();
        ASSERT_TRUE(m_table);

        // Observing begins after the launch, so what the start-up posts is not recorded. The
        // observers share the key "this", which lets one removeObserver(this) drop them together.
        // A payload that is not a bool makes std::any_cast throw.
        auto &center = KWNotificationCenter::defaultCenter();
        center.addObserver(this, kZQMediaTableViewAmountDidChangedNotification, [this](const KWNotification &n) {
            m_events << (std::any_cast<bool>(n.object) ? QStringLiteral("amount YES") : QStringLiteral("amount NO"));
        });
        center.addObserver(this, kZQMediaTableViewDidClearViewNotification,
                           [this](const KWNotification &) { m_events << QStringLiteral("cleared"); });
        center.addObserver(this, kZQMediaTableViewSelectionDidChangedNotification, [this](const KWNotification &n) {
            m_events << (std::any_cast<bool>(n.object) ? QStringLiteral("selection YES")
                                                       : QStringLiteral("selection NO"));
        });
        // Counted apart from m_events, so that the exact event lists compared in ListOperations do
        // not depend on how often the hover is checked.
        center.addObserver(this, kKWNotificationScrollWheel, [this](const KWNotification &) { ++m_broadcasts; });
    }

    void TearDown() override
    {
        // The observers go first: whatever is posted while the window closes no longer reaches the
        // fixture's members.
        KWNotificationCenter::defaultCenter().removeObserver(this);
        // Also waits for the thumbnail grabs of the test's items, which later tests would wait on.
        closeMainWindow(m_controller);
        // The setting is stored outside the fixture and some tests switch it on; left on, it would
        // make the next test's files join into a group as they are added.
        KWUserDefaults::standardUserDefaults().setObject(kZQMergeExistsMediaNodeKey, false);
    }

    // A file item of the fixture movie, known to the list descriptions by its name. The movie's
    // thumbnail is grabbed once and given to every item: a grab per item would keep the capture
    // queue busy long after the test (these tests make about 60 items).
    Item file(const QString &name)
    {
        const QString movie = fixturePath(QStringLiteral("media/small.mp4"));
        // Initialised at the first call in the process and shared by the later ones. A failed
        // probe is therefore not tried again: a null node stays null and the expectation below
        // fails at each call.
        static const std::shared_ptr<KWFileNode> probed = [&movie] {
            auto node = KWFileNode::fileNodeWithFile(movie);
            EXPECT_TRUE(node && QTest::qWaitFor([&] { return !node->thumbnail().isNull(); }, 30000));
            return node;
        }();
        EXPECT_TRUE(probed);
        // A new node at each call although the path is the same: the list, m_names and describe()
        // tell items apart by their address.
        auto item = KWFileNode::fileNodeWithFileSnapshot(movie, false);
        if (item && probed)
            item->setThumbnail(probed->thumbnail());
        nameItem(item, name);
        return item;
    }

    Item slideshow(const QString &name)
    {
        // Holds the reason for the failure message; the expectation does not stop the helper, so a
        // null item still goes back to the caller.
        QString error;
        auto item = KWGraphicsNode::graphicsNodeWithDir(fixturePath(QStringLiteral("photos/tree")), &error);
        EXPECT_TRUE(item) << error.toStdString();
        nameItem(item, name);
        return item;
    }

    // The generated PAL disc as a DVD item.
    Item dvd(const QString &name)
    {
        const QString source = fixturePath(QStringLiteral("dvd/pal"));
        const std::optional<QVariantMap> data = ZQDVDUtilities::readDVDIFODevice(source, QString());
        EXPECT_TRUE(data);
        auto item = KWDVDNode::dvdNodeWithDataSourceInfo(*data, ZQDVDSourceInfo::sourceInfoWithPath(source));
        // Lets the info capture run dry here, so that no work on this disc is still going on while
        // the test counts events or changes the list.
        ZQDVDInfoCapture::DVDInfoCapture()->waitForDone();
        nameItem(item, name);
        return item;
    }

    void add(std::initializer_list<Item> items)
    {
        // One call per item, not one batch: with merge-all on, each add meets the list that the
        // one before it left, which is how a second file can start a group and a third can join
        // it.
        for (const Item &item : items)
            m_table->addMovieNode(item);
    }

    // "a/0 G/5[b/6,c/6]": names, media types, members (a member whose parent is not its group is
    // marked "!"), "~" after a folded group.
    QString describe() const
    {
        QStringList parts;
        for (const Item &item : m_controller->mediaFiles()) {
            QString text = name(item.get()) + QLatin1Char('/') + QString::number(item->mediaType());
            // An item at the top level should have no parent. One left over from a former group
            // gives "a/0!" and so fails the comparison of the strings.
            if (item->parent())
                text += QLatin1Char('!');
            // Members are written out for file groups alone. A DVD's titles do not appear, so a
            // disc reads "D/2" whether it is folded or not.
            if (item->mediaType() == kZQMediaTypeFileGroup) {
                QStringList members;
                for (const Item &member : item->children())
                    members << name(member.get()) + QLatin1Char('/') + QString::number(member->mediaType())
                                   + (member->parent() == item ? QString() : QStringLiteral("!"));
                // The order of the members is the group's own, which lets a case check a move:
                // "[a/6,c/6,b/6]" differs from "[a/6,b/6,c/6]".
                text += (item->isHiddenChildren() ? QStringLiteral("~[") : QStringLiteral("[")) + members.join(QLatin1Char(','))
                        + QLatin1Char(']');
            }
            parts << text;
        }
        return parts.join(QLatin1Char(' '));
    }

    // An item's name for describe(): a node made after a named one has gone may take its address,
    // so a name holds only while its own node lives.
    void nameItem(const Item &item, const QString &name) { m_names[item.get()] = {item, name}; }
    // A node without a live entry reads as "G". Groups are made by the table and get no name here;
    // an entry whose node has gone locks to null, which differs from the node asked for.
    QString name(const ZQBasicMediaNode *item) const
    {
        const auto found = m_names.find(item);
        return found == m_names.end() || found->second.first.lock().get() != item ? QStringLiteral("G")
                                                                                   : found->second.second;
    }

    // The selected rows as "main" or "main.child".
    QString selection() const
    {
        // A child index below 0 stands for the top-level row itself: main 1 with child -1 gives
        // "1", main 1 with child 0 gives "1.0". The paths keep the table's order, which need not
        // be the order of the list.
        QStringList paths;
        for (const ZQMediaPath &path : m_table->viewSelectedCellPaths())
            paths << (path.childIndex() < 0 ? QString::number(path.mainIndex())
                                            : QStringLiteral("%1.%2").arg(path.mainIndex()).arg(path.childIndex()));
        return paths.join(QLatin1Char(' '));
    }

    // Selects through the table's own call with the row's record, not with a mouse event, so the
    // row needs no widget in the viewport. A failed assertion leaves this helper but not the test
    // that called it.
    void click(const ZQMediaPath &path, bool append = false)
    {
        const Item item = m_table->mediaNodeAtPath(path);
        ASSERT_TRUE(item);
        m_table->cellSelectedAppendPostOut(m_table->recordForItem(item.get()), append, true);
    }

    // Does by hand what a user's click on the switch leads to. The switch gets its new state
    // before the action is called, so that the action runs with the two in agreement.
    void setMergeAll(bool on)
    {
        auto *button = m_window->findChild<ZQSwitch *>(QStringLiteral("mergeAllButton"));
        ASSERT_TRUE(button);
        m_controller->autoEnableMergeButton();
        button->setOn(on);
        m_controller->mergerExistNodeAction();
    }

    // Waits for the animations and the scheduled notifications of the last operation.
    void settle()
    {
        // The condition is tested before any waiting, so a list without animations costs no time.
        // After 30 seconds the wait gives up with a failed expectation, and the queued events are
        // still delivered.
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_table->runningAnimations() == 0; }, 30000));
        QCoreApplication::processEvents();
    }

    // Owns the window and the table; the two raw pointers below are borrowed from it and must not
    // be used once TearDown has closed it.
    std::unique_ptr<ZQAppController> m_controller;
    QWidget *m_window = nullptr;
    ZQMediaTableView *m_table = nullptr;
    // Keyed by address but holding weak pointers, so that naming an item does not keep it alive
    // after the list has let it go.
    std::map<const ZQBasicMediaNode *, std::pair<std::weak_ptr<ZQBasicMediaNode>, QString>> m_names;
    // Texts in the order of arrival. A test clears the list just before the step whose
    // notifications it wants to compare.
    QStringList m_events;
    int m_broadcasts = 0;
};

// Each case builds a list, lets it settle, forgets the events so far, performs one operation and
// compares the list, the selection and the events. The cases run on one controller, so the loop
// first brings it back to an empty list with merge-all off.
TEST_F(ZQTaskListGuiTest, ListOperations)
{
    using Fixture = ZQTaskListGuiTest;
    // An empty events list is a demand, not a gap: the operation must then post none of the three
    // recorded notifications. The functions take the fixture as an argument, so the cases can
    // reach its members without capturing it.
    struct Case {
        const char *what;
        std::function<void(Fixture &)> setup;
        std::function<void(Fixture &)> act;
        QString list;
        QString selected;
        QStringList events;
    };
    const auto mergeFirst = [](Fixture &f, int count) {
        // mid() makes a list of its own, so the table can take the items out of the controller's
        // list while it walks through the ones it was given.
        f.m_table->mergeMovieNodes(f.m_controller->mediaFiles().mid(0, count));
    };
    const Case cases[] = {
        {"merge-all on groups every file",
         [](Fixture &f) { f.add({f.file("a"), f.file("b"), f.file("c")}); },
         [](Fixture &f) { f.setMergeAll(true); },
         "G/5[a/6,b/6,c/6]", "", {}},
        {"merge-all off dissolves the group in order",
         [](Fixture &f) {
             f.add({f.file("a"), f.file("b"), f.file("c")});
             f.setMergeAll(true);
         },
         [](Fixture &f) { f.setMergeAll(false); },
         "a/0 b/0 c/0", "", {}},
        {"removing one of two members leaves a plain file",
         [&](Fixture &f) {
             f.add({f.file("a"), f.file("b")});
             // A group does not outlive its second-last member: when b goes, a returns to the top
             // level and its type changes from 6 back to 0.
             mergeFirst(f, 2);
         },
         [](Fixture &f) { f.m_table->removeChildNodeAtPaths({ZQMediaPath(0, 1)}); },
         "a/0", "", {}},
        {"ungrouping a folded group keeps the order",
         [&](Fixture &f) {
             f.add({f.file("x"), f.file("a"), f.file("b"), f.file("c")});
             // mid(1) leaves x out, so the group stands at index 1. The expected list then shows
             // that the three files come back at the group's place, after x, and in their old
             // order.
             f.m_table->mergeMovieNodes(f.m_controller->mediaFiles().mid(1));
             f.m_table->hiddenGroupChildrenAtMoviePath(ZQMediaPath(1, -1));
         },
         [](Fixture &f) { f.m_table->ungroupMergedGroup(ZQMediaPath(1, -1)); },
         "x/0 a/0 b/0 c/0", "", {}},
        {"a top-level row moves down",
         [](Fixture &f) { f.add({f.file("a"), f.file("b"), f.file("c")}); },
         [](Fixture &f) { f.m_table->cellMoveDownRecord(f.m_table->recordForItem(f.m_controller->mediaFiles()[0].get())); },
         "b/0 a/0 c/0", "", {}},
        {"a member moves up",
         [&](Fixture &f) {
             f.add({f.file("a"), f.file("b"), f.file("c")});
             mergeFirst(f, 3);
         },
         [](Fixture &f) {
             // The move takes a record, not a path. c is the third member and changes places with
             // b, while the group row itself stays where it is.
             f.m_table->cellMoveUpRecord(f.m_table->recordForItem(f.m_controller->mediaFiles()[0]->children()[2].get()));
         },
         "G/5[a/6,c/6,b/6]", "", {}},
        {"clear with a selection",
         [](Fixture &f) {
             f.add({f.file("a"), f.file("b")});
             // With b selected, clearing changes the selection too. The order counts: "cleared"
             // first, then the selection, then the amount with NO for the list that is now empty.
             f.click(ZQMediaPath(1, -1));
         },
         [](Fixture &f) { f.m_controller->clearAll(); },
         "", "", {"cleared", "selection YES", "amount NO"}},
        {"selected members of two groups each leave their own group",
         [](Fixture &f) {
             f.add({f.file("a"), f.file("b"), f.file("c"), f.file("d"), f.file("e")});
             f.m_table->mergeMovieNodes(f.m_controller->mediaFiles().mid(0, 3));
             // The first merge has shortened the list to G d e, so mid(1, 2) now means d and e.
             // Removing c and d then leaves the first group with two members and dissolves the
             // second one into a plain e.
             f.m_table->mergeMovieNodes(f.m_controller->mediaFiles().mid(1, 2));
             f.click(ZQMediaPath(0, 2));
             f.click(ZQMediaPath(1, 0), true);
         },
         [](Fixture &f) { f.m_controller->removeSelected(); },
         "G/5[a/6,b/6] e/0", "", {"selection YES"}},
        {"merge-all with a group listed makes one flat group",
         [](Fixture &f) {
             f.add({f.file("a"), f.file("b")});
             f.click(ZQMediaPath(0, -1));
             f.click(ZQMediaPath(1, -1), true);
             f.m_controller->mergerSelected();
             // c arrives while merge-all is still off, so it stays beside the group. Switching on
             // must take a and b into one group with c, not put a group inside a group.
             f.add({f.file("c")});
         },
         [](Fixture &f) { f.setMergeAll(true); },
         "G/5[a/6,b/6,c/6]", "", {}},
        {"Merge Selected leaves two selected DVDs alone",
         [](Fixture &f) {
             f.add({f.dvd("D1"), f.dvd("D2")});
             f.click(ZQMediaPath(0, -1));
             // The expected selection "0 1" and the empty events show that the refused merge
             // leaves the selection alone as well as the list.
             f.click(ZQMediaPath(1, -1), true);
         },
         [](Fixture &f) { f.m_controller->mergerSelected(); },
         "D1/2 D2/2", "0 1", {}},
        {"a DVD removed through the menu is forgotten; a title of the other is then chosen",
         [](Fixture &f) {
             f.add({f.dvd("D1"), f.dvd("D2")});
             f.m_table->selectDvdNode(f.m_controller->mediaFiles()[0]);
         },
         [](Fixture &f) {
             f.m_controller->removeSelected();
             EXPECT_EQ(f.m_table->selecedDVDNode(), nullptr);
             // D2 has moved up to index 0, so the paths from here on mean its rows. The removal
             // accounts for the first two expected events and the click on the title for the
             // third.
             f.m_table->showGroupChildrenAtMoviePath(ZQMediaPath(0, -1));
             f.click(ZQMediaPath(0, 1));
             EXPECT_EQ(f.m_table->selecedDVDNode(), f.m_controller->mediaFiles()[0]);
         },
         "D2/2", "0.1", {"selection YES", "amount YES", "selection YES"}},
        {"with merge-all on the second file makes a group; a third file and a slideshow join it",
         [](Fixture &f) {
             // Written straight to the stored setting, without the switch. One file is added here,
             // so that the act begins with the add that has to create the group.
             KWUserDefaults::standardUserDefaults().setObject(kZQMergeExistsMediaNodeKey, true);
             f.add({f.file("a")});
         },
         [](Fixture &f) { f.add({f.file("b"), f.file("c"), f.slideshow("s")}); },
         "G/5[a/6,b/6,c/6,s/6]", "", {}},
        {"with merge-all on a DVD added after a file stays apart",
         [](Fixture &f) {
             // The same start as the case above, but the disc must not join the file: both stay at
             // the top level, and an amount event is expected.
             KWUserDefaults::standardUserDefaults().setObject(kZQMergeExistsMediaNodeKey, true);
             f.add({f.file("a")});
         },
         [](Fixture &f) { f.add({f.dvd("D")}); },
         "a/0 D/2", "", {"amount YES"}},
        {"a slideshow that leaves a group is a slideshow again",
         [](Fixture &f) {
             KWUserDefaults::standardUserDefaults().setObject(kZQMergeExistsMediaNodeKey, true);
             f.add({f.slideshow("s"), f.file("a"), f.file("b")});
         },
         [](Fixture &f) {
             // The higher index goes first, so the second path is still right: G[s,a,b] loses b,
             // then a. The last removal dissolves the group, and s must come back as type 1, a
             // slideshow, not as type 0.
             f.m_table->removeChildNodeAtPaths({ZQMediaPath(0, 2)});
             f.m_table->removeChildNodeAtPaths({ZQMediaPath(0, 1)});
         },
         "s/1", "", {}},
        {"Merge Selected of three files: a group at the first one's place, nothing selected",
         [](Fixture &f) {
             f.add({f.file("a"), f.file("b"), f.file("c"), f.file("d")});
             f.click(ZQMediaPath(1, -1));
             f.click(ZQMediaPath(2, -1), true);
             // a, at index 0, is not selected, so the group has to appear at index 1, where b
             // stood.
             f.click(ZQMediaPath(3, -1), true);
         },
         [](Fixture &f) { f.m_controller->mergerSelected(); },
         "a/0 G/5[b/6,c/6,d/6]", "", {}},
        {"the group row's expand button folds and unfolds",
         [&](Fixture &f) {
             f.add({f.file("a"), f.file("b")});
             mergeFirst(f, 2);
         },
         [](Fixture &f) {
             // The record is fetched once and used through both folds, so the table has to keep
             // the same record for the group while its members' widgets come and go.
             KWCellRecord *group = f.m_table->recordForItem(f.m_controller->mediaFiles()[0].get());
             f.m_table->cellHiddenGroupChild(f.m_table->viewForRecord(group));
             EXPECT_FALSE(group->isOpen);
             // A folded member has no row widget, and viewForRecord answers null for it. Its
             // record is still there, as the check after each case demands.
             EXPECT_EQ(f.m_table->viewForRecord(f.m_table->recordForItem(f.m_controller->mediaFiles()[0]->children()[0].get())),
                       nullptr);
             f.m_table->cellShowGroupChild(f.m_table->viewForRecord(group));
             EXPECT_TRUE(group->isOpen);
             f.m_table->cellHiddenGroupChild(f.m_table->viewForRecord(group));
         },
         "G/5~[a/6,b/6]", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Everything a case can leave behind is undone before the next setup. The setting matters
        // most: left on, it would merge the files that setup adds one by one.
        m_controller->clearAll();
        KWUserDefaults::standardUserDefaults().setObject(kZQMergeExistsMediaNodeKey, false);
        if (auto *button = m_window->findChild<ZQSwitch *>(QStringLiteral("mergeAllButton")))
            button->setOn(false);
        settle();
        c.setup(*this);
        settle();
        // Cleared after settle(), not before it, so that a notification which setup caused but
        // which arrives late is not counted as the operation's.
        m_events.clear();
        c.act(*this);
        settle();
        EXPECT_EQ(describe(), c.list);
        EXPECT_EQ(selection(), c.selected);
        EXPECT_EQ(m_events, c.events);
        // Every listed item, members included, keeps a record whose path leads back to it.
        for (const Item &item : m_controller->mediaFiles()) {
            // Puts the item in front of its children in a temporary list, so one loop covers
            // top-level rows, group members and the titles of a disc.
            for (const Item &each : ZQMediaList{item} + item->children()) {
                const KWCellRecord *record = m_table->recordForItem(each.get());
                ASSERT_TRUE(record);
                EXPECT_EQ(each->dataView(), record);
                // Leads from the item to its record, from the record's two orders to a path, and
                // back to the item. An operation that moves items without renumbering the records
                // fails here even when the list reads right.
                EXPECT_EQ(m_table->mediaNodeAtPath(ZQMediaPath(record->mainOrder, record->childOrder)), each);
            }
        }
    }
}

TEST_F(ZQTaskListGuiTest, AddsScrollToTheBottomAndADVDToItsCurrentTitle)
{
    for (int i = 0; i < 8; ++i)
        add({file(QString::number(i))});
    settle();
    // Eight file rows of 115 come to 920. The maximum is checked first, because a list that fits
    // its viewport would have 0 for both value and maximum and pass the second check without
    // scrolling.
    QScrollBar *bar = m_table->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // A DVD of twenty titles whose current title lies in the middle.
    m_controller->clearAll();
    auto disc = std::make_shared<KWDVDNode>();
    disc->setMediaType(kZQMediaTypeDVD);
    KWDVDTitleList titles;
    // The titles are made by hand with the index and type they need, so that the length of the
    // list does not depend on a fixture disc.
    for (int i = 0; i < 20; ++i) {
        auto title = KWDVDTitle::title();
        title->setIndex(i);
        title->setMediaType(kZQMediaTypeDVDTitle);
        titles << title;
    }
    disc = KWDVDNode::dvdNodeWithDataSourceInfo(titles, ZQDVDSourceInfo::sourceInfoWithPath(QStringLiteral("/discs/Twenty")));
    ZQDVDInfoCapture::DVDInfoCapture()->waitForDone();
    // Set before the disc is handed over, since the scrolling that is checked below happens as
    // part of that add.
    disc->setTitleSelected(10);
    // std::any keeps the exact type it is given and std::any_cast does not convert between pointer
    // types, so the disc goes in as a pointer to the base class, the type the other tests pass.
    m_controller->actionForDVDScaner(std::any(std::static_pointer_cast<ZQBasicMediaNode>(disc)));
    settle();
    const QRectF visible = m_table->visibleDocumentRect();
    const QRectF current = m_table->recordForItem(disc->children()[10].get())->frame();
    // The whole row has to be visible, not just a part. A header of 85 and ten titles of 30 put
    // this one at about 385, and the last check makes sure that the list really had to scroll to
    // it.
    EXPECT_TRUE(visible.contains(current)) << visible.y() << " " << current.y();
    EXPECT_GT(visible.y(), 0);
}

TEST_F(ZQTaskListGuiTest, SelectionKeys)
{
    add({file("a"), file("b"), file("c")});
    // Grouped before the slideshow is added, which leaves the three top-level rows that the paths
    // below rely on: 0 for a, 1 for the group, 2 for s.
    m_table->mergeMovieNodes(m_controller->mediaFiles().mid(1, 2));
    add({slideshow("s")});
    settle();
    // a/0 G[b,c] s/1
    struct Case {
        const char *what;
        ZQMediaPath first;
        ZQMediaPath appended;
        QString selected;
    };
    // Where the second row may not join, the first selection stays as it was, hence "0" and "2".
    // Where it may, the rows are listed in the order of the clicks, hence "1 0" and not "0 1".
    const Case cases[] = {
        {"a file appended to a selected group", ZQMediaPath(1, -1), ZQMediaPath(0, -1), "1 0"},
        {"a member appended to a top-level file", ZQMediaPath(0, -1), ZQMediaPath(1, 0), "0"},
        {"two members", ZQMediaPath(1, 0), ZQMediaPath(1, 1), "1.0 1.1"},
        {"a slideshow with a file", ZQMediaPath(0, -1), ZQMediaPath(2, -1), "0"},
        {"a file with a slideshow", ZQMediaPath(2, -1), ZQMediaPath(0, -1), "2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A click without append replaces the selection, so the cases need no clearing between
        // them.
        click(c.first);
        click(c.appended, true);
        EXPECT_EQ(selection(), c.selected);
    }

    auto *play = m_window->findChild<KWButton *>(QStringLiteral("playAndStop"));
    auto *pause = m_window->findChild<KWButton *>(QStringLiteral("pauseAndGoon"));
    ASSERT_TRUE(play && pause);
    // Two rows, or a slideshow, leave nothing to play.
    click(ZQMediaPath(0, -1));
    EXPECT_TRUE(play->isEnabled());
    // The group row joins the selected file, which makes two rows.
    click(ZQMediaPath(1, -1), true);
    EXPECT_FALSE(play->isEnabled());
    EXPECT_FALSE(pause->isEnabled());
    click(ZQMediaPath(2, -1));
    EXPECT_FALSE(play->isEnabled());
    EXPECT_FALSE(pause->isEnabled());

    // Clicking the only selected row again posts nothing; the play button selects with NO.
    m_events.clear();
    click(ZQMediaPath(2, -1));
    EXPECT_TRUE(m_events.isEmpty());
    // The slideshow was selected until now: the play button both moves the selection to row 0 and
    // posts a single event, whose NO tells it from the YES of an ordinary click.
    m_table->cellPlayPressedRecord(m_table->recordForItem(m_controller->mediaFiles()[0].get()));
    EXPECT_EQ(m_events, QStringList{QStringLiteral("selection NO")});
    EXPECT_EQ(selection(), QStringLiteral("0"));
    EXPECT_TRUE(play->isEnabled());
}

TEST_F(ZQTaskListGuiTest, ADVDTitleClickMovesTheCurrentTitleAndMarksItsDVD)
{
    const Item disc = dvd("D");
    m_controller->actionForDVDScaner(std::any(disc));
    // Unfolded before the click, so that the titles are rows of their own. The disc and its first
    // title are already chosen at this point, without any click, through the add itself.
    m_table->showGroupChildrenAtMoviePath(ZQMediaPath(0, -1));
    settle();
    const auto node = ZQNodeAs<KWDVDNode>(disc);
    EXPECT_EQ(m_table->selecedDVDNode(), disc);
    EXPECT_EQ(selection(), QStringLiteral("0.0"));

    click(ZQMediaPath(0, 1));
    // The click has to reach the model too, not just the rows: the disc's own current title
    // follows from 0 to 1.
    EXPECT_EQ(node->titleSelected(), 1);
    EXPECT_EQ(selection(), QStringLiteral("0.1"));
    // The disc's row carries the same state as its chosen title, 2, while title 0, chosen before
    // the click, reads 1.
    EXPECT_EQ(m_table->recordForItem(disc.get())->state, 2);
    EXPECT_EQ(m_table->recordForItem(disc->children()[0].get())->state, 1);
    EXPECT_EQ(m_table->recordForItem(disc->children()[1].get())->state, 2);
}

TEST_F(ZQTaskListGuiTest, DelegateRowsHeightsAndUngrouping)
{
    // The disc is asked about but not put into the list: the two delegate calls take a node, not a
    // row. This also leaves the group made below as the only one.
    const Item disc = dvd("D");
    const Item plain = file("a");
    struct Case {
        const char *what;
        const ZQBasicMediaNode *item;
        qreal height;
        int rowClass;
    };
    const Case cases[] = {
        {"media file", plain.get(), 115, kKWRowClassRoot},
        {"DVD", disc.get(), 85, kKWRowClassDVDRoot},
        {"DVD title", disc->children()[0].get(), 30, kKWRowClassDVDTitle},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m_controller->cellHeightForNodePath(*c.item), c.height);
        EXPECT_EQ(m_controller->needNodeCellForNode(*c.item), c.rowClass);
    }

    // Dissolving the only group through its row switches merge-all off.
    add({plain, file("b")});
    // Goes through the switch, so that the switch, the stored setting and the list agree before
    // the row dissolves the group.
    setMergeAll(true);
    settle();
    ASSERT_EQ(describe(), QStringLiteral("G/5[a/6,b/6]"));
    auto *button = m_window->findChild<ZQSwitch *>(QStringLiteral("mergeAllButton"));
    // The list changes within this call, while the switch changes later; that is why the list is
    // compared at once and the switch is waited for.
    m_table->cellUpGroup(m_table->viewForRecord(m_table->recordForItem(m_controller->mediaFiles()[0].get())));
    EXPECT_EQ(describe(), QStringLiteral("a/0 b/0"));
    EXPECT_TRUE(button->isOn()) << "the switch follows on the next turn";
    EXPECT_TRUE(QTest::qWaitFor([button] { return !button->isOn(); }, 30000));
    // The stored setting has to go off with the switch: left on, it would group the two files
    // again with the next one added.
    EXPECT_FALSE(KWUserDefaults::standardUserDefaults().boolForKey(kZQMergeExistsMediaNodeKey));
}

TEST_F(ZQTaskListGuiTest, HoverIsCheckedAgainUnderAStillPointerAfterRowsMove)
{
    add({file("a"), file("b"), file("c")});
    settle();
    const Item first = m_controller->mediaFiles()[0];
    const Item second = m_controller->mediaFiles()[1];
    // Records are kept here, not row widgets, because the hover state has to be read after the
    // rows have moved.
    KWCellRecord *firstRecord = m_table->recordForItem(first.get());
    KWCellRecord *secondRecord = m_table->recordForItem(second.get());
    // The pointer rests on the first row, which shows its hover look.
    KWCellView *row = m_table->viewForRecord(firstRecord);
    ASSERT_TRUE(row);
    QCursor::setPos(row->mapToGlobal(row->rect().center()));
    // Makes the rows look at where the pointer is, so the test does not depend on the window
    // system sending a mouse move for setPos.
    m_table->broadcastCellPositionDidChanged();
    ASSERT_TRUE(firstRecord->isFocused);
    ASSERT_FALSE(secondRecord->isFocused);

    // Starts the count afresh, so that the call which set up the hover is not taken for one caused
    // by the move.
    m_broadcasts = 0;
    m_table->cellMoveDownRecord(firstRecord);
    EXPECT_EQ(m_broadcasts, 0) << "not before the rows have moved";
    // Exactly one check is expected for the move. The pointer has not moved, but the second file
    // now lies under it, so the hover has to pass from the first record to the second.
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_broadcasts == 1; }, 30000));
    EXPECT_FALSE(firstRecord->isFocused);
    EXPECT_TRUE(secondRecord->isFocused);
}

TEST_F(ZQTaskListGuiTest, RowWidgetsAreBoundedByTheViewportAndFollowTheirRecords)
{
    // Plain items: the pool does not look at the media.
    for (int i = 0; i < 300; ++i) {
        auto item = std::make_shared<KWFileNode>();
        item->setPath(QStringLiteral("/videos/%1.mp4").arg(i));
        // Appended straight to the controller's list, past the table's add, so the table learns of
        // the 300 items only through reloadData().
        m_controller->mediaFiles().append(item);
    }
    m_table->reloadData();
    settle();
    QScrollBar *bar = m_table->verticalScrollBar();
    // The 1 stands for a row cut by the viewport's edge: a height of 400 gives 400 / 115 + 1 = 4.
    const int viewportRows = m_table->viewport()->height() / 115 + 1;
    int most = 0;
    // 97 is less than a row's height and shares no factor with 115, so no row is jumped over and
    // the rows are cut at ever different places.
    for (int value = 0; value <= bar->maximum(); value += 97) {
        bar->setValue(value);
        most = std::max(most, m_table->widgetCount());
        // Every bound row shows the item its record is for, where the record lies.
        for (const Item &item : m_controller->mediaFiles()) {
            KWCellRecord *record = m_table->recordForItem(item.get());
            // Rows away from the viewport may have no widget, so null is accepted. A widget that
            // is bound must match its record, which is what breaks when a reused one keeps its
            // former item.
            if (KWCellView *row = m_table->viewForRecord(record)) {
                ASSERT_EQ(row->data(), item.get());
                // The record's frame counts from the top of the whole list and the widget's from
                // the top of the viewport: a record at 230 with the bar at 97 has to stand at 133.
                ASSERT_EQ(row->geometry().top(), qRound(record->frame().top()) - bar->value());
            }
        }
    }
    // The allowance comes to 2 * (2 + 1) + 2 = 8 above the rows that fit: at a height of 400, 4 +
    // 8 = 12 widgets for 300 items.
    EXPECT_LE(most, viewportRows + 2 * (230 / 115 + 1) + 2);
    // The check above looks at the widgets present at one time, this one at those made over the
    // whole scroll: making new ones at each step would pass the first and fail here.
    EXPECT_LT(m_table->counters().widgetsCreated, 30);
}

// The wheel scrolls the list wherever the pointer rests on a row: over its picture, its labels,
// its output field or its track pop-ups (which keep their choice).
TEST_F(ZQTaskListGuiTest, TheWheelScrollsTheListOverEveryPartOfARow)
{
    add({file("a"), file("b"), file("c"), file("d"), file("e"), file("f")});
    settle();
    // Six rows of 115 are 690 high and cannot fit into 480, so the list has somewhere to scroll.
    // Without that the checks below would mean nothing.
    m_window->resize(900, 480);
    settle();
    QScrollBar *bar = m_table->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    KWCellView *row = m_table->viewForRecord(m_table->recordForItem(m_controller->mediaFiles()[0].get()));
    ASSERT_TRUE(row);
    // The row comes first, then its descendants at every depth, since findChildren searches
    // recursively. Hidden and empty widgets have no point for the pointer to rest on.
    QList<QWidget *> parts{row};
    for (QWidget *part : row->findChildren<QWidget *>())
        if (part->isVisible() && !part->rect().isEmpty())
            parts << part;
    auto *popUp = row->findChild<KWTrackPopUp *>();
    ASSERT_TRUE(popUp) << "a file row shows its tracks";
    ASSERT_GT(popUp->count(), 0);
    // A combo box normally takes the wheel to change its choice, so an unchanged index is checked
    // along with the scrolling.
    const int chosen = popUp->currentIndex();
    for (QWidget *part : std::as_const(parts)) {
        // The event for the part before has scrolled the list. Going back to 0 puts the row in its
        // place again and gives the check below a known start.
        bar->setValue(0);
        QCoreApplication::processEvents();
        const QPoint inWindow = part->mapTo(m_window, part->rect().center());
        // childAt answers with the deepest widget at the point, which can be a child of the part;
        // the event has to start there.
        QWidget *under = m_window->childAt(inWindow);
        ASSERT_TRUE(under) << part->metaObject()->className();
        if (!row->isAncestorOf(under) && under != row)
            continue;   // covered by another part, tried on its own
        // Delivered as the window system does: to the widget under the pointer, then up the
        // parents while nobody took it.
        const QPoint global = m_window->mapToGlobal(inWindow);
        for (QWidget *target = under; target; target = target->parentWidget()) {
            // A fresh event for each target, because the local position differs from one parent to
            // the next. A vertical delta of -120 is one wheel notch towards the user and scrolls
            // down, so the bar must rise from 0.
            QWheelEvent wheel(target->mapFromGlobal(QPointF(global)), QPointF(global), QPoint(0, -120), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(target, &wheel);
            if (wheel.isAccepted() || target->isWindow())
                break;
        }
        EXPECT_GT(bar->value(), 0) << "over " << under->metaObject()->className();
        EXPECT_EQ(popUp->currentIndex(), chosen);
    }
}

// Pictures of the list for a person to look at, saved only when VELMORA_SCREENSHOT_DIR is set.
TEST_F(ZQTaskListGuiTest, RemoveWithADVDTitleSelectedUnticksItAndTheDiscGoesWithItsLastTickedTitle)
{
    const Item disc = dvd("D");
    m_controller->actionForDVDScaner(std::any(disc));
    m_table->showGroupChildrenAtMoviePath(ZQMediaPath(0, -1));
    settle();
    // A copy of the list that shares the titles, so they can be examined without going through the
    // rows.
    const KWDVDTitleList titles = ZQNodeAs<KWDVDNode>(disc)->titles();
    ASSERT_GE(titles.size(), 2);
    // Exactly two titles are ticked: the first removal then leaves one, and the second takes the
    // last.
    for (qsizetype i = 0; i < titles.size(); ++i)
        titles[i]->setIsSelected(i < 2);
    QAction *remove = m_window->findChild<QAction *>(QStringLiteral("removeSelected"));
    ASSERT_TRUE(remove);
    // Sends a real mouse click to the middle of the row, unlike click(), so the row's own mouse
    // handling is tested as well. The row needs a widget, and a failed assertion ends just this
    // lambda.
    const auto pressRow = [this](const Item &item) {
        QWidget *row = m_table->viewForRecord(m_table->recordForItem(item.get()));
        ASSERT_TRUE(row);
        QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(row->width() / 2, row->height() / 2));
    };

    // The second title selected and removed: it is no longer converted, the disc stays.
    pressRow(disc->children()[1]);
    EXPECT_EQ(selection(), QStringLiteral("0.1"));
    remove->trigger();
    settle();
    // A title cannot leave the list by itself, so the disc keeps its place and the removal shows
    // in the title's tick alone.
    EXPECT_EQ(describe(), QStringLiteral("D/2"));
    EXPECT_FALSE(titles[1]->isSelected());
    EXPECT_TRUE(titles[0]->isSelected());

    // The disc's only ticked title: removing it removes the disc.
    pressRow(disc->children()[0]);
    EXPECT_EQ(selection(), QStringLiteral("0.0"));
    remove->trigger();
    settle();
    EXPECT_EQ(describe(), QString());
}

// At the window's default and minimum sizes a file row's columns stay apart: the track pop-ups
// end before the output column, the target format is not cut, and the output column ends before
// the profile frame.
TEST_F(ZQTaskListGuiTest, AFileRowsColumnsStayApartAtTheWindowsSizes)
{
    const Item item = file(QStringLiteral("a"));
    add({item});
    settle();
    // qobject_cast gives null for a row of another class, so the assertion also proves that a
    // media file gets the row type whose columns are measured.
    auto *row = qobject_cast<KWRootCell *>(m_table->viewForRecord(m_table->recordForItem(item.get())));
    ASSERT_TRUE(row);
    // The columns may have different parents, so their rectangles are comparable only after being
    // mapped into the row.
    const auto inRow = [row](QWidget *widget) { return QRect(widget->mapTo(row, QPoint(0, 0)), widget->size()); };
    // Both sizes are read before the loop resizes anything, so the first one is still the size the
    // window was launched with.
    for (const QSize size : {m_window->size(), m_window->minimumSize()}) {
        SCOPED_TRACE(size.width());
        m_window->resize(size);
        QTest::qWait(20);
        QCoreApplication::processEvents();
        // A size that the window system did not grant would make the measurements below speak for
        // some other width.
        ASSERT_EQ(m_window->size(), size);
        const QRect output = inRow(row->outputColumn());
        // QRect::right() is the last column inside the rectangle, left + width - 1: a pop-up at
        // 100 with a width of 50 ends at 149.
        for (QWidget *popUp : {static_cast<QWidget *>(row->videoPopUp()), static_cast<QWidget *>(row->audioPopUp()),
                               static_cast<QWidget *>(row->subtitlePopUp())})
            EXPECT_LE(inRow(popUp).right(), output.left()) << inRow(popUp).right() << " runs into " << output.left();
        QLabel *format = row->targetFormatLabel();
        // Compares the label with the width its text needs in the label's own font, so a longer
        // format name or a larger font is caught too.
        EXPECT_GE(format->width(), format->fontMetrics().horizontalAdvance(format->text()))
            << format->text().toStdString();
        EXPECT_LE(inRow(row->targetFormatLabel()).right(), inRow(row->profileView()).left());
    }
}

TEST_F(ZQTaskListGuiTest, AClipEndingBeforeItsTenthSecondGetsARealThumbnail)
{
    // 10 frames of 1.001 s: 10.01 s long, no frame at second 10.
    const QString clip = makeTempDir() + QStringLiteral("/just-over-ten.mp4");
    QProcess make;
    // At 1000/1001 frames a second the ten frames begin at 0, 1.001 and so on up to 9.009. The
    // last one lasts until 10.01, so the clip is longer than ten seconds although no frame begins
    // at or after second 10.
    make.start(QStringLiteral("ffmpeg"), {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                          "testsrc2=size=64x48:rate=1000/1001:duration=10.01", "-c:v", "libx264",
                                          "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip});
    // If ffmpeg cannot be started, waitForFinished gives false and the exit code is not looked at.
    // Stopping here keeps a missing clip from looking like a missing thumbnail.
    ASSERT_TRUE(make.waitForFinished(30000) && make.exitCode() == 0) << make.readAllStandardError().toStdString();
    // The file arrives in the list some time after this call, hence the wait for the list and then
    // a second one for the thumbnail.
    m_controller->addFilesFromContentOfFiles({clip});
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_controller->mediaFiles().size() == 1; }, 30000));
    const auto item = ZQNodeAs<KWFileNode>(m_controller->mediaFiles().first());
    ASSERT_TRUE(item);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !item->thumbnail().isNull(); }, 30000));
    // The wait above is met by any picture that is not null, the placeholder included, so the two
    // have to be told apart here.
    EXPECT_NE(item->thumbnail(), KWLogoPlaceholderThumbnail());
}

TEST_F(ZQTaskListGuiTest, Screenshots)
{
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    // Skipping returns from the test body at once; TearDown still runs and closes the window.
    if (folder.isEmpty())
        GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    m_window->resize(1000, 720);
    // The short wait lets pending layout and painting finish before the grab. The folder has to
    // exist already, since saving a pixmap does not create it.
    auto save = [&](const QString &name) {
        QTest::qWait(50);
        m_window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    };

    // Three file rows, the second selected and the third under the pointer.
    add({file("a"), file("b"), file("c")});
    settle();
    click(ZQMediaPath(1, -1));
    KWCellView *hovered = m_table->viewForRecord(m_table->recordForItem(m_controller->mediaFiles()[2].get()));
    ASSERT_TRUE(hovered);
    QCursor::setPos(hovered->mapToGlobal(hovered->rect().center()));
    m_table->broadcastCellPositionDidChanged();
    save(QStringLiteral("list-three-files"));

    // A row of a file with two sound tracks, its audio pop-up open over the light rows: the
    // window and the pop-up's list drawn where the list stands.
    const QString twoTracks = makeTempDir() + QStringLiteral("/two-tracks.mkv");
    QProcess make;
    // The single sine input is mapped twice, which gives two sound tracks, and the second one is
    // tagged as French so that the pop-up has two different entries.
    make.start(QStringLiteral("ffmpeg"),
               {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=5:duration=1", "-f",
                "lavfi", "-i", "sine=duration=1", "-map", "0:v", "-map", "1:a", "-map", "1:a", "-c:v", "libx264",
                "-preset", "ultrafast", "-c:a", "aac", "-b:a", "16k", "-metadata:s:a:1", "language=fre", twoTracks});
    ASSERT_TRUE(make.waitForFinished(30000) && make.exitCode() == 0) << make.readAllStandardError().toStdString();
    // Built here and not with file(), which would give the fixture movie; it therefore has to be
    // named by hand.
    const Item tracks = KWFileNode::fileNodeWithFile(twoTracks);
    ASSERT_TRUE(tracks);
    nameItem(tracks, QStringLiteral("t"));
    add({tracks});
    settle();
    auto *row = qobject_cast<KWRootCell *>(m_table->viewForRecord(m_table->recordForItem(tracks.get())));
    ASSERT_TRUE(row && row->audioPopUp());
    row->audioPopUp()->showPopup();
    // The pop-up's list stands in a window of its own, so a grab of the main window does not
    // contain it and it has to be painted in afterwards.
    QWidget *list = row->audioPopUp()->view()->window();
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }, 30000));
    QTest::qWait(50);
    QImage picture = m_window->grab().toImage();
    {
        // The inner block ends the painter before the picture is saved; an image should not be
        // used while a painter is still active on it.
        QPainter painter(&picture);
        // Subtracting the two global origins gives the place inside the picture: a list at (500,
        // 400) over a window at (100, 100) is drawn at (400, 300).
        painter.drawPixmap(list->mapToGlobal(QPoint()) - m_window->mapToGlobal(QPoint()), list->grab());
    }
    picture.save(folder + QStringLiteral("/list-open-audio-popup.png"));
    row->audioPopUp()->hidePopup();

    // A photo row; then a group unfolded and folded.
    add({slideshow("s")});
    settle();
    save(QStringLiteral("list-photo-row"));
    // Takes the three small files; the two-track file and the slideshow stay outside the group, so
    // the picture also shows plain rows below it.
    m_table->mergeMovieNodes(m_controller->mediaFiles().mid(0, 3));
    settle();
    save(QStringLiteral("list-group-unfolded"));
    m_table->hiddenGroupChildrenAtMoviePath(ZQMediaPath(0, -1));
    settle();
    save(QStringLiteral("list-group-folded"));

    // A frame in the middle of an animation.
    KWSetAnimationTimeScale(4);
    m_table->showGroupChildrenAtMoviePath(ZQMediaPath(0, -1));
    QTest::qWait(600);
    save(QStringLiteral("list-mid-animation"));
    KWSetAnimationTimeScale(0);
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_table->runningAnimations() == 0; }, 30000));

    // The list emptied by Clear.
    m_controller->clearAll();
    settle();
    save(QStringLiteral("list-cleared"));

    // A DVD of twenty titles, scrolled half-way: its header stays at the top.
    KWDVDTitleList titles;
    for (int i = 0; i < 20; ++i) {
        auto title = KWDVDTitle::title();
        title->setIndex(i);
        title->setMediaType(kZQMediaTypeDVDTitle);
        titles << title;
    }
    auto disc = KWDVDNode::dvdNodeWithDataSourceInfo(titles, ZQDVDSourceInfo::sourceInfoWithPath(QStringLiteral("/discs/Twenty")));
    ZQDVDInfoCapture::DVDInfoCapture()->waitForDone();
    m_controller->actionForDVDScaner(std::any(std::static_pointer_cast<ZQBasicMediaNode>(disc)));
    m_table->showGroupChildrenAtMoviePath(ZQMediaPath(0, -1));
    settle();
    m_table->verticalScrollBar()->setValue(m_table->verticalScrollBar()->maximum() / 2);
    KWCellView *header = m_table->viewForRecord(m_table->recordForItem(disc.get()));
    ASSERT_TRUE(header);
    // The list is scrolled to half its range, yet the disc's row has to stand at the top of the
    // viewport and not scroll out with the titles above the middle.
    EXPECT_EQ(header->y(), 0);
    save(QStringLiteral("list-dvd-sticky-header"));
}

} // namespace
