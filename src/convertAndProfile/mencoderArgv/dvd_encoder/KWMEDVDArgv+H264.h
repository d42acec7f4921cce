#pragma once
// The H.264 builder of one DVD title (the single-title road, KWMEDVDArgvRoad.h) and its muxer
// shims. x264 video at the profile's bitrate with fixed baseline options, AAC audio ("faac"),
// the lavf muxer with the format the shim chose:
//
//   encoder SOURCE -ss S -of lavf -lavfopts format=MUXER -sws 2 -af VOLUME -srate RATE
//   -channels C [-aspect A] -vf CHAIN [-ofps R] -oac faac -faacopts br=Q:mpeg=4:object=2:raw
//   -ovc x264 -x264encopts X264 -info TAGS (-aid N | -nosound) [SUBTITLES] -o OUT [-endpos L]
//   [-mc 0]
//
// The two-pass fields, threads and high quality do not change the vector. Merged titles go to
// Merge_DVDTitle_To_H264_Default_With_MEncoder (which muxes as "ipod" whatever the shim chose).

#include "convertAndProfile/encoder/KWMEncoder.h"

// The x264 options; %1 is the profile's video bitrate.
inline constexpr char kKWDVDH264Options[] =
    "crf=22:sar=1/1:threads=auto:bitrate=%1:level_idc=30:bframes=0:no8x8dct:frameref=6:global_header:"
    "partitions=all:keyint=60:nocabac:me=umh:subq=9:weightp=0:profile=baseline:level=30";

KWArgument *_DVD_To_H264_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options,
                                               const char *muxer);

// The vector above under the builder's name, with the x264 option text given (%1 the video
// bitrate).
KWArgument *KWDVDBuildH264(const char *builder, ZQBasicMediaNode *item, int titleIndex,
                           const KWConvertOptions &options, const char *muxer, const char *x264Options);
// "mov" when the profile's suffix is mov in any letter case, else "ipod" (mp4, m4v, 3gp, none).
KWArgument *DVD_To_H264_IPodOrMOV_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
// "psp".
KWArgument *DVD_To_H264_PSP_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);

// "mov" when the item's profile has the suffix mov (any letter case), else "ipod"; the shims of
// the H.264 and MPEG-4 families share it.
const char *KWDVDIPodOrMOVMuxer(const ZQBasicMediaNode *item);
