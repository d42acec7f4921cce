#pragma once
// The test online-video plug-in (KWTestOnlineVideoPlugin.cpp) seen from a test: where its
// variants lie, page addresses naming a fixture text, and the controls of the loaded library.
// The test keeps the library loaded, so the program's own loads get the same instance and the
// controls act on it.

#include <QtCore/QString>

namespace velmora::test {

// The library of a variant: "full" (structure version 101), "v102", "noversion" (no
// GetStructVersion), "noproxy" (no SetProxy), or "no_<entry>" without that required entry point
// (no_GetVersion, no_initialize, no_get_online_video_info_20120922,
// no_free_online_video_info_20120922, no_uninstall).
QString testPluginPath(const QString &variant = QStringLiteral("full"));

// Writes the fixture text to a new file and returns a page address naming it
// ("https://www.youtube.com/watch?fixture=...").
QString testPluginPage(const QString &fixtureText);

class KWTestPluginControl {
public:
    // Loads the variant and resets its counters, gate and initialize answer.
    explicit KWTestPluginControl(const QString &variant = QStringLiteral("full"));
    ~KWTestPluginControl();
    KWTestPluginControl(const KWTestPluginControl &) = delete;
    KWTestPluginControl &operator=(const KWTestPluginControl &) = delete;

    QString path() const { return m_path; }
    void setInitializeResult(bool ready);
    void releaseGate();
    int initializeCalls() const;
    int uninstallCalls() const;
    int answers() const;
    int heldCount() const;
    int proxyCalls() const;
    QString lastProxy() const;

private:
    int count(int which) const;
    QString m_path;
    void *m_handle = nullptr;
};

} // namespace velmora::test
