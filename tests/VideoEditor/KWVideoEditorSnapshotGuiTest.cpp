// The editor's preview and its snapshot (the sheet has no button for it) on clips at the 480p web
// size, whose snapshot mplayer never answers, on a 1080x1920 phone clip stored on its side, and on
// clips whose pixels are not square (16:9 at 720x576, 4:3 DV at 720x480, 16:9 HDV at 1440x1080):
// both views show the picture in its shown shape, the picture shown lands in the home folder's
// Pictures, upright at the clip's shown size, and the preview plays on.

#include "EditorConversion.h"

#include "VideoEditor/KWVideoEditorController.h"
#include "VideoEditor/ZQEditMovieView.h"
#include "VideoEditor/ZQViewRenderControl.h"
#include "model/KWFileNode.h"
#include "support/GuiTestSupport.h"
#include "support/PictureMark.h"

#include <QtCore/QDir>
#include <QtTest/QTest>

using namespace velmora::test;

namespace editorsnapshot {

// A hang guard only: every wait below ends on an event.
constexpr int kHangGuardMs = 180000;

TEST(KWVideoEditorSnapshotGuiTest, TheSnapshotIsTheShownPictureAtTheClipsSizeAndThePreviewPlaysOn)
{
    qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
    const struct {
        const char *clip;
        QSize shown;
        PictureMarkKind mark;
    } cases[] = {{"web-854x480.mp4", {854, 480}, PictureMarkKind::UprightBox},
                 {"phone-1080x1920.mp4", {1080, 1920}, PictureMarkKind::UprightBox},
                 {"tv-720x576-16x9.mpg", {1024, 576}, PictureMarkKind::RoundDisc},
                 {"dv-720x480-4x3.dv", {640, 480}, PictureMarkKind::RoundDisc},
                 {"hdv-1440x1080-16x9.m2t", {1920, 1080}, PictureMarkKind::RoundDisc}};
    const QString pictures = ZQViewRenderControl::playerWorkingDirectory();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.clip);
        auto item = KWFileNode::fileNodeWithFile(fixturePath(QStringLiteral("media/snapshot/") + QLatin1String(c.clip)));
        ASSERT_TRUE(item);
        item->setProfile(h264Mp4Profile());
        QDir(pictures).removeRecursively();
        QWidget window;
        window.resize(900, 720);
        window.show();
        KWVideoEditorController editor;
        editor.setMediaNode(item);
        editor.displayVideoEditorPanel(&window);
        ZQViewRenderControl *player = editor.renderControl();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return player->status() != 0 && !editor.originalView()->currentVideoFrame().isNull(); },
            kHangGuardMs));
        // Both views show the picture letterboxed in its shown shape (the effect view unedited).
        for (ZQEditMovieView *view : {editor.originalView(), editor.effectView()}) {
            const QImage seen = view->grab().toImage();
            const QRect picture = pictureIn(seen);
            EXPECT_NEAR(double(picture.width()) / std::max(1, picture.height()),
                        double(c.shown.width()) / c.shown.height(), 0.02 * c.shown.width() / c.shown.height())
                << picture.width() << "x" << picture.height() << " in " << view->objectName().toStdString();
            EXPECT_TRUE(showsMark(seen, c.mark, picture)) << describeMark(seen, picture);
        }
        if (QLatin1String(c.clip).startsWith(QLatin1String("tv-")))
            saveScreenshot(&window, QStringLiteral("editor-preview-720x576-16x9"));

        player->saveSnapshotToDirectory(QStringLiteral("/nonexistent"));
        const double snapped = player->currentPlaybackTime();
        QStringList shots;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                shots = QDir(pictures).entryList({QStringLiteral("shot*.png")}, QDir::Files);
                return !shots.isEmpty();
            },
            kHangGuardMs));
        const QImage shot(pictures + QLatin1Char('/') + shots.first());
        EXPECT_EQ(shot.size(), c.shown);
        EXPECT_TRUE(showsMark(shot, c.mark)) << describeMark(shot);
        // The preview loops: its clock moves on, or starts again.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const double now = player->currentPlaybackTime();
                return now >= snapped + 1 || now < snapped - 1;
            },
            kHangGuardMs))
            << "the clock stands at " << player->currentPlaybackTime() << " s";
    }
}

} // namespace editorsnapshot
