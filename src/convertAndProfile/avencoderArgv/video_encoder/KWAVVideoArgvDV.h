#pragma once
// The DV builder: the encoder's NTSC or PAL DV preset does the encoding; the builder adds the
// item's edits, with the picture always padded out to the profile's frame.

#include "convertAndProfile/encoder/KWMEncoder.h"

KWArgument *Video_To_DV_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
