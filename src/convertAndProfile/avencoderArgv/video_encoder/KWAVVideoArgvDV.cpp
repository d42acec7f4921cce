#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvDV.h"

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"
#include "convertAndProfile/encoder/KWArgvBuilderRegistry.h"
#include "model/KWBaseEditSetting.h"

namespace {

// "-target": NTSC for the resolution text "720x480" exactly, PAL for anything else. The preset
// makes the sound 2-channel 48 kHz.
void dvTarget(KWVideoArgvPass &pass)
{
    pass.append("-target");
    pass.append(pass.videoResolution() == QLatin1String("720x480") ? "ntsc-dv" : "pal-dv");
    // The target leaves the picture's codec to the DV container; a merge part is written to a
    // container of its own, and names it.
    if (KWAVVideoArgvIsMergePart()) {
        pass.append("-c:v");
        pass.append("dvvideo");
    }
}

// No rate, bitrate, codec or audio options: the preset sets them.
const KWVideoArgvRoad kDVRoad = {
    .builder = "Video_To_DV_With_AVEncoder",
    .threads = KWThreadsRule::Never,
    .afterInput = dvTarget,
    .keepOriginRate = nullptr,
    .videoBitrate = false,
    .expandToProfile = KWExpandToProfile::Always,
    .frameShapes = KWFrameShapesOf<KWFrameShapes::Television>,
    .audio = false,
    // The muxer needs the sound in step with every video frame from the first, so gaps and a late
    // start are filled by resampling from time 0, in the one chain with the volume (a 5.1 AC-3
    // track of a Matroska file, or a 22.05 kHz Flash Video's sound, stops the muxer after a few
    // frames otherwise).
    .soundFromOutputStart = true,
    // Not written for an item (the target chooses it): the codec a group's join encodes the
    // parts' sound with.
    .audioCodec = "pcm_s16le",
    .pixelFormat = KWPixelFormatRule::None,
    .containerFormat = "dv",
};

} // namespace

KWArgument *Video_To_DV_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWBuildVideoArgument(kDVRoad, item, titleIndex, options);
}

static const KWArgvBuilderBinding kDVBindings[] = {
    KW_ARGV_BUILDER(Video_To_DV_With_AVEncoder),
};
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvDVBuilders(kDVBindings);
