#pragma once
// The H.264 builders: H.264 + AAC in an MP4, QuickTime or iPod container. Their codec set and
// rate control also serve other builders that write H.264 (the Matroska builders).

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"

KWArgument *Video_To_H264_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Video_To_HD_H264_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);

// The libx264 option set of the portable profiles: "-c:v" "libx264" and baseline, level 3.0
// options ("-flags" "+loop" ... "-coder" "0").
void KWVideoArgvX264Options(KWVideoArgvPass &pass);
// Its rate control: CBR "-minrate"/"-maxrate" the bitrate and "-bufsize" 1835k; VBR "-crf",
// "-qmin", "-qmax" by quality phase (0: 24 2 41, 2: 15 2 15, other: 22 2 30), then "-maxrate"
// the profile's maximum and "-bufsize" 1835k.
void KWVideoArgvX264RateControl(KWVideoArgvPass &pass);
