// Every shipped profile of every file row converts the generated half-second fixture through its
// builder and the av-encoder driver into ffmpeg. One test per row, so that the rows run in
// parallel; each output is checked with ffprobe against what the profile and the vector ask:
// container (and the major brand of the QuickTime family), codecs and the AVI tag, picture size,
// frame rate, sample rate, channels and duration (SWF, which ffprobe gives none, by its frame
// count). Profiles of a row whose vectors differ only in their folders share one conversion
// (SharedEngineRuns.h); each is still checked against its own vector.

#include "EngineTestSupport.h"

#include "convertAndProfile/encoder/KWMEncoder.h"
#include "support/SharedEngineRuns.h"

#include <string_view>

using namespace velmora::test;

namespace {

constexpr double kSourceSeconds = 0.5;
// An absolute margin in seconds, so outputs of 0.35 to 0.65 s pass. At 25 frames a second that
// admits 9 to 16 frames where the length is worked out from a frame count.
constexpr double kDurationTolerance = 0.15;

// One test case, filled by position in kRows, so the order of the fields matters. The name does
// triple duty: it finds the builder, selects the shipped profiles and becomes the test's name.
struct Row {
    const char *name;
    // ffprobe reports one demuxer under a list of names, such as "mov,mp4,m4a,3gp,3g2,mj2", so a
    // single name from the list is enough. It cannot tell those containers apart; for video rows
    // expectedBrand does that.
    const char *format;       // contained in ffprobe's format name
    const char *videoCodec;   // null: an audio-only output
    // Must not be null, unlike videoCodec: probedCodec turns it into a std::string whenever the
    // profile's choice is not in its table.
    const char *audioCodec;
    // The long rows are split into shards that ctest runs in parallel: this one converts the
    // profiles whose index modulo `shards` is `shard`.
    int shard = 0;
    // The step of the profile loop, so it must be at least 1 or the loop would not advance. A
    // split row needs one entry for each shard from 0 to shards - 1, all with the same count; a
    // missing entry would silently leave its profiles unconverted.
    int shards = 1;
};

const Row kRows[] = {
    {"Video_To_H264_With_AVEncoder", "mp4", "h264", "aac", 0, 4},
    {"Video_To_H264_With_AVEncoder", "mp4", "h264", "aac", 1, 4},
    {"Video_To_H264_With_AVEncoder", "mp4", "h264", "aac", 2, 4},
    {"Video_To_H264_With_AVEncoder", "mp4", "h264", "aac", 3, 4},
    {"Video_To_HD_H264_With_AVEncoder", "mp4", "h264", "aac", 0, 3},
    {"Video_To_HD_H264_With_AVEncoder", "mp4", "h264", "aac", 1, 3},
    {"Video_To_HD_H264_With_AVEncoder", "mp4", "h264", "aac", 2, 3},
    {"Video_To_WMV2_With_AVEncoder", "asf", "wmv2", "wmav2"},
    {"Video_To_MPEG4_With_AVEncoder", "mp4", "mpeg4", "aac"},
    {"Video_To_AVI_With_AVEncoder", "avi", "mpeg4", "mp3"},
    {"Video_To_MP4_MP3Audio_With_AVEncoder", "mp4", "mpeg4", "mp3"},
    {"Video_To_MPEG2_With_AVEncoder", "mpeg", "mpeg2video", "mp2"},
    {"Video_To_MPEG2AC3_With_AVEncoder", "mpeg", "mpeg2video", "ac3"},
    {"Video_To_MPEG1_With_AVEncoder", "mpeg", "mpeg1video", "mp2"},
    {"Video_To_VOB_With_AVEncoder", "mpeg", "mpeg2video", "mp2"},
    {"Video_To_NTSCDVD_With_AVEncoder", "mpeg", "mpeg2video", "ac3"},
    {"Video_To_PALDVD_With_AVEncoder", "mpeg", "mpeg2video", "ac3"},
    {"Video_To_MKV_With_AVEncoder", "matroska", "h264", "aac"},
    {"Video_To_HD_MKV_With_AVEncoder", "matroska", "h264", "aac"},
    {"Video_To_WEBM_With_AVEncoder", "webm", "vp8", "vorbis"},
    {"Video_To_ASF_With_AVEncoder", "asf", "mpeg4", "wmav2"},
    {"Video_To_3GP_With_AVEncoder", "3gp", "h264", "aac"},
    {"Video_To_3G2_With_AVEncoder", "3g2", "h264", "aac"},
    {"Video_To_DV_With_AVEncoder", "dv", "dvvideo", "pcm_s16le"},
    {"Video_To_SWF_With_AVEncoder", "swf", "flv1", "mp3"},
    {"Video_To_RM_With_AVEncoder", "rm", "rv20", "ac3"},
    {"Video_To_FLV_With_AVEncoder", "flv", "h264", "mp3"},
    {"Video_To_F4V_With_AVEncoder", "mp4", "h264", "mp3"},
    {"Video_To_ProRes4444_With_AVEncoder", "mov", "prores", "aac"},
    {"Video_To_ProRes422HQ_With_AVEncoder", "mov", "prores", "aac"},
    {"Video_To_ProRes422_With_AVEncoder", "mov", "prores", "aac"},
    {"Video_To_ProRes422LT_With_AVEncoder", "mov", "prores", "aac"},
    {"Video_To_ProRes422Poxy_With_AVEncoder", "mov", "prores", "aac"},
    {"Video_To_AAC_With_AVEncoder", "aac", nullptr, "aac"},
    {"Video_To_AC3_With_AVEncoder", "ac3", nullptr, "ac3"},
    {"Video_To_AIFF_With_AVEncoder", "aiff", nullptr, "pcm_s16be"},
    {"Video_To_ALAC_With_AVEncoder", "mp4", nullptr, "alac"},
    {"Video_To_AU_With_AVEncoder", "au", nullptr, "pcm_s16be"},
    {"Video_To_CAF_With_AVEncoder", "caf", nullptr, "pcm_s16be"},
    {"Video_To_DTS_With_AVEncoder", "dts", nullptr, "dts"},
    {"Video_To_FLAC_With_AVEncoder", "flac", nullptr, "flac"},
    {"Video_To_M4R_With_AVEncoder", "mp4", nullptr, "aac"},
    {"Video_To_MP3_With_AVEncoder", "mp3", nullptr, "mp3"},
    {"Video_To_OGG_With_AVEncoder", "ogg", nullptr, "vorbis"},
    {"Video_To_RA_With_AVEncoder", "rm", nullptr, "ac3"},
    {"Video_To_WAV_With_AVEncoder", "wav", nullptr, "pcm_s16le"},
    {"Video_To_WMA_With_AVEncoder", "asf", nullptr, "wmav2"},
};

// googletest finds this overload by argument-dependent lookup. Without it a failing parameter
// would be printed as raw bytes, pointers included.
void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name;
}

// What ffprobe names the output of a profile's codec choice where a row offers more than one;
// any other choice gives the row's own codec.
template <typename Setting>
std::string probedCodec(const std::shared_ptr<Setting> &chosen, const char *rowCodec)
{
    // The keys are lower case because the profile's value is lowered before the comparison, and
    // they must match it whole. A profile that picks "libmp3lame" in a row listed with "aac" is
    // thus expected to probe as "mp3".
    static const std::pair<const char *, const char *> kChoices[] = {
        {"libxvid", "mpeg4"}, {"xvid", "mpeg4"}, {"h263", "flv1"}, {"libmp3lame", "mp3"}, {"libvorbis", "vorbis"},
    };
    // A profile without this setting yields an empty string, which matches no key and falls
    // through to the row's codec.
    const QString value = chosen ? chosen->currentValue().toLower() : QString();
    for (const auto &[choice, probed] : kChoices) {
        if (value == QLatin1String(choice))
            return probed;
    }
    return rowCodec;
}

// The major brand that tells the QuickTime family's outputs apart; empty for other containers.
std::string expectedBrand(const KWProfile &profile)
{
    // Tested before the suffix, since a profile of this format with the suffix "m4v" would
    // otherwise be given the "isom" brand. Brands are four characters long, hence the trailing
    // blank.
    if (profile.fileFormat().toLower() == QLatin1String("ipod"))
        return "M4V ";
    // "3gp" and "3g2" leave out the fourth character, which varies with the release of the
    // standard. The caller cuts the probed brand to the length given here, so "3gp4" and "3gp6"
    // both match "3gp".
    static const std::pair<const char *, const char *> kBrands[] = {
        {"mov", "qt  "}, {"mp4", "isom"}, {"m4v", "isom"}, {"3gp", "3gp"}, {"3g2", "3g2"}, {"f4v", "f4v "},
    };
    const QString suffix = profile.fileNameSuffix().toLower();
    for (const auto &[known, brand] : kBrands) {
        if (suffix == QLatin1String(known))
            return brand;
    }
    return {};
}

class KWFileProfilesEngineTest : public ::testing::TestWithParam<Row> {
protected:
    // Runs even when an ASSERT leaves the test early, so the temporary folder set there does not
    // carry over into the next test of the same process.
    void TearDown() override
    {
        AVEncoderRelease();
        KWAVVideoArgvSetTemporaryFolder(QString());
    }
};

TEST_P(KWFileProfilesEngineTest, EveryShippedProfileConverts)
{
    const Row &row = GetParam();
    const KWArgvAssembler builder = KWFindArgvAssembler(row.name);
    ASSERT_TRUE(builder);
    const QString source = fixturePath(QStringLiteral("media/small-half-s.mp4"));
    // Probed once for the whole row: it supplies the expected sample rate and channel count
    // wherever a vector names none.
    const QJsonObject sourceAudio = firstStream(ffprobe(source), "audio");
    const QString temporaryFolder = makeTempDir();
    KWAVVideoArgvSetTemporaryFolder(temporaryFolder);

    const auto profiles = shippedProfilesOf(row.name);
    // Without this check a row that finds no profiles would pass with nothing converted.
    ASSERT_FALSE(profiles.isEmpty());
    // With 4 shards, shard 1 takes the profiles 1, 5, 9 and so on, so the shards cover the list
    // without overlap.
    for (qsizetype index = row.shard; index < profiles.size(); index += row.shards) {
        const auto &[file, profile] = profiles.at(index);
        SCOPED_TRACE(file.toStdString());
        auto item = KWFileNode::fileNodeWithFile(source);
        ASSERT_TRUE(item);
        item->setProfile(profile);
        const QString outputDir = makeTempDir();
        Argument argument(builder(item.get(), 0, makeOptions(outputDir)));
        ASSERT_TRUE(argument);
        const QStringList vector = words(argument.get());
        // Each profile writes to a fresh output folder, so raw vectors would never be equal.
        // Replacing both folders by fixed words lets equal settings give equal keys.
        const QString key = sharedEngineRunKey(vector, {{outputDir, QStringLiteral("<output folder>")},
                                                        {temporaryFolder, QStringLiteral("<temporary folder>")}});
        // The run may stem from an earlier profile with the same key, so the checks below read
        // run.output and not this item's own output name.
        const SharedEngineRun &run = sharedEngineRun(key, file, item->outputName(), [&] { return encode(*argument); });
        if (!run.succeeded)
            continue;

        const bool swf = builder == KWFindArgvAssembler("Video_To_SWF_With_AVEncoder");
        QStringList sections = {QStringLiteral("-show_format"), QStringLiteral("-show_streams")};
        // Counting makes ffprobe decode the whole stream, so it is asked for only where the
        // duration check needs nb_read_frames.
        if (swf)
            sections.prepend(QStringLiteral("-count_frames"));
        const QJsonObject probe = readOnce(run.output, [&] { return ffprobe(run.output, sections); });
        const QJsonObject format = probe.value(QStringLiteral("format")).toObject();
        EXPECT_TRUE(format.value(QStringLiteral("format_name")).toString().contains(QLatin1String(row.format)))
            << text(format, "format_name");

        // The presets of the DV and DVD targets set size, rate and sample rate themselves.
        const QString target = optionValue(vector, "-target");
        // Any other target is taken as PAL below. Without a target this is false and goes unused,
        // as each use first tests the target for null.
        const bool ntscTarget = target.startsWith(QLatin1String("ntsc"));
        int videoCount = 0;
        const QJsonObject video = firstStream(probe, "video", &videoCount);
        QString rate = optionValue(vector, "-r");
        // A target overrides an -r in the vector; the fallback to 25 applies only when neither is
        // given.
        if (!target.isNull())
            rate = ntscTarget ? QStringLiteral("30000/1001") : QStringLiteral("25");
        if (rate.isNull())
            rate = QStringLiteral("25");
        // ffprobe writes rates as fractions, so "25" becomes "25/1" while "30000/1001" stays as it
        // is. The SWF duration check also relies on both parts being there.
        if (!rate.contains(QLatin1Char('/')))
            rate += QStringLiteral("/1");
        if (row.videoCodec) {
            const std::string brand = expectedBrand(*profile);
            if (!brand.empty()) {
                const QString major = format.value(QStringLiteral("tags")).toObject().value(QStringLiteral("major_brand")).toString();
                EXPECT_EQ(major.left(int(brand.size())).toStdString(), brand) << major.toStdString();
            }
            EXPECT_EQ(videoCount, 1);
            EXPECT_EQ(text(video, "codec_name"), probedCodec(profile->videoCodec(), row.videoCodec));
            // The string_view makes this compare characters; == on two plain char pointers would
            // compare addresses.
            if (row.name == std::string_view("Video_To_AVI_With_AVEncoder")) {
                // The "xvid" and "libxvid" choices both probe as mpeg4, so the tag is checked
                // separately against the one the vector asked for.
                EXPECT_EQ(text(video, "codec_tag_string"), optionValue(vector, "-tag:v").toStdString());
            }
            // The size the chain asks for: its pad, else its scale, else the source's.
            QSize size(160, 120);
            const QString chain = optionValue(vector, "-filter_complex");
            // The order matters, as a later match overwrites an earlier one:
            // "scale=640:360,pad=640:480:0:60" gives 640x360 first and then 640x480. Only plain
            // digits match, so a stage written with expressions leaves the size unchanged.
            for (const char *stage : {"scale", "pad"}) {
                const QRegularExpressionMatch match =
                    QRegularExpression(QLatin1String(stage) + QStringLiteral("=(\\d+):(\\d+)")).match(chain);
                if (match.hasMatch())
                    size = QSize(match.captured(1).toInt(), match.captured(2).toInt());
            }
            // Applied last, because the target's picture size replaces whatever the chain worked
            // out.
            if (!target.isNull())
                size = ntscTarget ? QSize(720, 480) : QSize(720, 576);
            EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), size.width());
            EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), size.height());
            EXPECT_EQ(text(video, "r_frame_rate"), rate.toStdString());
        } else {
            // An audio row must not carry a picture stream over from the source, which has one.
            EXPECT_EQ(videoCount, 0);
        }
        if (swf) {
            const QStringList fraction = rate.split(QLatin1Char('/'));
            const double frames = video.value(QStringLiteral("nb_read_frames")).toString().toDouble();
            // Frames times the rate's denominator over its numerator: 12 frames at 25/1 give 12 *
            // 1 / 25 = 0.48 s.
            EXPECT_NEAR(frames * fraction.at(1).toDouble() / fraction.at(0).toDouble(), kSourceSeconds, kDurationTolerance);
        } else {
            EXPECT_NEAR(format.value(QStringLiteral("duration")).toString().toDouble(), kSourceSeconds, kDurationTolerance);
        }

        int audioCount = 0;
        const QJsonObject audio = firstStream(probe, "audio", &audioCount);
        EXPECT_EQ(audioCount, 1);
        EXPECT_EQ(text(audio, "codec_name"), probedCodec(profile->audioCodec(), row.audioCodec));
        QString sampleRate = optionValue(vector, "-ar");
        // As with the frame rate, the target wins over an explicit -ar, and the source's rate is
        // the last resort.
        if (!target.isNull())
            sampleRate = QStringLiteral("48000");
        if (sampleRate.isNull())
            sampleRate = sourceAudio.value(QStringLiteral("sample_rate")).toString();
        EXPECT_EQ(text(audio, "sample_rate"), sampleRate.toStdString());
        // DV's target writes stereo; the DVD targets keep the source's channels.
        QString channels = optionValue(vector, "-ac");
        // The leading hyphen and the match at the end keep the two kinds of target apart: "pal-dv"
        // matches, "pal-dvd" does not.
        if (target.endsWith(QLatin1String("-dv")))
            channels = QStringLiteral("2");
        EXPECT_EQ(audio.value(QStringLiteral("channels")).toInt(),
                  channels.isNull() ? sourceAudio.value(QStringLiteral("channels")).toInt() : channels.toInt());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, KWFileProfilesEngineTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) {
                             // googletest requires unique test names, and the shards of a row
                             // share theirs. The shard number separates them, so the three HD H264
                             // entries end in _0, _1 and _2, while unsplit rows keep the bare
                             // name.
                             const std::string name = builderTestName(info.param.name);
                             return info.param.shards > 1 ? name + "_" + std::to_string(info.param.shard) : name;
                         });

} // namespace
