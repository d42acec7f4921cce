#pragma once
// Thumbnail capture: a file item made with a thumbnail request is handed to the one shared
// capture queue, which grabs a frame of the video and stores it as the item's thumbnail.
//
// Items without a video track or with a protected one get a placeholder picture straight away;
// every other item is queued, and the queue grabs one frame at a time, in the order the items
// were handed over (a QThreadPool with one thread). Grabs run on the queue's thread; the
// thumbnail itself is always stored on the GUI thread, so observers of the item's
// thumbnailChanged() hear it there. Called on the GUI thread, a placeholder is stored before
// addJob() returns; from another thread (the media loader) it is queued to the GUI thread like
// a grabbed frame.

#include <QtCore/QByteArray>
#include <QtCore/QRunnable>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QThreadPool>
#include <QtGui/QImage>

#include <atomic>
#include <functional>
#include <memory>

class KWFileNode;

// Hands the item to the shared capture queue and returns at once; the thumbnail arrives later
// through KWFileNode::setThumbnail.
void KWCaptureThumbnailForNode(const std::shared_ptr<KWFileNode> &node);

// The box a grabbed frame is fitted into (aspect kept), and the placeholder's size.
inline constexpr float kKWCaptureWidth = 342.0f;
inline constexpr float kKWCaptureHeight = 222.0f;
inline constexpr int kKWPlaceholderThumbnailWidth = 300;
inline constexpr int kKWPlaceholderThumbnailHeight = 200;
// The picture of an item whose own picture is missing: the 300 x 200 black placeholder with the
// program's emblem.
QImage KWLogoPlaceholderThumbnail();
// Text of the placeholder of a protected video.
inline const QString kKWProtectedThumbnailText = QStringLiteral("DRM");
// Domain of the error a capture reports when it got no picture.
inline const QString kKWCaptureErrorDomain = QStringLiteral("Cannot capture image.");

// The second of a video of `duration` seconds that its thumbnail shows: 10 for a long video,
// half the duration (whole seconds) from 1 s to 10 s, -1 (grab nothing) for 1 s or less, and a
// random second from 0 to 9 when no duration is known (0, negative or not a number).
int KWCaptureTimeForDuration(float duration);

struct KWCaptureError {
    QString domain;
    int code = 0;
};

class KWCapture;

// Told the outcome of a capture, on the queue's thread.
class KWCaptureDelegate {
public:
    virtual ~KWCaptureDelegate() = default;
    virtual void captureSucessWithImage(KWCapture *capture, const QImage &image) = 0;
    virtual void captureFailedWithError(KWCapture *capture, const KWCaptureError &error) = 0;
};

// Grabs the frame at `seconds` of the file scaled to about width x height; the encoded picture,
// or empty bytes when there is none. AVEncoderExtractImage by default.
using KWFrameGrabber = std::function<QByteArray(const QString &path, float width, float height, int seconds)>;

// One frame grab, run by the capture queue (which owns and deletes it).
class KWCapture : public QRunnable {
public:
    // A grab for the item: second 0, size 342 x 222, no delegate.
    explicit KWCapture(std::shared_ptr<KWFileNode> fileNode);
    // A grab of a file without an item (no delegate call reaches an item).
    explicit KWCapture(const QString &file);

    // Grabs (unless captureTime is negative), once more at retryTime when that gave no picture,
    // then reports through onDidFinishedCapture().
    void main();
    // Reports the grabbed bytes: the delegate hears success when they form a picture, else a
    // failure with kKWCaptureErrorDomain and code 0.
    void onDidFinishedCapture(const QByteArray &data);
    // A capture that has not started yet grabs nothing and reports a failure.
    void cancel() { m_cancelled = true; }

    int captureTime() const { return m_captureTime; }
    void setCaptureTime(int seconds) { m_captureTime = seconds; }
    // The second grabbed once more when the first grab gives no picture (-1: none). A video
    // just over 10 s may end before its tenth second's frame, and one without a known duration
    // before the second drawn for it.
    int retryTime() const { return m_retryTime; }
    void setRetryTime(int seconds) { m_retryTime = seconds; }
    QSizeF captureSize() const { return m_captureSize; }
    void setCaptureSize(const QSizeF &size) { m_captureSize = size; }
    // Not owned.
    KWCaptureDelegate *delegate() const { return m_delegate; }
    void setDelegate(KWCaptureDelegate *delegate) { m_delegate = delegate; }
    std::shared_ptr<KWFileNode> fileNode() const { return m_fileNode; }
    void setFileNode(const std::shared_ptr<KWFileNode> &node) { m_fileNode = node; }
    // The file grabbed when there is no item.
    QString captureFile() const { return m_captureFile; }
    void setCaptureFile(const QString &file) { m_captureFile = file; }
    void setGrabber(KWFrameGrabber grabber) { m_grabber = std::move(grabber); }

protected:
    void run() override { main(); }

private:
    int m_captureTime = 0;
    int m_retryTime = -1;
    KWCaptureDelegate *m_delegate = nullptr;
    QSizeF m_captureSize{kKWCaptureWidth, kKWCaptureHeight};
    std::shared_ptr<KWFileNode> m_fileNode;
    QString m_captureFile;
    KWFrameGrabber m_grabber;
    std::atomic<bool> m_cancelled{false};
};

// Decides each item's thumbnail and runs the grabs on its queue, one at a time.
class KWCaptureController : public KWCaptureDelegate {
public:
    // The process's shared controller, made on first use (thread-safe); it grabs with
    // AVEncoderExtractImage.
    static KWCaptureController *shareCaptureQueue();

    explicit KWCaptureController(KWFrameGrabber grabber = {});
    // Drops the captures still waiting and waits for the running one.
    ~KWCaptureController() override;
    KWCaptureController(const KWCaptureController &) = delete;
    KWCaptureController &operator=(const KWCaptureController &) = delete;

    // Gives the item a placeholder (no video track; a protected video track) or queues a grab of
    // its first video track. Any thread.
    void addJob(const std::shared_ptr<KWFileNode> &node);
    void setMaxConcurrentThread(int count);
    // The grabber of the captures queued from now on (empty: AVEncoderExtractImage). Set it while
    // no other thread queues a capture.
    void setGrabber(KWFrameGrabber grabber) { m_grabber = std::move(grabber); }
    // Waits until every queued capture has run; false when msecs passed first (-1: no limit).
    bool waitForDone(int msecs = -1);
    // Drops the captures still waiting, as the program does when it quits; a running one ends on
    // its own (waitForDone).
    void dropWaitingCaptures();

    // The capture's item gets the image as its thumbnail (on the GUI thread).
    void captureSucessWithImage(KWCapture *capture, const QImage &image) override;
    // The capture's item gets the 300 x 200 logo placeholder (on the GUI thread).
    void captureFailedWithError(KWCapture *capture, const KWCaptureError &error) override;

private:
    KWFrameGrabber m_grabber;
    // Last: destroyed (and drained) before the grabber it calls.
    QThreadPool m_captureQueue;
};
