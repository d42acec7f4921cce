#pragma once
// The Windows Media builder: WMV2 video and WMA2 audio; the output's suffix names the container.

#include "convertAndProfile/encoder/KWMEncoder.h"

KWArgument *Video_To_WMV2_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
