#pragma once
// The private temporary folder: one per process (mode 0700, unguessable name, removed at normal
// quit), with one subfolder per conversion run, removed when the run ends. The process holds a
// lock on the file "lock" in its folder for as long as it lives, so that a later start can tell
// the folder of a program that died (a crash, SIGKILL) from the folder of one that runs.

#include <QtCore/QString>

namespace KWTemporaryFolder {

// The process folder, created on first use under the system temporary folder; a null string
// when it cannot be created.
QString processFolder();

// A new run folder inside the process folder (mode 0700); null on failure.
QString createRunFolder();

// Creates an empty file (mode 0600, exclusive create) named prefix + random part + suffix inside
// folder (the process folder when folder is empty) and returns its path; null on failure.
QString createTemporaryFile(const QString &prefix, const QString &suffix,
                            const QString &folder = QString());

// Removes a folder inside the process folder with everything in it; refuses any other path.
bool removeFolder(const QString &path);

// Removes a run folder when it goes out of scope (a null path: nothing to remove).
struct RemoveOnExit {
    QString path;
    ~RemoveOnExit()
    {
        if (!path.isNull())
            removeFolder(path);
    }
};
// Removes the whole process folder (normal quit).
void cleanup();

// Removes what programs of this user that died left in the system temporary folder: each private
// folder (a folder of ours by its name, owned by the user) whose lock no process holds, with
// everything in it (a merge's parts, an engine's work files). A folder whose lock is held (a
// program that runs, this one included), and one without a lock file, stay. Run at launch.
// Answers how many folders were removed.
int removeAbandonedFolders();

} // namespace KWTemporaryFolder
