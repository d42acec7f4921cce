#include "model/KWThumbnailCapture.h"

#include "Utilities/Utilities.h"
#include "convertAndProfile/encoder/KWAVEncoder.h"
#include "model/KWFileNode.h"
#include "model/KWMediaNodePredicates.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRandomGenerator>
#include <QtCore/QThread>

#include <cmath>
#include <cstdio>
#include <exception>

namespace {

// A video longer than this is shown at this second.
constexpr float kLongVideoSeconds = 10.0f;
constexpr int kLongVideoCaptureSecond = 10;
// A video of at most this length is too short to grab (the logo placeholder stands in).
constexpr float kShortestGrabbedSeconds = 1.0f;
// Without a duration the second is drawn from 0 to this bound, exclusive.
constexpr int kUnknownDurationSeconds = 10;
// The second every clip with a picture has.
constexpr int kFirstSecond = 0;
// The queue runs one grab at a time.
constexpr int kCaptureConcurrency = 1;

// Stores the thumbnail on the GUI thread: directly when already there (or when no application
// runs), otherwise queued to it. The item stays alive until then.
void deliverThumbnail(const std::shared_ptr<KWFileNode> &node, const QImage &image)
{
    if (!node)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        node->setThumbnail(image);
        return;
    }
    QMetaObject::invokeMethod(app, [node, image] { node->setThumbnail(image); }, Qt::QueuedConnection);
}

} // namespace

QImage KWLogoPlaceholderThumbnail()
{
    return KWPlaceholderThumbnail(kKWPlaceholderThumbnailWidth, kKWPlaceholderThumbnailHeight, QString());
}

void KWCaptureThumbnailForNode(const std::shared_ptr<KWFileNode> &node)
{
    KWCaptureController::shareCaptureQueue()->addJob(node);
}

int KWCaptureTimeForDuration(float duration)
{
    if (!(duration > 0.0f))   // 0, negative or NaN: no duration was probed
        return static_cast<int>(QRandomGenerator::global()->bounded(kUnknownDurationSeconds));
    if (duration > kLongVideoSeconds)
        return kLongVideoCaptureSecond;
    if (duration > kShortestGrabbedSeconds)
        return static_cast<int>(std::floor(duration * 0.5f));
    return -1;
}

// ---- KWCapture ----

KWCapture::KWCapture(std::shared_ptr<KWFileNode> fileNode) : m_fileNode(std::move(fileNode))
{
}

KWCapture::KWCapture(const QString &file) : m_captureFile(file)
{
}

void KWCapture::main()
{
    const QString path = m_fileNode ? m_fileNode->path() : m_captureFile;
    const auto grab = [&](int seconds) {
        if (seconds < 0 || m_cancelled)
            return QByteArray();
        const float width = static_cast<float>(m_captureSize.width());
        const float height = static_cast<float>(m_captureSize.height());
        try {
            return m_grabber ? m_grabber(path, width, height, seconds) : AVEncoderExtractImage(path, width, height, seconds);
        } catch (const std::exception &) {
            return QByteArray();
        }
    };
    QByteArray data = grab(m_captureTime);
    if (m_captureTime >= 0 && m_retryTime != m_captureTime && QImage::fromData(data).isNull())
        data = grab(m_retryTime);
    onDidFinishedCapture(data);
}

void KWCapture::onDidFinishedCapture(const QByteArray &data)
{
    if (!m_delegate)
        return;
    const QImage image = data.isEmpty() ? QImage() : QImage::fromData(data);
    if (!image.isNull())
        m_delegate->captureSucessWithImage(this, image);
    else
        m_delegate->captureFailedWithError(this, KWCaptureError{kKWCaptureErrorDomain, 0});
}

// ---- KWCaptureController ----

KWCaptureController *KWCaptureController::shareCaptureQueue()
{
    // Made once under the static's initialisation lock. Drained when the application object goes
    // (a grab still running then would deliver into a torn-down application), and again at exit.
    static KWCaptureController shared;
    static const bool drainAtQuit = [] {
        qAddPostRoutine([] {
            shared.dropWaitingCaptures();
            shared.m_captureQueue.waitForDone();
        });
        return true;
    }();
    Q_UNUSED(drainAtQuit);
    return &shared;
}

KWCaptureController::KWCaptureController(KWFrameGrabber grabber) : m_grabber(std::move(grabber))
{
    m_captureQueue.setMaxThreadCount(kCaptureConcurrency);
}

KWCaptureController::~KWCaptureController()
{
    dropWaitingCaptures();
    m_captureQueue.waitForDone();
}

void KWCaptureController::addJob(const std::shared_ptr<KWFileNode> &node)
{
    if (!node)
        return;
    try {
        auto capture = std::make_unique<KWCapture>(node);
        const std::shared_ptr<KWTVideo> track = node->videoTracks().value(0);
        if (!track) {
            deliverThumbnail(node, KWLogoPlaceholderThumbnail());
            return;
        }
        if (KWHasProtectedVideoTrack(node.get())) {
            deliverThumbnail(node, KWPlaceholderThumbnail(kKWPlaceholderThumbnailWidth, kKWPlaceholderThumbnailHeight,
                                                          kKWProtectedThumbnailText));
            return;
        }
        capture->setCaptureSize(KWAspectFitSize(static_cast<float>(track->width()), static_cast<float>(track->height()),
                                                kKWCaptureWidth, kKWCaptureHeight));
        capture->setCaptureTime(KWCaptureTimeForDuration(track->duration()));
        // A second grab when the first gives nothing: half the length of a clip that has one; the
        // first second of a clip without one (written through a pipe, as live recordings are),
        // which may end before the drawn second.
        capture->setRetryTime(track->duration() > 0.0f ? static_cast<int>(std::floor(track->duration() * 0.5f))
                                                       : kFirstSecond);
        capture->setGrabber(m_grabber);
        capture->setDelegate(this);
        m_captureQueue.start(capture.release());   // the queue owns and deletes it
    } catch (const std::exception &) {
        std::fputs("error: fetch video thumbnail failed.", stderr);
    }
}

void KWCaptureController::setMaxConcurrentThread(int count)
{
    m_captureQueue.setMaxThreadCount(count);
}

bool KWCaptureController::waitForDone(int msecs)
{
    return m_captureQueue.waitForDone(msecs);
}

void KWCaptureController::dropWaitingCaptures()
{
    m_captureQueue.clear();
}

void KWCaptureController::captureSucessWithImage(KWCapture *capture, const QImage &image)
{
    deliverThumbnail(capture->fileNode(), image);
}

void KWCaptureController::captureFailedWithError(KWCapture *capture, const KWCaptureError &)
{
    deliverThumbnail(capture->fileNode(), KWLogoPlaceholderThumbnail());
}
