// The rectangle selector and the crop selector: handle drags in the lower-left coordinates,
// limits, aspect ratios, presets (the shipped list, black borders through the delegate, indexes
// outside the list) and cursors.

#include "Utilities/AreaSelect/KWAreaSelectView.h"
#include "Utilities/AreaSelect/KWDragCell.h"
#include "Utilities/AreaSelect/ZQCropCfgValueTransform.h"
#include "CustomerTable/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <set>

using namespace velmora::test;

namespace {

// Plays the selector's owner with fixed answers and counts the change notices, so a test can tell
// a silent change from a reported one.
class FakeDelegate : public KWAreaSelectorDelegate {
public:
    void onAreaSelectDidChanged(KWAreaSelector *) override { ++changes; }
    bool canCropBlackRegion() override { return hasFrame; }
    std::optional<QRectF> rectByCoppingBlackRegion() override { return picture; }
    int changes = 0;
    bool hasFrame = true;
    // Empty stands for an owner that offers no detection, which is a different case from hasFrame
    // being false.
    std::optional<QRectF> picture;
};

// Drags a cell's centre by a widget-coordinate offset in two steps.
void dragCell(KWAreaSelector &selector, int tag, const QPointF &offset)
{
    // Cell frames are in area coordinates with the origin at the lower left; the mouse needs
    // widget coordinates with y going down, so the frame is converted first.
    const QPointF start = selector.viewRectFromArea(selector.cellWithTag(tag)->frame()).center();
    sendMouse(&selector, QEvent::MouseButtonPress, start.toPoint());
    // Two moves, each measured from the start and not from the last point: an offset of (-6, -6)
    // passes (-3, -3) first. The release repeats the last position and so adds no further
    // movement.
    sendMouse(&selector, QEvent::MouseMove, (start + offset / 2).toPoint());
    sendMouse(&selector, QEvent::MouseMove, (start + offset).toPoint());
    sendMouse(&selector, QEvent::MouseButtonRelease, (start + offset).toPoint());
}

TEST(KWAreaSelectViewGuiTest, HandleDragsInLowerLeftCoordinates)
{
    struct Case {
        const char *name;
        QRectF area;
        int tag;
        // A downward drag has a positive y here but lowers the area's bottom edge: tag 7 moved by
        // (0, 20) takes y from 76 to 56 and the height from 150 to 170, while the top stays at
        // 226.
        QPointF widgetOffset; // x right, y down, as the mouse moves
        QRectF expected;
    } cases[] = {
        {"top-left out", {100, 76, 200, 150}, 1, {-6, -6}, {94, 76, 206, 156}},
        {"top-left in", {100, 76, 200, 150}, 1, {6, 6}, {106, 76, 194, 144}},
        {"top-left past the left edge keeps the vertical part", {2, 76, 200, 150}, 1, {-10, -10}, {2, 76, 200, 160}},
        {"bottom middle down", {100, 76, 200, 150}, 7, {0, 20}, {100, 56, 200, 170}},
        {"inside moved right and up", {100, 76, 200, 150}, 9, {10, -20}, {110, 96, 200, 150}},
        {"inside moved left and down", {100, 76, 200, 150}, 9, {-10, 20}, {90, 56, 200, 150}},
        {"below 30 wide refused", {100, 76, 40, 40}, 5, {-24, 0}, {100, 76, 40, 40}},
        {"below 30 high refused", {100, 76, 40, 40}, 2, {0, 24}, {100, 76, 40, 40}},
        {"past the top refused", {100, 140, 200, 150}, 2, {0, -30}, {100, 140, 200, 150}},
    };
    // In the refused cases the halfway step breaks the limit too, so the area stays as it was. A
    // width of 40 dragged by -24 would be 28 and then 16, both under 30; a top at 290 raised by 30
    // would pass 305 and 320 in a view 300 high.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KWAreaSelectView selector(QSize(400, 300));
        FakeDelegate delegate;
        selector.setDelegate(&delegate);
        // The delegate is already set, so the count of two below also shows that setting the area
        // from code sends no notice.
        selector.setSelectionArea(c.area);
        dragCell(selector, c.tag, c.widgetOffset);
        EXPECT_EQ(selector.selectionArea(), c.expected);
        // Holds for the refused drags as well: the notice follows the drag step, not a changed
        // area.
        EXPECT_EQ(delegate.changes, 2) << "told after every drag step";
        // The handles follow: tag 1 sits 6 points inside the top-left corner.
        const QRectF a = selector.selectionArea();
        // For an area of (100, 76, 200, 150) the centre is (106, 220), as the top edge lies at 76
        // + 150 = 226.
        EXPECT_EQ(selector.cellWithTag(1)->frame().center(), QPointF(a.x() + 6, a.y() + a.height() - 6));
    }

    KWAreaSelectView selector(QSize(400, 300));
    selector.setSelectionArea(QRectF(100, 76, 200, 150));
    selector.setEditabled(false);
    dragCell(selector, 9, QPointF(10, 10));
    EXPECT_EQ(selector.selectionArea(), QRectF(100, 76, 200, 150)) << "not editable";
}

TEST(KWAreaSelectViewGuiTest, AspectRatioWhileDragging)
{
    struct Case {
        const char *name;
        QRectF area;
        int tag;
        QPointF widgetOffset;
        QRectF expected;
    } cases[] = {
        {"height 90 to 180 gives width 320", {0, 0, 160, 90}, 2, {0, -90}, {0, 0, 320, 180}},
        {"refused at the right edge", {100, 0, 160, 90}, 2, {0, -90}, {100, 0, 160, 90}},
        {"width drag takes the height", {0, 0, 160, 90}, 5, {160, 0}, {0, 0, 320, 180}},
        {"refused at the top edge", {0, 150, 160, 90}, 5, {160, 0}, {0, 150, 160, 90}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KWAreaSelectView selector(QSize(400, 300));
        // The starting areas are 16:9 already, so the ratio changes nothing until the drag.
        selector.setAspect(QSizeF(16, 9));
        selector.setSelectionArea(c.area);
        const QPointF start = selector.viewRectFromArea(selector.cellWithTag(c.tag)->frame()).center();
        sendMouse(&selector, QEvent::MouseButtonPress, start.toPoint());
        // One move and not dragCell's two, because a halfway step could be accepted. From (100, 0,
        // 160, 90) a height of 135 gives width 240 and still fits, while the full 180 gives 320,
        // and 100 + 320 passes the right edge at 400.
        sendMouse(&selector, QEvent::MouseMove, (start + c.widgetOffset).toPoint());
        sendMouse(&selector, QEvent::MouseButtonRelease, (start + c.widgetOffset).toPoint());
        EXPECT_EQ(selector.selectionArea(), c.expected);
    }
}

TEST(KWAreaSelectViewGuiTest, ShippedPresetList)
{
    const QVariantList items = KWAreaSelectView::readCropConfigItems(KWAreaSelectView::cropConfigPath());
    // Fatal, since the entry at index 1 is read next. The path is printed because a missing file
    // also gives an empty list.
    ASSERT_GT(items.size(), 1) << qPrintable(KWAreaSelectView::cropConfigPath());
    EXPECT_EQ(items.at(1).toMap().value(QLatin1String(kZQCropCfgCode)).toInt(), 100);
    // The kinds the selector acts on. PresetKinds shows that another number, such as 7, changes
    // neither the area nor the ratio, so an entry with one would be a choice without effect.
    const std::set<int> kinds = {0, 1, 2, 3, 100};
    for (const QVariant &item : items) {
        const QVariantMap preset = item.toMap();
        EXPECT_TRUE(kinds.count(preset.value(QLatin1String(kZQCropCfgCode)).toInt())) << preset.value(QLatin1String(kZQCropCfgName)).toString().toStdString();
        EXPECT_FALSE(preset.value(QLatin1String(kZQCropCfgName)).toString().isEmpty());
    }
    KWAreaSelectView selector(QSize(400, 225));
    EXPECT_EQ(selector.cropConfigItems(), items) << "read when the selector is made";
    const QStringList names = ZQCropCfgValueTransform::transformedValue(items);
    // Names and presets must match one to one, as an index into the names is used as an index into
    // the presets.
    ASSERT_EQ(names.size(), items.size());
    EXPECT_EQ(names.at(1), QStringLiteral("Remove Black Borders"));
    EXPECT_TRUE(ZQCropCfgValueTransform::transformedValue({}).isEmpty());
}

// Width and height stay 0 for the kinds that take no ratio. The name is the same for all, as these
// tests tell presets apart by index.
QVariantMap preset(int kind, int width = 0, int height = 0)
{
    return {{QLatin1String(kZQCropCfgName), QStringLiteral("p")},
            {QLatin1String(kZQCropCfgCode), kind},
            {QLatin1String(kZQCropCfgWidth), width},
            {QLatin1String(kZQCropCfgHeight), height}};
}

TEST(KWAreaSelectViewGuiTest, PresetKinds)
{
    // The order matters, as the cases refer to positions: 4 is 16:9, 5 is 4:3, 6 is the ratio that
    // waits for a drag and 7 is the unknown kind. Index 8 is the first one past the end.
    const QVariantList list = {preset(0, 0, 0), preset(100),       preset(2),         preset(3),
                               preset(1, 16, 9), preset(1, 4, 3), preset(0, 1, 1), preset(7)};
    struct Case {
        const char *name;
        int index;
        QSize view;
        QRectF expectedArea;
        QSizeF expectedAspect;
        int changes;
    } cases[] = {
        {"fixed ratio waits for a drag", 6, {400, 225}, {10, 20, 100, 50}, {1, 1}, 0},
        {"keep shape", 2, {400, 225}, {10, 20, 100, 50}, {100, 50}, 0},
        {"whole picture", 3, {400, 225}, {0, 0, 400, 225}, {400, 225}, 1},
        {"4:3 fitted into 400 x 225", 5, {400, 225}, {50, 0, 300, 225}, {4, 3}, 1},
        {"16:9 fitted into 400 x 300", 4, {400, 300}, {0, 37.5, 400, 225}, {16, 9}, 1},
        {"unknown kind", 7, {400, 225}, {10, 20, 100, 50}, {5, 5}, 0},
        {"index past the list is free", 8, {400, 225}, {10, 20, 100, 50}, {0, 0}, 0},
        {"negative index is free", -3, {400, 225}, {10, 20, 100, 50}, {0, 0}, 0},
    };
    // Fitting takes the largest centred area of the ratio. For 4:3 in 400 x 225 the height limits:
    // 225 x 4 / 3 = 300 wide, leaving 50 on each side. For 16:9 in 400 x 300 the width limits: 225
    // high, leaving 37.5 above and below.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KWAreaSelectView selector(c.view);
        selector.setCropConfigItems(list);
        FakeDelegate delegate;
        selector.setDelegate(&delegate);
        selector.setSelectionArea(QRectF(10, 20, 100, 50));
        // A ratio that no preset in the list has, so an untouched ratio can be told from one that
        // was set or cleared.
        selector.setAspect(QSizeF(5, 5));
        selector.setSelectedAspect(c.index);
        EXPECT_EQ(selector.selectionArea(), c.expectedArea);
        EXPECT_EQ(selector.aspect(), c.expectedAspect);
        EXPECT_EQ(delegate.changes, c.changes);
        // The index is kept as given even when it lies outside the list, though such an index just
        // frees the ratio.
        EXPECT_EQ(selector.selectedAspect(), c.index);
    }

    // Without a list (a missing file) every index is free.
    KWAreaSelectView selector(QSize(400, 225));
    // An unreadable file gives an empty list and no error, and index 1 then frees the ratio like
    // the others.
    selector.setCropConfigItems(KWAreaSelectView::readCropConfigItems(QStringLiteral("/nonexistent/cropConfigure.plist")));
    EXPECT_TRUE(selector.cropConfigItems().isEmpty());
    selector.setAspect(QSizeF(4, 3));
    selector.setSelectedAspect(1);
    EXPECT_EQ(selector.aspect(), QSizeF(0, 0));
}

TEST(KWAreaSelectViewGuiTest, SameIndexTwiceAndIndexOne)
{
    const QVariantList list = {preset(0), preset(100), preset(2), preset(3), preset(1, 16, 9), preset(1, 4, 3)};
    KWAreaSelectView selector(QSize(400, 225));
    selector.setCropConfigItems(list);
    FakeDelegate delegate;
    delegate.picture = QRectF(40, 0, 320, 225);
    selector.setDelegate(&delegate);

    selector.setSelectedAspect(5);
    selector.setSelectionArea(QRectF(0, 0, 60, 60));
    selector.setSelectedAspect(5);
    EXPECT_EQ(selector.selectionArea(), QRectF(0, 0, 60, 60)) << "the same index does nothing";
    // The one notice came from the first choice of index 5; neither setting the area nor repeating
    // the index added another.
    EXPECT_EQ(delegate.changes, 1);

    selector.setSelectedAspect(1);
    EXPECT_EQ(selector.selectionArea(), QRectF(40, 0, 320, 225));
    selector.setSelectionArea(QRectF(0, 0, 60, 60));
    // Index 1 is exempt from the rule for repeated indexes, because its result depends on the
    // delegate's current picture and not on the preset alone.
    selector.setSelectedAspect(1);
    EXPECT_EQ(selector.selectionArea(), QRectF(40, 0, 320, 225)) << "index 1 applies again";
}

TEST(KWAreaSelectViewGuiTest, BlackBordersThroughTheDelegate)
{
    const QVariantList list = {preset(0), preset(100)};
    struct Case {
        const char *name;
        bool hasFrame;
        std::optional<QRectF> picture;
        QRectF expected;
        QSizeF aspect;
    } cases[] = {
        // The picture where it was found: uneven bars keep it off the centre.
        {"where it is", true, QRectF(0, 12.5, 400, 225), {0, 12.5, 400, 225}, {0, 0}},
        {"kept inside the frame", true, QRectF(-4, 80, 404, 240), {0, 80, 400, 220}, {0, 0}},
        {"no current frame", false, QRectF(10, 20, 320, 180), {10, 20, 100, 50}, {4, 3}},
        {"no detection offered", true, std::nullopt, {10, 20, 100, 50}, {4, 3}},
    };
    // The found picture is cut to the view and not moved: (-4, 80, 404, 240) loses 4 at the left
    // and its top goes from 320 to 300, which leaves (0, 80, 400, 220). Without a frame or a found
    // picture, area and ratio stay, yet the index is still taken.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KWAreaSelectView selector(QSize(400, 300));
        selector.setCropConfigItems(list);
        FakeDelegate delegate;
        delegate.hasFrame = c.hasFrame;
        delegate.picture = c.picture;
        selector.setDelegate(&delegate);
        selector.setSelectionArea(QRectF(10, 20, 100, 50));
        selector.setAspect(QSizeF(4, 3));
        selector.setSelectedAspect(1);
        EXPECT_EQ(selector.selectionArea(), c.expected);
        EXPECT_EQ(selector.aspect(), c.aspect);
        EXPECT_EQ(selector.selectedAspect(), 1);
        EXPECT_EQ(delegate.changes, 0) << "not at once";
        // The notice is queued, unlike that of the other presets, so it arrives when the event
        // loop runs.
        QCoreApplication::processEvents();
        EXPECT_EQ(delegate.changes, c.hasFrame && c.picture ? 1 : 0) << "one turn later";
    }
}

TEST(KWAreaSelectViewGuiTest, PercentageShadeAndCursors)
{
    KWAreaSelectView selector(QSize(400, 300));
    selector.setSelectionArea(QRectF(100, 75, 200, 150));
    // The fractions of the view: 100 / 400, 75 / 300, 200 / 400 and 150 / 300.
    EXPECT_EQ(selector.selectionAreaPercentage(), QRectF(0.25, 0.25, 0.5, 0.5));

    // The shade darkens outside the area only; the area's top edge is 75 points below the top.
    QImage shot = renderOn(&selector, Qt::white);
    EXPECT_LT(qRed(shot.pixel(50, 40)), 200) << "outside";
    EXPECT_EQ(shot.pixel(200, 150), qRgb(255, 255, 255)) << "inside";
    EXPECT_LT(qRed(shot.pixel(200, 60)), 200) << "above the area: y flipped";
    EXPECT_EQ(shot.pixel(200, 100), qRgb(255, 255, 255)) << "inside near the top";

    // No list was set here, so index 3 is taken from the shipped presets, and the area then fills
    // the view.
    selector.setSelectedAspect(3);
    shot = renderOn(&selector, Qt::white);
    EXPECT_EQ(shot.pixel(50, 40), qRgb(255, 255, 255)) << "the whole picture has no shade";

    // In tag order: 1 to 3 along the top, 4 and 5 at the sides, 6 to 8 along the bottom. Opposite
    // handles share a shape, such as 1 and 8 on one diagonal and 3 and 6 on the other.
    const Qt::CursorShape shapes[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                      Qt::SizeHorCursor,   Qt::SizeHorCursor, Qt::SizeBDiagCursor,
                                      Qt::SizeVerCursor,   Qt::SizeFDiagCursor};
    for (int tag = 1; tag <= 8; ++tag)
        EXPECT_EQ(selector.cellWithTag(tag)->cursorForMouseEnter().shape(), shapes[tag - 1]) << tag;
    // Tag 9 is the inside of the area, which is moved and not resized, so it shows a hand that
    // closes while the button is down.
    EXPECT_EQ(selector.cellWithTag(9)->cursorForMouseEnter().shape(), Qt::OpenHandCursor);
    EXPECT_EQ(selector.cellWithTag(9)->cursorForMouseDown().shape(), Qt::ClosedHandCursor);
}

} // namespace
