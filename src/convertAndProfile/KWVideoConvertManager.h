#pragma once
// The conversion manager. The functions on profile setting values that it and the builders use
// live with the profile (KWProfileValues.h).

#include "Utilities/KWFormat.h"
#include "convertAndProfile/KWConvertItemSnapshot.h"
#include "convertAndProfile/KWProfileValues.h"
#include "convertAndProfile/encoder/KWEncodeProgress.h"
#include "convertAndProfile/encoder/KWMEncoder.h"

#include <QtCore/QList>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <cstdint>
#include <memory>
#include <optional>

class KWDVDTitle;
class KWFileNode;
class KWProfile;
class ZQBasicMediaNode;

// ---- The conversion manager ----
//
// Converts one task-list item per call of KWVideoConverterStart, on the caller's thread (the
// conversion run's job thread), which it blocks until the item is done. By the kind of item:
//   - a DVD item (exactly KWDVDNode): one title, through the encoder core, or, by the profile's
//     GlobalID, the stream dump, the ISO backup or the MKV backup; cover art on MP4-family
//     outputs when the disc has a cover;
//   - a file item or a rendered photo slideshow: through the av encoder;
//   - a file group: each member converted on its own into the run's temporary folder with the
//     group's profile and tags and its edits reset, then one merge pass joins the parts;
//   - merged DVD titles (KWDVDGroupTitle): each title converted into the temporary folder, then
//     one merge pass.
// A profile with two passes runs the builder twice (passIndex 0 then 1) with one statistics
// file. Merge parts and statistics files are removed when the item ends, whatever its end.
//
// Each pass looks the profile's builder up by name (KWFindArgvAssembler), builds the argument
// record, and runs one of the five encoder modules until it ends. A profile whose builder name
// resolves to nothing, a builder that returns no record, a missing input or program, a failing
// engine: the item fails with a log line; nothing ends the program.
//
// While a pass runs, any thread may read a progress snapshot (KWVideoConverterUpdateProgress)
// and ask for a stop (KWVideoConverterInterrupt). A stopped item reports
// kKWVideoConverterStopped, never a failure, and no later pass of it starts.
//
// Locks: one conversion lock guards the context. Progress and interrupt call into the module
// drivers while holding it (the drivers' own locks come second; a driver's stop only signals);
// the state callback is always called without it.

// Results of KWVideoConverterStart.
inline constexpr int kKWVideoConverterSucceeded = 0;
inline constexpr int kKWVideoConverterFailed = -1;    // any negative value is a failure
inline constexpr int kKWVideoConverterStopped = 1;    // the user's Stop: not a failure

// The event every encoder module sends when a pass starts.
inline constexpr int32_t kKWConvertPassStartedEvent = 3298;

enum KWEncoderModule : int32_t {
    kKWEncoderModuleCore = 0,         // encoder core (mencoder), DVD builders
    kKWEncoderModuleStreamDump = 1,   // player stream dump
    kKWEncoderModuleISOBackup = 2,    // whole disc to an ISO image
    kKWEncoderModuleMKVBackup = 3,    // one title to MKV
    kKWEncoderModuleAVEncoder = 4,    // av encoder (ffmpeg), file builders
};
inline constexpr int kKWEncoderModuleCount = 5;

// Profiles that choose a backup module for a one-pass DVD title, by GlobalID.
inline constexpr int kKWStreamDumpProfileID = 1000003;
inline constexpr int kKWISOBackupProfileID = 1000002;
inline constexpr int kKWMKVBackupProfileID = 1000005;

enum KWConvertMode : int32_t {
    kKWConvertModeNone = 0,
    kKWConvertModeSingle = 1,     // one file item or slideshow
    kKWConvertModeDVDTitle = 2,   // one DVD title
    kKWConvertModeMerge = 3,      // parts converted and merged
};

// Prefixes of the manager's temporary files.
inline const QString kKWPassLogFilePrefix = QStringLiteral("QB_");   // two-pass statistics
inline const QString kKWCoverFilePrefix = QStringLiteral("dt_");     // cover picture for the tagger

// The tag program that writes cover art: VELMORA_ATOMICPARSLEY when set, else "AtomicParsley"
// on PATH.
inline constexpr char kKWAtomicParsleyEnvironmentVariable[] = "VELMORA_ATOMICPARSLEY";

// The run's callback for every event of a module (state 3298: a pass started), called on the
// thread that reported it, without the conversion lock.
using KWConvertStateCallbackFunction = void (*)(void *controller, int32_t state);

// ---- What the conversion run calls ----

// Opens a run: the manager's temporary files (merge parts, statistics, cover pictures) and the
// builders' go into runFolder (a KWTemporaryFolder run folder; empty: the process folder), a Stop
// left over from an earlier run is forgotten, and each DVD item is backed up to ISO only once
// until KWVideoConverterEndRun.
void KWVideoConverterBeginRun(const QString &runFolder);
// Closes the run opened by KWVideoConverterBeginRun (the run then removes its folder).
void KWVideoConverterEndRun();

// What a builder leaves out of an item that still converts (a subtitle file that cannot be
// read), for the user: the builder logs it and adds a note here (a note already there is not
// added twice, as two passes build twice); the run takes the notes when it ends. Any thread.
void KWVideoConverterAddNote(const QString &text);
QStringList KWVideoConverterTakeNotes();

// The folder that took no file when a pass failed (made read-only, a full disk), with the
// system's reason: the output folder, or the run's temporary folder (a merge's parts, an engine's
// work files). The failed pass sets it, the run takes it when it ends. Any thread.
struct KWOutputFolderProblem {
    QString folder;
    QString reason;
    bool temporary = false;   // the folder is the run's temporary folder, not the output folder
};
void KWVideoConverterSetOutputFolderProblem(const KWOutputFolderProblem &problem);
std::optional<KWOutputFolderProblem> KWVideoConverterTakeOutputFolderProblem();

// Why the last item failed (an output shorter than expected, an encoder that stopped with an
// error), for the failure alert: the failing step logs the line and keeps it, the run takes it
// when it ends; empty when none was kept. Any thread.
void KWVideoConverterLogFailureReason(const QString &reason);
QString KWVideoConverterTakeFailureReason();
// The same from a format (KWFormat's): a step that fails the item, a builder that refuses it.
template <typename... Args>
void KWVideoConverterLogFailure(const char *format, const Args &...args)
{
    KWVideoConverterLogFailureReason(KWFormat(format, args...));
}

// The folder of the manager's temporary files: the open run's folder, else the process folder.
QString KWVideoConverterTemporaryFolder();

// Converts one item: kKWVideoConverterSucceeded, kKWVideoConverterStopped or a negative value
// for a failure; kKWVideoConverterFailed at once when a call is already running. titleIndex:
// for a DVD item the title's position in its titles(); -1 for merged DVD titles; 0 otherwise.
// The callback (may be null) hears every module event with controller as its first argument.
int KWVideoConverterStart(const std::shared_ptr<ZQBasicMediaNode> &item, int32_t titleIndex,
                          KWConvertStateCallbackFunction callback, void *controller);

// Stops the running module (it only signals; the pass then ends as stopped) and keeps the item
// from starting another pass. A Stop that comes while no item runs stops the next item of the
// run before it starts anything.
void KWVideoConverterInterrupt();

// A snapshot of the running item's progress: the current module's converted time, speed and
// frames, and the percent over the whole item (see KWVideoConverterScalePercent); a percent out
// of 0..100 shows the last good one. Between passes and while idle: zeros and the last percent.
// Reading changes nothing but the remembered last percent.
void KWVideoConverterUpdateProgress(KWEncodeProgress *progress);

// What the progress sheet shows of the item being converted, copied under the progress lock.
// The manager makes it when an item starts and again after every builder call (builders set the
// output name) and when a merge moves to its next part; empty while no item converts.
KWConvertItemSnapshot KWVideoConverterCurrentItem();

// The encoder core's length figure while it is the current module, else 0.
int32_t KWVideoConverterVideoLength();

// True while a KWVideoConverterStart call is in progress.
bool KWVideoConverterIsRunning();

// Whether the item is a DVD item whose profile backs the whole disc up (ISO image): the run
// converts such an item once, whatever the number of its selected titles.
bool KWVideoConverterBacksUpWholeDisc(const ZQBasicMediaNode *item);

// ---- Given to the encoder modules ----

// Event callback of every module: counts pass starts (3298) and hands every event to the state
// callback. Always 0.
int32_t KWConvertEventCallback(void *userData, int32_t event);
// Log callback of the encoder core and the av encoder: a line of 7 bytes or more that begins
// with "frame=" (the encoder's status line) is dropped; any other goes to the log as "\t<line>".
void KWConvertLogCallback(const char *line);

// ---- Parts exposed for tests ----

// The item's percent from the pass percent p. Modules 1 to 3 and module 4 outside a merge: p.
// Module 0 with two or more expected pass starts (d = partsDone - 1): in a merge, the parts
// share 90 % and the merge 10 %; in other modes, each pass gets an equal share. Module 4 in a
// merge: the parts share 98 %, the merge pass the last 2 %. A merge with part weights (one per
// part) gives each part its weight's share of the parts' percent, split evenly among its passes,
// p held to 0..100; the encoder core's join, which starts once per part, the same shares of its
// 10 %. Without weights each pass start gets an equal share. The result may lie outside 0..100
// (the snapshot then keeps the last good percent).
double KWVideoConverterScalePercent(int module, int mode, int partsDone, int partsTotal, int passPercent,
                                    const QList<double> &partWeights = {});

// The work of each part of a merge, for its percent: a group member's seconds (and a part's
// fixed cost of 2 s) times the pixels it writes (the profile's frame, else the members' largest
// sides), dearer by the fifth root of its source's enlargement into the frame; a DVD title's
// seconds (its trimmed section, else the whole title to the frame) and the same fixed cost. A
// part of unknown length weighs the known parts' mean; empty when none is known.
QList<double> KWVideoConverterFileGroupPartWeights(const QList<std::shared_ptr<KWFileNode>> &members,
                                                   const std::shared_ptr<KWProfile> &profile);
QList<double> KWVideoConverterDVDTitlePartWeights(const QList<std::shared_ptr<KWDVDTitle>> &titles);
// The seconds a DVD title's pass converts: its trimmed section, else the whole title to the frame.
double KWVideoConverterTitleSeconds(const KWDVDTitle &title);

// The length check after a pass that ended well: false when an audio or video stream of the
// pass's output is short of what the item expects by more than 5 % and more than 1 s (logged
// with the stream and both lengths; the output is set aside as incomplete). The item expects the
// seconds its builder gave, else the DVD title's (or its trimmed section's), else the sum of a
// merge's titles; a file item's stream may end where its chosen track ends. A merge's streams are
// held against its parts' streams added up, and fail when longer or shorter by more than 1 s plus
// 1 %; so does a merge whose picture and sound differ from each other by more. Disc images, stream
// dumps and the first of two passes are not checked; neither is an output whose streams cannot
// be read.
bool KWVideoConverterOutputIsComplete(ZQBasicMediaNode *item, int titleIndex, int module,
                                      const KWConvertOptions &options, int expectedSeconds);

// Writes the cover into the MP4-family file (extension mp4, m4v or 3gp) as PNG artwork with the
// tag program. The file moves aside to a hidden copy while the program writes the tagged file
// in its place; when the program fails the copy comes back, so the file is never lost. True
// when the artwork was written; false (logged) otherwise, the file then as it was.
bool KWVideoConverterAddCoverArt(const QString &outputPath, const QImage &cover);

// Keeps the output of the item's failed or stopped pass under a name that says it is incomplete
// ("Name.incomplete.avi", " (N)" added when that is taken), so that it never stands under the
// output's own name: an output written under its incomplete name stays there, one under its own
// name is moved aside; a part in the run's temporary folder, and an output that holds no
// decodable frame, are removed instead. The path kept; null when nothing was kept.
QString KWVideoConverterSetAsideIncompleteOutput(ZQBasicMediaNode *item, int titleIndex);

// The file the item's last pass wrote: the output its builder stored on the item (the title's,
// for a DVD item), or the incomplete name it is written under until it is whole; null when the
// item keeps none.
QString KWVideoConverterOutputOf(ZQBasicMediaNode *item, int titleIndex);

// ---- Outputs written under an incomplete name ----
//
// No output carries its own name before it is whole, so that a program that dies meanwhile
// (a crash, SIGKILL, a power cut) leaves nothing that looks finished. The builders name the
// output and store that name on the item as ever; where the engine is started, the vector's
// output path is replaced by a free incomplete name in the same folder, and the output takes its
// own name when the item (or a merge's part) is done, after its length check and its cover art.

// The free name an output is written under until it is whole: "Name.incomplete.ext" in the
// output's folder, " (N)" added while that is taken, so that a file kept from an earlier run is
// never overwritten; Name gives up its end, cut at a character, where the name would pass the
// folder's limit of bytes (the output keeps its whole name once done). Null for an empty path or
// when no such name is free.
QString KWVideoConverterIncompleteName(const QString &output);
// Notes that the output the builder stored on the item (its title at titleIndex, for a DVD item)
// is written as `written`; replaces an earlier note of the same output.
void KWVideoConverterBeginWrittenOutput(ZQBasicMediaNode *item, int titleIndex, const QString &output,
                                        const QString &written);
// The file that stands for the output: its incomplete name while noted, else the output itself.
QString KWVideoConverterWrittenFile(const QString &output);
// Gives every noted output its own name, never over a file: when a file took the name while the
// output was written, the next free number of the unique-name rule ("Name (1).ext"), which is
// then stored on the item. A file that cannot be moved stays under its incomplete name (logged).
void KWVideoConverterFinishWrittenOutputs();
// Forgets the noted outputs (an item that did not succeed): their files keep the incomplete names.
void KWVideoConverterForgetWrittenOutputs();

// One encoder module as the manager drives it.
struct KWEncoderModuleDriver {
    // Before a pass: the module's init and its event (and log) callbacks, with the pass options.
    void (*prepare)(const KWConvertOptions &options);
    // Runs the pass to its end; 0 for success.
    int (*start)(int argc, char **argv, int duration);
    // After the pass: the module's release.
    void (*finish)();
    // Any thread, under the conversion lock: asks the running pass to end; only signals.
    void (*stop)();
    // Any thread, under the conversion lock: fills convertedTime, currentFPS and frame_number
    // and returns the pass percent.
    int (*progress)(KWEncodeProgress *record);
};

// The driver of a module (0..4); null for any other number.
const KWEncoderModuleDriver *KWEncoderModuleDriverFor(int module);
// Replaces a module's driver (null restores the real one). Not while an item converts.
void KWSetEncoderModuleDriverForTesting(int module, const KWEncoderModuleDriver *driver);
