// The five encoder modules as the conversion manager drives them: one driver record per module
// over that module's C functions, in the order each module expects them.

#include "convertAndProfile/KWVideoConvertManager.h"

#include "convertAndProfile/encoder/KWAVEncoder.h"
#include "convertAndProfile/encoder/KWDVDBackupModules.h"
#include "convertAndProfile/encoder/KWMEncoderCore.h"

#include <QtCore/QRandomGenerator>

#include <array>
#include <atomic>

namespace {

// Modules 1 and 2 report no speed; the sheet shows a plausible figure in this band.
constexpr int kStreamDumpSpeedBase = 150;
constexpr int kISOBackupSpeedBase = 180;
constexpr int kSpeedSpread = 30;

int speedFigure(int base)
{
    return base + static_cast<int>(QRandomGenerator::global()->generate() % kSpeedSpread);
}

// ---- Module 0: the encoder core ----

void corePrepare(const KWConvertOptions &options)
{
    Encoder_Init(KWConvertEventCallback, nullptr);
    Encoder_SetLogCallback(KWConvertLogCallback);
    Encoder_Config(options.safeModeEngine);
}

int coreStart(int argc, char **argv, int duration)
{
    return static_cast<int>(Encoder_Start(argc, argv, duration));
}

int coreProgress(KWEncodeProgress *record)
{
    Encoder_Progress(record);
    return record->current_percent;
}

const KWEncoderModuleDriver kCoreDriver = {
    .prepare = corePrepare,
    .start = coreStart,
    .finish = Encoder_Release,
    .stop = Encoder_Stop,
    .progress = coreProgress,
};

// The event callback in the form of the modules that expect no result.
void voidEventCallback(void *userData, int32_t event)
{
    KWConvertEventCallback(userData, event);
}

// ---- Module 1: the stream dump ----

void dumpPrepare(const KWConvertOptions &)
{
    MPlayerDumpSetCallback(voidEventCallback, nullptr);
}

int dumpProgress(KWEncodeProgress *record)
{
    const int percent = MPlayerDumpProgress();
    record->convertedTime = MPlayerDumpTime();
    record->currentFPS = percent != 0 ? speedFigure(kStreamDumpSpeedBase) : 0;
    record->frame_number = 0;
    return percent;
}

const KWEncoderModuleDriver kStreamDumpDriver = {
    .prepare = dumpPrepare,
    .start = MPlayerDumpStart,
    .finish = MPlayerDumpClearCallback,
    .stop = MPlayerDumpStop,
    .progress = dumpProgress,
};

// ---- Module 2: the ISO backup ----

void isoPrepare(const KWConvertOptions &)
{
    ISOBackupSetCallback(voidEventCallback, nullptr);
}

int isoProgress(KWEncodeProgress *record)
{
    record->convertedTime = ISOBackupTime();
    record->currentFPS = speedFigure(kISOBackupSpeedBase);
    record->frame_number = 0;
    return ISOBackupProgress();
}

const KWEncoderModuleDriver kISOBackupDriver = {
    .prepare = isoPrepare,
    .start = ISOBackupStart,
    .finish = ISOBackupClearCallback,
    .stop = ISOBackupStop,
    .progress = isoProgress,
};

// ---- Module 3: the MKV backup ----

void mkvPrepare(const KWConvertOptions &)
{
    // A library that fails to load makes DVD2MKVEncode fail; its result is not needed here.
    DVD2MKVInit(voidEventCallback, nullptr);
}

void mkvFinish()
{
    DVD2MKVRelease();
}

void mkvStop()
{
    DVD2MKVStop();
}

int mkvProgress(KWEncodeProgress *record)
{
    record->convertedTime = DVD2MKVCurrentTime();
    record->currentFPS = DVD2MKVSpeed();
    record->frame_number = 0;
    return DVD2MKVProgress();
}

const KWEncoderModuleDriver kMKVBackupDriver = {
    .prepare = mkvPrepare,
    .start = DVD2MKVEncode,
    .finish = mkvFinish,
    .stop = mkvStop,
    .progress = mkvProgress,
};

// ---- Module 4: the av encoder ----

void avPrepare(const KWConvertOptions &)
{
    AVEncoderInit(voidEventCallback, nullptr);
    AVEncoderSetLogCallback(KWConvertLogCallback);
}

void avFinish()
{
    AVEncoderRelease();
}

void avStop()
{
    AVEncoderStop();
}

int avProgress(KWEncodeProgress *record)
{
    record->convertedTime = AVEncoderCurrentTime();
    record->currentFPS = AVEncoderSpeed();
    record->frame_number = 0;
    return AVEncoderProgress();
}

const KWEncoderModuleDriver kAVDriver = {
    .prepare = avPrepare,
    .start = AVEncoderEncode,
    .finish = avFinish,
    .stop = avStop,
    .progress = avProgress,
};

// The drivers in use, by module number; tests may swap one.
const std::array<const KWEncoderModuleDriver *, kKWEncoderModuleCount> kRealDrivers = {
    &kCoreDriver, &kStreamDumpDriver, &kISOBackupDriver, &kMKVBackupDriver, &kAVDriver,
};

std::array<std::atomic<const KWEncoderModuleDriver *>, kKWEncoderModuleCount> g_drivers = {
    kRealDrivers[0], kRealDrivers[1], kRealDrivers[2], kRealDrivers[3], kRealDrivers[4],
};

} // namespace

const KWEncoderModuleDriver *KWEncoderModuleDriverFor(int module)
{
    if (module < 0 || module >= kKWEncoderModuleCount)
        return nullptr;
    return g_drivers[module].load();
}

void KWSetEncoderModuleDriverForTesting(int module, const KWEncoderModuleDriver *driver)
{
    if (module < 0 || module >= kKWEncoderModuleCount)
        return;
    g_drivers[module].store(driver ? driver : kRealDrivers[module]);
}
