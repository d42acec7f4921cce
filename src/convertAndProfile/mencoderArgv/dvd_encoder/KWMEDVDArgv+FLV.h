#pragma once
// The FLV builder of one DVD title (the single-title road, KWMEDVDArgvRoad.h): lavc's flv video
// at the profile's bitrate, MP3 audio at an average bitrate, the "flv" muxer, no tags:
//
//   encoder SOURCE -ss S -srate RATE -af VOLUME -of lavf -lavfopts format=flv -oac mp3lame
//   -channels C -lameopts abr:br=Q -ovc lavc -lavcopts FLV [-sws 2] [-aspect A] -vf CHAIN
//   [-ofps R] (-aid N | -nosound) [SUBTITLES] -o OUT [-endpos L] [-mc 0]
//
// FLV: "vcodec=flv:vbitrate=V:mbd=2:mv0:trell:v4mv:cbp:last_pred=3" with options.highQuality
// (and then no "-sws 2"), else the same without "mbd=2:". Merged titles go to
// Group_DVDTitle_To_FLV_With_MEncoder.

#include "convertAndProfile/encoder/KWMEncoder.h"

KWArgument *DVD_To_FLV_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
