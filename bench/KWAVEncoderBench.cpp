// Driver overhead of the av encoder: a whole encode through the C API (as the conversion
// manager drives it, progress polled once a second) against the same translated ffmpeg command
// run directly. Prints the medians and their ratio.
//
// usage: bench_avencoder [rounds] [seconds of source]

#include "KWBenchSupport.h"

#include "convertAndProfile/encoder/KWAVEncoder.h"
#include "convertAndProfile/encoder/KWAVEncoderCommand.h"
#include "platform/KWProcessRunner.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <sys/resource.h>

using namespace velmora::bench;

namespace {

constexpr int kDefaultRounds = 5;
constexpr int kDefaultSourceSeconds = 20;
constexpr double kOverheadTarget = 1.03;

void dropLine(const char *) {}
void dropEvent(void *, int32_t) {}

// One pass as the conversion manager runs it: init, log callback, encode while another thread
// polls the three figures once a second, release.
bool runThroughDriver(const QList<QByteArray> &vector, int duration)
{
    QList<QByteArray> texts = vector;
    std::vector<char *> argv;
    for (QByteArray &text : texts)
        argv.push_back(text.data());
    AVEncoderInit(&dropEvent, nullptr);
    AVEncoderSetLogCallback(&dropLine);
    std::atomic<bool> done{false};
    std::thread poller([&] {
        while (!done) {
            for (int i = 0; i < 20 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            AVEncoderProgress();
            AVEncoderCurrentTime();
            AVEncoderSpeed();
        }
    });
    const int result = AVEncoderEncode(static_cast<int>(argv.size()), argv.data(), duration);
    done = true;
    poller.join();
    AVEncoderRelease();
    return result == kAVEncoderSucceeded;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = numberArgument(argc, argv, 1, kDefaultRounds);
    const int sourceSeconds = numberArgument(argc, argv, 2, kDefaultSourceSeconds);

    // The driver's log goes to a folder of this run, not to the user's.
    KWBenchApplication application(argc, argv);
    if (!application.isValid())
        return 1;
    const QString work = application.workPath();

    const QString ffmpeg = KWAVEncoderFFmpegPath();
    if (ffmpeg.isEmpty()) {
        std::fprintf(stderr, "ffmpeg not found\n");
        return 1;
    }
    const QString source = work + QStringLiteral("/source.mp4");
    std::printf("making a %d s 640x360 source...\n", sourceSeconds);
    if (!makeTestSource(ffmpeg, source, sourceSeconds)) {
        std::fprintf(stderr, "could not make the source\n");
        return 1;
    }

    // A builder's vector (slot 0 "encoder", the old option vocabulary) and its translation.
    const QByteArray output = QFile::encodeName(work + QStringLiteral("/out.mp4"));
    const QList<QByteArray> vector = {"encoder", "-d", "-y", "-i", QFile::encodeName(source), "-c:v", "libx264",
                                      "-preset", "veryfast", "-rc_lookahead", "20", "-c:a", "aac", "-b:a",
                                      "128k", output};
    KWAVEncoderTranslationContext translation;
    translation.ffmpegPath = QFile::encodeName(ffmpeg);
    const QList<QByteArray> command = KWAVEncoderTranslateArguments(vector, translation);
    std::printf("command: %s\n", KWAVEncoderArgumentsForLog(command).toUtf8().constData());

    // Warm the caches once each, then alternate so that drift hits both alike.
    if (!runQuietly(command) || !runThroughDriver(vector, sourceSeconds)) {
        std::fprintf(stderr, "the encode failed\n");
        return 1;
    }
    std::vector<double> direct, driver, driverCpu;
    for (int round = 0; round < rounds; ++round) {
        const bool driverFirst = round % 2;
        for (int step = 0; step < 2; ++step) {
            const Clock::time_point start = Clock::now();
            const double cpuBefore = cpuSeconds(RUSAGE_SELF);
            const bool viaDriver = (step == 0) == driverFirst;
            const bool ok = viaDriver ? runThroughDriver(vector, sourceSeconds) : runQuietly(command);
            if (!ok) {
                std::fprintf(stderr, "the encode failed\n");
                return 1;
            }
            (viaDriver ? driver : direct).push_back(secondsSince(start));
            if (viaDriver)
                driverCpu.push_back(cpuSeconds(RUSAGE_SELF) - cpuBefore);
        }
        std::printf("round %d: direct %.3f s, driver %.3f s\n", round + 1, direct.back(), driver.back());
    }
    const double ratio = median(driver) / median(direct);
    std::printf("encode through the driver vs ffmpeg run directly (median of %d): %.3f s / %.3f s = ratio %.4f "
                "(overhead %+.2f %%, target <= %.0f %%)\n",
                rounds, median(driver), median(direct), ratio, (ratio - 1) * 100, (kOverheadTarget - 1) * 100);
    // Wall times of whole encodes carry the machine's noise; the driver's own CPU time does not.
    std::printf("driver's own CPU time per encode (median): %.1f ms = %.2f %% of the encode\n",
                median(driverCpu) * 1000, median(driverCpu) / median(direct) * 100);
    return 0;
}
