// The task list with 1,000 file items: how long the main thread stalls and how much work each
// operation does. The items are probed from a generated clip before the clock starts. Then,
// through the main window controller's load blocker: the items added one per event-loop turn,
// the list cleared and the items added again as one batch; scrolling from top to bottom by wheel
// steps and by dragging the scroller while a worker thread sets prepared thumbnails; every row
// appended to the selection one per turn; the list cleared.
//
// A probe thread posts a stamped call to the main thread every 5 ms; the delay until it runs is
// the stall. Printed per operation: the longest stall and the 99th percentile (the goal of 50 ms
// is judged on an idle machine), and the counts that are the pass criterion: row widgets
// created, widgets placed, records laid out, and the row widgets alive, which must stay bounded
// by the viewport, not by the list.
//
// usage: bench_task_list [items]

#include "KWBenchSupport.h"

#include "Utilities/KWLog.h"
#include "mainwindow/KWAnimation.h"
#include "mainwindow/ZQAppController.h"
#include "model/KWFileNode.h"
#include "platform/KWTemporaryFolder.h"
#include "tableView/ZQMediaTableView.h"

#include <QtCore/QDir>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace velmora::bench;

namespace {

// Posts a stamped call to the main thread every 5 ms and keeps the delays it saw.
class StallProbe {
public:
    explicit StallProbe(QObject *mainThreadObject) : m_target(mainThreadObject)
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                const auto posted = Clock::now();
                QMetaObject::invokeMethod(
                    m_target,
                    [this, posted] {
                        const double ms = secondsSince(posted) * 1000.0;
                        std::lock_guard<std::mutex> lock(m_mutex);
                        m_delays.push_back(ms);
                    },
                    Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~StallProbe()
    {
        m_stop = true;
        m_thread.join();
    }
    void reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_delays.clear();
    }
    // Longest and 99th percentile of the delays since the last reset, in milliseconds.
    std::pair<double, double> take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_delays.empty())
            return {0, 0};
        std::vector<double> sorted = m_delays;
        std::sort(sorted.begin(), sorted.end());
        const double p99 = sorted[std::min(sorted.size() - 1, static_cast<size_t>(sorted.size() * 0.99))];
        return {sorted.back(), p99};
    }

private:
    QObject *m_target;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<double> m_delays;
};

// Runs the steps one per event-loop turn, then calls done.
void runPerTurn(int count, std::function<void(int)> step, std::function<void()> done)
{
    auto index = std::make_shared<int>(0);
    auto next = std::make_shared<std::function<void()>>();
    *next = [=] {
        if (*index >= count) {
            done();
            return;
        }
        step((*index)++);
        QTimer::singleShot(0, *next);
    };
    QTimer::singleShot(0, *next);
}

void waitTurns(int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    KWSetAnimationTimeScale(1.0);

    // ---- Items, before the clock ----
    const QString folder = KWTemporaryFolder::createRunFolder();
    const QString clip = folder + QStringLiteral("/clip.mp4");
    if (!makeTestSource(QStringLiteral("ffmpeg"), clip, 2)) {
        std::fprintf(stderr, "could not make the test clip\n");
        return 1;
    }
    std::vector<std::shared_ptr<ZQBasicMediaNode>> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto item = KWFileNode::fileNodeWithFileSnapshot(clip, false);
        if (!item) {
            std::fprintf(stderr, "could not probe the test clip\n");
            return 1;
        }
        items.push_back(item);
    }
    QImage thumbnail(160, 90, QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(Qt::darkCyan);

    ZQAppController controller;
    controller.onApplicationDidFinishLaunching();
    ZQMediaTableView *table = controller.tableView();
    QWidget *window = controller.mainWindow();
    window->resize(900, 700);
    waitTurns(200);

    StallProbe probe(&app);
    std::printf("task list, %d items, viewport %dx%d\n", count, table->viewport()->width(), table->viewport()->height());
    std::printf("%-32s %9s %9s %9s %9s %11s %8s\n", "operation", "stall ms", "p99 ms", "created", "placed",
                "laid out", "widgets");
    auto report = [&](const char *name) {
        // Let the animations of the operation end inside its measurement.
        waitTurns(700);
        const auto [longest, p99] = probe.take();
        const ZQTableViewCounters &c = table->counters();
        std::printf("%-32s %9.1f %9.1f %9lld %9lld %11lld %8d\n", name, longest, p99,
                    static_cast<long long>(c.widgetsCreated), static_cast<long long>(c.widgetsPlaced),
                    static_cast<long long>(c.recordsLaidOut), table->widgetCount());
        std::fflush(stdout);
        table->resetCounters();
        probe.reset();
    };
    auto start = [&] {
        table->resetCounters();
        probe.reset();
    };
    auto loop = [](const std::function<void(std::function<void()>)> &work) {
        QEventLoop wait;
        work([&wait] { wait.quit(); });
        wait.exec();
    };

    // ---- Adds through the load blocker ----
    start();
    loop([&](std::function<void()> done) {
        runPerTurn(count, [&](int i) { controller.block_loadVideoNode(std::any(items[i])); }, done);
    });
    report("add, one per turn");

    start();
    controller.clearAll();
    report("clear");

    start();
    QTimer::singleShot(0, [&] {
        for (const auto &item : items)
            controller.block_loadVideoNode(std::any(item));
    });
    report("add, one batch");

    // ---- Scrolling while thumbnails arrive ----
    std::atomic<bool> thumbnailsStop{false};
    std::thread thumbnails([&] {
        for (int i = 0; i < count && !thumbnailsStop; ++i) {
            std::static_pointer_cast<KWFileNode>(items[i])->setThumbnail(thumbnail);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    QScrollBar *bar = table->verticalScrollBar();
    bar->setValue(0);
    start();
    loop([&](std::function<void()> done) {
        auto step = std::make_shared<std::function<void()>>();
        *step = [&, step, done] {
            if (bar->value() >= bar->maximum()) {
                done();
                return;
            }
            const QPointF at(table->viewport()->width() / 2.0, table->viewport()->height() / 2.0);
            QWheelEvent wheel(at, table->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(table->viewport(), &wheel);
            QTimer::singleShot(0, *step);
        };
        QTimer::singleShot(0, *step);
    });
    report("scroll by wheel steps");

    start();
    bar->setSliderDown(true);
    loop([&](std::function<void()> done) {
        const int steps = 200;
        runPerTurn(steps + 1, [&](int i) { bar->setSliderPosition(bar->maximum() * i / steps); }, done);
    });
    bar->setSliderDown(false);
    thumbnailsStop = true;
    thumbnails.join();
    report("drag the scroller to the end");

    // ---- Selection and clear ----
    bar->setValue(0);
    start();
    loop([&](std::function<void()> done) {
        runPerTurn(
            static_cast<int>(items.size()),
            [&](int i) {
                table->cellSelectedAppendPostOut(table->recordForItem(items[i].get()), i > 0, true);
            },
            done);
    });
    std::printf("selected rows: %d\n", static_cast<int>(table->viewSelectedCell().size()));
    report("append every row to selection");

    start();
    controller.clearAll();
    report("clear");

    controller.onApplicationWillTerminate();
    return 0;
}
