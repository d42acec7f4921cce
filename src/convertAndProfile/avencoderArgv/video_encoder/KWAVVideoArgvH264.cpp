/*
 * Builds the argument lists for two H.264 outputs that share the AAC encoder and the QuickTime
 * container step and differ in how x264 is set up. The plain road spells out its x264 options and
 * fits the level to the output picture; the HD road leaves the tuning to a preset.
 * KWVideoArgvX264Options and KWVideoArgvX264RateControl stand outside the unnamed namespace, so
 * other builders can use them as steps too.
 */
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvH264.h"

#include "convertAndProfile/encoder/KWArgvBuilderRegistry.h"
#include "convertAndProfile/encoder/KWMEncoderCommand.h"

namespace {

constexpr KWArgvPair kX264Options[] = {
    {"-c:v", "libx264"},
    {"-flags", "+loop"},
    {"-cmp", "chroma"},
    {"-deblock", "0:0"},
    {"-bt", "256k"},
    {"-me_method", "full"},
    {"-me_range", "16"},
    {"-subq", "5"},
    {"-partitions", "+parti4x4+parti8x8+partp8x8"},
    {"-g", "250"},
    {"-keyint_min", "25"},
    {"-trellis", "0"},
    {"-sc_threshold", "40"},
    {"-i_qfactor", "0.71"},
    {"-b_strategy", "1"},
    {"-qcomp", "0.6"},
    {"-qdiff", "4"},
    {"-refs", "2"},
    {"-direct-pred", "1"},
    {"-wpredp", "2"},
    {"-rc_lookahead", "30"},
    {"-profile:v", "baseline"},
};
// "-level" comes between them: 3.0, or the lowest level above it that holds the output picture.
constexpr int kX264WrittenLevel = 30;
// Baseline profile, set in the list above, allows neither B-frames nor CABAC. Both are switched
// off here, so raising one of these values means changing the profile as well.
constexpr KWArgvPair kX264OptionsAfterLevel[] = {
    {"-bf", "0"},
    {"-coder", "0"},
};

// Quantiser range of the variable-bitrate model, by quality phase.
struct X264Quantisers {
    const char *crf;
    const char *qmin;
    const char *qmax;
};
// Phase 2 sets "-qmax" equal to its "-crf", so the quantiser cannot rise above 15 even on
// difficult frames.
constexpr X264Quantisers kH264LowQuality = {"24", "2", "41"};      // phase 0
constexpr X264Quantisers kH264NormalQuality = {"22", "2", "30"};   // phase 1 and any other
constexpr X264Quantisers kH264HighQuality = {"15", "2", "15"};     // phase 2

constexpr KWArgvPair kHDOptions[] = {{"-c:v", "libx264"}, {"-preset", "slow"}};
constexpr KWArgvPair kHDVariableRate[] = {{"-crf", "20"}, {"-qp", "0"}};

void hdOptions(KWVideoArgvPass &pass)
{
    pass.appendPairs(kHDOptions);
}

// Constant bitrate: the "-b:v" of the road alone governs.
void hdRateControl(KWVideoArgvPass &pass)
{
    if (!pass.isConstantBitrate())
        pass.appendPairs(kHDVariableRate);
}

constexpr char kAAC[] = "libfdk_aac";

const KWVideoArgvRoad kH264Road = {
    .builder = "Video_To_H264_With_AVEncoder",
    .videoCodec = KWVideoArgvX264Options,
    .rateControl = KWVideoArgvX264RateControl,
    .audioCodec = kAAC,
    .container = KWVideoArgvQuickTimeContainer,
};

// Only the codec and rate control steps differ from kH264Road.
const KWVideoArgvRoad kHDH264Road = {
    .builder = "Video_To_HD_H264_With_AVEncoder",
    .videoCodec = hdOptions,
    .rateControl = hdRateControl,
    .audioCodec = kAAC,
    .container = KWVideoArgvQuickTimeContainer,
};

} // namespace

void KWVideoArgvX264Options(KWVideoArgvPass &pass)
{
    pass.appendPairs(kX264Options);
    pass.append("-level");
    // Levels are written as ten times their number. For example, 1280x720 at 30 frames a second is
    // 3600 macroblocks a frame and 108000 a second, beyond level 3.0 (1620 and 40500) but just
    // within 3.1, so the text becomes "31". Bitrate plays no part in the choice.
    pass.appendText(QString::number(
        KWH264LevelForPicture(kX264WrittenLevel, pass.outputPictureSize(), pass.outputFrameRate())));
    pass.appendPairs(kX264OptionsAfterLevel);
}

void KWVideoArgvX264RateControl(KWVideoArgvPass &pass)
{
    // The quantisers and the tail below belong to variable bitrate alone, hence the early return.
    if (pass.isConstantBitrate()) {
        KWVideoArgvAppendCBR(pass);
        return;
    }
    const int phase = pass.qualityPhase();
    // Phase 0 yields 24, 2, 41; a phase other than 0 or 2, negative ones included, yields 22, 2,
    // 30.
    const X264Quantisers &q = phase == 0 ? kH264LowQuality : phase == 2 ? kH264HighQuality : kH264NormalQuality;
    const KWArgvPair quantisers[] = {{"-crf", q.crf}, {"-qmin", q.qmin}, {"-qmax", q.qmax}};
    pass.appendPairs(quantisers);
    KWVideoArgvAppendVBRTail(pass);
}

KWArgument *Video_To_H264_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWBuildVideoArgument(kH264Road, item, titleIndex, options);
}

KWArgument *Video_To_HD_H264_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWBuildVideoArgument(kHDH264Road, item, titleIndex, options);
}

static const KWArgvBuilderBinding kH264Bindings[] = {
    KW_ARGV_BUILDER(Video_To_H264_With_AVEncoder),
    KW_ARGV_BUILDER(Video_To_HD_H264_With_AVEncoder),
};
// The span takes its length from the array, so a new entry above is covered without a change here.
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvH264Builders(kH264Bindings);
