// MicroDVD subtitle files through the shipped Matroska profile (the cues carried as a text track)
// and the shipped H.264 MP4 profile (the cues drawn into the picture): the cues keep the times of
// their frames at the video's rate, 25 and 29.97 fps, with and without a rate line; a file of two
// cues (too few for ffmpeg's content probe) converts with its cues; a file that ffmpeg cannot read
// leaves the item converting without it, with a log line and a note for the user.

#include "EngineTestSupport.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/KWVideoConvertManager.h"

#include <map>

using namespace velmora::test;

namespace {

constexpr int kSourceSeconds = 3;

struct Cue {
    int start;   // frames
    int end;
    const char *text;
};
// The last cue ends at 2.4 s at 25 fps: read at ffmpeg's default 23.976 it would end 0.1 s late,
// at 29.97 fps 0.4 s early, both far beyond the frame the checks allow.
const Cue kCues[] = {{10, 20, "One"}, {30, 40, "Two"}, {50, 60, "Three"}};

struct Timed {
    double start;
    double end;
    QString text;
};

// A 3 s H.264/AAC source at the rate on a plain dark picture (small: the drawn text is what is
// bright in its lower third at any size); one per rate and test process.
QString sourceAt(const QString &rate)
{
    static std::map<QString, QString> made;
    if (made.count(rate))
        return made[rate];
    const QString path = makeTempDir() + QStringLiteral("/dark.mp4");
    QProcess make;
    make.start(QStringLiteral("ffmpeg"),
               {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                QStringLiteral("color=c=0x202020:size=320x180:rate=%1:duration=%2").arg(rate).arg(kSourceSeconds),
                "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(kSourceSeconds), "-c:v",
                "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k", path});
    if (!make.waitForFinished(kEngineProbeTimeoutMs) || make.exitCode() != 0) {
        ADD_FAILURE() << make.readAllStandardError().toStdString();
        return {};
    }
    made[rate] = path;
    return path;
}

// The first `count` cues as MicroDVD text, after the rate line when one is given.
QByteArray microDVD(int count, const QByteArray &rateLine)
{
    QByteArray text = rateLine.isEmpty() ? QByteArray() : rateLine + '\n';
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("{%1}{%2}%3\n").arg(kCues[i].start).arg(kCues[i].end).arg(QLatin1String(kCues[i].text)).toUtf8();
    return text;
}

double srtSeconds(const QString &stamp)
{
    const QStringList parts = stamp.trimmed().split(QRegularExpression(QStringLiteral("[:,]")));
    return parts.size() == 4 ? parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toInt() + parts[3].toInt() / 1000.0
                             : NAN;
}

// The cues of the first subtitle stream of the file, read back as SRT.
QList<Timed> textTrackCues(const QString &path)
{
    QProcess extract;
    extract.start(QStringLiteral("ffmpeg"), {"-nostdin", "-loglevel", "error", "-i", path, "-map", "0:s:0", "-f", "srt", "-"});
    if (!extract.waitForFinished(kEngineProbeTimeoutMs))
        return {};
    QList<Timed> cues;
    const QStringList blocks = QString::fromUtf8(extract.readAllStandardOutput()).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    for (const QString &block : blocks) {
        const QStringList lines = block.trimmed().split(QLatin1Char('\n'));
        if (lines.size() < 3 || !lines[1].contains(QLatin1String(" --> ")))
            continue;
        const QStringList times = lines[1].split(QStringLiteral(" --> "));
        cues.append({srtSeconds(times[0]), srtSeconds(times[1]), lines.mid(2).join(QLatin1Char('\n')).trimmed()});
    }
    return cues;
}

// The spans in which text is drawn in the lower third of the decoded picture: from the first
// frame with bright pixels there to the first frame without, by the frames' own time stamps.
QList<Timed> drawnSpans(const QString &path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {"-v", "error", "-f", "lavfi", "-i",
                 QStringLiteral("movie=%1,crop=iw:ih/3:0:ih*2/3,signalstats").arg(KWFilterGraphValue(path)),
                 "-show_entries", "frame=pts_time:frame_tags=lavfi.signalstats.YMAX", "-of", "csv=p=0"});
    if (!probe.waitForFinished(kEngineProbeTimeoutMs) || probe.exitCode() != 0) {
        ADD_FAILURE() << probe.readAllStandardError().toStdString();
        return {};
    }
    QList<Timed> spans;
    bool drawn = false;
    double last = 0;
    for (const QString &line : QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.trimmed().split(QLatin1Char(','));
        if (fields.size() < 2)
            continue;
        const double time = fields[0].toDouble();
        const bool bright = fields[1].toInt() > 128;
        if (bright && !drawn)
            spans.append({time, NAN, QString()});
        else if (!bright && drawn)
            spans.last().end = time;
        drawn = bright;
        last = time;
    }
    if (drawn)
        spans.last().end = last;
    return spans;
}

class KWAVVideoArgvMicroDVDEngineTest : public ::testing::Test {
protected:
    void SetUp() override { KWAVVideoArgvSetTemporaryFolder(makeTempDir()); }
    void TearDown() override
    {
        AVEncoderRelease();
        KWAVVideoArgvSetTemporaryFolder(QString());
        KWVideoConverterTakeNotes();
    }

    // The source with the subtitle file chosen and the shipped profile's defaults; converted.
    std::shared_ptr<KWFileNode> convert(const QString &source, const QString &subtitle, const char *builder,
                                        const char *profileFile)
    {
        std::shared_ptr<KWProfile> profile;
        for (const auto &[file, shipped] : shippedProfilesOf(builder)) {
            if (file == QLatin1String(profileFile))
                profile = shipped;
        }
        EXPECT_TRUE(profile) << profileFile;
        auto item = KWFileNode::fileNodeWithFile(source);
        EXPECT_TRUE(item) << source.toStdString();
        if (!profile || !item)
            return nullptr;
        giveProfile(*item, profile);
        item->addExtraSubtitle(subtitle);
        item->setting()->setSubtitleIndex(int(item->subtitleTracks().size()) - 1);
        if (!convertItem(KWFindArgvAssembler(builder), item.get(), makeTempDir()))
            return nullptr;
        return item;
    }
};

TEST_F(KWAVVideoArgvMicroDVDEngineTest, CuesKeepTheTimesOfTheirFramesAtTheVideosRate)
{
    const struct {
        const char *rate;    // of the source
        double fps;
        const char *rateLine;
        int cues;
    } rows[] = {
        {"25", 25.0, "", 3},
        {"25", 25.0, "{1}{1}25", 3},
        {"25", 25.0, "", 2},
        {"30000/1001", 30000.0 / 1001, "", 3},
        {"30000/1001", 30000.0 / 1001, "{1}{1}29.97", 3},
        {"30000/1001", 30000.0 / 1001, "", 2},
    };
    for (const auto &row : rows) {
        const QString name = QStringLiteral("%1 fps, %2 cues, %3").arg(QLatin1String(row.rate)).arg(row.cues)
            .arg(*row.rateLine ? QStringLiteral("rate line ") + QLatin1String(row.rateLine) : QStringLiteral("no rate line"));
        SCOPED_TRACE(name.toStdString());
        const QString source = sourceAt(QString::fromLatin1(row.rate));
        ASSERT_FALSE(source.isEmpty());
        const QString subtitle = writeFile(makeTempDir() + QStringLiteral("/film.sub"), microDVD(row.cues, row.rateLine));
        // Within one frame of the cue's own frames, counted at the video's rate (drawn cues are
        // timed in centiseconds, so one may show from the next frame; time stamps are read in
        // microseconds).
        const double frame = 1.0 / row.fps + 1e-3;
        const auto expectTimes = [&](const QList<Timed> &found, bool withText) {
            ASSERT_EQ(found.size(), row.cues);
            for (int i = 0; i < row.cues; ++i) {
                EXPECT_NEAR(found[i].start, kCues[i].start / row.fps, frame) << "cue " << i;
                EXPECT_NEAR(found[i].end, kCues[i].end / row.fps, frame) << "cue " << i;
                if (withText) {
                    EXPECT_EQ(found[i].text.toStdString(), kCues[i].text);
                }
            }
        };

        const auto carried = convert(source, subtitle, "Video_To_MKV_With_AVEncoder", "Video_MKV_H264_Profile.plist");
        ASSERT_TRUE(carried);
        EXPECT_EQ(text(firstStream(ffprobe(carried->outputName()), "subtitle"), "codec_name"), "subrip");
        expectTimes(textTrackCues(carried->outputName()), true);

        const auto drawn = convert(source, subtitle, "Video_To_H264_With_AVEncoder", "Video_MP4_H264_Profile.plist");
        ASSERT_TRUE(drawn);
        const QJsonObject video = firstStream(ffprobe(drawn->outputName()), "video");
        EXPECT_EQ(video.value(QStringLiteral("r_frame_rate")).toString().toStdString(),
                  QString::fromLatin1(row.rate).contains(QLatin1Char('/')) ? std::string(row.rate) : std::string(row.rate) + "/1");
        expectTimes(drawnSpans(drawn->outputName()), false);
    }
    EXPECT_TRUE(KWVideoConverterTakeNotes().isEmpty());
}

TEST_F(KWAVVideoArgvMicroDVDEngineTest, AFileThatCannotBeReadIsLeftOutAndTheUserIsTold)
{
    const QString source = sourceAt(QStringLiteral("25"));
    ASSERT_FALSE(source.isEmpty());
    const QString subtitle = writeFile(makeTempDir() + QStringLiteral("/notes.srt"), "These are no cues.\nNone at all.\n");
    KWVideoConverterTakeNotes();
    const QString expectedNote = QStringLiteral("The subtitle file \"notes.srt\" could not be read; \"dark.mp4\" was converted without it.");

    const auto carried = convert(source, subtitle, "Video_To_MKV_With_AVEncoder", "Video_MKV_H264_Profile.plist");
    ASSERT_TRUE(carried);
    int subtitles = -1;
    firstStream(ffprobe(carried->outputName()), "subtitle", &subtitles);
    EXPECT_EQ(subtitles, 0);
    EXPECT_EQ(KWVideoConverterTakeNotes(), QStringList{expectedNote});

    const auto drawn = convert(source, subtitle, "Video_To_H264_With_AVEncoder", "Video_MP4_H264_Profile.plist");
    ASSERT_TRUE(drawn);
    EXPECT_NEAR(formatDuration(ffprobe(drawn->outputName())), kSourceSeconds, 0.2);
    EXPECT_TRUE(drawnSpans(drawn->outputName()).isEmpty());
    EXPECT_EQ(KWVideoConverterTakeNotes(), QStringList{expectedNote});
    EXPECT_TRUE(QString::fromUtf8(readFile(KWCurrentLogFilePath()))
                    .contains(QStringLiteral("The subtitle file %1 cannot be read: %2 converts without it").arg(subtitle, source)));
}

} // namespace
