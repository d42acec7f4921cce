// The DVD builders on the real engines with the generated PAL disc: two MPEG-4 passes through the
// conversion manager, the ISO image and the VIDEO_TS folder read with dvdnav, the two titles
// merged through each merge family, the disc's subpicture chosen and an external subtitle file
// whose path holds a comma burnt in, the subpicture on every road only when chosen, a crop that
// touches the right and bottom edges, the volume gain, and crops of letterboxed titles that keep
// no bar row.

#include "DVDEngineTestSupport.h"
#include "DVDShippedProfiles.h"

#include "convertAndProfile/ConvertManagerTestSupport.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

using namespace velmora::test;

namespace {

constexpr double kPartTolerance = 0.5;
const char kDivXRow[] = "DVD_To_Video_Other_AVI_DIVX_With_MEncoder";

class KWMEDVDArgvEngineTest : public ManagerRunTest {
protected:

    // Title 1 of the PAL disc (or the source given) with the row's shipped profile, trimmed,
    // French audio.
    static std::shared_ptr<KWDVDNode> titleOne(const char *row, int seconds = 2,
                                               const QString &source = fixturePath(QStringLiteral("dvd/pal")))
    {
        auto node = readDisc(source, shippedDVDProfile(row));
        EXPECT_TRUE(node);
        if (node)
            trimTitle(*node->titleAtIndex(0), seconds, 1);
        return node;
    }

    // Builds the row's vector for title 1 and runs it through the encoder core; the output path,
    // null when either fails.
    QString convert(const char *row, KWDVDNode &node, KWConvertOptions options)
    {
        Argument argument(KWFindDVDArgvAssembler(row)(&node, 0, options));
        EXPECT_TRUE(argument) << row;
        if (!argument)
            return QString();
        m_vector = words(argument.get());
        EXPECT_EQ(runEncoderCore(*argument), kEncoderSucceeded) << m_vector.join(QLatin1Char(' ')).toStdString();
        return node.titleAtIndex(0)->outputName();
    }

    QStringList m_vector;
};

TEST_F(KWMEDVDArgvEngineTest, TwoMPEG4PassesThroughTheManagerLeaveNoStatistics)
{
    auto node = titleOne("DVD_To_MacGen_MP4_MPEG4_With_MEncoder");
    ASSERT_TRUE(node);
    node->profile()->setUserEnableTwopassCode(true);
    ASSERT_EQ(KWVideoConverterStart(node, 0, nullptr, nullptr), kKWVideoConverterSucceeded);
    const QString log = logText();
    EXPECT_TRUE(log.contains(QLatin1String(":vpass=1 -passlogfile"))) << "first pass";
    EXPECT_TRUE(log.contains(QLatin1String(":vpass=2 -passlogfile"))) << "second pass";
    const QString output = node->titleAtIndex(0)->outputName();
    const QJsonObject probe = ffprobe(output);
    EXPECT_EQ(firstStream(probe, "video").value(QStringLiteral("profile")).toString(), QStringLiteral("Simple Profile"));
    EXPECT_NEAR(formatDuration(probe), 2.0, kPartTolerance);
    EXPECT_TRUE(filesStartingWith(m_run, kKWPassLogFilePrefix).isEmpty()) << filesStartingWith(m_run, kKWPassLogFilePrefix).join(' ').toStdString();
    EXPECT_EQ(QDir(m_output).entryList(QDir::Files), QStringList{QFileInfo(output).fileName()});
}

TEST_F(KWMEDVDArgvEngineTest, ImageAndVideoTSFolderReadWithDVDNav)
{
    for (const QString &source : {fixturePath(QStringLiteral("dvd/pal.iso")), fixturePath(QStringLiteral("dvd/pal/VIDEO_TS"))}) {
        SCOPED_TRACE(source.toStdString());
        auto node = titleOne(kDivXRow, 2, source);
        ASSERT_TRUE(node);
        KWConvertOptions options = makeDVDOptions(makeTempDir());
        options.useDVDNav = 1;
        const QString output = convert(kDivXRow, *node, options);
        EXPECT_EQ(m_vector.mid(1, 3), (QStringList{QStringLiteral("dvdnav://1"), QStringLiteral("-dvd-device"), source}));
        const QJsonObject probe = ffprobe(output);
        EXPECT_NEAR(formatDuration(probe), 2.0, kPartTolerance);
        EXPECT_NEAR(toneOf(output), kFrenchTone, kFrenchTone * 0.1);
    }
}

// The AVI family (PCGen AVI MP3) and the H.264 MP4 family (MacGen MP4 H.264) merge two titles of
// different shapes at 640x360 in DVDShapeMergeEngineTest (AVIAt640x360, RealRateH264MP4), with
// every stream read whole, and their marked titles in DVDMergeSoundRoadTest; the AVC family
// below joins its parts with the same block as the H.264 one, the profile's 16:9 aspect included.
TEST_F(KWMEDVDArgvEngineTest, BothTitlesMergedThroughEachFamily)
{
    const struct {
        const char *row;
        const char *format;   // contained in ffprobe's format name
    } families[] = {
        {"DVD_To_Video_Youtube_FLV_With_MEncoder", "flv"},
        {"DVD_To_PCGen_AVC_With_MEncoder", "mp4"},
        {"DVD_To_MacGen_MOV_MPEG4_With_MEncoder", "mp4"},
    };
    for (const auto &family : families) {
        SCOPED_TRACE(family.row);
        auto node = readDisc(fixturePath(QStringLiteral("dvd/pal")), shippedDVDProfile(family.row));
        ASSERT_TRUE(node);
        ASSERT_EQ(node->titles().size(), 3);
        // A frame size and aspect of the profile's own: with "keep origin" the parts of titles of
        // different shapes get different frame sizes, which no copy merge joins.
        node->profile()->videoResolution()->setCurrentValue(QStringLiteral("640x360"));
        node->profile()->videoAspect()->setCurrentValue(QStringLiteral("16x9"));
        trimTitle(*node->titleAtIndex(0), 2, 1);
        trimTitle(*node->titleAtIndex(1), 2, 0);
        for (const auto &title : node->titles())
            title->setIsSelected(title->index() < 2);
        node->setMergeIntoOne(true);
        auto group = KWDVDGroupTitle::dvdGroupTitleWithDVDNode(node);
        ASSERT_TRUE(group);
        ASSERT_EQ(KWVideoConverterStart(group, -1, nullptr, nullptr), kKWVideoConverterSucceeded);
        const QJsonObject probe = ffprobe(group->outputName());
        EXPECT_TRUE(probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("format_name")).toString()
                        .contains(QLatin1String(family.format)));
        int videos = 0, audios = 0;
        firstStream(probe, "video", &videos);
        firstStream(probe, "audio", &audios);
        EXPECT_EQ(videos, 1);
        EXPECT_EQ(audios, 1);
        EXPECT_NEAR(formatDuration(probe), 4.0, 2 * kPartTolerance);
        for (const auto &title : node->titles())
            EXPECT_FALSE(QFileInfo::exists(title->outputName())) << "part left: " << title->outputName().toStdString();
        EXPECT_EQ(QFileInfo(group->outputName()).absolutePath(), m_output);
    }
}

TEST_F(KWMEDVDArgvEngineTest, DiscSubpictureAndAFileWithACommaAreBurntIn)
{
    // The disc's subpicture track: a black box in a white frame from 0.5 s, drawn into the luma
    // over the yellow and blue bars of the lower picture. Its dark pixels are counted in the
    // lower third before it starts (0.2 s) and while it shows (1.2 s); the bars there are static.
    auto disc = titleOne(kDivXRow, 3);
    disc->titleAtIndex(0)->setting()->setSubtitleEnable(true);
    disc->titleAtIndex(0)->setting()->setSubtitleIndex(0);
    const QString discOutput = convert(kDivXRow, *disc, makeDVDOptions(makeTempDir()));
    EXPECT_TRUE(m_vector.join(QLatin1Char(' ')).contains(QLatin1String(" -sid 0 -spualign 0 ")));
    const SubpictureReading burnt = readSubpicture(discOutput);
    EXPECT_GT(burnt.darkPixels, burnt.boxHalf / 3) << "no subpicture in the lower third at 1.2 s";

    // Without subtitles, for comparison.
    auto plain = titleOne(kDivXRow, 3);
    const QString plainOutput = convert(kDivXRow, *plain, makeDVDOptions(makeTempDir()));

    // The second cue (2.0 s to 3.5 s) of a file in a folder and under a name with commas.
    const QString folder = makeTempDir() + QStringLiteral("/a,b");
    QDir().mkpath(folder);
    const QString srt = folder + QStringLiteral("/Sub, titles.srt");
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("subtitles/ascii.srt")), srt));
    auto file = titleOne(kDivXRow, 3);
    file->titleAtIndex(0)->subtitleTracks().append(KWDVDTExtSubtitle::dvdExtraSubtitleWithFile(srt));
    file->titleAtIndex(0)->setting()->setSubtitleEnable(true);
    file->titleAtIndex(0)->setting()->setSubtitleIndex(int(file->titleAtIndex(0)->subtitleTracks().size()) - 1);
    const QString fileOutput = convert(kDivXRow, *file, makeDVDOptions(makeTempDir()));
    const QImage a = frameAt(fileOutput, 2.5), b = frameAt(plainOutput, 2.5);
    ASSERT_EQ(a.size(), b.size());
    int changed = 0;
    for (int y = a.height() * 2 / 3; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            changed += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 150;
        }
    }
    EXPECT_GT(changed, 200) << "no subtitle text in the lower third at 2.5 s";
}

// The title's subpicture track is not forced: it shows on every road when chosen, and on none
// when subtitles are off (mencoder shows a disc's first subpicture track unless told not to).
// Through the conversion manager, the MPEG-4 road in two passes.
TEST_F(KWMEDVDArgvEngineTest, ASubpictureTrackShowsOnlyWhenChosenOnEveryRoad)
{
    const struct {
        const char *row;
        bool twoPasses;
    } roads[] = {
        {kDivXRow, false},
        {"DVD_To_MacGen_MP4_H264_With_MEncoder", false},
        {"DVD_To_PCGen_MPEG_MPEG2_With_MEncoder", false},
        {"DVD_To_Video_Youtube_FLV_With_MEncoder", false},
        {"DVD_To_PCGen_WMV_MP3_With_MEncoder", false},
        {"DVD_To_MacGen_MP4_MPEG4_With_MEncoder", true},
    };
    for (const auto &road : roads) {
        for (const bool chosen : {false, true}) {
            SCOPED_TRACE(std::string(road.row) + (chosen ? ", subpicture chosen" : ", subtitles off"));
            auto node = titleOne(road.row, 2);
            ASSERT_TRUE(node);
            node->profile()->setUserEnableTwopassCode(road.twoPasses);
            if (chosen) {
                node->titleAtIndex(0)->setting()->setSubtitleEnable(true);
                node->titleAtIndex(0)->setting()->setSubtitleIndex(0);
            }
            ASSERT_EQ(KWVideoConverterStart(node, 0, nullptr, nullptr), kKWVideoConverterSucceeded);
            const QString output = node->titleAtIndex(0)->outputName();
            const SubpictureReading subpicture = readSubpicture(output);
            if (chosen) {
                EXPECT_GT(subpicture.darkPixels, subpicture.boxHalf / 3) << "no subpicture in the lower third at 1.2 s";
            } else {
                EXPECT_LT(subpicture.darkPixels, subpicture.boxHalf / 10) << "a subpicture in the lower third at 1.2 s";
            }
        }
    }
}

TEST_F(KWMEDVDArgvEngineTest, CropTouchingTheRightAndBottomEdgesConverts)
{
    auto node = titleOne(kDivXRow);
    const auto setting = node->titleAtIndex(0)->setting();
    setting->setCropEnable(true);
    setting->setCropRectPercent({361.0f / 720, 0.0f, 359.0f / 720, 287.0f / 576});
    const QString output = convert(kDivXRow, *node, makeDVDOptions(makeTempDir()));
    const QJsonObject probe = ffprobe(output);
    EXPECT_NEAR(formatDuration(probe), 2.0, kPartTolerance);
    EXPECT_GT(firstStream(probe, "video").value(QStringLiteral("width")).toInt(), 0);
}

// A PAL 16:9 disc at a real DVD rate (MPEG-2 at 4.5 Mbit/s) whose three titles are letterboxed
// pictures of testsrc2 (rows of mean luma 117 to 128) with bars of 100/20, 70/70 and 20/20 rows.
struct LetterboxTitle {
    int top, bottom;   // bar rows
};
const LetterboxTitle kLetterboxTitles[] = {{100, 20}, {70, 70}, {20, 20}};

QString letterboxDisc()
{
    static const QString disc = [] {
        const QString folder = makeTempDir();
        QStringList titles;
        for (const LetterboxTitle &t : kLetterboxTitles) {
            titles << folder + QStringLiteral("/title%1.mpg").arg(titles.size() + 1);
            makePALWideTitle(titles.last(),
                             QStringLiteral("testsrc2=size=720x%1:rate=25:duration=3,pad=720:576:0:%2")
                                 .arg(576 - t.top - t.bottom)
                                 .arg(t.top),
                             QStringLiteral("sine=duration=3"));
        }
        return authorPALWideDisc(folder, titles);
    }();
    return disc;
}

// The mean luma of the first and the last row of the frame at 1 s.
std::pair<double, double> edgeRowMeans(const QString &path)
{
    const QByteArray png = runCapture(QStringLiteral("ffmpeg"),
                                      {"-nostdin", "-v", "error", "-ss", "1", "-i", path, "-frames:v", "1", "-vf",
                                       "format=gray", "-f", "image2pipe", "-vcodec", "png", "-"});
    const QImage frame = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_Grayscale8);
    const auto mean = [&frame](int y) {
        double sum = 0;
        for (int x = 0; x < frame.width(); ++x)
            sum += frame.constScanLine(y)[x];
        return frame.width() > 0 ? sum / frame.width() : 0.0;
    };
    if (frame.height() < 2)
        return {-1, -1};
    return {mean(0), mean(frame.height() - 1)};
}

// A crop one row inside each title's picture, from an odd row: rounded inwards it keeps no bar
// row in the MPEG-2 written by the encoder core (rounded up, its last two rows were bar).
TEST_F(KWMEDVDArgvEngineTest, CropsOfLetterboxedTitlesKeepNoBarRow)
{
    const char row[] = "DVD_To_PCGen_MPEG2_MP2_With_MEncoder";
    constexpr double kPictureRow = 90;
    for (int i = 0; i < 3; ++i) {
        const LetterboxTitle &t = kLetterboxTitles[i];
        SCOPED_TRACE(t.top);
        auto node = readDisc(letterboxDisc(), shippedDVDProfile(row));
        ASSERT_TRUE(node);
        ASSERT_EQ(node->titles().size(), 3);
        const auto setting = node->titleAtIndex(i)->setting();
        setting->setCropEnable(true);
        setting->setCropRectPercent({0, t.bottom / 576.0f, 1, (576 - t.bottom - t.top - 1) / 576.0f});
        Argument argument(KWFindDVDArgvAssembler(row)(node.get(), i, makeDVDOptions(makeTempDir())));
        ASSERT_TRUE(argument);
        ASSERT_EQ(runEncoderCore(*argument), kEncoderSucceeded) << words(argument.get()).join(' ').toStdString();
        const auto [first, last] = edgeRowMeans(node->titleAtIndex(i)->outputName());
        EXPECT_GT(first, kPictureRow) << "the first row";
        EXPECT_GT(last, kPictureRow) << "the last row";
    }
}

TEST_F(KWMEDVDArgvEngineTest, VolumeIsAGainInDecibels)
{
    QMap<unsigned, double> loudness;
    for (const unsigned volume : {50u, 200u, 0u}) {
        auto node = titleOne(kDivXRow);
        node->titleAtIndex(0)->setting()->setVolume(volume);
        loudness[volume] = meanVolume(convert(kDivXRow, *node, makeDVDOptions(makeTempDir())));
    }
    EXPECT_NEAR(loudness[200] - loudness[50], 12.0, 1.0) << loudness[50] << " / " << loudness[200];
    EXPECT_LT(loudness[0], -80.0);
}

TEST_F(KWMEDVDArgvEngineTest, BackupsCopyTheTitlesStreams)
{
    // The full backup through the manager's stream dump: the title's video, both audio tracks and
    // the subpicture.
    {
        auto node = readDisc(fixturePath(QStringLiteral("dvd/pal")), shippedDVDProfile("DVD_To_DVDFullBackup_MPEG_With_MEncoder"));
        ASSERT_TRUE(node);
        ASSERT_EQ(KWVideoConverterStart(node, 0, nullptr, nullptr), kKWVideoConverterSucceeded);
        const QJsonObject probe = ffprobe(node->titleAtIndex(0)->outputName());
        int videos = 0, audios = 0, subtitles = 0;
        firstStream(probe, "video", &videos);
        firstStream(probe, "audio", &audios);
        firstStream(probe, "subtitle", &subtitles);
        EXPECT_EQ(videos, 1);
        EXPECT_EQ(audios, 2);
        EXPECT_EQ(subtitles, 1);
        EXPECT_NEAR(formatDuration(probe), 6.0, kPartTolerance);
    }
    // The main backup copies the video and the chosen track unchanged: title 1's second AC-3
    // track, and title 2's MPEG audio, which mencoder's own program-stream muxer would drop.
    const struct {
        const char *row;
        int title;
        double seconds;
        const char *audioCodec;
        int channels;
        const char *bitRate;
        int width;   // the title's, copied; 0: re-encoded to the profile's size
    } cases[] = {
        {"DVD_To_DVDMainBackup_MPEG_With_MEncoder", 0, 6.0, "ac3", 2, "64000", 720},
        {"DVD_To_DVDMainBackup_MPEG_With_MEncoder", 1, 3.0, "mp2", 1, "64000", 352},
        {"DVD_To_PCGen_MPEG_MPEG2_With_MEncoder", 1, 3.0, "mp2", 1, "64000", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.row) + " title " + std::to_string(c.title + 1));
        auto node = readDisc(fixturePath(QStringLiteral("dvd/pal")), shippedDVDProfile(c.row));
        ASSERT_TRUE(node);
        node->titleAtIndex(c.title)->setting()->setAudioIndex(c.title == 0 ? 1 : 0);
        Argument argument(KWFindDVDArgvAssembler(c.row)(node.get(), c.title, makeDVDOptions(makeTempDir())));
        ASSERT_TRUE(argument);
        ASSERT_EQ(runEncoderCore(*argument), kEncoderSucceeded) << words(argument.get()).join(QLatin1Char(' ')).toStdString();
        const QString output = node->titleAtIndex(c.title)->outputName();
        const QJsonObject probe = ffprobe(output);
        const QJsonObject video = firstStream(probe, "video"), audio = firstStream(probe, "audio");
        EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("mpeg2video"));
        if (c.width) {
            EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), c.width);
        }
        EXPECT_EQ(audio.value(QStringLiteral("codec_name")).toString(), QLatin1String(c.audioCodec));
        EXPECT_EQ(audio.value(QStringLiteral("channels")).toInt(), c.channels);
        if (QByteArray(c.row) == "DVD_To_DVDMainBackup_MPEG_With_MEncoder") {
            EXPECT_EQ(audio.value(QStringLiteral("bit_rate")).toString(), QLatin1String(c.bitRate));
        }
        EXPECT_NEAR(formatDuration(probe), c.seconds, kPartTolerance);
        if (c.title == 0) {
            EXPECT_NEAR(toneOf(output), kFrenchTone, kFrenchTone * 0.1);
        }
    }
}

} // namespace
