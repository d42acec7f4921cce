#pragma once
// Moves a file without ever replacing one: a rename that refuses an existing destination, and
// across file systems a copy into a newly created destination followed by removing the source.

#include <QtCore/QString>

// True when the file now lives at the destination and the source is gone. False when the
// destination exists (nothing is changed), the source is missing, or the copy failed (a
// half-written destination is removed; the source stays).
bool KWMoveFileNoReplace(const QString &source, const QString &destination);

// Gives the file the mode a newly created file gets from any program here: read and write for
// everyone less the process's umask (a file kept private while it was written becomes an
// ordinary one). False when the mode cannot be set.
bool KWSetNewFileMode(const QString &path);
