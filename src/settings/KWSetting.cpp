#include "settings/KWSetting.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "platform/KWPropertyList.h"
#include "platform/KWUserDefaults.h"
#include "settings/KWAppSetting.h"
#include "settings/KWKeyedCoder.h"
#include "settings/KWMainWindowSetting.h"
#include "settings/KWScreenRecorderSetting.h"
#include "settings/ZQCameraRecorderSetting.h"
#include "settings/ZQVideoDownloadSetting.h"

#include <mutex>

namespace {

const QString kRootOwner = QStringLiteral("KWSetting");

std::mutex &sharedSettingLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<KWSetting> &sharedSettingSlot()
{
    static std::shared_ptr<KWSetting> shared;
    return shared;
}

// The graph stored in the user defaults, or null when nothing readable is stored.
std::shared_ptr<KWSetting> loadStoredSetting()
{
    const QVariant stored = KWUserDefaults::standardUserDefaults().objectForKey(kKWApplicationSettingKey);
    if (!stored.isValid())
        return nullptr;
    if (stored.metaType().id() != QMetaType::QByteArray) {
        KWLog("Settings: the value under %@ is not an archive; using the defaults", kKWApplicationSettingKey);
        return nullptr;
    }
    return KWSetting::unarchiveFromData(stored.toByteArray());
}

} // namespace

std::shared_ptr<KWSetting> KWSetting::shareSetting()
{
    std::lock_guard<std::mutex> guard(sharedSettingLock());
    std::shared_ptr<KWSetting> &shared = sharedSettingSlot();
    if (shared)
        return shared;
    shared = loadStoredSetting();
    if (!shared)
        shared = std::make_shared<KWSetting>();
    shared->fillMissingSubSettings();
    return shared;
}

void KWSetting::discardSharedSettingForTesting()
{
    std::lock_guard<std::mutex> guard(sharedSettingLock());
    sharedSettingSlot().reset();
}

KWSetting::KWSetting()
    : m_firstRun(true),
      m_appInstallDate(QDateTime::currentDateTime()),
      m_downloadSetting(std::make_shared<ZQVideoDownloadSetting>()),
      m_cameraSetting(std::make_shared<ZQCameraRecorderSetting>()),
      m_mainWindowSetting(std::make_shared<KWMainWindowSetting>()),
      m_screenRecordSetting(std::make_shared<KWScreenRecorderSetting>()),
      m_appSetting(std::make_shared<KWAppSetting>())
{
}

void KWSetting::fillMissingSubSettings()
{
    if (!m_mainWindowSetting)
        m_mainWindowSetting = std::make_shared<KWMainWindowSetting>();
    if (!m_downloadSetting)
        m_downloadSetting = std::make_shared<ZQVideoDownloadSetting>();
    if (!m_cameraSetting)
        m_cameraSetting = std::make_shared<ZQCameraRecorderSetting>();
    if (!m_screenRecordSetting)
        m_screenRecordSetting = std::make_shared<KWScreenRecorderSetting>();
    if (!m_appSetting)
        m_appSetting = std::make_shared<KWAppSetting>();
}

std::shared_ptr<KWSetting> KWSetting::initWithCoder(const KWKeyedDecoder &coder)
{
    std::shared_ptr<KWSetting> setting(new KWSetting(DecodedTag{}));

    // A missing version counts as another version.
    const QString version = coder.decodeStringForKey(kKWSettingRunningVersionKey);
    setting->m_firstRun = version.isNull() || version != KWBundleShortVersion();

    const QDateTime installDate = coder.decodeDateForKey(kKWSettingAppInstallDateKey);
    setting->m_appInstallDate = installDate.isValid()
        ? installDate
        : QDateTime::currentDateTime().addSecs(-kKWMissingInstallDateAgeSeconds);

    if (const auto sub = coder.decodeObjectForKey(kKWSettingDownloadOptionKey, QStringLiteral("ZQVideoDownloadSetting")))
        setting->m_downloadSetting = ZQVideoDownloadSetting::initWithCoder(*sub);
    if (const auto sub = coder.decodeObjectForKey(kKWSettingCameraSettingKey, QStringLiteral("ZQCameraRecorderSetting")))
        setting->m_cameraSetting = ZQCameraRecorderSetting::initWithCoder(*sub);
    if (const auto sub = coder.decodeObjectForKey(kKWSettingScreenRecordSettingKey, QStringLiteral("KWScreenRecorderSetting")))
        setting->m_screenRecordSetting = KWScreenRecorderSetting::initWithCoder(*sub);
    if (const auto sub = coder.decodeObjectForKey(kKWSettingAppSettingKey, QStringLiteral("KWAppSetting")))
        setting->m_appSetting = KWAppSetting::initWithCoder(*sub);
    return setting;
}

void KWSetting::encodeWithCoder(KWKeyedEncoder &coder) const
{
    coder.encodeStringForKey(KWBundleShortVersion(), kKWSettingRunningVersionKey);
    coder.encodeDateForKey(m_appInstallDate, kKWSettingAppInstallDateKey);
    const auto encodeSub = [&coder](const auto &sub, const QString &key) {
        if (!sub)
            return;
        KWKeyedEncoder subCoder;
        sub->encodeWithCoder(subCoder);
        coder.encodeObjectForKey(subCoder.values(), key);
    };
    encodeSub(m_downloadSetting, kKWSettingDownloadOptionKey);
    encodeSub(m_cameraSetting, kKWSettingCameraSettingKey);
    encodeSub(m_screenRecordSetting, kKWSettingScreenRecordSettingKey);
    encodeSub(m_appSetting, kKWSettingAppSettingKey);
}

QByteArray KWSetting::archivedData() const
{
    KWKeyedEncoder coder;
    encodeWithCoder(coder);
    QString error;
    const QByteArray data = KWPropertyList::serialize(coder.values(), KWPropertyList::Format::Binary, &error);
    if (data.isEmpty())
        KWLog("Settings: cannot archive the settings: %@", error);
    return data;
}

std::shared_ptr<KWSetting> KWSetting::unarchiveFromData(const QByteArray &data)
{
    QString error;
    const QVariant root = KWPropertyList::parse(data, &error);
    if (!root.isValid()) {
        KWLog("Settings: the stored settings cannot be read (%@); using the defaults", error);
        return nullptr;
    }
    if (root.metaType().id() != QMetaType::QVariantMap) {
        KWLog("Settings: the stored settings are not a dictionary; using the defaults");
        return nullptr;
    }
    return initWithCoder(KWKeyedDecoder(root.toMap(), kRootOwner));
}

bool KWSetting::save() const
{
    const QByteArray data = archivedData();
    if (data.isEmpty())
        return false;
    KWUserDefaults &defaults = KWUserDefaults::standardUserDefaults();
    defaults.setObject(kKWApplicationSettingKey, data);
    if (!defaults.synchronize()) {
        KWLog("Settings: the user defaults could not be written");
        return false;
    }
    return true;
}
