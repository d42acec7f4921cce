// How long a Stop takes to end a running conversion, per engine: from the Stop call to the end of
// the run (the driver's start function returning) for an ffmpeg encode, a mencoder DVD title
// encode (the two-step iPod route, stopped in its mencoder step), a DVD backup to an ISO image
// (the backup program copying a large image) and the slideshow engine rendering a show. The
// program promises 2 s for each. The reference is the process runner stopping a child that ends
// on SIGTERM at once (`sleep`), measured in the same rounds. Prints the median and the largest
// time of each, the median's ratio to the reference and to the 2 s promise; a report, not a gate.
//
// Quit is measured apart, against its own promise of 3 s: the controller of the main window runs
// a conversion of a long file under its progress sheet, as the application does, and the quit
// sequence's call to it is timed from the call until the controller is gone and no engine child
// of this process is left.
//
// usage: bench_engine_stop [rounds]

#include "KWBenchSupport.h"

#include "convertAndProfile/encoder/KWAVEncoder.h"
#include "convertAndProfile/encoder/KWDVDBackupModules.h"
#include "convertAndProfile/encoder/KWMEncoderCore.h"
#include "imageToVideo/ZQImageEngine.h"
#include "mainwindow/ZQAppController.h"
#include "mainwindow/ZQProgressController.h"
#include "platform/KWProcessRunner.h"
#include "settings/KWAppSetting.h"
#include "settings/KWSetting.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace velmora::bench;

namespace {

constexpr int kDefaultRounds = 3;
constexpr double kPromiseMs = 2000;
constexpr double kQuitPromiseMs = 3000;
constexpr int kQuitSourceSeconds = 120;
// How long a round waits for a run to start or for the engine's children to go: a hang guard.
constexpr int kGuardMs = 60000;

// Starts the run on a thread, waits until running() holds (or the run ended), calls stop and
// returns the milliseconds from the stop call to the run's end; negative when the run ended
// before it could be stopped or did not end as stopped.
double stopToEnd(const std::function<bool()> &run, const std::function<bool()> &running, const std::function<void()> &stop)
{
    std::atomic<bool> done{false};
    bool stopped = false;
    Clock::time_point ended;
    std::thread worker([&] {
        stopped = run();
        ended = Clock::now();
        done = true;
    });
    while (!done && !running())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done) {
        worker.join();
        return -1;
    }
    const Clock::time_point asked = Clock::now();
    stop();
    worker.join();
    return stopped ? std::chrono::duration<double, std::milli>(ended - asked).count() : -1;
}

// A record's vector as a builder leaves it: "encoder", then the words.
struct Vector {
    explicit Vector(const QStringList &words)
    {
        for (const QString &word : words)
            texts.append(QFile::encodeName(word));
        for (QByteArray &text : texts)
            argv.push_back(text.data());
    }
    QList<QByteArray> texts;
    std::vector<char *> argv;
};

double referenceRound()
{
    KWProcessRunner runner;
    KWProcessRunner::Options options;
    std::atomic<bool> started{false};
    options.onStdoutLine = [&](const QByteArray &) { started = true; };
    return stopToEnd(
        [&] {
            return runner.run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo started; exec sleep 30")},
                              options).outcome == KWProcessOutcome::Stopped;
        },
        [&] { return started.load(); }, [&] { runner.stop(); });
}

double ffmpegRound(const QString &source, const QString &out)
{
    // -re paces the read at the clip's speed: the encode is still running when the Stop comes.
    Vector vector({QStringLiteral("encoder"), QStringLiteral("-y"), QStringLiteral("-re"), QStringLiteral("-i"), source,
                   QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                   QStringLiteral("ultrafast"), QStringLiteral("-c:a"), QStringLiteral("aac"), out});
    if (AVEncoderInit([](void *, int32_t) {}, nullptr) != 0)
        return -1;
    const double result = stopToEnd(
        [&] { return AVEncoderEncode(int(vector.argv.size()), vector.argv.data(), 30) == kAVEncoderStopped; },
        [] { return AVEncoderCurrentTime() >= 1; }, [] { AVEncoderStop(); });
    AVEncoderRelease();
    return result;
}

double mencoderRound(const QString &disc, const QString &outFolder)
{
    // The iPod route of a DVD title: mencoder encodes, then ffmpeg remuxes; stopped in mencoder.
    const QString words =
        QStringLiteral("encoder dvd://1 -dvd-device %1 -ss 0 -of lavf -lavfopts format=ipod -sws 2 -af volnorm=1 "
                       "-srate 44100 -channels 2 -aspect 16:9 -vf pp,scale=-2:360,eq2=1:1:0:1,harddup,fixpts -ofps 25 "
                       "-oac faac -faacopts br=128:mpeg=4:object=2:raw -ovc x264 -x264encopts "
                       "crf=22:sar=1/1:threads=auto:bitrate=800:level_idc=30:bframes=0:no8x8dct:frameref=6:"
                       "global_header:partitions=all:keyint=60:nocabac:me=umh:subq=9:weightp=0:profile=baseline:"
                       "level=30 -aid 1 -o %2/Movie_T1.m4v")
            .arg(disc, outFolder);
    Vector vector(words.split(QLatin1Char(' ')));
    static std::mutex conversionLock;
    Encoder_Init([](void *, int32_t) -> int32_t { return 0; }, &conversionLock);
    Encoder_Config(0);
    const double result = stopToEnd(
        [&] { return Encoder_Start(int(vector.argv.size()), vector.argv.data(), 0) == kEncoderStopped; },
        [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            KWEncodeProgress progress{};
            std::lock_guard lock(conversionLock);
            Encoder_Progress(&progress);
            return progress.frame_number > 0;
        },
        [] {
            std::lock_guard lock(conversionLock);
            Encoder_Stop();
        });
    Encoder_Release();
    return result;
}

double isoBackupRound(const QString &image, const QString &out)
{
    Vector vector({image, out, QStringLiteral("iso")});
    static std::atomic<int> events{0};
    events = 0;
    ISOBackupSetCallback([](void *, int32_t) { ++events; }, nullptr);
    const double result = stopToEnd(
        [&] { return ISOBackupStart(int(vector.argv.size()), vector.argv.data(), 600) == kKWDVDBackupStopped; },
        [] { return events.load() > 0 && ISOBackupProgress() >= 0; }, [] { ISOBackupStop(); });
    ISOBackupClearCallback();
    QFile::remove(out);
    return result;
}

double slideshowRound(const QStringList &photos)
{
    ZQImageEngine engine;
    engine.setDataSource(photos);
    engine.setShowDuration(20);   // about six minutes of show: still rendering when the Stop comes
    engine.setEffectList({9});
    engine.setVideoFrameResolution(QSizeF(640, 360));
    engine.setFrameRate(24);
    return stopToEnd(
        [&] {
            engine.beginEncoding();
            return engine.finiallyVideoPath().isEmpty();
        },
        [&] { return engine.currentFrame() > 0; }, [&] { engine.stopEncoding(); });
}

// Processes events until the condition holds; false when the guard passed first.
bool processEventsUntil(const std::function<bool()> &condition)
{
    const Clock::time_point start = Clock::now();
    while (!condition()) {
        if (secondsSince(start) * 1000 > kGuardMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The milliseconds from the quit sequence's call to the controller, while its run encodes the
// source through ffmpeg, until the controller is gone and this process has no child left;
// negative when the run did not get going or a child outlived the guard.
double quitRound(const QString &source, const QString &outFolder)
{
    KWSetting::shareSetting()->appSetting()->setVideoOutputDirectory(outFolder);
    // The item's thumbnail grab is a child too: it ends before the run starts.
    const ZQMediaList items = makeGeneralH264Items({source});
    if (items.isEmpty())
        return -1;

    QWidget window;
    window.resize(700, 500);
    window.show();
    auto controller = std::make_unique<ZQAppController>();
    controller->setMainWindow(&window);
    controller->mediaFiles() = items;
    controller->startConvertProgressView();
    ZQProgressController *sheet = controller->progressController();
    const bool encoding = sheet && processEventsUntil([&] {
        return !controller->isConverting() || (sheet->stopButton()->isEnabled() && AVEncoderCurrentTime() >= 1);
    });
    if (!encoding || !controller->isConverting())
        return -1;

    const Clock::time_point asked = Clock::now();
    controller->onApplicationWillTerminate();
    controller.reset();
    const bool childless = processEventsUntil([] { return velmora::test::childrenOf(::getpid()).isEmpty(); });
    const double elapsed = secondsSince(asked) * 1000;
    return childless ? elapsed : -1;
}

QStringList makePhotos(const QString &folder)
{
    QStringList photos;
    for (int i = 0; i < 18; ++i) {
        QImage image(800, 600, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 20, 200, 220));
        QPainter(&image).fillRect(100 + i * 20, 100, 200, 200, Qt::white);
        photos.append(folder + QStringLiteral("/photo%1.png").arg(i, 2, 10, QLatin1Char('0')));
        image.save(photos.last());
    }
    return photos;
}

void print(const char *name, const std::vector<double> &times, double reference, double promise = kPromiseMs)
{
    std::vector<double> valid;
    std::copy_if(times.begin(), times.end(), std::back_inserter(valid), [](double t) { return t >= 0; });
    if (valid.empty()) {
        std::printf("  %-34s no round ended as stopped\n", name);
        return;
    }
    const double middle = median(valid);
    std::printf("  %-34s %8.1f %8.1f %9.1f %9.2f%s\n", name, middle, *std::max_element(valid.begin(), valid.end()),
                reference > 0 ? middle / reference : 0.0, middle / promise,
                valid.size() < times.size() ? "  (some rounds did not end as stopped)" : "");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir work;
    isolateSettingsIn(work.path(), VELMORA_BENCH_BUNDLE_DIR);
    QApplication app(argc, argv);
    nameApplication();
    const int rounds = numberArgument(argc, argv, 1, kDefaultRounds);

    const QString source = work.path() + QStringLiteral("/source.mp4");
    const QString longSource = work.path() + QStringLiteral("/long.mp4");
    const QString discFolder = work.path() + QStringLiteral("/dvd");
    const QString image = work.path() + QStringLiteral("/large.iso");
    QDir().mkpath(discFolder);
    if (!makeTestSource(QStringLiteral("ffmpeg"), source, 30) || !makeTestDisc(QStringLiteral("ffmpeg"), discFolder, 30)
        || !makeTestSource(QStringLiteral("ffmpeg"), longSource, kQuitSourceSeconds)) {
        std::fprintf(stderr, "the test source or disc could not be made\n");
        return 1;
    }
    {
        QFile file(image);
        // 64 GiB of holes: a copy that lasts far longer than a round.
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(64) << 30)) {
            std::fprintf(stderr, "the large image could not be made\n");
            return 1;
        }
    }
    const QStringList photos = makePhotos(work.path());
    const QString out = work.path() + QStringLiteral("/out");
    QDir().mkpath(out);

    const QString quitOut = work.path() + QStringLiteral("/quit");
    QDir().mkpath(quitOut);

    std::vector<double> reference, ffmpeg, mencoder, backup, slideshow, quit;
    for (int i = 0; i < rounds; ++i) {
        reference.push_back(referenceRound());
        ffmpeg.push_back(ffmpegRound(source, out + QStringLiteral("/encode.mp4")));
        mencoder.push_back(mencoderRound(discFolder + QStringLiteral("/disc"), out));
        backup.push_back(isoBackupRound(image, out + QStringLiteral("/backup.iso")));
        slideshow.push_back(slideshowRound(photos));
        quit.push_back(quitRound(longSource, quitOut));
    }
    const double ref = median(reference);
    std::printf("Stop to the end of the run, %d rounds, in ms (promise: %.0f ms)\n", rounds, kPromiseMs);
    std::printf("  %-34s %8s %8s %9s %9s\n", "", "median", "largest", "/ runner", "/ promise");
    print("process runner, sleep (reference)", reference, ref);
    print("ffmpeg encode", ffmpeg, ref);
    print("mencoder DVD title (two-step)", mencoder, ref);
    print("DVD backup to an ISO image", backup, ref);
    print("slideshow engine", slideshow, ref);
    std::printf("Quit during a conversion to the end of the controller and its children, in ms (promise: %.0f ms)\n",
                kQuitPromiseMs);
    print("quit, ffmpeg encode under the sheet", quit, ref, kQuitPromiseMs);
    return 0;
}
