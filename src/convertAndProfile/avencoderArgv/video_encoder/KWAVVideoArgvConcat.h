#pragma once
// The merge pass of a file group: the group's parts were converted one by one (each left its
// path in its outputName); this pass joins them, stream for stream and without re-encoding the
// picture (but where a builder road's parts carry it losslessly, see KWConcatJoin), into the
// group's output file through the encoder's concat demuxer.

#include "convertAndProfile/encoder/KWMEncoder.h"

#include <QtCore/QString>

class ZQBasicMediaNode;

// The record of the merge pass of a KWFileGroupNode (exactly that class): "encoder" "-d" "-y"
// "-f" "concat" "-i" LIST "-c:v" "copy" "-c:a" ENCODER "-b:a" QUALITY "k", into AVI
// "-avoid_negative_ts" "disabled" "-r" and the rate the parts were written at
// (KWAVVideoArgvMergePartRate of the first listed part, when known), into SWF "-r" and that rate,
// the group's tags, the output path (also stored as the group's outputName). The parts carry their sound as PCM
// (KWAVVideoArgvSetMergePart), which the join encodes once with the profile's audio codec and
// bit rate: a part encoded on its own starts with its encoder's priming samples, which a join
// without a new encode keeps in the middle of the sound, each part's moving every later part's
// sound further behind its picture. Without an audio codec or bit rate in the profile the
// streams are copied ("-c" "copy"). LIST names each part that has a video track, in the group's order, by a
// link of our own name in the builders' temporary folder; duration is the sum of the parts'
// video durations, truncated to whole seconds after each addition. A slideshow member takes part
// through its movie item (fileNode); one without a movie item is left out (logged). Null (logged)
// when the item is not a file group, a part is no file item, a part has no converted file or its
// path holds a
// line break, a link or the list cannot be written, or an argument is over the record's limits.
// The title index is not read.
KWArgument *Video_Concat_With_AVEncoder(ZQBasicMediaNode *group, int titleIndex, KWConvertOptions options);

class KWProfile;

// How a builder road's join differs from the plain one.
struct KWConcatJoin {
    // The audio encoder of the join (the builder road's own, which may name the profile's codec
    // otherwise); null: the profile's AudioCodec value.
    const char *audioEncoder = nullptr;
    // Parts that carry their picture losslessly: the join encodes it with this step ("-c:v" and
    // its options from the group's profile) instead of "-c:v" "copy", at the rate the parts were
    // written at ("-r"); null: the picture is copied.
    void (*videoEncoder)(KWArgument *argument, const KWProfile &profile) = nullptr;
    // "-f" and this before the output path; null: none (the output's extension names it).
    const char *container = nullptr;
};

// The same with a builder road's own join.
KWArgument *KWConcatArgument(ZQBasicMediaNode *group, const KWConvertOptions &options, const KWConcatJoin &join);
