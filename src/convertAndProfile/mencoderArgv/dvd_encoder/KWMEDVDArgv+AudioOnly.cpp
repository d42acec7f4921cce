#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+AudioOnly.h"

#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvRoad.h"
#include "model/KWDVDNode.h"
#include "model/KWDVDTrack.h"

#include <cstdio>

namespace {

enum class Music { MP3, AAC, AC3 };

constexpr char kAC3Codec[] = "ac3";

KWArgument *buildMusic(const char *builder, Music music, ZQBasicMediaNode *item, int titleIndex,
                       const KWConvertOptions &options)
{
    // Merged titles, which are not DVD items, are refused by the head.
    KWDVDTitleRoad road(builder, item, titleIndex, options);
    if (!road.begin())
        return nullptr;
    if (music != Music::AC3) {
        road.append("-srate");
        road.appendText(road.audioSampleRate());
    }
    road.append({"-ovc", "frameno"});
    switch (music) {
    case Music::MP3: {
        road.append({"-oac", "mp3lame", "-lameopts"});
        const unsigned volume = road.setting().appliedVolume();
        if (volume == 0) {
            road.appendText(QStringLiteral("vbr=0:br=%1:mode=0").arg(road.audioBitrate()));
            road.append({"-af", "volume=-200"});
        } else {
            char factor[32];
            std::snprintf(factor, sizeof factor, "%.2f", volume / 100.0);
            road.appendText(QStringLiteral("vbr=0:br=%1:vol=%2:mode=0").arg(road.audioBitrate(), QLatin1String(factor)));
        }
        break;
    }
    case Music::AAC:
        road.append({"-oac", "faac", "-faacopts"});
        road.appendText(QStringLiteral("br=%1:mpeg=4:object=2").arg(road.audioBitrate()));
        break;
    case Music::AC3: {
        // Only an AC-3 track makes a playable raw AC-3 file when copied.
        const KWDVDTAudio *track = road.chosenAudioTrack();
        if (!track || track->audioCodec() == QLatin1String(kAC3Codec))
            road.append({"-oac", "copy"});
        else
            road.append({"-oac", "lavc", "-lavcopts", "acodec=ac3"});
        road.audioTrack(false);
        break;
    }
    }
    road.append({"-of", "rawaudio"});
    if (music != Music::AC3)
        road.audioTrack(false);
    road.output();
    road.tags();
    road.endPosition();
    if (music == Music::AC3)
        road.safeMode();
    return road.finish();
}

} // namespace

KWArgument *DVD_To_MP3_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return buildMusic("DVD_To_MP3_Default_With_MEncoder", Music::MP3, item, titleIndex, options);
}

KWArgument *DVD_To_AAC_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return buildMusic("DVD_To_AAC_Default_With_MEncoder", Music::AAC, item, titleIndex, options);
}

KWArgument *DVD_To_AC3_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return buildMusic("DVD_To_AC3_Default_With_MEncoder", Music::AC3, item, titleIndex, options);
}
