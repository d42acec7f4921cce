// Golden vectors of the H.264 builders, which are also the vectors of the video builder road:
// the typical result and the edge cases of mapping, trim, threads, frame rate, aspect, pixel
// format, container, rate control, tags, volume, the group hand-off and the limit rule.

#include "GoldenVectorSupport.h"

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvH264.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvWMV.h"
#include "convertAndProfile/encoder/KWArgvAssemblerTables.h"

#include <QtCore/QFileInfo>

using namespace velmora::test;

namespace {

// Placeholders of the expected vectors.
const VectorParts kParts = {
    {QStringLiteral("%X264_TO_LEVEL%"),
     QStringLiteral("-c:v libx264 -flags +loop -cmp chroma -deblock 0:0 -bt 256k -me_method full -me_range 16 "
                    "-subq 5 -partitions +parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -trellis 0 "
                    "-sc_threshold 40 -i_qfactor 0.71 -b_strategy 1 -qcomp 0.6 -qdiff 4 -refs 2 -direct-pred 1 "
                    "-wpredp 2 -rc_lookahead 30 -profile:v baseline")},
    // The level: the lowest that holds the output picture, 3.1 for the item's 1280x720 at 29.97.
    {QStringLiteral("%X264%"), QStringLiteral("%X264_TO_LEVEL% -level 31 -bf 0 -coder 0")},
    {QStringLiteral("%VIDEO%"), QStringLiteral("-r 30000/1001 -b:v 1500k -aspect 4:3 %X264%")},
    {QStringLiteral("%VBR1%"), QStringLiteral("-crf 22 -qmin 2 -qmax 30 -maxrate 2500k -bufsize 1835k")},
    {QStringLiteral("%AUDIO%"), QStringLiteral("-c:a libfdk_aac -b:a 128k -ar 44100 -ac 2")},
    {QStringLiteral("%SRC%"), QStringLiteral("/media/source.mp4")},
};

using Fixture = VectorFixture;

// One row of a table. A null change leaves the item and the options as the fixture makes them, so
// each row sets up just what it is about and the rest of its vector repeats the typical one.
struct VectorCase {
    const char *name;
    VectorChange change;
    const char *expected;   // words joined by blanks, with the placeholders above and %OUT%
    // Seconds the record must report, checked apart from the words. A whole item gives 100.
    // Trimmed from 0.1 to 0.3 it gives 20, the same number that follows "-t".
    int duration;
};

// Hands a row to the shared comparison with this file's placeholders. These nest: %VIDEO% holds
// %X264%, which holds %X264_TO_LEVEL%, so a change to the innermost text reaches nearly every
// H.264 row. %THREADS% and %OUT% are not among the parts, as their values are known only when the
// test runs. The suffix is the profile's and defaults to mp4, so a builder with another container
// has to pass its own.
void check(KWArgvAssembler builder, const VectorCase &c, const QString &suffix = QStringLiteral("mp4"))
{
    expectVector(builder, c.name, c.change, c.expected, c.duration, kParts, suffix);
}

// Runs one builder over rows that each spell out the whole vector, so an option that moves fails
// as surely as one that goes missing. When an option is added to the builder, its place among the
// others has to be settled here too.
TEST(KWAVVideoArgvVectorTest, H264Vectors)
{
    const VectorCase cases[] = {
        {"typical", nullptr,
         "encoder -d -y -i %SRC% %VIDEO% %VBR1% %AUDIO% -sn -pix_fmt yuv420p -f mp4 %OUT%", 100},
        {"streams disagree: mapped by stream id", [](Fixture &f) { f.item->setSameStreams(false); },
         "encoder -d -y -i %SRC% %VIDEO% %VBR1% %AUDIO% -map 0:#1 -map 0:#2 -sn -pix_fmt yuv420p -f mp4 %OUT%", 100},
        {"streams disagree, no audio",
         [](Fixture &f) {
             // Disagreeing streams are what brings in "-map". With no audio track and the index at
             // -1, "-an" stands where the audio mapping would be, while the audio encoder's words
             // are still written earlier in the vector.
             f.item->setSameStreams(false);
             f.item->setAudioTracks({});
             f.item->setting()->setAudioIndex(-1);
         },
         "encoder -d -y -i %SRC% %VIDEO% %VBR1% %AUDIO% -map 0:#1 -an -sn -pix_fmt yuv420p -f mp4 %OUT%", 100},
        {"second audio track",
         [](Fixture &f) {
             // The index counts positions in this list, but the mapping takes the stream id: index
             // 1 picks the second track, whose id is 3, hence "0:#3". The streams are not set to
             // disagree here, so choosing the second track is enough to bring in the mapping.
             f.item->setAudioTracks({audioTrack(2), audioTrack(3)});
             f.item->setting()->setAudioIndex(1);
         },
         "encoder -d -y -i %SRC% %VIDEO% %VBR1% %AUDIO% -map 0:#1 -map 0:#3 -sn -pix_fmt yuv420p -f mp4 %OUT%", 100},
        {"Matroska source: mapped by index",
         [](Fixture &f) {
             // The streams disagree as in the rows above, so the mapping is still written. The
             // file format changes just its form, from the stream id "0:#1" to the first stream of
             // its kind, "0:v:0" and "0:a:0".
             f.item->setSameStreams(false);
             f.item->setFileFormat(QStringLiteral("Matroska"));
         },
         "encoder -d -y -i %SRC% %VIDEO% %VBR1% %AUDIO% -map 0:v:0 -map 0:a:0 -sn -pix_fmt yuv420p -f mp4 %OUT%", 100},
        {"safe-mode engine: mapped by index",
         [](Fixture &f) {
             // The same switch from ids to positions as for Matroska, this time caused by the
             // engine option and not by the source's format.
             f.item->setSameStreams(false);
             f.options.safeModeEngine = 1;
         },
         "encoder -d -y -i %SRC% %VIDEO% %VBR1% %AUDIO% -map 0:v:0 -map 0:a:0 -sn -pix_fmt yuv420p -f mp4 %OUT%", 100},
        {"trim before the input", [](Fixture &f) { trim(f, 0.1f, 0.3f); },
         "encoder -d -y -ss 10 -t 20 -i %SRC% %VIDEO% %VBR1% %AUDIO% -sn -pix_fmt yuv420p -f mp4 -map_chapters -1 %OUT%",
         20},
        {"trim after the input and the threads when a subtitle is chosen",
         [](Fixture &f) {
             // The fractions are of the 100 second track: 0.1 starts at 10 and 0.3 ends at 30, so
             // "-ss 10 -t 20".
             trim(f, 0.1f, 0.3f);
             // The chosen subtitle moves the trim behind "-i" and adds a chain: the subtitle
             // stream is scaled to the 1280x720 picture and laid over it, centred at the bottom.
             // The picture is then mapped by the chain's label [video], while the sound is still
             // mapped by its stream id.
             pictureSubtitle(f);
             // One more than the processor count differs from it on any machine, so "-threads"
             // appears wherever the test runs. It has to stand between the input and the trim.
             f.options.threads = KWProcessorCount() + 1;
         },
         "encoder -d -y -i %SRC% -threads %THREADS% -ss 10 -t 20 %VIDEO% %VBR1% -filter_complex "
         "[0:#1]null[VA];[0:#3]scale=1280:720,lut=u=128:v=128[sub];[VA][sub]overlay=main_w/2-overlay_w/2:main_h-overlay_h[video] "
         "%AUDIO% -map [video] -map 0:#2 -sn -pix_fmt yuv420p -f mp4 -map_chapters -1 %OUT%",
         20},
        {"threads other than the processor count", [](Fixture &f) { f.options.threads = KWProcessorCount() + 1; },
         "encoder -d -y -i %SRC% -threads %THREADS% %VIDEO% %VBR1% %AUDIO% -sn -pix_fmt yuv420p -f mp4 %OUT%", 100},
        {"fractional duration drops the chapters",
         [](Fixture &f) { f.item->videoTracks()[0]->setDuration(100.5f); },
         "encoder -d -y -i %SRC% %VIDEO% %VBR1% %AUDIO% -sn -pix_fmt yuv420p -f mp4 -map_chapters -1 %OUT%", 100},
        {"keep origin rate and aspect, 29.97 fps source",
         [](Fixture &f) {
             // Neither "-r" nor "-aspect" is written when both keep the origin. The level is still
             // 3.1, because it is then worked out from the source's own 29.97 frames a second.
             profileOf(f).videoFrameRate()->setCurrentValue(QStringLiteral("keep origin"));
             profileOf(f).videoAspect()->setCurrentValue(QStringLiteral("keep origin"));
         },
         "encoder -d -y -i %SRC% -b:v 1500k %X264% %VBR1% %AUDIO% -sn -pix_fmt yuv420p -f mp4 %OUT%", 100},
        // The level follows the output picture: its size after the chain and its rate.
        {"a 640x480 picture keeps level 3.0",
         [](Fixture &f) {
             // The level counts 16x16 blocks. 640x480 is 40 x 30 = 1200 blocks, about 36000 a
             // second at 29.97, which fits 3.0. 1280x720 is 3600 blocks, about 107900 a second,
             // and needs 3.1. Scaled to 1920x1080 it is 120 x 68 = 8160 blocks, about 244600 a
             // second, which needs 4.0.
             f.item->videoTracks()[0]->setWidth(640);
             f.item->videoTracks()[0]->setHeight(480);
         },
         "encoder -d -y -i %SRC% -r 30000/1001 -b:v 1500k -aspect 4:3 %X264_TO_LEVEL% -level 30 -bf 0 -coder 0 "
         "%VBR1% %AUDIO% -sn -pix_fmt yuv420p -f mp4 %OUT%",
         100},
        {"scaled to 1920x1080 at 29.97: level 4.0",
         [](Fixture &f) { profileOf(f).videoResolution()->setCurrentValue(QStringLiteral("1920x1080")); },
         "encoder -d -y -i %SRC% -r 30000/1001 -b:v 1500k -aspect 4:3 %X264_TO_LEVEL% -level 40 -bf 0 -coder 0 "
         "%VBR1% -filter_complex [0:#1]scale=1920:1080[video] %AUDIO% -map [video] -map 0:#2 -sn -pix_fmt yuv420p "
         "-f mp4 %OUT%",
         100},
        {"keep origin rate: the source's 50 frames a second, level 3.2",
         [](Fixture &f) { keepOriginRate(f, 50); },
         "encoder -d -y -i %SRC% -b:v 1500k -aspect 4:3 %X264_TO_LEVEL% -level 32 -bf 0 -coder 0 "
         "%VBR1% %AUDIO% -sn -pix_fmt yuv420p -f mp4 %OUT%",
         100},
        {"keep origin rate, 0 fps source: no rate to choose a level by, 3.0 stays",
         [](Fixture &f) {
             // Zero is inside the accepted range, so no "-r" is written and no fallback rate is
             // put in. Without a rate there is nothing to compute with, and the level stays at 3.0
             // even though a 1280x720 picture with a known rate gets 3.1.
             profileOf(f).videoFrameRate()->setCurrentValue(QStringLiteral("keep origin"));
             f.item->videoTracks()[0]->setFps(0);
         },
         "encoder -d -y -i %SRC% -b:v 1500k -aspect 4:3 %X264_TO_LEVEL% -level 30 -bf 0 -coder 0 %VBR1% %AUDIO% -sn -pix_fmt yuv420p -f mp4 %OUT%", 100},
        {"keep origin rate, 200 fps source",
         [](Fixture &f) {
             // 200 is over the upper bound for a kept rate, so the fallback 24000/1001 is written.
             // The level follows that output rate and not the source's: 3600 blocks at 23.976 are
             // about 86300 a second, which is again 3.1.
             profileOf(f).videoFrameRate()->setCurrentValue(QStringLiteral("keep origin"));
             f.item->videoTracks()[0]->setFps(200);
         },
         "encoder -d -y -i %SRC% -r 24000/1001 -b:v 1500k -aspect 4:3 %X264% %VBR1% %AUDIO% -sn -pix_fmt yuv420p "
         "-f mp4 %OUT%",
         100},
        {"keep origin rate, -1 fps source",
         [](Fixture &f) {
             // The other side of the range: a negative rate gets the same fallback as one that is
             // too high, whereas 0 in the row further up does not.
             profileOf(f).videoFrameRate()->setCurrentValue(QStringLiteral("keep origin"));
             f.item->videoTracks()[0]->setFps(-1);
         },
         "encoder -d -y -i %SRC% -r 24000/1001 -b:v 1500k -aspect 4:3 %X264% %VBR1% %AUDIO% -sn -pix_fmt yuv420p "
         "-f mp4 %OUT%",
         100},
        {"rate 25.000 and aspect 2.35x1",
         [](Fixture &f) {
             // The profile's texts are not copied as they stand: "25.000" becomes "25", and
             // "2.35x1" becomes the plain ratio 2.35, without the second number that 4:3 keeps.
             profileOf(f).videoFrameRate()->setCurrentValue(QStringLiteral("25.000"));
             profileOf(f).videoAspect()->setCurrentValue(QStringLiteral("2.35x1"));
         },
         "encoder -d -y -i %SRC% -r 25 -b:v 1500k -aspect 2.35 %X264% %VBR1% %AUDIO% -sn -pix_fmt yuv420p -f mp4 %OUT%",
         100},
        {"2vuy source: one pixel format", [](Fixture &f) { f.item->videoTracks()[0]->setCodec(QStringLiteral("2VUY")); },
         "encoder -d -y -i %SRC% %VIDEO% %VBR1% %AUDIO% -sn -pix_fmt yuv420p -f mp4 %OUT%", 100},
        {"iPod format wins over the mov suffix",
         [](Fixture &f) {
             // Format and suffix ask for different containers on purpose, to fix which one
             // decides. The two rows below leave the format alone and show the suffix deciding:
             // MOV matches in capitals, and m4v shares "-f mp4".
             profileOf(f).setFileFormat(QStringLiteral("iPod"));
             profileOf(f).setFileNameSuffix(QStringLiteral("mov"));
         },
         "encoder -d -y -i %SRC% %VIDEO% %VBR1% %AUDIO% -sn -pix_fmt yuv420p -f ipod %OUT%", 100},
        {"MOV suffix", [](Fixture &f) { profileOf(f).setFileNameSuffix(QStringLiteral("MOV")); },
         "encoder -d -y -i %SRC% %VIDEO% %VBR1% %AUDIO% -sn -pix_fmt yuv420p -f mov %OUT%", 100},
        {"m4v suffix", [](Fixture &f) { profileOf(f).setFileNameSuffix(QStringLiteral("m4v")); },
         "encoder -d -y -i %SRC% %VIDEO% %VBR1% %AUDIO% -sn -pix_fmt yuv420p -f mp4 %OUT%", 100},
        {"safe-mode arguments give a chain", [](Fixture &f) { f.options.safeModeArgs = 1; },
         "encoder -d -y -i %SRC% %VIDEO% %VBR1% -filter_complex [0:#1]null[VDAPD];[VDAPD]fps=30000/1001:eof_action=pass,setpts=N/(FRAME_RATE*TB)[video] "
         "%AUDIO% -map [video] -map 0:#2 -sn -pix_fmt yuv420p -f mp4 %OUT%",
         100},
        {"deinterlacing gives a chain", [](Fixture &f) { f.options.deinterlace = 1; },
         "encoder -d -y -i %SRC% %VIDEO% %VBR1% -filter_complex [0:#1]yadif=0[video] %AUDIO% -map [video] -map 0:#2 "
         "-sn -pix_fmt yuv420p -f mp4 %OUT%",
         100},
        {"VBR phase 0", [](Fixture &f) { profileOf(f).setQualityPhase(0); },
         "encoder -d -y -i %SRC% -r 30000/1001 -b:v 1000k -aspect 4:3 %X264% -crf 24 -qmin 2 -qmax 41 -maxrate 2500k "
         "-bufsize 1835k %AUDIO% -sn -pix_fmt yuv420p -f mp4 %OUT%",
         100},
        {"VBR phase 2", [](Fixture &f) { profileOf(f).setQualityPhase(2); },
         "encoder -d -y -i %SRC% -r 30000/1001 -b:v 2000k -aspect 4:3 %X264% -crf 15 -qmin 2 -qmax 15 -maxrate 2500k "
         "-bufsize 1835k %AUDIO% -sn -pix_fmt yuv420p -f mp4 %OUT%",
         100},
        {"CBR", [](Fixture &f) { profileOf(f).videoQuality()->setCurBitrateModel(kZQBitrateModelConstant); },
         "encoder -d -y -i %SRC% %VIDEO% -minrate 1500k -maxrate 1500k -bufsize 1835k %AUDIO% -sn -pix_fmt yuv420p "
         "-f mp4 %OUT%",
         100},
        {"tags: null skipped, empty written",
         [](Fixture &f) {
             // The accented letter checks that a tag passes through unharmed outside ASCII. The
             // genre is not touched and leaves no option.
             f.item->nodeInfo()->setDisplayName(QStringLiteral("Café"));
             // An empty string is not a null one in Qt. It is written as "artist=" with nothing
             // after the sign, so a test with isEmpty in the builder would break this row.
             f.item->nodeInfo()->setArtist(QStringLiteral(""));
         },
         "encoder -d -y -i %SRC% %VIDEO% %VBR1% %AUDIO% -metadata title=Café -metadata artist= -sn -pix_fmt yuv420p "
         "-f mp4 %OUT%",
         100},
        {"volume 40 % keeps its decimals and sets no mapping", [](Fixture &f) { f.item->setting()->setVolume(40); },
         "encoder -d -y -i %SRC% %VIDEO% %VBR1% %AUDIO% -filter:a volume=0.40[audio] -sn -pix_fmt yuv420p -f mp4 %OUT%",
         100},
    };
    // The name goes along with each row, so a failure can be traced to its case and not just to
    // this loop.
    for (const VectorCase &c : cases)
        check(&Video_To_H264_With_AVEncoder, c);
}

// The HD builder shares the road up to "-aspect", then writes a preset in place of the long x264
// option list. It writes no level, profile or "-coder", so the size and rate rows above have no
// counterpart here.
TEST(KWAVVideoArgvVectorTest, HDH264Vectors)
{
    // At constant bitrate the plain H.264 builder adds "-minrate", "-maxrate" and "-bufsize". This
    // one adds nothing, and "-b:v 1500k" is the one rate in the vector.
    const VectorCase cases[] = {
        {"VBR", nullptr,
         "encoder -d -y -i %SRC% -r 30000/1001 -b:v 1500k -aspect 4:3 -c:v libx264 -preset slow -crf 20 -qp 0 %AUDIO% "
         "-sn -pix_fmt yuv420p -f mp4 %OUT%",
         100},
        {"CBR: nothing between the preset and the audio",
         [](Fixture &f) { profileOf(f).videoQuality()->setCurBitrateModel(kZQBitrateModelConstant); },
         "encoder -d -y -i %SRC% -r 30000/1001 -b:v 1500k -aspect 4:3 -c:v libx264 -preset slow %AUDIO% -sn "
         "-pix_fmt yuv420p -f mp4 %OUT%",
         100},
        {"keep origin, 200 fps, trim before the input",
         [](Fixture &f) {
             // Joins two rules in one vector: the out-of-range rate becomes 24000/1001, and the
             // trim stands before "-i" because no subtitle is chosen.
             profileOf(f).videoFrameRate()->setCurrentValue(QStringLiteral("keep origin"));
             f.item->videoTracks()[0]->setFps(200);
             // From half to the end of the 100 seconds: seek to 50 and run for 50. Reaching the
             // end of the track still counts as a trim, so the chapters are dropped.
             trim(f, 0.5f, 1.0f);
         },
         "encoder -d -y -ss 50 -t 50 -i %SRC% -r 24000/1001 -b:v 1500k -aspect 4:3 -c:v libx264 -preset slow -crf 20 "
         "-qp 0 %AUDIO% -sn -pix_fmt yuv420p -f mp4 -map_chapters -1 %OUT%",
         50},
    };
    for (const VectorCase &c : cases)
        check(&Video_To_HD_H264_With_AVEncoder, c);
}

// The WMV builder names no container with "-f" and writes no "-pix_fmt". After "-sn" comes the
// output name, with the chapter option between them when the item is trimmed.
TEST(KWAVVideoArgvVectorTest, WMV2Vectors)
{
    const VectorCase cases[] = {
        {"typical, threads never written",
         [](Fixture &f) {
             // A thread count that gives "-threads" in the H.264 vectors leaves no trace here.
             f.options.threads = KWProcessorCount() + 1;
             // Neither does a 2vuy source: no pixel format is written for it.
             f.item->videoTracks()[0]->setCodec(QStringLiteral("2vuy"));
         },
         "encoder -d -y -i %SRC% -r 30000/1001 -b:v 1500k -aspect 4:3 -c:v wmv2 -c:a wmav2 -b:a 128k -ar 44100 -ac 2 "
         "-sn %OUT%",
         100},
        {"trim, mapping, volume and tags",
         [](Fixture &f) {
             // Four independent changes in one row fix their order: the trim before the input,
             // then the volume filter, the tag, the mapping and, last of all, the chapter option.
             trim(f, 0.1f, 0.3f);
             f.item->setSameStreams(false);
             // Percent become a factor with two decimals, 150 to 1.50. The "-map" words in this
             // vector come from the disagreeing streams, since a volume alone sets no mapping.
             f.item->setting()->setVolume(150);
             f.item->nodeInfo()->setGenre(QStringLiteral("Video"));
         },
         "encoder -d -y -ss 10 -t 20 -i %SRC% -r 30000/1001 -b:v 1500k -aspect 4:3 -c:v wmv2 -c:a wmav2 -b:a 128k "
         "-ar 44100 -ac 2 -filter:a volume=1.50[audio] -metadata genre=Video -map 0:#1 -map 0:#2 -sn "
         "-map_chapters -1 %OUT%",
         20},
        {"safe-mode arguments", [](Fixture &f) { f.options.safeModeArgs = 1; },
         "encoder -d -y -i %SRC% -r 30000/1001 -b:v 1500k -aspect 4:3 -c:v wmv2 -filter_complex "
         "[0:#1]null[VDAPD];[VDAPD]fps=30000/1001:eof_action=pass,setpts=N/(FRAME_RATE*TB)[video] -c:a wmav2 -b:a 128k -ar 44100 -ac 2 -map [video] "
         "-map 0:#2 -sn %OUT%",
         100},
    };
    // The suffix has to be passed here, as the default of check is mp4.
    for (const VectorCase &c : cases)
        check(&Video_To_WMV2_With_AVEncoder, c, QStringLiteral("wmv"));
}

// ---- Refusals and the limit rule ----

TEST(KWAVVideoArgvLimitTest, AnArgumentOverTheSlotMakesNoRecord)
{
    // The limit holds for all three builders alike, so each runs through both sides of it.
    for (KWArgvAssembler builder : {&Video_To_H264_With_AVEncoder, &Video_To_HD_H264_With_AVEncoder,
                                    &Video_To_WMV2_With_AVEncoder}) {
        auto item = makeItem();
        const KWConvertOptions options = makeOptions(makeTempDir());
        // "title=" + 2041 bytes is 2047 bytes, the most a slot holds.
        item->nodeInfo()->setDisplayName(QString(2041, QLatin1Char('t')));
        // Argument holds the pointer the builder returns. It is asserted before use, because the
        // next line reads through it.
        Argument fits(builder(item.get(), 0, options));
        ASSERT_TRUE(fits);
        // Looks for the whole word, so a title cut to fit would fail here even though a record was
        // made.
        EXPECT_TRUE(words(fits.get()).contains(QStringLiteral("title=") + QString(2041, QLatin1Char('t'))));

        // A second item is needed: a build that succeeds gives its item an output name, and the
        // check for a null name below would then say nothing about the refusal.
        auto refused = makeItem();
        // One letter more makes 6 + 2042 = 2048 bytes. The builder must give up the whole vector
        // and not shorten the tag.
        refused->nodeInfo()->setDisplayName(QString(2042, QLatin1Char('t')));
        EXPECT_EQ(builder(refused.get(), 0, options), nullptr);
        EXPECT_TRUE(refused->outputName().isNull()) << "no output name without a record";
    }
}

// Each case lacks one thing a build needs and must give a null record. The cases are spread over
// the three builders, so no builder is tried with every fault.
TEST(KWAVVideoArgvLimitTest, ItemsThatCannotBeBuiltGiveNoRecord)
{
    const KWConvertOptions options = makeOptions(makeTempDir());
    EXPECT_EQ(Video_To_H264_With_AVEncoder(nullptr, 0, options), nullptr);
    // A plain media node is valid but is no file node, so the builder has to look at the kind of
    // node before it asks for tracks.
    auto notAFile = ZQBasicMediaNode::mediaNode();
    EXPECT_EQ(Video_To_H264_With_AVEncoder(notAFile.get(), 0, options), nullptr);

    auto noTrack = makeItem();
    // The index points past the item's tracks. It must be checked before it is used to pick one.
    noTrack->setting()->setVideoIndex(3);
    EXPECT_EQ(Video_To_WMV2_With_AVEncoder(noTrack.get(), 0, options), nullptr);

    auto noProfile = KWFileNode::createNode();
    // Gives the node a track, so that the missing profile is what stops the build.
    noProfile->setVideoTracks({videoTrack(640, 360, 10, 25)});
    EXPECT_EQ(Video_To_H264_With_AVEncoder(noProfile.get(), 0, options), nullptr);

    // Starts from the full dictionary and takes out a single entry, so the refusal can be put down
    // to that entry. A profile that lacks a value gives no record, not a vector with a gap.
    QVariantMap dict = h264ProfileDictionary();
    dict.remove(QStringLiteral("AudioSampleRate"));
    auto incomplete = makeItem(makeProfile(dict));
    EXPECT_EQ(Video_To_HD_H264_With_AVEncoder(incomplete.get(), 0, options), nullptr);
}

// ---- The group hand-off and the table rows ----

TEST(KWAVVideoArgvHandOffTest, AFileGroupIsJoinedWhole)
{
    // Has to live as long as the builders run, so it is declared first. The parts and the output
    // get folders of their own below.
    ScopedArgvTemporaryFolder temporary(makeTempDir());
    const QString parts = makeTempDir();
    auto first = makeItem();
    auto second = makeItem();
    // A group joins what its parts were already converted to, so each part needs an output name,
    // here with a small real file behind it. The content does not matter, since nothing is
    // encoded.
    first->setOutputName(writeFile(parts + QStringLiteral("/one.mp4"), "1"));
    second->setOutputName(writeFile(parts + QStringLiteral("/two.mp4"), "2"));
    auto group = KWFileGroupNode::fileGroupNodeWithNodes({first, second});
    ASSERT_TRUE(group);
    // The group needs a profile of its own: the join takes the audio settings such as "128k" from
    // it.
    giveProfile(*group, makeProfile());
    const KWConvertOptions options = makeOptions(makeTempDir());

    // The join encodes the parts' sound with the builder's own audio encoder.
    for (const auto &[builder, audio] : {std::pair{&Video_To_H264_With_AVEncoder, "libfdk_aac"},
                                         std::pair{&Video_To_HD_H264_With_AVEncoder, "libfdk_aac"},
                                         std::pair{&Video_To_WMV2_With_AVEncoder, "wmav2"}}) {
        // The same group goes through the builders in turn, so a build must not leave it in a
        // state the next one cannot use.
        Argument argument(builder(group.get(), 0, options));
        ASSERT_TRUE(argument);
        const QStringList vector = words(argument.get());
        ASSERT_GT(vector.size(), 7);
        // The word after these six, the input of the join, is not compared: the comparison goes on
        // at word 7.
        EXPECT_EQ(vector.mid(0, 6), QStringList({"encoder", "-d", "-y", "-f", "concat", "-i"}));
        // The picture is copied without encoding, and just the sound is encoded again. That is why
        // the audio encoder is the one word of this tail that differs between the builders.
        QStringList tail = {"-c:v", "copy", "-c:a", QLatin1String(audio), "-b:a", "128k"};
        const std::shared_ptr<KWNodeInfo> info = group->nodeInfo();
        for (const auto &[key, value] : {std::pair{"title=", info->displayName()}, std::pair{"artist=", info->artist()},
                                         std::pair{"genre=", info->genre()}}) {
            // Tests for null and not for empty, as in the tag row of the H.264 vectors, where an
            // empty tag is written.
            if (!value.isNull())
                tail << QStringLiteral("-metadata") << QLatin1String(key) + value;
        }
        // Read after the build, because the builder sets the name.
        tail << group->outputName();
        EXPECT_EQ(vector.mid(7), tail);
        // Two parts of 100 seconds each.
        EXPECT_EQ(argument->duration, 200);
    }

    // The concatenation's refusal comes back as no record.
    second->setOutputName(QString());
    // The group holds the second node itself and not a copy, so clearing the name after the group
    // was made still reaches it.
    EXPECT_EQ(Video_To_H264_With_AVEncoder(group.get(), 0, options), nullptr);
}

TEST(KWAVVideoArgvTrimTest, WholeSecondsComeBackWholeInTheEditorAndTheVector)
{
    // Every pair of whole seconds start < end on each track: the editor reads back what it was
    // given, and the vector seeks to the start for end - start seconds.
    const QString out = makeTempDir();
    const KWConvertOptions options = makeOptions(out);
    // 60.06 adds a track whose length is no whole number. 1 second of 30 has no exact float as a
    // fraction of the track, so a conversion that cut off instead of rounding could lose a second.
    // Trying every pair catches that wherever it falls.
    for (const float duration : {10.0f, 12.0f, 30.0f, 60.06f}) {
        const auto item = makeItem();
        item->videoTracks()[0]->setDuration(duration);
        item->setting()->setTrimEnable(true);
        // Cutting off the fraction keeps the largest end inside the track: 60.06 gives 60.
        const int last = static_cast<int>(duration);
        for (int start = 0; start < last; ++start) {
            for (int end = start + 1; end <= last; ++end) {
                SCOPED_TRACE(testing::Message() << duration << " s track, " << start << ".." << end);
                // The start is set before the end while the item still holds the previous pair's
                // end. With these loops that end is always above the new start, so the two are
                // never crossed along the way.
                item->setTrimStartTime(start);
                item->setTrimEndTime(unsigned(end));
                EXPECT_EQ(item->trimStartTime(), unsigned(start));
                EXPECT_EQ(item->trimEndTime(), unsigned(end));
                const Argument argument(Video_To_H264_With_AVEncoder(item.get(), 0, options));
                ASSERT_TRUE(argument);
                const QStringList vector = words(argument.get());
                // Words 3 to 6 come straight after "encoder -d -y". For the pair 3..7 they are
                // "-ss 3 -t 4": the second number is a length, not the end.
                EXPECT_EQ(vector.mid(3, 4), QStringList({"-ss", QString::number(start), "-t",
                                                         QString::number(end - start)}));
                EXPECT_EQ(argument->duration, end - start);
            }
        }
    }
}

// The tables find builders by name, so renaming a function without its row would show up here and
// not at compile time.
TEST(KWAVVideoArgvHandOffTest, TableRowsResolveToTheBuilders)
{
    EXPECT_EQ(KWFindArgvAssembler("Video_To_H264_With_AVEncoder"), &Video_To_H264_With_AVEncoder);
    EXPECT_EQ(KWFindArgvAssembler("Video_To_HD_H264_With_AVEncoder"), &Video_To_HD_H264_With_AVEncoder);
    EXPECT_EQ(KWFindArgvAssembler("Video_To_WMV2_With_AVEncoder"), &Video_To_WMV2_With_AVEncoder);
    // The lookup is exact in case: the same name in small letters finds nothing and gives null.
    EXPECT_EQ(KWFindArgvAssembler("video_to_h264_with_avencoder"), nullptr);
    // An empty list means the tables passed their own check. Otherwise the entries are printed one
    // to a line with the failure.
    EXPECT_TRUE(KWCheckArgvAssemblerTables().isEmpty()) << KWCheckArgvAssemblerTables().join('\n').toStdString();
}

} // namespace
