#pragma once
// Options of the camera recorder window.

#include <QtCore/QString>

#include <memory>

class KWKeyedDecoder;
class KWKeyedEncoder;

inline const QString kZQCFinishAndShowFinderKey = QStringLiteral("ZQC_finish_and_show_finder");
inline const QString kZQCFinishAndOpenKey = QStringLiteral("ZQC_finish_and_open");
inline const QString kZQCVolumePreviewKey = QStringLiteral("ZQC_volume_preview");
inline const QString kZQCAutoAddListKey = QStringLiteral("ZQC_auto_add_list");
inline const QString kZQCDefaultTargetPlaceKey = QStringLiteral("ZQC_default_target_place");

class ZQCameraRecorderSetting {
public:
    // The defaults; the first object made also creates the Movies folder when it is missing.
    ZQCameraRecorderSetting();

    // Keys missing from the coder decode as null, NO and 0.
    static std::shared_ptr<ZQCameraRecorderSetting> initWithCoder(const KWKeyedDecoder &coder);
    void encodeWithCoder(KWKeyedEncoder &coder) const;

    // Preview volume.
    float volume() const { return m_volume; }
    void setVolume(float v) { m_volume = v; }
    // Add recordings to the task list.
    bool isAutoAdd2ConvertList() const { return m_isAutoAdd2ConvertList; }
    void setIsAutoAdd2ConvertList(bool v) { m_isAutoAdd2ConvertList = v; }
    // Open the recording when recording ends.
    bool isFinishedOpenIt() const { return m_isFinishedOpenIt; }
    void setIsFinishedOpenIt(bool v) { m_isFinishedOpenIt = v; }
    // Show the recording in the file manager when recording ends.
    bool isShowInFinder() const { return m_isShowInFinder; }
    void setIsShowInFinder(bool v) { m_isShowInFinder = v; }
    // Recording folder.
    QString defaultTargetPlace() const { return m_defaultTargetPlace; }
    void setDefaultTargetPlace(const QString &v) { m_defaultTargetPlace = v; }

private:
    float m_volume = 0;
    bool m_isAutoAdd2ConvertList = false;
    bool m_isFinishedOpenIt = false;
    bool m_isShowInFinder = false;
    QString m_defaultTargetPlace;
};
