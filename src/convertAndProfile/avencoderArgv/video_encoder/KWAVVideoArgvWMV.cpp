#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvWMV.h"

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"
#include "convertAndProfile/encoder/KWArgvBuilderRegistry.h"

namespace {

constexpr KWArgvPair kWMV2Options[] = {{"-c:v", "wmv2"}};

void wmv2Options(KWVideoArgvPass &pass)
{
    pass.appendPairs(kWMV2Options);
}

// No thread count, no rate control beyond "-b:v", no pixel format, and no "-f": the output's
// suffix (".wmv") names the container.
const KWVideoArgvRoad kWMV2Road = {
    .builder = "Video_To_WMV2_With_AVEncoder",
    .threads = KWThreadsRule::Never,
    .videoCodec = wmv2Options,
    .audioCodec = "wmav2",
    .pixelFormat = KWPixelFormatRule::None,
};

} // namespace

KWArgument *Video_To_WMV2_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWBuildVideoArgument(kWMV2Road, item, titleIndex, options);
}

static const KWArgvBuilderBinding kWMVBindings[] = {
    KW_ARGV_BUILDER(Video_To_WMV2_With_AVEncoder),
};
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvWMVBuilders(kWMVBindings);
