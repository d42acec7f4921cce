#pragma once
// Functions shared by the DVD argument builders: the title's "-vf" chain, the rotation part of
// that chain, the cleaning of one "-info" tag value and the output path.

#include "convertAndProfile/encoder/KWMEncoder.h"

#include <QtCore/QString>

class KWDVDNode;

// The "-vf" value of one title: deinterlace ("yadif=0," with options.deinterlace, else "pp,"),
// crop, scale to the profile's frame size (with "expand=" when the title's setting pads to the
// profile), rotation and mirror, then the fixed tail "eq2=1:1:0:1,harddup,fixpts". A video
// track smaller than 32 pixels on a side (or of unknown size) gets only deinterlace, rotation
// and the tail, with one log line. The crop rectangle is made of even numbers that stay inside
// the frame; the scale works on the crop size as computed before that. Never null; a node
// without the title or the video track gives the small-frame chain.
QString GenDVDVideoFilter(const KWDVDNode *node, int titleIndex, const KWConvertOptions &options);

// The rotation part of quarter turns (0..3) and a mirror flag: "rotate=1,", "flip,mirror,",
// "rotate=2,", "mirror," and their mirrored forms; null for no turn without mirror and for any
// other number of turns.
QString GenDVDRotateFilter(int quarterTurns, int mirror);

// One "-info" value: null gives " "; every double quotation mark becomes "_"; a result shorter
// than 2 characters gives " ".
QString GenInfoTagValue(const QString &value);

// The full path of an output file that does not exist yet: KWOutputFilePath
// (Utilities/KWOutputPath.h), the same rule as the file builders' GenOutputPath. The folder is
// the home folder when null or empty; the name loses only a known media extension or the given
// one ("Untitled" when null); then the suffix (nothing when null), a dot and the extension, with
// the name's own letter case kept for an equal extension and mp4/m4v kept as they are. A name
// taken in the folder gets " (1)", " (2)", ... before the extension. Creates nothing.
QString GenDVDOutputPath(const QString &folder, const QString &name, const QString &suffix,
                         const QString &extension);
