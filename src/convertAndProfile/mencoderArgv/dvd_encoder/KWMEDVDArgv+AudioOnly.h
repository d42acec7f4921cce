#pragma once
// The audio-only builders of one DVD title (the single-title road, KWMEDVDArgvRoad.h): no video
// ("-ovc frameno"), the bare audio stream ("-of rawaudio") under the profile's suffix.
//
//   MP3:  encoder SOURCE -ss S -srate RATE -ovc frameno -oac mp3lame -lameopts LAME [-af volume=-200]
//         -of rawaudio [-aid N] -o OUT -info TAGS [-endpos L]
//   AAC:  encoder SOURCE -ss S -srate RATE -ovc frameno -oac faac -faacopts br=Q:mpeg=4:object=2
//         -of rawaudio [-aid N] -o OUT -info TAGS [-endpos L]
//   AC-3: encoder SOURCE -ss S -ovc frameno (-oac copy | -oac lavc -lavcopts acodec=ac3)
//         [-aid N] -of rawaudio -o OUT -info TAGS [-endpos L] [-mc 0]
//
// LAME: "vbr=0:br=Q:vol=F:mode=0" with F the volume as a factor (volume / 100, two decimals; LAME
// scales its input by it); at 0 % "vbr=0:br=Q:mode=0" and the gain filter "-af volume=-200"
// (mute). AAC ignores the volume. AC-3 copies the chosen track only when it is AC-3 and encodes
// any other codec; with no track chosen it writes "-oac copy". A title without a chosen track
// gets no "-aid" and nothing else. Merged titles are not accepted: no record, logged.

#include "convertAndProfile/encoder/KWMEncoder.h"

KWArgument *DVD_To_MP3_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *DVD_To_AAC_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *DVD_To_AC3_Default_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
