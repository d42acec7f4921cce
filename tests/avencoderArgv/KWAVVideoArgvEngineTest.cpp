// Real conversions: items probed from generated fixtures, their vectors built by the builders and
// run through the av-encoder driver into ffmpeg, the outputs checked with ffprobe (container,
// codecs, picture size, rate, duration, stream counts).

#include "ArgvTestSupport.h"
#include "support/MediaProbe.h"

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvAudio.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvH264.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvMPEG.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvWMV.h"
#include "convertAndProfile/KWProfileManager.h"
#include "convertAndProfile/encoder/KWAVEncoder.h"
#include "platform/KWProcessRunner.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>

#include <cmath>

using namespace velmora::test;

namespace {

// Two frames at 25 fps are 0.08 s and an AAC frame of 1024 samples at 44100 Hz is about 0.023 s,
// so a stream that ends a little early or late on its own frame grid still passes, while a wrong
// whole second does not.
constexpr double kDurationTolerance = 0.1;
// Milliseconds allowed for the ffmpeg run of decodedCueTexts, which fails the test instead of
// hanging it.
constexpr int kProbeTimeoutMs = 30000;

// Undoes one level of the filter-graph escaping: a backslash keeps the next character as it is.
QString unescapeOnce(const QString &text)
{
    // Works left to right in one pass, so a pair of backslashes gives one backslash that is not
    // itself taken as an escape: a\\\:b becomes a\:b, and a second call makes that a:b.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The bounds check leaves a backslash at the very end in place, as there is no next
        // character for it to keep.
        if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size())
            ++i;
        out += text.at(i);
    }
    return out;
}

// The file and character set that the burn-in stage of a filter graph hands to the encoder:
// subtitles=filename=FILE[:charenc=CODEPAGE], both values read back through the graph and option
// escaping. A null file when the graph has no such stage.
std::pair<QString, QString> subtitleStageInput(const QString &graph)
{
    // A value is a run of pairs (a backslash and whatever follows it) or of plain characters other
    // than the backslash, colon, brackets, semicolon and comma. An escaped colon therefore stays
    // inside the file name, while a bare one ends it and lets the optional charenc part begin.
    static const QRegularExpression stage(
        QStringLiteral(R"(subtitles=filename=((?:\\.|[^\\:\[\];,])+)(?::charenc=((?:\\.|[^\\:\[\];,])+))?)"));
    const QRegularExpressionMatch match = stage.match(graph);
    // Both strings are null here. A match has at least one character in its first group, so
    // callers can tell a missing stage by isNull() on the file alone.
    if (!match.hasMatch())
        return {};
    // Two passes, because the graph parser removes one level of escaping and the filter's own
    // option parser another. With a single pass a colon or quote in the path would still carry a
    // backslash and the file would not be found.
    return {unescapeOnce(unescapeOnce(match.captured(1))), unescapeOnce(unescapeOnce(match.captured(2)))};
}

// The cue texts of a subtitle file as ffmpeg's own subtitle decoder reads it with the given
// character set (none: as UTF-8), from its ASS rendition: the text field of every Dialogue line.
QStringList decodedCueTexts(const QString &path, const QString &charset)
{
    // -nostdin keeps ffmpeg from reading the test runner's input.
    QStringList arguments = {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                             QStringLiteral("error")};
    // -sub_charenc is an input option, so it has to stand before the -i it applies to.
    if (!charset.isEmpty())
        arguments << QStringLiteral("-sub_charenc") << charset;
    arguments << QStringLiteral("-i") << path << QStringLiteral("-f") << QStringLiteral("ass") << QStringLiteral("-");
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), arguments);
    // waitForFinished also returns false when ffmpeg could not be started, so a missing program
    // ends here too. On the early return the destructor of QProcess kills a run that is still
    // going.
    if (!process.waitForFinished(kProbeTimeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "ffmpeg did not finish decoding " << path.toStdString();
        return {};
    }
    QStringList texts;
    // The rendition opens with header and style lines, which are skipped. The text is taken from
    // field 9, counted from zero, to the end of the line, so cues with commas of their own stay
    // whole; trimmed() removes a carriage return left by the split at line feeds.
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("Dialogue:")))
            continue;
        // Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
        texts << line.section(QLatin1Char(','), 9).trimmed();
    }
    return texts;
}

// A missing key gives an empty string, so the comparison fails with a readable message. The result
// is a std::string because googletest prints that as text and compares it with a char pointer by
// content.
std::string stringOf(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString().toStdString();
}

// A profile of 320x240 at 25 fps, changed by the case.
QVariantMap engineProfile(const QVariantMap &changes = {})
{
    // Settings such as the resolution are nested maps with the value under DefaultValue, while
    // FileFormat and FileNameSuffix are plain strings; a change has to use the same form as the
    // entry it replaces.
    const auto setting = [](const QString &value) { return QVariantMap{{"DefaultValue", value}}; };
    QVariantMap dict = h264ProfileDictionary({{"VideoResolution", setting("320x240")},
                                              {"VideoFrameRate", setting("25")},
                                              {"VideoQuality", setting("400")}});
    // insert() replaces an entry as a whole and does not merge nested maps.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        dict.insert(it.key(), it.value());
    return dict;
}

// Turns a source file into an item with a profile, runs a builder's vector for it and compares the
// probed output with literal expectations. A test first points the builders at a temporary folder,
// then calls probe(), edits the item, calls convert() and reads the result through the item's
// outputName(). The temporary folder and the encoder driver are reached through free functions, so
// their state outlives a fixture object and TearDown() resets it.
class KWAVVideoArgvEngineTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // convert() has normally released the driver already, so the release has to accept a call
        // with nothing initialised.
        AVEncoderRelease();
        // Without this the next test could go on writing into the folder of the one that just
        // ended.
        KWAVVideoArgvSetTemporaryFolder(QString());
    }

    // The check on the item is not fatal, since a function with a return value cannot use ASSERT.
    // A null item comes back as it is, and callers assert on it before they touch it.
    std::shared_ptr<KWFileNode> probe(const QString &path, const QVariantMap &profile = engineProfile())
    {
        auto item = KWFileNode::fileNodeWithFile(path);
        EXPECT_TRUE(item) << path.toStdString();
        if (item)
            giveProfile(*item, makeProfile(profile));
        return item;
    }

    // Builds the vector and runs it to its end through the driver; the built record's duration
    // (or -1 when no record was built).
    int convert(KWArgvAssembler builder, ZQBasicMediaNode *item, const QString &outputDir)
    {
        // The builder decides the output's name inside outputDir and stores it in the item, which
        // is where callers find the finished file.
        const KWConvertOptions options = makeOptions(outputDir);
        // Argument owns the record until the function returns, so argv stays valid during the
        // encode and the duration can still be read after it.
        Argument argument(builder(item, 0, options));
        if (!argument) {
            ADD_FAILURE() << "no record";
            // No test expects -1, so the caller's own comparison fails as well.
            return -1;
        }
        // Each conversion has its own pair of init and release around the encode, so one test can
        // convert several items in a row.
        EXPECT_EQ(AVEncoderInit(nullptr, nullptr), 0);
        const int result = AVEncoderEncode(argument->argc, argument->argv, argument->duration);
        AVEncoderRelease();
        // A failed encode prints the whole command line, then still returns the record's duration;
        // the failure shows here and in the later probing, not in the returned number.
        EXPECT_EQ(result, kAVEncoderSucceeded) << words(argument.get()).join(QLatin1Char(' ')).toStdString();
        return argument->duration;
    }

    // The rate is compared as ffprobe's exact fraction, "25/1" or "30000/1001", so a rounded 29.97
    // would not pass. The stream count comes first because a second video stream would go unseen
    // by first().
    void expectVideo(const MediaProbe &probe, const char *codec, int width, int height, const char *rate)
    {
        EXPECT_EQ(probe.count("video"), 1);
        const QJsonObject video = probe.first("video");
        EXPECT_EQ(stringOf(video, "codec_name"), codec);
        EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), width);
        EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), height);
        EXPECT_EQ(stringOf(video, "r_frame_rate"), rate);
    }
    // Sample rate and channel count are fixed at 44100 Hz stereo, so a case whose profile asks for
    // other sound settings cannot use this check.
    void expectAudio(const MediaProbe &probe, const char *codec)
    {
        EXPECT_EQ(probe.count("audio"), 1);
        const QJsonObject audio = probe.first("audio");
        EXPECT_EQ(stringOf(audio, "codec_name"), codec);
        EXPECT_EQ(stringOf(audio, "sample_rate"), "44100");
        EXPECT_EQ(audio.value(QStringLiteral("channels")).toInt(), 2);
    }

    // Kept apart from the output folder, so that a listing of it shows just what the builders left
    // there. Both folders are made anew for each test, as googletest constructs a fixture object
    // per test.
    QString temporary = makeTempDir();
    QString out = makeTempDir();
    QString watermarkPicture()
    {
        // The logo gets a folder of its own and not the builders' temporary one, where a test
        // counts the watermark pictures the builder wrote.
        QImage logo(32, 16, QImage::Format_ARGB32);
        logo.fill(Qt::red);
        const QString path = makeTempDir() + QStringLiteral("/logo.png");
        EXPECT_TRUE(logo.save(path));
        return path;
    }
};

TEST_F(KWAVVideoArgvEngineTest, H264AndWMV2Outputs)
{
    KWAVVideoArgvSetTemporaryFolder(temporary);
    // One row is one profile variant: fileFormat and suffix go into the profile, and the fields
    // after them are what ffprobe has to find in the output.
    struct Case {
        const char *name;
        KWArgvAssembler builder;
        const char *fileFormat;
        const char *suffix;
        // ffprobe gives the whole QuickTime family one name, "mov,mp4,m4a,3gp,3g2,mj2", so "mp4"
        // would match a MOV file too. The brand is what tells MP4, M4V and MOV apart; brands are
        // four characters long, hence the trailing spaces in "M4V " and "qt  ".
        const char *format;       // contained in ffprobe's format name
        const char *brand;        // major brand of the QuickTime family; null: not looked at
        const char *videoCodec;
        const char *audioCodec;
    } cases[] = {
        {"plain H.264", &Video_To_H264_With_AVEncoder, "mp4", "mp4", "mp4", "isom", "h264", "aac"},
        {"iPod", &Video_To_H264_With_AVEncoder, "iPod", "m4v", "mp4", "M4V ", "h264", "aac"},
        {"MOV", &Video_To_H264_With_AVEncoder, "mov", "mov", "mov", "qt  ", "h264", "aac"},
        {"HD", &Video_To_HD_H264_With_AVEncoder, "mp4", "mp4", "mp4", "isom", "h264", "aac"},
        {"WMV2", &Video_To_WMV2_With_AVEncoder, "asf", "wmv", "asf", nullptr, "wmv2", "wmav2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto item = probe(fixturePath(QStringLiteral("media/small-1s.mp4")),
                          engineProfile({{"FileFormat", QString::fromLatin1(c.fileFormat)},
                                         {"FileNameSuffix", QString::fromLatin1(c.suffix)}}));
        ASSERT_TRUE(item);
        // A folder per case keeps outputs with the same base name and suffix apart, such as those
        // of the plain and HD rows.
        const QString folder = out + QLatin1Char('/') + QString::fromLatin1(c.name);
        QDir().mkpath(folder);
        const int duration = convert(c.builder, item.get(), folder);
        // The record counts whole seconds, while the probed length below is a fraction and needs
        // the tolerance.
        EXPECT_EQ(duration, 1);
        EXPECT_TRUE(item->outputName().endsWith(QLatin1Char('.') + QLatin1String(c.suffix)));
        const MediaProbe result = MediaProbe::of(item->outputName());
        EXPECT_TRUE(result.formatName().contains(QLatin1String(c.format))) << result.formatName().toStdString();
        // ASF files have no major brand, so the WMV2 row has nothing to compare.
        if (c.brand) {
            EXPECT_EQ(result.tags().value(QStringLiteral("major_brand")).toString().toStdString(), c.brand);
        }
        EXPECT_NEAR(result.duration(), 1.0, kDurationTolerance);
        expectVideo(result, c.videoCodec, 320, 240, "25/1");
        expectAudio(result, c.audioCodec);
        EXPECT_EQ(result.count("subtitle"), 0);
    }
}

// A Matroska clip whose sound is tagged "de", and copies of it tagged otherwise, through MP4 whole
// and trimmed, MOV and M4R: the sound keeps its language in the form each container holds (MP4
// and M4R any three letters, MOV only the codes of the movie's own table: "fra", "ger", "sve").
TEST_F(KWAVVideoArgvEngineTest, ASoundLanguageIsKeptInTheQuickTimeFamily)
{
    KWAVVideoArgvSetTemporaryFolder(temporary);
    const struct {
        const char *name;
        KWArgvAssembler builder;
        const char *fileFormat;
        const char *suffix;
        const char *tag;   // the source's sound language; null: the clip's own "de"
        bool trimmed;      // to seconds 1 to 3 of 4
        // The language ffprobe must report for the output. The same source tag can end differently
        // by container: "fr" becomes "fra" in MOV but "fre" in M4R, and "deu" becomes "ger" in MOV
        // but stays "deu" in M4R.
        const char *kept;
    } cases[] = {
        {"mp4", &Video_To_H264_With_AVEncoder, "mp4", "mp4", nullptr, false, "ger"},
        {"mp4 trimmed", &Video_To_H264_With_AVEncoder, "mp4", "mp4", nullptr, true, "ger"},
        {"mov", &Video_To_H264_With_AVEncoder, "mov", "mov", nullptr, false, "ger"},
        {"mov fr", &Video_To_H264_With_AVEncoder, "mov", "mov", "fr", false, "fra"},
        {"mov fre", &Video_To_H264_With_AVEncoder, "mov", "mov", "fre", false, "fra"},
        {"mov sv", &Video_To_H264_With_AVEncoder, "mov", "mov", "sv", false, "sve"},
        {"mov swe", &Video_To_H264_With_AVEncoder, "mov", "mov", "swe", false, "sve"},
        {"mov deu", &Video_To_H264_With_AVEncoder, "mov", "mov", "deu", false, "ger"},
        {"m4r fr", &Video_To_M4R_With_AVEncoder, "m4r", "m4r", "fr", false, "fre"},
        {"m4r fre", &Video_To_M4R_With_AVEncoder, "m4r", "m4r", "fre", false, "fre"},
        {"m4r sv", &Video_To_M4R_With_AVEncoder, "m4r", "m4r", "sv", false, "swe"},
        {"m4r deu", &Video_To_M4R_With_AVEncoder, "m4r", "m4r", "deu", false, "deu"},
    };
    const QString clip = fixturePath(QStringLiteral("media/cameras/german-sound.mkv"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = out + QLatin1Char('/') + QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-'));
        QDir().mkpath(folder);
        QString source = clip;
        // Only the tag is changed: the streams are copied, so every row has the same sound and
        // picture. The copy may lie in the output folder because its mkv suffix differs from those
        // of the outputs.
        if (c.tag) {
            source = folder + QStringLiteral("/source.mkv");
            runCapture(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-i", clip, "-c", "copy",
                                                  "-metadata:s:a:0", QStringLiteral("language=") + QLatin1String(c.tag),
                                                  source});
            // Checks the prepared source before it is used. The result of the ffmpeg run is not
            // looked at, so a failed copy is caught here and not blamed on the builder.
            ASSERT_EQ(MediaProbe::of(source).languages("audio"), QStringList{QLatin1String(c.tag)});
        }
        auto item = probe(source, engineProfile({{"FileFormat", QString::fromLatin1(c.fileFormat)},
                                                 {"FileNameSuffix", QString::fromLatin1(c.suffix)}}));
        ASSERT_TRUE(item);
        // 0.25 and 0.75 of the 4 s clip are seconds 1 and 3, which leaves the 2 s expected below.
        if (c.trimmed) {
            item->setting()->setTrimEnable(true);
            item->setting()->setTrimStartPercent(0.25f);
            item->setting()->setTrimEndPercent(0.75f);
        }
        EXPECT_EQ(convert(c.builder, item.get(), folder), c.trimmed ? 2 : 4);
        EXPECT_TRUE(item->outputName().endsWith(QLatin1Char('.') + QLatin1String(c.suffix)));
        // Comparing whole lists also requires that the output has exactly one audio language
        // entry.
        EXPECT_EQ(MediaProbe::of(item->outputName()).languages("audio"), QStringList{QLatin1String(c.kept)});
    }
}

// 720p and 1080p sources of a second at 29.97 and 8 Mbit/s through the shipped H.264 MP4 profile as it
// comes (the picture keeps its size): each output is flagged with the lowest level that holds
// its picture and rate, 3.1 and 4.0, not the builder's written 3.0, and decodes clean.
TEST_F(KWAVVideoArgvEngineTest, H264OutputsCarryTheLevelTheirPictureNeeds)
{
    KWAVVideoArgvSetTemporaryFolder(temporary);
    // The shipped profile is used because engineProfile() would scale both pictures to 320x240,
    // which level 3.0 can hold.
    const QString profileFile =
        KWProfileManager::profileFolderOfType(kZQProfileTypeVideo) + QStringLiteral("/Video_MP4_H264_Profile.plist");
    struct Case {
        const char *size;
        int width;
        int height;
        // As ffprobe reports it, ten times the level's number. 1280x720 is 80 x 45 = 3600
        // macroblocks, about 107900 a second at 29.97, just inside level 3.1's 108000. 1920x1080
        // is 120 x 68 = 8160, about 244600 a second, just inside level 4.0's 245760.
        int level;
    } cases[] = {{"1280x720", 1280, 720, 31}, {"1920x1080", 1920, 1080, 40}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        const QString source = makeTempDir() + QStringLiteral("/source.mp4");
        KWProcessRunner maker;
        const KWProcessResult made = maker.run(
            QStringLiteral("ffmpeg"),
            {"-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
             QStringLiteral("testsrc2=size=%1:rate=30000/1001:duration=1").arg(QLatin1String(c.size)), "-f", "lavfi",
             "-i", "sine=frequency=440:duration=1", "-c:v", "libx264", "-preset", "veryfast", "-b:v", "8M", "-c:a",
             "aac", "-b:a", "192k", source},
            {});
        ASSERT_TRUE(made.succeeded()) << made.description().toStdString();
        auto item = KWFileNode::fileNodeWithFile(source);
        ASSERT_TRUE(item);
        auto profile = KWProfile::parserFromContentOfFile(profileFile);
        ASSERT_TRUE(profile) << profileFile.toStdString();
        // convert() is given the builder by hand, so this makes sure it is the one the shipped
        // profile names. Otherwise a changed profile would leave the test exercising a path the
        // application does not take.
        ASSERT_EQ(profile->argvAssembler(), QStringLiteral("Video_To_H264_With_AVEncoder"));
        giveProfile(*item, profile);
        EXPECT_EQ(convert(&Video_To_H264_With_AVEncoder, item.get(), out), 1);
        const MediaProbe result = MediaProbe::of(item->outputName());
        const QJsonObject video = result.first("video");
        EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), c.width);
        EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), c.height);
        EXPECT_EQ(stringOf(video, "r_frame_rate"), "30000/1001");
        EXPECT_EQ(video.value(QStringLiteral("level")).toInt(), c.level);
        // The null output decodes every frame and writes nothing. Both the exit code and the error
        // text are checked, because ffmpeg can report damaged frames and still exit with 0.
        QProcess decoder;
        decoder.start(QStringLiteral("ffmpeg"), {"-nostdin", "-hide_banner", "-v", "error", "-i", item->outputName(),
                                                 "-f", "null", "-"});
        ASSERT_TRUE(decoder.waitForFinished(-1));
        EXPECT_EQ(decoder.exitCode(), 0);
        EXPECT_EQ(decoder.readAllStandardError().toStdString(), "");
        // Both sources are called source.mp4 and share the output folder, so this leaves the name
        // free for the next size.
        QFile::remove(item->outputName());
    }
}

// A 2.35:1 crop of an anamorphic 16:9 PAL picture (720x432 of 720x576, samples 64:45) through the
// shipped MPEG-2 profile: MPEG-2 cannot flag 2.37:1, so the picture is padded above and below to
// 2.21:1, which it flags, and shown at its own shape; unpadded it was flagged 2.21:1 and shown
// 6 % too narrow.
TEST_F(KWAVVideoArgvEngineTest, AWideCropToMPEG2KeepsItsShape)
{
    KWAVVideoArgvSetTemporaryFolder(temporary);
    const QString source = makeTempDir() + QStringLiteral("/pal-16x9.mpg");
    KWProcessRunner maker;
    // setsar=64/45 makes 720x576 a 16:9 picture: 720 / 576 x 64 / 45 = 1.778. The lutyuv step
    // lifts the luma to at least 64, so that even dark parts of the test pattern can be told from
    // black bars.
    const KWProcessResult made = maker.run(
        QStringLiteral("ffmpeg"),
        {"-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
         "testsrc2=size=720x576:rate=25:duration=3,lutyuv=y='max(val,64)',setsar=64/45", "-f", "lavfi", "-i",
         "sine=frequency=440:duration=3", "-c:v", "mpeg2video", "-b:v", "5M", "-maxrate", "8M", "-bufsize", "1835k",
         "-c:a", "mp2", "-b:a", "224k", source},
        {});
    ASSERT_TRUE(made.succeeded()) << made.description().toStdString();
    auto item = KWFileNode::fileNodeWithFile(source);
    ASSERT_TRUE(item);
    auto profile = KWProfile::parserFromContentOfFile(KWProfileManager::profileFolderOfType(kZQProfileTypeVideo)
                                                      + QStringLiteral("/Video_MPEG2_Profile.plist"));
    ASSERT_TRUE(profile);
    giveProfile(*item, profile);
    // 2.35:1 of a 16:9 picture: the middle 75.65 % of its height.
    const float kept = float(16.0 / 9.0 / 2.35);
    // The rectangle is left, top, width and height as fractions of the picture. kept is 1.778 /
    // 2.35 = 0.7565, so the top lies at 0.1217 and equal strips are cut off above and below.
    item->setting()->setCropEnable(true);
    item->setting()->setCropRectPercent({0, (1 - kept) / 2, 1, kept});
    EXPECT_EQ(convert(&Video_To_MPEG2_With_AVEncoder, item.get(), out), 3);

    const MediaProbe result = MediaProbe::of(item->outputName());
    const QJsonObject video = result.first("video");
    EXPECT_EQ(stringOf(video, "codec_name"), "mpeg2video");
    // MPEG-2 stores the display shape as one of a few fixed codes, and 2.21:1 is the widest.
    // Padding brings the frame to that shape: 720 samples of 64:45 are 1024 wide, and 1024 / 2.21
    // is about 463 rows.
    EXPECT_EQ(stringOf(video, "display_aspect_ratio"), "221:100");
    const QStringList sar = QString::fromStdString(stringOf(video, "sample_aspect_ratio")).split(QLatin1Char(':'));
    // Guards the two index accesses below against a missing or malformed ratio.
    ASSERT_EQ(sar.size(), 2);
    const double sampleAspect = sar[0].toDouble() / sar[1].toDouble();

    // The picture's rows in a frame (the source's luma is at least 64, the bars are black).
    const QImage frame = frameAt(item->outputName(), 1.0);
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame.width(), 720);
    // -1 means that no bright row has been met yet.
    int first = -1, last = -1;
    // A row belongs to the picture when more than half of its pixels are brighter than 40. Luma 64
    // comes out as a grey of about 56 and the bars as about 0, so 40 separates them, and the
    // majority rule ignores stray pixels that compression has blurred across the edge.
    for (int y = 0; y < frame.height(); ++y) {
        int bright = 0;
        for (int x = 0; x < frame.width(); ++x)
            bright += qGray(frame.pixel(x, y)) > 40;
        if (bright > frame.width() / 2) {
            first = first < 0 ? y : first;
            last = y;
        }
    }
    // With no bright row at all, the next line would give -1 - -1 + 1 = 1 row and a misleading
    // message.
    ASSERT_GE(first, 0);
    const int rows = last - first + 1;
    EXPECT_EQ(rows, 432);
    EXPECT_GT(first, 0) << "bars above";
    EXPECT_LT(last, frame.height() - 1) << "bars below";
    // Display width over picture rows, so the bars do not count. A bare 432-row frame flagged
    // 2.21:1 would give 2.21 / 2.370 = 0.932, far outside the tolerance of 0.01.
    const double shown = 720 * sampleAspect / rows;
    const double own = 720 * 64.0 / 45.0 / 432;   // 2.370
    EXPECT_NEAR(shown / own, 1.0, 0.01) << "shown at " << shown << ":1";
}

// Puts the edits into one vector, where their order in the filter graph matters, and checks that
// size, length, tags and temporary files still come out as expected.
TEST_F(KWAVVideoArgvEngineTest, EditedItemWithEmbeddedSubtitleAndWatermark)
{
    KWAVVideoArgvSetTemporaryFolder(temporary);
    const auto setting = [](const QString &value) { return QVariantMap{{"DefaultValue", value}}; };
    auto item = probe(fixturePath(QStringLiteral("media/subtitled.mkv")),
                      engineProfile({{"VideoResolution", setting("320x180")}, {"VideoAspect", setting("16x9")}}));
    ASSERT_TRUE(item);
    // Index 0 below is the embedded track only because the clip brings exactly one.
    ASSERT_EQ(item->subtitleTracks().size(), 1);
    // The settings object is shared with the item, so changes made through s reach the builder.
    // The watermark is split between the two: picture and transparency belong to the item, its
    // rectangle to the settings.
    const std::shared_ptr<KWNodeSetting> s = item->setting();
    s->setCropEnable(true);
    s->setCropRectPercent({0.1f, 0.1f, 0.8f, 0.8f});
    s->setRotationAngle(180);
    s->setMirror(true);
    s->setAutoExpandToProfile(true);   // 4:3 crop padded out to 16:9
    // From 0.2 to 0.8 keeps 0.6 of the clip, which has to give the 3 whole seconds expected below.
    s->setTrimEnable(true);
    s->setTrimStartPercent(0.2f);
    s->setTrimEndPercent(0.8f);
    s->setVolume(150);
    s->setSubtitleIndex(0);            // the embedded text subtitle, burnt in
    item->setEnableWatermark(true);
    item->setTypeOfWatermark(0);
    item->setImagePathOfWatermark(watermarkPicture());
    s->setWatermarkRectPercent({0.05f, 0.05f, 0.2f, 0.2f});
    item->setWatermarkTransparency(20);
    // Comma, both kinds of quotes, the ampersand and a non-ASCII letter have to come back from the
    // output's tags unchanged, so any quoting or escaping left in the vector would show.
    item->nodeInfo()->setDisplayName(QStringLiteral("Über, \"quoted\" & 'single'"));
    item->nodeInfo()->setArtist(QStringLiteral("Zoë"));
    item->nodeInfo()->setGenre(QStringLiteral("Drama"));

    const int duration = convert(&Video_To_H264_With_AVEncoder, item.get(), out);
    EXPECT_EQ(duration, 3);
    const MediaProbe result = MediaProbe::of(item->outputName());
    EXPECT_NEAR(result.duration(), duration, kDurationTolerance);
    expectVideo(result, "h264", 320, 180, "25/1");
    expectAudio(result, "aac");
    EXPECT_EQ(result.count("subtitle"), 0) << "burnt in, not carried";
    EXPECT_EQ(stringOf(result.tags(), "title"), "Über, \"quoted\" & 'single'");
    EXPECT_EQ(stringOf(result.tags(), "artist"), "Zoë");
    EXPECT_EQ(stringOf(result.tags(), "genre"), "Drama");
    // The builder's subtitle copy and scaled-down set of helper files are still in the folder
    // after the run, and each kind must be there once: a second one would mean that a stage was
    // prepared twice.
    const QStringList made = QDir(temporary).entryList(QDir::Files);
    EXPECT_EQ(made.filter(QRegularExpression(QStringLiteral("^vrsubsrt.*\\.srt$"))).size(), 1) << made.join(' ').toStdString();
    EXPECT_EQ(made.filter(QRegularExpression(QStringLiteral("^vrwm.*\\.png$"))).size(), 1) << made.join(' ').toStdString();
}

TEST_F(KWAVVideoArgvEngineTest, ExternalSubtitleInShiftJISAndAQuieterVolume)
{
    KWAVVideoArgvSetTemporaryFolder(temporary);
    auto item = probe(fixturePath(QStringLiteral("media/small.mp4")),
                      engineProfile({{"FileFormat", "asf"}, {"FileNameSuffix", "wmv"}}));
    ASSERT_TRUE(item);
    item->addExtraSubtitle(fixturePath(QStringLiteral("subtitles/shiftjis.srt")));
    // Takes the last track, since an added subtitle file comes after those the clip already has.
    item->setting()->setSubtitleIndex(int(item->subtitleTracks().size()) - 1);

    // Fatal, unlike in most tests here, because the comparison at the end needs both files.
    ASSERT_EQ(convert(&Video_To_WMV2_With_AVEncoder, item.get(), out), 5);
    // Saved now, as the second conversion overwrites the item's output name.
    const QString unchanged = item->outputName();
    item->setting()->setVolume(40);   // 0.40, not a muted 0
    ASSERT_EQ(convert(&Video_To_WMV2_With_AVEncoder, item.get(), out), 5);
    // If the second run reused the first name, the volume comparison would measure one file
    // against itself and find 0 dB.
    EXPECT_NE(item->outputName(), unchanged);

    const MediaProbe result = MediaProbe::of(item->outputName());
    EXPECT_NEAR(result.duration(), 5.0, kDurationTolerance);
    expectVideo(result, "wmv2", 320, 240, "25/1");
    expectAudio(result, "wmav2");
    // 40 % is 20 log10(0.4) = -8 dB.
    EXPECT_NEAR(meanVolume(item->outputName()) - meanVolume(unchanged), -8.0, 1.0);
}

// An external subtitle file burns in with its own letters: the builder's graph names a file
// and character set that ffmpeg's subtitle decoder reads back as the expected Unicode cues, and
// the whole vector converts.
TEST_F(KWAVVideoArgvEngineTest, ExternalSubtitlesInAnyCharsetBurnInWithTheirText)
{
    KWAVVideoArgvSetTemporaryFolder(temporary);
    // The cues are written as the ASS rendition gives them, so a line break inside a cue is the
    // two characters \N and not a real newline.
    const struct {
        const char *fixture;
        QStringList cues;
    } cases[] = {
        {"subtitles/utf8-one-accent.srt",
         {QStringLiteral("Good evening and welcome aboard."), QStringLiteral("Tonight we land in Malmö."),
          QStringLiteral("Thank you for flying with us.")}},
        {"subtitles/cp1251.ass",
         {QStringLiteral("Добрый вечер, дамы и господа.\\NДобро пожаловать на борт нашего самолёта."),
          QStringLiteral("Пожалуйста, не отстёгивайте ремни безопасности,\\Nпока горит табло."),
          QStringLiteral("Сегодня вечером в городе холодно и идёт дождь.")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        auto item = probe(fixturePath(QStringLiteral("media/small.mp4")));
        ASSERT_TRUE(item);
        item->addExtraSubtitle(fixturePath(QString::fromUtf8(c.fixture)));
        item->setting()->setSubtitleIndex(int(item->subtitleTracks().size()) - 1);

        // This record is built only to be read. convert() below builds its own, so the item goes
        // through the builder twice.
        Argument argument(Video_To_H264_With_AVEncoder(item.get(), 0, makeOptions(out)));
        ASSERT_TRUE(argument);
        const QStringList vector = words(argument.get());
        const qsizetype graph = vector.indexOf(QStringLiteral("-filter_complex"));
        // indexOf gives -1 when the option is absent, and graph + 1 would then silently pick the
        // first word of the vector.
        ASSERT_GE(graph, 0) << vector.join(QLatin1Char(' ')).toStdString();
        const auto [file, charset] = subtitleStageInput(vector.value(graph + 1));
        ASSERT_FALSE(file.isNull()) << vector.value(graph + 1).toStdString();
        // The character set is not compared with a fixed name: a converted copy and a correct
        // charenc are both right as long as the decoder reads the expected letters. Joining the
        // cues makes a missing or extra one fail too.
        EXPECT_EQ(decodedCueTexts(file, charset).join(QLatin1Char('\n')).toStdString(),
                  c.cues.join(QLatin1Char('\n')).toStdString())
            << "charenc " << charset.toStdString();

        EXPECT_EQ(convert(&Video_To_H264_With_AVEncoder, item.get(), out), 5);
    }
}

// Baseline H.264 can hold only 4:2:0 pictures, so the 4:2:2 source has to be converted on the way;
// the pixel format is what shows that it was.
TEST_F(KWAVVideoArgvEngineTest, FourTwoTwoSourceBecomesBaselineYuv420p)
{
    KWAVVideoArgvSetTemporaryFolder(temporary);
    auto item = probe(fixturePath(QStringLiteral("media/yuv422.mp4")));
    ASSERT_TRUE(item);
    EXPECT_EQ(convert(&Video_To_H264_With_AVEncoder, item.get(), out), 2);
    const MediaProbe result = MediaProbe::of(item->outputName());
    expectVideo(result, "h264", 320, 240, "25/1");
    EXPECT_EQ(stringOf(result.first("video"), "pix_fmt"), "yuv420p");
    EXPECT_NEAR(result.duration(), 2.0, kDurationTolerance);
}

TEST_F(KWAVVideoArgvEngineTest, FileGroupJoinedFromTwoParts)
{
    KWAVVideoArgvSetTemporaryFolder(temporary);
    const QString parts = makeTempDir();
    auto first = probe(fixturePath(QStringLiteral("media/small.mp4")));
    auto second = probe(fixturePath(QStringLiteral("media/yuv422.mp4")));
    ASSERT_TRUE(first && second);
    // The group holds the same two item objects that are converted below, so it finds the parts
    // through the output names those runs store in them.
    auto group = KWFileGroupNode::fileGroupNodeWithNodes({first, second});
    giveProfile(*group, makeProfile(engineProfile()));

    // The parts have to be converted before the group, whose join copies their video and is
    // refused while a part has no output. The same builder serves all three calls, and 5 + 2 gives
    // the 7 s of the joined file.
    EXPECT_EQ(convert(&Video_To_H264_With_AVEncoder, first.get(), parts), 5);
    EXPECT_EQ(convert(&Video_To_H264_With_AVEncoder, second.get(), parts), 2);
    EXPECT_EQ(convert(&Video_To_H264_With_AVEncoder, group.get(), out), 7);
    EXPECT_EQ(QFileInfo(group->outputName()).path(), out);
    const MediaProbe result = MediaProbe::of(group->outputName());
    EXPECT_NEAR(result.duration(), 7.0, kDurationTolerance);
    expectVideo(result, "h264", 320, 240, "25/1");
    expectAudio(result, "aac");
}

TEST_F(KWAVVideoArgvEngineTest, FolderNamesWithGraphAndListSpecials)
{
    // The builders' temporary files (subtitle copy, watermark, links, list), the source, the
    // parts and the outputs all live under a folder whose name the filter graph, the option
    // parser and the concat list each treat specially.
    const QString hostile = makeTempDir() + QStringLiteral("/a:b, it's [x]; here");
    // A colon separates options, a comma filters and a semicolon chains; brackets mark link
    // labels, and a quote opens or closes quoted text in both the graph and the list. Any one left
    // unescaped would cut a path short.
    for (const char *sub : {"/tmp", "/src", "/parts", "/out"})
        ASSERT_TRUE(QDir().mkpath(hostile + QLatin1String(sub)));
    KWAVVideoArgvSetTemporaryFolder(hostile + QStringLiteral("/tmp"));
    // The file name has specials of its own, so the output and part names derived from it carry
    // them as well as the folder.
    const QString source = hostile + QStringLiteral("/src/clip [1], it's.mp4");
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("media/small.mp4")), source));
    const QString subtitle = hostile + QStringLiteral("/src/clip [1], it's.srt");
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("subtitles/utf8.srt")), subtitle));

    auto item = probe(source);
    ASSERT_TRUE(item);
    item->addExtraSubtitle(subtitle);
    item->setting()->setSubtitleIndex(int(item->subtitleTracks().size()) - 1);
    item->setEnableWatermark(true);
    item->setTypeOfWatermark(0);
    item->setImagePathOfWatermark(watermarkPicture());
    item->setting()->setWatermarkRectPercent({0.5f, 0.5f, 0.25f, 0.25f});
    EXPECT_EQ(convert(&Video_To_H264_With_AVEncoder, item.get(), hostile + QStringLiteral("/out")), 5);
    // The specials have to survive in the output path; replacing them with other characters would
    // put the file somewhere else.
    EXPECT_EQ(QFileInfo(item->outputName()).path(), hostile + QStringLiteral("/out"));
    const MediaProbe single = MediaProbe::of(item->outputName());
    EXPECT_NEAR(single.duration(), 5.0, kDurationTolerance);
    expectVideo(single, "h264", 320, 240, "25/1");

    // A fresh item of the same source, without the subtitle and watermark set above, so the group
    // part tests the paths of links and list alone.
    auto first = probe(source);
    auto second = probe(fixturePath(QStringLiteral("media/yuv422.mp4")));
    ASSERT_TRUE(first && second);
    auto group = KWFileGroupNode::fileGroupNodeWithNodes({first, second});
    giveProfile(*group, makeProfile(engineProfile()));
    EXPECT_EQ(convert(&Video_To_H264_With_AVEncoder, first.get(), hostile + QStringLiteral("/parts")), 5);
    EXPECT_EQ(convert(&Video_To_H264_With_AVEncoder, second.get(), hostile + QStringLiteral("/parts")), 2);
    EXPECT_EQ(convert(&Video_To_H264_With_AVEncoder, group.get(), hostile + QStringLiteral("/out")), 7);
    const MediaProbe joined = MediaProbe::of(group->outputName());
    EXPECT_NEAR(joined.duration(), 7.0, kDurationTolerance);
    EXPECT_EQ(joined.count("video"), 1);
    EXPECT_EQ(joined.count("audio"), 1);
}

} // namespace
