#pragma once
// The length of each stream of a finished output, read in-process from its packets: a
// container's duration says nothing about a stream (a file with 0.3 s of sound under 32 s of
// picture states 32 s).

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

struct KWOutputStream {
    bool isAudio = false;    // else video (attached pictures are not listed)
    int index = 0;           // among the streams of its kind, from 0
    double seconds = 0;      // from the earliest start of any listed stream to this stream's end
    // The packets' own durations added up: what the stream holds, gaps between its time stamps
    // left out. 0 when a packet states no duration.
    double heldSeconds = 0;
    qint64 packets = 0;
};

// The audio and video streams of the file, in file order; nullopt when it cannot be opened as
// media. Reads every packet (no decoding): a few milliseconds a megabyte.
std::optional<QList<KWOutputStream>> KWReadOutputStreams(const QString &path);

// The first sound track of a file as an encoder would write it again: the ffmpeg encoder of its
// codec, its sample rate, channel count and bit rate (0 when the file does not state one).
struct KWOutputSoundFormat {
    QByteArray encoder;   // "libmp3lame", "aac", "ac3", "mp2", "wmav2", "pcm_s16le", ...
    int sampleRate = 0;
    int channels = 0;
    qint64 bitRate = 0;
};
// nullopt when the file cannot be opened as media, holds no sound track, or ffmpeg has no
// encoder for its codec.
std::optional<KWOutputSoundFormat> KWReadOutputSoundFormat(const QString &path);

// Whether any audio or video stream of the file gives at least one decoded frame: false for a
// file that cannot be opened as media (an MP4 whose engine ended before writing its index), an
// empty one, or one whose packets do not decode. Decodes only until the first frame.
bool KWOutputHasDecodableFrame(const QString &path);
