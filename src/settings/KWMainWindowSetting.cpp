#include "settings/KWMainWindowSetting.h"

#include "Utilities/Utilities.h"
#include "settings/KWKeyedCoder.h"

KWMainWindowSetting::KWMainWindowSetting() : m_cpuCore(KWProcessorCount()) {}

std::shared_ptr<KWMainWindowSetting> KWMainWindowSetting::initWithCoder(const KWKeyedDecoder &coder)
{
    auto setting = std::make_shared<KWMainWindowSetting>();
    setting->m_highQuality = coder.decodeBoolForKey(kKWMainWindowHighQualityKey);
    setting->m_deinterlacing = coder.decodeBoolForKey(kKWMainWindowDeinterlacingKey);
    setting->m_safemode = coder.decodeBoolForKey(kKWMainWindowSafemodeKey);
    // No encoder can run on fewer than one core: a missing or nonsensical count means all of them.
    const int cores = coder.decodeIntForKey(kKWMainWindowCpuCoreKey);
    setting->m_cpuCore = cores > 0 ? cores : KWProcessorCount();
    return setting;
}

void KWMainWindowSetting::encodeWithCoder(KWKeyedEncoder &coder) const
{
    coder.encodeBoolForKey(m_highQuality, kKWMainWindowHighQualityKey);
    coder.encodeBoolForKey(m_deinterlacing, kKWMainWindowDeinterlacingKey);
    coder.encodeBoolForKey(m_safemode, kKWMainWindowSafemodeKey);
    coder.encodeIntegerForKey(m_cpuCore, kKWMainWindowCpuCoreKey);
}
