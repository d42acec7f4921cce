// From Play to the first picture in the main preview, for a file and for a DVD title, against
// mplayer alone showing the first frame of the same input (its yuv4mpeg output read until the
// first frame is complete). Prints the median of the rounds and the ratio, and where our time
// goes: until the player program runs, until mplayer says "Starting playback...", until the
// frame size reaches the control, until the first frame is in the view.
//
// usage: bench_play_start [rounds]   (5 when not given)

#include "KWBenchSupport.h"

#include "model/KWDVDNode.h"
#include "model/KWDVDUtility.h"
#include "model/KWFileNode.h"
#include "model/ZQDVDInfoCapture.h"
#include "model/ZQDVDSourceInfo.h"
#include "platform/KWFrameTransport.h"
#include "platform/KWNotificationCenter.h"
#include "playerModel/ZQMPlayerProcessControl.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtWidgets/QApplication>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora::bench;

namespace {

// Each round plays an input through one ZQMPlayerProcessControl in an offscreen window, then
// starts a separate mplayer on the same input and reads its output up to one whole frame. Both
// measurements return seconds, with -1 for a moment that was not reached, and a missing picture or
// reference ends the program with status 1. The control is reused for all rounds and rows, so
// playToFirstFrame stops the player and waits for its process to go before it returns.
constexpr int kDefaultRounds = 5;

// Seconds until mplayer has written its first whole frame; negative on failure.
double mplayerFirstFrame(const QStringList &input)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    std::vector<std::string> words{"mplayer", "-noconfig", "all", "-nolirc", "-really-quiet", "-ao", "null", "-vo",
                                   "yuv4mpeg:file=/dev/fd/3"};
    for (const QString &word : input)
        words.push_back(word.toStdString());
    // The pointers are taken only once words is complete: a later push_back could move the strings
    // and leave argv dangling.
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    // execvp finds the end of the list by this null.
    argv.push_back(nullptr);
    // Taken before the fork, so process creation and program loading are part of the reference, as
    // they are in our own time.
    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(fds[1], 3);
        // The standard streams go to /dev/null, leaving descriptor 3 for the video. If the exec
        // fails, the child exits, the pipe closes and the parent's read ends with elapsed still
        // -1.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp("mplayer", argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The header line, "FRAME\n", then width x height x 3 / 2 bytes.
    std::string seen;
    // Stays -1 until the header line is complete, since a read may end in the middle of it.
    long frameBytes = -1;
    char buffer[65536];
    double elapsed = -1;
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        seen.append(buffer, size_t(n));
        if (frameBytes < 0 && seen.find('\n') != std::string::npos) {
            const std::string header = seen.substr(0, seen.find('\n'));
            // For 640x360 this gives 640 * 360 * 3 / 2 = 345600 bytes, so at least six reads of
            // the 65536-byte buffer are needed. Widening to long comes before the multiplication.
            const int w = KWY4MHeaderNumber(header, 'W'), h = KWY4MHeaderNumber(header, 'H');
            frameBytes = long(w) * h * 3 / 2;
        }
        const size_t frame = seen.find("FRAME\n");
        // The 6 is the length of "FRAME\n"; what follows it must hold the full picture, so a
        // partly written frame does not count.
        if (frameBytes > 0 && frame != std::string::npos && long(seen.size() - frame - 6) >= frameBytes) {
            // Read before the kill and wait below, which keeps the child's teardown out of the
            // result.
            elapsed = secondsSince(start);
            break;
        }
    }
    ::close(fds[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return elapsed;
}

// Seconds since the clock started in playToFirstFrame; -1 means the stage was not seen.
struct Stages {
    double launched = -1, starting = -1, frameSize = -1, picture = -1;
};

// Play as the main window's Play does, until the first frame is in the view; then stop.
Stages playToFirstFrame(ZQMPlayerProcessControl &control, const std::shared_ptr<ZQBasicMediaNode> &item)
{
    Stages stages;
    QElapsedTimer clock;
    KWNotificationCenter &center = KWNotificationCenter::defaultCenter();
    // Only the address matters: it identifies both observers, so one removeObserver call drops
    // them together. That must happen before returning, because the callbacks refer to locals of
    // this function.
    int token = 0;
    center.addObserver(&token, kZQMPlayerControlPlaybackDidStart,
                       [&](const KWNotification &) { stages.starting = clock.nsecsElapsed() / 1e9; });
    center.addObserver(&token, kZQMPlayerControlPlaybackWillStart,
                       [&](const KWNotification &) { stages.frameSize = clock.nsecsElapsed() / 1e9; });
    // Without this, the picture left by the previous round would end the wait below at once.
    control.openGLView()->clearFrame();
    clock.start();
    // A DVD title fails this cast and is started without a duration being set.
    if (const auto file = std::dynamic_pointer_cast<KWFileNode>(item))
        control.setVideoDuration(file->currentVideoTrackDuration());
    control.startPlaybackWithNode(item);
    while (clock.elapsed() < 60000) {
        // The sign test keeps the first sighting of the process; later passes leave it alone.
        if (stages.launched < 0 && control.playerPid() > 0)
            stages.launched = clock.nsecsElapsed() / 1e9;
        if (!control.openGLView()->frame().isNull()) {
            stages.picture = clock.nsecsElapsed() / 1e9;
            break;
        }
        // The loop has to keep handling events while it polls, since it runs in the thread that
        // would otherwise dispatch them. The short sleep after it limits the spinning and adds
        // little to the measured time.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    center.removeObserver(&token);
    control.stopPlay();
    // The clock is still the one started at Play, so a playback that used up its 60 s leaves about
    // 60 s more for the process to end.
    while (control.playerPid() != 0 && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return stages;
}

struct Row {
    const char *label;
    std::shared_ptr<ZQBasicMediaNode> item;
    QStringList mplayerInput;
};

} // namespace

int main(int argc, char **argv)
{
    const int rounds = numberArgument(argc, argv, 1, kDefaultRounds);
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    // Settings folders and environment variables are put in place before QApplication is
    // constructed, because Qt picks its platform plugin at that point.
    isolateSettingsIn(work.path(), VELMORA_BENCH_BUNDLE_DIR);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
    QApplication app(argc, argv);
    nameApplication();

    const QString clip = work.filePath(QStringLiteral("clip.mp4"));
    if (!makeTestSource(QStringLiteral("ffmpeg"), clip, 10) || !makeTestDisc(QStringLiteral("ffmpeg"), work.path(), 10)) {
        std::fprintf(stderr, "the inputs could not be made (ffmpeg, dvdauthor)\n");
        return 1;
    }
    const QString disc = work.path() + QStringLiteral("/disc");
    const auto source = ZQDVDSourceInfo::sourceInfoWithPath(disc);
    const std::optional<QVariantMap> data = ZQDVDUtilities::readDVDIFODevice(source->path(), source->devicePath());
    const auto file = KWFileNode::fileNodeWithFile(clip);
    if (!data || !file) {
        std::fprintf(stderr, "the inputs could not be read\n");
        return 1;
    }
    const auto dvd = KWDVDNode::dvdNodeWithDataSourceInfo(*data, source);
    // The capture has to finish before the titles are checked and the first one is taken for a
    // row.
    ZQDVDInfoCapture::DVDInfoCapture()->waitForDone();
    if (dvd->titles().isEmpty())
        return 1;

    QWidget host;
    host.resize(480, 360);
    host.show();
    // Declared after host, so it is destroyed first, while the window holding its view still
    // exists.
    ZQMPlayerProcessControl control;
    control.playbackView()->setParent(&host);
    control.adjust(QRect(40, 30, 400, 300));
    control.playbackView()->show();

    const Row rows[] = {
        {"file (640x360 H.264)", file, {clip, "-nosound"}},
        {"DVD title (PAL 16:9)", dvd->titles().first(),
         {QStringLiteral("dvdnav://1"), QStringLiteral("-dvd-device"), disc, QStringLiteral("-nosub")}},
    };
    std::printf("median of %d rounds, seconds from Play to the first picture\n", rounds);
    for (const Row &row : rows) {
        std::vector<double> ours, alone, launched, starting, frameSize;
        // Runs one pass more than asked: with 5 rounds there are six, and five are recorded. A
        // failure in the warming pass still ends the program.
        for (int round = 0; round <= rounds; ++round) {
            const Stages stages = playToFirstFrame(control, row.item);
            const double reference = mplayerFirstFrame(row.mplayerInput);
            if (stages.picture < 0 || reference < 0) {
                std::fprintf(stderr, "%s: no first frame\n", row.label);
                return 1;
            }
            if (round == 0)
                continue;   // warms the caches
            ours.push_back(stages.picture);
            alone.push_back(reference);
            launched.push_back(stages.launched);
            starting.push_back(stages.starting);
            frameSize.push_back(stages.frameSize);
        }
        const double oursMedian = median(ours), aloneMedian = median(alone);
        std::printf("%-22s ours %.3f s, mplayer alone %.3f s, ratio %.2f\n", row.label, oursMedian, aloneMedian,
                    oursMedian / aloneMedian);
        // Each median is taken separately, so the stages shown may come from different rounds.
        // They are all measured from Play, not from the stage before, and so are not to be added
        // up.
        std::printf("%-22s program running %.3f s, \"Starting playback...\" %.3f s, frame size %.3f s\n", "",
                    median(launched), median(starting), median(frameSize));
    }
    return 0;
}
