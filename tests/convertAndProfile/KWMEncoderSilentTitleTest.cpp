// The adapter's plans for DVD titles that carry no sound: a title whose VOBs hold none of the
// chosen track's sound is encoded as its picture alone (alone and as a merge part), and a join
// gives a part without sound a silent track like the first part's that has one, and a part whose
// sound is in another codec that part's sound.

#include "convertAndProfile/encoder/KWMEncoderCommand.h"

#include "support/CommandWords.h"

#include <gtest/gtest.h>

namespace {

using velmora::test::words;

constexpr char kSilentTitleDevice[] = "/media/disc";

// Titles 1 and 2 list AC-3 stream 128; only title 2 holds any of it.
KWMEncoderPlanContext silentTitleContext(bool mergePart)
{
    KWMEncoderPlanContext context;
    context.workFolder = QStringLiteral("/run");
    context.soundToPictureEnd = mergePart;
    context.titleInfo = [](const QByteArray &device, int title) -> std::optional<KWMEncoderTitleInfo> {
        if (device != kSilentTitleDevice || title < 1 || title > 2)
            return std::nullopt;
        return KWMEncoderTitleInfo{3.0, {128}, "4:3", 352, 288, 25, {}, {}, {}, {}};
    };
    context.titleHoldsSound = [](const QByteArray &, int title, int streamId) { return title == 2 && streamId == 128; };
    return context;
}

QByteArray joinedWords(const QList<QByteArray> &list)
{
    return list.join(' ');
}

TEST(KWMEncoderSilentTitleTest, ATitleWithoutTheChosenTracksSoundIsEncodedAsItsPicture)
{
    const char *const vectors[] = {
        // AVI (MP3 by mencoder), MP4 (AAC by ffmpeg after mencoder), MPEG-2 (a program stream).
        "dvd://%1 -dvd-device /media/disc -aid 0 -of avi -ovc xvid -xvidencopts bitrate=800 -channels 2 -srate 48000 "
        "-oac mp3lame -lameopts mode=0:cbr:br=128 -o /out/T%1.avi",
        "dvd://%1 -dvd-device /media/disc -aid 0 -of lavf -lavfopts format=ipod -ovc x264 -x264encopts bitrate=800 "
        "-oac faac -faacopts br=128:mpeg=4:object=2 -channels 2 -o /out/T%1.mp4",
        "dvd://%1 -dvd-device /media/disc -aid 0 -of mpeg -ovc lavc -lavcopts vcodec=mpeg2video -oac twolame "
        "-o /out/T%1.mpg",
    };
    for (const char *vector : vectors) {
        for (const bool mergePart : {false, true}) {
            for (const int title : {1, 2}) {
                const QByteArray given = QString::fromLatin1(vector).arg(title).toUtf8();
                SCOPED_TRACE(testing::Message() << given.constData() << (mergePart ? " (merge part)" : ""));
                const KWMEncoderPlan result = KWMEncoderMakePlan(words(given.constData()), 0, silentTitleContext(mergePart));
                ASSERT_TRUE(result.refusal.isNull()) << result.refusal.toStdString();
                ASSERT_FALSE(result.steps.isEmpty());
                const KWMEncoderStep &encode = result.steps.first();
                ASSERT_EQ(encode.program, KWMEncoderProgram::MEncoder);
                const bool silent = title == 1;
                EXPECT_EQ(encode.arguments.contains("-nosound"), silent);
                EXPECT_EQ(encode.expectsAudio, !silent);
                EXPECT_EQ(encode.arguments.contains("a52,"), !silent) << "no sound to decode";
                // A silent part is not padded with sound it lacks: the join gives it silence.
                bool padded = false;
                for (const KWMEncoderStep &step : result.steps)
                    padded = padded || !step.soundToPictureOf.isEmpty();
                EXPECT_EQ(padded, mergePart && !silent);
            }
        }
    }
}

TEST(KWMEncoderSilentTitleTest, AJoinGivesAPartWithoutSoundSilenceLikeTheFirstSoundingParts)
{
    KWMEncoderPlanContext context;
    context.workFolder = QStringLiteral("/run");
    context.partVideoSeconds = [](const QByteArray &path) { return path.contains("_T3") ? 2.0 : 3.0; };
    // Parts 1 and 3 carry no sound; part 2 MP3 at 44.1 kHz, mono, 96 kbit/s.
    context.partSoundFormat = [](const QByteArray &path) -> std::optional<KWMEncoderSoundFormat> {
        if (!path.contains("_T2"))
            return std::nullopt;
        return KWMEncoderSoundFormat{"libmp3lame", 44100, 1, 96000};
    };
    const KWMEncoderPlan result = KWMEncoderMakePlan(
        words("/p/a_T1.avi /p/a_T2.avi /p/a_T3.avi -of avi -oac copy -ovc copy -o /out/a.avi"), 0, context);
    ASSERT_TRUE(result.refusal.isNull()) << result.refusal.toStdString();
    EXPECT_EQ(result.route, KWMEncoderRoute::FFmpegConcat);
    ASSERT_EQ(result.steps.size(), 4);
    const std::string head = "-hide_banner -nostdin -nostats -progress pipe:1 -y ";
    const auto silence = [&head](int part, const char *seconds) {
        const std::string n = std::to_string(part);
        return head + "-i /p/a_T" + n + ".avi -f lavfi -i anullsrc=r=44100:cl=stereo -map 0:v -map 1:a -c:v copy "
               "-c:a libmp3lame -b:a 96000 -ar 44100 -ac 1 -t " + seconds + " -f avi /run/part-" + n + ".avi";
    };
    EXPECT_EQ(joinedWords(result.steps[0].arguments).toStdString(), silence(1, "3.000"));
    EXPECT_EQ(joinedWords(result.steps[1].arguments).toStdString(),
              head + "-i /p/a_T2.avi -map 0:v? -map 0:a? -c copy -t 3.000 -f avi /run/part-2.avi");
    EXPECT_EQ(joinedWords(result.steps[2].arguments).toStdString(), silence(3, "2.000"));
    EXPECT_TRUE(result.steps[3].joinsParts);

    // Parts that all lack sound are joined as they are.
    context.partSoundFormat = [](const QByteArray &) { return std::optional<KWMEncoderSoundFormat>(); };
    const KWMEncoderPlan mute =
        KWMEncoderMakePlan(words("/p/a_T1.avi /p/a_T3.avi -of avi -nosound -ovc copy -o /out/a.avi"), 0, context);
    ASSERT_EQ(mute.steps.size(), 3);
    for (const KWMEncoderStep &step : mute.steps)
        EXPECT_FALSE(joinedWords(step.arguments).contains("anullsrc")) << joinedWords(step.arguments).toStdString();
}

TEST(KWMEncoderSilentTitleTest, AJoinWritesAPartsSoundInAnotherCodecLikeTheFirstSoundingParts)
{
    KWMEncoderPlanContext context;
    context.workFolder = QStringLiteral("/run");
    // Part 3's picture length cannot be read.
    context.partVideoSeconds = [](const QByteArray &path) { return path.contains("_T3") ? 0.0 : 3.0; };
    // Part 1 AC-3 48 kHz stereo 192 kbit/s; parts 2 and 3 MP2 224 kbit/s.
    context.partSoundFormat = [](const QByteArray &path) -> std::optional<KWMEncoderSoundFormat> {
        if (path.contains("_T1"))
            return KWMEncoderSoundFormat{"ac3", 48000, 2, 192000};
        return KWMEncoderSoundFormat{"mp2", 48000, 2, 224000};
    };
    const KWMEncoderPlan result = KWMEncoderMakePlan(
        words("/p/a_T1.mpg /p/a_T2.mpg /p/a_T3.mpg -of mpeg -mpegopts format=dvd -oac copy -ovc copy -o /out/a.mpg"), 0,
        context);
    ASSERT_TRUE(result.refusal.isNull()) << result.refusal.toStdString();
    EXPECT_EQ(result.route, KWMEncoderRoute::FFmpegConcat);
    ASSERT_EQ(result.steps.size(), 4);
    const std::string head = "-hide_banner -nostdin -nostats -progress pipe:1 -y ";
    EXPECT_EQ(joinedWords(result.steps[0].arguments).toStdString(),
              head + "-i /p/a_T1.mpg -map 0:v? -map 0:a? -c copy -t 3.000 -f dvd /run/part-1.mpg");
    const std::string asAC3 = "-map 0:v? -map 0:a:0 -c:v copy -c:a ac3 -b:a 192000 -ar 48000 -ac 2 ";
    EXPECT_EQ(joinedWords(result.steps[1].arguments).toStdString(),
              head + "-i /p/a_T2.mpg " + asAC3 + "-t 3.000 -f dvd /run/part-2.mpg");
    EXPECT_EQ(joinedWords(result.steps[2].arguments).toStdString(),
              head + "-i /p/a_T3.mpg " + asAC3 + "-f dvd /run/part-3.mpg");
    ASSERT_TRUE(result.steps[3].joinsParts);
    EXPECT_EQ(result.concatList, "file '/run/part-1.mpg'\nfile '/run/part-2.mpg'\nfile '/run/part-3.mpg'\n");
}

} // namespace
