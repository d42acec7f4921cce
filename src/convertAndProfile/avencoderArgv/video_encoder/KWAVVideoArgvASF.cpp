/*
 * Builds the ASF arguments by handing one constant road to KWBuildVideoArgument; the video codec
 * is fixed by the road, with no choice by profile here.
 */
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvASF.h"

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvMKV.h"
#include "convertAndProfile/encoder/KWArgvBuilderRegistry.h"

namespace {

// Binds the encoder name so that the shared Xvid option writer fits the road's one-argument
// callback.
void mpeg4Codec(KWVideoArgvPass &pass)
{
    KWVideoArgvXvidOptions(pass, "mpeg4");
}

const KWVideoArgvRoad kASFRoad = {
    .builder = "Video_To_ASF_With_AVEncoder",
    .threads = KWThreadsRule::Never,
    .keepOriginRate = &kKWKeepOriginRateFromSource,
    .videoCodec = mpeg4Codec,
    .rateControl = KWVideoArgvXvidRateControl,
    .audioCodec = "wmav2",
    .pixelFormat = KWPixelFormatRule::None,
    .containerFormat = "asf",
};

} // namespace

KWArgument *Video_To_ASF_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWBuildVideoArgument(kASFRoad, item, titleIndex, options);
}

static const KWArgvBuilderBinding kASFBindings[] = {
    KW_ARGV_BUILDER(Video_To_ASF_With_AVEncoder),
};
// Needs "extern" for external linkage, and views the static array without owning it.
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvASFBuilders(kASFBindings);
