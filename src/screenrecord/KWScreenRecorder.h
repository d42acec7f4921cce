#pragma once
// The screen capture of the screen recorder: the X11 screen (x11grab), optionally cropped to a
// rectangle, with an optional sound input, recorded into a QuickTime movie, with a live preview
// in a view of the recorder window.
//
// Capture runs in one ffmpeg child at a time (KWCaptureSession): a preview child while idle
// (when a preview view is set), a recording child (preview and file) while recording. A change
// of crop, frame-rate limit or pointer capture while idle restarts the preview child; while
// recording, changes wait for the next recording. Every finished recording child is reported
// with its file, how it ended and its last error lines; judging the file is the window's part.
//
// Quality presets limit the recorded picture (aspect kept, never enlarged, even sides):
//   0 Low: a quarter of the captured width and height; 1 Medium: half of them;
//   2 High and 8 Photo: the captured size; 3-7: fitted inside 320x240, 352x288, 640x480,
//   960x540 or 1280x720.

#include "platform/KWCaptureSession.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QStringList>

class KWCapturePreviewView;

class KWScreenRecorder : public QObject {
    Q_OBJECT
public:
    static constexpr int kPresetCount = 9;
    static constexpr int kPresetMedium = 1;
    // The presets' titles in table order, untranslated.
    static QStringList presetTitles();
    // The box a preset fits the recorded picture into, for a captured size; an index outside
    // the table keeps the captured size.
    static QSize presetOutputBox(int index, const QSize &captured);

    // display: the X display name (":0"); screen: the main screen in device pixels of that
    // display. The crop starts as the whole screen, the preset as Medium, the limit as 24 fps.
    KWScreenRecorder(const QString &display, const QRect &screen, QObject *parent = nullptr);
    ~KWScreenRecorder() override;

    // Shows the live capture in the view (starts the preview child when idle).
    void addCaptureVideoPreview(KWCapturePreviewView *view);
    void setSessionPreset(int index);
    int sessionPreset() const { return m_presetIndex; }
    // Stores the limit; the capture runs at the value truncated to whole frames (at least 1).
    void setMaxScreenInputFramerate(float framesPerSecond);
    float maxFramerate() const { return m_maxFramerate; }
    void setCaptureMouseClicks(bool capture);
    bool captureMouseClicks() const { return m_captureMouse; }
    // The sound input of the next recording; a null device records no sound.
    void setAudioDevice(const KWCaptureDevice &device);
    KWCaptureDevice audioDevice() const { return m_audio; }
    // The captured rectangle in device pixels of the display, top-left origin; an empty one, or
    // one reaching outside the screen, is cut to the screen (empty: the whole screen).
    void addDislayInputTocaptureSessionCropRect(const QString &display, const QRect &crop);
    QRect cropRect() const { return m_crop; }
    QString display() const { return m_display; }

    // Records into the file until stopRecord(); false while a recording runs.
    bool startRecord(const QString &path);
    // Ends the recording at this moment: its child goes on until its output has reached the
    // moment on its timeline (at most kStopCatchUpLimitMs longer), so that the file holds what
    // was on the screen up to the stop.
    void stopRecord();
    static constexpr int kStopCatchUpLimitMs = 20000;
    bool isRecording() const { return m_recording; }
    // Ends the capture for good (the program quits): a recording ends as stopRecord() ends it, a
    // recording child that is still finishing its file is left to finish, and no preview follows.
    void endCapture();
    // A recording child runs, recording or finishing its file.
    bool isWritingRecording() const;

    // The capture program ("ffmpeg" on PATH unless set).
    void setCaptureProgram(const QString &program) { m_program = program; }

    // The configuration of the child that records (or previews) with the current choices.
    KWCaptureConfiguration configuration(const QString &outputFile) const;
    KWCaptureSession *captureSession() const { return m_session; }

Q_SIGNALS:
    // A recording child ended: its file, how it ended and its last error lines.
    void didFinishRecordingToOutputFile(const QString &path, KWProcessOutcome outcome, const QString &errors);
    // The recording child grabbed its first picture at this moment of the monotonic clock
    // (KWCaptureSession::steadyNowUs()): the recording's time starts there.
    void recordingStarted(qint64 steadyMicroseconds);

private:
    // Makes the capture session and routes its preview frames and its end here; always true (a
    // child that cannot start is reported when a capture starts).
    bool createCaptureSession();
    void restartCapture();
    void startNextSession();
    void sessionFinished(KWProcessOutcome outcome, const QString &errors, const QString &output);

    QString m_display;
    QRect m_screen;
    QRect m_crop;
    float m_maxFramerate = 24;
    int m_presetIndex = kPresetMedium;
    bool m_captureMouse = true;
    KWCaptureDevice m_audio;
    QPointer<KWCapturePreviewView> m_preview;
    KWCaptureSession *m_session = nullptr;
    QString m_program = QStringLiteral("ffmpeg");
    QString m_recordingPath;
    bool m_recording = false;
    bool m_restartPending = false;
};
