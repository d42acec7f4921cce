#include "mainwindow/ZQProgressController.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "imageToVideo/ImgEncodeProgressView.h"
#include "mainwindow/KWAnimation.h"
#include "mainwindow/KWMainThreadGate.h"
#include "mainwindow/ZQAppController.h"
#include "convertAndProfile/KWConvertRun.h"
#include "convertAndProfile/KWVideoConvertManager.h"
#include "platform/KWImageStore.h"
#include "platform/KWNotificationCenter.h"
#include "settings/KWAppSetting.h"
#include "settings/KWSetting.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QPropertyAnimation>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

constexpr int kPollIntervalMs = 1000;
constexpr int kPageSwitchMs = 500;
constexpr int kPageWidth = 520;
constexpr int kPageHeight = 210;
constexpr int kEncodeCategoryPhotos = 0;
const QString kNoRange = QStringLiteral("--:--:--");
const QString kZeroTime = QStringLiteral("00:00:00");
const QString kNoSpeed = QStringLiteral("--");
const QString kStopImageName = QStringLiteral("Convert_Stop_on.png");
// The remaining time: nothing until the percent has moved for two seconds; then the speed since
// the first progress, blended with the speed over the last half of that time (at least ten
// seconds, so one part's start-up pause does not pass for its speed).
constexpr qint64 kEstimateMinMs = 2000;
constexpr qint64 kRecentSpeedMinMs = 10000;
constexpr double kRecentSpeedWeight = 0.4;

std::mutex g_clockMutex;
ZQProgressController::Clock g_clock;

qint64 nowMs()
{
    {
        std::lock_guard lock(g_clockMutex);
        if (g_clock)
            return g_clock();
    }
    return QDateTime::currentMSecsSinceEpoch();
}

QImage drawStopImage()
{
    QImage image(28, 28, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 40, 40));
    painter.drawEllipse(QRectF(1, 1, 26, 26));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(9, 9, 10, 10), 1.5, 1.5);
    return image;
}

QLabel *valueLabel(QWidget *parent, const QString &text = QString())
{
    auto *label = new QLabel(text, parent);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// The sheet ends only with the run: Escape and the window's close button do nothing.
class ZQProgressPanel : public QDialog {
public:
    using QDialog::QDialog;
    void reject() override {}
};

} // namespace

ZQProgressController::ZQProgressController(QObject *parent)
    : QObject(parent), m_gate(std::make_unique<KWMainThreadGate>(this))
{
    KWImageStore::shared().registerImage(kStopImageName, drawStopImage);
    buildPanel();
}

ZQProgressController::~ZQProgressController()
{
    waitForWorker(true);
    delete m_panel.data();
}

// ---- Widgets ----

void ZQProgressController::buildPanel()
{
    auto *panel = new ZQProgressPanel;
    panel->setWindowTitle(tr("Converting"));
    panel->setObjectName(QStringLiteral("ZQProgressPanel"));
    m_panel = panel;

    m_pageHost = new QWidget(panel);
    m_pageHost->setFixedSize(kPageWidth, kPageHeight);
    m_videoConvertView = buildVideoPage();
    m_photoEncodeView = buildPhotoPage();
    m_photoEncodeView->hide();

    m_shutdownButton = new QCheckBox(tr("Shut down the computer when done"), panel);
    m_openButton = new QCheckBox(tr("Open the output folder when done"), panel);
    m_stopButton = new QPushButton(tr("Stop"), panel);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    connect(m_stopButton, &QPushButton::clicked, this, &ZQProgressController::stopProgress);

    auto *options = new QVBoxLayout;
    options->addWidget(m_shutdownButton);
    options->addWidget(m_openButton);
    auto *bottom = new QHBoxLayout;
    bottom->addLayout(options);
    bottom->addStretch();
    bottom->addWidget(m_stopButton, 0, Qt::AlignBottom);
    auto *layout = new QVBoxLayout(panel);
    layout->addWidget(m_pageHost);
    layout->addLayout(bottom);
    panel->setFixedSize(panel->sizeHint());

    // The end handler of the sheet: a close by the window manager ends it like the run's end.
    connect(panel, &QDialog::finished, this, [this] { progressSheetDidEnd(); });

    // The quit key works on the sheet as on the window it blocks.
    auto *quit = new QAction(panel);
    quit->setObjectName(QStringLiteral("quitAction"));
    // The platform's quit key; Ctrl+Q where the platform names none.
    QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    if (quitKeys.isEmpty())
        quitKeys.append(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcuts(quitKeys);
    panel->addAction(quit);
    connect(quit, &QAction::triggered, this, &ZQProgressController::quitRequested);

    m_updateTimer = new QTimer(this);
    m_updateTimer->setInterval(kPollIntervalMs);
    connect(m_updateTimer, &QTimer::timeout, this, &ZQProgressController::updateInfomation);

    // The Stop button's highlighted image.
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(KWImageStore::shared().imageNamed(kStopImageName)), QIcon::Active);
    m_stopButton->setIcon(icon);
    cleanAllFieldData();
}

QWidget *ZQProgressController::buildVideoPage()
{
    auto *page = new QWidget(m_pageHost);
    page->setObjectName(QStringLiteral("videoConvertView"));
    page->setGeometry(0, 0, kPageWidth, kPageHeight);

    m_currentTitle = valueLabel(page);
    m_currentTargetName = valueLabel(page);
    m_startTimeLabel = valueLabel(page);
    m_endTimeLabel = valueLabel(page);
    m_medioDuration = valueLabel(page);
    m_converttime = valueLabel(page);
    m_convertfps = valueLabel(page);
    m_totalFrams = valueLabel(page);
    m_totalFrams->hide();   // kept for the field set; nothing shows frame totals
    m_progress = valueLabel(page);
    m_timeRemaid = valueLabel(page);
    m_stateRemain = valueLabel(page);
    m_stateRemainAboveProgress = valueLabel(page);
    m_curProgress = new QProgressBar(page);
    m_curProgress->setRange(0, 100);
    m_curProgress->setTextVisible(false);
    m_waitingProgress = new QProgressBar(page);
    m_waitingProgress->setRange(0, 0);
    m_waitingProgress->setFixedWidth(60);
    m_waitingProgress->setTextVisible(false);
    m_waitingProgress->hide();

    // Name and value pairs, two to a row; the source and output lines span the row.
    auto *grid = new QGridLayout;
    int row = 0;
    const auto addWide = [&](const QString &name, QLabel *value) {
        grid->addWidget(valueLabel(page, name), row, 0);
        grid->addWidget(value, row++, 1, 1, 3);
    };
    const auto addPair = [&](const QString &name, QLabel *value, const QString &name2, QLabel *value2) {
        grid->addWidget(valueLabel(page, name), row, 0);
        grid->addWidget(value, row, 1);
        grid->addWidget(valueLabel(page, name2), row, 2);
        grid->addWidget(value2, row++, 3);
    };
    addWide(tr("Source:"), m_currentTitle);
    addWide(tr("Output:"), m_currentTargetName);
    addPair(tr("Start:"), m_startTimeLabel, tr("End:"), m_endTimeLabel);
    addPair(tr("Length:"), m_medioDuration, tr("Converted:"), m_converttime);
    addPair(tr("Speed (fps):"), m_convertfps, tr("Remaining:"), m_timeRemaid);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto *stateRow = new QHBoxLayout;
    stateRow->addWidget(m_stateRemainAboveProgress);
    stateRow->addWidget(m_waitingProgress);
    stateRow->addStretch();
    stateRow->addWidget(m_progress);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    layout->addLayout(stateRow);
    layout->addWidget(m_curProgress);
    layout->addWidget(m_stateRemain);
    return page;
}

QWidget *ZQProgressController::buildPhotoPage()
{
    auto *page = new QWidget(m_pageHost);
    page->setObjectName(QStringLiteral("photoEncodeView"));
    page->setGeometry(0, 0, kPageWidth, kPageHeight);
    m_photoEncodeProgress = new ImgEncodeProgressView(page);
    m_encodeFrameLabel = valueLabel(page);
    m_encodePhotoProgress = new QProgressBar(page);
    m_encodePhotoProgress->setRange(0, 100);
    m_encodePhotoProgress->setTextVisible(false);
    auto *title = valueLabel(page, tr("Making the photo slideshow"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(title);
    layout->addWidget(m_photoEncodeProgress, 0, Qt::AlignHCenter);
    layout->addWidget(m_encodeFrameLabel);
    layout->addWidget(m_encodePhotoProgress);
    return page;
}

void ZQProgressController::placePage(QWidget *page)
{
    page->setGeometry(0, 0, kPageWidth, kPageHeight);
    page->show();
}

// ---- Opening ----

void ZQProgressController::showWithInWindow(QWidget *window, Converter converter, InfoGetter infoGetter,
                                            Interrupter interrupter, int beginView, QObject *target)
{
    waitForWorker(false);
    m_convertInitStatus = 0;
    m_outputsWritten = -1;
    m_currentConvertCount = 0;
    m_isStop = false;
    m_running = true;
    // No estimate carries over from an earlier run.
    m_startConvertDate = 0;
    ++m_itemGeneration;

    const std::shared_ptr<KWAppSetting> app = KWSetting::shareSetting()->appSetting();
    m_shutdownButton->setChecked(app && app->isShutdowWhenDone());
    m_openButton->setChecked(app && app->isOpenFolderWhenDone());

    if (beginView != kZQProgressVideoPage) {
        m_videoConvertView->hide();
        placePage(m_photoEncodeView);
        m_videoPageShown = false;
    } else {
        m_photoEncodeView->hide();
        placePage(m_videoConvertView);
        m_videoPageShown = true;
    }

    m_converter = std::move(converter);
    m_updater = std::move(infoGetter);
    m_interrupter = std::move(interrupter);
    m_target = target;

    // A sheet: window-modal on the main window (an application-modal dialog without one).
    if (window && m_panel->parentWidget() != window)
        m_panel->setParent(window, m_panel->windowFlags() | Qt::Sheet);
    m_panel->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    m_panel->open();

    m_curProgress->setValue(0);
    m_encodePhotoProgress->setValue(0);
    m_timeRemaid->setText(QString());
    // Stop works from the start of the run, also while photos are drawn and an item waits for
    // its engine.
    m_stopButton->setEnabled(true);
    m_worker = std::thread([this] { startConvertProgress(); });
    m_updateTimer->stop();
    m_currentTargetName->setText(tr("fetching..."));
    m_updateTimer->start();
}

void ZQProgressController::startConvertProgress()
{
    if (m_converter)
        m_converter();
    m_gate->runLater([this] { progressDidEnd(); });
}

void ZQProgressController::waitForWorker(bool abandon)
{
    if (abandon) {
        m_updateTimer->stop();
        m_gate->close();
    }
    if (m_worker.joinable())
        m_worker.join();
}

// ---- From the job loop ----

void ZQProgressController::setTotalConvertCount(int count)
{
    m_totalConvertCount = count;
}

void ZQProgressController::setStartConvertFailed(bool failed)
{
    m_convertInitStatus = failed ? 1 : 0;
}

void ZQProgressController::setInfoWithItem(const KWConvertItemSnapshot &item)
{
    // A new item: its remaining time has no clock until its first pass begins. Done here, on the
    // job loop's thread, before the item's pass can begin.
    m_startConvertDate = 0;
    ++m_itemGeneration;
    m_gate->runLater([this, item] {
        m_item = item;
        ++m_currentConvertCount;
        m_stateRemain->setText(tr("%1 / %2 Converting").arg(m_currentConvertCount).arg(m_totalConvertCount.load()));
        onConvertStarting();
    });
}

void ZQProgressController::converterStateDidChanged(int32_t state)
{
    if (state != kKWConvertPassStartedEvent)
        return;
    // The estimate works from the item's percent, which runs over all of an item's passes (a
    // group's parts and merge, the two passes of the encoder core): its clock starts once, at the
    // first pass, not again at every pass.
    qint64 none = 0;
    m_startConvertDate.compare_exchange_strong(none, nowMs());
    m_gate->runLater([this] { onConvertConverting(); });
}

void ZQProgressController::showConvertViewView()
{
    m_gate->runAndWait([this] {
        if (m_videoPageShown)
            return;
        m_videoPageShown = true;
        switchPage(m_videoConvertView, m_photoEncodeView, false);
    });
}

void ZQProgressController::showPhotos2VideoView()
{
    m_gate->runLater([this] {
        if (!m_videoPageShown)
            return;
        m_videoPageShown = false;
        switchPage(m_photoEncodeView, m_videoConvertView, true);
    });
}

// The incoming page slides in from one side while the outgoing one slides out to the other.
void ZQProgressController::switchPage(QWidget *incoming, QWidget *outgoing, bool incomingFromRight)
{
    m_isAnimationStart = true;
    const int offset = incomingFromRight ? kPageWidth : -kPageWidth;
    incoming->setGeometry(offset, 0, kPageWidth, kPageHeight);
    incoming->show();
    const int duration = KWScaledAnimationDuration(kPageSwitchMs);
    if (duration <= 0) {
        outgoing->hide();
        incoming->move(0, 0);
        animationDidEnd();
        return;
    }
    auto *slideIn = new QPropertyAnimation(incoming, "pos", this);
    slideIn->setDuration(duration);
    slideIn->setEndValue(QPoint(0, 0));
    auto *slideOut = new QPropertyAnimation(outgoing, "pos", this);
    slideOut->setDuration(duration);
    slideOut->setEndValue(QPoint(-offset, 0));
    connect(slideOut, &QPropertyAnimation::finished, outgoing, &QWidget::hide);
    connect(slideIn, &QPropertyAnimation::finished, this, &ZQProgressController::animationDidEnd);
    slideIn->start(QAbstractAnimation::DeleteWhenStopped);
    slideOut->start(QAbstractAnimation::DeleteWhenStopped);
}

void ZQProgressController::animationDidEnd()
{
    m_isAnimationStart = false;
    std::fprintf(stderr, "animationDidEnd.\n");
}

// ---- The poll ----

void ZQProgressController::updateInfomation()
{
    if (!m_updater)
        return;
    const std::optional<QVariantMap> info = m_updater();
    if (!info)
        return;
    const int category = info->value(kZQEncodeCategoryKey).toInt();
    if (category == kEncodeCategoryPhotos) {
        if (m_isAnimationStart)
            return;
        const double total = info->value(kZQTotalFramesKey).toDouble();
        const double current = info->value(kZQCurrentFrameKey).toDouble();
        m_encodeFrameLabel->setText(
            tr("%1 / %2 Frame Finished").arg(static_cast<int>(current)).arg(static_cast<int>(total)));
        m_encodePhotoProgress->setValue(total > 0 ? static_cast<int>(current * 100 / total) : 0);
        m_photoEncodeProgress->imageBeginEncoding(info->value(kZQCurrentImageKey).toString());
        return;
    }
    if (category == 1 || category == 2) {
        const QVariant item = info->value(kZQCurrentItemKey);
        if (item.canConvert<KWConvertItemSnapshot>())
            m_item = item.value<KWConvertItemSnapshot>();
        const int percent = info->value(kZQCurrentPercentKey).toInt();
        m_curProgress->setValue(percent);
        setConvertFPS(info->value(kZQCurrentFPSKey).toInt());
        setConvertProgress(percent);
        // The engine's converted time is the member's being converted; a group shows its own
        // share of its whole length, as far as the bar has come.
        if (m_item.kind == KWConvertItemKind::FileGroup)
            setCurConvertTime(static_cast<int>((m_item.endSeconds - m_item.startSeconds) * std::clamp(percent, 0, 100) / 100));
        else
            setCurConvertTime(info->value(kZQConvertedTimeKey).toInt());
    }
    showItemLines();
}

void ZQProgressController::setRange(long long start, long long end)
{
    m_startTimeLabel->setText(KWFormatDuration(start));
    m_endTimeLabel->setText(KWFormatDuration(end));
    m_medioDuration->setText(KWFormatDuration(end - start));
}

void ZQProgressController::showItemLines()
{
    const QString outputFileName = QFileInfo(m_item.outputName).fileName();
    switch (m_item.kind) {
    case KWConvertItemKind::File:
    case KWConvertItemKind::FileGroup:
        // A group's range is its whole output (KWConvertItemSnapshot).
        m_currentTitle->setText(m_item.title);
        m_currentTargetName->setText(outputFileName);
        setRange(m_item.startSeconds, m_item.endSeconds);
        break;
    case KWConvertItemKind::DVDTitle:
        m_currentTitle->setText(m_item.title);
        m_currentTargetName->setText(outputFileName);
        if (m_item.wholeDiscBackup) {
            for (QLabel *label : {m_startTimeLabel, m_endTimeLabel, m_medioDuration, m_converttime})
                label->setText(kNoRange);
            break;
        }
        setRange(m_item.startSeconds, m_item.endSeconds);
        break;
    case KWConvertItemKind::MergedTitles:
        // Merged titles have a length but no single range.
        m_currentTitle->setText(m_item.title);
        if (!m_item.outputName.isEmpty())
            m_currentTargetName->setText(outputFileName);
        m_startTimeLabel->setText(kNoRange);
        m_endTimeLabel->setText(kNoRange);
        m_medioDuration->setText(KWFormatDuration(m_item.endSeconds - m_item.startSeconds));
        break;
    case KWConvertItemKind::None:
        break;
    }
}

void ZQProgressController::setClockForTesting(Clock clock)
{
    std::lock_guard lock(g_clockMutex);
    g_clock = std::move(clock);
}

QString ZQProgressController::percentText(int percent)
{
    return QStringLiteral("%1 % ").arg(percent);
}

void ZQProgressController::setConvertProgress(int percent)
{
    m_progress->setText(percentText(percent));
    const int32_t generation = m_itemGeneration.load();
    if (generation != m_estimateGeneration) {
        m_estimateGeneration = generation;
        m_lastPercent = -1;
        m_firstProgress.reset();
    }
    // A percent that falls back belongs to a pass that counts from 0 again (each of the two
    // passes of the av encoder counts to 100): the estimate starts over with that pass.
    if (m_lastPercent >= 0 && percent < m_lastPercent)
        m_firstProgress.reset();
    m_lastPercent = percent;
    const qint64 now = nowMs();
    const auto showNothing = [this] {
        m_lastClampedPercent = 0;
        m_timeRemaid->setText(QString());
    };
    if (m_startConvertDate.load() == 0 || percent < 1 || percent > 100) {
        showNothing();
        return;
    }
    if (!m_firstProgress) {
        // The first real progress: the time before it went to the engine's start-up.
        m_firstProgress = ProgressReading{now, percent};
        m_recentProgress.assign(1, *m_firstProgress);
        showNothing();
        return;
    }
    const ProgressReading first = *m_firstProgress;
    const qint64 sinceFirstMs = now - first.atMs;
    const qint64 recentMs = std::max(kRecentSpeedMinMs, sinceFirstMs / 2);
    m_recentProgress.push_back({now, percent});
    while (m_recentProgress.size() > 2 && now - m_recentProgress[1].atMs >= recentMs)
        m_recentProgress.pop_front();
    if (sinceFirstMs < kEstimateMinMs || percent <= first.percent) {
        // The speed is not known yet: nothing rather than a guess.
        showNothing();
        return;
    }
    double remaining = 0;
    if (percent == m_lastClampedPercent) {
        // The percent has not moved since the estimate was worked out: it counts down by the time
        // since (the poll may come late on a busy machine).
        remaining = std::max(0.0, m_remainingSeconds - double(now - m_remainingAtMs) / 1000.0);
    } else {
        // Percent per millisecond since the first progress and over the recent readings: parts
        // of an item that go at different speeds (a group's members) move the estimate towards
        // the speed of the part under way.
        const double overall = double(percent - first.percent) / double(sinceFirstMs);
        const ProgressReading &since = m_recentProgress.front();
        const double recent
            = now > since.atMs ? double(percent - since.percent) / double(now - since.atMs) : overall;
        const double speed = (1 - kRecentSpeedWeight) * overall + kRecentSpeedWeight * recent;
        m_remainingSeconds = (100.0 - percent) / speed / 1000.0;
        m_remainingAtMs = now;
        m_lastClampedPercent = percent;
        remaining = m_remainingSeconds;
    }
    m_timeRemaid->setText(KWFormatDuration(static_cast<long long>(remaining)));
}

void ZQProgressController::setCurConvertTime(int seconds)
{
    m_converttime->setText(KWFormatDuration(seconds));
}

void ZQProgressController::setConvertedFrames(int)
{
}

void ZQProgressController::setConvertFPS(int fps)
{
    // Until the engine reports a speed there is none to show.
    m_convertfps->setText(fps > 0 ? QStringLiteral("%1 ").arg(fps) : kNoSpeed);
}

// ---- States ----

void ZQProgressController::onConvertStarting()
{
    // Stop stays enabled; a Stop already pressed keeps the sheet in its stopping state.
    if (m_isStop)
        return;
    m_stateRemainAboveProgress->setText(tr("Waiting..."));
    m_waitingProgress->show();
}

void ZQProgressController::onConvertConverting()
{
    // A Stop already pressed keeps the sheet in its stopping state.
    if (m_isStop)
        return;
    m_stopButton->setEnabled(true);
    m_stateRemainAboveProgress->setText(tr("Converting..."));
    m_waitingProgress->hide();
}

void ZQProgressController::onConvertStoping()
{
    m_stopButton->setEnabled(false);
    m_stateRemainAboveProgress->setText(tr("Stopping..."));
    m_waitingProgress->show();
}

void ZQProgressController::onConvertStopped()
{
    m_stateRemainAboveProgress->setText(QString());
    m_waitingProgress->hide();
    QTimer::singleShot(0, this, &ZQProgressController::cleanAllFieldData);
}

void ZQProgressController::cleanAllFieldData()
{
    m_stopButton->setEnabled(false);
    setConvertFPS(0);
    m_curProgress->setValue(0);
    m_totalFrams->setText(QStringLiteral("0"));
    m_converttime->setText(kZeroTime);
    m_progress->setText(percentText(0));
    m_currentTitle->setText(QString());
    m_currentTargetName->setText(QString());
    m_timeRemaid->setText(QString());
    for (QLabel *label : {m_startTimeLabel, m_endTimeLabel, m_medioDuration})
        label->setText(kZeroTime);
}

// ---- Stop and the end ----

void ZQProgressController::stopProgress()
{
    if (m_interrupter)
        m_interrupter();
    m_updateTimer->stop();
    m_isStop = true;
    m_item = KWConvertItemSnapshot{};
    onConvertStoping();
}

void ZQProgressController::progressDidEnd()
{
    // The worker has handed over its last call: it ends now.
    if (m_worker.joinable())
        m_worker.join();
    m_currentConvertCount = 0;
    // The when-done options belong to a run that ended by itself (also after a failed item): a
    // run the user stopped neither powers the computer off nor opens the folder.
    const bool endedByItself = !m_isStop;
    if (endedByItself && m_shutdownButton->isChecked()) {
        // Settings and recent profiles are otherwise written only at a normal quit.
        ZQAppController::saveSettingsAndRecentProfiles();
        KWShutDownComputer();
    }
    KWLog("progressDidEnd");
    if (endedByItself && m_openButton->isChecked() && m_outputsWritten == 0) {
        KWLog("The run wrote no output; the output folder is not opened.");
    } else if (endedByItself && m_openButton->isChecked()) {
        const std::shared_ptr<KWAppSetting> app = KWSetting::shareSetting()->appSetting();
        if (app)
            KWOpenInFinder(app->videoOutputDirectory());
    }
    m_panel->done(QDialog::Accepted);
    m_running = false;
    KWNotificationCenter::defaultCenter().post(kZQProgressDidEndNotification,
                                               std::any(m_convertInitStatus == 1 ? 1 : 0));
    onConvertStopped();
    Q_EMIT progressDidEndSignal();
}

void ZQProgressController::progressSheetDidEnd()
{
    m_updateTimer->stop();
    m_panel->hide();
}
