#pragma once
// The transport-stream MPEG-2 builder of one DVD title: exactly the vector of
// DVD_To_MPEG2_MP2_Reencode_Default_With_MEncoder (KWMEDVDArgv+MPEG2.h), an MPEG-2 program
// stream under the profile's suffix, merged titles included.

#include "convertAndProfile/encoder/KWMEncoder.h"

KWArgument *DVD_To_TS_MPEG2_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
