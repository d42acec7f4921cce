#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+H264.h"

#include "convertAndProfile/ZQProfileParser.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+Merge.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvRoad.h"
#include "model/KWDVDNode.h"

#include <cstring>

KWArgument *KWDVDBuildH264(const char *builder, ZQBasicMediaNode *item, int titleIndex,
                           const KWConvertOptions &options, const char *muxer, const char *x264Options)
{
    // Merged titles are joined into the container the single titles are written in.
    const KWArgvAssembler merged = std::strcmp(muxer, "mpegts") == 0 ? &Merge_DVDTitle_To_TS_H264_Default_With_MEncoder
                                                                     : &Merge_DVDTitle_To_H264_Default_With_MEncoder;
    return KWDVDBuildTitle(builder, merged, item, titleIndex, options,
                           [muxer, x264Options](KWDVDTitleRoad &road) {
        road.append({"-of", "lavf", "-lavfopts"});
        road.appendText(QStringLiteral("format=%1").arg(QLatin1String(muxer)));
        road.append({"-sws", "2", "-af"});
        road.appendText(road.volumeFilter());
        road.append("-srate");
        road.appendText(road.audioSampleRate());
        road.append("-channels");
        road.appendText(road.audioChannels());
        road.aspect();
        road.videoFilter();
        road.frameRate();
        road.append({"-oac", "faac", "-faacopts"});
        road.appendText(QStringLiteral("br=%1:mpeg=4:object=2:raw").arg(road.audioBitrate()));
        road.append({"-ovc", "x264", "-x264encopts"});
        road.appendText(QString::fromLatin1(x264Options).arg(road.videoBitrate()));
        road.tags();
        return road.end();
    });
}

KWArgument *_DVD_To_H264_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options,
                                               const char *muxer)
{
    return KWDVDBuildH264("_DVD_To_H264_Default_With_MEncoder", item, titleIndex, options, muxer, kKWDVDH264Options);
}

const char *KWDVDIPodOrMOVMuxer(const ZQBasicMediaNode *item)
{
    const auto *node = item && KWDVDNode::isKindOf(item->nodeKind()) ? static_cast<const KWDVDNode *>(item) : nullptr;
    const std::shared_ptr<KWProfile> profile = node ? node->profile() : nullptr;
    return profile && profile->fileNameSuffix().toLower() == QLatin1String("mov") ? "mov" : "ipod";
}

KWArgument *DVD_To_H264_IPodOrMOV_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return _DVD_To_H264_Default_With_MEncoder(item, titleIndex, options, KWDVDIPodOrMOVMuxer(item));
}

KWArgument *DVD_To_H264_PSP_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return _DVD_To_H264_Default_With_MEncoder(item, titleIndex, options, "psp");
}
