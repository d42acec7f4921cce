#pragma once
// The ISO backup builder: the whole disc of a DVD item into one ISO image, run by the ISO
// backup module (KWDVDBackupModules.h).

#include "convertAndProfile/encoder/KWMEncoder.h"

// (item, title index, options) -> source, output path, "iso"; the duration is the title's
// length. The source is the disc's device for a mounted disc, else the folder or image path.
// The output is GenDVDOutputPath(options' folder, the item's output name, no suffix, the
// profile's file suffix), also stored on the title (setOutputName). No record for a null item,
// merged titles (a KWDVDGroupTitle), a title index the item does not have, or an argument that
// does not fit a slot.
KWArgument *DVD_To_DVD_MainBackup_ISO(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);

// The builder table's entry of the row "DVD_Backup_To_ISO": DVD_To_DVD_MainBackup_ISO.
KWArgument *DVD_Backup_To_ISO(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
