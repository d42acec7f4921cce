#pragma once
// The update information: a property list whose root is a dictionary, read from the address in
// the user-defaults key "KWUpdateInformationURL" (the maker's https address by default). When
// the root holds a dictionary under the user's first preferred language code, that entry is the
// information, else the root. The fetch gives up after the transfer time-out (10 s) and past
// 1 MiB; an answer that is not a dictionary is no information.
//
// fetch and checkAnyUpdate block their calling thread (they run an event loop of their own in
// it): call them on a worker thread, never on the GUI thread.

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <atomic>

inline const QString kKWUpdateInformationURLKey = QStringLiteral("KWUpdateInformationURL");
inline const QString kKWUpdateInformationDefaultURL = QStringLiteral("https://www.quorvane.com/velmora/update.plist");
inline constexpr int kKWUpdateTransferTimeoutMs = 10000;
inline constexpr qint64 kKWUpdateMaxBytes = 1024 * 1024;

class KWUpgradeController {
public:
    // The configured address (the default when the key is not set).
    static QString updateInformationURL();
    // The first entry of the user-defaults value "AppleLanguages", else the system's first UI
    // language, as a code such as "en" or "de".
    static QString preferredLanguageCode();

    // Fetches the information; false when nothing usable arrived (or cancel was set meanwhile).
    bool checkServerUpdateInfo(const QString &address, const QString &languageCode,
                               int timeoutMs = kKWUpdateTransferTimeoutMs, const std::atomic<bool> *cancel = nullptr);
    bool checkServerUpdateInfo() { return checkServerUpdateInfo(updateInformationURL(), preferredLanguageCode()); }

    void setServerUpgradeInfo(const QVariantMap &information) { m_serverUpgradeInfo = information; }
    QVariantMap serverUpgradeInfo() const { return m_serverUpgradeInfo; }
    QString versionFromServer() const { return value("LastestVersion"); }
    QString buildTimeFromServer() const { return value("BuildDate"); }
    QString updatelogFromServer() const { return value("UpdateLog"); }
    QString productDownloadURLReg() const { return value("DownloadURLReg"); }
    QString promotionTitle() const { return value("NotificationTitle"); }
    QString promotionNotes() const { return value("NotificationContent"); }
    QString promotionURL() const { return value("NotificationURL"); }

    // Whether the published version is newer than the running one (KWCompareVersions: a missing
    // component counts as 0). False when nothing was fetched.
    static bool checkAnyUpdate(const QString &address, const QString &languageCode, const QString &runningVersion,
                               int timeoutMs = kKWUpdateTransferTimeoutMs);
    static bool checkAnyUpdate();

private:
    QString value(const char *key) const { return m_serverUpgradeInfo.value(QString::fromLatin1(key)).toString(); }
    QVariantMap m_serverUpgradeInfo;
};
