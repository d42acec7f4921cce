#include "convertAndProfile/mencoderArgv/dvd_encoder/KWDVDBackupArgvSupport.h"

#include "convertAndProfile/ZQProfileParser.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvPublic.h"
#include "model/KWDVDGroupTitle.h"
#include "model/KWDVDNode.h"

#include <cstring>

KWDVDBackupSource KWDVDBackupSourceFor(ZQBasicMediaNode *item, int titleIndex)
{
    KWDVDBackupSource found;
    auto *node = dynamic_cast<KWDVDNode *>(item);
    // Merged titles cannot be backed up.
    if (!node || dynamic_cast<KWDVDGroupTitle *>(item) || !node->sourceInfo())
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
    return GenDVDOutputPath(folder, name, suffix, extension);
}
