#pragma once
// The transport-stream MPEG-4 builder of one DVD title: the MPEG-4 builder's vector
// (KWMEDVDArgv+MPEG4.h) with the "mpegts" muxer, one or two passes, the codec options without
// "vglobal=1" and "-channels C" right after the track choice. Merged titles go to
// Merge_DVDTitle_To_MPEG4_Default_With_MEncoder ("format=ipod", not a transport stream).

#include "convertAndProfile/encoder/KWMEncoder.h"

KWArgument *DVD_To_TS_MPEG4_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
