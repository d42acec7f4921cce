#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvSWF.h"

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"
#include "convertAndProfile/encoder/KWArgvBuilderRegistry.h"

namespace {

constexpr KWArgvPair kFLV1Options[] = {{"-c:v", "flv1"}};
constexpr KWArgvPair kRV20Options[] = {{"-c:v", "rv20"}};

void flv1Codec(KWVideoArgvPass &pass)
{
    pass.appendPairs(kFLV1Options);
}

void rv20Codec(KWVideoArgvPass &pass)
{
    pass.appendPairs(kRV20Options);
}

const KWVideoArgvRoad kSWFRoad = {
    .builder = "Video_To_SWF_With_AVEncoder",
    .threads = KWThreadsRule::Never,
    .videoCodec = flv1Codec,
    .audioCodec = "libmp3lame",
    .pixelFormat = KWPixelFormatRule::None,
    .containerFormat = "swf",
};

const KWVideoArgvRoad kRMRoad = {
    .builder = "Video_To_RM_With_AVEncoder",
    .threads = KWThreadsRule::Never,
    .videoCodec = rv20Codec,
    .audioCodec = "ac3",
    .pixelFormat = KWPixelFormatRule::None,
    .containerFormat = "rm",
};

} // namespace

KWArgument *Video_To_SWF_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWBuildVideoArgument(kSWFRoad, item, titleIndex, options);
}

KWArgument *Video_To_RM_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWBuildVideoArgument(kRMRoad, item, titleIndex, options);
}

static const KWArgvBuilderBinding kSWFBindings[] = {
    KW_ARGV_BUILDER(Video_To_SWF_With_AVEncoder),
    KW_ARGV_BUILDER(Video_To_RM_With_AVEncoder),
};
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvSWFBuilders(kSWFBindings);
