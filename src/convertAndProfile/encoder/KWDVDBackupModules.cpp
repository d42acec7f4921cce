// Modules 1 and 2 of the DVD backup modules: the stream dump on mplayer and the ISO backup on
// our DADOVIRURavaro program (see KWDVDBackupModules.h).

#include "convertAndProfile/encoder/KWDVDBackupModules.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/encoder/KWAVEncoderCommand.h"
#include "convertAndProfile/encoder/KWDVDBackupOutput.h"
#include "convertAndProfile/encoder/KWLastLines.h"
#include "convertAndProfile/encoder/KWModuleStopGate.h"
#include "platform/KWEngineWatchdog.h"
#include "platform/KWBundle.h"
#include "platform/KWDVDTitleReader.h"
#include "platform/KWProcessRunner.h"
#include "platform/KWTemporaryFolder.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>

namespace {

constexpr auto kDumpWatchInterval = std::chrono::milliseconds(200);
constexpr float kFullPercent = 100.0f;
// While the dump runs the estimate stays below 100: the title's size is known, the size of the
// part the player chooses to write is not.
constexpr float kRunningPercentCeiling = 99.0f;
constexpr int kBackupLastMessageLines = 3;
constexpr int kStopGraceMs = 1500;

const QRegularExpression kDVDAddress(QStringLiteral("^dvd(?:nav)?://(\\d+)$"));

QString programFromEnvironment(const char *variable, const QString &fallback)
{
    const QByteArray chosen = qgetenv(variable);
    return KWProcessRunner::findProgram(chosen.isEmpty() ? fallback : QFile::decodeName(chosen));
}

QStringList argumentTexts(int argc, char **argv)
{
    QStringList texts;
    for (int i = 0; argv && i < argc; ++i)
        texts.append(argv[i] ? QString::fromUtf8(argv[i]) : QString());
    return texts;
}

// The one place where a finished run becomes the module's result.
int resultFor(const KWProcessResult &result, bool engineConfirmedEnd)
{
    if (result.stopped())
        return kKWDVDBackupStopped;
    return result.succeeded() && engineConfirmedEnd ? kKWDVDBackupSucceeded : kKWDVDBackupFailed;
}

void logOutcome(const char *module, const KWProcessResult &result, int outcome, const KWLastLines &lastLines)
{
    if (outcome == kKWDVDBackupFailed)
        KWLog("%s failed: %@ after %lld ms; it said: %@", module, result.description(), result.elapsedMs,
              lastLines.text());
    else
        KWLog("%s %@ after %lld ms", module, result.description(), result.elapsedMs);
}

// Polls a growing file until told to stop.
class FileWatcher {
public:
    template <typename Poll>
    void start(Poll poll)
    {
        m_thread = std::thread([this, poll] {
            std::unique_lock lock(m_mutex);
            while (!m_done) {
                lock.unlock();
                poll();
                lock.lock();
                m_wake.wait_for(lock, kDumpWatchInterval, [this] { return m_done; });
            }
        });
    }
    ~FileWatcher()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace

QString KWMPlayerProgramPath()
{
    return programFromEnvironment(kKWMPlayerEnvironmentVariable, QStringLiteral("mplayer"));
}

QString KWISOBackupProgramPath()
{
    return programFromEnvironment(kKWISOBackupEnvironmentVariable,
                                  KWBundleBinPath(QString::fromLatin1(kKWISOBackupProgramName)));
}

KWMPlayerDumpPlan KWMPlayerDumpPlanFromArguments(const QStringList &arguments)
{
    KWMPlayerDumpPlan plan;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const QString next = i + 1 < arguments.size() ? arguments[i + 1] : QString();
        const QRegularExpressionMatch address = kDVDAddress.match(argument);
        if (address.hasMatch()) {
            plan.title = address.captured(1).toInt();
        } else if (argument == QLatin1String("-dvd-device") && !next.isNull()) {
            plan.device = next;
            ++i;
        } else if (argument == QLatin1String("-ss") && !next.isNull()) {
            plan.startSeconds = std::max(0, next.toInt());
            ++i;
        } else if (argument == QLatin1String("-endpos") && !next.isNull()) {
            bool ok = false;
            const int seconds = next.toInt(&ok);
            plan.endSeconds = ok && seconds >= 0 ? seconds : -1;
            ++i;
        } else if (argument == QLatin1String("-dumpfile") && !next.isNull()) {
            plan.dumpFile = next;
            ++i;
        }
    }
    return plan;
}

int64_t KWMPlayerDumpExpectedBytes(int64_t titleBytes, double titleSeconds, const KWMPlayerDumpPlan &plan)
{
    if (titleBytes <= 0 || titleSeconds <= 0)
        return 0;
    double seconds = std::max(0.0, titleSeconds - plan.startSeconds);
    if (plan.endSeconds >= 0)
        seconds = std::min(seconds, double(plan.endSeconds));
    return int64_t(double(titleBytes) * std::min(1.0, seconds / titleSeconds));
}

QStringList KWMPlayerDumpWorkArguments(const QStringList &arguments, const QString &workFile, int endPosition)
{
    QStringList work;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("-ss") && hasValue) {
            ++i;   // the player reads a dump from the title's start whatever it is told
        } else if (argument == QLatin1String("-dumpfile") && hasValue) {
            work << argument << workFile;
            ++i;
        } else if (argument == QLatin1String("-endpos") && hasValue) {
            work << argument << QString::number(endPosition);
            ++i;
        } else {
            work << argument;
        }
    }
    return work;
}

QStringList KWMPlayerDumpCutArguments(const QString &workFile, const QString &output, int startSeconds, int seconds)
{
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-nostats"),
                          QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")};
    if (startSeconds > 0)
        arguments << QStringLiteral("-ss") << QString::number(startSeconds);
    arguments << QStringLiteral("-i") << workFile << QStringLiteral("-map") << QStringLiteral("0:v?")
              << QStringLiteral("-map") << QStringLiteral("0:a?") << QStringLiteral("-map") << QStringLiteral("0:s?")
              << QStringLiteral("-c") << QStringLiteral("copy");
    // Without this, the copy keeps the sound from where the seek landed: on a 12 s title cut from
    // 3 s, 0.48 s of sound before the first picture, its first AC-3 frame damaged.
    if (startSeconds > 0)
        arguments << QStringLiteral("-copypriorss") << QStringLiteral("0");
    arguments << QStringLiteral("-t") << QString::number(seconds) << QStringLiteral("-f") << QStringLiteral("dvd")
              << output;
    return arguments;
}

// ---- Module 1 ----

KWBackupModuleEvents::KWBackupModuleEvents() : m_gate(std::make_unique<KWModuleStopGate>()) {}

KWBackupModuleEvents::~KWBackupModuleEvents() = default;

void KWBackupModuleEvents::setCallback(KWDVDBackupEventCallback callback, void *context)
{
    std::lock_guard lock(m_callbackMutex);
    m_callback = callback;
    m_context = context;
}

void KWBackupModuleEvents::clearCallback()
{
    {
        std::lock_guard lock(m_callbackMutex);
        m_callback = nullptr;
        m_context = nullptr;
    }
    m_gate->rearm();
}

void KWBackupModuleEvents::sendStartedOnce()
{
    if (m_hasSendMsg.exchange(true))
        return;
    KWDVDBackupEventCallback callback;
    void *context;
    {
        std::lock_guard lock(m_callbackMutex);
        callback = m_callback;
        context = m_context;
    }
    if (callback)
        callback(context, KWEncoderEventStarted);
}

KWMPlayer::KWMPlayer() = default;

KWMPlayer::~KWMPlayer() = default;

KWMPlayer &KWMPlayer::shareMPlayer()
{
    static KWMPlayer *instance = new KWMPlayer;   // lives for the process
    return *instance;
}

void KWMPlayer::stopMPlayerDump()
{
    m_gate->stop();
}

void KWMPlayer::onMPlayerOutputChanged(const QByteArray &line)
{
    const KWMPlayerDumpReport report = KWParseMPlayerDumpLine(std::string_view(line.constData(), size_t(line.size())));
    if (report.hasBytes)
        m_dumpbytes.store(report.bytes);
    if (report.hasPercent) {
        m_playerReportsPercent.store(true);
        m_progress.store(report.percent);
    }
    if (m_dumpbytes.load() >= 1)
        sendStartedOnce();
}

// The estimate from the file's size; the player's own percent, when it gives one, wins.
void KWMPlayer::updateFromFileSize(const QString &file, int64_t expectedBytes, bool finished)
{
    const QFileInfo info(file);
    if (!info.exists())
        return;
    const int64_t size = info.size();
    if (size > m_dumpbytes.load())
        m_dumpbytes.store(size);
    if (expectedBytes > 0 && !m_playerReportsPercent.load()) {
        const float ceiling = finished ? kFullPercent : kRunningPercentCeiling;
        const float percent = finished ? kFullPercent : float(double(size) * kFullPercent / double(expectedBytes));
        m_progress.store(std::min(ceiling, percent));
    }
    if (m_dumpbytes.load() >= 1)
        sendStartedOnce();
}

int32_t KWMPlayer::dumpTime() const
{
    return int32_t(float(m_dumpEndPos.load()) * m_progress.load() / kFullPercent);
}

int KWMPlayer::startMplayerEndPos(const QStringList &arguments, int endPos)
{
    m_progress.store(0);
    m_dumpbytes.store(0);
    resetStarted();
    m_playerReportsPercent.store(false);
    m_dumpEndPos.store(endPos);

    const auto runner = std::make_shared<KWProcessRunner>();
    if (!m_gate->begin([runner] { runner->stop(); })) {
        KWLog("Stream dump: stopped before it started");
        return kKWDVDBackupStopped;
    }
    struct EndRun {
        KWModuleStopGate &gate;
        ~EndRun() { gate.end(); }
    } endRun{*m_gate};

    const QString program = KWMPlayerProgramPath();
    KWLog("Stream dump: mplayer %@", arguments.join(QLatin1Char(' ')));
    if (program.isEmpty()) {
        KWLog("Stream dump: mplayer was not found (looked for %s, then \"mplayer\" on PATH); the job fails",
              kKWMPlayerEnvironmentVariable);
        return kKWDVDBackupFailed;
    }
    const KWMPlayerDumpPlan plan = KWMPlayerDumpPlanFromArguments(arguments);
    if (plan.dumpFile.isEmpty()) {
        KWLog("Stream dump: the argument vector names no -dumpfile; the job fails");
        return kKWDVDBackupFailed;
    }

    // A part of a title goes through a work dump that ffmpeg cuts (see the header).
    const bool cut = plan.endSeconds >= 0;
    QString ffmpeg;
    QString workFolder;
    QStringList playerArguments = arguments;
    KWMPlayerDumpPlan playerPlan = plan;
    if (cut) {
        ffmpeg = KWAVEncoderFFmpegPath();
        if (ffmpeg.isEmpty()) {
            KWLog("Stream dump: ffmpeg, which cuts a dumped part, was not found (%s); the job fails",
                  kKWFFmpegEnvironmentVariable);
            return kKWDVDBackupFailed;
        }
        workFolder = KWTemporaryFolder::createRunFolder();
        if (workFolder.isNull()) {
            KWLog("Stream dump: cannot create a private folder for the dump; the job fails");
            return kKWDVDBackupFailed;
        }
        playerPlan.dumpFile = workFolder + QStringLiteral("/dump.vob");
        playerPlan.startSeconds = 0;
        playerPlan.endSeconds = plan.startSeconds + plan.endSeconds + kKWMPlayerDumpCutMarginSeconds;
        playerArguments = KWMPlayerDumpWorkArguments(arguments, playerPlan.dumpFile, playerPlan.endSeconds);
        KWLog("Stream dump: mplayer dumps the title from its start to %d s past the part's end into the work folder "
              "(%@); ffmpeg cuts %d s from %d s",
              kKWMPlayerDumpCutMarginSeconds, playerArguments.join(QLatin1Char(' ')), plan.endSeconds,
              plan.startSeconds);
    }
    const KWTemporaryFolder::RemoveOnExit removeFolder{workFolder};

    // The bytes the player will write (for a part, its work dump from the title's start), for the
    // progress from the growing file.
    int64_t expectedBytes = 0;
    if (const auto reader = KWDVDTitleReader::open(plan.device)) {
        if (const auto layout = reader->titleLayout(plan.title))
            expectedBytes = KWMPlayerDumpExpectedBytes(layout->bytes(), layout->seconds, playerPlan);
    }
    if (expectedBytes <= 0)
        KWLog("Stream dump: the size of title %d of %@ is unknown; no progress until the end", plan.title, plan.device);

    KWLastLines lastLines(kBackupLastMessageLines);
    bool dumpReported = false;
    KWProcessRunner::Options options;
    options.expectedOutputFile = playerPlan.dumpFile;
    options.stopGraceMs = kStopGraceMs;
    options.noProgressMs = KWEngineNoProgressMs();   // the growing dump is its progress
    options.onStdoutLine = [&](const QByteArray &line) {
        lastLines.add(line);
        if (KWParseMPlayerDumpLine(std::string_view(line.constData(), size_t(line.size()))).hasBytes)
            dumpReported = true;
        onMPlayerOutputChanged(line);
    };
    options.onStderrLine = [&](const QByteArray &line) { lastLines.add(line); };

    KWProcessResult result;
    {
        FileWatcher watcher;
        watcher.start([this, file = playerPlan.dumpFile, expectedBytes] { updateFromFileSize(file, expectedBytes, false); });
        result = runner->run(program, playerArguments, options);
    }
    int outcome = resultFor(result, dumpReported);
    logOutcome("Stream dump: mplayer", result, outcome, lastLines);
    if (outcome == kKWDVDBackupFailed && result.succeeded())
        KWLog("Stream dump: mplayer never reported the end of the dump");
    if (outcome != kKWDVDBackupSucceeded)
        return outcome;

    if (cut) {
        KWLastLines ffmpegLines(kBackupLastMessageLines);
        KWProcessRunner::Options cutOptions;
        cutOptions.expectedOutputFile = plan.dumpFile;
        cutOptions.stopGraceMs = kStopGraceMs;
        cutOptions.noProgressMs = KWEngineNoProgressMs();
        cutOptions.onStdoutLine = [&](const QByteArray &line) { ffmpegLines.add(line); };
        cutOptions.onStderrLine = [&](const QByteArray &line) { ffmpegLines.add(line); };
        const KWProcessResult cutResult =
            runner->run(ffmpeg,
                        KWMPlayerDumpCutArguments(playerPlan.dumpFile, plan.dumpFile, plan.startSeconds, plan.endSeconds),
                        cutOptions);
        outcome = resultFor(cutResult, true);
        logOutcome("Stream dump: ffmpeg's cut", cutResult, outcome, ffmpegLines);
        if (outcome != kKWDVDBackupSucceeded)
            return outcome;
        // The figures of the file the user gets, not of the longer work dump.
        m_dumpbytes.store(QFileInfo(plan.dumpFile).size());
    }
    updateFromFileSize(plan.dumpFile, expectedBytes, true);
    return outcome;
}

// ---- Module 2 ----

KWISOBackUpCore::KWISOBackUpCore() = default;

KWISOBackUpCore::~KWISOBackUpCore() = default;

KWISOBackUpCore &KWISOBackUpCore::shareBackupCore()
{
    static KWISOBackUpCore *instance = new KWISOBackUpCore;   // lives for the process
    return *instance;
}

void KWISOBackUpCore::stopBackup()
{
    m_gate->stop();
}

void KWISOBackUpCore::onMPlayerOutputChanged(const QByteArray &line)
{
    KWISOBackupReport report;
    if (!KWParseISOBackupLine(std::string_view(line.constData(), size_t(line.size())), &report))
        return;
    m_progress.store(report.percent);
    m_readSectors.store(report.readSectors);
    m_totalSectors.store(report.totalSectors);
    if (report.readSectors > 0)
        sendStartedOnce();
}

int32_t KWISOBackUpCore::backupTime() const
{
    return int32_t(float(m_progress.load() * m_dvdDuration.load()) / kFullPercent);
}

int KWISOBackUpCore::startBackupDvdDuration(const QStringList &arguments, int dvdDuration)
{
    m_progress.store(0);
    m_readSectors.store(0);
    resetStarted();
    m_dvdDuration.store(dvdDuration);

    const auto runner = std::make_shared<KWProcessRunner>();
    if (!m_gate->begin([runner] { runner->stop(); })) {
        KWLog("ISO backup: stopped before it started");
        return kKWDVDBackupStopped;
    }
    struct EndRun {
        KWModuleStopGate &gate;
        ~EndRun() { gate.end(); }
    } endRun{*m_gate};

    const QString program = KWISOBackupProgramPath();
    KWLog("ISO backup: %s %@", kKWISOBackupProgramName, arguments.join(QLatin1Char(' ')));
    if (program.isEmpty()) {
        KWLog("ISO backup: %s was not found in the application folder; the job fails", kKWISOBackupProgramName);
        return kKWDVDBackupFailed;
    }
    if (arguments.size() < 2 || arguments[1].isEmpty()) {
        KWLog("ISO backup: the argument vector names no output; the job fails");
        return kKWDVDBackupFailed;
    }

    KWLastLines lastLines(kBackupLastMessageLines);
    KWProcessRunner::Options options;
    options.workingDirectory = QFileInfo(program).absolutePath();
    options.expectedOutputFile = arguments[1];
    options.stopGraceMs = kStopGraceMs;
    options.noProgressMs = KWEngineNoProgressMs();   // the growing image is its progress
    options.onStdoutLine = [this](const QByteArray &line) { onMPlayerOutputChanged(line); };
    options.onStderrLine = [&](const QByteArray &line) {
        lastLines.add(line);
        KWLogRaw("\t%@\n", QString::fromUtf8(line));
    };
    const KWProcessResult result = runner->run(program, arguments, options);
    const int outcome = resultFor(result, true);
    logOutcome("ISO backup:", result, outcome, lastLines);
    return outcome;
}

// ---- The manager's functions ----

void MPlayerDumpSetCallback(KWDVDBackupEventCallback callback, void *userData)
{
    KWMPlayer::shareMPlayer().setCallback(callback, userData);
}

int MPlayerDumpStart(int argc, char **argv, int duration)
{
    return KWMPlayer::shareMPlayer().startMplayerEndPos(argumentTexts(argc, argv), duration);
}

int MPlayerDumpProgress()
{
    return int(KWMPlayer::shareMPlayer().progress());
}

int MPlayerDumpTime()
{
    return KWMPlayer::shareMPlayer().dumpTime();
}

void MPlayerDumpStop()
{
    KWMPlayer::shareMPlayer().stopMPlayerDump();
}

void MPlayerDumpClearCallback()
{
    KWMPlayer::shareMPlayer().clearCallback();
}

void ISOBackupSetCallback(KWDVDBackupEventCallback callback, void *userData)
{
    KWISOBackUpCore::shareBackupCore().setCallback(callback, userData);
}

int ISOBackupStart(int argc, char **argv, int duration)
{
    return KWISOBackUpCore::shareBackupCore().startBackupDvdDuration(argumentTexts(argc, argv), duration);
}

int ISOBackupProgress()
{
    return KWISOBackUpCore::shareBackupCore().progress();
}

int ISOBackupTime()
{
    return KWISOBackUpCore::shareBackupCore().backupTime();
}

void ISOBackupStop()
{
    KWISOBackUpCore::shareBackupCore().stopBackup();
}

void ISOBackupClearCallback()
{
    KWISOBackUpCore::shareBackupCore().clearCallback();
}
