#pragma once
// Which of mplayer's readers plays a source, chosen by the player wrapper (Contents/bin/ZARoruve).
//
// Plain C++ without Qt: the wrapper compiles this file too.
//
// mplayer's own MPEG transport-stream reader places a time by the stream's byte rate: in a
// recording of varying rate an absolute seek ("seek N 2") lands seconds off, and it reports no
// length. libavformat's reader ("-demuxer lavf") seeks by the time stamps. It numbers a source's
// audio streams by their order, not by their stream ids (the PIDs the item gives).

#include <string>
#include <vector>

// The source is the first argument that is an absolute path naming a regular file, other than the
// value of "-dvd-device". When libavformat reads it as an MPEG transport stream (BDAV too),
// "-demuxer lavf" is added and an "-aid" value that is the id of one of its audio streams becomes
// that stream's number among its audio streams. Any other vector is left as it is.
void KWReadTransportStreamsByTimeStamps(std::vector<std::string> &arguments);
