#pragma once
// The MPEG-4 Part 2 builders: MPEG-4 video with AAC in an MP4, QuickTime or iPod container; with
// MP3 in AVI (tagged XVID or DIVX); with MP3 in MP4.

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"

KWArgument *Video_To_MPEG4_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Video_To_AVI_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Video_To_MP4_MP3Audio_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
