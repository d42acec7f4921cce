#pragma once
// Options of the online-video download window.

#include <QtCore/QString>

#include <memory>

class KWKeyedDecoder;
class KWKeyedEncoder;

inline const QString kZQVFavFormatKey = QStringLiteral("ZQV_favFormat");
inline const QString kZQVFavResolutionKey = QStringLiteral("ZQV_favResolution");
inline const QString kZQVDownloadTargetKey = QStringLiteral("ZQV_downloadTarget");
inline const QString kZQVProxyAddressKey = QStringLiteral("ZQV_proxyAddress");
inline const QString kZQVProxyPortKey = QStringLiteral("ZQV_proxyPort");
inline const QString kZQVIsFinishedOpenTargetKey = QStringLiteral("ZQV_isFinishedOpenTarget");
inline const QString kZQVIsFinishedShutdownKey = QStringLiteral("ZQV_isFinishedShutdown");
inline const QString kZQVIsSpeedLimitedKey = QStringLiteral("ZQV_isSpeedLimited");
inline const QString kZQVIsProxyEnabledKey = QStringLiteral("ZQV_isProxyEnabled");
inline const QString kZQVIsAdd2ListOrCopy2iTunesKey = QStringLiteral("ZQV_isAdd2ListOrCopy2iTunes");
inline const QString kZQVDonotShowQuitWarningAgainKey = QStringLiteral("donotShowQuitWarningAgain");
inline const QString kZQVYoutubeDownloadVolumeKey = QStringLiteral("ZQV_youtubeDownloadVolume");

class ZQVideoDownloadSetting {
public:
    // The defaults; the first object made also creates the Movies folder when it is missing.
    ZQVideoDownloadSetting();

    // Keys missing from the coder decode as null, NO and 0.
    static std::shared_ptr<ZQVideoDownloadSetting> initWithCoder(const KWKeyedDecoder &coder);
    void encodeWithCoder(KWKeyedEncoder &coder) const;

    QString favFormat() const { return m_favFormat; }
    void setFavFormat(const QString &v) { m_favFormat = v; }
    QString favResolution() const { return m_favResolution; }
    void setFavResolution(const QString &v) { m_favResolution = v; }
    QString downloadTarget() const { return m_downloadTarget; }
    void setDownloadTarget(const QString &v) { m_downloadTarget = v; }
    QString proxyAddress() const { return m_proxyAddress; }
    void setProxyAddress(const QString &v) { m_proxyAddress = v; }
    // The port as text.
    QString proxyPort() const { return m_proxyPort; }
    void setProxyPort(const QString &v) { m_proxyPort = v; }
    // Volume of the preview player.
    float volume() const { return m_volume; }
    void setVolume(float v) { m_volume = v; }
    bool isFinishedOpenTarget() const { return m_isFinishedOpenTarget; }
    void setIsFinishedOpenTarget(bool v) { m_isFinishedOpenTarget = v; }
    bool isFinishedShutdown() const { return m_isFinishedShutdown; }
    void setIsFinishedShutdown(bool v) { m_isFinishedShutdown = v; }
    bool isSpeedLimited() const { return m_isSpeedLimited; }
    void setIsSpeedLimited(bool v) { m_isSpeedLimited = v; }
    bool isProxyEnabled() const { return m_isProxyEnabled; }
    void setIsProxyEnabled(bool v) { m_isProxyEnabled = v; }
    // The download window's "hand the downloaded files to the task list" check box.
    bool isAdd2ListOrCopy2iTunes() const { return m_isAdd2ListOrCopy2iTunes; }
    void setIsAdd2ListOrCopy2iTunes(bool v) { m_isAdd2ListOrCopy2iTunes = v; }
    bool donotShowQuitWarningAgain() const { return m_donotShowQuitWarningAgain; }
    void setDonotShowQuitWarningAgain(bool v) { m_donotShowQuitWarningAgain = v; }

private:
    QString m_favFormat;
    QString m_favResolution;
    QString m_downloadTarget;
    QString m_proxyAddress;
    QString m_proxyPort;
    float m_volume = 0;
    bool m_isFinishedOpenTarget = false;
    bool m_isFinishedShutdown = false;
    bool m_isSpeedLimited = false;
    bool m_isProxyEnabled = false;
    bool m_isAdd2ListOrCopy2iTunes = false;
    bool m_donotShowQuitWarningAgain = false;
};
