#pragma once
// Live capture through one ffmpeg child per session, shared by the camera and the screen
// recorders.
//
// One child reads the picture and sound inputs and writes, all at once:
// - the recording (H.264 + AAC in a .mov) when an output file is given;
// - preview frames: raw BGRA of a fixed size (the picture letterboxed into it) on standard
//   output, which carries nothing else;
// - the sound level (astats RMS of both channels, "lavfi.astats.Overall.RMS_level=-21.07"), the
//   -progress lines and its log lines tagged with their level, all on standard error; the log
//   describes each input with the time stamp of its first grab, which starts the timeline of
//   what the child writes;
// - optionally the captured sound to the default sound server output, as a stream with its own
//   name, whose volume is set through the sound server while the child runs.
//
// The child runs under KWProcessRunner on a worker thread of the session and is tied to our
// process: capture inputs never end by themselves, so an orphan would record until the disk is
// full. stop() sends SIGTERM, on which ffmpeg finishes a playable file; the run then reports
// "stopped", and the owner checks the file. A device serves one child, so a change of outputs
// (starting or stopping a recording) means stopping the session and starting a new one.
//
// Signals arrive on the thread the session lives on. Frames are not queued up behind a slow
// receiver: a new one is delivered only once the previous one has been.

#include "platform/KWProcessRunner.h"

#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <atomic>
#include <memory>
#include <thread>

// An input as ffmpeg opens it.
struct KWCaptureDevice {
    QString uniqueID;          // the device path, the sound source's name, ...
    QString localizedName;     // for menus
    QStringList inputArguments;   // "-f v4l2 -i /dev/video0", "-f pulse -i <source>", ...
    bool hasAudio = false;     // a picture device that also carries sound

    bool isNull() const { return inputArguments.isEmpty(); }
    bool operator==(const KWCaptureDevice &other) const
    {
        return uniqueID == other.uniqueID && inputArguments == other.inputArguments;
    }
};

namespace KWCaptureDevices {

// The picture inputs: the character devices video* in the folder that can capture
// (VIDIOC_QUERYCAP), by path, named by the driver's card name. Linux cameras carry no sound.
QList<KWCaptureDevice> videoDevices(const QString &deviceFolder = QStringLiteral("/dev"));

// The sound server's sources (monitors of outputs included: they record what the system plays)
// from `pactl -f json list sources`. Without a sound server (pactl missing or failing) the ALSA
// "default" input stands in when the ALSA card list names a card.
QList<KWCaptureDevice> audioDevices(const QString &pactl = QStringLiteral("pactl"),
                                    const QString &alsaCards = QStringLiteral("/proc/asound/cards"));
// The sources of a `pactl -f json list sources` answer; empty for anything else.
QList<KWCaptureDevice> parsePulseSources(const QByteArray &json);
// True when `pactl info` reaches a sound server.
bool soundServerAvailable(const QString &pactl = QStringLiteral("pactl"));

KWCaptureDevice v4l2Device(const QString &path, const QString &name);
KWCaptureDevice pulseSource(const QString &name, const QString &description);
// A rectangle of the X display in device pixels, top-left origin.
KWCaptureDevice x11Screen(const QString &display, const QRect &area, int framerate, bool drawMouse);

// Sets the volume (0..1, may go above 1) of the sound server's playback stream named so.
// Runs pactl; true when a stream of that name was found and set. Blocks: call off the GUI thread.
bool setPlaybackStreamVolume(const QString &streamName, double volume, const QString &pactl = QStringLiteral("pactl"));

} // namespace KWCaptureDevices

namespace KWCaptureFiles {

// A recording child that was stopped (SIGTERM: ffmpeg finishes the file) or that ended by
// itself with status 0 wrote a complete file; a crash or a failure did not.
inline bool endedCleanly(KWProcessOutcome outcome)
{
    return outcome == KWProcessOutcome::Stopped || outcome == KWProcessOutcome::Succeeded;
}
// A file ffmpeg finished: it opens and has a stream and a length.
bool isPlayable(const QString &path);

} // namespace KWCaptureFiles

struct KWCaptureConfiguration {
    KWCaptureDevice video;                 // null: no picture
    KWCaptureDevice audio;                 // null: no sound
    QString outputFile;                    // empty: preview only, nothing recorded
    QSize maxVideoSize;                    // the recording's picture at most this size; empty: as captured
    // The recording keeps the capture's time stamps: a frame grabbed late is not made up for by
    // repeating the one before (screen grabs on a busy machine).
    bool variableFrameRate = false;
    // The recording is written in fragments of a second: a child that dies with us (a crash, a
    // kill) leaves a file that plays up to its last whole fragment.
    bool fragmented = false;
    QSize previewSize = QSize(320, 240);   // empty: no preview frames
    int previewFramerate = 15;
    bool levelMeter = true;
    QString playbackStreamName;            // not empty: play the captured sound, stream named so
    double playbackVolume = 1.0;
    QString ffmpeg = QStringLiteral("ffmpeg");
};

class KWCaptureSession : public QObject {
    Q_OBJECT
public:
    explicit KWCaptureSession(QObject *parent = nullptr);
    // Stops a running child and waits for it (ffmpeg finishes a file within the runner's grace).
    ~KWCaptureSession() override;

    // The child's arguments for a configuration (without the program).
    static QStringList arguments(const KWCaptureConfiguration &configuration);
    // The value of a level line, or NaN for any other line. "-inf" (silence) reads as -inf.
    static double levelFromLine(const QByteArray &line);

    // Starts a child; false while one runs or when the configuration has no input.
    bool start(const KWCaptureConfiguration &configuration);
    // Any time: asks the child to finish (SIGTERM); finished() follows.
    void stop();
    // Asks the child to finish once it has reported writing at least the time of its timeline,
    // or after limitMs at the latest. The encoder may lag behind the capture, and a child that is
    // stopped drops what it has grabbed but not yet encoded: waiting for its report keeps every
    // moment up to the time in the file (the capture goes on meanwhile, so a little more is
    // recorded).
    void stopOnceWritten(qint64 microseconds, int limitMs);
    // When the running child grabbed its first picture (its first input's first grab), on the
    // monotonic clock in microseconds (steadyNowUs()); -1 until the child has described its input.
    qint64 firstGrabTime() const { return m_firstGrab; }
    // Where a moment of the monotonic clock falls on the running child's timeline, which starts
    // at its first grab: the time stamps of what it writes and of its progress reports. -1 while
    // the first grab is unknown.
    qint64 timelinePosition(qint64 steadyMicroseconds) const;
    // The monotonic clock (std::chrono::steady_clock) in microseconds.
    static qint64 steadyNowUs();
    // The moment of the monotonic clock of a grab's time stamp, read when the wall clock and the
    // monotonic clock showed the given times. Live inputs stamp their grabs with the wall clock
    // (x11grab, pulse) or the monotonic clock (some v4l2 drivers): the clock the stamp lies
    // close to (at most a minute before, a second after) is taken; a stamp near neither (a test
    // source counting from 0) is taken as the moment it was read.
    static qint64 steadyTimeOfStamp(qint64 stampUs, qint64 wallNowUs, qint64 steadyNowUs);
    // The time stamp of an input's first grab in a line of the input's description
    // ("  Duration: N/A, start: 1797394588.469737, bitrate: ..."), in microseconds; -1 for any
    // other line.
    static qint64 startStampFromLine(const QByteArray &line);
    bool isRunning() const { return m_running.load(); }
    pid_t pid() const { return m_runner.pid(); }
    const KWCaptureConfiguration &configuration() const { return m_configuration; }

    // Stores the playback volume and sets it on the running stream (off this thread).
    void setPlaybackVolume(double volume);

Q_SIGNALS:
    void previewFrame(const QImage &frame);
    void levelChanged(double decibels);
    void elapsedChanged(qint64 microseconds);
    // The running child is being asked to finish (stop(), also once stopOnceWritten() is met).
    void stopping();
    // The running child described its first input: firstGrabTime() is known.
    void firstGrabbed(qint64 steadyMicroseconds);
    // The child ended: how, its last error lines, and the output file of the session (if any).
    void finished(KWProcessOutcome outcome, const QString &lastErrors, const QString &outputFile);

private:
    void runChild(KWCaptureConfiguration configuration);
    void joinWorker();

    // The GUI-thread side of each progress report of the running child.
    void noteElapsed(qint64 microseconds);
    // The GUI-thread side of the first grab of a child (the child-th started).
    void noteFirstGrab(quint64 child, qint64 steadyMicroseconds);

    KWProcessRunner m_runner;
    std::thread m_worker;
    quint64 m_child = 0;            // counts the children started
    qint64 m_lastElapsed = -1;      // the running child's last reported time
    qint64 m_stopAt = -1;           // stop the child once it reports this time; -1: not asked
    qint64 m_firstGrab = -1;        // the running child's first grab (monotonic µs); -1: not known
    std::atomic<bool> m_running{false};
    std::shared_ptr<std::atomic<bool>> m_frameInFlight = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<double>> m_volume = std::make_shared<std::atomic<double>>(1.0);
    KWCaptureConfiguration m_configuration;
};
