/*
 * Runs the online-video window: it builds the widgets, lists the download jobs, hands them to the
 * shared download manager and previews a selected job in the player. Button clicks call the slots
 * here, the manager reports back through notifications, and the player reports through the
 * playbackDid... delegate calls. Three flags tie these paths together: m_isDownloadStarted drives
 * the start and stop button, m_stoppingDownloads marks a stop made by the user, and
 * m_isPlayerStarted marks a running preview. Closing goes through windowShouldClose, which may ask
 * first, and then windowWillClose, which stops the work and posts the closing notification.
 */
#include "youtube/ZQYoutubeControlller.h"

#include "CustomerTable/KWButton.h"
#include "CustomerTable/KWControlImages.h"
#include "CustomerTable/ZQSlider.h"
#include "mainwindow/KWUpdateViewController.h"
#include "mainwindow/ZQNotificationNames.h"
#include "mainwindow/ZelkVideoConverterAppDelegate.h"
#include "platform/KWImageStore.h"
#include "platform/KWPlatformActions.h"
#include "platform/KWUserDefaults.h"
#include "settings/KWSetting.h"
#include "settings/ZQVideoDownloadSetting.h"
#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "youtube/KWYoutubeCell.h"
#include "youtube/KWYoutubeDownloadManager.h"
#include "youtube/KWYoutubeImageView.h"
#include "youtube/KWYoutubeLinkNode.h"
#include "youtube/KWYoutubeParseController.h"
#include "youtube/KWYoutubeParser.h"
#include "youtube/KWYoutubeWindowImages.h"
#include "youtube/ZQButton.h"
#include "youtube/ZQOVPlayerControl.h"
#include "youtube/ZQPreloadSlider.h"
#include "youtube/ZQVideoDownloadOption.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <mutex>

namespace {

// Measured upwards from the bottom of the window, unlike Qt's own y. It holds as it stands at the
// height kWindowHeight; trackVideoWindowFrame adds half of the extra height to it.
constexpr int kVideoViewBaseY = 240;
constexpr int kVideoViewHeight = 390;
constexpr int kPreviewWidth = 400;
constexpr int kMargin = 12;
constexpr int kButtonSide = 40;
constexpr int kCloseAfterQuitMs = 250;
constexpr int kAttentionMs = 1000;
constexpr int kRefreshIntervalMs = 1000;

// Guards s_versionCheck, which setVersionCheck replaces and checkDylibVersion copies. The check
// runs from the copy, outside the lock, so a slow check does not block a replacement.
std::mutex s_versionCheckMutex;
// The plug-in's daily version check unless a test replaces it.
ZQYoutubeControlller::VersionCheck s_versionCheck = [] { return KWYoutubeParser::needUpdateYoutubeDownloader(); };

// Asks the shared settings on each call, so the callers here keep no copy that could go stale.
std::shared_ptr<ZQVideoDownloadSetting> downloadSetting()
{
    return KWSetting::shareSetting()->downloadSetting();
}

// The base name gets the suffix of the normal state: "yt_snapshot" loads "yt_snapshot_nor.png".
// The tool tip doubles as the accessible name because the button is given an image and no title.
KWButton *windowButton(const QString &base, const QString &toolTip, QWidget *parent)
{
    auto *button = new KWButton(parent);
    button->setNormalImage(KWImageStore::shared().imageNamed(base + QStringLiteral("_nor.png")));
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->resize(kButtonSide, kButtonSide);
    return button;
}

} // namespace

// The window: its close asks the controller first, and it tells the controller of resizes.
class ZQYoutubeWindow : public QWidget {
public:
    // No parent widget is passed, so Qt does not delete this window with another one; the
    // controller's destructor has to dispose of it.
    explicit ZQYoutubeWindow(ZQYoutubeControlller *controller)
        : QWidget(nullptr, Qt::Window), m_controller(controller)
    {
    }

protected:
    // Ignoring the event keeps the window open while the quit question is answered. The event is
    // accepted before windowWillClose runs, because the controller, and with it the window's
    // owner, may be gone once that call returns.
    void closeEvent(QCloseEvent *event) override
    {
        if (m_controller && !m_controller->windowShouldClose()) {
            event->ignore();
            return;
        }
        event->accept();
        // Last: the controller may be released by the notification this posts.
        if (m_controller)
            m_controller->windowWillClose();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (m_controller)
            m_controller->layoutWindow();
    }

private:
    // The window can outlive its controller for a moment, since the destructor deletes it later.
    // The guarded pointer is null by then, so late close and resize events skip the controller.
    QPointer<ZQYoutubeControlller> m_controller;
};

// The order matters: buildWindow looks up images by name, so they are registered first, and
// windowDidLoad fills widgets that buildWindow has created.
ZQYoutubeControlller::ZQYoutubeControlller(QObject *parent)
    : QObject(parent)
{
    KWRegisterYoutubeWindowImages();
    buildWindow();
    windowDidLoad();
}

// Can run inside the window's own closeEvent, when the closing notification releases the
// controller. The window is therefore hidden at once but deleted through deleteLater; a direct
// delete would destroy it while its event handler is still on the stack.
ZQYoutubeControlller::~ZQYoutubeControlller()
{
    // After a normal close this list is already empty; the loop matters when the controller is
    // destroyed without its window having been closed.
    for (const auto token : m_observations)
        KWNotificationCenter::defaultCenter().removeObserver(token);
    // Created without a parent in userWantOptionSetting, so nothing else in this class frees it.
    // Deleting null is fine when the options were not opened.
    delete m_downloadOptionController;
    if (m_window) {
        m_window->hide();
        m_window->deleteLater();
    }
}

QWidget *ZQYoutubeControlller::toolWindow() const
{
    return m_window.data();
}

// Calls ended before returning, whether or not anything had to be stopped. The function passed in
// must not be empty: calling an empty std::function throws.
void ZQYoutubeControlller::endForQuit(const std::function<void()> &ended)
{
    if (KWYoutubeDownloadManager::isYoutubeDownloaderDownloading()) {
        KWLog("The application quits during a download: the downloads are stopped.");
        userWantStopAll();
    }
    ended();
}

QWidget *ZQYoutubeControlller::window() const
{
    return m_window.data();
}

// ---- Building ----

void ZQYoutubeControlller::buildWindow()
{
    m_window = new ZQYoutubeWindow(this);
    QWidget *w = m_window;
    w->setObjectName(QStringLiteral("youtubeWindow"));
    w->setAutoFillBackground(true);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, KWControlWindowColor());
    palette.setColor(QPalette::WindowText, QColor(220, 223, 230));
    w->setPalette(palette);
    // The fixed offsets in layoutWindow rely on this minimum; a narrower window would shrink the
    // list until it had no room left.
    w->setMinimumSize(kWindowWidth, kWindowHeight);

    m_youtubeTable = new ZQYoutubeView(w);
    m_youtubeTable->setObjectName(QStringLiteral("youtubeTable"));
    m_youtubeTable->setStyleSheet(QStringLiteral("ZQYoutubeView, ZQYTView { background: rgb(58, 61, 68); }"));

    m_addNew = windowButton(QStringLiteral("yt_add_new"), tr("Add URL"), w);
    m_cleanFinished = windowButton(QStringLiteral("yt_clear_finished"), tr("Clear Finished"), w);
    m_cleanAll = windowButton(QStringLiteral("yt_clear_all_jobs"), tr("Clear All"), w);
    m_options = windowButton(QStringLiteral("yt_option"), tr("Options"), w);
    m_openFolder = windowButton(QStringLiteral("yt_open_folder"), tr("Open Download Folder"), w);
    m_browseFolder = windowButton(QStringLiteral("yt_browse_folder"), tr("Choose Download Folder"), w);
    m_downloadNowButton = new ZQButton(w);
    m_downloadNowButton->setObjectName(QStringLiteral("downloadNowButton"));
    m_downloadNowButton->setNormalImage(KWImageStore::shared().imageNamed(QStringLiteral("yt_download_now_nor.png")));
    m_downloadNowButton->setColorCompanets(QStringLiteral("1.0x1.0x1.0x1.0"));
    m_downloadNowButton->setTitle(tr("Download Now"));
    m_downloadNowButton->resize(140, 32);
    m_extFuncCheckButton = new QCheckBox(tr("Add downloaded videos to the conversion list"), w);
    m_extFuncCheckButton->adjustSize();

    m_previewArea = new QWidget(w);
    m_previewArea->setObjectName(QStringLiteral("previewArea"));
    m_ovPlaybackControl = new ZQOVPlayerControl(w, this);
    m_ytPlayStop = new KWButton(KWButton::Tracking::None, m_previewArea);
    m_ytPlayStop->setNormalImage(KWImageStore::shared().imageNamed(QStringLiteral("right_playback.png")));
    m_ytPlayStop->setAlternateImage(KWImageStore::shared().imageNamed(QStringLiteral("right_playback_down.png")));
    m_ytPlayStop->setToolTip(tr("Play"));
    m_ytPauseGoon = new KWButton(KWButton::Tracking::None, m_previewArea);
    m_ytPauseGoon->setNormalImage(KWImageStore::shared().imageNamed(QStringLiteral("right_pause.png")));
    m_ytPauseGoon->setAlternateImage(KWImageStore::shared().imageNamed(QStringLiteral("right_pause_down.png")));
    m_ytPauseGoon->setToolTip(tr("Pause"));
    m_ytDurationControl = new ZQPreloadSlider(m_previewArea);
    m_ytDurationControl->setObjectName(QStringLiteral("ytDurationControl"));
    m_ytVolumeControl = new ZQSlider(m_previewArea);
    m_ytVolumeControl->setMinValue(0);
    m_ytVolumeControl->setMaxValue(100);
    m_playedTimeField = new QLabel(QStringLiteral("00:00:00"), m_previewArea);
    m_leftTimeField = new QLabel(QStringLiteral("00:00:00"), m_previewArea);
    auto *volumeLabel = new QLabel(tr("Volume"), m_previewArea);
    volumeLabel->setObjectName(QStringLiteral("volumeLabel"));
    m_snapshot = windowButton(QStringLiteral("yt_snapshot"), tr("Take Snapshot"), m_previewArea);
    m_openSnapshots = windowButton(QStringLiteral("yt_open_folder"), tr("Open Snapshot Folder"), m_previewArea);
    m_checkNewVersion = windowButton(QStringLiteral("yt_update"), tr("Check for Updates"), m_previewArea);
    m_homePage = windowButton(QStringLiteral("yt_home_page"), tr("Home Page"), m_previewArea);
    m_openSite = windowButton(QStringLiteral("yt_open_site"), tr("Video Site"), m_previewArea);

    // These buttons are handed to the player control before makeInit, so that it finds them set.
    // The four buttons that are not handed over get their highlight images directly below.
    m_ovPlaybackControl->addNewPageLink = m_addNew;
    m_ovPlaybackControl->clearAllFinishNode = m_cleanFinished;
    m_ovPlaybackControl->clearAllNode = m_cleanAll;
    m_ovPlaybackControl->downloaderSetting = m_options;
    m_ovPlaybackControl->updateDownloader = m_checkNewVersion;
    m_ovPlaybackControl->openTargetFolder = m_openFolder;
    m_ovPlaybackControl->getSnapshot = m_snapshot;
    m_ovPlaybackControl->startDownloadButton = m_downloadNowButton;
    m_ovPlaybackControl->makeInit();
    m_browseFolder->setHighlightImageName(QStringLiteral("yt_browse_folder_on.png"));
    m_openSnapshots->setHighlightImageName(QStringLiteral("yt_open_folder_on.png"));
    m_homePage->setHighlightImageName(QStringLiteral("yt_home_page_on.png"));
    m_openSite->setHighlightImageName(QStringLiteral("yt_open_site_on.png"));

    connect(m_addNew, &QAbstractButton::clicked, this, &ZQYoutubeControlller::userWantAddNewURL);
    connect(m_cleanFinished, &QAbstractButton::clicked, this, &ZQYoutubeControlller::userWantCleanFinished);
    connect(m_cleanAll, &QAbstractButton::clicked, this, &ZQYoutubeControlller::userWantCleanAll);
    connect(m_options, &QAbstractButton::clicked, this, &ZQYoutubeControlller::userWantOptionSetting);
    connect(m_openFolder, &QAbstractButton::clicked, this, &ZQYoutubeControlller::OpenDestFolder);
    connect(m_browseFolder, &QAbstractButton::clicked, this, &ZQYoutubeControlller::browse2SelectDestFolder);
    connect(m_downloadNowButton, &QAbstractButton::clicked, this, &ZQYoutubeControlller::userStartDownload);
    connect(m_homePage, &QAbstractButton::clicked, this, &ZQYoutubeControlller::onOpenHomePage);
    connect(m_openSite, &QAbstractButton::clicked, this, &ZQYoutubeControlller::onOpenYoutube);
    connect(m_checkNewVersion, &QAbstractButton::clicked, this, &ZQYoutubeControlller::onCheckNewVersion);
    connect(m_ytPlayStop, &QAbstractButton::clicked, this, &ZQYoutubeControlller::playAndStopYTVideo);
    connect(m_ytPauseGoon, &QAbstractButton::clicked, this, &ZQYoutubeControlller::pauseAndGoonYTVideo);
    connect(m_snapshot, &QAbstractButton::clicked, this, &ZQYoutubeControlller::userWantGetSnapshot);
    connect(m_openSnapshots, &QAbstractButton::clicked, this, &ZQYoutubeControlller::userWantOpenSnapshotDir);
    // Qt holds back the resize event of a window that is still hidden, so the first layout is done
    // by an explicit call.
    w->resize(kWindowWidth, kWindowHeight);
    layoutWindow();
}

// Places everything from the window's current size. For a window of 1000 by 700 the list is 1000 -
// 400 - 36 = 564 wide and spans x 12 to 576, the preview starts at 588, and the button bar starts
// at y 648. The list is 624 high and ends at 636, 12 above the bar.
void ZQYoutubeControlller::layoutWindow()
{
    if (!m_window)
        return;
    const int width = m_window->width();
    const int height = m_window->height();
    const int listWidth = width - kPreviewWidth - 3 * kMargin;
    const int barTop = height - kMargin - kButtonSide;
    m_youtubeTable->setGeometry(kMargin, kMargin, listWidth, barTop - 2 * kMargin);
    int x = kMargin;
    // Each button takes 40 plus a gap of 6, so after six of them x is 12 + 6 * 46 = 288 and the
    // download button starts at 296. A button added to this list pushes the download button and
    // the check box to the right.
    for (KWButton *button : {m_addNew, m_cleanFinished, m_cleanAll, m_options, m_openFolder, m_browseFolder}) {
        button->move(x, barTop);
        x += kButtonSide + 6;
    }
    m_downloadNowButton->move(x + 8, barTop + (kButtonSide - m_downloadNowButton->height()) / 2);
    m_extFuncCheckButton->move(m_downloadNowButton->geometry().right() + 14,
                               barTop + (kButtonSide - m_extFuncCheckButton->height()) / 2);

    const int previewX = width - kPreviewWidth - kMargin;
    // The area covers the full window height from y 0, so a y value inside it equals the window's
    // y. The positions below rely on that.
    m_previewArea->setGeometry(previewX, 0, kPreviewWidth, height);
    // Must follow the line above, because the video frame takes its x from the preview area.
    trackVideoWindowFrame();
    // The controls live in the bottom 240 points, under the video.
    const int controlsTop = height - kVideoViewBaseY + 14;
    m_ytPlayStop->setGeometry(0, controlsTop, 32, 32);
    m_ytPauseGoon->setGeometry(38, controlsTop, 32, 32);
    m_playedTimeField->setGeometry(80, controlsTop + 8, 60, 16);
    // Fills the space between the two time fields: 400 - 142 - 66 = 192 wide, ending at 334, 6
    // before the remaining time at 340.
    m_ytDurationControl->setGeometry(142, controlsTop + 8, kPreviewWidth - 142 - 66, 16);
    m_leftTimeField->setGeometry(kPreviewWidth - 60, controlsTop + 8, 60, 16);
    const int volumeTop = controlsTop + 48;
    // The label is not kept as a member but found by its object name. If the name changes in
    // buildWindow and not here, the label is silently left unplaced.
    if (auto *label = m_previewArea->findChild<QLabel *>(QStringLiteral("volumeLabel")))
        label->setGeometry(0, volumeTop, 60, 16);
    m_ytVolumeControl->setGeometry(64, volumeTop, 160, 16);
    m_snapshot->move(kPreviewWidth - 2 * kButtonSide - 6, volumeTop - 12);
    m_openSnapshots->move(kPreviewWidth - kButtonSide, volumeTop - 12);
    const int linksTop = height - kMargin - kButtonSide;
    m_checkNewVersion->move(kPreviewWidth - 3 * kButtonSide - 12, linksTop);
    m_homePage->move(kPreviewWidth - 2 * kButtonSide - 6, linksTop);
    m_openSite->move(kPreviewWidth - kButtonSide, linksTop);
}

// Keeps the video at a fixed size and moves it up by half of the window's extra height. With a
// window 100 taller than kWindowHeight, bottomY is 50 + 240 = 290, so the frame's top is at height
// - 290 - 390. The subtraction from height turns the distance from the bottom into Qt's y, which
// counts from the top.
void ZQYoutubeControlller::trackVideoWindowFrame()
{
    if (!m_window)
        return;
    const int height = m_window->height();
    const double bottomY = (height - kWindowHeight) * 0.5 + kVideoViewBaseY;
    const QRect frame(m_previewArea->x(), int(height - bottomY) - kVideoViewHeight, kPreviewWidth, kVideoViewHeight);
    // Video and logo share one frame, so showVideoView can swap them without moving anything.
    m_ovPlaybackControl->openglView()->setGeometry(frame);
    m_ovPlaybackControl->logo()->setGeometry(frame);
    m_ovPlaybackControl->forceRedraw();
}

// ---- Load ----

void ZQYoutubeControlller::windowDidLoad()
{
    const auto setting = downloadSetting();
    // The setting is read into the member here once; later changes reach the member through the
    // folder panel or the downloadTargetChanged signal.
    m_destFolderPath = setting->downloadTarget();
    m_ovPlaybackControl->setPlayerVolume(setting->volume());
    m_ytVolumeControl->setValue(setting->volume());
    m_ovPlaybackControl->setDelegate(this);
    connect(m_ytVolumeControl, &ZQSlider::triggered, this, &ZQYoutubeControlller::changeVideoVolume);
    connect(m_ytDurationControl, &ZQSlider::triggered, this, &ZQYoutubeControlller::changeVideoDrution);
    m_ytDurationControl->setValue(0);
    // There is nothing to seek in yet; playbackDidStarted enables the slider and playbackDidEnded
    // disables it again.
    m_ytDurationControl->setEnabled(false);
    // Queued: a row's removal announces the values before the row has gone.
    connect(this, &ZQYoutubeControlller::playbackValuesChanged, this, &ZQYoutubeControlller::refreshPreviewControls,
            Qt::QueuedConnection);
    // Called directly for the initial state, since a queued refresh would wait for the event loop.
    refreshPreviewControls();
    m_extFuncCheckButton->setChecked(setting->isAdd2ListOrCopy2iTunes());
    m_youtubeTable->setDelegate(this);
    m_window->setWindowTitle(KWBundleName() + tr(" - YouTube Downloader"));
    showCompanyLogo();
    showVideoView(false);

    // Both buttons are decided once, at load. An address that is set later does not enable them
    // while this window lives.
    m_homePage->setEnabled(!ZelkVideoConverterAppDelegate::homePageAddress(false).isEmpty());
    m_openSite->setEnabled(!KWUserDefaults::standardUserDefaults().stringForKey(kZQOnlineVideoSiteURLKey).isEmpty());

    KWNotificationCenter &center = KWNotificationCenter::defaultCenter();
    // The returned tokens are kept, since removing the observers needs them. The handlers capture
    // this, so they must be removed before the controller goes.
    m_observations << center.addObserver(this, kKWNotificationAYoutubeDownloadFinished, [this](const KWNotification &n) {
        onKWNotificationAYoutubeDownloadFinished(n);
    });
    m_observations << center.addObserver(this, kKWNotificationFinishedDownloadProcess,
                                         [this](const KWNotification &) { onKWNotificationFinishedDownloadProcess(); });
    checkDylibVersion();
}

// Affects checks that start afterwards. The constructor already starts one through windowDidLoad,
// so a replacement has to be set before the controller is created. An empty function turns the
// check off.
void ZQYoutubeControlller::setVersionCheck(VersionCheck check)
{
    std::lock_guard<std::mutex> lock(s_versionCheckMutex);
    s_versionCheck = std::move(check);
}

// Runs the check on a pool thread, so a slow one does not freeze the window. A result of true
// means the engine is outdated, and the notice is then posted to the application's thread. The
// guarded pointer is examined there, so a controller that was deleted or closed in the meantime
// shows nothing.
void ZQYoutubeControlller::checkDylibVersion()
{
    VersionCheck check;
    {
        std::lock_guard<std::mutex> lock(s_versionCheckMutex);
        check = s_versionCheck;
    }
    if (!check)
        return;
    QPointer<ZQYoutubeControlller> guard(this);
    QThreadPool::globalInstance()->start([check, guard] {
        if (!check())
            return;
        QMetaObject::invokeMethod(qApp, [guard] {
            if (guard && guard->m_window && !guard->m_closed)
                guard->displayUpgradeApplicationNotify();
        }, Qt::QueuedConnection);
    });
}

// Builds an alert with OK and Cancel but does not show it: the caller adds its text and handler
// and then calls open, which returns at once. The answer therefore arrives in the finished handler
// and not as a return value.
QMessageBox *ZQYoutubeControlller::makeAlert(const QString &text, bool critical)
{
    auto *alert = new QMessageBox(m_window);
    // The deletion on close goes through deleteLater, so the finished handlers can still read the
    // clicked button and the check box.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setText(text);
    alert->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    alert->setDefaultButton(QMessageBox::Ok);
    // The critical argument matters only when this image is not found and a standard icon has to
    // stand in.
    const QImage icon = KWImageStore::shared().imageNamed(QStringLiteral("youtubedownloaderIcon.png"));
    if (!icon.isNull())
        alert->setIconPixmap(QPixmap::fromImage(icon));
    else
        alert->setIcon(critical ? QMessageBox::Critical : QMessageBox::Warning);
    m_currentAlert = alert;
    // Connected before the callers' own handlers, so Qt runs it first and m_currentAlert is
    // already clear when they act. The comparison keeps an older alert from clearing the pointer
    // of a newer one.
    connect(alert, &QMessageBox::finished, this, [this, alert] {
        if (m_currentAlert == alert)
            m_currentAlert.clear();
    });
    return alert;
}

void ZQYoutubeControlller::displayUpgradeApplicationNotify()
{
    QMessageBox *alert = makeAlert(tr("YouTube Download Engine Outdated"), false);
    alert->setInformativeText(
        tr("The YouTube downloader engine is now outdated, please visit our website to get the latest version."));
    connect(alert, &QMessageBox::finished, this, [alert](int) {
        if (alert->clickedButton() != alert->button(QMessageBox::Ok))
            return;
        // Only the first preferred language counts: "ja, en" opens the Japanese page, "en, ja" the
        // general one. An empty list yields an empty string and so the general page.
        const bool japanese = KWUserDefaults::standardUserDefaults().appleLanguages().value(0) == QLatin1String("ja");
        KWOpenURLInBrowser(ZelkVideoConverterAppDelegate::homePageAddress(japanese));
    });
    alert->open();
}

// ---- Jobs ----

bool ZQYoutubeControlller::isAllDownloadjobFinished() const
{
    for (const auto &job : m_youtubeTable->dataSource()) {
        if (job->state() != KWYoutubeNodeStateFinished)
            return false;
    }
    return true;
}

void ZQYoutubeControlller::userWantAddNewURL()
{
    if (!m_window)
        return;
    // Created on first use and then kept, so the signal is connected once; connecting on each
    // opening would add the chosen video several times.
    if (!m_parseController) {
        m_parseController = new KWYoutubeParseController(m_window);
        connect(m_parseController, &KWYoutubeParseController::userHaveChoosedWhatHeWant, this, [this] {
            const QVariantMap chosen = m_parseController->needDownloadNodeAndCover();
            const auto link = chosen.value(kKWYoutubeParseLinkNodeKey).value<std::shared_ptr<KWYoutubeLinkNode>>();
            // A choice without a link adds nothing. The cover may be missing; it is then passed on
            // as a null image.
            if (link)
                addDownloadJob(link, chosen.value(kKWYoutubeParseCoverKey).value<QImage>());
        });
    }
    m_parseController->displayPanelWithWindow(m_window);
}

// Wraps the link in a new job and adds its row. While the manager is downloading, the job joins
// the running queue at once; otherwise it waits in the list until the download button is pressed.
void ZQYoutubeControlller::addDownloadJob(const std::shared_ptr<KWYoutubeLinkNode> &link, const QImage &cover)
{
    if (!link)
        return;
    auto job = KWYoutubeNode::youtubeNode();
    job->setYoutubeLink(link);
    m_youtubeTable->addYoutubeVideoWithCover(job, cover);
    if (KWYoutubeDownloadManager::isYoutubeDownloaderDownloading())
        KWYoutubeDownloadManager::addYoutubeDownloadJob(job, m_destFolderPath);
    m_youtubeTable->reloadData();
}

// Changes the flag and the button title together, since the title tells the user what the next
// click in userStartDownload will do.
void ZQYoutubeControlller::setDownloadStarted(bool started)
{
    m_isDownloadStarted = started;
    m_downloadNowButton->setTitle(started ? tr("Stop All") : tr("Download Now"));
}

// One button for both directions: with downloads started it stops them, otherwise it hands the
// whole list to the manager. An empty list does nothing either way.
void ZQYoutubeControlller::userStartDownload()
{
    const auto jobs = m_youtubeTable->dataSource();
    if (jobs.isEmpty())
        return;
    if (m_isDownloadStarted) {
        m_downloadNowButton->setTitle(tr("Download Now"));
        userWantStopAll();
        m_isDownloadStarted = false;
        return;
    }
    // A folder that cannot be made or written is refused before anything downloads.
    if (!KWYoutubeDownloadManager::prepareOutputDir(m_destFolderPath)) {
        QMessageBox *alert = makeAlert(tr("The download folder \"%1\" cannot be created or written. Choose another "
                                          "folder in the options.")
                                           .arg(m_destFolderPath),
                                       false);
        // Replaces the OK and Cancel of makeAlert, because there is nothing to decide here.
        alert->setStandardButtons(QMessageBox::Ok);
        alert->open();
        return;
    }
    // The window counts as started only when the manager took at least one job. With a result of 0
    // the button keeps its title and the next click tries again.
    if (KWYoutubeDownloadManager::addYoutubeDownloadJobs(jobs, m_destFolderPath) > 0)
        setDownloadStarted(true);
}

// Sets the flag for the duration of cancelAll, so that a finish notification posted during that
// call is recognised as a stop by the user. The old value is restored instead of false: in a
// nested call the inner one puts back true, and the outer stop stays marked until its own
// cancelAll returns.
void ZQYoutubeControlller::stopDownloads()
{
    const bool wasStopping = m_stoppingDownloads;
    m_stoppingDownloads = true;
    KWYoutubeDownloadManager::cancelAll();
    m_stoppingDownloads = wasStopping;
}

// Unfinished jobs go back to idle so that they can be started again. Finished ones keep their
// state, which isAllDownloadjobFinished depends on.
void ZQYoutubeControlller::userWantStopAll()
{
    stopDownloads();
    for (const auto &job : m_youtubeTable->dataSource()) {
        if (job->state() != KWYoutubeNodeStateFinished)
            job->setState(KWYoutubeNodeStateIdle);
    }
}

// Takes the job out of the download only; its row is not touched here.
void ZQYoutubeControlller::skippedYoutubeNode(const std::shared_ptr<KWYoutubeNode> &job)
{
    KWYoutubeDownloadManager::cancelYoutubeDownloadJob(job);
}

void ZQYoutubeControlller::removeYoutubeNode(const std::shared_ptr<KWYoutubeNode> &job)
{
    // A job still in the download queue leaves it with its row; otherwise it would download
    // unseen and be announced.
    const KWYoutubeDownloadManager *manager = KWYoutubeDownloadManager::sharedManager();
    if (job && manager && manager->downloadJobs().contains(job))
        KWYoutubeDownloadManager::cancelYoutubeDownloadJob(job);
    // A running preview stops whichever row is removed. The logo then replaces the cover that
    // selectYoutubeNode may have put in the view.
    stopPreviewOrAnnounce();
    showCompanyLogo();
}

// Shows the job's thumbnail in the logo view, which is visible while no video is. A job without a
// cell is ignored, since both the selection mark and the thumbnail belong to the cell. The
// announcement follows because the selection decides whether Play is enabled.
void ZQYoutubeControlller::selectYoutubeNode(const std::shared_ptr<KWYoutubeNode> &job)
{
    if (!job || !job->cell())
        return;
    job->cell()->setIsSelected(true);
    m_ovPlaybackControl->logo()->setImage(job->cell()->thumbnailView()->image());
    announcePlaybackValues();
}

bool ZQYoutubeControlller::isCanPlayback() const
{
    return m_youtubeTable->selelectedNode() != nullptr;
}

void ZQYoutubeControlller::announcePlaybackValues()
{
    Q_EMIT playbackValuesChanged();
}

void ZQYoutubeControlller::showCompanyLogo()
{
    m_ovPlaybackControl->logo()->setImage(KWImageStore::shared().imageNamed(QStringLiteral("our_company.png")));
}

// ---- Manager notifications ----

void ZQYoutubeControlller::onKWNotificationAYoutubeDownloadFinished(const KWNotification &notification)
{
    // The box is read at the moment a download finishes, so ticking it later does not bring in
    // files that finished before.
    if (!m_extFuncCheckButton->isChecked())
        return;
    // The pointer form of any_cast yields null for a payload of another type, where the value form
    // would throw.
    if (const QString *path = std::any_cast<QString>(&notification.object))
        m_downloadedURLCache << *path;
}

// Resets the jobs, the flag and the button title for each kind of end, including a stop by the
// user. What follows the m_stoppingDownloads check is kept for runs that ended by themselves.
void ZQYoutubeControlller::onKWNotificationFinishedDownloadProcess()
{
    for (const auto &job : m_youtubeTable->dataSource()) {
        if (job->state() != KWYoutubeNodeStateFinished)
            job->setState(KWYoutubeNodeStateIdle);
    }
    setDownloadStarted(false);
    if (m_window)
        QApplication::alert(m_window, kAttentionMs);
    // Only a run that ended by itself opens the folder or powers the computer off; a stop by
    // the user is no end.
    if (m_stoppingDownloads)
        return;
    if (downloadSetting()->isFinishedOpenTarget())
        OpenDestFolder();
    downloadFinishedAndDoExtFunc();
}

// Needs both the check box of this window and the shut-down setting; either one alone leaves the
// computer on.
void ZQYoutubeControlller::downloadFinishedAndDoExtFunc()
{
    if (m_extFuncCheckButton->isChecked() && downloadSetting()->isFinishedShutdown())
        KWShutDownComputer();
}

// The box is checked again here: unticking it after the downloads holds the collected paths back,
// and ticking it again brings them back, since reading does not empty the list.
QStringList ZQYoutubeControlller::fileListNeedToConvert()
{
    if (!m_extFuncCheckButton->isChecked())
        return {};
    return m_downloadedURLCache;
}

// ---- Clearing ----

void ZQYoutubeControlller::userWantCleanFinished()
{
    showCompanyLogo();
    m_youtubeTable->removeFinishedVideo();
    m_youtubeTable->reloadData();
    stopPreviewOrAnnounce();
}

void ZQYoutubeControlller::userWantCleanAll()
{
    if (m_youtubeTable->dataSource().isEmpty())
        return;
    // The question only opens here; the list stays as it is until the finished handler reports OK.
    QMessageBox *alert = makeAlert(tr("Are you sure you want to remove all download jobs?"), true);
    connect(alert, &QMessageBox::finished, this,
            [this, alert](int) { removeDownloadJobAlertDidEnd(alert->clickedButton() == alert->button(QMessageBox::Ok)); });
    alert->open();
}

// The downloads stop before the rows go, so the manager is not left working on jobs that have no
// row. The jobs need no reset to idle because they are all removed, and the last call restores the
// button title even if no finish notification comes.
void ZQYoutubeControlller::removeDownloadJobAlertDidEnd(bool ok)
{
    if (!ok)
        return;
    stopDownloads();
    m_youtubeTable->removeAllVideo();
    m_youtubeTable->reloadData();
    showCompanyLogo();
    stopPreviewOrAnnounce();
    setDownloadStarted(false);
}

// ---- Options, folders and pages ----

void ZQYoutubeControlller::userWantOptionSetting()
{
    // Created on first use without a parent; the destructor deletes it. The signal keeps
    // m_destFolderPath in step with the options sheet, since the setting is not read again after
    // load.
    if (!m_downloadOptionController) {
        m_downloadOptionController = new ZQVideoDownloadOption;
        connect(m_downloadOptionController, &ZQVideoDownloadOption::downloadTargetChanged, this,
                [this](const QString &folder) { m_destFolderPath = folder; });
    }
    m_downloadOptionController->displayPanelWithWindow(m_window);
}

void ZQYoutubeControlller::OpenDestFolder()
{
    if (!m_destFolderPath.isEmpty())
        KWPlatformActions::shared().openPath(m_destFolderPath);
}

void ZQYoutubeControlller::browse2SelectDestFolder()
{
    auto *panel = new QFileDialog(m_window);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly, true);
    panel->setDirectory(m_destFolderPath);
    panel->setWindowModality(Qt::WindowModal);
    // The choice is read while the panel still exists. An empty selection becomes an empty path,
    // which targetOpenPanelDidEnd ignores just like a cancel.
    connect(panel, &QFileDialog::finished, this, [this, panel](int result) {
        const QStringList chosen = panel->selectedFiles();
        targetOpenPanelDidEnd(result == QDialog::Accepted, chosen.isEmpty() ? QString() : chosen.last());
    });
    panel->open();
}

// Stores the folder in the member for this window and in the setting for the next one. The path is
// made absolute and normalised first: "/videos/old/../new/" becomes "/videos/new".
void ZQYoutubeControlller::targetOpenPanelDidEnd(bool ok, const QString &folder)
{
    if (!ok || folder.isEmpty())
        return;
    const QString cleaned = QDir::cleanPath(QDir(folder).absolutePath());
    m_destFolderPath = cleaned;
    downloadSetting()->setDownloadTarget(cleaned);
}

void ZQYoutubeControlller::onOpenYoutube()
{
    // Read again on the click, because the button was enabled from the value at load and the
    // address may have been emptied since.
    const QString address = KWUserDefaults::standardUserDefaults().stringForKey(kZQOnlineVideoSiteURLKey);
    if (!address.isEmpty())
        KWOpenURLInBrowser(address);
}

void ZQYoutubeControlller::onCheckNewVersion()
{
    if (!m_window)
        return;
    if (!m_updateController)
        m_updateController = new KWUpdateViewController(this);
    m_updateController->showUpgradePanel(m_window);
}

void ZQYoutubeControlller::onOpenHomePage()
{
    KWOpenURLInBrowser(ZelkVideoConverterAppDelegate::homePageAddress(false));
}

// The slider runs from 0 to 100, and its value goes unscaled to both the setting and the player.
// Each move is stored, so the next window starts at the same volume.
void ZQYoutubeControlller::changeVideoVolume()
{
    const float volume = float(m_ytVolumeControl->value());
    downloadSetting()->setVolume(volume);
    m_ovPlaybackControl->setPlayerVolume(volume);
}

// ---- Closing ----

bool ZQYoutubeControlller::windowShouldClose()
{
    if (m_youtubeTable->dataSource().isEmpty() || isAllDownloadjobFinished())
        return true;
    if (downloadSetting()->donotShowQuitWarningAgain())
        return true;
    alerUserDownloadNotFinished();
    return false;
}

void ZQYoutubeControlller::alerUserDownloadNotFinished()
{
    // Covers each alert that makeAlert built, not just this one: a close request while the
    // question about removing all jobs is open brings up no second alert.
    if (m_currentAlert)
        return;
    QMessageBox *alert = makeAlert(tr("Are you sure you want to quit %1?").arg(KWBundleName()), false);
    alert->setInformativeText(QString());
    auto *suppress = new QCheckBox(tr("Do not show this message again"), alert);
    alert->setCheckBox(suppress);
    connect(alert, &QMessageBox::finished, this, [this, alert, suppress](int) {
        quitAlertDidEnd(alert->clickedButton() == alert->button(QMessageBox::Ok), suppress->isChecked());
    });
    alert->open();
}

void ZQYoutubeControlller::quitAlertDidEnd(bool ok, bool suppressAgain)
{
    // Cancel stores nothing, so a ticked "Do not show this message again" takes effect only
    // together with OK.
    if (!ok)
        return;
    downloadSetting()->setDonotShowQuitWarningAgain(suppressAgain);
    stopDownloads();
    // Needed for the second close: with the list empty, windowShouldClose agrees. If the jobs
    // stayed, the same question would come up again unless it had been suppressed.
    m_youtubeTable->removeAllVideo();
    m_youtubeTable->reloadData();
    // The close goes through closeEvent like one made by the user. With this as the timer's
    // context, the call is dropped if the controller is deleted within the 250 ms.
    QTimer::singleShot(kCloseAfterQuitMs, this, [this] {
        if (m_window)
            m_window->close();
    });
}

// Runs once per controller; m_closed keeps a repeated close event from posting the notification
// twice and keeps a late version check from opening its notice. The observers are removed after
// stopDownloads, so a finish notification posted during the stop still arrives while it is marked
// as the user's. The posted object is cast to ZQAppPluginProtocol, so receivers get that pointer
// type and not the controller's own.
void ZQYoutubeControlller::windowWillClose()
{
    if (m_closed)
        return;
    m_closed = true;
    downloadSetting()->setIsAdd2ListOrCopy2iTunes(m_extFuncCheckButton->isChecked());
    stopDownloads();
    if (m_isPlayerStarted)
        m_ovPlaybackControl->stopPlay();
    for (const auto token : m_observations)
        KWNotificationCenter::defaultCenter().removeObserver(token);
    // Emptied so that the destructor does not remove the same tokens a second time.
    m_observations.clear();
    // Last: the main window may release this controller while handling it.
    KWNotificationCenter::defaultCenter().post(kZQYoutubeWindowWillCloseNotification,
                                               static_cast<ZQAppPluginProtocol *>(this));
}

// ---- Preview ----

void ZQYoutubeControlller::refreshPreviewControls()
{
    // A running preview keeps the button enabled even without a selected row; otherwise it could
    // not be stopped after its row had gone.
    m_ytPlayStop->setEnabled(isCanPlayback() || m_isPlayerStarted);
    m_ytPauseGoon->setEnabled(isPlayBackReady());
    m_snapshot->setEnabled(isSnapshotReady());
}

// Shows exactly one of the two views that share the video frame: true the video, false the logo or
// cover.
void ZQYoutubeControlller::showVideoView(bool video)
{
    m_ovPlaybackControl->logo()->setVisible(!video);
    m_ovPlaybackControl->openglView()->setVisible(video);
}

// The button shows what a click will do, not the current state: while playing it carries
// "right_stop.png" with "right_stop_down.png" for the pressed look.
void ZQYoutubeControlller::setPlayStopImages(bool playing)
{
    const QString base = playing ? QStringLiteral("right_stop") : QStringLiteral("right_playback");
    m_ytPlayStop->setNormalImage(KWImageStore::shared().imageNamed(base + QStringLiteral(".png")));
    m_ytPlayStop->setAlternateImage(KWImageStore::shared().imageNamed(base + QStringLiteral("_down.png")));
    m_ytPlayStop->setToolTip(playing ? tr("Stop") : tr("Play"));
}

// As with Play and Stop, the picture names the next action: a paused preview shows
// "right_continue.png".
void ZQYoutubeControlller::setPauseImages(bool paused)
{
    const QString base = paused ? QStringLiteral("right_continue") : QStringLiteral("right_pause");
    m_ytPauseGoon->setNormalImage(KWImageStore::shared().imageNamed(base + QStringLiteral(".png")));
    m_ytPauseGoon->setAlternateImage(KWImageStore::shared().imageNamed(base + QStringLiteral("_down.png")));
    m_ytPauseGoon->setToolTip(paused ? tr("Continue") : tr("Pause"));
}

void ZQYoutubeControlller::playAndStopYTVideo()
{
    if (m_isPlayerStarted) {
        m_ovPlaybackControl->stopPlay();
        setPlayStopImages(false);
        showVideoView(false);
    } else if (const auto job = m_youtubeTable->selelectedNode()) {
        const auto segment = job->selectedSgmt();
        // Only the first address of the selected segment is tried. Without a segment or an address
        // the string stays empty, and the player call below has to accept or refuse it.
        const QString address = segment && !segment->videoURLs().isEmpty() ? segment->videoURLs().first() : QString();
        // The cache size and the video size are set before the call that starts the stream.
        m_ovPlaybackControl->setCacheBufferSizeInMB(job->bestCacheSizeForVideo());
        m_ovPlaybackControl->setVideoSizeInMB(job->videoSize());
        // An address the preview refuses (not http or https) leaves everything as it was.
        if (!m_ovPlaybackControl->playOnlineVideoWidthAddress(address))
            return;
        showVideoView(true);
        setPlayStopImages(true);
        // Takes the playing mark off the job of an earlier preview. If the same job plays again it
        // is skipped here and simply marked once more.
        if (const auto previous = m_playingJob.lock(); previous && previous != job)
            previous->setIsPlaying(false);
        job->setIsPlaying(true);
        // Held weakly, judging by the lock calls, so a job removed from the list is not kept alive
        // by the preview; each use has to check the locked pointer.
        m_playingJob = job;
    } else {
        showVideoView(true);
    }
    m_isPlayerStarted = !m_isPlayerStarted;
    announcePlaybackValues();
}

// The job passed in is not used: what plays is the row selected in the table, and during a preview
// the call stops it.
void ZQYoutubeControlller::playYoutubeNode(const std::shared_ptr<KWYoutubeNode> &)
{
    playAndStopYTVideo();
}

// Both branches end in an announcement, since playAndStopYTVideo makes one itself after stopping.
// Callers can therefore rely on the controls being refreshed.
void ZQYoutubeControlller::stopPreviewOrAnnounce()
{
    if (m_isPlayerStarted)
        playAndStopYTVideo();
    else
        announcePlaybackValues();
}

void ZQYoutubeControlller::pauseAndGoonYTVideo()
{
    if (m_ovPlaybackControl->status() == 2)
        return;
    m_ovPlaybackControl->pauseOrContinue();
    // Read again after the call, because the picture follows the state the player really reached.
    // Status 3 shows Continue and status 1 shows Pause; with another value the button stays as it
    // was.
    const int status = m_ovPlaybackControl->status();
    if (status == 3)
        setPauseImages(true);
    else if (status == 1)
        setPauseImages(false);
}

void ZQYoutubeControlller::changeVideoDrution()
{
    m_ovPlaybackControl->seekToDurationInPercent(m_ytDurationControl->value());
}

void ZQYoutubeControlller::userWantGetSnapshot()
{
    m_ovPlaybackControl->saveSnapshotToDirectory(m_destFolderPath);
}

void ZQYoutubeControlller::userWantOpenSnapshotDir()
{
    KWPlatformActions::shared().openPath(ZQOVPlayerControl::snapshotDirectory());
}

// Removes the old timer first, so a start followed by a continue leaves one timer and not two. The
// first update comes one interval, 1000 ms, after the start.
void ZQYoutubeControlller::startRefreshTimer()
{
    stopRefreshTimer();
    m_refeshUpdateTimer = new QTimer(this);
    m_refeshUpdateTimer->setInterval(kRefreshIntervalMs);
    connect(m_refeshUpdateTimer, &QTimer::timeout, this, &ZQYoutubeControlller::updateAndRefeshInfo);
    m_refeshUpdateTimer->start();
}

void ZQYoutubeControlller::stopRefreshTimer()
{
    // The guarded pointer becomes null by itself when the timer is deleted, so a repeated stop
    // deletes null, which does nothing.
    delete m_refeshUpdateTimer.data();
}

// Each time is rounded to whole seconds on its own, so the two fields can add up to one second
// more than the length: 10.5 played and 20.5 left show as 11 and 21, although the video has 31.
void ZQYoutubeControlller::updateAndRefeshInfo()
{
    m_playedTimeField->setText(KWFormatDuration(qRound64(m_ovPlaybackControl->currentPlaybackTime())));
    m_leftTimeField->setText(KWFormatDuration(qRound64(m_ovPlaybackControl->currentLeftTime())));
    // The slider takes two percentages: the position played and the part already loaded.
    m_ytDurationControl->setValue(m_ovPlaybackControl->currentPlaybackPercent(),
                                  m_ovPlaybackControl->currentLoadingPercent());
}

void ZQYoutubeControlller::playbackDidStarted(ZQOVPlayerControl *)
{
    m_ytDurationControl->setEnabled(true);
    startRefreshTimer();
}

// The fields and the slider keep their last values during the pause, and the slider stays enabled.
void ZQYoutubeControlller::playbackDidPaused(ZQOVPlayerControl *)
{
    stopRefreshTimer();
}

void ZQYoutubeControlller::playbackDidContinued(ZQOVPlayerControl *)
{
    startRefreshTimer();
}

// Brings the preview back to its idle look. The timer stops first, as a later tick would write the
// player's times over the zeros. The job may already have been removed, hence the check after
// lock, and the announcement comes last so that the refresh sees m_isPlayerStarted as false.
void ZQYoutubeControlller::playbackDidEnded(ZQOVPlayerControl *)
{
    stopRefreshTimer();
    showVideoView(false);
    setPlayStopImages(false);
    setPauseImages(false);
    m_playedTimeField->setText(QStringLiteral("00:00:00"));
    m_leftTimeField->setText(QStringLiteral("00:00:00"));
    m_ytDurationControl->setValue(0, 0);
    m_ytDurationControl->setEnabled(false);
    if (const auto job = m_playingJob.lock())
        job->setIsPlaying(false);
    m_playingJob.reset();
    m_isPlayerStarted = false;
    announcePlaybackValues();
}
