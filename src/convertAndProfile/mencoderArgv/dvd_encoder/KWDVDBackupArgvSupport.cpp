#include "convertAndProfile/mencoderArgv/dvd_encoder/KWDVDBackupArgvSupport.h"

#include "convertAndProfile/ZQProfileParser.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvPublic.h"
#include "model/KWDVDNode.h"

#include <cstring>

KWDVDBackupSource KWDVDBackupSourceFor(ZQBasicMediaNode *item, int titleIndex)
{
    KWDVDBackupSource found;
    // Exactly a DVD item: merged titles cannot be backed up.
    auto *node = item && item->nodeKind() == ZQNodeKind::DVD ? static_cast<KWDVDNode *>(item) : nullptr;
    if (!node || !node->sourceInfo())
        return found;
    found.title = node->titleAtIndex(titleIndex);
    if (found.title)
        found.node = node;
    return found;
}

QString KWDVDBackupOutputPath(const KWDVDNode &node, const KWConvertOptions &options, const QString &suffix)
{
    const QString folder = QString::fromUtf8(options.outputDir, qsizetype(strnlen(options.outputDir, MaxCharLength)));
    const QString name = node.nodeInfo() ? node.nodeInfo()->outputName() : QString();
    const QString extension = node.profile() ? node.profile()->fileNameSuffix() : QString();
    return GenDVDOutputPath(folder.isEmpty() ? QString() : folder, name, suffix, extension);
}
