#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+AVC.h"

#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+Merge.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvRoad.h"

KWArgument *DVD_To_AVC_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWDVDBuildTitle("DVD_To_AVC_Default_With_MEncoder", &Merge_DVDTitle_To_AVC_Default_With_MEncoder, item,
                           titleIndex, options, [](KWDVDTitleRoad &road) {
        road.append({"-of", "lavf", "-lavfopts", "format=mp4", "-ovc", "x264", "-x264encopts", kKWDVDAVCOptions});
        road.videoFilter();
        road.append("-channels");
        road.appendText(road.audioChannels());
        road.append("-srate");
        road.appendText(road.audioSampleRate());
        road.append({"-oac", "faac", "-faacopts"});
        road.appendText(QStringLiteral("br=%1:mpeg=4:object=2:raw").arg(road.audioBitrate()));
        road.append("-af");
        road.appendText(road.volumeFilter());
        road.aspect();
        road.frameRate();
        road.tags();
        return road.end();
    });
}
