#pragma once
// The marks that the camera-clip fixtures carry, as a decoder gets them out of a file: a white
// flash in the picture and a 1 kHz beep in the sound, both at 0.5 s into each second of each
// clip, over a grey picture that is never black. Sound is held against picture by the marks'
// times; a part's shape by the non-black area of its frames (the bars a fit adds are black).

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QString>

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
    double sampleAspect = 1;   // of the first video stream's pixels (1 when not stated)

    // The display aspect (width over height) of the non-black area of the frames whose time
    // stamps lie in [from, to) and show no flash: their median; 0 when there are none.
    double shownAspect(double from, double to) const;
};

// Reads the marks of the file (three ffmpeg runs over the whole file). A file without sound
// gives no beeps.
MediaMarks readMediaMarks(const QString &path);

// The distance from the time to the nearest of the times; a large number for none.
double distanceToNearest(const QList<double> &times, double seconds);

} // namespace velmora::test
