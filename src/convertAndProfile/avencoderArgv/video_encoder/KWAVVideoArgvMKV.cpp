#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvMKV.h"

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvH264.h"
#include "convertAndProfile/encoder/KWArgvBuilderRegistry.h"

namespace {

constexpr KWArgvPair kXvidOptions[] = {
    {"-mbd", "2"}, {"-flags", "+mv4+aic"}, {"-trellis", "2"}, {"-cmp", "2"}, {"-subcmp", "2"},
    {"-bf", "0"},  {"-g", "250"},          {"-profile:v", "1"}, {"-level", "3"},
};

struct XvidQuantisers {
    const char *qmin;
    const char *qmax;
    const char *qscale;
};
constexpr XvidQuantisers kMKVLowQuality = {"2", "41", "10"};     // phase 0
constexpr XvidQuantisers kMKVNormalQuality = {"2", "28", "3"};   // phase 1 and any other
constexpr XvidQuantisers kMKVHighQuality = {"2", "15", "1"};     // phase 2

// The general builder's codec: Xvid when the profile names libxvid (any case), else H.264.
bool usesXvid(const KWVideoArgvPass &pass)
{
    return pass.videoCodec().toLower() == QLatin1String("libxvid");
}

void mkvCodec(KWVideoArgvPass &pass)
{
    if (usesXvid(pass))
        KWVideoArgvXvidOptions(pass, "libxvid");
    else
        KWVideoArgvX264Options(pass);
}

void mkvRateControl(KWVideoArgvPass &pass)
{
    if (usesXvid(pass))
        KWVideoArgvXvidRateControl(pass);
    else
        KWVideoArgvX264RateControl(pass);
}

constexpr KWArgvPair kHDOptions[] = {{"-c:v", "libx264"}, {"-preset", "slow"}};
constexpr KWArgvPair kHDVariableRate[] = {{"-crf", "20"}, {"-qp", "0"}};

void hdCodec(KWVideoArgvPass &pass)
{
    pass.appendPairs(kHDOptions);
}

void hdRateControl(KWVideoArgvPass &pass)
{
    if (!pass.isConstantBitrate())
        pass.appendPairs(kHDVariableRate);
}

const KWVideoArgvRoad kMKVRoad = {
    .builder = "Video_To_MKV_With_AVEncoder",
    .threads = KWThreadsRule::Never,
    .keepOriginRate = &kKWKeepOriginRateFromSource,
    .videoCodec = mkvCodec,
    .rateControl = mkvRateControl,
    .subtitles = KWSubtitleMode::MuxStream,
    .pixelFormat = KWPixelFormatRule::None,
    .containerFormat = "matroska",
};

const KWVideoArgvRoad kHDMKVRoad = {
    .builder = "Video_To_HD_MKV_With_AVEncoder",
    .threads = KWThreadsRule::Never,
    .videoCodec = hdCodec,
    .rateControl = hdRateControl,
    .subtitles = KWSubtitleMode::MuxStream,
    .audioCodec = "libfaac",
    .pixelFormat = KWPixelFormatRule::None,
    .containerFormat = "matroska",
};

} // namespace

void KWVideoArgvXvidOptions(KWVideoArgvPass &pass, const char *codec)
{
    pass.append("-c:v");
    pass.append(codec);
    pass.appendPairs(kXvidOptions);
}

void KWVideoArgvXvidRateControl(KWVideoArgvPass &pass)
{
    if (pass.isConstantBitrate()) {
        if (pass.fileFormat().toLower() != QLatin1String("ipod"))
            KWVideoArgvAppendCBR(pass);
        return;
    }
    const int phase = pass.qualityPhase();
    const XvidQuantisers &q = phase == 0 ? kMKVLowQuality : phase == 2 ? kMKVHighQuality : kMKVNormalQuality;
    const KWArgvPair quantisers[] = {{"-qmin", q.qmin}, {"-qmax", q.qmax}, {"-qscale:v", q.qscale}};
    pass.appendPairs(quantisers);
    KWVideoArgvAppendVBRTail(pass);
}

KWArgument *Video_To_MKV_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWBuildVideoArgument(kMKVRoad, item, titleIndex, options);
}

KWArgument *Video_To_HD_MKV_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWBuildVideoArgument(kHDMKVRoad, item, titleIndex, options);
}

static const KWArgvBuilderBinding kMKVBindings[] = {
    KW_ARGV_BUILDER(Video_To_MKV_With_AVEncoder),
    KW_ARGV_BUILDER(Video_To_HD_MKV_With_AVEncoder),
};
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvMKVBuilders(kMKVBindings);
