#include "settings/KWAppSetting.h"

#include "settings/KWKeyedCoder.h"
#include "settings/KWSettingFolders.h"

#include <QtCore/QFileInfo>

KWAppSetting::KWAppSetting()
    : m_audioLanguage(kKWDefaultAudioLanguage),
      m_snapshotDirectory(KWSettingPicturesFolder()),
      m_videoOutputDirectory(KWSettingMoviesFolder()),
      m_isOpenFolderWhenDone(true)
{
}

std::shared_ptr<KWAppSetting> KWAppSetting::initWithCoder(const KWKeyedDecoder &coder)
{
    auto setting = std::make_shared<KWAppSetting>();
    setting->m_videoOutputDirectory = coder.decodeStringForKey(kKWAppSettingVideoOutputFolderKey);

    const QString language = coder.decodeStringForKey(kKWAppSettingAudioLanguageKey);
    setting->m_audioLanguage = language.isNull() ? kKWDefaultAudioLanguage : language;

    // A snapshot folder that was removed since it was chosen falls back to the default.
    const QString snapshots = coder.decodeStringForKey(kKWAppSettingSnapshotDirectoryKey);
    setting->m_snapshotDirectory = !snapshots.isEmpty() && QFileInfo(snapshots).isDir()
        ? snapshots
        : KWSettingPicturesFolder();

    setting->m_isShutdowWhenDone = coder.decodeBoolForKey(kKWAppSettingShutdownWhenDoneKey);
    setting->m_isAdd2iTunesLib = coder.decodeBoolForKey(kKWAppSettingAdd2iTunesLibKey);
    setting->m_isOpenFolderWhenDone = coder.decodeBoolForKey(kKWAppSettingOpenFolderWhenDoneKey);
    setting->m_updateCheckMode = coder.decodeIntForKey(kKWAppSettingUpdateCheckModeKey);
    return setting;
}

void KWAppSetting::encodeWithCoder(KWKeyedEncoder &coder) const
{
    coder.encodeStringForKey(m_videoOutputDirectory, kKWAppSettingVideoOutputFolderKey);
    coder.encodeStringForKey(m_audioLanguage, kKWAppSettingAudioLanguageKey);
    coder.encodeStringForKey(m_snapshotDirectory, kKWAppSettingSnapshotDirectoryKey);
    coder.encodeBoolForKey(m_isShutdowWhenDone, kKWAppSettingShutdownWhenDoneKey);
    coder.encodeBoolForKey(m_isAdd2iTunesLib, kKWAppSettingAdd2iTunesLibKey);
    coder.encodeBoolForKey(m_isOpenFolderWhenDone, kKWAppSettingOpenFolderWhenDoneKey);
    coder.encodeIntegerForKey(m_updateCheckMode, kKWAppSettingUpdateCheckModeKey);
}
