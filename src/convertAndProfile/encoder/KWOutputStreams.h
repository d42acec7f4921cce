#pragma once
// The length of each stream of a finished output, read in-process from its packets: a
// container's duration says nothing about a stream (a file with 0.3 s of sound under 32 s of
// picture states 32 s).

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

struct KWOutputStream {
    bool isAudio = false;    // else video (attached pictures are not listed)
    int index = 0;           // among the streams of its kind, from 0
    double seconds = 0;      // from the earliest start of any listed stream to this stream's end
    qint64 packets = 0;
};

// The audio and video streams of the file, in file order; nullopt when it cannot be opened as
// media. Reads every packet (no decoding): a few milliseconds a megabyte.
std::optional<QList<KWOutputStream>> KWReadOutputStreams(const QString &path);

// Whether the file holds at least one video frame that decodes: false for a file that cannot be
// opened as media (an MP4 cut off before its index), one without a video stream, and one whose
// video stream has no packet or none that decodes. Decodes until the first frame only.
bool KWOutputHoldsVideoFrame(const QString &path);
