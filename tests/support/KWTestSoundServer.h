#pragma once
// A private PulseAudio server for one test: its own runtime folder, a null output whose monitor
// records whatever is played into it, a silent input, and no other module. Started by the constructor, stopped
// by the destructor; it also dies with the test program. While it runs, PULSE_SERVER points this
// process and its children (pactl, ffmpeg) at it. Works as root (CI runs the tests as root).

#include <QtCore/QString>

#include <memory>
#include <thread>

class KWProcessRunner;

namespace velmora::test {

class KWTestSoundServer {
public:
    static constexpr const char *kSinkName = "velmora_test_out";
    // A silent input, as a microphone in a quiet room.
    static constexpr const char *kSourceName = "velmora_test_mic";

    KWTestSoundServer();
    ~KWTestSoundServer();
    KWTestSoundServer(const KWTestSoundServer &) = delete;
    KWTestSoundServer &operator=(const KWTestSoundServer &) = delete;

    // True once the server answers; what went wrong otherwise.
    bool isRunning() const { return m_running; }
    QString failure() const { return m_failure; }
    // The null output's monitor: a source that records what is played into the output.
    static QString monitorSource() { return QString::fromLatin1(kSinkName) + QStringLiteral(".monitor"); }

private:
    std::unique_ptr<KWProcessRunner> m_runner;
    std::thread m_thread;
    QString m_folder;
    QByteArray m_previousServer;
    bool m_hadPreviousServer = false;
    bool m_running = false;
    QString m_failure;
};

} // namespace velmora::test
