// The adapter's plans for program streams, merges and the picture size of H.264 vectors: a merge
// of copied parts is joined by ffmpeg's concat demuxer, each part first cut to its picture, and a
// "-2" side of a scale filter is written out as the number the level is chosen for.

#include "convertAndProfile/encoder/KWMEncoderCommand.h"

#include "support/CommandWords.h"

#include <gtest/gtest.h>

namespace {

using velmora::test::words;

KWMEncoderPlan plan(const char *vector)
{
    KWMEncoderPlanContext context;
    context.workFolder = QStringLiteral("/run");
    return KWMEncoderMakePlan(words(vector), 0, context);
}

TEST(KWMEncoderProgramStreamTest, MergedProgramStreamPartsAreJoinedByFFmpeg)
{
    const struct {
        const char *given;
        const char *format;
    } rows[] = {
        // The merge builders' block: no -mpegopts, so a plain MPEG-2 program stream.
        {"/tmp/p/a_T2.mpg /tmp/p/a_T3.mpg -of mpeg -oac copy -ovc copy -o /out/a.mpg -cache 8192", "vob"},
        {"/tmp/p/a_T2.mpg /tmp/p/a_T3.mpg -of mpeg -mpegopts format=dvd:tsaf -oac copy -ovc copy -o /out/a.mpg", "dvd"},
        {"/tmp/p/a_T2.mpg /tmp/p/a_T3.mpg -of mpeg -nosound -ovc copy -o /out/a.mpg", "vob"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.given);
        const KWMEncoderPlan result = plan(row.given);
        ASSERT_TRUE(result.refusal.isNull()) << result.refusal.toStdString();
        EXPECT_EQ(result.route, KWMEncoderRoute::FFmpegConcat);
        EXPECT_EQ(result.parts, (QList<QByteArray>{"/tmp/p/a_T2.mpg", "/tmp/p/a_T3.mpg"}));
        ASSERT_EQ(result.steps.size(), 1);
        EXPECT_EQ(result.steps[0].program, KWMEncoderProgram::FFmpeg);
        EXPECT_EQ(result.steps[0].output, QByteArray("/out/a.mpg"));
        EXPECT_EQ(result.steps[0].arguments.join(' ').toStdString(),
                  "-hide_banner -nostdin -nostats -progress pipe:1 -y -f concat -safe 0 -i /run/parts.txt "
                  "-map 0:v? -map 0:a? -c copy -f " + std::string(row.format) + " /out/a.mpg");
    }

    // Parts that are re-encoded while they are joined still go through mencoder, then an AVI.
    const KWMEncoderPlan encoded = plan("/tmp/p/a_T2.mpg /tmp/p/a_T3.mpg -of mpeg -oac twolame -ovc lavc -o /out/a.mpg");
    EXPECT_EQ(encoded.route, KWMEncoderRoute::MEncoderThenFFmpeg);
    ASSERT_EQ(encoded.steps.size(), 2);
    EXPECT_EQ(encoded.steps[0].arguments.join(' '),
              "/tmp/p/a_T2.mpg /tmp/p/a_T3.mpg -of avi -oac twolame -ovc lavc -o /run/intermediate.avi");
    EXPECT_EQ(encoded.steps[1].arguments.join(' '),
              "-hide_banner -nostdin -nostats -progress pipe:1 -y -fflags +genpts -i /run/intermediate.avi "
              "-map 0:v? -map 0:a? -c copy -f vob /out/a.mpg");
}

TEST(KWMEncoderProgramStreamTest, CopiedPartsAreCutToTheirPictureThenJoinedByFFmpeg)
{
    KWMEncoderPlanContext context;
    context.workFolder = QStringLiteral("/run");
    // The second part's picture cannot be read: it is joined as it is.
    context.partVideoSeconds = [](const QByteArray &path) { return path.contains("_T2") ? 3.08 : 0.0; };
    const struct {
        const char *given;
        const char *format;
        const char *suffix;
    } rows[] = {
        {"/tmp/p/a_T2.avi /tmp/p/a_T3.avi -of avi -oac copy -ovc copy -o /out/a.avi -cache 8192", "avi", "avi"},
        {"/tmp/p/a_T2.wmv /tmp/p/a_T3.wmv -of lavf -lavfopts format=asf -oac copy -ovc copy -o /out/a.wmv", "asf", "wmv"},
        {"/tmp/p/a_T2.flv /tmp/p/a_T3.flv -of lavf -lavfopts format=flv -oac copy -ovc copy -o /out/a.flv", "flv", "flv"},
        {"/tmp/p/a_T2.mpg /tmp/p/a_T3.mpg -of mpeg -oac copy -ovc copy -o /out/a.mpg", "vob", "mpg"},
        {"/tmp/p/a_T2.mp4 /tmp/p/a_T3.mp4 -of lavf -lavfopts format=ipod -oac faac -faacopts br=128 -ovc copy "
         "-o /out/a.mp4", "ipod", "mp4"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.given);
        const KWMEncoderPlan result = KWMEncoderMakePlan(words(row.given), 0, context);
        ASSERT_TRUE(result.refusal.isNull()) << result.refusal.toStdString();
        EXPECT_EQ(result.route, KWMEncoderRoute::FFmpegConcat);
        const std::string suffix = row.suffix, format = row.format;
        EXPECT_EQ(result.parts, (QList<QByteArray>{"/tmp/p/a_T2." + QByteArray(row.suffix), "/tmp/p/a_T3." + QByteArray(row.suffix)}));
        EXPECT_EQ(result.concatList.toStdString(),
                  "file '/run/part-1." + suffix + "'\nfile '/tmp/p/a_T3." + suffix + "'\n");
        ASSERT_EQ(result.steps.size(), 2);
        EXPECT_EQ(result.steps[0].program, KWMEncoderProgram::FFmpeg);
        EXPECT_FALSE(result.steps[0].joinsParts);
        EXPECT_EQ(result.steps[0].output.toStdString(), "/run/part-1." + suffix);
        EXPECT_EQ(result.steps[0].arguments.join(' ').toStdString(),
                  "-hide_banner -nostdin -nostats -progress pipe:1 -y -i /tmp/p/a_T2." + suffix
                      + " -map 0:v? -map 0:a? -c copy -t 3.080 -f " + format + " /run/part-1." + suffix);
        EXPECT_TRUE(result.steps[1].joinsParts);
        EXPECT_EQ(result.steps[1].arguments.join(' ').toStdString(),
                  "-hide_banner -nostdin -nostats -progress pipe:1 -y -f concat -safe 0 -i /run/parts.txt "
                  "-map 0:v? -map 0:a? -c copy -f " + format + " /out/a." + suffix);
    }

    // One copied file is no join: mencoder's AVI goes to ffmpeg's program stream as for a title.
    EXPECT_EQ(KWMEncoderMakePlan(words("/tmp/p/a.avi -of mpeg -oac copy -ovc copy -o /out/a.mpg"), 0, context).route,
              KWMEncoderRoute::MEncoderThenFFmpeg);
}

TEST(KWMEncoderProgramStreamTest, FreeScaleSidesAreWrittenAsTheComputedSize)
{
    const struct {
        const char *chain;
        QSize source;
        double aspect;
        const char *resolved;
    } rows[] = {
        // NTSC 16:9: mencoder itself made 1282x720 of "scale=-2:720".
        {"pp,scale=-2:720,harddup", {720, 480}, 16.0 / 9, "pp,scale=1280:720,harddup"},
        {"yadif=0,scale=720:-2,expand=720:406,harddup", {720, 576}, 16.0 / 9, "yadif=0,scale=720:406,expand=720:406,harddup"},
        {"pp,crop=576:384:72:48,scale=640:426,harddup", {720, 480}, 16.0 / 9, "pp,crop=576:384:72:48,scale=640:426,harddup"},
        {"scale=-2:360:0:0:2,rotate=1", {720, 576}, 4.0 / 3, "scale=480:360:0:0:2,rotate=1"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.chain);
        QByteArray resolved;
        const QSize size = KWMEncoderChainOutputSize(row.chain, row.source, row.aspect, &resolved);
        EXPECT_EQ(resolved.toStdString(), row.resolved);
        // The written chain gives the same size again.
        EXPECT_EQ(KWMEncoderChainOutputSize(resolved, row.source, row.aspect), size);
    }
    // 1280x720 at 29.97 fits level 3.1; the 1282 mencoder made of it needed 3.2.
    EXPECT_EQ(KWMEncoderH264Level(1280, 720, 30000.0 / 1001), 31);
    EXPECT_EQ(KWMEncoderH264Level(1282, 720, 30000.0 / 1001), 32);
}

} // namespace
