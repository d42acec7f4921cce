#include "settings/KWScreenRecorderSetting.h"

#include "settings/KWKeyedCoder.h"
#include "settings/KWSettingFolders.h"

#include <mutex>

namespace {

constexpr unsigned kDefaultSessionPresetIndex = 2;
constexpr unsigned kDefaultMaxFramerate = 10;
constexpr unsigned kDefaultCountDownSeconds = 3;

void initializeClass()
{
    static std::once_flag once;
    std::call_once(once, KWSettingCreateMoviesFolder);
}

} // namespace

KWScreenRecorderSetting::KWScreenRecorderSetting()
    : m_sessionPresetIndex(kDefaultSessionPresetIndex),
      m_maxFramerate(kDefaultMaxFramerate),
      m_countDown(kDefaultCountDownSeconds),
      m_captureMouse(true),
      m_openRecordMovie(true)
{
    initializeClass();
    m_targetFolder = KWSettingMoviesFolder();
}

std::shared_ptr<KWScreenRecorderSetting> KWScreenRecorderSetting::initWithCoder(const KWKeyedDecoder &coder)
{
    auto setting = std::make_shared<KWScreenRecorderSetting>();
    setting->m_sessionPresetIndex = coder.decodeUnsignedForKey(kKWScreenRecorderSessionPresetIndexKey);
    setting->m_maxFramerate = coder.decodeUnsignedForKey(kKWScreenRecorderMaxFramerateKey);
    setting->m_countDown = coder.decodeUnsignedForKey(kKWScreenRecorderCountDownKey);
    setting->m_targetFolder = coder.decodeStringForKey(kKWScreenRecorderTargetFolderKey);
    setting->m_captureMouse = coder.decodeBoolForKey(kKWScreenRecorderCaptureMouseKey);
    setting->m_openRecordMovie = coder.decodeBoolForKey(kKWScreenRecorderOpenRecordMovieKey);
    setting->m_addToConvertList = coder.decodeBoolForKey(kKWScreenRecorderAddToConvertListKey);
    return setting;
}

void KWScreenRecorderSetting::encodeWithCoder(KWKeyedEncoder &coder) const
{
    coder.encodeIntegerForKey(m_sessionPresetIndex, kKWScreenRecorderSessionPresetIndexKey);
    coder.encodeIntegerForKey(m_maxFramerate, kKWScreenRecorderMaxFramerateKey);
    coder.encodeIntegerForKey(m_countDown, kKWScreenRecorderCountDownKey);
    coder.encodeStringForKey(m_targetFolder, kKWScreenRecorderTargetFolderKey);
    coder.encodeBoolForKey(m_captureMouse, kKWScreenRecorderCaptureMouseKey);
    coder.encodeBoolForKey(m_openRecordMovie, kKWScreenRecorderOpenRecordMovieKey);
    coder.encodeBoolForKey(m_addToConvertList, kKWScreenRecorderAddToConvertListKey);
}
