// Thumbnails grabbed with the real ffmpeg from generated fixtures: a probed item gets a frame of
// the right size on the GUI thread, a clip under a second gets the logo placeholder, a clip
// written through a pipe (no duration) gets a frame on every load, and ten real grabs queued at
// once run one at a time in order.

#include "model/KWThumbnailCapture.h"

#include "Utilities/Utilities.h"
#include "convertAndProfile/encoder/KWAVEncoder.h"
#include "model/KWFileNode.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include <atomic>
#include <set>

using velmora::test::fixturePath;
using velmora::test::makeTempDir;

namespace {

constexpr int kWaitMs = 60000;
// The 160 x 120 fixture fitted into the 342 x 222 thumbnail box.
const QSize kSmallThumbnailSize(296, 222);

QImage logoPlaceholder()
{
    return KWPlaceholderThumbnail(kKWPlaceholderThumbnailWidth, kKWPlaceholderThumbnailHeight, QString());
}

// Waits on the GUI thread's event loop for the item's thumbnail; the threads that stored it.
std::set<QThread *> awaitThumbnail(const std::shared_ptr<KWFileNode> &node)
{
    std::set<QThread *> threads;
    const QMetaObject::Connection connection = QObject::connect(
        node->notifier(), &ZQMediaNodeNotifier::thumbnailChanged, node->notifier(),
        [&threads] { threads.insert(QThread::currentThread()); }, Qt::DirectConnection);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !threads.empty(); }, kWaitMs));
    QObject::disconnect(connection);
    return threads;
}

// These tests grab real frames through the shared queue, which the test programs otherwise
// leave without a grabber.
class KWThumbnailCaptureEngine : public ::testing::Test {
protected:
    void SetUp() override { KWCaptureController::shareCaptureQueue()->setGrabber({}); }
    void TearDown() override
    {
        KWCaptureController::shareCaptureQueue()->waitForDone();
        KWCaptureController::shareCaptureQueue()->setGrabber(velmora::test::noThumbnailGrab);
    }
};

TEST_F(KWThumbnailCaptureEngine, AProbedItemGetsAFrameOnTheGuiThread)
{
    const auto node = KWFileNode::fileNodeWithFile(fixturePath(QStringLiteral("media/small.mp4")));
    ASSERT_TRUE(node);
    // The grab runs on the capture queue; the thumbnail is stored only through the GUI thread's
    // event loop, so connecting now still hears it.
    EXPECT_EQ(awaitThumbnail(node), std::set<QThread *>{QCoreApplication::instance()->thread()});
    const QImage thumbnail = node->thumbnail();
    EXPECT_EQ(thumbnail.size(), kSmallThumbnailSize);
    // A frame of the test picture has many colours; a placeholder would be black or the logo.
    std::set<QRgb> colours;
    for (int x = 0; x < thumbnail.width(); x += 8)
        colours.insert(thumbnail.pixel(x, thumbnail.height() / 2));
    EXPECT_GT(colours.size(), 5u);
}

// Whether the thumbnail is a frame of the test picture: many colours along its middle row, where
// a placeholder is black or the logo.
bool showsTheTestPicture(const QImage &thumbnail)
{
    std::set<QRgb> colours;
    for (int x = 0; x < thumbnail.width(); x += 8)
        colours.insert(thumbnail.pixel(x, thumbnail.height() / 2));
    return colours.size() > 5;
}

// A 4 s clip with sound written through a pipe, as a live recording is: its container keeps no
// duration, so the track takes the length its streams hold and the second grabbed lies inside it.
TEST_F(KWThumbnailCaptureEngine, AClipWrittenThroughAPipeGetsAFrameOnEveryLoad)
{
    const QString path = makeTempDir() + QStringLiteral("/piped.mkv");
    QProcess ffmpeg;
    ffmpeg.setStandardOutputFile(path);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc2=size=640x360:rate=25:duration=4"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=4"),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                  QStringLiteral("-f"), QStringLiteral("matroska"), QStringLiteral("-")});
    ASSERT_TRUE(ffmpeg.waitForFinished(kWaitMs));
    ASSERT_EQ(ffmpeg.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();

    constexpr int kLoads = 6;
    int framed = 0;
    for (int load = 0; load < kLoads; ++load) {
        const auto node = KWFileNode::fileNodeWithFile(path);
        ASSERT_TRUE(node);
        ASSERT_FALSE(node->videoTracks().isEmpty());
        const float duration = node->videoTracks().first()->duration();
        EXPECT_NEAR(duration, 4.0f, 0.1f) << "the length the piped clip's streams hold";
        awaitThumbnail(node);
        const QImage thumbnail = node->thumbnail();
        EXPECT_EQ(thumbnail.size(), QSize(342, 192)) << "load " << load;
        EXPECT_TRUE(showsTheTestPicture(thumbnail)) << "load " << load;
        if (thumbnail.size() == QSize(342, 192) && showsTheTestPicture(thumbnail))
            ++framed;
    }
    EXPECT_EQ(framed, kLoads);
}

TEST_F(KWThumbnailCaptureEngine, AClipUnderASecondGetsTheLogoPlaceholder)
{
    const auto node = KWFileNode::fileNodeWithFile(fixturePath(QStringLiteral("media/short-0.8s.mp4")));
    ASSERT_TRUE(node);
    ASSERT_FALSE(node->videoTracks().isEmpty());
    ASSERT_GT(node->videoTracks().first()->duration(), 0.0f);
    ASSERT_LE(node->videoTracks().first()->duration(), 1.0f);
    awaitThumbnail(node);
    EXPECT_EQ(node->thumbnail(), logoPlaceholder());
}

TEST_F(KWThumbnailCaptureEngine, TenRealGrabsQueuedAtOnceRunOneAtATimeInOrder)
{
    constexpr int kItems = 10;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    KWCaptureController controller([&](const QString &path, float width, float height, int seconds) {
        if (++running > 1)
            overlapped = true;
        const QByteArray data = AVEncoderExtractImage(path, width, height, seconds);
        --running;
        return data;
    });

    const QString path = fixturePath(QStringLiteral("media/small.mp4"));
    QList<std::shared_ptr<KWFileNode>> items;
    QList<int> heard;
    std::set<QThread *> threads;
    for (int i = 0; i < kItems; ++i) {
        auto node = KWFileNode::fileNodeWithFileSnapshot(path, false);
        ASSERT_TRUE(node);
        QObject::connect(
            node->notifier(), &ZQMediaNodeNotifier::thumbnailChanged, node->notifier(),
            [&heard, &threads, i] {
                heard.append(i);
                threads.insert(QThread::currentThread());
            },
            Qt::DirectConnection);
        items.append(node);
    }
    for (const auto &node : items)
        controller.addJob(node);

    // The hang guard is per grab: on a loaded machine one grab alone may take many seconds.
    for (int count = 1; count <= kItems; ++count) {
        if (!QTest::qWaitFor([&] { return heard.size() >= count; }, kWaitMs))
            break;
    }
    EXPECT_EQ(heard.size(), kItems);
    EXPECT_FALSE(overlapped.load());
    QList<int> expectedOrder;
    for (int i = 0; i < kItems; ++i)
        expectedOrder.append(i);
    EXPECT_EQ(heard, expectedOrder);
    EXPECT_EQ(threads, std::set<QThread *>{QCoreApplication::instance()->thread()});
    for (const auto &node : items)
        EXPECT_EQ(node->thumbnail().size(), kSmallThumbnailSize);
}

} // namespace
