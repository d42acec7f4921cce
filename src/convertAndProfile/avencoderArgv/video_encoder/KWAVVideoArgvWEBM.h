#pragma once
// The WebM builder: VP8 video, Vorbis audio, the chosen subtitle drawn into the picture.

#include "convertAndProfile/encoder/KWMEncoder.h"

KWArgument *Video_To_WEBM_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
