/*
 * Describes a WebM run as one constant road, which the shared KWBuildVideoArgument turns into the
 * encoder's arguments. The road's two callbacks append the codec and rate options to the pass they
 * are handed.
 */
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvWEBM.h"

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"
#include "convertAndProfile/encoder/KWArgvBuilderRegistry.h"

namespace {

constexpr KWArgvPair kVP8Options[] = {{"-c:v", "vp8"}};

// A lower quantiser is finer, so qmax bounds the coarsest frame; keep crf between qmin and qmax,
// as in 4 <= 10 <= 30.
struct VP8Quantisers {
    const char *crf;
    const char *qmin;
    const char *qmax;
};
constexpr VP8Quantisers kWEBMLowQuality = {"30", "4", "63"};      // phase 0
constexpr VP8Quantisers kWEBMNormalQuality = {"10", "4", "30"};   // phase 1 and any other
constexpr VP8Quantisers kWEBMHighQuality = {"5", "4", "15"};      // phase 2

void vp8Codec(KWVideoArgvPass &pass)
{
    pass.appendPairs(kVP8Options);
}

// VBR has no "-maxrate"/"-bufsize" tail.
void vp8RateControl(KWVideoArgvPass &pass)
{
    if (pass.isConstantBitrate()) {
        // Returning here keeps the quantiser options out of a constant-bitrate run.
        KWVideoArgvAppendCBR(pass);
        return;
    }
    const int phase = pass.qualityPhase();
    // Phase 2 gives "-crf 5 -qmin 4 -qmax 15"; an unknown phase such as 7 falls through to the
    // normal set.
    const VP8Quantisers &q = phase == 0 ? kWEBMLowQuality : phase == 2 ? kWEBMHighQuality : kWEBMNormalQuality;
    const KWArgvPair quantisers[] = {{"-crf", q.crf}, {"-qmin", q.qmin}, {"-qmax", q.qmax}};
    pass.appendPairs(quantisers);
}

const KWVideoArgvRoad kWEBMRoad = {
    .builder = "Video_To_WEBM_With_AVEncoder",
    .threads = KWThreadsRule::Always,
    .videoCodec = vp8Codec,
    .rateControl = vp8RateControl,
    .audioCodec = "libvorbis",
    .pixelFormat = KWPixelFormatRule::None,
    .containerFormat = "webm",
};

} // namespace

KWArgument *Video_To_WEBM_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWBuildVideoArgument(kWEBMRoad, item, titleIndex, options);
}

static const KWArgvBuilderBinding kWEBMBindings[] = {
    KW_ARGV_BUILDER(Video_To_WEBM_With_AVEncoder),
};
// A namespace-scope const is local to its file without extern; the span only views the static
// array above.
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvWEBMBuilders(kWEBMBindings);
