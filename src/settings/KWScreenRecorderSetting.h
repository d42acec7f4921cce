#pragma once
// Options of the screen recorder window.

#include <QtCore/QString>

#include <memory>

class KWKeyedDecoder;
class KWKeyedEncoder;

inline const QString kKWScreenRecorderSessionPresetIndexKey = QStringLiteral("sessionPresetIndex");
inline const QString kKWScreenRecorderMaxFramerateKey = QStringLiteral("maxFramerate");
inline const QString kKWScreenRecorderCountDownKey = QStringLiteral("countDown");
inline const QString kKWScreenRecorderTargetFolderKey = QStringLiteral("targetFolder");
inline const QString kKWScreenRecorderCaptureMouseKey = QStringLiteral("captureMouse");
inline const QString kKWScreenRecorderOpenRecordMovieKey = QStringLiteral("openRecordMovie");
inline const QString kKWScreenRecorderAddToConvertListKey = QStringLiteral("addToConvertList");

class KWScreenRecorderSetting {
public:
    // The defaults; the first object made also creates the Movies folder when it is missing.
    KWScreenRecorderSetting();

    // Keys missing from the coder decode as null, NO and 0.
    static std::shared_ptr<KWScreenRecorderSetting> initWithCoder(const KWKeyedDecoder &coder);
    void encodeWithCoder(KWKeyedEncoder &coder) const;

    // Index of the capture quality preset; its meaning belongs to the recorder window.
    unsigned sessionPresetIndex() const { return m_sessionPresetIndex; }
    void setSessionPresetIndex(unsigned v) { m_sessionPresetIndex = v; }
    unsigned maxFramerate() const { return m_maxFramerate; }
    void setMaxFramerate(unsigned v) { m_maxFramerate = v; }
    // Recording folder.
    QString targetFolder() const { return m_targetFolder; }
    void setTargetFolder(const QString &v) { m_targetFolder = v; }
    // Seconds counted down before recording starts.
    unsigned countDown() const { return m_countDown; }
    void setCountDown(unsigned v) { m_countDown = v; }
    bool captureMouse() const { return m_captureMouse; }
    void setCaptureMouse(bool v) { m_captureMouse = v; }
    bool openRecordMovie() const { return m_openRecordMovie; }
    void setOpenRecordMovie(bool v) { m_openRecordMovie = v; }
    bool addToConvertList() const { return m_addToConvertList; }
    void setAddToConvertList(bool v) { m_addToConvertList = v; }

private:
    unsigned m_sessionPresetIndex = 0;
    unsigned m_maxFramerate = 0;
    QString m_targetFolder;
    unsigned m_countDown = 0;
    bool m_captureMouse = false;
    bool m_openRecordMovie = false;
    bool m_addToConvertList = false;
};
