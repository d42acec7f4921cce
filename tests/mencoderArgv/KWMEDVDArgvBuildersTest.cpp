// Golden vectors of the single-title DVD builders (AVI DivX and Xvid, H.264 and its muxer shims,
// AVC, FLV, MPEG-4 in one and two passes, the transport streams, MPEG-2, WMV, audio only and the
// MPEG-2 backups) and of the merged-title builders: the worked orders, copy against re-encode,
// the three subtitle forms, forced subtitles, trim, the audio index past the end, the subtitle
// file's private copy, and the group hand-off.

#include "DVDArgvTestSupport.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+AVC.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+AVI.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+AudioOnly.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+Backup+MPEG2.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+FLV.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+H264.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+MPEG4.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+MPEG2.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+Merge.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+TS+H264.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+TS+MPEG2.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+TS+MPEG4.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+WMV.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvPublic.h"
#include "model/KWLanguageHelpers.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <functional>

using namespace velmora::test;

namespace {

// Placeholders of the expected vectors; %OUT% is the title's output path, %DEV% the source.
const QList<std::pair<QString, QString>> kParts = {
    {QStringLiteral("%HEAD%"), QStringLiteral("encoder dvd://1 -dvd-device %DEV% -ss 0")},
    {QStringLiteral("%CHAIN%"), QStringLiteral("pp,scale=-2:360,eq2=1:1:0:1,harddup,fixpts")},
    {QStringLiteral("%TAGS%"), QStringLiteral("-info name=\"Movie\":artist=\"unknown\":genre=\"unknown\"")},
    {QStringLiteral("%DIVX%"), QStringLiteral("-of avi -ffourcc DX50 -ovc lavc -lavcopts "
                                              "vcodec=mpeg4:vbitrate=1500:autoaspect:keyint=132:threads=2 "
                                              "-vf %CHAIN% -aspect 16:9 -ofps 25 %TAGS%")},
    {QStringLiteral("%MP3%"), QStringLiteral("-channels 2 -af lavcresample=44100,volnorm=1 -oac mp3lame "
                                             "-lameopts mode=0:cbr:br=128")},
    {QStringLiteral("%X264%"), QString::fromLatin1(kKWDVDH264Options).arg(1500)},
    {QStringLiteral("%H264%"), QStringLiteral("-sws 2 -af volnorm=1 -srate 44100 -channels 2 -aspect 16:9 "
                                              "-vf %CHAIN% -ofps 25 -oac faac -faacopts br=128:mpeg=4:object=2:raw "
                                              "-ovc x264 -x264encopts %X264% %TAGS%")},
    {QStringLiteral("%LAVC%"), QStringLiteral("aglobal=1:vglobal=1:vcodec=mpeg4:level=3:vmax_b_frames=0:autoaspect:"
                                              "acodec=libfaac:vbitrate=1500:abitrate=128:threads=2")},
    {QStringLiteral("%TSLAVC%"), QStringLiteral("aglobal=1:vcodec=mpeg4:level=3:vmax_b_frames=0:autoaspect:"
                                                "acodec=libfaac:vbitrate=1500:abitrate=128:threads=2")},
    {QStringLiteral("%MPEG2%"), QStringLiteral("-ovc lavc -of mpeg -mpegopts format=dvd:tsaf -vf %CHAIN% -lavcopts "
                                               "vcodec=mpeg2video:vrc_buf_size=1835:vrc_maxrate=5800:vbitrate=1500:"
                                               "keyint=15:vstrict=0:autoaspect:vmax_b_frames=2:vb_strategy=1:threads=2")},
    {QStringLiteral("%MP2%"), QStringLiteral("-oac lavc -ovc lavc -of mpeg -mpegopts format=mpeg2 -vf %CHAIN% -lavcopts "
                                             "vcodec=mpeg2video:vrc_buf_size=1792:vrc_maxrate=20000:vbitrate=1500:"
                                             "keyint=15:vstrict=0:acodec=mp2:abitrate=128:autoaspect:vmax_b_frames=2:"
                                             "vb_strategy=1:threads=2")},
    {QStringLiteral("%WMV%"), QStringLiteral("-of lavf -lavfopts format=wmv -ovc lavc -lavcopts "
                                             "aglobal=1:vglobal=1:vcodec=wmv2:autoaspect")},
};

// The working set of one test case. The accessors go through the node on purpose: a change made by
// a case lands in the very title, setting and profile that the builder reads when it gets
// node.get(). title() is fixed to index 0, the same index check() passes to the builder, so a case
// that altered another title would change nothing in the vector. The members are filled by
// position in fixture(), so their order matters.
struct Fixture {
    std::shared_ptr<KWDVDNode> node;
    KWConvertOptions options;
    std::shared_ptr<KWDVDTitle> title() const { return node->titleAtIndex(0); }
    std::shared_ptr<KWDVDTitleSetting> setting() const { return title()->setting(); }
    KWProfile &profile() const { return *node->profile(); }
};
using Change = std::function<void(Fixture &)>;

// One row of a golden table. Rows are written as positional aggregates, so a new field belongs at
// the end with a default, as suffix has; otherwise each existing row shifts. change may be null,
// which leaves the fixture as built. duration is compared with the record's duration field: 0 for
// an untrimmed encode, 500 for a trimmed one, since trim() keeps half of a title whose length is
// 1000.
struct VectorCase {
    const char *name;
    KWArgvAssembler builder;
    Change change;
    const char *expected;
    int duration;
    // Null and "" differ: null falls back to avi, while an empty string is handed to the profile
    // as it is, which the H.264 row without a suffix depends on.
    const char *suffix = nullptr;   // the profile's suffix; null: avi
};

// Changes the object behind the pointer, so the profile that owns the setting sees the new value
// at once. Values are plain text, including the special value "keep origin" that many rows use.
void setValue(const std::shared_ptr<ZQProfileInfoBase> &setting, const char *value)
{
    setting->setCurrentValue(QString::fromLatin1(value));
}

// Keeps the middle half of the title. With the fixture's length of 1000 the start becomes 0.25 *
// 1000 = 250, seen as "-ss 250", and the kept span (0.75 - 0.25) * 1000 = 500, seen as "-endpos
// 500". The second number is a length counted from the start point, not the end position 750. Both
// fractions are exact in a float, so no rounding shows in the vectors.
void trim(Fixture &f)
{
    f.setting()->setTrimEnable(true);
    f.setting()->setTrimStartPercent(0.25f);
    f.setting()->setTrimEndPercent(0.75f);
}

// Appends subpicture tracks numbered from 0 in the order of the names. The numbering starts again
// with each call, so call it once per title and before other tracks are added; two calls would
// give two tracks the same index. The index is what the expected "-sid" shows: {"french",
// "ENGLISH"} makes ENGLISH number 1.
void discSubtitles(Fixture &f, std::initializer_list<const char *> names)
{
    int index = 0;
    for (const char *name : names) {
        auto track = std::make_shared<KWDVDTSubtitle>();
        track->setIndex(index++);
        track->setSubtitleName(QString::fromLatin1(name));
        f.title()->subtitleTracks().append(track);
    }
}

// Turns the shorthand of an expected vector into the full text. Parts may contain other parts:
// %H264% brings in %CHAIN%, %X264% and %TAGS%. What differs from case to case, such as %DEV% and
// %OUT%, is left in place for check() to fill in.
QString expand(QString text)
{
    // One pass over the table is not enough, because %CHAIN% and %TAGS% stand before the parts
    // that contain them. For "%DIVX%" the first round inserts its text with %CHAIN% and %TAGS%
    // still in it, and the second round replaces those. A part nested more deeply than the rounds
    // allow would stay visible as a %NAME% and fail the comparison.
    for (int round = 0; round < 3; ++round) {
        for (const auto &[key, value] : kParts)
            text.replace(key, value);
    }
    return text;
}

// Runs table rows through the builders. The temporary folder is set through a free function and so
// outlives a test object, which is why SetUp and TearDown come as a pair. Each row gets its own
// fixture, so rows can be added, removed or reordered without affecting one another.
class KWMEDVDArgvBuildersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder must be set before a builder runs, because the private copy of an external
        // subtitle file is expected there. The same path is kept in the member so that check() can
        // put it in place of %TMP%.
        m_temporary = makeTempDir();
        KWAVVideoArgvSetTemporaryFolder(m_temporary);
    }
    // Takes back the folder of this test, so that the next one does not inherit a path it did not
    // choose.
    void TearDown() override { KWAVVideoArgvSetTemporaryFolder(QString()); }

    // Builds a new node, profile and output folder on each call. A separate folder matters because
    // output names avoid files that already exist: a leftover in a shared folder could turn the
    // expected name into one with " (1)" in it.
    Fixture fixture(const char *suffix)
    {
        Fixture f{makeDVDItem(makeDVDProfile()), makeDVDOptions(makeTempDir())};
        f.profile().setFileNameSuffix(QString::fromLatin1(suffix ? suffix : "avi"));
        return f;
    }

    // Runs one row: build the fixture, apply the change, work out the expected path, call the
    // builder, then compare text, duration and the title's stored name. The change has to come
    // first, since it may alter the settings and source from which the expected values are taken.
    void check(const VectorCase &c)
    {
        Fixture f = fixture(c.suffix);
        // Calling an empty std::function throws std::bad_function_call, so rows with a null change
        // must skip this.
        if (c.change)
            c.change(f);
        // Worked out before the builder is called and from the same folder and suffix, so the test
        // has its own idea of the path. "_T1" is the number of title index 0, counted from 1.
        const QString output = GenDVDOutputPath(QString::fromUtf8(f.options.outputDir), QStringLiteral("Movie"),
                                                QStringLiteral("_T1"), f.profile().fileNameSuffix());
        Argument argument(c.builder(f.node.get(), 0, f.options));
        // A fatal assertion returns only from check(), so the loops that call it still go on to
        // the next row; the name in the message tells which row gave no record.
        ASSERT_TRUE(argument) << c.name;
        // Expansion has to precede the replacements below, because %DEV% often enters the text
        // only through %HEAD%. Replacing it first would leave the one brought in by %HEAD%
        // unresolved.
        QString expected = expand(QString::fromUtf8(c.expected));
        expected.replace(QStringLiteral("%DEV%"), f.node->sourceInfo()->path());
        expected.replace(QStringLiteral("%OUT%"), output);
        expected.replace(QStringLiteral("%TMP%"), m_temporary);
        expected.replace(QStringLiteral("%FONT%"), KWSubtitleFontPathForLanguage(QStringLiteral("en")));
        // The words are joined with spaces, so the comparison fixes their text and order but not
        // where one argument ends and the next begins. The argc checks in the tests below add that
        // for chosen builders.
        QString actual = words(argument.get()).join(QLatin1Char(' '));
        // The subtitle copy's random name.
        actual.replace(QRegularExpression(QStringLiteral("/vrsub[^ ]*\\.srt")), QStringLiteral("/COPY.srt"));
        EXPECT_EQ(actual.toStdString(), expected.toStdString()) << c.name;
        EXPECT_EQ(argument->duration, c.duration) << c.name;
        // The builder also records the path in the title. This holds even for the first of two
        // passes, whose "-o" is /dev/null while the title already carries the real output path.
        EXPECT_EQ(f.title()->outputName(), output) << c.name;
    }

    QString m_temporary;
};

// Covers the DivX and Xvid builders. The first row is the plain fixture and the others change a
// few settings each, so the difference from the first row's vector is the effect of the change.
// The fixture's track 0 has 2 channels and track 1 has 6, and its profile allows 2; the rows about
// copying rest on these numbers.
TEST_F(KWMEDVDArgvBuildersTest, AVIVectors)
{
    const VectorCase cases[] = {
        {"DivX, MP3 re-encoded", &DVD_To_AVI_DIVX_Default_With_MEncoder, nullptr,
         "%HEAD% %DIVX% -aid 0 %MP3% -nosub -o %OUT%", 0},
        {"dvdnav and an ISO image",
         &DVD_To_AVI_DIVX_Default_With_MEncoder,
         [](Fixture &f) {
             f.options.useDVDNav = 1;
             f.node->sourceInfo()->setPath(QStringLiteral("/discs/Movie.iso"));
             f.node->sourceInfo()->setSourceType(kZQDVDSourceImage);
         },
         "encoder dvdnav://1 -dvd-device /discs/Movie.iso -ss 0 %DIVX% -aid 0 %MP3% -nosub -o %OUT%", 0},
        {"a disc: its device",
         &DVD_To_AVI_DIVX_Default_With_MEncoder,
         [](Fixture &f) {
             // For a disc the device path is what follows -dvd-device. The source's path() is left
             // as the fixture set it, so a builder that used it by mistake would fail here.
             f.node->sourceInfo()->setSourceType(kZQDVDSourceDisc);
             f.node->sourceInfo()->setDevicePath(QStringLiteral("/dev/sr0"));
         },
         "encoder dvd://1 -dvd-device /dev/sr0 -ss 0 %DIVX% -aid 0 %MP3% -nosub -o %OUT%", 0},
        {"copy: 6 channels allowed, keep origin, a 2-channel track",
         &DVD_To_AVI_DIVX_Default_With_MEncoder,
         [](Fixture &f) {
             // Copying needs both conditions: the codec is "keep origin" and the track has no more
             // channels than the profile allows. Here 2 is within 6, so the result is "-oac copy",
             // and "-channels 2" is the track's own count, not the allowed 6.
             setValue(f.profile().audioChannel(), "6");
             setValue(f.profile().audioCodec(), "keep origin");
         },
         "%HEAD% %DIVX% -aid 0 -oac copy -channels 2 -nosub -o %OUT%", 0},
        {"re-encode: 2 channels allowed, a 6-channel track",
         &DVD_To_AVI_DIVX_Default_With_MEncoder,
         [](Fixture &f) {
             // The counterpart of the row above: the codec again asks for the original, but track
             // 1 has 6 channels and the profile still allows 2, so the sound is encoded to MP3
             // with 2 channels.
             setValue(f.profile().audioCodec(), "keep origin");
             f.setting()->setAudioIndex(1);
         },
         "%HEAD% %DIVX% -aid 1 %MP3% -nosub -o %OUT%", 0},
        {"volume 150, trimmed 0.25 to 0.75, both keep origin",
         &DVD_To_AVI_DIVX_Default_With_MEncoder,
         [](Fixture &f) {
             // At 150 % the normaliser volnorm=1 gives way to a fixed gain in decibels: 20 *
             // log10(1.5) = 3.52. With both video settings at "keep origin" the -aspect and -ofps
             // options are left out, which is why the row cannot use %DIVX%.
             trim(f);
             f.setting()->setVolume(150);
             setValue(f.profile().videoAspect(), "keep origin");
             setValue(f.profile().videoFrameRate(), "keep origin");
         },
         "encoder dvd://1 -dvd-device %DEV% -ss 250 -of avi -ffourcc DX50 -ovc lavc -lavcopts "
         "vcodec=mpeg4:vbitrate=1500:autoaspect:keyint=132:threads=2 -vf %CHAIN% "
         "%TAGS% -aid 0 -channels 2 -af lavcresample=44100,volume=3.52 -oac mp3lame -lameopts mode=0:cbr:br=128 "
         "-nosub -o %OUT% -endpos 500",
         500},
        {"trim on a title of no length",
         &DVD_To_AVI_DIVX_Default_With_MEncoder,
         [](Fixture &f) {
             // With length 0 the fractions have nothing to act on: the vector equals the untrimmed
             // one, with "-ss 0", no "-endpos" and duration 0.
             trim(f);
             f.title()->setLength(0);
         },
         "%HEAD% %DIVX% -aid 0 %MP3% -nosub -o %OUT%", 0},
        {"no audio track chosen: subtitles still apply",
         &DVD_To_AVI_DIVX_Default_With_MEncoder,
         [](Fixture &f) {
             // Index -1 means no track and gives "-nosound". An explicitly chosen subtitle does
             // not depend on the audio, so "-sid 0" remains, and the position 90 replaces the 100
             // that rows without a position show.
             f.setting()->setAudioIndex(-1);
             discSubtitles(f, {"English"});
             f.setting()->setSubtitleEnable(true);
             f.setting()->setSubtitleIndex(0);
             f.setting()->setPosition(90);
         },
         "%HEAD% %DIVX% -nosound -sid 0 -spualign 0 -subpos 90 -o %OUT%", 0},
        {"forced subtitles in the audio's language",
         &DVD_To_AVI_DIVX_Default_With_MEncoder,
         [](Fixture &f) {
             // No subtitle index is set: in forced mode the track is found by the language of the
             // chosen audio track, ignoring case. "ENGLISH" matches and stands second, hence "-sid
             // 1", followed by "-forcedsubsonly".
             discSubtitles(f, {"french", "ENGLISH"});
             f.setting()->setSubtitleEnable(true);
             f.setting()->setForceSubOnly(true);
         },
         "%HEAD% %DIVX% -aid 0 %MP3% -sid 1 -spualign 0 -subpos 100 -forcedsubsonly -o %OUT%", 0},
        {"forced subtitles without audio: none",
         &DVD_To_AVI_DIVX_Default_With_MEncoder,
         [](Fixture &f) {
             // The same mode with an English subtitle present, but without an audio track there is
             // no language to match, so the result is "-nosub".
             discSubtitles(f, {"English"});
             f.setting()->setSubtitleEnable(true);
             f.setting()->setForceSubOnly(true);
             f.setting()->setAudioIndex(-1);
         },
         "%HEAD% %DIVX% -nosound -nosub -o %OUT%", 0},
        {"a subtitle index past the list: no subtitle",
         &DVD_To_AVI_DIVX_Default_With_MEncoder,
         [](Fixture &f) {
             // Index 3 in a list of one is treated as no subtitle instead of failing the whole
             // record.
             discSubtitles(f, {"English"});
             f.setting()->setSubtitleEnable(true);
             f.setting()->setSubtitleIndex(3);
         },
         "%HEAD% %DIVX% -aid 0 %MP3% -nosub -o %OUT%", 0},
        {"Xvid, high quality",
         &DVD_To_AVI_XVID_Default_With_MEncoder,
         [](Fixture &f) { f.options.highQuality = 1; },
         "%HEAD% -of avi -aspect 16:9 -ffourcc XVID -ovc xvid -xvidencopts "
         "bvhq=1:chroma_opt:quant_type=mpeg:bitrate=1500:autoaspect:threads=2 -vf %CHAIN% -ofps 25 %TAGS% "
         "-aid 0 -channels 2 -srate 44100 -af volnorm=1 -oac mp3lame -lameopts mode=0:cbr:br=128 -nosub -o %OUT%",
         0},
        {"Xvid, volume 50, copy not allowed by a keep-origin channel setting",
         &DVD_To_AVI_XVID_Default_With_MEncoder,
         [](Fixture &f) {
             // Half volume gives 20 * log10(0.5) = -6.02 dB in place of volnorm. A channel setting
             // of "keep origin" is no number that could permit the track's channels, so the
             // codec's "keep origin" alone does not lead to a copy.
             f.setting()->setVolume(50);
             setValue(f.profile().audioCodec(), "keep origin");
             setValue(f.profile().audioChannel(), "keep origin");
         },
         "%HEAD% -of avi -aspect 16:9 -ffourcc XVID -ovc xvid -xvidencopts bitrate=1500:autoaspect:threads=2 "
         "-vf %CHAIN% -ofps 25 %TAGS% -aid 0 -channels keep origin -srate 44100 -af volume=-6.02 -oac mp3lame "
         "-lameopts mode=0:cbr:br=128 -nosub -o %OUT%",
         0},
    };
    for (const VectorCase &c : cases)
        check(c);
}

// A track index beyond the list must not stop the conversion: the record is still built, without
// sound, and the log says why.
TEST_F(KWMEDVDArgvBuildersTest, AnAudioIndexPastTheListConvertsWithoutSound)
{
    // Remembers where the log ends now. Reading only from this offset keeps messages of earlier
    // tests from satisfying the check.
    const qint64 from = QFileInfo(KWCurrentLogFilePath()).size();
    check({"audio index 5 of 2", &DVD_To_AVI_DIVX_Default_With_MEncoder,
           [](Fixture &f) { f.setting()->setAudioIndex(5); }, "%HEAD% %DIVX% -nosound -nosub -o %OUT%", 0});
    const QString log = QString::fromUtf8(readFile(KWCurrentLogFilePath()).mid(from));
    // The message names the track index as it was set, 5, but counts titles from 1, so title index
    // 0 appears as title 1.
    EXPECT_TRUE(log.contains(QLatin1String("DVD_To_AVI_DIVX_Default_With_MEncoder: audio track 5 of title 1 does not exist")))
        << log.toStdString();
}

// Commas in both the folder and the file name are the point of this test: MPlayer's -sub option
// takes a comma-separated list of files, so such a path would be split if it were passed directly.
// The builder therefore points to a copy under a plain name.
TEST_F(KWMEDVDArgvBuildersTest, AnExternalSubtitleGoesAsAUTF8CopyWhateverItsPath)
{
    const QString folder = makeTempDir() + QStringLiteral("/a,b");
    // The helper only creates the outer temporary folder; the folder with the comma must exist
    // before the file can be written into it.
    QDir().mkpath(folder);
    // The bytes c3 a9 are one accented letter in UTF-8. The text being UTF-8 already, the copy can
    // be compared byte for byte with the source further down.
    const QString path = writeFile(folder + QStringLiteral("/Sub, titles.srt"),
                                   "1\n00:00:01,000 --> 00:00:02,000\nCaf\xc3\xa9\n\n");
    const QString file = path;
    check({"external subtitle file, trimmed",
           &DVD_To_AVI_DIVX_Default_With_MEncoder,
           [file](Fixture &f) {
               // The order of the steps follows the data: the file track is appended first and
               // thereby becomes entry 0 of the empty list, which the subtitle index then selects.
               // check() replaces the copy's random name with COPY.srt, as it cannot be known
               // beforehand.
               trim(f);
               auto track = KWDVDTExtSubtitle::dvdExtraSubtitleWithFile(file);
               f.title()->subtitleTracks().append(track);
               f.setting()->setSubtitleEnable(true);
               f.setting()->setSubtitleIndex(0);
           },
           "encoder dvd://1 -dvd-device %DEV% -ss 250 %DIVX% -aid 0 %MP3% -sub %TMP%/COPY.srt -subfont-text-scale 3.3 "
           "-subpos 100 -subwidth 90 -subcp UTF-8 -font %FONT% -subfont-text-scale 4.0 -subfont-blur 1 "
           "-subfont-outline 1.5 -ffactor 3 -nosub -o %OUT% -endpos 500",
           500});
    // 57 arguments with every optional block of the DivX builder ("-nosub" among them: the disc's
    // subpicture stays out of a picture that shows the file).
    Fixture f = fixture("avi");
    // The same changes are made again by hand because check() does not give back the record, and
    // both the argument count and the real path of the copy are needed here.
    trim(f);
    f.title()->subtitleTracks().append(KWDVDTExtSubtitle::dvdExtraSubtitleWithFile(file));
    f.setting()->setSubtitleEnable(true);
    f.setting()->setSubtitleIndex(0);
    Argument divx(DVD_To_AVI_DIVX_Default_With_MEncoder(f.node.get(), 0, f.options));
    ASSERT_TRUE(divx);
    EXPECT_EQ(divx->argc, 57);
    const QStringList vector = words(divx.get());
    // The value after "-sub" is the real path of the copy. If "-sub" were missing, indexOf would
    // give -1 and this would pick the first word of the vector, and the content check below would
    // then fail rather than the lookup.
    const QString copy = vector.at(vector.indexOf(QStringLiteral("-sub")) + 1);
    EXPECT_FALSE(copy.contains(QLatin1Char(',')));
    EXPECT_EQ(readFile(copy), readFile(file));
    // The same fixture can be used for a second builder, since each call returns a record of its
    // own. Xvid has two arguments more than DivX, 59 against 57, because it passes "-srate 44100"
    // separately where DivX puts the rate into its -af filter.
    Argument xvid(DVD_To_AVI_XVID_Default_With_MEncoder(f.node.get(), 0, f.options));
    ASSERT_TRUE(xvid);
    EXPECT_EQ(xvid->argc, 59);
}

// Shows how the muxer is chosen. The iPod/MOV builder takes format=mov for the suffix mov in
// either case and format=ipod for m4v, mp4 and an empty suffix. The PSP and AVC builders have a
// fixed format, so their rows use the suffix mov to prove that it has no influence.
TEST_F(KWMEDVDArgvBuildersTest, H264AVCAndFLVVectors)
{
    const VectorCase cases[] = {
        {"H.264 m4v: ipod", &DVD_To_H264_IPodOrMOV_With_MEncoder, nullptr,
         "%HEAD% -of lavf -lavfopts format=ipod %H264% -aid 0 -nosub -o %OUT%", 0, "m4v"},
        {"H.264 mov", &DVD_To_H264_IPodOrMOV_With_MEncoder, nullptr,
         "%HEAD% -of lavf -lavfopts format=mov %H264% -aid 0 -nosub -o %OUT%", 0, "mov"},
        {"H.264 MOV", &DVD_To_H264_IPodOrMOV_With_MEncoder, nullptr,
         "%HEAD% -of lavf -lavfopts format=mov %H264% -aid 0 -nosub -o %OUT%", 0, "MOV"},
        {"H.264 mp4: ipod", &DVD_To_H264_IPodOrMOV_With_MEncoder, nullptr,
         "%HEAD% -of lavf -lavfopts format=ipod %H264% -aid 0 -nosub -o %OUT%", 0, "mp4"},
        {"H.264 no suffix: ipod", &DVD_To_H264_IPodOrMOV_With_MEncoder, nullptr,
         "%HEAD% -of lavf -lavfopts format=ipod %H264% -aid 0 -nosub -o %OUT%", 0, ""},
        {"H.264 psp whatever the suffix", &DVD_To_H264_PSP_With_MEncoder, nullptr,
         "%HEAD% -of lavf -lavfopts format=psp %H264% -aid 0 -nosub -o %OUT%", 0, "mov"},
        {"H.264 without audio, volume 200, safe mode, trimmed; threads, quality and passes change nothing",
         &DVD_To_H264_IPodOrMOV_With_MEncoder,
         [](Fixture &f) {
             // Even without a track the faac options stay in the vector and only "-aid 0" turns
             // into "-nosound". Volume 200 gives 20 * log10(2) = 6.02 dB. Safe mode adds "-mc 0"
             // at the very end, after "-endpos".
             f.setting()->setAudioIndex(-1);
             f.setting()->setVolume(200);
             trim(f);
             f.options.safeModeArgs = 1;
             f.options.highQuality = 1;
             f.options.threads = 7;
             f.options.twoPass = 1;
             // Pass index 0 of two passes would send the MPEG-4 builder's output to /dev/null;
             // here "-o %OUT%" must remain, since this builder has no passes.
             f.options.passIndex = 0;
         },
         "encoder dvd://1 -dvd-device %DEV% -ss 250 -of lavf -lavfopts format=ipod -sws 2 -af volume=6.02 -srate 44100 "
         "-channels 2 -aspect 16:9 -vf %CHAIN% -ofps 25 -oac faac -faacopts br=128:mpeg=4:object=2:raw "
         "-ovc x264 -x264encopts %X264% %TAGS% -nosound -nosub -o %OUT% -endpos 500 -mc 0",
         500, "mp4"},
        {"AVC: no bitrate, mp4 whatever the suffix",
         &DVD_To_AVC_Default_With_MEncoder,
         [](Fixture &f) {
             f.options.safeModeArgs = 1;
             // The chosen track has 6 channels, yet the vector says "-channels 2": the sound is
             // always encoded here, with the channel count of the profile. Only "-aid 1" shows the
             // choice.
             f.setting()->setAudioIndex(1);
         },
         "%HEAD% -of lavf -lavfopts format=mp4 -ovc x264 -x264encopts "
         "crf=22:sar=1/1:threads=auto:global_header:level_idc=30:bframes=0:no8x8dct:frameref=6:partitions=all:"
         "keyint=60:nocabac:trellis=1:chroma_me:me=umh:weightp=0:subq=5:profile=baseline:level=30 -vf %CHAIN% "
         "-channels 2 -srate 44100 -oac faac -faacopts br=128:mpeg=4:object=2:raw -af volnorm=1 -aspect 16:9 "
         "-ofps 25 %TAGS% -aid 1 -nosub -o %OUT% -mc 0",
         0, "mov"},
        {"FLV", &DVD_To_FLV_With_MEncoder, nullptr,
         "%HEAD% -srate 44100 -af volnorm=1 -of lavf -lavfopts format=flv -oac mp3lame -channels 2 -lameopts abr:br=128 "
         "-ovc lavc -lavcopts vcodec=flv:vbitrate=1500:mv0:trell:v4mv:cbp:last_pred=3 -sws 2 -aspect 16:9 "
         "-vf %CHAIN% -ofps 25 -aid 0 -nosub -o %OUT%",
         0, "flv"},
        {"FLV high quality, no audio", &DVD_To_FLV_With_MEncoder,
         [](Fixture &f) {
             // High quality does two things to the FLV vector: it adds mbd=2 to the codec options
             // and drops "-sws 2".
             f.options.highQuality = 1;
             f.setting()->setAudioIndex(-1);
         },
         "%HEAD% -srate 44100 -af volnorm=1 -of lavf -lavfopts format=flv -oac mp3lame -channels 2 -lameopts abr:br=128 "
         "-ovc lavc -lavcopts vcodec=flv:vbitrate=1500:mbd=2:mv0:trell:v4mv:cbp:last_pred=3 -aspect 16:9 "
         "-vf %CHAIN% -ofps 25 -nosound -nosub -o %OUT%",
         0, "flv"},
    };
    for (const VectorCase &c : cases)
        check(c);
}

// One builder call describes one pass. twoPass decides whether passes exist at all, and passIndex
// counts from 0, so index 0 gives vpass=1 and index 1 gives vpass=2.
TEST_F(KWMEDVDArgvBuildersTest, MPEG4OnePassAndTwoPasses)
{
    // Returns a change for a table row. The two numbers are captured by value because the returned
    // function runs later, inside check(), when the parameters of this call are gone.
    const auto passes = [](int twoPass, int passIndex) {
        return [twoPass, passIndex](Fixture &f) {
            setValue(f.profile().videoCodec(), "mpeg4");
            f.options.twoPass = uint8_t(twoPass);
            f.options.passIndex = passIndex;
            // Set for the single pass too, whose expected vector has neither -passlogfile nor
            // vpass: a log path alone must not switch on two-pass encoding.
            KWConvertOptionsSetPassLogFile(&f.options, QStringLiteral("/tmp/run/QB_stats"));
        };
    };
    // The first pass only gathers statistics, so its picture goes to /dev/null, while the second
    // pass reads the same log file and writes the real output. In the single-pass row the pass
    // index is 1 on purpose, to prove that it is ignored.
    const VectorCase cases[] = {
        {"one pass (pass index ignored)", &DVD_To_MPEG4_IPodOrMOV_With_MEncoder, passes(0, 1),
         "%HEAD% -srate 44100 -of lavf -lavfopts format=ipod -oac lavc -ovc lavc -lavcopts %LAVC% -channels 2 "
         "-aspect 16:9 -vf %CHAIN% %TAGS% -ofps 25 -aid 0 -nosub -o %OUT% -af volnorm=1",
         0, "mp4"},
        {"first of two passes", &DVD_To_MPEG4_IPodOrMOV_With_MEncoder, passes(1, 0),
         "%HEAD% -srate 44100 -of lavf -lavfopts format=mov -oac lavc -ovc lavc -lavcopts %LAVC%:vpass=1 "
         "-passlogfile /tmp/run/QB_stats -channels 2 -aspect 16:9 -vf %CHAIN% %TAGS% -ofps 25 -aid 0 -nosub -o /dev/null "
         "-af volnorm=1",
         0, "mov"},
        {"second of two passes", &DVD_To_MPEG4_PSP_With_MEncoder, passes(1, 1),
         "%HEAD% -srate 44100 -of lavf -lavfopts format=psp -oac lavc -ovc lavc -lavcopts %LAVC%:vpass=2 "
         "-passlogfile /tmp/run/QB_stats -channels 2 -aspect 16:9 -vf %CHAIN% %TAGS% -ofps 25 -aid 0 -nosub -o %OUT% "
         "-af volnorm=1",
         0, "mp4"},
    };
    for (const VectorCase &c : cases)
        check(c);
}

// The transport stream builders are close to their MP4 relatives but not equal: the MPEG-4 options
// lack vglobal=1, and "-channels" follows the audio track option instead of preceding -aspect. The
// suffixes ts, m2ts and mts give the same format=mpegts in the MPEG-4 rows.
TEST_F(KWMEDVDArgvBuildersTest, TransportStreamVectors)
{
    const auto passes = [](int twoPass, int passIndex) {
        return [twoPass, passIndex](Fixture &f) {
            setValue(f.profile().videoCodec(), "mpeg4");
            f.options.twoPass = uint8_t(twoPass);
            f.options.passIndex = passIndex;
            KWConvertOptionsSetPassLogFile(&f.options, QStringLiteral("/tmp/run/QB_stats"));
        };
    };
    // The table must come after passes, because the row without audio holds a reference to that
    // helper and calls it when check() runs the change.
    const VectorCase cases[] = {
        {"MPEG-4, one pass: no vglobal, -channels after the track", &DVD_To_TS_MPEG4_Default_With_MEncoder,
         passes(0, 1),
         "%HEAD% -srate 44100 -of lavf -lavfopts format=mpegts -oac lavc -ovc lavc -lavcopts %TSLAVC% "
         "-aspect 16:9 -vf %CHAIN% %TAGS% -ofps 25 -aid 0 -channels 2 -nosub -o %OUT% -af volnorm=1",
         0, "ts"},
        {"MPEG-4, first of two passes, no audio", &DVD_To_TS_MPEG4_Default_With_MEncoder,
         [&passes](Fixture &f) {
             // Applies the ordinary first-pass change and then removes the track. The vector keeps
             // "-channels 2" even after "-nosound".
             passes(1, 0)(f);
             f.setting()->setAudioIndex(-1);
         },
         "%HEAD% -srate 44100 -of lavf -lavfopts format=mpegts -oac lavc -ovc lavc -lavcopts %TSLAVC%:vpass=1 "
         "-passlogfile /tmp/run/QB_stats -aspect 16:9 -vf %CHAIN% %TAGS% -ofps 25 -nosound -channels 2 -nosub -o /dev/null "
         "-af volnorm=1",
         0, "m2ts"},
        {"MPEG-4, second of two passes", &DVD_To_TS_MPEG4_Default_With_MEncoder, passes(1, 1),
         "%HEAD% -srate 44100 -of lavf -lavfopts format=mpegts -oac lavc -ovc lavc -lavcopts %TSLAVC%:vpass=2 "
         "-passlogfile /tmp/run/QB_stats -aspect 16:9 -vf %CHAIN% %TAGS% -ofps 25 -aid 0 -channels 2 -nosub -o %OUT% "
         "-af volnorm=1",
         0, "mts"},
        {"H.264: no global_header, two passes change nothing", &DVD_To_TS_H264_Default_With_MEncoder, passes(1, 0),
         "%HEAD% -of lavf -lavfopts format=mpegts -sws 2 -af volnorm=1 -srate 44100 -channels 2 -aspect 16:9 "
         "-vf %CHAIN% -ofps 25 -oac faac -faacopts br=128:mpeg=4:object=2:raw -ovc x264 -x264encopts "
         "crf=22:sar=1/1:threads=auto:bitrate=1500:level_idc=30:bframes=0:no8x8dct:frameref=6:partitions=all:"
         "keyint=60:nocabac:me=umh:subq=9:weightp=0:profile=baseline:level=30 %TAGS% -aid 0 -nosub -o %OUT%",
         0, "ts"},
        {"MPEG-2: the MP2 program stream", &DVD_To_TS_MPEG2_Default_With_MEncoder, nullptr,
         "%HEAD% -channels 2 %MP2% -ofps 25 %TAGS% -aid 0 -nosub -o %OUT%", 0, "m2ts"},
    };
    for (const VectorCase &c : cases)
        check(c);
}

// Sets the copying builder against the two that encode. With a copy "-channels" follows the track
// and "-mc 0" is always added; when encoding, "-channels" follows the profile and "-mc 0" appears
// only in safe mode.
TEST_F(KWMEDVDArgvBuildersTest, MPEG2Vectors)
{
    const VectorCase cases[] = {
        {"copy: the track's channels, -mc 0 without safe mode", &DVD_To_MPEG2_AC3_Copy_Default_With_MEncoder, nullptr,
         "%HEAD% -oac copy -channels 2 %MPEG2% -ofps 25 %TAGS% -aid 0 -nosub -o %OUT% -mc 0", 0, "mpg"},
        {"copy of the 6-channel track, trimmed", &DVD_To_MPEG2_AC3_Copy_Default_With_MEncoder,
         [](Fixture &f) {
             // The copied track brings its own 6 channels although the profile allows 2, so this
             // builder does not apply the limit that the AVI builders use. "-endpos" stands before
             // the closing "-mc 0".
             f.setting()->setAudioIndex(1);
             trim(f);
         },
         "encoder dvd://1 -dvd-device %DEV% -ss 250 -oac copy -channels 6 %MPEG2% -ofps 25 %TAGS% -aid 1 -nosub -o %OUT% "
         "-endpos 500 -mc 0",
         500, "mpg"},
        {"copy without a track: -oac copy, no -channels", &DVD_To_MPEG2_AC3_Copy_Default_With_MEncoder,
         [](Fixture &f) { f.setting()->setAudioIndex(-1); },
         "%HEAD% -oac copy %MPEG2% -ofps 25 %TAGS% -nosound -nosub -o %OUT% -mc 0", 0, "mpg"},
        {"MP2: the profile's channels whatever the track, no -mc", &DVD_To_MPEG2_MP2_Reencode_Default_With_MEncoder,
         [](Fixture &f) { f.setting()->setAudioIndex(1); },
         "%HEAD% -channels 2 %MP2% -ofps 25 %TAGS% -aid 1 -nosub -o %OUT%", 0, "mpg"},
        {"MP2: keep origin channels and frame rate, safe mode", &DVD_To_MPEG2_MP2_Reencode_Default_With_MEncoder,
         [](Fixture &f) {
             // "keep origin" is handled differently by the two options: the channel count becomes
             // 0, while the frame rate option is left out altogether.
             setValue(f.profile().audioChannel(), "keep origin");
             setValue(f.profile().videoFrameRate(), "keep origin");
             f.options.safeModeArgs = 1;
         },
         "%HEAD% -channels 0 %MP2% %TAGS% -aid 0 -nosub -o %OUT% -mc 0", 0, "mpg"},
        {"AC-3 re-encode", &DVD_To_MPEG2_AC3_Reencode_Default_With_MEncoder, nullptr,
         "%HEAD% -channels 2 -oac lavc -ovc lavc -of mpeg -mpegopts format=dvd:tsaf -vf %CHAIN% -lavcopts "
         "vcodec=mpeg2video:vrc_buf_size=1835:vrc_maxrate=5800:vbitrate=1500:keyint=15:vstrict=0:acodec=ac3_fixed:"
         "abitrate=128:autoaspect:vmax_b_frames=2:vb_strategy=1:threads=2 -ofps 25 %TAGS% -aid 0 -nosub -o %OUT%",
         0, "mpg"},
    };
    for (const VectorCase &c : cases)
        check(c);
}

// The profile's video bitrate does not reach the WMV options, and the order differs from the AVI
// vectors: the audio options come before the filter chain, and the track option follows the tags.
TEST_F(KWMEDVDArgvBuildersTest, WMVVectors)
{
    const VectorCase cases[] = {
        {"WMV: no video bitrate", &DVD_To_WMV_MP3_Default_With_MEncoder, nullptr,
         "%HEAD% %WMV% -srate 44100 -channels 2 -oac mp3lame -lameopts mode=0:cbr:br=128 "
         "-af lavcresample=44100,volnorm=1 -vf %CHAIN% -aspect 16:9 -ofps 25 %TAGS% -aid 0 -nosub -o %OUT%",
         0, "wmv"},
        {"keep origin values as they stand; safe mode and threads change nothing, volume 50",
         &DVD_To_WMV_MP3_Default_With_MEncoder,
         [](Fixture &f) {
             setValue(f.profile().audioSampleRate(), "keep origin");
             setValue(f.profile().audioChannel(), "keep origin");
             setValue(f.profile().videoAspect(), "keep origin");
             // The two options that must have no effect here: the vector ends without "-mc 0", and
             // the codec options contain no threads entry.
             f.options.safeModeArgs = 1;
             f.options.threads = 7;
             f.setting()->setVolume(50);
             f.setting()->setAudioIndex(-1);
         },
         "%HEAD% %WMV% -srate keep origin -channels keep origin -oac mp3lame -lameopts mode=0:cbr:br=128 "
         "-af lavcresample=keep origin,volume=-6.02 -vf %CHAIN% -ofps 25 %TAGS% -nosound -nosub -o %OUT%",
         0, "wmv"},
    };
    for (const VectorCase &c : cases)
        check(c);
}

// Sound without a picture: "-ovc frameno" takes the place of a video encoder, and rawaudio is the
// container. MP3 takes the volume as a factor of the encoder, volume / 100, so 50 gives vol=0.50.
// Zero is the exception: the factor is left out and a gain of -200 dB mutes the sound instead.
TEST_F(KWMEDVDArgvBuildersTest, AudioOnlyVectors)
{
    const VectorCase cases[] = {
        {"MP3 at 100 %: unity factor", &DVD_To_MP3_Default_With_MEncoder, nullptr,
         "%HEAD% -srate 44100 -ovc frameno -oac mp3lame -lameopts vbr=0:br=128:vol=1.00:mode=0 -of rawaudio -aid 0 "
         "-o %OUT% %TAGS%",
         0, "mp3"},
        {"MP3 at 50 % without a track", &DVD_To_MP3_Default_With_MEncoder,
         [](Fixture &f) {
             f.setting()->setVolume(50);
             // Without a track these builders simply leave out "-aid"; unlike the video builders
             // they add no "-nosound".
             f.setting()->setAudioIndex(-1);
         },
         "%HEAD% -srate 44100 -ovc frameno -oac mp3lame -lameopts vbr=0:br=128:vol=0.50:mode=0 -of rawaudio "
         "-o %OUT% %TAGS%",
         0, "mp3"},
        {"MP3 at 0 %: muted by the gain filter", &DVD_To_MP3_Default_With_MEncoder,
         [](Fixture &f) { f.setting()->setVolume(0); },
         "%HEAD% -srate 44100 -ovc frameno -oac mp3lame -lameopts vbr=0:br=128:mode=0 -af volume=-200 -of rawaudio "
         "-aid 0 -o %OUT% %TAGS%",
         0, "mp3"},
        {"MP3 at 150 %, trimmed", &DVD_To_MP3_Default_With_MEncoder,
         [](Fixture &f) {
             // 150 / 100 gives vol=1.50, a plain factor where the AVI builder states 3.52 dB for
             // the same setting. Here "-endpos" comes after the tags.
             f.setting()->setVolume(150);
             trim(f);
         },
         "encoder dvd://1 -dvd-device %DEV% -ss 250 -srate 44100 -ovc frameno -oac mp3lame "
         "-lameopts vbr=0:br=128:vol=1.50:mode=0 -of rawaudio -aid 0 -o %OUT% %TAGS% -endpos 500",
         500, "mp3"},
        {"AAC ignores the volume", &DVD_To_AAC_Default_With_MEncoder,
         [](Fixture &f) { f.setting()->setVolume(200); },
         "%HEAD% -srate 44100 -ovc frameno -oac faac -faacopts br=128:mpeg=4:object=2 -of rawaudio -aid 0 -o %OUT% "
         "%TAGS%",
         0, "aac"},
        {"AC-3 copy of an AC-3 track: track before the muxer, safe mode last", &DVD_To_AC3_Default_With_MEncoder,
         [](Fixture &f) {
             // Whether AC-3 is copied or encoded depends on the codec of the chosen track: this
             // row copies, while the next one turns track 1 into an MPEG track and gets "-oac
             // lavc" with acodec=ac3. In both, "-aid" stands before "-of".
             trim(f);
             f.options.safeModeArgs = 1;
         },
         "encoder dvd://1 -dvd-device %DEV% -ss 250 -ovc frameno -oac copy -aid 0 -of rawaudio -o %OUT% %TAGS% "
         "-endpos 500 -mc 0",
         500, "ac3"},
        {"AC-3 of an MPEG track: encoded", &DVD_To_AC3_Default_With_MEncoder,
         [](Fixture &f) { f.title()->audioTracks().at(1)->setAudioCodec(QStringLiteral("mpeg1")); f.setting()->setAudioIndex(1); },
         "%HEAD% -ovc frameno -oac lavc -lavcopts acodec=ac3 -aid 1 -of rawaudio -o %OUT% %TAGS%", 0, "ac3"},
    };
    for (const VectorCase &c : cases)
        check(c);

    // The argument counts of the MP3 builder: 22 with a track, 20 without.
    for (const int index : {0, -1}) {
        Fixture f = fixture("mp3");
        f.setting()->setAudioIndex(index);
        Argument argument(DVD_To_MP3_Default_With_MEncoder(f.node.get(), 0, f.options));
        ASSERT_TRUE(argument);
        // The difference is exactly the pair "-aid 0": 20 arguments remain when it is left out.
        EXPECT_EQ(argument->argc, index < 0 ? 20 : 22);
    }
}

TEST_F(KWMEDVDArgvBuildersTest, BackupVectors)
{
    const VectorCase cases[] = {
        {"full backup: no head, the title's length as duration", &DVD_To_DVD_FullBackup_MPEG2_With_MEncoder, nullptr,
         "dvd://1 -dvd-device %DEV% -ss 0 -dumpstream -dumpfile %OUT%", 1000, "mpg"},
        {"full backup, trimmed", &DVD_To_DVD_FullBackup_MPEG2_With_MEncoder, trim,
         "dvd://1 -dvd-device %DEV% -ss 250 -dumpstream -dumpfile %OUT% -endpos 500", 500, "mpg"},
        {"main backup", &DVD_To_DVD_MainBackup_MPEG2_With_MEncoder, nullptr,
         "%HEAD% -ovc copy -oac copy -of mpeg -mpegopts format=dvd:tsaf -aid 0 -o %OUT%", 0, "mpg"},
        {"main backup, no track", &DVD_To_DVD_MainBackup_MPEG2_With_MEncoder,
         [](Fixture &f) { f.setting()->setAudioIndex(-1); },
         "%HEAD% -ovc copy -oac copy -of mpeg -mpegopts format=dvd:tsaf -nosound -o %OUT%", 0, "mpg"},
        {"main backup, an index past the list counts as no track", &DVD_To_DVD_MainBackup_MPEG2_With_MEncoder,
         [](Fixture &f) { f.setting()->setAudioIndex(2); },
         "%HEAD% -ovc copy -oac copy -of mpeg -mpegopts format=dvd:tsaf -nosound -o %OUT%", 0, "mpg"},
        {"main backup, trimmed", &DVD_To_DVD_MainBackup_MPEG2_With_MEncoder, trim,
         "encoder dvd://1 -dvd-device %DEV% -ss 250 -ovc copy -oac copy -of mpeg -mpegopts format=dvd:tsaf -aid 0 "
         "-o %OUT% -endpos 500",
         500, "mpg"},
    };
    for (const VectorCase &c : cases)
        check(c);

    // The argument counts: full backup 8 and 10; main backup 17, 18, 19 and 20.
    const struct {
        KWArgvAssembler builder;
        int audioIndex;
        bool trimmed;
        int argc;
    } counts[] = {
        {&DVD_To_DVD_FullBackup_MPEG2_With_MEncoder, 0, false, 8},
        {&DVD_To_DVD_FullBackup_MPEG2_With_MEncoder, 0, true, 10},
        {&DVD_To_DVD_MainBackup_MPEG2_With_MEncoder, -1, false, 17},
        {&DVD_To_DVD_MainBackup_MPEG2_With_MEncoder, 0, false, 18},
        {&DVD_To_DVD_MainBackup_MPEG2_With_MEncoder, -1, true, 19},
        {&DVD_To_DVD_MainBackup_MPEG2_With_MEncoder, 0, true, 20},
    };
    for (const auto &c : counts) {
        Fixture f = fixture("mpg");
        // Set for the full backup as well, where it plays no part: its vector names no audio
        // track.
        f.setting()->setAudioIndex(c.audioIndex);
        if (c.trimmed)
            trim(f);
        Argument argument(c.builder(f.node.get(), 0, f.options));
        ASSERT_TRUE(argument);
        EXPECT_EQ(argument->argc, c.argc);
    }
}

// These builders have no form for joining titles, so a group gives a null record and a log line
// with the builder's name.
TEST_F(KWMEDVDArgvBuildersTest, MergedTitlesReachingTheFullBackupOrMusicGiveNoRecord)
{
    auto node = makeDVDItem(makeDVDProfile(), 2);
    node->setMergeIntoOne(true);
    // Both parts get an output name, as if they had been converted. This way the null result comes
    // from the builder itself and not from a missing part.
    for (int i : {0, 1})
        node->titleAtIndex(i)->setOutputName(QStringLiteral("/tmp/a_T%1.mpg").arg(i + 1));
    auto group = KWDVDGroupTitle::dvdGroupTitleWithDVDNode(node);
    ASSERT_TRUE(group);
    const struct {
        KWArgvAssembler builder;
        const char *name;
    } builders[] = {
        {&DVD_To_DVD_FullBackup_MPEG2_With_MEncoder, "DVD_To_DVD_FullBackup_MPEG2_With_MEncoder"},
        {&DVD_To_MP3_Default_With_MEncoder, "DVD_To_MP3_Default_With_MEncoder"},
        {&DVD_To_AAC_Default_With_MEncoder, "DVD_To_AAC_Default_With_MEncoder"},
        {&DVD_To_AC3_Default_With_MEncoder, "DVD_To_AC3_Default_With_MEncoder"},
    };
    for (const auto &b : builders) {
        // Taken anew for each builder, so that a message from an earlier one in the list cannot
        // stand in for a missing one.
        const qint64 from = QFileInfo(KWCurrentLogFilePath()).size();
        // A group goes in with title index -1, the same call that the merge test below uses with
        // success, so only the choice of builder explains the refusal.
        EXPECT_EQ(b.builder(group.get(), -1, makeDVDOptions(makeTempDir())), nullptr) << b.name;
        const QString log = QString::fromUtf8(readFile(KWCurrentLogFilePath()).mid(from));
        EXPECT_TRUE(log.contains(QLatin1String(b.name))) << log.toStdString();
    }
}

// Given a group, a single-title builder hands over to its family's join. The parts are already
// encoded, so the picture is copied in each family; the H.264 and MPEG-4 families encode the sound
// again, while the rest copy that too.
TEST_F(KWMEDVDArgvBuildersTest, MergedTitlesGetTheirFamilysBlock)
{
    const QString out = makeTempDir();
    // Only the H.264 family shows the aspect: "16x9" in the profile becomes "-aspect 16:9", and
    // "keep origin" drops the option. The join has its own container choice, so the PSP and AVC
    // builders give format=ipod here although their single-title vectors say psp and mp4.
    const struct {
        KWArgvAssembler single;   // hands the group over
        const char *aspect;
        const char *block;
    } families[] = {
        {&DVD_To_AVI_DIVX_Default_With_MEncoder, "16x9", "-of avi -oac copy -ovc copy"},
        {&DVD_To_AVI_XVID_Default_With_MEncoder, "16x9", "-of avi -oac copy -ovc copy"},
        {&DVD_To_FLV_With_MEncoder, "16x9", "-of lavf -lavfopts format=flv -oac copy -ovc copy"},
        {&DVD_To_H264_PSP_With_MEncoder, "16x9",
         "-of lavf -lavfopts format=ipod -aspect 16:9 -oac faac -faacopts br=128:mpeg=4:object=2:raw -ovc copy"},
        {&DVD_To_H264_IPodOrMOV_With_MEncoder, "keep origin",
         "-of lavf -lavfopts format=ipod -oac faac -faacopts br=128:mpeg=4:object=2:raw -ovc copy"},
        {&DVD_To_AVC_Default_With_MEncoder, "16x9",
         "-of lavf -lavfopts format=ipod -aspect 16:9 -oac faac -faacopts br=128:mpeg=4:object=2:raw -ovc copy"},
        {&DVD_To_MPEG4_IPodOrMOV_With_MEncoder, "16x9",
         "-of lavf -lavfopts format=ipod -oac lavc -ovc copy -lavcopts aglobal=1:acodec=libfaac"},
        {&DVD_To_WMV_MP3_Default_With_MEncoder, "16x9", "-of lavf -lavfopts format=asf -oac copy -ovc copy"},
        {&DVD_To_MPEG2_AC3_Copy_Default_With_MEncoder, "16x9", "-of mpeg -oac copy -ovc copy"},
        {&DVD_To_MPEG2_MP2_Reencode_Default_With_MEncoder, "16x9", "-of mpeg -oac copy -ovc copy"},
        {&DVD_To_MPEG2_AC3_Reencode_Default_With_MEncoder, "16x9", "-of mpeg -oac copy -ovc copy"},
        {&DVD_To_TS_MPEG2_Default_With_MEncoder, "16x9", "-of mpeg -oac copy -ovc copy"},
        {&DVD_To_TS_H264_Default_With_MEncoder, "16x9",
         "-of lavf -lavfopts format=mpegts -aspect 16:9 -oac faac -faacopts br=128:mpeg=4:object=2:raw -ovc copy"},
        {&DVD_To_TS_MPEG4_Default_With_MEncoder, "16x9",
         "-of lavf -lavfopts format=mpegts -oac lavc -ovc copy -lavcopts aglobal=1:acodec=libfaac"},
        {&DVD_To_DVD_MainBackup_MPEG2_With_MEncoder, "16x9", "-of mpeg -oac copy -ovc copy"},
    };
    for (const auto &family : families) {
        // Four titles, so that one in the middle can be left out and a part still follows it.
        auto node = makeDVDItem(makeDVDProfile({{"VideoAspect", defaultValueSetting(family.aspect)}}), 4);
        node->nodeInfo()->setOutputName(QStringLiteral("a"));
        node->setMergeIntoOne(true);
        // Index 2 gets no name, as it is deselected below. The inputs must therefore be T1, T2 and
        // T4 in title order, which shows that the gap neither ends the list nor renumbers it.
        for (int i : {0, 1, 3})
            node->titleAtIndex(i)->setOutputName(QStringLiteral("/tmp/a_T%1.avi").arg(i + 1));
        node->titleAtIndex(2)->setIsSelected(false);
        auto group = KWDVDGroupTitle::dvdGroupTitleWithDVDNode(node);
        ASSERT_TRUE(group);
        // Occupies the first choice of name, so the join has to move on to "a (1).avi". The
        // builders only describe a command and create no output, so the same name is expected for
        // each family although they share the folder.
        writeFile(out + QStringLiteral("/a.avi"), "taken");
        Argument argument(family.single(group.get(), -1, makeDVDOptions(out)));
        ASSERT_TRUE(argument) << family.block;
        // Both values go into one arg() call, which replaces them in a single step; a percent sign
        // inside the first value could not be taken for a place marker.
        const QString expected = QStringLiteral("encoder /tmp/a_T1.avi /tmp/a_T2.avi /tmp/a_T4.avi %1 -o %2/a (1).avi -cache 8192")
                                     .arg(QLatin1String(family.block), out);
        EXPECT_EQ(words(argument.get()).join(QLatin1Char(' ')).toStdString(), expected.toStdString());
        EXPECT_EQ(argument->duration, 0);
        EXPECT_EQ(group->outputName(), out + QStringLiteral("/a (1).avi"));
        // The 14 arguments are the program, three inputs, six for the AVI block, two for "-o" and
        // two for "-cache".
        if (QString::fromLatin1(family.block) == QLatin1String("-of avi -oac copy -ovc copy")) {
            EXPECT_EQ(argument->argc, 14);
        }
    }
}

// Covers the ways an item can be unusable: no item at all, a title index beyond the list, and a
// join with nothing to read. Each must give a null record rather than a partial one.
TEST_F(KWMEDVDArgvBuildersTest, ItemsTheRoadCannotReadGiveNoRecord)
{
    auto node = makeDVDItem(makeDVDProfile());
    const KWConvertOptions options = makeDVDOptions(makeTempDir());
    for (KWArgvAssembler builder :
         {&DVD_To_AVI_DIVX_Default_With_MEncoder, &DVD_To_H264_PSP_With_MEncoder, &DVD_To_MPEG4_PSP_With_MEncoder,
          &DVD_To_FLV_With_MEncoder, &DVD_To_AVC_Default_With_MEncoder, &DVD_To_TS_H264_Default_With_MEncoder,
          &DVD_To_MPEG2_AC3_Copy_Default_With_MEncoder, &DVD_To_WMV_MP3_Default_With_MEncoder,
          &DVD_To_MP3_Default_With_MEncoder, &DVD_To_DVD_FullBackup_MPEG2_With_MEncoder,
          &DVD_To_DVD_MainBackup_MPEG2_With_MEncoder}) {
        EXPECT_EQ(builder(nullptr, 0, options), nullptr);
        // The item has a single title, so index 1 is the first one out of range.
        EXPECT_EQ(builder(node.get(), 1, options), nullptr);   // no second title
    }
    // A merge whose part was never converted.
    node->setMergeIntoOne(true);
    auto group = KWDVDGroupTitle::dvdGroupTitleWithDVDNode(node);
    // The join builder is called directly here. The title was never given an output name, so the
    // group has no input file, in contrast to the merge tests above, which set the names first.
    EXPECT_EQ(Group_DVDTitle_To_AVI_With_MEncoder(group.get(), -1, options), nullptr);
}

} // namespace
