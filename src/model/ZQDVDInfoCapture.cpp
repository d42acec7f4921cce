#include "model/ZQDVDInfoCapture.h"

#include "model/KWDVDNode.h"
#include "model/KWThumbnailCapture.h"
#include "model/ZQDVDSourceInfo.h"
#include "Utilities/KWThemeIcon.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtGui/QPainter>

#include <exception>

namespace {

// The queue runs one look-up at a time.
constexpr int kLookUpConcurrency = 1;
// Only a mounted disc can be looked up.
constexpr int kDiscSourceType = 1;

// Stores the outcome on the GUI thread: directly when already there (or when no application
// runs), otherwise queued to it. The item stays alive until then.
void deliverCover(const std::shared_ptr<KWDVDNode> &node, const QImage &image, bool found)
{
    auto store = [node, image, found] {
        node->setDvdCover(found);
        node->setThumbnail(image);
    };
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        store();
    else
        QMetaObject::invokeMethod(app, store, Qt::QueuedConnection);
}

} // namespace

ZQDVDInfoCapture *ZQDVDInfoCapture::DVDInfoCapture()
{
    // Made once under the static's initialisation lock; drained at process exit.
    static ZQDVDInfoCapture shared;
    return &shared;
}

ZQDVDInfoCapture::ZQDVDInfoCapture(ZQDVDCoverFinder finder) : m_finder(std::move(finder))
{
    m_queue.setMaxThreadCount(kLookUpConcurrency);
}

ZQDVDInfoCapture::~ZQDVDInfoCapture()
{
    m_queue.clear();
    m_queue.waitForDone();
}

QImage ZQDVDInfoCapture::placeholderCover()
{
    static const QImage cover = [] {
        QImage image = KWLogoPlaceholderThumbnail();
        const int side = image.height() * 3 / 5;
        const QImage disc = KWThemeIcon(QStringLiteral("media-optical-dvd-symbolic"), side, QColor(200, 204, 212));
        if (disc.isNull())
            return image;
        image.fill(QColor(28, 29, 33));
        QPainter painter(&image);
        painter.drawImage(QRect((image.width() - side) / 2, (image.height() - side) / 2, side, side), disc);
        return image;
    }();
    return cover;
}

void ZQDVDInfoCapture::captureDVDCoverForNode(const std::shared_ptr<KWDVDNode> &node)
{
    if (!node)
        return;
    m_queue.start([this, node] {
        QImage cover;
        const std::shared_ptr<ZQDVDSourceInfo> source = node->sourceInfo();
        if (m_finder && source && source->sourceType() == kDiscSourceType) {
            try {
                cover = m_finder(*source);
            } catch (const std::exception &) {
                cover = QImage();
            }
        }
        const bool found = !cover.isNull();
        deliverCover(node, found ? cover : placeholderCover(), found);
    });
}

bool ZQDVDInfoCapture::waitForDone(int msecs)
{
    return m_queue.waitForDone(msecs);
}
