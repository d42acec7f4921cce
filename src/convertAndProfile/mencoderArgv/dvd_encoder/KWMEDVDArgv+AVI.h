#pragma once
// The AVI builders of one DVD title (the single-title road, KWMEDVDArgvRoad.h), reached through
// the DivX/Xvid codec pickers of the routing.
//
// DivX: encoder SOURCE -ss S -of avi -ffourcc DX50 -ovc lavc
//       -lavcopts vcodec=mpeg4:vbitrate=V:autoaspect:keyint=132:threads=T -vf CHAIN [-aspect A]
//       [-ofps R] -info TAGS AUDIO [SUBTITLES] -o OUT [-endpos L]
// Xvid: encoder SOURCE -ss S -of avi [-aspect A] -ffourcc XVID -ovc xvid -xvidencopts OPTIONS
//       -vf CHAIN [-ofps R] -info TAGS AUDIO [SUBTITLES] -o OUT [-endpos L]
//       OPTIONS: bitrate=V:autoaspect:threads=T, with "bvhq=1:chroma_opt:quant_type=mpeg:" first
//       when options.highQuality is set.
// AUDIO: "-nosound"; or "-aid N" and, when the profile's channel count is at least the track's
// and its audio codec is "keep origin" (or absent), "-oac copy -channels <track's channels>";
// otherwise re-encoded to MP3: DivX "-channels C -af lavcresample=RATE,VOLUME -oac mp3lame
// -lameopts mode=0:cbr:br=Q", Xvid "-channels C -srate RATE -af VOLUME -oac mp3lame -lameopts ...".
// Merged titles go to Group_DVDTitle_To_AVI_With_MEncoder.

#include "convertAndProfile/encoder/KWMEncoder.h"

KWArgument *DVD_To_AVI_DIVX_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *DVD_To_AVI_XVID_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
