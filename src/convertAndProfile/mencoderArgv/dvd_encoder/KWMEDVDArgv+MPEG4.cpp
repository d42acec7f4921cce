#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+MPEG4.h"

#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+H264.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+Merge.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvRoad.h"

#include <cstring>

KWArgument *KWDVDBuildMPEG4(const char *builder, ZQBasicMediaNode *item, int titleIndex,
                            const KWConvertOptions &options, const char *muxer, bool transportStream)
{
    // Merged titles are joined into the container the single titles are written in.
    const KWArgvAssembler merged = transportStream ? &Merge_DVDTitle_To_TS_MPEG4_Default_With_MEncoder
                                                   : &Merge_DVDTitle_To_MPEG4_Default_With_MEncoder;
    return KWDVDBuildTitle(builder, merged, item, titleIndex, options,
                           [muxer, transportStream, &options](KWDVDTitleRoad &road) {
        const bool twoPass = options.twoPass != 0;
        road.append("-srate");
        road.appendText(road.audioSampleRate());
        road.append({"-of", "lavf", "-lavfopts"});
        road.appendText(QStringLiteral("format=%1").arg(QLatin1String(muxer)));
        road.append({"-oac", "lavc", "-ovc", "lavc", "-lavcopts"});
        QString codec = QStringLiteral("aglobal=1:%1vcodec=%2:level=3:vmax_b_frames=0:autoaspect:"
                                       "acodec=libfaac:vbitrate=%3:abitrate=%4:threads=%5")
                            .arg(transportStream ? QString() : QStringLiteral("vglobal=1:"), road.videoCodec(),
                                 road.videoBitrate(), road.audioBitrate())
                            .arg(options.threads);
        if (twoPass)
            codec += QStringLiteral(":vpass=%1").arg(options.passIndex + 1);
        road.appendText(codec);
        if (twoPass) {
            road.append("-passlogfile");
            road.appendText(
                QString::fromUtf8(options.passLogFile, qsizetype(strnlen(options.passLogFile, MaxCharLength))));
        }
        if (!transportStream) {
            road.append("-channels");
            road.appendText(road.audioChannels());
        }
        road.aspect();
        road.videoFilter();
        road.tags();
        road.frameRate();
        road.audioTrack();
        if (transportStream) {
            road.append("-channels");
            road.appendText(road.audioChannels());
        }
        road.subtitles();
        road.output(twoPass && options.passIndex == 0);
        road.append("-af");
        road.appendText(road.volumeFilter());
        road.endPosition();
        road.safeMode();
        return road.finish();
    });
}

KWArgument *_DVD_To_MPEG4_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options,
                                                const char *muxer)
{
    return KWDVDBuildMPEG4("_DVD_To_MPEG4_Default_With_MEncoder", item, titleIndex, options, muxer, false);
}

KWArgument *DVD_To_MPEG4_IPodOrMOV_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return _DVD_To_MPEG4_Default_With_MEncoder(item, titleIndex, options, KWDVDIPodOrMOVMuxer(item));
}

KWArgument *DVD_To_MPEG4_PSP_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return _DVD_To_MPEG4_Default_With_MEncoder(item, titleIndex, options, "psp");
}
