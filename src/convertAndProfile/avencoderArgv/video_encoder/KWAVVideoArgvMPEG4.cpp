#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvMPEG4.h"

#include "convertAndProfile/ZQProfileParser.h"
#include "convertAndProfile/encoder/KWArgvBuilderRegistry.h"
#include "model/KWTrack.h"

namespace {

constexpr KWArgvPair kMPEG4Options[] = {
    {"-c:v", "mpeg4"},
    {"-mbd", "2"},
    {"-flags", "+mv4+aic"},
    {"-trellis", "2"},
    {"-cmp", "2"},
    {"-subcmp", "2"},
    {"-bf", "0"},
    {"-g", "250"},
    {"-profile:v", "1"},
    {"-level", "3"},
};

// Quantiser range and fixed quantiser of the variable-bitrate model, by quality phase.
struct MPEG4Quantisers {
    const char *qmin;
    const char *qmax;
    const char *qscale;
};
constexpr MPEG4Quantisers kMPEG4LowQuality = {"2", "41", "10"};     // phase 0
constexpr MPEG4Quantisers kMPEG4NormalQuality = {"2", "28", "3"};   // phase 1 and any other
constexpr MPEG4Quantisers kMPEG4HighQuality = {"2", "15", "1"};     // phase 2

void mpeg4Options(KWVideoArgvPass &pass)
{
    pass.appendPairs(kMPEG4Options);
}

bool isIPodFormat(const KWVideoArgvPass &pass)
{
    return pass.fileFormat().toLower() == QLatin1String("ipod");
}

// Constant bitrate: the rate limits, except for the iPod format, whose "-b:v" alone governs.
// Variable bitrate: the quantisers of the quality phase, then the profile's maximum.
void mpeg4RateControl(KWVideoArgvPass &pass)
{
    if (pass.isConstantBitrate()) {
        if (!isIPodFormat(pass))
            KWVideoArgvAppendCBR(pass);
        return;
    }
    const int phase = pass.qualityPhase();
    const MPEG4Quantisers &q = phase == 0 ? kMPEG4LowQuality : phase == 2 ? kMPEG4HighQuality : kMPEG4NormalQuality;
    const KWArgvPair quantisers[] = {{"-qmin", q.qmin}, {"-qmax", q.qmax}, {"-qscale:v", q.qscale}};
    pass.appendPairs(quantisers);
    KWVideoArgvAppendVBRTail(pass);
}

// An MPEG-2 elementary source ("mp2v", exactly so) is read with the MPEG-2 decoder.
void mp2vDecoder(KWVideoArgvPass &pass)
{
    if (pass.track().codec() == QLatin1String("mp2v")) {
        pass.append("-c:v");
        pass.append("mpeg2video");
    }
}

// AVI: the FourCC players know the stream by, DIVX when the profile asks for DivX (any case),
// else XVID.
void aviContainer(KWVideoArgvPass &pass)
{
    const std::shared_ptr<ZQProfileInfoBase> codec = pass.profile().videoCodec();
    const bool divx = codec && codec->currentValue().toUpper() == QLatin1String("DIVX");
    pass.append("-tag:v");
    pass.append(divx ? "DIVX" : "XVID");
    pass.append("-f");
    pass.append("avi");
}

const KWVideoArgvRoad kMPEG4Road = {
    .builder = "Video_To_MPEG4_With_AVEncoder",
    .keepOriginRate = &kKWKeepOriginRateFromSource,
    .videoCodec = mpeg4Options,
    .rateControl = mpeg4RateControl,
    .audioCodec = "libfdk_aac",
    .container = KWVideoArgvQuickTimeContainer,
};

const KWVideoArgvRoad kAVIRoad = {
    .builder = "Video_To_AVI_With_AVEncoder",
    .keepOriginRate = &kKWKeepOriginRateFromSource,
    .videoCodec = mpeg4Options,
    .rateControl = mpeg4RateControl,
    .padLateSound = true,
    .audioCodec = "libmp3lame",
    .pixelFormat = KWPixelFormatRule::None,
    .container = aviContainer,
};

const KWVideoArgvRoad kMP4MP3Road = {
    .builder = "Video_To_MP4_MP3Audio_With_AVEncoder",
    .inputDecoder = mp2vDecoder,
    .keepOriginRate = &kKWKeepOriginRateFromSource,
    .videoCodec = mpeg4Options,
    .rateControl = mpeg4RateControl,
    .audioCodec = "libmp3lame",
    .pixelFormat = KWPixelFormatRule::None,
    .containerFormat = "mp4",
};

} // namespace

KWArgument *Video_To_MPEG4_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWBuildVideoArgument(kMPEG4Road, item, titleIndex, options);
}

KWArgument *Video_To_AVI_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWBuildVideoArgument(kAVIRoad, item, titleIndex, options);
}

KWArgument *Video_To_MP4_MP3Audio_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWBuildVideoArgument(kMP4MP3Road, item, titleIndex, options);
}

static const KWArgvBuilderBinding kMPEG4Bindings[] = {
    KW_ARGV_BUILDER(Video_To_MPEG4_With_AVEncoder),
    KW_ARGV_BUILDER(Video_To_AVI_With_AVEncoder),
    KW_ARGV_BUILDER(Video_To_MP4_MP3Audio_With_AVEncoder),
};
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvMPEG4Builders(kMPEG4Bindings);
