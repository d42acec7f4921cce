#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvProRes.h"

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"
#include "convertAndProfile/encoder/KWArgvBuilderRegistry.h"

#include "Utilities/KWLog.h"

#include <cstring>

namespace {

constexpr KWArgvPair kProResOptions[] = {{"-c:v", "prores"}};

struct ProResQuantisers {
    const char *qmin;
    const char *qmax;
    const char *qscale;
};
constexpr ProResQuantisers kProResLowQuality = {"2", "41", "6"};      // phase 0
constexpr ProResQuantisers kProResNormalQuality = {"2", "28", "3"};   // phase 1 and any other
constexpr ProResQuantisers kProResHighQuality = {"2", "15", "1"};     // phase 2

void proresCodec(KWVideoArgvPass &pass)
{
    pass.appendPairs(kProResOptions);
}

// VBR: the quantisers (no bitrate limits); CBR: nothing. Then the profile number, when given.
template <const char *Number>
void proresRateControl(KWVideoArgvPass &pass)
{
    if (!pass.isConstantBitrate()) {
        const int phase = pass.qualityPhase();
        const ProResQuantisers &q = phase == 0 ? kProResLowQuality : phase == 2 ? kProResHighQuality : kProResNormalQuality;
        const KWArgvPair quantisers[] = {{"-qmin", q.qmin}, {"-qmax", q.qmax}, {"-qscale:v", q.qscale}};
        pass.appendPairs(quantisers);
    }
    if (Number[0] != '\0') {
        pass.append("-profile:v");
        pass.append(Number);
    }
}

// The 4:4:4 variant (no profile number) keeps full chroma; the 4:2:2 variants halve it.
template <const char *Number>
void proresContainer(KWVideoArgvPass &pass)
{
    pass.append("-pix_fmt");
    pass.append(Number[0] != '\0' ? "yuv422p10le" : "yuv444p10le");
    pass.append("-f");
    pass.append("mov");
}

template <const char *Number>
constexpr KWVideoArgvRoad proresRoad()
{
    return {
        .builder = "Video_To_ProRes_With_AVEncoder",
        .videoBitrate = false,
        .videoCodec = proresCodec,
        .rateControl = proresRateControl<Number>,
        .audioCodec = "libfdk_aac",
        .pixelFormat = KWPixelFormatRule::None,
        .container = proresContainer<Number>,
    };
}

constexpr char k4444[] = "";
constexpr char k422HQ[] = "3";
constexpr char k422[] = "2";
constexpr char k422LT[] = "1";
constexpr char k422Proxy[] = "0";

struct ProResVariant {
    const char *number;
    KWVideoArgvRoad road;
};
const ProResVariant kVariants[] = {
    {k4444, proresRoad<k4444>()}, {k422HQ, proresRoad<k422HQ>()}, {k422, proresRoad<k422>()},
    {k422LT, proresRoad<k422LT>()}, {k422Proxy, proresRoad<k422Proxy>()},
};

} // namespace

KWArgument *Video_To_ProRes_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options,
                                           const char *profileNumber)
{
    const char *number = profileNumber ? profileNumber : k4444;
    for (const ProResVariant &variant : kVariants) {
        if (std::strcmp(variant.number, number) == 0)
            return KWBuildVideoArgument(variant.road, item, titleIndex, options);
    }
    KWLog("Video_To_ProRes_With_AVEncoder: there is no ProRes profile %s", number);
    return nullptr;
}

KWArgument *Video_To_ProRes4444_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return Video_To_ProRes_With_AVEncoder(item, titleIndex, options, nullptr);
}

KWArgument *Video_To_ProRes422HQ_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return Video_To_ProRes_With_AVEncoder(item, titleIndex, options, k422HQ);
}

KWArgument *Video_To_ProRes422_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return Video_To_ProRes_With_AVEncoder(item, titleIndex, options, k422);
}

KWArgument *Video_To_ProRes422LT_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return Video_To_ProRes_With_AVEncoder(item, titleIndex, options, k422LT);
}

KWArgument *Video_To_ProRes422Poxy_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return Video_To_ProRes_With_AVEncoder(item, titleIndex, options, k422Proxy);
}

static const KWArgvBuilderBinding kProResBindings[] = {
    KW_ARGV_BUILDER(Video_To_ProRes4444_With_AVEncoder),
    KW_ARGV_BUILDER(Video_To_ProRes422HQ_With_AVEncoder),
    KW_ARGV_BUILDER(Video_To_ProRes422_With_AVEncoder),
    KW_ARGV_BUILDER(Video_To_ProRes422LT_With_AVEncoder),
    KW_ARGV_BUILDER(Video_To_ProRes422Poxy_With_AVEncoder),
};
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvProResBuilders(kProResBindings);
