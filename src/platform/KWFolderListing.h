#pragma once
// The one folder-listing helper: entries sorted by name in byte order, symbolic links to folders
// never followed, FIFOs, sockets and devices skipped without being opened. A name that is not
// valid UTF-8 cannot be named by a decoded path: it is left out with a log line that shows its
// bytes.

#include <QtCore/QList>
#include <QtCore/QString>

struct KWFolderEntry {
    enum Type { File, Folder };
    QString name;   // last path component
    QString path;   // absolute, cleaned
    Type type = File;
    qint64 size = 0;   // bytes, for files
};

struct KWListingOptions {
    bool includeHidden = false;   // names starting with "."
    bool recursive = false;       // depth-first: a folder's entries follow it, sorted per folder
    bool includeFolders = true;   // list folders themselves (they are entered when recursive)
};

// Entries of folder; an empty list when it cannot be read. Symlinks to regular files count as
// files; symlinks to folders and broken links are left out.
QList<KWFolderEntry> KWListFolder(const QString &folder, const KWListingOptions &options = {});
