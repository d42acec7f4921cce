#pragma once
// The Flash Video builders: FLV (Sorenson H.263 for the profile codec "h263", else H.264) and F4V
// (always H.264), both with MP3 audio and the chosen subtitle drawn into the picture.

#include "convertAndProfile/encoder/KWMEncoder.h"

KWArgument *Video_To_FLV_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Video_To_F4V_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
