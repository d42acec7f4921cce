// The capture queue's decisions with a stand-in frame grabber: which second and size are grabbed,
// which items get a placeholder instead, what a failed grab gives, and that grabs run one at a
// time in order with every thumbnail stored on the GUI thread.

#include "model/KWThumbnailCapture.h"

#include "Utilities/Utilities.h"
#include "model/KWFileNode.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

constexpr int kWaitMs = 30000;

std::shared_ptr<KWTVideo> videoTrack(int width, int height, float duration, const QString &codecCC = QString())
{
    auto track = std::make_shared<KWTVideo>();
    track->setWidth(width);
    track->setHeight(height);
    track->setDuration(duration);
    track->setCodecCC(codecCC);
    return track;
}

std::shared_ptr<KWFileNode> item(const QString &path, QList<std::shared_ptr<KWTVideo>> tracks)
{
    auto node = KWFileNode::createNode<KWFileNode>();
    node->setPath(path);
    node->setVideoTracks(tracks);
    return node;
}

QByteArray jpegBytes(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

QImage logoPlaceholder()
{
    return KWPlaceholderThumbnail(kKWPlaceholderThumbnailWidth, kKWPlaceholderThumbnailHeight, QString());
}

// A grabber that records its calls and how many ran at once, and answers with fixed bytes.
struct FakeGrabber {
    struct Call {
        QString path;
        float width;
        float height;
        int seconds;
    };
    std::mutex mutex;
    QList<Call> calls;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    QByteArray answer;
    std::chrono::milliseconds delay{0};
    bool fail = false;
    // Seconds that give no bytes, as a video that ends before them does.
    QList<int> blankSeconds;

    KWFrameGrabber function()
    {
        return [this](const QString &path, float width, float height, int seconds) {
            const int now = ++running;
            int seen = mostAtOnce.load();
            while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(delay);
            {
                std::lock_guard lock(mutex);
                calls.append({path, width, height, seconds});
            }
            --running;
            if (fail)
                throw std::runtime_error("grab failed");
            return blankSeconds.contains(seconds) ? QByteArray() : answer;
        };
    }
};

TEST(KWThumbnailCapture, GrabsTheFirstVideoTrackAtTheSecondAndSizeItsDurationAndShapeGive)
{
    const struct {
        const char *name;
        int width, height;
        float duration;
        int expectedSecond;
        QSize expectedSize;
    } cases[] = {
        {"two hours", 1920, 1080, 7200.0f, 10, QSize(342, 192)},
        {"just over ten seconds", 1920, 1080, 10.5f, 10, QSize(342, 192)},
        {"ten seconds", 720, 576, 10.0f, 5, QSize(277, 222)},
        {"7.9 s", 720, 576, 7.9f, 3, QSize(277, 222)},
        {"1.5 s", 160, 120, 1.5f, 0, QSize(296, 222)},
        {"no size probed", 0, 0, 4.0f, 2, QSize(342, 222)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeGrabber grabber;
        grabber.answer = jpegBytes(QSize(40, 30));
        KWCaptureController controller(grabber.function());
        // The selected second track is not the one shown.
        auto node = item(QStringLiteral("/videos/a.mp4"),
                         {videoTrack(c.width, c.height, c.duration), videoTrack(640, 480, 1000.0f)});
        node->setting()->setVideoIndex(1);
        controller.addJob(node);
        ASSERT_TRUE(controller.waitForDone(kWaitMs));
        ASSERT_EQ(grabber.calls.size(), 1);
        EXPECT_EQ(grabber.calls[0].path, QStringLiteral("/videos/a.mp4"));
        EXPECT_EQ(grabber.calls[0].seconds, c.expectedSecond);
        EXPECT_EQ(QSizeF(grabber.calls[0].width, grabber.calls[0].height), QSizeF(c.expectedSize));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !node->thumbnail().isNull(); }, kWaitMs));
        EXPECT_EQ(node->thumbnail().size(), QSize(40, 30));
    }
}

TEST(KWThumbnailCapture, WithoutADurationASecondFromZeroToNineIsDrawn)
{
    const float unknown[] = {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()};
    std::set<int> seen;
    for (float duration : unknown) {
        for (int i = 0; i < 100; ++i) {
            const int second = KWCaptureTimeForDuration(duration);
            ASSERT_GE(second, 0);
            ASSERT_LE(second, 9);
            seen.insert(second);
        }
    }
    EXPECT_GT(seen.size(), 1u);
}

TEST(KWThumbnailCapture, AClipEndingBeforeItsTenthSecondIsGrabbedAtHalfItsDuration)
{
    FakeGrabber grabber;
    grabber.answer = jpegBytes(QSize(40, 30));
    grabber.blankSeconds = {10};
    KWCaptureController controller(grabber.function());
    auto node = item(QStringLiteral("/videos/c.mp4"), {videoTrack(640, 480, 10.01f)});
    controller.addJob(node);
    ASSERT_TRUE(controller.waitForDone(kWaitMs));
    ASSERT_EQ(grabber.calls.size(), 2);
    EXPECT_EQ(grabber.calls[0].seconds, 10);
    EXPECT_EQ(grabber.calls[1].seconds, 5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !node->thumbnail().isNull(); }, kWaitMs));
    EXPECT_EQ(node->thumbnail().size(), QSize(40, 30));
}

// A clip without a duration that ends before the drawn second (a 4 s recording written through
// a pipe) is grabbed again at its first second.
TEST(KWThumbnailCapture, AClipWithoutADurationIsGrabbedAtItsFirstSecondWhenTheDrawnOneIsBlank)
{
    FakeGrabber grabber;
    grabber.answer = jpegBytes(QSize(40, 30));
    grabber.blankSeconds = {4, 5, 6, 7, 8, 9};
    KWCaptureController controller(grabber.function());
    const float unknown[] = {0.0f, std::numeric_limits<float>::quiet_NaN()};
    QList<std::shared_ptr<KWFileNode>> items;
    // Twenty items: the drawn second falls in the blank part for some of them.
    for (int i = 0; i < 20; ++i) {
        items << item(QStringLiteral("/videos/piped-%1.mkv").arg(i), {videoTrack(640, 480, unknown[i % 2])});
        controller.addJob(items.last());
    }
    ASSERT_TRUE(controller.waitForDone(kWaitMs));
    int retried = 0;
    for (qsizetype i = 0; i < grabber.calls.size(); ++i) {
        if (!grabber.blankSeconds.contains(grabber.calls[i].seconds))
            continue;
        ++retried;
        ASSERT_LT(i + 1, grabber.calls.size());
        EXPECT_EQ(grabber.calls[i + 1].path, grabber.calls[i].path);
        EXPECT_EQ(grabber.calls[i + 1].seconds, 0) << "a blank second is followed by the first";
    }
    EXPECT_EQ(grabber.calls.size(), items.size() + retried);
    for (const auto &node : items) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !node->thumbnail().isNull(); }, kWaitMs));
        EXPECT_EQ(node->thumbnail().size(), QSize(40, 30)) << node->path().toStdString();
    }
}

// Items that cannot or need not be grabbed, and grabs that give no picture.
TEST(KWThumbnailCapture, PlaceholdersStandInWhereNoFrameCanBeShown)
{
    enum Grab { Answers, Empty, NotAPicture, Throws };
    const QImage logo = logoPlaceholder();
    const QImage drm =
        KWPlaceholderThumbnail(kKWPlaceholderThumbnailWidth, kKWPlaceholderThumbnailHeight, kKWProtectedThumbnailText);
    ASSERT_NE(logo, drm);
    const struct {
        const char *name;
        QList<std::shared_ptr<KWTVideo>> tracks;
        Grab grab;
        bool queued;           // false: decided in addJob itself
        QList<int> grabs;      // the seconds the grabber was asked for
        const QImage &expected;
    } cases[] = {
        {"no video track", {}, Answers, false, {}, logo},
        {"protected track", {videoTrack(640, 480, 60.0f), videoTrack(640, 480, 60.0f, QStringLiteral("DRMI"))}, Answers,
         false, {}, drm},
        // Too short: queued, but the capture grabs nothing and fails.
        {"0.8 s clip", {videoTrack(640, 480, 0.8f)}, Answers, true, {}, logo},
        {"exactly one second", {videoTrack(640, 480, 1.0f)}, Answers, true, {}, logo},
        // A grab without a picture is tried once more at half the duration.
        {"grab gives nothing", {videoTrack(640, 480, 60.0f)}, Empty, true, {10, 30}, logo},
        {"grab gives no picture", {videoTrack(640, 480, 60.0f)}, NotAPicture, true, {10, 30}, logo},
        {"grab throws", {videoTrack(640, 480, 60.0f)}, Throws, true, {10, 30}, logo},
        {"a short clip is not asked twice for one second", {videoTrack(640, 480, 4.0f)}, Empty, true, {2}, logo},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeGrabber grabber;
        grabber.answer = c.grab == Answers ? jpegBytes(QSize(64, 48))
                         : c.grab == NotAPicture ? QByteArray("\xff\xd8 this is not a picture")
                                                 : QByteArray();
        grabber.fail = c.grab == Throws;
        KWCaptureController controller(grabber.function());
        auto node = item(QStringLiteral("/videos/b.mov"), c.tracks);
        controller.addJob(node);
        // Decided on the spot, a placeholder is stored before addJob returns on the GUI thread;
        // a queued capture's result only through the event loop.
        EXPECT_EQ(node->thumbnail().isNull(), c.queued);
        ASSERT_TRUE(controller.waitForDone(kWaitMs));
        QList<int> grabs;
        for (const auto &call : grabber.calls)
            grabs << call.seconds;
        EXPECT_EQ(grabs, c.grabs);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !node->thumbnail().isNull(); }, kWaitMs));
        EXPECT_EQ(node->thumbnail(), c.expected);
    }
}

// The media loader hands items over from its worker thread, quickly one after another.
TEST(KWThumbnailCapture, TenJobsRunOneAtATimeInOrderAndReachObserversOnTheGuiThread)
{
    constexpr int kItems = 10;
    FakeGrabber grabber;
    grabber.answer = jpegBytes(QSize(32, 24));
    grabber.delay = std::chrono::milliseconds(15);
    KWCaptureController controller(grabber.function());

    QList<std::shared_ptr<KWFileNode>> items;
    QList<int> heard;
    std::set<QThread *> threads;
    for (int i = 0; i < kItems; ++i) {
        auto node = item(QStringLiteral("/videos/clip%1.mp4").arg(i), {videoTrack(160, 120, 30.0f)});
        QObject::connect(
            node->notifier(), &ZQMediaNodeNotifier::thumbnailChanged, node->notifier(),
            [&heard, &threads, i] {
                heard.append(i);
                threads.insert(QThread::currentThread());
            },
            Qt::DirectConnection);
        items.append(node);
    }
    // One item without video among them: its placeholder, decided on the loader thread, also
    // arrives on the GUI thread.
    auto audioOnly = item(QStringLiteral("/videos/song.mp4"), {});
    QObject::connect(
        audioOnly->notifier(), &ZQMediaNodeNotifier::thumbnailChanged, audioOnly->notifier(),
        [&threads] { threads.insert(QThread::currentThread()); }, Qt::DirectConnection);

    std::thread loader([&] {
        for (int i = 0; i < kItems; ++i) {
            controller.addJob(items[i]);
            if (i == kItems / 2)
                controller.addJob(audioOnly);
        }
    });
    loader.join();

    EXPECT_TRUE(QTest::qWaitFor([&] { return heard.size() == kItems && !audioOnly->thumbnail().isNull(); }, kWaitMs));
    ASSERT_TRUE(controller.waitForDone(kWaitMs));
    EXPECT_EQ(grabber.mostAtOnce.load(), 1);
    ASSERT_EQ(grabber.calls.size(), kItems);
    QList<int> expectedOrder;
    for (int i = 0; i < kItems; ++i) {
        expectedOrder.append(i);
        EXPECT_EQ(grabber.calls[i].path, QStringLiteral("/videos/clip%1.mp4").arg(i));
    }
    EXPECT_EQ(heard, expectedOrder);
    EXPECT_EQ(threads, std::set<QThread *>{QCoreApplication::instance()->thread()});
    EXPECT_EQ(audioOnly->thumbnail(), logoPlaceholder());
}

} // namespace
