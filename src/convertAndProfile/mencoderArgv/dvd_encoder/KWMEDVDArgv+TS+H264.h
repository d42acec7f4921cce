#pragma once
// The transport-stream H.264 builder of one DVD title: the H.264 builder's vector
// (KWMEDVDArgv+H264.h) with the "mpegts" muxer and the x264 options without "global_header".
// Like its twin it reads no two-pass field. Merged titles go to
// Merge_DVDTitle_To_H264_Default_With_MEncoder ("format=ipod", not a transport stream).

#include "convertAndProfile/encoder/KWMEncoder.h"

// The x264 options of the transport stream; %1 is the profile's video bitrate.
inline constexpr char kKWDVDTSH264Options[] =
    "crf=22:sar=1/1:threads=auto:bitrate=%1:level_idc=30:bframes=0:no8x8dct:frameref=6:"
    "partitions=all:keyint=60:nocabac:me=umh:subq=9:weightp=0:profile=baseline:level=30";

KWArgument *DVD_To_TS_H264_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
