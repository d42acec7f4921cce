#pragma once
// The user's preferences: one shared graph of a root object and five sub-settings, read from the
// user defaults on first use and written back as one archive by save() (at normal quit).
//
// The archive under kKWApplicationSettingKey is a binary property list: a dictionary of the root
// keys below, each sub-setting a nested dictionary of its own keys. The main-window options are
// never archived. The settings objects take no locks: the main thread changes them, worker
// threads only read them.

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <memory>

class KWAppSetting;
class KWKeyedDecoder;
class KWKeyedEncoder;
class KWMainWindowSetting;
class KWScreenRecorderSetting;
class ZQCameraRecorderSetting;
class ZQVideoDownloadSetting;

inline const QString kKWApplicationSettingKey = QStringLiteral("kApplicationSetting002");

inline const QString kKWSettingRunningVersionKey = QStringLiteral("runningVersion");
inline const QString kKWSettingAppInstallDateKey = QStringLiteral("appInstallDate");
inline const QString kKWSettingDownloadOptionKey = QStringLiteral("downloadOption");
inline const QString kKWSettingCameraSettingKey = QStringLiteral("cameraSetting");
inline const QString kKWSettingScreenRecordSettingKey = QStringLiteral("screenRecordSetting");
inline const QString kKWSettingAppSettingKey = QStringLiteral("appSetting");

// An archive without an install date dates the installation this long before the load.
inline constexpr qint64 kKWMissingInstallDateAgeSeconds = 36000;

class KWSetting {
public:
    // The shared graph, created once under a lock: decoded from the user defaults, or a new
    // default graph when nothing (or nothing readable) is stored there. Sub-settings missing
    // from the archive get their class defaults; the main-window options always do. It lives
    // until the process ends.
    static std::shared_ptr<KWSetting> shareSetting();
    // Forgets the shared graph so that the next shareSetting() loads again, as a new process
    // would. For tests.
    static void discardSharedSettingForTesting();

    // A new default graph: firstRun YES, installed now, a default object of each sub-setting.
    KWSetting();

    // The root keys; firstRun is YES unless the stored version equals the running one. Missing
    // sub-objects stay null here (shareSetting() fills them in).
    static std::shared_ptr<KWSetting> initWithCoder(const KWKeyedDecoder &coder);
    // The root keys, "runningVersion" being the running program's short version. Null
    // sub-settings are not written.
    void encodeWithCoder(KWKeyedEncoder &coder) const;

    // The archive of this graph; empty when it cannot be serialised.
    QByteArray archivedData() const;
    // The graph of an archive (sub-settings not filled in); null and logged when the data is not
    // a property list holding a dictionary.
    static std::shared_ptr<KWSetting> unarchiveFromData(const QByteArray &data);

    // Stores this graph's archive under kKWApplicationSettingKey and synchronises the user
    // defaults; false when the archive cannot be made or the defaults cannot be written.
    bool save() const;

    // YES when this run is the first of the running version.
    bool firstRun() const { return m_firstRun; }

    QDateTime appInstallDate() const { return m_appInstallDate; }
    void setAppInstallDate(const QDateTime &v) { m_appInstallDate = v; }
    std::shared_ptr<ZQVideoDownloadSetting> downloadSetting() const { return m_downloadSetting; }
    void setDownloadSetting(std::shared_ptr<ZQVideoDownloadSetting> v) { m_downloadSetting = std::move(v); }
    std::shared_ptr<ZQCameraRecorderSetting> cameraSetting() const { return m_cameraSetting; }
    void setCameraSetting(std::shared_ptr<ZQCameraRecorderSetting> v) { m_cameraSetting = std::move(v); }
    std::shared_ptr<KWMainWindowSetting> mainWindowSetting() const { return m_mainWindowSetting; }
    void setMainWindowSetting(std::shared_ptr<KWMainWindowSetting> v) { m_mainWindowSetting = std::move(v); }
    std::shared_ptr<KWScreenRecorderSetting> screenRecordSetting() const { return m_screenRecordSetting; }
    void setScreenRecordSetting(std::shared_ptr<KWScreenRecorderSetting> v) { m_screenRecordSetting = std::move(v); }
    std::shared_ptr<KWAppSetting> appSetting() const { return m_appSetting; }
    void setAppSetting(std::shared_ptr<KWAppSetting> v) { m_appSetting = std::move(v); }

private:
    struct DecodedTag {};
    explicit KWSetting(DecodedTag) {}

    // Gives each null sub-setting a new default object.
    void fillMissingSubSettings();

    bool m_firstRun = false;
    QDateTime m_appInstallDate;
    std::shared_ptr<ZQVideoDownloadSetting> m_downloadSetting;
    std::shared_ptr<ZQCameraRecorderSetting> m_cameraSetting;
    std::shared_ptr<KWMainWindowSetting> m_mainWindowSetting;
    std::shared_ptr<KWScreenRecorderSetting> m_screenRecordSetting;
    std::shared_ptr<KWAppSetting> m_appSetting;
};
