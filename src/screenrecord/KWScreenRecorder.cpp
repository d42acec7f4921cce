#include "screenrecord/KWScreenRecorder.h"

#include "camerarecord/KWCapturePreviewView.h"
#include "Utilities/KWLog.h"

#include <algorithm>
#include <cmath>

namespace {

// The preview keeps the screen's usual 16:10 shape; other shapes are letterboxed.
const QSize kPreviewSize(480, 300);
constexpr int kPreviewFramerate = 10;

enum class PresetKind { Quarter, Half, Captured, Box };

struct Preset {
    const char *title;
    PresetKind kind;
    QSize box;
};

const Preset kPresets[KWScreenRecorder::kPresetCount] = {
    {"Low", PresetKind::Quarter, {}},
    {"Medium", PresetKind::Half, {}},
    {"High", PresetKind::Captured, {}},
    {"320x240", PresetKind::Box, QSize(320, 240)},
    {"352x288", PresetKind::Box, QSize(352, 288)},
    {"640x480", PresetKind::Box, QSize(640, 480)},
    {"960x540", PresetKind::Box, QSize(960, 540)},
    {"1280x720", PresetKind::Box, QSize(1280, 720)},
    {"Photo", PresetKind::Captured, {}},
};

} // namespace

QStringList KWScreenRecorder::presetTitles()
{
    QStringList titles;
    for (const Preset &preset : kPresets)
        titles << QString::fromLatin1(preset.title);
    return titles;
}

QSize KWScreenRecorder::presetOutputBox(int index, const QSize &captured)
{
    if (index < 0 || index >= kPresetCount)
        return captured;
    const Preset &preset = kPresets[index];
    switch (preset.kind) {
    case PresetKind::Quarter:
        return QSize(std::max(2, captured.width() / 4), std::max(2, captured.height() / 4));
    case PresetKind::Half:
        return QSize(std::max(2, captured.width() / 2), std::max(2, captured.height() / 2));
    case PresetKind::Captured:
        return captured;
    case PresetKind::Box:
        return preset.box;
    }
    return captured;
}

KWScreenRecorder::KWScreenRecorder(const QString &display, const QRect &screen, QObject *parent)
    : QObject(parent), m_display(display), m_screen(screen), m_crop(screen)
{
    createCaptureSession();
}

bool KWScreenRecorder::createCaptureSession()
{
    m_session = new KWCaptureSession(this);
    connect(m_session, &KWCaptureSession::previewFrame, this, [this](const QImage &frame) {
        if (m_preview)
            m_preview->setFrame(frame);
    });
    connect(m_session, &KWCaptureSession::finished, this, &KWScreenRecorder::sessionFinished);
    connect(m_session, &KWCaptureSession::firstGrabbed, this, [this](qint64 steadyMicroseconds) {
        if (m_recording && m_session->configuration().outputFile == m_recordingPath)
            Q_EMIT recordingStarted(steadyMicroseconds);
    });
    return true;
}

KWScreenRecorder::~KWScreenRecorder()
{
    if (m_session->isRunning()) {
        // The child ends in its own time (a recording gets its index written); the session goes
        // when it has reported, so the GUI thread never waits for the child here.
        m_session->disconnect(this);
        m_session->setParent(nullptr);
        connect(m_session, &KWCaptureSession::finished, m_session, &QObject::deleteLater);
        m_session->stop();
    }
}

KWCaptureConfiguration KWScreenRecorder::configuration(const QString &outputFile) const
{
    KWCaptureConfiguration configuration;
    const int framerate = std::max(1, static_cast<int>(m_maxFramerate));
    configuration.ffmpeg = m_program;
    configuration.video = KWCaptureDevices::x11Screen(m_display, m_crop, framerate, m_captureMouse);
    configuration.outputFile = outputFile;
    if (!outputFile.isEmpty()) {
        configuration.audio = m_audio;
        // Always through the scale filter: it also makes odd region sides even for H.264.
        configuration.maxVideoSize = presetOutputBox(m_presetIndex, m_crop.size());
        configuration.variableFrameRate = true;
        configuration.fragmented = true;
    }
    configuration.levelMeter = false;
    configuration.previewSize = m_preview ? kPreviewSize : QSize();
    configuration.previewFramerate = std::min(framerate, kPreviewFramerate);
    return configuration;
}

void KWScreenRecorder::addCaptureVideoPreview(KWCapturePreviewView *view)
{
    m_preview = view;
    if (!m_recording)
        restartCapture();
}

void KWScreenRecorder::setSessionPreset(int index)
{
    m_presetIndex = index;
}

void KWScreenRecorder::setMaxScreenInputFramerate(float framesPerSecond)
{
    const bool changed = static_cast<int>(framesPerSecond) != static_cast<int>(m_maxFramerate);
    m_maxFramerate = framesPerSecond;
    if (changed && !m_recording)
        restartCapture();
}

void KWScreenRecorder::setCaptureMouseClicks(bool capture)
{
    const bool changed = capture != m_captureMouse;
    m_captureMouse = capture;
    if (changed && !m_recording)
        restartCapture();
}

void KWScreenRecorder::setAudioDevice(const KWCaptureDevice &device)
{
    m_audio = device;
}

void KWScreenRecorder::addDislayInputTocaptureSessionCropRect(const QString &display, const QRect &crop)
{
    const QRect cut = crop.intersected(m_screen);
    const QRect next = cut.isEmpty() ? m_screen : cut;
    if (display == m_display && next == m_crop)
        return;
    m_display = display;
    m_crop = next;
    if (!m_recording)
        restartCapture();
}

bool KWScreenRecorder::startRecord(const QString &path)
{
    if (m_recording || path.isEmpty())
        return false;
    m_recording = true;
    m_recordingPath = path;
    restartCapture();
    return true;
}

void KWScreenRecorder::stopRecord()
{
    if (!m_recording)
        return;
    // The child finishes the file on SIGTERM and the session reports it; the preview comes back
    // after that. On a busy machine the child's encoder lags behind its grabs, and a child
    // stopped at once drops what it has grabbed but not yet encoded: it is stopped once its
    // output has reached this moment on its own timeline, which its grabs' time stamps set.
    const bool recordingChild = m_session->isRunning() && m_session->configuration().outputFile == m_recordingPath;
    const qint64 stopAt = recordingChild ? m_session->timelinePosition(KWCaptureSession::steadyNowUs()) : -1;
    m_recording = false;
    m_recordingPath.clear();
    if (stopAt > 0) {
        m_restartPending = true;
        m_session->stopOnceWritten(stopAt, kStopCatchUpLimitMs);
        return;
    }
    restartCapture();
}

void KWScreenRecorder::endCapture()
{
    // Without a preview view nothing starts once the running child has ended.
    m_preview = nullptr;
    if (m_recording) {
        stopRecord();
        return;
    }
    if (m_session->isRunning() && !isWritingRecording())
        m_session->stop();
}

bool KWScreenRecorder::isWritingRecording() const
{
    return m_session->isRunning() && !m_session->configuration().outputFile.isEmpty();
}

void KWScreenRecorder::restartCapture()
{
    if (m_session->isRunning()) {
        m_restartPending = true;
        m_session->stop();
        return;
    }
    startNextSession();
}

void KWScreenRecorder::startNextSession()
{
    m_restartPending = false;
    if (!m_recording && !m_preview)
        return;
    if (!m_session->start(configuration(m_recordingPath)))
        KWLog("The screen recorder could not start capturing %@", m_display);
}

void KWScreenRecorder::sessionFinished(KWProcessOutcome outcome, const QString &errors, const QString &output)
{
    if (output.isEmpty() && outcome != KWProcessOutcome::Stopped && !errors.isEmpty())
        KWLog("The screen preview ended: %@", errors);
    if (m_restartPending) {
        startNextSession();
    } else if (m_recording && output == m_recordingPath) {
        // The recording child ended by itself: the recording is over.
        m_recording = false;
        m_recordingPath.clear();
    }
    if (!output.isEmpty())
        Q_EMIT didFinishRecordingToOutputFile(output, outcome, errors);
}
