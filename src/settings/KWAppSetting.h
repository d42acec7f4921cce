#pragma once
// General options of the application: output folders, audio language, what to do when a
// conversion run ends, and the update-check choice.

#include <QtCore/QString>

#include <memory>

class KWKeyedDecoder;
class KWKeyedEncoder;

inline const QString kKWAppSettingVideoOutputFolderKey = QStringLiteral("video_output_folder");
inline const QString kKWAppSettingAudioLanguageKey = QStringLiteral("audioLanguage");
inline const QString kKWAppSettingSnapshotDirectoryKey = QStringLiteral("snapshotDirectory");
inline const QString kKWAppSettingShutdownWhenDoneKey = QStringLiteral("shutdown_when_done");
inline const QString kKWAppSettingAdd2iTunesLibKey = QStringLiteral("add_2_itunes_lib");
inline const QString kKWAppSettingOpenFolderWhenDoneKey = QStringLiteral("open_folder_when_done");
inline const QString kKWAppSettingUpdateCheckModeKey = QStringLiteral("update_check_mode");

inline const QString kKWDefaultAudioLanguage = QStringLiteral("English");

class KWAppSetting {
public:
    KWAppSetting();

    // Keys missing from the coder decode as null, NO and 0, except the audio language
    // ("English") and the snapshot folder (the Pictures folder, also when the stored folder no
    // longer exists).
    static std::shared_ptr<KWAppSetting> initWithCoder(const KWKeyedDecoder &coder);
    void encodeWithCoder(KWKeyedEncoder &coder) const;

    // Preferred audio language name; file items and DVD titles pick their audio track by it.
    QString audioLanguage() const { return m_audioLanguage; }
    void setAudioLanguage(const QString &v) { m_audioLanguage = v; }
    // Folder of the preview player's snapshots.
    QString snapshotDirectory() const { return m_snapshotDirectory; }
    void setSnapshotDirectory(const QString &v) { m_snapshotDirectory = v; }
    // Output folder of conversions.
    QString videoOutputDirectory() const { return m_videoOutputDirectory; }
    void setVideoOutputDirectory(const QString &v) { m_videoOutputDirectory = v; }
    bool isShutdowWhenDone() const { return m_isShutdowWhenDone; }
    void setIsShutdowWhenDone(bool v) { m_isShutdowWhenDone = v; }
    bool isOpenFolderWhenDone() const { return m_isOpenFolderWhenDone; }
    void setIsOpenFolderWhenDone(bool v) { m_isOpenFolderWhenDone = v; }
    // Hand finished MP4 and M4V files to the media library.
    bool isAdd2iTunesLib() const { return m_isAdd2iTunesLib; }
    void setIsAdd2iTunesLib(bool v) { m_isAdd2iTunesLib = v; }
    // The preferences window's update-check choice; its values belong to that window.
    int updateCheckMode() const { return m_updateCheckMode; }
    void setUpdateCheckMode(int v) { m_updateCheckMode = v; }

private:
    QString m_audioLanguage;
    QString m_snapshotDirectory;
    QString m_videoOutputDirectory;
    bool m_isShutdowWhenDone = false;
    bool m_isOpenFolderWhenDone = false;
    bool m_isAdd2iTunesLib = false;
    int m_updateCheckMode = 0;
};
