#pragma once
// The ASF builder: MPEG-4 part 2 video with the Xvid options, WMA2 audio, the chosen subtitle
// drawn into the picture.

#include "convertAndProfile/encoder/KWMEncoder.h"

KWArgument *Video_To_ASF_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
