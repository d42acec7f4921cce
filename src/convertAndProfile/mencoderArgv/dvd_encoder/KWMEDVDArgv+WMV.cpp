/*
 * Builds the mencoder arguments that turn a DVD title into WMV2 video with MP3 audio.
 * KWDVDBuildTitle sends merged titles to the group builder; otherwise it begins the road and runs
 * the lambda, whose calls fix the argument order. The audio track must be chosen before the
 * subtitles, which read its language.
 */
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+WMV.h"

#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+Merge.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvRoad.h"

KWArgument *DVD_To_WMV_MP3_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWDVDBuildTitle("DVD_To_WMV_MP3_Default_With_MEncoder", &Group_DVDTitle_To_WMV_With_MEncoder, item,
                           titleIndex, options, [](KWDVDTitleRoad &road) {
        road.append({"-of", "lavf", "-lavfopts", "format=wmv", "-ovc", "lavc", "-lavcopts",
                     "aglobal=1:vglobal=1:vcodec=wmv2:autoaspect", "-srate"});
        road.appendText(road.audioSampleRate());
        road.append("-channels");
        road.appendText(road.audioChannels());
        road.append({"-oac", "mp3lame", "-lameopts"});
        road.appendText(QStringLiteral("mode=0:cbr:br=%1").arg(road.audioBitrate()));
        road.append("-af");
        // Resamples to the rate given to "-srate"; 48000 at half volume gives
        // "lavcresample=48000,volume=-6.02".
        road.appendText(QStringLiteral("lavcresample=%1,%2").arg(road.audioSampleRate(), road.volumeFilter()));
        road.videoFilter();
        road.aspect();
        road.frameRate();
        road.tags();
        road.audioTrack();
        road.subtitles();
        road.output();
        road.endPosition();
        return road.finish();
    });
}
