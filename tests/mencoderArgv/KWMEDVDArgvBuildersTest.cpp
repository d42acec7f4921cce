// Golden vectors of the single-title DVD builders (AVI DivX and Xvid, H.264 and its muxer shims,
// AVC, FLV, MPEG-4 in one and two passes) and of the merged-title builders: the worked orders,
// copy against re-encode, the three subtitle forms, forced subtitles, trim, the audio index past
// the end, the subtitle file's private copy, and the group hand-off.

#include "DVDArgvTestSupport.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+AVC.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+AVI.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+FLV.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+H264.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+MPEG4.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+Merge.h"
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
};

struct Fixture {
    std::shared_ptr<KWDVDNode> node;
    KWConvertOptions options;
    std::shared_ptr<KWDVDTitle> title() const { return node->titleAtIndex(0); }
    std::shared_ptr<KWDVDTitleSetting> setting() const { return title()->setting(); }
    KWProfile &profile() const { return *node->profile(); }
};
using Change = std::function<void(Fixture &)>;

struct VectorCase {
    const char *name;
    KWArgvAssembler builder;
    Change change;
    const char *expected;
    int duration;
    const char *suffix = nullptr;   // the profile's suffix; null: avi
};

void setValue(const std::shared_ptr<ZQProfileInfoBase> &setting, const char *value)
{
    setting->setCurrentValue(QString::fromLatin1(value));
}

void trim(Fixture &f)
{
    f.setting()->setTrimEnable(true);
    f.setting()->setTrimStartPercent(0.25f);
    f.setting()->setTrimEndPercent(0.75f);
}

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

QString expand(QString text)
{
    for (int round = 0; round < 3; ++round) {
        for (const auto &[key, value] : kParts)
            text.replace(key, value);
    }
    return text;
}

class KWMEDVDArgvBuildersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_temporary = makeTempDir();
        KWAVVideoArgvSetTemporaryFolder(m_temporary);
    }
    void TearDown() override { KWAVVideoArgvSetTemporaryFolder(QString()); }

    Fixture fixture(const char *suffix)
    {
        Fixture f{makeDVDItem(makeDVDProfile()), makeDVDOptions(makeTempDir())};
        f.profile().setFileNameSuffix(QString::fromLatin1(suffix ? suffix : "avi"));
        return f;
    }

    void check(const VectorCase &c)
    {
        Fixture f = fixture(c.suffix);
        if (c.change)
            c.change(f);
        const QString output = GenDVDOutputPath(QString::fromUtf8(f.options.outputDir), QStringLiteral("Movie"),
                                                QStringLiteral("_T1"), f.profile().fileNameSuffix());
        Argument argument(c.builder(f.node.get(), 0, f.options));
        ASSERT_TRUE(argument) << c.name;
        QString expected = expand(QString::fromUtf8(c.expected));
        expected.replace(QStringLiteral("%DEV%"), f.node->sourceInfo()->path());
        expected.replace(QStringLiteral("%OUT%"), output);
        expected.replace(QStringLiteral("%TMP%"), m_temporary);
        expected.replace(QStringLiteral("%FONT%"), KWSubtitleFontPathForLanguage(QStringLiteral("en")));
        QString actual = words(argument.get()).join(QLatin1Char(' '));
        // The subtitle copy's random name.
        actual.replace(QRegularExpression(QStringLiteral("/vrsub[^ ]*\\.srt")), QStringLiteral("/COPY.srt"));
        EXPECT_EQ(actual.toStdString(), expected.toStdString()) << c.name;
        EXPECT_EQ(argument->duration, c.duration) << c.name;
        EXPECT_EQ(f.title()->outputName(), output) << c.name;
    }

    QString m_temporary;
};

TEST_F(KWMEDVDArgvBuildersTest, AVIVectors)
{
    const VectorCase cases[] = {
        {"DivX, MP3 re-encoded", &DVD_To_AVI_DIVX_Default_With_MEncoder, nullptr,
         "%HEAD% %DIVX% -aid 0 %MP3% -o %OUT%", 0},
        {"dvdnav and an ISO image",
         &DVD_To_AVI_DIVX_Default_With_MEncoder,
         [](Fixture &f) {
             f.options.useDVDNav = 1;
             f.node->sourceInfo()->setPath(QStringLiteral("/discs/Movie.iso"));
             f.node->sourceInfo()->setSourceType(kZQDVDSourceImage);
         },
         "encoder dvdnav://1 -dvd-device /discs/Movie.iso -ss 0 %DIVX% -aid 0 %MP3% -o %OUT%", 0},
        {"a disc: its device",
         &DVD_To_AVI_DIVX_Default_With_MEncoder,
         [](Fixture &f) {
             f.node->sourceInfo()->setSourceType(kZQDVDSourceDisc);
             f.node->sourceInfo()->setDevicePath(QStringLiteral("/dev/sr0"));
         },
         "encoder dvd://1 -dvd-device /dev/sr0 -ss 0 %DIVX% -aid 0 %MP3% -o %OUT%", 0},
        {"copy: 6 channels allowed, keep origin, a 2-channel track",
         &DVD_To_AVI_DIVX_Default_With_MEncoder,
         [](Fixture &f) {
             setValue(f.profile().audioChannel(), "6");
             setValue(f.profile().audioCodec(), "keep origin");
         },
         "%HEAD% %DIVX% -aid 0 -oac copy -channels 2 -o %OUT%", 0},
        {"re-encode: 2 channels allowed, a 6-channel track",
         &DVD_To_AVI_DIVX_Default_With_MEncoder,
         [](Fixture &f) {
             setValue(f.profile().audioCodec(), "keep origin");
             f.setting()->setAudioIndex(1);
         },
         "%HEAD% %DIVX% -aid 1 %MP3% -o %OUT%", 0},
        {"volume 150, trimmed 0.25 to 0.75, both keep origin",
         &DVD_To_AVI_DIVX_Default_With_MEncoder,
         [](Fixture &f) {
             trim(f);
             f.setting()->setVolume(150);
             setValue(f.profile().videoAspect(), "keep origin");
             setValue(f.profile().videoFrameRate(), "keep origin");
         },
         "encoder dvd://1 -dvd-device %DEV% -ss 250 -of avi -ffourcc DX50 -ovc lavc -lavcopts "
         "vcodec=mpeg4:vbitrate=1500:autoaspect:keyint=132:threads=2 -vf %CHAIN% "
         "%TAGS% -aid 0 -channels 2 -af lavcresample=44100,volume=3.52 -oac mp3lame -lameopts mode=0:cbr:br=128 "
         "-o %OUT% -endpos 500",
         500},
        {"trim on a title of no length",
         &DVD_To_AVI_DIVX_Default_With_MEncoder,
         [](Fixture &f) {
             trim(f);
             f.title()->setLength(0);
         },
         "%HEAD% %DIVX% -aid 0 %MP3% -o %OUT%", 0},
        {"no audio track chosen: subtitles still apply",
         &DVD_To_AVI_DIVX_Default_With_MEncoder,
         [](Fixture &f) {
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
             discSubtitles(f, {"french", "ENGLISH"});
             f.setting()->setSubtitleEnable(true);
             f.setting()->setForceSubOnly(true);
         },
         "%HEAD% %DIVX% -aid 0 %MP3% -sid 1 -spualign 0 -subpos 100 -forcedsubsonly -o %OUT%", 0},
        {"forced subtitles without audio: none",
         &DVD_To_AVI_DIVX_Default_With_MEncoder,
         [](Fixture &f) {
             discSubtitles(f, {"English"});
             f.setting()->setSubtitleEnable(true);
             f.setting()->setForceSubOnly(true);
             f.setting()->setAudioIndex(-1);
         },
         "%HEAD% %DIVX% -nosound -o %OUT%", 0},
        {"a subtitle index past the list: no subtitle",
         &DVD_To_AVI_DIVX_Default_With_MEncoder,
         [](Fixture &f) {
             discSubtitles(f, {"English"});
             f.setting()->setSubtitleEnable(true);
             f.setting()->setSubtitleIndex(3);
         },
         "%HEAD% %DIVX% -aid 0 %MP3% -o %OUT%", 0},
        {"Xvid, high quality",
         &DVD_To_AVI_XVID_Default_With_MEncoder,
         [](Fixture &f) { f.options.highQuality = 1; },
         "%HEAD% -of avi -aspect 16:9 -ffourcc XVID -ovc xvid -xvidencopts "
         "bvhq=1:chroma_opt:quant_type=mpeg:bitrate=1500:autoaspect:threads=2 -vf %CHAIN% -ofps 25 %TAGS% "
         "-aid 0 -channels 2 -srate 44100 -af volnorm=1 -oac mp3lame -lameopts mode=0:cbr:br=128 -o %OUT%",
         0},
        {"Xvid, volume 50, copy not allowed by a keep-origin channel setting",
         &DVD_To_AVI_XVID_Default_With_MEncoder,
         [](Fixture &f) {
             f.setting()->setVolume(50);
             setValue(f.profile().audioCodec(), "keep origin");
             setValue(f.profile().audioChannel(), "keep origin");
         },
         "%HEAD% -of avi -aspect 16:9 -ffourcc XVID -ovc xvid -xvidencopts bitrate=1500:autoaspect:threads=2 "
         "-vf %CHAIN% -ofps 25 %TAGS% -aid 0 -channels keep origin -srate 44100 -af volume=-6.02 -oac mp3lame "
         "-lameopts mode=0:cbr:br=128 -o %OUT%",
         0},
    };
    for (const VectorCase &c : cases)
        check(c);
}

TEST_F(KWMEDVDArgvBuildersTest, AnAudioIndexPastTheListConvertsWithoutSound)
{
    const qint64 from = QFileInfo(KWCurrentLogFilePath()).size();
    check({"audio index 5 of 2", &DVD_To_AVI_DIVX_Default_With_MEncoder,
           [](Fixture &f) { f.setting()->setAudioIndex(5); }, "%HEAD% %DIVX% -nosound -o %OUT%", 0});
    const QString log = QString::fromUtf8(readFile(KWCurrentLogFilePath()).mid(from));
    EXPECT_TRUE(log.contains(QLatin1String("DVD_To_AVI_DIVX_Default_With_MEncoder: audio track 5 of title 1 does not exist")))
        << log.toStdString();
}

TEST_F(KWMEDVDArgvBuildersTest, AnExternalSubtitleGoesAsAUTF8CopyWhateverItsPath)
{
    const QString folder = makeTempDir() + QStringLiteral("/a,b");
    QDir().mkpath(folder);
    const QString path = writeFile(folder + QStringLiteral("/Sub, titles.srt"),
                                   "1\n00:00:01,000 --> 00:00:02,000\nCaf\xc3\xa9\n\n");
    const QString file = path;
    check({"external subtitle file, trimmed",
           &DVD_To_AVI_DIVX_Default_With_MEncoder,
           [file](Fixture &f) {
               trim(f);
               auto track = KWDVDTExtSubtitle::dvdExtraSubtitleWithFile(file);
               f.title()->subtitleTracks().append(track);
               f.setting()->setSubtitleEnable(true);
               f.setting()->setSubtitleIndex(0);
           },
           "encoder dvd://1 -dvd-device %DEV% -ss 250 %DIVX% -aid 0 %MP3% -sub %TMP%/COPY.srt -subfont-text-scale 3.3 "
           "-subpos 100 -subwidth 90 -subcp UTF-8 -font %FONT% -subfont-text-scale 4.0 -subfont-blur 1 "
           "-subfont-outline 1.5 -ffactor 3 -o %OUT% -endpos 500",
           500});
    // 56 arguments with every optional block of the DivX builder.
    Fixture f = fixture("avi");
    trim(f);
    f.title()->subtitleTracks().append(KWDVDTExtSubtitle::dvdExtraSubtitleWithFile(file));
    f.setting()->setSubtitleEnable(true);
    f.setting()->setSubtitleIndex(0);
    Argument divx(DVD_To_AVI_DIVX_Default_With_MEncoder(f.node.get(), 0, f.options));
    ASSERT_TRUE(divx);
    EXPECT_EQ(divx->argc, 56);
    const QStringList vector = words(divx.get());
    const QString copy = vector.at(vector.indexOf(QStringLiteral("-sub")) + 1);
    EXPECT_FALSE(copy.contains(QLatin1Char(',')));
    EXPECT_EQ(readFile(copy), readFile(file));
    Argument xvid(DVD_To_AVI_XVID_Default_With_MEncoder(f.node.get(), 0, f.options));
    ASSERT_TRUE(xvid);
    EXPECT_EQ(xvid->argc, 58);
}

TEST_F(KWMEDVDArgvBuildersTest, H264AVCAndFLVVectors)
{
    const VectorCase cases[] = {
        {"H.264 m4v: ipod", &DVD_To_H264_IPodOrMOV_With_MEncoder, nullptr,
         "%HEAD% -of lavf -lavfopts format=ipod %H264% -aid 0 -o %OUT%", 0, "m4v"},
        {"H.264 mov", &DVD_To_H264_IPodOrMOV_With_MEncoder, nullptr,
         "%HEAD% -of lavf -lavfopts format=mov %H264% -aid 0 -o %OUT%", 0, "mov"},
        {"H.264 MOV", &DVD_To_H264_IPodOrMOV_With_MEncoder, nullptr,
         "%HEAD% -of lavf -lavfopts format=mov %H264% -aid 0 -o %OUT%", 0, "MOV"},
        {"H.264 mp4: ipod", &DVD_To_H264_IPodOrMOV_With_MEncoder, nullptr,
         "%HEAD% -of lavf -lavfopts format=ipod %H264% -aid 0 -o %OUT%", 0, "mp4"},
        {"H.264 no suffix: ipod", &DVD_To_H264_IPodOrMOV_With_MEncoder, nullptr,
         "%HEAD% -of lavf -lavfopts format=ipod %H264% -aid 0 -o %OUT%", 0, ""},
        {"H.264 psp whatever the suffix", &DVD_To_H264_PSP_With_MEncoder, nullptr,
         "%HEAD% -of lavf -lavfopts format=psp %H264% -aid 0 -o %OUT%", 0, "mov"},
        {"H.264 without audio, volume 200, safe mode, trimmed; threads, quality and passes change nothing",
         &DVD_To_H264_IPodOrMOV_With_MEncoder,
         [](Fixture &f) {
             f.setting()->setAudioIndex(-1);
             f.setting()->setVolume(200);
             trim(f);
             f.options.safeModeArgs = 1;
             f.options.highQuality = 1;
             f.options.threads = 7;
             f.options.twoPass = 1;
             f.options.passIndex = 0;
         },
         "encoder dvd://1 -dvd-device %DEV% -ss 250 -of lavf -lavfopts format=ipod -sws 2 -af volume=6.02 -srate 44100 "
         "-channels 2 -aspect 16:9 -vf %CHAIN% -ofps 25 -oac faac -faacopts br=128:mpeg=4:object=2:raw "
         "-ovc x264 -x264encopts %X264% %TAGS% -nosound -o %OUT% -endpos 500 -mc 0",
         500, "mp4"},
        {"AVC: no bitrate, mp4 whatever the suffix",
         &DVD_To_AVC_Default_With_MEncoder,
         [](Fixture &f) {
             f.options.safeModeArgs = 1;
             f.setting()->setAudioIndex(1);
         },
         "%HEAD% -of lavf -lavfopts format=mp4 -ovc x264 -x264encopts "
         "crf=22:sar=1/1:threads=auto:global_header:level_idc=30:bframes=0:no8x8dct:frameref=6:partitions=all:"
         "keyint=60:nocabac:trellis=1:chroma_me:me=umh:weightp=0:subq=5:profile=baseline:level=30 -vf %CHAIN% "
         "-channels 2 -srate 44100 -oac faac -faacopts br=128:mpeg=4:object=2:raw -af volnorm=1 -aspect 16:9 "
         "-ofps 25 %TAGS% -aid 1 -o %OUT% -mc 0",
         0, "mov"},
        {"FLV", &DVD_To_FLV_With_MEncoder, nullptr,
         "%HEAD% -srate 44100 -af volnorm=1 -of lavf -lavfopts format=flv -oac mp3lame -channels 2 -lameopts abr:br=128 "
         "-ovc lavc -lavcopts vcodec=flv:vbitrate=1500:mv0:trell:v4mv:cbp:last_pred=3 -sws 2 -aspect 16:9 "
         "-vf %CHAIN% -ofps 25 -aid 0 -o %OUT%",
         0, "flv"},
        {"FLV high quality, no audio", &DVD_To_FLV_With_MEncoder,
         [](Fixture &f) {
             f.options.highQuality = 1;
             f.setting()->setAudioIndex(-1);
         },
         "%HEAD% -srate 44100 -af volnorm=1 -of lavf -lavfopts format=flv -oac mp3lame -channels 2 -lameopts abr:br=128 "
         "-ovc lavc -lavcopts vcodec=flv:vbitrate=1500:mbd=2:mv0:trell:v4mv:cbp:last_pred=3 -aspect 16:9 "
         "-vf %CHAIN% -ofps 25 -nosound -o %OUT%",
         0, "flv"},
    };
    for (const VectorCase &c : cases)
        check(c);
}

TEST_F(KWMEDVDArgvBuildersTest, MPEG4OnePassAndTwoPasses)
{
    const auto passes = [](int twoPass, int passIndex) {
        return [twoPass, passIndex](Fixture &f) {
            setValue(f.profile().videoCodec(), "mpeg4");
            f.options.twoPass = uint8_t(twoPass);
            f.options.passIndex = passIndex;
            KWConvertOptionsSetPassLogFile(&f.options, QStringLiteral("/tmp/run/QB_stats"));
        };
    };
    const VectorCase cases[] = {
        {"one pass (pass index ignored)", &DVD_To_MPEG4_IPodOrMOV_With_MEncoder, passes(0, 1),
         "%HEAD% -srate 44100 -of lavf -lavfopts format=ipod -oac lavc -ovc lavc -lavcopts %LAVC% -channels 2 "
         "-aspect 16:9 -vf %CHAIN% %TAGS% -ofps 25 -aid 0 -o %OUT% -af volnorm=1",
         0, "mp4"},
        {"first of two passes", &DVD_To_MPEG4_IPodOrMOV_With_MEncoder, passes(1, 0),
         "%HEAD% -srate 44100 -of lavf -lavfopts format=mov -oac lavc -ovc lavc -lavcopts %LAVC%:vpass=1 "
         "-passlogfile /tmp/run/QB_stats -channels 2 -aspect 16:9 -vf %CHAIN% %TAGS% -ofps 25 -aid 0 -o /dev/null "
         "-af volnorm=1",
         0, "mov"},
        {"second of two passes", &DVD_To_MPEG4_PSP_With_MEncoder, passes(1, 1),
         "%HEAD% -srate 44100 -of lavf -lavfopts format=psp -oac lavc -ovc lavc -lavcopts %LAVC%:vpass=2 "
         "-passlogfile /tmp/run/QB_stats -channels 2 -aspect 16:9 -vf %CHAIN% %TAGS% -ofps 25 -aid 0 -o %OUT% "
         "-af volnorm=1",
         0, "mp4"},
    };
    for (const VectorCase &c : cases)
        check(c);
}

TEST_F(KWMEDVDArgvBuildersTest, MergedTitlesGetTheirFamilysBlock)
{
    const QString out = makeTempDir();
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
        {&Group_DVDTitle_To_WMV_With_MEncoder, "16x9", "-of lavf -lavfopts format=asf -oac copy -ovc copy"},
        {&Group_DVDTitle_To_MPEG2_With_MEncoder, "16x9", "-of mpeg -oac copy -ovc copy"},
        {&Group_DVDTitle_To_MainBackupMPEG2_With_MEncoder, "16x9", "-of mpeg -oac copy -ovc copy"},
    };
    for (const auto &family : families) {
        auto node = makeDVDItem(makeDVDProfile({{"VideoAspect", defaultValueSetting(family.aspect)}}), 4);
        node->nodeInfo()->setOutputName(QStringLiteral("a"));
        node->setMergeIntoOne(true);
        for (int i : {0, 1, 3})
            node->titleAtIndex(i)->setOutputName(QStringLiteral("/tmp/a_T%1.avi").arg(i + 1));
        node->titleAtIndex(2)->setIsSelected(false);
        auto group = KWDVDGroupTitle::dvdGroupTitleWithDVDNode(node);
        ASSERT_TRUE(group);
        writeFile(out + QStringLiteral("/a.avi"), "taken");
        Argument argument(family.single(group.get(), -1, makeDVDOptions(out)));
        ASSERT_TRUE(argument) << family.block;
        const QString expected = QStringLiteral("encoder /tmp/a_T1.avi /tmp/a_T2.avi /tmp/a_T4.avi %1 -o %2/a (1).avi -cache 8192")
                                     .arg(QLatin1String(family.block), out);
        EXPECT_EQ(words(argument.get()).join(QLatin1Char(' ')).toStdString(), expected.toStdString());
        EXPECT_EQ(argument->duration, 0);
        EXPECT_EQ(group->outputName(), out + QStringLiteral("/a (1).avi"));
        if (QString::fromLatin1(family.block) == QLatin1String("-of avi -oac copy -ovc copy")) {
            EXPECT_EQ(argument->argc, 14);
        }
    }
}

TEST_F(KWMEDVDArgvBuildersTest, ItemsTheRoadCannotReadGiveNoRecord)
{
    auto node = makeDVDItem(makeDVDProfile());
    const KWConvertOptions options = makeDVDOptions(makeTempDir());
    for (KWArgvAssembler builder : {&DVD_To_AVI_DIVX_Default_With_MEncoder, &DVD_To_H264_PSP_With_MEncoder,
                                    &DVD_To_MPEG4_PSP_With_MEncoder, &DVD_To_FLV_With_MEncoder,
                                    &DVD_To_AVC_Default_With_MEncoder}) {
        EXPECT_EQ(builder(nullptr, 0, options), nullptr);
        EXPECT_EQ(builder(node.get(), 1, options), nullptr);   // no second title
    }
    // A merge whose part was never converted.
    node->setMergeIntoOne(true);
    auto group = KWDVDGroupTitle::dvdGroupTitleWithDVDNode(node);
    EXPECT_EQ(Group_DVDTitle_To_AVI_With_MEncoder(group.get(), -1, options), nullptr);
}

} // namespace
