#include "youtube/ZQOVPlayerControl.h"

#include "CustomerTable/KWButton.h"
#include "playerModel/KWPlayerSnapshot.h"
#include "playerModel/KWShownAspect.h"
#include "playerModel/ZQMPlayerView.h"
#include "playerModel/ZQPlayerProcess.h"
#include "platform/KWPlayerProtocol.h"
#include "platform/KWStreamTurn.h"
#include "Utilities/KWLog.h"
#include "youtube/KWYoutubeImageView.h"
#include "youtube/ZQButton.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

namespace {

constexpr int kStopGuardMs = 2000;

// Every receiver of the online preview gets a name of its own.
int g_onlinePreviewCounter = 0;

bool isStreamAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

// Where the streams' headers are read: a start never waits behind other work of the program.
QThreadPool &turnProbes()
{
    static QThreadPool pool;
    return pool;
}

} // namespace

ZQOVPlayerControl::ZQOVPlayerControl(QWidget *previewArea, QObject *parent)
    : QObject(parent),
      m_openGLView(new ZQMPlayerOpenGLView(previewArea)),
      m_companyLogo(new KWYoutubeImageView(previewArea)),
      m_stopGuard(new QTimer(this))
{
    m_openGLView->setObjectName(QStringLiteral("onlineVideoView"));
    m_openGLView->hide();
    m_companyLogo->setObjectName(QStringLiteral("companyLogo"));
    m_stopGuard->setSingleShot(true);
    m_stopGuard->setInterval(kStopGuardMs);
    connect(m_stopGuard, &QTimer::timeout, this, [this] {
        if (m_run)
            m_run->terminate();
    });
}

ZQOVPlayerControl::~ZQOVPlayerControl()
{
    // The player is stopped without waiting for it (the window is closing); nobody is told.
    m_delegate = nullptr;
    cancelPendingLaunch();
    ZQPlayerProcess::retire(std::move(m_run));
    m_render.reset();
}

void ZQOVPlayerControl::makeInit()
{
    if (m_isMakeInit)
        return;
    m_isMakeInit = true;
    const std::pair<QPointer<KWButton>, const char *> buttons[] = {
        {addNewPageLink, "yt_add_new_on.png"},       {clearAllFinishNode, "yt_clear_finished_on.png"},
        {clearAllNode, "yt_clear_all_jobs_on.png"},  {downloaderSetting, "yt_option_on.png"},
        {updateDownloader, "yt_update_on.png"},      {openTargetFolder, "yt_open_folder_on.png"},
        {getSnapshot, "yt_snapshot_on.png"},
    };
    for (const auto &[button, image] : buttons) {
        if (button)
            button->setHighlightImageName(QLatin1String(image));
    }
    if (startDownloadButton)
        startDownloadButton->setHighlightImageName(QStringLiteral("yt_download_now_on.png"));
}

QString ZQOVPlayerControl::snapshotDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

qint64 ZQOVPlayerControl::playerPid() const
{
    return m_run ? m_run->pid() : 0;
}

bool ZQOVPlayerControl::playOnlineVideoWidthAddress(const QString &address)
{
    if (!isStreamAddress(address)) {
        KWLog("online preview: not a stream address, not played: %@", address);
        return false;
    }
    startPlaybackWithParams({address});
    return true;
}

void ZQOVPlayerControl::startPlaybackWithParams(const QStringList &params)
{
    // One player at a time: a running one is ended and forgotten (its reports are dropped). It
    // ends off this thread; the new player gets a receiver of its own, since the old one may
    // still hold the old name's frame object for a while.
    m_stopGuard->stop();
    cancelPendingLaunch();
    ++m_startSerial;
    if (m_run) {
        ZQPlayerProcess::retire(std::move(m_run));
        m_render.reset();
    }
    m_state.start();
    if (!m_render) {
        ++m_renderSerial;
        m_bufferName = KWOnlineBufferName(++g_onlinePreviewCounter);
        m_render = std::make_unique<MPlayerVideoRenderer>(m_openGLView, m_bufferName);
        m_render->setTarget(this);
    }

    // The stream's header is read off this thread; the player is launched when it is known how
    // the picture stands and how wide its pixels are (a header that cannot be read asks for no
    // turn and square pixels).
    auto pending = std::make_shared<std::atomic<bool>>(false);
    m_pendingLaunch = pending;
    const QString address = params.value(params.size() - 1);
    const QPointer<ZQOVPlayerControl> guard(this);
    turnProbes().start([guard, pending, params, address] {
        const KWStreamShape shape = KWProbeStreamShape(address, pending.get());
        QCoreApplication *application = QCoreApplication::instance();
        if (!application || pending->load())
            return;
        QMetaObject::invokeMethod(
            application,
            [guard, pending, params, shape] {
                if (!guard || pending->load() || guard->m_pendingLaunch != pending)
                    return;
                guard->m_pendingLaunch.reset();
                guard->launchPlayer(params, shape);
            },
            Qt::QueuedConnection);
    });
    if (m_delegate)
        m_delegate->playbackCacheUnavilabled(this);
}

void ZQOVPlayerControl::launchPlayer(const QStringList &params, const KWStreamShape &shape)
{
    QStringList itemArguments = params;
    // A clip stored on its side or upside down plays upright: its pixels lie on their side too.
    if (const QString turn = KWPlayerTurnFilter(shape.clockwiseTurn); !turn.isEmpty())
        itemArguments = QStringList{QStringLiteral("-vf"), turn} + itemArguments;
    const bool onItsSide = shape.clockwiseTurn == 90 || shape.clockwiseTurn == 270;
    m_pixelAspect = onItsSide ? 1 / shape.pixelAspect : shape.pixelAspect;
    const QStringList arguments =
        KWOnlinePreviewArguments(itemArguments, m_bufferName, m_state.cacheBufferSizeInMB(), m_volumes);
    auto run = std::make_shared<std::weak_ptr<ZQPlayerProcess>>();
    m_run = ZQPlayerProcess::launchWithOutput(
        this, arguments, snapshotDirectory(),
        [this, run](const QByteArray &chunk) {
            if (m_run && m_run == run->lock())
                readOutputC(chunk);
        },
        [this, run] { mplayerTerminated(run->lock()); });
    *run = m_run;
}

bool ZQOVPlayerControl::cancelPendingLaunch()
{
    if (!m_pendingLaunch)
        return false;
    m_pendingLaunch->store(true);
    m_pendingLaunch.reset();
    return true;
}

void ZQOVPlayerControl::readOutputC(const QByteArray &chunk)
{
    for (const KWOnlinePreviewState::Event event : m_state.readOutput(chunk)) {
        if (!m_delegate)
            continue;
        if (event == KWOnlinePreviewState::Event::CacheUnavailable)
            m_delegate->playbackCacheUnavilabled(this);
        else if (event == KWOnlinePreviewState::Event::CacheAvailable)
            m_delegate->playbackCacheAvilabled(this);
    }
}

void ZQOVPlayerControl::mplayerTerminated(const std::shared_ptr<ZQPlayerProcess> &run)
{
    if (!run || m_run != run)
        return;
    m_run.reset();
    playbackEnded();
}

void ZQOVPlayerControl::playbackEnded()
{
    m_stopGuard->stop();
    m_state.end();
    // The receiver goes with its player; the next start makes one under the next name.
    m_render.reset();
    m_openGLView->clearFrame();
    if (m_delegate)
        m_delegate->playbackDidEnded(this);
}

void ZQOVPlayerControl::mplayerDidStart(MPlayerVideoRenderer *renderer)
{
    // The calling receiver is m_render: a new one is made only after this one's thread ended.
    const int serial = m_renderSerial.load();
    const unsigned width = renderer->imageWidth();
    const unsigned height = renderer->imageHeight();
    QPointer<ZQOVPlayerControl> guard(this);
    QMetaObject::invokeMethod(
        this,
        [guard, serial, width, height] {
            if (!guard || guard->m_renderSerial.load() != serial || !guard->m_render || !guard->m_run)
                return;
            guard->fitPicture(guard->shownSize(QSize(int(width), int(height))));
            if (guard->m_delegate)
                guard->m_delegate->playbackDidStarted(guard);
        },
        Qt::QueuedConnection);
}

QSize ZQOVPlayerControl::shownSize(const QSize &frame) const
{
    const double width = frame.width() * m_pixelAspect;
    if (KWHasSquarePixels(frame.width(), frame.height(), width, frame.height()))
        return frame;
    return QSize(qRound(width), frame.height());
}

void ZQOVPlayerControl::fitPicture(const QSize &shown)
{
    if (!m_render)
        return;
    const QSizeF bounds(m_openGLView->size());
    m_render->boundsDidChangeTo(KWFitPictureRect(shown.width(), shown.height(), bounds), QRectF(QPointF(0, 0), bounds));
}

void ZQOVPlayerControl::sendToMplayersInput(const QByteArray &command)
{
    if (m_run)
        m_run->write(command);
}

void ZQOVPlayerControl::sendKeepingPause(const QByteArray &command)
{
    // mplayer resumes playback on most commands; while paused the prefix keeps it paused.
    sendToMplayersInput(m_state.isPaused() ? "pausing_keep_force " + command : command);
}

void ZQOVPlayerControl::setPlayerVolume(float volume)
{
    m_volumes = volume;
    sendKeepingPause(KWVolumeCommand(volume));
}

void ZQOVPlayerControl::seekToDuration(double seconds)
{
    sendKeepingPause(KWSeekCommand(seconds, 2));
}

void ZQOVPlayerControl::seekToDurationInPercent(double percent)
{
    seekToDuration(m_state.duration() * percent / 100);
}

void ZQOVPlayerControl::skipSeconds(double seconds)
{
    sendKeepingPause(KWSeekCommand(seconds, 0));
}

void ZQOVPlayerControl::pauseOrContinue()
{
    if (!m_run)
        return;
    const KWOnlinePreviewState::Event event = m_state.pauseOrContinue();
    sendToMplayersInput("pause\n");
    if (!m_delegate)
        return;
    if (event == KWOnlinePreviewState::Event::Paused)
        m_delegate->playbackDidPaused(this);
    else
        m_delegate->playbackDidContinued(this);
}

void ZQOVPlayerControl::stopPlay()
{
    if (!m_run) {
        // Stopped while the stream's header is read: nothing is launched, and the preview ends
        // as a player's end would end it, after this call (unless another start came first).
        if (cancelPendingLaunch()) {
            const int serial = m_startSerial;
            QMetaObject::invokeMethod(
                this,
                [this, serial] {
                    if (m_startSerial == serial && !m_run && !m_pendingLaunch)
                        playbackEnded();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    sendToMplayersInput("quit\n");
    m_stopGuard->start();
}

void ZQOVPlayerControl::forceRedraw()
{
    if (m_render)
        m_render->redraw();
}

void ZQOVPlayerControl::saveSnapshotToDirectory(const QString &)
{
    // The picture shown, at its shown size (a 720 x 576 frame of 64:45 pixels is 1024 x 576), into
    // the Pictures folder; the player is not asked, so it plays on.
    const QImage frame = m_openGLView->frame();
    if (m_run && !frame.isNull())
        KWSavePlayerSnapshot(frame, shownSize(frame.size()), snapshotDirectory(), m_openGLView);
}
