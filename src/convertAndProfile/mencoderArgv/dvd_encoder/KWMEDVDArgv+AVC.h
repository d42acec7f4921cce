#pragma once
// The AVC builder of one DVD title (the single-title road, KWMEDVDArgvRoad.h): x264 at a constant
// quality (no bitrate), AAC audio, always the "mp4" muxer:
//
//   encoder SOURCE -ss S -of lavf -lavfopts format=mp4 -ovc x264 -x264encopts X264 -vf CHAIN
//   -channels C -srate RATE -oac faac -faacopts br=Q:mpeg=4:object=2:raw -af VOLUME [-aspect A]
//   [-ofps R] -info TAGS (-aid N | -nosound) [SUBTITLES] -o OUT [-endpos L] [-mc 0]
//
// Merged titles go to Merge_DVDTitle_To_AVC_Default_With_MEncoder.

#include "convertAndProfile/encoder/KWMEncoder.h"

inline constexpr char kKWDVDAVCOptions[] =
    "crf=22:sar=1/1:threads=auto:global_header:level_idc=30:bframes=0:no8x8dct:frameref=6:partitions=all:"
    "keyint=60:nocabac:trellis=1:chroma_me:me=umh:weightp=0:subq=5:profile=baseline:level=30";

KWArgument *DVD_To_AVC_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
