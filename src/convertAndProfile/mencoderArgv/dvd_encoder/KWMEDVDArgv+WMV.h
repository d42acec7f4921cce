#pragma once
// The WMV builder of one DVD title (the single-title road, KWMEDVDArgvRoad.h): WMV2 video with no
// bitrate and MP3 audio at a constant bitrate, written by the lavf muxer as "wmv":
//
//   encoder SOURCE -ss S -of lavf -lavfopts format=wmv -ovc lavc
//   -lavcopts aglobal=1:vglobal=1:vcodec=wmv2:autoaspect -srate RATE -channels C -oac mp3lame
//   -lameopts mode=0:cbr:br=Q -af lavcresample=RATE,VOLUME -vf CHAIN [-aspect A] [-ofps R]
//   -info TAGS (-aid N | -nosound) [SUBTITLES] -o OUT [-endpos L]
//
// The profile's values are written as they stand ("keep origin" included); threads and safe mode
// change nothing. Merged titles go to Group_DVDTitle_To_WMV_With_MEncoder.

#include "convertAndProfile/encoder/KWMEncoder.h"

KWArgument *DVD_To_WMV_MP3_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
