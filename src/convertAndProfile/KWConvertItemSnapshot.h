#pragma once
// A value copy of what the progress sheet shows of the item being converted: its kind, the
// source line, the output and source paths and the converted range in whole seconds. The
// conversion manager makes it on the thread that converts the item and hands out copies under
// its progress lock, so a reader never touches a media item while the run writes to it.

#include <QtCore/QMetaType>
#include <QtCore/QString>

class ZQBasicMediaNode;

enum class KWConvertItemKind : int {
    None,           // nothing is being converted
    File,           // a file item (or a rendered slideshow's movie)
    FileGroup,      // a file group; path is the member being converted
    DVDTitle,       // one title of a DVD item
    MergedTitles,   // a DVD item's selected titles merged into one output
};

struct KWConvertItemSnapshot {
    KWConvertItemKind kind = KWConvertItemKind::None;
    // The source line: the file's name, "Disc(2)" for a title, "Disc(1,3)" for merged titles.
    QString title;
    // The output file as the builders set it (empty until one did).
    QString outputName;
    // The source: the file, the group's member being converted, the disc's path, the
    // slideshow's folder.
    QString path;
    // The converted range in whole seconds; merged titles have only a length (end - start), a
    // file group runs from 0 to the sum of its members' lengths.
    qint64 startSeconds = 0;
    qint64 endSeconds = 0;
    // A DVD title backed up with the whole disc to an ISO image: no range, no converted time.
    bool wholeDiscBackup = false;

    bool isValid() const { return kind != KWConvertItemKind::None; }
    bool operator==(const KWConvertItemSnapshot &other) const = default;
};

Q_DECLARE_METATYPE(KWConvertItemSnapshot)

// The snapshot of an item as the run hands it to the manager: for a DVD item, its title at
// position titleIndex in titles(); a slideshow stands for its rendered movie but keeps its own
// name (its folder's) as the source line and path. An item of any
// other kind (or null) gives an empty snapshot. Reads the item: call it on the thread that
// converts it.
KWConvertItemSnapshot KWConvertItemSnapshotOf(const ZQBasicMediaNode *item, int titleIndex);
