#pragma once
// The two MPEG-2 backups of one DVD title (the single-title road, KWMEDVDArgvRoad.h).
//
// Full backup, the player's stream dump of the title's program stream (run by the conversion
// manager's stream-dump module, so no "encoder" head):
//   SOURCE -ss S -dumpstream -dumpfile OUT [-endpos L]
// Its duration is the trimmed length, or the title's length untrimmed (the dump's progress
// reads it as the end position).
//
// Main backup, the title's video and one audio track copied into a DVD program stream:
//   encoder SOURCE -ss S -ovc copy -oac copy -of mpeg -mpegopts format=dvd:tsaf
//   (-aid N | -nosound) -o OUT [-endpos L]
// An audio index past the title's list counts as no track. Merged titles go to
// Group_DVDTitle_To_MainBackupMPEG2_With_MEncoder; the full backup refuses them (no record,
// logged).

#include "convertAndProfile/encoder/KWMEncoder.h"

KWArgument *DVD_To_DVD_FullBackup_MPEG2_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *DVD_To_DVD_MainBackup_MPEG2_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
