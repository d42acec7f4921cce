#pragma once
// What the two disc backup builders read from a DVD item alike.

#include "convertAndProfile/encoder/KWMEncoder.h"

#include <QtCore/QString>

#include <memory>

class KWDVDNode;
class KWDVDTitle;

struct KWDVDBackupSource {
    KWDVDNode *node = nullptr;
    std::shared_ptr<KWDVDTitle> title;
};

// The DVD item and its title at the index; no node for a null item, merged titles (a
// KWDVDGroupTitle), any other kind of item, an index without a title, or an item without a
// source.
KWDVDBackupSource KWDVDBackupSourceFor(ZQBasicMediaNode *item, int titleIndex);

// GenDVDOutputPath of the options' folder (the home folder when it is empty), the item's output
// name, the suffix and the profile's file suffix.
QString KWDVDBackupOutputPath(const KWDVDNode &node, const KWConvertOptions &options, const QString &suffix);
