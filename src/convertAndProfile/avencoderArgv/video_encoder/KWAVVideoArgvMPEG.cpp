#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvMPEG.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvConcat.h"
#include "convertAndProfile/encoder/KWArgvBuilderRegistry.h"
#include "model/KWTrack.h"
#include "model/ZQBasicMediaNode.h"

namespace {

// A "keep origin" rate outside 20..150 fps (which mpeg1video and mpeg2video refuse or cannot
// hold) becomes 25.
constexpr KWKeepOriginRate kKeepOriginRate25 = {20.0f, 150.0f, "25", false, false};

// MPEG-2 flags a display shape of 4:3, 16:9 or 2.21:1, or square samples (any shape), and the
// encoder takes the nearest: a 2.35:1 picture of 720x432 anamorphic samples would be shown at
// 2.21:1, 6 % too narrow. A picture whose samples are not square (within 1 %) is padded out to
// a shape it can flag, so that it keeps its own: one wider than 4:3 gets bars above and below
// up to the widest flaggable shape it reaches (2.21:1, 16:9 or 4:3; within 1 % of one it is
// left as it is), one narrower gets bars at its sides up to 4:3. Sizes stay even.
constexpr char kMPEG2AspectPad[] =
    "pad=w='if(between(sar,0.99,1.01)+gte(dar,4/3*0.99),iw,max(iw,trunc(ih*4/3/sar/2+0.5)*2))'"
    ":h='if(between(sar,0.99,1.01)+lt(dar,4/3*0.99),ih,"
    "max(ih,trunc(iw*sar/if(gte(dar,2.21*0.99),2.21,if(gte(dar,16/9*0.99),16/9,4/3))/2+0.5)*2))'"
    ":x='(ow-iw)/2':y='(oh-ih)/2'";

constexpr KWArgvPair kMPEGOptions[] = {
    {"-g", "12"},
    {"-mbd", "rd"},
    {"-trellis", "1"},
    {"-flags", "+mv0"},
    {"-cmp", "0"},
    {"-subcmp", "2"},
};

// Fixed quantiser and quantiser range of the variable-bitrate model, by quality phase.
struct MPEGQuantisers {
    const char *qscale;
    const char *qmin;
    const char *qmax;
};
constexpr MPEGQuantisers kMPEGLowQuality = {"10", "2", "41"};     // phase 0
constexpr MPEGQuantisers kMPEGNormalQuality = {"4", "2", "30"};   // phase 1 and any other
constexpr MPEGQuantisers kMPEGHighQuality = {"2", "2", "15"};     // phase 2

void appendCodec(KWVideoArgvPass &pass, const char *codec)
{
    pass.append("-c:v");
    pass.append(codec);
    pass.appendPairs(kMPEGOptions);
}

void mpeg2Options(KWVideoArgvPass &pass)
{
    appendCodec(pass, "mpeg2video");
}

void mpeg1Options(KWVideoArgvPass &pass)
{
    appendCodec(pass, "mpeg1video");
}

// Constant bitrate: the rate limits (for every format). Variable bitrate: the quantisers of the
// quality phase, then the profile's maximum.
void mpegRateControl(KWVideoArgvPass &pass)
{
    if (pass.isConstantBitrate()) {
        KWVideoArgvAppendCBR(pass);
        return;
    }
    const int phase = pass.qualityPhase();
    const MPEGQuantisers &q = phase == 0 ? kMPEGLowQuality : phase == 2 ? kMPEGHighQuality : kMPEGNormalQuality;
    const KWArgvPair quantisers[] = {{"-qscale:v", q.qscale}, {"-qmin", q.qmin}, {"-qmax", q.qmax}};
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

// Without "-f" the output's suffix names the container (mpg, m2v...).
const KWVideoArgvRoad kMPEG2Road = {
    .builder = "Video_To_MPEG2_With_AVEncoder",
    .threads = KWThreadsRule::Never,
    .keepOriginRate = &kKeepOriginRate25,
    .mpegFrameRates = true,
    .videoCodec = mpeg2Options,
    .rateControl = mpegRateControl,
    .frameShapes = KWFrameShapesOf<KWFrameShapes::TelevisionOrSquare>,
    .aspectPadStage = kMPEG2AspectPad,
    .audioCodec = "mp2",
};

const KWVideoArgvRoad kMPEG2AC3Road = {
    .builder = "Video_To_MPEG2AC3_With_AVEncoder",
    .inputDecoder = mp2vDecoder,
    .threads = KWThreadsRule::Never,
    .keepOriginRate = &kKeepOriginRate25,
    .mpegFrameRates = true,
    .videoCodec = mpeg2Options,
    .rateControl = mpegRateControl,
    .frameShapes = KWFrameShapesOf<KWFrameShapes::TelevisionOrSquare>,
    .aspectPadStage = kMPEG2AspectPad,
    .audioCodec = "ac3",
};

const KWVideoArgvRoad kMPEG1Road = {
    .builder = "Video_To_MPEG1_With_AVEncoder",
    .threads = KWThreadsRule::Never,
    .keepOriginRate = &kKeepOriginRate25,
    .mpegFrameRates = true,
    .videoCodec = mpeg1Options,
    .rateControl = mpegRateControl,
    .frameShapes = KWFrameShapesOf<KWFrameShapes::MPEG1Pixels>,
    .audioCodec = "mp2",
};

const KWVideoArgvRoad kVOBRoad = {
    .builder = "Video_To_VOB_With_AVEncoder",
    .threads = KWThreadsRule::Never,
    .keepOriginRate = &kKWKeepOriginRate2397,
    .mpegFrameRates = true,
    .videoCodec = mpeg2Options,
    .rateControl = mpegRateControl,
    .frameShapes = KWFrameShapesOf<KWFrameShapes::TelevisionOrSquare>,
    .aspectPadStage = kMPEG2AspectPad,
    .audioCodec = "mp2",
    .containerFormat = "vob",
};

// The DVD target chooses codecs, bitrates and rates: the road writes the frame around it only.
template <const char *Target>
void dvdContainer(KWVideoArgvPass &pass)
{
    pass.append("-f");
    pass.append("dvd");
    pass.append("-target");
    pass.append(Target);
}

constexpr char kNTSCTarget[] = "ntsc-dvd";
constexpr char kPALTarget[] = "pal-dvd";

constexpr KWVideoArgvRoad dvdRoad(const char *builder, KWVideoArgvStep container)
{
    return KWVideoArgvRoad{
        .builder = builder,
        .threads = KWThreadsRule::Never,
        .keepOriginRate = nullptr,
        .videoBitrate = false,
        .expandToProfile = KWExpandToProfile::Always,
        .frameShapes = KWFrameShapesOf<KWFrameShapes::Television>,
        .audio = false,
        .tags = false,
        .container = container,
    };
}

const KWVideoArgvRoad kNTSCDVDRoad = dvdRoad("Video_To_NTSCDVD_With_AVEncoder", dvdContainer<kNTSCTarget>);
const KWVideoArgvRoad kPALDVDRoad = dvdRoad("Video_To_PALDVD_With_AVEncoder", dvdContainer<kPALTarget>);

} // namespace

KWArgument *Video_To_MPEG2_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWBuildVideoArgument(kMPEG2Road, item, titleIndex, options);
}

KWArgument *Video_To_MPEG2AC3_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWBuildVideoArgument(kMPEG2AC3Road, item, titleIndex, options);
}

KWArgument *Video_To_MPEG1_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWBuildVideoArgument(kMPEG1Road, item, titleIndex, options);
}

KWArgument *Video_To_VOB_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWBuildVideoArgument(kVOBRoad, item, titleIndex, options);
}

KWArgument *Video_To_DVD_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options,
                                        const char *standard)
{
    // A group is joined as it is, into the program stream a DVD holds (by its suffix alone the
    // join would write an MPEG-1 system stream, whose AC-3 packets a reader takes out of order);
    // the standard matters only to an item's own pass.
    if (item && item->nodeKind() == ZQNodeKind::FileGroup)
        return KWConcatArgument(item, options, KWConcatJoin{.container = "dvd"});
    const QString name = QString::fromLatin1(standard ? standard : "").toUpper();
    if (name == QLatin1String("NTSC"))
        return KWBuildVideoArgument(kNTSCDVDRoad, item, titleIndex, options);
    if (name == QLatin1String("PAL"))
        return KWBuildVideoArgument(kPALDVDRoad, item, titleIndex, options);
    KWLog("Video_To_DVD_With_AVEncoder: no DVD target for the television standard %s", standard ? standard : "(none)");
    return nullptr;
}

KWArgument *Video_To_NTSCDVD_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return Video_To_DVD_With_AVEncoder(item, titleIndex, options, "NTSC");
}

KWArgument *Video_To_PALDVD_With_AVEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return Video_To_DVD_With_AVEncoder(item, titleIndex, options, "PAL");
}

static const KWArgvBuilderBinding kMPEGBindings[] = {
    KW_ARGV_BUILDER(Video_To_MPEG2_With_AVEncoder),
    KW_ARGV_BUILDER(Video_To_MPEG2AC3_With_AVEncoder),
    KW_ARGV_BUILDER(Video_To_MPEG1_With_AVEncoder),
    KW_ARGV_BUILDER(Video_To_VOB_With_AVEncoder),
    KW_ARGV_BUILDER(Video_To_NTSCDVD_With_AVEncoder),
    KW_ARGV_BUILDER(Video_To_PALDVD_With_AVEncoder),
};
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvMPEGBuilders(kMPEGBindings);
