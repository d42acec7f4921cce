// The main window with phone clips stored turned (on their side or upside down, the turn in their
// header): the task list shows each at its upright size, and Play and Snapshot, clicked, show and
// save the upright picture.

#include "mainwindow/ZQAppController.h"

#include "CustomerTable/KWButton.h"
#include "CustomerTable/KWRootCell.h"
#include "CustomerTable/KWCellSubviews.h"
#include "model/KWFileNode.h"
#include "playerModel/ZQMPlayerProcessControl.h"
#include "playerModel/MPlayerVideoRenderer.h"
#include "settings/KWAppSetting.h"
#include "settings/KWSetting.h"
#include "support/GuiTestSupport.h"
#include "support/PictureMark.h"
#include "support/TestSupport.h"
#include "tableView/ZQMediaTableView.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

using namespace velmora::test;

namespace turnedclipwindow {

// Upper bound for each wait in the test. qWaitFor polls and returns as soon as its condition
// holds, so the full 30 seconds pass only when a step fails.
constexpr int kWaitMs = 30000;

// One window and one player control serve all the clips in turn, so a pass must leave the player
// stopped before the next begins, while the media list keeps growing by one item per pass.
TEST(ZQTurnedClipPreviewGuiTest, TurnedClipsAreListedPlayedAndSnappedUpright)
{
    // Set before the window is launched, so a player started later inherits it.
    qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
    const QString snapshots = makeTempDir();
    KWSetting::shareSetting()->appSetting()->setSnapshotDirectory(snapshots);
    std::unique_ptr<ZQAppController> controller = launchMainWindow();
    ASSERT_TRUE(controller);
    QWidget *window = controller->mainWindow();
    auto *control = dynamic_cast<ZQMPlayerProcessControl *>(controller->mplayerControl());
    ASSERT_TRUE(control);
    auto *play = window->findChild<KWButton *>(QStringLiteral("playAndStop"));
    auto *snap = window->findChild<KWButton *>(QStringLiteral("capureSnap"));
    ASSERT_TRUE(play && snap);

    // A quarter turn swaps the sides, giving 180x320, while a half turn keeps 320x180. Size alone
    // therefore can't show that rot180 was turned; the mark's position has to.
    const struct {
        const char *clip;
        QSize upright;
    } cases[] = {{"rot90.mp4", {180, 320}}, {"rot270.mp4", {180, 320}}, {"rot180.mp4", {320, 180}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.clip);
        const QString clip = fixturePath(QStringLiteral("media/phone/") + QLatin1String(c.clip));
        // Counted afresh in each pass because clips from earlier passes stay listed.
        const qsizetype listed = controller->mediaFiles().size();
        controller->addFilesFromContentOfFiles({clip});
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller->mediaFiles().size() == listed + 1; }, kWaitMs));
        const auto item = ZQNodeAs<KWFileNode>(controller->mediaFiles().last());
        ASSERT_TRUE(item);

        // The row's video track reads the upright size.
        ZQMediaTableView *table = controller->tableView();
        QCoreApplication::processEvents();
        auto *row = qobject_cast<KWRootCell *>(table->viewForRecord(table->recordForItem(item.get())));
        ASSERT_TRUE(row);
        // The size is matched with a space on both sides, so 180x320 can't pass as part of a
        // longer number such as 1180x320.
        const QString size = QStringLiteral("%1x%2").arg(c.upright.width()).arg(c.upright.height());
        EXPECT_TRUE(row->videoPopUp()->currentText().contains(QLatin1Char(' ') + size + QLatin1Char(' ')))
            << row->videoPopUp()->currentText().toStdString();

        // Play: the preview paints the upright picture, its mark at the top left.
        table->cellSelectedAppendPostOut(table->recordForItem(item.get()), false, true);
        QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
        // A started player may not have delivered a picture yet, so the wait also needs a non-null
        // frame before its size is read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return control->isPlayerStarted() && !control->openGLView()->frame().isNull(); },
                                    kWaitMs));
        EXPECT_EQ(control->openGLView()->frame().size(), c.upright);
        QRectF mark;
        double shape = 0;
        // Grabs again until the mark is found, since the widget may paint later than the frame
        // arrives. The empty check also keeps the height from being zero in the division.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QImage painted = control->openGLView()->grab().toImage();
                const QRect picture = pictureIn(painted);
                if (picture.isEmpty())
                    return false;
                mark = markIn(painted, picture);
                shape = double(picture.width()) / picture.height();
                return !mark.isEmpty();
            },
            kWaitMs));
        // The view may scale the picture, so its proportions are compared: 180/320 is 0.5625 and
        // 320/180 about 1.78, far further apart than the 0.03 allowed for rounding.
        EXPECT_NEAR(shape, double(c.upright.width()) / c.upright.height(), 0.03);
        EXPECT_TRUE(sameArea(mark, kUprightMark, 0.04)) << describeArea(mark);
        saveScreenshot(window, QStringLiteral("preview-turned-") + QLatin1String(c.clip).chopped(4));

        // Snapshot: the picture saved stands upright too.
        for (const QString &old : QDir(snapshots).entryList({QStringLiteral("shot*.png")}, QDir::Files))
            QFile::remove(snapshots + QLatin1Char('/') + old);
        QTest::mouseClick(snap, Qt::LeftButton, {}, snap->rect().center());
        QStringList shots;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                shots = QDir(snapshots).entryList({QStringLiteral("shot*.png")}, QDir::Files);
                // A file can be listed before it is fully written, so the wait goes on until the
                // image loads.
                return !shots.isEmpty() && !QImage(snapshots + QLatin1Char('/') + shots.first()).isNull();
            },
            kWaitMs));
        const QImage shot(snapshots + QLatin1Char('/') + shots.first());
        EXPECT_EQ(shot.size(), c.upright);
        EXPECT_TRUE(sameArea(markIn(shot), kUprightMark, 0.04)) << describeArea(markIn(shot));

        // The same button now stops playback. Waiting for the process ID to reach 0 keeps this
        // clip's player from satisfying the next pass's started check.
        QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return control->playerPid() == 0; }, kWaitMs));
    }
    closeMainWindow(controller);
}

} // namespace turnedclipwindow
