#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+AVI.h"

#include "convertAndProfile/KWProfileValues.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+Merge.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvRoad.h"
#include "model/KWDVDNode.h"

namespace {

enum class Codec { DivX, Xvid };

// Stage 9 of the AVI builders: the track choice, then a copy or an MP3 re-encode.
void aviAudio(KWDVDTitleRoad &road, Codec codec)
{
    if (!road.audioTrack())
        return;
    const KWDVDTAudio &track = *road.title().audioTracks().at(road.setting().audioIndex());
    const bool copy = KWTextIntValue(road.audioChannels()) >= track.channel() && KWIsKeepOriginOrNil(road.audioCodec());
    if (copy) {
        road.append({"-oac", "copy", "-channels"});
        road.appendText(QString::number(track.channel()));
        return;
    }
    road.append("-channels");
    road.appendText(road.audioChannels());
    if (codec == Codec::DivX) {
        road.append("-af");
        road.appendText(QStringLiteral("lavcresample=%1,%2").arg(road.audioSampleRate(), road.volumeFilter()));
    } else {
        road.append("-srate");
        road.appendText(road.audioSampleRate());
        road.append("-af");
        road.appendText(road.volumeFilter());
    }
    road.append({"-oac", "mp3lame", "-lameopts"});
    road.appendText(QStringLiteral("mode=0:cbr:br=%1").arg(road.audioBitrate()));
}

KWArgument *buildAVI(const char *builder, Codec codec, ZQBasicMediaNode *item, int titleIndex,
                     const KWConvertOptions &options)
{
    return KWDVDBuildTitle(builder, &Group_DVDTitle_To_AVI_With_MEncoder, item, titleIndex, options,
                           [codec, &options](KWDVDTitleRoad &road) {
        road.append({"-of", "avi"});
        if (codec == Codec::DivX) {
            road.append({"-ffourcc", "DX50", "-ovc", "lavc", "-lavcopts"});
            road.appendText(QStringLiteral("vcodec=mpeg4:vbitrate=%1:autoaspect:keyint=132:threads=%2")
                                .arg(road.videoBitrate()).arg(options.threads));
            road.videoFilter();
            road.aspect();
            road.frameRate();
        } else {
            road.aspect();
            road.append({"-ffourcc", "XVID", "-ovc", "xvid", "-xvidencopts"});
            const QString quality =
                options.highQuality ? QStringLiteral("bvhq=1:chroma_opt:quant_type=mpeg:") : QString();
            road.appendText(QStringLiteral("%1bitrate=%2:autoaspect:threads=%3")
                                .arg(quality, road.videoBitrate()).arg(options.threads));
            road.videoFilter();
            road.frameRate();
        }
        road.tags();
        aviAudio(road, codec);
        road.subtitles();
        road.output();
        road.endPosition();
        return road.finish();
    });
}

} // namespace

KWArgument *DVD_To_AVI_DIVX_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return buildAVI("DVD_To_AVI_DIVX_Default_With_MEncoder", Codec::DivX, item, titleIndex, options);
}

KWArgument *DVD_To_AVI_XVID_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return buildAVI("DVD_To_AVI_XVID_Default_With_MEncoder", Codec::Xvid, item, titleIndex, options);
}
