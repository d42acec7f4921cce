#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvSWF.h"

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "convertAndProfile/encoder/KWArgvBuilderRegistry.h"

#include <algorithm>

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

// The RealMedia muxer takes no packet over 64 KiB, and rv20 codes a detailed picture (an HD frame,
// a noisy phone clip's first frame) larger than that at its first quantiser: the file then fails
// after a frame or two. A rate buffer below the limit (512 kbit, 64 000 bytes) keeps every frame
// within it (the encoder codes a frame again, coarser, until it fits), with room for the
// profile's rate (its maximum, at least the bitrate asked for).
constexpr int kRV20FrameLimitKilobits = 512;

void appendRV20RateControl(KWArgument *argument, int bitrate, int maxBitrate)
{
    KWArgumentAppend(argument, "-maxrate");
    KWArgumentAppendFormat(argument, "%dk", std::max(maxBitrate, bitrate));
    KWArgumentAppend(argument, "-bufsize");
    KWArgumentAppendFormat(argument, "%dk", kRV20FrameLimitKilobits);
}

void rv20RateControl(KWVideoArgvPass &pass)
{
    appendRV20RateControl(pass.argument(), pass.videoBitrate().toInt(), pass.maxVideoBitrate());
}

// The join of a RealMedia merge encodes the parts' lossless picture: the RealMedia muxer needs
// the rv20 stream's own header from its encoder (rv20 parts joined as they are decode with
// header errors), and neither NUT nor Matroska takes rv20 as a part's codec.
void rv20Join(KWArgument *argument, const KWProfile &profile)
{
    const std::shared_ptr<ZQVideoQuality> quality = profile.videoQuality();
    const QString bitrate = quality ? quality->currentValue() : QString();
    KWArgumentAppend(argument, "-c:v");
    KWArgumentAppend(argument, "rv20");
    if (!bitrate.isEmpty()) {
        KWArgumentAppend(argument, "-b:v");
        KWArgumentAppendText(argument, bitrate + QLatin1Char('k'));
    }
    appendRV20RateControl(argument, bitrate.toInt(), quality ? quality->maxVideoBitrate() : 0);
}

const KWVideoArgvRoad kSWFRoad = {
    .builder = "Video_To_SWF_With_AVEncoder",
    .threads = KWThreadsRule::Never,
    .videoCodec = flv1Codec,
    .frameShapes = KWFrameShapesOf<KWFrameShapes::SquarePixels>,
    .padLateSound = true,
    .audioCodec = "libmp3lame",
    .pixelFormat = KWPixelFormatRule::None,
    .containerFormat = "swf",
};

const KWVideoArgvRoad kRMRoad = {
    .builder = "Video_To_RM_With_AVEncoder",
    .threads = KWThreadsRule::Never,
    .videoCodec = rv20Codec,
    .rateControl = rv20RateControl,
    .frameShapes = KWFrameShapesOf<KWFrameShapes::SquarePixels>,
    .padLateSound = true,
    .audioCodec = "ac3",
    .pixelFormat = KWPixelFormatRule::None,
    .containerFormat = "rm",
    .mergeJoinVideo = rv20Join,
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
