#pragma once
// The ProRes builders: Apple ProRes video (4444, or 422 of profile 0 to 3) with AAC audio in a
// QuickTime container. The 422 Proxy entry's key is spelled "Poxy", as the shipped profiles name it.

#include "convertAndProfile/encoder/KWMEncoder.h"

// profileNumber: the "-profile:v" value ("0" to "3"), or null for 4444 (no "-profile:v").
KWArgument *Video_To_ProRes_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options,
                                           const char *profileNumber);
KWArgument *Video_To_ProRes4444_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Video_To_ProRes422HQ_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Video_To_ProRes422_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Video_To_ProRes422LT_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Video_To_ProRes422Poxy_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
