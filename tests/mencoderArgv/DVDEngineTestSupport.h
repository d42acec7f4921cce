#pragma once
// Running DVD builder vectors on the real engines and reading the results: the generated PAL disc
// read as the DVD source sheet reads it, one pass through the encoder core, and ffprobe, ffmpeg's
// loudness and tone figures, and a frame of the output.
//
// PAL title 1: 6 s, 720x576 16:9, AC-3 "en" 440 Hz and "fr" 660 Hz, a forced yellow subpicture
// (240x48 at 240,480) from 0.5 s to 4 s. Title 2: 3 s, 352x288 4:3, mono MPEG audio. Title 3: 2 s,
// 720x576 16:9, one AC-3 "en" track at 550 Hz.

#include "DVDArgvTestSupport.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/encoder/KWMEncoderCore.h"
#include "model/KWDVDUtility.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>

#include <cmath>

namespace velmora::test {

inline constexpr double kEnglishTone = 440;
inline constexpr double kFrenchTone = 660;

inline QByteArray runCapture(const QString &program, const QStringList &arguments, bool stderrToo = false)
{
    QProcess process;
    if (stderrToo)
        process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(120000);
    return process.readAllStandardOutput();
}

// The DVD item of a VIDEO_TS folder or ISO image as the DVD source sheet makes it, with the
// profile; the title's first track of each kind chosen.
inline std::shared_ptr<KWDVDNode> readDisc(const QString &path, const std::shared_ptr<KWProfile> &profile)
{
    const auto source = ZQDVDSourceInfo::sourceInfoWithPath(path);
    const std::optional<QVariantMap> data = ZQDVDUtilities::readDVDIFODevice(source->path(), source->devicePath());
    if (!data)
        return nullptr;
    auto node = KWDVDNode::dvdNodeWithDataSourceInfo(*data, source);
    ZQDVDInfoCapture::DVDInfoCapture()->waitForDone();
    node->setProfile(profile);
    return node;
}

// Trims a title to its first `seconds` and chooses its audio track.
inline void trimTitle(KWDVDTitle &title, int seconds, int audioIndex)
{
    const auto setting = title.setting();
    setting->setTrimEnable(true);
    setting->setTrimStartPercent(0);
    setting->setTrimEndPercent(float(seconds) / float(title.length()));
    setting->setAudioIndex(audioIndex);
}

// One pass through the encoder core as the conversion manager runs it; the result of
// Encoder_Start.
inline intptr_t runEncoderCore(const KWArgument &argument)
{
    Encoder_Init(nullptr, nullptr);
    Encoder_Config(0);
    const intptr_t result = Encoder_Start(argument.argc, const_cast<char **>(argument.argv), argument.duration);
    Encoder_Release();
    return result;
}

inline QJsonObject ffprobe(const QString &path)
{
    return QJsonDocument::fromJson(runCapture(QStringLiteral("ffprobe"),
                                              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"),
                                               QStringLiteral("json"), QStringLiteral("-show_format"),
                                               QStringLiteral("-show_streams"), path}))
        .object();
}

inline QJsonObject firstStream(const QJsonObject &probe, const char *type, int *count = nullptr)
{
    QJsonObject first;
    int n = 0;
    for (const QJsonValue &value : probe.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream.value(QStringLiteral("codec_type")).toString() == QLatin1String(type) && n++ == 0)
            first = stream;
    }
    if (count)
        *count = n;
    return first;
}

inline double durationOf(const QJsonObject &probe)
{
    return probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
}

// The tone of the first audio track, from its zero crossings over one second from 0.5 s.
inline double toneOf(const QString &path)
{
    constexpr int kRate = 8000;
    const QByteArray pcm = runCapture(QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
         QStringLiteral("-ss"), QStringLiteral("0.5"), QStringLiteral("-t"), QStringLiteral("1"), QStringLiteral("-map"),
         QStringLiteral("0:a:0"), QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"), QString::number(kRate),
         QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")});
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    if (count < kRate / 2)
        return 0;
    int crossings = 0;
    for (qsizetype i = 1; i < count; ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    return crossings / 2.0 / (double(count) / kRate);
}

// The mean loudness of the first audio track in dB (ffmpeg's volumedetect); NaN when unread.
inline double meanVolume(const QString &path)
{
    const QString text = QString::fromUtf8(runCapture(QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:a:0"),
         QStringLiteral("-af"), QStringLiteral("volumedetect"), QStringLiteral("-f"), QStringLiteral("null"),
         QStringLiteral("-")}, true));
    static const QRegularExpression pattern(QStringLiteral("mean_volume: (-?[0-9.]+|-inf) dB"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nan("");
    return match.captured(1) == QLatin1String("-inf") ? -1000 : match.captured(1).toDouble();
}

// The frame at a time, as an image of the output's own size.
inline QImage frameAt(const QString &path, double seconds)
{
    const QByteArray png = runCapture(QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"),
         QString::number(seconds), QStringLiteral("-i"), path, QStringLiteral("-frames:v"), QStringLiteral("1"),
         QStringLiteral("-f"), QStringLiteral("image2pipe"), QStringLiteral("-vcodec"), QStringLiteral("png"),
         QStringLiteral("-")});
    return QImage::fromData(png, "PNG");
}

} // namespace velmora::test
