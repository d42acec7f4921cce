#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+MPEG2.h"

#include "convertAndProfile/KWProfileValues.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+Merge.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvRoad.h"
#include "model/KWDVDTrack.h"

namespace {

enum class Audio { Copy, MP2, AC3 };

KWArgument *buildMPEG2(const char *builder, Audio audio, ZQBasicMediaNode *item, int titleIndex,
                       const KWConvertOptions &options)
{
    return KWDVDBuildTitle(builder, &Group_DVDTitle_To_MPEG2_With_MEncoder, item, titleIndex, options,
                           [audio, &options](KWDVDTitleRoad &road) {
        if (audio == Audio::Copy) {
            road.append({"-oac", "copy"});
            if (const KWDVDTAudio *track = road.chosenAudioTrack()) {
                road.append("-channels");
                road.appendText(QString::number(track->channel()));
            }
        } else {
            road.append("-channels");
            road.appendText(QString::number(KWTextIntValue(road.audioChannels())));
            road.append({"-oac", "lavc"});
        }
        road.append({"-ovc", "lavc", "-of", "mpeg", "-mpegopts"});
        road.append(audio == Audio::MP2 ? "format=mpeg2" : "format=dvd:tsaf");
        road.videoFilter();
        road.append("-lavcopts");
        QString codec;
        if (audio == Audio::MP2) {
            codec = QStringLiteral("vcodec=mpeg2video:vrc_buf_size=1792:vrc_maxrate=20000:vbitrate=%1:keyint=15:"
                                   "vstrict=0:acodec=mp2:abitrate=%2:autoaspect:vmax_b_frames=2:vb_strategy=1:"
                                   "threads=%3")
                        .arg(road.videoBitrate(), road.audioBitrate())
                        .arg(options.threads);
        } else {
            const QString audioCodec = audio == Audio::AC3
                                           ? QStringLiteral("acodec=ac3_fixed:abitrate=%1:").arg(road.audioBitrate())
                                           : QString();
            codec = QStringLiteral("vcodec=mpeg2video:vrc_buf_size=1835:vrc_maxrate=5800:vbitrate=%1:keyint=15:"
                                   "vstrict=0:%2autoaspect:vmax_b_frames=2:vb_strategy=1:threads=%3")
                        .arg(road.videoBitrate(), audioCodec)
                        .arg(options.threads);
        }
        road.appendText(codec);
        road.frameRate();
        road.tags();
        road.audioTrack();
        road.subtitles();
        road.output();
        road.endPosition();
        // The copy always runs without A/V sync correction.
        if (audio == Audio::Copy)
            road.append({"-mc", "0"});
        else
            road.safeMode();
        return road.finish();
    });
}

} // namespace

KWArgument *DVD_To_MPEG2_AC3_Copy_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return buildMPEG2("DVD_To_MPEG2_AC3_Copy_Default_With_MEncoder", Audio::Copy, item, titleIndex, options);
}

KWArgument *DVD_To_MPEG2_MP2_Reencode_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex,
                                                            KWConvertOptions options)
{
    return buildMPEG2("DVD_To_MPEG2_MP2_Reencode_Default_With_MEncoder", Audio::MP2, item, titleIndex, options);
}

KWArgument *DVD_To_MPEG2_AC3_Reencode_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex,
                                                            KWConvertOptions options)
{
    return buildMPEG2("DVD_To_MPEG2_AC3_Reencode_Default_With_MEncoder", Audio::AC3, item, titleIndex, options);
}
