#pragma once
// The screen recorder: a tool window with a live preview of the screen that records the X11
// screen, or a region picked with the region picker, into a dated movie in the recording folder.
// Start counts down (the window goes to the task bar), starts the capture child when the count
// ends and announces the recording 1.5 s later; the elapsed time runs from the child's first
// grabbed frame, the start of the recorded video, and turns at its whole seconds. It shows the
// elapsed time
// and Stop in the tray (or in a small window that stays on top), veils the screen outside a
// recorded region, and hands its last recording to the task list when it closes.
//
// States: 0 idle, 1 counting down, 2 recording. Closing is refused in states 1 and 2. The crop
// button and the full-screen box are disabled while recording: a running capture keeps its
// rectangle.
//
// A recording that crashed, failed or left no playable file gets an alert and is neither opened
// nor handed over (an unplayable file is removed). A capture that ends by itself keeps what was
// written and the window returns to idle. The sound input is the window's own choice ("None"
// records no sound); a new window starts without sound.

#include "mainwindow/ZQAppPluginProtocol.h"
#include "platform/KWCaptureSession.h"
#include "Utilities/AreaSelect/KWAreaSelectWindow.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtWidgets/QMessageBox>

#include <functional>
#include <memory>

class KWButton;
class KWCapturePreviewView;
class KWCountDown;
class KWRecordFrame;
class KWScreenRecorder;
class KWScreenRecorderSetting;
class KWSRStatusItem;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;
class QTimer;
class QWidget;

// One entry of the options sheet's sound-device menu: its title and the device's unique
// identifier (null: no sound).
struct KWAudioDeviceMenuItem {
    QString title;
    QString audioDevUniqueID;
};

class KWSRWindowController : public QObject, public ZQAppPluginProtocol, public KWAreaSelectWindowDelegate {
    Q_OBJECT
public:
    enum State { Idle = 0, CountingDown = 1, Recording = 2 };

    // The screen that is recorded: the window system (only "xcb" can be recorded), the X display
    // name, the main screen's geometry in logical pixels and its device pixel ratio.
    struct ScreenEnvironment {
        QString platformName;
        QString display;
        QRect screenGeometry;
        qreal devicePixelRatio = 1.0;
    };
    static ScreenEnvironment systemScreen();

    static constexpr int kStartDelayMs = 1500;
    static constexpr int kUnavailableReturnDelayMs = 300;

    explicit KWSRWindowController(QObject *parent = nullptr);
    ~KWSRWindowController() override;

    void setScreenEnvironment(const ScreenEnvironment &screen);
    // Where the sound inputs come from (the sound server's sources by default).
    void setAudioDeviceSource(std::function<QList<KWCaptureDevice>()> source) { m_audioSource = std::move(source); }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // ZQAppPluginProtocol: the last recording when the setting asks for it.
    QStringList fileListNeedToConvert() override;
    QWidget *toolWindow() const override;
    // The program quits: a countdown ends without recording, a recording ends as Stop ends it
    // (its child catches up with the moment and finishes the file), and `ended` follows once the
    // recording child has reported; the file is kept or removed as after Stop, but neither opened
    // nor alerted about. The capture ends for good.
    void endForQuit(const std::function<void()> &ended) override;

    // The end action of the opening flip: makes the recorder and starts the preview, or, off
    // X11, shows the "Screen Record Unavailable!" alert.
    void createCaptureRecorder();

    // The window's actions.
    void onStartRecord();
    void onCountdownFinished();
    // Starts the capture child at once (the end of the countdown does), then announces the
    // recording: status item, veil, state 2. The clock starts at the child's first grabbed frame.
    void readyStartRecording();
    void onStatusBarStopClicked();
    void onSetRecordRegion();
    void onKeepFullScreen();
    void onOpenRecordLocation();
    void onSettingClick();
    void onAreaSelectDidFinished(KWAreaSelectWindow *window) override;

    // The options sheet.
    void showSettingPannel();
    void initializeSettings();
    void buildAudioDeviceMenu();
    void onSesionPresetChanged(int index);
    void onMaxFramerateChanged(int value);
    void onAudioDeviceChanged(int index);
    void onCoutDownStepperChanged(int value);
    void onBrowseOutputFolder();

    int recorderState() const { return m_state; }
    // The region in the main screen's points, lower-left origin.
    QRectF recordRegion() const { return m_region; }
    QString latestRecordMovie() const { return m_latestRecordMovie; }
    QStringList recordFiles() const { return m_recordFiles; }
    QString selectedAudioDevUniqueID() const { return m_selectedAudioDevUniqueID; }
    std::shared_ptr<KWScreenRecorderSetting> screenSetting() const;

    // "Zelk Screen Recorder <yyyy-MM-dd at AM KK.mm.ss>.mov".
    static QString recordingName(const QDateTime &moment);
    // The presets' titles as the options sheet shows them.
    static QStringList presetMenuTitles();

    // The window's parts, for tests.
    KWScreenRecorder *screenRecorder() const { return m_recorder; }
    KWCapturePreviewView *captureView() const;
    KWButton *startButton() const;
    KWButton *cropButton() const;
    QCheckBox *fullscreenBox() const;
    QLabel *recordRegionField() const;
    QDialog *settingPannel() const;
    QComboBox *audioDeviceMenu() const;
    KWCountDown *countdown() const;
    KWRecordFrame *recordFrame() const { return m_recordFrame.get(); }
    KWSRStatusItem *statusBarItem() const;
    KWAreaSelectWindow *screenAreaSelector() const { return m_areaSelector.get(); }
    QMessageBox *alert() const { return m_alert; }
    // The recording clock: milliseconds since the recording child grabbed its first frame; 0
    // before it, and while idle.
    qint64 recordingClockMs() const;
    bool isRecordingClockRunning() const { return m_firstFrame >= 0; }

Q_SIGNALS:
    // A recording ended: its path when it was kept, empty otherwise.
    void recordingFinished(const QString &path);
    // The sound inputs were read again.
    void audioDevicesChanged();
    // The recording clock started (the capture child has grabbed its first frame).
    void recordingClockStarted();

private:
    void buildWindow();
    void updateStartButtonImage();
    void updateRegionControls();
    void setRegion(const QRectF &region);
    QRectF screenFrame() const;
    QRect regionInDevicePixels() const;
    void refreshAudioDevices();
    void timerCallbackUpdateDuration();
    // Starts the recording child into a new dated file; false (and idle, with an alert) when
    // the folder cannot be written. Nothing when it runs already.
    bool beginCapture();
    void recordingStarted(qint64 firstFrameSteadyMicroseconds);
    void endRecordingUI();
    void recorderDidFinish(const QString &path, KWProcessOutcome outcome, const QString &errors);
    void showAlert(const QString &text, const QString &informative, QMessageBox::Icon icon);
    bool shouldClose();
    void windowWillClose();

    ScreenEnvironment m_screen;
    std::function<QList<KWCaptureDevice>()> m_audioSource;
    std::function<QDateTime()> m_clock;

    QPointer<QWidget> m_window;
    QPointer<KWCapturePreviewView> m_captureView;
    QPointer<QLabel> m_regionField;
    QPointer<QCheckBox> m_fullscreen;
    QPointer<KWButton> m_cropButton;
    QPointer<KWButton> m_startButton;
    QPointer<KWButton> m_openFolderButton;
    QPointer<KWButton> m_settingButton;
    QPointer<QMessageBox> m_alert;

    QPointer<QDialog> m_settingPannel;
    QPointer<QComboBox> m_presetMenu;
    QPointer<QSlider> m_framerateSlider;
    QPointer<QLabel> m_framerateField;
    QPointer<QComboBox> m_audioMenu;
    QPointer<QLineEdit> m_targetFolderField;
    QPointer<QLabel> m_countdownField;
    QPointer<QSpinBox> m_countStepper;
    QPointer<QCheckBox> m_captureMouseBox;
    QPointer<QCheckBox> m_openRecordMovieBox;
    QPointer<QCheckBox> m_addToConvertListBox;

    KWScreenRecorder *m_recorder = nullptr;
    QPointer<KWCountDown> m_countdown;
    std::unique_ptr<KWRecordFrame> m_recordFrame;
    QPointer<KWSRStatusItem> m_statusItem;
    QTimer *m_durationTimer = nullptr;
    qint64 m_firstFrame = -1;   // the recording's first frame on the monotonic clock, in µs; -1: none
    std::unique_ptr<KWAreaSelectWindow> m_areaSelector;

    QRectF m_region;
    QString m_latestRecordMovie;
    QStringList m_recordFiles;
    QString m_selectedAudioDevUniqueID;
    QList<KWCaptureDevice> m_audioDevices;
    QString m_recordingPath;
    int m_state = Idle;
    int m_refreshGeneration = 0;
    int m_startGeneration = 0;
    bool m_ended = false;
};
