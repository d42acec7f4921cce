#pragma once
// The three DVD encoder modules that do not re-encode through the encoder core:
//   module 1, the stream dump: Debian's mplayer with -dumpstream writes a title's program stream
//            unchanged; progress is the growing file against the title's size;
//   module 2, the ISO backup: our program DADOVIRURavaro (src/helpers) copies the whole disc
//            into an ISO image and reports "<P% R T>" lines;
//   module 3, the MKV backup: our title reader and ffmpeg (KWDVDToMKV.h), driven through the
//            function table of an MKV backup library.
//
// The conversion manager runs a module with its plain C functions: set the event callback,
// start (blocks the conversion thread until the engine ends), clear the callback; progress,
// time and stop come from the main thread meanwhile. Results of the start functions:
// kKWDVDBackupSucceeded only when the engine exited normally with status 0 and left a non-empty
// output; kKWDVDBackupStopped after a Stop; kKWDVDBackupFailed for a missing program, a
// non-zero exit, a crash or a missing output.
//
// Stop functions only signal and return: they never wait for the engine, so they may be called
// under the manager's lock that the event callback also takes. A stop that comes before the
// module's run began ends that run at once; one that comes after the run ended is ignored until
// the module's pass is over (MPlayerDumpClearCallback, ISOBackupClearCallback, DVD2MKVRelease).
// The event callback is called without any lock of the module held.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// The one event the modules send: their engine reported its first output.
inline constexpr int32_t KWEncoderEventStarted = 3298;

inline constexpr int kKWDVDBackupSucceeded = 0;
inline constexpr int kKWDVDBackupFailed = -1;
inline constexpr int kKWDVDBackupStopped = 1;

using KWDVDBackupEventCallback = void (*)(void *userData, int32_t event);

// The programs: VELMORA_MPLAYER names the player (default "mplayer" on PATH); VELMORA_DVDISO
// names the ISO backup program (default Contents/bin/DADOVIRURavaro of the application folder).
inline constexpr char kKWMPlayerEnvironmentVariable[] = "VELMORA_MPLAYER";
inline constexpr char kKWISOBackupEnvironmentVariable[] = "VELMORA_DVDISO";
inline constexpr char kKWISOBackupProgramName[] = "DADOVIRURavaro";
QString KWMPlayerProgramPath();      // null when there is none
QString KWISOBackupProgramPath();    // null when there is none

class KWModuleStopGate;
class KWProcessRunner;

// What the stream dump reads from the player's argument vector.
struct KWMPlayerDumpPlan {
    QString device;        // after -dvd-device
    int title = 0;         // N of dvd://N or dvdnav://N; 0 when there is none
    int startSeconds = 0;  // after -ss
    int endSeconds = -1;   // after -endpos (a length from the start); -1 without
    QString dumpFile;      // after -dumpfile; null without
};
KWMPlayerDumpPlan KWMPlayerDumpPlanFromArguments(const QStringList &arguments);
// The bytes the dump will write: the title's bytes for the part from the start to the end
// (or the title's end), in proportion to the title's playing time; 0 when unknown.
int64_t KWMPlayerDumpExpectedBytes(int64_t titleBytes, double titleSeconds, const KWMPlayerDumpPlan &plan);

// A dump of part of a title. The player ends such a dump at the pack it was reading when it
// passed the end position, so the file's last picture and last sound frame are cut short
// (measured on a 2 s part of a 6 s title: the last AC-3 frame 245 of 256 bytes, the last picture
// damaged). And while dumping, the player does not seek: it ignores -ss and counts -endpos from
// the title's start (measured on a 12 s title with -ss 3 -endpos 8: the dump is byte for byte the
// first 8.4 s of the title, the same file as without -ss). So the player dumps the title from its
// start into a work file, up to kKWMPlayerDumpCutMarginSeconds past the part's end, and ffmpeg
// copies the part, from its start and whole frames only, into the output. A whole title is
// dumped into the output as the player writes it.
inline constexpr int kKWMPlayerDumpCutMarginSeconds = 2;
// The player's arguments for the work dump: the given ones without -ss, with -dumpfile workFile
// and -endpos endPosition (the part's end plus the margin, counted from the title's start).
QStringList KWMPlayerDumpWorkArguments(const QStringList &arguments, const QString &workFile, int endPosition);
// ffmpeg's arguments that copy `seconds` of the work dump's picture, sound and subpicture streams
// from startSeconds into the output, a DVD program stream. From a start past 0, the sound begins
// at the start and the picture at the first key frame from there on: what comes before the start
// is dropped, as ffmpeg's seek may land a little earlier.
QStringList KWMPlayerDumpCutArguments(const QString &workFile, const QString &output, int startSeconds, int seconds);

// ---- Module 1: the stream dump ----

// What modules 1 and 2 share: the manager's event callback, the started event sent once per
// pass, and the stop rules of one pass.
class KWBackupModuleEvents {
public:
    void setCallback(KWDVDBackupEventCallback callback, void *context);
    // Clears the callback and ends the module's pass for the stop rules.
    void clearCallback();

protected:
    KWBackupModuleEvents();
    ~KWBackupModuleEvents();
    // Sends the started event unless this pass already sent it.
    void sendStartedOnce();
    void resetStarted() { m_hasSendMsg.store(false); }

    std::unique_ptr<KWModuleStopGate> m_gate;

private:
    std::atomic<bool> m_hasSendMsg{false};
    std::mutex m_callbackMutex;
    KWDVDBackupEventCallback m_callback = nullptr;
    void *m_context = nullptr;
};

class KWMPlayer : public KWBackupModuleEvents {
public:
    // The process-wide instance, created on first use.
    static KWMPlayer &shareMPlayer();

    // Asks the running player to end (SIGTERM); see the header comment for the other cases.
    void stopMPlayerDump();
    // Runs the player with the arguments (the builder's slots, beginning with the DVD address)
    // until it ends. endPos: the seconds the dump covers. Returns a kKWDVDBackup result.
    int startMplayerEndPos(const QStringList &arguments, int endPos);
    // One line of the player's output: "dump: N bytes written (~P%)" sets dumpbytes and
    // progress, "dump: N bytes written to 'F'." dumpbytes; the first time dumpbytes is 1 or more,
    // the started event goes to the callback.
    void onMPlayerOutputChanged(const QByteArray &line);
    // dumpEndPos x progress / 100 in single precision, truncated.
    int32_t dumpTime() const;

    float progress() const { return m_progress.load(); }
    void setProgress(float v) { m_progress.store(v); }
    int64_t dumpbytes() const { return m_dumpbytes.load(); }
    void setDumpbytes(int64_t v) { m_dumpbytes.store(v); }

    ~KWMPlayer();

private:
    KWMPlayer();
    void updateFromFileSize(const QString &file, int64_t expectedBytes, bool finished);

    std::atomic<float> m_progress{0};
    std::atomic<int64_t> m_dumpbytes{0};
    std::atomic<bool> m_playerReportsPercent{false};
    std::atomic<int32_t> m_dumpEndPos{0};
};

// ---- Module 2: the ISO backup ----

class KWISOBackUpCore : public KWBackupModuleEvents {
public:
    static KWISOBackUpCore &shareBackupCore();

    void stopBackup();
    // Runs the ISO backup program with the arguments (source, output, "iso") until it ends;
    // dvdDuration: seconds shown against the progress. Returns a kKWDVDBackup result.
    int startBackupDvdDuration(const QStringList &arguments, int dvdDuration);
    // One line of the program's output: "<P% R T>" sets progress, readSectors and totalSectors;
    // the first time readSectors is above 0 the started event goes to the callback.
    void onMPlayerOutputChanged(const QByteArray &line);
    // progress x dvdDuration as an integer product, divided by 100 in single precision, truncated.
    int32_t backupTime() const;

    int32_t progress() const { return m_progress.load(); }
    void setProgress(int32_t v) { m_progress.store(v); }
    int32_t readSectors() const { return m_readSectors.load(); }
    int32_t totalSectors() const { return m_totalSectors.load(); }

    ~KWISOBackUpCore();

private:
    KWISOBackUpCore();

    std::atomic<int32_t> m_progress{0};
    std::atomic<int32_t> m_readSectors{0};
    std::atomic<int32_t> m_totalSectors{0};
    std::atomic<int32_t> m_dvdDuration{0};
};

// The manager's functions of modules 1 and 2. Start makes one text of each of the argc UTF-8
// texts of argv, slot 0 included.
void MPlayerDumpSetCallback(KWDVDBackupEventCallback callback, void *userData);
int MPlayerDumpStart(int argc, char **argv, int duration);
int MPlayerDumpProgress();   // the progress truncated
int MPlayerDumpTime();       // dumpTime
void MPlayerDumpStop();
void MPlayerDumpClearCallback();

void ISOBackupSetCallback(KWDVDBackupEventCallback callback, void *userData);
int ISOBackupStart(int argc, char **argv, int duration);
int ISOBackupProgress();
int ISOBackupTime();         // backupTime
void ISOBackupStop();
void ISOBackupClearCallback();

// ---- Module 3: the MKV backup ----

// The status report of the MKV backup library: two values the driver ignores, the progress
// (0 to 1), the rate, four values the driver ignores, and the job's length as hours, minutes
// and seconds.
using KWDVD2MKVInfoFunction = void (*)(int32_t, int32_t, float progress, float rate, int32_t, int32_t,
                                       int32_t, int32_t, int32_t hours, int32_t minutes, int32_t seconds);

// The MKV backup library's functions. appMain runs one backup from a command line whose slot 0
// is a program name and returns 0 (done), kKWDVDBackupStopped or kKWDVDBackupFailed; limit: the
// seconds to back up, 0 for all. stopJob (argument 0) makes a running appMain return; it never
// waits. setInfoCallback registers the status report, which appMain calls from its thread.
struct KWDVD2MKVLibrary {
    void (*setInfoCallback)(KWDVD2MKVInfoFunction callback) = nullptr;
    int (*appMain)(int argc, char **argv, int32_t limit) = nullptr;
    void (*stopJob)(int32_t) = nullptr;
};
// Our library (KWDVDToMKV.h).
KWDVD2MKVLibrary KWDVD2MKVBuiltinLibrary();
// The library DVD2MKVInit loads from now on; null restores ours. For tests.
void KWDVD2MKVSetLibraryForTesting(const KWDVD2MKVLibrary *library);

// Creates the context when there is none, stores the callback and "loads" the library: 0, or
// -1 with "Error: <reason>" on standard output when the library lacks a function.
int DVD2MKVInit(KWDVDBackupEventCallback callback, void *userData);
// Runs appMain(argc, argv, limit): its result, kKWDVDBackupStopped after a Stop, 0 when the
// job was ended on reaching the limit; -1 without context or library.
int DVD2MKVEncode(int argc, char **argv, int limit);
// Stops the running job (returns at once); -1 without context or library.
int DVD2MKVStop();
// Ends the context; -1 without one.
int DVD2MKVRelease();
int DVD2MKVProgress();      // percent truncated; 0 without context
int DVD2MKVSpeed();         // rate truncated
int DVD2MKVCurrentTime();   // seconds of the job done
// The status report given to the library: sends the started event at the first non-zero
// progress, takes the job's length from the first report, stops the job once the length done
// reaches the limit (the previous report's progress counts), then keeps progress and rate.
void DVD2MKVInfoCallback(int32_t, int32_t, float progress, float rate, int32_t, int32_t, int32_t, int32_t,
                         int32_t hours, int32_t minutes, int32_t seconds);
