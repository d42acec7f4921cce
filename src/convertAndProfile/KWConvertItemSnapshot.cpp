#include "convertAndProfile/KWConvertItemSnapshot.h"

#include "convertAndProfile/KWVideoConvertManager.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "model/KWDVDGroupTitle.h"
#include "model/KWDVDNode.h"
#include "model/KWDVDTitle.h"
#include "model/KWFileGroupNode.h"
#include "model/KWFileNode.h"
#include "model/KWGraphicsNode.h"
#include "model/ZQDVDSourceInfo.h"

#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

namespace {

// The converted range of a track or title of `duration` seconds under the setting's trim.
void setRange(KWConvertItemSnapshot &snapshot, double duration, const KWBaseEditSetting *setting)
{
    if (setting && setting->trimEnable()) {
        snapshot.startSeconds = setting->trimStartSeconds(duration);
        snapshot.endSeconds = setting->trimEndSeconds(duration);
    } else {
        snapshot.startSeconds = 0;
        snapshot.endSeconds = duration > 0 ? static_cast<qint64>(duration) : 0;
    }
}

QString sourceName(const KWDVDNode &dvd)
{
    return dvd.sourceInfo() ? dvd.sourceInfo()->name() : QString();
}

QString sourcePath(const KWDVDNode &dvd)
{
    return dvd.sourceInfo() ? dvd.sourceInfo()->path() : QString();
}

KWConvertItemSnapshot fileSnapshot(const KWFileNode &file)
{
    KWConvertItemSnapshot snapshot;
    snapshot.kind = KWConvertItemKind::File;
    snapshot.path = file.path();
    snapshot.title = QFileInfo(snapshot.path).fileName();
    snapshot.outputName = file.outputName();
    const std::shared_ptr<KWTVideo> track = file.selectedVideoTrack();
    setRange(snapshot, track ? track->duration() : 0.0, file.setting().get());
    return snapshot;
}

// A group's range is its whole output: the members are converted without their own edits, one
// after the other, so it runs from 0 to the sum of their lengths (a slideshow member's once it
// has been rendered).
KWConvertItemSnapshot groupSnapshot(const KWFileGroupNode &group)
{
    KWConvertItemSnapshot snapshot;
    snapshot.kind = KWConvertItemKind::FileGroup;
    snapshot.path = group.path();
    snapshot.title = QFileInfo(snapshot.path).fileName();
    snapshot.outputName = group.outputName();
    double length = 0;
    for (const std::shared_ptr<ZQBasicMediaNode> &child : group.children()) {
        std::shared_ptr<KWFileNode> member = ZQNodeAs<KWFileNode>(child);
        if (!member) {
            if (const auto slideshow = ZQNodeAs<KWGraphicsNode>(child))
                member = slideshow->fileNode();
        }
        const std::shared_ptr<KWTVideo> track = member ? member->selectedVideoTrack() : nullptr;
        if (track && track->duration() > 0)
            length += track->duration();
    }
    snapshot.endSeconds = static_cast<qint64>(length);
    return snapshot;
}

KWConvertItemSnapshot titleSnapshot(const KWDVDNode &dvd, int position)
{
    const std::shared_ptr<KWDVDTitle> title = dvd.titleAtIndex(position);
    if (!title)
        return {};
    KWConvertItemSnapshot snapshot;
    snapshot.kind = KWConvertItemKind::DVDTitle;
    snapshot.path = sourcePath(dvd);
    snapshot.title = QStringLiteral("%1(%2)").arg(sourceName(dvd)).arg(title->index() + 1);
    snapshot.outputName = title->outputName();
    snapshot.wholeDiscBackup = dvd.profile() && dvd.profile()->GlobalID() == kKWISOBackupProfileID;
    if (!snapshot.wholeDiscBackup)
        setRange(snapshot, title->length(), title->setting().get());
    return snapshot;
}

KWConvertItemSnapshot mergedSnapshot(const KWDVDGroupTitle &merged)
{
    KWConvertItemSnapshot snapshot;
    snapshot.kind = KWConvertItemKind::MergedTitles;
    snapshot.path = sourcePath(merged);
    snapshot.outputName = merged.outputName();
    QStringList numbers;
    qint64 length = 0;
    for (const std::shared_ptr<KWDVDTitle> &title : merged.titles()) {
        if (!title)
            continue;
        numbers.append(QString::number(title->index() + 1));
        KWConvertItemSnapshot part;
        setRange(part, title->length(), title->setting().get());
        length += part.endSeconds - part.startSeconds;
    }
    snapshot.title = QStringLiteral("%1(%2)").arg(sourceName(merged), numbers.join(QLatin1Char(',')));
    snapshot.endSeconds = length;
    return snapshot;
}

} // namespace

KWConvertItemSnapshot KWConvertItemSnapshotOf(const ZQBasicMediaNode *item, int titleIndex)
{
    if (!item)
        return {};
    switch (item->nodeKind()) {
    case ZQNodeKind::File:
        return fileSnapshot(*ZQNodeAs<KWFileNode>(item));
    case ZQNodeKind::FileGroup:
        return groupSnapshot(*ZQNodeAs<KWFileGroupNode>(item));
    case ZQNodeKind::Slideshow: {
        // The movie's range and output, under the slideshow's own name as the task list shows it:
        // the movie is an intermediate in a private folder.
        const auto *show = ZQNodeAs<KWGraphicsNode>(item);
        const std::shared_ptr<KWFileNode> movie = show->fileNode();
        if (!movie)
            return {};
        KWConvertItemSnapshot snapshot = fileSnapshot(*movie);
        snapshot.path = show->path();
        snapshot.title = QFileInfo(snapshot.path).fileName();
        return snapshot;
    }
    case ZQNodeKind::DVD:
        return titleSnapshot(*ZQNodeAs<KWDVDNode>(item), titleIndex);
    case ZQNodeKind::DVDGroupTitle:
        return mergedSnapshot(*ZQNodeAs<KWDVDGroupTitle>(item));
    case ZQNodeKind::Basic:
    case ZQNodeKind::DVDTitle:
        break;
    }
    return {};
}
