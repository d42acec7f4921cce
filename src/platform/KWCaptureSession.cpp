#include "platform/KWCaptureSession.h"

#include "convertAndProfile/encoder/KWAVEncoder.h"
#include "platform/KWPlatformLog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMetaObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QRunnable>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kLevelSamples = 4800;        // one level line per 0.1 s at 48 kHz
constexpr int kErrorLinesKept = 8;
constexpr int kPactlTimeoutMs = 5000;
constexpr qint64 kFragmentMicroseconds = 1'000'000;
const QByteArray kLevelKey = "lavfi.astats.Overall.RMS_level=";
const QByteArray kProgressTimeKey = "out_time_us=";
const QByteArray kStartStampKey = ", start: ";
// How far a grab's time stamp may lie from a clock's present to count as that clock's: the child
// describes its input shortly after the first grab, even on a busy machine.
constexpr qint64 kStampAgeLimitUs = 60'000'000;
constexpr qint64 kStampLeadLimitUs = 1'000'000;

// A log line of the child, which tags each with its level ("-loglevel level+info"):
// "[info] Input #0, ..." or "[x11grab @ 0x55d8] [error] Cannot open display :9".
struct LogLine {
    QByteArray level;   // empty: the line carries no level (a progress or level line, ...)
    QByteArray text;    // the line without its level tag
};

LogLine splitLogLine(const QByteArray &line)
{
    static const QRegularExpression tag(
        QStringLiteral("^(\\[[^\\]]* @ [^\\]]*\\] )?\\[(panic|fatal|error|warning|info|verbose|debug|trace)\\] "));
    const QString text = QString::fromUtf8(line);
    const QRegularExpressionMatch match = tag.match(text);
    if (!match.hasMatch())
        return {QByteArray(), line};
    return {match.captured(2).toLatin1(), (match.captured(1) + text.mid(match.capturedEnd())).toUtf8()};
}

bool isErrorLevel(const QByteArray &level)
{
    return level == "error" || level == "fatal" || level == "panic";
}

// The capabilities of a V4L2 device, or 0 when it is none.
quint32 captureCapabilities(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct v4l2_capability caps = {};
    int r;
    do {
        r = ::ioctl(fd, VIDIOC_QUERYCAP, &caps);
    } while (r < 0 && errno == EINTR);
    ::close(fd);
    if (r < 0)
        return 0;
    // A device node of a multi-node driver describes itself in device_caps.
    return (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
}

QString cardName(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QString();
    struct v4l2_capability caps = {};
    const int r = ::ioctl(fd, VIDIOC_QUERYCAP, &caps);
    ::close(fd);
    if (r < 0)
        return QString();
    return QString::fromUtf8(reinterpret_cast<const char *>(caps.card),
                             qstrnlen(reinterpret_cast<const char *>(caps.card), sizeof caps.card));
}

QByteArray runPactl(const QString &pactl, const QStringList &arguments, bool *ok)
{
    KWProcessRunner runner;
    KWProcessRunner::Options options;
    options.captureStdout = true;
    options.timeoutMs = kPactlTimeoutMs;
    const KWProcessResult result = runner.run(pactl, arguments, options);
    *ok = result.succeeded();
    return result.capturedStdout;
}

} // namespace

// ---- Devices ----

namespace KWCaptureDevices {

KWCaptureDevice v4l2Device(const QString &path, const QString &name)
{
    KWCaptureDevice device;
    device.uniqueID = path;
    device.localizedName = name.isEmpty() ? QFileInfo(path).fileName() : name;
    device.inputArguments = {QStringLiteral("-f"), QStringLiteral("v4l2"), QStringLiteral("-i"), path};
    return device;
}

KWCaptureDevice pulseSource(const QString &name, const QString &description)
{
    KWCaptureDevice device;
    device.uniqueID = name;
    device.localizedName = description.isEmpty() ? name : description;
    device.inputArguments = {QStringLiteral("-f"), QStringLiteral("pulse"), QStringLiteral("-i"), name};
    return device;
}

KWCaptureDevice x11Screen(const QString &display, const QRect &area, int framerate, bool drawMouse)
{
    KWCaptureDevice device;
    device.uniqueID = QStringLiteral("%1+%2,%3").arg(display).arg(area.x()).arg(area.y());
    device.localizedName = display;
    device.inputArguments = {QStringLiteral("-f"), QStringLiteral("x11grab"),
                             QStringLiteral("-framerate"), QString::number(framerate),
                             QStringLiteral("-video_size"),
                             QStringLiteral("%1x%2").arg(area.width()).arg(area.height()),
                             QStringLiteral("-draw_mouse"), drawMouse ? QStringLiteral("1") : QStringLiteral("0"),
                             QStringLiteral("-i"), device.uniqueID};
    return device;
}

QList<KWCaptureDevice> videoDevices(const QString &deviceFolder)
{
    QList<KWCaptureDevice> devices;
    QDir folder(deviceFolder);
    QStringList names = folder.entryList({QStringLiteral("video*")}, QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    // video2 before video10.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const QString &name : names) {
        const QString path = QDir::cleanPath(QFileInfo(folder.absoluteFilePath(name)).absoluteFilePath());
        struct stat info;
        if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISCHR(info.st_mode))
            continue;
        if (!(captureCapabilities(path) & V4L2_CAP_VIDEO_CAPTURE))
            continue;
        devices.append(v4l2Device(path, cardName(path)));
    }
    return devices;
}

QList<KWCaptureDevice> parsePulseSources(const QByteArray &json)
{
    QList<KWCaptureDevice> devices;
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isArray())
        return devices;
    for (const QJsonValue &value : document.array()) {
        const QJsonObject source = value.toObject();
        const QString name = source.value(QStringLiteral("name")).toString();
        if (name.isEmpty())
            continue;
        devices.append(pulseSource(name, source.value(QStringLiteral("description")).toString()));
    }
    return devices;
}

QList<KWCaptureDevice> audioDevices(const QString &pactl, const QString &alsaCards)
{
    bool ok = false;
    const QByteArray answer = runPactl(pactl, {QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("list"),
                                               QStringLiteral("sources")}, &ok);
    if (ok)
        return parsePulseSources(answer);
    QFile cards(alsaCards);
    if (!cards.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = cards.readAll();
    if (text.trimmed().isEmpty() || text.contains("no soundcards"))
        return {};
    KWCaptureDevice device;
    device.uniqueID = QStringLiteral("default");
    device.localizedName = QObject::tr("Default Sound Input");
    device.inputArguments = {QStringLiteral("-f"), QStringLiteral("alsa"), QStringLiteral("-i"), QStringLiteral("default")};
    return {device};
}

bool soundServerAvailable(const QString &pactl)
{
    bool ok = false;
    runPactl(pactl, {QStringLiteral("info")}, &ok);
    return ok;
}

bool setPlaybackStreamVolume(const QString &streamName, double volume, const QString &pactl)
{
    bool ok = false;
    const QByteArray answer = runPactl(pactl, {QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("list"),
                                               QStringLiteral("sink-inputs")}, &ok);
    if (!ok)
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    for (const QJsonValue &value : document.array()) {
        const QJsonObject stream = value.toObject();
        const QJsonObject properties = stream.value(QStringLiteral("properties")).toObject();
        if (properties.value(QStringLiteral("media.name")).toString() != streamName)
            continue;
        const int percent = static_cast<int>(std::lround(std::max(0.0, volume) * 100.0));
        runPactl(pactl, {QStringLiteral("set-sink-input-volume"),
                         QString::number(stream.value(QStringLiteral("index")).toInteger()),
                         QStringLiteral("%1%").arg(percent)}, &ok);
        return ok;
    }
    return false;
}

} // namespace KWCaptureDevices

// ---- Files ----

bool KWCaptureFiles::isPlayable(const QString &path)
{
    AVEncoderMediaInfoRecord *info = AVEncoderMediaInfo(QFile::encodeName(path).constData());
    if (!info)
        return false;
    const bool playable = info->streamCount > 0 && info->durationMicroseconds > 0;
    AVEncoderMediaInfoRelease(info);
    return playable;
}

// ---- Session ----

KWCaptureSession::KWCaptureSession(QObject *parent) : QObject(parent) {}

KWCaptureSession::~KWCaptureSession()
{
    m_runner.stop();
    joinWorker();
}

void KWCaptureSession::joinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}

qint64 KWCaptureSession::steadyNowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 KWCaptureSession::steadyTimeOfStamp(qint64 stampUs, qint64 wallNowUs, qint64 steadyNowUs)
{
    const auto near = [stampUs](qint64 nowUs) {
        return stampUs >= nowUs - kStampAgeLimitUs && stampUs <= nowUs + kStampLeadLimitUs;
    };
    if (near(wallNowUs))
        return steadyNowUs - (wallNowUs - stampUs);
    if (near(steadyNowUs))
        return stampUs;
    return steadyNowUs;
}

qint64 KWCaptureSession::startStampFromLine(const QByteArray &line)
{
    const qsizetype at = line.indexOf(kStartStampKey);
    if (at < 0 || !line.trimmed().startsWith("Duration: "))
        return -1;
    const qsizetype from = at + kStartStampKey.size();
    qsizetype end = from;
    while (end < line.size() && (std::isdigit(static_cast<unsigned char>(line.at(end))) || line.at(end) == '.'))
        ++end;
    // Seconds with up to six decimals; read as whole and fractional parts to keep every
    // microsecond of a wall-clock stamp.
    const QByteArray number = line.mid(from, end - from);
    const qsizetype point = number.indexOf('.');
    bool ok = false;
    const qint64 seconds = number.left(point < 0 ? number.size() : point).toLongLong(&ok);
    if (!ok || seconds < 0)
        return -1;
    qint64 micro = 0;
    if (point >= 0) {
        const QByteArray fraction = (number.mid(point + 1) + "000000").left(6);
        micro = fraction.toLongLong(&ok);
        if (!ok)
            return -1;
    }
    return seconds * 1'000'000 + micro;
}

QStringList KWCaptureSession::arguments(const KWCaptureConfiguration &c)
{
    const bool hasVideo = !c.video.isNull();
    const bool hasAudio = !c.audio.isNull();
    const bool record = !c.outputFile.isEmpty();
    const bool preview = hasVideo && !c.previewSize.isEmpty();
    const bool meter = hasAudio && c.levelMeter;
    const bool playback = hasAudio && !c.playbackStreamName.isEmpty();

    QStringList args = {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-nostats"),
                        QStringLiteral("-loglevel"), QStringLiteral("level+info"),
                        QStringLiteral("-progress"), QStringLiteral("pipe:2")};
    // Live inputs: room for packets while the other input is slow to start.
    if (hasVideo)
        args << QStringLiteral("-thread_queue_size") << QStringLiteral("512") << c.video.inputArguments;
    if (hasAudio)
        args << QStringLiteral("-thread_queue_size") << QStringLiteral("512") << c.audio.inputArguments;

    QStringList graph;
    if (hasVideo) {
        QStringList branches;
        if (record)
            branches << QStringLiteral("[vrec]");
        if (preview)
            branches << QStringLiteral("[vprev]");
        if (!branches.isEmpty())
            graph << QStringLiteral("[0:v]split=%1%2").arg(branches.size()).arg(branches.join(QString()));
        if (record) {
            if (c.maxVideoSize.isEmpty()) {
                graph << QStringLiteral("[vrec]null[vout]");
            } else {
                // min() keeps a smaller picture as it is; the plain size would enlarge it.
                graph << QStringLiteral("[vrec]scale='min(iw,%1)':'min(ih,%2)':force_original_aspect_ratio=decrease:"
                                        "force_divisible_by=2[vout]")
                             .arg(c.maxVideoSize.width())
                             .arg(c.maxVideoSize.height());
            }
        }
        if (preview) {
            const int w = c.previewSize.width(), h = c.previewSize.height();
            graph << QStringLiteral("[vprev]fps=%1,scale=%2:%3:force_original_aspect_ratio=decrease,"
                                    "pad=%2:%3:(ow-iw)/2:(oh-ih)/2,format=bgra[pout]")
                         .arg(std::max(1, c.previewFramerate))
                         .arg(w)
                         .arg(h);
        }
    }
    if (hasAudio) {
        const int input = hasVideo ? 1 : 0;
        QStringList branches;
        if (record)
            branches << QStringLiteral("[arec]");
        if (meter)
            branches << QStringLiteral("[alevel]");
        if (playback)
            branches << QStringLiteral("[aplay]");
        if (!branches.isEmpty())
            graph << QStringLiteral("[%1:a]asplit=%2%3").arg(input).arg(branches.size()).arg(branches.join(QString()));
        if (meter) {
            graph << QStringLiteral("[alevel]asetnsamples=n=%1:p=0,astats=metadata=1:reset=1,"
                                    "ametadata=print:key=lavfi.astats.Overall.RMS_level:file=pipe\\\\:2:direct=1,anullsink")
                         .arg(kLevelSamples);
        }
    }
    if (!graph.isEmpty())
        args << QStringLiteral("-filter_complex") << graph.join(QLatin1Char(';'));

    if (record) {
        if (hasVideo) {
            args << QStringLiteral("-map") << QStringLiteral("[vout]") << QStringLiteral("-c:v") << QStringLiteral("libx264")
                 << QStringLiteral("-preset") << QStringLiteral("veryfast") << QStringLiteral("-pix_fmt")
                 << QStringLiteral("yuv420p");
        }
        if (hasAudio) {
            args << QStringLiteral("-map") << QStringLiteral("[arec]") << QStringLiteral("-c:a") << QStringLiteral("aac")
                 << QStringLiteral("-b:a") << QStringLiteral("160k");
        }
        if (hasVideo && c.variableFrameRate) {
            // Each grab keeps its own time stamp. At the encoder's usual time base (one step of
            // the grab rate) a late grab and the one grabbed right after it were rounded onto one
            // slot: on a busy machine 4-11 frames of a short recording shared a stamp with the one
            // before, and in longer ones stamps fell back. A time base of 1/90000 s rounds by
            // 11 µs at most and keeps the track's time scale under 100000 (with the grabs' own
            // microseconds the muxer warns that QuickTime may not play a long recording).
            args << QStringLiteral("-fps_mode") << QStringLiteral("passthrough") << QStringLiteral("-enc_time_base:v")
                 << QStringLiteral("1:90000");
        }
        if (c.fragmented) {
            // A movie whose index comes at its end is lost whole when the child dies before
            // writing it: it dies with us (SIGKILL), so a crash of ours left 36 unplayable bytes.
            // Written as a fragment a second, each with its own index and flushed as it is
            // written, what was encoded up to the last whole second plays. (Asking the child to
            // finish instead, with SIGTERM as its death signal, failed: it got the signal twice as
            // our threads ended, and ffmpeg drops the index on a second signal.) The encoder
            // holds no frames back (no look-ahead, no B-frames, threads by slices): with them a
            // recording at 10 fps killed when its clock showed 8 s kept 5.3 s, without 7.4-7.7 s.
            args << QStringLiteral("-movflags") << QStringLiteral("+empty_moov") << QStringLiteral("-frag_duration")
                 << QString::number(kFragmentMicroseconds) << QStringLiteral("-flush_packets") << QStringLiteral("1");
            if (hasVideo)
                args << QStringLiteral("-tune:v") << QStringLiteral("zerolatency");
        }
        args << QStringLiteral("-f") << QStringLiteral("mov") << QStringLiteral("-y") << c.outputFile;
    }
    if (preview) {
        args << QStringLiteral("-map") << QStringLiteral("[pout]") << QStringLiteral("-f") << QStringLiteral("rawvideo")
             << QStringLiteral("pipe:1");
    }
    if (playback) {
        args << QStringLiteral("-map") << QStringLiteral("[aplay]") << QStringLiteral("-f") << QStringLiteral("pulse")
             << QStringLiteral("-stream_name") << c.playbackStreamName << QStringLiteral("default");
    }
    return args;
}

double KWCaptureSession::levelFromLine(const QByteArray &line)
{
    const qsizetype at = line.indexOf(kLevelKey);
    if (at < 0)
        return std::numeric_limits<double>::quiet_NaN();
    const QByteArray value = line.mid(at + kLevelKey.size()).trimmed();
    if (value == "-inf")
        return -std::numeric_limits<double>::infinity();
    bool ok = false;
    const double level = value.toDouble(&ok);
    return ok ? level : std::numeric_limits<double>::quiet_NaN();
}

bool KWCaptureSession::start(const KWCaptureConfiguration &configuration)
{
    if (m_running.load() || (configuration.video.isNull() && configuration.audio.isNull()))
        return false;
    joinWorker();
    m_configuration = configuration;
    m_volume->store(configuration.playbackVolume);
    m_frameInFlight->store(false);
    ++m_child;
    m_lastElapsed = -1;
    m_stopAt = -1;
    m_firstGrab = -1;
    m_running.store(true);
    m_worker = std::thread([this, configuration] { runChild(configuration); });
    return true;
}

void KWCaptureSession::stop()
{
    m_stopAt = -1;
    if (m_running.load()) {
        Q_EMIT stopping();
        m_runner.stop();
    }
}

void KWCaptureSession::stopOnceWritten(qint64 microseconds, int limitMs)
{
    if (!m_running.load())
        return;
    if (m_lastElapsed >= microseconds) {
        stop();
        return;
    }
    m_stopAt = microseconds;
    const quint64 child = m_child;
    QTimer::singleShot(limitMs, this, [this, child] {
        if (child == m_child && m_stopAt >= 0) {
            KWPlatformLog(QStringLiteral("The capture did not catch up with the stop within the time; it ends at %1 s.")
                              .arg(QString::number(double(m_lastElapsed) / 1e6, 'f', 2)));
            stop();
        }
    });
}

void KWCaptureSession::noteElapsed(qint64 microseconds)
{
    m_lastElapsed = microseconds;
    Q_EMIT elapsedChanged(microseconds);
    if (m_stopAt >= 0 && microseconds >= m_stopAt) {
        m_stopAt = -1;
        stop();
    }
}

void KWCaptureSession::noteFirstGrab(quint64 child, qint64 steadyMicroseconds)
{
    if (child != m_child || !m_running.load() || m_firstGrab >= 0)
        return;
    m_firstGrab = steadyMicroseconds;
    Q_EMIT firstGrabbed(steadyMicroseconds);
}

qint64 KWCaptureSession::timelinePosition(qint64 steadyMicroseconds) const
{
    return m_firstGrab < 0 ? -1 : steadyMicroseconds - m_firstGrab;
}

void KWCaptureSession::setPlaybackVolume(double volume)
{
    m_volume->store(volume);
    if (!m_running.load() || m_configuration.playbackStreamName.isEmpty())
        return;
    const QString stream = m_configuration.playbackStreamName;
    QThreadPool::globalInstance()->start(
        [stream, volume] { KWCaptureDevices::setPlaybackStreamVolume(stream, volume); });
}

void KWCaptureSession::runChild(KWCaptureConfiguration configuration)
{
    const qsizetype frameBytes = configuration.video.isNull() || configuration.previewSize.isEmpty()
        ? 0
        : qsizetype(configuration.previewSize.width()) * configuration.previewSize.height() * 4;
    QByteArray pending;
    QStringList lastErrors;
    bool volumeApplied = configuration.playbackStreamName.isEmpty();
    const std::shared_ptr<std::atomic<bool>> inFlight = m_frameInFlight;
    const std::shared_ptr<std::atomic<double>> volume = m_volume;
    const quint64 child = m_child;
    int describedInput = -1;   // the input whose description the log lines are in
    bool firstGrabNamed = false;

    KWProcessRunner::Options options;
    options.stopGraceMs = 5000;   // ffmpeg writes the file's index after SIGTERM
    options.onStdoutChunk = [&](const char *data, qsizetype size) {
        if (frameBytes <= 0)
            return;
        pending.append(data, size);
        while (pending.size() >= frameBytes) {
            if (!inFlight->exchange(true)) {
                // Format_ARGB32 is B, G, R, A in memory on little-endian machines: BGRA.
                QImage frame(configuration.previewSize, QImage::Format_ARGB32);
                std::memcpy(frame.bits(), pending.constData(), frameBytes);
                QMetaObject::invokeMethod(this, [this, frame, inFlight] {
                    inFlight->store(false);
                    Q_EMIT previewFrame(frame);
                }, Qt::QueuedConnection);
            }
            pending.remove(0, frameBytes);
        }
    };
    options.onStderrLine = [&](const QByteArray &line) {
        const double level = levelFromLine(line);
        if (!std::isnan(level)) {
            QMetaObject::invokeMethod(this, [this, level] { Q_EMIT levelChanged(level); }, Qt::QueuedConnection);
            return;
        }
        if (line.startsWith(kProgressTimeKey)) {
            bool ok = false;
            const qint64 us = line.mid(kProgressTimeKey.size()).toLongLong(&ok);
            if (ok && us >= 0)
                QMetaObject::invokeMethod(this, [this, us] { noteElapsed(us); }, Qt::QueuedConnection);
            if (!volumeApplied) {
                // The playback stream exists once the child reports progress.
                volumeApplied = true;
                const QString stream = configuration.playbackStreamName;
                const double value = volume->load();
                QThreadPool::globalInstance()->start(
                    [stream, value] { KWCaptureDevices::setPlaybackStreamVolume(stream, value); });
            }
            return;
        }
        const LogLine log = splitLogLine(line);
        if (!log.level.isEmpty() && !isErrorLevel(log.level)) {
            // Information and warnings: only the first input's description is read, for the time
            // stamp of its first grab.
            if (log.text.startsWith("Input #"))
                describedInput = log.text.mid(7, log.text.indexOf(',') - 7).toInt();
            else if (!log.text.startsWith(' '))
                describedInput = -1;
            const qint64 stamp = describedInput == 0 && !firstGrabNamed ? startStampFromLine(log.text) : -1;
            if (stamp >= 0) {
                firstGrabNamed = true;
                const qint64 wallNow = std::chrono::duration_cast<std::chrono::microseconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count();
                const qint64 grabbed = steadyTimeOfStamp(stamp, wallNow, steadyNowUs());
                QMetaObject::invokeMethod(this, [this, child, grabbed] { noteFirstGrab(child, grabbed); },
                                          Qt::QueuedConnection);
            }
            return;
        }
        if (const qsizetype equals = line.indexOf('='); log.level.isEmpty() && equals > 0 && !line.left(equals).contains(' '))
            return;   // the other -progress keys ("bitrate=   1.2kbits/s" too)
        if (line.startsWith("frame:") || line.trimmed().isEmpty())
            return;   // the frame line that heads each level line
        lastErrors.append(QString::fromUtf8(log.text));
        while (lastErrors.size() > kErrorLinesKept)
            lastErrors.removeFirst();
    };
    const KWProcessResult result = m_runner.run(configuration.ffmpeg, arguments(configuration), options);
    const QString errors = lastErrors.join(QLatin1Char('\n'));
    const QString output = configuration.outputFile;
    const KWProcessOutcome outcome = result.outcome;
    m_running.store(false);
    QMetaObject::invokeMethod(this, [this, outcome, errors, output] { Q_EMIT finished(outcome, errors, output); },
                              Qt::QueuedConnection);
}
