#include "model/KWDVDGroupTitle.h"

KWDVDGroupTitle::KWDVDGroupTitle()
{
    setMediaType(kZQMediaTypeDVDGroupTitle);
}

KWDVDGroupTitle::~KWDVDGroupTitle() = default;

std::shared_ptr<KWDVDGroupTitle> KWDVDGroupTitle::dvdGroupTitleWithDVDNode(const std::shared_ptr<KWDVDNode> &node)
{
    if (!node || !node->mergeIntoOne())
        return nullptr;
    auto group = std::make_shared<KWDVDGroupTitle>();
    group->setThumbnail(node->thumbnail());
    group->setTitleSelected(node->titleSelected());
    group->setSourceInfo(node->sourceInfo());
    group->setProfile(node->profile());
    group->setNodeInfo(node->nodeInfo());
    group->setMergeIntoOne(true);
    group->setOriginalDVDNode(node);
    for (const std::shared_ptr<KWDVDTitle> &title : node->titles())
        if (title && title->isSelected())
            group->appendTitle(title, false);
    return group;
}
