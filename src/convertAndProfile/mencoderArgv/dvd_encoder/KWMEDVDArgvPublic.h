#pragma once
// Functions shared by the DVD argument builders.

#include <QtCore/QString>

// The full path of an output file that does not exist yet: KWOutputFilePath
// (Utilities/KWOutputPath.h), the same rule as the file builders' GenOutputPath. The folder is
// the home folder when null or empty; the name loses only a known media extension or the given
// one ("Untitled" when null); then the suffix (nothing when null), a dot and the extension, with
// the name's own letter case kept for an equal extension and mp4/m4v kept as they are. A name
// taken in the folder gets " (1)", " (2)", ... before the extension. Creates nothing.
QString GenDVDOutputPath(const QString &folder, const QString &name, const QString &suffix,
                         const QString &extension);
