/*
 * Hands the title to the shared H.264 builder, choosing the "mpegts" muxer and the x264 options
 * from its own header.
 */
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+TS+H264.h"

#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+H264.h"

KWArgument *DVD_To_TS_H264_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWDVDBuildH264("DVD_To_TS_H264_Default_With_MEncoder", item, titleIndex, options, "mpegts",
                          kKWDVDTSH264Options);
}
