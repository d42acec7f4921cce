// The editor's preview snapshot (the sheet has no button for it) on clips at the 480p web size,
// whose snapshot mplayer never answers, and on a 1080x1920 phone clip stored on its side: the
// picture shown lands in the home folder's Pictures, upright at the clip's shown size, and the
// preview plays on.

#include "EditorConversion.h"

#include "VideoEditor/KWVideoEditorController.h"
#include "VideoEditor/ZQEditMovieView.h"
#include "VideoEditor/ZQViewRenderControl.h"
#include "model/KWFileNode.h"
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
    } cases[] = {{"web-854x480.mp4", {854, 480}}, {"phone-1080x1920.mp4", {1080, 1920}}};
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
        EXPECT_TRUE(sameArea(markIn(shot), kUprightMark, 0.04)) << describeArea(markIn(shot));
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
