// The DVD title's filter chain, rotation, tag cleaning, output path and volume filter: the
// worked rows, odd crops at every edge of the frame (every rectangle inside it), and the gain of
// a volume in percent.

#include "DVDArgvTestSupport.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvPublic.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvRoad.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

using namespace velmora::test;

namespace {

// Every chain in these tests ends in these filters, so the tables list only the part that varies.
constexpr char kTail[] = "eq2=1:1:0:1,harddup,fixpts";

QString logTail(qint64 from)
{
    // The offset counts bytes, so the cut is made on the raw bytes before they are decoded;
    // cutting the decoded text would land elsewhere once the log holds a non-ASCII character.
    return QString::fromUtf8(readFile(KWCurrentLogFilePath()).mid(from));
}

qint64 logSize()
{
    // Take this before the call under test and pass it to logTail, so that messages logged earlier
    // are not counted. A log that does not exist yet gives 0.
    return QFileInfo(KWCurrentLogFilePath()).size();
}

struct ChainCase {
    const char *name;
    const char *resolution;
    const char *aspect;
    KWFloatRect crop;   // width 0: no crop
    bool expand;
    const char *expected;   // before the tail
};

TEST(KWMEDVDArgvPublicTest, FilterChainWorkedRows)
{
    // In the cropped row a 720x480 frame loses a tenth on each side: 0.8 * 720 = 576, 0.8 * 480 =
    // 384, offsets 72 and 48. Fitting 576:384 to a width of 640 gives 426.67, written as the even
    // 426. With "keep origin", 720 wide at 16:9 would be 405 rows, which becomes 406.
    const ChainCase cases[] = {
        {"320x240 4x3", "320x240", "4x3", {}, false, "pp,scale=320:-2,"},
        {"640x360 16x9", "640x360", "16x9", {}, false, "pp,scale=-2:360,"},
        {"640x360 16x9 expanded", "640x360", "16x9", {}, true, "pp,scale=-2:360,expand=640:360,"},
        {"keep origin 16x9 expanded", "keep origin", "16x9", {}, true, "pp,scale=720:-2,expand=720:406,"},
        {"640x480 cropped", "640x480", "4x3", {0.1f, 0.1f, 0.8f, 0.8f}, false, "pp,crop=576:384:72:48,scale=640:426,"},
    };
    for (const ChainCase &c : cases) {
        auto node = makeDVDItem(makeDVDProfile({{"VideoResolution", defaultValueSetting(c.resolution)},
                                                {"VideoAspect", defaultValueSetting(c.aspect)}}));
        const auto setting = node->titleAtIndex(0)->setting();
        setting->setAutoExpandToProfile(c.expand);
        if (c.crop.width > 0) {
            setting->setCropEnable(true);
            setting->setCropRectPercent(c.crop);
        }
        KWConvertOptions options = makeDVDOptions(makeTempDir());
        EXPECT_EQ(GenDVDVideoFilter(node.get(), 0, options).toStdString(), std::string(c.expected) + kTail) << c.name;
        options.deinterlace = 1;
        // substr(3) cuts the leading "pp," from the expected text, because with deinterlacing on
        // yadif=0 stands in its place and the rest of the chain is unchanged. Each expected string
        // must therefore begin with "pp,".
        EXPECT_EQ(GenDVDVideoFilter(node.get(), 0, options).toStdString(),
                  "yadif=0," + std::string(c.expected).substr(3) + kTail)
            << c.name;
    }
}

TEST(KWMEDVDArgvPublicTest, RotationAndMirror)
{
    // Turns are quarter turns. Two of them are flip plus mirror, so a further mirror cancels the
    // second and leaves "flip," alone. Counts outside 0 to 3 give no filter at all, even with the
    // mirror set, as the -1 row shows.
    const struct {
        int turns, mirror;
        const char *expected;   // null: none
    } table[] = {
        {0, 0, nullptr}, {0, 1, "mirror,"}, {1, 0, "rotate=1,"}, {1, 1, "rotate=1,mirror,"},
        {2, 0, "flip,mirror,"}, {2, 1, "flip,"}, {3, 0, "rotate=2,"}, {3, 1, "rotate=2,mirror,"},
        {4, 0, nullptr}, {-1, 1, nullptr},
    };
    for (const auto &row : table) {
        const QString result = GenDVDRotateFilter(row.turns, row.mirror);
        // "None" has to be a null string, not merely an empty one, hence isNull and not isEmpty.
        EXPECT_EQ(result.isNull(), row.expected == nullptr) << row.turns << "/" << row.mirror;
        if (row.expected) {
            EXPECT_EQ(result.toStdString(), row.expected);
        }
    }

    // Angles through the chain: 360 and 0 are no turn; a mirror alone still applies.
    const struct {
        int angle;
        bool mirror;
        const char *part;
    } angles[] = {{90, false, "rotate=1,"}, {180, true, "flip,"}, {270, false, "rotate=2,"},
                  {360, false, ""}, {0, false, ""}, {0, true, "mirror,"}};
    for (const auto &row : angles) {
        auto node = makeDVDItem(makeDVDProfile());
        node->titleAtIndex(0)->setting()->setRotationAngle(row.angle);
        node->titleAtIndex(0)->setting()->setMirror(row.mirror);
        // The turn comes after the scale, so the scale size is that of the picture before it is
        // rotated.
        EXPECT_EQ(GenDVDVideoFilter(node.get(), 0, makeDVDOptions(makeTempDir())).toStdString(),
                  std::string("pp,scale=-2:360,") + row.part + kTail)
            << row.angle;
    }
}

TEST(KWMEDVDArgvPublicTest, FrameOfNoKnownSizeKeepsOnlyDeinterlaceAndRotation)
{
    auto node = makeDVDItem(makeDVDProfile());
    // Without a frame size the crop fractions cannot be turned into pixels and no scale can be
    // worked out. Crop and scale both drop out although the crop is enabled, while the filters
    // that need no size remain.
    node->titleAtIndex(0)->videoTracks().first()->setVideoResolution(QSizeF(0, 0));
    node->titleAtIndex(0)->setting()->setRotationAngle(90);
    node->titleAtIndex(0)->setting()->setCropEnable(true);
    KWConvertOptions options = makeDVDOptions(makeTempDir());
    options.deinterlace = 1;
    const qint64 from = logSize();
    EXPECT_EQ(GenDVDVideoFilter(node.get(), 0, options).toStdString(), std::string("yadif=0,rotate=1,") + kTail);
    // Exactly one message is expected for one call; a second would mean the size is checked, and
    // reported, twice.
    EXPECT_EQ(logTail(from).count(QStringLiteral("so ignore video filter configure")), 1);
}

// The rectangle (x, y, w, h) of the crop= text, and its scale size.
struct CropResult {
    // -1 means the chain holds no crop filter, which a parsed value can never be, since the
    // pattern takes digits only.
    int width = -1, height = -1, left = -1, top = -1;
};

CropResult cropOf(const QString &chain)
{
    // A negative number does not match, so a chain with one reads as having no crop and fails the
    // caller's first check.
    static const QRegularExpression pattern(QStringLiteral("crop=(\\d+):(\\d+):(\\d+):(\\d+),"));
    const QRegularExpressionMatch match = pattern.match(chain);
    CropResult result;
    if (match.hasMatch()) {
        result.width = match.captured(1).toInt();
        result.height = match.captured(2).toInt();
        result.left = match.captured(3).toInt();
        result.top = match.captured(4).toInt();
    }
    return result;
}

TEST(KWMEDVDArgvPublicTest, OddCropsAreRoundedInwardsToEvenValues)
{
    // Fractions of a 720x480 frame (origin at the lower left) whose pixel values come out odd.
    const struct {
        const char *edge;
        KWFloatRect rect;
    } cases[] = {
        {"left", {1.0f / 720, 0.25f, 0.5f, 0.5f}},
        {"right", {361.0f / 720, 0.25f, 359.0f / 720, 0.5f}},
        {"right, odd width", {0.5f, 0.25f, 0.5f - 1.0f / 720, 0.5f}},
        {"top", {0.25f, 1.0f - 241.0f / 480, 0.5f, 241.0f / 480}},
        {"bottom", {0.25f, 0.0f, 0.5f, 239.0f / 480}},
        {"bottom right, both odd", {361.0f / 720, 1.0f / 480, 359.0f / 720, 239.0f / 480}},
        {"whole frame", {0, 0, 1, 1}},
        {"47 below the top", {0.1f, 0.1f, 0.8f, 0.8f}},
        // A black-border proposal of rows 69..437 (bars of 70 with a blended row kept at each).
        {"bars of 70 and a blended row", {0, 42.0f / 480, 1, 369.0f / 480}},
    };
    // In the "left" case the rectangle spans columns 1 to 361. The nearest even edges inside it
    // are 2 and 360, a width of 358.
    for (const auto &c : cases) {
        auto node = makeDVDItem(makeDVDProfile({{"VideoResolution", defaultValueSetting("640x480")}}));
        const auto setting = node->titleAtIndex(0)->setting();
        setting->setCropEnable(true);
        setting->setCropRectPercent(c.rect);
        const CropResult crop = cropOf(GenDVDVideoFilter(node.get(), 0, makeDVDOptions(makeTempDir())));
        // Even the whole frame must yield a crop filter here. The assertion also keeps the -1
        // defaults out of the checks below.
        ASSERT_GE(crop.width, 0) << c.edge;
        for (const int value : {crop.width, crop.height, crop.left, crop.top})
            EXPECT_EQ(value % 2, 0) << c.edge << ": " << value;
        EXPECT_GT(crop.width, 0) << c.edge;
        EXPECT_GT(crop.height, 0) << c.edge;
        // Rounded inwards: nothing beside the chosen rectangle (the first row of a bar) is taken.
        const KWFloatRect &r = c.rect;
        // The rectangle counts y from the bottom while the filter counts from the top, so top is
        // 480 - (y + height) * 480. For the blended row case that is 480 - (42 + 369) = 69, which
        // rounds inwards to 70. The 0.01 absorbs float error in fractions such as 361/720.
        EXPECT_GE(crop.left, r.x * 720 - 0.01) << c.edge;
        EXPECT_LE(crop.left + crop.width, (r.x + r.width) * 720 + 0.01) << c.edge;
        EXPECT_GE(crop.top, 480 - (r.y + r.height) * 480 - 0.01) << c.edge;
        EXPECT_LE(crop.top + crop.height, 480 - r.y * 480 + 0.01) << c.edge;
        // The checks above would also pass for a crop that is far too small. This bounds the loss
        // to four pixels per direction, two at each edge.
        EXPECT_GE(crop.width, r.width * 720 - 4) << c.edge;
        EXPECT_GE(crop.height, r.height * 480 - 4) << c.edge;
    }
}

TEST(KWMEDVDArgvPublicTest, InfoTagValues)
{
    // Null, empty and one-character values all become a single space, and each double quote
    // becomes an underscore. The quoted "a" has two characters, so it is kept as "_a".
    const struct {
        QString value;
        const char *expected;
    } table[] = {
        {QString(), " "}, {QStringLiteral(""), " "}, {QStringLiteral("a"), " "},
        {QStringLiteral("\"word\""), "_word_"}, {QStringLiteral("\"a"), "_a"}, {QStringLiteral("Movie"), "Movie"},
    };
    for (const auto &row : table)
        EXPECT_EQ(GenInfoTagValue(row.value).toStdString(), row.expected) << row.value.toStdString();
}

TEST(KWMEDVDArgvPublicTest, OutputPathsStayInTheirFolder)
{
    const QString out = makeTempDir();
    EXPECT_EQ(GenDVDOutputPath(out, QStringLiteral("Movie"), QStringLiteral("_T2"), QStringLiteral("avi")), out + "/Movie_T2.avi");
    // The number in brackets depends on which files exist on disk, so each name must be occupied
    // before the next call can move on to (1) and then (2).
    writeFile(out + "/Movie_T2.avi", "x");
    EXPECT_EQ(GenDVDOutputPath(out, QStringLiteral("Movie"), QStringLiteral("_T2"), QStringLiteral("avi")),
              out + "/Movie_T2 (1).avi");
    writeFile(out + "/Movie_T2 (1).avi", "x");
    EXPECT_EQ(GenDVDOutputPath(out, QStringLiteral("Movie"), QStringLiteral("_T2"), QStringLiteral("avi")),
              out + "/Movie_T2 (2).avi");

    // A known media extension in the name moves behind the title tag, whereas the "1" of "Vol.1"
    // stays part of the name. A slash and a ".." each become one underscore, so "../x" gives "__x"
    // and no name can lead out of the folder.
    const struct {
        QString name;
        const char *extension;
        const char *expected;
    } table[] = {
        {QStringLiteral("Clip.MP4"), "m4v", "Clip_T1.mp4"},
        {QStringLiteral("Clip.MP4"), "mp4", "Clip_T1.MP4"},
        {QStringLiteral("Vol.1"), "avi", "Vol.1_T1.avi"},
        {QString(), "avi", "Untitled_T1.avi"},
        {QStringLiteral("a/b"), "avi", "a_b_T1.avi"},
        {QStringLiteral(".."), "avi", "__T1.avi"},
        {QStringLiteral("../x"), "avi", "__x_T1.avi"},
    };
    for (const auto &row : table) {
        const QString path = GenDVDOutputPath(out, row.name, QStringLiteral("_T1"), QString::fromLatin1(row.extension));
        EXPECT_EQ(QFileInfo(path).fileName().toStdString(), row.expected) << row.name.toStdString();
        EXPECT_EQ(QFileInfo(path).absolutePath(), out) << row.name.toStdString();
    }
    // An empty folder falls back to the home directory.
    EXPECT_EQ(QFileInfo(GenDVDOutputPath(QString(), QStringLiteral("Movie"), QString(), QStringLiteral("avi"))).absolutePath(),
              QDir::homePath());
}

TEST(KWMEDVDArgvPublicTest, VolumeIsAGainInDecibels)
{
    // The gain is 20 * log10(volume / 100): 50 gives -6.02, 150 gives 3.52 and 200 gives 6.02.
    // Zero has no logarithm and gets the fixed -200, and 100, which would be a gain of 0, selects
    // volnorm=1 instead.
    const struct {
        unsigned volume;
        const char *expected;
    } table[] = {
        {0, "volume=-200"}, {50, "volume=-6.02"}, {100, "volnorm=1"}, {150, "volume=3.52"}, {200, "volume=6.02"},
    };
    for (const auto &row : table)
        EXPECT_EQ(KWDVDVolumeFilter(row.volume).toStdString(), row.expected) << row.volume;
}

} // namespace
