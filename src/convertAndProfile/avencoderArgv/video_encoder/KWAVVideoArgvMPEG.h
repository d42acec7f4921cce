#pragma once
// The MPEG-1 and MPEG-2 builders (MPEG-2 with MP2 or AC-3, MPEG-1, the VOB stream) and the
// DVD-Video builder, which lets the encoder's DVD target choose the encoding for NTSC or PAL.

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"

KWArgument *Video_To_MPEG2_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Video_To_MPEG2AC3_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Video_To_MPEG1_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Video_To_VOB_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Video_To_NTSCDVD_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Video_To_PALDVD_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);

// The DVD-Video builder for a television standard, "NTSC" or "PAL" (any case): the picture is
// fitted inside the profile's size and padded out to it, whatever the item's own expansion
// switch; "-f dvd -target ntsc-dvd" (pal-dvd) chooses codecs, rates and sizes. The standard is
// not read for a file group.
KWArgument *Video_To_DVD_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options,
                                        const char *standard);
