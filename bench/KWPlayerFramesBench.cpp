// The preview's frame path at full size: a generated 1080p30 clip played unpaced (-benchmark
// -nosound) through the player program into the frame receiver, each frame turned into an RGB
// image as the preview view gets it. Prints frames per second as ratios to ffmpeg's single-
// threaded decode (-threads 1 -f null) and to mplayer's -vo null, best of three runs each, and
// the milliseconds per frame of each stage measured in this process.
//
// usage: bench_player_frames [seconds]

#include "KWBenchSupport.h"

#include "platform/KWFrameReceiver.h"
#include "platform/KWFrameTransport.h"
#include "platform/KWProcessRunner.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace velmora::bench;

namespace {

constexpr int kW = 1920, kH = 1080, kRate = 30;

double bestOf3(const std::function<double()> &run)
{
    double best = 1e9;
    for (int i = 0; i < 3; ++i)
        best = std::min(best, run());
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    const int frames = seconds * kRate;
    QTemporaryDir work;
    qputenv("VELMORA_BUNDLE_PATH", VELMORA_BENCH_BUNDLE_DIR);
    const QString clip = work.filePath(QStringLiteral("clip.mp4"));
    const QByteArray source = QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4").arg(kW).arg(kH).arg(kRate).arg(seconds).toUtf8();
    if (!runQuietly({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-c:v", "libx264",
                     "-preset", "ultrafast", "-g", "30", "-pix_fmt", "yuv420p", QFile::encodeName(clip)})) {
        std::fprintf(stderr, "could not make the clip\n");
        return 1;
    }
    const QByteArray clipName = QFile::encodeName(clip);

    const double ffmpegSeconds = bestOf3([&] {
        const Clock::time_point start = Clock::now();
        runQuietly({"ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1", "-i", clipName, "-f", "null", "-"});
        return secondsSince(start);
    });
    const double mplayerSeconds = bestOf3([&] {
        const Clock::time_point start = Clock::now();
        runQuietly({"mplayer", "-noconfig", "all", "-nolirc", "-really-quiet", "-benchmark", "-nosound", "-vo", "null",
                    clipName});
        return secondsSince(start);
    });

    std::atomic<int> received{0};
    std::atomic<long long> convertNs{0};
    KWFrameReceiver::Callbacks callbacks;
    callbacks.frame = [&](const uint8_t *packed, int w, int h, uint32_t format) {
        const Clock::time_point start = Clock::now();
        const QImage image = KWPacked422ToImage(packed, w, h, format);
        convertNs += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
        if (!image.isNull())
            ++received;
    };
    KWFrameReceiver receiver(QStringLiteral("bench"), callbacks);
    int lastCount = 0;
    const double oursSeconds = bestOf3([&] {
        received = 0;
        convertNs = 0;
        KWProcessRunner runner;
        KWProcessRunner::Options options;
        options.stdinPipe = true;
        const Clock::time_point start = Clock::now();
        runner.run(QStringLiteral(VELMORA_BENCH_BUNDLE_DIR "/Contents/bin/ZARoruve"),
                   {clip, "-benchmark", "-nosound", "-vo", "corevideo:buffer_name=\"bench\""}, options);
        lastCount = received;
        return secondsSince(start);
    });
    const double convertMs = lastCount ? convertNs / 1e6 / lastCount : 0;

    // The other stages on one frame, in this process: the wrapper's I420 to 4:2:2 and the
    // receiver's copy out of the shared memory.
    std::vector<uint8_t> i420(size_t(kW) * kH * 3 / 2, 128), packed(size_t(kW) * kH * 2), copy(packed.size());
    constexpr int kRounds = 30;
    Clock::time_point start = Clock::now();
    for (int i = 0; i < kRounds; ++i)
        KWConvertI420ToPacked422(i420.data(), i420.data() + kW * kH, i420.data() + kW * kH * 5 / 4, kW, kH,
                                 kKWPixelFormatYUVS, packed.data());
    const double packMs = secondsSince(start) * 1000 / kRounds;
    start = Clock::now();
    for (int i = 0; i < kRounds; ++i)
        std::memcpy(copy.data(), packed.data(), packed.size());
    const double copyMs = secondsSince(start) * 1000 / kRounds;

    const double ffmpegFps = frames / ffmpegSeconds;
    const double mplayerFps = frames / mplayerSeconds;
    const double oursFps = lastCount / oursSeconds;
    std::printf("clip: %dx%d, %d frames at %d fps\n", kW, kH, frames, kRate);
    std::printf("ffmpeg -threads 1 -f null:      %7.1f frames/s\n", ffmpegFps);
    std::printf("mplayer -vo null:               %7.1f frames/s\n", mplayerFps);
    std::printf("player program into receiver:   %7.1f frames/s (%d frames received)\n", oursFps, lastCount);
    std::printf("ratio to ffmpeg -threads 1:     %7.2f (target at least 0.25)\n", oursFps / ffmpegFps);
    std::printf("ratio to mplayer -vo null:      %7.2f\n", oursFps / mplayerFps);
    std::printf("ms per frame: I420 to 4:2:2 %.2f, copy out of shared memory %.2f, 4:2:2 to RGB image %.2f, "
                "whole path %.2f\n",
                packMs, copyMs, convertMs, lastCount ? oursSeconds * 1000 / lastCount : 0.0);
    return 0;
}
