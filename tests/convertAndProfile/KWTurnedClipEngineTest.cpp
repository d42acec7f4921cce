// Phone clips as phones store them: the upright picture on its side (or upside down) with a
// display matrix that turns it back (90, 270 and 180 degrees), converted through the task list's
// conversion alone (a keep-origin profile, a fixed-frame device profile and every file builder)
// and merged with a landscape and a 4:3 clip into MP4 and MKV, each clip leading once; and a
// portrait clip leading a landscape one into each profile of a fixed frame that merges. Each output
// is read back as a player shows it (ffmpeg's decoder turns a picture by the matrix an output
// keeps): the picture keeps the upright source's shape, the red box in the source's top left is
// in the output's top left, and a merge keeps every part's frames, rate and beeps.

#include "ConvertManagerTestSupport.h"
#include "mencoderArgv/DVDEngineTestSupport.h"
#include "support/MediaMarks.h"
#include "support/MediaProbe.h"
#include "support/ShippedProfiles.h"

#include "convertAndProfile/KWProfileManager.h"

#include <gtest/gtest.h>

#include <QtCore/QRectF>
#include <QtGui/QImage>

#include <optional>

namespace {

using namespace velmora::test;

constexpr double kTurnedAspectTolerance = 0.02;   // of the upright source's shown aspect
constexpr double kTurnedMarkTolerance = 0.1;      // seconds between a flash and its beep
constexpr double kRedBoxTolerance = 0.06;         // of the picture's sides, for each edge of the box
// A time inside every second of a clip that shows no flash (the flashes are at 0.5 to 0.6 s).
constexpr double kQuietFrameOffset = 1.2;

QString phoneClip(const QString &name)
{
    return fixturePath(QStringLiteral("media/phone/") + name);
}

// A frame as a player shows it: the shape of its picture (the area that is not black, without
// the bars of a fit, its pixels' aspect included) and where the red box (and a blue watermark)
// lies in that picture, as fractions of the picture's width and height (null when there is
// none). The phone clips' red box covers the upright picture's top left quarter of its width and
// sixth of its height.
struct ShownPicture {
    double aspect = 0;
    std::optional<QRectF> redBox;
    std::optional<QRectF> blueBox;
};

// The sample aspect ffprobe states for the first video stream; 1 when it states none.
double sampleAspectOf(const QString &path)
{
    const QStringList parts =
        MediaProbe::of(path).first("video").value(QStringLiteral("sample_aspect_ratio")).toString().split(QLatin1Char(':'));
    if (parts.size() != 2 || !(parts.at(0).toDouble() > 0) || !(parts.at(1).toDouble() > 0))
        return 1;
    return parts.at(0).toDouble() / parts.at(1).toDouble();
}

// Red and blue as the box and the watermark are decoded: the grey picture's noise (of its colour
// too) stays well away from them but for the odd pixel.
bool isRed(QRgb pixel)
{
    return qRed(pixel) > 150 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}

bool isBlue(QRgb pixel)
{
    return qBlue(pixel) > 150 && qRed(pixel) < 90 && qGreen(pixel) < 90;
}

// The largest patch of pixels of the colour that touch each other (a lossy codec's colour
// blotches in the noise make small ones); empty when there is none.
QRect largestPatch(const QImage &image, bool (*colour)(QRgb))
{
    const int w = image.width(), h = image.height();
    const auto at = [&](int x, int y) { return reinterpret_cast<const QRgb *>(image.constScanLine(y))[x]; };
    QList<bool> seen(qsizetype(w) * h, false);
    QRect largest;
    qsizetype largestCount = 0;
    QList<QPoint> stack;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (seen[qsizetype(y) * w + x] || !colour(at(x, y)))
                continue;
            QRect patch(x, y, 1, 1);
            qsizetype count = 0;
            stack = {QPoint(x, y)};
            seen[qsizetype(y) * w + x] = true;
            while (!stack.isEmpty()) {
                const QPoint p = stack.takeLast();
                ++count;
                patch |= QRect(p, QSize(1, 1));
                for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint next = p + step;
                    if (next.x() < 0 || next.x() >= w || next.y() < 0 || next.y() >= h)
                        continue;
                    const qsizetype index = qsizetype(next.y()) * w + next.x();
                    if (!seen[index] && colour(at(next.x(), next.y()))) {
                        seen[index] = true;
                        stack.append(next);
                    }
                }
            }
            if (count > largestCount)
                largestCount = count, largest = patch;
        }
    }
    return largest;
}

ShownPicture shownPictureOf(const QImage &frame, double sampleAspect)
{
    ShownPicture shown;
    if (frame.isNull())
        return shown;
    const QImage image = frame.convertToFormat(QImage::Format_RGB32);
    QRect picture;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The bars are black (luma 16); the grey picture, the box and the watermark are not.
            if (qGray(line[x]) > 40 || isRed(line[x]) || isBlue(line[x]))
                picture |= QRect(x, y, 1, 1);
        }
    }
    if (picture.isEmpty())
        return shown;
    const double width = picture.width(), height = picture.height();
    shown.aspect = width * sampleAspect / height;
    const auto inPicture = [&](const QRect &patch) -> std::optional<QRectF> {
        if (patch.isEmpty())
            return std::nullopt;
        return QRectF((patch.left() - picture.left()) / width, (patch.top() - picture.top()) / height,
                      patch.width() / width, patch.height() / height);
    };
    shown.redBox = inPicture(largestPatch(image, isRed));
    shown.blueBox = inPicture(largestPatch(image, isBlue));
    return shown;
}

// The frame at the time, as a player shows it.
ShownPicture shownPictureAt(const QString &path, double seconds)
{
    return shownPictureOf(frameAt(path, seconds), sampleAspectOf(path));
}

std::string boxText(const std::optional<QRectF> &box)
{
    if (!box)
        return "no red box";
    return QStringLiteral("red box at x %1 y %2, %3 x %4 of the picture")
        .arg(box->x(), 0, 'f', 3)
        .arg(box->y(), 0, 'f', 3)
        .arg(box->width(), 0, 'f', 3)
        .arg(box->height(), 0, 'f', 3)
        .toStdString();
}

// Whether the two boxes lie in the same place of their pictures (each edge within the tolerance).
bool sameBox(const std::optional<QRectF> &a, const std::optional<QRectF> &b)
{
    if (!a || !b)
        return false;
    return std::abs(a->left() - b->left()) < kRedBoxTolerance && std::abs(a->top() - b->top()) < kRedBoxTolerance
        && std::abs(a->right() - b->right()) < kRedBoxTolerance
        && std::abs(a->bottom() - b->bottom()) < kRedBoxTolerance;
}

// The upright source as a player shows it (ffmpeg's decoder turns it by its matrix); its box is
// the fixture's own, in the top left.
ShownPicture uprightSource(const QString &path)
{
    const ShownPicture source = shownPictureAt(path, kQuietFrameOffset);
    EXPECT_TRUE(sameBox(source.redBox, QRectF(0, 0, 0.25, 1.0 / 6))) << path.toStdString() << ": " << boxText(source.redBox);
    return source;
}

// The rotation the file's first video stream states (its display matrix, or a "rotate" tag); 0
// for none.
int statedRotation(const QString &path)
{
    const QJsonObject video = MediaProbe::of(path).first("video");
    const QJsonArray sideData = video.value(QStringLiteral("side_data_list")).toArray();
    for (const QJsonValue &entry : sideData) {
        const QJsonObject data = entry.toObject();
        if (data.contains(QStringLiteral("rotation")))
            return data.value(QStringLiteral("rotation")).toInt();
    }
    return video.value(QStringLiteral("tags")).toObject().value(QStringLiteral("rotate")).toString().toInt();
}

// The picture at the time shows the upright source's: its shape and the red box in the top left.
void expectUpright(const ShownPicture &shown, const ShownPicture &source, const std::string &what)
{
    EXPECT_NEAR(shown.aspect, source.aspect, source.aspect * kTurnedAspectTolerance) << what << ": shown aspect";
    EXPECT_TRUE(sameBox(shown.redBox, source.redBox)) << what << ": " << boxText(shown.redBox) << ", in the source "
                                                      << boxText(source.redBox);
}

std::shared_ptr<KWProfile> shippedProfile(const QString &file)
{
    return KWProfile::parserFromContentOfFile(KWProfileManager::profileFolderOfType(kZQProfileTypeVideo)
                                              + QLatin1Char('/') + file);
}

// A profile file, the turned clip its row converts and the resolution chosen in it (null: its
// default).
struct ProfileChoice {
    const char *name;
    const char *file;
    const char *clip;
    const char *resolution = nullptr;
};

void PrintTo(const ProfileChoice &choice, std::ostream *os)
{
    *os << choice.name;
}

// Every file builder of video through its general profile (the DV, MPEG-2 and AVI families also
// through a profile of another frame), a keep-origin profile and a fixed-frame device profile.
// ffmpeg's decoder turns the picture before any filter of ours, so what a builder can get wrong is
// the size and shape it works out from the probe: each row converts one of the turned clips, the
// two stored on their side (whose sides swap) in most rows, the fixed frames of DVD and DV among
// them. The ProRes builders share one road but for their profile number and pixel format: the
// 4:4:4 one and one of the 4:2:2 ones stand for them.
const ProfileChoice kProfiles[] = {
    {"H264", "Video_MP4_H264_Profile.plist", "rot90.mp4"},
    {"HD_H264", "Video_HD_MP4_720p_Profile.plist", "rot270.mp4"},
    {"WMV2", "Video_WMV_Profile.plist", "rot180.mp4"},
    {"MPEG4", "Video_MP4_MPEG4_Profile.plist", "rot90.mp4"},
    {"AVI", "Video_AVI_Xvid_Profile.plist", "rot270.mp4"},
    {"AVI_1280x720", "Video_HD_AVI_Profile.plist", "rot90.mp4"},
    {"MP4_MP3Audio", "Video_MP4_MP3_Profile.plist", "rot180.mp4"},
    {"MPEG2", "Video_MPEG2_Profile.plist", "rot270.mp4"},
    {"MPEG2_1280x720", "Video_PS3_MPEG2_Profile.plist", "rot90.mp4"},
    {"MPEG2AC3", "Video_MPEG2_AC3_Profile.plist", "rot180.mp4"},
    {"MPEG1", "Video_MPEG1_Profile.plist", "rot270.mp4"},
    {"VOB", "Video_VOB_Profile.plist", "rot90.mp4"},
    {"NTSCDVD", "Video_NTSC_DVD_Profile.plist", "rot270.mp4"},
    {"PALDVD", "Video_PAL_DVD_Profile.plist", "rot90.mp4"},
    {"MKV", "Video_MKV_H264_Profile.plist", "rot180.mp4"},
    {"HD_MKV", "Video_HD_MKV_720p_Profile.plist", "rot270.mp4"},
    {"WEBM", "Video_HTML5_WebM_Profile.plist", "rot90.mp4"},
    {"ASF", "Video_ASF_Profile.plist", "rot270.mp4"},
    {"3GP", "Video_Mobile_3GP_Profile.plist", "rot180.mp4"},
    {"3G2", "Video_Mobile_3G2_Profile.plist", "rot90.mp4"},
    {"DV_NTSC", "Video_DV_NTSC_Profile.plist", "rot90.mp4"},
    {"DV_PAL", "Video_DV_PAL_Profile.plist", "rot270.mp4"},
    {"SWF", "Video_SWF_Profile.plist", "rot180.mp4"},
    {"RM", "Video_RealMedia_Profile.plist", "rot90.mp4"},
    {"FLV", "Video_FLV_H264_Profile.plist", "rot270.mp4"},
    {"F4V", "Video_F4V_Profile.plist", "rot180.mp4"},
    {"ProRes4444", "Video_ProRes4444_Profile.plist", "rot90.mp4"},
    {"ProRes422Proxy", "Video_ProRes422Proxy_Profile.plist", "rot270.mp4"},
    {"Nexus7_1280x720", "Video_Nexus7_H264_Profile.plist", "rot90.mp4", "1280x720"},
};

class KWTurnedClipAloneEngineTest : public ManagerRunTest, public ::testing::WithParamInterface<ProfileChoice> {
protected:
    // The clip converted alone through the chosen profile; null when it fails.
    QString convert(const QString &path)
    {
        const ProfileChoice &choice = GetParam();
        const auto profile = shippedProfile(QLatin1String(choice.file));
        EXPECT_TRUE(profile) << choice.file;
        auto item = KWFileNode::fileNodeWithFile(path);
        EXPECT_TRUE(item) << path.toStdString();
        if (!profile || !item)
            return {};
        if (choice.resolution && profile->videoResolution())
            profile->videoResolution()->setCurrentValue(QLatin1String(choice.resolution));
        item->setProfile(profile);
        EXPECT_EQ(KWVideoConverterStart(item, 0, nullptr, nullptr), kKWVideoConverterSucceeded) << path.toStdString();
        return item->outputName();
    }
};

// The turned clip comes out as the upright picture, in its own shape, and as the same picture
// stored upright comes out (the same frame, pixels' aspect and shown shape).
TEST_P(KWTurnedClipAloneEngineTest, TurnedClipComesOutUprightAsTheSamePictureStoredUpright)
{
    const QString clip = QLatin1String(GetParam().clip);
    const QString turned = phoneClip(clip);
    const QString upright = phoneClip(QStringLiteral("upright-") + clip);
    const ShownPicture source = uprightSource(turned);
    ASSERT_GT(source.aspect, 0);
    ASSERT_EQ(statedRotation(upright), 0);

    const QString fromTurned = convert(turned);
    const QString fromUpright = convert(upright);
    ASSERT_FALSE(fromTurned.isEmpty());
    ASSERT_FALSE(fromUpright.isEmpty());
    SCOPED_TRACE(fromTurned.toStdString());
    EXPECT_EQ(statedRotation(fromTurned), 0) << "the output states a turn of its own";
    const ShownPicture shown = shownPictureAt(fromTurned, kQuietFrameOffset);
    expectUpright(shown, source, clip.toStdString());

    const QJsonObject a = MediaProbe::of(fromUpright).first("video");
    const QJsonObject b = MediaProbe::of(fromTurned).first("video");
    EXPECT_EQ(b.value(QStringLiteral("width")).toInt(), a.value(QStringLiteral("width")).toInt());
    EXPECT_EQ(b.value(QStringLiteral("height")).toInt(), a.value(QStringLiteral("height")).toInt());
    EXPECT_EQ(b.value(QStringLiteral("sample_aspect_ratio")).toString().toStdString(),
              a.value(QStringLiteral("sample_aspect_ratio")).toString().toStdString());
    expectUpright(shown, shownPictureAt(fromUpright, kQuietFrameOffset), "the clip stored upright");
}

INSTANTIATE_TEST_SUITE_P(Profiles, KWTurnedClipAloneEngineTest, ::testing::ValuesIn(kProfiles),
                         [](const ::testing::TestParamInfo<ProfileChoice> &info) { return std::string(info.param.name); });

// ---- Crop and watermark ----

// A turned clip through a keep-origin and a padding profile, cropped to the top left quarter of
// its upright picture (where its red box is) with a blue watermark in the crop's bottom right:
// the crop and the watermark's rectangle are fractions of the picture as it is shown, and the
// output shows them there.
struct EditedChoice {
    const char *name;
    const char *profile;
    const char *clip;
};

void PrintTo(const EditedChoice &choice, std::ostream *os)
{
    *os << choice.name;
}

class KWTurnedClipEditedEngineTest : public ManagerRunTest, public ::testing::WithParamInterface<EditedChoice> {};

TEST_P(KWTurnedClipEditedEngineTest, CropAndWatermarkLieWhereTheyWerePlacedOnTheUprightPicture)
{
    const EditedChoice &choice = GetParam();
    const auto profile = shippedProfile(QLatin1String(choice.profile));
    ASSERT_TRUE(profile);
    auto item = KWFileNode::fileNodeWithFile(phoneClip(QLatin1String(choice.clip)));
    ASSERT_TRUE(item);
    item->setProfile(profile);
    const std::shared_ptr<KWNodeSetting> setting = item->setting();
    // The rectangles' y runs up from the bottom.
    setting->setCropEnable(true);
    setting->setCropRectPercent({0.0f, 0.5f, 0.5f, 0.5f});
    QImage logo(40, 40, QImage::Format_ARGB32);
    logo.fill(Qt::blue);
    const QString logoPath = makeTempDir() + QStringLiteral("/logo.png");
    ASSERT_TRUE(logo.save(logoPath));
    item->setEnableWatermark(true);
    item->setTypeOfWatermark(0);
    item->setImagePathOfWatermark(logoPath);
    setting->setWatermarkRectPercent({0.6f, 0.1f, 0.3f, 0.3f});
    item->setWatermarkTransparency(0);

    ASSERT_EQ(KWVideoConverterStart(item, 0, nullptr, nullptr), kKWVideoConverterSucceeded);
    const QString output = item->outputName();
    SCOPED_TRACE(output.toStdString());
    const ShownPicture shown = shownPictureAt(output, kQuietFrameOffset);
    // The crop holds the red box in its top left: half the box's share of the whole picture's
    // width, a third of its height (the crop is brought inwards to multiples of 4 pixels).
    EXPECT_TRUE(sameBox(shown.redBox, QRectF(0, 0, 0.5, 1.0 / 3))) << boxText(shown.redBox);
    // The crop keeps the upright picture's shape: a quarter of it, 9:16 or 16:9.
    const ShownPicture source = uprightSource(phoneClip(QLatin1String(choice.clip)));
    EXPECT_NEAR(shown.aspect, source.aspect, source.aspect * 0.05) << "the crop's shown aspect";
    EXPECT_TRUE(sameBox(shown.blueBox, QRectF(0.6, 0.6, 0.3, 0.3))) << "watermark: " << boxText(shown.blueBox);
}

INSTANTIATE_TEST_SUITE_P(
    Items, KWTurnedClipEditedEngineTest,
    ::testing::Values(EditedChoice{"MP4Rot90", "Video_MP4_H264_Profile.plist", "rot90.mp4"},
                      EditedChoice{"MP4Rot270", "Video_MP4_H264_Profile.plist", "rot270.mp4"},
                      EditedChoice{"MP4Rot180", "Video_MP4_H264_Profile.plist", "rot180.mp4"},
                      EditedChoice{"PALDVDRot90", "Video_PAL_DVD_Profile.plist", "rot90.mp4"},
                      EditedChoice{"PALDVDRot270", "Video_PAL_DVD_Profile.plist", "rot270.mp4"},
                      EditedChoice{"PALDVDRot180", "Video_PAL_DVD_Profile.plist", "rot180.mp4"}),
    [](const ::testing::TestParamInfo<EditedChoice> &info) { return std::string(info.param.name); });

// ---- Merges ----

// The group's clips in their order when the first leads; each case moves the next to the front.
const char *const kMergeClips[] = {"rot90.mp4", "rot270.mp4", "rot180.mp4", "landscape-2997.mp4", "compact-43.mp4"};

struct MergeChoice {
    const char *name;
    const char *profile;
    int leader;   // index in kMergeClips of the clip that leads
};

void PrintTo(const MergeChoice &choice, std::ostream *os)
{
    *os << choice.name;
}

struct MergePart {
    QString name;
    double start = 0;     // in the output
    double seconds = 0;   // of picture
    ShownPicture source;
};

class KWTurnedClipMergeEngineTest : public ManagerRunTest, public ::testing::WithParamInterface<MergeChoice> {};

TEST_P(KWTurnedClipMergeEngineTest, EveryPartIsUprightInItsShapeWithItsFramesAndBeeps)
{
    const MergeChoice &choice = GetParam();
    const auto profile = shippedProfile(QLatin1String(choice.profile));
    ASSERT_TRUE(profile);
    QStringList clips;
    for (const char *clip : kMergeClips)
        clips.append(QLatin1String(clip));
    std::rotate(clips.begin(), clips.begin() + choice.leader, clips.end());

    QList<std::shared_ptr<KWFileNode>> members;
    QList<MergePart> parts;
    double total = 0;
    for (const QString &clip : std::as_const(clips)) {
        const QString path = phoneClip(clip);
        auto member = KWFileNode::fileNodeWithFile(path);
        ASSERT_TRUE(member) << clip.toStdString();
        members.append(member);
        MergePart part;
        part.name = clip;
        part.start = total;
        part.seconds = member->selectedVideoTrack()->duration();
        part.source = uprightSource(path);
        ASSERT_GT(part.source.aspect, 0) << clip.toStdString();
        parts.append(part);
        total += part.seconds;
    }
    const auto group = KWFileGroupNode::fileGroupNodeWithNodes(members);
    group->setProfile(profile);

    ASSERT_EQ(KWVideoConverterStart(group, 0, nullptr, nullptr), kKWVideoConverterSucceeded);
    const QString output = group->outputName();
    SCOPED_TRACE(output.toStdString());
    EXPECT_EQ(statedRotation(output), 0) << "the output states a turn of its own";

    // The log states each part's picture as it is shown.
    const QString log = logText();
    for (const MergePart &part : std::as_const(parts)) {
        const ShownPicture &source = part.source;
        const QSize shown = [&] {
            auto item = KWFileNode::fileNodeWithFile(phoneClip(part.name));
            return item ? QSize(item->selectedVideoTrack()->width(), item->selectedVideoTrack()->height()) : QSize();
        }();
        EXPECT_EQ(shown.width() > shown.height(), source.aspect > 1) << part.name.toStdString();
        const QString line = QStringLiteral("Merge part: {%1, %2} shown at %3")
                                 .arg(shown.width())
                                 .arg(shown.height())
                                 .arg(double(shown.width()) / shown.height(), 0, 'f', 4);
        EXPECT_TRUE(log.contains(line)) << part.name.toStdString() << ": no log line \"" << line.toStdString() << "\"";
    }

    const DecodedStreams decoded = decodeStreams(output);
    EXPECT_EQ(decoded.errors.join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_NEAR(double(decoded.videoFrames), total * decoded.frameRate, total * decoded.frameRate * kFramesTolerance)
        << "decoded frames at " << decoded.frameRate << " frames a second; the parts hold " << total << " s";
    EXPECT_NEAR(decoded.audioSeconds, total, kSoundTolerance) << "decoded sound";

    const MediaMarks marks = readMediaMarks(output);
    QList<double> quietTimes;
    for (const MergePart &part : std::as_const(parts))
        quietTimes.append(part.start + kQuietFrameOffset);
    const QList<QImage> quietFrames = framesAt(output, quietTimes);
    const double sampleAspect = sampleAspectOf(output);
    int flashes = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const MergePart &part = parts.at(i);
        flashes += int(part.seconds);
        SCOPED_TRACE(part.name.toStdString());
        // Its shape and which way is up.
        const double shown = marks.shownAspect(part.start + 0.2, part.start + part.seconds - 0.2);
        EXPECT_NEAR(shown, part.source.aspect, part.source.aspect * kTurnedAspectTolerance) << "shown aspect";
        expectUpright(shownPictureOf(quietFrames.at(i), sampleAspect), part.source, "its frame");
    }
    // Every flash of every part, each with its beep.
    EXPECT_EQ(marks.flashes.size(), flashes);
    for (double flash : marks.flashes) {
        EXPECT_LT(distanceToNearest(marks.beepsByTime, flash), kTurnedMarkTolerance)
            << "the flash at " << flash << " s has no beep by time stamp";
        EXPECT_LT(distanceToNearest(marks.beepsBySamples, flash), kTurnedMarkTolerance)
            << "the flash at " << flash << " s has no beep by sample count";
    }
    for (double beep : marks.beepsByTime)
        EXPECT_LT(distanceToNearest(marks.flashes, beep), kTurnedMarkTolerance) << "a beep at " << beep << " s has no flash";
}

INSTANTIATE_TEST_SUITE_P(
    Groups, KWTurnedClipMergeEngineTest,
    ::testing::Values(MergeChoice{"MP4LedByRot90", "Video_MP4_H264_Profile.plist", 0},
                      MergeChoice{"MKVLedByRot270", "Video_MKV_H264_Profile.plist", 1},
                      MergeChoice{"MP4LedByRot180", "Video_MP4_H264_Profile.plist", 2},
                      MergeChoice{"MKVLedByLandscape", "Video_MKV_H264_Profile.plist", 3},
                      MergeChoice{"MP4LedBy43", "Video_MP4_H264_Profile.plist", 4}),
    [](const ::testing::TestParamInfo<MergeChoice> &info) { return std::string(info.param.name); });

// ---- Portrait-led merges into frames of fixed shapes ----

// A portrait clip (turned by its matrix, or stored upright) leading a 29.97 fps landscape clip
// into a profile whose frame is a fixed size and whose stream can state only some display shapes
// (MPEG-1's pixel aspects, MPEG-2's and DV's 4:3 and 16:9, none at all in Sorenson Spark): the
// group's frame takes a shape the output states, and each part is fitted into it by its own
// shape, upright, at the leader's rate or the one the format fixes, with every frame and beep.
struct FixedFrameMerge {
    const char *name;
    const char *profile;
    const char *leader;   // a portrait clip of the phone fixtures
    double rate;          // of the output
    const char *aspect = nullptr;   // chosen in the profile (null: its default)
};

void PrintTo(const FixedFrameMerge &merge, std::ostream *os)
{
    *os << merge.name;
}

class KWPortraitLedMergeEngineTest : public ManagerRunTest, public ::testing::WithParamInterface<FixedFrameMerge> {};

TEST_P(KWPortraitLedMergeEngineTest, EveryPartKeepsItsShapeUprightInAFrameTheOutputStates)
{
    const FixedFrameMerge &merge = GetParam();
    const auto profile = shippedProfile(QLatin1String(merge.profile));
    ASSERT_TRUE(profile);
    if (merge.aspect)
        profile->videoAspect()->setCurrentValue(QLatin1String(merge.aspect));
    QList<std::shared_ptr<KWFileNode>> members;
    QList<MergePart> parts;
    double total = 0;
    for (const char *clip : {merge.leader, "landscape-2997.mp4"}) {
        const QString path = phoneClip(QLatin1String(clip));
        auto member = KWFileNode::fileNodeWithFile(path);
        ASSERT_TRUE(member) << clip;
        members.append(member);
        MergePart part;
        part.name = QLatin1String(clip);
        part.start = total;
        part.seconds = member->selectedVideoTrack()->duration();
        part.source = uprightSource(path);
        ASSERT_GT(part.source.aspect, 0) << clip;
        parts.append(part);
        total += part.seconds;
    }
    ASSERT_LT(parts.first().source.aspect, 1) << "the leader is not a portrait clip";
    const auto group = KWFileGroupNode::fileGroupNodeWithNodes(members);
    group->setProfile(profile);

    ASSERT_EQ(KWVideoConverterStart(group, 0, nullptr, nullptr), kKWVideoConverterSucceeded);
    const QString output = group->outputName();
    SCOPED_TRACE(output.toStdString());

    const MarkedStreams decoded = readMarkedStreams(output);
    EXPECT_EQ(decoded.errors.join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_NEAR(decoded.frameRate, merge.rate, 0.001);
    EXPECT_NEAR(double(decoded.videoFrames), total * merge.rate, total * merge.rate * kFramesTolerance)
        << "decoded frames at " << decoded.frameRate << " frames a second; the parts hold " << total << " s";
    EXPECT_NEAR(decoded.audioSeconds, total, kSoundTolerance) << "decoded sound";

    // The frame is shown at the same shape by ffprobe's reading and by MediaInfo's.
    const QJsonObject video = firstStream(decoded.probe, "video");
    const double frameAspect = video.value(QStringLiteral("width")).toDouble() * decoded.marks.sampleAspect
        / video.value(QStringLiteral("height")).toDouble();
    const auto probed = KWFileNode::fileNodeWithFile(output);
    ASSERT_TRUE(probed && probed->selectedVideoTrack());
    const std::shared_ptr<KWTVideo> track = probed->selectedVideoTrack();
    ASSERT_GT(track->ah(), 0);
    EXPECT_NEAR(double(track->aw()) / track->ah(), frameAspect, frameAspect * 0.01) << "MediaInfo's display aspect";

    const MediaMarks &marks = decoded.marks;
    QList<double> quietTimes;
    for (const MergePart &part : std::as_const(parts))
        quietTimes.append(part.start + kQuietFrameOffset);
    const QList<QImage> quietFrames = framesAt(output, quietTimes);
    int flashes = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const MergePart &part = parts.at(i);
        flashes += int(part.seconds);
        SCOPED_TRACE(part.name.toStdString());
        const double shown = marks.shownAspect(part.start + 0.2, part.start + part.seconds - 0.2);
        EXPECT_NEAR(shown, part.source.aspect, part.source.aspect * kTurnedAspectTolerance) << "shown aspect";
        expectUpright(shownPictureOf(quietFrames.at(i), marks.sampleAspect), part.source, "its frame");
    }
    EXPECT_EQ(marks.flashes.size(), flashes);
    for (double flash : marks.flashes) {
        EXPECT_LT(distanceToNearest(marks.beepsByTime, flash), kTurnedMarkTolerance)
            << "the flash at " << flash << " s has no beep by time stamp";
        EXPECT_LT(distanceToNearest(marks.beepsBySamples, flash), kTurnedMarkTolerance)
            << "the flash at " << flash << " s has no beep by sample count";
    }
    for (double beep : marks.beepsByTime)
        EXPECT_LT(distanceToNearest(marks.flashes, beep), kTurnedMarkTolerance) << "a beep at " << beep << " s has no flash";
}

constexpr double kNTSCRate = 30000.0 / 1001;

std::string fixedFrameMergeName(const ::testing::TestParamInfo<FixedFrameMerge> &info)
{
    return std::string(info.param.name);
}

// Each fixed-frame road that merges, led by the turned clip, and by the clip stored upright, in
// three tables that run as processes of their own. DV and DVD profiles state 4:3 or 16:9 by
// default: "keep origin" asks them for the leader's shape.
INSTANTIATE_TEST_SUITE_P(
    FixedFramesMPEG, KWPortraitLedMergeEngineTest,
    ::testing::Values(FixedFrameMerge{"MPEG1", "Video_MPEG1_Profile.plist", "rot90.mp4", 30},
                      FixedFrameMerge{"MPEG1Upright", "Video_MPEG1_Profile.plist", "upright-rot90.mp4", 30},
                      FixedFrameMerge{"MPEG2", "Video_MPEG2_Profile.plist", "rot90.mp4", 30},
                      FixedFrameMerge{"MPEG2Upright", "Video_MPEG2_Profile.plist", "upright-rot270.mp4", 30},
                      FixedFrameMerge{"VOB", "Video_VOB_Profile.plist", "rot270.mp4", 30},
                      FixedFrameMerge{"VOBUpright", "Video_VOB_Profile.plist", "upright-rot90.mp4", 30}),
    fixedFrameMergeName);
INSTANTIATE_TEST_SUITE_P(
    FixedFramesFlash, KWPortraitLedMergeEngineTest,
    ::testing::Values(FixedFrameMerge{"FLVSorenson", "Video_FLV_Sorenson_Profile.plist", "rot90.mp4", 30},
                      FixedFrameMerge{"FLVSorensonUpright", "Video_FLV_Sorenson_Profile.plist", "upright-rot90.mp4", 30},
                      FixedFrameMerge{"SWF", "Video_SWF_Profile.plist", "rot270.mp4", 30},
                      FixedFrameMerge{"SWFUpright", "Video_SWF_Profile.plist", "upright-rot270.mp4", 30},
                      FixedFrameMerge{"RM", "Video_RealMedia_Profile.plist", "rot90.mp4", 30}),
    fixedFrameMergeName);
INSTANTIATE_TEST_SUITE_P(
    FixedFramesDV, KWPortraitLedMergeEngineTest,
    ::testing::Values(FixedFrameMerge{"DVNTSC", "Video_DV_NTSC_Profile.plist", "rot90.mp4", kNTSCRate,
                                      "keep origin"},
                      FixedFrameMerge{"DVPALUpright", "Video_DV_PAL_Profile.plist", "upright-rot90.mp4", 25},
                      FixedFrameMerge{"NTSCDVD", "Video_NTSC_DVD_Profile.plist", "rot270.mp4", kNTSCRate,
                                      "keep origin"},
                      FixedFrameMerge{"PALDVDUpright", "Video_PAL_DVD_Profile.plist", "upright-rot90.mp4", 25}),
    fixedFrameMergeName);

} // namespace
