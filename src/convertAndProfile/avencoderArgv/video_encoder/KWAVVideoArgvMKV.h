#pragma once
// The Matroska builders: Xvid or H.264 video with the profile's audio codec, and HD H.264 with
// the slow preset. Both carry the chosen subtitle as a stream. The Xvid option set and its rate
// control also serve the ASF and 3GP builders.

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"

KWArgument *Video_To_MKV_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Video_To_HD_MKV_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);

// "-c:v" CODEC and the MPEG-4 part 2 options ("-mbd" "2" ... "-level" "3").
void KWVideoArgvXvidOptions(KWVideoArgvPass &pass, const char *codec);
// Its rate control: CBR "-minrate"/"-maxrate" the bitrate and "-bufsize" 1835k, or nothing for an
// iPod format; VBR "-qmin", "-qmax", "-qscale:v" by quality phase (0: 2 41 10, 2: 2 15 1, other:
// 2 28 3), then "-maxrate" the profile's maximum and "-bufsize" 1835k.
void KWVideoArgvXvidRateControl(KWVideoArgvPass &pass);
