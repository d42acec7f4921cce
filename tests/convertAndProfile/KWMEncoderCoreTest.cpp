// The encoder core's pure side (status lines, summaries, the adapter's plan, the judgement of a
// step) and the core and its driver run against a fake mencoder: runs that exit 0 without a
// result, Stop (exit 2), crashes, and Stop while the caller holds the lock its event callback
// needs.

#include "convertAndProfile/encoder/KWMEncoderCommand.h"
#include "convertAndProfile/encoder/KWMEncoderCore.h"
#include "convertAndProfile/encoder/KWQBVideoCore.h"

#include "support/CommandWords.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

using velmora::test::makeTempDir;
using velmora::test::writeFile;

namespace {

using velmora::test::msSince;
using velmora::test::TestClock;
using velmora::test::waitFor;
using velmora::test::words;

// Turns an argument list into one text so that a whole command line can be compared at once. The
// join hides where one argument ends: the device path, which holds a blank, looks the same as two
// arguments here.
QByteArray joined(const QList<QByteArray> &list)
{
    return list.join(' ');
}

// ---- Status lines ----

struct StatusRow {
    const char *line;
    // Seconds. The expected numbers are written as the text shows them, so that the parser's
    // double can be compared directly.
    double position;
    qint64 frames;
    int percent;
    double fps;
};

// Captured from Debian's mencoder (the last one in mencoder's own format with larger figures).
const StatusRow kStatusRows[] = {
    {"Pos:  19.9s    601f (100%)  0.00fps Trem:   0min   0mb  A-V:0.016 [281:128]", 19.9, 601, 100, 0.0},
    {"Pos:   1.5s     40f (31%) 24.35fps Trem:   0min   0mb  A-V:0.076 [0:140]", 1.5, 40, 31, 24.35},
    {"Pos:   0.0s      1f ( 0%)  0.00fps Trem:   0min   3mb  A-V:0.000 [0:0]", 0.0, 1, 0, 0.0},
    {"Pos:   7.8s    196f ( 0%)  0.00fps Trem:   0min 155mb  A-V:-0.004 [1362:128]", 7.8, 196, 0, 0.0},
    {"Pos:   7.8s    200f (99%) 33.20fps Trem:   0min   1mb  A-V:0.032 [1085:139]", 7.8, 200, 99, 33.2},
    {"Pos:3601.2s  90030f (50%) 123.45fps Trem:  59min 700mb  A-V:0.000 [1200:128]", 3601.2, 90030, 50, 123.45},
};

// Feeds whole lines to the parser and the classifier. Both must agree on the same text, because a
// line that parses but is classed as something else would be handled as ordinary output by code
// that asks for the kind first.
TEST(KWMEncoderStatusLineTest, ReadsEveryFieldOfRealLines)
{
    for (const StatusRow &row : kStatusRows) {
        SCOPED_TRACE(row.line);
        const std::optional<KWMEncoderStatus> status = KWMEncoderParseStatusLine(row.line);
        // Must be an ASSERT: the lines below dereference the optional, which is undefined when it
        // is empty.
        ASSERT_TRUE(status);
        EXPECT_DOUBLE_EQ(status->position, row.position);
        EXPECT_EQ(status->frames, row.frames);
        EXPECT_EQ(status->percent, row.percent);
        EXPECT_DOUBLE_EQ(status->fps, row.fps);
        EXPECT_EQ(KWMEncoderClassifyLine(row.line), KWMEncoderLineKind::Status);
    }
}

// A line cut at any byte reports nothing, or only fields that equal the whole line's: a number
// cut short ("19.9s" read as "1") must never reach the progress figures.
TEST(KWMEncoderStatusLineTest, LinesCutAtEveryByteNeverGiveAShortenedNumber)
{
    for (const StatusRow &row : kStatusRows) {
        // Kept whole for the check after the loop, which looks for the "s" that ends the position.
        // The search starts at index 4 to pass over the "s" in "Pos:". In "Pos:  19.9s" it finds
        // index 10, so the first 11 bytes must already parse.
        const QByteArray line(row.line);
        // The loop includes both ends: cut 0 tests the empty line and cut line.size() tests the
        // full one.
        for (qsizetype cut = 0; cut <= line.size(); ++cut) {
            const QByteArray prefix = line.left(cut);
            SCOPED_TRACE(prefix.toStdString());
            const std::optional<KWMEncoderStatus> status = KWMEncoderParseStatusLine(prefix);
            // No status at all is an accepted answer for a short prefix. Once there is a status,
            // its position must already be the whole number, which is why the next check has no
            // guard.
            if (!status)
                continue;
            EXPECT_DOUBLE_EQ(status->position, row.position);
            // -1 marks a figure that the parser did not find complete. With "Pos:  19.9s    60"
            // the frames must stay -1, because 60 could be the start of 601; the same goes for the
            // percentage and the frame rate below.
            if (status->frames != -1) {
                EXPECT_EQ(status->frames, row.frames);
            }
            if (status->percent != -1) {
                EXPECT_EQ(status->percent, row.percent);
            }
            if (status->fps != -1) {
                EXPECT_DOUBLE_EQ(status->fps, row.fps);
            }
        }
        // The position is complete once its "s" arrived.
        EXPECT_TRUE(KWMEncoderParseStatusLine(line.left(line.indexOf('s', 4) + 1)));
    }
}

// The wanted summaries differ from similar lines only in details: the size must be present and
// above zero, and the capital in "Audio stream:" matters, since the track list prints "audio
// stream:" in lower case. A looser match would let a run without sound pass as one that wrote
// sound.
TEST(KWMEncoderStatusLineTest, ClassifiesTheLinesTheRunActsOn)
{
    const struct {
        const char *line;
        KWMEncoderLineKind kind;
    } rows[] = {
        {"MPEG-PS file format detected.", KWMEncoderLineKind::FormatDetected},
        {"AVI file format detected.", KWMEncoderLineKind::FormatDetected},
        {"Video stream: 1376.045 kbit/s  (172005 B/s)  size: 1252201 bytes  7.280 secs  201 frames",
         KWMEncoderLineKind::VideoSummary},
        {"Video stream:    0.800 kbit/s  (100 B/s)  size: 784 bytes  7.840 secs  200 frames",
         KWMEncoderLineKind::VideoSummary},
        {"Audio stream:  127.951 kbit/s  (15993 B/s)  size: 2089 bytes  0.131 secs", KWMEncoderLineKind::AudioSummary},
        // Nothing written is no summary; a summary cut before its figures neither.
        {"Video stream:    0.000 kbit/s  (0 B/s)  size: 0 bytes  0.000 secs  0 frames", KWMEncoderLineKind::Other},
        {"Audio stream:    0.000 kbit/s  (0 B/s)  size: 0 bytes  0.000 secs", KWMEncoderLineKind::Other},
        {"Video stream: 1376.045 kbit/s  (172005 B/s)  size: 125", KWMEncoderLineKind::Other},
        // The DVD's track list is not the audio summary.
        {"audio stream: 0 format: ac3 (stereo) language: en aid: 128.", KWMEncoderLineKind::Other},
        {"Skipping frame!", KWMEncoderLineKind::Other},
        {"", KWMEncoderLineKind::Other},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(KWMEncoderClassifyLine(row.line), row.kind);
    }
    // A summary is no status line although it holds numbers, and a "Pos:" whose "s" follows no
    // digits gives no position rather than 0.
    EXPECT_FALSE(KWMEncoderParseStatusLine("Video stream: 1376.045 kbit/s"));
    EXPECT_FALSE(KWMEncoderParseStatusLine("Pos: s"));
}

// Two sources for the percentage. With a known length, the position decides and the reported
// figure is ignored: 3.0 of 6.0 s gives 50 although 72 was reported, and 6.2 of 6.0 s is held at
// 100. With length 0 the reported figure is passed on, including -1 for unknown.
TEST(KWMEncoderStatusLineTest, PercentIsThePositionAgainstTheRunOrMEncodersFigureForMerges)
{
    const struct {
        double position;
        int reported;
        double seconds;
        int percent;
    } rows[] = {
        {3.0, 72, 6.0, 50},      // an "-ss" run: mencoder's figure is of the whole title
        {6.2, 99, 6.0, 100},     // clamped
        {0.0, 48, 6.0, 0},
        {7.8, 0, 0.0, 0},        // a merge: the figure restarts with every part
        {8.4, 21, 0.0, 21},
        {-1, -1, 0.0, -1},
    };
    for (const auto &row : rows) {
        // A new status for each row, so that no figure is carried over from the row before; just
        // the two fields that matter for the percentage are set.
        KWMEncoderStatus status;
        status.position = row.position;
        status.percent = row.reported;
        EXPECT_EQ(KWMEncoderPercent(status, row.seconds), row.percent) << row.position << " " << row.seconds;
    }
}

// ---- The adapter's plan ----

const char kDevice[] = "/discs/Movie Disc";

// Title 1: two AC-3 tracks; title 2: one MPEG audio track; title 4: a 16:9 PAL picture; title 5:
// one LPCM track; title 6: two AC-3 tracks whose first packets come in the other order, the
// first track's sound 0.295 s after the first picture, and two subpictures, the second first.
std::optional<KWMEncoderTitleInfo> fakeTitle(const QByteArray &device, int title)
{
    // The device must match in full. If the path were split at its blank, the title would count as
    // unknown, and the rows that expect "-aid 1" to become 129 would fail. Title 3 is left out on
    // purpose: rows use it as the title that cannot be read.
    if (device != kDevice || (title != 1 && title != 2 && title != 4 && title != 5 && title != 6))
        return std::nullopt;
    if (title == 6) {
        KWMEncoderTitleInfo info{4.0, {128, 129}, {}, 0, 0, 0, {}, {}, {}, {}};
        // Seconds from the first picture to each track's first sound, in the order of the stream
        // list: 0.295 belongs to 128 and 0.01 to 129. The plan rows show that the first is filled
        // with silence (295 ms) and the second is left alone.
        info.audioLeads = {0.295, 0.01};
        // Once the plan switches to libavformat's reader, tracks are numbered in the order in
        // which they turn up in the file. Stream 128 is second here, so a given "-aid 0" has to
        // come out as "-aid 1" and not as 128.
        info.audioStreamsInFileOrder = {129, 128};
        // The same renumbering for subpictures: "-sid 0" is found at index 1 of this list and
        // becomes "-sid 1".
        info.subpicturesInFileOrder = {1, 0};
        return info;
    }
    // The one title with a known shape, picture size and frame rate. The rows for "-aspect", the
    // worked-out scale and the H.264 level depend on it; the other titles have zeros there and
    // keep their scale filters as given.
    if (title == 4)
        return KWMEncoderTitleInfo{6.0, {128}, "16:9", 720, 576, 25, {}, {}, {}, {}};
    if (title == 5)
        return KWMEncoderTitleInfo{8.0, {160}, {}, 0, 0, 0, {}, {}, {}, {}};
    // Title 1 runs 8 s and title 2 runs 3 s. These lengths come back as the expected seconds of
    // runs without a trim, and less the "-ss" value for runs that start later.
    return title == 1 ? KWMEncoderTitleInfo{8.0, {128, 129}, {}, 0, 0, 0, {}, {}, {}, {}}
                      : KWMEncoderTitleInfo{3.0, {0}, {}, 0, 0, 0, {}, {}, {}, {}};
}

// Builds a plan from a vector written as one line of text. A duration of 0 means that the caller
// gave no length, and mergePart asks for sound that reaches the end of the picture.
KWMEncoderPlan plan(const QByteArray &vector, int duration = 0, bool mergePart = false)
{
    KWMEncoderPlanContext context;
    // The temporary files of a plan are named below this folder, which is why the expected
    // arguments contain "/run/intermediate.avi" and the like.
    context.workFolder = QStringLiteral("/run");
    context.soundToPictureEnd = mergePart;
    context.titleInfo = fakeTitle;
    // The text is split first and the placeholders are filled in afterwards. In the other order
    // "/discs/Movie Disc" would fall apart into two arguments, and so would the "keep origin" that
    // is written with %SP%.
    QList<QByteArray> arguments = words(vector.constData());
    for (QByteArray &word : arguments)
        word.replace("%DEV%", kDevice).replace("%SP%", " ");
    // The device path has a blank: it is one argument.
    return KWMEncoderMakePlan(arguments, duration, context);
}

// For expected texts only. These are compared in joined form, so the blank in the path does no
// harm here. The parameter is taken by value because replace changes it in place.
QByteArray withDevice(QByteArray text)
{
    return text.replace("%DEV%", kDevice);
}

// One vector and the plan expected from it. The texts are compared word for word and in order, so
// a change in where the adapter puts an added option shows up here as well.
struct PlanRow {
    const char *name;
    const char *given;   // after slot 0; %DEV% is the device path
    // Seconds, as the caller hands them over beside the vector; 0 when there is none. The bound
    // inside the vector is separate: one row gives "-endpos 7.9" with a duration of 0.
    int duration;
    // Arguments are replaced where they stand, and most additions go to the end. In these rows
    // "-ac a52," appears when a readable title's sound is decoded, and "-noskip" when its picture
    // is encoded as well. A row that copies the picture gets "-ac a52," alone, as nothing is
    // encoded whose frames could be skipped.
    const char *mencoder;    // the mencoder step's arguments
    // A second program is expected where the sound needs AAC, AC-3 or silence in front, or where a
    // program stream is written. With "-c copy" it merely changes the container; otherwise it
    // encodes the sound and takes the bit rate from the vector, for instance "br=96" becomes "-b:a
    // 96k".
    const char *ffmpeg;      // the ffmpeg step's, or "" for none
    // The length that progress is measured against. Title 1 has 8 s: "-ss 2" leaves 6, "-endpos 3"
    // makes it 3, and a bound at 7.9 counts as the full 8. An unreadable title gives 0, for which
    // the percentage falls back on the reported figure.
    double seconds;
};

// Some rows come in pairs that mark a limit. A bound that reaches the end is dropped and dvdnav
// becomes dvd, while a bound inside the title keeps both. For x264 on title 4, "-2:720" becomes
// 1280:720 and the level rises from 30 to 31; "720:-2" becomes 720:406 (405 made even) and level
// 30 stays. LPCM copied into AVI turns into PCM, but into FLV it is left as written.
const PlanRow kPlanRows[] = {
    {"DivX AVI: -aid position 1 is AC-3 stream 129",
     "dvd://1 -dvd-device %DEV% -ss 0 -of avi -ffourcc DX50 -ovc lavc -lavcopts vcodec=mpeg4:vbitrate=1200:autoaspect:keyint=132:threads=2 "
     "-vf pp,scale=640:-2,eq2=1:1:0:1,harddup,fixpts -aspect 16:9 -ofps 25 -info name=\"M\" -aid 1 -channels 2 "
     "-af lavcresample=44100,volnorm=1 -oac mp3lame -lameopts mode=0:cbr:br=128 -o /out/M_T1.avi",
     0,
     "dvd://1 -dvd-device %DEV% -ss 0 -of avi -ffourcc DX50 -ovc lavc -lavcopts vcodec=mpeg4:vbitrate=1200:autoaspect:keyint=132:threads=2 "
     "-vf pp,scale=640:-2,eq2=1:1:0:1,harddup,fixpts -aspect 16:9 -ofps 25 -info name=\"M\" -aid 129 -channels 2 "
     "-af lavcresample=44100,volnorm=1 -oac mp3lame -lameopts mode=0:cbr:br=128 -o /out/M_T1.avi -ac a52, -mc 0 -noskip",
     "", 8.0},
    {"trimmed title: the duration is the run's length",
     "dvd://1 -dvd-device %DEV% -ss 2 -ovc copy -oac mp3lame -of mpeg -mpegopts format=dvd:tsaf -aid 0 -o /out/M_T1.mpg -endpos 3",
     3,
     "dvd://1 -dvd-device %DEV% -ss 2 -ovc copy -oac mp3lame -of avi -aid 128 -o /run/intermediate.avi -endpos 3 -ac a52,",
     "-hide_banner -nostdin -nostats -progress pipe:1 -y -fflags +genpts -i /run/intermediate.avi -map 0:v? -map 0:a? "
     "-c copy -f dvd /out/M_T1.mpg", 3.0},
    {"H.264 iPod: faac through a temporary AVI and ffmpeg",
     "dvd://1 -dvd-device %DEV% -ss 0 -of lavf -lavfopts format=ipod -sws 2 -af volnorm=1 -srate 44100 -channels 2 "
     "-vf pp,scale=-2:360,eq2=1:1:0:1,harddup,fixpts -oac faac -faacopts br=96:mpeg=4:object=2:raw "
     "-ovc x264 -x264encopts crf=22:bitrate=800:global_header -info name=\"M\" -aid 0 -o /out/M_T1.m4v",
     0,
     "dvd://1 -dvd-device %DEV% -ss 0 -of avi -sws 2 -af volnorm=1 -srate 44100 -channels 2 "
     "-vf pp,scale=-2:360,eq2=1:1:0:1,harddup,fixpts -oac pcm "
     "-ovc x264 -x264encopts crf=22:bitrate=800:global_header -info name=\"M\" -aid 128 -o /run/intermediate.avi -ac a52, -mc 0 -noskip",
     "-hide_banner -nostdin -nostats -progress pipe:1 -y -i /run/intermediate.avi -map 0:v? -map 0:a? -c:v copy "
     "-c:a aac -b:a 96k -f ipod /out/M_T1.m4v",
     8.0},
    {"MPEG-4 first of two passes: no audio step, PCM into AVI, still /dev/null",
     "dvd://1 -dvd-device %DEV% -ss 0 -srate 48000 -of lavf -lavfopts format=mov -oac lavc -ovc lavc "
     "-lavcopts aglobal=1:vglobal=1:vcodec=mpeg4:acodec=libfaac:vbitrate=800:abitrate=128:threads=2:vpass=1 "
     "-passlogfile /tmp/QB_1 -channels 2 -nosound -o /dev/null -af volnorm=1",
     0,
     "dvd://1 -dvd-device %DEV% -ss 0 -srate 48000 -of avi -oac pcm -ovc lavc "
     "-lavcopts aglobal=1:vglobal=1:vcodec=mpeg4:acodec=libfaac:vbitrate=800:abitrate=128:threads=2:vpass=1 "
     "-passlogfile /tmp/QB_1 -channels 2 -nosound -o /dev/null -af volnorm=1",
     "", 8.0},
    {"MPEG-4 second pass into MOV: AAC at the lavc audio bit rate",
     "dvd://1 -dvd-device %DEV% -of lavf -lavfopts format=mov -oac lavc -ovc lavc "
     "-lavcopts vcodec=mpeg4:acodec=libfaac:abitrate=160:vpass=2 -aid 1 -o /out/M_T1.mov",
     0,
     "dvd://1 -dvd-device %DEV% -of avi -oac pcm -ovc lavc -lavcopts vcodec=mpeg4:acodec=libfaac:abitrate=160:vpass=2 "
     "-aid 129 -o /run/intermediate.avi -ac a52, -mc 0 -noskip",
     "-hide_banner -nostdin -nostats -progress pipe:1 -y -i /run/intermediate.avi -map 0:v? -map 0:a? -c:v copy "
     "-c:a aac -b:a 160k -f mov /out/M_T1.mov",
     8.0},
    {"MPEG-2 with MP2 through lavc: twolame, then ffmpeg writes the program stream",
     "dvd://1 -dvd-device %DEV% -ss 0 -channels 2 -oac lavc -ovc lavc -of mpeg -mpegopts format=mpeg2 "
     "-lavcopts vcodec=mpeg2video:vbitrate=4000:acodec=mp2:abitrate=192 -aid 0 -o /out/M_T1.mpg",
     0,
     "dvd://1 -dvd-device %DEV% -ss 0 -channels 2 -oac twolame -ovc lavc -of avi "
     "-lavcopts vcodec=mpeg2video:vbitrate=4000:acodec=mp2:abitrate=192 -aid 128 -o /run/intermediate.avi -ac a52, -mc 0 -noskip -twolameopts br=192",
     "-hide_banner -nostdin -nostats -progress pipe:1 -y -fflags +genpts -i /run/intermediate.avi -map 0:v? -map 0:a? "
     "-c copy -f vob /out/M_T1.mpg", 8.0},
    {"MPEG-2 with AC-3 through lavc: ffmpeg writes the DVD stream",
     "dvd://1 -dvd-device %DEV% -oac lavc -ovc lavc -of mpeg -mpegopts format=dvd:tsaf "
     "-lavcopts vcodec=mpeg2video:acodec=ac3_fixed:abitrate=192 -o /out/M_T1.mpg",
     0,
     "dvd://1 -dvd-device %DEV% -oac pcm -ovc lavc -of avi -lavcopts vcodec=mpeg2video:acodec=ac3_fixed:abitrate=192 "
     "-o /run/intermediate.avi -ac a52, -mc 0 -noskip",
     "-hide_banner -nostdin -nostats -progress pipe:1 -y -i /run/intermediate.avi -map 0:v? -map 0:a? -c:v copy "
     "-c:a ac3 -b:a 192k -f dvd /out/M_T1.mpg",
     8.0},
    {"FLV: mv0 and cbp as private flags",
     "dvd://1 -dvd-device %DEV% -of lavf -lavfopts format=flv -oac mp3lame -ovc lavc "
     "-lavcopts vcodec=flv:vbitrate=800:mbd=2:mv0:trell:v4mv:cbp:last_pred=3 -aid 0 -o /out/M_T1.flv",
     0,
     "dvd://1 -dvd-device %DEV% -of lavf -lavfopts format=flv -oac mp3lame -ovc lavc "
     "-lavcopts vcodec=flv:vbitrate=800:mbd=2:trell:v4mv:last_pred=3:o=mpv_flags=+mv0+cbp_rd -aid 128 -o /out/M_T1.flv -ac a52, -mc 0 -noskip",
     "", 8.0},
    {"\"keep origin\" and 0 for rate and channels are left out",
     "dvd://1 -dvd-device %DEV% -srate keep%SPorigin -channels 0 -af lavcresample=keep%SPorigin,volume=8 "
     "-ovc lavc -oac mp3lame -o /out/M_T1.avi",
     0,
     "dvd://1 -dvd-device %DEV% -af volume=8 -ovc lavc -oac mp3lame -o /out/M_T1.avi -ac a52, -mc 0 -noskip",
     "", 8.0},
    {"a copied MPEG audio track goes through an AVI into ffmpeg's DVD muxer",
     "dvd://2 -dvd-device %DEV% -ss 0 -ovc copy -oac copy -of mpeg -mpegopts format=dvd:tsaf -aid 0 -o /out/M_T2.mpg",
     0,
     "dvd://2 -dvd-device %DEV% -ss 0 -ovc copy -oac copy -of avi -aid 0 -o /run/intermediate.avi -mc 0",
     "-hide_banner -nostdin -nostats -progress pipe:1 -y -fflags +genpts -i /run/intermediate.avi -map 0:v? -map 0:a? "
     "-c copy -f dvd /out/M_T2.mpg", 3.0},
    {"a silent MPEG-2 goes through an AVI too",
     "dvd://2 -dvd-device %DEV% -ss 0 -oac copy -channels 1 -ovc lavc -of mpeg -mpegopts format=dvd:tsaf -nosound "
     "-o /out/M_T2.mpg",
     0,
     "dvd://2 -dvd-device %DEV% -ss 0 -oac copy -channels 1 -ovc lavc -of avi -nosound -o /run/intermediate.avi",
     "-hide_banner -nostdin -nostats -progress pipe:1 -y -fflags +genpts -i /run/intermediate.avi -map 0:v? -map 0:a? "
     "-c copy -f dvd /out/M_T2.mpg", 3.0},
    {"an unbounded dvdnav title is read as dvd:// to its end, never with a bound at the end",
     "dvdnav://1 -dvd-device %DEV% -ss 2 -ovc copy -oac mp3lame -of mpeg -aid 1 -o /out/M_T1.mpg",
     0,
     "dvd://1 -dvd-device %DEV% -ss 2 -ovc copy -oac mp3lame -of avi -aid 129 -o /run/intermediate.avi -ac a52,",
     "-hide_banner -nostdin -nostats -progress pipe:1 -y -fflags +genpts -i /run/intermediate.avi -map 0:v? -map 0:a? "
     "-c copy -f vob /out/M_T1.mpg", 6.0},
    {"a bound that reaches the title's end is dropped",
     "dvdnav://1 -dvd-device %DEV% -ss 2 -ovc copy -oac mp3lame -of mpeg -aid 1 -o /out/M_T1.mpg -endpos 6",
     6,
     "dvd://1 -dvd-device %DEV% -ss 2 -ovc copy -oac mp3lame -of avi -aid 129 -o /run/intermediate.avi -ac a52,",
     "-hide_banner -nostdin -nostats -progress pipe:1 -y -fflags +genpts -i /run/intermediate.avi -map 0:v? -map 0:a? "
     "-c copy -f vob /out/M_T1.mpg", 6.0},
    {"a bound within a frame of the end counts as the end",
     "dvd://1 -dvd-device %DEV% -ss 0 -ovc copy -oac mp3lame -of mpeg -o /out/M_T1.mpg -endpos 7.9",
     0,
     "dvd://1 -dvd-device %DEV% -ss 0 -ovc copy -oac mp3lame -of avi -o /run/intermediate.avi -ac a52,",
     "-hide_banner -nostdin -nostats -progress pipe:1 -y -fflags +genpts -i /run/intermediate.avi -map 0:v? -map 0:a? "
     "-c copy -f vob /out/M_T1.mpg", 8.0},
    {"a bound inside the title stays, with the disc's navigation",
     "dvdnav://1 -dvd-device %DEV% -ss 2 -ovc copy -oac mp3lame -of mpeg -aid 1 -o /out/M_T1.mpg -endpos 3",
     3,
     "dvdnav://1 -dvd-device %DEV% -ss 2 -ovc copy -oac mp3lame -of avi -aid 129 -o /run/intermediate.avi -endpos 3 -ac a52,",
     "-hide_banner -nostdin -nostats -progress pipe:1 -y -fflags +genpts -i /run/intermediate.avi -map 0:v? -map 0:a? "
     "-c copy -f vob /out/M_T1.mpg", 3.0},
    {"\"keep origin\" gets the title's own display shape; a given one stays",
     "dvd://4 -dvd-device %DEV% -ss 0 -ovc lavc -vf pp,scale=-2:360,eq2=1:1:0:1,harddup,fixpts -oac mp3lame -o /out/M_T4.avi",
     0,
     "dvd://4 -dvd-device %DEV% -ss 0 -ovc lavc -vf pp,scale=-2:360,eq2=1:1:0:1,harddup,fixpts -oac mp3lame -o /out/M_T4.avi "
     "-ac a52, -mc 0 -noskip -aspect 16:9",
     "", 6.0},
    {"a given display shape stays",
     "dvd://4 -dvd-device %DEV% -ovc lavc -aspect 4:3 -vf pp,scale=320:-2 -oac mp3lame -o /out/M_T4.avi",
     0,
     "dvd://4 -dvd-device %DEV% -ovc lavc -aspect 4:3 -vf pp,scale=320:-2 -oac mp3lame -o /out/M_T4.avi -ac a52, -mc 0 -noskip",
     "", 6.0},
    {"H.264 at 1280x720 is written with the level it needs",
     "dvd://4 -dvd-device %DEV% -vf pp,scale=-2:720,harddup -ovc x264 "
     "-x264encopts bitrate=800:level_idc=30:nocabac:profile=baseline:level=30 -oac mp3lame -o /out/M_T4.avi",
     0,
     "dvd://4 -dvd-device %DEV% -vf pp,scale=1280:720,harddup -ovc x264 "
     "-x264encopts bitrate=800:level_idc=31:nocabac:profile=baseline:level=31 -oac mp3lame -o /out/M_T4.avi -ac a52, -mc 0 -noskip -aspect 16:9",
     "", 6.0},
    {"H.264 that fits level 3.0 keeps it",
     "dvd://4 -dvd-device %DEV% -vf pp,scale=720:-2,harddup -ovc x264 "
     "-x264encopts bitrate=800:level_idc=30:level=30 -oac mp3lame -o /out/M_T4.avi",
     0,
     "dvd://4 -dvd-device %DEV% -vf pp,scale=720:406,harddup -ovc x264 "
     "-x264encopts bitrate=800:level_idc=30:level=30 -oac mp3lame -o /out/M_T4.avi -ac a52, -mc 0 -noskip -aspect 16:9",
     "", 6.0},
    {"dvdnav of an unreadable title is read without navigation",
     "dvdnav://3 -dvd-device %DEV% -ss 0 -ovc copy -oac copy -of mpeg -aid 1 -o /out/M_T3.mpg",
     0,
     "dvd://3 -dvd-device %DEV% -ss 0 -ovc copy -oac copy -of avi -aid 1 -o /run/intermediate.avi",
     "-hide_banner -nostdin -nostats -progress pipe:1 -y -fflags +genpts -i /run/intermediate.avi -map 0:v? -map 0:a? "
     "-c copy -f vob /out/M_T3.mpg", 0.0},
    {"-aid past the title's tracks stays as written",
     "dvd://1 -dvd-device %DEV% -ovc copy -oac copy -aid 2 -o /out/M_T1.avi",
     0,
     "dvd://1 -dvd-device %DEV% -ovc copy -oac copy -aid 2 -o /out/M_T1.avi",
     "", 8.0},
    {"LPCM copied into AVI: as PCM (mencoder cannot copy LPCM)",
     "dvd://5 -dvd-device %DEV% -ss 0 -of avi -ffourcc DX50 -ovc lavc -lavcopts vcodec=mpeg4:vbitrate=1200 -aid 0 "
     "-oac copy -channels 2 -nosub -o /out/M_T5.avi",
     0,
     "dvd://5 -dvd-device %DEV% -ss 0 -of avi -ffourcc DX50 -ovc lavc -lavcopts vcodec=mpeg4:vbitrate=1200 -aid 160 "
     "-oac pcm -channels 2 -nosub -o /out/M_T5.avi -ac a52, -mc 0 -noskip",
     "", 8.0},
    {"LPCM copied into a program stream: PCM into the AVI, LPCM into the program stream",
     "dvd://5 -dvd-device %DEV% -ss 0 -oac copy -channels 2 -ovc lavc -of mpeg -mpegopts format=dvd:tsaf "
     "-lavcopts vcodec=mpeg2video:vbitrate=1500 -aid 0 -nosub -o /out/M_T5.mpg -mc 0",
     0,
     "dvd://5 -dvd-device %DEV% -ss 0 -oac pcm -channels 2 -ovc lavc -of avi "
     "-lavcopts vcodec=mpeg2video:vbitrate=1500 -aid 160 -nosub -o /run/intermediate.avi -mc 0 -ac a52, -noskip",
     "-hide_banner -nostdin -nostats -progress pipe:1 -y -fflags +genpts -i /run/intermediate.avi -map 0:v? -map 0:a? "
     "-c:v copy -c:a pcm_s16be -f dvd /out/M_T5.mpg",
     8.0},
    {"LPCM copied into a container taken for no PCM here: left as written",
     "dvd://5 -dvd-device %DEV% -ss 0 -ovc copy -oac copy -of lavf -lavfopts format=flv -aid 0 -nosub -o /out/M_T5.flv",
     0,
     "dvd://5 -dvd-device %DEV% -ss 0 -ovc copy -oac copy -of lavf -lavfopts format=flv -aid 160 -nosub -o /out/M_T5.flv",
     "", 8.0},
    {"sound 0.295 s after the picture: libavformat's reader and numbers, silence before the sound laid by ffmpeg",
     "dvd://6 -dvd-device %DEV% -ss 0 -ovc xvid -vf scale=720:406 -aid 0 -sid 0 -channels 2 -af lavcresample=44100 "
     "-oac mp3lame -o /out/M_T6.avi",
     0,
     "dvd://6 -dvd-device %DEV% -ss 0 -ovc xvid -vf scale=720:406 -aid 1 -sid 1 -channels 2 "
     "-af lavcresample=44100 -oac mp3lame -o /run/unpadded.avi -ac a52, -mc 0 -noskip -demuxer lavf",
     "-hide_banner -nostdin -nostats -progress pipe:1 -y -i /run/unpadded.avi -map 0:v -map 0:a -c:v copy "
     "-c:a libmp3lame -af adelay=delays=295:all=1,apad -shortest -avoid_negative_ts disabled -f avi /out/M_T6.avi",
     4.0},
    {"the other track of that title starts with the picture: mencoder's own reader",
     "dvd://6 -dvd-device %DEV% -ovc xvid -aid 1 -oac mp3lame -o /out/M_T6.avi",
     0,
     "dvd://6 -dvd-device %DEV% -ovc xvid -aid 129 -oac mp3lame -o /out/M_T6.avi -ac a52, -mc 0 -noskip",
     "", 4.0},
    {"a section from inside that title starts with its sound",
     "dvd://6 -dvd-device %DEV% -ss 2 -endpos 1 -ovc xvid -aid 0 -oac mp3lame -o /out/M_T6.avi",
     1,
     "dvd://6 -dvd-device %DEV% -ss 2 -endpos 1 -ovc xvid -aid 128 -oac mp3lame -o /out/M_T6.avi -ac a52, -mc 0 -noskip",
     "", 1.0},
    {"AAC audio only: ffmpeg writes ADTS without the frame numbers",
     "dvd://1 -dvd-device %DEV% -ss 0 -srate 44100 -ovc frameno -oac faac -faacopts br=128:mpeg=4:object=2 "
     "-of rawaudio -aid 1 -o /out/M_T1.aac -info name=\"M\"",
     0,
     "dvd://1 -dvd-device %DEV% -ss 0 -srate 44100 -ovc frameno -oac pcm -of avi -aid 129 -o /run/intermediate.avi -info name=\"M\" -ac a52,",
     "-hide_banner -nostdin -nostats -progress pipe:1 -y -i /run/intermediate.avi -vn -map 0:a? -c:a aac -b:a 128k "
     "-f adts /out/M_T1.aac",
     8.0},
};

TEST(KWMEncoderPlanTest, BuilderVectorsBecomeTheProgramsThatRunHere)
{
    for (const PlanRow &row : kPlanRows) {
        SCOPED_TRACE(row.name);
        const KWMEncoderPlan result = plan(row.given, row.duration);
        // A null refusal means that the plan was accepted; its text explains a failure here. The
        // following ASSERT protects the access to the first step.
        ASSERT_TRUE(result.refusal.isNull()) << result.refusal.toStdString();
        ASSERT_FALSE(result.steps.isEmpty());
        const KWMEncoderStep &first = result.steps.first();
        EXPECT_EQ(first.program, KWMEncoderProgram::MEncoder);
        // The expected text gets the same two replacements as the given one, but without
        // splitting, since the comparison is made on joined text.
        QByteArray expected = withDevice(row.mencoder);
        expected.replace("%SP%", " ");
        EXPECT_EQ(joined(first.arguments).toStdString(), expected.toStdString());
        const QByteArray ffmpeg(row.ffmpeg);
        // ASSERT, because the block below reads the second step.
        ASSERT_EQ(result.steps.size(), ffmpeg.isEmpty() ? 1 : 2);
        if (!ffmpeg.isEmpty()) {
            EXPECT_EQ(result.route, KWMEncoderRoute::MEncoderThenFFmpeg);
            EXPECT_EQ(result.steps[1].program, KWMEncoderProgram::FFmpeg);
            EXPECT_EQ(joined(result.steps[1].arguments).toStdString(), ffmpeg.toStdString());
            // The name tells what the second step is for: "unpadded" when ffmpeg only lays silence
            // around sound that mencoder has encoded, "intermediate" when it converts the sound or
            // changes the container.
            EXPECT_TRUE(first.output == "/run/intermediate.avi" || first.output == "/run/unpadded.avi");
            // The output is the last ffmpeg argument. The step's output field must name the same
            // file, or the check after the run would look at a different one.
            EXPECT_EQ(result.steps[1].output, result.steps[1].arguments.last());
        }
        // Compared for plans with one step and with two: the length describes the title's section
        // and not the work of a single program.
        EXPECT_DOUBLE_EQ(result.seconds, row.seconds);
        // Every departure from the vector is named for the log.
        if (joined(first.arguments) != withDevice(row.given).replace("%SP%", " ")) {
            EXPECT_FALSE(result.changes.isEmpty());
        }
    }
}

// One part of a merge, with the step that lengthens its sound. Parts whose sound ends before the
// picture would shift the sound of the parts that follow when they are joined.
struct PaddedPartRow {
    const char *name;
    const char *given;
    const char *padding;       // the arguments of the step that pads the sound, which writes the output
    // Read when the padding step starts, so it has to be a file that the step before has finished
    // writing. In these rows it is the output of the mencoder step.
    const char *pictureOf;     // the file whose picture's length the padding reaches
    const char *mencoderOutput;
};

// Two shapes. Where mencoder could write the final file itself, its output is moved to "unpadded"
// and a step is added. Where an ffmpeg step exists already, the padding is built into that step;
// in the program stream row its "-c copy" must become a picture copy and an MP2 encode, because a
// filter cannot work on copied sound.
const PaddedPartRow kPaddedPartRows[] = {
    {"AVI with MP3 from mencoder: ffmpeg writes the sound again",
     "dvd://1 -dvd-device %DEV% -ss 0 -of avi -ovc xvid -oac mp3lame -lameopts mode=0:cbr:br=128 -aid 0 -o /out/M_T1.avi",
     "-hide_banner -nostdin -nostats -progress pipe:1 -y -i /run/unpadded.avi -map 0:v -map 0:a -c:v copy "
     "-c:a libmp3lame -b:a 128k -af apad -shortest -avoid_negative_ts disabled -f avi /out/M_T1.avi",
     "/run/unpadded.avi", "/run/unpadded.avi"},
    {"WMV with WMA from lavc",
     "dvd://1 -dvd-device %DEV% -of lavf -lavfopts format=wmv -ovc lavc -lavcopts vcodec=wmv2:acodec=wmav2:abitrate=64 "
     "-oac lavc -o /out/M_T1.wmv",
     "-hide_banner -nostdin -nostats -progress pipe:1 -y -i /run/unpadded.wmv -map 0:v -map 0:a -c:v copy "
     "-c:a wmav2 -b:a 64k -af apad -shortest -f asf /out/M_T1.wmv",
     "/run/unpadded.wmv", "/run/unpadded.wmv"},
    {"MP4: the AAC step pads as it encodes",
     "dvd://1 -dvd-device %DEV% -of lavf -lavfopts format=ipod -oac faac -faacopts br=96:mpeg=4:object=2:raw -ovc x264 "
     "-aid 0 -o /out/M_T1.mp4",
     "-hide_banner -nostdin -nostats -progress pipe:1 -y -i /run/intermediate.avi -map 0:v? -map 0:a? -c:v copy "
     "-c:a aac -b:a 96k -af apad -shortest -f ipod /out/M_T1.mp4",
     "/run/intermediate.avi", "/run/intermediate.avi"},
    {"MPEG-2 program stream: the stream copy becomes a picture copy and MP2 again",
     "dvd://1 -dvd-device %DEV% -oac lavc -ovc lavc -of mpeg -mpegopts format=mpeg2 "
     "-lavcopts vcodec=mpeg2video:acodec=mp2:abitrate=192 -aid 0 -o /out/M_T1.mpg",
     "-hide_banner -nostdin -nostats -progress pipe:1 -y -fflags +genpts -i /run/intermediate.avi -map 0:v? -map 0:a? "
     "-c:v copy -c:a mp2 -b:a 192k -af apad -shortest -f vob /out/M_T1.mpg",
     "/run/intermediate.avi", "/run/intermediate.avi"},
};

// A part of a merge gets silence after its sound to the end of its picture; the same vectors
// outside a merge, a first pass, a title without sound, sound alone and the join itself do not.
TEST(KWMEncoderPlanTest, AMergePartsSoundRunsToTheEndOfItsPicture)
{
    for (const PaddedPartRow &row : kPaddedPartRows) {
        SCOPED_TRACE(row.name);
        const KWMEncoderPlan result = plan(row.given, 0, true);
        ASSERT_TRUE(result.refusal.isNull()) << result.refusal.toStdString();
        ASSERT_EQ(result.steps.size(), 2);
        EXPECT_EQ(result.route, KWMEncoderRoute::MEncoderThenFFmpeg);
        // The temporary file has to be named twice, as the step's output and behind "-o". If the
        // two differed, the check after the run would miss the file that was written.
        EXPECT_EQ(result.steps[0].output, QByteArray(row.mencoderOutput));
        EXPECT_TRUE(joined(result.steps[0].arguments).contains(QByteArray("-o ") + row.mencoderOutput));
        EXPECT_EQ(joined(result.steps[1].arguments).toStdString(), row.padding);
        // Filled in only for padding: it says from which file the picture's length is to be read
        // before the arguments are final.
        EXPECT_EQ(result.steps[1].soundToPictureOf, QByteArray(row.pictureOf));
        EXPECT_EQ(result.steps[1].output, result.steps[1].arguments.last());

        // The same vector outside a merge. The list's contains looks for an argument that is
        // exactly "apad", which is how the padding rows above write the filter when nothing else
        // is in the chain.
        const KWMEncoderPlan alone = plan(row.given);
        for (const KWMEncoderStep &step : alone.steps) {
            EXPECT_FALSE(step.arguments.contains("apad"));
            EXPECT_TRUE(step.soundToPictureOf.isEmpty());
        }
    }
    // A copied track is written again in its own codec: "-aid" is the track's position (title 1:
    // AC-3 streams 128 and 129; title 2: MPEG audio).
    for (const auto &[given, codec] : {
             std::pair{"dvd://1 -dvd-device %DEV% -ss 0 -ovc copy -oac copy -of mpeg -aid 1 -o /out/M_T1.mpg", "ac3"},
             std::pair{"dvd://2 -dvd-device %DEV% -ss 0 -ovc copy -oac copy -of mpeg -aid 0 -o /out/M_T2.mpg", "mp2"},
         }) {
        SCOPED_TRACE(given);
        const KWMEncoderPlan result = plan(given, 0, true);
        ASSERT_FALSE(result.steps.isEmpty());
        // The number of steps is left open here, since a copied AC-3 track can take a longer route
        // than MPEG audio. What counts is that the last step, which writes the output, does the
        // padding.
        const KWMEncoderStep &last = result.steps.last();
        EXPECT_TRUE(joined(last.arguments).contains(QByteArray("-c:v copy -c:a ") + codec + " -af apad -shortest -f vob"))
            << joined(last.arguments).toStdString();
        EXPECT_FALSE(last.soundToPictureOf.isEmpty());
    }
    for (const char *given : {
             "dvd://1 -dvd-device %DEV% -of avi -ovc xvid -oac mp3lame -o /dev/null",
             "dvd://1 -dvd-device %DEV% -of avi -ovc xvid -oac mp3lame -nosound -o /out/M_T1.avi",
             "dvd://1 -dvd-device %DEV% -ovc frameno -oac mp3lame -of rawaudio -aid 0 -o /out/M_T1.mp3",
             "/run/a.avi /run/b.avi -of avi -oac copy -ovc copy -o /out/M.avi",
         }) {
        SCOPED_TRACE(given);
        // The loop runs over a member of the plan that the call returns. Binding to that member
        // keeps the whole temporary plan alive until the loop ends.
        for (const KWMEncoderStep &step : plan(given, 0, true).steps) {
            EXPECT_FALSE(step.arguments.contains("apad"));
            EXPECT_TRUE(step.soundToPictureOf.isEmpty());
        }
    }
    // The picture's length, read when the step starts, ends the silence; -shortest stands in
    // only where it cannot be read.
    EXPECT_EQ(joined(KWMEncoderPadSoundArguments(words("-i u.avi -c:a aac -af apad -shortest -f ipod o.mp4"), 19.96)),
              QByteArray("-i u.avi -c:a aac -af apad=whole_dur=19.960,atrim=end=19.960 -f ipod o.mp4"));
    // The padding may stand behind another filter. The leading atrim stays first, "apad" gets its
    // length in place, a second atrim sets the end, and "-shortest" goes. The length is written
    // with three decimals, so 4 becomes 4.000.
    EXPECT_EQ(joined(KWMEncoderPadSoundArguments(words("-i u.avi -af atrim=start=0.205,apad -shortest -f avi o.avi"), 4)),
              QByteArray("-i u.avi -af atrim=start=0.205,apad=whole_dur=4.000,atrim=end=4.000 -f avi o.avi"));
    // 0 stands for a length that could not be read; the arguments then come back unchanged.
    EXPECT_EQ(joined(KWMEncoderPadSoundArguments(words("-i u.avi -af apad -shortest -f avi o.avi"), 0)),
              QByteArray("-i u.avi -af apad -shortest -f avi o.avi"));
}

// A filter chain together with the title it is applied to. The source is the stored picture and
// the aspect its display shape, so the two need not agree: 720x576 shown at 16:9 is wider than its
// pixels suggest.
struct PictureRow {
    const char *chain;
    QSize source;
    double aspect;
    QSize size;
    double rate;
    // The level times ten, in the form that "level_idc" takes: 31 stands for 3.1.
    int level;
};

// Open sides follow the display shape: 360 lines at 16:9 give 640, and 720 across gives 405, made
// even as 406. Levels go by 16x16 blocks, rounded up. 1280x720 has 80 x 45 = 3600, the most that
// level 3.1 allows. 720x540 has 45 x 34 = 1530, which fits 3.0 by size, but 29.97 frames a second
// make about 45,900 blocks a second, more than its 40,500, hence 31. The rotate row swaps the two
// sides.
const PictureRow kPictureRows[] = {
    {"pp,scale=-2:360,eq2=1:1:0:1,harddup,fixpts", {720, 576}, 16.0 / 9, {640, 360}, 25, 30},
    {"pp,scale=720:-2,expand=720:406,eq2=1:1:0:1", {720, 576}, 16.0 / 9, {720, 406}, 25, 30},
    {"yadif=0,scale=720:-2,harddup", {720, 480}, 4.0 / 3, {720, 540}, 30000.0 / 1001, 31},
    {"pp,crop=576:384:72:48,scale=640:426,harddup", {720, 480}, 16.0 / 9, {640, 426}, 25, 30},
    {"pp,scale=-2:720,harddup", {720, 576}, 16.0 / 9, {1280, 720}, 25, 31},
    {"pp,scale=1136:908,harddup", {720, 576}, 16.0 / 9, {1136, 908}, 25, 32},
    {"pp,scale=1920:1080,rotate=1", {720, 576}, 16.0 / 9, {1080, 1920}, 30000.0 / 1001, 40},
    {"pp,scale=320:-2", {720, 576}, 4.0 / 3, {320, 240}, 25, 13},
};

TEST(KWMEncoderPlanTest, ChainSizeAndTheH264LevelItNeeds)
{
    for (const PictureRow &row : kPictureRows) {
        SCOPED_TRACE(row.chain);
        const QSize size = KWMEncoderChainOutputSize(row.chain, row.source, row.aspect);
        EXPECT_EQ(size, row.size);
        // The level is worked out from the computed size and not from the expected one, so a wrong
        // size can make both checks of a row fail.
        EXPECT_EQ(KWMEncoderH264Level(size.width(), size.height(), row.rate), row.level);
    }
    // With both sides open there is nothing to work out the size from, and the result is an
    // invalid QSize rather than a guess.
    EXPECT_FALSE(KWMEncoderChainOutputSize("pp,scale=-2:-2", {720, 576}, 16.0 / 9).isValid());
    // 8192x8192 is 512 x 512 = 262,144 blocks, more than the highest level allows. 0 tells the
    // caller that no level fits.
    EXPECT_EQ(KWMEncoderH264Level(8192, 8192, 60), 0);
}

// Twenty nines do not fit a 64-bit integer and eleven nines do not fit an int. The parser must
// still give a positive frame count and at least 100 percent, since a wrapped figure could turn
// negative and be taken for the -1 that marks a missing one.
TEST(KWMEncoderStatusLineTest, HugeFiguresAreClampedNotConvertedOutOfRange)
{
    const std::optional<KWMEncoderStatus> status =
        KWMEncoderParseStatusLine("Pos:   1.0s 99999999999999999999f (99999999999%)  0.00fps Trem:   0min");
    ASSERT_TRUE(status);
    EXPECT_GT(status->frames, 0);
    EXPECT_GE(status->percent, 100);
    // With length 0 the reported figure is used, and it too is held at 100.
    EXPECT_EQ(KWMEncoderPercent(*status, 0), 100);
}

TEST(KWMEncoderPlanTest, WhatIsCheckedAfterTheRun)
{
    // The output and the audio summary are checked; a first pass writes nothing to check.
    KWMEncoderPlan divx = plan("dvd://1 -dvd-device %DEV% -ovc lavc -oac mp3lame -aid 0 -o /out/a.avi");
    // The step names the file that must exist after the run. An empty name, as for /dev/null
    // further down, switches that check off.
    EXPECT_EQ(divx.steps[0].output, QByteArray("/out/a.avi"));
    // expectsAudio decides whether a missing audio summary fails the run. "-nosound" clears it
    // even though the vector still names an audio codec.
    EXPECT_TRUE(divx.steps[0].expectsAudio);
    KWMEncoderPlan silent = plan("dvd://1 -dvd-device %DEV% -ovc lavc -oac mp3lame -nosound -o /out/a.avi");
    EXPECT_FALSE(silent.steps[0].expectsAudio);
    KWMEncoderPlan firstPass = plan("dvd://1 -dvd-device %DEV% -ovc lavc -oac mp3lame -o /dev/null");
    EXPECT_TRUE(firstPass.steps[0].output.isEmpty());

    // Without "-o" there is nothing to write and without a source there is nothing to read. Both
    // end in a refusal, with its reason set, instead of a plan that could not work.
    EXPECT_FALSE(plan("dvd://1 -dvd-device %DEV% -ovc lavc -oac mp3lame").refusal.isNull());
    EXPECT_FALSE(plan("-ovc lavc -o /out/a.avi").refusal.isNull());
}

// A copied AC-3 track read from the title's start is taken out, cut and joined again; a copy
// after a seek, an MPEG audio track, a first pass and a silent run keep one mencoder step.
TEST(KWMEncoderPlanTest, ACopiedAC3TrackFromTheTitlesStartIsCutAndJoinedAgain)
{
    // The four steps in order: mencoder copies picture and sound into copied.avi, ffmpeg takes the
    // sound out as raw AC-3, the trimmer cuts it, and ffmpeg joins the picture of copied.avi with
    // the cut track. Each step reads a file from a step before it, so the order is fixed.
    const KWMEncoderPlan avi = plan("dvd://1 -dvd-device %DEV% -ss 0 -ovc lavc -oac copy -aid 1 -o /out/M_T1.avi");
    ASSERT_EQ(avi.steps.size(), 4);
    EXPECT_EQ(avi.route, KWMEncoderRoute::MEncoderThenAC3Trim);
    EXPECT_EQ(joined(avi.steps[0].arguments), withDevice("dvd://1 -dvd-device %DEV% -ss 0 -ovc lavc -oac copy -aid 129 -o /run/copied.avi -mc 0"));
    EXPECT_EQ(joined(avi.steps[1].arguments),
              "-hide_banner -nostdin -nostats -progress pipe:1 -y -i /run/copied.avi -map 0:a:0 -c copy -f ac3 /run/copied-track.ac3");
    EXPECT_EQ(avi.steps[2].program, KWMEncoderProgram::AC3Trim);
    // The trimmer's arguments are just two paths, the source and then the target, with no options.
    EXPECT_EQ(avi.steps[2].arguments, QList<QByteArray>({"/run/copied-track.ac3", "/run/track.ac3"}));
    EXPECT_EQ(joined(avi.steps[3].arguments),
              "-hide_banner -nostdin -nostats -progress pipe:1 -y -i /run/copied.avi -f ac3 -i /run/track.ac3 -map 0:v? "
              "-map 1:a -c copy -f avi /out/M_T1.avi");
    EXPECT_EQ(avi.steps[3].output, QByteArray("/out/M_T1.avi"));
    EXPECT_FALSE(avi.changes.isEmpty());

    // A program stream: mencoder writes an AVI (its own program-stream muxer loses pictures
    // beside a copied AC-3 track), ffmpeg the program stream with time stamps made again.
    const KWMEncoderPlan dvd = plan("dvd://1 -dvd-device %DEV% -ovc lavc -oac copy -of mpeg -mpegopts format=dvd:tsaf -o /out/M_T1.mpg");
    ASSERT_EQ(dvd.steps.size(), 4);
    EXPECT_EQ(joined(dvd.steps[0].arguments), withDevice("dvd://1 -dvd-device %DEV% -ovc lavc -oac copy -of avi -o /run/copied.avi -mc 0"));
    EXPECT_EQ(joined(dvd.steps[3].arguments),
              "-hide_banner -nostdin -nostats -progress pipe:1 -y -fflags +genpts -i /run/copied.avi -f ac3 -i /run/track.ac3 "
              "-map 0:v? -map 1:a -c copy -f dvd /out/M_T1.mpg");

    // Raw AC-3: the cut track is the output.
    const KWMEncoderPlan raw = plan("dvd://1 -dvd-device %DEV% -ovc frameno -oac copy -aid 0 -of rawaudio -o /out/M_T1.ac3");
    // Two steps are enough, as mencoder writes bare AC-3 already: nothing has to be taken out of a
    // container or joined again, and the trimmer writes the final file itself.
    ASSERT_EQ(raw.steps.size(), 2);
    EXPECT_EQ(raw.steps[0].output, QByteArray("/run/copied.ac3"));
    EXPECT_EQ(raw.steps[1].arguments, QList<QByteArray>({"/run/copied.ac3", "/out/M_T1.ac3"}));

    // After a seek too: the copy then begins inside a frame.
    EXPECT_EQ(plan("dvd://1 -dvd-device %DEV% -ss 2 -ovc lavc -oac copy -aid 0 -o /out/M_T1.avi -mc 0").steps.size(), 4);

    // Each vector lacks one condition for the cut: title 2 has MPEG audio, /dev/null keeps no
    // file, "-nosound" has no track, and title 3 cannot be read, so the codec of its sound is
    // unknown.
    for (const char *unchanged : {"dvd://2 -dvd-device %DEV% -ovc lavc -oac copy -aid 0 -o /out/M_T2.avi",
                                  "dvd://1 -dvd-device %DEV% -ovc lavc -oac copy -aid 0 -o /dev/null",
                                  "dvd://1 -dvd-device %DEV% -ovc lavc -oac copy -nosound -o /out/M_T1.avi",
                                  "dvd://3 -dvd-device %DEV% -ovc lavc -oac copy -o /out/M_T3.avi"}) {
        SCOPED_TRACE(unchanged);
        const KWMEncoderPlan one = plan(unchanged);
        EXPECT_EQ(one.steps.size(), 1);
        EXPECT_EQ(one.route, KWMEncoderRoute::MEncoder);
    }
}

// Frames of 256 bytes (48 kHz, 64 kbit/s), each with its own filling.
QByteArray ac3Frame(int index)
{
    // The size comes from the tested function itself, so the frame matches what the header says.
    // The filling is index + 1, one value throughout, which keeps the sync bytes 0B 77 from
    // turning up by chance inside a frame for the small indexes used here.
    QByteArray frame(KWAC3FrameSize("\x0B\x77\0\0\x08\x40", 6), char(index + 1));
    frame[0] = 0x0B;
    frame[1] = 0x77;
    frame[2] = char(index);
    frame[3] = 0;
    // The index is written into the header as well, so frames differ in more than their filling.
    // Neither the sync bytes nor the size or bsid fields are touched.
    frame[4] = 0x08;
    frame[5] = 0x40;   // bsid 8
    return frame;
}

// The range is half open: ac3Frames(1, 7) gives the six frames with indexes 1 to 6, and 1536
// bytes.
QByteArray ac3Frames(int from, int to)
{
    QByteArray frames;
    for (int i = from; i < to; ++i)
        frames += ac3Frame(i);
    return frames;
}

// The fifth byte holds the sample rate in its top two bits and the size code in the other six; the
// sixth holds bsid in its top five. A frame is 1536 samples, 32 ms at 48 kHz, so 64 kbit/s makes
// 256 bytes. At 44.1 kHz the odd code adds one 16-bit word: 138 and 140. 0x80 in the sixth byte is
// bsid 16, and 0 is the answer for anything that is no AC-3 frame.
TEST(KWAC3TrimTest, FrameSizesFollowTheHeaderAndOtherDataIsNoFrame)
{
    const struct {
        const char *header;
        qsizetype size;
    } rows[] = {
        {"\x0B\x77\0\0\x08\x40", 256},    // 48 kHz, 64 kbit/s
        {"\x0B\x77\0\0\x1E\x40", 1792},   // 48 kHz, 448 kbit/s
        {"\x0B\x77\0\0\x40\x40", 138},    // 44.1 kHz, 32 kbit/s
        {"\x0B\x77\0\0\x41\x40", 140},    // 44.1 kHz, 32 kbit/s, one more word
        {"\x0B\x77\0\0\x80\x40", 192},    // 32 kHz, 32 kbit/s
        {"\x0B\x77\0\0\xC0\x40", 0},      // reserved sample rate
        {"\x0B\x77\0\0\x26\x40", 0},      // frame-size code 38
        {"\x0B\x77\0\0\x08\x80", 0},      // bsid 16: E-AC-3
        {"\x0B\x78\0\0\x08\x40", 0},
    };
    // The length is passed explicitly because the headers contain zero bytes, at which a C string
    // would end.
    for (const auto &row : rows)
        EXPECT_EQ(KWAC3FrameSize(row.header, 6), row.size) << QByteArray(row.header, 6).toHex().toStdString();
    // Five bytes stop short of the one that holds bsid, so the header cannot be judged and the
    // size is 0.
    EXPECT_EQ(KWAC3FrameSize("\x0B\x77\0\0\x08", 5), 0);
}

TEST(KWAC3TrimTest, TheProbedPrefixIsFoundOnlyWhereTheTrackRepeats)
{
    const QByteArray track = ac3Frames(0, 63);
    // What mencoder writes: frames 2-7 and 220 bytes of frame 8, then the track from frame 1.
    const QByteArray probed = ac3Frames(1, 7) + ac3Frame(7).left(220) + track;
    EXPECT_EQ(KWMEncoderProbedAC3Prefix(probed), 6 * 256 + 220);
    // Without the cut frame, and with the cut frame alone.
    EXPECT_EQ(KWMEncoderProbedAC3Prefix(ac3Frames(1, 4) + track), 3 * 256);
    // The 100 bytes are no whole frame, so nothing can be compared with the track and the answer
    // is 0, meaning that nothing is cut.
    EXPECT_EQ(KWMEncoderProbedAC3Prefix(ac3Frame(1).left(100) + track), 0);   // no whole frame to compare
    EXPECT_EQ(KWMEncoderProbedAC3Prefix(track), 0);
    EXPECT_EQ(KWMEncoderProbedAC3Prefix(QByteArray()), 0);
    // A prefix whose whole frames do not come again is left alone.
    QByteArray differs = probed;
    // Byte 300 lies in the filling of the second frame (256 to 511), behind its header. The frame
    // sizes therefore still add up and only the comparison of the contents can notice the change.
    differs[300] = 'x';
    EXPECT_EQ(KWMEncoderProbedAC3Prefix(differs), 0);
    // Not AC-3 at all.
    EXPECT_EQ(KWMEncoderProbedAC3Prefix(QByteArray(4096, 'a')), 0);
}

TEST(KWAC3TrimTest, TheCutTrackStartsAtTheFirstFrameAndEndsWithAWholeOne)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray track = ac3Frames(0, 20);
    // Writes the given bytes, runs the trimmer from file to file and returns what it wrote. The
    // checks inside are EXPECTs because ASSERT returns without a value, which does not compile in
    // a lambda that returns one.
    const auto roundTrip = [&](const QByteArray &given, KWAC3Trim *trim) {
        QFile in(folder.filePath(QStringLiteral("in.ac3")));
        EXPECT_TRUE(in.open(QIODevice::WriteOnly | QIODevice::Truncate));
        in.write(given);
        // Closing flushes the buffered bytes; the trimmer opens the file by name and might
        // otherwise read a short one.
        in.close();
        QString reason;
        const std::optional<KWAC3Trim> result =
            KWMEncoderTrimProbedAC3(in.fileName(), folder.filePath(QStringLiteral("out.ac3")), &reason);
        EXPECT_TRUE(result) << reason.toStdString();
        if (result)
            *trim = *result;
        QFile out(folder.filePath(QStringLiteral("out.ac3")));
        EXPECT_TRUE(out.open(QIODevice::ReadOnly));
        return out.readAll();
    };
    KWAC3Trim trim;
    // In front stand 1756 repeated bytes, behind stand 100 bytes of a frame that never ends. Both
    // go, and the 20 whole frames between them come out byte for byte.
    EXPECT_EQ(roundTrip(ac3Frames(1, 7) + ac3Frame(7).left(220) + track + ac3Frame(20).left(100), &trim), track);
    EXPECT_EQ(trim.prefix, 6 * 256 + 220);
    EXPECT_EQ(trim.tail, 100);
    // After a seek the copy begins inside a frame: it starts at the first whole one.
    EXPECT_EQ(roundTrip(ac3Frame(30).mid(246) + track, &trim), track);
    EXPECT_EQ(trim.prefix, 10);
    // Where no frame is found the start is 0, so that other data is not cut at all.
    EXPECT_EQ(KWAC3FirstWholeFrame(QByteArray(4096, 'a')), 0);
    // A clean track stays as it is; so does data that stops being frames midway.
    EXPECT_EQ(roundTrip(track, &trim), track);
    // Also shows that the counts are set anew on each call: the run before left a prefix of 10.
    EXPECT_EQ(trim.prefix + trim.tail, 0);
    // Four whole frames, 300 bytes that are no frame, then the rest of the track. The trimmer
    // copies such data unchanged, since a cut based on frame limits that do not hold could lose
    // sound.
    const QByteArray broken = track.left(1024) + QByteArray(300, 'z') + track.mid(1024);
    EXPECT_EQ(roundTrip(broken, &trim), broken);

    QString reason;
    // An unreadable source gives no result and fills in the reason; the two must go together, as
    // the reason is what the caller can show.
    EXPECT_FALSE(KWMEncoderTrimProbedAC3(folder.filePath(QStringLiteral("missing.ac3")),
                                         folder.filePath(QStringLiteral("x.ac3")), &reason));
    EXPECT_FALSE(reason.isEmpty());
}

TEST(KWMEncoderPlanTest, MP4FamilyMergesAreJoinedByTheConcatDemuxerWithQuotedAbsolutePaths)
{
    const QString dir = makeTempDir();
    const QString previous = QDir::currentPath();
    // The second part is a relative path, and it is resolved against the working directory while
    // the plan is made. That directory belongs to the whole process, so it is set back directly
    // after the call and before any ASSERT can leave the test.
    QDir::setCurrent(dir);
    const KWMEncoderPlan result = plan(
        "/tmp/parts/a_T1.m4v it's_T2.m4v -of lavf -lavfopts format=ipod -aspect 16:9 -oac faac "
        "-faacopts br=128:mpeg=4:object=2:raw -ovc copy -o /out/a.m4v -cache 8192");
    QDir::setCurrent(previous);
    ASSERT_TRUE(result.refusal.isNull());
    EXPECT_EQ(result.route, KWMEncoderRoute::FFmpegConcat);
    const QByteArray second = QFile::encodeName(dir) + "/it's_T2.m4v";
    // The parts keep their plain names; quoting belongs to the list file alone.
    EXPECT_EQ(result.parts, (QList<QByteArray>{"/tmp/parts/a_T1.m4v", second}));
    // Inside single quotes the list format has no escape, so a quote in a name closes the text,
    // adds an escaped quote and opens it again: it's becomes it'\''s.
    EXPECT_EQ(result.concatList.toStdString(),
              ("file '/tmp/parts/a_T1.m4v'\nfile '" + QFile::encodeName(dir) + "/it'\\''s_T2.m4v'\n").toStdString());
    EXPECT_EQ(result.concatListPath, QByteArray("/run/parts.txt"));
    ASSERT_EQ(result.steps.size(), 1);
    EXPECT_EQ(result.steps[0].program, KWMEncoderProgram::FFmpeg);
    // "-safe 0" is needed because ffmpeg's concat demuxer otherwise refuses absolute paths like
    // these.
    EXPECT_EQ(joined(result.steps[0].arguments).toStdString(),
              "-hide_banner -nostdin -nostats -progress pipe:1 -y -f concat -safe 0 -i /run/parts.txt "
              "-map 0:v? -map 0:a? -c copy -f ipod /out/a.m4v");

    // A part whose path holds a line break cannot be listed: the run is refused.
    EXPECT_FALSE(plan("/tmp/a\nb.m4v -of lavf -lavfopts format=mov -ovc copy -o /out/a.mov").refusal.isNull());
}

// ---- The end of a step ----

TEST(KWMEncoderJudgeTest, SuccessIsTheResultNotTheExitCode)
{
    // Sets just the outcome and leaves the rest of the result at its defaults; the judgement in
    // these rows rests on the outcome and the flags.
    const auto result = [](KWProcessOutcome outcome) {
        KWProcessResult r;
        r.outcome = outcome;
        return r;
    };
    const struct {
        KWProcessOutcome outcome;
        // Whether the step is a mencoder run, which summaries were seen in its output, and whether
        // sound was asked for. The summaries count only for mencoder: the ffmpeg row succeeds
        // without any.
        bool isMEncoder, video, audio, expectsAudio;
        KWMEncoderEnd end;
    } rows[] = {
        {KWProcessOutcome::Succeeded, true, true, true, true, KWMEncoderEnd::Succeeded},
        {KWProcessOutcome::Succeeded, true, true, false, false, KWMEncoderEnd::Succeeded},
        {KWProcessOutcome::Succeeded, true, false, true, true, KWMEncoderEnd::Failed},   // exit 0, no video
        {KWProcessOutcome::Succeeded, true, true, false, true, KWMEncoderEnd::Failed},   // exit 0, no audio
        {KWProcessOutcome::MissingOutput, true, true, true, true, KWMEncoderEnd::Failed},
        {KWProcessOutcome::ExitCode, true, true, true, true, KWMEncoderEnd::Failed},
        {KWProcessOutcome::Crashed, true, true, true, true, KWMEncoderEnd::Failed},
        {KWProcessOutcome::Stopped, true, true, true, true, KWMEncoderEnd::Stopped},
        {KWProcessOutcome::Stopped, true, false, false, true, KWMEncoderEnd::Stopped},
        {KWProcessOutcome::Succeeded, false, false, false, true, KWMEncoderEnd::Succeeded},   // ffmpeg has no summary
        {KWProcessOutcome::ProgramNotFound, false, false, false, false, KWMEncoderEnd::Failed},
    };
    for (const auto &row : rows) {
        QString reason;
        const KWMEncoderEnd end =
            KWMEncoderJudgeStep({result(row.outcome), row.isMEncoder, row.video, row.audio, row.expectsAudio}, &reason);
        EXPECT_EQ(end, row.end) << int(row.outcome) << row.video << row.audio;
        // A reason is given exactly when the step failed. A stop was wanted by the user, so it
        // must not come with an error text. The string is new for each row, so an old reason
        // cannot show through.
        EXPECT_EQ(reason.isEmpty(), end != KWMEncoderEnd::Failed);
    }
}

// ---- The core and its driver with a fake mencoder ----

// The fake reads FAKE_MENCODER_MODE, writes the file after "-o" and prints what mencoder would.
const char kFakeMEncoder[] = R"(#!/bin/bash
out=""; prev=""
for a in "$@"; do [ "$prev" = "-o" ] && out=$a; prev=$a; done
[ -n "$FAKE_MENCODER_MARK" ] && touch "$FAKE_MENCODER_MARK"
summary() {
  echo "Video stream: 1376.045 kbit/s  (172005 B/s)  size: 1252201 bytes  7.280 secs  201 frames"
  [ "$1" = video-only ] || echo "Audio stream:  127.951 kbit/s  (15993 B/s)  size: 2089 bytes  8.000 secs"
}
case "$FAKE_MENCODER_MODE" in
  ok)
    echo "AVI file format detected."
    printf 'Pos:   1.0s     25f (12%%) 25.00fps Trem:   0min   0mb  A-V:0.000 [0:0]\r'
    printf 'Pos:   2.0s     50f (25%%)  0.00fps Trem:   0min   0mb  A-V:0.000 [0:0]\r'
    echo "AVI file format detected."
    printf 'Pos:   4.0s    100f (50%%)  0.00fps Trem:   0min   0mb  A-V:0.000 [0:0]\r'
    echo "Writing index..." >&2
    echo data > "$out"; summary; exit 0 ;;
  paced)
    echo "MPEG-PS file format detected."
    printf 'Pos:   1.0s     25f (12%%) 25.00fps Trem:   0min   0mb  A-V:0.000 [0:0]\r'
    sleep 1
    printf 'Pos:   4.0s      0f (50%%)  0.00fps Trem:   0min   0mb  A-V:0.000 [0:0]\r'
    sleep 1
    echo data > "$out"; summary; exit 0 ;;
  no-output) summary; exit 0 ;;
  empty-output) : > "$out"; summary; exit 0 ;;
  no-summary) echo data > "$out"; echo "Exiting..."; exit 0 ;;
  no-audio) echo data > "$out"; summary video-only; exit 0 ;;
  crash-signal) echo data > "$out"; kill -SEGV $$ ;;
  crash-139) echo data > "$out"; exit 139 ;;
  until-stopped)
    trap 'echo data > "$out"; summary; exit 2' TERM
    echo "MPEG-PS file format detected."
    while true; do printf 'Pos:   1.0s     25f (12%%) 25.00fps Trem:   0min   0mb  A-V:0.000 [0:0]\r'; sleep 0.05; done ;;
esac
exit 7
)";

// The core is a set of C functions with one state for the whole process, and it finds its program
// through the environment. The fixture therefore sets both up for each test and takes both down
// again, or one test's stop request, callbacks or fake mode would reach the next.
class KWMEncoderCoreFakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = makeTempDir();
        const QString fake = writeFile(m_dir + QStringLiteral("/mencoder"), kFakeMEncoder);
        // A script must be executable to be started as a program; a newly written file is not by
        // default.
        QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setenv(kKWMEncoderEnvironmentVariable, QFile::encodeName(fake).constData(), 1);
        m_output = m_dir + QStringLiteral("/out.avi");
        s_events = 0;
        {
            // The log callback may run on another thread than the test, so the list is touched
            // only under this lock.
            std::lock_guard lock(s_linesMutex);
            s_lines.clear();
        }
        QB_Encoder_Callback(&onCoreEvent);
        ZLog_SetCallBackFun(&onLogLine);
    }
    void TearDown() override
    {
        // The callbacks go first, so that clearing the core cannot call back into a test that is
        // ending.
        QB_Encoder_Callback(nullptr);
        ZLog_SetCallBackFun(nullptr);
        QB_Encoder_Clear();
        Encoder_Release();
        for (const char *name : {kKWMEncoderEnvironmentVariable, "FAKE_MENCODER_MODE", "FAKE_MENCODER_MARK"})
            unsetenv(name);
    }

    // A file vector (no DVD): the adapter changes nothing, the fake gets it as written.
    std::vector<QByteArray> vector(const char *extra = "") const
    {
        // Slot 0 takes the place of the program name. The input file is never created: the fake
        // looks at nothing but the word after "-o", so extra words can be added at the end.
        std::vector<QByteArray> texts = {"encoder", QFile::encodeName(m_dir) + "/in.avi", "-ovc", "lavc",
                                         "-oac", "mp3lame", "-o", QFile::encodeName(m_output)};
        for (const QByteArray &word : words(extra))
            texts.push_back(word);
        return texts;
    }
    // The list only points into the given texts. They must outlive it and must not be changed
    // while it is in use. data() is called on a non-const array so that the pointers are writable,
    // as argv requires.
    static std::vector<char *> pointers(std::vector<QByteArray> &texts)
    {
        std::vector<char *> list;
        for (QByteArray &text : texts)
            list.push_back(text.data());
        return list;
    }
    intptr_t entry(const char *mode, const char *extra = "", int duration = 8)
    {
        // The mode travels through the environment, which the fake inherits, and so the vector
        // under test stays as it would be in a real run. An unknown mode passes through the
        // script's case and exits with 7.
        setenv("FAKE_MENCODER_MODE", mode, 1);
        std::vector<QByteArray> texts = vector(extra);
        std::vector<char *> argv = pointers(texts);
        // Blocks until the run has ended, which is why the local texts and pointers live long
        // enough. Tests that need to act during a run call this on a thread of their own.
        return QB_Encoder_Entry(int32_t(argv.size()), argv.data(), duration);
    }

    static int32_t onCoreEvent(int32_t event)
    {
        // Only the start of a pass is counted; other events are accepted and ignored.
        if (event == kQBEncoderPassStartedEvent)
            ++s_events;
        return 0;
    }
    static void onLogLine(const char *line)
    {
        std::lock_guard lock(s_linesMutex);
        s_lines.append(QString::fromUtf8(line));
    }

    QString m_dir;
    QString m_output;
    // Static because the core's callbacks are plain functions without user data, and atomic
    // because a test reads the count while a run is still going on another thread.
    static inline std::atomic<int> s_events{0};
    static inline std::mutex s_linesMutex;
    static inline QStringList s_lines;
};

TEST_F(KWMEncoderCoreFakeTest, ARunSucceedsWithOneEventPerInputFileProgressAndLogLines)
{
    EXPECT_EQ(entry("ok"), kQBEncoderSucceeded);
    EXPECT_EQ(s_events, 2);   // two "file format detected." lines
    KWEncodeProgress progress{};
    QB_Encoder_Progress(&progress);
    // From the last status line, "Pos: 4.0s 100f".
    EXPECT_EQ(progress.convertedTime, 4);
    EXPECT_EQ(progress.frame_number, 100);
    // That last line stood at 50 percent. A run that succeeded is reported as 100 all the same, so
    // the display does not stop half way.
    EXPECT_EQ(progress.current_percent, 100);
    EXPECT_EQ(QB_Encoder_Video_Length(), 8);

    std::lock_guard lock(s_linesMutex);
    // The fake prints this line to its error stream, so both streams reach the log. Lines arrive
    // with their line break.
    EXPECT_TRUE(s_lines.contains(QStringLiteral("Writing index...\n")));
    EXPECT_TRUE(s_lines.contains(QStringLiteral("AVI file format detected.\n")));
    // Status lines come many times a second and end in a carriage return. They feed the progress
    // figures and are kept out of the log.
    for (const QString &line : s_lines)
        EXPECT_FALSE(line.startsWith(QLatin1String("Pos:"))) << line.toStdString();
}

TEST_F(KWMEncoderCoreFakeTest, ExitZeroWithoutAResultIsAFailureAndSoAreCrashesAndExitCodes)
{
    // The first four exit with 0 and lack the file, its contents, both summaries or the audio
    // summary. The crash modes leave a file behind: one dies from a signal, the other exits with
    // 139, the code a shell gives for signal 11. "bogus" is simply exit code 7.
    for (const char *mode : {"no-output", "empty-output", "no-summary", "no-audio", "crash-signal", "crash-139", "bogus"}) {
        SCOPED_TRACE(mode);
        // Without this, a file left by the mode before could stand in for the output that
        // "no-output" never writes.
        QFile::remove(m_output);
        EXPECT_EQ(entry(mode), kQBEncoderFailed);
    }
    // Without audio asked for, a video summary is enough.
    QFile::remove(m_output);
    EXPECT_EQ(entry("no-audio", "-nosound"), kQBEncoderSucceeded);
}

TEST_F(KWMEncoderCoreFakeTest, StopEndsTheRunAsStoppedAndAStopBeforeTheEntryStartsNothing)
{
    // -100 is a value that the entry is not expected to return, so a result that was never set
    // does not pass for an answer.
    std::atomic<intptr_t> result{-100};
    std::thread run([&] { result = entry("until-stopped"); });
    // Wait until the fake is running (its first event).
    waitFor([] { return s_events > 0; }, velmora::test::kRunHangGuardMs);
    ASSERT_EQ(s_events, 1);
    const TestClock::time_point stopped = TestClock::now();
    // The fake catches the TERM signal, writes a complete file and both summaries and exits with
    // 2. All signs of success are there, and the run must still count as stopped, because a stop
    // goes before the result.
    QB_Encoder_Stop();
    // Joined before the result is read: the entry returns only when the run is over.
    run.join();
    EXPECT_LT(msSince(stopped), velmora::test::kStopHangGuardMs);   // stops, without running to the end
    EXPECT_EQ(result, kQBEncoderStopped);
    // Drops the stop request, which otherwise stays set and would end the next run before it
    // began.
    QB_Encoder_Clear();

    const QString mark = m_dir + QStringLiteral("/started");
    // The fake creates this file as its first act, so its existence shows whether a process was
    // started at all.
    setenv("FAKE_MENCODER_MARK", QFile::encodeName(mark).constData(), 1);
    // No run is going on. The request is remembered, and the entry that follows must return
    // without starting the fake.
    QB_Encoder_Stop();
    EXPECT_EQ(entry("ok"), kQBEncoderStopped);
    EXPECT_FALSE(QFileInfo::exists(mark));
    // Clear drops a stop that came after the run: the next run is not stopped by it.
    QB_Encoder_Stop();
    QB_Encoder_Clear();
    EXPECT_EQ(entry("ok"), kQBEncoderSucceeded);
    EXPECT_TRUE(QFileInfo::exists(mark));
}

TEST_F(KWMEncoderCoreFakeTest, AMissingMEncoderFailsTheRun)
{
    // Replaces the path set up by the fixture. The mode "ok" would succeed with the fake, so the
    // failure can come only from the program that is not there.
    setenv(kKWMEncoderEnvironmentVariable, "/nonexistent/mencoder", 1);
    EXPECT_EQ(entry("ok"), kQBEncoderFailed);
}

// The driver as the manager uses it: its event callback takes the same lock under which the
// manager polls progress and stops.
class KWMEncoderDriverTest : public KWMEncoderCoreFakeTest {
protected:
    static int32_t onManagerEvent(void *userData, int32_t event)
    {
        // Set before the lock is taken: the test waits for this flag to know that the callback has
        // been entered, even though it is then stuck on the lock.
        s_inEvent = true;
        std::lock_guard lock(*static_cast<std::mutex *>(userData));
        if (event == kEncoderPassStartedEvent)
            ++s_events;
        return 0;
    }
    static inline std::atomic<bool> s_inEvent{false};
};

TEST_F(KWMEncoderDriverTest, StopAndProgressNeverWaitWhileTheCallerHoldsTheLockTheEventNeeds)
{
    std::mutex conversionLock;
    // The fixture's SetUp does not reset this flag, so a value from an earlier test has to be
    // cleared here.
    s_inEvent = false;
    Encoder_Init(&onManagerEvent, &conversionLock);
    setenv("FAKE_MENCODER_MODE", "until-stopped", 1);
    std::vector<QByteArray> texts = vector();
    std::vector<char *> argv = pointers(texts);

    // Taken before the pass starts, so the first event is sure to find the lock held.
    std::unique_lock held(conversionLock);   // the core's first event now waits for it
    std::atomic<intptr_t> result{-100};
    std::thread pass([&] { result = Encoder_Start(int(argv.size()), argv.data(), 8); });
    ASSERT_TRUE(waitFor([] { return s_inEvent.load(); }, 30000));
    // The poll and Stop run on a thread of their own: had they waited for the lock, they would
    // still be waiting when this thread gives it up.
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        KWEncodeProgress progress{};
        Encoder_Progress(&progress);
        Encoder_Stop();
        returned = true;
    });
    EXPECT_TRUE(waitFor([&] { return returned.load(); }, 30000)) << "the poll or Stop waits for the lock";
    // Must come before both joins. The pass cannot end while its callback waits for this lock, so
    // joining first would hang the test.
    held.unlock();
    caller.join();
    pass.join();
    EXPECT_EQ(result, kEncoderStopped);
    // The event that was held up is still delivered and counted once the lock is free.
    EXPECT_EQ(s_events, 1);
    Encoder_Release();
}

TEST_F(KWMEncoderDriverTest, OnePassFiltersProgressAndAStopBeforeStartEndsItAtOnce)
{
    std::mutex conversionLock;
    Encoder_Init(&onManagerEvent, &conversionLock);
    // Filled with values other than 0, so the zeros checked below must have been written by the
    // call and not just been there.
    KWEncodeProgress progress{1, 2, 3, 4};
    Encoder_Progress(&progress);
    EXPECT_EQ(progress.current_percent, 0);
    EXPECT_EQ(progress.currentFPS, 0);

    // The fake reports 25 fps, a second later 0.00 fps: the 0 is out of range and the 25 stays.
    setenv("FAKE_MENCODER_MODE", "paced", 1);
    std::vector<QByteArray> texts = vector();
    std::vector<char *> argv = pointers(texts);
    // A plain variable is enough, as it is read only after the join. texts and argv are used by
    // that thread too and must live until then.
    intptr_t result = -100;
    std::thread pass([&] { result = Encoder_Start(int(argv.size()), argv.data(), 8); });
    // Polls until the wanted second shows up. The figures of that poll stay in progress for the
    // checks that follow; the fake sleeps for a second after each status line to leave time for
    // this.
    const auto progressAt = [&](int seconds) {
        return waitFor([&] {
            Encoder_Progress(&progress);
            return progress.convertedTime == seconds;
        }, velmora::test::kRunHangGuardMs);
    };
    EXPECT_TRUE(progressAt(1));
    EXPECT_EQ(progress.frame_number, 25);
    // 1 of 8 s is 12.5 percent, cut to 12 and not rounded up.
    EXPECT_EQ(progress.current_percent, 12);   // 1 s of 8
    EXPECT_EQ(progress.currentFPS, 25);
    EXPECT_TRUE(progressAt(4));
    EXPECT_EQ(progress.current_percent, 50);
    // The second status line says 0.00 fps. A figure of 0 is not taken over, so the last usable
    // rate stays on display.
    EXPECT_EQ(progress.currentFPS, 25);
    pass.join();
    EXPECT_EQ(result, kEncoderSucceeded);
    EXPECT_EQ(Encoder_VideoLength(), 0);   // cleared with the core after the run
    Encoder_Release();
    // progress still holds 4 s and 50 percent from the last poll, so these checks show that a
    // released driver writes zeros into all four fields.
    Encoder_Progress(&progress);
    EXPECT_EQ(progress.convertedTime, 0);
    EXPECT_EQ(progress.currentFPS, 0);
    EXPECT_EQ(progress.frame_number, 0);
    EXPECT_EQ(progress.current_percent, 0);

    // A stop between Init and Start: the pass ends at once and starts nothing.
    const QString mark = m_dir + QStringLiteral("/started");
    setenv("FAKE_MENCODER_MARK", QFile::encodeName(mark).constData(), 1);
    Encoder_Init(&onManagerEvent, &conversionLock);
    // The stop comes after Init, which begins a new pass, and before Start. It must be kept until
    // Start sees it, or a quick stop by the user would be lost.
    Encoder_Stop();
    EXPECT_EQ(Encoder_Start(int(argv.size()), argv.data(), 8), kEncoderStopped);
    EXPECT_FALSE(QFileInfo::exists(mark));
    Encoder_Release();

    // Outside a pass nothing runs.
    EXPECT_EQ(Encoder_Start(int(argv.size()), argv.data(), 8), kEncoderFailed);
}

} // namespace
