// The veil on a real X server: clicks on it, on its frame and inside the region all reach the
// window below. The X11 part runs as a child of this test program on the xcb platform, under a
// private X server.

#include "platform/KWProcessRunner.h"
#include "screenrecord/KWCountDown.h"
#include "screenrecord/KWRecordFrame.h"
#include "screenrecord/KWSRStatusItem.h"

#include "support/KWTestXServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

using namespace velmora::test;

namespace {

const QSize kScreen(640, 400);
const QRect kRegion(200, 100, 240, 160);

// A window over the whole screen that remembers where it was pressed.
class PressRecorder : public QWidget {
public:
    QList<QPoint> presses;

protected:
    void mousePressEvent(QMouseEvent *event) override { presses << event->globalPosition().toPoint(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(70, 110, 160));
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("A window below the veil"));
    }
};

bool clickAt(const QPoint &point)
{
    KWProcessRunner xdotool;
    const KWProcessResult result = xdotool.run(
        QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                                    QStringLiteral("click"), QStringLiteral("1")},
        {});
    return result.succeeded();
}

// Run as the child: QT_QPA_PLATFORM=xcb and DISPLAY set by the test below.
TEST(KWRecordFrameXcbHelper, ClicksReachTheWindowBelow)
{
    if (qEnvironmentVariableIsEmpty("VELMORA_XCB_HELPER"))
        GTEST_SKIP() << "only run as the child of the veil test";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(screen.size(), kScreen);

    PressRecorder below;
    below.setWindowFlags(Qt::FramelessWindowHint);
    below.setGeometry(screen);
    below.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));
    KWRecordFrame veil(kRegion, screen);
    veil.displayFrame();
    ASSERT_TRUE(QTest::qWaitFor([&] { return veil.isVisible() && veil.windowHandle() && veil.windowHandle()->isExposed(); }, 30000));
    QTest::qWait(200);   // mapped and stacked on the server

    const int ring = KWRecordFrame::kFrameWidth / 2 + 1;
    const QPoint points[] = {
        QPoint(40, 40),                                    // veiled area
        QPoint(kRegion.left() - ring, kRegion.center().y()),   // the veil's own frame
        kRegion.center(),                                  // inside the region
    };
    for (const QPoint point : points) {
        const qsizetype before = below.presses.size();
        ASSERT_TRUE(clickAt(point)) << "xdotool failed";
        EXPECT_TRUE(QTest::qWaitFor([&] { return below.presses.size() > before; }, 30000))
            << "a click at " << point.x() << "," << point.y() << " did not reach the window below";
        if (below.presses.size() > before) {
            EXPECT_EQ(below.presses.last(), point);
        }
    }

    if (const QByteArray folder = qgetenv("VELMORA_SCREENSHOT_DIR"); !folder.isEmpty()) {
        // What a person sees while a region is recorded, with the countdown and the Stop window.
        KWCountDown *countdown = KWCountDown::countDown();
        countdown->countdownTimer()->stop();
        countdown->show();
        KWSRStatusItem status;
        status.setDuration(QStringLiteral("00:01:05"));
        QTest::qWait(300);
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(folder) + QStringLiteral("/screen-recorder-on-screen.png"));
        countdown->close();
    }
}

TEST(KWRecordFrameGuiTest, ClicksOnTheVeilReachTheWindowBelow)
{
    if (!KWTestXServer::available())
        GTEST_SKIP() << "Xvfb is not installed";
    KWTestXServer server(kScreen);
    ASSERT_TRUE(server.isRunning());
    KWProcessRunner child;
    KWProcessRunner::Options options;
    options.captureStdout = true;
    options.environment = {QStringLiteral("DISPLAY=") + server.display(), QStringLiteral("QT_QPA_PLATFORM=xcb"),
                           QStringLiteral("VELMORA_XCB_HELPER=1")};
    const KWProcessResult result = child.run(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=KWRecordFrameXcbHelper.ClicksReachTheWindowBelow")}, options);
    EXPECT_TRUE(result.succeeded()) << result.capturedStdout.toStdString();
    EXPECT_TRUE(result.capturedStdout.contains("[  PASSED  ] 1 test")) << result.capturedStdout.toStdString();
}

} // namespace
