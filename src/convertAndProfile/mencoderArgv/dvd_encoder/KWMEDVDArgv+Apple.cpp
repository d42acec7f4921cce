// The Apple brand dispatchers.

#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+H264.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+MPEG4.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvRouting.h"

KWArgument *DVD_To_Apple_H264_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    if (!item)
        return KWDVDArgvMissingItem("DVD_To_Apple_H264_With_MEncoder");
    return DVD_To_H264_IPodOrMOV_With_MEncoder(item, titleIndex, options);
}

KWArgument *DVD_To_Apple_MPEG4_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    if (!item)
        return KWDVDArgvMissingItem("DVD_To_Apple_MPEG4_With_MEncoder");
    return DVD_To_MPEG4_IPodOrMOV_With_MEncoder(item, titleIndex, options);
}
