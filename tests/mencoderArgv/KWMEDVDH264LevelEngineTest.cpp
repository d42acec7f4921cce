// The H.264 level an output declares holds its real picture size and frame rate: the NTSC 16:9
// title through the YouTube H.264 profile (1280x720 at 29.97, which mencoder made 1282 wide from
// "scale=-2:720" while the level was chosen for 1280) and a PAL title through the same profile.

#include "DVDEngineTestSupport.h"
#include "DVDShippedProfiles.h"

#include "convertAndProfile/ConvertManagerTestSupport.h"
#include "convertAndProfile/encoder/KWMEncoderCommand.h"

using namespace velmora::test;

namespace {

struct LevelCase {
    const char *name;
    const char *disc;
    int title;
    QSize size;   // what the profile's default 1280x720 gives the title
};

const LevelCase kLevelCases[] = {
    {"NTSCWide", "dvd/ntsc", 0, {1280, 720}},
    {"PALWide", "dvd/pal", 2, {1280, 720}},
};

class DVDH264LevelEngineTest : public ManagerRunTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(DVDH264LevelEngineTest, TheDeclaredLevelHoldsThePictureAndItsRate)
{
    const LevelCase &c = GetParam();
    auto node = readDisc(fixturePath(QString::fromLatin1(c.disc)),
                         shippedDVDProfile("DVD_To_Video_Youtube_MP4_H264_With_MEncoder"));
    ASSERT_TRUE(node);
    ASSERT_EQ(KWVideoConverterStart(node, c.title, nullptr, nullptr), kKWVideoConverterSucceeded);
    const QJsonObject video = firstStream(ffprobe(node->titleAtIndex(c.title)->outputName()), "video");
    const int width = video.value(QStringLiteral("width")).toInt();
    const int height = video.value(QStringLiteral("height")).toInt();
    const QStringList rate = video.value(QStringLiteral("avg_frame_rate")).toString().split(QLatin1Char('/'));
    const double fps = rate.size() == 2 && rate[1].toDouble() > 0 ? rate[0].toDouble() / rate[1].toDouble() : 0;
    const int declared = video.value(QStringLiteral("level")).toInt();

    EXPECT_EQ(QSize(width, height), c.size);
    const int needed = KWMEncoderH264Level(width, height, fps);
    ASSERT_GT(needed, 0) << width << "x" << height << " at " << fps;
    EXPECT_GE(declared, needed) << width << "x" << height << " at " << fps;
}

INSTANTIATE_TEST_SUITE_P(Levels, DVDH264LevelEngineTest, ::testing::ValuesIn(kLevelCases),
                         [](const ::testing::TestParamInfo<LevelCase> &info) { return info.param.name; });

} // namespace
