#include "settings/ZQCameraRecorderSetting.h"

#include "settings/KWKeyedCoder.h"
#include "settings/KWSettingFolders.h"

#include <mutex>

namespace {

constexpr float kDefaultVolume = 0.5f;

void initializeClass()
{
    static std::once_flag once;
    std::call_once(once, KWSettingCreateMoviesFolder);
}

} // namespace

ZQCameraRecorderSetting::ZQCameraRecorderSetting()
    : m_volume(kDefaultVolume), m_isFinishedOpenIt(true)
{
    initializeClass();
    m_defaultTargetPlace = KWSettingMoviesFolder();
}

std::shared_ptr<ZQCameraRecorderSetting> ZQCameraRecorderSetting::initWithCoder(const KWKeyedDecoder &coder)
{
    auto setting = std::make_shared<ZQCameraRecorderSetting>();
    setting->m_isShowInFinder = coder.decodeBoolForKey(kZQCFinishAndShowFinderKey);
    setting->m_isFinishedOpenIt = coder.decodeBoolForKey(kZQCFinishAndOpenKey);
    setting->m_volume = coder.decodeFloatForKey(kZQCVolumePreviewKey);
    setting->m_isAutoAdd2ConvertList = coder.decodeBoolForKey(kZQCAutoAddListKey);
    setting->m_defaultTargetPlace = coder.decodeStringForKey(kZQCDefaultTargetPlaceKey);
    return setting;
}

void ZQCameraRecorderSetting::encodeWithCoder(KWKeyedEncoder &coder) const
{
    coder.encodeBoolForKey(m_isShowInFinder, kZQCFinishAndShowFinderKey);
    coder.encodeBoolForKey(m_isFinishedOpenIt, kZQCFinishAndOpenKey);
    coder.encodeFloatForKey(m_volume, kZQCVolumePreviewKey);
    coder.encodeBoolForKey(m_isAutoAdd2ConvertList, kZQCAutoAddListKey);
    coder.encodeStringForKey(m_defaultTargetPlace, kZQCDefaultTargetPlaceKey);
}
