// What every row shares: the click rule, hover and its re-check after the list moved rows, the
// trim range text, the frame helper, the thumbnail effect, the row images, and the pooled-row
// cases (rebinding, late thumbnails, an edit cut short by scrolling, thumbnails from a worker).

#include "CustomerTable/KWButton.h"
#include "CustomerTable/KWCellSubviews.h"
#include "CustomerTable/KWCoverFlowView.h"
#include "CustomerTable/KWFrameHelper.h"
#include "CustomerTable/KWGroupCell.h"
#include "CustomerTable/KWRootCell.h"
#include "CustomerTable/KWRowImages.h"
#include "CustomerTable/RowTestSupport.h"
#include "mainwindow/ZQNotificationNames.h"
#include "model/KWFileGroupNode.h"
#include "platform/KWImageStore.h"
#include "platform/KWNotificationCenter.h"

#include <gtest/gtest.h>

#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <thread>

using namespace velmora::test;

namespace {

// Checks the list rows and the helpers they draw with, from plain frame and text functions up to
// rows bound to file nodes. A row test binds a record to a view, acts on the node or the widgets,
// and reads back labels, thumbnails, the look or the calls recorded by the host table. Thumbnails
// set on a worker thread reach the row through the event loop, so those tests process events
// before checking. Views, records and nodes refer to each other by plain pointer, so the order in
// which a test declares them decides what is still alive at its end.
QImage solid(int width, int height, const QColor &colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// The colours of the rich text's runs, in order.
QList<QColor> runColours(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    QList<QColor> colours;
    // Walks the fragments of the document's first block. A fragment is a stretch of text with one
    // character format, so each step gives one colour.
    for (auto it = document.begin().begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        // Skips the dash between the two times, with or without spaces around it, so a range gives
        // two colours: start, then end.
        if (fragment.text().trimmed() != QStringLiteral("-"))
            colours << fragment.charFormat().foreground().color();
    }
    return colours;
}

} // namespace

// The start counts as trimmed when it is above 0 and the end when it is below the length. With
// length 120, the range 5 to 60 has both ends red, while 0 to 60 has a black start and a red end.
// The numbers are seconds: 120 reads as 00:02:00.
TEST(KWCellViewGuiTest, TrimRangeMarksTrimmedEndsInDimRed)
{
    const QColor black(Qt::black);
    const QColor red = KWTrimmedEndColor();
    struct Case {
        long long start, end, length;
        QList<QColor> colours;
        const char *text;
    } cases[] = {
        {0, 120, 120, {black, black}, "00:00:00 - 00:02:00"},
        {5, 60, 120, {red, red}, "00:00:05 - 00:01:00"},
        {0, 60, 120, {black, red}, "00:00:00 - 00:01:00"},
        {1, 120, 120, {red, black}, "00:00:01 - 00:02:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QString html = KWTrimRangeAttributedString(c.start, c.end, c.length);
        QTextDocument document;
        document.setHtml(html);
        EXPECT_EQ(document.toPlainText(), QLatin1String(c.text));
        const QList<QColor> colours = runColours(html);
        // Stops the test here on a wrong count, because the loop below indexes both entries.
        ASSERT_EQ(colours.size(), 2);
        for (int i = 0; i < 2; ++i) {
            // rgb() leaves out a colour's own alpha, which gets its own check with a small
            // tolerance, as it may be rounded on the way through the HTML.
            EXPECT_EQ(colours[i].rgb(), c.colours[i].rgb()) << i;
            EXPECT_NEAR(colours[i].alphaF(), c.colours[i].alphaF(), 0.01) << i;
        }
    }
}

TEST(KWCellViewGuiTest, FramesFlipAndFollowTheirMasks)
{
    // Parent 100 x 50 designed, then 200 x 80: frames with the lower-left origin.
    struct Case {
        const char *name;
        QRectF frame;
        int mask;
        QRectF resized;
    } cases[] = {
        {"fixed", {10, 5, 20, 10}, kKWViewNotSizable, {10, 5, 20, 10}},
        {"flexible left margin stays at the right", {70, 5, 20, 10}, kKWViewMinXMargin, {170, 5, 20, 10}},
        {"width sizable", {10, 5, 80, 10}, kKWViewWidthSizable, {10, 5, 180, 10}},
        {"flexible bottom margin stays at the top", {10, 30, 20, 10}, kKWViewMinYMargin, {10, 60, 20, 10}},
        {"both side margins share the growth", {40, 5, 20, 10}, kKWViewMinXMargin | kKWViewMaxXMargin, {90, 5, 20, 10}},
    };
    // The parent grows by 100 in width and 30 in height, and the mask says which part takes the
    // growth. A flexible left margin moves x from 70 to 170, a sizable width goes from 80 to 180,
    // and a flexible bottom margin moves y from 30 to 60. Two flexible side margins get 50 each,
    // so x goes from 40 to 90.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KWResizedFrame(c.frame, QSizeF(100, 50), QSizeF(200, 80), c.mask), c.resized);
        QWidget parent;
        parent.resize(100, 50);
        parent.show();   // a hidden widget gets its resize event only when shown
        QWidget child(&parent);
        KWSetFrame(&child, c.frame, c.mask);
        // Qt measures y from the top, the frames from the bottom. For the frame {10, 5, 20, 10} in
        // a parent 50 high, the widget's top is 50 - 5 - 10 = 35; at height 80 the same frame
        // gives 65.
        EXPECT_EQ(QRectF(child.geometry()), KWFlippedFrame(c.frame, 50));
        parent.resize(200, 80);
        EXPECT_EQ(QRectF(child.geometry()), KWFlippedFrame(c.resized, 80));
        EXPECT_EQ(KWFrameOf(&child), c.resized);
        // Back to the design size: no drift.
        parent.resize(100, 50);
        EXPECT_EQ(KWFrameOf(&child), c.frame);
    }
}

TEST(KWCellViewGuiTest, ThumbnailIsLetterboxedWithAGlossOnTop)
{
    const QColor green(0, 160, 0);
    // A very wide picture in a 100 x 80 box: black bands above and below, never stretched.
    const QImage wide = KWRenderThumbnailEffect(solid(400, 100, green), 100, 80);
    // The 400 x 100 picture is scaled by min(100/400, 80/100) = 0.25 to 100 x 25. That leaves
    // bands of about 27 rows above and below, so row 75 is in the lower band and row 40 in the
    // picture.
    ASSERT_EQ(wide.size(), QSize(100, 80));
    EXPECT_EQ(wide.pixelColor(90, 75), QColor(Qt::black)) << "lower band is letterbox, outside the gloss";
    EXPECT_EQ(wide.pixelColor(90, 40), green) << "the picture in the middle, outside the gloss";
    // Neither the black band nor the green picture has any red in it, so red at this point can
    // come from nothing but the gloss.
    EXPECT_GT(wide.pixelColor(2, 2).red(), 0) << "the gloss lightens the upper left";
    // A very tall one: bands at the sides.
    const QImage tall = KWRenderThumbnailEffect(solid(50, 400, green), 100, 80);
    // Here the scale is min(100/50, 80/400) = 0.2, giving a picture 10 wide and 80 high around
    // column 50. Column 2 is therefore band and column 50 picture, even near the bottom edge.
    EXPECT_EQ(tall.pixelColor(2, 78), QColor(Qt::black));
    EXPECT_EQ(tall.pixelColor(50, 78), green);

    // The view renders once per picture, not per paint.
    KWEffectImageView view;
    view.resize(100, 80);
    view.setImage(solid(400, 100, green));
    // A newly rendered image would have another cache key. The same key after two grabs, each of
    // which paints the view, shows that the stored rendering was reused.
    const qint64 key = view.renderedImage().cacheKey();
    view.grab();
    view.grab();
    EXPECT_EQ(view.renderedImage().cacheKey(), key);
}

TEST(KWCellViewGuiTest, EveryRowImageIsDrawnAtItsSize)
{
    // Registration has to come before the lookups, which find the images by name in the shared
    // store. A name that is not found gives a null image, whose empty size fails the comparison
    // below.
    KWRegisterRowImages();
    for (const KWRowImageInfo &info : KWRowImageList()) {
        const QImage image = KWImageStore::shared().imageNamed(info.name);
        EXPECT_EQ(image.size(), info.size) << info.name.toStdString();
    }
}

TEST(KWCellViewGuiTest, ClicksSelectAndAppendWithShiftOrCtrl)
{
    auto file = fixtureFile();
    ASSERT_TRUE(file);
    BoundRow row(file, kKWRowClassRoot);
    struct Case {
        const char *name;
        Qt::KeyboardModifiers modifiers;
        bool doubleClick;
        QStringList calls;
    } cases[] = {
        {"plain click replaces", {}, false, {"cellSelected append=0"}},
        {"Shift appends", Qt::ShiftModifier, false, {"cellSelected append=1"}},
        {"Ctrl appends", Qt::ControlModifier, false, {"cellSelected append=1"}},
        {"Alt does not append", Qt::AltModifier, false, {"cellSelected append=0"}},
        // Only the first click of a double click selects; the second edits.
        {"double click with Shift", Qt::ShiftModifier, true, {"cellSelected append=1", "cellSelected append=0", "onEditCell"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One row serves all cases, so the recorded calls are emptied before each click.
        row.host.calls.clear();
        clickRow(row.view, QPoint(300, 5), c.modifiers, c.doubleClick);
        EXPECT_EQ(row.host.calls, c.calls);
    }
}

TEST(KWCellViewGuiTest, HoverIsRecheckedWhenTheListMovesRows)
{
    auto file = fixtureFile();
    ASSERT_TRUE(file);
    QWidget window;
    window.resize(600, 300);
    BoundRow row(file, kKWRowClassRoot);
    // The row needs a parent window for two reasons: its global position is then a real one, and
    // isVisible() on its buttons is true only while the ancestors are shown too.
    row.view->setParent(&window);
    // At y = 100 the point 50 above the row, used below as the outside position, still lies within
    // the window.
    row.view->move(0, 100);
    window.show();
    auto *cell = row.as<KWRootCell>();
    const QPoint inside = cell->mapToGlobal(QPoint(300, 50));
    const QPoint outside = cell->mapToGlobal(QPoint(300, -50));
    auto &center = KWNotificationCenter::defaultCenter();

    // The notification carries the pointer's global position, and the row compares it with its own
    // place. It is sent as a QPoint here and as a QPointF further down; the row has to accept
    // both.
    center.post(kKWNotificationScrollWheel, {}, {{kKWScrollWheelEventKey, inside}});
    // Gives the row a chance to finish any work it put off to the event loop before the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(cell->isFocused());
    EXPECT_TRUE(cell->actionColumn()->isVisible()) << "hover shows the move and remove buttons";
    EXPECT_EQ(cell->imageIndex(), 2) << "hovered, not selected";

    center.post(kKWNotificationScrollWheel);
    QCoreApplication::processEvents();
    EXPECT_TRUE(cell->isFocused()) << "a notification without the pointer changes nothing";

    // The row moved away under a still pointer.
    center.post(kKWNotificationScrollWheel, {}, {{kKWScrollWheelEventKey, QPointF(outside)}});
    QCoreApplication::processEvents();
    EXPECT_FALSE(cell->isFocused());
    EXPECT_FALSE(cell->actionColumn()->isVisible());
    // The look index combines hover and selection: 2 is hovered and not selected, 4 is neither,
    // and state 2 below leads to 3.
    EXPECT_EQ(cell->imageIndex(), 4);

    // The same state twice chooses the look once.
    const int updates = cell->lookUpdates();
    // The first call changes the state and chooses a look, which adds one to the counter. The
    // second finds the state already set and must not count again.
    cell->setState(2);
    cell->setState(2);
    EXPECT_EQ(cell->lookUpdates(), updates + 1);
    EXPECT_EQ(cell->imageIndex(), 3);
}

TEST(KWCellViewGuiTest, PooledRowShowsOnlyItsCurrentItem)
{
    auto first = fixtureFile(QStringLiteral("media/small.mp4"));
    auto second = fixtureFile(QStringLiteral("media/subtitled.mkv"));
    ASSERT_TRUE(first && second);
    KWCellRecord firstRecord(first.get(), kKWRowClassRoot);
    KWCellRecord secondRecord(second.get(), kKWRowClassRoot);
    first->setDataView(&firstRecord);
    second->setDataView(&secondRecord);
    RecordingRowHost host;
    // Declared after the nodes, the records and the host, the view is destroyed before them and
    // never outlives what it points to.
    std::unique_ptr<KWCellView> view(KWCreateCellView(kKWRowClassRoot));
    auto *cell = qobject_cast<KWRootCell *>(view.get());
    ASSERT_TRUE(cell);
    view->setHostTable(&host);
    view->bindRecord(&firstRecord);
    EXPECT_EQ(cell->sourceNameLabel()->property("fullText").toString(), QStringLiteral("small.mp4"));

    // The first item's thumbnail is set on a worker thread (queued to the row) while the row is
    // rebound to the second item before the event loop runs.
    std::thread worker([&] { first->setThumbnail(solid(64, 48, Qt::red)); });
    // Joining before the rebind makes the order certain: the thumbnail is set and its update
    // queued while the row still belongs to the first item. Without the join the update could be
    // queued after the rebind, and the test would no longer cover the late case.
    worker.join();
    view->bindRecord(&secondRecord);
    // Delivers the update queued for the first item, which the row, now showing the second, has to
    // drop.
    QCoreApplication::processEvents();
    // Rebinding clears the old record's link to the view and sets the new one, so a single record
    // claims the row.
    EXPECT_EQ(firstRecord.view, nullptr);
    EXPECT_EQ(secondRecord.view, view.get());
    EXPECT_EQ(cell->sourceNameLabel()->property("fullText").toString(), QStringLiteral("subtitled.mkv"));
    EXPECT_TRUE(cell->thumbnailView()->imageView()->image().isNull()) << "the previous item's late thumbnail";
    // The second item has no thumbnail yet, so the spinner must go on. Had the late update been
    // accepted, it would have stopped.
    EXPECT_TRUE(cell->thumbnailView()->isSpinning());

    // The current item's thumbnail set on a worker thread reaches the row.
    std::thread second_worker([&] { second->setThumbnail(solid(64, 48, Qt::blue)); });
    second_worker.join();
    // Events are processed inside the condition because the worker's update arrives through this
    // thread's event loop; waiting without that would never see it.
    EXPECT_TRUE(waitFor([&] {
        QCoreApplication::processEvents();
        return !cell->thumbnailView()->imageView()->image().isNull();
    }));
    EXPECT_EQ(cell->thumbnailView()->imageView()->image().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_FALSE(cell->thumbnailView()->isSpinning());

    // Rebound to the first item, the row shows that item's thumbnail at once.
    view->bindRecord(&firstRecord);
    // The late thumbnail was kept out of the row but not lost: the first node stored it, and
    // binding reads it from there.
    EXPECT_EQ(cell->thumbnailView()->imageView()->image().pixelColor(0, 0), QColor(Qt::red));
}

TEST(KWCellViewGuiTest, RowScrolledAwayMidEditStoresTheTypedName)
{
    auto first = fixtureFile();
    auto second = fixtureFile();
    ASSERT_TRUE(first && second);
    // The profile supplies the extension: the typed "holiday" is stored as "holiday.mp4".
    first->setProfile(makeProfile(2, 1, QStringLiteral("mp4")));
    second->nodeInfo()->setOutputName(QStringLiteral("other"));
    KWCellRecord firstRecord(first.get(), kKWRowClassRoot);
    KWCellRecord secondRecord(second.get(), kKWRowClassRoot);
    first->setDataView(&firstRecord);
    second->setDataView(&secondRecord);
    QWidget window;
    // The view has a parent and a unique_ptr. That works because it is declared after the window:
    // it is deleted first and takes itself off the window's child list, so it is not deleted
    // twice.
    std::unique_ptr<KWCellView> view(KWCreateCellView(kKWRowClassRoot, &window));
    auto *cell = qobject_cast<KWRootCell *>(view.get());
    window.show();
    view->bindRecord(&firstRecord);
    view->setEditState(true);
    QTest::keyClicks(cell->outputNameField(), QStringLiteral("holiday"));
    EXPECT_TRUE(firstRecord.editing);

    // Binding has to store the open edit in the old record's item before it loads the new one. In
    // the other order the typed text would be lost or end up in the second item.
    view->bindRecord(&secondRecord);   // scrolled away and reused before Return
    EXPECT_EQ(first->nodeInfo()->outputName(), QStringLiteral("holiday.mp4"));
    // The editing mark is kept in the record, not in the view, so ending the edit has to clear it
    // there.
    EXPECT_FALSE(firstRecord.editing);
    EXPECT_EQ(second->nodeInfo()->outputName(), QStringLiteral("other")) << "the next item keeps its own name";
    EXPECT_EQ(cell->outputNameField()->text(), QStringLiteral("other"));
}

TEST(KWCellViewGuiTest, GroupRowCoverFlowAndExpandButton)
{
    auto a = fixtureFile(QStringLiteral("media/small.mp4"));
    auto b = fixtureFile(QStringLiteral("media/subtitled.mkv"));
    auto c = fixtureFile(QStringLiteral("media/two-audio.ts"));
    ASSERT_TRUE(a && b && c);
    auto group = KWFileGroupNode::fileGroupNodeWithNodes({a, b, c});
    ASSERT_TRUE(group);
    BoundRow row(group, kKWRowClassGroup);
    auto *cell = row.as<KWGroupCell>();
    EXPECT_TRUE(cell->iconsContainer()->content().isEmpty()) << "no thumbnails yet";
    a->setThumbnail(solid(64, 48, Qt::red));
    EXPECT_TRUE(cell->iconsContainer()->content().isEmpty()) << "one thumbnail shows nothing";
    // The second arrives from a worker thread.
    std::thread worker([&] { c->setThumbnail(solid(64, 48, Qt::blue)); });
    worker.join();
    EXPECT_TRUE(waitFor([&] {
        QCoreApplication::processEvents();
        return cell->iconsContainer()->content().size() == 2;
    }));
    const QList<QVariantMap> entries = cell->iconsContainer()->content();
    // The middle file has no thumbnail and leaves no gap: the first and third files become entries
    // 0 and 1.
    EXPECT_EQ(entries[0].value(QStringLiteral("name")).toString(), QStringLiteral("small.mp4"));
    EXPECT_EQ(entries[1].value(QStringLiteral("name")).toString(), QStringLiteral("two-audio.ts"));

    // Expand button: select, fold; again: select, unfold.
    cell->openupButton()->click();
    EXPECT_FALSE(cell->isOpenup());
    cell->openupButton()->click();
    EXPECT_TRUE(cell->isOpenup());
    // Each click first selects the row without appending and then folds or unfolds, so two clicks
    // give four calls in this order.
    EXPECT_EQ(row.host.calls, QStringList({"cellSelected append=0", "cellHiddenGroupChild", "cellSelected append=0",
                                           "cellShowGroupChild"}));
    // Info and Edit do nothing; Rename opens the tag editor.
    EXPECT_FALSE(cell->toolBarInfo()->isEnabled());
    EXPECT_FALSE(cell->toolBarEdit()->isEnabled());
    row.host.calls.clear();
    cell->toolBarRename()->click();
    EXPECT_EQ(row.host.calls, QStringList({"cellSelected append=0", "cellChangeTagPressed"}));
    // The stored name without the profile's extension.
    group->setProfile(makeProfile(2, 1, QStringLiteral("mp4")));
    group->nodeInfo()->setOutputName(QStringLiteral("merged"));
    // The name was changed directly in the node's info, so the row is asked to read its content
    // again before the field is checked.
    cell->updateCellContent();
    EXPECT_EQ(cell->outputNameField()->text(), QStringLiteral("merged"));
}
