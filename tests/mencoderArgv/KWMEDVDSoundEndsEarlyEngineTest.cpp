// DVD titles whose sound ends before their picture, through the conversion manager with shipped
// profiles: on a disc made here at real rates, title 1 holds 8 s of picture and 4 s of AC-3
// sound, title 2 4 s of each. The title converts whole on re-encoding roads and in a merge, with
// the sound the disc holds; the disc reader finds where each track ends; a stand-in engine that
// writes 2 s less sound than the disc holds fails the item. Then a merge of a PAL and an NTSC
// title, converted at one frame rate.

#include "DVDEngineTestSupport.h"
#include "DVDShippedProfiles.h"

#include "convertAndProfile/ConvertManagerTestSupport.h"
#include "convertAndProfile/encoder/KWMEncoderCommand.h"
#include "platform/KWDVDTitleReader.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>

#include <memory>

using namespace velmora::test;

namespace {

constexpr int kEarlyTitleRate = 25;
constexpr double kTitlePicture[] = {8, 4};
constexpr double kTitleSound[] = {4, 4};

// One title of a disc made here: PAL or NTSC at real rates (MPEG-2 at 4.5 Mbit/s, AC-3 192k).
struct TitleSpec {
    double picture;
    double sound;
    bool ntsc = false;
};

// The disc folder of the titles, one title set each, and beside it its UDF image (".iso").
QString makeDisc(const QList<TitleSpec> &titles)
{
    const QString folder = makeTempDir();
    QList<AuthoredTitle> authored;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const TitleSpec &spec = titles[i];
        const QString title = folder + QStringLiteral("/title%1.mpg").arg(i + 1);
        runCapture(QStringLiteral("ffmpeg"),
                   QStringLiteral("-nostdin -v error -y -f lavfi -i testsrc2=size=%1:rate=%2:duration=%3,"
                                  "noise=alls=12:allf=t -f lavfi -i sine=frequency=%4:duration=%5 -target %6 "
                                  "-aspect 16:9 -b:v 4500k -maxrate 8000k -c:a ac3 -b:a 192k -ac 2")
                           .arg(spec.ntsc ? QStringLiteral("720x480") : QStringLiteral("720x576"),
                                spec.ntsc ? QStringLiteral("30000/1001") : QStringLiteral("25"))
                           .arg(spec.picture)
                           .arg(440 + 220 * i)
                           .arg(spec.sound)
                           .arg(spec.ntsc ? QStringLiteral("ntsc-dvd") : QStringLiteral("pal-dvd"))
                           .split(QLatin1Char(' '))
                       << title);
        authored.append({title, spec.ntsc});
    }
    const QString disc = authorWideDisc(folder, authored);
    runCapture(QStringLiteral("genisoimage"), {QStringLiteral("-quiet"), QStringLiteral("-dvd-video"), QStringLiteral("-V"),
                                               QStringLiteral("VELMORA"), QStringLiteral("-o"),
                                               disc + QStringLiteral(".iso"), disc},
               true);
    return disc;
}

// Title 1: 8 s of picture and 4 s of sound; title 2: 4 s of each. Made once per test program.
QString earlySoundDisc()
{
    static const QString disc = makeDisc({{kTitlePicture[0], kTitleSound[0]}, {kTitlePicture[1], kTitleSound[1]}});
    return disc;
}

QString earlySoundImage()
{
    return earlySoundDisc() + QStringLiteral(".iso");
}

using DVDSoundEndsEarlyTest = ManagerRunTest;

// Every title of the disc merged into one MP4 with the shipped H.264 profile; the merged file, or
// null (and a test failure) when the merge does not succeed. The DVD item is left in `item`.
QString mergeEveryTitle(const QString &disc, std::shared_ptr<KWDVDNode> *item = nullptr)
{
    auto node = readDisc(disc, shippedDVDProfile("DVD_To_MacGen_MP4_H264_With_MEncoder"));
    if (!node || node->titles().size() < 2) {
        ADD_FAILURE() << "cannot read the titles of " << disc.toStdString();
        return QString();
    }
    if (item)
        *item = node;
    for (const auto &title : node->titles())
        title->setIsSelected(true);
    node->setMergeIntoOne(true);
    const auto group = KWDVDGroupTitle::dvdGroupTitleWithDVDNode(node);
    const int result = group ? KWVideoConverterStart(group, -1, nullptr, nullptr) : kKWVideoConverterFailed;
    EXPECT_EQ(result, kKWVideoConverterSucceeded);
    return result == kKWVideoConverterSucceeded ? group->outputName() : QString();
}

TEST_F(DVDSoundEndsEarlyTest, TheDiscReaderFindsWhereEachTitlesTrackEnds)
{
    const struct {
        QString disc;
        int title;
        int streamId;
        double seconds;
    } cases[] = {
        {earlySoundDisc(), 1, 0x80, kTitleSound[0]},
        {earlySoundImage(), 2, 0x80, kTitleSound[1]},
        // The fixture disc at real rates: AC-3 192k and 448k in title 1 (6 s), MP2 in title 2 (5 s).
        {fixturePath(QStringLiteral("dvd/rate-pal")), 1, 0x81, 6},
        {fixturePath(QStringLiteral("dvd/rate-pal")), 2, 0x1C0, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.disc.toStdString() << " title " << c.title);
        const auto reader = KWDVDTitleReader::open(c.disc);
        ASSERT_TRUE(reader);
        const auto layout = reader->titleLayout(c.title);
        ASSERT_TRUE(layout);
        const std::optional<double> end = reader->soundEndSeconds(*layout, c.streamId);
        ASSERT_TRUE(end);
        // The last packet's start: within the sound's last tenth of a second.
        EXPECT_LE(*end, c.seconds + 0.01);
        EXPECT_GE(*end, c.seconds - 0.15);
        // A stream the title does not hold ends nowhere.
        EXPECT_FALSE(reader->soundEndSeconds(*layout, 0x87));
    }
}

struct EarlySoundRoad {
    const char *name;
    const char *profile;
    bool image;
    bool video;
};

const EarlySoundRoad kEarlySoundRoads[] = {
    {"AVI", "DVD_To_PCGen_AVI_MP3_Audio_With_MEncoder", false, true},
    {"H264MP4FromImage", "DVD_To_MacGen_MP4_H264_With_MEncoder", true, true},
    {"MP3", "DVD_To_Music_MP3_With_MEncoder", false, false},
};

class DVDSoundEndsEarlyRoadTest : public DVDSoundEndsEarlyTest, public ::testing::WithParamInterface<EarlySoundRoad> {};

TEST_P(DVDSoundEndsEarlyRoadTest, TheTitleConvertsWithTheSoundItHas)
{
    const EarlySoundRoad &c = GetParam();
    auto node = readDisc(c.image ? earlySoundImage() : earlySoundDisc(), shippedDVDProfile(c.profile));
    ASSERT_TRUE(node);
    ASSERT_EQ(KWVideoConverterStart(node, 0, nullptr, nullptr), kKWVideoConverterSucceeded);
    const QString output = node->titleAtIndex(0)->outputName();
    const DecodedStreams decoded = decodeStreams(output);
    EXPECT_EQ(decoded.errors.join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_NEAR(decoded.audioSeconds, kTitleSound[0], kSoundTolerance) << "decoded sound";
    if (c.video) {
        EXPECT_NEAR(decoded.frameRate, kEarlyTitleRate, 0.01);
        EXPECT_NEAR(double(decoded.videoFrames), kTitlePicture[0] * kEarlyTitleRate, kTitlePicture[0] * kEarlyTitleRate * kFramesTolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, DVDSoundEndsEarlyRoadTest, ::testing::ValuesIn(kEarlySoundRoads),
                         [](const ::testing::TestParamInfo<EarlySoundRoad> &info) { return info.param.name; });

TEST_F(DVDSoundEndsEarlyTest, AMergeWithTheTitleKeepsEveryPictureAndAllItsSound)
{
    const QString output = mergeEveryTitle(earlySoundDisc());
    ASSERT_FALSE(output.isEmpty());
    const DecodedStreams decoded = decodeStreams(output);
    EXPECT_EQ(decoded.errors.join(QLatin1Char('\n')).toStdString(), "");
    const double picture = kTitlePicture[0] + kTitlePicture[1];
    EXPECT_NEAR(double(decoded.videoFrames), picture * kEarlyTitleRate, picture * kEarlyTitleRate * kFramesTolerance);
    EXPECT_GE(decoded.audioSeconds, kTitleSound[0] + kTitleSound[1] - kSoundTolerance) << "decoded sound";
}

// A stand-in mencoder writes title 1's 8 s of picture with 2 s of sound, 2 s less than the disc
// holds.
TEST_F(DVDSoundEndsEarlyTest, AnOutputShortOfTheSoundTheDiscHoldsFails)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    ASSERT_FALSE(ffmpeg.isEmpty());
    const QString engine = writeFile(makeTempDir() + QStringLiteral("/mencoder"), shortSoundStandIn(ffmpeg, 8, 2));
    QFile::setPermissions(engine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const EnvironmentOverride stand(kKWMEncoderEnvironmentVariable, engine.toUtf8());
    auto node = readDisc(earlySoundDisc(), shippedDVDProfile("DVD_To_PCGen_AVI_MP3_Audio_With_MEncoder"));
    ASSERT_TRUE(node);
    EXPECT_EQ(KWVideoConverterStart(node, 0, nullptr, nullptr), kKWVideoConverterFailed);
    const QString log = logText();
    // The 4 s the disc holds are expected, not the title's 8.
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("its audio stream 1 lasts 2\\.\\d\\d s but (3\\.9|4\\.0)\\d s "
                                                               "were expected; the item fails"))))
        << log.toStdString();
}

TEST_F(DVDSoundEndsEarlyTest, APALAndAnNTSCTitleMergeAtTheFirstTitlesRate)
{
    std::shared_ptr<KWDVDNode> node;
    const QString output = mergeEveryTitle(makeDisc({{4, 4}, {4, 4, true}}), &node);
    ASSERT_FALSE(output.isEmpty());
    const DecodedStreams decoded = decodeStreams(output);
    EXPECT_EQ(decoded.errors.join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_NEAR(decoded.frameRate, kEarlyTitleRate, 0.01) << "the first title's rate";
    EXPECT_NEAR(double(decoded.videoFrames), 8 * kEarlyTitleRate, 8 * kEarlyTitleRate * kFramesTolerance);
    EXPECT_NEAR(decoded.audioSeconds, 8, kSoundTolerance);
    EXPECT_NEAR(double(decoded.videoFrames) / decoded.frameRate, decoded.audioSeconds, kSoundTolerance)
        << "picture against sound";
    // The settings of the item's profile are the user's again.
    EXPECT_TRUE(KWIsKeepOrigin(node->profile()->videoFrameRate()->currentValue()));
}

} // namespace
