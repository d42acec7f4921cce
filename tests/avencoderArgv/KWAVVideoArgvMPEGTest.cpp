// Golden vectors of the MPEG-4 family (MPEG-4, AVI, MP4 with MP3) and the MPEG-1/2 family
// (MPEG-2, MPEG-2 with AC-3, MPEG-1, VOB, NTSC and PAL DVD): the typical results and the cases
// where the families part from the H.264 road: the "keep origin" rate bounds, "-threads", the
// iPod constant-bitrate rule, the AVI tag, the "mp2v" decoder, the pixel format and the DVD frame.

#include "GoldenVectorSupport.h"

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvMPEG.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvMPEG4.h"
#include "convertAndProfile/encoder/KWArgvAssemblerTables.h"

using namespace velmora::test;

namespace {

// No part holds another placeholder, unlike in the H.264 tests. %Q1% and %M1% are the variable
// bitrate words of the two families at the default quality: the MPEG-4 family writes "-qscale:v"
// after the "-qmin" and "-qmax" pair, the MPEG-1/2 family before it, and the values differ too.
// %A% leaves out the encoder, since that changes from builder to builder.
const VectorParts kParts = {
    {QStringLiteral("%MPEG4%"),
     QStringLiteral("-c:v mpeg4 -mbd 2 -flags +mv4+aic -trellis 2 -cmp 2 -subcmp 2 -bf 0 -g 250 -profile:v 1 -level 3")},
    {QStringLiteral("%MPEG%"), QStringLiteral("-g 12 -mbd rd -trellis 1 -flags +mv0 -cmp 0 -subcmp 2")},
    {QStringLiteral("%V%"), QStringLiteral("-r 30000/1001 -b:v 1500k -aspect 4:3")},
    {QStringLiteral("%Q1%"), QStringLiteral("-qmin 2 -qmax 28 -qscale:v 3 -maxrate 2500k -bufsize 1835k")},
    {QStringLiteral("%M1%"), QStringLiteral("-qscale:v 4 -qmin 2 -qmax 30 -maxrate 2500k -bufsize 1835k")},
    {QStringLiteral("%A%"), QStringLiteral("-b:a 128k -ar 44100 -ac 2")},
    {QStringLiteral("%SRC%"), QStringLiteral("/media/source.mp4")},
    // The last stage of an MPEG-2 chain with no "-aspect": out to a display shape MPEG-2 flags.
    {QStringLiteral("%PAD%"),
     QStringLiteral("pad=w='if(between(sar,0.99,1.01)+gte(dar,4/3*0.99),iw,max(iw,trunc(ih*4/3/sar/2+0.5)*2))'"
                    ":h='if(between(sar,0.99,1.01)+lt(dar,4/3*0.99),ih,max(ih,trunc(iw*sar/if(gte(dar,2.21*0.99),"
                    "2.21,if(gte(dar,16/9*0.99),16/9,4/3))/2+0.5)*2))':x='(ow-iw)/2':y='(oh-ih)/2'")},
};

using Fixture = VectorFixture;

// Here each row carries its builder, because one table covers a whole family and most rules hold
// for just some of its members. There is no duration, as no row of the two family tables trims.
struct VectorCase {
    const char *name;
    KWArgvAssembler builder;
    VectorChange change;
    const char *expected;   // words joined by blanks, with the placeholders above and %OUT%
    const char *suffix = nullptr;   // the profile's suffix; null: the family's own
};

// Sets the bitrate model and the file format together, because the iPod rule depends on both: the
// MPEG-4 family leaves out the rate limits for that format, in small or capital letters, and the
// MPEG-1/2 family writes them regardless.
void constantBitrate(Fixture &f, const char *format)
{
    profileOf(f).videoQuality()->setCurBitrateModel(kZQBitrateModelConstant);
    profileOf(f).setFileFormat(QString::fromLatin1(format));
}

// Passes the codec name on in the case it is given. The "mp2v" rows depend on this, as the decoder
// is chosen for the small-letter form and not for "MP2V" or "Mp2v".
void sourceCodec(Fixture &f, const char *codec)
{
    f.item->videoTracks()[0]->setCodec(QString::fromLatin1(codec));
}

// Takes "-aspect" out of the vector, which makes the MPEG-2 builders end their chain with %PAD%.
// That stage leaves square pixels alone, so 1280x720 stays as it is. A 480x480 picture with a
// pixel shape of 1.2 is shown at 1.2, narrower than 4:3, and is widened to
// trunc(480*4/3/1.2/2+0.5)*2 = 534. The halving and doubling keep the size even.
void keepOriginAspect(Fixture &f)
{
    profileOf(f).videoAspect()->setCurrentValue(QStringLiteral("keep origin"));
}

// Returns the word after the first one that equals the option, or a null string when the option is
// missing or is the last word. A comparison with a real value then fails without reading past the
// end.
QString optionAfter(const QStringList &vector, const char *option)
{
    const qsizetype at = vector.indexOf(QLatin1String(option));
    return at >= 0 && at + 1 < vector.size() ? vector.at(at + 1) : QString();
}

// The duration is fixed at 100, so a row that trims would fail here; trimmed vectors have tests of
// their own below. A row's own suffix goes before the family's.
void check(const VectorCase &c, const char *familySuffix)
{
    expectVector(c.builder, c.name, c.change, c.expected, 100, kParts,
                 QString::fromLatin1(c.suffix ? c.suffix : familySuffix));
}

// The three builders share the video block and differ in audio encoder, AVI tag, decoder choice
// and pixel format. The same change is therefore often run through more than one of them, to show
// where it has an effect and where it has none.
TEST(KWAVVideoArgvMPEG4Test, Vectors)
{
    const auto mpeg4 = &Video_To_MPEG4_With_AVEncoder;
    // This pointer is also what the loop at the end compares with to pick the suffix.
    const auto avi = &Video_To_AVI_With_AVEncoder;
    const auto mp4mp3 = &Video_To_MP4_MP3Audio_With_AVEncoder;
    const VectorCase cases[] = {
        {"MPEG-4 typical", mpeg4, nullptr,
         "encoder -d -y -i %SRC% %V% %MPEG4% %Q1% -c:a libfdk_aac %A% -sn -f mp4 %OUT%"},
        {"AVI typical: keep origin at 25 fps, phase 0, tag after -sn", avi,
         [](Fixture &f) {
             // 25 lies inside the accepted bounds, so the kept rate writes no "-r".
             keepOriginRate(f, 25);
             profileOf(f).videoAspect()->setCurrentValue(QStringLiteral("keep origin"));
             // Phase 0 lowers more than the bitrate: 1500k becomes 1000k, "-qmax" rises from 28 to
             // 41 and "-qscale:v" from 3 to 10. The maximum rate and the buffer stay as they are.
             profileOf(f).setQualityPhase(0);
             // The tag is written in capitals whatever the case of the codec value. In the rows
             // below divx gives DIVX, while DX50 and an empty value both end up as XVID.
             setVideoCodec(f, "xvid");
         },
         "encoder -d -y -i %SRC% -b:v 1000k %MPEG4% -qmin 2 -qmax 41 -qscale:v 10 -maxrate 2500k -bufsize 1835k "
         "-c:a libmp3lame %A% -sn -tag:v XVID -f avi %OUT%"},
        {"MP4/MP3 typical", mp4mp3, nullptr,
         "encoder -d -y -i %SRC% %V% %MPEG4% %Q1% -c:a libmp3lame %A% -sn -f mp4 %OUT%"},
        // Threads: the skeleton's rule in all three.
        {"threads other than the processor count", avi, moreThreads,
         "encoder -d -y -i %SRC% -threads %THREADS% %V% %MPEG4% %Q1% -c:a libmp3lame %A% -sn -tag:v XVID -f avi %OUT%"},
        // Keep origin: the source's own rate when the safe-mode engine is on and for RealMedia,
        // exactly; outside 0..150 fps the table's fallback; no 23.97 fallback otherwise.
        {"keep origin, safe-mode engine, 25 fps", mpeg4,
         [](Fixture &f) {
             // The same kept rate that writes nothing in the AVI row above is now written out as
             // "-r 25", because the safe-mode engine is on.
             keepOriginRate(f, 25);
             f.options.safeModeEngine = 1;
         },
         "encoder -d -y -i %SRC% -r 25 -b:v 1500k -aspect 4:3 %MPEG4% %Q1% -c:a libfdk_aac %A% -sn -f mp4 %OUT%"},
        {"keep origin, RealMedia at 29.97 fps", mpeg4,
         [](Fixture &f) {
             // The source's 29.97 is written as the exact fraction 30000/1001, which is why the
             // expected text can use %V% as if the profile had named the rate.
             keepOriginRate(f, 29.97f);
             // RealMedia alone is enough to have the rate written, with the safe-mode engine left
             // off. The later row with 29.97 and neither of the two has no "-r".
             f.item->setFileFormat(QStringLiteral("RealMedia"));
         },
         "encoder -d -y -i %SRC% %V% %MPEG4% %Q1% -c:a libfdk_aac %A% -sn -f mp4 %OUT%"},
        {"keep origin, 200 fps: 200.000 has no row", mp4mp3, [](Fixture &f) { keepOriginRate(f, 200); },
         "encoder -d -y -i %SRC% -r 24000/1001 -b:v 1500k -aspect 4:3 %MPEG4% %Q1% -c:a libmp3lame %A% -sn -f mp4 "
         "%OUT%"},
        {"keep origin, 50 fps with the safe-mode engine: exactly", avi,
         [](Fixture &f) {
             // 50 is inside 0..150 and is passed on unchanged. The row above has 200, which is
             // outside, and gets 24000/1001.
             keepOriginRate(f, 50);
             f.options.safeModeEngine = 1;
         },
         "encoder -d -y -i %SRC% -r 50 -b:v 1500k -aspect 4:3 %MPEG4% %Q1% -c:a libmp3lame %A% -sn -tag:v XVID "
         "-f avi %OUT%"},
        {"keep origin, 29.97 fps: no -r", mpeg4, [](Fixture &f) { keepOriginRate(f, 29.97f); },
         "encoder -d -y -i %SRC% -b:v 1500k -aspect 4:3 %MPEG4% %Q1% -c:a libfdk_aac %A% -sn -f mp4 %OUT%"},
        // Constant bitrate: nothing for the iPod format, the rate limits otherwise.
        {"CBR iPod", mpeg4, [](Fixture &f) { constantBitrate(f, "iPod"); },
         "encoder -d -y -i %SRC% %V% %MPEG4% -c:a libfdk_aac %A% -sn -f ipod %OUT%"},
        {"CBR mp4", mpeg4, [](Fixture &f) { constantBitrate(f, "mp4"); },
         "encoder -d -y -i %SRC% %V% %MPEG4% -minrate 1500k -maxrate 1500k -bufsize 1835k -c:a libfdk_aac %A% -sn "
         "-f mp4 %OUT%"},
        {"CBR IPOD through AVI", avi, [](Fixture &f) { constantBitrate(f, "IPOD"); },
         "encoder -d -y -i %SRC% %V% %MPEG4% -c:a libmp3lame %A% -sn -tag:v XVID -f avi %OUT%"},
        {"VBR phase 2", mpeg4, [](Fixture &f) { profileOf(f).setQualityPhase(2); },
         "encoder -d -y -i %SRC% -r 30000/1001 -b:v 2000k -aspect 4:3 %MPEG4% -qmin 2 -qmax 15 -qscale:v 1 "
         "-maxrate 2500k -bufsize 1835k -c:a libfdk_aac %A% -sn -f mp4 %OUT%"},
        // The AVI tag.
        {"divx", avi, [](Fixture &f) { setVideoCodec(f, "divx"); },
         "encoder -d -y -i %SRC% %V% %MPEG4% %Q1% -c:a libmp3lame %A% -sn -tag:v DIVX -f avi %OUT%"},
        {"DX50", avi, [](Fixture &f) { setVideoCodec(f, "DX50"); },
         "encoder -d -y -i %SRC% %V% %MPEG4% %Q1% -c:a libmp3lame %A% -sn -tag:v XVID -f avi %OUT%"},
        {"empty codec value", avi, [](Fixture &f) { setVideoCodec(f, ""); },
         "encoder -d -y -i %SRC% %V% %MPEG4% %Q1% -c:a libmp3lame %A% -sn -tag:v XVID -f avi %OUT%"},
        // The mp2v decoder: exact case, MP4/MP3 only, before the trim.
        {"mp2v source", mp4mp3, [](Fixture &f) { sourceCodec(f, "mp2v"); },
         "encoder -d -y -c:v mpeg2video -i %SRC% %V% %MPEG4% %Q1% -c:a libmp3lame %A% -sn -f mp4 %OUT%"},
        {"MP2V in capitals", mp4mp3, [](Fixture &f) { sourceCodec(f, "MP2V"); },
         "encoder -d -y -i %SRC% %V% %MPEG4% %Q1% -c:a libmp3lame %A% -sn -f mp4 %OUT%"},
        {"mp2v through MPEG-4: no decoder", mpeg4, [](Fixture &f) { sourceCodec(f, "mp2v"); },
         "encoder -d -y -i %SRC% %V% %MPEG4% %Q1% -c:a libfdk_aac %A% -sn -f mp4 %OUT%"},
        // The pixel format: MPEG-4 only.
        {"2vuy through MPEG-4", mpeg4, [](Fixture &f) { sourceCodec(f, "2vuy"); },
         "encoder -d -y -i %SRC% %V% %MPEG4% %Q1% -c:a libfdk_aac %A% -sn -pix_fmt yuv420p -f mp4 %OUT%"},
        {"2vuy through AVI", avi, [](Fixture &f) { sourceCodec(f, "2vuy"); },
         "encoder -d -y -i %SRC% %V% %MPEG4% %Q1% -c:a libmp3lame %A% -sn -tag:v XVID -f avi %OUT%"},
        {"2vuy through MP4/MP3", mp4mp3, [](Fixture &f) { sourceCodec(f, "2vuy"); },
         "encoder -d -y -i %SRC% %V% %MPEG4% %Q1% -c:a libmp3lame %A% -sn -f mp4 %OUT%"},
        {"mov suffix", mpeg4, nullptr,
         "encoder -d -y -i %SRC% %V% %MPEG4% %Q1% -c:a libfdk_aac %A% -sn -f mov %OUT%", "mov"},
    };
    // AVI rows run with the avi suffix and the others with mp4. The last row names mov itself,
    // which overrides that choice and turns up as "-f mov".
    for (const VectorCase &c : cases)
        check(c, c.builder == avi ? "avi" : "mp4");
}

// These builders share %MPEG% and differ in codec, audio encoder and container. VOB parts from the
// rest twice: it writes "-f vob", and it has its own lower bound and fallback for a kept rate, so
// the rate rows are run on both sides.
TEST(KWAVVideoArgvMPEGFamilyTest, Vectors)
{
    const auto mpeg2 = &Video_To_MPEG2_With_AVEncoder;
    const auto ac3 = &Video_To_MPEG2AC3_With_AVEncoder;
    const auto mpeg1 = &Video_To_MPEG1_With_AVEncoder;
    // Compared with in the loop at the end, where VOB gets its own suffix.
    const auto vob = &Video_To_VOB_With_AVEncoder;
    const VectorCase cases[] = {
        {"MPEG-2 typical: CBR, keep origin at 15 fps, 16x9", mpeg2,
         [](Fixture &f) {
             // 15 is under the lower bound of 20, so "-r 25" is written although the profile keeps
             // the origin. VOB accepts the same 15 in a row below, and exactly 20 and exactly 150
             // are still kept.
             keepOriginRate(f, 15);
             // The "x" of the profile's value becomes a colon on the command line.
             profileOf(f).videoAspect()->setCurrentValue(QStringLiteral("16x9"));
             // Constant bitrate puts the same 1500k on both sides as "-minrate" and "-maxrate" and
             // leaves out the "-qscale:v", "-qmin" and "-qmax" words of %M1%.
             profileOf(f).videoQuality()->setCurBitrateModel(kZQBitrateModelConstant);
         },
         "encoder -d -y -i %SRC% -r 25 -b:v 1500k -aspect 16:9 -c:v mpeg2video %MPEG% -minrate 1500k -maxrate 1500k "
         "-bufsize 1835k -c:a mp2 %A% -sn %OUT%"},
        {"MPEG-2/AC-3", ac3, nullptr, "encoder -d -y -i %SRC% %V% -c:v mpeg2video %MPEG% %M1% -c:a ac3 %A% -sn %OUT%"},
        {"MPEG-1", mpeg1, nullptr, "encoder -d -y -i %SRC% %V% -c:v mpeg1video %MPEG% %M1% -c:a mp2 %A% -sn %OUT%"},
        {"VOB", vob, nullptr, "encoder -d -y -i %SRC% %V% -c:v mpeg2video %MPEG% %M1% -c:a mp2 %A% -sn -f vob %OUT%"},
        // Keep origin bounds: MPEG-1/2 20..150 -> 25, VOB 0..150 -> 23.97.
        {"15 fps MPEG-1", mpeg1, [](Fixture &f) { keepOriginRate(f, 15); },
         "encoder -d -y -i %SRC% -r 25 -b:v 1500k -aspect 4:3 -c:v mpeg1video %MPEG% %M1% -c:a mp2 %A% -sn %OUT%"},
        {"15 fps MPEG-2/AC-3", ac3, [](Fixture &f) { keepOriginRate(f, 15); },
         "encoder -d -y -i %SRC% -r 25 -b:v 1500k -aspect 4:3 -c:v mpeg2video %MPEG% %M1% -c:a ac3 %A% -sn %OUT%"},
        {"15 fps VOB: no -r", vob, [](Fixture &f) { keepOriginRate(f, 15); },
         "encoder -d -y -i %SRC% -b:v 1500k -aspect 4:3 -c:v mpeg2video %MPEG% %M1% -c:a mp2 %A% -sn -f vob %OUT%"},
        {"200 fps MPEG-2", mpeg2, [](Fixture &f) { keepOriginRate(f, 200); },
         "encoder -d -y -i %SRC% -r 25 -b:v 1500k -aspect 4:3 -c:v mpeg2video %MPEG% %M1% -c:a mp2 %A% -sn %OUT%"},
        {"200 fps VOB", vob, [](Fixture &f) { keepOriginRate(f, 200); },
         "encoder -d -y -i %SRC% -r 24000/1001 -b:v 1500k -aspect 4:3 -c:v mpeg2video %MPEG% %M1% -c:a mp2 %A% -sn "
         "-f vob %OUT%"},
        {"exactly 20 fps MPEG-2: no -r", mpeg2, [](Fixture &f) { keepOriginRate(f, 20); },
         "encoder -d -y -i %SRC% -b:v 1500k -aspect 4:3 -c:v mpeg2video %MPEG% %M1% -c:a mp2 %A% -sn %OUT%"},
        {"exactly 150 fps MPEG-1: no -r", mpeg1, [](Fixture &f) { keepOriginRate(f, 150); },
         "encoder -d -y -i %SRC% -b:v 1500k -aspect 4:3 -c:v mpeg1video %MPEG% %M1% -c:a mp2 %A% -sn %OUT%"},
        {"RealMedia with the safe-mode engine changes nothing", mpeg2,
         [](Fixture &f) {
             // In the MPEG-4 family either of the two settings that follow has the source's rate
             // written. Here both are on and there is still no "-r", so the rule must not be moved
             // into code that both families share.
             keepOriginRate(f, 29.97f);
             f.item->setFileFormat(QStringLiteral("RealMedia"));
             f.options.safeModeEngine = 1;
         },
         "encoder -d -y -i %SRC% -b:v 1500k -aspect 4:3 -c:v mpeg2video %MPEG% %M1% -c:a mp2 %A% -sn %OUT%"},
        // No -threads in the family.
        {"threads never", vob, moreThreads,
         "encoder -d -y -i %SRC% %V% -c:v mpeg2video %MPEG% %M1% -c:a mp2 %A% -sn -f vob %OUT%"},
        {"VBR phase 0", mpeg1, [](Fixture &f) { profileOf(f).setQualityPhase(0); },
         "encoder -d -y -i %SRC% -r 30000/1001 -b:v 1000k -aspect 4:3 -c:v mpeg1video %MPEG% -qscale:v 10 -qmin 2 "
         "-qmax 41 -maxrate 2500k -bufsize 1835k -c:a mp2 %A% -sn %OUT%"},
        {"VBR phase 2", mpeg2, [](Fixture &f) { profileOf(f).setQualityPhase(2); },
         "encoder -d -y -i %SRC% -r 30000/1001 -b:v 2000k -aspect 4:3 -c:v mpeg2video %MPEG% -qscale:v 2 -qmin 2 "
         "-qmax 15 -maxrate 2500k -bufsize 1835k -c:a mp2 %A% -sn %OUT%"},
        {"CBR iPod keeps its limits", vob, [](Fixture &f) { constantBitrate(f, "iPod"); },
         "encoder -d -y -i %SRC% %V% -c:v mpeg2video %MPEG% -minrate 1500k -maxrate 1500k -bufsize 1835k -c:a mp2 %A% "
         "-sn -f vob %OUT%"},
        // The mp2v decoder: MPEG-2/AC-3 only, exact case.
        {"mp2v through MPEG-2/AC-3", ac3, [](Fixture &f) { sourceCodec(f, "mp2v"); },
         "encoder -d -y -c:v mpeg2video -i %SRC% %V% -c:v mpeg2video %MPEG% %M1% -c:a ac3 %A% -sn %OUT%"},
        {"Mp2v through MPEG-2/AC-3", ac3, [](Fixture &f) { sourceCodec(f, "Mp2v"); },
         "encoder -d -y -i %SRC% %V% -c:v mpeg2video %MPEG% %M1% -c:a ac3 %A% -sn %OUT%"},
        {"mp2v through MPEG-2: never", mpeg2, [](Fixture &f) { sourceCodec(f, "mp2v"); },
         "encoder -d -y -i %SRC% %V% -c:v mpeg2video %MPEG% %M1% -c:a mp2 %A% -sn %OUT%"},
        // A "keep origin" aspect: the MPEG-2 outputs end their chain with the pad, MPEG-1 does not.
        {"keep origin aspect, MPEG-2", mpeg2, keepOriginAspect,
         "encoder -d -y -i %SRC% -r 30000/1001 -b:v 1500k -c:v mpeg2video %MPEG% %M1% -filter_complex "
         "[0:#1]null[VDAPD];[VDAPD]%PAD%[video] -c:a mp2 %A% -map [video] -map 0:#2 -sn %OUT%"},
        {"keep origin aspect, MPEG-2/AC-3, safe-mode arguments", ac3,
         [](Fixture &f) {
             // Called first for the missing "-aspect", which brings in the pad as in the row
             // above.
             keepOriginAspect(f);
             // Safe-mode arguments add the frame rate and time stamp stages. They come after the
             // pad within the same stage list, and the chain still opens with one null stage and
             // ends in one [video] label.
             f.options.safeModeArgs = 1;
         },
         "encoder -d -y -i %SRC% -r 30000/1001 -b:v 1500k -c:v mpeg2video %MPEG% %M1% -filter_complex "
         "[0:#1]null[VDAPD];[VDAPD]%PAD%,fps=30000/1001:eof_action=pass,setpts=N/(FRAME_RATE*TB)[video] -c:a ac3 %A% -map [video] -map 0:#2 -sn %OUT%"},
        {"keep origin aspect, VOB", vob, keepOriginAspect,
         "encoder -d -y -i %SRC% -r 30000/1001 -b:v 1500k -c:v mpeg2video %MPEG% %M1% -filter_complex "
         "[0:#1]null[VDAPD];[VDAPD]%PAD%[video] -c:a mp2 %A% -map [video] -map 0:#2 -sn -f vob %OUT%"},
        {"keep origin aspect, MPEG-1", mpeg1, keepOriginAspect,
         "encoder -d -y -i %SRC% -r 30000/1001 -b:v 1500k -c:v mpeg1video %MPEG% %M1% -c:a mp2 %A% -sn %OUT%"},
        {"2vuy VOB: pixel format before -f vob", vob, [](Fixture &f) { sourceCodec(f, "2vuy"); },
         "encoder -d -y -i %SRC% %V% -c:v mpeg2video %MPEG% %M1% -c:a mp2 %A% -sn -pix_fmt yuv420p -f vob %OUT%"},
    };
    // The suffix goes by builder: vob for VOB, mpg for the others.
    for (const VectorCase &c : cases)
        check(c, c.builder == vob ? "vob" : "mpg");
}

// The DVD rows: the frame only (aspect, chain, volume, mapping), the target chooses the rest. The
// picture is fitted inside the profile's size as the output's aspect shows it and padded out to
// it whatever the item's own switch, which reads as before afterwards: the 16:9 picture fills the
// 720x480 frame shown at 16:9 (pixels 32:27 wide).
TEST(KWAVVideoArgvMPEGFamilyTest, DVDVectors)
{
    // The 1280x720 source is 16:9 and fills the 720x480 frame shown at 16:9, so it is scaled to
    // the full frame and the pad adds no border. The pixel shape is 32/27 = 1.1852, written as
    // 11852/10000, and 720 x 1.1852 / 480 gives 1.78 again.
    const QString chain =
        QStringLiteral("[0:#1]scale=720:480,pad=720:480:(ow-iw)/2:(oh-ih)/2,setsar=sar=11852/10000:max=10000[video]");
    // These rows leave the suffix null and do not go through check, because the profile needs a
    // DVD size and aspect first and the item's switch is looked at after the build.
    const VectorCase cases[] = {
        {"NTSC", &Video_To_NTSCDVD_With_AVEncoder, nullptr,
         "encoder -d -y -i %SRC% -aspect 16:9 -filter_complex %CHAIN% -map [video] -map 0:#2 -sn -f dvd "
         "-target ntsc-dvd %OUT%"},
        {"PAL with threads, tags, volume, a 2vuy source and a trim", &Video_To_PALDVD_With_AVEncoder,
         [](Fixture &f) {
             // The thread count and the title below leave no trace in the expected vector, while
             // the pixel format, the volume and the trim do.
             moreThreads(f);
             sourceCodec(f, "2vuy");
             f.item->nodeInfo()->setDisplayName(QStringLiteral("Title"));
             f.item->setting()->setVolume(40);
             // A trim over the whole track is still written, as "-ss 0 -t 100". It drops no
             // chapters, unlike the shorter trims, and the duration stays 100, so one check serves
             // both rows.
             f.item->setting()->setTrimEnable(true);
             f.item->setting()->setTrimStartPercent(0.0f);
             f.item->setting()->setTrimEndPercent(1.0f);
         },
         "encoder -d -y -ss 0 -t 100 -i %SRC% -aspect 16:9 -filter_complex %CHAIN% -filter:a volume=0.40[audio] "
         "-map [video] -map 0:#2 -sn -pix_fmt yuv420p -f dvd -target pal-dvd %OUT%"},
    };
    // Both settings of the item's own switch must give the same vector, since a DVD frame is
    // padded in either case.
    for (const bool ownSwitch : {false, true}) {
        for (const VectorCase &c : cases) {
            SCOPED_TRACE(ownSwitch ? "item expands" : "item does not expand");
            const QString out = makeTempDir();
            // A new item and new options for each run, because a row's change alters both and the
            // build sets the output name.
            Fixture f{makeItem(), makeOptions(out)};
            profileOf(f).setFileNameSuffix(QStringLiteral("mpg"));
            profileOf(f).videoResolution()->setCurrentValue(QStringLiteral("720x480"));
            profileOf(f).videoAspect()->setCurrentValue(QStringLiteral("16x9"));
            // Set before the row's change and the build, so the value read back at the end can be
            // compared with it.
            f.item->setting()->setAutoExpandToProfile(ownSwitch);
            if (c.change)
                c.change(f);
            // The builder is called directly here, so the placeholders are filled in by hand
            // below.
            Argument argument(c.builder(f.item.get(), 0, f.options));
            ASSERT_TRUE(argument) << c.name;
            QString expected = QString::fromLatin1(c.expected);
            expected.replace(QStringLiteral("%SRC%"), QStringLiteral("/media/source.mp4"));
            expected.replace(QStringLiteral("%CHAIN%"), chain);
            // Has to come after the build, which is what gives the item this name.
            expected.replace(QStringLiteral("%OUT%"), f.item->outputName());
            EXPECT_EQ(words(argument.get()).join(QLatin1Char(' ')).toStdString(), expected.toStdString()) << c.name;
            EXPECT_EQ(argument->duration, 100);
            // The builder pads whatever the switch says, but must leave the switch as it found it.
            // Otherwise converting to DVD would change the user's setting for the next conversion.
            EXPECT_EQ(f.item->setting()->autoExpandToProfile(), ownSwitch) << c.name;
        }
    }

    // The standard names the target in any case; another standard builds nothing.
    const QString out = makeTempDir();
    auto item = makeItem();
    // The small letters reach the same target as capitals would, and the target itself is written
    // in small letters.
    Argument pal(Video_To_DVD_With_AVEncoder(item.get(), 0, makeOptions(out), "pal"));
    ASSERT_TRUE(pal);
    EXPECT_EQ(optionAfter(words(pal.get()), "-target"), QStringLiteral("pal-dvd"));
    // The item was built successfully just before, so the unknown standard is what stops this
    // build.
    EXPECT_EQ(Video_To_DVD_With_AVEncoder(item.get(), 0, makeOptions(out), "SECAM"), nullptr);
}

// Both options stand before "-i" and so apply to the input, and this test fixes their order: the
// decoder first, then the trim.
TEST(KWAVVideoArgvMPEGFamilyTest, TrimBeforeTheDecoderChoiceStaysAfterIt)
{
    const QString out = makeTempDir();
    auto item = makeItem();
    // Small letters, as the decoder is chosen for this exact form.
    item->videoTracks()[0]->setCodec(QStringLiteral("mp2v"));
    item->setting()->setTrimEnable(true);
    // Fractions of the 100 second track: 10 to 30, so a length of 20.
    item->setting()->setTrimStartPercent(0.1f);
    item->setting()->setTrimEndPercent(0.3f);
    // The two builders that name a decoder for mp2v sources, one from each family. The others
    // would have "-ss" straight after "-y".
    for (KWArgvAssembler builder : {&Video_To_MPEG2AC3_With_AVEncoder, &Video_To_MP4_MP3Audio_With_AVEncoder}) {
        Argument argument(builder(item.get(), 0, makeOptions(out)));
        ASSERT_TRUE(argument);
        // The first "-c:v" is an input option because it precedes "-i": it chooses the decoder,
        // while the later "-c:v" names the encoder.
        EXPECT_EQ(words(argument.get()).mid(0, 10),
                  QStringList({"encoder", "-d", "-y", "-c:v", "mpeg2video", "-ss", "10", "-t", "20", "-i"}));
        EXPECT_EQ(argument->duration, 20);
    }
}

TEST(KWAVVideoArgvMPEGFamilyTest, AFileGroupIsJoinedWhole)
{
    // Kept for the whole test, as the builders below run while it is in place.
    ScopedArgvTemporaryFolder temporary(makeTempDir());
    const QString parts = makeTempDir();
    auto first = makeItem();
    auto second = makeItem();
    // The parts need output names with files behind them, since the group joins the converted
    // files and not the sources.
    first->setOutputName(writeFile(parts + QStringLiteral("/one.mpg"), "1"));
    second->setOutputName(writeFile(parts + QStringLiteral("/two.mpg"), "2"));
    auto group = KWFileGroupNode::fileGroupNodeWithNodes({first, second});
    ASSERT_TRUE(group);
    // The group carries its own profile, apart from those of its parts.
    giveProfile(*group, makeProfile());
    const KWConvertOptions options = makeOptions(makeTempDir());
    // The DVD builders are in the list too: for a group they give the same plain join as the
    // others, with neither the frame chain nor a "-target" ahead of the copy.
    for (KWArgvAssembler builder :
         {&Video_To_MPEG4_With_AVEncoder, &Video_To_AVI_With_AVEncoder, &Video_To_MP4_MP3Audio_With_AVEncoder,
          &Video_To_MPEG2_With_AVEncoder, &Video_To_MPEG2AC3_With_AVEncoder, &Video_To_MPEG1_With_AVEncoder,
          &Video_To_VOB_With_AVEncoder, &Video_To_NTSCDVD_With_AVEncoder, &Video_To_PALDVD_With_AVEncoder}) {
        Argument argument(builder(group.get(), 0, options));
        ASSERT_TRUE(argument);
        const QStringList vector = words(argument.get());
        // Word 6, the input of the join, is skipped. The word after "-c:a" is not compared either,
        // as the audio encoder depends on the builder.
        EXPECT_EQ(vector.mid(0, 6), QStringList({"encoder", "-d", "-y", "-f", "concat", "-i"}));
        EXPECT_EQ(vector.mid(7, 3), QStringList({"-c:v", "copy", "-c:a"}));
        // The sum of the two parts, 100 seconds each.
        EXPECT_EQ(argument->duration, 200);
    }
}

TEST(KWAVVideoArgvMPEGFamilyTest, TableRowsResolveToTheBuilders)
{
    // Pairs each name with the function it must find. A new builder needs a line here as well as
    // its table row, or its lookup goes untested.
    const std::pair<const char *, KWArgvAssembler> rows[] = {
        {"Video_To_MPEG4_With_AVEncoder", &Video_To_MPEG4_With_AVEncoder},
        {"Video_To_AVI_With_AVEncoder", &Video_To_AVI_With_AVEncoder},
        {"Video_To_MP4_MP3Audio_With_AVEncoder", &Video_To_MP4_MP3Audio_With_AVEncoder},
        {"Video_To_MPEG2_With_AVEncoder", &Video_To_MPEG2_With_AVEncoder},
        {"Video_To_MPEG2AC3_With_AVEncoder", &Video_To_MPEG2AC3_With_AVEncoder},
        {"Video_To_MPEG1_With_AVEncoder", &Video_To_MPEG1_With_AVEncoder},
        {"Video_To_VOB_With_AVEncoder", &Video_To_VOB_With_AVEncoder},
        {"Video_To_NTSCDVD_With_AVEncoder", &Video_To_NTSCDVD_With_AVEncoder},
        {"Video_To_PALDVD_With_AVEncoder", &Video_To_PALDVD_With_AVEncoder},
    };
    // The name is added to the message, since two function pointers alone would not tell which row
    // failed.
    for (const auto &[name, builder] : rows)
        EXPECT_EQ(KWFindArgvAssembler(name), builder) << name;
    // Runs over the tables as a whole and so does not depend on the list above; what it finds is
    // printed one entry to a line.
    EXPECT_TRUE(KWCheckArgvAssemblerTables().isEmpty()) << KWCheckArgvAssemblerTables().join('\n').toStdString();
}

} // namespace
