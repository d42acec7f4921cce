/*
 * Assembles the item of one DVD source and holds what is chosen for it. The factories create the
 * item, give it its source, adopt the titles as children, queue the cover look-up and finally
 * derive the tags from the source. Titles live only in the base class's child list, and the typed
 * accessors cast them on the way out. Setters that have observers store the new value before they
 * signal, so a slot reads the new state.
 */
#include "model/KWDVDNode.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/KWProfileManager.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "model/KWDVDUtility.h"
#include "model/KWFileNode.h"
#include "model/ZQDVDInfoCapture.h"
#include "model/ZQDVDSourceInfo.h"

namespace {

// The player address of a title: titles are numbered from 1 on command lines.
const QString kDVDNavAddressFormat = QStringLiteral("dvdnav://%1");

} // namespace

KWDVDNode::KWDVDNode()
    : m_profile(KWProfileManager::profileManager()->lastProfileOfType(kZQProfileTypeDVD)),
      m_nodeInfo(std::make_shared<KWNodeInfo>()),
      m_detachedSetting(std::make_shared<KWDVDTitleSetting>())
{
    setMediaType(kZQMediaTypeDVD);
}

KWDVDNode::~KWDVDNode() = default;

std::shared_ptr<KWDVDNode> KWDVDNode::dvdNodeWithDataSourceInfo(const KWDVDTitleList &titles,
                                                                const std::shared_ptr<ZQDVDSourceInfo> &sourceInfo)
{
    // The item must already be owned by a shared pointer here, because appendTitle takes the
    // titles' parent from weak_from_this(), which is empty for an object without such an owner.
    auto node = std::make_shared<KWDVDNode>();
    node->setSourceInfo(sourceInfo);
    // Null entries are dropped, so the titles after one move up a position in the child list.
    for (const std::shared_ptr<KWDVDTitle> &title : titles)
        if (title)
            node->appendTitle(title, true);
    ZQDVDInfoCapture::DVDInfoCapture()->captureDVDCoverForNode(node);
    node->initializeConfigOnDidLoadDVDInfo();
    return node;
}

std::shared_ptr<KWDVDNode> KWDVDNode::dvdNodeWithDataSourceInfo(const QVariantMap &data,
                                                                const std::shared_ptr<ZQDVDSourceInfo> &sourceInfo)
{
    KWDVDTitleList titles;
    const QVariant list = data.value(kKWDVDListOfTitlesKey);
    // The stored type must match exactly. A missing key gives an invalid variant, which fails this
    // test too and ends as an item without titles.
    if (list.metaType() == QMetaType::fromType<KWDVDTitleList>())
        titles = list.value<KWDVDTitleList>();
    else
        KWLog("DVD data without a title list (%@): no titles", QString::fromLatin1(list.typeName()));
    return dvdNodeWithDataSourceInfo(titles, sourceInfo);
}

void KWDVDNode::appendTitle(const std::shared_ptr<KWDVDTitle> &title, bool adopt)
{
    if (!title)
        return;
    if (adopt)
        title->setParent(weak_from_this().lock());
    children().append(title);
}

void KWDVDNode::initializeConfigOnDidLoadDVDInfo()
{
    if (!m_nodeInfo)
        return;
    const QString name = m_sourceInfo ? KWFileBaseName(m_sourceInfo->name()) : QString();
    m_nodeInfo->setOutputName(name);
    m_nodeInfo->setDisplayName(name);
    m_nodeInfo->setGenre(kKWDVDDefaultGenre);
    m_nodeInfo->setArtist(kKWDefaultArtist);
}

int KWDVDNode::indexOfMainTitle() const
{
    int best = -1;
    int longest = 0;
    for (const std::shared_ptr<KWDVDTitle> &title : titles()) {
        // The strict comparison keeps the first of equal lengths: lengths 0, 5400 and 5400 with
        // indexes 0, 1 and 2 give 1.
        if (title && title->length() > longest) {
            best = title->index();
            longest = title->length();
        }
    }
    return best;
}

KWDVDTitleList KWDVDNode::titles() const
{
    KWDVDTitleList list;
    list.reserve(children().size());
    // One entry per child keeps positions here equal to those titleAtIndex takes.
    for (const std::shared_ptr<ZQBasicMediaNode> &child : children())
        list.append(ZQNodeAs<KWDVDTitle>(child));
    return list;
}

std::shared_ptr<KWDVDTitle> KWDVDNode::titleAtIndex(int index) const
{
    return ZQNodeAs<KWDVDTitle>(childAtIndex(index));
}

QImage KWDVDNode::thumbnail() const
{
    std::lock_guard lock(m_thumbnailMutex);
    return m_thumbnail;
}

void KWDVDNode::setThumbnail(const QImage &image)
{
    {
        // The inner scope releases the mutex before the signal. It is not recursive, so a directly
        // connected slot that calls thumbnail() would otherwise deadlock.
        std::lock_guard lock(m_thumbnailMutex);
        m_thumbnail = image;
    }
    Q_EMIT notifier()->thumbnailChanged();
}

void KWDVDNode::setTitleSelected(int index)
{
    if (m_titleSelected == index)
        return;
    // The index is stored without a range check; selectedTitle() is null while it names no title.
    m_titleSelected = index;
    Q_EMIT notifier()->titleSelectedChanged();
}

void KWDVDNode::setProfile(const std::shared_ptr<KWProfile> &profile)
{
    m_profile = profile ? profile->copy() : nullptr;
}

void KWDVDNode::setMergeIntoOne(bool v)
{
    if (m_mergeIntoOne == v)
        return;
    m_mergeIntoOne = v;
    Q_EMIT notifier()->mergeIntoOneChanged();
}

QStringList KWDVDNode::ZQMPlayerPlaybackParameters() const
{
    return {kDVDNavAddressFormat.arg(m_titleSelected + 1),
            QStringLiteral("-dvd-device"),
            m_sourceInfo ? m_sourceInfo->playbackPath() : QStringLiteral(""),
            QStringLiteral("-identify"),
            QStringLiteral("-slave"),
            QStringLiteral("-nosub"),
            QStringLiteral("-vf"),
            QStringLiteral("yadif=0")};
}

void KWDVDNode::setNodeInfoOfSelectTrack(const std::shared_ptr<KWNodeInfo> &info)
{
    if (!m_nodeInfo || !info)
        return;
    // The fields are written into the existing object, so whoever holds nodeInfo() sees them. The
    // output name is left as it was.
    m_nodeInfo->setDisplayName(info->displayName());
    m_nodeInfo->setArtist(info->artist());
    m_nodeInfo->setGenre(info->genre());
    m_nodeInfo->setComments(info->comments());
}
