#pragma once
// The marks that the camera-clip fixtures carry, as a decoder gets them out of a file: a white
// flash in the picture and a 1 kHz beep in the sound, both at 0.5 s into each second of each
// clip, over a grey picture that is never black. Sound is held against picture by the marks'
// times; a part's shape by the non-black area of its frames (the bars a fit adds are black).

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace velmora::test {

// One decoded frame of the first video stream.
struct MarkedFrame {
    double seconds = 0;   // its time stamp
    bool bright = false;  // the brightest tenth of the frame is white: a flash
    QRect picture;        // the non-black area, in stored pixels; empty when all is black
};

struct MediaMarks {
    QList<MarkedFrame> frames;
    // The first frame of each flash, by time stamp.
    QList<double> flashes;
    // The start of each beep of the first audio track: by the time stamps of the decoded sound,
    // and by the samples decoded before it (counted from the first sound's time stamp, as a
    // player that plays sound by sample count hears it).
    QList<double> beepsByTime;
    QList<double> beepsBySamples;
    // The pitch of each beep of beepsBySamples in Hz, from the zero crossings of its first 50 ms.
    QList<double> beepTones;
    // The first decoded sound's time stamp (0 without sound).
    double soundStart = 0;
    double sampleAspect = 1;   // of the first video stream's pixels (1 when not stated)

    // The display aspect (width over height) of the non-black area of the frames whose time
    // stamps lie in [from, to) and show no flash: their median; 0 when there are none.
    double shownAspect(double from, double to) const;
};

// The marks of a file and what the same decode tells of its streams: the first video stream's
// decoded frames and its stated rate, the first audio track's decoded seconds (-1: no video
// stream or no audio track), what "ffmpeg -v error" said while decoding them, and ffprobe's
// reading of the file.
struct MarkedStreams {
    MediaMarks marks;
    qint64 videoFrames = -1;
    double frameRate = 0;
    double audioSeconds = -1;
    QStringList errors;
    QJsonObject probe;
};

// Reads the file with one ffprobe and one ffmpeg run that decodes its first video stream and
// first audio track once: every frame's picture statistics, the sound's level in chunks, and the
// sound itself as 8 kHz mono samples. A file without sound gives no beeps.
MarkedStreams readMarkedStreams(const QString &path);

// The marks alone (the same reading).
MediaMarks readMediaMarks(const QString &path);

// The distance from the time to the nearest of the times; a large number for none.
double distanceToNearest(const QList<double> &times, double seconds);

} // namespace velmora::test
