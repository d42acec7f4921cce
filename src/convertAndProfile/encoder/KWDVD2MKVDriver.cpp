// Module 3 of the DVD backup modules: the MKV backup driver over the function table of an MKV
// backup library, ours by default (see KWDVDBackupModules.h).

#include "convertAndProfile/encoder/KWDVDBackupModules.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/encoder/KWDVDToMKV.h"
#include "convertAndProfile/encoder/KWModuleStopGate.h"

#include <cstdio>
#include <optional>

namespace {

constexpr float kPercent = 100.0f;
constexpr int32_t kSecondsPerHour = 3600;
constexpr int32_t kSecondsPerMinute = 60;

// The driver's state for one run, from DVD2MKVInit to DVD2MKVRelease.
struct DVD2MKVContext {
    KWDVD2MKVLibrary lib;
    bool loaded = false;
    KWDVDBackupEventCallback callback = nullptr;
    void *userData = nullptr;
    std::atomic<int32_t> totalTime{0};
    std::atomic<bool> hasSendMsg{false};
    std::atomic<int32_t> limit{0};
    std::atomic<bool> stopped{false};   // the driver ended the job on reaching the limit
    std::atomic<float> progress{0};
    std::atomic<float> rate{0};
};

// Guards the context pointer and the test library; held only for short reads and writes, never
// while the library or the event callback runs.
std::mutex g_mutex;
std::shared_ptr<DVD2MKVContext> g_context;
std::optional<KWDVD2MKVLibrary> g_testLibrary;
// Lives across contexts: a stop may come before DVD2MKVInit.
KWModuleStopGate g_gate;

std::shared_ptr<DVD2MKVContext> currentContext()
{
    std::lock_guard lock(g_mutex);
    return g_context;
}

void printError(const char *reason)
{
    std::printf("Error: %s\n", reason);
    std::fflush(stdout);
}

} // namespace

KWDVD2MKVLibrary KWDVD2MKVBuiltinLibrary()
{
    KWDVD2MKVLibrary library;
    library.setInfoCallback = KWDVDToMKVSetInfoCallback;
    library.appMain = KWDVDToMKVMain;
    library.stopJob = KWDVDToMKVStopJob;
    return library;
}

void KWDVD2MKVSetLibraryForTesting(const KWDVD2MKVLibrary *library)
{
    std::lock_guard lock(g_mutex);
    g_testLibrary = library ? std::optional<KWDVD2MKVLibrary>(*library) : std::nullopt;
}

int DVD2MKVInit(KWDVDBackupEventCallback callback, void *userData)
{
    std::shared_ptr<DVD2MKVContext> context;
    {
        std::lock_guard lock(g_mutex);
        if (!g_context)
            g_context = std::make_shared<DVD2MKVContext>();
        context = g_context;
        context->callback = callback;
        context->userData = userData;
        context->lib = g_testLibrary ? *g_testLibrary : KWDVD2MKVBuiltinLibrary();
        context->loaded = context->lib.setInfoCallback != nullptr;
    }
    if (!context->loaded) {
        printError("the MKV backup library has no status report function");
        return -1;
    }
    context->lib.setInfoCallback(DVD2MKVInfoCallback);
    return 0;
}

int DVD2MKVEncode(int argc, char **argv, int limit)
{
    const std::shared_ptr<DVD2MKVContext> context = currentContext();
    if (!context || !context->loaded) {
        KWLog("MKV backup: the MKV backup library is not loaded; the job fails");
        return kKWDVDBackupFailed;
    }
    const KWDVD2MKVLibrary lib = context->lib;
    if (!lib.appMain) {
        printError("the MKV backup library has no main function");
        return kKWDVDBackupFailed;
    }
    context->limit.store(limit);
    if (!g_gate.begin([lib] {
            if (lib.stopJob)
                lib.stopJob(0);
        })) {
        KWLog("MKV backup: stopped before it started");
        return kKWDVDBackupStopped;
    }
    const int result = lib.appMain(argc, argv, limit);
    const bool stoppedByUser = g_gate.end();
    if (stoppedByUser)
        return kKWDVDBackupStopped;
    // Ended on reaching the limit: the job is done.
    if (context->stopped.load() && result == kKWDVDBackupStopped)
        return kKWDVDBackupSucceeded;
    return result == kKWDVDBackupSucceeded ? kKWDVDBackupSucceeded : kKWDVDBackupFailed;
}

int DVD2MKVStop()
{
    g_gate.stop();   // kept for the run when none runs yet
    const std::shared_ptr<DVD2MKVContext> context = currentContext();
    if (!context || !context->loaded)
        return -1;
    if (!context->lib.stopJob) {
        printError("the MKV backup library has no stop function");
        return -1;
    }
    return 0;
}

int DVD2MKVRelease()
{
    std::shared_ptr<DVD2MKVContext> context;
    {
        std::lock_guard lock(g_mutex);
        context.swap(g_context);
    }
    if (!context)
        return -1;
    g_gate.rearm();
    if (context->loaded)
        context->lib.setInfoCallback(nullptr);
    return 0;
}

int DVD2MKVProgress()
{
    const std::shared_ptr<DVD2MKVContext> context = currentContext();
    return context ? int(context->progress.load()) : 0;
}

int DVD2MKVSpeed()
{
    const std::shared_ptr<DVD2MKVContext> context = currentContext();
    return context ? int(context->rate.load()) : 0;
}

int DVD2MKVCurrentTime()
{
    const std::shared_ptr<DVD2MKVContext> context = currentContext();
    if (!context)
        return 0;
    const float done = float(context->totalTime.load()) * context->progress.load();
    return int(double(done) / 100.0);
}

void DVD2MKVInfoCallback(int32_t, int32_t, float progress, float rate, int32_t, int32_t, int32_t, int32_t,
                         int32_t hours, int32_t minutes, int32_t seconds)
{
    const std::shared_ptr<DVD2MKVContext> context = currentContext();
    if (!context)
        return;
    if (progress != 0 && !context->hasSendMsg.exchange(true) && context->callback)
        context->callback(context->userData, KWEncoderEventStarted);
    if (context->totalTime.load() == 0)
        context->totalTime.store(hours * kSecondsPerHour + minutes * kSecondsPerMinute + seconds);

    // The previous report's progress decides, before this report's is stored.
    const int32_t totalTime = context->totalTime.load();
    const int32_t limit = context->limit.load();
    if (!context->stopped.load() && limit > 0 && limit < totalTime
        && int32_t(float(totalTime) * context->progress.load() / kPercent) >= limit) {
        context->stopped.store(true);
        if (context->lib.stopJob)
            context->lib.stopJob(0);
    }
    // A Stop that came while the job was being set up reaches it now.
    if (g_gate.stopRequested() && context->lib.stopJob)
        context->lib.stopJob(0);

    context->progress.store(progress * kPercent);
    context->rate.store(rate);
}
