#pragma once
// The MKV backup builder: one title of a DVD item into a Matroska file, run by the MKV backup
// module (DVD2MKV* in KWDVDBackupModules.h) on the title reader of KWDVDToMKV.h.

#include "convertAndProfile/encoder/KWMEncoder.h"
#include "model/KWDVDTitle.h"

// (item, title index, options) -> "encoder" -i SOURCE -m -f mkv -e ffmpeg4 -b BITRATE
// -E copy:aac -t TITLE [--start SECONDS] [-a AUDIO,...] [-s SUBTITLE,...] -o OUTPUT.
// TITLE and the track numbers count from 1 (the tracks' index + 1, every audio and every
// subtitle track of the title); BITRATE is the profile's video bitrate text. With the title's
// trim switched on (and a length above 0), --start gives the trim's start second and the
// duration is the trimmed length; otherwise there is no --start and the duration is 0 (the
// whole title). The output is GenDVDOutputPath(options' folder, the item's output name,
// "_T<TITLE>", the profile's file suffix), also stored on the title. No record for a null item,
// a title index the item does not have, or an argument that does not fit a slot.
//
// Merged titles (a KWDVDGroupTitle) are backed up title by title into parts, then joined: while
// the conversion manager converts the parts it names the merge's titles
// (DVD_To_MKV_SetMergeTitles), and each part's vector adds, before -o, --part-frame WxH
// --part-aspect W:H --part-rate R --part-audio C1,C2,... (KWDVDToMKV.h): the first title's
// frame, shown aspect and rate, and per audio track position the most channels any title has
// there ("none" when no title has sound). The group's own record joins the parts without a new
// encode, for the av encoder: "encoder" -y -f concat -i LIST [-f ffmetadata -i CHAPTERS] -map 0
// [-map_chapters 1] -c copy -f matroska OUTPUT, CHAPTERS holding the parts' chapters one after another,
// LIST naming each title's part in order, OUTPUT GenDVDOutputPath(options' folder, the item's
// output name, no suffix, the profile's file suffix), also stored on the group; the duration is
// the sum of the titles' seconds (their trimmed sections). No record when a title has no part
// or the list cannot be written. The joined file's subpicture tracks are those of the first part.
KWArgument *DVD_To_DVD_MainBackup_MKV(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);

// The titles of the merge whose parts are being converted; empty when none is (the default).
void DVD_To_MKV_SetMergeTitles(const KWDVDTitleList &titles);

// The builder table's entry of the row "DVD_Backup_To_MKV": DVD_To_DVD_MainBackup_MKV.
KWArgument *DVD_Backup_To_MKV(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);

// The option that carries the trim's start second to the MKV backup.
inline constexpr char kKWDVDToMKVStartOption[] = "--start";
