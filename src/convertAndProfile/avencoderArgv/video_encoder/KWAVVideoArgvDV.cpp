#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvDV.h"

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"
#include "convertAndProfile/encoder/KWArgvBuilderRegistry.h"

namespace {

// "-target": NTSC for the resolution text "720x480" exactly, PAL for anything else.
void dvTarget(KWVideoArgvPass &pass)
{
    pass.append("-target");
    pass.append(pass.videoResolution() == QLatin1String("720x480") ? "ntsc-dv" : "pal-dv");
}

// No rate, bitrate, codec or audio options: the preset sets them.
const KWVideoArgvRoad kDVRoad = {
    .builder = "Video_To_DV_With_AVEncoder",
    .threads = KWThreadsRule::Never,
    .afterInput = dvTarget,
    .keepOriginRate = nullptr,
    .videoBitrate = false,
    .expandToProfile = KWExpandToProfile::Always,
    .audio = false,
    .pixelFormat = KWPixelFormatRule::None,
    .containerFormat = "dv",
};

} // namespace

KWArgument *Video_To_DV_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWBuildVideoArgument(kDVRoad, item, titleIndex, options);
}

static const KWArgvBuilderBinding kBindings[] = {
    KW_ARGV_BUILDER(Video_To_DV_With_AVEncoder),
};
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvDVBuilders(kBindings);
