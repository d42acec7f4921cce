/*
 * Hands the title to the shared MPEG-4 builder, choosing the "mpegts" muxer and setting that
 * builder's last flag to true.
 */
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+TS+MPEG4.h"

#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+MPEG4.h"

KWArgument *DVD_To_TS_MPEG4_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return KWDVDBuildMPEG4("DVD_To_TS_MPEG4_Default_With_MEncoder", item, titleIndex, options, "mpegts", true);
}
