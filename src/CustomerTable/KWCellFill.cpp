// What the rows' fills write into the model, with or without a row widget.

#include "CustomerTable/KWCellView.h"

#include "Utilities/KWOutputPath.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "model/KWDVDNode.h"
#include "model/KWFileGroupNode.h"
#include "model/KWFileNode.h"

#include <QtCore/QSignalBlocker>

namespace {

// Profile categories the DVD rows react to.
constexpr int kMusicMajorClass = 13;
constexpr int kBackupMajorClass = 1;
constexpr int kWholeDiscBackup = 2;   // ISO backup of the whole disc
constexpr int kStreamDumpBackup = 3;  // the player's stream dump

void writeOutputName(const std::shared_ptr<KWNodeInfo> &info, const std::shared_ptr<KWProfile> &profile)
{
    if (!info || !profile)
        return;
    const QString suffix = profile->fileNameSuffix();
    const QString name = KWOutputNameForExtension(info->outputName(), suffix, info->profileExtension());
    if (name != info->outputName())
        info->setOutputName(name);
    if (!name.isEmpty() && !suffix.isEmpty())
        info->setProfileExtension(name.mid(name.lastIndexOf(QLatin1Char('.')) + 1));
}

} // namespace

bool KWIsWholeDiscBackupItem(const ZQBasicMediaNode *item)
{
    const auto *dvd = ZQNodeAs<KWDVDNode>(item);
    if (!dvd || item->nodeKind() != ZQNodeKind::DVD || !dvd->profile())
        return false;
    return dvd->profile()->majorClassID() == kBackupMajorClass && dvd->profile()->profileClassID() == kWholeDiscBackup;
}

bool KWCellFillModel(ZQBasicMediaNode *item)
{
    if (!item)
        return false;
    switch (item->nodeKind()) {
    case ZQNodeKind::File: {
        // A file, top-level or a group's member. A group shows its stored name as it is.
        auto *file = static_cast<KWFileNode *>(item);
        writeOutputName(file->nodeInfo(), file->profile());
        return false;
    }
    case ZQNodeKind::DVD: {
        auto *dvd = static_cast<KWDVDNode *>(item);
        writeOutputName(dvd->nodeInfo(), dvd->profile());
        const std::shared_ptr<KWProfile> profile = dvd->profile();
        if (!profile)
            return false;
        const int major = profile->majorClassID();
        const int number = profile->profileClassID();
        if (major == kMusicMajorClass || (major == kBackupMajorClass && number == kStreamDumpBackup)) {
            // Cleared quietly: observers would refill the row in the middle of its fill.
            const QSignalBlocker quiet(dvd->notifier());
            dvd->setMergeIntoOne(false);
        }
        if (major == kBackupMajorClass && number == kWholeDiscBackup && !dvd->isHiddenChildren()) {
            auto *record = dynamic_cast<KWCellRecord *>(dvd->dataView());
            return !(record && record->view);
        }
        return false;
    }
    default:
        return false;
    }
}
