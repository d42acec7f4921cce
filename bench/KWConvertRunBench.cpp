// Overhead of a whole conversion run: N file items converted to H.264 through the controller's
// job loop (ZQAppController::convertVideos, on a worker thread as the progress sheet runs it)
// against the very ffmpeg commands that run executed, started one after another from here with
// nothing in between. The job loop sleeps 0.1 s after each item on purpose: that pause is
// reported apart (its count is read from the gaps between passes), and the ratio is given
// without it and with it.
//
// The first run is a capture: the av encoder's module driver is wrapped to record each vector
// the builder gave and the times around each pass; the vectors are translated as the driver
// translates them and checked against the commands the driver logged. Timed runs use the real
// driver, and after each one the logged commands are checked again, so the reference side runs
// exactly what the program ran (output files go to another folder).
//
// usage: bench_convert_run [items] [rounds] [seconds of each source] [--manager]
//   --manager: drive the conversion manager directly (begin run, start each item, end run)
//              instead of the controller's job loop; no pauses then.

#include "KWBenchSupport.h"

#include "Utilities/KWLog.h"
#include "mainwindow/ZQAppController.h"
#include "convertAndProfile/KWVideoConvertManager.h"
#include "convertAndProfile/encoder/KWAVEncoderCommand.h"
#include "platform/KWBundle.h"
#include "platform/KWProcessRunner.h"
#include "platform/KWTemporaryFolder.h"
#include "settings/KWAppSetting.h"
#include "settings/KWSetting.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaObject>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

extern char **environ;

using namespace velmora::bench;

namespace {

using Command = QList<QByteArray>;

constexpr int kDefaultItems = 4;
constexpr int kDefaultRounds = 3;
constexpr int kDefaultSourceSeconds = 8;
constexpr double kJobLoopPauseSeconds = 0.1;   // the job loop's sleep after each item
constexpr double kOverheadTarget = 1.03;       // without the pause
constexpr int kSourceFrequencies[] = {440, 523, 659, 784};
const QByteArray kLoggedCommandMarker = "AVEncoder vector as run: ";
// What the av encoder driver gives ffmpeg when the application folder has its own fontconfig.
const QString kFontconfigFolder = QStringLiteral("fontconfig");
const QString kFontconfigFile = QStringLiteral("fontconfig/fonts/fonts.conf");

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Wall time of a timed side, and the CPU time it cost here and in the ffmpeg children.
struct Timing {
    double seconds = 0;
    double ownCpu = 0;
    double childCpu = 0;
};

class Stopwatch {
public:
    Stopwatch() : m_start(Clock::now()), m_own(cpuSeconds(RUSAGE_SELF)), m_children(cpuSeconds(RUSAGE_CHILDREN)) {}
    Timing elapsed() const
    {
        return {secondsSince(m_start), cpuSeconds(RUSAGE_SELF) - m_own, cpuSeconds(RUSAGE_CHILDREN) - m_children};
    }

private:
    Clock::time_point m_start;
    double m_own;
    double m_children;
};

// ---- A private home ----

// HOME, the XDG folders and TMPDIR inside one new folder, so that the settings, the log and the
// private temporary folder of this run never touch the user's. Returns the folder.
QString isolateHome()
{
    const char *base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/velmora-bench-XXXXXX";
    if (!mkdtemp(templ.data()))
        return QString();
    const QString root = QString::fromStdString(templ);
    for (const char *sub : {"/config", "/data", "/cache", "/tmp", "/runtime", "/work"})
        QDir().mkpath(root + QLatin1String(sub));
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("HOME", templ.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (templ + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (templ + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (templ + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (templ + "/runtime").c_str(), 1);
    setenv("TMPDIR", (templ + "/tmp").c_str(), 1);
    return root;
}

// ---- Sources, profile, items ----

// ---- Capture of the vectors ----

struct PassRecord {
    Command given;
    Clock::time_point started;
    Clock::time_point ended;
};

std::mutex g_captureMutex;
std::vector<PassRecord> g_passes;
const KWEncoderModuleDriver *g_realAVEncoder = nullptr;

void capturePrepare(const KWConvertOptions &options) { g_realAVEncoder->prepare(options); }
int captureStart(int argc, char **argv, int duration)
{
    PassRecord pass;
    pass.given = KWAVEncoderArgumentList(argc, argv);
    pass.started = Clock::now();
    const int result = g_realAVEncoder->start(argc, argv, duration);
    pass.ended = Clock::now();
    std::lock_guard lock(g_captureMutex);
    g_passes.push_back(pass);
    return result;
}
void captureFinish() { g_realAVEncoder->finish(); }
void captureStop() { g_realAVEncoder->stop(); }
int captureProgress(KWEncodeProgress *record) { return g_realAVEncoder->progress(record); }
const KWEncoderModuleDriver kCaptureDriver = {capturePrepare, captureStart, captureFinish, captureStop,
                                              captureProgress};

// Whether ffmpeg has the encoder, asked as the driver asks.
bool ffmpegHasEncoder(const QString &ffmpeg, const QByteArray &encoder)
{
    bool present = false;
    KWProcessRunner runner;
    KWProcessRunner::Options options;
    options.onStdoutLine = [&](const QByteArray &line) {
        if (line.startsWith("Encoder " + encoder + " "))
            present = true;
    };
    options.timeoutMs = 10000;
    runner.run(QFile::encodeName(ffmpeg), {"-hide_banner", "-nostdin", "-h", "encoder=" + encoder}, options);
    return present;
}

// The commands the driver logged since the byte offset of the log.
QStringList loggedCommandsSince(qint64 offset)
{
    QFile log(KWCurrentLogFilePath());
    if (!log.open(QIODevice::ReadOnly) || !log.seek(offset))
        return {};
    QStringList commands;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const qsizetype at = line.indexOf(kLoggedCommandMarker);
        if (at >= 0)
            commands << QString::fromUtf8(line.mid(at + kLoggedCommandMarker.size()));
    }
    return commands;
}

qint64 logSize()
{
    return QFileInfo(KWCurrentLogFilePath()).size();
}

bool sameAsLogged(const QList<Command> &commands, const QStringList &logged)
{
    if (logged.size() != commands.size())
        return false;
    for (qsizetype i = 0; i < commands.size(); ++i) {
        if (KWAVEncoderArgumentsForLog(commands[i]) != logged[i])
            return false;
    }
    return true;
}

// ---- The program's side ----

enum class ProgramSide { Controller, Manager };

// One whole run over the items; true when every item converted.
bool runProgram(ProgramSide side, ZQAppController &controller, const ZQMediaList &items)
{
    if (side == ProgramSide::Controller) {
        // As the progress sheet runs it: the job loop on a worker thread, the GUI thread free.
        QEventLoop loop;
        std::thread worker([&] {
            controller.convertVideos(items);
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
        return true;   // the outputs and the logged commands tell whether it worked
    }
    const QString runFolder = KWTemporaryFolder::createRunFolder();
    KWVideoConverterBeginRun(runFolder);
    bool ok = true;
    for (const auto &item : items)
        ok = KWVideoConverterStart(item, 0, nullptr, nullptr) == kKWVideoConverterSucceeded && ok;
    KWVideoConverterEndRun();
    KWTemporaryFolder::removeFolder(runFolder);
    return ok;
}

// ---- The reference side ----

QList<QByteArray> referenceEnvironment()
{
    QList<QByteArray> entries;
    for (char **entry = environ; *entry; ++entry)
        entries << QByteArray(*entry);
    const QString file = KWBundleResourcePath(kFontconfigFile);
    if (QFileInfo(file).isFile()) {
        entries.removeIf([](const QByteArray &e) { return e.startsWith("FONTCONFIG_PATH=") || e.startsWith("FONTCONFIG_FILE="); });
        entries << "FONTCONFIG_PATH=" + QFile::encodeName(KWBundleResourcePath(kFontconfigFolder))
                << "FONTCONFIG_FILE=" + QFile::encodeName(file);
    }
    return entries;
}

bool runReference(const QList<Command> &commands, const QList<QByteArray> &environment)
{
    for (const Command &command : commands) {
        if (!runQuietly(command, &environment))
            return false;
    }
    return true;
}

// ---- Checks ----

void emptyFolder(const QString &folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

// Every expected output exists and is not empty.
bool outputsPresent(const QStringList &paths)
{
    return std::all_of(paths.begin(), paths.end(), [](const QString &p) { return QFileInfo(p).size() > 0; });
}

struct Options {
    int items = kDefaultItems;
    int rounds = kDefaultRounds;
    int seconds = kDefaultSourceSeconds;
    ProgramSide side = ProgramSide::Controller;
};

Options parseOptions(int argc, char **argv)
{
    Options options;
    int position = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--manager") == 0) {
            options.side = ProgramSide::Manager;
            continue;
        }
        const int value = std::max(1, std::atoi(argv[i]));
        switch (position++) {
        case 0: options.items = value; break;
        case 1: options.rounds = value; break;
        case 2: options.seconds = value; break;
        default: break;
        }
    }
    return options;
}

class Bench {
public:
    Bench(const Options &options, const QString &root)
        : m_options(options), m_sources(root + QStringLiteral("/work/sources")),
          m_programOut(root + QStringLiteral("/work/program")), m_referenceOut(root + QStringLiteral("/work/reference"))
    {
    }

    bool run();

private:
    bool prepareSources();
    bool capture();
    bool timedProgramRound(Timing *timing);
    bool timedReferenceRound(Timing *timing);
    const char *sideName() const
    {
        return m_options.side == ProgramSide::Controller ? "job loop" : "manager";
    }

    Options m_options;
    QString m_ffmpeg;
    QString m_sources;
    QString m_programOut;
    QString m_referenceOut;
    QStringList m_sourcePaths;
    QList<Command> m_programCommands;     // as the driver ran them
    QList<Command> m_referenceCommands;   // the same, writing into the reference folder
    QStringList m_programOutputs;
    QStringList m_referenceOutputs;
    QList<QByteArray> m_environment;
    int m_pauses = 0;
    ZQAppController m_controller;
};

bool Bench::prepareSources()
{
    m_ffmpeg = KWAVEncoderFFmpegPath();
    if (m_ffmpeg.isEmpty()) {
        std::fprintf(stderr, "ffmpeg not found\n");
        return false;
    }
    QDir().mkpath(m_sources);
    std::printf("making %d sources of %d s (640x360, 25 fps, H.264 + AAC)...\n", m_options.items, m_options.seconds);
    for (int i = 0; i < m_options.items; ++i) {
        const QString path = m_sources + QStringLiteral("/source%1.mp4").arg(i + 1);
        const int frequency = kSourceFrequencies[i % std::size(kSourceFrequencies)];
        if (!makeTestSource(m_ffmpeg, path, m_options.seconds, frequency))
            return false;
        m_sourcePaths << path;
    }
    return true;
}

// One untimed run through the wrapped driver: the vectors, their translation checked against
// the driver's log, the reference commands, and the job loop's pauses from the gaps between
// passes.
bool Bench::capture()
{
    const ZQMediaList items = makeGeneralH264Items(m_sourcePaths);
    if (items.isEmpty())
        return false;
    emptyFolder(m_programOut);
    g_realAVEncoder = KWEncoderModuleDriverFor(kKWEncoderModuleAVEncoder);
    KWSetEncoderModuleDriverForTesting(kKWEncoderModuleAVEncoder, &kCaptureDriver);
    const qint64 logStart = logSize();
    const Clock::time_point begin = Clock::now();
    const bool ok = runProgram(m_options.side, m_controller, items);
    const Clock::time_point end = Clock::now();
    KWSetEncoderModuleDriverForTesting(kKWEncoderModuleAVEncoder, nullptr);
    if (!ok || g_passes.size() != static_cast<size_t>(m_options.items)) {
        std::fprintf(stderr, "the capture run did not convert every item (%zu passes for %d items); see %s\n",
                     g_passes.size(), m_options.items, qPrintable(KWCurrentLogFilePath()));
        return false;
    }

    KWAVEncoderTranslationContext translation;
    translation.ffmpegPath = QFile::encodeName(m_ffmpeg);
    translation.hasEncoder = [&](const QByteArray &encoder) { return ffmpegHasEncoder(m_ffmpeg, encoder); };
    const QByteArray programFolder = QFile::encodeName(m_programOut);
    for (const PassRecord &pass : g_passes) {
        const Command command = KWAVEncoderTranslateArguments(pass.given, translation);
        const QByteArray output = KWAVEncoderOutputPath(command);
        if (output.isEmpty() || !output.startsWith(programFolder + '/')) {
            std::fprintf(stderr, "a command does not write into the output folder: %s\n",
                         qPrintable(KWAVEncoderArgumentsForLog(command)));
            return false;
        }
        Command reference = command;
        reference.last() = QFile::encodeName(m_referenceOut) + output.mid(programFolder.size());
        // Any other path into the program's folders would make the two sides differ.
        for (qsizetype i = 0; i + 1 < command.size(); ++i) {
            if (command[i].contains(programFolder))
                std::fprintf(stderr, "warning: argument %lld also names the output folder: %s\n",
                             static_cast<long long>(i), command[i].constData());
        }
        m_programCommands << command;
        m_referenceCommands << reference;
        m_programOutputs << QFile::decodeName(output);
        m_referenceOutputs << QFile::decodeName(reference.last());
    }
    if (!sameAsLogged(m_programCommands, loggedCommandsSince(logStart))) {
        std::fprintf(stderr, "the translated vectors differ from the commands the driver logged; see %s\n",
                     qPrintable(KWCurrentLogFilePath()));
        return false;
    }
    if (!outputsPresent(m_programOutputs)) {
        std::fprintf(stderr, "the capture run left an output missing or empty\n");
        return false;
    }
    for (int i = 0; i < m_options.items; ++i)
        std::printf("command %d: %s\n", i + 1, qPrintable(KWAVEncoderArgumentsForLog(m_programCommands[i])));

    // Gaps before the first pass, between passes and after the last: each 0.1 s of a gap is a
    // pause of the job loop; the rest of a gap is the program's own work.
    std::vector<double> gaps{secondsBetween(begin, g_passes.front().started)};
    for (size_t i = 1; i < g_passes.size(); ++i)
        gaps.push_back(secondsBetween(g_passes[i - 1].ended, g_passes[i].started));
    gaps.push_back(secondsBetween(g_passes.back().ended, end));
    std::printf("capture run: gaps around the passes (s):");
    double gapTotal = 0;
    for (double gap : gaps) {
        std::printf(" %.3f", gap);
        gapTotal += gap;
        m_pauses += static_cast<int>(std::floor(gap / kJobLoopPauseSeconds + 1e-3));
    }
    std::printf("  -> %d pause(s) of %.1f s; the rest, %.1f ms, is the %s's own work between passes\n", m_pauses,
                kJobLoopPauseSeconds, (gapTotal - m_pauses * kJobLoopPauseSeconds) * 1000, sideName());
    m_environment = referenceEnvironment();
    return true;
}

bool Bench::timedProgramRound(Timing *timing)
{
    emptyFolder(m_programOut);
    const ZQMediaList items = makeGeneralH264Items(m_sourcePaths);
    if (items.isEmpty())
        return false;
    const qint64 logStart = logSize();
    const Stopwatch stopwatch;
    const bool ok = runProgram(m_options.side, m_controller, items);
    *timing = stopwatch.elapsed();
    if (!ok || !outputsPresent(m_programOutputs)) {
        std::fprintf(stderr, "the %s run failed; see %s\n", sideName(), qPrintable(KWCurrentLogFilePath()));
        return false;
    }
    if (!sameAsLogged(m_programCommands, loggedCommandsSince(logStart))) {
        std::fprintf(stderr, "the %s ran other commands than the captured ones\n", sideName());
        return false;
    }
    return true;
}

bool Bench::timedReferenceRound(Timing *timing)
{
    emptyFolder(m_referenceOut);
    const Stopwatch stopwatch;
    const bool ok = runReference(m_referenceCommands, m_environment);
    *timing = stopwatch.elapsed();
    if (!ok || !outputsPresent(m_referenceOutputs)) {
        std::fprintf(stderr, "a reference command failed\n");
        return false;
    }
    return true;
}

// The machine's load: encodes use every core, so other work on the machine shows in the times.
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readLine().split(' ').mid(0, 3).join(' '));
}

bool Bench::run()
{
    const std::shared_ptr<KWSetting> settings = KWSetting::shareSetting();
    settings->appSetting()->setVideoOutputDirectory(m_programOut);
    if (!prepareSources() || !capture())
        return false;
    // Warm the reference side once too (the capture warmed the program's).
    std::printf("load average before the timed rounds: %s\n", qPrintable(loadAverage()));
    Timing warmUp;
    if (!timedReferenceRound(&warmUp))
        return false;

    const double pause = m_pauses * kJobLoopPauseSeconds;
    std::vector<double> program, reference, ratios, ownCpu, programChildCpu, referenceChildCpu;
    for (int round = 0; round < m_options.rounds; ++round) {
        const bool programFirst = round % 2 == 0;
        Timing programRun, referenceRun;
        for (int step = 0; step < 2; ++step) {
            const bool ok = (step == 0) == programFirst ? timedProgramRound(&programRun)
                                                        : timedReferenceRound(&referenceRun);
            if (!ok)
                return false;
        }
        ratios.push_back((programRun.seconds - pause) / referenceRun.seconds);
        program.push_back(programRun.seconds);
        reference.push_back(referenceRun.seconds);
        ownCpu.push_back(programRun.ownCpu);
        programChildCpu.push_back(programRun.childCpu);
        referenceChildCpu.push_back(referenceRun.childCpu);
        std::printf("round %d: %s %.3f s (%.3f s without the pause), ffmpeg alone %.3f s; ratio %.4f (%.4f with "
                    "the pause); CPU: ours %.3f s, ffmpeg %.2f s vs %.2f s\n",
                    round + 1, sideName(), programRun.seconds, programRun.seconds - pause, referenceRun.seconds,
                    (programRun.seconds - pause) / referenceRun.seconds, programRun.seconds / referenceRun.seconds,
                    programRun.ownCpu, programRun.childCpu, referenceRun.childCpu);
    }

    std::printf("load average after the timed rounds: %s\n", qPrintable(loadAverage()));
    const double programMedian = median(program);
    const double referenceMedian = median(reference);
    const double without = (programMedian - pause) / referenceMedian;
    std::printf("\n%d items of %d s, median of %d rounds:\n", m_options.items, m_options.seconds, m_options.rounds);
    std::printf("  %s: %.3f s; the same ffmpeg commands one after another: %.3f s\n", sideName(), programMedian,
                referenceMedian);
    std::printf("  pause of the job loop: %d x %.1f s = %.3f s\n", m_pauses, kJobLoopPauseSeconds, pause);
    std::printf("  ratio without the pause: %.4f (overhead %+.2f %%, %+.1f ms per item; target <= %.2f)\n", without,
                (without - 1) * 100, (programMedian - pause - referenceMedian) / m_options.items * 1000,
                kOverheadTarget);
    std::printf("  ratio with the pause:    %.4f (overhead %+.2f %%)\n", programMedian / referenceMedian,
                (programMedian / referenceMedian - 1) * 100);
    // Other work on the machine only ever adds time: the fastest rounds are the least disturbed.
    std::printf("  without the pause, median of the rounds' own ratios: %.4f; fastest round against fastest: %.4f\n",
                median(ratios),
                (*std::min_element(program.begin(), program.end()) - pause)
                    / *std::min_element(reference.begin(), reference.end()));
    // Wall times of whole encodes carry the machine's noise; CPU times much less so.
    std::printf("  CPU time of this process during a %s run: %.1f ms (%.2f %% of the ffmpeg-alone time)\n",
                sideName(), median(ownCpu) * 1000, median(ownCpu) / referenceMedian * 100);
    std::printf("  CPU time of the ffmpeg children: %.2f s under the %s, %.2f s alone\n", median(programChildCpu),
                sideName(), median(referenceChildCpu));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = parseOptions(argc, argv);
    const QString root = isolateHome();
    if (root.isEmpty()) {
        std::fprintf(stderr, "could not make a private folder\n");
        return 1;
    }
    setenv("VELMORA_BUNDLE_PATH", VELMORA_BENCH_BUNDLE_DIR, 0);
    setenv("VELMORA_FAKE_PLATFORM", "1", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LC_ALL", "C.UTF-8", 1);

    bool ok;
    {
        QApplication app(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("Quorvane"));
        QApplication::setApplicationName(QStringLiteral("Velmora"));
        ok = Bench(options, root).run();
        KWTemporaryFolder::cleanup();
    }
    if (ok)
        QDir(root).removeRecursively();
    else
        std::fprintf(stderr, "the run's files are kept in %s\n", qPrintable(root));
    return ok ? 0 : 1;
}
