/*
 * Runs ffprobe and ffmpeg as child processes and turns their output into JSON, numbers and
 * pictures. MediaProbe::of wraps one ffprobe result, so the accessors read parsed JSON without
 * starting a process, and repeated probes of an unchanged file come from a cache. The volume, tone
 * and frame functions go through runCapture and decode the file on every call. A failed ffprobe
 * run fails the current test, whereas the ffmpeg functions signal trouble only by what they
 * return: NaN, 0 or null images.
 */
#include "support/MediaProbe.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QMutex>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <cmath>

#include <sys/stat.h>

namespace velmora::test {

namespace {
constexpr int kRunTimeoutMs = 120000;
} // namespace

// Neither a timeout nor the exit code is reported: the caller gets whatever was written and must
// judge it. A process still running at the end is killed when the QProcess is destroyed.
QByteArray runCapture(const QString &program, const QStringList &arguments, bool stderrToo)
{
    QProcess process;
    if (stderrToo)
        process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(kRunTimeoutMs);
    return process.readAllStandardOutput();
}

namespace {

// A file as it is on disk now: a rewritten file (even of the same name and size) differs in its
// change time or inode. Empty for what is not a regular file.
QString fileIdentity(const QString &path)
{
    struct stat st {};
    // The empty identity keeps missing files, pipes and devices out of the cache.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return QString();
    // The change time is included because a program can set the modification time back, but not
    // this one.
    return QStringLiteral("%1:%2:%3.%4:%5.%6")
        .arg(st.st_ino)
        .arg(st.st_size)
        .arg(st.st_mtim.tv_sec)
        .arg(st.st_mtim.tv_nsec)
        .arg(st.st_ctim.tv_sec)
        .arg(st.st_ctim.tv_nsec);
}

} // namespace

QJsonObject ffprobe(const QString &path, const QStringList &sections)
{
    // Tests ask many questions of the same output: each file is probed once while it is unchanged
    // (an ffprobe run costs a quarter of a second of processor time just to start).
    static QMutex cacheLock;
    // Shared by all tests in the process and never emptied. The lock is not held while ffprobe
    // runs, so two threads may probe the same file at once; the second insert then simply replaces
    // the first.
    static QHash<QString, QJsonObject> cache;
    // Taken before the run, to be compared with the identity afterwards.
    const QString identity = fileIdentity(path);
    // The path is part of the key because two links to one file share an identity, while the
    // output can contain the file name. The sections are part of it because they decide what is
    // printed.
    const QString key = identity.isEmpty() ? QString() : identity + QLatin1Char('|') + path + QLatin1Char('|') + sections.join(QLatin1Char(' '));
    if (!key.isEmpty()) {
        const QMutexLocker locker(&cacheLock);
        const auto found = cache.constFind(key);
        if (found != cache.constEnd())
            return *found;
    }
    QProcess process;
    process.start(QStringLiteral("ffprobe"),
                  QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"), QStringLiteral("json")}
                      + sections + QStringList{path});
    if (!process.waitForFinished(kRunTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        // This marks the test as failed but does not stop it, so callers go on with an empty
        // object.
        ADD_FAILURE() << "ffprobe failed on " << path.toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    const QJsonObject probe = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    // Kept only when the file did not change while it was read (a file still being written).
    if (!key.isEmpty() && fileIdentity(path) == identity) {
        const QMutexLocker locker(&cacheLock);
        cache.insert(key, probe);
    }
    return probe;
}

// The loop runs to the end even after a match, because the count covers every stream of the type.
// Without a match the result is an empty object and the count 0.
QJsonObject firstStream(const QJsonObject &probe, const char *type, int *count)
{
    QJsonObject first;
    int n = 0;
    for (const QJsonValue &value : probe.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream.value(QStringLiteral("codec_type")).toString() != QLatin1String(type))
            continue;
        if (n++ == 0)
            first = stream;
    }
    if (count)
        *count = n;
    return first;
}

// ffprobe writes the duration as a JSON string such as "12.345000", hence the conversion from
// text; a missing one gives 0.
double formatDuration(const QJsonObject &probe)
{
    return probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
}

// Asking for all sections at once gives every question about a file the same cache entry.
MediaProbe MediaProbe::of(const QString &path)
{
    return MediaProbe{ffprobe(path, {QStringLiteral("-show_format"), QStringLiteral("-show_streams"),
                                     QStringLiteral("-show_chapters")})};
}

int MediaProbe::count(const char *type) const
{
    int n = 0;
    firstStream(root, type, &n);
    return n;
}

QString MediaProbe::codec(const char *type) const
{
    return first(type).value(QStringLiteral("codec_name")).toString();
}

QString MediaProbe::tag(const char *type) const
{
    return first(type).value(QStringLiteral("codec_tag_string")).toString();
}

QStringList MediaProbe::codecs(const char *type) const
{
    QStringList names;
    for (const QJsonValue &value : streams()) {
        const QJsonObject stream = value.toObject();
        if (stream.value(QStringLiteral("codec_type")).toString() == QLatin1String(type))
            names.append(stream.value(QStringLiteral("codec_name")).toString());
    }
    return names;
}

// A stream without a language adds an empty string, so positions match those of codecs() for the
// same type.
QStringList MediaProbe::languages(const char *type) const
{
    QStringList names;
    for (const QJsonValue &value : streams()) {
        const QJsonObject stream = value.toObject();
        if (stream.value(QStringLiteral("codec_type")).toString() == QLatin1String(type))
            names.append(stream.value(QStringLiteral("tags")).toObject().value(QStringLiteral("language")).toString());
    }
    return names;
}

// These are stored pixels, with neither sample aspect nor rotation applied. Without a video stream
// the size is invalid, not 0 x 0.
QSize MediaProbe::size() const
{
    const QJsonObject video = first("video");
    if (video.isEmpty())
        return {};
    return {video.value(QStringLiteral("width")).toInt(), video.value(QStringLiteral("height")).toInt()};
}

QList<double> MediaProbe::chapterStarts() const
{
    QList<double> starts;
    for (const QJsonValue &chapter : chapters())
        starts.append(chapter.toObject().value(QStringLiteral("start_time")).toString().toDouble());
    return starts;
}

double meanVolume(const QString &path)
{
    // volumedetect reports on standard error at the info level, so the log level stays at its
    // default and the channels are merged.
    const QString text = QString::fromUtf8(runCapture(QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-i"), path, QStringLiteral("-map"),
         QStringLiteral("0:a:0"), QStringLiteral("-af"), QStringLiteral("volumedetect"), QStringLiteral("-f"),
         QStringLiteral("null"), QStringLiteral("-")},
        true));
    static const QRegularExpression pattern(QStringLiteral("mean_volume: (-?[0-9.]+|-inf) dB"));
    const QRegularExpressionMatch match = pattern.match(text);
    // NaN means no report was found, for instance without an audio track, and it fails any
    // comparison. Digital silence is a valid report and becomes -1000, a finite number that
    // compares as very quiet.
    if (!match.hasMatch())
        return std::nan("");
    return match.captured(1) == QLatin1String("-inf") ? -1000 : match.captured(1).toDouble();
}

double toneOf(const QString &path)
{
    constexpr int kRate = 8000;
    // The second from 0.5 s to 1.5 s is read as raw 16-bit mono. Standard error stays out of the
    // capture, since its text would be taken for samples.
    const QByteArray pcm = runCapture(QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
         QStringLiteral("-ss"), QStringLiteral("0.5"), QStringLiteral("-t"), QStringLiteral("1"), QStringLiteral("-map"),
         QStringLiteral("0:a:0"), QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"), QString::number(kRate),
         QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")});
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    // Under half a second of sound, 4000 samples, is too little to judge and gives 0.
    if (count < kRate / 2)
        return 0;
    int crossings = 0;
    for (qsizetype i = 1; i < count; ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    // Two crossings make one period: 2000 crossings in 8000 samples are 1000 periods in one
    // second, so 1000 Hz.
    return crossings / 2.0 / (double(count) / kRate);
}

QImage frameAt(const QString &path, double seconds)
{
    // With -ss after the input, ffmpeg decodes from the start and drops frames up to the time,
    // which is slower than seeking but does not depend on key frames. A time past the end yields
    // no PNG and so a null image.
    const QByteArray png = runCapture(QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
         QStringLiteral("-i"), path, QStringLiteral("-ss"), QString::number(seconds), QStringLiteral("-frames:v"),
         QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("image2pipe"), QStringLiteral("-c:v"),
         QStringLiteral("png"), QStringLiteral("-")});
    return QImage::fromData(png, "PNG");
}

QList<QImage> framesAt(const QString &path, const QList<double> &seconds)
{
    // One decode feeds one output a time: each output drops the frames before its time and keeps
    // the first after it.
    QTemporaryDir folder;
    // Even here the list has one null image per requested time, so callers can index it by
    // position.
    if (!folder.isValid())
        return QList<QImage>(seconds.size());
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                          QStringLiteral("error"), QStringLiteral("-i"), path};
    for (qsizetype i = 0; i < seconds.size(); ++i) {
        // These options apply only to the file name that ends them, so they are repeated for each
        // time. Naming files by index lets duplicate or unsorted times work.
        arguments << QStringLiteral("-map") << QStringLiteral("0:v:0") << QStringLiteral("-ss")
                  << QString::number(seconds.at(i)) << QStringLiteral("-frames:v") << QStringLiteral("1")
                  << QStringLiteral("-c:v") << QStringLiteral("png") << folder.filePath(QStringLiteral("%1.png").arg(i));
    }
    runCapture(QStringLiteral("ffmpeg"), arguments);
    QList<QImage> frames;
    // A time that produced no file gives a null image in its place, keeping the order of the
    // request. The pictures are loaded here, before the folder is removed.
    for (qsizetype i = 0; i < seconds.size(); ++i)
        frames.append(QImage(folder.filePath(QStringLiteral("%1.png").arg(i)), "PNG"));
    return frames;
}

} // namespace velmora::test
