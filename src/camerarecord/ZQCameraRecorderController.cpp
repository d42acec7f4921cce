/*
 * Drives one capture session as a small state machine. Device choices and setRecording change the
 * state and call restartCapture, which stops a running session or, with none running, goes
 * straight to startNextSession; sessionFinished closes the loop by finishing a recorded file and
 * starting the waiting configuration. m_recording, m_pendingOutput, m_restartPending and m_ended
 * carry the intent across that wait. getReadyToRecord or prepareForRecording has to come first,
 * since restartCapture and setRecording do nothing before it, and once m_ended is set no further
 * session starts. Device lists are read on a pool thread and applied on the application's thread.
 */
#include "camerarecord/ZQCameraRecorderController.h"

#include "camerarecord/KWCameraRecorderImages.h"
#include "camerarecord/KWCapturePreviewView.h"
#include "camerarecord/ZQResolutionTransformer.h"
#include "camerarecord/ZQTimerRemaidView.h"
#include "camerarecord/ZQWaveView.h"
#include "CustomerTable/KWButton.h"
#include "CustomerTable/KWControlImages.h"
#include "CustomerTable/KWPopUpButton.h"
#include "platform/KWFileMove.h"
#include "platform/KWImageStore.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWPlatformActions.h"
#include "platform/KWTemporaryFolder.h"
#include "settings/KWSetting.h"
#include "settings/ZQCameraRecorderSetting.h"
#include "Utilities/KWLog.h"
#include "CustomerTable/KWGuardedCloseWindow.h"
#include "Utilities/Utilities.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QLocale>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

#include <unistd.h>

namespace {

// Twice a second, so that the shown whole second lags the session's last report by no more than
// about half a second.
constexpr int kElapsedTickMs = 500;

// A device of the list equal to the wanted one, or a null device.
KWCaptureDevice findDevice(const QList<KWCaptureDevice> &list, const KWCaptureDevice &wanted)
{
    // The search goes by KWCaptureDevice's own equality, so a freshly read list can be compared
    // with a selection made from an older one. A null result means the device is gone.
    for (const KWCaptureDevice &device : list) {
        if (device == wanted)
            return device;
    }
    return {};
}

bool isPulseSource(const KWCaptureDevice &device)
{
    // Looks at the first two input arguments, "-f" and "pulse". The size is tested first because
    // at() must not be called past the end, as with the empty list of a device without arguments.
    return device.inputArguments.size() >= 2 && device.inputArguments.at(0) == QLatin1String("-f")
           && device.inputArguments.at(1) == QLatin1String("pulse");
}

} // namespace

ZQCameraRecorderController::DeviceSource ZQCameraRecorderController::systemDeviceSource()
{
    return {[] { return KWCaptureDevices::videoDevices(); }, [] { return KWCaptureDevices::audioDevices(); }};
}

ZQCameraRecorderController::ZQCameraRecorderController(QObject *parent)
    : QObject(parent), m_deviceSource(systemDeviceSource()), m_clock([] { return QDateTime::currentDateTime(); })
{
    // Has to come before buildWindow, which fetches the button images from the store by name.
    KWRegisterCameraRecorderImages();
    m_session = new KWCaptureSession(this);
    connect(m_session, &KWCaptureSession::previewFrame, this, [this](const QImage &frame) {
        // A late frame of a camera no longer chosen stays off the screen.
        if (m_preview && !m_selectedVideo.isNull())
            m_preview->setFrame(frame);
    });
    connect(m_session, &KWCaptureSession::levelChanged, this, [this](double level) {
        if (m_levelView)
            m_levelView->setLevel(level);
    });
    // Keeps the session's time for the timer to show. Outside a recording it is stored as 0, which
    // updateElapsed ignores, so a preview's running time does not reach the display.
    connect(m_session, &KWCaptureSession::elapsedChanged, this,
            [this](qint64 us) { m_elapsedMicroseconds = m_recording ? us : 0; });
    connect(m_session, &KWCaptureSession::finished, this, &ZQCameraRecorderController::sessionFinished);
    m_audioLevelTimer = new QTimer(this);
    m_audioLevelTimer->setInterval(kElapsedTickMs);
    connect(m_audioLevelTimer, &QTimer::timeout, this, [this] { updateElapsed(m_elapsedMicroseconds); });
    buildWindow();
}

ZQCameraRecorderController::~ZQCameraRecorderController()
{
    // Set first, so that a device list still on its way from the pool thread is dropped and
    // nothing restarts during the teardown.
    m_ended = true;
    if (m_session->isRunning()) {
        // The preview child ends in its own time; the session goes when it has reported, so the
        // GUI thread never waits for the child here.
        m_session->disconnect(this);
        // As a child the session would be deleted together with this object. Without a parent it
        // lives on until its finished signal, which is connected before stop() so that the report
        // cannot be missed.
        m_session->setParent(nullptr);
        connect(m_session, &KWCaptureSession::finished, m_session, &QObject::deleteLater);
        m_session->stop();
    }
    if (m_window)
        m_window->deleteLater();
}

QWidget *ZQCameraRecorderController::toolWindow() const
{
    return m_window;
}

KWCapturePreviewView *ZQCameraRecorderController::previewView() const { return m_preview; }
ZQWaveView *ZQCameraRecorderController::audioLevelView() const { return m_levelView; }
ZQTimerRemaidView *ZQCameraRecorderController::timeRecordView() const { return m_timeView; }
KWButton *ZQCameraRecorderController::startAndStopButton() const { return m_startAndStop; }
QDialog *ZQCameraRecorderController::settingPanel() const { return m_settingPanel; }

std::shared_ptr<ZQCameraRecorderSetting> ZQCameraRecorderController::cameraSetting() const
{
    return KWSetting::shareSetting()->cameraSetting();
}

QString ZQCameraRecorderController::recordingName(const QDateTime &moment)
{
    const QString stamp = KWDatedNameStamp(moment);
    return QStringLiteral("Zelk Camera Recorder %1.mov").arg(stamp);
}

// ---- Window ----

void ZQCameraRecorderController::buildWindow()
{
    auto *window = new KWGuardedCloseWindow;
    window->shouldClose = [this] {
        // A stopped recording is still being finished by its child until the session reports.
        const bool recordingChild = m_session->isRunning() && !m_session->configuration().outputFile.isEmpty();
        if (!m_recording && !recordingChild)
            return true;
        KWOpenRecorderAlert(m_window, tr("Please stop video recording before leaving screen recorder."), QString(),
                            QMessageBox::NoIcon);
        return false;
    };
    window->willClose = [this] { closeRequested(); };
    // The window has no parent widget, so the destructor has to delete it. The QPointer turns null
    // if the window goes first, and that is what the checks of m_window rely on.
    m_window = window;
    window->setObjectName(QStringLiteral("ZQCameraRecord"));
    window->setWindowTitle(KWBundleName() + tr(" - Video Recorder"));
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, KWControlWindowColor());
    palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
    window->setPalette(palette);

    auto *column = new QVBoxLayout(window);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    m_preview = new KWCapturePreviewView(window);
    m_preview->setMirrored(true);
    column->addWidget(m_preview, 1);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(10);
    m_timeView = new ZQTimerRemaidView(window);
    m_timeView->setBackgroundImageName(QStringLiteral("CR_timer_background.png"));
    m_startAndStop = new KWButton(window);
    m_startAndStop->setObjectName(QStringLiteral("startAndStop"));
    m_startAndStop->setToolTip(tr("Record"));
    setButtonImages(false);
    m_startAndStop->setHighlightImageName(QStringLiteral("CR_video_blue_on.png"));
    m_openRecorderTarget = new KWButton(window);
    m_openRecorderTarget->setObjectName(QStringLiteral("openRecorderTarget"));
    m_openRecorderTarget->setToolTip(tr("Open"));
    m_openRecorderTarget->setNormalImage(KWImageStore::shared().imageNamed(QStringLiteral("sr_open_folder_nor.png")));
    m_openRecorderTarget->setHighlightImageName(QStringLiteral("sr_open_folder_on.png"));
    m_settingRecorder = new KWButton(window);
    m_settingRecorder->setObjectName(QStringLiteral("settingRecorder"));
    m_settingRecorder->setToolTip(tr("Setting"));
    m_settingRecorder->setNormalImage(KWImageStore::shared().imageNamed(QStringLiteral("CR_setting_nor.png")));
    m_settingRecorder->setHighlightImageName(QStringLiteral("CR_setting_on.png"));
    m_levelView = new ZQWaveView(window);
    controls->addWidget(m_timeView);
    controls->addWidget(m_levelView, 1);
    controls->addWidget(m_startAndStop);
    controls->addWidget(m_openRecorderTarget);
    controls->addWidget(m_settingRecorder);
    column->addLayout(controls);

    auto *devices = new QHBoxLayout;
    devices->setSpacing(8);
    auto label = [window](const QString &text) {
        auto *l = new QLabel(text, window);
        return l;
    };
    m_videoMenu = new KWPopUpButton(window);
    m_videoMenu->setObjectName(QStringLiteral("videoDevices"));
    m_audioMenu = new KWPopUpButton(window);
    m_audioMenu->setObjectName(QStringLiteral("audioDevices"));
    m_resolutionMenu = new QComboBox(window);
    m_resolutionMenu->setObjectName(QStringLiteral("resolutions"));
    for (const QVariant &title : ZQRArrayTransformer::transformedValue(QVariantList{QSize()}).toList())
        m_resolutionMenu->addItem(title.toString());
    devices->addWidget(label(tr("Camera:")));
    devices->addWidget(m_videoMenu, 1);
    devices->addWidget(label(tr("Sound:")));
    devices->addWidget(m_audioMenu, 1);
    devices->addWidget(label(tr("Size:")));
    devices->addWidget(m_resolutionMenu);
    column->addLayout(devices);

    connect(m_startAndStop, &QAbstractButton::clicked, this, [this] { setRecording(true); });
    connect(m_openRecorderTarget, &QAbstractButton::clicked, this, [this] { openRecordTargetFolder(); });
    connect(m_settingRecorder, &QAbstractButton::clicked, this, [this] { recorderRequestSetting(); });
    // Entry 0 is "None", so a menu index is one ahead of the list: with three cameras, index 3 is
    // m_videoDevices.at(2). Index 0, or one past the list, selects the null device, which means no
    // camera. The sound menu below works the same way.
    connect(m_videoMenu, &QComboBox::activated, this, [this](int index) {
        setSelectedVideoDevice(index > 0 && index <= m_videoDevices.size() ? m_videoDevices.at(index - 1)
                                                                            : KWCaptureDevice());
    });
    connect(m_audioMenu, &QComboBox::activated, this, [this](int index) {
        setSelectedAudioDevice(index > 0 && index <= m_audioDevices.size() ? m_audioDevices.at(index - 1)
                                                                            : KWCaptureDevice());
    });
    // Devices come and go: each pop-up shows the devices there are when it opens.
    connect(m_videoMenu, &KWPopUpButton::willPopUp, this, [this] { refreshDevices(); });
    connect(m_audioMenu, &KWPopUpButton::willPopUp, this, [this] { refreshDevices(); });
    connect(m_resolutionMenu, &QComboBox::activated, this, [this](int index) {
        setResolutions(ZQResolutionTransformer::reverseTransformedValue(m_resolutionMenu->itemText(index)).toSize());
    });
    // Comes after all the controls have been made, because it also sets the state of the record
    // button, the size menu and the preview's message.
    rebuildDeviceMenus();
    window->resize(640, 560);
}

void ZQCameraRecorderController::rebuildDeviceMenus()
{
    // Brings the menus, the record button and the preview's message in line with the current
    // state. It is called after a change of the lists, the selection, the size or the start of a
    // recording, and reads only members, so they have to be set before the call.
    if (!m_videoMenu || !m_audioMenu)
        return;
    // Refilling and setCurrentIndex do not emit activated, which QComboBox sends for a user's
    // choice alone, so a rebuild cannot select a device or restart the capture.
    auto fill = [this](QComboBox *menu, const QList<KWCaptureDevice> &list, const KWCaptureDevice &selected) {
        menu->clear();
        // "No Camera Found" needs a finished read; before the first one an empty list just means
        // that nothing is known yet, and the menu says "None".
        menu->addItem(menu == m_videoMenu && m_devicesRead && list.isEmpty() ? tr("No Camera Found") : tr("None"));
        int current = 0;
        for (qsizetype i = 0; i < list.size(); ++i) {
            menu->addItem(list.at(i).localizedName);
            // The offset of 1 skips the "None" entry: a match at list position 0 becomes menu
            // index 1. Without a match the index stays 0.
            if (list.at(i) == selected)
                current = int(i) + 1;
        }
        menu->setCurrentIndex(current);
    };
    fill(m_videoMenu, m_videoDevices, m_selectedVideo);
    fill(m_audioMenu, m_audioDevices, m_selectedAudio);
    // A camera that brings its own sound leaves no choice of a separate source, so the sound menu
    // is off for it as well as during a recording.
    m_audioMenu->setEnabled(!selectedVideoDeviceProvidesAudio() && !m_recording);
    m_videoMenu->setEnabled(!m_recording);
    m_resolutionMenu->setEnabled(!m_recording);
    m_resolutionMenu->setCurrentText(ZQResolutionTransformer::transformedValue(m_resolutions).toString());
    // A recording is a movie: without a camera there is nothing to record, and the window says
    // why instead of showing a black picture.
    m_startAndStop->setEnabled(m_recording || canRecord());
    QString message;
    if (m_devicesRead && m_videoDevices.isEmpty())
        message = tr("No camera was found.");
    else if (m_devicesRead && m_selectedVideo.isNull())
        message = tr("Choose a camera to record.");
    if (m_preview) {
        // The view draws its message only without a frame, so the last picture of a deselected
        // camera has to be cleared for the message to appear.
        if (m_selectedVideo.isNull())
            m_preview->setFrame(QImage());
        m_preview->setMessage(message);
    }
}

void ZQCameraRecorderController::setButtonImages(bool recording)
{
    // The colour is part of the image names: a recording gives "CR_video_red_nor.png", "_down" and
    // "_on", the idle state the blue ones. The tool tip changes along with them, since one button
    // does both jobs.
    const QString color = recording ? QStringLiteral("red") : QStringLiteral("blue");
    KWImageStore &store = KWImageStore::shared();
    m_startAndStop->setNormalImage(store.imageNamed(QStringLiteral("CR_video_%1_nor.png").arg(color)));
    m_startAndStop->setAlternateImage(store.imageNamed(QStringLiteral("CR_video_%1_down.png").arg(color)));
    m_startAndStop->setHighlightImageName(QStringLiteral("CR_video_%1_on.png").arg(color));
    m_startAndStop->setToolTip(recording ? tr("Stop") : tr("Record"));
}

// ---- Devices ----

void ZQCameraRecorderController::getReadyToRecord()
{
    prepareForRecording();
}

void ZQCameraRecorderController::prepareForRecording()
{
    // A second call does nothing, so the watcher and the timer are set up once. After the capture
    // has ended for good the recorder cannot be made ready again.
    if (m_ready || m_ended)
        return;
    m_ready = true;
    m_audioLevelTimer->start();
    // Device nodes are neither plain files nor folders, and QDir lists them only with the System
    // filter. The names are noted before the watch starts; a camera that appears in between is
    // still found, because refreshDevices reads the devices afterwards.
    m_deviceNodes = QDir(m_deviceFolder).entryList({QStringLiteral("video*")}, QDir::AllEntries | QDir::System);
    m_deviceWatcher = new QFileSystemWatcher(this);
    // Without a watch the recorder goes on: the lists are still read now and again when a device
    // menu is about to open.
    if (!m_deviceWatcher->addPath(m_deviceFolder))
        KWLog("The camera recorder cannot watch %@ for cameras", m_deviceFolder);
    connect(m_deviceWatcher, &QFileSystemWatcher::directoryChanged, this, &ZQCameraRecorderController::deviceFolderChanged);
    refreshDevices();
}

void ZQCameraRecorderController::deviceFolderChanged()
{
    // The folder changes for many reasons (terminals come and go in /dev): only cameras count.
    const QStringList nodes = QDir(m_deviceFolder).entryList({QStringLiteral("video*")}, QDir::AllEntries | QDir::System);
    if (nodes == m_deviceNodes)
        return;
    // Remembered before the refresh, so that the next change of the folder is compared with this
    // state. If video0 leaves and later returns, both steps differ from the list before them and
    // each causes one refresh.
    m_deviceNodes = nodes;
    refreshDevices();
}

void ZQCameraRecorderController::refreshDevices()
{
    // Each request gets its own number, and a result is applied only if no newer request was made.
    // If requests 4 and 5 run at once and 4 ends last, its older list is dropped.
    const int generation = ++m_refreshGeneration;
    // The automatic choice is made only while nothing is selected and no device has been listed. A
    // first device plugged in later is therefore still selected, while a user's "None" stays as
    // long as some device is listed.
    const bool selectLast = m_selectedVideo.isNull() && m_selectedAudio.isNull() && m_videoDevices.isEmpty()
                            && m_audioDevices.isEmpty();
    // The worker gets copies and does not touch this object's members. The QPointer is tested back
    // on the application's thread, so a recorder deleted during the read is noticed there.
    const DeviceSource source = m_deviceSource;
    QPointer<ZQCameraRecorderController> self(this);
    QThreadPool::globalInstance()->start([self, source, generation, selectLast] {
        const QList<KWCaptureDevice> video = source.videoDevices ? source.videoDevices() : QList<KWCaptureDevice>();
        const QList<KWCaptureDevice> audio = source.audioDevices ? source.audioDevices() : QList<KWCaptureDevice>();
        QMetaObject::invokeMethod(qApp, [self, video, audio, generation, selectLast] {
            if (self && generation == self->m_refreshGeneration && !self->m_ended)
                self->applyDeviceLists(video, audio, selectLast);
        }, Qt::QueuedConnection);
    });
}

void ZQCameraRecorderController::applyDeviceLists(const QList<KWCaptureDevice> &video,
                                                  const QList<KWCaptureDevice> &audio, bool selectLast)
{
    m_devicesRead = true;
    m_videoDevices = video;
    m_audioDevices = audio;
    bool changed = false;
    if (selectLast) {
        // The camera is set first because selectedVideoDeviceProvidesAudio reads m_selectedVideo:
        // if the camera just chosen has its own sound, no separate source is selected.
        m_selectedVideo = video.isEmpty() ? KWCaptureDevice() : video.last();
        m_selectedAudio = audio.isEmpty() || selectedVideoDeviceProvidesAudio() ? KWCaptureDevice() : audio.last();
        changed = true;
    } else {
        // A device that went away is deselected; a new one is listed but not selected.
        if (!m_selectedVideo.isNull() && findDevice(video, m_selectedVideo).isNull()) {
            m_selectedVideo = {};
            changed = true;
        }
        if (!m_selectedAudio.isNull() && findDevice(audio, m_selectedAudio).isNull()) {
            m_selectedAudio = {};
            changed = true;
        }
    }
    rebuildDeviceMenus();
    Q_EMIT devicesChanged();
    // During a recording the selection may change but the running child is left alone: if its
    // device has really gone, the child ends by itself and sessionFinished deals with the file.
    if (changed && !m_recording)
        restartCapture();
}

void ZQCameraRecorderController::setSelectedVideoDevice(const KWCaptureDevice &device)
{
    // The device is fixed for the length of a recording. Choosing the current device again returns
    // early too, which spares the preview a needless stop and start.
    if (m_recording || device == m_selectedVideo)
        return;
    m_selectedVideo = device;
    // Sound comes from one place: a camera with its own sound drops the separate source chosen
    // before.
    if (selectedVideoDeviceProvidesAudio())
        m_selectedAudio = {};
    rebuildDeviceMenus();
    restartCapture();
}

void ZQCameraRecorderController::setSelectedAudioDevice(const KWCaptureDevice &device)
{
    if (m_recording || device == m_selectedAudio)
        return;
    // While the camera provides the sound, a request for another source is stored as none.
    m_selectedAudio = device.isNull() || selectedVideoDeviceProvidesAudio() ? KWCaptureDevice() : device;
    rebuildDeviceMenus();
    restartCapture();
}

void ZQCameraRecorderController::setResolutions(const QSize &size)
{
    // An invalid size, such as the default QSize() of -1 x -1, becomes 0 x 0. Nothing is restarted
    // here: a running session keeps the limit it started with, and startNextSession passes the new
    // one on.
    m_resolutions = size.isValid() ? size : QSize(0, 0);
    rebuildDeviceMenus();
}

float ZQCameraRecorderController::audioPreviewVolume()
{
    const float volume = cameraSetting()->volume();
    // Reading the volume also sets it on the session, so opening the options panel brings a
    // playing preview to the stored value.
    m_session->setPlaybackVolume(volume);
    return volume;
}

void ZQCameraRecorderController::setAudioPreviewVolume(float volume)
{
    cameraSetting()->setVolume(volume);
    m_session->setPlaybackVolume(volume);
}

// ---- Capture ----

void ZQCameraRecorderController::restartCapture()
{
    if (!m_ready || m_ended)
        return;
    if (m_session->isRunning()) {
        // The flag is set before stop() so that sessionFinished finds it whenever the report
        // comes. Several calls during the wait lead to a single start, which uses the members as
        // they are by then.
        m_restartPending = true;
        m_session->stop();
        return;
    }
    startNextSession();
}

void ZQCameraRecorderController::startNextSession()
{
    m_restartPending = false;
    // A sound source alone is enough here, so the level meter can run without a camera; recording
    // has the stricter test canRecord().
    if (m_ended || !hasRecordingDevice())
        return;
    KWCaptureConfiguration configuration;
    configuration.video = m_selectedVideo;
    configuration.audio = m_selectedAudio;
    // This field decides what kind of session runs: empty gives a preview, a path gives a
    // recording into that file.
    configuration.outputFile = m_pendingOutput;
    configuration.maxVideoSize = m_resolutions;
    // The captured sound is played back only from a sound server's input; a monitor of an output
    // played into the outputs would feed back.
    if (isPulseSource(m_selectedAudio) && !m_selectedAudio.uniqueID.endsWith(QLatin1String(".monitor"))) {
        // Process number and counter keep the stream name unique, even between two running copies
        // of the program: process 4321 gets names ending in 4321-1, then 4321-2. The counter moves
        // only for sessions that play sound back.
        configuration.playbackStreamName =
            QStringLiteral("Velmora camera preview %1-%2").arg(::getpid()).arg(++m_sessionCounter);
        configuration.playbackVolume = cameraSetting()->volume();
    }
    if (!m_session->start(configuration))
        KWLog("The camera recorder could not start capturing");
}

void ZQCameraRecorderController::setRecording(bool)
{
    if (!m_ready || m_ended)
        return;
    // The argument is ignored; m_recording alone decides between stop and start.
    if (m_recording) {
        // The child finishes the file on SIGTERM; the session then reports it.
        m_pendingOutput.clear();
        m_recording = false;
        restartCapture();
        return;
    }
    if (!canRecord())
        return;
    const QString folder = cameraSetting()->defaultTargetPlace();
    KWCreateDirectory(folder);
    // The file is created at once, so a folder that cannot be written to is noticed before the
    // preview is stopped and any state has changed.
    const QString hidden = KWTemporaryFolder::createTemporaryFile(QStringLiteral(".Zelk Camera Recorder "),
                                                                  QStringLiteral(".mov"), folder);
    if (hidden.isEmpty()) {
        KWLog("The camera recorder cannot write into the recording folder %@", folder);
        return;
    }
    m_elapsedMicroseconds = 0;
    m_timeView->setTimeSeconds(0);
    // Path and flag have to be set before restartCapture: with no session running it starts the
    // new one within the call, and otherwise sessionFinished reads them later.
    m_pendingOutput = hidden;
    m_recording = true;
    setButtonImages(true);
    rebuildDeviceMenus();
    restartCapture();
}

void ZQCameraRecorderController::sessionFinished(KWProcessOutcome outcome, const QString &errors,
                                                 const QString &output)
{
    // Tells a recording that ended by itself from one that was replaced. After a quick Stop and
    // Record, file A reports its end while m_pendingOutput already names file B and a restart is
    // pending; the test fails, and the new recording stays on.
    if (!m_ended && !m_restartPending && m_recording && !output.isEmpty() && output == m_pendingOutput) {
        // The recording child ended by itself (a device went away or could not be opened): the
        // recording is over.
        m_recording = false;
        m_pendingOutput.clear();
        rebuildDeviceMenus();
    }
    // An output path means that a recording has ended, with or without success. A preview's end is
    // logged only if it was not a requested stop and left an error text.
    if (!output.isEmpty())
        finishRecording(outcome, errors, output);
    else if (outcome != KWProcessOutcome::Stopped && !errors.isEmpty())
        KWLog("The camera preview ended: %@", errors);
    // Comes last, so the old file is dealt with before the next session starts. For Record the
    // path is: preview stopped, its end reported here without an output, then a start with
    // m_pendingOutput set.
    if (!m_ended && m_restartPending)
        startNextSession();
}

void ZQCameraRecorderController::finishRecording(KWProcessOutcome outcome, const QString &errors,
                                                 const QString &hiddenPath)
{
    m_elapsedMicroseconds = 0;
    if (m_timeView)
        m_timeView->setTimeSeconds(0);
    // Uses the flag instead of plain blue because a new recording may already be waiting while the
    // previous file is finished; the button then stays red.
    setButtonImages(m_recording);
    // SIGTERM ends ffmpeg with a finished file and the run reports a stop: the file decides.
    if (!KWCaptureFiles::endedCleanly(outcome) || !KWCaptureFiles::isPlayable(hiddenPath)) {
        KWLog("A camera recording failed (%@): %@", errors.isEmpty() ? QStringLiteral("no playable file") : errors,
              hiddenPath);
        // A file that failed the test is deleted, so no hidden remains gather in the recording
        // folder. The alert is left out once the capture has ended, and an older one is closed
        // first so that they do not pile up.
        QFile::remove(hiddenPath);
        if (!m_ended && m_window) {
            if (m_alert)
                m_alert->close();
            m_alert = KWOpenRecordingFailedAlert(m_window, tr("The camera recording failed."), errors);
        }
        Q_EMIT recordingFinished(QString());
        return;
    }
    const std::shared_ptr<ZQCameraRecorderSetting> setting = cameraSetting();
    // Taken from the file and not from the setting, which may have been changed during the
    // recording; the final move thus stays within one folder.
    const QString folder = QFileInfo(hiddenPath).absolutePath();
    // The name carries the moment of finishing, not of starting: a recording from 10:00 to 10:25
    // is named for 10:25.
    const QString name = recordingName(m_clock());
    QString finalPath;
    // Another program may take the free name between the look-up and the move: look again.
    for (int attempt = 0; attempt < 3 && finalPath.isEmpty(); ++attempt) {
        const QString candidate = KWUniquePath(folder, name, 0);
        // A move that fails leaves finalPath empty and leads to another look-up, three tries in
        // all. After that the recording is kept under its hidden name and reported with an empty
        // path.
        if (KWMoveFileNoReplace(hiddenPath, candidate))
            finalPath = candidate;
    }
    if (finalPath.isEmpty()) {
        KWLog("A camera recording could not be moved to its name; it stays at %@", hiddenPath);
        Q_EMIT recordingFinished(QString());
        return;
    }
    // The hidden file was made private (0600); the recording gets the mode every other output
    // gets under the umask.
    if (!KWSetNewFileMode(finalPath))
        KWLog("The camera recording %@ keeps its private file mode", finalPath);
    m_lastRecordedFile = finalPath;
    // Once the capture has ended for good (the program quits) nothing is opened.
    if (setting->isFinishedOpenIt() && !m_ended)
        KWPlatformActions::shared().openPath(finalPath);
    if (setting->isShowInFinder() && !m_ended)
        KWPlatformActions::shared().revealInFileManager(finalPath);
    // Emitted after m_lastRecordedFile is set, so a receiver can already ask for the file. Each
    // way out of this method emits the signal once, which endForQuit depends on.
    Q_EMIT recordingFinished(finalPath);
}

void ZQCameraRecorderController::updateElapsed(qint64 microseconds)
{
    // Whole seconds, cut off and not rounded: 2,999,999 microseconds show as 2. A zero is skipped
    // because the start and the end of a recording set the display to 0 themselves.
    if (m_recording && m_timeView && microseconds > 0)
        m_timeView->setTimeSeconds(static_cast<unsigned>(microseconds / 1000000));
}

// ---- Folder and options ----

void ZQCameraRecorderController::openRecordTargetFolder()
{
    // The last recording may have been moved or deleted since; then the folder from the settings
    // is opened instead.
    if (!m_lastRecordedFile.isEmpty() && QFileInfo::exists(m_lastRecordedFile))
        KWPlatformActions::shared().revealInFileManager(m_lastRecordedFile);
    else
        KWPlatformActions::shared().openPath(cameraSetting()->defaultTargetPlace());
}

void ZQCameraRecorderController::chooseRecordTargetFolder()
{
    // The dialog belongs to the options panel if there is one, so that it is modal to that panel
    // and not just to the window behind it.
    QWidget *parent = m_settingPanel ? static_cast<QWidget *>(m_settingPanel) : m_window.data();
    auto *panel = new QFileDialog(parent, tr("Choose the recording folder"), cameraSetting()->defaultTargetPlace());
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setWindowModality(Qt::WindowModal);
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (path.isEmpty())
            return;
        // Stored as a clean absolute path and used from the next recording on. The label is found
        // by its object name and shows the value read back from the setting.
        cameraSetting()->setDefaultTargetPlace(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
        if (m_settingPanel) {
            if (auto *field = m_settingPanel->findChild<QLabel *>(QStringLiteral("targetFolder")))
                field->setText(cameraSetting()->defaultTargetPlace());
        }
    });
    panel->open();
}

void ZQCameraRecorderController::recorderRequestSetting()
{
    // The panel is built once and then opened again: accepting it hides it, and it is deleted with
    // the window, its parent.
    if (m_settingPanel) {
        m_settingPanel->open();
        return;
    }
    const std::shared_ptr<ZQCameraRecorderSetting> setting = cameraSetting();
    auto *panel = new QDialog(m_window);
    panel->setObjectName(QStringLiteral("settingPanel"));
    panel->setWindowTitle(tr("Options"));
    panel->setWindowModality(Qt::WindowModal);
    auto *column = new QVBoxLayout(panel);

    auto *volumeRow = new QHBoxLayout;
    volumeRow->addWidget(new QLabel(tr("Preview volume:"), panel));
    auto *volume = new QSlider(Qt::Horizontal, panel);
    volume->setObjectName(QStringLiteral("volume"));
    volume->setRange(0, 100);
    // The setting's 0 to 1 maps to 0 to 100 on the slider, so 0.8 stands at 80. The value is set
    // before the signal is connected; otherwise opening the panel would write the rounded value
    // back.
    volume->setValue(qRound(audioPreviewVolume() * 100));
    connect(volume, &QSlider::valueChanged, this, [this](int value) { setAudioPreviewVolume(value / 100.0f); });
    volumeRow->addWidget(volume, 1);
    column->addLayout(volumeRow);

    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(tr("Save to:"), panel));
    auto *folder = new QLabel(setting->defaultTargetPlace(), panel);
    folder->setObjectName(QStringLiteral("targetFolder"));
    folderRow->addWidget(folder, 1);
    auto *choose = new QPushButton(tr("Choose..."), panel);
    connect(choose, &QPushButton::clicked, this, [this] { chooseRecordTargetFolder(); });
    folderRow->addWidget(choose);
    column->addLayout(folderRow);

    auto check = [&](const QString &name, const QString &text, bool value, std::function<void(bool)> store) {
        auto *box = new QCheckBox(text, panel);
        box->setObjectName(name);
        box->setChecked(value);
        // The storing function is captured by copy, because the box outlives this call. Each
        // change is stored at once, so OK merely closes the panel. As with the slider, the first
        // value is set before connecting.
        connect(box, &QCheckBox::toggled, this, [store](bool on) { store(on); });
        column->addWidget(box);
    };
    check(QStringLiteral("isAutoAdd2ConvertList"), tr("Add recordings to the conversion list"),
          setting->isAutoAdd2ConvertList(), [this](bool on) { cameraSetting()->setIsAutoAdd2ConvertList(on); });
    check(QStringLiteral("isFinishedOpenIt"), tr("Open the recording when it is finished"),
          setting->isFinishedOpenIt(), [this](bool on) { cameraSetting()->setIsFinishedOpenIt(on); });
    check(QStringLiteral("isShowInFinder"), tr("Show the recording in the file manager"),
          setting->isShowInFinder(), [this](bool on) { cameraSetting()->setIsShowInFinder(on); });

    auto *ok = new QPushButton(tr("OK"), panel);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { endRecorderSettingSheet(); });
    column->addWidget(ok, 0, Qt::AlignRight);
    m_settingPanel = panel;
    panel->open();
}

void ZQCameraRecorderController::endRecorderSettingSheet()
{
    if (m_settingPanel)
        m_settingPanel->accept();
}

// ---- Closing ----

void ZQCameraRecorderController::endRecordingWhatever()
{
    m_audioLevelTimer->stop();
    // Set before the session is stopped, so that its report starts nothing new. A file still being
    // written is nevertheless finished and moved through sessionFinished; just the alert and the
    // opening are left out.
    m_ended = true;
    m_restartPending = false;
    m_session->stop();
}

void ZQCameraRecorderController::endForQuit(const std::function<void()> &ended)
{
    // Empty for a preview or with no session running, in which case there is no file to wait for
    // and `ended` is called before this method returns.
    const QString writing = m_session->isRunning() ? m_session->configuration().outputFile : QString();
    const bool finishing = !writing.isEmpty();
    // A recording about to start (its child waits for the running one's end) has written nothing.
    if (!m_pendingOutput.isEmpty() && m_pendingOutput != writing)
        QFile::remove(m_pendingOutput);
    m_pendingOutput.clear();
    m_recording = false;
    endRecordingWhatever();
    if (!finishing) {
        ended();
        return;
    }
    KWLog("The application quits during a camera recording: the recording is stopped.");
    // finishRecording emits this signal for a failed recording too, so quitting goes on either
    // way. The single-shot connection calls `ended` once.
    connect(this, &ZQCameraRecorderController::recordingFinished, this, [ended] { ended(); },
            Qt::SingleShotConnection);
}

QStringList ZQCameraRecorderController::fileListNeedToConvert()
{
    // Hands over the latest kept recording and no earlier ones; a failed recording does not
    // replace it.
    if (cameraSetting()->isAutoAdd2ConvertList() && !m_lastRecordedFile.isEmpty())
        return {m_lastRecordedFile};
    return {};
}

void ZQCameraRecorderController::closeRequested()
{
    // Capture is ended before the notification goes out, so its observers meet a recorder that
    // starts no further session. They are given the address of the protocol base, which need not
    // equal that of the object because the class has two bases.
    endRecordingWhatever();
    KWNotificationCenter::defaultCenter().post(kZQCameraRecorderWindowWillCloseNotification,
                                               static_cast<ZQAppPluginProtocol *>(this));
}
