#include "support/MediaMarks.h"

#include "support/MediaProbe.h"

#include <QtCore/QHash>
#include <QtCore/QJsonObject>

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
constexpr int kBeepChunkSamples = 256;
// Sound read by sample count: mono at 8 kHz (the beep is 1 kHz), in 5 ms windows.
constexpr int kCountRate = 8000;
constexpr int kCountWindow = 40;
constexpr double kBeepAmplitude = 32768 * 0.0316;   // -30 dB of full scale

// "key=value" lines after "frame:N pts:P pts_time:T" lines, as the metadata filters print them.
struct PrintedFrame {
    double seconds = 0;
    QHash<QByteArray, QByteArray> values;
};

QList<PrintedFrame> printedFrames(const QByteArray &text)
{
    QList<PrintedFrame> frames;
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith("frame:")) {
            PrintedFrame frame;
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
    bool was = false;
    for (const Item &item : items) {
        const bool is = on(item);
        if (is && !was)
            times.append(time(item));
        was = is;
    }
    return times;
}

double ratio(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2 || parts.at(0).toDouble() <= 0 || parts.at(1).toDouble() <= 0)
        return 1;
    return parts.at(0).toDouble() / parts.at(1).toDouble();
}

} // namespace

MediaMarks readMediaMarks(const QString &path)
{
    MediaMarks marks;
    const QString print = QStringLiteral("metadata=mode=print:file=-");

    const QByteArray video = runCapture(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
         QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-vf"),
         QStringLiteral("signalstats,cropdetect=limit=%1:round=1:reset_count=1:skip=0,").arg(kPictureLuma) + print,
         QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    for (const PrintedFrame &printed : printedFrames(video)) {
        MarkedFrame frame;
        frame.seconds = printed.seconds;
        frame.bright = printed.values.value("lavfi.signalstats.YHIGH").toDouble() >= kFlashLuma;
        const auto value = [&](const char *key) { return printed.values.value(key, "-1").toInt(); };
        const int x1 = value("lavfi.cropdetect.x1"), x2 = value("lavfi.cropdetect.x2");
        const int y1 = value("lavfi.cropdetect.y1"), y2 = value("lavfi.cropdetect.y2");
        if (x1 >= 0 && y1 >= 0 && x2 >= x1 && y2 >= y1)
            frame.picture = QRect(QPoint(x1, y1), QPoint(x2, y2));
        marks.frames.append(frame);
    }
    marks.flashes = onsets(
        marks.frames, [](const MarkedFrame &f) { return f.seconds; }, [](const MarkedFrame &f) { return f.bright; });
    marks.sampleAspect = ratio(MediaProbe::of(path).first("video").value(QStringLiteral("sample_aspect_ratio")).toString());

    const QByteArray timed = runCapture(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
         QStringLiteral("-map"), QStringLiteral("0:a:0?"), QStringLiteral("-af"),
         QStringLiteral("asetnsamples=n=%1:p=0,astats=metadata=1:reset=1,a").arg(kBeepChunkSamples) + print
             + QStringLiteral(":key=lavfi.astats.Overall.RMS_level"),
         QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    const QList<PrintedFrame> chunks = printedFrames(timed);
    if (chunks.isEmpty())
        return marks;
    marks.beepsByTime = onsets(
        chunks, [](const PrintedFrame &c) { return c.seconds; },
        [](const PrintedFrame &c) {
            const QByteArray level = c.values.value("lavfi.astats.Overall.RMS_level", "-inf");
            return level != "-inf" && level.toDouble() > kBeepLevelDB;
        });

    const QByteArray pcm = runCapture(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
         QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-ac"), QStringLiteral("1"),
         QStringLiteral("-ar"), QString::number(kCountRate), QStringLiteral("-f"), QStringLiteral("s16le"),
         QStringLiteral("-")});
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype count = pcm.size() / qsizetype(sizeof(qint16));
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
    return marks;
}

double MediaMarks::shownAspect(double from, double to) const
{
    QList<double> aspects;
    for (const MarkedFrame &frame : frames) {
        if (frame.seconds >= from && frame.seconds < to && !frame.bright && !frame.picture.isEmpty())
            aspects.append(double(frame.picture.width()) * sampleAspect / frame.picture.height());
    }
    if (aspects.isEmpty())
        return 0;
    std::sort(aspects.begin(), aspects.end());
    return aspects.at(aspects.size() / 2);
}

double distanceToNearest(const QList<double> &times, double seconds)
{
    double nearest = std::numeric_limits<double>::max();
    for (const double t : times)
        nearest = std::min(nearest, std::abs(t - seconds));
    return nearest;
}

} // namespace velmora::test
