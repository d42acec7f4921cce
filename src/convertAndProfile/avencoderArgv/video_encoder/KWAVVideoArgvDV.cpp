#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvDV.h"

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"
#include "convertAndProfile/encoder/KWArgvBuilderRegistry.h"
#include "model/KWBaseEditSetting.h"

namespace {

// "-target": NTSC for the resolution text "720x480" exactly, PAL for anything else. The preset
// makes the sound 2-channel 48 kHz; the muxer also needs it in step with every video frame from
// the first, so gaps and a late start are filled by resampling from time 0 (a 5.1 AC-3 track of
// a Matroska file stops the muxer after a few frames otherwise).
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
    if (pass.setting().audioIndex() >= 0 && !GenAudioStreamMark(&pass.item(), pass.options(), false).isNull()) {
        pass.append("-filter:a");
        pass.append(kKWSoundFromOutputStart);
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
