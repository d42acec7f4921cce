#pragma once
// Functions shared by the DVD argument builders.

#include <QtCore/QString>

// The full path of an output file that does not exist yet, in folder (the home folder when
// null): the name without its extension ("Untitled" when null), the suffix (nothing when null),
// a dot and the extension. The extension is the given one, except that a name whose own
// extension equals it ignoring case keeps its own letter case, a name ending in "mp4" given
// "m4v" keeps "mp4", and one ending in "m4v" given "mp4" keeps "m4v". A name taken in the
// folder gets " (1)", " (2)", ... before the extension (KWUniquePath). Creates nothing.
QString GenDVDOutputPath(const QString &folder, const QString &name, const QString &suffix,
                         const QString &extension);
