#pragma once
// The MKV backup builder: one title of a DVD item into a Matroska file, run by the MKV backup
// module (DVD2MKV* in KWDVDBackupModules.h) on the title reader of KWDVDToMKV.h.

#include "convertAndProfile/encoder/KWMEncoder.h"

// (item, title index, options) -> "encoder" -i SOURCE -m -f mkv -e ffmpeg4 -b BITRATE
// -E copy:aac -t TITLE [--start SECONDS] [-a AUDIO,...] [-s SUBTITLE,...] -o OUTPUT.
// TITLE and the track numbers count from 1 (the tracks' index + 1, every audio and every
// subtitle track of the title); BITRATE is the profile's video bitrate text. With the title's
// trim switched on (and a length above 0), --start gives the trim's start second and the
// duration is the trimmed length; otherwise there is no --start and the duration is 0 (the
// whole title). The output is GenDVDOutputPath(options' folder, the item's output name,
// "_T<TITLE>", the profile's file suffix), also stored on the title. No record for a null item,
// merged titles, a title index the item does not have, or an argument that does not fit a slot.
KWArgument *DVD_To_DVD_MainBackup_MKV(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);

// The builder table's entry of the row "DVD_Backup_To_MKV": DVD_To_DVD_MainBackup_MKV.
KWArgument *DVD_Backup_To_MKV(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);

// The option that carries the trim's start second to the MKV backup.
inline constexpr char kKWDVDToMKVStartOption[] = "--start";
