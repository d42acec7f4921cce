#pragma once
// Conversion engine options of the main window. KWSetting does not archive them, so every
// launch starts from these defaults; the class still codes its own keys.

#include <QtCore/QString>

#include <memory>

class KWKeyedDecoder;
class KWKeyedEncoder;

inline const QString kKWMainWindowHighQualityKey = QStringLiteral("highQuality");
inline const QString kKWMainWindowDeinterlacingKey = QStringLiteral("deinterlacing001");
inline const QString kKWMainWindowSafemodeKey = QStringLiteral("safemode");
inline const QString kKWMainWindowCpuCoreKey = QStringLiteral("cpuCore");

class KWMainWindowSetting {
public:
    // All options off; cpuCore is the processor count.
    KWMainWindowSetting();

    // Missing keys decode as NO; a cpuCore below 1 (0 when absent) becomes the processor count.
    static std::shared_ptr<KWMainWindowSetting> initWithCoder(const KWKeyedDecoder &coder);
    void encodeWithCoder(KWKeyedEncoder &coder) const;

    bool highQuality() const { return m_highQuality; }
    void setHighQuality(bool v) { m_highQuality = v; }
    bool deinterlacing() const { return m_deinterlacing; }
    void setDeinterlacing(bool v) { m_deinterlacing = v; }
    // Safe mode of the encoder.
    bool safemode() const { return m_safemode; }
    void setSafemode(bool v) { m_safemode = v; }
    // Number of cores the encoders may use.
    int cpuCore() const { return m_cpuCore; }
    void setCpuCore(int v) { m_cpuCore = v; }

private:
    bool m_highQuality = false;
    bool m_deinterlacing = false;
    bool m_safemode = false;
    int m_cpuCore = 0;
};
