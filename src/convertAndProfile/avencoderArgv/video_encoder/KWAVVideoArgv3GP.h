#pragma once
// The 3GP and 3G2 builders: H.264 (baseline) or MPEG-4 part 2 (Xvid) video with AAC audio; the
// entries choose the inner builder by the profile's codec, the selector the container.

#include "convertAndProfile/encoder/KWMEncoder.h"

// Container selectors of the inner builders.
inline constexpr int kKW3GPContainer = 0;
inline constexpr int kKW3G2Container = 1;

KWArgument *Video_To_3GP_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *Video_To_3G2_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
// container: kKW3G2Container writes "-f 3g2", any other value "-f 3gp".
KWArgument *Video_To_GP_H264_With_AVEncoder(int container, ZQBasicMediaNode *item, int titleIndex,
                                            KWConvertOptions options);
KWArgument *Video_To_GP_XVID_With_AVEncoder(int container, ZQBasicMediaNode *item, int titleIndex,
                                            KWConvertOptions options);
