// Edited items through the file builders: trimmed, at 40 % volume, with tags and a subtitle (an
// SRT file and an MP4 timed-text track, drawn into the picture by every family but Matroska,
// which carries the track), a file group through a video and an audio row, and a quarter-turned
// landscape source through the DVD rows. Each converts a generated fixture (5 s, trimmed to one
// second; 1 s for the groups and turns) through the av-encoder driver into ffmpeg and reads the
// output back with ffprobe and ffmpeg's filters.

#include "EngineTestSupport.h"

#include "convertAndProfile/encoder/KWMEncoder.h"

#include <map>

using namespace velmora::test;

namespace {

constexpr double kDurationTolerance = 0.2;

std::shared_ptr<KWProfile> shipped(const char *builder)
{
    const auto profiles = shippedProfilesOf(builder);
    EXPECT_FALSE(profiles.isEmpty()) << builder;
    return profiles.isEmpty() ? nullptr : profiles.first().second;
}

// The seconds an output holds by its probe (with its frames counted): the container's duration,
// or for SWF (which ffprobe gives none) its frames over its rate.
double heldSeconds(const QJsonObject &probe)
{
    const QJsonObject format = probe.value(QStringLiteral("format")).toObject();
    if (format.contains(QStringLiteral("duration")))
        return format.value(QStringLiteral("duration")).toString().toDouble();
    const QJsonObject video = firstStream(probe, "video");
    const QStringList rate = video.value(QStringLiteral("r_frame_rate")).toString().split(QLatin1Char('/'));
    if (rate.size() != 2 || rate.at(0).toDouble() <= 0)
        return NAN;
    return video.value(QStringLiteral("nb_read_frames")).toString().toDouble() * rate.at(1).toDouble()
        / rate.at(0).toDouble();
}

class KWFileEditedItemsEngineTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        AVEncoderRelease();
        KWAVVideoArgvSetTemporaryFolder(QString());
    }
};

// ---- One edited item per family ----

struct EditedRow {
    const char *builder;
    bool burnsIn;       // the subtitle is drawn into the picture (else none is given)
    const char *tags;   // the tags the container keeps, by ffprobe's key; blank-separated
};

void PrintTo(const EditedRow &row, std::ostream *os)
{
    *os << row.builder;
}

const EditedRow kEditedRows[] = {
    {"Video_To_MPEG4_With_AVEncoder", true, "title artist genre"},
    {"Video_To_AVI_With_AVEncoder", true, "title artist genre"},
    {"Video_To_MPEG1_With_AVEncoder", true, ""},
    {"Video_To_MPEG2_With_AVEncoder", true, ""},
    {"Video_To_VOB_With_AVEncoder", true, ""},
    {"Video_To_PALDVD_With_AVEncoder", true, ""},
    {"Video_To_MP3_With_AVEncoder", false, "title artist genre"},
    {"Video_To_MKV_With_AVEncoder", false, "title artist genre"},
    {"Video_To_WEBM_With_AVEncoder", true, "title artist genre"},
    {"Video_To_ASF_With_AVEncoder", true, "title artist genre"},
    {"Video_To_3GP_With_AVEncoder", true, ""},   // ffmpeg's 3GPP user data is not read back
    {"Video_To_3G2_With_AVEncoder", true, ""},
    {"Video_To_DV_With_AVEncoder", true, ""},
    {"Video_To_SWF_With_AVEncoder", true, ""},
    {"Video_To_RM_With_AVEncoder", true, "title"},
    {"Video_To_FLV_With_AVEncoder", true, "title artist genre"},
    {"Video_To_F4V_With_AVEncoder", true, "title artist genre"},
    {"Video_To_ProRes422_With_AVEncoder", true, "title artist genre"},
};

class KWFileEditedRowEngineTest : public KWFileEditedItemsEngineTest,
                                  public ::testing::WithParamInterface<EditedRow> {
protected:
    // The file, trimmed to its seconds 1.5 to 2.5 (an encode costs by its frames), with tags.
    static std::shared_ptr<KWFileNode> editedItem(const QString &file, const std::shared_ptr<KWProfile> &profile)
    {
        auto item = KWFileNode::fileNodeWithFile(file);
        EXPECT_TRUE(item) << file.toStdString();
        if (!item)
            return nullptr;
        item->setProfile(profile);
        item->setting()->setTrimEnable(true);
        item->setting()->setTrimStartPercent(0.3f);
        item->setting()->setTrimEndPercent(0.5f);
        item->nodeInfo()->setDisplayName(QStringLiteral("Évening flight"));
        item->nodeInfo()->setArtist(QStringLiteral("Zoë"));
        item->nodeInfo()->setGenre(QStringLiteral("Drama"));
        return item;
    }
};

TEST_P(KWFileEditedRowEngineTest, TrimmedQuieterTaggedAndSubtitled)
{
    const EditedRow &row = GetParam();
    const KWArgvAssembler builder = KWFindArgvAssembler(row.builder);
    ASSERT_TRUE(builder);
    const std::shared_ptr<KWProfile> profile = shipped(row.builder);
    ASSERT_TRUE(profile);
    KWAVVideoArgvSetTemporaryFolder(makeTempDir());
    const QString source = fixturePath(QStringLiteral("media/small.mp4"));
    const QString folder = makeTempDir();
    const QString cues = writeFile(folder + QStringLiteral("/cue.srt"), "1\n00:00:00,000 --> 00:00:10,000\nWWWWWWWW\n\n");

    auto plain = editedItem(source, profile);
    ASSERT_TRUE(plain);
    int duration = 0;
    ASSERT_TRUE(convertItem(builder, plain.get(), makeTempDir(), &duration));
    EXPECT_EQ(duration, 1);
    auto edited = editedItem(source, profile);
    edited->setting()->setVolume(40);
    if (row.burnsIn) {
        edited->addExtraSubtitle(cues);
        edited->setting()->setSubtitleIndex(int(edited->subtitleTracks().size()) - 1);
    }
    ASSERT_TRUE(convertItem(builder, edited.get(), makeTempDir()));

    const QJsonObject probe = ffprobe(edited->outputName(), {QStringLiteral("-count_frames"), QStringLiteral("-show_format"),
                                                             QStringLiteral("-show_streams")});
    EXPECT_NEAR(heldSeconds(probe), 1.0, kDurationTolerance);
    const double drop = meanVolume(plain->outputName()) - meanVolume(edited->outputName());
    EXPECT_GE(drop, 7.0);
    EXPECT_LE(drop, 9.0);

    // Matroska spells its tag keys in capitals.
    std::map<QString, std::string> tags;
    const QJsonObject stored = probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("tags")).toObject();
    for (auto it = stored.begin(); it != stored.end(); ++it)
        tags[it.key().toLower()] = it.value().toString().toStdString();
    const std::map<QString, std::string> expected = {
        {QStringLiteral("title"), "Évening flight"}, {QStringLiteral("artist"), "Zoë"}, {QStringLiteral("genre"), "Drama"}};
    for (const QString &key : QString::fromLatin1(row.tags).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        EXPECT_EQ(tags[key], expected.at(key)) << key.toStdString();

    if (!row.burnsIn)
        return;
    const QImage unsubtitled = frameAt(plain->outputName(), 0.9);
    EXPECT_GT(differingPixelsBelow(unsubtitled, frameAt(edited->outputName(), 0.9)), 50) << "the SRT cue shows";
    // The same cue from an MP4 timed-text track is text too: extracted and drawn alike.
    auto timedText = editedItem(timedTextCopy(folder, cues), profile);
    ASSERT_TRUE(timedText);
    ASSERT_EQ(timedText->subtitleTracks().size(), 1);
    timedText->setting()->setSubtitleIndex(0);
    ASSERT_TRUE(convertItem(builder, timedText.get(), makeTempDir()));
    EXPECT_GT(differingPixelsBelow(unsubtitled, frameAt(timedText->outputName(), 0.9)), 50) << "the tx3g cue shows";
}

INSTANTIATE_TEST_SUITE_P(Rows, KWFileEditedRowEngineTest, ::testing::ValuesIn(kEditedRows),
                         [](const ::testing::TestParamInfo<EditedRow> &info) { return builderTestName(info.param.builder); });

// ---- Groups and turns ----

TEST_F(KWFileEditedItemsEngineTest, FileGroupsThroughVideoAndAudioRows)
{
    KWAVVideoArgvSetTemporaryFolder(makeTempDir());
    for (const char *name :
         {"Video_To_MPEG2_With_AVEncoder", "Video_To_WEBM_With_AVEncoder", "Video_To_FLAC_With_AVEncoder"}) {
        SCOPED_TRACE(name);
        const KWArgvAssembler builder = KWFindArgvAssembler(name);
        const std::shared_ptr<KWProfile> profile = shipped(name);
        ASSERT_TRUE(builder && profile);
        QList<std::shared_ptr<KWFileNode>> parts;
        for (int i = 0; i < 2; ++i) {
            auto part = KWFileNode::fileNodeWithFile(fixturePath(QStringLiteral("media/small-1s.mp4")));
            ASSERT_TRUE(part);
            part->setProfile(profile);
            ASSERT_TRUE(convertItem(builder, part.get(), makeTempDir()));
            parts.append(part);
        }
        auto group = KWFileGroupNode::fileGroupNodeWithNodes(parts);
        ASSERT_TRUE(group);
        group->setProfile(profile);
        int duration = 0;
        ASSERT_TRUE(convertItem(builder, group.get(), makeTempDir(), &duration));
        EXPECT_EQ(duration, 2);
        EXPECT_NEAR(formatDuration(ffprobe(group->outputName())), 2.0, 2 * kDurationTolerance);
    }
}

// A landscape source turned a quarter through the DVD rows: the chain pads to the target's
// size, so the turned picture is what must fit inside it.
TEST_F(KWFileEditedItemsEngineTest, QuarterTurnedLandscapeThroughTheDVDRows)
{
    KWAVVideoArgvSetTemporaryFolder(makeTempDir());
    for (const auto &[name, size] : {std::pair{"Video_To_PALDVD_With_AVEncoder", QSize(720, 576)},
                                     std::pair{"Video_To_NTSCDVD_With_AVEncoder", QSize(720, 480)}}) {
        for (const int angle : {90, 270}) {
            SCOPED_TRACE(testing::Message() << name << " " << angle);
            auto item = KWFileNode::fileNodeWithFile(fixturePath(QStringLiteral("media/small-1s.mp4")));
            ASSERT_TRUE(item);
            item->setProfile(shipped(name));
            item->setting()->setRotationAngle(angle);
            ASSERT_TRUE(convertItem(KWFindArgvAssembler(name), item.get(), makeTempDir()));
            const QJsonObject video = firstStream(ffprobe(item->outputName()), "video");
            EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), size.width());
            EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), size.height());
            // The turned picture is narrower than the target: black padding at its sides.
            const QImage frame = frameAt(item->outputName(), 0.9);
            ASSERT_FALSE(frame.isNull());
            EXPECT_LT(qGray(frame.pixel(10, frame.height() / 2)), 40) << "left padding";
        }
    }
}

} // namespace
