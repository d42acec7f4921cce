// Golden vectors of the file builders that carry their own format on the video road: Matroska,
// WebM, ASF, 3GP/3G2, DV, SWF/RealMedia, FLV/F4V and ProRes. Each family's table holds the
// typical vector and the cases where the family parts from the road's defaults.

#include "GoldenVectorSupport.h"

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgv3GP.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvASF.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvDV.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvFLV.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvMKV.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvProRes.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvSWF.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvWEBM.h"
#include "convertAndProfile/encoder/KWArgvAssemblerTables.h"

using namespace velmora::test;

namespace {

// Shared text for the expected vectors. checkAll hands this map to expectVector for each case, so
// a table spells out only the words its builder decides for itself. The percent signs on both
// sides belong to the key: %VBR1% does not occur inside %XVBR1%, nor %X264% inside %FX264%, so no
// key can be replaced within a longer one. A change to a value here moves each vector that uses
// it; a case that differs in one word of a part must write that part out in full, as the -r 25
// cases do with %RATE%.
const VectorParts kParts = {
    {QStringLiteral("%X264%"),
     QStringLiteral("-c:v libx264 -flags +loop -cmp chroma -deblock 0:0 -bt 256k -me_method full -me_range 16 "
                    "-subq 5 -partitions +parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -trellis 0 "
                    "-sc_threshold 40 -i_qfactor 0.71 -b_strategy 1 -qcomp 0.6 -qdiff 4 -refs 2 -direct-pred 1 "
                    "-wpredp 2 -rc_lookahead 30 -profile:v baseline -level 31 -bf 0 -coder 0")},
    {QStringLiteral("%FX264%"),
     QStringLiteral("-c:v libx264 -flags +loop -cmp chroma -partitions +parti4x4+partp8x8+partb8x8 -me_method hex "
                    "-subq 6 -me_range 16 -g 250 -keyint_min 25 -sc_threshold 40 -i_qfactor 0.71 -b_strategy 1 "
                    "-qcomp 0.6 -qdiff 4 -bf 3 -coder 1 -refs 3 -direct-pred 1 -trellis 1 -wpredp 2")},
    {QStringLiteral("%XVIDOPT%"),
     QStringLiteral("-mbd 2 -flags +mv4+aic -trellis 2 -cmp 2 -subcmp 2 -bf 0 -g 250 -profile:v 1 -level 3")},
    {QStringLiteral("%RATE%"), QStringLiteral("-r 30000/1001 -b:v 1500k -aspect 4:3")},
    {QStringLiteral("%VBR1%"), QStringLiteral("-crf 22 -qmin 2 -qmax 30 -maxrate 2500k -bufsize 1835k")},
    {QStringLiteral("%XVBR1%"), QStringLiteral("-qmin 2 -qmax 28 -qscale:v 3 -maxrate 2500k -bufsize 1835k")},
    {QStringLiteral("%CBR%"), QStringLiteral("-minrate 1500k -maxrate 1500k -bufsize 1835k")},
    {QStringLiteral("%AUDIO%"), QStringLiteral("-b:a 128k -ar 44100 -ac 2")},
    {QStringLiteral("%RESAMPLE%"), QStringLiteral("-filter:a aresample=async=1:first_pts=0")},
    {QStringLiteral("%PICTURE%"),
     QStringLiteral("-filter_complex [0:#1]null[VA];[0:#3]scale=1280:720,lut=u=128:v=128[sub];"
                    "[VA][sub]overlay=main_w/2-overlay_w/2:main_h-overlay_h[video]")},
    {QStringLiteral("%SRC%"), QStringLiteral("/media/source.mp4")},
};

using Fixture = VectorFixture;

// One row of a family's table. A null change stands for the fixture as built; otherwise the change
// edits the fixture's item or options before the vector is compared. The row holds plain pointers
// for its texts, so a string put together at run time has to outlive the checkAll call.
struct VectorCase {
    const char *name;
    VectorChange change;
    const char *expected;   // words joined by blanks, with the placeholders above, %THREADS% and %OUT%
    // Expected length of the output. The untouched item lasts 100, so only rows that trim set it:
    // a trim from 0.1 to 0.5 gives 0.4 x 100 = 40, the same number that follows -t in the vector.
    int duration = 100;
};

// Has the signature of a change, so it can stand in a row by itself or be called from a longer
// lambda. It switches the model only and leaves the bitrate alone, which is why %CBR% repeats the
// 1500k of %RATE% as both minimum and maximum.
void cbr(Fixture &f)
{
    f.item->profile()->videoQuality()->setCurBitrateModel(kZQBitrateModelConstant);
}

void checkAll(KWArgvAssembler builder, std::initializer_list<VectorCase> cases)
{
    // The name travels with each case because many rows share this one loop; it is what tells them
    // apart.
    for (const VectorCase &c : cases)
        expectVector(builder, c.name, c.change, c.expected, c.duration, kParts);
}

// ---- Matroska ----

TEST(KWAVVideoArgvFormatsTest, MatroskaVectors)
{
    // VBR and CBR each take two forms here. The x264 branch uses %VBR1% with -crf, while the Xvid
    // branch uses %XVBR1% with -qscale:v. Any codec name other than libxvid, compared without
    // regard to case, ends in the x264 branch.
    checkAll(&Video_To_MKV_With_AVEncoder, {
        {"typical: H.264 for a codec other than libxvid", nullptr,
         "encoder -d -y -i %SRC% %RATE% %X264% %VBR1% -c:a aac %AUDIO% -f matroska %OUT%"},
        {"Xvid in any case", [](Fixture &f) { setVideoCodec(f, "LibXvid"); },
         "encoder -d -y -i %SRC% %RATE% -c:v libxvid %XVIDOPT% %XVBR1% -c:a aac %AUDIO% -f matroska %OUT%"},
        {"Xvid CBR with an iPod format: only -b:v",
         [](Fixture &f) {
             // The three changes work together: CBR by itself would give %CBR%, but the profile's
             // iPod format takes out -minrate, -maxrate and -bufsize. The bitrate survives because
             // -b:v belongs to %RATE%. The format is in capitals here and in small letters in the
             // ASF table, so both spellings are held to the same result.
             setVideoCodec(f, "libxvid");
             cbr(f);
             f.item->profile()->setFileFormat(QStringLiteral("IPOD"));
         },
         "encoder -d -y -i %SRC% %RATE% -c:v libxvid %XVIDOPT% -c:a aac %AUDIO% -f matroska %OUT%"},
        {"Xvid CBR with another format",
         [](Fixture &f) {
             // The counterpart of the row above, with the same codec and model but the fixture's
             // own format, so the three CBR options are back.
             setVideoCodec(f, "libxvid");
             cbr(f);
         },
         "encoder -d -y -i %SRC% %RATE% -c:v libxvid %XVIDOPT% %CBR% -c:a aac %AUDIO% -f matroska %OUT%"},
        {"subtitle 0 sets the mapping flag; inner text copied",
         [](Fixture &f) { innerSubtitle(f, "S_TEXT/UTF8", 5); },
         "encoder -d -y -i %SRC% %RATE% %X264% %VBR1% -c:a aac %AUDIO% -c:s copy -map 0:#1 -map 0:#2 -map 0:#5 "
         "-f matroska %OUT%"},
        {"MP4 timed text is written as SRT",
         [](Fixture &f) { innerSubtitle(f, "tx3g", 5); },
         "encoder -d -y -i %SRC% %RATE% %X264% %VBR1% -c:a aac %AUDIO% -c:s srt -map 0:#1 -map 0:#2 -map 0:#5 "
         "-f matroska %OUT%"},
        {"inner subtitle and trim: the trim after the input",
         [](Fixture &f) {
             // The trim is given as fractions of the item: 0.1 x 100 gives -ss 10 and (0.5 - 0.1)
             // x 100 gives -t 40. Trimming also brings -map_chapters -1, so the source's chapter
             // marks, which would no longer fit, are not carried over.
             innerSubtitle(f, "S_VOBSUB", 5);
             trim(f, 0.1f, 0.5f);
         },
         "encoder -d -y -i %SRC% -ss 10 -t 40 %RATE% %X264% %VBR1% -c:a aac %AUDIO% -c:s copy -map 0:#1 -map 0:#2 "
         "-map 0:#5 -f matroska -map_chapters -1 %OUT%",
         40},
        {"external subtitle and trim: the trim after the last input, the subtitle a copy cut to it",
         [](Fixture &f) {
             // The file must exist and hold a real cue, since its content decides whether it
             // becomes an input at all. As second input its stream is mapped as 1:0, whereas an
             // inner subtitle is mapped from input 0.
             f.item->addExtraSubtitle(writeFile(makeTempDir() + QStringLiteral("/movie.srt"), kSubRipCue));
             f.item->setting()->setSubtitleIndex(0);
             // ffmpeg applies an option to the next file named after it. Placed between the two
             // inputs, -ss and -t would cut the subtitle input instead of the output, so they have
             // to follow the last -i.
             trim(f, 0.1f, 0.5f);
         },
         "encoder -d -y -i %SRC% -f srt -i %COPY% -ss 10 -t 40 %RATE% %X264% %VBR1% -c:a aac %AUDIO% -c:s copy -map 0:#1 "
         "-map 0:#2 -map 1:0 -f matroska -map_chapters -1 %OUT%",
         40},
        {"external MicroDVD subtitle: named, at the video's rate, written as SRT",
         [](Fixture &f) {
             // MicroDVD cues count frames, not time, so the reader has to be told a rate. At
             // 29.970 frame 25 falls at about 0.83 seconds; at 25 it would fall at 1 second and
             // the text would drift from the picture. Both -subfps and -f are input options and so
             // stand before their -i.
             f.item->addExtraSubtitle(writeFile(makeTempDir() + QStringLiteral("/movie.sub"), QByteArray("{0}{25}a\n")));
             f.item->setting()->setSubtitleIndex(0);
         },
         "encoder -d -y -i %SRC% -subfps 29.970 -f microdvd -i %COPY% %RATE% %X264% %VBR1% -c:a aac %AUDIO% -c:s srt "
         "-map 0:#1 -map 0:#2 -map 1:0 -f matroska %OUT%"},
        {"MicroDVD text under another name: named and written as SRT",
         [](Fixture &f) {
             // Content wins over the .srt ending. The text opens with a byte order mark, a
             // {1}{1}25 line and a blank line, and the format must still be recognised behind
             // them. The expected -subfps stays at the video's 29.970, not the 25 of that first
             // line.
             f.item->addExtraSubtitle(writeFile(makeTempDir() + QStringLiteral("/movie.srt"),
                                                QByteArray("\xEF\xBB\xBF{1}{1}25\n\n{0}{25}a\n")));
             f.item->setting()->setSubtitleIndex(0);
         },
         "encoder -d -y -i %SRC% -subfps 29.970 -f microdvd -i %COPY% %RATE% %X264% %VBR1% -c:a aac %AUDIO% -c:s srt "
         "-map 0:#1 -map 0:#2 -map 1:0 -f matroska %OUT%"},
        {"a subtitle file ffmpeg cannot read is left out",
         [](Fixture &f) {
             // The file has the right ending but no cue, so neither a second -i nor -c:s is
             // written. Selecting subtitle 0 still turns the mapping on, which is why the two -map
             // options for picture and sound remain.
             f.item->addExtraSubtitle(writeFile(makeTempDir() + QStringLiteral("/movie.srt"), QByteArray("no cue here\n")));
             f.item->setting()->setSubtitleIndex(0);
         },
         "encoder -d -y -i %SRC% %RATE% %X264% %VBR1% -c:a aac %AUDIO% -map 0:#1 -map 0:#2 -f matroska %OUT%"},
        {"external ASS subtitle: copied",
         [](Fixture &f) {
             // The ending is in capitals and the text is just a section header, yet the file is
             // accepted. Unlike the SRT and MicroDVD rows, no -f is written before this input.
             f.item->addExtraSubtitle(writeFile(makeTempDir() + QStringLiteral("/movie.ASS"), QByteArray("[Script Info]\n")));
             f.item->setting()->setSubtitleIndex(0);
         },
         "encoder -d -y -i %SRC% -i %COPY% %RATE% %X264% %VBR1% -c:a aac %AUDIO% -c:s copy -map 0:#1 -map 0:#2 -map 1:0 "
         "-f matroska %OUT%"},
        {"no subtitle but streams disagree: -sn inside the mapping",
         [](Fixture &f) { f.item->setSameStreams(false); },
         "encoder -d -y -i %SRC% %RATE% %X264% %VBR1% -c:a aac %AUDIO% -map 0:#1 -map 0:#2 -sn -f matroska %OUT%"},
        {"keep origin rate, safe-mode engine: the source's rate",
         [](Fixture &f) {
             // Both settings matter: the safe-mode engine makes this builder write the source's
             // own 25 as -r. The HD builder, given the same pair further down, leaves -r out.
             keepOriginRate(f, 25);
             f.options.safeModeEngine = 1;
         },
         "encoder -d -y -i %SRC% -r 25 -b:v 1500k -aspect 4:3 %X264% %VBR1% -c:a aac %AUDIO% -f matroska %OUT%"},
        {"keep origin rate, 200 fps", [](Fixture &f) { keepOriginRate(f, 200); },
         "encoder -d -y -i %SRC% -r 24000/1001 -b:v 1500k -aspect 4:3 %X264% %VBR1% -c:a aac %AUDIO% "
         "-f matroska %OUT%"},
        {"keep origin rate, RealMedia source",
         [](Fixture &f) {
             // The safe-mode engine is not set here; the source's RealMedia format is enough to
             // have its rate written. The format is set on the item, which describes the source,
             // not on the profile, which describes the output.
             keepOriginRate(f, 25);
             f.item->setFileFormat(QStringLiteral("RealMedia"));
         },
         "encoder -d -y -i %SRC% -r 25 -b:v 1500k -aspect 4:3 %X264% %VBR1% -c:a aac %AUDIO% -f matroska %OUT%"},
        {"no pixel format for a 2vuy source", [](Fixture &f) { f.item->videoTracks()[0]->setCodec("2vuy"); },
         "encoder -d -y -i %SRC% %RATE% %X264% %VBR1% -c:a aac %AUDIO% -f matroska %OUT%"},
    });
    // The HD builder shares the container but not the option sets: x264 is driven by a preset, and
    // the sound goes to libfaac instead of aac. VBR adds -crf and -qp. CBR drops both and adds
    // nothing in their place, so the bitrate comes from the -b:v in %RATE%.
    checkAll(&Video_To_HD_MKV_With_AVEncoder, {
        {"HD: slow preset, VBR", nullptr,
         "encoder -d -y -i %SRC% %RATE% -c:v libx264 -preset slow -crf 20 -qp 0 -c:a libfaac %AUDIO% "
         "-f matroska %OUT%"},
        {"HD: CBR has no rate options", cbr,
         "encoder -d -y -i %SRC% %RATE% -c:v libx264 -preset slow -c:a libfaac %AUDIO% -f matroska %OUT%"},
        {"HD: keep origin rate with safe-mode engine writes none",
         [](Fixture &f) {
             // The reverse of the plain Matroska row with these settings: -r disappears, while
             // -b:v and -aspect stay. %RATE% holds all three, so the remaining two are written
             // out.
             keepOriginRate(f, 50);
             f.options.safeModeEngine = 1;
         },
         "encoder -d -y -i %SRC% -b:v 1500k -aspect 4:3 -c:v libx264 -preset slow -crf 20 -qp 0 -c:a libfaac "
         "%AUDIO% -f matroska %OUT%"},
    });
}

// ---- WebM and ASF ----

TEST(KWAVVideoArgvFormatsTest, WebMAndASFVectors)
{
    // WebM writes -threads in each row, even for 0, where builders such as 3GP with h264 write it
    // only once moreThreads has changed the count. It stands right after the input, and a trim
    // follows it.
    checkAll(&Video_To_WEBM_With_AVEncoder, {
        {"typical: threads always", nullptr,
         "encoder -d -y -i %SRC% -threads %THREADS% %RATE% -c:v vp8 -crf 10 -qmin 4 -qmax 30 -c:a libvorbis "
         "%AUDIO% -sn -f webm %OUT%"},
        {"threads 0 too", [](Fixture &f) { f.options.threads = 0; },
         "encoder -d -y -i %SRC% -threads 0 %RATE% -c:v vp8 -crf 10 -qmin 4 -qmax 30 -c:a libvorbis %AUDIO% "
         "-sn -f webm %OUT%"},
        {"CBR", cbr,
         "encoder -d -y -i %SRC% -threads %THREADS% %RATE% -c:v vp8 %CBR% -c:a libvorbis %AUDIO% -sn -f webm %OUT%"},
        {"subtitle 0 does not map, the burnt subtitle's chain does; trim after the threads",
         [](Fixture &f) {
             // The picture subtitle is drawn into the video, so the overlay chain's [video] output
             // is mapped in place of 0:#1, and the sound has to be mapped beside it. No subtitle
             // stream is left to write, hence -sn. The trim runs from 0.1 to 0.3 of 100, giving
             // -ss 10 and -t 20.
             pictureSubtitle(f);
             trim(f, 0.1f, 0.3f);
         },
         "encoder -d -y -i %SRC% -threads %THREADS% -ss 10 -t 20 %RATE% -c:v vp8 -crf 10 -qmin 4 -qmax 30 "
         "%PICTURE% -c:a libvorbis %AUDIO% -map [video] -map 0:#2 -sn -f webm -map_chapters -1 %OUT%",
         20},
    });
    // ASF takes the Xvid option set and its quantizer limits, but names the encoder mpeg4. It has
    // no codec branch to test here, so the rows turn on the rate and on the stream mapping.
    checkAll(&Video_To_ASF_With_AVEncoder, {
        {"typical", nullptr,
         "encoder -d -y -i %SRC% %RATE% -c:v mpeg4 %XVIDOPT% %XVBR1% -c:a wmav2 %AUDIO% -sn -f asf %OUT%"},
        {"iPod CBR: only -b:v",
         [](Fixture &f) {
             // Same rule as in the Matroska table: with an iPod format, CBR keeps just the bitrate
             // that %RATE% already carries.
             cbr(f);
             f.item->profile()->setFileFormat(QStringLiteral("ipod"));
         },
         "encoder -d -y -i %SRC% %RATE% -c:v mpeg4 %XVIDOPT% -c:a wmav2 %AUDIO% -sn -f asf %OUT%"},
        {"keep origin rate 29.97 with the safe-mode engine",
         [](Fixture &f) {
             // The rate is stored as a float near 29.97 and must come out as the exact fraction
             // 30000/1001, which is about 29.97003. A rounded decimal would slowly part picture
             // from sound.
             keepOriginRate(f, 29.97f);
             f.options.safeModeEngine = 1;
         },
         "encoder -d -y -i %SRC% -r 30000/1001 -b:v 1500k -aspect 4:3 -c:v mpeg4 %XVIDOPT% %XVBR1% -c:a wmav2 "
         "%AUDIO% -sn -f asf %OUT%"},
        {"streams disagree", [](Fixture &f) { f.item->setSameStreams(false); },
         "encoder -d -y -i %SRC% %RATE% -c:v mpeg4 %XVIDOPT% %XVBR1% -c:a wmav2 %AUDIO% -map 0:#1 -map 0:#2 -sn "
         "-f asf %OUT%"},
    });
}

// ---- 3GP and 3G2 ----

TEST(KWAVVideoArgvFormatsTest, ThreeGPVectors)
{
    // Used both as a change of its own and inside longer ones; those capture it by copy with [=].
    const auto h264 = [](Fixture &f) { setVideoCodec(f, "h264"); };
    // The codec name selects one of two branches, and the match is exact: h264 gives x264, while
    // H264 and mpeg4 give Xvid. The branches also treat mapping and threads in opposite ways, so
    // each side has its own rows for both.
    checkAll(&Video_To_3GP_With_AVEncoder, {
        {"h264: the baseline set", h264,
         "encoder -d -y -i %SRC% %RATE% %X264% %VBR1% -c:a libfaac %AUDIO% -sn -f 3gp %OUT%"},
        {"h264: differing streams do not map",
         [=](Fixture &f) {
             // Differing streams bring no -map on the h264 branch, though the same switch maps
             // 0:#1 and 0:#2 on the Xvid branch below.
             h264(f);
             f.item->setSameStreams(false);
         },
         "encoder -d -y -i %SRC% %RATE% %X264% %VBR1% -c:a libfaac %AUDIO% -sn -f 3gp %OUT%"},
        {"h264: threads when not the processor count",
         [=](Fixture &f) {
             // A changed thread count is written on this branch only; the Xvid row sets it as well
             // and expects no -threads.
             h264(f);
             moreThreads(f);
         },
         "encoder -d -y -i %SRC% -threads %THREADS% %RATE% %X264% %VBR1% -c:a libfaac %AUDIO% -sn -f 3gp %OUT%"},
        {"H264 in another case is Xvid", [](Fixture &f) { setVideoCodec(f, "H264"); },
         "encoder -d -y -i %SRC% %RATE% -c:v libxvid %XVIDOPT% %XVBR1% -c:a libfaac %AUDIO% -sn -f 3gp %OUT%"},
        {"Xvid: differing streams map, no threads",
         [](Fixture &f) {
             // Both switches are set at once to show the mirror image of the h264 branch: the -map
             // pair appears and -threads does not.
             setVideoCodec(f, "mpeg4");
             f.item->setSameStreams(false);
             moreThreads(f);
         },
         "encoder -d -y -i %SRC% %RATE% -c:v libxvid %XVIDOPT% %XVBR1% -c:a libfaac %AUDIO% -map 0:#1 -map 0:#2 "
         "-sn -f 3gp %OUT%"},
        {"Xvid: keep origin aspect from an AVI source's track",
         [](Fixture &f) {
             // With "keep origin", the aspect comes from the source's video track, so 16:9
             // replaces the profile's 4:3. This holds for an AVI source; the next row keeps the
             // track's 16:9 but not the AVI format, and then no -aspect is written.
             setVideoCodec(f, "mpeg4");
             f.item->profile()->videoAspect()->setCurrentValue(QStringLiteral("keep origin"));
             f.item->setFileFormat(QStringLiteral("AVI"));
             f.item->videoTracks()[0]->setAspectRatio(QStringLiteral("16:9"));
         },
         "encoder -d -y -i %SRC% -r 30000/1001 -b:v 1500k -aspect 16:9 -c:v libxvid %XVIDOPT% %XVBR1% -c:a libfaac "
         "%AUDIO% -sn -f 3gp %OUT%"},
        {"Xvid: keep origin aspect of another source writes none",
         [](Fixture &f) {
             setVideoCodec(f, "mpeg4");
             f.item->profile()->videoAspect()->setCurrentValue(QStringLiteral("keep origin"));
             f.item->videoTracks()[0]->setAspectRatio(QStringLiteral("16:9"));
         },
         "encoder -d -y -i %SRC% -r 30000/1001 -b:v 1500k -c:v libxvid %XVIDOPT% %XVBR1% -c:a libfaac %AUDIO% "
         "-sn -f 3gp %OUT%"},
    });
    // 3G2 follows the same two codec branches as 3GP, and its vectors differ from those just in
    // the name after -f.
    checkAll(&Video_To_3G2_With_AVEncoder, {
        {"3G2 h264", h264, "encoder -d -y -i %SRC% %RATE% %X264% %VBR1% -c:a libfaac %AUDIO% -sn -f 3g2 %OUT%"},
        {"3G2 Xvid", [](Fixture &f) { setVideoCodec(f, "mpeg4"); },
         "encoder -d -y -i %SRC% %RATE% -c:v libxvid %XVIDOPT% %XVBR1% -c:a libfaac %AUDIO% -sn -f 3g2 %OUT%"},
    });
}

// ---- DV ----

TEST(KWAVVideoArgvFormatsTest, DVVectors)
{
    // Returns a change built for one resolution text. The inner lambda copies the pointer, not the
    // characters, which is enough because the callers pass string literals that last for the whole
    // run.
    const auto resolution = [](const char *text) {
        return [=](Fixture &f) { f.item->profile()->videoResolution()->setCurrentValue(QString::fromLatin1(text)); };
    };
    // -target sets codec, size and bitrate by itself, so neither -c:v nor -b:v appears in these
    // vectors. With a resolution chosen, the picture is scaled, centred by pad and given its pixel
    // shape: a 16:9 picture fills 3/4 of a 4:3 frame's height, 480 x 3/4 = 360, and (4/3) /
    // (720/480) = 0.8889 becomes sar 8889/10000.
    checkAll(&Video_To_DV_With_AVEncoder, {
        {"keep origin resolution: PAL, no chain", nullptr,
         "encoder -d -y -i %SRC% -target pal-dv -aspect 4:3 %RESAMPLE% -sn -f dv %OUT%"},
        // The 16:9 picture keeps its shape in the frame shown at 4:3: 720x360 of 720x480 pixels
        // that are 8:9 wide.
        {"720x480: NTSC, padded to the frame as the aspect shows it", resolution("720x480"),
         "encoder -d -y -i %SRC% -target ntsc-dv -aspect 4:3 -filter_complex "
         "[0:#1]scale=720:360,pad=720:480:(ow-iw)/2:(oh-ih)/2,setsar=sar=8889/10000:max=10000[video] %RESAMPLE% "
         "-map [video] -map 0:#2 -sn -f dv %OUT%"},
        {"720X480 in another case: PAL", resolution("720X480"),
         "encoder -d -y -i %SRC% -target pal-dv -aspect 4:3 -filter_complex "
         "[0:#1]scale=720:360,pad=720:480:(ow-iw)/2:(oh-ih)/2,setsar=sar=8889/10000:max=10000[video] %RESAMPLE% "
         "-map [video] -map 0:#2 -sn -f dv %OUT%"},
        // Turned, the picture is shown at 9:16: 304x576 of 720x576 pixels that are 16:15 wide.
        {"720x576 turned a quarter: fitted as turned",
         [=](Fixture &f) {
             // The picture is scaled before transpose, so width and height are given the other way
             // round: 576:304 turns into 304x576. The 304 comes from 576 x 9/16 = 324, divided by
             // the pixel width of 16/15, which is 303.75, rounded to an even number. The pad size
             // is the unturned frame's.
             resolution("720x576")(f);
             f.item->setting()->setRotationAngle(90);
         },
         "encoder -d -y -i %SRC% -target pal-dv -aspect 4:3 -filter_complex "
         "[0:#1]scale=576:304,transpose=dir=1,pad=720:576:(ow-iw)/2:(oh-ih)/2,setsar=sar=10667/10000:max=10000[video] "
         "%RESAMPLE% -map [video] -map 0:#2 -sn -f dv %OUT%"},
        // The encoder keeps only the last audio filter option: the volume goes into the one chain.
        {"volume at 150: one sound chain, the volume first", [](Fixture &f) { f.item->setting()->setVolume(150); },
         "encoder -d -y -i %SRC% -target pal-dv -aspect 4:3 -filter:a volume=1.50,aresample=async=1:first_pts=0 -sn "
         "-f dv %OUT%"},
        {"trim and subtitle: the trim before -target",
         [](Fixture &f) {
             // Sound is removed as well, by clearing the tracks and setting the index to -1. That
             // gives -an, and both the resampling filter and the -map for sound go with it. The
             // resolution is left at keep origin, so the subtitle overlay is the whole chain, with
             // no padding added.
             trim(f, 0.1f, 0.3f);
             pictureSubtitle(f);
             f.item->setAudioTracks({});
             f.item->setting()->setAudioIndex(-1);
         },
         "encoder -d -y -i %SRC% -ss 10 -t 20 -target pal-dv -aspect 4:3 %PICTURE% -map [video] -an -sn -f dv "
         "-map_chapters -1 %OUT%",
         20},
    });
    // The forced padding leaves the item's own switch as it was.
    Fixture f{makeItem(), makeOptions(makeTempDir())};
    // A fixed resolution is needed to bring in the padding at all; with the item's original size
    // there would be no chain. The switch is turned off before the build, so a builder that set it
    // and failed to put it back would be caught by the last check.
    resolution("720x480")(f);
    f.item->setting()->setAutoExpandToProfile(false);
    Argument argument(Video_To_DV_With_AVEncoder(f.item.get(), 0, f.options));
    // Stops the test when nothing was built, since an unchanged switch would then prove nothing.
    ASSERT_TRUE(argument);
    EXPECT_FALSE(f.item->setting()->autoExpandToProfile());
}

// ---- SWF and RealMedia ----

TEST(KWAVVideoArgvFormatsTest, SWFAndRealMediaVectors)
{
    checkAll(&Video_To_SWF_With_AVEncoder, {
        {"typical", nullptr, "encoder -d -y -i %SRC% %RATE% -c:v flv1 -c:a libmp3lame %AUDIO% -sn -f swf %OUT%"},
        {"bitrate model and phase play no part",
         [](Fixture &f) {
             // Each of these settings alters the vector of at least one other builder in this
             // file. Here the result must equal the typical row, because flv1 gets no quality
             // options beyond the bitrate in %RATE%.
             cbr(f);
             f.item->profile()->setQualityPhase(2);
             f.item->profile()->videoQuality()->setCurrentValue(QStringLiteral("1500"));
         },
         "encoder -d -y -i %SRC% %RATE% -c:v flv1 -c:a libmp3lame %AUDIO% -sn -f swf %OUT%"},
        {"keep origin rate at 25 fps: none", [](Fixture &f) { keepOriginRate(f, 25); },
         "encoder -d -y -i %SRC% -b:v 1500k -aspect 4:3 -c:v flv1 -c:a libmp3lame %AUDIO% -sn -f swf %OUT%"},
    });
    // A rate buffer of 64 000 bytes keeps each frame within the muxer's packet limit.
    checkAll(&Video_To_RM_With_AVEncoder, {
        {"typical", nullptr,
         "encoder -d -y -i %SRC% %RATE% -c:v rv20 -maxrate 2500k -bufsize 512k -c:a ac3 %AUDIO% -sn -f rm %OUT%"},
        {"streams disagree", [](Fixture &f) { f.item->setSameStreams(false); },
         "encoder -d -y -i %SRC% %RATE% -c:v rv20 -maxrate 2500k -bufsize 512k -c:a ac3 %AUDIO% -map 0:#1 -map 0:#2 "
         "-sn -f rm %OUT%"},
        {"a bitrate above the profile's maximum: the bitrate", [](Fixture &f) {
             // -maxrate is the larger of the bitrate and the profile's maximum: 1500 against 2500
             // gives 2500k in the typical row, 4000 against 2500 gives 4000k here. Otherwise the
             // ceiling would lie below the bitrate asked for. The buffer stays at 512k bits, that
             // is 512,000 / 8 = 64,000 bytes.
             f.item->profile()->videoQuality()->setCurrentValue(QStringLiteral("4000"));
         },
         "encoder -d -y -i %SRC% -r 30000/1001 -b:v 4000k -aspect 4:3 -c:v rv20 -maxrate 4000k -bufsize 512k -c:a ac3 "
         "%AUDIO% -sn -f rm %OUT%"},
    });
}

// ---- FLV and F4V ----

TEST(KWAVVideoArgvFormatsTest, FlashVectors)
{
    // h263 is matched exactly and gets no rate options beyond %RATE%; other names, H263 included,
    // take the x264 set. The VBR options are written out because FLV leaves -bufsize off, which
    // %VBR1% contains. CBR keeps its buffer, so %CBR% can be used.
    checkAll(&Video_To_FLV_With_AVEncoder, {
        {"x264 for another codec; VBR without -bufsize", nullptr,
         "encoder -d -y -i %SRC% %RATE% %FX264% -crf 22 -qmin 2 -qmax 30 -maxrate 2500k -c:a libmp3lame %AUDIO% "
         "-sn -f flv %OUT%"},
        {"h263: flv and nothing more", [](Fixture &f) { setVideoCodec(f, "h263"); },
         "encoder -d -y -i %SRC% %RATE% -c:v flv -c:a libmp3lame %AUDIO% -sn -f flv %OUT%"},
        {"H263 in another case: x264",
         [](Fixture &f) {
             setVideoCodec(f, "H263");
             cbr(f);
         },
         "encoder -d -y -i %SRC% %RATE% %FX264% %CBR% -c:a libmp3lame %AUDIO% -sn -f flv %OUT%"},
        {"no threads", moreThreads,
         "encoder -d -y -i %SRC% %RATE% %FX264% -crf 22 -qmin 2 -qmax 30 -maxrate 2500k -c:a libmp3lame %AUDIO% "
         "-sn -f flv %OUT%"},
    });
    checkAll(&Video_To_F4V_With_AVEncoder, {
        {"h263 ignored; threads when not the processor count",
         [](Fixture &f) {
             // Two differences from FLV in one row: the codec name h263 has no effect, and a
             // changed thread count is written.
             setVideoCodec(f, "h263");
             moreThreads(f);
         },
         "encoder -d -y -i %SRC% -threads %THREADS% %RATE% %FX264% -crf 22 -qmin 2 -qmax 30 -maxrate 2500k "
         "-c:a libmp3lame %AUDIO% -sn -f f4v %OUT%"},
    });
}

// ---- ProRes ----

TEST(KWAVVideoArgvFormatsTest, ProResVectors)
{
    // ProRes vectors carry no -b:v, so %RATE% cannot be used and its other two parts are written
    // out. The quality numbers are those of %XVBR1% without -maxrate and -bufsize. CBR has no
    // bitrate to hold to and simply drops the quantizer options.
    checkAll(&Video_To_ProRes4444_With_AVEncoder, {
        {"4444: no profile number, 4:4:4", nullptr,
         "encoder -d -y -i %SRC% -r 30000/1001 -aspect 4:3 -c:v prores -qmin 2 -qmax 28 -qscale:v 3 "
         "-c:a libfdk_aac %AUDIO% -sn -pix_fmt yuv444p10le -f mov %OUT%"},
        {"4444 CBR: nothing after prores", cbr,
         "encoder -d -y -i %SRC% -r 30000/1001 -aspect 4:3 -c:v prores -c:a libfdk_aac %AUDIO% -sn "
         "-pix_fmt yuv444p10le -f mov %OUT%"},
    });
    // The 422 builders share one vector and differ in the -profile:v number, from 3 for HQ down to
    // 0 for the lightest variant. The 4444 builder writes no such number.
    const std::pair<KWArgvAssembler, const char *> variants[] = {
        {&Video_To_ProRes422HQ_With_AVEncoder, "3"},
        {&Video_To_ProRes422_With_AVEncoder, "2"},
        {&Video_To_ProRes422LT_With_AVEncoder, "1"},
        {&Video_To_ProRes422Poxy_With_AVEncoder, "0"},
    };
    for (const auto &[builder, number] : variants) {
        // Phase 0 is the coarser setting: -qmax 41 and -qscale:v 6, against 28 and 3 in the 4444
        // row with the fixture's own phase. The text is kept in a named string because the table
        // stores just the pointer from c_str().
        const std::string phase0 = std::string("encoder -d -y -i %SRC% -r 30000/1001 -aspect 4:3 -c:v prores -qmin 2 "
                                               "-qmax 41 -qscale:v 6 -profile:v ")
            + number + " -c:a libfdk_aac %AUDIO% -sn -pix_fmt yuv422p10le -f mov %OUT%";
        // Under CBR the quantizer options go but -profile:v stays, since it names the variant and
        // not the quality.
        const std::string constant = std::string("encoder -d -y -i %SRC% -r 30000/1001 -aspect 4:3 -c:v prores "
                                                 "-profile:v ")
            + number + " -c:a libfdk_aac %AUDIO% -sn -pix_fmt yuv422p10le -f mov %OUT%";
        checkAll(builder, {
            {"VBR phase 0", [](Fixture &f) { f.item->profile()->setQualityPhase(0); }, phase0.c_str()},
            {"CBR", cbr, constant.c_str()},
        });
    }
    // The table is searched by exact text, and "Poxy" is the key. Callers that look the builder up
    // by name depend on this spelling; the other one finds nothing and gives a null pointer.
    EXPECT_EQ(KWFindArgvAssembler("Video_To_ProRes422Poxy_With_AVEncoder"), &Video_To_ProRes422Poxy_With_AVEncoder);
    EXPECT_EQ(KWFindArgvAssembler("Video_To_ProRes422Proxy_With_AVEncoder"), nullptr);
}

// ---- Table rows and the group hand-off ----

TEST(KWAVVideoArgvFormatsTest, TableRowsResolveAndGroupsAreJoinedWhole)
{
    // Each name is paired with the function it must resolve to, so a row that points to a
    // neighbouring builder is noticed. The 422Poxy name is looked up in the ProRes test.
    const std::pair<const char *, KWArgvAssembler> rows[] = {
        {"Video_To_MKV_With_AVEncoder", &Video_To_MKV_With_AVEncoder},
        {"Video_To_HD_MKV_With_AVEncoder", &Video_To_HD_MKV_With_AVEncoder},
        {"Video_To_WEBM_With_AVEncoder", &Video_To_WEBM_With_AVEncoder},
        {"Video_To_ASF_With_AVEncoder", &Video_To_ASF_With_AVEncoder},
        {"Video_To_3GP_With_AVEncoder", &Video_To_3GP_With_AVEncoder},
        {"Video_To_3G2_With_AVEncoder", &Video_To_3G2_With_AVEncoder},
        {"Video_To_DV_With_AVEncoder", &Video_To_DV_With_AVEncoder},
        {"Video_To_SWF_With_AVEncoder", &Video_To_SWF_With_AVEncoder},
        {"Video_To_RM_With_AVEncoder", &Video_To_RM_With_AVEncoder},
        {"Video_To_FLV_With_AVEncoder", &Video_To_FLV_With_AVEncoder},
        {"Video_To_F4V_With_AVEncoder", &Video_To_F4V_With_AVEncoder},
        {"Video_To_ProRes4444_With_AVEncoder", &Video_To_ProRes4444_With_AVEncoder},
        {"Video_To_ProRes422HQ_With_AVEncoder", &Video_To_ProRes422HQ_With_AVEncoder},
        {"Video_To_ProRes422_With_AVEncoder", &Video_To_ProRes422_With_AVEncoder},
        {"Video_To_ProRes422LT_With_AVEncoder", &Video_To_ProRes422LT_With_AVEncoder},
    };
    // A named local, so that it lasts until the end of the test and covers each builder call in
    // the loop.
    ScopedArgvTemporaryFolder temporary(makeTempDir());
    const QString parts = makeTempDir();
    auto first = makeItem();
    auto second = makeItem();
    // Both parts need an output name that points to a file on disk. One byte is enough, as the
    // test looks at the argument words and encodes nothing.
    first->setOutputName(writeFile(parts + QStringLiteral("/one.mp4"), "1"));
    second->setOutputName(writeFile(parts + QStringLiteral("/two.mp4"), "2"));
    auto group = KWFileGroupNode::fileGroupNodeWithNodes({first, second});
    ASSERT_TRUE(group);
    giveProfile(*group, makeProfile());
    const KWConvertOptions options = makeOptions(makeTempDir());
    // The same group and options go through each builder in turn, so the expected words must also
    // hold after earlier builders have used the group.
    for (const auto &[name, builder] : rows) {
        EXPECT_EQ(KWFindArgvAssembler(name), builder) << name;
        Argument argument(builder(group.get(), 0, options));
        ASSERT_TRUE(argument) << name;
        // Only the first six words are compared, because the seventh is the input path, which
        // changes with the temporary folder.
        EXPECT_EQ(words(argument.get()).mid(0, 6), QStringList({"encoder", "-d", "-y", "-f", "concat", "-i"})) << name;
        // The ProRes builders write -pix_fmt for a single item, so its absence here shows that a
        // group is joined without the family's own options.
        EXPECT_FALSE(words(argument.get()).contains(QStringLiteral("-pix_fmt"))) << name;
        // Two items of 100 each: the duration is that of the whole group, not of its first part.
        EXPECT_EQ(argument->duration, 200) << name;
    }
}

} // namespace
