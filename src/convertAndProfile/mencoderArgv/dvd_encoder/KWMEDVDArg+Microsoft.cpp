// The Windows brand dispatchers of the H.264, MPEG-4 and WMV roads and the Windows AVI codec
// picker.

#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+H264.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+MPEG4.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+WMV.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvRouting.h"

KWArgument *DVD_To_Win8_Mobile_H264_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    if (!item)
        return KWDVDArgvMissingItem("DVD_To_Win8_Mobile_H264_With_MEncoder");
    return DVD_To_H264_IPodOrMOV_With_MEncoder(item, titleIndex, options);
}

KWArgument *DVD_To_Win8_Mobile_MPEG4_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    if (!item)
        return KWDVDArgvMissingItem("DVD_To_Win8_Mobile_MPEG4_With_MEncoder");
    return DVD_To_MPEG4_IPodOrMOV_With_MEncoder(item, titleIndex, options);
}

KWArgument *DVD_To_Win8_Mobile_WMV_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    if (!item)
        return KWDVDArgvMissingItem("DVD_To_Win8_Mobile_WMV_With_MEncoder");
    return DVD_To_WMV_MP3_Default_With_MEncoder(item, titleIndex, options);
}

KWArgument *DVD_To_Win8_Pad_WMV_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    if (!item)
        return KWDVDArgvMissingItem("DVD_To_Win8_Pad_WMV_With_MEncoder");
    return DVD_To_WMV_MP3_Default_With_MEncoder(item, titleIndex, options);
}

KWArgument *DVD_To_Win8_AVI_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWDVDPickAVIBuilder("DVD_To_Win8_AVI_With_MEncoder", item, titleIndex, options);
}
