#pragma once
// What ffprobe and ffmpeg read back from a media file, for the tests that check real outputs.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>

namespace velmora::test {

// The standard output of a program run to its end (two minutes at most); stderr too when asked.
QByteArray runCapture(const QString &program, const QStringList &arguments, bool stderrToo = false);

// ffprobe's JSON of the file: its format and streams unless other sections are asked for. A
// failing ffprobe fails the test (ADD_FAILURE) with its message and gives an empty object.
QJsonObject ffprobe(const QString &path,
                    const QStringList &sections = {QStringLiteral("-show_format"), QStringLiteral("-show_streams")});

// The first stream of the type ("video", "audio", "subtitle"), and how many there are.
QJsonObject firstStream(const QJsonObject &probe, const char *type, int *count = nullptr);

// The container's duration in seconds; 0 when ffprobe gave none.
double formatDuration(const QJsonObject &probe);

// The file's format, streams and chapters, with the questions the tests ask of them.
struct MediaProbe {
    QJsonObject root;

    static MediaProbe of(const QString &path);

    QJsonObject format() const { return root.value(QStringLiteral("format")).toObject(); }
    QJsonArray streams() const { return root.value(QStringLiteral("streams")).toArray(); }
    QJsonArray chapters() const { return root.value(QStringLiteral("chapters")).toArray(); }
    double duration() const { return formatDuration(root); }
    QString formatName() const { return format().value(QStringLiteral("format_name")).toString(); }
    QJsonObject tags() const { return format().value(QStringLiteral("tags")).toObject(); }

    int count(const char *type) const;
    QJsonObject first(const char *type) const { return firstStream(root, type); }
    // The first stream's codec name and tag ("avc1", "XVID").
    QString codec(const char *type) const;
    QString tag(const char *type) const;
    // Each stream's codec name, and language tag, in stream order.
    QStringList codecs(const char *type) const;
    QStringList languages(const char *type) const;
    // The first video stream's picture size; empty without one.
    QSize size() const;
    QList<double> chapterStarts() const;
};

// The mean loudness of the first audio track in dB (ffmpeg's volumedetect): -1000 for silence,
// NaN when it cannot be read.
double meanVolume(const QString &path);

// The tone of the first audio track in Hz, from its zero crossings over one second from 0.5 s;
// 0 when less than half a second could be read.
double toneOf(const QString &path);

// The frame at the time as an image of the output's size, decoded up to it (some formats cannot
// seek); null when none.
QImage frameAt(const QString &path, double seconds);

// The frames at the times, in their order, from one decode of the file (a null image for a time
// past its end).
QList<QImage> framesAt(const QString &path, const QList<double> &seconds);

} // namespace velmora::test
