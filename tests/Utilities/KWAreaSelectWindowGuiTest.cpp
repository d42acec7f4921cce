// The screen region picker on an injected 1440 x 900 screen: the first area and its button,
// drawing out new areas, the minimum size, the edge, Escape and Start Recording.

#include "Utilities/AreaSelect/KWAreaSelectWindow.h"
#include "Utilities/AreaSelect/KWWindowCenterCell.h"
#include "Utilities/AreaSelect/KWWindowSelectView.h"
#include "CustomerTable/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

using namespace velmora::test;

namespace {

const QRect kScreen(0, 0, 1440, 900);

class FakeRecorder : public KWAreaSelectWindowDelegate {
public:
    void onAreaSelectDidFinished(KWAreaSelectWindow *window) override
    {
        reports << window->selectionArea();
        visibleWhenTold = window->isVisible();
    }
    QList<QRectF> reports;
    bool visibleWhenTold = false;
};

// A drag in widget coordinates from one point to another.
void drag(QWidget *view, const QPoint &from, const QPoint &to)
{
    sendMouse(view, QEvent::MouseButtonPress, from);
    sendMouse(view, QEvent::MouseMove, (from + to) / 2);
    sendMouse(view, QEvent::MouseMove, to);
    sendMouse(view, QEvent::MouseButtonRelease, to);
}

TEST(KWAreaSelectWindowGuiTest, FirstAreaAndItsButton)
{
    KWAreaSelectWindow window(kScreen);
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_EQ(window.geometry(), kScreen);
    EXPECT_EQ(window.selectionArea(), QRectF(320, 150, 800, 600));
    EXPECT_EQ(window.selectView()->lowerLimitSize(), QSizeF(100, 80));
    EXPECT_EQ(window.selectView()->doneButton(), nullptr) << "made on the next turn";
    QTRY_VERIFY_WITH_TIMEOUT(window.selectView()->doneButton() != nullptr, 30000);
    EXPECT_EQ(window.selectView()->doneButtonArea(), QRectF(655, 431, 130, 38));
    EXPECT_EQ(window.selectView()->doneButton()->geometry(), QRect(655, 431, 130, 38));
    EXPECT_EQ(window.selectView()->doneButton()->text(), QStringLiteral("Start Recording"));
    // Handles sit on the border.
    EXPECT_EQ(window.selectView()->cellWithTag(3)->frame().center(), QPointF(1120, 750));
    // A grab needs top-left device pixels, offset by the screen's place.
    EXPECT_EQ(window.selectionRectInDevicePixels(), QRect(320, 150, 800, 600));
    KWAreaSelectWindow hiDpi(QRect(100, 50, 1440, 900), 2.0);
    hiDpi.selectView()->setSelectionArea(QRectF(0, 0, 200, 100));
    EXPECT_EQ(hiDpi.selectionRectInDevicePixels(), QRect(200, 1700, 400, 200));
}

TEST(KWAreaSelectWindowGuiTest, DrawingOutAreas)
{
    struct Case {
        const char *name;
        QPoint from;
        QPoint to;
        QRectF expected;
    } cases[] = {
        {"40 x 30 grows to 100 x 80 centred", {10, 10}, {50, 40}, {670, 410, 100, 80}},
        {"upper left to lower right", {100, 20}, {300, 140}, {100, 760, 200, 120}},
        {"lower right to upper left", {300, 140}, {100, 20}, {100, 760, 200, 120}},
        {"cut at the edge", {1300, 800}, {1500, 950}, {1300, 0, 140, 100}},
        {"narrow only", {10, 10}, {50, 200}, {670, 700, 100, 190}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KWAreaSelectWindow window(kScreen);
        drag(window.selectView(), c.from, c.to);
        EXPECT_EQ(window.selectionArea(), c.expected);
    }

    // A plain click outside the area, without a drag, leaves it as it was.
    {
        KWAreaSelectWindow window(kScreen);
        sendMouse(window.selectView(), QEvent::MouseButtonPress, QPoint(10, 10));
        sendMouse(window.selectView(), QEvent::MouseButtonRelease, QPoint(10, 10));
        EXPECT_EQ(window.selectionArea(), QRectF(320, 150, 800, 600));
    }

    // Not editable changes nothing here: the picker always takes the mouse.
    KWAreaSelectWindow window(kScreen);
    window.selectView()->setEditabled(false);
    drag(window.selectView(), QPoint(200, 300), QPoint(500, 600));
    EXPECT_EQ(window.selectionArea(), QRectF(200, 300, 300, 300));
}

TEST(KWAreaSelectWindowGuiTest, AScreenGrabShowsThroughTheVeil)
{
    // Without a compositor the picker paints the screen grabbed before it opened: a white window
    // stays white inside the area and shows veiled, not black, around it.
    KWAreaSelectWindow window(kScreen);
    QImage white(kScreen.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    window.setScreenBackdrop(white);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage shot = window.grab().toImage();
    const QPoint inside(720, 300);    // the area is 320..1120 x 150..750 (from the top)
    const QPoint outside(100, 100);
    EXPECT_GT(qRed(shot.pixel(inside)), 235);
    EXPECT_GT(qGray(shot.pixel(outside)), 60) << "the veil darkens the screen";
    EXPECT_LT(qGray(shot.pixel(outside)), 200) << "the veil is there";
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        shot.save(folder + QStringLiteral("/region-picker-backdrop.png"));
}

TEST(KWAreaSelectWindowGuiTest, MovingKeepsTheButtonCentredAndTheLabelBeside)
{
    KWAreaSelectWindow window(kScreen);
    QTRY_VERIFY_WITH_TIMEOUT(window.selectView()->doneButton() != nullptr, 30000);
    // Inside the area, away from the button: the inside cell moves it by (100, 50) up-right.
    drag(window.selectView(), QPoint(400, 300), QPoint(500, 250));
    EXPECT_EQ(window.selectionArea(), QRectF(420, 200, 800, 600));
    EXPECT_EQ(window.selectView()->doneButtonArea(), QRectF(755, 481, 130, 38));
    EXPECT_EQ(window.selectView()->doneButton()->pos(), QPoint(755, 900 - 481 - 38));
    auto *inside = static_cast<KWWindowCenterCell *>(window.selectView()->cellWithTag(9));
    EXPECT_EQ(inside->sizeLabelOrigin(), QPointF(1225, 175));

    // A handle drag keeps the minimum size: the second step, below 100 wide, is refused.
    drag(window.selectView(), QPoint(1220, 400), QPoint(500, 400));
    EXPECT_EQ(window.selectionArea(), QRectF(420, 200, 440, 600));
}

TEST(KWAreaSelectWindowGuiTest, EscapeAndStartRecording)
{
    FakeRecorder recorder;
    {
        KWAreaSelectWindow window(kScreen);
        window.setDelegate(&recorder);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::keyClick(&window, Qt::Key_A);
        EXPECT_TRUE(window.isVisible()) << "other keys do nothing";
        QTest::keyClick(&window, Qt::Key_Escape);
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(recorder.reports.isEmpty());
    }

    KWAreaSelectWindow window(kScreen);
    window.setDelegate(&recorder);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(window.selectView()->doneButton() != nullptr, 30000);
    QTest::mouseClick(window.selectView()->doneButton(), Qt::LeftButton);
    ASSERT_EQ(recorder.reports.size(), 1);
    EXPECT_EQ(recorder.reports.first(), QRectF(320, 150, 800, 600));
    EXPECT_TRUE(recorder.visibleWhenTold);
    EXPECT_TRUE(window.isVisible()) << "hidden 0.1 s later, not at once";
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 30000);
    EXPECT_EQ(recorder.reports.size(), 1);
}

} // namespace
