// The main window's reactions to the notifications of the loaders, the task list, the preview
// player, the tool windows and the conversion run.

#include "mainwindow/ZQAppController.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "Utilities/ZQAction.h"
#include "convertAndProfile/ProfilePanel/ZQProfileController.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "mainwindow/KWFileLoader.h"
#include "mainwindow/KWUpdateViewController.h"
#include "mainwindow/KWWindow.h"
#include "mainwindow/ZQFloatInfoWindowController.h"
#include "mainwindow/ZQNotificationNames.h"
#include "mainwindow/ZQPromptController.h"
#include "mainwindow/ZQWindowTransition.h"
#include "model/KWBaseEditSetting.h"
#include "model/KWDVDNode.h"
#include "model/KWFileNode.h"
#include "model/KWGraphicsNode.h"
#include "model/KWNodeInfoProtocol.h"
#include "model/KWProfileProtocol.h"
#include "model/KWVideoEditProtocol.h"
#include "model/ZQBasicMediaNode.h"
#include "platform/KWImageStore.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWPlatformActions.h"
#include "platform/KWPlayerProcessRegistry.h"
#include "playerModel/ZQMPlayerControl.h"
#include "playerModel/ZQMPlayerView.h"
#include "CustomerTable/KWButton.h"
#include "CustomerTable/ZQSlider.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>

namespace {

const QString kZeroDuration = QStringLiteral("00:00:00");
constexpr int kPlaybackTimerMs = 1000;

// The stored type must match exactly: a shared_ptr to a base or derived class, or an empty object,
// gives nullptr, which the apply-to-all reactions take as nothing to do.
template <typename T>
std::shared_ptr<T> objectAs(const KWNotification &notification)
{
    if (const auto *value = std::any_cast<std::shared_ptr<T>>(&notification.object))
        return *value;
    return nullptr;
}

} // namespace

void ZQAppController::setupAppNotifications()
{
    KWNotificationCenter &center = KWNotificationCenter::defaultCenter();
    // The inner lambda outlives this method, so it copies this and the member pointer; center is
    // borrowed by the outer lambda alone, which runs only here.
    const auto observe = [this, &center](const QString &name, void (ZQAppController::*reaction)(const KWNotification &)) {
        center.addObserver(this, name, [this, reaction](const KWNotification &notification) { (this->*reaction)(notification); });
    };
    observe(kZQMPlayerControlPlaybackStatusChanged, &ZQAppController::mplayerDidChangeStateNotification);
    observe(kZQMPlayerControlWillExitFullScreenMode, &ZQAppController::mplayerExitFullScreenMode);
    observe(kZQMPlayerControlPlaybackWillStart, &ZQAppController::mplayerWillStartNotification);
    observe(kZQMPlayerControlPlaybackDidStart, &ZQAppController::mplayerDidStartNotification);
    observe(kZQMPlayerControlPlaybackDidEnd, &ZQAppController::mplayerEndedNotification);
    observe(kZQMPlayerControlPlaybackDurationAvailable, &ZQAppController::mplayerDurationAvailableNotification);
    observe(kZQMPlayerControlDidVolumeChanged, &ZQAppController::mplayerDurationVolumeChangeNotification);
    observe(kZQMediaTableViewWillRemoveCellsNotification, &ZQAppController::onCellWillRemoved);
    observe(kZQMediaTableViewDidClearViewNotification, &ZQAppController::onCellWasClear);
    observe(kZQProgressDidEndNotification, &ZQAppController::onFinishedConvertJobs);
    observe(kZQYoutubeWindowWillCloseNotification, &ZQAppController::onZQYoutubeWindowWillCloseNotification);
    observe(kZQCameraRecorderWindowWillCloseNotification, &ZQAppController::onZQCamerraRecorderWindowWillCloseNotification);
    observe(kKWScreenRecorderWillDisappearNotification, &ZQAppController::onKWScreenRecorderWillDisappear);
    observe(kKWMediaFileLoadFinishedNotification, &ZQAppController::onLoadMediaFinishedNotification);
    observe(kKWNotificationApplytoAllNodeInfo, &ZQAppController::onKWNotificationApplytoAllNodeInfo);
    observe(kKWNotificationApplytoAllEditSetting, &ZQAppController::onKWNotificationApplytoAllEditSetting);
    observe(kKWNotificationApplytoAllProfileSetting, &ZQAppController::onKWNotificationApplytoAllProfileSetting);
    // Registered apart because selectionDidChangeNotification takes a pointer, which does not fit
    // observe. Given null, it refreshes the window without stopping the player.
    center.addObserver(this, kZQMediaTableViewSelectionDidChangedNotification,
                       [this](const KWNotification &notification) { selectionDidChangeNotification(&notification); });
}

// ---- The preview player ----

bool ZQAppController::isVideoLoading() const
{
    return !(m_mplayerControl->isPlayerBegin() && !m_mplayerControl->isPlayerStarted());
}

namespace {
// A button that has not been built is skipped, so callers need no check.
void setButtonImages(KWButton *button, const QString &normal, const QString &pressed)
{
    if (!button)
        return;
    button->setNormalImage(KWImageStore::shared().imageNamed(normal));
    button->setAlternateImage(KWImageStore::shared().imageNamed(pressed));
}
} // namespace

// The picture shows what a click would do, not the current state: while playing it is the stop
// picture.
void ZQAppController::setPlayButtonImages(bool playing)
{
    if (playing)
        setButtonImages(m_playAndStop, QStringLiteral("right_stop.png"), QStringLiteral("right_stop_down.png"));
    else
        setButtonImages(m_playAndStop, QStringLiteral("right_playback.png"), QStringLiteral("right_playback_down.png"));
}

void ZQAppController::setPauseButtonImages(bool paused)
{
    if (paused)
        setButtonImages(m_pauseAndGoon, QStringLiteral("right_continue.png"), QStringLiteral("right_continue_down.png"));
    else
        setButtonImages(m_pauseAndGoon, QStringLiteral("right_pause.png"), QStringLiteral("right_pause_down.png"));
}

// The timer's existence is itself a state: pausePlayback reads a non-null m_time_recoder_ as
// playing and null as paused.
void ZQAppController::startPlaybackTimer()
{
    // Without this return a second start would leave two timers ticking, the first no longer
    // reachable through the member.
    if (m_time_recoder_)
        return;
    m_time_recoder_ = new QTimer(this);
    m_time_recoder_->setObjectName(QStringLiteral("time_recoder_"));
    connect(m_time_recoder_, &QTimer::timeout, this, &ZQAppController::playbackTimer);
    m_time_recoder_->start(kPlaybackTimerMs);
}

// Works without a running timer too, as when playback ends during a pause, since deleting null
// does nothing. The null left behind lets startPlaybackTimer make a new one.
void ZQAppController::stopPlaybackTimer()
{
    delete m_time_recoder_;
    m_time_recoder_ = nullptr;
}

// Runs before the player reports a start. Seeking and snapshots become available and the labels
// start ticking; full screen waits for mplayerDidStartNotification.
void ZQAppController::mplayerWillStartNotification(const KWNotification &)
{
    for (QWidget *control : {static_cast<QWidget *>(m_durationSlider.data()), static_cast<QWidget *>(m_capureSnap.data()),
                             static_cast<QWidget *>(m_openFile.data())}) {
        if (control)
            control->setEnabled(true);
    }
    setPlayButtonImages(true);
    startPlaybackTimer();
}

void ZQAppController::mplayerDidStartNotification(const KWNotification &)
{
    // Full screen is enabled here and not earlier because makeFullScreen does nothing until the
    // player has started.
    if (QAction *fullScreen = fullScreenAction())
        fullScreen->setEnabled(true);
    if (QWidget *view = m_mplayerControl->playbackView()) {
        // The frame is set before the view is shown, so it appears over the preview label and not
        // at a stale position; raise puts it above its siblings.
        trackWindowFrame();
        view->raise();
        view->show();
    }
    Q_EMIT isVideoLoadingChanged();
}

void ZQAppController::mplayerDidChangeStateNotification(const KWNotification &)
{
    setPauseButtonImages(m_mplayerControl->isPlayerPuased());
}

void ZQAppController::mplayerDurationAvailableNotification(const KWNotification &)
{
    const double duration = m_mplayerControl->videoDuration();
    if (m_leftDuration)
        m_leftDuration->setText(KWFormatDuration(static_cast<long long>(duration)));
    // The range is the length itself, so slider values and playback times share one unit:
    // playbackTimer writes times into the slider and durationValueChanged seeks to its value
    // unchanged.
    if (m_durationSlider)
        m_durationSlider->setMaxValue(duration);
}

void ZQAppController::mplayerDurationVolumeChangeNotification(const KWNotification &)
{
    if (m_volumeSlider)
        m_volumeSlider->setValue(m_mplayerControl->currentMPlayerVolume());
}

void ZQAppController::mplayerExitFullScreenMode(const KWNotification &notification)
{
    // Rereads the player's volume, so the window's slider agrees with it after full screen.
    mplayerDurationVolumeChangeNotification(notification);
}

// Undoes what the will-start and did-start reactions set up, so a control newly enabled in either
// of them must be disabled here.
void ZQAppController::mplayerEndedNotification(const KWNotification &)
{
    for (QWidget *control : {static_cast<QWidget *>(m_durationSlider.data()), static_cast<QWidget *>(m_capureSnap.data()),
                             static_cast<QWidget *>(m_openFile.data())}) {
        if (control)
            control->setEnabled(false);
    }
    if (QAction *fullScreen = fullScreenAction())
        fullScreen->setEnabled(false);
    setPlayButtonImages(false);
    // Playback can end while paused, so the pause picture is reset too.
    setPauseButtonImages(false);
    stopPlaybackTimer();
    if (QWidget *view = m_mplayerControl->playbackView())
        view->hide();
    if (m_durationSlider)
        m_durationSlider->setValue(0);
    if (m_playedDuration)
        m_playedDuration->setText(kZeroDuration);
    if (m_leftDuration)
        m_leftDuration->setText(kZeroDuration);
    Q_EMIT isVideoLoadingChanged();
}

void ZQAppController::playbackSelected()
{
    // The test is isPlayerBegin, not isPlayerStarted, so a click between the two stages stops the
    // player instead of starting it again.
    if (m_mplayerControl->isPlayerBegin()) {
        m_mplayerControl->stopPlay();
        // Every player this program started ends with it.
        KWKillAllPlayerProcesses();
    } else if (const std::shared_ptr<ZQBasicMediaNode> item = lastSelectedItem()) {
        if (item->nodeKind() == ZQNodeKind::File)
            m_mplayerControl->setVideoDuration(ZQNodeAs<KWFileNode>(item)->currentVideoTrackDuration());
        m_mplayerControl->startPlaybackWithNode(item);
    }
    Q_EMIT isVideoLoadingChanged();
}

void ZQAppController::pausePlayback()
{
    // A player that has begun but not started is left alone; otherwise the timer from the
    // will-start reaction would be deleted.
    if (!m_mplayerControl->isPlayerStarted())
        return;
    m_mplayerControl->pauseOrContinue();
    // The first click finds a timer, so it shows the continue picture and deletes the timer; the
    // next finds null, shows the pause picture and starts a new one. The state-change reaction
    // sets only the picture, so it does not disturb this test.
    if (m_time_recoder_) {
        setPauseButtonImages(true);
        stopPlaybackTimer();
    } else {
        setPauseButtonImages(false);
        startPlaybackTimer();
    }
}

void ZQAppController::playbackTimer()
{
    const double time = m_mplayerControl->currentTime();
    // In full screen the tick goes to the player control, and the window's labels and slider keep
    // their last values.
    if (m_mplayerControl->playbackMode() == ZQMPlayerControl::kPlaybackModeFullScreen) {
        m_mplayerControl->playbackTimerStep(time);
        return;
    }
    if (m_playedDuration)
        m_playedDuration->setText(KWFormatDuration(static_cast<long long>(time)));
    // Each label drops its own fraction, so the two need not add up to the length: of 95.0 with
    // 30.6 played, 64.4 is left, passed on as 64 beside 30.
    if (m_leftDuration)
        m_leftDuration->setText(KWFormatDuration(static_cast<long long>(m_mplayerControl->videoDuration() - time)));
    if (m_durationSlider)
        m_durationSlider->setValue(time);
}

void ZQAppController::makeFullScreen()
{
    if (!m_mplayerControl->isPlayerStarted())
        return;
    // The same menu entry and shortcut that enter full screen also leave it.
    if (m_mplayerControl->playbackMode() == ZQMPlayerControl::kPlaybackModeFullScreen) {
        m_mplayerControl->exitFullScreenMode();
        return;
    }
    m_mplayerControl->playbackVideoInFullScreenMode();
    if (auto *view = qobject_cast<ZQMPlayerView *>(m_mplayerControl->playbackView()))
        view->setCursorHidden(true);
}

void ZQAppController::getSnapshot()
{
    m_mplayerControl->getSnapshotAtCurrentTime();
}

void ZQAppController::openSelectedFile()
{
    // This is the folder of the snapshots, not the selected item; with an empty path nothing is
    // opened.
    const QString folder = m_mplayerControl->snapshotSavePath();
    if (!folder.isEmpty())
        KWPlatformActions::shared().openPath(folder);
}

void ZQAppController::durationValueChanged()
{
    if (m_durationSlider)
        m_mplayerControl->seekToDuration(m_durationSlider->value());
}

void ZQAppController::volumeValueChanged()
{
    if (m_volumeSlider)
        m_mplayerControl->setVideoVolume(m_volumeSlider->value());
}

// Unlike a Stop click in playbackSelected, this does not end the player processes itself.
void ZQAppController::stopPlayingMovieAnyway()
{
    if (m_mplayerControl->isPlayerBegin())
        m_mplayerControl->stopPlay();
}

// Needs the central widget that buildMainWindow sets. A view that has a parent is left alone, so
// repeated calls change nothing.
void ZQAppController::addPlaybackViewIfNeed()
{
    QWidget *view = m_mplayerControl->playbackView();
    auto *window = qobject_cast<QMainWindow *>(m_mainWindow.data());
    if (!view || view->parentWidget() || !window || !window->centralWidget())
        return;
    // The parent comes first because trackWindowFrame returns early without one. The view stays
    // hidden until mplayerDidStartNotification shows it.
    view->setParent(window->centralWidget());
    trackWindowFrame();
    view->hide();
}

void ZQAppController::trackWindowFrame()
{
    QWidget *view = m_mplayerControl->playbackView();
    if (!view || !view->parentWidget() || !m_subWindowTrackView)
        return;
    // The label sits in the right-hand box and the view in the central widget, so the position
    // goes up to the window and down again. With the label at (652, 90) in the window and the
    // central widget at (0, 24), the view goes to (652, 66).
    const QPoint origin = m_subWindowTrackView->mapTo(view->parentWidget()->window(), QPoint(0, 0));
    const QPoint inParent = view->parentWidget()->mapFrom(view->parentWidget()->window(), origin);
    m_mplayerControl->adjust(QRect(inParent, m_subWindowTrackView->size()));
}

// ---- The task list ----

int ZQAppController::selectedCount() const
{
    return m_tableView ? static_cast<int>(m_tableView->viewSelectedCell().size()) : 0;
}

// With several rows selected this is the last path in the list's order; null means no list or no
// selection.
std::shared_ptr<ZQBasicMediaNode> ZQAppController::lastSelectedItem() const
{
    if (!m_tableView)
        return nullptr;
    const QList<ZQMediaPath> paths = m_tableView->viewSelectedCellPaths();
    // The top-level item at the row's main index, or its child at the child index.
    return paths.isEmpty() ? nullptr : m_tableView->mediaNodeAtPath(paths.last());
}

void ZQAppController::onCellWillRemoved(const KWNotification &notification)
{
    const auto *rows = std::any_cast<QList<KWCellView *>>(&notification.object);
    if (!rows || rows->isEmpty() || !m_tableView)
        return;
    const QList<KWCellRecord *> selected = m_tableView->viewSelectedCell();
    // The notification carries row views and the selection holds records, so the record is turned
    // into its view before the two first entries are compared.
    if (!selected.isEmpty() && m_tableView->viewForRecord(selected.first()) == rows->first())
        m_mplayerControl->stopPlay();
}

void ZQAppController::onCellWasClear(const KWNotification &)
{
    m_mplayerControl->stopPlay();
    showPreviewPictureOfItem(nullptr);
}

void ZQAppController::selectionDidChangeNotification(const KWNotification *notification)
{
    if (notification) {
        // A bool of true stops playback. False, another type or no notification leaves the player
        // running while the rest is refreshed.
        const bool *fromRow = std::any_cast<bool>(&notification->object);
        if (fromRow && *fromRow && m_mplayerControl->isPlayerBegin())
            m_mplayerControl->stopPlay();
    }
    const std::shared_ptr<ZQBasicMediaNode> item = lastSelectedItem();
    const int count = selectedCount();
    ZQFloatInfoWindowController *information = ZQFloatInfoWindowController::shareInstance();
    information->onSelectionDidChangedNotification(item);
    if (count == 0)
        information->hiddenTheWindow();
    bool playable = false;
    // Playback needs exactly one row: two selected rows leave both buttons disabled, as does a
    // single slideshow.
    if (count == 1 && item) {
        const int type = item->mediaType();
        // A DVD title (or merged titles) plays as a click on its thumbnail plays it: the DVD
        // item plays the title its row selected.
        playable = type != kZQMediaTypeSlideshow;
    }
    if (m_playAndStop)
        m_playAndStop->setEnabled(playable);
    if (m_pauseAndGoon)
        m_pauseAndGoon->setEnabled(playable);
    // A title keeps the picture already shown, since showPreviewPictureOfItem has no case of its
    // own for titles. The buttons are already set by now.
    if (item && item->nodeKind() == ZQNodeKind::DVDTitle)
        return;
    showPreviewPictureOfItem(item);
}

void ZQAppController::showPreviewPictureOfItem(const std::shared_ptr<ZQBasicMediaNode> &item)
{
    if (!m_subWindowTrackView)
        return;
    QImage image;
    if (const auto file = ZQNodeAs<KWFileNode>(item))
        image = file->thumbnail();
    else if (const auto dvd = ZQNodeAs<KWDVDNode>(item))
        image = dvd->thumbnail();
    else if (const auto slideshow = ZQNodeAs<KWGraphicsNode>(item))
        image = slideshow->thumbnail();
    // A null item, a kind without a case above or an empty thumbnail ends here; onCellWasClear
    // relies on that to reset the preview.
    if (image.isNull())
        image = KWImageStore::shared().imageNamed(QStringLiteral("our_company.png"));
    // The picture fits inside the frame the style draws.
    m_subWindowTrackView->ensurePolished();
    // Polishing first applies the style, so its border counts. The 320 by 180 label with a
    // one-pixel border leaves 318 by 178, and a 640 by 480 picture is scaled to 237 by 178,
    // keeping its shape.
    const QSize box = m_subWindowTrackView->contentsRect().size();
    m_subWindowTrackView->setPixmap(
        QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// ---- Loads ----

void ZQAppController::onLoadMediaFinishedNotification(const KWNotification &notification)
{
    // Cleared before the checks, so a load that brought nothing still ends the loading state.
    m_loading = false;
    if (m_mediaFiles.isEmpty() || !m_isNeedPreSelect)
        return;
    KWLog("-->Need to show profile list to let user choose.");
    const bool files = notification.userInfo.value(kKWMediaLoadTypeKey).toInt() == kKWMediaLoadTypeFiles;
    // The files flag is copied because the notification may be gone when this runs after the
    // update sheet.
    const auto present = [this, files] {
        // The chooser without Cancel: its Done gives every item the chosen profile.
        ZQProfileController *controller = profileController();
        // The choice goes to every item, under the type of what was loaded: no row's item.
        controller->setMediaNode(nullptr);
        controller->setChooserDoneAction(ZQAction::actionWithTargetSelector<ZQAppController>(
            this, [](ZQAppController &self, const std::any &profile, const std::any &) {
                if (const auto *chosen = std::any_cast<std::shared_ptr<KWProfile>>(&profile))
                    self.makeApply2All(*chosen);
            }));
        controller->setCancelButtonHidden(true);
        controller->setChooserShowType(files ? kZQProfileTypeVideo : kZQProfileTypeDVD);
        controller->presentProfileChooseAttectToWindow(m_mainWindow);
    };
    // The update sheet of the launch check stays on top until it ends; the chooser follows it.
    const QDialog *update = m_updateController ? m_updateController->panel() : nullptr;
    if (update && update->isVisible())
        KWShowAfterOpenSheet(m_mainWindow, this, present);
    else
        present();
    KWNotificationCenter::defaultCenter().post(kZQMediaTableViewRefreshAllCells);
}

// A null choice changes nothing. Items without KWProfileProtocol fail the dynamic_cast and are
// skipped.
void ZQAppController::makeApply2All(const std::shared_ptr<KWProfile> &profile)
{
    if (!profile)
        return;
    for (const std::shared_ptr<ZQBasicMediaNode> &item : m_mediaFiles) {
        if (auto *face = dynamic_cast<KWProfileProtocol *>(item.get()))
            face->setCurProfileOfSelectTrack(profile);
    }
    // Cleared after the chooser has finished telling its delegate, so a later chooser for one
    // row gives its choice to that row only.
    QTimer::singleShot(0, this, [this] {
        if (m_profileController)
            m_profileController->setChooserDoneAction(nullptr);
    });
}

// ---- Apply to all ----

void ZQAppController::onKWNotificationApplytoAllProfileSetting(const KWNotification &notification)
{
    // Does what makeApply2All does, but leaves the chooser's done action in place.
    const auto profile = objectAs<KWProfile>(notification);
    if (!profile)
        return;
    for (const std::shared_ptr<ZQBasicMediaNode> &item : m_mediaFiles) {
        if (auto *face = dynamic_cast<KWProfileProtocol *>(item.get()))
            face->setCurProfileOfSelectTrack(profile);
    }
}

void ZQAppController::onKWNotificationApplytoAllEditSetting(const KWNotification &notification)
{
    const auto setting = objectAs<KWBaseEditSetting>(notification);
    if (!setting)
        return;
    for (const std::shared_ptr<ZQBasicMediaNode> &item : m_mediaFiles) {
        // Photo slideshows have no edit setting.
        if (item->nodeKind() == ZQNodeKind::Slideshow)
            continue;
        if (auto *face = dynamic_cast<KWVideoEditProtocol *>(item.get())) {
            face->setEditSetting(setting);
            // Asked after setEditSetting, since the setting just applied can change the answer.
            if (!face->isEnableTrimming())
                continue;
            // The trim is kept as fractions of the length, so it scales with each item. On an
            // item too short to be trimmed it would cut where the editor lets no one change it:
            // such an item keeps its whole length. On a longer one a section scaled below the
            // shortest the editor accepts is widened to it.
            const int whole = face->currentVideoTrackDuration();
            if (!KWCanTrimDuration(whole)) {
                face->setEnableTrimming(false);
                continue;
            }
            // The times are read back after the setting was applied, so they are already scaled to
            // this item: a section from a tenth to a fifth reads 10 to 20 on a length of 100, but
            // 2 to 4 on a length of 20.
            const unsigned start = face->trimStartTime();
            const unsigned end = face->trimEndTime();
            const auto [fittedStart, fittedEnd] = KWTrimSectionWithinShortest(start, end, whole);
            // Written back only when the fit moved an end, so a long enough section keeps exactly
            // what setEditSetting gave it.
            if (fittedStart != start || fittedEnd != end) {
                face->setTrimStartTime(int(fittedStart));
                face->setTrimEndTime(fittedEnd);
            }
        }
    }
}

void ZQAppController::onKWNotificationApplytoAllNodeInfo(const KWNotification &notification)
{
    const auto info = objectAs<KWNodeInfo>(notification);
    if (!info)
        return;
    for (const std::shared_ptr<ZQBasicMediaNode> &item : m_mediaFiles) {
        if (auto *face = dynamic_cast<KWNodeInfoProtocol *>(item.get()))
            face->setNodeInfoOfSelectTrack(info);
    }
}

// ---- Tool windows ----

void ZQAppController::toolWindowDidClose(std::shared_ptr<ZQAppPluginProtocol> &field, const KWNotification &)
{
    // An empty member means that its window has already been handled, so a repeated notification
    // does nothing.
    if (!field)
        return;
    // Emptying the member first lets code that runs later in this method see the tool as closed,
    // while the local pointer keeps it alive until the end.
    const std::shared_ptr<ZQAppPluginProtocol> closing = std::move(field);
    field.reset();
    QWidget *toolWindow = closing->toolWindow();
    if (toolWindow && m_mainWindow) {
        // The main window takes the tool window's place by centring on it: with a 980 by 640 frame
        // and a centre at (700, 500), the top left corner goes to (211, 181).
        QRect frame = m_mainWindow->frameGeometry();
        frame.moveCenter(toolWindow->frameGeometry().center());
        m_mainWindow->move(frame.topLeft());
    }
    const QStringList files = closing->fileListNeedToConvert();
    std::shared_ptr<ZQAction> endAction;
    // The list is copied into the action, which may run after the tool is gone. Where files may
    // not be added, endAction stays null and the transition runs without it.
    if (canAddMediaWithType(kZQMediaKindFiles)) {
        endAction = ZQAction::actionWithTargetSelector<ZQAppController>(
            this, [files](ZQAppController &self, const std::any &, const std::any &) {
                self.addFilesFromContentOfFilesWithDelay(files);
            });
    } else if (!files.isEmpty()) {
        KWLog("Files of a closing tool window are not added while a DVD is listed: %@",
              files.join(QStringLiteral(", ")));
    }
    ZQWindowTransition::transition().flipWindowToIsForwardEndAction(toolWindow, m_mainWindow, false, endAction);
}

// This and the two reactions after it differ in the member they pass, which is the one that
// toolWindowDidClose empties.
void ZQAppController::onZQYoutubeWindowWillCloseNotification(const KWNotification &notification)
{
    toolWindowDidClose(m_youtube, notification);
}

void ZQAppController::onKWScreenRecorderWillDisappear(const KWNotification &notification)
{
    toolWindowDidClose(m_screenRecord, notification);
}

void ZQAppController::onZQCamerraRecorderWindowWillCloseNotification(const KWNotification &notification)
{
    toolWindowDidClose(m_cameraRecorderController, notification);
}
