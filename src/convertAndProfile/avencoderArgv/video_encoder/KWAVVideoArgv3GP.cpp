/*
 * Turns a 3GP or 3G2 request into encoder arguments by picking one of four constant roads, and
 * leaves the assembly to KWBuildVideoArgument. Control runs from an entry, which fixes the
 * container, through byCodec, which reads the profile's codec text, to the H.264 or Xvid builder,
 * which maps the container to its road. The binding table at the end exposes the two entries but
 * not the inner builders.
 */
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgv3GP.h"

#include "convertAndProfile/ZQProfileParser.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvH264.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvMKV.h"
#include "convertAndProfile/encoder/KWArgvBuilderRegistry.h"
#include "model/KWFileNode.h"

namespace {

// Adapter for the road's videoCodec callback, which receives just the pass: it supplies the
// encoder name that KWVideoArgvXvidOptions needs as a second argument.
void xvidCodec(KWVideoArgvPass &pass)
{
    KWVideoArgvXvidOptions(pass, "libxvid");
}

// The H.264 builder: the stream counts do not open the map block; "-threads" when not the
// processor count.
constexpr KWVideoArgvRoad h264Road(const char *container)
{
    return {
        .builder = "Video_To_GP_H264_With_AVEncoder",
        .sameStreamsMaps = false,
        .videoCodec = KWVideoArgvX264Options,
        .rateControl = KWVideoArgvX264RateControl,
        .audioCodec = "libfaac",
        .pixelFormat = KWPixelFormatRule::None,
        .containerFormat = container,
    };
}

// The Xvid builder: "-r" from the source's rate, and an AVI source's own aspect for "keep origin".
constexpr KWVideoArgvRoad xvidRoad(const char *container)
{
    return {
        .builder = "Video_To_GP_XVID_With_AVEncoder",
        .threads = KWThreadsRule::Never,
        .keepOriginRate = &kKWKeepOriginRateFromSource,
        .aviTrackAspect = true,
        .videoCodec = xvidCodec,
        .rateControl = KWVideoArgvXvidRateControl,
        .audioCodec = "libfaac",
        .pixelFormat = KWPixelFormatRule::None,
        .containerFormat = container,
    };
}

const KWVideoArgvRoad kH2643GPRoad = h264Road("3gp");
const KWVideoArgvRoad kH2643G2Road = h264Road("3g2");
const KWVideoArgvRoad kXvid3GPRoad = xvidRoad("3gp");
const KWVideoArgvRoad kXvid3G2Road = xvidRoad("3g2");

// The entries' choice: H.264 only for the codec text "h264" exactly.
KWArgument *byCodec(int container, ZQBasicMediaNode *item, int titleIndex, const KWConvertOptions &options)
{
    // Stays empty when the item is not a KWFileNode, or has no profile or no video codec setting;
    // such an item is not rejected here but takes the Xvid path.
    QString codec;
    if (auto *file = ZQNodeAs<KWFileNode>(item)) {
        const std::shared_ptr<KWProfile> profile = file->profile();
        if (profile && profile->videoCodec())
            codec = profile->videoCodec()->currentValue();
    }
    // The comparison is case-sensitive, so "H264" or "x264" also ends up in the Xvid builder.
    if (codec == QLatin1String("h264"))
        return Video_To_GP_H264_With_AVEncoder(container, item, titleIndex, options);
    return Video_To_GP_XVID_With_AVEncoder(container, item, titleIndex, options);
}

} // namespace

KWArgument *Video_To_GP_H264_With_AVEncoder(int container, ZQBasicMediaNode *item, int titleIndex,
                                            KWConvertOptions options)
{
    // Selector 1 picks the 3G2 road; 0, or an unknown value such as 7, falls back to 3GP without
    // an error.
    return KWBuildVideoArgument(container == kKW3G2Container ? kH2643G2Road : kH2643GPRoad, item, titleIndex,
                                options);
}

KWArgument *Video_To_GP_XVID_With_AVEncoder(int container, ZQBasicMediaNode *item, int titleIndex,
                                            KWConvertOptions options)
{
    return KWBuildVideoArgument(container == kKW3G2Container ? kXvid3G2Road : kXvid3GPRoad, item, titleIndex,
                                options);
}

KWArgument *Video_To_3GP_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return byCodec(kKW3GPContainer, item, titleIndex, options);
}

KWArgument *Video_To_3G2_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return byCodec(kKW3G2Container, item, titleIndex, options);
}

static const KWArgvBuilderBinding k3GPBindings[] = {
    KW_ARGV_BUILDER(Video_To_3GP_With_AVEncoder),
    KW_ARGV_BUILDER(Video_To_3G2_With_AVEncoder),
};
// A namespace-scope const has internal linkage by default, so "extern" is needed for other source
// files to link to this span. The span does not own the bindings; the static array keeps them
// alive.
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgv3GPBuilders(k3GPBindings);
