#pragma once
// The MPEG-4 builder of one DVD title (the single-title road, KWMEDVDArgvRoad.h) and its muxer
// shims: lavc video with the profile's codec, AAC through lavc, the lavf muxer the shim chose, in
// one or two passes:
//
//   encoder SOURCE -ss S -srate RATE -of lavf -lavfopts format=MUXER -oac lavc -ovc lavc
//   -lavcopts LAVC [-passlogfile LOG] -channels C [-aspect A] -vf CHAIN -info TAGS [-ofps R]
//   (-aid N | -nosound) [SUBTITLES] -o (OUT | /dev/null) -af VOLUME [-endpos L] [-mc 0]
//
// LAVC: "aglobal=1:vglobal=1:vcodec=CODEC:level=3:vmax_b_frames=0:autoaspect:acodec=libfaac:
// vbitrate=V:abitrate=Q:threads=T", with ":vpass=P" (passIndex + 1) in two passes. Level 3 is
// the Simple-profile level MPEG-4 Part 2 players accept. Two passes (options.twoPass): both name
// options.passLogFile; the first writes to /dev/null, the title records the real path in both.
// Merged titles go to Merge_DVDTitle_To_MPEG4_Default_With_MEncoder.

#include "convertAndProfile/encoder/KWMEncoder.h"

KWArgument *_DVD_To_MPEG4_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options,
                                                const char *muxer);

// The vector above under the builder's name; for a transport stream (the "mpegts" muxer) LAVC has
// no "vglobal=1" and "-channels C" follows the track choice instead of LAVC.
KWArgument *KWDVDBuildMPEG4(const char *builder, ZQBasicMediaNode *item, int titleIndex,
                            const KWConvertOptions &options, const char *muxer, bool transportStream);
// "mov" when the profile's suffix is mov in any letter case, else "ipod".
KWArgument *DVD_To_MPEG4_IPodOrMOV_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
// "psp".
KWArgument *DVD_To_MPEG4_PSP_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
