#pragma once
// The SWF and RealMedia builders: one design with three words apart (FLV1 + MP3 in SWF,
// RealVideo 2 + AC-3 in RealMedia); no codec tuning, no rate control beyond "-b:v".

#include "convertAndProfile/encoder/KWMEncoder.h"

KWArgument *Video_To_SWF_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Video_To_RM_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
