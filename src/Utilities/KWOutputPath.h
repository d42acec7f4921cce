#pragma once
// Output names and paths: the one rule by which every builder, file or DVD, turns an output
// folder, an item's output name and a profile's suffix into the path it writes to.

#include <QtCore/QString>

// The name's own media extension: the text after its last dot when that text is one of
// KWSupportedVideoExtensions() or `suffix`, ignoring letter case, in the name's own letter
// case; "" otherwise ("Holiday.2012" has none, "clip.MP4" has "MP4", ".mp4" has "mp4").
QString KWMediaExtensionOfName(const QString &name, const QString &suffix = QString());
// The name without its media extension (KWMediaExtensionOfName): "a.b.c.avi" gives "a.b.c",
// "Lecture 3.1" stays whole. Null stays null.
QString KWNameWithoutMediaExtension(const QString &name, const QString &suffix = QString());

// A name from users or pages made safe as one path component: every "/", NUL and ".." becomes
// "_". Null stays null.
QString KWCleanOutputName(const QString &name);

// The full path of an output file that does not exist yet:
//   - the folder is `folder`, or the home folder when it is null or empty; a relative folder is
//     taken inside the home folder; the result is cleaned (QDir::cleanPath);
//   - the base is the cleaned name without its media extension (the extension being one of the
//     known video extensions or `extension` itself), "Untitled" when the name is null or leaves
//     nothing;
//   - the file name is base + nameSuffix (cleaned; nothing when null) + "." + the extension,
//     where a name whose own media extension equals `extension` ignoring case keeps its own
//     letter case, a name ending in "mp4" given "m4v" keeps "mp4" and one ending in "m4v" given
//     "mp4" keeps "m4v"; an empty extension writes no dot;
//   - a name taken in the folder gets " (1)", " (2)", ... before the extension (KWUniquePath).
// Creates nothing.
QString KWOutputFilePath(const QString &folder, const QString &name, const QString &nameSuffix,
                         const QString &extension);

// The output name an item shows and keeps for a profile's extension: the name without its media
// extension (KWMediaExtensionOfName) plus "." and the extension the output file is written with
// (KWOutputFilePath's choice: a name already ending in the extension keeps its own letter case,
// mp4 and m4v keep each other). So "clip" and "Episode 1.1" gain the extension, "clip.avi" with
// "mp4" becomes "clip.mp4", "clip.MP4" stays. `earlier` is the extension an earlier profile gave
// the name (null when none did): a name ending in "." + `earlier`, ignoring case, with text before
// it, loses that extension instead, whatever it is ("ACCEPT.iso" with "mp3" after "iso" becomes
// "ACCEPT.mp3", "Lecture 3.1.mp3" with "avi" after "mp3" becomes "Lecture 3.1.avi"). A null or
// empty name, and a null or empty extension, give the name unchanged.
QString KWOutputNameForExtension(const QString &name, const QString &extension,
                                 const QString &earlier = QString());
