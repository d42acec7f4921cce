/*
 * Runs a tool window that records the screen, with m_state moving from idle through counting down
 * to recording and back. A start passes from onStartRecord to the countdown, then to
 * onCountdownFinished, whose two timers call beginCapture to launch the capture and
 * readyStartRecording to announce it. Until createCaptureRecorder has made the recorder, nothing
 * can be recorded. Stop returns the window to idle at once, while the written file is judged later
 * in recorderDidFinish. m_recordingPath marks a capture under way and m_firstFrame is the origin
 * of its clock; endRecordingUI resets both. Generation counters and QPointer checks discard
 * callbacks that arrive too late.
 */
#include "screenrecord/KWSRWindowController.h"

#include "camerarecord/KWCapturePreviewView.h"
#include "CustomerTable/KWButton.h"
#include "CustomerTable/KWControlImages.h"
#include "platform/KWImageStore.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWPlatformActions.h"
#include "screenrecord/KWCountDown.h"
#include "screenrecord/KWRecordFrame.h"
#include "screenrecord/KWScreenRecorder.h"
#include "screenrecord/KWScreenRecorderImages.h"
#include "screenrecord/KWSRStatusItem.h"
#include "settings/KWScreenRecorderSetting.h"
#include "settings/KWSetting.h"
#include "Utilities/KWLog.h"
#include "CustomerTable/KWGuardedCloseWindow.h"
#include "Utilities/Utilities.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kDurationTickMs = 1000;
// The shown time is read this long after the clock turns a second, so that it has turned.
constexpr int kDurationTickLagMs = 5;

// "%.f" prints no decimals and rounds, so a region 1919.6 wide and 1080 high reads "1920x1080".
QString regionText(const QRectF &region)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.fx%.f", region.width(), region.height());
    return QString::fromLatin1(text);
}

} // namespace

// This is a snapshot: the controller copies it into m_screen and follows a later change of screen
// only through setScreenEnvironment.
KWSRWindowController::ScreenEnvironment KWSRWindowController::systemScreen()
{
    ScreenEnvironment screen;
    screen.platformName = QGuiApplication::platformName();
    screen.display = qEnvironmentVariable("DISPLAY");
    if (const QScreen *primary = QGuiApplication::primaryScreen()) {
        screen.screenGeometry = primary->geometry();
        screen.devicePixelRatio = primary->devicePixelRatio();
    } else {
        // Without a primary screen the ratio stays at its default of 1.0, so logical and device
        // pixels coincide.
        screen.screenGeometry = QRect(0, 0, 1024, 768);
    }
    return screen;
}

KWSRWindowController::KWSRWindowController(QObject *parent)
    : QObject(parent)
    , m_screen(systemScreen())
    , m_audioSource([] { return KWCaptureDevices::audioDevices(); })
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    KWRegisterScreenRecorderImages();
    m_durationTimer = new QTimer(this);
    // One shot per shown second, timed to the clock's next whole second.
    m_durationTimer->setSingleShot(true);
    m_durationTimer->setTimerType(Qt::PreciseTimer);
    connect(m_durationTimer, &QTimer::timeout, this, &KWSRWindowController::timerCallbackUpdateDuration);
    buildWindow();
    // Must follow buildWindow, because setScreenEnvironment uses m_fullscreen without a null
    // check.
    setScreenEnvironment(m_screen);
    updateRegionControls();   // nothing to record until the opening flip has ended
}

KWSRWindowController::~KWSRWindowController()
{
    // Once this is set, endRecordingUI no longer brings the window back and createCaptureRecorder
    // makes no recorder. The duration timer is not deleted here because it is a child of this
    // object.
    m_ended = true;
    m_recordFrame.reset();
    delete m_statusItem;
    if (m_countdown)
        m_countdown->close();
    if (m_window)
        m_window->deleteLater();
}

// m_screen is assigned first because setRegion and screenFrame read it. A region picked earlier is
// dropped in favour of the whole new screen.
void KWSRWindowController::setScreenEnvironment(const ScreenEnvironment &screen)
{
    m_screen = screen;
    setRegion(screenFrame());
    m_fullscreen->setChecked(true);
}

QWidget *KWSRWindowController::toolWindow() const
{
    return m_window;
}

std::shared_ptr<KWScreenRecorderSetting> KWSRWindowController::screenSetting() const
{
    return KWSetting::shareSetting()->screenRecordSetting();
}

QString KWSRWindowController::recordingName(const QDateTime &moment)
{
    const QString stamp = KWDatedNameStamp(moment);
    return QStringLiteral("Zelk Screen Recorder %1.mov").arg(stamp);
}

// The screen's position is left out: a 1920x1080 screen at (1280, 0) gives (0, 0, 1920, 1080).
// m_region is therefore relative to the screen, and a region counts as full screen when it equals
// this rectangle.
QRectF KWSRWindowController::screenFrame() const
{
    return QRectF(QPointF(0, 0), QSizeF(m_screen.screenGeometry.size()));
}

QRect KWSRWindowController::regionInDevicePixels() const
{
    return KWAreaSelectWindow::devicePixelRect(m_region, m_screen.screenGeometry, m_screen.devicePixelRatio);
}

// ---- Window ----

KWCapturePreviewView *KWSRWindowController::captureView() const { return m_captureView; }
KWButton *KWSRWindowController::startButton() const { return m_startButton; }
KWButton *KWSRWindowController::cropButton() const { return m_cropButton; }
QCheckBox *KWSRWindowController::fullscreenBox() const { return m_fullscreen; }
QLabel *KWSRWindowController::recordRegionField() const { return m_regionField; }
QDialog *KWSRWindowController::settingPannel() const { return m_settingPannel; }
QComboBox *KWSRWindowController::audioDeviceMenu() const { return m_audioMenu; }
KWCountDown *KWSRWindowController::countdown() const { return m_countdown; }
KWSRStatusItem *KWSRWindowController::statusBarItem() const { return m_statusItem; }

void KWSRWindowController::buildWindow()
{
    auto *window = new KWGuardedCloseWindow;
    window->shouldClose = [this] { return shouldClose(); };
    window->willClose = [this] { windowWillClose(); };
    m_window = window;
    window->setObjectName(QStringLiteral("ScreenRecorder"));
    window->setWindowTitle(KWBundleName() + tr(" - Screen Recorder"));
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, KWControlWindowColor());
    palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
    window->setPalette(palette);

    auto *column = new QVBoxLayout(window);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    m_captureView = new KWCapturePreviewView(window);
    m_captureView->setObjectName(QStringLiteral("captureView"));
    column->addWidget(m_captureView, 1);

    KWImageStore &store = KWImageStore::shared();
    auto button = [&](const char *name, const QString &image, const QString &tip) {
        auto *b = new KWButton(window);
        b->setObjectName(QString::fromLatin1(name));
        b->setNormalImage(store.imageNamed(QStringLiteral("sr_%1_nor.png").arg(image)));
        b->setHighlightImageName(QStringLiteral("sr_%1_on.png").arg(image));
        // An empty tip is passed for the start button only, whose tooltip depends on the state and
        // is set in updateStartButtonImage.
        if (!tip.isEmpty())
            b->setToolTip(tip);
        return b;
    };
    auto *controls = new QHBoxLayout;
    controls->setSpacing(10);
    m_cropButton = button("cropButton", QStringLiteral("crop"), tr("Crop Region"));
    m_fullscreen = new QCheckBox(tr("Full Screen"), window);
    m_fullscreen->setObjectName(QStringLiteral("fullscreen"));
    m_regionField = new QLabel(window);
    m_regionField->setObjectName(QStringLiteral("recordRegionField"));
    // Room for two five-digit numbers keeps the row from shifting when the size text changes.
    m_regionField->setMinimumWidth(m_regionField->fontMetrics().horizontalAdvance(QStringLiteral("00000x00000")));
    m_startButton = button("StartButton", QStringLiteral("video_record"), QString());
    m_openFolderButton = button("openFolderButton", QStringLiteral("open_folder"), tr("Open"));
    m_settingButton = button("settingButton", QStringLiteral("setting"), tr("Setting"));
    controls->addWidget(m_cropButton);
    controls->addWidget(m_fullscreen);
    controls->addWidget(m_regionField);
    controls->addStretch(1);
    controls->addWidget(m_startButton);
    controls->addStretch(1);
    controls->addWidget(m_openFolderButton);
    controls->addWidget(m_settingButton);
    column->addLayout(controls);
    updateStartButtonImage();

    connect(m_cropButton, &QAbstractButton::clicked, this, [this] { onSetRecordRegion(); });
    // clicked is emitted for the user's action but not for setChecked, so code that ticks or
    // clears the box does not call back into onKeepFullScreen.
    connect(m_fullscreen, &QCheckBox::clicked, this, [this] { onKeepFullScreen(); });
    connect(m_startButton, &QAbstractButton::clicked, this, [this] { onStartRecord(); });
    connect(m_openFolderButton, &QAbstractButton::clicked, this, [this] { onOpenRecordLocation(); });
    connect(m_settingButton, &QAbstractButton::clicked, this, [this] { onSettingClick(); });
    window->resize(560, 420);
}

void KWSRWindowController::updateStartButtonImage()
{
    if (!m_startButton)
        return;
    // The countdown already shows the stop image, although updateRegionControls keeps the button
    // disabled until the state is Recording.
    const QString name = m_state == Idle ? QStringLiteral("video_record") : QStringLiteral("stop_record");
    KWImageStore &store = KWImageStore::shared();
    m_startButton->setNormalImage(store.imageNamed(QStringLiteral("sr_%1_nor.png").arg(name)));
    m_startButton->setHighlightImageName(QStringLiteral("sr_%1_on.png").arg(name));
    m_startButton->setAlternateImage(store.imageNamed(QStringLiteral("sr_%1_down.png").arg(name)));
    m_startButton->setToolTip(m_state == Idle ? tr("Record") : tr("Stop"));
}

// Each control also needs a recorder, so all three stay disabled before createCaptureRecorder has
// run and on a platform that cannot be recorded. Call this after every change of m_state or
// m_recorder, since nothing else refreshes the enabled flags.
void KWSRWindowController::updateRegionControls()
{
    const bool recording = m_state == Recording;
    if (m_cropButton)
        m_cropButton->setEnabled(!recording && m_recorder);
    if (m_fullscreen)
        m_fullscreen->setEnabled(!recording && m_recorder);
    if (m_startButton)
        m_startButton->setEnabled(m_state != CountingDown && m_recorder);
}

// Changes to the region go through here so that the member, the size label and the recorder's crop
// stay in step. With no recorder yet, the region is only stored, and createCaptureRecorder passes
// it on.
void KWSRWindowController::setRegion(const QRectF &region)
{
    m_region = region;
    if (m_regionField)
        m_regionField->setText(regionText(region));
    if (m_recorder)
        m_recorder->addDislayInputTocaptureSessionCropRect(m_screen.display, regionInDevicePixels());
}

void KWSRWindowController::showAlert(const QString &text, const QString &informative, QMessageBox::Icon icon)
{
    // One alert at a time: the earlier one is closed before m_alert is overwritten. The QPointer
    // reads null if that box has already been destroyed.
    if (m_alert)
        m_alert->close();
    m_alert = KWOpenRecorderAlert(m_window, text, informative, icon);
}

// ---- Opening and closing ----

void KWSRWindowController::createCaptureRecorder()
{
    if (m_recorder || m_ended)
        return;
    if (m_screen.platformName != QLatin1String("xcb") || m_screen.display.isEmpty()) {
        showAlert(tr("Screen Record Unavailable!"), tr("The screen recorder records an X11 display only."),
                  QMessageBox::Critical);
        // OK closes the tool after a short delay, whereas any other result leaves the window open
        // with its controls disabled. The controller may be destroyed or ended during the delay,
        // so both are checked again when the timer fires.
        QPointer<KWSRWindowController> self(this);
        connect(m_alert, &QMessageBox::finished, this, [self](int result) {
            if (result != QMessageBox::Ok)
                return;
            QTimer::singleShot(kUnavailableReturnDelayMs, self, [self] {
                if (self && !self->m_ended)
                    self->windowWillClose();
            });
        });
        updateRegionControls();
        return;
    }
    const QRect screenPixels = KWAreaSelectWindow::devicePixelRect(screenFrame(), m_screen.screenGeometry,
                                                                   m_screen.devicePixelRatio);
    m_recorder = new KWScreenRecorder(m_screen.display, screenPixels, this);
    connect(m_recorder, &KWScreenRecorder::didFinishRecordingToOutputFile, this, &KWSRWindowController::recorderDidFinish);
    connect(m_recorder, &KWScreenRecorder::recordingStarted, this, &KWSRWindowController::recordingStarted);
    const std::shared_ptr<KWScreenRecorderSetting> setting = screenSetting();
    // setRegion could not reach the recorder while it was null, so the current region is handed
    // over here, before the preview is attached.
    m_recorder->addDislayInputTocaptureSessionCropRect(m_screen.display, regionInDevicePixels());
    m_recorder->setSessionPreset(int(setting->sessionPresetIndex()));
    m_recorder->setMaxScreenInputFramerate(float(setting->maxFramerate()));
    m_recorder->setCaptureMouseClicks(setting->captureMouse());
    m_recorder->addCaptureVideoPreview(m_captureView);
    updateRegionControls();
    refreshAudioDevices();
}

bool KWSRWindowController::shouldClose()
{
    if (m_state == Idle)
        return true;
    showAlert(tr("Please stop video recording before leaving screen recorder."), QStringLiteral(" "),
              QMessageBox::Warning);
    return false;
}

void KWSRWindowController::windowWillClose()
{
    // Makes the teardown and its notification happen once. endForQuit sets m_ended too, so a
    // window that closes after it leaves the recorder alive to finish its file.
    if (m_ended)
        return;
    m_ended = true;
    m_durationTimer->stop();
    if (m_areaSelector)
        m_areaSelector->hide();
    // The recorder goes with the window; its preview child ends in its own time.
    delete m_recorder;
    // m_recorder is a raw pointer that other methods test before use, so it has to be cleared by
    // hand.
    m_recorder = nullptr;
    // The cast picks the ZQAppPluginProtocol base, whose address can differ from that of the
    // QObject base under multiple inheritance. The post comes last, and no member is touched after
    // it.
    KWNotificationCenter::defaultCenter().post(kKWScreenRecorderWillDisappearNotification,
                                               static_cast<ZQAppPluginProtocol *>(this));
}

void KWSRWindowController::endForQuit(const std::function<void()> &ended)
{
    ++m_startGeneration;   // a countdown's capture does not start
    if (m_countdown)
        m_countdown->close();
    if (m_recorder)
        m_recorder->endCapture();
    // Decides whether ended must wait for the file. It is read after endCapture and before the
    // state and the path are reset below.
    const bool finishing = m_recorder && m_recorder->isWritingRecording();
    m_ended = true;   // before the window would come back
    if (m_state != Idle) {
        m_state = Idle;
        endRecordingUI();
    }
    // With no file being written, no recordingFinished would follow, so the caller is answered at
    // once.
    if (!finishing) {
        ended();
        return;
    }
    KWLog("The application quits during a screen recording: the recording is stopped.");
    // recorderDidFinish emits recordingFinished for kept and failed recordings alike, so the wait
    // ends either way. The single-shot connection keeps ended from running twice.
    connect(this, &KWSRWindowController::recordingFinished, this, [ended] { ended(); }, Qt::SingleShotConnection);
}

QStringList KWSRWindowController::fileListNeedToConvert()
{
    // Only the newest kept recording is handed over: after three good recordings the list holds
    // just the third. Failed ones never enter m_recordFiles.
    if (screenSetting()->addToConvertList() && !m_recordFiles.isEmpty())
        return {m_recordFiles.last()};
    return {};
}

// ---- Region ----

void KWSRWindowController::onSetRecordRegion()
{
    if (m_state == Recording)
        return;
    // Each pick gets a new picker built for the current screen, and the assignment destroys the
    // previous one.
    m_areaSelector = std::make_unique<KWAreaSelectWindow>(m_screen.screenGeometry, m_screen.devicePixelRatio);
    m_areaSelector->setDelegate(this);
    // Without a compositing manager the translucent picker would black the screen out: the screen
    // is grabbed before the picker shows and painted under its veil.
    if (!KWRecordFrame::compositorActive()) {
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect g = m_screen.screenGeometry;
            m_areaSelector->setScreenBackdrop(screen->grabWindow(0, 0, 0, g.width(), g.height()).toImage());
        }
    }
    m_areaSelector->show();
    m_areaSelector->raise();
    m_areaSelector->activateWindow();
}

void KWSRWindowController::onAreaSelectDidFinished(KWAreaSelectWindow *window)
{
    if (!window || m_state == Recording)
        return;
    const QRectF selection = window->selectionArea();
    const QRectF frame = screenFrame();
    // An empty selection means the full screen, so the recorder is not given an empty crop. On a
    // 1920x1080 screen, selecting all of it ticks the box, while an 800x600 area clears it.
    if (selection == frame || selection.isEmpty()) {
        setRegion(frame);
        m_fullscreen->setChecked(true);
    } else {
        setRegion(selection);
        m_fullscreen->setChecked(false);
    }
}

void KWSRWindowController::onKeepFullScreen()
{
    if (m_state == Recording || m_region == screenFrame())
        return;
    setRegion(screenFrame());
}

// ---- Recording ----

void KWSRWindowController::onStartRecord()
{
    if (!m_recorder)
        return;
    // The one button both starts and stops; a call during the countdown falls through to the idle
    // check below and does nothing.
    if (m_state == Recording) {
        onStatusBarStopClicked();
        return;
    }
    if (m_state != Idle)
        return;
    // The device list arrives asynchronously. Asking now gives it the length of the countdown to
    // arrive before beginCapture looks up the chosen device; until then the previous list is used.
    refreshAudioDevices();
    m_countdown = KWCountDown::countDown();
    m_countdown->setCountDownNumber(int(screenSetting()->countDown()));
    m_window->showMinimized();
    // Set before the countdown is displayed, because the timers started in onCountdownFinished act
    // only in this state.
    m_state = CountingDown;
    updateRegionControls();
    updateStartButtonImage();
    QPointer<KWSRWindowController> self(this);
    m_countdown->setAction([self] {
        if (self)
            self->onCountdownFinished();
    });
    m_countdown->displayCountdown();
}

void KWSRWindowController::onCountdownFinished()
{
    // The capture child starts now, once the countdown has hidden itself: it takes a moment
    // (seconds on a busy machine) before it grabs its first frame, and the 1.5 s before the
    // recording is announced cover that.
    const int generation = ++m_startGeneration;
    // The number taken above ties both timers to this start. If they hold 4 and endForQuit raises
    // the counter to 5, neither does anything. If beginCapture fails, it sets the state to Idle,
    // which also silences the second timer.
    QPointer<KWSRWindowController> self(this);
    QTimer::singleShot(0, this, [self, generation] {
        if (self && generation == self->m_startGeneration && self->m_state == CountingDown && !self->m_ended)
            self->beginCapture();
    });
    // A precise timer: a coarse one may fire up to 5 % before the delay.
    QTimer::singleShot(kStartDelayMs, Qt::PreciseTimer, this, [self, generation] {
        if (self && generation == self->m_startGeneration && self->m_state == CountingDown && !self->m_ended)
            self->readyStartRecording();
    });
}

bool KWSRWindowController::beginCapture()
{
    // A non-empty path means the capture is already running, which counts as success; a missing
    // recorder is a failure. This lets readyStartRecording call the method again without starting
    // a second capture.
    if (!m_recorder || !m_recordingPath.isEmpty())
        return m_recorder != nullptr;
    if (m_countdown)
        m_countdown->close();   // started without waiting for it
    const std::shared_ptr<KWScreenRecorderSetting> setting = screenSetting();
    const QString folder = setting->targetFolder();
    KWCreateDirectory(folder);
    const QString path = KWUniquePath(folder, recordingName(m_clock()), 0);
    // The result of creating the folder is not examined; whether the folder exists afterwards is
    // what counts.
    if (path.isEmpty() || !QFileInfo(folder).isDir()) {
        KWLog("The screen recorder cannot write into the recording folder %@", folder);
        // The state goes to Idle first because endRecordingUI refreshes the controls from it. The
        // alert comes last, once the minimized window it belongs to has been restored.
        m_state = Idle;
        endRecordingUI();
        showAlert(tr("The screen recording could not start."), tr("The folder %1 cannot be written.").arg(folder),
                  QMessageBox::Warning);
        return false;
    }
    // The settings are read again for each recording, so changes made since the recorder was
    // created take effect.
    m_recorder->setSessionPreset(int(setting->sessionPresetIndex()));
    m_recorder->setMaxScreenInputFramerate(float(setting->maxFramerate()));
    // The window's own sound choice; none ("None", or a device that has gone) records no sound.
    KWCaptureDevice audio;
    if (!m_selectedAudioDevUniqueID.isNull()) {
        for (const KWCaptureDevice &device : m_audioDevices) {
            if (device.uniqueID == m_selectedAudioDevUniqueID)
                audio = device;
        }
    }
    m_recorder->setAudioDevice(audio);
    m_recorder->setCaptureMouseClicks(setting->captureMouse());
    // Stored before startRecord, because recordingStarted ignores a first frame while the path is
    // empty and recorderDidFinish recognises the current recording by it.
    m_recordingPath = path;
    m_recorder->startRecord(path);
    return true;
}

void KWSRWindowController::readyStartRecording()
{
    if (!m_recorder || m_state != CountingDown)
        return;
    // After a normal countdown the capture already runs and this just returns true; when called
    // directly, without the zero-delay timer having fired, it starts the capture here.
    if (!beginCapture())
        return;

    m_statusItem = new KWSRStatusItem(this);
    connect(m_statusItem, &KWSRStatusItem::stopClicked, this, [this] { onStatusBarStopClicked(); });
    if (m_region != screenFrame()) {
        // The region in the screen's logical pixels, top-left origin.
        const QRect geometry = m_screen.screenGeometry;
        // m_region counts y from the bottom, so the top edge is the height minus y minus the
        // region's height. On a 1920x1080 screen at (0, 0), a region at (100, 200) sized 800x600
        // gets its top at 1080 - 200 - 600 = 280.
        const QRect logical(geometry.x() + qRound(m_region.x()),
                            geometry.y() + qRound(geometry.height() - m_region.y() - m_region.height()),
                            qRound(m_region.width()), qRound(m_region.height()));
        m_recordFrame = std::make_unique<KWRecordFrame>(logical, geometry);
        m_recordFrame->displayFrame();
    } else {
        m_recordFrame.reset();
    }

    // Stop works only from here on. A capture that ends by itself earlier is still handled, since
    // recorderDidFinish accepts any state but Idle.
    m_state = Recording;
    updateRegionControls();
    updateStartButtonImage();
    // The clock runs from the child's first grabbed frame (recordingStarted), which may already
    // have come.
    timerCallbackUpdateDuration();
}

void KWSRWindowController::recordingStarted(qint64 firstFrameSteadyMicroseconds)
{
    // Only the first report of a recording sets the clock. One that arrives after endRecordingUI
    // has cleared the path belongs to a finished recording and is dropped.
    if (m_firstFrame >= 0 || m_recordingPath.isEmpty())
        return;
    m_firstFrame = firstFrameSteadyMicroseconds;
    Q_EMIT recordingClockStarted();
    timerCallbackUpdateDuration();
}

qint64 KWSRWindowController::recordingClockMs() const
{
    if (m_firstFrame < 0)
        return 0;
    // Microseconds become whole milliseconds: a first frame at 5,000,000 and a current time of
    // 8,250,000 give 3250. The lower bound keeps the result from going negative.
    return std::max<qint64>(0, (KWCaptureSession::steadyNowUs() - m_firstFrame) / 1000);
}

void KWSRWindowController::timerCallbackUpdateDuration()
{
    // The first frame may come before the status item exists. The timer is then not armed, and
    // readyStartRecording calls this again once the item is there.
    if (!m_statusItem)
        return;
    const qint64 clock = recordingClockMs();
    m_statusItem->setDuration(KWFormatDuration(clock / 1000));
    // The wait is computed afresh at each tick, so delays do not add up. At 3250 ms it is 1000 -
    // 250 + 5 = 755 ms, which aims the next reading at 4005 ms. Before the first frame no timer is
    // started, and recordingStarted calls back here.
    if (isRecordingClockRunning())
        m_durationTimer->start(int(kDurationTickMs - clock % kDurationTickMs) + kDurationTickLagMs);
}

void KWSRWindowController::onStatusBarStopClicked()
{
    if (m_state != Recording)
        return;
    if (m_recorder)
        m_recorder->stopRecord();
    // The window becomes idle without waiting for the file. When the recorder reports later,
    // recorderDidFinish finds Idle, skips its own reset and only judges the file.
    m_state = Idle;
    endRecordingUI();
}

// Callers set m_state to Idle first, because the controls and the start image are derived from it.
// Clearing the path here is what lets the next beginCapture start a new file.
void KWSRWindowController::endRecordingUI()
{
    m_durationTimer->stop();
    m_firstFrame = -1;
    m_recordingPath.clear();
    // Deleting through the QPointer also nulls it, so timerCallbackUpdateDuration stops touching
    // the item, and a second call deletes nothing.
    delete m_statusItem;
    if (m_recordFrame)
        m_recordFrame->destroyFrame();
    updateRegionControls();
    updateStartButtonImage();
    // After the tool has ended or the program is quitting, the window must stay away.
    if (m_window && !m_ended) {
        m_window->showNormal();
        m_window->raise();
        m_window->activateWindow();
    }
}

void KWSRWindowController::recorderDidFinish(const QString &path, KWProcessOutcome outcome, const QString &errors)
{
    // The path is compared because a stopped recording may report after the next one has started;
    // its late report must not reset the new one.
    if (m_state != Idle && path == m_recordingPath) {
        // The capture ended by itself (or never began): what was written is judged below, the
        // window is idle.
        m_state = Idle;
        endRecordingUI();
    }
    if (!KWCaptureFiles::endedCleanly(outcome) || !KWCaptureFiles::isPlayable(path)) {
        KWLog("A screen recording failed (%@): %@", errors.isEmpty() ? QStringLiteral("no playable file") : errors, path);
        // A recording that ended badly but still plays stays on disk, though it is neither listed
        // nor opened.
        if (!KWCaptureFiles::isPlayable(path))
            QFile::remove(path);
        if (!m_ended) {
            if (m_alert)
                m_alert->close();
            m_alert = KWOpenRecordingFailedAlert(m_window, tr("The screen recording failed."), errors);
        }
        // Emitted on failure too, since endForQuit may be waiting for it.
        Q_EMIT recordingFinished(QString());
        return;
    }
    if (screenSetting()->openRecordMovie() && !m_ended)
        KWPlatformActions::shared().openPath(path);
    // Both records are updated before the signal, so its receivers already see the new file.
    m_latestRecordMovie = path;
    m_recordFiles.append(path);
    Q_EMIT recordingFinished(path);
}

void KWSRWindowController::onOpenRecordLocation()
{
    // The file may have been moved or deleted since it was recorded; the target folder is opened
    // instead in that case.
    if (!m_latestRecordMovie.isEmpty() && QFileInfo::exists(m_latestRecordMovie))
        KWPlatformActions::shared().revealInFileManager(m_latestRecordMovie);
    else
        KWPlatformActions::shared().openPath(screenSetting()->targetFolder());
}

void KWSRWindowController::refreshAudioDevices()
{
    // When requests overlap, only the newest may deliver: a slow answer to request 1 is dropped
    // once request 2 has been made.
    const int generation = ++m_refreshGeneration;
    // The worker gets its own copy, so setAudioDeviceSource can replace the member while a query
    // runs.
    const std::function<QList<KWCaptureDevice>()> source = m_audioSource;
    QPointer<KWSRWindowController> self(this);
    QThreadPool::globalInstance()->start([self, source, generation] {
        const QList<KWCaptureDevice> devices = source ? source() : QList<KWCaptureDevice>();
        // The result is posted to the application object's thread, and only there is self tested
        // and used. The worker itself never touches the controller, which may be gone before the
        // query returns.
        QMetaObject::invokeMethod(qApp, [self, devices, generation] {
            if (!self || generation != self->m_refreshGeneration)
                return;
            self->m_audioDevices = devices;
            self->buildAudioDeviceMenu();
            Q_EMIT self->audioDevicesChanged();
        }, Qt::QueuedConnection);
    });
}
