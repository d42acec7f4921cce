#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+Backup+MPEG2.h"

#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+Merge.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvRoad.h"
#include "model/KWDVDNode.h"

KWArgument *DVD_To_DVD_FullBackup_MPEG2_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    // Merged titles, which are not DVD items, are refused by the head.
    KWDVDTitleRoad road("DVD_To_DVD_FullBackup_MPEG2_With_MEncoder", item, titleIndex, options);
    if (!road.head(false))
        return nullptr;
    road.source();
    road.start();
    road.append({"-dumpstream", "-dumpfile"});
    road.appendText(road.outputPath());
    road.endPosition();
    const bool trimmed = road.setting().trimEnable() && road.title().length() > 0;
    if (!trimmed)
        road.setDuration(road.title().length());
    return road.finish();
}

KWArgument *DVD_To_DVD_MainBackup_MPEG2_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWDVDBuildTitle("DVD_To_DVD_MainBackup_MPEG2_With_MEncoder",
                           &Group_DVDTitle_To_MainBackupMPEG2_With_MEncoder, item, titleIndex, options,
                           [](KWDVDTitleRoad &road) {
        road.append({"-ovc", "copy", "-oac", "copy", "-of", "mpeg", "-mpegopts", "format=dvd:tsaf"});
        road.audioTrack();
        road.output();
        road.endPosition();
        return road.finish();
    });
}
