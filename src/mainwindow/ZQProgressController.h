#pragma once
// The progress sheet of a conversion run. Opened on the main window, it starts a worker thread
// that runs the job loop, polls the run's progress once a second, shows the item being converted
// with its range, speed, percent and remaining time, and offers Stop and the when-done options
// (power off, open the output folder). It has two pages: one for file and DVD conversions and
// one for photo slideshow rendering, switched with a sliding animation.
//
// The sheet holds no media item: it shows value snapshots of the item being converted, the one
// the run hands over when a conversion starts and the fresher one each progress dictionary
// carries (the manager refreshes it as builders name the output and merges move on).
//
// Threads: the sheet lives on the GUI thread. setTotalConvertCount(), setInfoWithItem(),
// setStartConvertFailed(), showConvertViewView() and converterStateDidChanged() may be called
// from the worker or an encoder thread; their effect on the widgets takes place on the GUI
// thread. A worker never waits on a GUI thread that has stopped serving it (see
// KWMainThreadGate).

#include "convertAndProfile/KWConvertItemSnapshot.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtCore/QVariantMap>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class ImgEncodeProgressView;
class KWMainThreadGate;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

// The pages of the sheet.
inline constexpr int kZQProgressVideoPage = 0;
inline constexpr int kZQProgressPhotoPage = 1;

class ZQProgressController : public QObject {
    Q_OBJECT
public:
    using Converter = std::function<void()>;
    using InfoGetter = std::function<std::optional<QVariantMap>()>;
    using Interrupter = std::function<void()>;

    explicit ZQProgressController(QObject *parent = nullptr);
    // Stops polling, closes the gate and waits for the worker (the job loop must already have
    // been asked to stop).
    ~ZQProgressController() override;

    // Opens the sheet on the window with the photo page (beginView nonzero) or the video page,
    // starts the worker on converter and the one-second poll of infoGetter. GUI thread.
    void showWithInWindow(QWidget *window, Converter converter, InfoGetter infoGetter, Interrupter interrupter,
                          int beginView, QObject *target);

    // ---- Called by the job loop (any thread) ----
    void setTotalConvertCount(int count);
    void setInfoWithItem(const KWConvertItemSnapshot &item);
    void setStartConvertFailed(bool failed);
    bool startConvertFailed() const { return m_convertInitStatus == 1; }
    // How many outputs the run wrote, told once it has ended (the worker's thread): a run that
    // wrote none does not open the output folder. Unknown (-1) until told.
    void setOutputsWritten(int count) { m_outputsWritten = count; }
    // Switches to the video page and waits until it is shown (GUI-thread work).
    void showConvertViewView();
    // Switches to the photo page without waiting.
    void showPhotos2VideoView();
    bool isShowConvertView() const { return m_videoPageShown; }
    // A module's event: the first pass start of an item starts the clock of its remaining time.
    void converterStateDidChanged(int32_t state);

    // ---- GUI thread ----
    void stopProgress();                 // the Stop button
    void updateInfomation();             // the one-second poll
    // The percent text and the remaining time of the item, estimated from the speed of its
    // percent since its first real progress, weighted towards the recent speed; empty until
    // there is an estimate.
    void setConvertProgress(int percent);
    void setCurConvertTime(int seconds);
    void setConvertedFrames(int frames);   // shows nothing
    void setConvertFPS(int fps);
    void onConvertStarting();
    void onConvertConverting();
    void onConvertStoping();
    void onConvertStopped();
    void cleanAllFieldData();
    // The item shown (GUI thread).
    KWConvertItemSnapshot convertingItem() const { return m_item; }
    void setConvertingItem(const KWConvertItemSnapshot &item) { m_item = item; }

    // Waits for the worker of the last run to end. With abandon, the gate closes first, so a
    // worker waiting on the GUI thread returns at once (quit).
    void waitForWorker(bool abandon);
    // True from showWithInWindow() until the sheet closed.
    bool isRunning() const { return m_running; }

    // ---- Widgets (made by the constructor) ----
    QDialog *progressPanel() const { return m_panel; }
    QCheckBox *shutdownButton() const { return m_shutdownButton; }
    QCheckBox *openButton() const { return m_openButton; }
    QPushButton *stopButton() const { return m_stopButton; }
    QWidget *videoConvertView() const { return m_videoConvertView; }
    QWidget *photoEncodeView() const { return m_photoEncodeView; }
    ImgEncodeProgressView *photoEncodeProgress() const { return m_photoEncodeProgress; }
    QLabel *convertfps() const { return m_convertfps; }
    QLabel *totalFrams() const { return m_totalFrams; }
    QLabel *converttime() const { return m_converttime; }
    QLabel *progress() const { return m_progress; }
    QLabel *currentTitle() const { return m_currentTitle; }
    QLabel *currentTargetName() const { return m_currentTargetName; }
    QLabel *startTimeLabel() const { return m_startTimeLabel; }
    QLabel *medioDuration() const { return m_medioDuration; }
    QLabel *timeRemaid() const { return m_timeRemaid; }
    QLabel *endTimeLabel() const { return m_endTimeLabel; }
    QProgressBar *curProgress() const { return m_curProgress; }
    QLabel *state_remain() const { return m_stateRemain; }
    QLabel *state_remain_above_progress() const { return m_stateRemainAboveProgress; }
    QProgressBar *encodePhotoProgress() const { return m_encodePhotoProgress; }
    QProgressBar *waitingProgress() const { return m_waitingProgress; }
    QLabel *encodeFrameLabel() const { return m_encodeFrameLabel; }

    // The percent text for a percent ("37 % ").
    static QString percentText(int percent);
    // The clock the remaining time is worked out by, in milliseconds (any thread may read it);
    // null: the system's. A test gives the run a clock of its own, so that the estimate follows
    // the work done rather than the load of the machine it runs on.
    using Clock = std::function<qint64()>;
    static void setClockForTesting(Clock clock);

Q_SIGNALS:
    // The sheet closed at the end of a run (after the end notification).
    void progressDidEndSignal();
    // The quit key (Ctrl+Q) was pressed on the sheet: the main window's menu cannot take it
    // while the sheet blocks that window.
    void quitRequested();

private:
    void buildPanel();
    QWidget *buildVideoPage();
    QWidget *buildPhotoPage();
    void placePage(QWidget *page);
    void switchPage(QWidget *incoming, QWidget *outgoing, bool incomingFromRight);
    void animationDidEnd();
    void startConvertProgress();
    void progressDidEnd();
    void progressSheetDidEnd();
    void showItemLines();
    void setRange(long long start, long long end);

    QPointer<QDialog> m_panel;
    QWidget *m_pageHost = nullptr;
    QCheckBox *m_shutdownButton = nullptr;
    QCheckBox *m_openButton = nullptr;
    QPushButton *m_stopButton = nullptr;
    QWidget *m_videoConvertView = nullptr;
    QWidget *m_photoEncodeView = nullptr;
    ImgEncodeProgressView *m_photoEncodeProgress = nullptr;
    QLabel *m_convertfps = nullptr;
    QLabel *m_totalFrams = nullptr;
    QLabel *m_converttime = nullptr;
    QLabel *m_progress = nullptr;
    QLabel *m_currentTitle = nullptr;
    QLabel *m_currentTargetName = nullptr;
    QLabel *m_startTimeLabel = nullptr;
    QLabel *m_medioDuration = nullptr;
    QLabel *m_timeRemaid = nullptr;
    QLabel *m_endTimeLabel = nullptr;
    QProgressBar *m_curProgress = nullptr;
    QLabel *m_stateRemain = nullptr;
    QLabel *m_stateRemainAboveProgress = nullptr;
    QProgressBar *m_encodePhotoProgress = nullptr;
    QProgressBar *m_waitingProgress = nullptr;
    QLabel *m_encodeFrameLabel = nullptr;

    Converter m_converter;
    InfoGetter m_updater;
    Interrupter m_interrupter;
    QPointer<QObject> m_target;
    QTimer *m_updateTimer = nullptr;

    // The clock of the remaining time. m_startConvertDate is when the item's first pass began
    // (0 until then: no estimate before it); an item start bumps the generation, which resets the estimate. The estimate itself counts from the
    // first real progress of the item (the engine's start-up before it is not the item's speed):
    // the readings since then, kept as far back as the recent speed looks.
    struct ProgressReading {
        qint64 atMs = 0;
        int percent = 0;
    };
    std::atomic<qint64> m_startConvertDate{0};   // milliseconds since 1970
    std::atomic<int32_t> m_itemGeneration{0};
    int32_t m_estimateGeneration = -1;
    int m_lastPercent = -1;          // the percent of the last reading of this item
    int m_lastClampedPercent = 0;    // the percent the estimate was last worked out at
    double m_remainingSeconds = 0;   // the estimate when it was last worked out
    qint64 m_remainingAtMs = 0;      // when that was
    std::optional<ProgressReading> m_firstProgress;   // the first reading above the pass's start
    std::deque<ProgressReading> m_recentProgress;     // readings since, oldest first
    std::atomic<int32_t> m_totalConvertCount{0};
    int32_t m_currentConvertCount = 0;
    std::atomic<int32_t> m_convertInitStatus{0};
    std::atomic<int> m_outputsWritten{-1};
    bool m_isAnimationStart = false;
    bool m_isStop = false;
    std::atomic<bool> m_videoPageShown{true};
    std::atomic<bool> m_running{false};
    KWConvertItemSnapshot m_item;

    std::unique_ptr<KWMainThreadGate> m_gate;
    std::thread m_worker;
};
