// The encoder-core driver (the C API of KWMEncoderCore.h).

#include "convertAndProfile/encoder/KWMEncoderCore.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/encoder/KWMEncoderCommand.h"
#include "convertAndProfile/encoder/KWQBVideoCore.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>

#include <pthread.h>

namespace {

constexpr int32_t kMinFps = 1;
constexpr int32_t kMaxFps = 9999;
constexpr int32_t kMaxPercent = 100;

// The driver's lock: Encoder_Progress, Encoder_Stop, Encoder_Release and the cache.
std::mutex g_coreMutex;
KWEncodeProgress g_cache{};
// From Encoder_Init to Encoder_Release.
std::atomic<bool> g_loaded{false};

// The manager's callback; read by the trampoline on the core's thread. A lock of its own, so
// that an event never waits for a progress poll (which holds the conversion lock).
std::mutex g_callbackMutex;
KWEncoderEventCallback g_callback = nullptr;
void *g_userData = nullptr;

struct RunRecord {
    int argc;
    char **argv;
    int duration;
};

void *posix_thread_encode(void *context)
{
    const auto *record = static_cast<const RunRecord *>(context);
    return reinterpret_cast<void *>(QB_Encoder_Entry(record->argc, record->argv, record->duration));
}

template <typename T>
void keepInRange(T &field, T &cached, T low, T high)
{
    if (field < low || field > high)
        field = cached;
    else
        cached = field;
}

} // namespace

void Encoder_Init(KWEncoderEventCallback callback, void *userData)
{
    if (KWMEncoderPath().isEmpty())
        KWLog("Encoder_Init: mencoder was not found (looked for %s, then \"mencoder\" on PATH); the pass will fail",
              kKWMEncoderEnvironmentVariable);
    {
        std::lock_guard lock(g_callbackMutex);
        g_callback = callback;
        g_userData = userData;
    }
    QB_Encoder_Callback(&Encoder_EventTrampoline);
    {
        // The cache and the core's own figures both start over: a poll between now and the
        // start of the run shows zeros, not the previous pass.
        std::lock_guard lock(g_coreMutex);
        g_cache = KWEncodeProgress{};
        KWQBEncoderResetProgress();
    }
    g_loaded = true;
}

int32_t Encoder_EventTrampoline(int32_t event)
{
    KWEncoderEventCallback callback;
    void *userData;
    {
        std::lock_guard lock(g_callbackMutex);
        callback = g_callback;
        userData = g_userData;
    }
    return callback ? callback(userData, event) : 0;
}

void Encoder_SetLogCallback(KWEncoderLogCallback callback)
{
    if (callback && g_loaded)
        ZLog_SetCallBackFun(callback);
}

void Encoder_Config(int32_t flag)
{
    if (g_loaded)
        QB_Encoder_Config(flag);
}

void Encoder_SetMergeParts(int32_t on)
{
    QB_Encoder_Merge_Parts(on);
}

intptr_t Encoder_Start(int argc, char **argv, int duration)
{
    if (!g_loaded) {
        KWLog("Encoder_Start: the encoder core was not prepared (Encoder_Init); the pass fails");
        return kEncoderFailed;
    }
    RunRecord record{argc, argv, duration};
    pthread_t thread;
    const int error = pthread_create(&thread, nullptr, posix_thread_encode, &record);
    if (error != 0) {
        KWLog("Encoder_Start: pthread_create(&threadID, NULL, posix_thread_encode, &context) failed: %s",
              std::strerror(error));
        return kEncoderFailed;
    }
    void *value = nullptr;
    pthread_join(thread, &value);
    const intptr_t result = reinterpret_cast<intptr_t>(value);
    // The core is cleared at once. A pause before it would let the last progress poll see the
    // run's final figures, but the clearing keeps those figures until the next run starts; the
    // pause only made every pass a second longer than its engine's work.
    if (g_loaded)
        QB_Encoder_Clear();
    return result;
}

void Encoder_Progress(KWEncodeProgress *progress)
{
    if (!progress)
        return;
    std::lock_guard lock(g_coreMutex);
    if (!g_loaded) {
        *progress = g_cache;
        return;
    }
    KWEncodeProgress fresh{};
    QB_Encoder_Progress(&fresh);
    keepInRange(fresh.convertedTime, g_cache.convertedTime, 0, INT32_MAX);
    keepInRange(fresh.currentFPS, g_cache.currentFPS, kMinFps, kMaxFps);
    keepInRange(fresh.frame_number, g_cache.frame_number, 0, INT32_MAX);
    keepInRange(fresh.current_percent, g_cache.current_percent, 0, kMaxPercent);
    *progress = fresh;
}

void Encoder_Stop()
{
    std::lock_guard lock(g_coreMutex);
    if (g_loaded)
        QB_Encoder_Stop();
}

int32_t Encoder_VideoLength()
{
    return g_loaded ? QB_Encoder_Video_Length() : 0;
}

void Encoder_Release()
{
    std::lock_guard lock(g_coreMutex);
    if (g_loaded) {
        QB_Encoder_Callback(nullptr);
        ZLog_SetCallBackFun(nullptr);
        QB_Encoder_Clear();
        g_loaded = false;
    }
    {
        std::lock_guard callbackLock(g_callbackMutex);
        g_callback = nullptr;
        g_userData = nullptr;
    }
    g_cache = KWEncodeProgress{};
}
