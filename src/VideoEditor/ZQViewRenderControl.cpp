/*
 * Runs a player process for the editor's preview and shows its frames in two views. Commands go to
 * the process as text, its output comes back as records that set the playback state, and its
 * frames arrive through a ZQViewMPlayerRender, whose reports are queued to this object's thread.
 * auto_detect_video_format_with_node creates the renderer and has to run before
 * startPlaybackWithParams, because the renderer's name goes into the launch arguments. A relaunch
 * keeps the renderer, while an ended playback drops it, so detection must run again before the
 * next start.
 */
#include "VideoEditor/ZQViewRenderControl.h"

#include "VideoEditor/ZQEditMovieView.h"
#include "model/KWFileNode.h"
#include "model/KWMediaNodePredicates.h"
#include "platform/KWFrameTransport.h"
#include "playerModel/KWPlayerSnapshot.h"
#include "playerModel/ZQMPlayerView.h"

#include <QtCore/QDir>

#include <utility>

namespace {
// Shared by the controls of this process, so each new renderer is named from a number of its own.
int g_editorCounter = 0;
// How long an old player may take to end before it is killed.
constexpr int kEndingBoundMs = 2000;
}

// The target is read afresh in every callback, so a late one after terminateConnection finds null
// and does nothing. The receiver is created last, when its callbacks are complete.
ZQViewMPlayerRender::ZQViewMPlayerRender(const QString &connectionName, ZQViewMPlayerRenderDelegate *target)
    : m_target(target)
{
    KWFrameReceiver::Callbacks callbacks;
    callbacks.started = [this](int w, int h, int) {
        if (ZQViewMPlayerRenderDelegate *t = m_target.load())
            t->videoWillStart(this, w, h);
    };
    callbacks.frame = [this](const uint8_t *packed, int w, int h, uint32_t format) {
        // The image owns its pixels: the copy it is made from is reused for the next frame.
        if (ZQViewMPlayerRenderDelegate *t = m_target.load())
            t->videoNeedDisplay(KWPacked422ToImage(packed, w, h, format));
    };
    callbacks.stopped = [this] {
        if (ZQViewMPlayerRenderDelegate *t = m_target.load())
            t->videoWillStop(this);
    };
    m_receiver = std::make_unique<KWFrameReceiver>(connectionName, std::move(callbacks));
}

ZQViewMPlayerRender::~ZQViewMPlayerRender()
{
    terminateConnection();
}

void ZQViewMPlayerRender::terminateConnection()
{
    // The target goes first: callbacks that come while the receiver is torn down then stop at the
    // null test. A repeated call, as from the destructor, finds both already empty.
    m_target.store(nullptr);
    m_receiver.reset();
}

ZQViewRenderControl::ZQViewRenderControl(QObject *parent) : QObject(parent)
{
    m_sizeReportBound.setSingleShot(true);
    connect(&m_sizeReportBound, &QTimer::timeout, this, &ZQViewRenderControl::takePendingFrameSize);
    m_endingBound.setSingleShot(true);
    // This just kills the old player; the new one starts when mplayerTerminated learns that the
    // old one has ended.
    connect(&m_endingBound, &QTimer::timeout, this, [this] {
        if (m_ending)
            m_ending->kill();
    });
}

ZQViewRenderControl::~ZQViewRenderControl()
{
    m_process.reset();   // kills a running player
    m_ending.reset();
    // Cut off while this object is still whole, since the renderer holds a plain pointer to it as
    // its target.
    if (m_videoEditRender)
        m_videoEditRender->terminateConnection();
}

void ZQViewRenderControl::setViews(ZQEditMovieView *original, ZQEditMovieView *effect)
{
    m_originalView = original;
    m_effectView = effect;
    // Both views get the same frames; this one shows them without the edits.
    if (m_originalView)
        m_originalView->setShowsEdits(false);
}

QString ZQViewRenderControl::rendererName() const
{
    // Empty until a renderer exists, and again once a playback has ended.
    return m_videoEditRender ? m_videoEditRender->connectionName() : QString();
}

void ZQViewRenderControl::auto_detect_video_format_with_node(const std::shared_ptr<ZQBasicMediaNode> &item)
{
    // An existing renderer keeps its name; the pixel format and the turned flag below follow the
    // new item.
    if (!m_videoEditRender)
        m_videoEditRender = std::make_unique<ZQViewMPlayerRender>(KWEditorBufferName(++g_editorCounter), this);
    m_videoEditRender->setPixFormat(KWHas2vuyVideoTrack(item.get()) ? kKWPixelFormat2VUY : kKWPixelFormatYUVS);
    const auto *file = dynamic_cast<const KWFileNode *>(item.get());
    const std::shared_ptr<KWTVideo> track = file ? file->selectedVideoTrack() : nullptr;
    // An item that is not a KWFileNode, or has no selected video track, counts as upright.
    m_sourceStoredOnItsSide = track && track->isStoredOnItsSide();
}

// The arguments are fractions of the duration and the limits are seconds: 0.25 of 200 s gives 50.
// While the duration is still 0, both limits become 0. The left limit goes into the arguments of
// the next launch.
void ZQViewRenderControl::setPercentageLimitedLeftTimeLimitedRight(float left, float right)
{
    m_leftLimitedTime = left * m_duration;
    m_rightLimitedTime = right * m_duration;
}

int ZQViewRenderControl::status() const
{
    // Tested first, because a launch sets the started and the waiting flag together. The results
    // are 0 stopped, 1 playing, 2 waiting, 3 paused.
    if (m_isWaitingCache)
        return 2;
    if (!m_isStarted)
        return 0;
    return m_isPaused ? 3 : 1;
}

// Runs from 0 to 100, whereas convertTimeToPercent gives a fraction: 30 s of 120 s is 25 here and
// 0.25 there. An unknown duration gives 0 in both.
float ZQViewRenderControl::currentPlaybackPercent() const
{
    return m_duration > 0 ? m_currentPlaybackTime / m_duration * 100 : 0;
}

float ZQViewRenderControl::convertTimeToPercent(float seconds) const
{
    return m_duration > 0 ? seconds / m_duration : 0;
}

void ZQViewRenderControl::sendToMplayersInput(const QByteArray &command)
{
    // Commands are dropped while no process is held, which includes the wait for an old player to
    // end.
    if (m_process)
        m_process->write(command);
}

void ZQViewRenderControl::setPlayerVolume(float volume)
{
    // The volume is remembered whether or not a player is there to take the command.
    m_volumes = volume;
    sendToMplayersInput(KWVolumeCommand(volume, m_isPaused));
}

void ZQViewRenderControl::seekToDuration(double seconds)
{
    // The player lands on a key frame, which may lie seconds from the time asked for; the time
    // query that follows reports where.
    sendToMplayersInput(KWSeekCommand(seconds, 2) + kKWTimePositionQuery);
}

void ZQViewRenderControl::seekToDurationInPercent(float percent)
{
    // Takes 0 to 100: 50 with a duration of 300 s seeks to 150. While the duration is unknown the
    // target is 0.
    seekToDuration(double(m_duration) * percent / 100);
}

void ZQViewRenderControl::skipSeconds(double seconds)
{
    sendToMplayersInput(KWSeekCommand(seconds, 0, m_isPaused));
}

void ZQViewRenderControl::pauseOrContinue()
{
    // A toggle. The pause flag is left alone here and follows the player's output: a Paused record
    // sets it and the next Position record clears it.
    sendToMplayersInput("pause\n");
}

// Ends the display at once but keeps the process object; the rest of the state is cleared in
// mplayerTerminated, when the player has ended.
void ZQViewRenderControl::stopPlay()
{
    // Hand-overs already queued check this flag and show nothing. The waiting frame size is
    // dropped too, since taking it later would turn the flag on again in frameSizeKnown.
    m_showsFrames = false;
    m_pendingFrameSize = QSize();
    m_sizeReportBound.stop();
    {
        std::lock_guard lock(m_frameMutex);
        m_latestFrame = QImage();
    }
    for (ZQEditMovieView *view : {m_originalView.data(), m_effectView.data()})
        if (view)
            view->setMovieStop(true);
    sendToMplayersInput("quit\n");
}

void ZQViewRenderControl::clearViews()
{
    for (ZQEditMovieView *view : {m_originalView.data(), m_effectView.data()}) {
        if (view) {
            view->setCurrentVideoFrame(QImage());
            view->update();
        }
    }
}

void ZQViewRenderControl::saveSnapshotToDirectory(const QString &)
{
    // The picture shown (unedited), at the size the source is shown at, into the home folder's
    // Pictures whatever folder was asked for; the player is not asked, so it plays on.
    QImage frame;
    {
        // Locked just for the copy. QImage shares its pixels, so this is short, and the saving
        // below does not hold up new frames.
        std::lock_guard lock(m_frameMutex);
        frame = m_latestFrame;
    }
    if (!m_process || !m_showsFrames || frame.isNull())
        return;
    // Uses the original sides, because frameSizeKnown may overwrite m_videoWidth and m_videoHeight
    // with the scaled size. If the result is below one pixel, the frame's own size is used.
    const QSizeF shown = KWDisplaySize(m_originalWidth, m_originalHeight, m_displayAspect);
    const QSize size = shown.width() >= 1 && shown.height() >= 1 ? QSize(qRound(shown.width()), qRound(shown.height()))
                                                                  : frame.size();
    KWSavePlayerSnapshot(frame, size, playerWorkingDirectory(), m_originalView);
}

QString ZQViewRenderControl::playerWorkingDirectory()
{
    return QDir::homePath() + QStringLiteral("/Pictures");
}

QStringList ZQViewRenderControl::launchArguments(const QStringList &itemArguments) const
{
    // Built when the player is launched, not when playback was asked for, so a start that had to
    // wait uses the scale, left limit and renderer name in force by then.
    return KWEditorPreviewArguments(itemArguments, m_scaleSize.width(), m_scaleSize.height(), m_leftLimitedTime,
                                    rendererName());
}

void ZQViewRenderControl::startPlaybackWithParams(const QStringList &itemArguments)
{
    for (ZQEditMovieView *view : {m_originalView.data(), m_effectView.data()})
        if (view)
            view->setMovieStop(false);
    if (m_process && !m_process->isFinished()) {
        // The old player must be gone before the new one connects under the same name: its late
        // stop would otherwise end the new playback. Ask it to end; kill it if it lingers.
        m_ending = std::move(m_process);
        m_ending->write("quit\n");
        m_ending->terminate();
        m_pendingArguments = itemArguments;
        m_hasPending = true;
        m_endingBound.start(kEndingBoundMs);
        // The flags already describe the new playback, so status() gives 2 during the changeover
        // rather than 0.
        m_isStarted = true;
        m_isWaitingCache = true;
        m_isPaused = false;
        return;
    }
    launch(itemArguments);
}

void ZQViewRenderControl::launch(const QStringList &itemArguments)
{
    m_isStarted = true;
    m_isWaitingCache = true;
    m_isPaused = false;
    // Positions are counted from the stream start, which the new player reports for itself.
    m_streamStart = 0;
    // The callbacks must know their own process, which is not there until launch returns, so this
    // holder is filled right after. It is weak so that the callbacks do not keep the process
    // alive. Records that come before that, or from a player since replaced, fail the comparison
    // and are dropped.
    auto self = std::make_shared<std::weak_ptr<ZQPlayerProcess>>();
    m_process = ZQPlayerProcess::launch(
        this, launchArguments(itemArguments), playerWorkingDirectory(),
        [this, self](const KWPlayerLine &record) {
            if (m_process && m_process == self->lock())
                handleRecord(record);
        },
        [this, self] { mplayerTerminated(self->lock()); });
    *self = m_process;
}

void ZQViewRenderControl::handleRecord(const KWPlayerLine &record)
{
    switch (record.kind) {
    case KWPlayerLine::StreamStart:
        m_streamStart = record.value;
        break;
    case KWPlayerLine::Position:
        m_currentPlaybackTime = float(KWPositionFromStreamStart(record.value, m_streamStart));
        // A Position record during a pause is taken as the sign that playback goes on.
        if (m_isPaused) {
            m_isPaused = false;
            if (m_videoControl)
                m_videoControl->videoContinus();
        }
        break;
    case KWPlayerLine::TimePosition:
        // Unlike a Position record, this one leaves the pause flag alone, so a seek made while
        // paused does not count as resuming.
        m_currentPlaybackTime = float(KWPositionFromStreamStart(record.value, m_streamStart));
        if (m_videoControl)
            m_videoControl->videoSeekLanded();
        break;
    case KWPlayerLine::Paused:
        m_isPaused = true;
        if (m_videoControl)
            m_videoControl->videoPaused();
        break;
    case KWPlayerLine::Length:
        // The first length of at least 1 s stays until the playback ends, also across a relaunch,
        // so percentages and limits keep one scale.
        if (m_duration < 1)
            m_duration = float(record.value);
        break;
    case KWPlayerLine::VideoWidth:
    case KWPlayerLine::VideoHeight: {
        // The player reports the stored frame's sides, also when it turns the picture upright: a
        // frame stored on its side has them the other way round against the picture shown.
        const bool shownWidth = (record.kind == KWPlayerLine::VideoWidth) != m_sourceStoredOnItsSide;
        // For a source stored on its side and reported as 1920 x 1080, the 1920 is kept as the
        // height and the 1080 as the width.
        if (shownWidth)
            m_videoWidth = m_originalWidth = int(record.value);
        else
            m_videoHeight = m_originalHeight = int(record.value);
        // The first frame can come before both sides are reported; its size has then been waiting
        // and is taken here.
        if (m_videoWidth > 0 && m_videoHeight > 0 && m_pendingFrameSize.isValid())
            takePendingFrameSize();
        break;
    }
    case KWPlayerLine::Starting:
        m_isStarted = true;
        if (m_videoControl)
            m_videoControl->videoStarted();
        break;
    default:
        break;
    }
}

void ZQViewRenderControl::mplayerTerminated(const std::shared_ptr<ZQPlayerProcess> &process)
{
    if (process && process == m_ending) {
        // The relaunched player's predecessor is gone: the new one starts now, without the
        // report of an ended playback (the flags and the renderer carry over).
        m_ending.reset();
        m_endingBound.stop();
        if (m_hasPending) {
            // Cleared before the launch, so that one request starts one player.
            m_hasPending = false;
            launch(m_pendingArguments);
        }
        return;
    }
    // The end of a player that has already been replaced must not clear the state of the current
    // one.
    if (!process || process != m_process)
        return;
    m_process.reset();
    m_pendingFrameSize = QSize();
    m_sizeReportBound.stop();
    // All state is reset before videoStopped() below, so a delegate that asks gets status 0 and no
    // duration. The duration must be back at 0 for the next player's length to be accepted.
    m_isStarted = m_isWaitingCache = m_isPaused = false;
    m_currentPlaybackTime = 0;
    m_duration = 0;
    m_videoHeight = m_originalHeight = m_videoWidth = m_originalWidth = 0;
    if (m_videoEditRender) {
        m_videoEditRender->terminateConnection();
        m_videoEditRender.reset();   // the next preview gets a renderer with the next name
    }
    for (ZQEditMovieView *view : {m_originalView.data(), m_effectView.data()})
        if (view)
            view->setMovieStop(false);
    if (m_videoControl)
        m_videoControl->videoStopped();
}

void ZQViewRenderControl::videoWillStart(ZQViewMPlayerRender *, int width, int height)
{
    // Queued, so that the sizes are handled on this object's thread; Qt discards the call if the
    // object is destroyed first.
    QMetaObject::invokeMethod(this, [this, width, height] { frameArrived(width, height); }, Qt::QueuedConnection);
}

void ZQViewRenderControl::frameArrived(int width, int height)
{
    constexpr int kSizeReportBoundMs = 5000;
    // Whether frames need scaling depends on the source's size, so until the player has reported
    // it the frame size waits, for 5 s at most. After that, or with no process to wait for, the
    // frame's own size is used.
    if ((m_videoWidth == 0 || m_videoHeight == 0) && m_process) {
        m_pendingFrameSize = QSize(width, height);
        m_sizeReportBound.start(kSizeReportBoundMs);
        return;
    }
    frameSizeKnown(width, height);
}

void ZQViewRenderControl::takePendingFrameSize()
{
    m_sizeReportBound.stop();
    // Taken and emptied in one step: whichever comes first, the player's report or the timer,
    // handles the size, and the other finds it invalid.
    const QSize frame = std::exchange(m_pendingFrameSize, QSize());
    if (frame.isValid())
        frameSizeKnown(frame.width(), frame.height());
}

void ZQViewRenderControl::frameSizeKnown(int fw, int fh)
{
    // Frames that came earlier were held back, because it was not yet settled whether they need
    // scaling.
    m_showsFrames = true;
    // The source as it is shown: a DVD title's stored 720 x 576 is 1024 x 576 at 16:9.
    const QSizeF shown = KWDisplaySize(m_videoWidth, m_videoHeight, m_displayAspect);
    const int shownWidth = qRound(shown.width()), shownHeight = qRound(shown.height());
    if (m_videoHeight == 0 || m_videoWidth == 0) {
        // No complete source size is known, so the frame is shown as it comes.
        m_videoWidth = fw;
        m_videoHeight = fh;
        m_needApplyTransform = false;
    } else if (fw == shownWidth && fh == shownHeight) {
        // The width held until now may be the stored 720 where the frame is 1024 wide.
        m_videoWidth = fw;
        m_needApplyTransform = false;
    } else {
        // The player rounds odd sizes up (scale=400:225 gives 400x226): frames are scaled to the
        // size asked for.
        m_needApplyTransform = true;
        // Rounded, not truncated: a factor such as 4.8 is not exact in binary, and 1920 / 4.8
        // must give 400, not 399.
        m_videoWidth = qRound(shown.width() / double(m_scaleSizeFactor));
        m_videoHeight = qRound(shown.height() / double(m_scaleSizeFactor));
        // Wanted size over delivered size: 1920 x 1080 with a factor of 4.8 asks for 400 x 225, so
        // a 400 x 226 frame gets the factors 1 and 225/226.
        m_transform = QTransform::fromScale(double(m_videoWidth) / fw, double(m_videoHeight) / fh);
    }
    if (m_videoControl)
        m_videoControl->videoWillStartAction(this);
}

void ZQViewRenderControl::videoWillStop(ZQViewMPlayerRender *)
{
    QMetaObject::invokeMethod(this, [this] {
        // With the sides at 0, the first frame of the next playback waits for that player's own
        // report.
        m_videoHeight = m_originalHeight = m_videoWidth = m_originalWidth = 0;
    }, Qt::QueuedConnection);
}

void ZQViewRenderControl::videoNeedDisplay(const QImage &frame)
{
    {
        std::lock_guard lock(m_frameMutex);
        // Stored before the pending flag is tested, so a hand-over already waiting picks up this
        // newer frame.
        m_latestFrame = frame;
    }
    // One hand-over pending at most: frames that come meanwhile replace the waiting one.
    if (m_framePending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the frame is read. The other way round, a frame stored between the
            // read and the clearing would queue nothing and stay unseen until the next one came.
            m_framePending.store(false);
            QImage shown;
            {
                std::lock_guard lock(m_frameMutex);
                shown = m_latestFrame;
            }
            // stopPlay may have run since this call was queued; it empties the frame and turns the
            // flag off.
            if (shown.isNull() || !m_showsFrames)
                return;
            if (m_needApplyTransform) {
                // The mapped rectangle supplies the target size, so 226 rows become 225. The
                // aspect ratio is ignored because the two axes can have different factors.
                const QRectF mapped = m_transform.mapRect(QRectF(shown.rect()));
                shown = shown.scaled(qRound(mapped.width()), qRound(mapped.height()), Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation);
            }
            for (ZQEditMovieView *view : {m_originalView.data(), m_effectView.data()}) {
                if (view) {
                    view->setCurrentVideoFrame(shown);
                    view->displayImage();
                }
            }
        },
        Qt::QueuedConnection);
}
