#pragma once
// Running DVD builder vectors on the real engines and reading the results: the generated PAL disc
// read as the DVD source sheet reads it, one pass through the encoder core, and ffprobe, ffmpeg's
// loudness and tone figures, and a frame of the output.
//
// PAL title 1: 6 s, 720x576 16:9, AC-3 "en" 440 Hz and "fr" 660 Hz, a forced yellow subpicture
// (240x48 at 240,480) from 0.5 s to 4 s. Title 2: 3 s, 352x288 4:3, mono MPEG audio. Title 3: 2 s,
// 720x576 16:9, one AC-3 "en" track at 550 Hz.

#include "DVDArgvTestSupport.h"
#include "support/DVDItem.h"
#include "support/MediaProbe.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/encoder/KWMEncoderCore.h"
#include "model/KWDVDUtility.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>

#include <algorithm>
#include <cmath>

namespace velmora::test {

inline constexpr double kEnglishTone = 440;
inline constexpr double kFrenchTone = 660;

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

// The shape a viewer sees, width / height: the stream's display aspect, else its size times its
// sample aspect; 0 when ffprobe tells neither.
inline double displayAspectOf(const QJsonObject &video)
{
    const auto ratio = [](const QString &text) {
        const QStringList parts = text.split(QLatin1Char(':'));
        const double a = parts.value(0).toDouble();
        const double b = parts.value(1).toDouble();
        return parts.size() == 2 && a > 0 && b > 0 ? a / b : 0.0;
    };
    const double width = video.value(QStringLiteral("width")).toInt();
    const double height = video.value(QStringLiteral("height")).toInt();
    if (const double shown = ratio(video.value(QStringLiteral("display_aspect_ratio")).toString()); shown > 0)
        return shown;
    if (height <= 0)
        return 0;
    const double sample = ratio(video.value(QStringLiteral("sample_aspect_ratio")).toString());
    return width * (sample > 0 ? sample : 1.0) / height;
}

// Within 2 % of the title's own 16:9 or 4:3.
inline ::testing::AssertionResult showsAspect(const QJsonObject &video, double expected)
{
    const double shown = displayAspectOf(video);
    if (std::abs(shown / expected - 1) <= 0.02)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "shown at " << shown << " (" << video.value(QStringLiteral("width")).toInt()
                                         << "x" << video.value(QStringLiteral("height")).toInt() << "), not " << expected;
}

// What "ffmpeg -v error" says while decoding the whole file: empty for a clean file.
inline QStringList decodeErrors(const QString &path)
{
    const QByteArray said = runCapture(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"),
                                                                  QStringLiteral("error"), QStringLiteral("-i"), path,
                                                                  QStringLiteral("-f"), QStringLiteral("null"),
                                                                  QStringLiteral("-")},
                                       true);
    return QString::fromUtf8(said).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The first video stream's frames as a decoder gets them out of the file, and its frame rate;
// -1 frames when they cannot be read (or there is no video stream).
struct DecodedVideo {
    qint64 frames = -1;
    double rate = 0;
};

inline DecodedVideo decodeVideo(const QString &path)
{
    DecodedVideo decoded;
    const QStringList fields =
        QString::fromUtf8(runCapture(QStringLiteral("ffprobe"),
                                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                                      QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                      QStringLiteral("stream=r_frame_rate,nb_read_frames"), QStringLiteral("-of"),
                                      QStringLiteral("default=noprint_wrappers=1"), path}))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &field : fields) {
        if (field.startsWith(QLatin1String("nb_read_frames="))) {
            bool ok = false;
            const qint64 frames = field.section(QLatin1Char('='), 1).toLongLong(&ok);
            if (ok)
                decoded.frames = frames;
        } else if (field.startsWith(QLatin1String("r_frame_rate="))) {
            const QString value = field.section(QLatin1Char('='), 1);
            const double denominator = value.section(QLatin1Char('/'), 1).toDouble();
            decoded.rate = denominator > 0 ? value.section(QLatin1Char('/'), 0, 0).toDouble() / denominator : 0;
        }
    }
    return decoded;
}

// The seconds of picture a decoder gets out of the file: its decoded frames over the video
// stream's frame rate; -1 when they cannot be read.
inline double decodedVideoSeconds(const QString &path)
{
    const DecodedVideo video = decodeVideo(path);
    return video.frames >= 0 && video.rate > 0 ? double(video.frames) / video.rate : -1;
}

// What a decoder gets out of a file: the first audio track's decoded seconds, the first video
// stream's decoded frames and rate, and what "ffmpeg -v error" said while decoding it all.
struct DecodedStreams {
    double audioSeconds = -1;   // -1: no audio track
    qint64 videoFrames = -1;    // -1: no video stream
    double frameRate = 0;
    QStringList errors;
};

// The decoded length of an audio track (0 the first): the end of ffmpeg's progress over the
// track alone; -1 when there is no such track.
inline double decodedAudioSeconds(const QString &path, int track = 0)
{
    double seconds = -1;
    const QByteArray progress = runCapture(
        QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("quiet"),
                                   QStringLiteral("-i"), path, QStringLiteral("-map"),
                                   QStringLiteral("0:a:%1").arg(track), QStringLiteral("-f"), QStringLiteral("null"),
                                   QStringLiteral("-progress"), QStringLiteral("pipe:1"), QStringLiteral("-")});
    for (const QByteArray &line : progress.split('\n')) {
        if (line.startsWith("out_time_us=")) {
            bool ok = false;
            const qint64 microseconds = line.mid(12).trimmed().toLongLong(&ok);
            if (ok && microseconds >= 0)
                seconds = microseconds / 1e6;
        }
    }
    return seconds;
}

inline DecodedStreams decodeStreams(const QString &path)
{
    DecodedStreams decoded;
    decoded.errors = decodeErrors(path);
    decoded.audioSeconds = decodedAudioSeconds(path);
    const DecodedVideo video = decodeVideo(path);
    decoded.videoFrames = video.frames;
    decoded.frameRate = video.rate;
    return decoded;
}

// A stand-in mencoder script that writes a title's picture of `picture` seconds (720x406 at 25 fps)
// with `sound` seconds of sound into an AVI made by ffmpeg (found at `ffmpeg`), and prints
// mencoder's normal closing summary as if it had written the whole title.
inline QByteArray shortSoundStandIn(const QString &ffmpeg, int picture, double sound)
{
    return "#!/bin/sh\n"
           "out=''; previous=''\n"
           "for word in \"$@\"; do [ \"$previous\" = '-o' ] && out=\"$word\"; previous=\"$word\"; done\n"
           "echo 'MPEG-PS file format detected.'\n"
           "'" + QFile::encodeName(ffmpeg) + "' -nostdin -v error -y -f lavfi -i testsrc2=size=720x406:rate=25:duration="
           + QByteArray::number(picture) + " -f lavfi -i sine=frequency=440:duration=" + QByteArray::number(sound)
           + " -c:v mpeg4 -c:a libmp3lame -f avi \"$out\" || exit 1\n"
           "echo 'Video stream:  800.000 kbit/s  (100000 B/s)  size: 600000 bytes  "
           + QByteArray::number(picture) + ".000 secs  " + QByteArray::number(picture * 25) + " frames'\n"
           "echo 'Audio stream:  128.000 kbit/s  (16000 B/s)  size: 96000 bytes  "
           + QByteArray::number(picture) + ".000 secs'\n";
}

inline constexpr double kSoundTolerance = 0.5;      // seconds
inline constexpr double kFramesTolerance = 0.02;    // of the frames the section holds

// Every stream of the output holds the title (or its trimmed section) of `seconds`: the sound
// decodes to within 0.5 s of it, the picture to within 2 % of its frames at the output's rate
// (and up to framesOver more), and ffmpeg decodes the file without a message (unless
// errorsChecked is false).
inline void expectWholeStreams(const QString &path, double seconds, bool video, bool audio, bool errorsChecked = true,
                               double framesOver = 0)
{
    SCOPED_TRACE(path.toStdString());
    const DecodedStreams decoded = decodeStreams(path);
    if (errorsChecked) {
        EXPECT_EQ(decoded.errors.join(QLatin1Char('\n')).toStdString(), "");
    }
    if (audio) {
        EXPECT_NEAR(decoded.audioSeconds, seconds, kSoundTolerance) << "decoded sound";
    }
    if (video) {
        ASSERT_GT(decoded.frameRate, 0);
        const double frames = seconds * decoded.frameRate;
        EXPECT_GE(double(decoded.videoFrames), frames * (1 - kFramesTolerance))
            << "decoded frames at " << decoded.frameRate << " frames a second";
        EXPECT_LE(double(decoded.videoFrames), frames * (1 + kFramesTolerance) + framesOver)
            << "decoded frames at " << decoded.frameRate << " frames a second";
    }
}

// A PAL 16:9 title at the rates of real DVDs (MPEG-2 at 4.5 Mbit/s, 8 Mbit/s at most, MP2 stereo
// at 224 kbit/s) made with ffmpeg from a lavfi picture and a lavfi tone.
inline void makePALWideTitle(const QString &path, const QString &picture, const QString &tone)
{
    runCapture(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", picture, "-f",
                                                     "lavfi", "-i", tone, "-target", "pal-dvd", "-aspect", "16:9",
                                                     "-b:v", "4500k", "-maxrate", "8000k", "-c:a", "mp2", "-b:a",
                                                     "224k", "-ac", "2", path});
}

// The program stream with a subpicture track added as DVD stream `stream` by spumux: a black box in
// a white frame (240x48 at 240,480), shown from `from` to `to` seconds. Answers the new stream's
// path beside the old one.
inline QString addSubpictureBox(const QString &programStream, int stream, double from, double to)
{
    const QString base = programStream.section(QLatin1Char('.'), 0, -2) + QStringLiteral("-sub%1").arg(stream);
    const QString image = base + QStringLiteral(".png");
    runCapture(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "color=c=black:size=224x32:duration=1,pad=240:48:8:8:color=white",
                                          "-frames:v", "1", image});
    const auto clock = [](double seconds) {
        return QStringLiteral("00:00:%1").arg(seconds, 5, 'f', 2, QLatin1Char('0'));
    };
    const QString xml = writeFile(base + QStringLiteral(".xml"),
                                  QStringLiteral("<subpictures><stream><spu start=\"%1\" end=\"%2\" image=\"%3\" "
                                                 "xoffset=\"240\" yoffset=\"480\"/></stream></subpictures>\n")
                                      .arg(clock(from), clock(to), image)
                                      .toUtf8());
    const QString output = base + QStringLiteral(".mpg");
    QProcess spumux;
    spumux.setStandardInputFile(programStream);
    spumux.setStandardOutputFile(output);
    spumux.start(QStringLiteral("spumux"), {QStringLiteral("-s"), QString::number(stream), xml});
    EXPECT_TRUE(spumux.waitForFinished(60000) && spumux.exitStatus() == QProcess::NormalExit && spumux.exitCode() == 0)
        << "spumux: " << spumux.readAllStandardError().toStdString();
    return output;
}

// The pixels of a frame's lower third that are near black: a subpicture's black box, drawn into
// the luma over the yellow bar of testsrc2's lower picture, adds to them; the bars there are
// static.
inline int darkInLowerThird(const QImage &frame)
{
    int dark = 0;
    for (int y = frame.height() * 2 / 3; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const QColor p = frame.pixelColor(x, y);
            dark += std::max({p.red(), p.green(), p.blue()}) < 70;
        }
    }
    return dark;
}

// A subpicture box at 240,480 in an output: the dark pixels it adds at 1.2 s, while it shows,
// against 0.2 s, before it starts; and the box's black half over the yellow bar (112x32 of the
// 720x576 picture) in a frame of the output's size, to hold them against.
struct SubpictureReading {
    int darkPixels = 0;
    double boxHalf = 0;
};

inline SubpictureReading readSubpicture(const QString &output)
{
    const QImage before = frameAt(output, 0.2), during = frameAt(output, 1.2);
    EXPECT_FALSE(before.isNull() || during.isNull()) << output.toStdString();
    return {darkInLowerThird(during) - darkInLowerThird(before),
            112.0 * 32.0 * during.width() * during.height() / (720.0 * 576.0)};
}

// One title of a disc authored here: its program stream, NTSC or PAL, and its sound tracks'
// languages (ISO 639-1 codes).
struct AuthoredTitle {
    QString path;
    bool ntsc = false;
    QStringList languages{QStringLiteral("en")};
    QStringList subpictures = {};   // the subpicture tracks' languages, the program stream's order
};

// A 16:9 disc authored by dvdauthor in the folder, one title a titleset for each program stream.
// Answers the disc's folder.
inline QString authorWideDisc(const QString &folder, const QList<AuthoredTitle> &titles)
{
    QString xml = QStringLiteral("<dvdauthor><vmgm/>");
    for (const AuthoredTitle &title : titles) {
        QString audio;
        for (const QString &language : title.languages)
            audio += QStringLiteral("<audio lang=\"%1\"/>").arg(language);
        for (const QString &language : title.subpictures)
            audio += QStringLiteral("<subpicture lang=\"%1\"/>").arg(language);
        xml += QStringLiteral("<titleset><titles><video format=\"%1\" aspect=\"16:9\" widescreen=\"nopanscan\"/>"
                              "%2<pgc><vob file=\"%3\"/></pgc></titles></titleset>")
                   .arg(title.ntsc ? QStringLiteral("ntsc") : QStringLiteral("pal"), audio, title.path);
    }
    xml += QStringLiteral("</dvdauthor>\n");
    const QString xmlPath = writeFile(folder + QStringLiteral("/dvd.xml"), xml.toUtf8());
    const EnvironmentOverride format("VIDEO_FORMAT", "PAL");
    runCapture(QStringLiteral("dvdauthor"),
               {QStringLiteral("-o"), folder + QStringLiteral("/disc"), QStringLiteral("-x"), xmlPath}, true);
    return folder + QStringLiteral("/disc");
}

// A PAL 16:9 disc of the program streams, each title's sound tracks in the languages given for
// it, English sound where none are given.
inline QString authorPALWideDisc(const QString &folder, const QStringList &titles,
                                 const QList<QStringList> &languages = {})
{
    QList<AuthoredTitle> authored;
    for (qsizetype i = 0; i < titles.size(); ++i)
        authored.append({titles[i], false, languages.value(i, {QStringLiteral("en")})});
    return authorWideDisc(folder, authored);
}

} // namespace velmora::test
