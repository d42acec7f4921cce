// The encoder core on mencoder and ffmpeg child processes (the C API of KWQBVideoCore.h).

#include "convertAndProfile/encoder/KWQBVideoCore.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/encoder/KWAVEncoder.h"
#include "convertAndProfile/encoder/KWAVEncoderCommand.h"
#include "convertAndProfile/encoder/KWLastLines.h"
#include "convertAndProfile/encoder/KWMEncoderCommand.h"
#include "convertAndProfile/encoder/KWOutputStreams.h"
#include "model/KWLanguageHelpers.h"
#include "platform/KWDVDStructure.h"
#include "platform/KWDVDTitleReader.h"
#include "platform/KWEngineWatchdog.h"
#include "platform/KWProcessRunner.h"
#include "platform/KWTemporaryFolder.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

// mencoder and ffmpeg finish their files on SIGTERM: the frames the encoder still holds, then the
// index (an AVI's, an MP4's). After a Stop they get the grace period, and then as long as they are
// still at work (using the processor or writing the file), however long that takes on a busy
// machine; SIGKILL once they stop working.
constexpr int kStopGraceMs = 10000;
constexpr int kOutputBatchMs = 100;       // finer than any display of the progress needs
constexpr int kLastMessageLines = 4;      // the program's closing lines quoted when a step fails
constexpr double kFpsFromCountAfter = 0.5;   // seconds of run before frames / time stands in for a 0 fps
constexpr int kMaxFps = 9999;
constexpr int kDVDStandardAspect = 0;   // KWDVDVideoStreamInfo::aspect of a 4:3 title
constexpr int kDVDWideAspect = 3;       // and of a 16:9 one
constexpr int kDVDStandardPAL = 1;    // KWDVDVideoStreamInfo::standard

struct CoreState {
    QBEncoderEventCallback eventCallback = nullptr;
    ZLogCallback logCallback = nullptr;
    int32_t config = 0;
    bool mergeParts = false;
    bool running = false;
    bool stopRequested = false;
    KWProcessRunner *runner = nullptr;   // the running entry's, while it runs
    KWEncodeProgress progress{};
    double seconds = 0;
};

// Guards g_state; never held while a callback runs or a child is waited for.
std::mutex g_mutex;
CoreState g_state;

void sendEvent(int32_t event)
{
    QBEncoderEventCallback callback;
    {
        std::lock_guard lock(g_mutex);
        callback = g_state.eventCallback;
    }
    if (callback)
        callback(event);
}

void forwardLine(const QByteArray &line)
{
    if (line.trimmed().isEmpty())
        return;
    ZLogCallback callback;
    {
        std::lock_guard lock(g_mutex);
        callback = g_state.logCallback;
    }
    const QByteArray text = line + '\n';
    if (callback)
        callback(text.constData());
    else
        KWLogRaw("\t%@", text);
}

void setProgress(double position, qint64 frames, double fps, int percent)
{
    std::lock_guard lock(g_mutex);
    KWEncodeProgress &progress = g_state.progress;
    if (position >= 0)
        progress.convertedTime = int32_t(std::min<double>(position, INT32_MAX));
    if (frames >= 0)
        progress.frame_number = int32_t(std::min<qint64>(frames, INT32_MAX));
    if (fps >= 0)
        progress.currentFPS = int32_t(std::min<double>(fps, kMaxFps));
    if (percent >= 0)
        progress.current_percent = percent;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// mencoder's stream id of an audio stream as the title reader numbers it (MPEG audio 0x1C0 + n is n).
int mencoderAudioStream(int packetStream)
{
    return packetStream >= kKWDVDMPEGAudioStreamIdBase ? packetStream - kKWDVDMPEGAudioStreamIdBase : packetStream;
}

// Where the title's sound starts against its picture, and the order of its streams' first
// packets, read from the title's first blocks; left empty when they cannot be read.
void readStreamStarts(const QByteArray &device, int title, KWMEncoderTitleInfo &info)
{
    const std::unique_ptr<KWDVDTitleReader> reader = KWDVDTitleReader::open(QFile::decodeName(device));
    const std::optional<KWDVDTitleLayout> layout = reader ? reader->titleLayout(title) : std::nullopt;
    const std::optional<KWDVDTitleReader::StreamStarts> starts = layout ? reader->streamStarts(*layout) : std::nullopt;
    if (!starts)
        return;
    for (const int stream : std::as_const(info.audioStreamIds)) {
        const int packetStream = stream >= kKWDVDAC3StreamIdBase ? stream : kKWDVDMPEGAudioStreamIdBase + stream;
        info.audioLeads.append(starts->soundLead(packetStream).value_or(0));
    }
    for (const auto &first : starts->audioStreams)
        info.audioStreamsInFileOrder.append(mencoderAudioStream(first.first));
    for (const int stream : starts->subpictureStreams)
        info.subpicturesInFileOrder.append(stream - kKWDVDSubpictureStreamIdBase);
    info.pictureDelay = starts->pictureDelay();
}

// The title's length and audio stream ids, read from its IFO files.
std::optional<KWMEncoderTitleInfo> readTitleInfo(const QByteArray &device, int title)
{
    if (device.isEmpty())
        return std::nullopt;
    const std::optional<KWDVDStructure> structure = KWReadDVDStructure(QFile::decodeName(device));
    if (!structure || title < 1 || title > int(structure->titles.size()))
        return std::nullopt;
    const KWDVDTitleStructure &found = structure->titles[title - 1];
    KWMEncoderTitleInfo info;
    info.lengthSeconds = found.hours * 3600.0 + found.minutes * 60.0 + found.seconds;
    if (found.frameRateCode == kKWDVDFrameRateCode25)
        info.lengthSeconds += found.frames / 25.0;
    else if (found.frameRateCode == kKWDVDFrameRateCode2997)
        info.lengthSeconds += found.frames / 29.97;
    for (const KWDVDAudioStreamInfo &audio : found.audioStreams) {
        info.audioStreamIds.append(audio.streamId);
        info.audioLanguages.append(KWThreeLetterLanguageCode(QString::fromStdString(audio.language)).toLatin1());
    }
    if (found.frameRateCode == kKWDVDFrameRateCode25)
        info.frameRate = 25;
    else if (found.frameRateCode == kKWDVDFrameRateCode2997)
        info.frameRate = 30000.0 / 1001;
    if (!found.videoStreams.empty()) {
        const KWDVDVideoStreamInfo &video = found.videoStreams.front();
        if (video.aspect == kDVDWideAspect)
            info.aspect = QByteArrayLiteral("16:9");
        else if (video.aspect == kDVDStandardAspect)
            info.aspect = QByteArrayLiteral("4:3");
        const int lines = video.standard == kDVDStandardPAL ? 576 : 480;
        static constexpr int kWidths[] = {720, 704, 352, 352};
        info.width = kWidths[video.pictureSize & 3];
        info.height = (video.pictureSize & 3) == 3 ? lines / 2 : lines;
    }
    readStreamStarts(device, title, info);
    return info;
}

const char *programName(KWMEncoderProgram program)
{
    switch (program) {
    case KWMEncoderProgram::MEncoder:
        return "mencoder";
    case KWMEncoderProgram::FFmpeg:
        return "ffmpeg";
    case KWMEncoderProgram::AC3Trim:
        break;
    }
    return "the AC-3 cut";
}

// The in-process step of a copied AC-3 track: cuts it to the title's first frame.
bool trimCopiedAC3(const KWMEncoderStep &step)
{
    QString reason;
    const std::optional<KWAC3Trim> trim = KWMEncoderTrimProbedAC3(QFile::decodeName(step.arguments.value(0)),
                                                                  QFile::decodeName(step.arguments.value(1)), &reason);
    if (!trim) {
        KWLog("EncoderCore: the copied AC-3 track cannot be cut: %@; the title fails", reason);
        return false;
    }
    KWLog("EncoderCore: copied AC-3 track: %lld bytes read while probing dropped, %lld bytes of a cut last frame "
          "dropped, %lld bytes kept",
          static_cast<long long>(trim->prefix), static_cast<long long>(trim->tail), static_cast<long long>(trim->written));
    return true;
}

// A copy join of parts whose pictures differ in size: the reason it cannot be made; null when the
// parts share one size (or a size cannot be read: the join then tells for itself).
QString partSizeMismatch(const KWMEncoderPlan &plan)
{
    const KWMEncoderCommandLine line = KWMEncoderCommandLine::parse(plan.steps.value(0).arguments);
    const QList<QByteArray> parts = plan.route == KWMEncoderRoute::FFmpegConcat ? plan.parts : line.sources();
    const bool copyJoin = plan.route == KWMEncoderRoute::FFmpegConcat || line.value("-ovc") == "copy";
    if (parts.size() < 2 || !copyJoin)
        return QString();
    QStringList sizes;
    for (const QByteArray &part : parts) {
        if (part.contains("://"))
            return QString();
        AVEncoderMediaInfoRecord *record = AVEncoderMediaInfo(part.constData());
        const QString size = record && record->videoWidth > 0
                                 ? QStringLiteral("%1x%2").arg(record->videoWidth).arg(record->videoHeight)
                                 : QString();
        AVEncoderMediaInfoRelease(record);
        if (size.isEmpty())
            return QString();
        sizes.append(size);
    }
    sizes.removeDuplicates();
    if (sizes.size() < 2)
        return QString();
    return QStringLiteral("the parts cannot be joined: their pictures differ in size (%1), and a copy join "
                          "keeps one size; a profile with a fixed frame size merges titles of different shapes")
        .arg(sizes.join(QStringLiteral(", ")));
}

// The seconds of a part's picture, read from its packets; 0 when the file or its video stream
// cannot be read.
double partVideoSeconds(const QByteArray &path)
{
    const std::optional<QList<KWOutputStream>> streams = KWReadOutputStreams(QFile::decodeName(path));
    if (!streams)
        return 0;
    for (const KWOutputStream &stream : *streams) {
        if (!stream.isAudio)
            return stream.seconds;
    }
    return 0;
}

// The first sound track of a part, as ffmpeg would write it again; nullopt when it has none.
std::optional<KWMEncoderSoundFormat> partSoundFormat(const QByteArray &path)
{
    const std::optional<KWOutputSoundFormat> sound = KWReadOutputSoundFormat(QFile::decodeName(path));
    if (!sound)
        return std::nullopt;
    return KWMEncoderSoundFormat{sound->encoder, sound->sampleRate, sound->channels, sound->bitRate};
}

// Whether the title's VOBs hold a packet of the audio stream (mencoder's numbering); true when the
// disc cannot be read. A title without the stream is read whole, as its conversion reads it; one
// with it only from its end back to the stream's last packet.
bool titleHoldsSound(const QByteArray &device, int title, int streamId)
{
    const std::unique_ptr<KWDVDTitleReader> reader = KWDVDTitleReader::open(QFile::decodeName(device));
    const std::optional<KWDVDTitleLayout> layout = reader ? reader->titleLayout(title) : std::nullopt;
    if (!layout)
        return true;
    const int packetStream = streamId >= kKWDVDAC3StreamIdBase ? streamId : kKWDVDMPEGAudioStreamIdBase + streamId;
    return reader->soundEndSeconds(*layout, packetStream).has_value();
}

// Where the parts of a concat join begin, in seconds: a part cut to its picture lasts the cut's
// length, which the plan read already; any other part its own duration.
QList<double> partStarts(const KWMEncoderPlan &plan)
{
    QList<double> starts;
    double at = 0;
    for (qsizetype i = 0; i < plan.parts.size(); ++i) {
        starts.append(at);
        if (plan.partSeconds.value(i) > 0) {
            at += plan.partSeconds.value(i);
            continue;
        }
        AVEncoderMediaInfoRecord *record = AVEncoderMediaInfo(plan.parts.at(i).constData());
        if (record && record->durationMicroseconds > 0)
            at += record->durationMicroseconds / 1e6;
        AVEncoderMediaInfoRelease(record);
    }
    starts.append(at);   // the end of the last part
    return starts;
}

class Run {
public:
    Run(KWProcessRunner &runner, const QString &workFolder, const KWMEncoderPlan &plan)
        : m_runner(runner), m_workFolder(workFolder), m_plan(plan)
    {
    }

    KWMEncoderEnd runStep(const KWMEncoderStep &step, const QString &program)
    {
        m_started = Clock::now();
        m_joinsParts = step.joinsParts;
        m_sawVideo = m_sawAudio = false;
        m_lastLines.clear();
        KWProcessRunner::Options options;
        options.workingDirectory = m_workFolder;
        options.stopGraceMs = kStopGraceMs;
        options.stopWaitsWhileWorking = true;
        options.noProgressMs = KWEngineNoProgressMs();
        // mencoder writes a status line per frame: read them a batch at a time.
        options.outputBatchMs = kOutputBatchMs;
        m_lastPosition = -1;
        m_lastFrames = -1;
        options.expectedOutputFile = QFile::decodeName(step.output);
        const bool isMEncoder = step.program == KWMEncoderProgram::MEncoder;
        if (isMEncoder) {
            options.onStdoutLine = [this](const QByteArray &line) { onMEncoderLine(line); };
            options.onStderrLine = options.onStdoutLine;
        } else {
            options.onStdoutLine = [this](const QByteArray &line) { onFFmpegProgressLine(line); };
            options.onStderrLine = [this](const QByteArray &line) {
                m_lastLines.add(line);
                forwardLine(line);
            };
        }
        KWLog("EncoderCore: running %s %@", programName(step.program), KWAVEncoderArgumentsForLog(step.arguments));
        const KWProcessResult result = m_runner.run(QFile::encodeName(program), step.arguments, options);

        KWMEncoderStepFacts facts{result, isMEncoder, m_sawVideo, m_sawAudio, step.expectsAudio};
        QString reason;
        const KWMEncoderEnd end = KWMEncoderJudgeStep(facts, &reason);
        if (end == KWMEncoderEnd::Failed) {
            KWLog("EncoderCore: %s failed: %@ after %lld ms; it said: %@", programName(step.program), reason,
                  result.elapsedMs, m_lastLines.text());
            // An empty file is all mencoder leaves of some failures: it holds nothing to keep.
            const QFileInfo output(options.expectedOutputFile);
            if (!step.output.isEmpty() && output.isFile() && output.size() == 0)
                QFile::remove(output.filePath());
        } else
            KWLog("EncoderCore: %s %@ after %lld ms", programName(step.program), result.description(),
                  result.elapsedMs);
        return end;
    }

    // The events of the parts a concat join has not reported yet (all of them when it ended).
    void finishConcatEvents()
    {
        while (m_partsReported < m_plan.parts.size()) {
            ++m_partsReported;
            sendEvent(kQBEncoderPassStartedEvent);
        }
    }

    void prepareConcat() { m_partStarts = partStarts(m_plan); }

private:
    void onMEncoderLine(const QByteArray &line)
    {
        switch (KWMEncoderClassifyLine(line)) {
        case KWMEncoderLineKind::Status:
            if (const std::optional<KWMEncoderStatus> status = KWMEncoderParseStatusLine(line))
                onStatus(*status);
            return;   // several a second: not logged
        case KWMEncoderLineKind::FormatDetected:
            forwardLine(line);
            sendEvent(kQBEncoderPassStartedEvent);
            return;
        case KWMEncoderLineKind::VideoSummary:
            m_sawVideo = true;
            break;
        case KWMEncoderLineKind::AudioSummary:
            m_sawAudio = true;
            break;
        case KWMEncoderLineKind::Other:
            break;
        }
        m_lastLines.add(line);
        forwardLine(line);
    }

    void onStatus(const KWMEncoderStatus &status)
    {
        double fps = status.fps;
        // mencoder reads 0.00fps for its first seconds: count the frames meanwhile.
        const double elapsed = secondsSince(m_started);
        if (fps <= 0 && status.frames > 0 && elapsed >= kFpsFromCountAfter)
            fps = status.frames / elapsed;
        noteMovement(status.position, status.frames);
        setProgress(status.position, status.frames, fps, KWMEncoderPercent(status, m_plan.seconds));
    }

    void onFFmpegProgressLine(const QByteArray &line)
    {
        if (!KWAVEncoderParseProgressLine(line, m_block))
            return;
        const KWAVEncoderProgressBlock block = m_block;
        m_block = KWAVEncoderProgressBlock{};
        noteMovement(block.outTimeUs / 1e6, block.frame);
        if (!m_joinsParts || block.outTimeUs < 0)
            return;   // the audio step of the two-step run keeps mencoder's figures; a part's cut is short
        const double at = block.outTimeUs / 1e6;
        // One pass-started event per part, when the join reaches it.
        while (m_partsReported < m_plan.parts.size()
               && (m_partsReported == 0 || at >= m_partStarts.value(m_partsReported))) {
            ++m_partsReported;
            sendEvent(kQBEncoderPassStartedEvent);
        }
        const int part = std::max(0, int(m_partsReported) - 1);
        const double begin = m_partStarts.value(part);
        const double length = m_partStarts.value(part + 1) - begin;
        const int percent = length > 0 ? int(std::clamp((at - begin) / length * 100, 0.0, 100.0)) : -1;
        setProgress(at, block.frame, block.fps, percent);
    }

    // Figures that moved forward hold off the runner's no-progress watchdog.
    void noteMovement(double position, qint64 frames)
    {
        if (position > m_lastPosition || frames > m_lastFrames)
            m_runner.noteProgress();
        m_lastPosition = std::max(m_lastPosition, position);
        m_lastFrames = std::max(m_lastFrames, frames);
    }

    KWProcessRunner &m_runner;
    double m_lastPosition = -1;
    qint64 m_lastFrames = -1;
    QString m_workFolder;
    const KWMEncoderPlan &m_plan;
    Clock::time_point m_started;
    bool m_joinsParts = false;
    bool m_sawVideo = false;
    bool m_sawAudio = false;
    KWLastLines m_lastLines{kLastMessageLines};
    KWAVEncoderProgressBlock m_block;
    QList<double> m_partStarts;
    qsizetype m_partsReported = 0;
};

// Marks the core busy for one entry and owns that entry's runner, so that a stop request the
// runner keeps never outlives the entry; the mark goes when the entry returns.
class RunningMark {
public:
    bool acquire()
    {
        std::lock_guard lock(g_mutex);
        if (g_state.running)
            return false;
        g_state.running = true;
        g_state.runner = &m_runner;
        g_state.progress = KWEncodeProgress{};
        m_owned = true;
        return true;
    }
    ~RunningMark()
    {
        if (!m_owned)
            return;
        std::lock_guard lock(g_mutex);
        g_state.running = false;
        g_state.runner = nullptr;
    }
    KWProcessRunner &runner() { return m_runner; }

private:
    KWProcessRunner m_runner;
    bool m_owned = false;
};

bool stopRequested()
{
    std::lock_guard lock(g_mutex);
    return g_state.stopRequested;
}

intptr_t runPlan(KWProcessRunner &runner, const KWMEncoderPlan &plan, const QString &workFolder)
{
    const QString mencoder = KWMEncoderPath();
    const bool needsMEncoder = std::any_of(plan.steps.begin(), plan.steps.end(), [](const KWMEncoderStep &s) {
        return s.program == KWMEncoderProgram::MEncoder;
    });
    if (needsMEncoder && mencoder.isEmpty()) {
        KWLog("EncoderCore: mencoder was not found (looked for %s, then \"mencoder\" on PATH); the title fails",
              kKWMEncoderEnvironmentVariable);
        return kQBEncoderFailed;
    }
    const QString ffmpeg = KWAVEncoderFFmpegPath();
    if (plan.steps.size() > 1 || plan.route == KWMEncoderRoute::FFmpegConcat) {
        if (ffmpeg.isEmpty()) {
            KWLog("EncoderCore: ffmpeg was not found (looked for %s, then \"ffmpeg\" on PATH); the title fails",
                  kKWFFmpegEnvironmentVariable);
            return kQBEncoderFailed;
        }
    }

    Run run(runner, workFolder, plan);
    if (plan.route == KWMEncoderRoute::FFmpegConcat) {
        QFile list(QFile::decodeName(plan.concatListPath));
        if (!list.open(QIODevice::WriteOnly | QIODevice::NewOnly) || list.write(plan.concatList) != plan.concatList.size()) {
            KWLog("EncoderCore: cannot write the concat list %@", list.fileName());
            return kQBEncoderFailed;
        }
        list.close();
        run.prepareConcat();
    }
    for (KWMEncoderStep step : plan.steps) {
        if (!step.soundToPictureOf.isEmpty())
            step.arguments = KWMEncoderPadSoundArguments(step.arguments, partVideoSeconds(step.soundToPictureOf));
        if (stopRequested()) {
            KWLog("EncoderCore: stopped before %s started", programName(step.program));
            return kQBEncoderStopped;
        }
        if (step.program == KWMEncoderProgram::AC3Trim) {
            if (!trimCopiedAC3(step))
                return kQBEncoderFailed;
            continue;
        }
        const QString program = step.program == KWMEncoderProgram::MEncoder ? mencoder : ffmpeg;
        const KWMEncoderEnd end = run.runStep(step, program);
        if (end == KWMEncoderEnd::Stopped)
            return kQBEncoderStopped;
        if (end == KWMEncoderEnd::Failed)
            return kQBEncoderFailed;
    }
    if (plan.route == KWMEncoderRoute::FFmpegConcat)
        run.finishConcatEvents();
    setProgress(-1, -1, -1, 100);
    return kQBEncoderSucceeded;
}

} // namespace

void QB_Encoder_Callback(QBEncoderEventCallback callback)
{
    std::lock_guard lock(g_mutex);
    g_state.eventCallback = callback;
}

void QB_Encoder_Config(int32_t flag)
{
    std::lock_guard lock(g_mutex);
    g_state.config = flag;
}

void QB_Encoder_Merge_Parts(int32_t on)
{
    std::lock_guard lock(g_mutex);
    g_state.mergeParts = on != 0;
}

intptr_t QB_Encoder_Entry(int32_t argc, char **argv, int32_t duration)
{
    RunningMark mark;
    if (!mark.acquire()) {
        KWLog("EncoderCore: a conversion is already running; this one fails");
        return kQBEncoderFailed;
    }
    const QList<QByteArray> given = KWAVEncoderArgumentList(argc, argv);
    int32_t config;
    bool mergePart;
    {
        std::lock_guard lock(g_mutex);
        config = g_state.config;
        mergePart = g_state.mergeParts;
        g_state.seconds = std::max(0, duration);
    }
    KWLog("EncoderCore vector as given (duration %d, safe mode %d): %@", duration, config,
          KWAVEncoderArgumentsForLog(given));
    if (given.size() < 2) {
        KWLog("EncoderCore: the argument vector is empty; the title fails");
        return kQBEncoderFailed;
    }
    if (stopRequested()) {
        KWLog("EncoderCore: stopped before it started");
        return kQBEncoderStopped;
    }

    const QString workFolder = KWTemporaryFolder::createRunFolder();
    if (workFolder.isNull()) {
        KWLog("EncoderCore: cannot create a private folder for the run; the title fails");
        return kQBEncoderFailed;
    }
    const KWTemporaryFolder::RemoveOnExit removeFolder{workFolder};

    KWMEncoderPlanContext context;
    context.workFolder = workFolder;
    context.titleInfo = readTitleInfo;
    context.partVideoSeconds = partVideoSeconds;
    context.partSoundFormat = partSoundFormat;
    context.titleHoldsSound = titleHoldsSound;
    context.soundToPictureEnd = mergePart;
    const KWMEncoderPlan plan = KWMEncoderMakePlan(given.mid(1), duration, context);
    for (const QString &change : plan.changes)
        KWLog("EncoderCore: %@", change);
    if (!plan.refusal.isNull()) {
        KWLog("EncoderCore: %@; the title fails", plan.refusal);
        return kQBEncoderFailed;
    }
    if (const QString mismatch = partSizeMismatch(plan); !mismatch.isNull()) {
        KWLog("EncoderCore: %@; the title fails", mismatch);
        return kQBEncoderFailed;
    }
    {
        std::lock_guard lock(g_mutex);
        g_state.seconds = plan.seconds;
    }
    return runPlan(mark.runner(), plan, workFolder);
}

void QB_Encoder_Clear()
{
    std::lock_guard lock(g_mutex);
    // The figures stay as the run left them, so that a poll between the clearing and the end of
    // the pass does not fall back to zero; the next entry starts from zeros.
    g_state.seconds = 0;
    if (!g_state.running)
        g_state.stopRequested = false;
}

void KWQBEncoderResetProgress()
{
    std::lock_guard lock(g_mutex);
    if (!g_state.running)
        g_state.progress = KWEncodeProgress{};
}

void QB_Encoder_Progress(KWEncodeProgress *progress)
{
    if (!progress)
        return;
    std::lock_guard lock(g_mutex);
    *progress = g_state.progress;
}

void QB_Encoder_Stop()
{
    std::lock_guard lock(g_mutex);
    g_state.stopRequested = true;
    // A stop before the entry is taken by the checks before each step; one during the entry
    // goes to its runner, which also stops a child that is being started.
    if (g_state.runner)
        g_state.runner->stop();
}

int32_t QB_Encoder_Video_Length()
{
    std::lock_guard lock(g_mutex);
    return int32_t(std::min<double>(g_state.seconds, INT32_MAX));
}

void ZLog_SetCallBackFun(ZLogCallback callback)
{
    std::lock_guard lock(g_mutex);
    g_state.logCallback = callback;
}
