// The task list area of the main window: titles over the controller's list, what the list holds,
// drops of real drag events routed the way Qt routes them (through the prompt while it shows its
// button, through the list once it holds items), and the empty-list prompt.

#include "CustomerTable/KWButton.h"
#include "CustomerTable/KWCellView.h"
#include "CustomerTable/RowTestSupport.h"
#include "model/KWDVDNode.h"
#include "model/KWFileGroupNode.h"
#include "model/KWFileNode.h"
#include "model/KWGraphicsNode.h"
#include "model/ZQDVDSourceInfo.h"
#include "platform/KWNotificationCenter.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "tableView/ZQDragDetectView.h"
#include "tableView/ZQMediaTableView.h"
#include "tableView/ZQMediaTableViewDelegate.h"
#include "tableView/ZQPromptView.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <memory>

using namespace velmora::test;

namespace {

// Stands in for the controller. It records what the list reports instead of acting on it, so a
// test can tell a refused drop (nothing appended) from an accepted one, and can see how often the
// prompt's button got through.
class FakeDelegate : public ZQMediaTableViewDelegate {
public:
    void movieViewDragedFilesEnteredOfType(const QStringList &files, int type) override
    {
        // One entry per call, in call order. Entries stay for the whole test, so tests with
        // several drops check the running total.
        drops.append({files, type});
    }
    void movieViewWantAddFilms() override { ++addFilmsRequests; }

    QList<std::pair<QStringList, int>> drops;
    int addFilmsRequests = 0;
};

// Only the path is set, and tests pass paths such as /videos/a.mp4 that they never create. The
// list shows the last part of the path as the title, here "a.mp4".
std::shared_ptr<ZQBasicMediaNode> fileItem(const QString &path)
{
    auto item = std::make_shared<KWFileNode>();
    item->setPath(path);
    return item;
}

// The name is set on the source info because that is what the list shows as the title. The path
// below /discs is never created by the tests.
std::shared_ptr<ZQBasicMediaNode> dvdItem(const QString &name)
{
    auto dvd = std::make_shared<KWDVDNode>();
    auto info = ZQDVDSourceInfo::sourceInfoWithPath(QStringLiteral("/discs/") + name);
    info->setName(name);
    dvd->setSourceInfo(info);
    // The kind is set by hand on the bare node. A listed item built this way makes the table's
    // media type 3 and keeps videos from being dropped.
    dvd->setMediaType(kZQMediaTypeDVD);
    return dvd;
}

// Like dvdItem(), this marks the kind by hand. A listed slideshow gives the table media type 1
// but, unlike a DVD, still lets videos join; its title is the folder's last part.
std::shared_ptr<ZQBasicMediaNode> slideshowItem(const QString &folder)
{
    auto slideshow = KWGraphicsNode::graphicsNode();
    slideshow->setPath(folder);
    slideshow->setMediaType(kZQMediaTypeSlideshow);
    return slideshow;
}

// Puts a real list in a shown window over a model owned by the fixture. Tests change the list
// through the table or through m_items and then compare three records: the model, the delegate's
// calls and the announcements in m_events.
class ZQMediaTableViewGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(700, 500);
        auto *layout = new QVBoxLayout(m_window.get());
        // The uneven margins give the list another origin than the window, so every point has to
        // be mapped between the two before childAt() is asked about it.
        layout->setContentsMargins(20, 60, 20, 20);
        m_table = new ZQMediaTableView(m_window.get());
        layout->addWidget(m_table);
        // The table works on this very list, not on a copy: addMovieNode() and clearAll() change
        // m_items, and a test that edits m_items itself has to call reloadData() before the table
        // follows.
        m_table->setDatasource(&m_items);
        m_table->setDelegate(&m_delegate);
        m_window->show();
        // Drops and clicks are aimed at positions on screen, so the window has to be laid out and
        // exposed before a test starts.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));

        // Observing starts after the table is set up, so m_events holds only what the test itself
        // causes. Both handlers write to the same list, which keeps the order between a clear and
        // an amount change visible.
        auto &center = KWNotificationCenter::defaultCenter();
        center.addObserver(this, kZQMediaTableViewAmountDidChangedNotification,
                           [this](const KWNotification &n) {
                               // The amount notification carries a bool: true while the list holds
                               // items. Another type in it would make any_cast throw.
                               m_events << (std::any_cast<bool>(n.object) ? QStringLiteral("amount YES")
                                                                          : QStringLiteral("amount NO"));
                           });
        center.addObserver(this, kZQMediaTableViewDidClearViewNotification,
                           [this](const KWNotification &) { m_events << QStringLiteral("cleared"); });

        m_folder = makeTempDir();
    }
    // The notification center outlives the fixture and its handlers capture this, so they have to
    // be removed before the fixture is destroyed.
    void TearDown() override { KWNotificationCenter::defaultCenter().removeObserver(this); }

    // A file (or a folder, for a name ending in "/") in the test's folder; the drop target only
    // looks at names.
    QString make(const QString &name)
    {
        const QString path = m_folder + QLatin1Char('/') + name;
        if (name.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(path);
            // cleanPath() takes off the trailing slash, so "VIDEO_TS/" is dropped as a path ending
            // in "VIDEO_TS".
            return QDir::cleanPath(path);
        }
        return writeFile(path, "x");
    }

    // Drags the paths over the list's centre and drops them, delivering the events to the widget
    // Qt would pick: the one under the point, or its nearest ancestor that accepts drops.
    bool drop(const QStringList &paths)
    {
        // The centre is where the prompt's button lies while the list is empty, so the same point
        // tests the prompt first and the rows or the bare list later.
        const QPoint inWindow = m_table->mapTo(m_window.get(), m_table->rect().center());
        QWidget *receiver = m_window->childAt(inWindow);
        // Climbs from the innermost widget and stops at the window at the latest. If nothing on
        // the way accepts drops, the result is a refusal without any event being sent.
        while (receiver && !receiver->acceptDrops() && !receiver->isWindow())
            receiver = receiver->parentWidget();
        if (!receiver || !receiver->acceptDrops())
            return false;
        // Kept so that a test can check which widget took the drop, the prompt or the list's
        // viewport.
        m_lastReceiver = receiver;
        // Event positions are relative to the receiver, so the window point is mapped again.
        const QPointF at = receiver->mapFrom(m_window.get(), inWindow);

        QMimeData data;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        // All three actions are offered, so the check for CopyAction below tells whether the
        // receiver settled on a copy.
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

        QDragEnterEvent enter(at.toPoint(), actions, &data, Qt::LeftButton, Qt::NoModifier);
        // sendEvent() calls the handler directly and returns when it is done. The mime data on the
        // stack therefore outlives each use, and the events run in a drag's order: enter, move,
        // drop.
        QApplication::sendEvent(receiver, &enter);
        const bool entered = enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
        QDragMoveEvent move(at.toPoint(), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(receiver, &move);
        QDropEvent dropEvent(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(receiver, &dropEvent);
        // Both the enter and the drop have to be accepted; the answer to the move is not looked
        // at.
        return entered && dropEvent.isAccepted();
    }

    std::unique_ptr<QWidget> m_window;
    ZQMediaTableView *m_table = nullptr;
    ZQMediaList m_items;
    FakeDelegate m_delegate;
    QStringList m_events;
    QString m_folder;
    QWidget *m_lastReceiver = nullptr;
};

// With VELMORA_SCREENSHOT_DIR set, saves a picture of the window there for a person to look at.
using velmora::test::saveScreenshot;

TEST_F(ZQMediaTableViewGuiTest, DropOfThreeVideosAndATextFileHandsOverTheVideosInOrder)
{
    // The names are not in alphabetical order and one extension is in capitals, so sorting the
    // files or comparing extensions by case would fail the test.
    const QStringList videos{make(QStringLiteral("b clip.mp4")), make(QStringLiteral("a clip.MKV")),
                             make(QStringLiteral("c clip.avi"))};
    const QString text = make(QStringLiteral("notes.txt"));

    // The empty list shows the prompt, so the drop arrives there.
    EXPECT_TRUE(drop({videos[0], videos[1], text, videos[2]}));
    EXPECT_EQ(m_lastReceiver, m_table->promptView());
    // Has to stop the test on failure, because the next lines index the first entry.
    ASSERT_EQ(m_delegate.drops.size(), 1);
    EXPECT_EQ(m_delegate.drops[0].first, videos);
    EXPECT_EQ(m_delegate.drops[0].second, 1);
    EXPECT_EQ(m_table->dragDetectView()->fileListArray(), videos);

    // Once the list holds items the prompt lets everything through: the list takes the next drop.
    for (const QString &path : videos)
        m_table->addMovieNode(fileItem(path));
    EXPECT_TRUE(drop({make(QStringLiteral("d.mov"))}));
    // With three items listed the prompt no longer takes the drop. The viewport gets it, as it is
    // the part of the list that accepts drops.
    EXPECT_EQ(m_lastReceiver, m_table->viewport());
    EXPECT_EQ(m_delegate.drops.size(), 2);
}

// Each case lists at most one item, drops its files and expects both a refusal and an untouched
// delegate.
TEST_F(ZQMediaTableViewGuiTest, RefusedDrops)
{
    struct Case {
        const char *what;
        std::shared_ptr<ZQBasicMediaNode> listed;
        QStringList names;
    };
    const Case cases[] = {
        {"an ISO image", nullptr, {QStringLiteral("disc.iso")}},
        {"a DVD folder", nullptr, {QStringLiteral("VIDEO_TS/")}},
        {"a folder", nullptr, {QStringLiteral("Holiday/")}},
        {"no video among the files", nullptr, {QStringLiteral("notes.txt"), QStringLiteral("photo.jpg")}},
        {"videos while a DVD is listed", dvdItem(QStringLiteral("Holiday")), {QStringLiteral("a.mp4")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the item of the case before, so that only this case's own item can cause the
        // refusal.
        m_table->clearAll();
        if (c.listed)
            m_table->addMovieNode(c.listed);
        QStringList paths;
        for (const QString &name : c.names)
            paths << make(name);
        EXPECT_FALSE(drop(paths));
        EXPECT_TRUE(m_delegate.drops.isEmpty());
    }
}

// The counterpart of the refused drop on a listed DVD: the two rounds share one delegate, so a
// total of 2 means that each drop was handed over once.
TEST_F(ZQMediaTableViewGuiTest, VideosJoinListedFilesOrASlideshow)
{
    const std::shared_ptr<ZQBasicMediaNode> listed[] = {fileItem(QStringLiteral("/videos/a.mp4")),
                                                        slideshowItem(QStringLiteral("/photos/Summer"))};
    for (const auto &item : listed) {
        m_table->clearAll();
        m_table->addMovieNode(item);
        EXPECT_TRUE(drop({make(QStringLiteral("b.mp4"))}));
    }
    EXPECT_EQ(m_delegate.drops.size(), 2);
}

TEST_F(ZQMediaTableViewGuiTest, NoDropWhileAModalWindowIsOpen)
{
    auto *sheet = new QDialog(m_window.get());
    // The dialog deletes itself after close(), so the pointer must not be used from there on.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // open() returns at once, where exec() would block the test in its own event loop.
    sheet->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    // Without an active modal widget the refusal below would prove nothing. drop() sends its
    // events straight to the widget, so the refusal has to come from the code that handles them.
    ASSERT_NE(QApplication::activeModalWidget(), nullptr);

    EXPECT_FALSE(drop({make(QStringLiteral("a.mp4"))}));
    EXPECT_TRUE(m_delegate.drops.isEmpty());

    sheet->close();
    // Closing finishes through the event loop, which the predicate has to turn itself. The drop
    // after it shows that the refusal ends with the dialog.
    ASSERT_TRUE(waitFor([] {
        QCoreApplication::processEvents();
        return QApplication::activeModalWidget() == nullptr;
    }));
    EXPECT_TRUE(drop({make(QStringLiteral("a.mp4"))}));
}

// Each case replaces the whole model. The slideshow after a file gives 1, not the file's 2, which
// shows that the last item decides; a file group counts as a file.
TEST_F(ZQMediaTableViewGuiTest, TableMediaTypeFollowsTheLastItem)
{
    struct Case {
        const char *what;
        QList<std::shared_ptr<ZQBasicMediaNode>> items;
        int expected;
    };
    // fileItem() returns the base type, but the object it makes is a KWFileNode, so the static
    // cast holds.
    auto group = KWFileGroupNode::fileGroupNodeWithNodes(
        {std::static_pointer_cast<KWFileNode>(fileItem(QStringLiteral("/v/a.mp4"))),
         std::static_pointer_cast<KWFileNode>(fileItem(QStringLiteral("/v/b.mp4")))});
    const Case cases[] = {
        {"empty", {}, 0},
        {"a file", {fileItem(QStringLiteral("/v/a.mp4"))}, 2},
        {"a file group", {group}, 2},
        {"a slideshow after a file", {fileItem(QStringLiteral("/v/a.mp4")), slideshowItem(QStringLiteral("/p/S"))}, 1},
        {"a DVD", {dvdItem(QStringLiteral("Holiday"))}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_items = c.items;
        m_table->reloadData();
        EXPECT_EQ(m_table->tableMediaType(), c.expected);
    }
    // A group's title joins those of its files with " + "; the other two show the disc's name and
    // the folder's last part.
    m_items = {group, dvdItem(QStringLiteral("Holiday")), slideshowItem(QStringLiteral("/p/Summer"))};
    m_table->reloadData();
    EXPECT_EQ(m_table->titles(), (QStringList{QStringLiteral("a.mp4 + b.mp4"), QStringLiteral("Holiday"),
                                              QStringLiteral("Summer")}));
}

TEST_F(ZQMediaTableViewGuiTest, PromptHidesWhileItemsAreListedAndStaysCentred)
{
    ZQPromptView *prompt = m_table->promptView();
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->isPromptShown());
    saveScreenshot(m_window.get(), QStringLiteral("task-list-empty"));

    // The first add announces YES and hides the button; clicks then reach the rows through both
    // overlays.
    m_table->addMovieNode(fileItem(QStringLiteral("/videos/a.mp4")));
    m_table->addMovieNode(fileItem(QStringLiteral("/videos/b.mp4")));
    EXPECT_FALSE(prompt->isPromptShown());
    EXPECT_EQ(m_items.size(), 2);
    EXPECT_EQ(m_table->titles(), (QStringList{QStringLiteral("a.mp4"), QStringLiteral("b.mp4")}));
    saveScreenshot(m_window.get(), QStringLiteral("task-list-two-items"));
    // A point near the list's top left corner, inside the first row and away from the button. The
    // widget found there has to belong to the list, not to an overlay lying over it.
    const QPoint onRows = m_table->mapTo(m_window.get(), QPoint(30, 10));
    QWidget *underPointer = m_window->childAt(onRows);
    ASSERT_NE(underPointer, nullptr);
    EXPECT_TRUE(m_table->isAncestorOf(underPointer));

    // The controller changes its list and reloads: emptiness is announced from there too.
    m_items.clear();
    // Editing m_items announces nothing by itself; the reload notices that the list became empty
    // and brings the prompt back.
    m_table->reloadData();
    EXPECT_TRUE(prompt->isPromptShown());
    m_items.append(fileItem(QStringLiteral("/videos/c.mp4")));
    m_table->reloadData();

    m_table->clearAll();
    EXPECT_TRUE(m_items.isEmpty());
    EXPECT_TRUE(prompt->isPromptShown());
    // Every add announces YES (the first one twice: into an empty list, then as an add); a clear
    // announces itself before the amount.
    EXPECT_EQ(m_events, (QStringList{QStringLiteral("amount YES"), QStringLiteral("amount YES"),
                                     QStringLiteral("amount YES"), QStringLiteral("amount NO"),
                                     QStringLiteral("amount YES"), QStringLiteral("cleared"),
                                     QStringLiteral("amount NO")}));

    // Both overlays keep the list's frame, and the button stays centred, through resizes.
    for (const QSize size : {QSize(1000, 720), QSize(560, 380)}) {
        m_window->resize(size);
        ASSERT_TRUE(waitFor([&] {
            QCoreApplication::processEvents();
            return m_window->size() == size && prompt->geometry() == m_table->geometry();
        }));
        EXPECT_EQ(m_table->dragDetectView()->geometry(), m_table->geometry());
        const QPoint buttonCentre = prompt->buttonOne()->mapTo(prompt, prompt->buttonOne()->rect().center());
        // Two pixels in all leave room for the rounding of the two integer centres.
        EXPECT_LE((buttonCentre - prompt->rect().center()).manhattanLength(), 2);
    }
}

TEST_F(ZQMediaTableViewGuiTest, PromptButtonAsksTheDelegateOnTheNextTurn)
{
    KWButton *button = m_table->promptView()->buttonOne();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    // The click is delivered at once, so a count of 0 here shows that the request is put off until
    // the event loop runs again.
    EXPECT_EQ(m_delegate.addFilmsRequests, 0);
    ASSERT_TRUE(waitFor([&] {
        QCoreApplication::processEvents();
        return m_delegate.addFilmsRequests == 1;
    }));
}

TEST_F(ZQMediaTableViewGuiTest, ABatchOfAddsIsLaidOutOnceAtTheEndOfTheTurn)
{
    constexpr int kCount = 200;
    // With one item already listed, no add in the batch goes into an empty list, so each announces
    // YES once instead of twice.
    m_table->addMovieNode(fileItem(QStringLiteral("/videos/first.mp4")));
    // Does the pending layout now, before the counters are reset, so that the count below covers
    // the batch alone.
    m_table->layoutIfNeeded();
    m_table->resetCounters();
    m_events.clear();

    QList<std::shared_ptr<ZQBasicMediaNode>> added;
    for (int i = 0; i < kCount; ++i) {
        added << fileItem(QStringLiteral("/videos/%1.mp4").arg(i));
        m_table->addMovieNode(added.last());
        // Reloading after every add is the costly pattern under test. These reloads must not
        // announce anything either, as exactly 200 events are expected for 200 adds.
        m_table->reloadData();
    }
    // The model and the announcements follow every add at once.
    EXPECT_EQ(m_items.size(), kCount + 1);
    EXPECT_EQ(m_events, QStringList(kCount, QStringLiteral("amount YES")));
    EXPECT_NE(added.last()->dataView(), nullptr) << "the item's row record is made at once";
    ASSERT_TRUE(waitFor([&] {
        QCoreApplication::processEvents();
        return m_table->runningAnimations() == 0;
    }));
    // One pass over the records for the whole batch, not one per add.
    EXPECT_LE(m_table->counters().recordsLaidOut, 2 * (kCount + 1));
    // Laid out in order, the list at its bottom, the last rows with widgets.
    qreal y = 0;
    // Each row has to start exactly where the one before ends, from 0 on, so gaps, overlaps and a
    // wrong order all fail.
    for (const auto &item : m_items) {
        const KWCellRecord *record = m_table->recordForItem(item.get());
        ASSERT_TRUE(record);
        EXPECT_EQ(record->frame().top(), y);
        y = record->frame().bottom();
    }
    EXPECT_EQ(m_table->verticalScrollBar()->value(), m_table->verticalScrollBar()->maximum());
    // Every item has a record, but only rows near the visible part have a widget: the last one
    // does, the first one, scrolled far away, does not.
    EXPECT_NE(m_table->viewForRecord(m_table->recordForItem(added.last().get())), nullptr);
    EXPECT_EQ(m_table->viewForRecord(m_table->recordForItem(m_items.first().get())), nullptr);
}

// The row fill of a DVD set to the whole-disc backup asks for its titles to be folded. A header
// row with a widget does it itself, 0.2 s later; without one the list folds the titles at once.
TEST_F(ZQMediaTableViewGuiTest, AWholeDiscBackupDVDIsFoldedWithOrWithoutAHeaderRow)
{
    auto dvd = makeDVD({30, 20, 10});
    dvd->setMediaType(kZQMediaTypeDVD);
    for (const auto &title : dvd->children())
        title->setMediaType(kZQMediaTypeDVDTitle);
    dvd->setProfile(makeProfile(2, 1, QStringLiteral("mp4")));
    m_table->addMovieNode(dvd);
    // Index 0 is the DVD, still the only item here. Its titles have to be unfolded for the folding
    // to be seen.
    m_table->showGroupChildrenAtMoviePath(ZQMediaPath(0, -1));
    // Twelve files make the list far taller than the window, so the DVD's row can be scrolled out
    // of sight.
    for (int i = 0; i < 12; ++i)
        m_table->addMovieNode(fileItem(QStringLiteral("/videos/%1.mp4").arg(i)));
    KWCellRecord *header = m_table->recordForItem(dvd.get());
    ASSERT_TRUE(header);
    QScrollBar *bar = m_table->verticalScrollBar();
    struct Case {
        const char *what;
        int scrollTo;
        bool headerRow;
    };
    const Case cases[] = {
        {"scrolled away: no header row", bar->maximum(), false},
        {"at the top: the header row folds", 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the folding of the case before: first a profile that does not ask for it, then
        // the titles are shown again.
        dvd->setProfile(makeProfile(2, 1, QStringLiteral("mp4")));
        m_table->showGroupChildrenAtMoviePath(ZQMediaPath(0, -1));
        bar->setValue(c.scrollTo);
        ASSERT_FALSE(dvd->isHiddenChildren());
        // Makes sure that the scrolling really put the case in its state, with or without a widget
        // for the header row.
        ASSERT_EQ(m_table->viewForRecord(header) != nullptr, c.headerRow);

        dvd->setProfile(makeProfile(1, 2, QStringLiteral("iso")));
        KWNotificationCenter::defaultCenter().post(kZQMediaTableViewRefreshAllCells);
        // Checked right after the post, before any event is processed: without a header widget the
        // titles are already folded, with one they are still open and fold in the wait below.
        EXPECT_EQ(dvd->isHiddenChildren(), !c.headerRow);
        EXPECT_TRUE(waitFor([&] {
            QCoreApplication::processEvents();
            return dvd->isHiddenChildren();
        }));
        EXPECT_FALSE(header->isOpen);
        // Both ways have to end at the same height: 85 for the folded DVD and 115 for each of the
        // 12 files, 1465 in all, with nothing left for the titles.
        EXPECT_EQ(m_table->documentHeight(), 85 + 12 * 115);
    }
}

// The parent already has a prompt but no drag view, so the first list has to adopt the one,
// becoming its hoster, and create the other. Counting the children shows that no second overlay
// was made.
TEST(ZQMediaTableViewOverlayTest, OverlaysAlreadyInTheParentAreUsed)
{
    QWidget parent;
    auto *prompt = new ZQPromptView(&parent);
    auto *table = new ZQMediaTableView(&parent);
    EXPECT_EQ(table->promptView(), prompt);
    EXPECT_EQ(prompt->hoster(), table);
    EXPECT_EQ(parent.findChildren<ZQPromptView *>().size(), 1);
    EXPECT_EQ(parent.findChildren<ZQDragDetectView *>().size(), 1);
    // The overlays can also be found by tag in the parent, so these two numbers must stay the same
    // for code that looks them up.
    EXPECT_EQ(ZQViewWithTag(&parent, 10086), table->dragDetectView());
    EXPECT_EQ(ZQViewWithTag(&parent, 11112222), prompt);

    // A second list in the same parent shares them.
    auto *second = new ZQMediaTableView(&parent);
    EXPECT_EQ(second->dragDetectView(), table->dragDetectView());
    EXPECT_EQ(parent.findChildren<ZQDragDetectView *>().size(), 1);
}

} // namespace
