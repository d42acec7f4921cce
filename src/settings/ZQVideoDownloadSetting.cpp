#include "settings/ZQVideoDownloadSetting.h"

#include "settings/KWKeyedCoder.h"
#include "settings/KWSettingFolders.h"

#include <mutex>

namespace {

constexpr float kDefaultVolume = 20.0f;

void initializeClass()
{
    static std::once_flag once;
    std::call_once(once, KWSettingCreateMoviesFolder);
}

} // namespace

ZQVideoDownloadSetting::ZQVideoDownloadSetting()
    : m_favFormat(QStringLiteral("mp4")),
      m_favResolution(QStringLiteral("480P")),
      m_proxyAddress(QStringLiteral("")),
      m_proxyPort(QStringLiteral("8080")),
      m_volume(kDefaultVolume),
      m_isFinishedOpenTarget(true)
{
    initializeClass();
    m_downloadTarget = KWSettingMoviesFolder();
}

std::shared_ptr<ZQVideoDownloadSetting> ZQVideoDownloadSetting::initWithCoder(const KWKeyedDecoder &coder)
{
    auto setting = std::make_shared<ZQVideoDownloadSetting>();
    setting->m_favFormat = coder.decodeStringForKey(kZQVFavFormatKey);
    setting->m_favResolution = coder.decodeStringForKey(kZQVFavResolutionKey);
    setting->m_downloadTarget = coder.decodeStringForKey(kZQVDownloadTargetKey);
    setting->m_proxyAddress = coder.decodeStringForKey(kZQVProxyAddressKey);
    setting->m_proxyPort = coder.decodeStringForKey(kZQVProxyPortKey);
    setting->m_isFinishedOpenTarget = coder.decodeBoolForKey(kZQVIsFinishedOpenTargetKey);
    setting->m_isFinishedShutdown = coder.decodeBoolForKey(kZQVIsFinishedShutdownKey);
    setting->m_isSpeedLimited = coder.decodeBoolForKey(kZQVIsSpeedLimitedKey);
    setting->m_isProxyEnabled = coder.decodeBoolForKey(kZQVIsProxyEnabledKey);
    setting->m_isAdd2ListOrCopy2iTunes = coder.decodeBoolForKey(kZQVIsAdd2ListOrCopy2iTunesKey);
    setting->m_donotShowQuitWarningAgain = coder.decodeBoolForKey(kZQVDonotShowQuitWarningAgainKey);
    setting->m_volume = coder.decodeFloatForKey(kZQVYoutubeDownloadVolumeKey);
    return setting;
}

void ZQVideoDownloadSetting::encodeWithCoder(KWKeyedEncoder &coder) const
{
    coder.encodeStringForKey(m_favFormat, kZQVFavFormatKey);
    coder.encodeStringForKey(m_favResolution, kZQVFavResolutionKey);
    coder.encodeStringForKey(m_downloadTarget, kZQVDownloadTargetKey);
    coder.encodeStringForKey(m_proxyAddress, kZQVProxyAddressKey);
    coder.encodeStringForKey(m_proxyPort, kZQVProxyPortKey);
    coder.encodeBoolForKey(m_isFinishedOpenTarget, kZQVIsFinishedOpenTargetKey);
    coder.encodeBoolForKey(m_isFinishedShutdown, kZQVIsFinishedShutdownKey);
    coder.encodeBoolForKey(m_isSpeedLimited, kZQVIsSpeedLimitedKey);
    coder.encodeBoolForKey(m_isProxyEnabled, kZQVIsProxyEnabledKey);
    coder.encodeBoolForKey(m_isAdd2ListOrCopy2iTunes, kZQVIsAdd2ListOrCopy2iTunesKey);
    coder.encodeBoolForKey(m_donotShowQuitWarningAgain, kZQVDonotShowQuitWarningAgainKey);
    coder.encodeFloatForKey(m_volume, kZQVYoutubeDownloadVolumeKey);
}
