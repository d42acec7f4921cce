#include "model/ZQBasicMediaNode.h"

#include "platform/KWNotificationCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <atomic>

namespace {
// Items are made on the main thread and on worker threads alike; every one draws a distinct
// number. The first item of a run is 1001.
std::atomic<int> g_nodeCounter{1000};
} // namespace

ZQBasicMediaNode::ZQBasicMediaNode()
    : m_nodeID(++g_nodeCounter), m_notifier(std::make_unique<ZQMediaNodeNotifier>())
{
    // Items made on a worker (loads, disc scans) are observed on the GUI thread: the notifier
    // belongs there from the start.
    if (const QCoreApplication *app = QCoreApplication::instance(); app && app->thread() != QThread::currentThread())
        m_notifier->moveToThread(app->thread());
}

ZQBasicMediaNode::~ZQBasicMediaNode()
{
    KWNotificationCenter::defaultCenter().removeObserver(static_cast<const void *>(this));
}

std::shared_ptr<ZQBasicMediaNode> ZQBasicMediaNode::mediaNode()
{
    return std::make_shared<ZQBasicMediaNode>();
}

void ZQBasicMediaNode::setIsPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    Q_EMIT m_notifier->isPlayingChanged(playing);
}

std::shared_ptr<ZQBasicMediaNode> ZQBasicMediaNode::childAtIndex(int index) const
{
    if (index < 0 || index >= m_children.size())
        return nullptr;
    return m_children.at(index);
}

bool ZQBasicMediaNode::isGroupNode() const
{
    return m_mediaType == kZQMediaTypeFileGroup || m_mediaType == kZQMediaTypeDVD;
}

float ZQBasicMediaNode::cellMaxYValueWithChildren() const
{
    KWCell *view = m_dataView;
    if (!m_hiddenChildren && !m_children.isEmpty())
        view = m_children.last() ? m_children.last()->dataView() : nullptr;
    if (!view)
        return 0.0f;
    const QRectF frame = view->frame();
    return static_cast<float>(frame.y() + frame.height());
}

QString ZQMediaPath::description() const
{
    return QStringLiteral("<ZQMediaPath: %1>, main:%2,child:%3.")
        .arg(QString::number(reinterpret_cast<quintptr>(this), 16))
        .arg(m_mainIndex)
        .arg(m_childIndex);
}
