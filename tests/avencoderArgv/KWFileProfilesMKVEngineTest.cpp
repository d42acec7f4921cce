// Real conversions through the Matroska, WebM, ASF, 3GP/3G2, DV, SWF/RealMedia, FLV/F4V and
// ProRes builders: the generated 1 s fixture, its vector run through the av-encoder driver into
// ffmpeg, the output checked with ffprobe (container and brand, codecs, size, rate, audio,
// duration; frames for SWF, which has no duration); and the Matroska subtitle track of a trimmed
// item.

#include "EngineTestSupport.h"

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgv3GP.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvASF.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvDV.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvFLV.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvMKV.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvProRes.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvSWF.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvWEBM.h"
#include "support/MediaMarks.h"


using namespace velmora::test;

namespace {

constexpr double kDurationTolerance = 0.2;

// A profile of 320x240 at 25 fps and 44.1 kHz stereo, changed by the row.
QVariantMap engineProfile(const QVariantMap &changes)
{
    const auto setting = [](const QString &value) { return QVariantMap{{"DefaultValue", value}}; };
    QVariantMap dict = h264ProfileDictionary({{"VideoResolution", setting("320x240")},
                                              {"VideoFrameRate", setting("25")},
                                              {"VideoQuality", setting("400")}});
    for (auto it = changes.begin(); it != changes.end(); ++it)
        dict.insert(it.key(), it.value());
    return dict;
}

class KWFileProfilesMKVEngineTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        AVEncoderRelease();
        KWAVVideoArgvSetTemporaryFolder(QString());
    }

    std::shared_ptr<KWFileNode> probe(const QString &path, const QVariantMap &profile)
    {
        auto item = KWFileNode::fileNodeWithFile(path);
        EXPECT_TRUE(item) << path.toStdString();
        if (item)
            giveProfile(*item, makeProfile(profile));
        return item;
    }

    QString temporary = makeTempDir();
    QString out = makeTempDir();
};

TEST_F(KWFileProfilesMKVEngineTest, EveryBuilderConvertsTheFixture)
{
    KWAVVideoArgvSetTemporaryFolder(temporary);
    const auto setting = [](const char *value) { return QVariantMap{{"DefaultValue", QString::fromLatin1(value)}}; };
    struct Row {
        const char *name;
        KWArgvAssembler builder;
        QVariantMap profile;
        const char *format;       // contained in ffprobe's format name
        const char *brand;        // major brand, where it tells the MP4 family apart; null: not read
        const char *videoCodec;
        const char *audioCodec;
        int width, height;
        const char *rate;
        int sampleRate;
    };
    const Row rows[] = {
        {"mkv h264", &Video_To_MKV_With_AVEncoder, {{"FileNameSuffix", "mkv"}}, "matroska", nullptr, "h264", "aac",
         320, 240, "25/1", 44100},
        {"mkv xvid", &Video_To_MKV_With_AVEncoder,
         {{"FileNameSuffix", "mkv"}, {"VideoCodec", setting("libxvid")}, {"AudioCodec", setting("libmp3lame")}},
         "matroska", nullptr, "mpeg4", "mp3", 320, 240, "25/1", 44100},
        {"hd mkv", &Video_To_HD_MKV_With_AVEncoder, {{"FileNameSuffix", "mkv"}}, "matroska", nullptr, "h264", "aac",
         320, 240, "25/1", 44100},
        {"webm", &Video_To_WEBM_With_AVEncoder, {{"FileNameSuffix", "webm"}}, "webm", nullptr, "vp8", "vorbis", 320,
         240, "25/1", 44100},
        {"asf", &Video_To_ASF_With_AVEncoder, {{"FileNameSuffix", "asf"}}, "asf", nullptr, "mpeg4", "wmav2", 320, 240,
         "25/1", 44100},
        {"3gp h264", &Video_To_3GP_With_AVEncoder, {{"FileNameSuffix", "3gp"}, {"VideoFrameRate", setting("15")}},
         "3gp", "3gp", "h264", "aac", 320, 240, "15/1", 44100},
        {"3gp xvid", &Video_To_3GP_With_AVEncoder, {{"FileNameSuffix", "3gp"}, {"VideoCodec", setting("mpeg4")}},
         "3gp", "3gp", "mpeg4", "aac", 320, 240, "25/1", 44100},
        {"3g2 h264", &Video_To_3G2_With_AVEncoder, {{"FileNameSuffix", "3g2"}}, "3g2", "3g2", "h264", "aac", 320, 240,
         "25/1", 44100},
        {"dv pal", &Video_To_DV_With_AVEncoder, {{"FileNameSuffix", "dv"}, {"VideoResolution", setting("720x576")}},
         "dv", nullptr, "dvvideo", "pcm_s16le", 720, 576, "25/1", 48000},
        {"rm", &Video_To_RM_With_AVEncoder, {{"FileNameSuffix", "rm"}}, "rm", nullptr, "rv20", "ac3", 320, 240, "25/1",
         44100},
        {"flv h263", &Video_To_FLV_With_AVEncoder, {{"FileNameSuffix", "flv"}, {"VideoCodec", setting("h263")}}, "flv",
         nullptr, "flv1", "mp3", 320, 240, "25/1", 44100},
        {"flv x264", &Video_To_FLV_With_AVEncoder, {{"FileNameSuffix", "flv"}}, "flv", nullptr, "h264", "mp3", 320, 240,
         "25/1", 44100},
        {"f4v", &Video_To_F4V_With_AVEncoder, {{"FileNameSuffix", "f4v"}}, "mp4", "f4v", "h264", "mp3", 320, 240, "25/1",
         44100},
        {"prores 4444", &Video_To_ProRes4444_With_AVEncoder, {{"FileNameSuffix", "mov"}}, "mov", "qt", "prores", "aac",
         320, 240, "25/1", 44100},
        {"prores proxy", &Video_To_ProRes422Poxy_With_AVEncoder, {{"FileNameSuffix", "mov"}}, "mov", "qt", "prores",
         "aac", 320, 240, "25/1", 44100},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto item = probe(fixturePath(QStringLiteral("media/small-1s.mp4")), engineProfile(row.profile));
        ASSERT_TRUE(item);
        const QString folder = out + QLatin1Char('/') + QString::fromLatin1(row.name);
        QDir().mkpath(folder);
        if (!convertItem(row.builder, item.get(), folder))
            continue;
        const QJsonObject result =
            ffprobe(item->outputName(), {QStringLiteral("-show_format"), QStringLiteral("-show_streams")});
        const QJsonObject format = result.value(QStringLiteral("format")).toObject();
        EXPECT_TRUE(format.value(QStringLiteral("format_name")).toString().contains(QLatin1String(row.format)))
            << text(format, "format_name");
        if (row.brand) {
            const QString brand = format.value(QStringLiteral("tags")).toObject().value(QStringLiteral("major_brand")).toString();
            EXPECT_TRUE(brand.trimmed().startsWith(QLatin1String(row.brand), Qt::CaseInsensitive)) << brand.toStdString();
        }
        EXPECT_NEAR(format.value(QStringLiteral("duration")).toString().toDouble(), 1.0, kDurationTolerance);
        const QJsonObject video = firstStream(result, "video");
        EXPECT_EQ(text(video, "codec_name"), row.videoCodec);
        EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), row.width);
        EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), row.height);
        EXPECT_EQ(text(video, "r_frame_rate"), row.rate);
        const QJsonObject audio = firstStream(result, "audio");
        EXPECT_EQ(text(audio, "codec_name"), row.audioCodec);
        EXPECT_EQ(text(audio, "sample_rate"), std::to_string(row.sampleRate));
        EXPECT_EQ(audio.value(QStringLiteral("channels")).toInt(), 2);
    }
}

// SWF has no duration in ffprobe: its frames are counted instead (5 s at 25 fps).
TEST_F(KWFileProfilesMKVEngineTest, SWFHoldsEveryFrame)
{
    KWAVVideoArgvSetTemporaryFolder(temporary);
    auto item = probe(fixturePath(QStringLiteral("media/small.mp4")), engineProfile({{"FileNameSuffix", "swf"}}));
    ASSERT_TRUE(item);
    ASSERT_TRUE(convertItem(&Video_To_SWF_With_AVEncoder, item.get(), out));
    const QJsonObject result = ffprobe(item->outputName(), {QStringLiteral("-count_frames"), QStringLiteral("-show_streams")});
    const QJsonObject video = firstStream(result, "video");
    EXPECT_EQ(text(video, "codec_name"), "flv1");
    EXPECT_NEAR(video.value(QStringLiteral("nb_read_frames")).toString().toInt(), 125, 5);
    EXPECT_EQ(text(firstStream(result, "audio"), "codec_name"), "mp3");
}

// A Matroska item trimmed to 2 s with a WINDOWS-1251 subtitle file: the picture is cut (not the
// subtitle file alone), and the subtitle track is UTF-8 text cut alike.
TEST_F(KWFileProfilesMKVEngineTest, MatroskaTrimCutsPictureAndSubtitleAlike)
{
    KWAVVideoArgvSetTemporaryFolder(temporary);
    auto item = probe(fixturePath(QStringLiteral("media/small.mp4")), engineProfile({{"FileNameSuffix", "mkv"}}));
    ASSERT_TRUE(item);
    item->addExtraSubtitle(fixturePath(QStringLiteral("subtitles/cp1251.srt")));
    auto *external = dynamic_cast<KWTExtSubtitle *>(item->subtitleTracks().last().get());
    ASSERT_TRUE(external);
    external->setCodePage(QStringLiteral("WINDOWS-1251"));
    item->setting()->setSubtitleIndex(int(item->subtitleTracks().size()) - 1);
    item->setting()->setTrimEnable(true);
    item->setting()->setTrimStartPercent(0.2f);
    item->setting()->setTrimEndPercent(0.6f);
    int duration = 0;
    ASSERT_TRUE(convertItem(&Video_To_MKV_With_AVEncoder, item.get(), out, &duration));
    EXPECT_EQ(duration, 2);
    const QJsonObject result = ffprobe(item->outputName(), {QStringLiteral("-count_frames"), QStringLiteral("-show_format"),
                                        QStringLiteral("-show_streams")});
    // The container, like its picture, holds 2 s.
    EXPECT_NEAR(firstStream(result, "video").value(QStringLiteral("nb_read_frames")).toString().toInt(), 50, 2);
    EXPECT_NEAR(formatDuration(result), 2.0, kDurationTolerance);
    EXPECT_EQ(text(firstStream(result, "subtitle"), "codec_name"), "subrip");

    // The extracted cues are Cyrillic text, read as UTF-8; the cue of 0 to 1.5 s of the source,
    // on screen at the cut's start, shows from the output's start to 0.5 s.
    QProcess extract;
    extract.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                             QStringLiteral("-i"), item->outputName(), QStringLiteral("-map"),
                                             QStringLiteral("0:s:0"), QStringLiteral("-f"), QStringLiteral("srt"),
                                             QStringLiteral("-")});
    ASSERT_TRUE(extract.waitForFinished(kEngineProbeTimeoutMs));
    const QString cues = QString::fromUtf8(extract.readAllStandardOutput());
    EXPECT_TRUE(cues.contains(QStringLiteral("Пожалуйста, не отстёгивайте ремни безопасности,"))) << cues.toStdString();
    const QRegularExpressionMatch first =
        QRegularExpression(QStringLiteral("00:00:(\\d\\d),(\\d\\d\\d) --> 00:00:(\\d\\d),(\\d\\d\\d)")).match(cues);
    ASSERT_TRUE(first.hasMatch()) << cues.toStdString();
    const double start = first.captured(1).toInt() + first.captured(2).toInt() / 1000.0;
    const double end = first.captured(3).toInt() + first.captured(4).toInt() / 1000.0;
    EXPECT_NEAR(start, 0.0, 0.1) << cues.toStdString();
    EXPECT_NEAR(end - start, 0.5, 0.01) << cues.toStdString();
}

// ---- Trimmed items that keep their subtitle as a stream ----

struct TimedCue {
    double start;
    double end;
    std::string text;
};

// The cues of the first subtitle stream of a file as ffmpeg decodes them (on the clock its
// decoded frames and sound have): times and text lines (which ffmpeg ends with CR LF inside a
// cue) joined by "|".
QList<TimedCue> decodedCues(const QString &path)
{
    QString srt = QString::fromUtf8(runCapture(
        QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                   QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:s:0"),
                                   QStringLiteral("-f"), QStringLiteral("srt"), QStringLiteral("-")}));
    srt.remove(QLatin1Char('\r'));
    static const QRegularExpression times(
        QStringLiteral("^(\\d+):(\\d\\d):(\\d\\d),(\\d{3}) --> (\\d+):(\\d\\d):(\\d\\d),(\\d{3})$"));
    QList<TimedCue> cues;
    for (const QString &block : srt.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
        const QStringList lines = block.trimmed().split(QLatin1Char('\n'));
        const QRegularExpressionMatch match = lines.size() >= 2 ? times.match(lines.at(1)) : QRegularExpressionMatch();
        if (!match.hasMatch())
            continue;
        const auto at = [&](int first) {
            return match.captured(first).toInt() * 3600.0 + match.captured(first + 1).toInt() * 60.0
                + match.captured(first + 2).toInt() + match.captured(first + 3).toInt() / 1000.0;
        };
        cues.append({at(1), at(5), lines.mid(2).join(QLatin1Char('|')).toStdString()});
    }
    return cues;
}

// An SRT of five cues without blank lines between them, as some tools write it: 1-3 s before
// 10 s, 8-12 s across 10 s, 13-15 s, 18-24 s across 20 s, 21-22 s after 20 s.
constexpr char kNoBlankLineCues[] = "1\n00:00:01,000 --> 00:00:03,000\nBefore the cut\n"
                                    "2\n00:00:08,000 --> 00:00:12,000\nAcross the start\n"
                                    "3\n00:00:13,000 --> 00:00:15,000\nInside\non two lines\n"
                                    "4\n00:00:18,000 --> 00:00:24,000\nAcross the end\n"
                                    "5\n00:00:21,000 --> 00:00:22,000\nAfter the cut\n";

// A 25 s clip (320x180 test picture at 25 fps, a mono 44.1 kHz tone) with those cues as a French
// SubRip track, and the cues as a file beside it. Made once per test program.
struct NoBlankLineSource {
    QString clip;
    QString subtitle;
};
const NoBlankLineSource &noBlankLineSource()
{
    static const NoBlankLineSource source = [] {
        const QString folder = makeTempDir();
        NoBlankLineSource made{folder + QStringLiteral("/long-cues.mkv"), folder + QStringLiteral("/no-blank-lines.srt")};
        writeFile(made.subtitle, kNoBlankLineCues);
        runCapture(QStringLiteral("ffmpeg"),
                   QStringLiteral("-nostdin -v error -y -f lavfi -i testsrc2=size=320x180:rate=25:duration=25 -f lavfi "
                                  "-i sine=frequency=440:sample_rate=44100:duration=25 -i %1 -map 0 -map 1 -map 2 "
                                  "-c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -b:a 64k -ac 1 -c:s srt "
                                  "-metadata:s:s:0 language=fre %2")
                       .arg(made.subtitle, made.clip)
                       .split(QLatin1Char(' ')));
        return made;
    }();
    return source;
}

// Items trimmed into MKV and HD MKV with their subtitle as a stream: a Matroska text track, MP4
// and MOV timed text, and external SRT and ASS files, cut to their seconds 4 to 9; an SRT file
// without blank lines and a French track, cut to seconds 10 to 20 of a longer clip. A cue on
// screen at the cut's start shows from the output's first frame, a cue that runs past the cut's
// end ends with it, a cue before the cut is gone, picture, sound and subtitle all end with the
// cut, and a track of the source keeps its language.
TEST_F(KWFileProfilesMKVEngineTest, TrimmedSubtitlesShowTheCuesOfTheCutAndEndWithIt)
{
    KWAVVideoArgvSetTemporaryFolder(temporary);
    constexpr double kTwoFrames = 2.0 / 25;   // the sources' and the outputs' rate
    const QList<TimedCue> trackCues = {{0, 2, "Across the start"}, {3, 5, "Across the end"}};
    const QList<TimedCue> fileCues = {{0, 1.5, "Across the start"}};
    const QList<TimedCue> noBlankLineCues = {{0, 2, "Across the start"}, {3, 5, "Inside|on two lines"},
                                             {8, 10, "Across the end"}};
    const NoBlankLineSource &longSource = noBlankLineSource();
    const QByteArray longClip = longSource.clip.toUtf8();
    const QByteArray noBlankLines = longSource.subtitle.toUtf8();
    struct Row {
        const char *name;
        KWArgvAssembler builder;
        const char *source;     // in media/trim-cues, or an absolute path
        const char *external;   // a subtitle file beside the source, chosen; null: its own track
        const char *codec;      // of the output's subtitle stream
        const QList<TimedCue> &cues;
        int from = 4;           // the whole seconds of the source kept
        int to = 9;
        const char *language = nullptr;   // of the output's subtitle stream; null: not read
    };
    const Row rows[] = {
        {"srt file without blank lines into mkv", &Video_To_MKV_With_AVEncoder, longClip.constData(),
         noBlankLines.constData(), "subrip", noBlankLineCues, 10, 20},
        {"french track into hd mkv", &Video_To_HD_MKV_With_AVEncoder, longClip.constData(), nullptr, "subrip",
         noBlankLineCues, 10, 20, "fre"},
        {"mkv track into mkv", &Video_To_MKV_With_AVEncoder, "cues.mkv", nullptr, "subrip", trackCues},
        {"mkv track into hd mkv", &Video_To_HD_MKV_With_AVEncoder, "cues.mkv", nullptr, "subrip", trackCues},
        {"mp4 timed text into mkv", &Video_To_MKV_With_AVEncoder, "cues.mp4", nullptr, "subrip", trackCues},
        {"mov timed text into hd mkv", &Video_To_HD_MKV_With_AVEncoder, "cues.mov", nullptr, "subrip", trackCues},
        {"srt file into mkv", &Video_To_MKV_With_AVEncoder, "cues.mp4", "across-start.srt", "subrip", fileCues},
        {"ass file into hd mkv", &Video_To_HD_MKV_With_AVEncoder, "cues.mkv", "across-start.ass", "ass", fileCues},
    };
    const QString fixtures = fixturePath(QStringLiteral("media/trim-cues/"));
    const auto inFixtures = [&](const char *name) {
        const QString path = QString::fromUtf8(name);
        return path.startsWith(QLatin1Char('/')) ? path : fixtures + path;
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto item = probe(inFixtures(row.source), engineProfile({{"FileNameSuffix", "mkv"}}));
        ASSERT_TRUE(item);
        if (row.external)
            item->addExtraSubtitle(inFixtures(row.external));
        ASSERT_FALSE(item->subtitleTracks().isEmpty());
        item->setting()->setSubtitleIndex(row.external ? int(item->subtitleTracks().size()) - 1 : 0);
        item->setting()->setTrimEnable(true);
        const float seconds = item->selectedVideoTrack()->duration();
        ASSERT_GT(seconds, float(row.to));
        item->setting()->setTrimStartPercent((float(row.from) + 0.5f) / seconds);   // whole seconds from and to
        item->setting()->setTrimEndPercent((float(row.to) + 0.5f) / seconds);
        const double cut = row.to - row.from;
        const QString folder = out + QLatin1Char('/') + QString::fromLatin1(row.name).replace(QLatin1Char(' '), QLatin1Char('-'));
        QDir().mkpath(folder);
        int duration = 0;
        if (!convertItem(row.builder, item.get(), folder, &duration))
            continue;
        EXPECT_EQ(duration, int(cut));

        const MarkedStreams decoded = readMarkedStreams(item->outputName());
        EXPECT_TRUE(decoded.errors.isEmpty()) << decoded.errors.join(QLatin1Char('\n')).toStdString();
        ASSERT_FALSE(decoded.marks.frames.isEmpty());
        const double first = decoded.marks.frames.first().seconds;
        EXPECT_NEAR(decoded.marks.frames.last().seconds + 1.0 / 25 - first, cut, kTwoFrames);
        EXPECT_NEAR(decoded.audioSeconds - first, cut, kTwoFrames);
        EXPECT_NEAR(formatDuration(decoded.probe), cut, kTwoFrames);
        EXPECT_EQ(text(firstStream(decoded.probe, "subtitle"), "codec_name"), row.codec);
        if (row.language) {
            const QJsonObject tags = firstStream(decoded.probe, "subtitle").value(QStringLiteral("tags")).toObject();
            EXPECT_EQ(tags.value(QStringLiteral("language")).toString().toStdString(), row.language);
        }

        const QList<TimedCue> cues = decodedCues(item->outputName());
        if (cues.size() != row.cues.size()) {
            std::string read;
            for (const TimedCue &cue : cues)
                read += " [" + std::to_string(cue.start) + ", " + std::to_string(cue.end) + "] " + cue.text;
            ADD_FAILURE() << cues.size() << " cues, not " << row.cues.size() << ":" << read;
            continue;
        }
        for (qsizetype i = 0; i < cues.size(); ++i) {
            SCOPED_TRACE(row.cues.at(i).text);
            EXPECT_EQ(cues.at(i).text, row.cues.at(i).text);
            if (row.cues.at(i).start == 0) {   // on screen from the first frame
                EXPECT_LE(cues.at(i).start, first + 0.001);
            }
            EXPECT_NEAR(cues.at(i).start - first, row.cues.at(i).start, kTwoFrames);
            EXPECT_NEAR(cues.at(i).end - first, row.cues.at(i).end, kTwoFrames);
        }
    }
}

// The cue texts of the first subtitle stream of a file, as SRT text.
QString extractedCues(const QString &path)
{
    QProcess extract;
    extract.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                             QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:s:0"),
                                             QStringLiteral("-f"), QStringLiteral("srt"), QStringLiteral("-")});
    if (!extract.waitForFinished(kEngineProbeTimeoutMs))
        return {};
    QStringList texts;
    for (const QString &line : QString::fromUtf8(extract.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.contains(QLatin1String("-->")) && !trimmed.contains(QRegularExpression(QStringLiteral("^\\d+$"))))
            texts << trimmed;
    }
    return texts.join(QLatin1Char('\n'));
}

// An embedded MKV text track and an MP4 timed-text track both become a text track of the
// Matroska output with the source's cue text (timed text is written as SRT, not copied).
TEST_F(KWFileProfilesMKVEngineTest, MatroskaCarriesEmbeddedTextTracks)
{
    KWAVVideoArgvSetTemporaryFolder(temporary);
    for (const char *fixture : {"media/subtitled.mkv", "media/timed-text.mp4"}) {
        SCOPED_TRACE(fixture);
        const QString source = fixturePath(QString::fromLatin1(fixture));
        auto item = probe(source, engineProfile({{"FileNameSuffix", "mkv"}}));
        ASSERT_TRUE(item);
        ASSERT_EQ(item->subtitleTracks().size(), 1);
        item->setting()->setSubtitleIndex(0);
        ASSERT_TRUE(convertItem(&Video_To_MKV_With_AVEncoder, item.get(), out));
        const QJsonObject result = ffprobe(item->outputName(), {QStringLiteral("-show_streams")});
        EXPECT_EQ(text(firstStream(result, "subtitle"), "codec_name"), "subrip");
        const QString expected = extractedCues(source);
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(extractedCues(item->outputName()).toStdString(), expected.toStdString());
    }
}

// A MicroDVD file beside a Matroska item: the container has no place for MicroDVD, so the cues
// are written as SubRip text and read back with their times.
TEST_F(KWFileProfilesMKVEngineTest, MatroskaWritesAnExternalMicroDVDFileAsText)
{
    KWAVVideoArgvSetTemporaryFolder(temporary);
    auto item = probe(fixturePath(QStringLiteral("media/small.mp4")), engineProfile({{"FileNameSuffix", "mkv"}}));
    ASSERT_TRUE(item);
    // The first line gives the frame rate the frame numbers count in.
    item->addExtraSubtitle(writeFile(makeTempDir() + QStringLiteral("/movie.sub"),
                                     QByteArray("{1}{1}25\n{25}{50}First cue\n{75}{100}Second|cue\n")));
    item->setting()->setSubtitleIndex(int(item->subtitleTracks().size()) - 1);
    ASSERT_TRUE(convertItem(&Video_To_MKV_With_AVEncoder, item.get(), out));
    const QJsonObject result = ffprobe(item->outputName(), {QStringLiteral("-show_streams")});
    EXPECT_EQ(text(firstStream(result, "subtitle"), "codec_name"), "subrip");
    EXPECT_EQ(extractedCues(item->outputName()).toStdString(), "First cue\nSecond\ncue");
}

// The shipped NTSC DV profile on sources whose sound the DV muxer needs changed: a Matroska file
// whose chosen track is 5.1 AC-3 (beside AAC and Vorbis, as downloaded films often are), and a
// Flash Video with 22.05 kHz MP3 at volume 150 (the muxer stops on it unless the volume and the
// stage that lays the sound from the output's start are one chain). The whole clip is written
// with 2-channel 48 kHz sound; the Flash Video's beeps stay on its flashes.
TEST_F(KWFileProfilesMKVEngineTest, DVKeepsTheSoundOfSourcesItsMuxerNeedsChanged)
{
    // A beep's distance from its flash: the source's own, and the chunks it is read in.
    constexpr double kBeepOnFlash = 0.05;
    KWAVVideoArgvSetTemporaryFolder(temporary);
    const QString surround = makeTempDir() + QStringLiteral("/surround.mkv");
    QProcess make;
    make.start(QStringLiteral("ffmpeg"),
               {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=2",
                "-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-f", "lavfi", "-i",
                "sine=frequency=330:duration=2,pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-map", "0:v", "-map", "1:a",
                "-map", "2:a", "-map", "1:a", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "35", "-pix_fmt",
                "yuv420p", "-c:a:0", "aac", "-b:a:0", "32k", "-c:a:1", "ac3", "-b:a:1", "192k", "-c:a:2", "libvorbis",
                surround});
    ASSERT_TRUE(make.waitForFinished(kEngineProbeTimeoutMs) && make.exitCode() == 0)
        << make.readAllStandardError().toStdString();
    std::shared_ptr<KWProfile> ntsc;
    for (const auto &[file, profile] : shippedProfilesOf("Video_To_DV_With_AVEncoder"))
        if (file.contains(QLatin1String("NTSC")))
            ntsc = profile;
    ASSERT_TRUE(ntsc);
    const struct {
        const char *name;
        QString source;
        int audioTracks;
        int audioIndex;
        int channels;     // of the chosen track
        unsigned volume;
        double seconds;
        bool marks;       // the camera clips' flashes and beeps
    } rows[] = {
        {"5.1 AC-3 in Matroska", surround, 3, 1, 6, 100, 2.0, false},
        {"22.05 kHz Flash Video at volume 150", fixturePath(QStringLiteral("media/cameras/web-22k.flv")), 1, 0, 1, 150,
         3.0, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto item = KWFileNode::fileNodeWithFile(row.source);
        ASSERT_TRUE(item);
        giveProfile(*item, ntsc);
        ASSERT_EQ(item->audioTracks().size(), row.audioTracks);
        ASSERT_EQ(item->audioTracks().at(row.audioIndex)->channel(), row.channels);
        item->setting()->setAudioIndex(row.audioIndex);
        item->setting()->setVolume(row.volume);
        ASSERT_TRUE(convertItem(&Video_To_DV_With_AVEncoder, item.get(), out));
        const MarkedStreams read = readMarkedStreams(item->outputName());
        EXPECT_NEAR(formatDuration(read.probe), row.seconds, kDurationTolerance);
        const QJsonObject audio = firstStream(read.probe, "audio");
        EXPECT_EQ(text(audio, "codec_name"), "pcm_s16le");
        EXPECT_EQ(text(audio, "sample_rate"), "48000");
        EXPECT_EQ(audio.value(QStringLiteral("channels")).toInt(), 2);
        if (!row.marks)
            continue;
        EXPECT_NEAR(read.audioSeconds, row.seconds, kDurationTolerance);
        ASSERT_EQ(read.marks.flashes.size(), qsizetype(row.seconds));
        for (const double flash : read.marks.flashes) {
            EXPECT_LE(distanceToNearest(read.marks.beepsByTime, flash), kBeepOnFlash) << "by time stamp, flash at " << flash;
            EXPECT_LE(distanceToNearest(read.marks.beepsBySamples, flash), kBeepOnFlash) << "by samples, flash at " << flash;
        }
    }
}

// A landscape source turned a quarter through DV: the padded chain holds the turned picture
// (ffmpeg refuses a pad smaller than its input).
TEST_F(KWFileProfilesMKVEngineTest, QuarterTurnedSourceThroughDV)
{
    KWAVVideoArgvSetTemporaryFolder(temporary);
    const auto setting = [](const char *value) { return QVariantMap{{"DefaultValue", QString::fromLatin1(value)}}; };
    auto item = probe(fixturePath(QStringLiteral("media/small.mp4")),
                      engineProfile({{"FileNameSuffix", "dv"}, {"VideoResolution", setting("720x576")}}));
    ASSERT_TRUE(item);
    item->setting()->setRotationAngle(90);
    ASSERT_TRUE(convertItem(&Video_To_DV_With_AVEncoder, item.get(), out));
    const QJsonObject video = firstStream(ffprobe(item->outputName(), {QStringLiteral("-show_streams")}), "video");
    EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), 720);
    EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), 576);
}

} // namespace
