#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+FLV.h"

#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+Merge.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvRoad.h"

KWArgument *DVD_To_FLV_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWDVDBuildTitle("DVD_To_FLV_With_MEncoder", &Group_DVDTitle_To_FLV_With_MEncoder, item, titleIndex,
                           options, [](KWDVDTitleRoad &road) {
        road.append("-srate");
        road.appendText(road.audioSampleRate());
        road.append("-af");
        road.appendText(road.volumeFilter());
        road.append({"-of", "lavf", "-lavfopts", "format=flv", "-oac", "mp3lame", "-channels"});
        road.appendText(road.audioChannels());
        road.append("-lameopts");
        road.appendText(QStringLiteral("abr:br=%1").arg(road.audioBitrate()));
        road.append({"-ovc", "lavc", "-lavcopts"});
        const bool highQuality = road.options().highQuality;
        const QString quality = highQuality ? QStringLiteral("mbd=2:") : QString();
        road.appendText(QStringLiteral("vcodec=flv:vbitrate=%1:%2mv0:trell:v4mv:cbp:last_pred=3")
                            .arg(road.videoBitrate(), quality));
        if (!highQuality)
            road.append({"-sws", "2"});
        road.aspect();
        road.videoFilter();
        road.frameRate();
        return road.end();
    });
}
