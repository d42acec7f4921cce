#include "playerModel/ZQMPlayerProcessControl.h"

#include "playerModel/KWPlayerSnapshot.h"
#include "playerModel/KWShownAspect.h"
#include "model/KWMediaNodePredicates.h"
#include "model/ZQBasicMediaNode.h"
#include "model/ZQMPlayerPlaybackProtocol.h"
#include "platform/KWFrameTransport.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWUserDefaults.h"
#include "settings/KWAppSetting.h"
#include "settings/KWSetting.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>


namespace {

const QString kVolumesKey = QStringLiteral("mplayer_volumes");
const QString kNavigatedDVDScheme = QStringLiteral("dvdnav://");
const QString kDVDTitleScheme = QStringLiteral("dvd://");

// The main preview plays a DVD title with mplayer's title reader ("dvd://N"), as the editor's
// preview does: through the navigated reader ("dvdnav://N") a real-rate title's picture stood
// still for about 21 s at the end of its first chapter (5 s) while the player's clock read 0.
QStringList withTitleReader(QStringList arguments)
{
    for (QString &argument : arguments) {
        if (argument.startsWith(kNavigatedDVDScheme))
            argument.replace(0, kNavigatedDVDScheme.size(), kDVDTitleScheme);
    }
    return arguments;
}

} // namespace

ZQMPlayerProcessControl::ZQMPlayerProcessControl(QObject *parent) : QObject(parent)
{
    KWUserDefaults &defaults = KWUserDefaults::standardUserDefaults();
    if (defaults.hasStoredValue(kVolumesKey)) {
        m_volumes = defaults.doubleForKey(kVolumesKey);
    } else {
        m_volumes = 100;
        defaults.setObject(kVolumesKey, 100.0);
    }
    m_playbackView = new ZQMPlayerView;
    m_openGLView = new ZQMPlayerOpenGLView(m_playbackView);
    m_playbackView->setDelegate(this);
}

ZQMPlayerProcessControl::~ZQMPlayerProcessControl()
{
    if (m_playbackView)
        m_playbackView->setDelegate(nullptr);
    // The program goes at once (the process object kills it); the player dies with it.
    m_run.reset();
    m_render.reset();
    delete m_fullScreenWindow.data();
    delete m_playbackView.data();
    if (m_currentPBNode)
        m_currentPBNode->setIsPlaying(false);
}

qint64 ZQMPlayerProcessControl::playerPid() const
{
    return m_run ? m_run->pid() : 0;
}

void ZQMPlayerProcessControl::post(const QString &name)
{
    KWNotificationCenter::defaultCenter().post(name, static_cast<ZQMPlayerControl *>(this));
}

void ZQMPlayerProcessControl::postDidEndWhenIdle()
{
    // Posts of the same notification that come before the run loop is idle are merged.
    if (m_didEndPending)
        return;
    m_didEndPending = true;
    QTimer::singleShot(0, this, [this] {
        m_didEndPending = false;
        post(kZQMPlayerControlPlaybackDidEnd);
    });
}

void ZQMPlayerProcessControl::startPlaybackWithNode(const std::shared_ptr<ZQBasicMediaNode> &given)
{
    m_videoAspect = QSizeF(-1, -1);
    std::shared_ptr<ZQBasicMediaNode> item = given;
    // A DVD title plays through its DVD item.
    if (item && (item->nodeKind() == ZQNodeKind::DVDTitle || item->nodeKind() == ZQNodeKind::DVDGroupTitle)
        && item->parent())
        item = item->parent();
    // A frame of pixels that are not square (a DVD, a 720 x 576 rip at 16:9, DV, HDV) is shown
    // at its display aspect.
    m_videoAspect = KWShownAspectOfItem(item);
    const auto *playable = dynamic_cast<const ZQMPlayerPlaybackProtocol *>(item.get());
    if (!playable)
        return;
    if (m_currentPBNode)
        m_currentPBNode->setIsPlaying(false);
    m_currentPBNode = item;
    m_currentPBNode->setIsPlaying(true);
    if (!m_render && m_openGLView) {
        m_render = std::make_unique<MPlayerVideoRenderer>(m_openGLView, kZQMPlayerBufferName);
        m_render->setTarget(this);
    }
    if (m_render)
        m_render->setPixFormat(KWHas2vuyVideoTrack(item.get()) ? kKWPixelFormat2VUY : kKWPixelFormatYUVS);
    startPlaybackWithParams(playable->ZQMPlayerPlaybackParameters());
}

void ZQMPlayerProcessControl::appendPlaybackItem(const std::shared_ptr<ZQBasicMediaNode> &item)
{
    std::lock_guard lock(m_queueMutex);
    m_playbackQueue.append(item);
}

void ZQMPlayerProcessControl::startPlaybackWithParams(const QStringList &itemArguments)
{
    if ((m_run && !m_run->isFinished()) || !m_openGLView) {
        // One player per control: a launch while one runs only ends it.
        if (m_run)
            m_run->terminate();
        return;
    }
    m_isBegined = true;
    m_isPaused = false;
    m_isStarted = false;
    m_streamStart = 0;
    if (!m_render) {
        m_render = std::make_unique<MPlayerVideoRenderer>(m_openGLView, kZQMPlayerBufferName);
        m_render->setTarget(this);
    }
    QString folder = snapshotSavePath();
    if (folder.isEmpty())
        folder = QDir::homePath();
    auto run = std::make_shared<std::weak_ptr<ZQPlayerProcess>>();
    m_run = ZQPlayerProcess::launch(
        this, KWMainPreviewArguments(withTitleReader(itemArguments), m_volumes), folder,
        [this, run](const KWPlayerLine &record) {
            // Lines of a playback that is over are dropped.
            if (m_run && m_run == run->lock())
                handleRecord(record);
        },
        [this, run] { mplayerTerminated(run->lock()); });
    *run = m_run;
}

void ZQMPlayerProcessControl::handleRecord(const KWPlayerLine &record)
{
    switch (record.kind) {
    case KWPlayerLine::StreamStart:
        m_streamStart = record.value;
        break;
    case KWPlayerLine::Position:
        m_currentPlaybackTime = KWPositionFromStreamStart(record.value, m_streamStart);
        if (m_isPaused) {
            m_isPaused = false;
            post(kZQMPlayerControlPlaybackStatusChanged);
        }
        break;
    case KWPlayerLine::Paused:
        m_isPaused = true;
        post(kZQMPlayerControlPlaybackStatusChanged);
        break;
    case KWPlayerLine::Length:
        // A duration the caller set before the launch is kept.
        if (m_duration < 0.01)
            m_duration = record.value;
        QTimer::singleShot(100, this, [this] { post(kZQMPlayerControlPlaybackDurationAvailable); });
        break;
    case KWPlayerLine::Starting:
        m_isStarted = true;
        post(kZQMPlayerControlPlaybackDidStart);
        break;
    default:
        break;
    }
}

void ZQMPlayerProcessControl::mplayerTerminated(const std::shared_ptr<ZQPlayerProcess> &run)
{
    if (!run || m_run != run)
        return;
    m_run.reset();
    mplayerDidEndedOnMain();
    stopedAndClean();
    // Only the queue is guarded: the notifications above and the next start run without the
    // lock, so an observer may append.
    std::shared_ptr<ZQBasicMediaNode> next;
    {
        std::lock_guard lock(m_queueMutex);
        if (!m_playbackQueue.isEmpty())
            next = m_playbackQueue.takeFirst();
    }
    if (next)
        startPlaybackWithNode(next);
}

bool ZQMPlayerProcessControl::isCurrentPlayer(int64_t peer) const
{
    // The old player's report may be read after the next one was launched.
    return m_run && peer > 0 && m_run->pid() == peer;
}

void ZQMPlayerProcessControl::mplayerWillStart(MPlayerVideoRenderer *renderer)
{
    const QSizeF frame(renderer->imageWidth(), renderer->imageHeight());
    const int64_t peer = renderer->reportingPeer();
    QMetaObject::invokeMethod(
        this,
        [this, frame, peer] {
            if (!isCurrentPlayer(peer))
                return;
            const QSizeF display = KWDisplaySize(frame.width(), frame.height(), m_videoAspect);
            m_videoWidth = display.width();
            m_videoHeight = display.height();
            fitPicture();
            post(kZQMPlayerControlPlaybackWillStart);
        },
        Qt::QueuedConnection);
}

void ZQMPlayerProcessControl::mplayerDidEnded(MPlayerVideoRenderer *renderer)
{
    const int64_t peer = renderer->reportingPeer();
    QMetaObject::invokeMethod(
        this,
        [this, peer] {
            if (isCurrentPlayer(peer))
                mplayerDidEndedOnMain();
        },
        Qt::QueuedConnection);
}

void ZQMPlayerProcessControl::mplayerDidEndedOnMain()
{
    if (m_isFullScreen)
        exitFullScreenMode();
    if (m_render) {
        stopedAndClean();
        postDidEndWhenIdle();
    }
    if (m_currentPBNode) {
        m_currentPBNode->setIsPlaying(false);
        m_currentPBNode.reset();
    }
}

void ZQMPlayerProcessControl::stopedAndClean()
{
    m_currentPlaybackTime = 0;
    m_duration = 0;
    m_isPaused = false;
    m_isStarted = false;
    m_isBegined = false;
}

void ZQMPlayerProcessControl::sendToMplayersInput(const QByteArray &command)
{
    // A player that is gone (or going) drops the command.
    if (m_run)
        m_run->write(command);
}

void ZQMPlayerProcessControl::pauseOrContinue()
{
    sendToMplayersInput("pause\n");
}

void ZQMPlayerProcessControl::stopPlay()
{
    sendToMplayersInput("quit\n");
    m_isStarted = false;
    m_isBegined = false;
}

void ZQMPlayerProcessControl::seekToDuration(double seconds)
{
    sendToMplayersInput(KWSeekCommand(seconds, 2));
}

void ZQMPlayerProcessControl::skipSeconds(double seconds)
{
    sendToMplayersInput(KWSeekCommand(seconds, 0));
}

void ZQMPlayerProcessControl::detectVolumesAndSet()
{
    sendToMplayersInput(KWVolumeStepCommands(m_isMute, m_volumes));
    post(kZQMPlayerControlDidVolumeChanged);
}

void ZQMPlayerProcessControl::setMute(bool mute)
{
    m_isMute = mute;
    detectVolumesAndSet();
}

void ZQMPlayerProcessControl::setVideoVolume(double volume)
{
    m_volumes = KWClampedVolume(volume);
    detectVolumesAndSet();
}

void ZQMPlayerProcessControl::louderSpeaker()
{
    m_volumes = KWLouderVolume(m_volumes);
    detectVolumesAndSet();
}

void ZQMPlayerProcessControl::lowerSpeaker()
{
    m_volumes = KWLowerVolume(m_volumes);
    detectVolumesAndSet();
}

void ZQMPlayerProcessControl::getSnapshotAtCurrentTime()
{
    // The picture shown, at the size it is shown at (the display aspect applied); the player is
    // not asked, so it plays on.
    const QImage frame = m_openGLView ? m_openGLView->frame() : QImage();
    if (!m_run || frame.isNull())
        return;
    const QSize shown = m_videoWidth > 0 && m_videoHeight > 0 ? QSize(qRound(m_videoWidth), qRound(m_videoHeight))
                                                              : frame.size();
    KWSavePlayerSnapshot(frame, shown, snapshotSavePath(), m_playbackView);
}

QString ZQMPlayerProcessControl::snapshotSavePath() const
{
    if (m_run)
        return m_run->workingDirectory();
    const std::shared_ptr<KWSetting> setting = KWSetting::shareSetting();
    const std::shared_ptr<KWAppSetting> app = setting ? setting->appSetting() : nullptr;
    return app ? app->snapshotDirectory() : QString();
}

// ---- Geometry and full screen ----

QRect ZQMPlayerProcessControl::screenFrame() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

void ZQMPlayerProcessControl::adjust(const QRect &frame)
{
    if (frame == m_previousPlaybackRect)
        return;
    m_previousPlaybackRect = frame;
    if (m_isFullScreen)
        return;   // the window's rectangle is taken back when full screen ends
    if (m_playbackView)
        m_playbackView->setGeometry(frame);
    if (m_openGLView)
        m_openGLView->setGeometry(QRect(QPoint(0, 0), frame.size()));
    fitPicture();
}

void ZQMPlayerProcessControl::fitPicture()
{
    adjustResolution(false);
}

void ZQMPlayerProcessControl::adjustResolution(bool useVideoFrame)
{
    if (!m_render || !m_openGLView)
        return;
    const QRectF bounds(QPointF(0, 0), QSizeF(m_openGLView->size()));
    if (useVideoFrame) {
        m_render->boundsDidChangeTo(m_videoFrame, m_playPortFrame);
        return;
    }
    if (m_videoWidth <= 0 || m_videoHeight <= 0)
        return;
    m_render->boundsDidChangeTo(KWFitPictureRect(m_videoWidth, m_videoHeight, bounds.size()), bounds);
}

void ZQMPlayerProcessControl::playbackVideoInFullScreenMode()
{
    if (m_isFullScreen || !m_playbackView)
        return;
    m_isFullScreen = true;
    // The view moves into a frameless top-level window of its own and comes back at the end.
    m_windowParent = m_playbackView->parentWidget();
    auto *window = new QWidget(nullptr, Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_fullScreenWindow = window;
    const QRect screen = screenFrame();
    window->setGeometry(screen);
    m_playbackView->setParent(window);
    m_playbackView->setFullScreenMode(true);
    m_playbackView->setGeometry(QRect(QPoint(0, 0), screen.size()));
    m_videoFrame = QRectF(QPointF(0, 0), QSizeF(screen.size()));
    m_openGLView->setGeometry(QRect(QPoint(0, 0), screen.size()));
    m_playbackView->show();
    window->showFullScreen();
    m_playbackView->setFocus();
    fitPicture();
    if (m_render)
        m_render->redraw();
}

void ZQMPlayerProcessControl::exitFullScreenMode()
{
    if (!m_isFullScreen)
        return;
    m_isFullScreen = false;
    if (m_playbackView) {
        m_playbackView->exitFullScreenModeAndClean();
        m_playbackView->setFullScreenMode(false);
        m_playbackView->setParent(m_windowParent);
        m_playbackView->setGeometry(m_previousPlaybackRect);
        m_playbackView->show();
    }
    delete m_fullScreenWindow.data();
    m_videoFrame = QRectF(QPointF(0, 0), QSizeF(m_previousPlaybackRect.size()));
    if (m_openGLView)
        m_openGLView->setGeometry(QRect(QPoint(0, 0), m_previousPlaybackRect.size()));
    fitPicture();
    if (m_render)
        m_render->redraw();
    post(kZQMPlayerControlWillExitFullScreenMode);
}

void ZQMPlayerProcessControl::playbackTimerStep(double seconds)
{
    if (m_playbackView)
        m_playbackView->playbackTimerStep(seconds);
}

void ZQMPlayerProcessControl::fullScreenModeWillShowControlBar()
{
    // The picture makes room for the bar on the screen only, never in the main window.
    if (!m_isStarted || !m_isFullScreen || !m_render || !m_openGLView)
        return;
    // Room for the bar: the picture rises by the bar's height (the view's y runs top down, so
    // the display area loses its bottom rows).
    const QRect screen = screenFrame();
    const int bar = ZQMPlayerControlBar::kHeight;
    m_playPortFrame = QRectF(0, 0, screen.width(), screen.height() - bar);
    m_openGLView->setGeometry(QRect(0, 0, screen.width(), screen.height() - bar));
    m_videoFrame = KWFitPictureRect(m_videoWidth, m_videoHeight, m_playPortFrame.size());
    adjustResolution(true);
}

void ZQMPlayerProcessControl::fullScreenModeDidHiddenControlBar()
{
    if (!m_openGLView || !m_isFullScreen)
        return;
    m_openGLView->setGeometry(QRect(QPoint(0, 0), screenFrame().size()));
    fitPicture();
}
