#pragma once
// The merged-title builders: the merge pass of a DVD item's selected titles, after each title
// was converted into a part file (its outputName) by the family's single-title builder.
//
// Each writes "encoder", the parts in order, the family's block, "-o" and the merged file's
// path, "-cache" "8192"; the duration is 0 (the whole of the parts). The path is
// GenDVDOutputPath(options' folder, the item's output name, no suffix, the profile's suffix) and
// is recorded on the group. The title index is not read. No record (logged) for an item that
// is not merged titles, a group without a profile or without titles, or a title without a part.
//
// Blocks:
//   H.264, AVC  -of lavf -lavfopts format=ipod [-aspect A] -oac faac -faacopts br=Q:mpeg=4:object=2:raw -ovc copy
//   MPEG-4      -of lavf -lavfopts format=ipod -oac lavc -ovc copy -lavcopts aglobal=1:acodec=libfaac
//   FLV         -of lavf -lavfopts format=flv -oac copy -ovc copy
//   WMV         -of lavf -lavfopts format=asf -oac copy -ovc copy
//   AVI         -of avi -oac copy -ovc copy
//   MPEG-2      -of mpeg -oac copy -ovc copy  (and the main-title backup)
// The MP4-family merges keep "format=ipod" whatever the single titles' muxer was, but for the
// transport stream: the TS profiles' merges write "format=mpegts", as their single titles do.

#include "convertAndProfile/encoder/KWMEncoder.h"

KWArgument *Merge_DVDTitle_To_H264_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Merge_DVDTitle_To_AVC_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Merge_DVDTitle_To_MPEG4_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Merge_DVDTitle_To_TS_H264_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Merge_DVDTitle_To_TS_MPEG4_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Group_DVDTitle_To_FLV_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Group_DVDTitle_To_WMV_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Group_DVDTitle_To_AVI_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Group_DVDTitle_To_MPEG2_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Group_DVDTitle_To_MainBackupMPEG2_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
