// The conversion manager: one item per KWVideoConverterStart call, dispatched by the kind of
// item into one or two passes, or into parts and a merge; the context the progress sheet polls
// and stops; the callbacks the encoder modules report through.

#include "convertAndProfile/KWVideoConvertManager.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"
#include "convertAndProfile/encoder/KWMEncoderCore.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWHBDVDArgv+FullBackup+MKV.h"
#include "model/KWDVDGroupTitle.h"
#include "model/KWDVDNode.h"
#include "model/KWFileGroupNode.h"
#include "model/KWFileNode.h"
#include "model/KWGraphicsNode.h"
#include "model/KWProfileProtocol.h"
#include "platform/KWTemporaryFolder.h"
#include "settings/KWAppSetting.h"
#include "settings/KWMainWindowSetting.h"
#include "settings/KWSetting.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

namespace {

constexpr char kStatusLinePrefix[] = "frame=";
constexpr size_t kStatusLineMinLength = 7;   // "frame=" alone is not a status line
const QString kDefaultAspect = QStringLiteral("4x3");
// The DVD profiles whose titles are never merged: the music profiles (major category 13), which
// write a title's sound alone, and the backup of whole titles as they are on the disc (category 1,
// profile 3). The task list keeps a DVD item with one of them unmerged.
constexpr int kMusicMajorClass = 13;
constexpr int kBackupMajorClass = 1;
constexpr int kStreamDumpBackup = 3;

// The manager's context: one per process.
struct KWConvertContext {
    int32_t running = 0;       // a KWVideoConverterStart call is in progress
    int32_t interrupted = 0;   // a Stop came for this item (or, while idle, for the next one)
    int32_t mode = kKWConvertModeNone;
    int32_t passCount = 0;
    int32_t module = kKWEncoderModuleCore;
    int32_t partsDone = 0;     // pass-started events received for this item
    int32_t partsTotal = 0;    // pass-started events the item is expected to produce
    // A merge's parts by the work each takes (see KWVideoConverterScalePercent); empty: equal.
    QList<double> partWeights;
    // The highest percent a merge has shown: its percent never falls back.
    double mergePercent = 0;
    KWConvertStateCallbackFunction stateCallback = nullptr;
    void *controller = nullptr;
    // The driver of the pass in progress, from just after its prepare to just before its finish;
    // progress and stop reach the module only through it.
    const KWEncoderModuleDriver *activeDriver = nullptr;
    // The item given to KWVideoConverterStart (held by that call) and its title position: the
    // source of the item snapshot. Only the converting thread reads the item itself.
    const ZQBasicMediaNode *snapshotItem = nullptr;
    int32_t snapshotIndex = 0;
    // What the progress sheet shows of the item; readers get copies.
    KWConvertItemSnapshot itemSnapshot;
};

// A DVD item backed up to one ISO image in the open run.
struct DiscBackup {
    std::weak_ptr<ZQBasicMediaNode> node;
    QString image;
};

// The conversion lock: guards everything below.
std::mutex g_mutex;
KWConvertContext g_context;
float g_lastPercent = 0;      // the last percent in 0..100; carries over from pass to pass
int32_t g_runCount = 0;       // finished calls
bool g_runOpen = false;
QString g_runFolder;
QList<DiscBackup> g_discBackups;

// What builders left out of items that still convert; a lock of its own, as builders run while
// the conversion lock may be held.
std::mutex g_notesMutex;
QStringList g_notes;
std::optional<KWOutputFolderProblem> g_folderProblem;   // under g_notesMutex too
QString g_failureReason;                                 // under g_notesMutex too
quint64 g_failureReasonCount = 0;                        // reasons noted so far, under g_notesMutex

void noteFailureReason(const QString &reason)
{
    std::lock_guard lock(g_notesMutex);
    g_failureReason = reason;
    ++g_failureReasonCount;
}

quint64 failureReasonCount()
{
    std::lock_guard lock(g_notesMutex);
    return g_failureReasonCount;
}

// A file of this size must fit in the output folder after a pass failed, or the folder is named
// as the cause: a disk with less room left than that is full for any video.
constexpr qint64 kOutputFolderProbeBytes = 1024 * 1024;

// ---- Context access ----

bool isInterrupted()
{
    std::lock_guard lock(g_mutex);
    return g_context.interrupted != 0;
}

void setModule(int module)
{
    std::lock_guard lock(g_mutex);
    g_context.module = module;
}

void setPassCount(int passCount)
{
    std::lock_guard lock(g_mutex);
    g_context.passCount = passCount;
}

// Makes the item snapshot again from the item being converted (the converting thread only): a
// builder has set an output name, or a merge moved to its next part.
void refreshItemSnapshot()
{
    const ZQBasicMediaNode *item;
    int index;
    {
        std::lock_guard lock(g_mutex);
        item = g_context.snapshotItem;
        index = g_context.snapshotIndex;
    }
    if (!item)
        return;
    KWConvertItemSnapshot snapshot = KWConvertItemSnapshotOf(item, index);
    std::lock_guard lock(g_mutex);
    if (g_context.snapshotItem == item)
        g_context.itemSnapshot = std::move(snapshot);
}

// Mode and expected pass starts are the top-level item's; the parts of a merge leave them.
void setItemShape(int depth, int mode, int partsTotal)
{
    if (depth != 0)
        return;
    std::lock_guard lock(g_mutex);
    g_context.mode = mode;
    g_context.partsTotal = partsTotal;
}

// A merge's parts by the work each takes, recorded before its first part starts; the parts of
// a merge leave them.
void setPartWeights(int depth, const QList<double> &weights)
{
    if (depth != 0)
        return;
    std::lock_guard lock(g_mutex);
    g_context.partWeights = weights;
}

// ---- Items ----

int passCountOf(const std::shared_ptr<KWProfile> &profile)
{
    return profile && profile->userEnableTwopassCode() ? 2 : 1;
}

std::shared_ptr<KWProfile> profileOf(ZQBasicMediaNode *item)
{
    const auto *holder = dynamic_cast<KWProfileProtocol *>(item);
    return holder ? holder->curProfileOfSelectTrack() : nullptr;
}

QString describe(ZQBasicMediaNode *item)
{
    return KWFormat("media type %d", item->mediaType());
}

// The file item that a group member or a slideshow stands for: the item itself, or the
// slideshow's rendered movie; null for any other kind.
std::shared_ptr<KWFileNode> fileItemOf(const std::shared_ptr<ZQBasicMediaNode> &item)
{
    if (!item)
        return nullptr;
    switch (item->nodeKind()) {
    case ZQNodeKind::File:
        return std::static_pointer_cast<KWFileNode>(item);
    case ZQNodeKind::Slideshow:
        return ZQNodeAs<KWGraphicsNode>(item)->fileNode();
    default:
        return nullptr;
    }
}

bool isInsideFolder(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString cleanFolder = QDir::cleanPath(folder) + QLatin1Char('/');
    return QDir::cleanPath(path).startsWith(cleanFolder);
}

// ---- Temporary files of one item ----

// Removes the collected part files when the item ends, whatever its end.
class PartFiles {
public:
    explicit PartFiles(QString folder) : m_folder(std::move(folder)) {}
    ~PartFiles()
    {
        for (const QString &path : m_paths) {
            if (QFile::exists(path) && !QFile::remove(path))
                KWLog("Could not remove the merge part %@", path);
        }
    }
    PartFiles(const PartFiles &) = delete;
    PartFiles &operator=(const PartFiles &) = delete;

    // Keeps a part's output for removal when the builder wrote it into the parts folder (an
    // older output name elsewhere belongs to the user).
    void add(const QString &path)
    {
        if (isInsideFolder(path, m_folder) && !m_paths.contains(path))
            m_paths.append(path);
    }

private:
    QString m_folder;
    QStringList m_paths;
};

// The statistics file of two passes and whatever the encoders wrote beside it under its name
// (x264's "F.mbtree", ffmpeg's "F-0.log" and "F-0.log.mbtree"), removed when the passes end.
class StatisticsFiles {
public:
    explicit StatisticsFiles(QString path) : m_path(std::move(path)) {}
    ~StatisticsFiles()
    {
        const QFileInfo info(m_path);
        const QDir folder = info.dir();
        const QStringList names = folder.entryList({info.fileName() + QLatin1Char('*')},
                                                   QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &name : names)
            QFile::remove(folder.filePath(name));
    }
    StatisticsFiles(const StatisticsFiles &) = delete;
    StatisticsFiles &operator=(const StatisticsFiles &) = delete;

private:
    QString m_path;
};

// ---- One pass ----

// A pass that failed may have failed to write: a folder that no longer takes a file is named
// with the system's reason. The pass writes into the output folder, or, for a merge's part, into
// the run's temporary folder; its engine's work files (an intermediate file, a join's list) go
// into the temporary folder too, so that folder is probed as well when the output folder takes
// the probe. Probed before the cut output is set aside, which frees the room a full disk lacked.
void noteOutputFolderProblem(const KWConvertOptions &options)
{
    const QString folder = QString::fromUtf8(options.outputDir);
    const QString temporary = KWVideoConverterTemporaryFolder();
    const bool intoTemporary =
        !temporary.isEmpty() && (QDir::cleanPath(folder) == QDir::cleanPath(temporary) || isInsideFolder(folder, temporary));
    if (const QString reason = KWFolderWriteProblem(folder, kOutputFolderProbeBytes); !reason.isEmpty()) {
        if (intoTemporary)
            KWLog("The temporary folder %@ cannot be written: %@", folder, reason);
        else
            KWLog("The output folder %@ cannot be written: %@", folder, reason);
        KWVideoConverterSetOutputFolderProblem({folder, reason, intoTemporary});
        return;
    }
    if (intoTemporary || temporary.isEmpty())
        return;
    if (const QString reason = KWFolderWriteProblem(temporary, kOutputFolderProbeBytes); !reason.isEmpty()) {
        KWLog("The temporary folder %@ cannot be written: %@", temporary, reason);
        KWVideoConverterSetOutputFolderProblem({temporary, reason, true});
    }
}

struct ArgumentDeleter {
    void operator()(KWArgument *argument) const { KWArgumentDestroy(argument); }
};

// Points the vector at the file its output is written as until it is whole: every argument that
// is the output's path names the written file instead. False when none is (a first pass that
// writes to /dev/null) or the name does not fit an argument.
bool substituteWrittenFile(KWArgument *argument, const QString &output, const QString &written)
{
    const QByteArray from = output.toUtf8();
    const QByteArray to = written.toUtf8();
    if (from.isEmpty() || to.isEmpty() || to.size() >= MaxCharLength)
        return false;
    bool substituted = false;
    for (int slot = 0; slot < argument->argc; ++slot) {
        char *text = argument->argv[slot];
        if (!text || from != text)
            continue;
        std::memset(text, 0, MaxCharLength);
        std::memcpy(text, to.constData(), size_t(to.size()));
        substituted = true;
    }
    return substituted;
}

// Writes the pass's output under a free incomplete name (noted for the item) rather than the
// name the builder gave it.
void writeUnderIncompleteName(ZQBasicMediaNode *item, int index, KWArgument *argument)
{
    const QString output = KWVideoConverterOutputOf(item, index);
    if (output.isEmpty() || QFileInfo(output).isDir())
        return;
    const QString written = KWVideoConverterIncompleteName(output);
    if (written.isNull() || !substituteWrittenFile(argument, output, written))
        return;
    KWVideoConverterBeginWrittenOutput(item, index, output, written);
    KWLog("The output %@ is written as %@ until it is whole", output, written);
}

int runPass(ZQBasicMediaNode *item, int index, const KWConvertOptions &options)
{
    if (isInterrupted()) {
        KWLog("The conversion was stopped; the next pass does not start.");
        return kKWVideoConverterStopped;
    }
    const std::shared_ptr<KWProfile> profile = profileOf(item);
    if (!profile) {
        KWVideoConverterLogFailure("The item has no output profile; it cannot be converted (%@)", describe(item));
        return kKWVideoConverterFailed;
    }
    const QByteArray builderName = profile->argvAssembler().toUtf8();
    const KWArgvAssembler builder = KWFindArgvAssembler(builderName.constData());
    if (!builder) {
        std::fputs("cannot find argument assember, check the profile configure file... \n", stderr);
        KWLog("cannot find argument assember, check the profile configure file... (\"%@\")", builderName);
        return kKWVideoConverterFailed;
    }
    const KWThreadLogEntry logBeforeBuild = KWLastLogEntryOfThisThread();
    const quint64 reasonsBeforeBuild = failureReasonCount();
    const std::unique_ptr<KWArgument, ArgumentDeleter> argument(builder(item, index, options));
    // The builder has set the output name.
    refreshItemSnapshot();
    if (!argument) {
        // A builder refuses an item with a line of the log; that line, unless the builder named
        // the failure itself, is the reason the failure alert gives.
        const KWThreadLogEntry refusal = KWLastLogEntryOfThisThread();
        if (failureReasonCount() == reasonsBeforeBuild && refusal.count != logBeforeBuild.count)
            noteFailureReason(refusal.text);
    }
    if (KWArgumentLog(argument.get()) != 0)
        return kKWVideoConverterFailed;
    writeUnderIncompleteName(item, index, argument.get());

    int module;
    {
        std::lock_guard lock(g_mutex);
        module = g_context.module;
    }
    const KWEncoderModuleDriver *driver = KWEncoderModuleDriverFor(module);
    if (!driver) {
        KWVideoConverterLogFailure("Encoder module %d is not available; the item fails", module);
        return kKWVideoConverterFailed;
    }

    const qint64 started = QDateTime::currentSecsSinceEpoch();
    driver->prepare(options);
    bool stopBeforeStart;
    {
        std::lock_guard lock(g_mutex);
        g_context.activeDriver = driver;
        stopBeforeStart = g_context.interrupted != 0;
    }
    const int result = stopBeforeStart ? kKWVideoConverterStopped
                                       : driver->start(argument->argc, argument->argv, argument->duration);
    {
        std::lock_guard lock(g_mutex);
        g_context.activeDriver = nullptr;
    }
    driver->finish();
    KWLog("The encoder took %@ hours", KWFormatDuration(QDateTime::currentSecsSinceEpoch() - started));

    if (isInterrupted()) {
        // What the stopped engine wrote is cut short: it never keeps the output's own name.
        if (!stopBeforeStart) {
            KWLog("The conversion was stopped during the pass; its output is incomplete.");
            KWVideoConverterSetAsideIncompleteOutput(item, index);
        }
        return kKWVideoConverterStopped;
    }
    if (result != 0) {
        KWVideoConverterLogFailure("Encoder module %d failed with %d", module, result);
        noteOutputFolderProblem(options);
        KWVideoConverterSetAsideIncompleteOutput(item, index);
        return kKWVideoConverterFailed;
    }
    if (!KWVideoConverterOutputIsComplete(item, index, module, options, argument->duration)) {
        // An engine that ends well after a failed write (mencoder's exit status says nothing).
        noteOutputFolderProblem(options);
        return kKWVideoConverterFailed;
    }
    return kKWVideoConverterSucceeded;
}

// Both passes with one fresh statistics file; the second is skipped after a failure or a Stop.
int runTwoPasses(ZQBasicMediaNode *item, int index, KWConvertOptions options, bool logPasses)
{
    const QString statistics =
        KWTemporaryFolder::createTemporaryFile(kKWPassLogFilePrefix, QString(), KWVideoConverterTemporaryFolder());
    if (statistics.isNull()) {
        KWLog("Could not create the two-pass statistics file; the item fails");
        return kKWVideoConverterFailed;
    }
    const StatisticsFiles cleanup(statistics);
    if (!KWConvertOptionsSetPassLogFile(&options, statistics)) {
        KWLog("The statistics file path %@ is too long for the encoder; the item fails", statistics);
        return kKWVideoConverterFailed;
    }
    options.twoPass = 1;
    options.passIndex = 0;
    if (logPasses)
        KWLog("two pass encode - first encode..");
    const int first = runPass(item, index, options);
    if (first != kKWVideoConverterSucceeded || isInterrupted())
        return first == kKWVideoConverterSucceeded ? kKWVideoConverterStopped : first;
    // A builder that writes the same vector in both passes (the file builders) has written a
    // whole output in the first: it goes, so that the second writes under the same name instead
    // of leaving two files. The first pass's path did not exist before it (output paths are made
    // unique, incomplete names free), and a first pass to /dev/null leaves nothing there.
    const QString firstOutput = KWVideoConverterOutputOf(item, index);
    if (!firstOutput.isEmpty() && QFileInfo(firstOutput).isFile())
        QFile::remove(firstOutput);
    KWVideoConverterForgetWrittenOutputs();
    options.passIndex = 1;
    if (logPasses)
        KWLog("two pass encode - second encode..");
    return runPass(item, index, options);
}

int runOneOrTwoPasses(ZQBasicMediaNode *item, int index, KWConvertOptions options, int passCount, bool logPasses)
{
    if (passCount == 2)
        return runTwoPasses(item, index, options, logPasses);
    options.twoPass = 0;
    return runPass(item, index, options);
}

// ---- Dispatch ----

int dispatch(ZQBasicMediaNode *item, int index, const KWConvertOptions &options, int depth);

int moduleForDVDProfile(int globalID)
{
    switch (globalID) {
    case kKWStreamDumpProfileID:
        return kKWEncoderModuleStreamDump;
    case kKWISOBackupProfileID:
        return kKWEncoderModuleISOBackup;
    case kKWMKVBackupProfileID:
        return kKWEncoderModuleMKVBackup;
    default:
        return kKWEncoderModuleCore;
    }
}

// The image this run already made of the disc, or null.
QString earlierDiscBackup(KWDVDNode *dvd)
{
    std::lock_guard lock(g_mutex);
    for (const DiscBackup &backup : std::as_const(g_discBackups)) {
        if (backup.node.lock().get() == dvd)
            return backup.image;
    }
    return QString();
}

void rememberDiscBackup(KWDVDNode *dvd, const QString &image)
{
    std::lock_guard lock(g_mutex);
    if (g_runOpen)
        g_discBackups.append(DiscBackup{dvd->weak_from_this(), image});
}

// The artwork goes into the file while it is still written under its incomplete name.
void addCoverArtToTitle(KWDVDNode *dvd, const QString &output)
{
    if (!dvd->dvdCover())
        return;
    KWVideoConverterAddCoverArt(KWVideoConverterWrittenFile(output), dvd->thumbnail());
}

int convertDVDTitle(KWDVDNode *dvd, int index, KWConvertOptions options, int depth)
{
    const std::shared_ptr<KWDVDTitle> title = dvd->titleAtIndex(index);
    if (!title) {
        KWLog("The DVD item has no title at position %d; it cannot be converted", index);
        return kKWVideoConverterFailed;
    }
    const std::shared_ptr<KWProfile> profile = dvd->profile();
    const int passCount = passCountOf(profile);
    setPassCount(passCount);
    setItemShape(depth, kKWConvertModeDVDTitle, passCount);

    int result;
    if (passCount == 2) {
        result = runTwoPasses(dvd, index, options, false);
    } else {
        const int module = moduleForDVDProfile(profile ? profile->GlobalID() : 0);
        setModule(module);
        const QString image = module == kKWEncoderModuleISOBackup ? earlierDiscBackup(dvd) : QString();
        if (!image.isNull()) {
            // The image holds the whole disc: another selected title adds nothing to it.
            KWLog("The disc was backed up to %@ already; title %d needs no backup of its own", image, index + 1);
            title->setOutputName(image);
            return kKWVideoConverterSucceeded;
        }
        options.twoPass = 0;
        result = runPass(dvd, index, options);
        if (result == kKWVideoConverterSucceeded && module == kKWEncoderModuleISOBackup) {
            // The later titles name the image by the name it has once whole.
            KWVideoConverterFinishWrittenOutputs();
            rememberDiscBackup(dvd, title->outputName());
        }
    }
    if (result != kKWVideoConverterSucceeded)
        return result;
    // The parts of a merge get no artwork: the merged file gets it.
    if (depth == 0)
        addCoverArtToTitle(dvd, title->outputName());
    return kKWVideoConverterSucceeded;
}

int convertFileItem(ZQBasicMediaNode *item, int index, const KWConvertOptions &options, int depth)
{
    // Keeps a slideshow's movie item alive for the conversion.
    const std::shared_ptr<KWFileNode> file = item->nodeKind() == ZQNodeKind::Slideshow
        ? ZQNodeAs<KWGraphicsNode>(item)->fileNode()
        : std::static_pointer_cast<KWFileNode>(item->shared_from_this());
    if (!file) {
        KWLog("The slideshow has no rendered movie; it cannot be converted");
        return kKWVideoConverterFailed;
    }
    if (!QFileInfo::exists(file->path())) {
        KWVideoConverterLogFailure("The input file %@ does not exist; it cannot be converted", file->path());
        return kKWVideoConverterFailed;
    }
    const int passCount = passCountOf(file->profile());
    setPassCount(passCount);
    setModule(kKWEncoderModuleAVEncoder);
    setItemShape(depth, kKWConvertModeSingle, passCount);
    return runOneOrTwoPasses(file.get(), index, options, passCount, true);
}

// The frame rate every part of a merge is converted at when the profile keeps each source's own
// and its members' rates differ or one is unknown (0): the first known rate. The parts are joined
// as they are, without a new encode, and a join of parts at different rates loses picture:
// ffmpeg's concatenation of a 25 fps and a 24 fps MP4 wrote the second's first frames with
// colliding time stamps and let its picture run seconds ahead of its sound; a part left at a rate
// nobody stated kept its own and was shown at the wrong speed. Null when the rates agree (within
// a hundredth), when no rate is known, or when the profile sets its own rate, which every part
// then gets. As a number: 0 for null.
float partsLeadingRate(const std::shared_ptr<ZQProfileInfoBase> &profileRate, const QList<float> &rates)
{
    constexpr float kSameRate = 0.01f;
    if (!profileRate || !KWIsKeepOrigin(profileRate->currentValue()))
        return 0;
    const auto known = std::find_if(rates.begin(), rates.end(), [](float rate) { return rate > 0; });
    if (known == rates.end())
        return 0;
    const float first = *known;
    const bool differ = std::any_of(rates.begin(), rates.end(),
                                    [&](float rate) { return !(rate > 0) || std::abs(rate - first) > kSameRate; });
    return differ ? first : 0;
}

// The same as the rate-table text the disc builders look up ("29.970"); null for none.
QString partsFrameRate(const std::shared_ptr<ZQProfileInfoBase> &profileRate, const QList<float> &rates)
{
    const float rate = partsLeadingRate(profileRate, rates);
    return rate > 0 ? KWFormat("%.3f", rate) : QString();
}

// A member's frame rate: the rate its probe says its frames are laid on (a variable-rate phone
// clip's largest, not its average; where MediaInfo states none, the stream's); 0 when unknown.
float memberFrameRate(const KWFileNode &member)
{
    const std::shared_ptr<KWTVideo> track = member.selectedVideoTrack();
    return track ? track->gridFps() : 0;
}

// Gives a group member the group's profile, tags and a setting without edits for the part's
// conversion, and gives it back its own when the part is done. A size, an aspect and a frame rate
// that are not null replace the profile's. The builders know the pass as a merge part meanwhile
// (its picture fitted into the frame by its own shape, its sound from its first frame to its last).
class MemberOverride {
public:
    MemberOverride(KWFileNode &member, const KWFileGroupNode &group, const QSizeF &largest, const QString &aspect,
                   const QString &rate)
        : m_member(member),
          m_profile(member.profile() ? member.profile()->copy() : nullptr),
          m_setting(member.setting()),
          m_nodeInfo(member.nodeInfo())
    {
        const std::shared_ptr<KWNodeSetting> setting = m_setting->copy();
        setting->resetGeneralEdit();
        setting->resetTrimEdit();
        setting->resetCropEdit();
        setting->resetEffectEdit();
        setting->resetWatermarkEdit();
        member.setSetting(setting);
        member.setNodeInfo(group.nodeInfo());
        member.setProfile(group.profile()->copy());
        const std::shared_ptr<KWProfile> profile = member.profile();
        if (largest.width() > 1 && largest.height() > 1 && profile->videoResolution())
            profile->videoResolution()->setCurrentValue(KWFormat("%.fx%.f", largest.width(), largest.height()));
        if (!aspect.isNull() && profile->videoAspect())
            profile->videoAspect()->setCurrentValue(aspect);
        if (!rate.isNull() && profile->videoFrameRate())
            profile->videoFrameRate()->setCurrentValue(rate);
        setting->setAutoExpandToProfile(true);
        KWAVVideoArgvSetMergePart(true);
    }
    ~MemberOverride()
    {
        KWAVVideoArgvSetMergePart(false);
        m_member.setProfile(m_profile);
        m_member.setSetting(m_setting);
        m_member.setNodeInfo(m_nodeInfo);
    }
    MemberOverride(const MemberOverride &) = delete;
    MemberOverride &operator=(const MemberOverride &) = delete;

private:
    KWFileNode &m_member;
    std::shared_ptr<KWProfile> m_profile;
    std::shared_ptr<KWNodeSetting> m_setting;
    std::shared_ptr<KWNodeInfo> m_nodeInfo;
};

int mergeFileGroup(KWFileGroupNode *group, int index, const KWConvertOptions &options, int depth)
{
    const std::shared_ptr<KWProfile> profile = group->profile();
    if (!profile) {
        KWLog("The file group has no output profile; it cannot be converted");
        return kKWVideoConverterFailed;
    }
    const QList<std::shared_ptr<ZQBasicMediaNode>> children = group->children();
    QList<std::shared_ptr<KWFileNode>> members;
    for (const std::shared_ptr<ZQBasicMediaNode> &child : children) {
        const std::shared_ptr<KWFileNode> member = fileItemOf(child);
        if (!member) {
            KWLog("A member of the file group is neither a file nor a rendered slideshow; the group fails");
            return kKWVideoConverterFailed;
        }
        members.append(member);
    }
    const int passCount = passCountOf(profile);
    setPassCount(passCount);
    // Each part runs one or two passes, then the merge runs one.
    setItemShape(depth, kKWConvertModeMerge, static_cast<int>(members.size()) * passCount + 1);
    setPartWeights(depth, KWVideoConverterFileGroupPartWeights(members, profile));

    QSizeF largest(0, 0);
    if (profile->videoResolution() && KWIsKeepOrigin(profile->videoResolution()->currentValue())) {
        for (const std::shared_ptr<KWFileNode> &member : std::as_const(members)) {
            if (const std::shared_ptr<KWTVideo> track = member->selectedVideoTrack())
                largest = QSizeF(std::max<qreal>(largest.width(), track->width()),
                                 std::max<qreal>(largest.height(), track->height()));
        }
    }
    QString aspect;
    if (profile->videoAspect() && KWIsKeepOrigin(profile->videoAspect()->currentValue()) && !members.isEmpty()) {
        const std::shared_ptr<KWTVideo> track = members.first()->selectedVideoTrack();
        aspect = track && !track->aspectRatio().isNull() ? track->aspectRatio() : kDefaultAspect;
    }
    // The frame is shown at that aspect (the first member's, or the profile's): the largest frame
    // of that shape, in square pixels, within the members' largest width and height. Each part is
    // fitted into it by its own shape.
    if (largest.width() > 1 && largest.height() > 1) {
        const double frameAspect =
            KWAspectRatioValue(aspect.isNull() && profile->videoAspect() ? profile->videoAspect()->currentValue() : aspect);
        if (frameAspect > 0) {
            constexpr double kUnit = 10000;
            const QSize fit = KWAspectFitSize(float(frameAspect * kUnit), float(kUnit), float(largest.width()),
                                              float(largest.height()));
            const auto multipleOf4 = [](int side) { return std::max(4, int(std::lround(side / 4.0)) * 4); };
            largest = QSizeF(multipleOf4(fit.width()), multipleOf4(fit.height()));
            KWLog("The group's frame is %.fx%.f, shown at %.4f", largest.width(), largest.height(), frameAspect);
        }
    }

    QList<float> rates;
    for (const std::shared_ptr<KWFileNode> &member : std::as_const(members))
        rates.append(memberFrameRate(*member));
    // The parts are written at the leader's rate exactly ("50", "60000/1001"): the rate table of
    // single items knows neither 50 nor 60.
    const QString rate = KWExactFrameRate(partsLeadingRate(profile->videoFrameRate(), rates));
    if (!rate.isNull())
        KWLog("The group's members have different or unknown frame rates; every part is converted at %@ frames a "
              "second", rate);

    const QString partsFolder = KWVideoConverterTemporaryFolder();
    KWConvertOptions partOptions = options;
    if (!KWConvertOptionsSetOutputDir(&partOptions, partsFolder)) {
        KWLog("The temporary folder %@ cannot hold the group's parts; the group fails", partsFolder);
        return kKWVideoConverterFailed;
    }
    // From the first part on, the group names the file its join will write (the row's name, or
    // "Untitled" when it was emptied): the join builds the same path and names it again.
    if (const std::shared_ptr<KWNodeInfo> info = group->nodeInfo())
        group->setOutputName(GenOutputPath(KWArgvOutputDirectory(options), info->outputName(), profile->fileNameSuffix()));
    PartFiles parts(partsFolder);
    for (const std::shared_ptr<KWFileNode> &member : std::as_const(members)) {
        group->setPath(member->path());   // the sheet shows the part being converted
        refreshItemSnapshot();
        int result;
        {
            const MemberOverride override(*member, *group, largest, aspect, rate);
            result = dispatch(member.get(), index, partOptions, depth + 1);
            // The join reads the part under its own name.
            if (result == kKWVideoConverterSucceeded)
                KWVideoConverterFinishWrittenOutputs();
            parts.add(member->outputName());
        }
        if (isInterrupted())
            return kKWVideoConverterStopped;
        if (result != kKWVideoConverterSucceeded) {
            std::fputs("Convert Group child failed, so exit merge...\n", stderr);
            KWLog("Convert Group child failed, so exit merge...");
            return kKWVideoConverterFailed;
        }
    }
    return runPass(group, index, options);
}

int mergeDVDTitles(KWDVDGroupTitle *group, const KWConvertOptions &options, int depth)
{
    const std::shared_ptr<KWDVDNode> original = group->originalDVDNode();
    const KWDVDTitleList titles = group->titles();
    if (!original || titles.isEmpty()) {
        KWLog("The merged DVD titles have no DVD item or no title; they cannot be converted");
        return kKWVideoConverterFailed;
    }
    const bool merge = titles.size() >= 2;
    const std::shared_ptr<KWProfile> groupProfile = group->profile();
    if (merge && groupProfile
        && (groupProfile->majorClassID() == kMusicMajorClass
            || (groupProfile->majorClassID() == kBackupMajorClass && groupProfile->profileClassID() == kStreamDumpBackup))) {
        KWLog("The titles cannot be merged with the profile \"%@\": it writes each title to a file of its own (a "
              "music profile keeps only the title's sound), and such files are not joined into one; turn off \"Merge "
              "titles\" to convert each title. The item fails",
              groupProfile->title());
        return kKWVideoConverterFailed;
    }
    const bool matroskaJoin = merge && groupProfile && groupProfile->GlobalID() == kKWMKVBackupProfileID;
    if (merge) {
        const int passCount = passCountOf(group->profile());
        setPassCount(passCount);
        const int perTitle = passCount == 2 ? 3 : 2;
        // The av encoder joins the MKV backup's parts in one pass.
        setItemShape(depth, kKWConvertModeMerge,
                     matroskaJoin ? static_cast<int>(titles.size()) + 1 : perTitle * static_cast<int>(titles.size()));
        setPartWeights(depth, KWVideoConverterDVDTitlePartWeights(titles));
    }

    const QString partsFolder = KWVideoConverterTemporaryFolder();
    KWConvertOptions partOptions = options;
    if (merge && !KWConvertOptionsSetOutputDir(&partOptions, partsFolder)) {
        KWLog("The temporary folder %@ cannot hold the titles; the merge fails", partsFolder);
        return kKWVideoConverterFailed;
    }
    PartFiles parts(partsFolder);
    const KWDVDTitleList originalTitles = original->titles();
    // Titles of a disc's PAL and NTSC title sets are converted at one rate, as a file group's are.
    const std::shared_ptr<KWProfile> profile = original->profile();
    const std::shared_ptr<ZQProfileInfoBase> rateSetting = profile ? profile->videoFrameRate() : nullptr;
    QList<float> rates;
    for (const std::shared_ptr<KWDVDTitle> &title : titles)
        rates.append(title->fps());
    const QString rate = merge ? partsFrameRate(rateSetting, rates) : QString();
    const QString keptRate = rateSetting ? rateSetting->currentValue() : QString();
    if (!rate.isNull()) {
        KWLog("The merged titles have different frame rates; every part is converted at %@ frames a second", rate);
        rateSetting->setCurrentValue(rate);
    }
    const auto restoreRate = qScopeGuard([&] {
        if (!rate.isNull())
            rateSetting->setCurrentValue(keptRate);
    });
    // Titles backed up to Matroska are joined by the av encoder without a new encode: each part
    // gets the same picture and streams (the MKV backup builder reads the merge's titles).
    if (matroskaJoin)
        DVD_To_MKV_SetMergeTitles(titles);
    const auto endMatroskaParts = qScopeGuard([matroskaJoin] {
        if (matroskaJoin)
            DVD_To_MKV_SetMergeTitles({});
    });
    // The join lays the parts' sound end to end: each part gets its sound to the end of its picture.
    if (merge)
        Encoder_SetMergeParts(1);
    const auto endParts = qScopeGuard([merge] {
        if (merge)
            Encoder_SetMergeParts(0);
    });
    for (const std::shared_ptr<KWDVDTitle> &title : merge ? titles : titles.mid(0, 1)) {
        refreshItemSnapshot();
        const qsizetype position = originalTitles.indexOf(title);
        const std::shared_ptr<KWDVDTitleSetting> setting = title->setting();
        const bool keptExpand = setting->autoExpandToProfile();
        setting->setAutoExpandToProfile(true);
        const int result = dispatch(original.get(), position >= 0 ? int(position) : title->index(), partOptions,
                                    depth + 1);
        setting->setAutoExpandToProfile(keptExpand);
        if (merge && result == kKWVideoConverterSucceeded)
            KWVideoConverterFinishWrittenOutputs();
        if (merge)
            parts.add(title->outputName());
        if (isInterrupted())
            return kKWVideoConverterStopped;
        if (result != kKWVideoConverterSucceeded) {
            std::fputs("Convert Group child failed, so exit merge...\n", stderr);
            KWLog("Convert Group child failed, so exit merge...");
            return kKWVideoConverterFailed;
        }
        if (!merge) {
            // One title alone is the whole output.
            addCoverArtToTitle(original.get(), title->outputName());
            KWVideoConverterFinishWrittenOutputs();
            group->setOutputName(title->outputName());
            return kKWVideoConverterSucceeded;
        }
    }
    if (merge)
        Encoder_SetMergeParts(0);
    if (matroskaJoin) {
        DVD_To_MKV_SetMergeTitles({});
        setModule(kKWEncoderModuleAVEncoder);
    }
    const int result = runPass(group, -1, options);
    if (result == kKWVideoConverterSucceeded)
        addCoverArtToTitle(original.get(), group->outputName());
    return result;
}

int dispatch(ZQBasicMediaNode *item, int index, const KWConvertOptions &options, int depth)
{
    setModule(kKWEncoderModuleCore);
    switch (item->nodeKind()) {
    case ZQNodeKind::DVD:
        return convertDVDTitle(ZQNodeAs<KWDVDNode>(item), index, options, depth);
    case ZQNodeKind::File:
    case ZQNodeKind::Slideshow:
        return convertFileItem(item, index, options, depth);
    case ZQNodeKind::FileGroup:
        return mergeFileGroup(ZQNodeAs<KWFileGroupNode>(item), index, options, depth);
    case ZQNodeKind::DVDGroupTitle:
        return mergeDVDTitles(ZQNodeAs<KWDVDGroupTitle>(item), options, depth);
    default:
        break;
    }
    std::fputs("not implement(check the type of input node)\n", stderr);
    KWLog("not implement(check the type of input node %@); the item fails", describe(item));
    return kKWVideoConverterFailed;
}

// The options of the item's passes from the settings; false (logged) when there is no usable
// output folder.
bool optionsFromSettings(KWConvertOptions *options)
{
    const std::shared_ptr<KWSetting> settings = KWSetting::shareSetting();
    const std::shared_ptr<KWMainWindowSetting> window = settings ? settings->mainWindowSetting() : nullptr;
    const std::shared_ptr<KWAppSetting> app = settings ? settings->appSetting() : nullptr;
    if (!window || !app) {
        KWLog("The settings are not available; the item cannot be converted");
        return false;
    }
    QString folder = app->videoOutputDirectory();
    if (folder.isEmpty()) {
        KWLog("No output folder is set; the item cannot be converted");
        return false;
    }
    if (folder.toUtf8().size() >= MaxCharLength) {
        KWLog("Warrning: the output path is too long to use for encoder, So replace it with home directory.");
        folder = QDir::homePath();
    }
    folder = QFileInfo(folder).absoluteFilePath();
    if (!QFileInfo(folder).isDir() && !KWCreateDirectory(folder)) {
        KWLog("The output folder %@ does not exist and cannot be made; the item cannot be converted", folder);
        if (const QString reason = KWFolderWriteProblem(folder); !reason.isEmpty())
            KWVideoConverterSetOutputFolderProblem({folder, reason});
        return false;
    }
    *options = KWConvertOptions{};
    options->useDVDNav = window->safemode() ? 0 : 1;
    options->deinterlace = window->deinterlacing() ? 1 : 0;
    options->safeModeArgs = window->safemode() ? 1 : 0;
    options->safeModeEngine = window->safemode() ? 1 : 0;
    options->highQuality = window->highQuality() ? 1 : 0;
    options->threads = window->cpuCore();
    return KWConvertOptionsSetOutputDir(options, folder);
}

} // namespace

void KWVideoConverterAddNote(const QString &text)
{
    std::lock_guard lock(g_notesMutex);
    if (!g_notes.contains(text))
        g_notes.append(text);
}

QStringList KWVideoConverterTakeNotes()
{
    std::lock_guard lock(g_notesMutex);
    return std::exchange(g_notes, QStringList());
}

void KWVideoConverterSetOutputFolderProblem(const KWOutputFolderProblem &problem)
{
    std::lock_guard lock(g_notesMutex);
    g_folderProblem = problem;
}

std::optional<KWOutputFolderProblem> KWVideoConverterTakeOutputFolderProblem()
{
    std::lock_guard lock(g_notesMutex);
    return std::exchange(g_folderProblem, std::nullopt);
}

void KWVideoConverterLogFailureReason(const QString &reason)
{
    KWLogText(reason);
    noteFailureReason(reason);
}

QString KWVideoConverterTakeFailureReason()
{
    std::lock_guard lock(g_notesMutex);
    return std::exchange(g_failureReason, QString());
}

void KWVideoConverterBeginRun(const QString &runFolder)
{
    {
        std::lock_guard lock(g_mutex);
        g_runOpen = true;
        g_runFolder = runFolder;
        g_discBackups.clear();
        if (!g_context.running)
            g_context.interrupted = 0;
    }
    KWAVVideoArgvSetTemporaryFolder(runFolder);
}

QString KWVideoConverterTemporaryFolder()
{
    {
        std::lock_guard lock(g_mutex);
        if (!g_runFolder.isEmpty())
            return g_runFolder;
    }
    return KWTemporaryFolder::processFolder();
}

void KWVideoConverterEndRun()
{
    {
        std::lock_guard lock(g_mutex);
        g_runOpen = false;
        g_runFolder.clear();
        g_discBackups.clear();
    }
    KWAVVideoArgvSetTemporaryFolder(QString());
}

int KWVideoConverterStart(const std::shared_ptr<ZQBasicMediaNode> &item, int32_t titleIndex,
                          KWConvertStateCallbackFunction callback, void *controller)
{
    int32_t count;
    {
        std::lock_guard lock(g_mutex);
        count = g_runCount;
    }
    KWLog("======================================== The %d Times Video Encode Will Start ", count + 1);
    {
        std::lock_guard lock(g_mutex);
        if (g_context.running) {
            std::fputs("It seems that the encoder is running, you can NOT set up multiple conversion simultaneously! \n",
                       stderr);
            KWLog("It seems that the encoder is running, you can NOT set up multiple conversion simultaneously!");
            return kKWVideoConverterFailed;
        }
        // interrupted stays: a Stop that came after the previous item stops this one.
        g_context.running = 1;
        g_context.stateCallback = callback;
        g_context.controller = controller;
        g_context.passCount = 1;
        g_context.module = kKWEncoderModuleCore;
        g_context.snapshotItem = item.get();
        g_context.snapshotIndex = titleIndex;
    }
    refreshItemSnapshot();

    int result;
    KWConvertOptions options;
    if (!item) {
        KWLog("No item to convert");
        result = kKWVideoConverterFailed;
    } else if (isInterrupted()) {
        KWLog("The conversion was stopped before the item began");
        result = kKWVideoConverterStopped;
    } else if (!optionsFromSettings(&options)) {
        result = kKWVideoConverterFailed;
    } else {
        result = dispatch(item.get(), titleIndex, options, 0);
    }
    // The whole output takes its own name; a failed or stopped one keeps its incomplete name.
    if (result == kKWVideoConverterSucceeded)
        KWVideoConverterFinishWrittenOutputs();
    else
        KWVideoConverterForgetWrittenOutputs();

    {
        std::lock_guard lock(g_mutex);
        g_context = KWConvertContext{};
        count = ++g_runCount;
    }
    KWLog("======================================== The %d Times Video Encode Did Finished ", count);
    return result;
}

void KWVideoConverterInterrupt()
{
    std::lock_guard lock(g_mutex);
    if (g_context.activeDriver)
        g_context.activeDriver->stop();
    g_context.interrupted = 1;
}

void KWVideoConverterUpdateProgress(KWEncodeProgress *progress)
{
    if (!progress)
        return;
    std::lock_guard lock(g_mutex);
    KWEncodeProgress record{};
    double percent = std::numeric_limits<double>::quiet_NaN();
    if (g_context.activeDriver) {
        const int passPercent = g_context.activeDriver->progress(&record);
        percent = KWVideoConverterScalePercent(g_context.module, g_context.mode, g_context.partsDone,
                                               g_context.partsTotal, passPercent, g_context.partWeights);
    }
    if (percent >= 0 && percent <= 100)
        g_lastPercent = static_cast<float>(percent);
    else
        percent = g_lastPercent;
    if (g_context.mode == kKWConvertModeMerge) {
        // A merge's percent runs once over the whole item. A part's pass counts from 0 again
        // before its start is counted (the pass-started event comes from the module's own
        // thread): that reading belongs to the part before, and must not take the percent back.
        percent = std::max(percent, g_context.mergePercent);
        g_context.mergePercent = percent;
    }
    record.current_percent = static_cast<int32_t>(percent);
    *progress = record;
}

KWConvertItemSnapshot KWVideoConverterCurrentItem()
{
    std::lock_guard lock(g_mutex);
    return g_context.itemSnapshot;
}

int32_t KWVideoConverterVideoLength()
{
    std::lock_guard lock(g_mutex);
    return g_context.running && g_context.module == kKWEncoderModuleCore ? Encoder_VideoLength() : 0;
}

bool KWVideoConverterIsRunning()
{
    std::lock_guard lock(g_mutex);
    return g_context.running != 0;
}

bool KWVideoConverterBacksUpWholeDisc(const ZQBasicMediaNode *item)
{
    if (!item || item->nodeKind() != ZQNodeKind::DVD)
        return false;
    const std::shared_ptr<KWProfile> profile = ZQNodeAs<KWDVDNode>(item)->profile();
    return profile && passCountOf(profile) == 1 && profile->GlobalID() == kKWISOBackupProfileID;
}

int32_t KWConvertEventCallback(void *, int32_t event)
{
    KWConvertStateCallbackFunction callback;
    void *controller;
    {
        std::lock_guard lock(g_mutex);
        if (event == kKWConvertPassStartedEvent)
            ++g_context.partsDone;
        callback = g_context.stateCallback;
        controller = g_context.controller;
    }
    if (callback)
        callback(controller, event);
    return 0;
}

void KWConvertLogCallback(const char *line)
{
    if (!line)
        return;
    if (std::strlen(line) >= kStatusLineMinLength
        && std::strncmp(line, kStatusLinePrefix, std::strlen(kStatusLinePrefix)) == 0)
        return;
    KWLogRaw("\t%s", line);
}

namespace {

// The fraction of the parts' work done when the part at `part` is `within` (0..1) through.
double partsFraction(const QList<double> &weights, int part, double within)
{
    double total = 0;
    double before = 0;
    for (int i = 0; i < weights.size(); ++i) {
        total += weights.at(i);
        if (i < part)
            before += weights.at(i);
    }
    return total > 0 ? (before + weights.value(part) * within) / total : 0;
}

// Output pixels a part of a frame of unknown size is counted with.
constexpr double kUnknownFramePixels = 640.0 * 480.0;
// How a part's cost grows as its source is enlarged into the frame. x264 at the profiles'
// settings spent 1.13 s on a second of 1280x720 from a 1280x720 source, 1.32 s from 854x480 and
// 1.77 s from 480x270 on a machine whose load varied (the enlargement to the power 0.2); at a
// steady priority the same two ends took 6.4 s and 7.6 s of processor time for 10 s (the power
// 0.085), and a merge of 480x270 to 1280x720 parts advanced at one pace with no enlargement term
// at all. The enlargement (in pixels) to the power 0.1 lies between. Reading the source is a small
// part of the cost (decoding a second of 1080p H.264 took a twentieth of encoding a second of 720p).
constexpr double kEnlargementExponent = 0.1;
// What a part costs besides its seconds (the engine's start, its encoder's set-up and flush, the
// check of what it wrote and the next part's set-up), as seconds of output: five parts of 3 to
// 20 s written into 1280x720 took 1.3 s plus 0.65 s for each second in ffmpeg, and the percent
// stood still for about a second between them.
constexpr double kPartStartSeconds = 2.0;

// The frame a profile writes ("1280x720"), or null when it keeps the source's.
QSizeF profileFrame(const std::shared_ptr<KWProfile> &profile)
{
    const std::shared_ptr<ZQProfileInfoBase> resolution = profile ? profile->videoResolution() : nullptr;
    const QStringList sides = resolution ? resolution->currentValue().split(QLatin1Char('x')) : QStringList();
    if (sides.size() != 2)
        return QSizeF();
    bool wide = false;
    bool high = false;
    const double width = sides.at(0).trimmed().toDouble(&wide);
    const double height = sides.at(1).trimmed().toDouble(&high);
    return wide && high && width > 0 && height > 0 ? QSizeF(width, height) : QSizeF();
}

// Weights of unknown parts (0 or not a number) take the known parts' mean; none known: empty.
QList<double> completeWeights(QList<double> weights)
{
    double known = 0;
    int count = 0;
    for (double weight : std::as_const(weights)) {
        if (std::isfinite(weight) && weight > 0) {
            known += weight;
            ++count;
        }
    }
    if (count == 0)
        return {};
    for (double &weight : weights) {
        if (!(std::isfinite(weight) && weight > 0))
            weight = known / count;
    }
    return weights;
}

} // namespace

QList<double> KWVideoConverterFileGroupPartWeights(const QList<std::shared_ptr<KWFileNode>> &members,
                                                   const std::shared_ptr<KWProfile> &profile)
{
    // Every part is written into one frame: the profile's, else the largest sides of the members.
    QSizeF frame = profileFrame(profile);
    if (frame.isEmpty()) {
        for (const std::shared_ptr<KWFileNode> &member : members) {
            if (const std::shared_ptr<KWTVideo> track = member ? member->selectedVideoTrack() : nullptr)
                frame = QSizeF(std::max<qreal>(frame.width(), track->width()),
                               std::max<qreal>(frame.height(), track->height()));
        }
    }
    const double framePixels = frame.isEmpty() ? kUnknownFramePixels : frame.width() * frame.height();
    QList<double> weights;
    for (const std::shared_ptr<KWFileNode> &member : members) {
        const std::shared_ptr<KWTVideo> picture = member ? member->selectedVideoTrack() : nullptr;
        const std::shared_ptr<KWTAudio> sound = member ? member->selectedAudioTrack() : nullptr;
        const double seconds = picture && picture->duration() > 0 ? picture->duration()
                                                                    : (sound ? sound->duration() : 0);
        // A part's work: its seconds of output frames, each dearer as its source is enlarged more
        // (a part without picture is drawn in the frame at the cost of a frame of its own size).
        const double sourcePixels = picture ? double(picture->width()) * picture->height() : 0;
        const double enlargement = sourcePixels > 0 ? std::max(1.0, framePixels / sourcePixels) : 1.0;
        weights.append(seconds > 0 ? (seconds + kPartStartSeconds) * framePixels * std::pow(enlargement, kEnlargementExponent)
                                   : 0);
    }
    return completeWeights(weights);
}

QList<double> KWVideoConverterDVDTitlePartWeights(const KWDVDTitleList &titles)
{
    // The titles of a disc are read and written at one size: their seconds are their work.
    QList<double> weights;
    for (const std::shared_ptr<KWDVDTitle> &title : titles) {
        const double seconds = title ? KWVideoConverterTitleSeconds(*title) : 0;
        weights.append(seconds > 0 ? seconds + kPartStartSeconds : 0);
    }
    return completeWeights(weights);
}

double KWVideoConverterScalePercent(int module, int mode, int partsDone, int partsTotal, int passPercent,
                                    const QList<double> &partWeights)
{
    const double p = passPercent;
    const bool merge = mode == kKWConvertModeMerge;
    if (merge && partsDone >= 1 && !partWeights.isEmpty()
        && (module == kKWEncoderModuleCore || module == kKWEncoderModuleAVEncoder
            || module == kKWEncoderModuleMKVBackup)) {
        // The parts fill their share by the work each takes, pass by pass; then the join. The av
        // encoder's join is one pass (it also joins the MKV backup's parts); the encoder core's
        // join reports each part it reaches.
        const bool av = module != kKWEncoderModuleCore;
        const double partsShare = av ? 98 : 90;
        const int parts = static_cast<int>(partWeights.size());
        const int joinStarts = av ? 1 : parts;
        const int perPart = std::max(1, (partsTotal - joinStarts) / parts);
        const double within = std::clamp(p, 0.0, 100.0) / 100;
        const int d = partsDone - 1;
        if (d < parts * perPart)
            return partsShare * partsFraction(partWeights, d / perPart, (d % perPart + within) / perPart);
        if (av)
            return partsShare + (100 - partsShare) * within;
        const int part = std::min(d - parts * perPart, parts - 1);
        return partsShare + (100 - partsShare) * partsFraction(partWeights, part, within);
    }
    if (module == kKWEncoderModuleCore && partsTotal >= 2 && partsDone >= 1) {
        const int d = partsDone - 1;
        if (merge) {
            // The parts fill 90 %, the merge the last 10 %.
            const double e = partsTotal / 2.0;
            const int h = partsTotal / 2;
            if (d - h > 0)
                return (p / e + (d - h) / e * 100) * 0.1 + 90;
            return (p / e + d / e * 100) * 0.9;
        }
        return (passPercent / partsTotal) + static_cast<double>(d) / partsTotal * 100;
    }
    if (module == kKWEncoderModuleAVEncoder && merge && partsDone >= 1) {
        // The parts share 98 %, the merge pass fills the last 2 %.
        if (partsDone < partsTotal)
            return static_cast<double>(partsDone - 1) / (partsTotal - 1) * 98 + p / 100 * 98 / (partsTotal - 1);
        return p * 2 / 100 + 98;
    }
    return p;
}
