#pragma once
// The MPEG-2 program-stream builders of one DVD title (the single-title road, KWMEDVDArgvRoad.h).
// No "-aspect" is written: the encoder takes the display aspect from the picture ("autoaspect").
//
// Copy (the title's chosen track copied whatever its codec):
//   encoder SOURCE -ss S -oac copy [-channels TRACK_CHANNELS] -ovc lavc -of mpeg
//   -mpegopts format=dvd:tsaf -vf CHAIN -lavcopts MPEG2 [-ofps R] -info TAGS (-aid N | -nosound)
//   [SUBTITLES] -o OUT [-endpos L] -mc 0
// MPEG2: "vcodec=mpeg2video:vrc_buf_size=1835:vrc_maxrate=5800:vbitrate=V:keyint=15:vstrict=0:
// autoaspect:vmax_b_frames=2:vb_strategy=1:threads=T". "-mc 0" is written always.
//
// The re-encodes write "-channels C -oac lavc" (C the integer value of the profile's channel
// setting, 0 for text) in place of the copy's audio, "abitrate" and the audio codec in the codec
// options, and "-mc 0" only in safe mode:
//   MP2: "format=mpeg2", "vcodec=mpeg2video:vrc_buf_size=1792:vrc_maxrate=20000:vbitrate=V:
//        keyint=15:vstrict=0:acodec=mp2:abitrate=Q:autoaspect:vmax_b_frames=2:vb_strategy=1:threads=T"
//   AC-3: "format=dvd:tsaf", the copy's codec options with "acodec=ac3_fixed:abitrate=Q:" before
//        "autoaspect".
// All three hand merged titles to Group_DVDTitle_To_MPEG2_With_MEncoder.

#include "convertAndProfile/encoder/KWMEncoder.h"

KWArgument *DVD_To_MPEG2_AC3_Copy_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *DVD_To_MPEG2_MP2_Reencode_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex,
                                                            KWConvertOptions options);
KWArgument *DVD_To_MPEG2_AC3_Reencode_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex,
                                                            KWConvertOptions options);
