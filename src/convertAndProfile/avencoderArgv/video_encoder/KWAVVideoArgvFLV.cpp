/*
 * Builds the argument lists for two Flash outputs by handing a road, a table of settings and step
 * functions, to KWBuildVideoArgument. The steps append to the one pass they are given, the codec
 * step naming the encoder and the rate control step limiting it. The FLV steps put the same
 * question to usesH263, so codec, rate control and frame shape agree; the F4V road goes straight
 * to the H.264 steps. The binding table at the end publishes both builders.
 */
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvFLV.h"

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"
#include "convertAndProfile/encoder/KWArgvBuilderRegistry.h"

namespace {

// The Flash H.264 set (main-profile style: B-frames, CABAC, three references).
constexpr KWArgvPair kFlashX264Options[] = {
    {"-c:v", "libx264"},
    {"-flags", "+loop"},
    {"-cmp", "chroma"},
    {"-partitions", "+parti4x4+partp8x8+partb8x8"},
    {"-me_method", "hex"},
    {"-subq", "6"},
    {"-me_range", "16"},
    {"-g", "250"},
    {"-keyint_min", "25"},
    {"-sc_threshold", "40"},
    {"-i_qfactor", "0.71"},
    {"-b_strategy", "1"},
    {"-qcomp", "0.6"},
    {"-qdiff", "4"},
    {"-bf", "3"},
    {"-coder", "1"},
    {"-refs", "3"},
    {"-direct-pred", "1"},
    {"-trellis", "1"},
    {"-wpredp", "2"},
};
constexpr KWArgvPair kH263Options[] = {{"-c:v", "flv"}};

// The values stay text because they go into the argument list as they are. Lower numbers mean a
// finer picture and a larger file.
struct FlashQuantisers {
    const char *crf;
    const char *qmin;
    const char *qmax;
};
constexpr FlashQuantisers kFLVLowQuality = {"24", "2", "41"};      // phase 0
constexpr FlashQuantisers kFLVNormalQuality = {"22", "2", "30"};   // phase 1 and any other
constexpr FlashQuantisers kFLVHighQuality = {"15", "2", "15"};     // phase 2

// The FLV builder's H.263 choice: the codec text "h263" exactly.
bool usesH263(const KWVideoArgvPass &pass)
{
    // The comparison is case-sensitive, so "H263" or an empty codec text ends up as H.264.
    return pass.videoCodec() == QLatin1String("h263");
}

// CBR: "-minrate"/"-maxrate" the bitrate and "-bufsize" 1835k. VBR: the quantisers and
// "-maxrate" the profile's maximum, with no "-bufsize".
void flashX264RateControl(KWVideoArgvPass &pass)
{
    // Returning here keeps the quality-driven "-crf" out of a list that already aims at a fixed
    // bitrate.
    if (pass.isConstantBitrate()) {
        KWVideoArgvAppendCBR(pass);
        return;
    }
    const int phase = pass.qualityPhase();
    // Phase 2 gives "-crf" 15, "-qmin" 2, "-qmax" 15; an unexpected phase such as 7 falls through
    // both tests to 22, 2, 30.
    const FlashQuantisers &q = phase == 0 ? kFLVLowQuality : phase == 2 ? kFLVHighQuality : kFLVNormalQuality;
    const KWArgvPair quantisers[] = {{"-crf", q.crf}, {"-qmin", q.qmin}, {"-qmax", q.qmax}};
    pass.appendPairs(quantisers);
    pass.append("-maxrate");
    pass.appendKilo(pass.maxVideoBitrate());
}

void flvCodec(KWVideoArgvPass &pass)
{
    if (usesH263(pass))
        pass.appendPairs(kH263Options);
    else
        pass.appendPairs(kFlashX264Options);
}

// H.263 has no rate control beyond "-b:v".
void flvRateControl(KWVideoArgvPass &pass)
{
    // Nothing is appended for H.263, because "-crf" belongs to libx264 and the flv encoder has no
    // such option.
    if (!usesH263(pass))
        flashX264RateControl(pass);
}

// Sorenson Spark states no aspect: its frame is shown in its own shape. H.264 states any.
KWFrameShapes flvFrameShapes(const KWVideoArgvPass &pass)
{
    return usesH263(pass) ? KWFrameShapes::SquarePixels : KWFrameShapes::Any;
}

void f4vCodec(KWVideoArgvPass &pass)
{
    pass.appendPairs(kFlashX264Options);
}

// Designated initialisers must follow the order in which KWVideoArgvRoad declares its fields, and
// a field left out keeps its default.
const KWVideoArgvRoad kFLVRoad = {
    .builder = "Video_To_FLV_With_AVEncoder",
    .threads = KWThreadsRule::Never,
    .videoCodec = flvCodec,
    .rateControl = flvRateControl,
    .frameShapes = flvFrameShapes,
    .audioCodec = "libmp3lame",
    .pixelFormat = KWPixelFormatRule::None,
    .containerFormat = "flv",
};

// No step here reads the profile's codec, so a profile that says "h263" still gets H.264.
const KWVideoArgvRoad kF4VRoad = {
    .builder = "Video_To_F4V_With_AVEncoder",
    .videoCodec = f4vCodec,
    .rateControl = flashX264RateControl,
    .audioCodec = "libmp3lame",
    .pixelFormat = KWPixelFormatRule::None,
    .containerFormat = "f4v",
};

} // namespace

KWArgument *Video_To_FLV_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWBuildVideoArgument(kFLVRoad, item, titleIndex, options);
}

KWArgument *Video_To_F4V_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWBuildVideoArgument(kF4VRoad, item, titleIndex, options);
}

static const KWArgvBuilderBinding kFLVBindings[] = {
    KW_ARGV_BUILDER(Video_To_FLV_With_AVEncoder),
    KW_ARGV_BUILDER(Video_To_F4V_With_AVEncoder),
};
// A namespace-level const is private to its source file unless declared extern. The span only
// points at the array, which must therefore stay static.
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvFLVBuilders(kFLVBindings);
