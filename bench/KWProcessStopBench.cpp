// How quickly the process runner answers: the time a stop() call takes, from stop() to the end
// of the run for a child that ends on SIGTERM and for one that ignores it (grace period 300 ms),
// from a 200 ms timeout to the end of the run, and from the child's exit to the end of the run
// while a grandchild still holds the pipes. Prints the medians in milliseconds.
//
// usage: bench_process_stop [rounds]

#include "KWBenchSupport.h"

#include "platform/KWProcessRunner.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

using namespace velmora::bench;

namespace {

constexpr int kDefaultRounds = 10;

double ms(double seconds)
{
    return seconds * 1000.0;
}

// Runs the shell line, calls stop() once it printed its first line; returns the stop() call's
// time and the time from stop() to the end of the run.
std::pair<double, double> stopRound(const QString &line, int graceMs)
{
    KWProcessRunner runner;
    KWProcessRunner::Options options;
    options.stopGraceMs = graceMs;
    std::atomic<bool> started{false};
    options.onStdoutLine = [&](const QByteArray &) { started = true; };
    Clock::time_point stopped;
    double callSeconds = 0;
    std::thread stopper([&] {
        while (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stopped = Clock::now();
        runner.stop();
        callSeconds = secondsSince(stopped);
    });
    runner.run(QStringLiteral("sh"), {QStringLiteral("-c"), line}, options);
    const double endSeconds = secondsSince(stopped);
    stopper.join();
    return {callSeconds, endSeconds};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;

    std::vector<double> stopCall, stopToEnd, graceToEnd, timeoutToEnd, grandchild;
    for (int i = 0; i < rounds; ++i) {
        const auto [call, end] = stopRound(QStringLiteral("echo started; exec sleep 30"), 1500);
        stopCall.push_back(ms(call));
        stopToEnd.push_back(ms(end));
        graceToEnd.push_back(
            ms(stopRound(QStringLiteral("trap '' TERM; echo started; while :; do sleep 0.05; done"), 300).second));

        KWProcessRunner runner;
        KWProcessRunner::Options options;
        options.timeoutMs = 200;
        Clock::time_point start = Clock::now();
        runner.run(QStringLiteral("sleep"), {QStringLiteral("30")}, options);
        timeoutToEnd.push_back(ms(secondsSince(start)) - 200);

        start = Clock::now();
        runner.run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 5 & echo done")}, {});
        grandchild.push_back(ms(secondsSince(start)));
    }
    std::printf("process runner, %d rounds, medians in ms\n", rounds);
    std::printf("  stop() call                        %8.2f\n", median(stopCall));
    std::printf("  stop() to end, child ends on TERM  %8.2f\n", median(stopToEnd));
    std::printf("  stop() to end, TERM ignored (300)  %8.2f\n", median(graceToEnd));
    std::printf("  timeout (200) to end               %8.2f\n", median(timeoutToEnd));
    std::printf("  run with a grandchild on the pipes %8.2f\n", median(grandchild));
    return 0;
}
