/*
 * Decodes a movie once with ffmpeg and turns printed filter statistics and raw samples into flash
 * and beep times. readMarkedStreams probes the file first, because the streams found decide which
 * outputs the command gets. Picture statistics and sound levels come back through text files
 * parsed by printedFrames, the samples through a pipe, and onsets reduces each on/off flag to the
 * moments it turns on. Beeps are timed both by stamps and by counting samples, so a gap in the
 * stamps shows as a difference between the two lists.
 */
#include "support/MediaMarks.h"

#include "support/MediaProbe.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::test {

namespace {

// The flash is white (luma 235); the grey picture's brightest tenth stays far below.
constexpr double kFlashLuma = 180;
// A row or column whose mean luma is above this is picture; the bars are black (luma 16). A
// portrait picture in a wide frame still lifts a row's mean well above it.
constexpr int kPictureLuma = 30;
// The beep is a sine of amplitude one half (-9 dB); encoded silence stays far below -30 dB.
constexpr double kBeepLevelDB = -30;
// At 44100 Hz a chunk lasts about 5.8 ms, which is the resolution of beepsByTime.
constexpr int kBeepChunkSamples = 256;
// Sound read by sample count: mono at 8 kHz (the beep is 1 kHz), in 5 ms windows.
constexpr int kCountRate = 8000;
constexpr int kCountWindow = 40;
// 10^(-30/20) is 0.0316, so a window is loud above an RMS of about 1035. Change it together with
// kBeepLevelDB, or the two beep lists will use different thresholds.
constexpr double kBeepAmplitude = 32768 * 0.0316;   // -30 dB of full scale
constexpr int kToneSamples = kCountRate / 20;         // a beep's pitch is read over 50 ms
constexpr int kDecodeTimeoutMs = 120000;

// "key=value" lines after "frame:N pts:P pts_time:T" lines, as the metadata filters print them.
struct PrintedFrame {
    double seconds = 0;
    QHash<QByteArray, QByteArray> values;
};

// A "frame:" line opens a new entry and the key lines after it fill that entry; anything before
// the first "frame:" line is dropped.
QList<PrintedFrame> printedFrames(const QByteArray &text)
{
    QList<PrintedFrame> frames;
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith("frame:")) {
            PrintedFrame frame;
            // The 9 below is the length of "pts_time:". A frame without a stamp gets NaN, which
            // fails every range comparison, so shownAspect passes over it.
            const qsizetype at = line.indexOf("pts_time:");
            frame.seconds = at < 0 ? std::numeric_limits<double>::quiet_NaN() : line.mid(at + 9).trimmed().toDouble();
            frames.append(frame);
        } else if (!frames.isEmpty()) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0)
                frames.last().values.insert(line.left(equals), line.mid(equals + 1).trimmed());
        }
    }
    return frames;
}

// The times at which the flag turns on.
template <typename Item, typename Time, typename On>
QList<double> onsets(const QList<Item> &items, Time time, On on)
{
    QList<double> times;
    // Starting at false makes an item that is already on at the beginning count as an onset. Flags
    // 0 1 1 0 1 give the times of the second and fifth items.
    bool was = false;
    for (const Item &item : items) {
        const bool is = on(item);
        if (is && !was)
            times.append(time(item));
        was = is;
    }
    return times;
}

// "4:3" gives 1.333; an absent, malformed or non-positive ratio such as "0:1" gives 1, meaning
// square pixels.
double ratio(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2 || parts.at(0).toDouble() <= 0 || parts.at(1).toDouble() <= 0)
        return 1;
    return parts.at(0).toDouble() / parts.at(1).toDouble();
}

} // namespace

MarkedStreams readMarkedStreams(const QString &path)
{
    MarkedStreams read;
    MediaMarks &marks = read.marks;
    read.probe = MediaProbe::of(path).root;
    const QJsonObject video = firstStream(read.probe, "video");
    int audioTracks = 0;
    firstStream(read.probe, "audio", &audioTracks);
    const bool hasVideo = !video.isEmpty();
    const bool hasAudio = audioTracks > 0;
    if (!hasVideo && !hasAudio)
        return read;

    // The filters print each frame's statistics into files of their own; the 8 kHz samples come
    // on standard output and the decoder's messages on standard error.
    const QTemporaryDir folder;
    // The folder is deleted with its contents on return, so both files must be parsed before then.
    const QString videoPrint = folder.filePath(QStringLiteral("video.txt"));
    const QString audioPrint = folder.filePath(QStringLiteral("audio.txt"));
    // With only errors logged, whatever arrives on standard error can be taken as the list of
    // decoding faults.
    QStringList arguments = {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                             QStringLiteral("-i"), path};
    if (hasVideo) {
        // The printing filter comes last so that it sees the values of both filters before it.
        // round=1 keeps the exact edges instead of aligning them, reset_count=1 measures each
        // frame afresh, and skip=0 includes the first frames.
        arguments << QStringLiteral("-map") << QStringLiteral("0:v:0") << QStringLiteral("-vf")
                  << QStringLiteral("signalstats,cropdetect=limit=%1:round=1:reset_count=1:skip=0,metadata=mode=print:file=%2")
                         .arg(kPictureLuma)
                         .arg(videoPrint);
    }
    if (hasAudio) {
        // p=0 leaves the last chunk short instead of padding it with silence, and reset=1 gives
        // each chunk a level of its own rather than a running one.
        arguments << QStringLiteral("-map") << QStringLiteral("0:a:0") << QStringLiteral("-af")
                  << QStringLiteral("asetnsamples=n=%1:p=0,astats=metadata=1:reset=1,ametadata=mode=print:file=%2"
                                    ":key=lavfi.astats.Overall.RMS_level")
                         .arg(kBeepChunkSamples)
                         .arg(audioPrint);
    }
    // This closes the first output; ffmpeg applies options to the output that follows them, so the
    // arguments added below belong to a second one.
    arguments << QStringLiteral("-f") << QStringLiteral("null") << QStringLiteral("-");
    if (hasAudio) {
        arguments << QStringLiteral("-map") << QStringLiteral("0:a:0") << QStringLiteral("-ac") << QStringLiteral("1")
                  << QStringLiteral("-ar") << QString::number(kCountRate) << QStringLiteral("-f") << QStringLiteral("s16le")
                  << QStringLiteral("pipe:1");
    }
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    // QProcess keeps draining both channels while it waits, so a long run of samples cannot block
    // ffmpeg on a full pipe.
    ffmpeg.waitForFinished(kDecodeTimeoutMs);
    const QByteArray pcm = ffmpeg.readAllStandardOutput();
    read.errors = QString::fromUtf8(ffmpeg.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const auto printed = [](const QString &file) {
        QFile text(file);
        return text.open(QIODevice::ReadOnly) ? printedFrames(text.readAll()) : QList<PrintedFrame>();
    };

    if (hasVideo) {
        const QList<PrintedFrame> frames = printed(videoPrint);
        for (const PrintedFrame &printedFrame : frames) {
            MarkedFrame frame;
            frame.seconds = printedFrame.seconds;
            frame.bright = printedFrame.values.value("lavfi.signalstats.YHIGH").toDouble() >= kFlashLuma;
            // A missing key reads as -1. That, or edges that cross because nothing was bright
            // enough, leaves the rectangle empty. Both corners are inclusive: x1 = 0 and x2 = 639
            // make a width of 640.
            const auto value = [&](const char *key) { return printedFrame.values.value(key, "-1").toInt(); };
            const int x1 = value("lavfi.cropdetect.x1"), x2 = value("lavfi.cropdetect.x2");
            const int y1 = value("lavfi.cropdetect.y1"), y2 = value("lavfi.cropdetect.y2");
            if (x1 >= 0 && y1 >= 0 && x2 >= x1 && y2 >= y1)
                frame.picture = QRect(QPoint(x1, y1), QPoint(x2, y2));
            marks.frames.append(frame);
        }
        marks.flashes = onsets(
            marks.frames, [](const MarkedFrame &f) { return f.seconds; }, [](const MarkedFrame &f) { return f.bright; });
        marks.sampleAspect = ratio(video.value(QStringLiteral("sample_aspect_ratio")).toString());
        read.videoFrames = marks.frames.size();
        // The rate is a fraction: "30000/1001" gives 29.97, and a zero or missing denominator
        // gives 0.
        const QString rate = video.value(QStringLiteral("r_frame_rate")).toString();
        const double denominator = rate.section(QLatin1Char('/'), 1).toDouble();
        read.frameRate = denominator > 0 ? rate.section(QLatin1Char('/'), 0, 0).toDouble() / denominator : 0;
    }

    const QList<PrintedFrame> chunks = hasAudio ? printed(audioPrint) : QList<PrintedFrame>();
    if (chunks.isEmpty())
        return read;
    marks.beepsByTime = onsets(
        chunks, [](const PrintedFrame &c) { return c.seconds; },
        [](const PrintedFrame &c) {
            // Digital silence is printed as "-inf", and a chunk without a level is treated the
            // same way.
            const QByteArray level = c.values.value("lavfi.astats.Overall.RMS_level", "-inf");
            return level != "-inf" && level.toDouble() > kBeepLevelDB;
        });

    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype count = pcm.size() / qsizetype(sizeof(qint16));
    marks.soundStart = chunks.first().seconds;
    // The sound's end: its first time stamp and the samples decoded from there.
    read.audioSeconds = chunks.first().seconds + double(count) / kCountRate;
    // Only full windows are measured, so up to 39 samples at the end are left out. The sum is a
    // double because 40 squared full-scale samples reach about 4.3e10, beyond 32 bits.
    QList<std::pair<double, bool>> windows;
    for (qsizetype start = 0; start + kCountWindow <= count; start += kCountWindow) {
        double sum = 0;
        for (qsizetype i = start; i < start + kCountWindow; ++i)
            sum += double(samples[i]) * samples[i];
        windows.append({chunks.first().seconds + double(start) / kCountRate,
                        std::sqrt(sum / kCountWindow) > kBeepAmplitude});
    }
    marks.beepsBySamples = onsets(
        windows, [](const std::pair<double, bool> &w) { return w.first; },
        [](const std::pair<double, bool> &w) { return w.second; });
    for (const double beep : std::as_const(marks.beepsBySamples)) {
        // Undoes the window's time calculation: a beep at 0.5 s with sound starting at 0 is sample
        // 4000. Rounding matters, as the subtraction can land just below the whole number.
        const qsizetype from = qsizetype(std::llround((beep - marks.soundStart) * kCountRate));
        const qsizetype to = std::min(count, from + kToneSamples);
        qsizetype crossings = 0;
        for (qsizetype i = from + 1; i < to; ++i)
            crossings += (samples[i - 1] < 0) != (samples[i] < 0);
        // A sine crosses zero twice a period, so 100 crossings in 400 samples give 100 * 8000 / 2
        // / 400 = 1000 Hz. One tone is added per beep, keeping the indexes of both lists aligned.
        marks.beepTones.append(to > from ? double(crossings) * kCountRate / 2 / double(to - from) : 0);
    }
    return read;
}

// Each call probes and decodes the file again; use readMarkedStreams when the stream facts are
// needed too.
MediaMarks readMediaMarks(const QString &path)
{
    return readMarkedStreams(path).marks;
}

double MediaMarks::shownAspect(double from, double to) const
{
    QList<double> aspects;
    for (const MarkedFrame &frame : frames) {
        // The range is half open, so a frame on the border of two adjoining parts counts only for
        // the later one. A 720 x 576 area with a sample aspect of 16:15 gives 1.333.
        if (frame.seconds >= from && frame.seconds < to && !frame.bright && !frame.picture.isEmpty())
            aspects.append(double(frame.picture.width()) * sampleAspect / frame.picture.height());
    }
    if (aspects.isEmpty())
        return 0;
    // The median keeps a few misread frames from shifting the result; with an even number of
    // frames the upper of the two middle values is taken.
    std::sort(aspects.begin(), aspects.end());
    return aspects.at(aspects.size() / 2);
}

double distanceToNearest(const QList<double> &times, double seconds)
{
    // An empty list leaves this maximum in place, so a check against a tolerance fails instead of
    // passing by accident.
    double nearest = std::numeric_limits<double>::max();
    for (const double t : times)
        nearest = std::min(nearest, std::abs(t - seconds));
    return nearest;
}

} // namespace velmora::test
