/*
 * Passes its arguments unchanged to the MPEG-2 and MP2 re-encoding builder and returns that
 * builder's record as its own.
 */
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+TS+MPEG2.h"

#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+MPEG2.h"

KWArgument *DVD_To_TS_MPEG2_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return DVD_To_MPEG2_MP2_Reencode_Default_With_MEncoder(item, titleIndex, options);
}
