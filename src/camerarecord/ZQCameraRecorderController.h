#pragma once
// The camera recorder: a tool window with a mirrored live preview, a sound level meter and the
// elapsed time, which records a camera and a sound source into a dated movie in the recording
// folder and hands its last recording to the task list when it closes.
//
// Capture runs in one ffmpeg child at a time (KWCaptureSession): a preview child while idle, a
// recording child (preview, meter and file) while recording. Starting or stopping a recording,
// or choosing another device, stops the running child and starts the next one when it has ended
// (a camera serves one process), so the preview pauses briefly.
//
// A recording grows under a hidden name in the recording folder itself (one file system, so the
// final move is a rename) and is moved, without replacing anything, to a free dated name
// ("Zelk Camera Recorder <date>.mov", " (1)" and so on when taken). Only a file that plays and
// that was moved is remembered.

#include "mainwindow/ZQAppPluginProtocol.h"
#include "platform/KWCaptureSession.h"

#include <QtCore/QDateTime>
#include "CustomerTable/KWPopUpButton.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSize>

#include <functional>
#include <memory>

class KWButton;
class KWCapturePreviewView;
class QComboBox;
class QFileSystemWatcher;
class QMessageBox;
class QDialog;
class QTimer;
class QWidget;
class ZQCameraRecorderSetting;
class ZQTimerRemaidView;
class ZQWaveView;

class ZQCameraRecorderController : public QObject, public ZQAppPluginProtocol {
    Q_OBJECT
public:
    // Where the device lists come from; tests put lavfi sources here.
    struct DeviceSource {
        std::function<QList<KWCaptureDevice>()> videoDevices;
        std::function<QList<KWCaptureDevice>()> audioDevices;
    };
    static DeviceSource systemDeviceSource();

    explicit ZQCameraRecorderController(QObject *parent = nullptr);
    ~ZQCameraRecorderController() override;

    void setDeviceSource(DeviceSource source) { m_deviceSource = std::move(source); }
    // The folder watched for cameras ("video*" entries) appearing and leaving; "/dev" unless set
    // before getReadyToRecord.
    void setDeviceFolder(const QString &folder) { m_deviceFolder = folder; }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // ZQAppPluginProtocol.
    QStringList fileListNeedToConvert() override;
    QWidget *toolWindow() const override;
    // The program quits: the capture ends for good, a recording as its Stop ends it, and `ended`
    // follows once the recording child has finished the file and it was moved to its name (kept
    // or removed as after Stop, but neither opened nor shown).
    void endForQuit(const std::function<void()> &ended) override;

    // The end action of the opening flip: prepareForRecording().
    void getReadyToRecord();
    // Builds the capture once: starts the level timer, reads the devices, selects the last of
    // each list, starts the preview and watches the device folder.
    void prepareForRecording();
    // Re-reads both lists off this thread; a selected device that is gone is deselected. Also
    // when a camera appears or leaves, and when either device pop-up is about to open.
    void refreshDevices();
    // Starts or stops a recording, whatever the value.
    void setRecording(bool);
    bool isRecording() const { return m_recording; }

    QList<KWCaptureDevice> videoDevices() const { return m_videoDevices; }
    QList<KWCaptureDevice> audioDevices() const { return m_audioDevices; }
    KWCaptureDevice selectedVideoDevice() const { return m_selectedVideo; }
    KWCaptureDevice selectedAudioDevice() const { return m_selectedAudio; }
    void setSelectedVideoDevice(const KWCaptureDevice &device);
    void setSelectedAudioDevice(const KWCaptureDevice &device);
    bool selectedVideoDeviceProvidesAudio() const { return m_selectedVideo.hasAudio; }
    bool hasRecordingDevice() const { return !m_selectedVideo.isNull() || !m_selectedAudio.isNull(); }
    // Record is offered only with a camera: a recording without a picture is no movie.
    bool canRecord() const { return !m_selectedVideo.isNull(); }

    // The recording's maximum picture size; the zero size sets no limit.
    QSize resolutions() const { return m_resolutions; }
    void setResolutions(const QSize &size);

    // The preview playback volume: stored in the camera setting and set on the playing stream.
    float audioPreviewVolume();
    void setAudioPreviewVolume(float volume);
    std::shared_ptr<ZQCameraRecorderSetting> cameraSetting() const;

    QString lastRecordedFile() const { return m_lastRecordedFile; }
    void chooseRecordTargetFolder();
    void openRecordTargetFolder();
    void recorderRequestSetting();
    void endRecorderSettingSheet();
    // Stops capture for good (the window is closing).
    void endRecordingWhatever();

    // The window's parts, for tests.
    KWCapturePreviewView *previewView() const;
    ZQWaveView *audioLevelView() const;
    ZQTimerRemaidView *timeRecordView() const;
    KWButton *startAndStopButton() const;
    QDialog *settingPanel() const;
    KWPopUpButton *videoDeviceMenu() const { return m_videoMenu; }
    KWPopUpButton *audioDeviceMenu() const { return m_audioMenu; }
    // The alert of a recording that failed (a camera that cannot be opened, ...).
    QMessageBox *alert() const { return m_alert; }
    KWCaptureSession *captureSession() const { return m_session; }

    // "Zelk Camera Recorder <yyyy-MM-dd at AM KK.mm.ss>.mov".
    static QString recordingName(const QDateTime &moment);

Q_SIGNALS:
    void devicesChanged();
    // A recording ended: its final path, or empty when it was not kept.
    void recordingFinished(const QString &path);

private:
    void buildWindow();
    void rebuildDeviceMenus();
    void applyDeviceLists(const QList<KWCaptureDevice> &video, const QList<KWCaptureDevice> &audio, bool selectLast);
    void restartCapture();
    void startNextSession();
    void sessionFinished(KWProcessOutcome outcome, const QString &errors, const QString &output);
    void finishRecording(KWProcessOutcome outcome, const QString &errors, const QString &hiddenPath);
    void updateElapsed(qint64 microseconds);
    void setButtonImages(bool recording);
    void closeRequested();
    void deviceFolderChanged();

    DeviceSource m_deviceSource;
    std::function<QDateTime()> m_clock;
    QPointer<QWidget> m_window;
    QPointer<KWCapturePreviewView> m_preview;
    QPointer<ZQWaveView> m_levelView;
    QPointer<ZQTimerRemaidView> m_timeView;
    QPointer<KWButton> m_startAndStop;
    QPointer<KWButton> m_openRecorderTarget;
    QPointer<KWButton> m_settingRecorder;
    QPointer<KWPopUpButton> m_videoMenu;
    QPointer<KWPopUpButton> m_audioMenu;
    QPointer<QMessageBox> m_alert;
    QFileSystemWatcher *m_deviceWatcher = nullptr;
    QString m_deviceFolder = QStringLiteral("/dev");
    QStringList m_deviceNodes;   // the "video*" entries of the device folder last seen
    QPointer<QComboBox> m_resolutionMenu;
    QPointer<QDialog> m_settingPanel;
    QTimer *m_audioLevelTimer = nullptr;
    KWCaptureSession *m_session = nullptr;

    QList<KWCaptureDevice> m_videoDevices;
    QList<KWCaptureDevice> m_audioDevices;
    KWCaptureDevice m_selectedVideo;
    KWCaptureDevice m_selectedAudio;
    QSize m_resolutions = QSize(0, 0);
    QString m_lastRecordedFile;
    QString m_pendingOutput;        // the hidden file the next session records into
    qint64 m_elapsedMicroseconds = 0;
    bool m_recording = false;
    bool m_restartPending = false;  // a child was stopped to start the next configuration
    bool m_ended = false;
    bool m_ready = false;
    bool m_devicesRead = false;     // the device lists were read once
    int m_refreshGeneration = 0;
    int m_sessionCounter = 0;
};
