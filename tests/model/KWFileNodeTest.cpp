// File items without real media: probing from scripted MediaInfo texts, the default choices,
// the edit, subtitle, profile and tag operations, the class predicates and the watermark file.

#include "model/KWFileNode.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "model/KWFileGroupNode.h"
#include "model/KWMediaNodePredicates.h"
#include "platform/KWMediaInfo.h"
#include "platform/KWUserDefaults.h"
#include "settings/KWAppSetting.h"
#include "settings/KWSetting.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtGui/QImage>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using velmora::test::makeTempDir;
using velmora::test::readFile;
using velmora::test::writeFile;

namespace {

using Kind = KWMediaInfoSource::StreamKind;

// MediaInfo as a table of texts; absent parameters read empty, as the library's do.
class FakeMediaInfo : public KWMediaInfoSource {
public:
    // Returning the object lets calls be chained. A second value for the same stream and parameter
    // replaces the first, which lets a case damage one field of an otherwise complete stream.
    FakeMediaInfo &set(Kind kind, size_t number, const char *parameter, const QString &value)
    {
        m_values[key(kind, number, parameter)] = value;
        // Filling a stream also makes it exist: a parameter for video stream 1 raises the video
        // count to max(0, 1 + 1) = 2, even if stream 0 was never filled. The general stream is
        // left uncounted.
        if (kind != General)
            m_counts[kind] = std::max(m_counts.value(kind), number + 1);
        return *this;
    }
    // This allows streams without a single parameter, which set() cannot express. A later set()
    // can raise the count again but never lowers it.
    void setCount(Kind kind, size_t count) { m_counts[kind] = count; }
    size_t count(Kind kind) const override { return m_counts.value(kind); }
    QString get(Kind kind, size_t number, const char *parameter) const override
    {
        return m_values.value(key(kind, number, parameter), QStringLiteral(""));
    }

private:
    // The slashes keep the three parts apart, so equal parameter names of different streams or
    // kinds have separate entries.
    static QString key(Kind kind, size_t number, const char *parameter)
    {
        return QStringLiteral("%1/%2/%3").arg(int(kind)).arg(number).arg(QLatin1String(parameter));
    }
    QMap<QString, QString> m_values;
    QMap<int, size_t> m_counts;
};

// A video stream MediaInfo would report for a small clip.
FakeMediaInfo &addVideo(FakeMediaInfo &info, size_t n, int width = 1280, int height = 720)
{
    // The duration text is in milliseconds, so this clip lasts 120 seconds. The reference that
    // comes back lets a case add to the stream or overwrite one of its values.
    return info.set(Kind::Video, n, "Width", QString::number(width))
        .set(Kind::Video, n, "Height", QString::number(height))
        .set(Kind::Video, n, "Duration", QStringLiteral("120000"))
        .set(Kind::Video, n, "FrameRate", QStringLiteral("25.000"));
}

// The probe ignores the path and reports fixed numbers, so a test decides whether the second count
// agrees with the fake's. It stands for a count that succeeded; a failed one is an empty optional.
KWStreamCountProbe counts(int video, int audio)
{
    return [video, audio](const QString &) { return std::optional<KWStreamCounts>(KWStreamCounts{video, audio}); };
}

// Taken before a step, this size marks where the step's own log lines begin.
qint64 logSize()
{
    return QFileInfo(KWCurrentLogFilePath()).size();
}

// The bytes are cut before they are decoded, because the offset is a byte count and not a number
// of characters.
QString logSince(qint64 offset)
{
    return QString::fromUtf8(readFile(KWCurrentLogFilePath()).mid(offset));
}

// The duration of a track record is in seconds, unlike the milliseconds of the MediaInfo texts:
// 5005 there is 5.005 here.
std::shared_ptr<KWTVideo> videoTrack(int width, int height, float duration)
{
    auto track = std::make_shared<KWTVideo>();
    track->setWidth(width);
    track->setHeight(height);
    track->setDuration(duration);
    return track;
}

std::shared_ptr<KWTAudio> audioTrack(const QString &language, int channels)
{
    auto track = std::make_shared<KWTAudio>();
    track->setLanguage(language);
    track->setChannel(channels);
    return track;
}

// The plain KWTSubtitle class is what makes this an embedded track; subtitle files are
// KWTExtSubtitle objects, and the item tells the two apart by class.
std::shared_ptr<KWTSubtitle> innerSubtitle(const QString &language)
{
    auto track = std::make_shared<KWTSubtitle>();
    track->setLanguage(language);
    return track;
}

// The item is built without a path or a probe. Its one track is also the selected one, since the
// video index of a new item is 0.
std::shared_ptr<KWFileNode> itemWithVideo(int width, int height, float duration)
{
    auto node = KWFileNode::createNode();
    node->videoTracks().append(videoTrack(width, height, duration));
    return node;
}

// A profile of 720 x 480 with phase bitrates 800/1000/1200 held within [minimum, maximum].
std::shared_ptr<KWProfile> makeProfile(int minimum = 300, int maximum = 8000)
{
    auto profile = std::make_shared<KWProfile>(QString());
    auto quality = std::make_shared<ZQVideoQuality>();
    quality->setMinVideoBitrate(minimum);
    quality->setMaxVideoBitrate(maximum);
    quality->setVideoBitratePhases({QStringLiteral("800"), QStringLiteral("1000"), QStringLiteral("1200")});
    // A profile keeps this value when no bitrate is recommended, so a test that reads 1000 knows
    // it was left alone and one that reads 900 knows it was changed.
    quality->setCurrentValue(QStringLiteral("1000"));
    profile->setVideoQuality(quality);
    auto resolution = std::make_shared<ZQVideoResolution>();
    resolution->setCurrentValue(QStringLiteral("720x480"));
    profile->setVideoResolution(resolution);
    return profile;
}

// The file group is the file item's subclass: predicates that ask for exactly a file item refuse
// it.
using SubclassNode = KWFileGroupNode;

// Both values belong to the whole process and outlive the test, so a test that calls this has to
// put them back at its end.
void setPreferredLanguages(const QString &audioLanguage, const QStringList &systemLanguages)
{
    KWSetting::shareSetting()->appSetting()->setAudioLanguage(audioLanguage);
    KWUserDefaults::standardUserDefaults().setObject(kKWAppleLanguagesKey, systemLanguages);
}

} // namespace

// ---- Probe text values ----

TEST(KWFileNodeTest, IntegerTextsTakeTheLastRunOfDigits)
{
    // Any character that is not a digit ends a run. "4113 (0x1011)" holds the runs 4113, 0 and
    // 1011 and gives 1011; "48.0 kHz" holds 48 and 0 and gives 0. A text without digits gives 0 as
    // well, and a number too large for int stops at INT_MAX.
    const std::pair<QString, int> cases[] = {
        {QStringLiteral("4113"), 4113},
        {QStringLiteral("4113 (0x1011)"), 1011},
        {QStringLiteral("189-128"), 128},
        {QStringLiteral("1 920"), 920},
        {QStringLiteral("48.0 kHz"), 0},
        {QStringLiteral("no digits"), 0},
        {QString(), 0},
        {QStringLiteral("99999999999999999999"), INT_MAX},
        // Only the first 127 bytes count: the 12 past them are not seen.
        {QStringLiteral("7") + QString(126, QLatin1Char(' ')) + QStringLiteral("12"), 7},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(KWIntFromMediaText(text), expected) << text.toStdString();
}

TEST(KWFileNodeTest, DecimalTextsAcceptOnlyDigitsAndOnePoint)
{
    // A sign, a unit, a space or a second point makes the whole text invalid instead of being cut
    // off, so "25 fps" is no value and not 25. A null text is valid and gives 0, so an absent
    // parameter does not count as damage.
    const std::pair<QString, std::optional<double>> cases[] = {
        {QStringLiteral("5005"), 5005.0},         {QStringLiteral("29.970"), 29.97},
        {QStringLiteral("5000.000000"), 5000.0},  {QString(), 0.0},
        {QStringLiteral("29.97 (29970/1000)"), std::nullopt},
        {QStringLiteral("25 fps"), std::nullopt}, {QStringLiteral("-1"), std::nullopt},
        {QStringLiteral("1.2.3"), std::nullopt},  {QStringLiteral("4980 / 5000"), std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        const std::optional<double> value = KWFloatFromMediaText(text);
        // Both sides have to agree on whether there is a value before either is dereferenced
        // below.
        ASSERT_EQ(value.has_value(), expected.has_value()) << text.toStdString();
        if (expected) {
            EXPECT_DOUBLE_EQ(*value, *expected) << text.toStdString();
        }
    }
}

// ---- Probing from MediaInfo texts ----

TEST(KWFileNodeTest, StreamTextsBecomeTrackRecords)
{
    FakeMediaInfo info;
    // Only the title tag is given here, so the performer and the comment must stay null further
    // down.
    info.set(Kind::General, 0, "Format", QStringLiteral("MPEG-TS"))
        .set(Kind::General, 0, "Movie", QStringLiteral("A Title"));
    info.set(Kind::Video, 0, "ID", QStringLiteral("4113 (0x1011)"))
        .set(Kind::Video, 0, "Width", QStringLiteral("1 920"))
        .set(Kind::Video, 0, "Height", QStringLiteral("1 080"))
        .set(Kind::Video, 0, "BitRate_Mode", QStringLiteral("VBR"))
        .set(Kind::Video, 0, "BitRate", QStringLiteral("8 000 000"))
        .set(Kind::Video, 0, "Duration", QStringLiteral("5005"))
        .set(Kind::Video, 0, "FrameRate", QStringLiteral("29.970"))
        .set(Kind::Video, 0, "Codec/String", QStringLiteral("AVC"))
        .set(Kind::Video, 0, "Codec/CC", QStringLiteral("avc1"))
        .set(Kind::Video, 0, "DisplayAspectRatio/String", QStringLiteral("16:9"))
        .set(Kind::Video, 0, "Duration/String", QStringLiteral("5 s 5 ms"));
    // A second video stream with nothing but an id: its defaults.
    info.set(Kind::Video, 1, "Width", QStringLiteral("640")).set(Kind::Video, 1, "BitRate_Mode", QStringLiteral("cbr"));
    info.set(Kind::Audio, 0, "ID", QStringLiteral("189-128"))
        .set(Kind::Audio, 0, "SamplingRate", QStringLiteral("48000"))
        .set(Kind::Audio, 0, "Channel(s)", QStringLiteral("6"))
        .set(Kind::Audio, 0, "Duration", QStringLiteral("5005"))
        .set(Kind::Audio, 0, "Codec", QStringLiteral("MPA1L3"))
        .set(Kind::Audio, 0, "Language/String", QStringLiteral("English"));
    info.set(Kind::Audio, 1, "Codec", QStringLiteral("AAC LC"));
    info.set(Kind::Text, 0, "CodecID", QStringLiteral("S_TEXT/UTF8"))
        .set(Kind::Text, 0, "Format", QStringLiteral("UTF-8"))
        .set(Kind::Text, 0, "Language/String", QStringLiteral("French"));
    // Text stream 1 exists by its count alone and has no parameters, so its record shows what a
    // subtitle track holds when MediaInfo tells nothing about it.
    info.setCount(Kind::Text, 2);

    auto node = KWFileNode::createNode();
    // The 1 stands for one file opened. The probe reports two video and two audio streams, as the
    // fake does, so sameStreams() holds; the two text streams play no part in the comparison.
    ASSERT_TRUE(node->loadMediaFileFromSource(info, 1, QStringLiteral("/x/a.ts"), counts(2, 2)));
    EXPECT_EQ(node->fileFormat(), QStringLiteral("MPEG-TS"));
    EXPECT_EQ(node->movie(), QStringLiteral("A Title"));
    EXPECT_TRUE(node->performer().isNull());
    EXPECT_TRUE(node->comment().isNull());
    EXPECT_TRUE(node->sameStreams());

    ASSERT_EQ(node->videoTracks().size(), 2);
    const KWTVideo &v = *node->videoTracks().at(0);
    // The id goes through the last-run rule: "4113 (0x1011)" becomes 1011, which are the digits of
    // the hexadecimal form read as a decimal number.
    EXPECT_EQ(v.vid(), 1011);
    EXPECT_EQ(v.width(), 920);
    EXPECT_EQ(v.height(), 80);
    // VBR is stored as 2, and the second stream's lower-case "cbr" as 1, so the mode is recognised
    // without regard to case at least for the latter.
    EXPECT_EQ(v.bitRateMode(), 2);
    EXPECT_EQ(v.bitRate(), 0);
    // 5005 milliseconds divided by 1000; the fraction of a second is kept for video.
    EXPECT_FLOAT_EQ(v.duration(), 5.005f);
    EXPECT_FLOAT_EQ(v.fps(), 29.97f);
    EXPECT_EQ(v.codec(), QStringLiteral("AVC"));
    EXPECT_EQ(v.codecCC(), QStringLiteral("avc1"));
    EXPECT_EQ(v.aspectRatio(), QStringLiteral("16:9"));
    // The text "16:9" is also split at the colon into two numbers, 16 and 9.
    EXPECT_FLOAT_EQ(v.aw(), 16);
    EXPECT_FLOAT_EQ(v.ah(), 9);
    const KWTVideo &bare = *node->videoTracks().at(1);
    // An absent id is -1, although an empty text would parse as 0, so the absence is handled
    // before the number is read. A text stream differs: without an id its sid is 0.
    EXPECT_EQ(bare.vid(), -1);
    EXPECT_EQ(bare.bitRate(), -1);
    EXPECT_EQ(bare.bitRateMode(), 1);
    EXPECT_EQ(bare.codec(), QStringLiteral("undef"));
    EXPECT_TRUE(bare.codecCC().isNull());
    // Without an aspect text the string reads "1:1" while the two numbers are 0 and 1, so code
    // that needs the ratio cannot take the one for the other.
    EXPECT_EQ(bare.aspectRatio(), QStringLiteral("1:1"));
    EXPECT_FLOAT_EQ(bare.aw(), 0);
    EXPECT_FLOAT_EQ(bare.ah(), 1);
    EXPECT_EQ(bare.durationString(), QStringLiteral("0"));

    ASSERT_EQ(node->audioTracks().size(), 2);
    const KWTAudio &a = *node->audioTracks().at(0);
    EXPECT_EQ(a.aid(), 128);
    EXPECT_EQ(a.samplingRate(), 48000);
    EXPECT_EQ(a.channel(), 6);
    // The same 5005 milliseconds that give 5.005 for video give 5 here: an audio duration keeps
    // whole seconds only.
    EXPECT_FLOAT_EQ(a.duration(), 5.0f);
    // "MPA1L3" is translated to a common name. The second stream's "AAC LC" is not in the
    // translation and is kept as it is.
    EXPECT_EQ(a.codec(), QStringLiteral("MP3"));
    EXPECT_EQ(a.language(), QStringLiteral("English"));
    EXPECT_EQ(node->audioTracks().at(1)->aid(), -1);
    EXPECT_EQ(node->audioTracks().at(1)->codec(), QStringLiteral("AAC LC"));
    EXPECT_TRUE(node->audioTracks().at(1)->language().isNull());

    ASSERT_EQ(node->subtitleTracks().size(), 2);
    EXPECT_EQ(node->subtitleTracks().at(0)->codecID(), QStringLiteral("S_TEXT/UTF8"));
    EXPECT_EQ(node->subtitleTracks().at(0)->language(), QStringLiteral("French"));
    EXPECT_EQ(node->subtitleTracks().at(1)->sid(), 0);
    EXPECT_EQ(node->subtitleTracks().at(1)->format(), QStringLiteral(" "));
}

TEST(KWFileNodeTest, AudioCodecNamesAreMapped)
{
    // Several library names can share one result, as both Layer 3 names do. A name without a
    // translation passes through unchanged, as "AC3" does, and a stream without a codec becomes
    // "undef".
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("MPA1L3"), QStringLiteral("MP3")},  {QStringLiteral("MPA2L3"), QStringLiteral("MP3")},
        {QStringLiteral("MPA1L2"), QStringLiteral("MP2")},  {QStringLiteral("161"), QStringLiteral("WMA")},
        {QStringLiteral("A_AAC/MPEG4/LC"), QStringLiteral("AAC")}, {QStringLiteral("AC3"), QStringLiteral("AC3")},
        {QString(), QStringLiteral("undef")},
    };
    FakeMediaInfo info;
    for (size_t i = 0; i < std::size(cases); ++i)
        info.set(Kind::Audio, i, "Codec", cases[i].first);
    // The loader works without an item and reads as many streams as the count says. The last case
    // has a null codec, but setting it still created its stream, so all seven positions exist.
    const auto tracks = KWFileNode::loadAudioInfoAudioCount(info, std::size(cases));
    ASSERT_TRUE(tracks);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(tracks->at(i)->codec(), cases[i].second) << cases[i].first.toStdString();
}

// Each file left out says why, as the loader tells the user: a file MediaInfo finds cut short
// is told as cut short whatever else it lacks (an MP4 without its index shows no stream).
TEST(KWFileNodeTest, FilesWithoutAUsableVideoStreamGiveNoItemAndSayWhy)
{
    using F = KWFileLoadFailure;
    // The mark sits in the general stream, so a file can be known as cut even when it shows no
    // video or audio stream at all.
    const auto cut = [](FakeMediaInfo &i) { i.set(Kind::General, 0, "IsTruncated", QStringLiteral("Yes")); };
    struct Case {
        const char *name;
        // The number of files the library opened, as passed to the loader; 0 means that the open
        // failed.
        size_t opened;
        std::function<void(FakeMediaInfo &)> fill;
        const char *logged;
        KWFileLoadFailure reason;
    };
    // The first case has a complete video stream, so the failed open alone must refuse it. Several
    // later cases come in pairs: sound without a picture is NoPicture in a whole file and CutShort
    // in a cut one, and a damaged value changes from CannotBeRead to CutShort in the same way.
    const Case cases[] = {
        {"not opened", 0, [](FakeMediaInfo &i) { addVideo(i, 0); }, "MediaInfo cannot read it", F::CannotBeRead},
        {"audio only", 1, [](FakeMediaInfo &i) { i.set(Kind::Audio, 0, "Codec", QStringLiteral("AAC")); },
         "no video stream", F::NoPicture},
        {"no size nor rate", 1, [](FakeMediaInfo &i) { i.set(Kind::Video, 0, "Duration", QStringLiteral("10")); },
         "no video stream has a picture size", F::NoPicture},
        {"damaged frame rate", 1,
         [](FakeMediaInfo &i) { addVideo(i, 0).set(Kind::Video, 0, "FrameRate", QStringLiteral("29.97 (30000/1001)")); },
         "convert 29.97 (30000/1001) to float value failed...", F::CannotBeRead},
        {"damaged audio duration", 1,
         [](FakeMediaInfo &i) { addVideo(i, 0).set(Kind::Audio, 0, "Duration", QStringLiteral("5 s")); },
         "a stream value is damaged", F::CannotBeRead},
        {"no stream", 1, [](FakeMediaInfo &) {}, "it has no video stream and no audio stream", F::NoPictureOrSound},
        {"unknown format", 1, [](FakeMediaInfo &i) { i.set(Kind::General, 0, "Format", QString()); },
         "MediaInfo does not know its format", F::CannotBeRead},
        {"cut without index", 1, cut, "it is cut short (its end is missing)", F::CutShort},
        {"cut with sound only", 1,
         [&](FakeMediaInfo &i) {
             cut(i);
             i.set(Kind::Audio, 0, "Codec", QStringLiteral("AAC"));
         },
         "it is cut short (its end is missing), and so it has no video stream", F::CutShort},
        {"cut with a damaged value", 1,
         [&](FakeMediaInfo &i) {
             cut(i);
             addVideo(i, 0).set(Kind::Video, 0, "Duration", QStringLiteral("n/a"));
         },
         "it is cut short (its end is missing), and so a stream value is damaged", F::CutShort},
    };
    for (const Case &c : cases) {
        FakeMediaInfo info;
        info.set(Kind::General, 0, "Format", QStringLiteral("MPEG-4"));
        // The case runs after the default format is set, so it can blank that format again, as
        // "unknown format" does.
        c.fill(info);
        const qint64 offset = logSize();
        auto node = KWFileNode::createNode();
        // The loader is called on an item made beforehand, so the reason and the format can still
        // be read from it after a failure; the factory functions would return no item at all.
        EXPECT_FALSE(node->loadMediaFileFromSource(info, c.opened, QStringLiteral("/x/f.mp4"), counts(1, 1))) << c.name;
        EXPECT_TRUE(logSince(offset).contains(QLatin1String(c.logged))) << c.name << ": " << logSince(offset).toStdString();
        // The cast to int makes a mismatch print as two numbers.
        EXPECT_EQ(int(node->loadFailure()), int(c.reason)) << c.name;
        // The general stream is read even when the open failed.
        EXPECT_EQ(node->fileFormat(), info.get(Kind::General, 0, "Format")) << c.name;
    }

    // A cut file whose streams still read (its index at the front) is loaded as before.
    FakeMediaInfo readable;
    cut(readable);
    // No format is set here, yet the load succeeds: an unknown format is a reason to refuse a file
    // that shows no stream, and not one whose video stream can be read.
    addVideo(readable, 0);
    auto node = KWFileNode::createNode();
    EXPECT_TRUE(node->loadMediaFileFromSource(readable, 1, QStringLiteral("/x/f.mp4"), counts(1, 0)));
    EXPECT_EQ(int(node->loadFailure()), int(F::None));
}

TEST(KWFileNodeTest, AFileNamedInLatin1GivesNoItemAndSaysWhy)
{
    // Qt decodes the name with U+FFFD for the byte it cannot read; that path names nothing.
    const QByteArray latin1 = QFile::encodeName(makeTempDir()) + "/caf\xe9.mp4";
    // The file is created from raw bytes, because a QString cannot carry the single byte e9
    // through to the file system in a UTF-8 setup.
    const int fd = ::open(latin1.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    // The file has to exist, or the refusal would prove no more than that of an absent file.
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString path = QFile::decodeName(latin1);

    const qint64 offset = logSize();
    EXPECT_FALSE(KWFileNode::fileNodeWithFile(path));
    EXPECT_TRUE(logSince(offset).contains(path + QStringLiteral(": the file name is not valid UTF-8")))
        << logSince(offset).toStdString();
}

TEST(KWFileNodeTest, StreamCountsAreCrossCheckedWithTheAvEncoder)
{
    FakeMediaInfo info;
    addVideo(info, 0).set(Kind::Audio, 0, "Codec", QStringLiteral("AAC"));
    // A dropped stream still counts: the compared numbers are MediaInfo's counts.
    info.set(Kind::Video, 1, "Duration", QStringLiteral("0"));

    struct Case {
        KWStreamCountProbe probe;
        bool same;
        int warnings;
    };
    // MediaInfo counts two video streams and one audio stream, so (2, 1) agrees although only one
    // video track is kept. A difference in either number gives a single warning. When the second
    // count fails there is nothing to compare: the item is not marked as having the same streams,
    // but no warning is logged.
    const Case cases[] = {
        {counts(2, 1), true, 0},
        {counts(1, 2), false, 1},
        {counts(2, 2), false, 1},
        {[](const QString &) { return std::optional<KWStreamCounts>(); }, false, 0},
    };
    for (const Case &c : cases) {
        const qint64 offset = logSize();
        auto node = KWFileNode::createNode();
        ASSERT_TRUE(node->loadMediaFileFromSource(info, 1, QStringLiteral("/x/f.mp4"), c.probe));
        // Video stream 1 has no picture size and is dropped from the tracks, which is what makes
        // the kept tracks differ from the compared count of 2.
        EXPECT_EQ(node->videoTracks().size(), 1);
        EXPECT_EQ(node->sameStreams(), c.same);
        EXPECT_EQ(logSince(offset).count(kKWStreamCountWarning), c.warnings);
    }
}

// ---- Default choices ----

TEST(KWFileNodeTest, OutputNameAndTagsComeFromTheFile)
{
    auto tagged = KWFileNode::createNode();
    tagged->setPath(QStringLiteral("/films/holiday.2019.mkv"));
    tagged->setMovie(QStringLiteral("Our Holiday"));
    tagged->setPerformer(QStringLiteral("The Family"));
    tagged->setComment(QStringLiteral("summer"));
    // This reads the path and the tags, so they have to be set first. A probe would have filled
    // them in from the file.
    tagged->initializeConfigOnDidLoadVideoInfo();
    const KWNodeInfo &info = *tagged->nodeInfo();
    EXPECT_EQ(info.displayName(), QStringLiteral("Our Holiday"));
    // Only the last extension is removed, so "holiday.2019.mkv" keeps its "2019". The title tag
    // changes the display name but not the name of the output file.
    EXPECT_EQ(info.outputName(), QStringLiteral("holiday.2019"));
    EXPECT_EQ(info.genre(), QStringLiteral("Video"));
    EXPECT_EQ(info.artist(), QStringLiteral("The Family"));
    EXPECT_EQ(info.comments(), QStringLiteral("summer"));

    auto plain = KWFileNode::createNode();
    plain->setPath(QStringLiteral("/films/clip"));
    plain->initializeConfigOnDidLoadVideoInfo();
    // Without a title tag the display name falls back to the file name, and the artist to its
    // default, while the comment has no fallback and stays null.
    EXPECT_EQ(plain->nodeInfo()->displayName(), QStringLiteral("clip"));
    EXPECT_EQ(plain->nodeInfo()->artist(), QStringLiteral("Velmora"));
    EXPECT_TRUE(plain->nodeInfo()->comments().isNull());
}

TEST(KWFileNodeTest, DefaultAudioTrackFollowsThePreferredLanguages)
{
    using Tracks = QList<std::pair<QString, int>>;
    struct Case {
        QString preferred;
        QStringList system;
        Tracks tracks;
        int expected;
    };
    // In the first case three tracks are English with 2, 6 and 6 channels: the most channels win,
    // and the earlier of two equals, so index 2. Names match without regard to case. If no track
    // has the preferred language the system languages are tried, so fr-FR picks French, and after
    // them index 0. Without tracks, or with a null preferred language, the result is -1.
    const Case cases[] = {
        {QStringLiteral("English"), {QStringLiteral("en")},
         {{QStringLiteral("English"), 2}, {QStringLiteral("French"), 6}, {QStringLiteral("English"), 6},
          {QStringLiteral("English"), 6}},
         2},
        {QStringLiteral("english"), {}, {{QStringLiteral("French"), 2}, {QStringLiteral("ENGLISH"), 2}}, 1},
        {QStringLiteral("English"), {QStringLiteral("fr-FR")},
         {{QStringLiteral("German"), 2}, {QStringLiteral("French"), 2}}, 1},
        {QStringLiteral("English"), {QStringLiteral("xx")}, {{QStringLiteral("German"), 2}, {QStringLiteral("French"), 2}}, 0},
        {QStringLiteral("English"), {QStringLiteral("fr")}, {}, -1},
        {QString(), {QStringLiteral("fr")}, {{QStringLiteral("French"), 2}}, -1},
        // The twelve values the preferences store, each against its track's language name.
        {QStringLiteral("Chinese"), {}, {{QStringLiteral("Dutch"), 2}, {QStringLiteral("Chinese"), 2}}, 1},
        {QStringLiteral("Deutsch"), {}, {{QStringLiteral("Dutch"), 2}, {QStringLiteral("German"), 2}}, 1},
        {QStringLiteral("English"), {}, {{QStringLiteral("Dutch"), 2}, {QStringLiteral("English"), 2}}, 1},
        {QStringLiteral("Espanol"), {}, {{QStringLiteral("Dutch"), 2}, {QStringLiteral("Spanish"), 2}}, 1},
        {QStringLiteral("Francais"), {}, {{QStringLiteral("Dutch"), 2}, {QStringLiteral("French"), 2}}, 1},
        {QStringLiteral("Italiano"), {}, {{QStringLiteral("Dutch"), 2}, {QStringLiteral("Italian"), 2}}, 1},
        {QStringLiteral("Korean"), {}, {{QStringLiteral("Dutch"), 2}, {QStringLiteral("Korean"), 2}}, 1},
        {QStringLiteral("Latin"), {}, {{QStringLiteral("Dutch"), 2}, {QStringLiteral("Latin"), 2}}, 1},
        {QStringLiteral("Portugues"), {}, {{QStringLiteral("Dutch"), 2}, {QStringLiteral("Portuguese"), 2}}, 1},
        {QStringLiteral("Russian"), {}, {{QStringLiteral("Dutch"), 2}, {QStringLiteral("Russian"), 2}}, 1},
        {QStringLiteral("Thai"), {}, {{QStringLiteral("Dutch"), 2}, {QStringLiteral("Thai"), 2}}, 1},
        {QStringLiteral("Japanese"), {}, {{QStringLiteral("Dutch"), 2}, {QStringLiteral("Japanese"), 2}}, 1},
    };
    for (const Case &c : cases) {
        // Both lists are set for every case, since the values of the previous one would otherwise
        // still apply.
        setPreferredLanguages(c.preferred, c.system);
        auto node = KWFileNode::createNode();
        for (const auto &[language, channels] : c.tracks)
            node->audioTracks().append(audioTrack(language, channels));
        // The choice is made from the tracks present at this moment, so they have to be appended
        // before the call.
        node->initializeTracksIndexOnDidLoadVideoInfo();
        // In the cases for the stored values a Dutch track comes first and the system list is
        // empty. Index 1 therefore proves a real match, such as Deutsch with German, because the
        // fallback would give 0.
        EXPECT_EQ(node->setting()->audioIndex(), c.expected) << c.preferred.toStdString() << " / "
                                                             << c.system.join(',').toStdString();
        // The video index is 0 even though these items have no video track, so code that uses it
        // must check it against the list.
        EXPECT_EQ(node->setting()->videoIndex(), 0);
        EXPECT_EQ(node->setting()->subtitleIndex(), -1);
    }
    // The loop above uses only EXPECT checks, which do not leave the test, so these two lines are
    // reached after a failure too.
    KWSetting::shareSetting()->appSetting()->setAudioLanguage(kKWDefaultAudioLanguage);
    KWUserDefaults::standardUserDefaults().removeObjectForKey(kKWAppleLanguagesKey);
}

// ---- Subtitle files beside the video ----

TEST(KWFileNodeTest, SubtitleNamesMatchTheVideoBaseName)
{
    struct Case {
        const char *subtitle;
        const char *video;
        bool match;
    };
    // The video's name has to match from the start of the subtitle's name: "Mov" is too short and
    // "the Movie" begins differently. Anything may follow it. Case is ignored beyond ASCII as
    // well, so "ÉTÉ 2" belongs to "été". A name with "?" or "*" also matches.
    const Case cases[] = {
        {"movie", "Movie", true},         {"Movie.en", "Movie", true},  {"MOVIE-forced", "Movie", true},
        {"Other", "Movie", false},        {"Mov", "Movie", false},      {"the Movie", "Movie", false},
        {"Movie 2", "Movie ?", true},     {"Movie x", "Movie*", true},  {"ÉTÉ 2", "été", true},
        {"Película.es", "película", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KWSubtitleNameMatchesVideo(QString::fromUtf8(c.subtitle), QString::fromUtf8(c.video)), c.match)
            << c.subtitle << " / " << c.video;
}

TEST(KWFileNodeTest, SubtitleFilesBesideTheVideoJoinAsExternalTracks)
{
    const QString folder = makeTempDir();
    // Three of these belong to the movie. The others each fail one condition: another name,
    // another extension, a subfolder, or being the video itself. "SRT" in upper case still counts
    // as the extension.
    for (const char *name : {"movie.srt", "Movie.en.srt", "MOVIE-forced.SRT", "Other.srt", "Movie.en.ass",
                             "sub/Movie.srt", "Movie.mkv"})
        writeFile(folder + QLatin1Char('/') + QLatin1String(name), "1\n00:00:00,000 --> 00:00:01,000\nHi\n\n");
    // The folder here and the FIFO below have matching names and the right extension, so only a
    // check for regular files keeps them out. Opening the FIFO for reading would also block the
    // test.
    QDir().mkpath(folder + QStringLiteral("/Movie.folder.srt"));
    ASSERT_EQ(mkfifo(QFile::encodeName(folder + QStringLiteral("/Movie.fifo.srt")).constData(), 0600), 0);

    auto node = KWFileNode::createNode();
    node->setPath(folder + QStringLiteral("/Movie.mkv"));
    // A track that is already present keeps position 0, and the files are appended behind it,
    // which is why the loop below starts at 1.
    node->subtitleTracks().append(innerSubtitle(QStringLiteral("English")));
    // The argument tells where to look, but the base name to match comes from the item's path, so
    // the path has to be set first.
    node->loadExtraSubtitleAtPath(folder);

    QStringList names;
    for (int i = 1; i < node->subtitleTracks().size(); ++i) {
        auto external = std::dynamic_pointer_cast<KWTExtSubtitle>(node->subtitleTracks().at(i));
        // A track of another class would be a null pointer on the next line.
        ASSERT_TRUE(external);
        names << QFileInfo(external->path()).fileName();
    }
    // Name order in bytes: upper case first.
    EXPECT_EQ(names, (QStringList{QStringLiteral("MOVIE-forced.SRT"), QStringLiteral("Movie.en.srt"),
                                  QStringLiteral("movie.srt")}));
    // Subtitle files that are found are only offered; none of them becomes the chosen one.
    EXPECT_EQ(node->setting()->subtitleIndex(), -1);
}

// ---- Edits ----

TEST(KWFileNodeTest, TrimTimesAreFractionsOfTheSelectedTrack)
{
    auto node = itemWithVideo(1280, 720, 120.0f);
    node->setTrimStartTime(30);
    // Despite its name the percent is a fraction from 0 to 1: 30 seconds of 120 are 0.25.
    EXPECT_FLOAT_EQ(node->setting()->trimStartPercent(), 0.25f);
    EXPECT_EQ(node->trimStartTime(), 30u);
    node->setting()->setTrimEndPercent(0.999f);
    // 0.999 of 120 seconds is 119.88, and the fraction is cut off, not rounded.
    EXPECT_EQ(node->trimEndTime(), 119u);
    node->setTrimEndTime(60);
    EXPECT_FLOAT_EQ(node->setting()->trimEndPercent(), 0.5f);

    // A track without duration, and an index past the tracks: no division by zero.
    for (auto broken : {itemWithVideo(1280, 720, 0.0f), KWFileNode::createNode()}) {
        // The first item has a duration of 0 and the second no track at all. In both the times are
        // dropped and the fractions stay 0, so reading them back gives 0 too.
        broken->setTrimStartTime(30);
        broken->setTrimEndTime(60);
        EXPECT_FLOAT_EQ(broken->setting()->trimStartPercent(), 0.0f);
        EXPECT_FLOAT_EQ(broken->setting()->trimEndPercent(), 0.0f);
        EXPECT_EQ(broken->trimStartTime(), 0u);
        EXPECT_EQ(broken->currentVideoTrackDuration(), 0);
    }
}

TEST(KWFileNodeTest, RectanglesAreFractionsOfTheSelectedTrack)
{
    auto node = itemWithVideo(1280, 720, 10.0f);
    node->setCropRect({128, 72, 1024, 576});
    // Each value is divided by the side it lies along: 128 / 1280 and 72 / 720 give 0.1, and 1024
    // / 1280 and 576 / 720 give 0.8. The stored crop therefore does not depend on the size of the
    // picture.
    EXPECT_EQ(node->setting()->cropRectPercent(), (KWFloatRect{0.1f, 0.1f, 0.8f, 0.8f}));
    // An empty crop rectangle is ignored and the previous one stays. The watermark rectangle below
    // behaves differently: there an empty one clears the stored value.
    node->setCropRect({});
    EXPECT_EQ(node->setting()->cropRectPercent(), (KWFloatRect{0.1f, 0.1f, 0.8f, 0.8f}));
    // Reading multiplies the fractions by the track's size again, which can leave tiny rounding
    // differences, so the comparison allows for them.
    const KWFloatRect crop = node->cropRect();
    EXPECT_FLOAT_EQ(crop.x, 128);
    EXPECT_FLOAT_EQ(crop.height, 576);

    node->setWatermarkRect({640, 360, 320, 180});
    // 640 / 1280 and 360 / 720 give 0.5, and 320 / 1280 and 180 / 720 give 0.25.
    EXPECT_EQ(node->setting()->watermarkRectPercent(), (KWFloatRect{0.5f, 0.5f, 0.25f, 0.25f}));
    node->setWatermarkRect({});
    EXPECT_EQ(node->setting()->watermarkRectPercent(), KWFloatRect());

    // Sides of size 0 give fractions of 0, never infinities.
    auto flat = itemWithVideo(1280, 0, 10.0f);
    flat->setCropRect({128, 72, 1024, 576});
    // The two axes are handled separately: with a height of 0 the vertical values become 0, while
    // the horizontal ones are still 0.1 and 0.8.
    EXPECT_EQ(flat->setting()->cropRectPercent(), (KWFloatRect{0.1f, 0.0f, 0.8f, 0.0f}));
}

TEST(KWFileNodeTest, SelectedTrackSizeAndDuration)
{
    auto node = itemWithVideo(1280, 720, 0.0f);
    node->setResolutionOfSelectedVideoTrack(QSizeF(853.9, 480.2));
    // The sides are stored as whole pixels with the fraction cut off, so 853.9 becomes 853 and not
    // 854.
    EXPECT_EQ(node->resolutionOfSelectedVideoTrack(), QSizeF(853, 480));
    // A duration can be set only while the track has none. The probed track further down has 94.5
    // seconds and keeps them when 95 is offered.
    node->setCurrentVideoTrackDuration(95);
    EXPECT_FLOAT_EQ(node->videoTracks().at(0)->duration(), 95.0f);

    auto probed = itemWithVideo(1280, 720, 94.5f);
    probed->setCurrentVideoTrackDuration(95);
    EXPECT_FLOAT_EQ(probed->videoTracks().at(0)->duration(), 94.5f);
    // The item reports whole seconds, so 94.5 is read as 94, although the track keeps the exact
    // value.
    EXPECT_EQ(probed->currentVideoTrackDuration(), 94);
    // A side of -1 means that the aspect is unknown, since this track was never given one.
    EXPECT_EQ(probed->aspectOfSelectedVideoTrack(), QSizeF(-1, -1));
}

TEST(KWFileNodeTest, CopiedSettingsKeepIndexesWithinTheItemsTracks)
{
    // An audio index that names none of the target's tracks keeps the target's own choice: -1
    // (a source without audio) must not silence the others.
    struct Case {
        // The first number is the source's audio index, the next three are the target's track
        // counts and its own audio index, and the last two are the indexes expected after the
        // copy.
        int sourceAudio;
        int videos, audios, ownAudio;
        int video, audio;
    };
    const Case cases[] = {
        {3, 2, 4, 0, 1, 3},     // within the target's tracks: taken
        {3, 1, 1, 0, 0, 0},     // past them: the target's own
        {-1, 2, 2, 1, 1, 1},    // a source without audio: the target's own
        {3, 2, 0, -1, 1, -1},   // a target without audio stays without
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "source audio " << c.sourceAudio << ", target audios " << c.audios);
        auto source = KWFileNode::createNode();
        // The source needs no tracks of its own: its setting holds bare numbers, and they are
        // checked against the target's lists when they are copied.
        source->setting()->setVideoIndex(1);
        source->setting()->setAudioIndex(c.sourceAudio);
        source->setting()->setSubtitleIndex(0);
        source->setting()->setMirror(true);
        source->setting()->setTrimStartPercent(0.25f);
        auto target = KWFileNode::createNode();
        for (int i = 0; i < c.videos; ++i)
            target->videoTracks().append(videoTrack(640, 480, 10));
        for (int i = 0; i < c.audios; ++i)
            target->audioTracks().append(audioTrack(QStringLiteral("English"), 2));
        // The target's own choice has to be in place before the copy, because it is what remains
        // when the source's index does not fit.
        target->setting()->setAudioIndex(c.ownAudio);
        target->subtitleTracks().append(innerSubtitle(QStringLiteral("English")));
        target->setEditSetting(source->editSetting());
        // The target gets its own setting object; with a shared one, a later edit to one item
        // would change the other.
        EXPECT_NE(target->setting(), source->setting());
        // The source's index 1 fits a target with two video tracks. With a single track it is out
        // of range, and the result is 0.
        EXPECT_EQ(target->setting()->videoIndex(), c.video);
        EXPECT_EQ(target->setting()->audioIndex(), c.audio);
        // The source's index 0 would fit the target's one subtitle, yet the result is -1: the
        // choice of a subtitle is not carried from one item to another.
        EXPECT_EQ(target->setting()->subtitleIndex(), -1);
        EXPECT_TRUE(target->isMirror());
        EXPECT_FLOAT_EQ(target->setting()->trimStartPercent(), 0.25f);
    }

    // A setting of another kind brings its edits; the item's own track choice stays.
    auto other = std::make_shared<KWBaseEditSetting>();
    other->setRotationAngle(90);
    auto target = KWFileNode::createNode();
    target->audioTracks().append(audioTrack(QStringLiteral("English"), 2));
    target->setting()->setAudioIndex(0);
    target->setEditSetting(other);
    EXPECT_EQ(target->rotationAngle(), 90u);
    EXPECT_EQ(target->setting()->audioIndex(), 0);
}

// ---- Subtitle choice ----

TEST(KWFileNodeTest, SubtitleChoiceKinds)
{
    auto node = KWFileNode::createNode();
    node->subtitleTracks() << innerSubtitle(QStringLiteral("English")) << innerSubtitle(QString())
                           << KWTExtSubtitle::extSubtitleTrack(QStringLiteral("/none/x.srt"));
    // Each row is the subtitle index, the expected kind and the expected embedded position. Index
    // 2 is the file, so the kind is 1 and the position falls back to 0. Index 1 is embedded, so
    // the kind is 0 and the position 1. No choice at all reads like the first embedded track.
    const std::tuple<int, int, int> cases[] = {{2, 1, 0}, {1, 0, 1}, {-1, 0, 0}, {0, 0, 0}};
    for (const auto &[index, type, inner] : cases) {
        node->setting()->setSubtitleIndex(index);
        EXPECT_EQ(node->indexOfSubtitleType(), type) << index;
        EXPECT_EQ(node->indexOfInnerSubtitle(), inner) << index;
    }
    // The external file is left out, the numbers count from 1, and a track without a language is
    // shown as "undef".
    EXPECT_EQ(node->innerSubtitlesName(), (QStringList{QStringLiteral("Track1 [English]"), QStringLiteral("Track2 [undef]")}));

    auto externalOnly = KWFileNode::createNode();
    externalOnly->subtitleTracks() << KWTExtSubtitle::extSubtitleTrack(QStringLiteral("/none/x.srt"));
    // Nothing is chosen here either, but without any embedded track the kind is 1, where the item
    // above gives 0 for the same index.
    EXPECT_EQ(externalOnly->indexOfSubtitleType(), 1);
    // The list holds one placeholder text instead of being empty, so its length does not tell how
    // many embedded tracks there are.
    EXPECT_EQ(externalOnly->innerSubtitlesName(), QStringList{QStringLiteral("No Subtitle")});
}

TEST(KWFileNodeTest, SelectingASubtitle)
{
    auto node = KWFileNode::createNode();
    node->subtitleTracks() << innerSubtitle(QStringLiteral("English")) << innerSubtitle(QStringLiteral("French"))
                           << innerSubtitle(QStringLiteral("German"));
    node->selectSubtitleAtIndexExtraSubtitle(1, false);
    EXPECT_EQ(node->setting()->subtitleIndex(), -1) << "disabled: nothing changes";
    node->setEnableSubtitleEdit(true);
    node->selectSubtitleAtIndexExtraSubtitle(1, false);
    EXPECT_EQ(node->setting()->subtitleIndex(), 1);
    // A position past the three tracks clears the choice; it does not keep the earlier index 1.
    node->selectSubtitleAtIndexExtraSubtitle(5, false);
    EXPECT_EQ(node->setting()->subtitleIndex(), -1);
    // With true the position is not used and the last track is taken: 3 - 1 = 2. The external
    // subtitle is expected at the end of the list.
    node->selectSubtitleAtIndexExtraSubtitle(0, true);
    EXPECT_EQ(node->setting()->subtitleIndex(), 2);
    // Subtitles switched off clear the choice, so nothing is burnt in.
    node->setEnableSubtitleEdit(false);
    node->selectSubtitleAtIndexExtraSubtitle(0, false);
    EXPECT_EQ(node->setting()->subtitleIndex(), -1);

    auto empty = KWFileNode::createNode();
    empty->setEnableSubtitleEdit(true);
    // The last position of an empty list is 0 - 1 = -1, which is also the value for no choice.
    empty->selectSubtitleAtIndexExtraSubtitle(0, true);
    EXPECT_EQ(empty->setting()->subtitleIndex(), -1);
}

TEST(KWFileNodeTest, ExternalSubtitleAttributes)
{
    const QString folder = makeTempDir();
    const QString first = writeFile(folder + QStringLiteral("/a.srt"), "1\n00:00:00,000 --> 00:00:01,000\nHi\n\n");
    const QString second = writeFile(folder + QStringLiteral("/b.srt"), "1\n00:00:00,000 --> 00:00:01,000\nYo\n\n");

    auto node = KWFileNode::createNode();
    node->subtitleTracks() << innerSubtitle(QStringLiteral("English"));
    // Without an external subtitle: the class defaults, and setters do nothing.
    node->setExtraSubtitleLanguage(QStringLiteral("fr"));
    // The language set just before has no external track to go to and is lost, so the getters
    // return the defaults and not "fr".
    EXPECT_EQ(node->extraSubtitlePath(), QStringLiteral(""));
    EXPECT_EQ(node->extraSubtitleCodePage(), QStringLiteral("UTF-8"));
    EXPECT_EQ(node->extraSubtitleLanguage(), QStringLiteral("en"));
    EXPECT_EQ(node->extraSubtitleFontSize(), 12u);

    node->addExtraSubtitle(first);
    ASSERT_EQ(node->subtitleTracks().size(), 2);
    node->setExtraSubtitleLanguage(QStringLiteral("fr"));
    node->setExtraSubtitleFontSize(20);
    // The new file takes the place of the old one, and the language and font size that were set
    // for the old one carry over to it.
    node->addExtraSubtitle(second);
    ASSERT_EQ(node->subtitleTracks().size(), 2) << "the external subtitle is replaced, not added";
    EXPECT_EQ(node->extraSubtitlePath(), second);
    EXPECT_EQ(node->extraSubtitleLanguage(), QStringLiteral("fr"));
    EXPECT_EQ(node->extraSubtitleFontSize(), 20u);
}

// ---- Profile and tags ----

TEST(KWFileNodeTest, AudioChannelOfTheChosenTrack)
{
    auto node = KWFileNode::createNode();
    node->audioTracks() << audioTrack(QStringLiteral("English"), 6);
    node->setting()->setAudioIndex(0);
    EXPECT_EQ(node->audioChannelOfSelectTrack(), 6);
    node->setting()->setAudioIndex(-1);
    // 100 stands for no limit from this item. It is returned when no track is chosen and also when
    // the index points past the list, as 4 does with one track.
    EXPECT_EQ(node->audioChannelOfSelectTrack(), 100);
    node->setting()->setAudioIndex(4);
    EXPECT_EQ(node->audioChannelOfSelectTrack(), 100);
}

TEST(KWFileNodeTest, FirstProfileGetsARecommendedBitrateAndEveryProfileIsCopied)
{
    auto node = itemWithVideo(720, 480, 10.0f);
    // The rest of the test relies on this: a new item that already had a profile would get no
    // recommendation for the next one.
    ASSERT_EQ(node->profile(), nullptr) << "no last-used profile in a fresh test process";
    auto first = makeProfile();
    // The recommendation is written into the profile passed in, and the copy is taken after that,
    // so the caller's profile and the item's both read 900.
    node->setCurProfileOfSelectTrack(first);
    EXPECT_EQ(first->videoQuality()->currentValue(), QStringLiteral("900")) << "the given profile itself is changed";
    ASSERT_NE(node->profile(), nullptr);
    // The item holds a copy, so later changes to the caller's profile do not reach it.
    EXPECT_NE(node->profile(), first);
    EXPECT_EQ(node->curProfileOfSelectTrack()->videoQuality()->currentValue(), QStringLiteral("900"));

    auto second = makeProfile();
    // The item has a profile by now, so this one is copied with its 1000 unchanged.
    node->setProfile(second);
    EXPECT_EQ(second->videoQuality()->currentValue(), QStringLiteral("1000")) << "only the first profile";
    EXPECT_NE(node->profile(), second);
    node->setProfile(nullptr);
    EXPECT_EQ(node->profile(), nullptr);
}

TEST(KWFileNodeTest, RecommendedBitrateDependsOnTheItemsClass)
{
    // With a maximum of 1150 the bitrate of the third case ends exactly at the limit, which shows
    // that a recommendation is held within the profile's bounds.
    const auto profile = makeProfile(300, 1150);
    struct Case {
        int width, height, phase;
        float expected;
    };
    const Case cases[] = {{640, 480, 0, 800}, {720, 480, 0, 900}, {720, 480, 1, 1150}, {1920, 1080, 0, 800}};
    for (const Case &c : cases) {
        auto node = itemWithVideo(c.width, c.height, 10);
        auto carried = makeProfile();
        // The phase is read from the profile the item carries, while the bitrates come from the
        // profile passed to the function. It has to be set before setProfile, because the item
        // takes a copy.
        carried->setQualityPhase(c.phase);
        node->setProfile(carried);
        EXPECT_FLOAT_EQ(KWRecommendBitrateResolution(*profile, node.get(), QSizeF(720, 480)), c.expected)
            << c.width << "x" << c.height << " phase " << c.phase;
    }
    // The group has the same track size as the case that gives 900, but a subclass gets no
    // recommendation, so the profile's current value of 1000 comes back. A null item is treated
    // the same way.
    auto group = KWFileNode::createNode<SubclassNode>();
    group->videoTracks().append(videoTrack(720, 480, 10));
    EXPECT_FLOAT_EQ(KWRecommendBitrateResolution(*profile, group.get(), QSizeF(720, 480)), 1000.0f);
    EXPECT_FLOAT_EQ(KWRecommendBitrateResolution(*profile, nullptr, QSizeF(720, 480)), 1000.0f);
}

TEST(KWFileNodeTest, TagsFromAnotherItemKeepTheOutputName)
{
    auto node = KWFileNode::createNode();
    node->nodeInfo()->setOutputName(QStringLiteral("mine"));
    auto info = std::make_shared<KWNodeInfo>();
    info->setOutputName(QStringLiteral("theirs"));
    info->setDisplayName(QStringLiteral("Title"));
    info->setArtist(QStringLiteral("Artist"));
    info->setGenre(QStringLiteral("Drama"));
    info->setComments(QStringLiteral("note"));
    // The texts are copied into the info object the item already has. The output name is left out,
    // since two items with the same output name would write to the same file name.
    node->setNodeInfoOfSelectTrack(info);
    EXPECT_EQ(node->nodeInfo()->outputName(), QStringLiteral("mine"));
    EXPECT_EQ(node->nodeInfo()->displayName(), QStringLiteral("Title"));
    EXPECT_EQ(node->nodeInfo()->artist(), QStringLiteral("Artist"));
    EXPECT_EQ(node->nodeInfo()->genre(), QStringLiteral("Drama"));
    EXPECT_EQ(node->nodeInfo()->comments(), QStringLiteral("note"));
    EXPECT_NE(node->nodeInfo(), info);

    // Without an info object the copy is dropped and none is created, so the getter still returns
    // null.
    node->setNodeInfo(nullptr);
    node->setNodeInfoOfSelectTrack(info);   // nothing to copy into
    EXPECT_EQ(node->nodeInfoOfSelectTrack(), nullptr);
}

// ---- Player arguments and class predicates ----

TEST(KWFileNodeTest, PlayerArgumentsChooseTheAudioStream)
{
    auto node = KWFileNode::createNode();
    node->setPath(QStringLiteral("/v/a.ts"));
    auto track = audioTrack(QStringLiteral("English"), 2);
    // The id 257 differs from the track's position 1, so the arguments show which of the two was
    // used.
    track->setAid(257);
    node->audioTracks() << audioTrack(QStringLiteral("French"), 2) << track;
    node->setting()->setAudioIndex(1);
    const QStringList prefix{QStringLiteral("/v/a.ts"), QStringLiteral("-identify"), QStringLiteral("-slave")};

    // A transport stream passes the id of the chosen track, 257. The same item declared as MPEG-4
    // passes the track's position in the list, 1, so the format has to be known before the
    // arguments are built.
    node->setFileFormat(QStringLiteral("MPEG-TS"));
    EXPECT_EQ(node->ZQMPlayerPlaybackParameters(), prefix + QStringList({QStringLiteral("-aid"), QStringLiteral("257")}));
    node->setFileFormat(QStringLiteral("MPEG-4"));
    EXPECT_EQ(node->ZQMPlayerPlaybackParameters(), prefix + QStringList({QStringLiteral("-aid"), QStringLiteral("1")}));
    node->setting()->setAudioIndex(-1);
    EXPECT_EQ(node->ZQMPlayerPlaybackParameters(), prefix + QStringList{QStringLiteral("-nosound")});
    EXPECT_TRUE(node->ZQMPlayerPlaybackRequestNewUpdateCommands().isEmpty());
}

TEST(KWFileNodeTest, ContainerPredicatesTestExactlyAFileItem)
{
    using Predicate = bool (*)(const ZQBasicMediaNode *);
    struct Case {
        const char *name;
        Predicate predicate;
        const char *format;
        bool file;
        bool subclass;
    };
    // Most container predicates ask for exactly a file item, so the subclass is refused even with
    // the right format; the AVI one accepts both. The id mapping works by exclusion: only a plain
    // Matroska or program stream item is refused, and the subclass therefore passes with any
    // format here.
    const Case cases[] = {
        {"ts", KWIsTransportStreamNode, "MPEG-TS", true, false},
        {"bdav", KWIsTransportStreamNode, "bdav", true, false},
        {"mkv", KWIsMatroskaNode, "Matroska", true, false},
        {"webm", KWIsWebMNode, "WebM", true, false},
        {"ps", KWIsProgramStreamNode, "MPEG-PS", true, false},
        {"rm", KWIsRealMediaNode, "RealMedia", true, false},
        {"avi", KWIsAVINode, "AVI", true, true},
        {"avi no", KWIsAVINode, "MPEG-4", false, false},
        {"ids mp4", KWUsesStreamIDMapping, "MPEG-4", true, true},
        {"ids mkv", KWUsesStreamIDMapping, "Matroska", false, true},
        {"ids ps", KWUsesStreamIDMapping, "MPEG-PS", false, true},
    };
    for (const Case &c : cases) {
        auto file = KWFileNode::createNode();
        file->setFileFormat(QLatin1String(c.format));
        auto sub = KWFileNode::createNode<SubclassNode>();
        sub->setFileFormat(QLatin1String(c.format));
        EXPECT_EQ(c.predicate(file.get()), c.file) << c.name;
        EXPECT_EQ(c.predicate(sub.get()), c.subclass) << c.name;
    }
    // A basic node has no container format, so it is no AVI, but the exclusion in the id mapping
    // does not apply to it either and the answer is true.
    auto other = ZQBasicMediaNode::mediaNode();
    EXPECT_FALSE(KWIsAVINode(other.get()));
    EXPECT_TRUE(KWUsesStreamIDMapping(other.get()));
    EXPECT_FALSE(KWIsMatroskaNode(nullptr));
}

TEST(KWFileNodeTest, CodecPredicatesLookAtEveryVideoTrack)
{
    using Predicate = bool (*)(const ZQBasicMediaNode *);
    struct Case {
        const char *name;
        Predicate predicate;
        const char *codec;
        const char *codecCC;
        bool file;
        bool subclass;
    };
    // The protected and unprotected checks are opposites: one DRMI track makes the first true and
    // the second false. The 2vuy and g2m4 predicates refuse the subclass, while the others look at
    // its tracks as well.
    const Case cases[] = {
        {"drmi", KWHasProtectedVideoTrack, "AVC", "DRMI", true, true},
        {"no drmi", KWHasNoProtectedVideoTrack, "AVC", "DRMI", false, false},
        {"clear", KWHasNoProtectedVideoTrack, "AVC", "avc1", true, true},
        {"2vuy", KWHas2vuyVideoTrack, "2VUY", "2vuy", true, false},
        {"icod", KWHasIcodVideoTrack, "AIC", "icod", true, true},
        {"g2m4", KWHasG2M4VideoTrack, "g2m4", "", true, false},
    };
    for (const Case &c : cases) {
        for (bool subclass : {false, true}) {
            // Both branches of the conditional need one common type, hence the cast of the
            // subclass pointer to its base. The object itself stays a KWFileGroupNode, which is
            // what the predicates look at.
            auto node = subclass ? std::static_pointer_cast<KWFileNode>(KWFileNode::createNode<SubclassNode>())
                                 : KWFileNode::createNode();
            auto plain = videoTrack(640, 480, 1);
            plain->setCodec(QStringLiteral("MPEG-4 Visual"));
            auto marked = videoTrack(640, 480, 1);
            marked->setCodec(QLatin1String(c.codec));
            marked->setCodecCC(QLatin1String(c.codecCC));
            // The track with the mark comes second, so a predicate that looked only at the first
            // track would miss it.
            node->videoTracks() << plain << marked;
            EXPECT_EQ(c.predicate(node.get()), subclass ? c.subclass : c.file) << c.name << " subclass " << subclass;
        }
    }
}

// ---- Watermark picture ----

TEST(KWFileNodeTest, WatermarkPictureIsAPngInThePrivateFolder)
{
    auto node = KWFileNode::createNode();
    EXPECT_TRUE(node->pathOfWatermarkFileAlpha(QSizeF(64, 32), 0.5f).isNull()) << "disabled";

    node->setEnableWatermark(true);
    // Type 1 draws the text and type 0 the picture file, so the text and its colour have an effect
    // only with this type.
    node->setTypeOfWatermark(1);
    node->setTextOfWatermark(QStringLiteral("Velmora"));
    node->setTextWatermarkColor(QColor(255, 0, 0));
    const QString folder = makeTempDir();
    // The width of 64.9 is cut to 64 whole pixels, as the size check below confirms.
    const QString path = node->pathOfWatermarkFileAlpha(QSizeF(64.9, 32), 0.5f, folder);
    ASSERT_FALSE(path.isNull());
    EXPECT_EQ(QFileInfo(path).absolutePath(), folder);
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QLatin1String("vrwm")));
    EXPECT_TRUE(path.endsWith(QLatin1String(".png")));
    // A PNG file starts with the byte 89 followed by the letters PNG, so this checks the real
    // format of the file and not just its extension.
    EXPECT_TRUE(readFile(path).startsWith("\x89PNG"));
    const QImage image(path);
    EXPECT_EQ(image.size(), QSize(64, 32));
    // The strongest pixel must be above 0, or nothing was drawn. Half of 255 is 127.5, so 128 is
    // the highest value that half opacity can give after rounding.
    int maxAlpha = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            maxAlpha = std::max(maxAlpha, qAlpha(image.pixel(x, y)));
    EXPECT_GT(maxAlpha, 0);
    EXPECT_LE(maxAlpha, 128) << "drawn at half opacity";

    // Without a folder the file goes into the private temporary folder.
    const QString privateFile = node->pathOfWatermarkFileAlpha(QSizeF(16, 16), 1.0f);
    ASSERT_FALSE(privateFile.isNull());
    EXPECT_FALSE(QFileInfo(privateFile).absolutePath().startsWith(folder));
    // The check is on the folder that holds the file: neither the group nor other users may read
    // or write there.
    EXPECT_FALSE(QFileInfo(QFileInfo(privateFile).absolutePath()).permissions().testAnyFlags(
        QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup));
}

TEST(KWFileNodeTest, WatermarkPictureFailsCleanly)
{
    const QString folder = makeTempDir();
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    const QString png = folder + QStringLiteral("/logo.png");
    ASSERT_TRUE(picture.save(png));
    const QString fifo = folder + QStringLiteral("/logo-fifo.png");
    // Opening this FIFO for reading would wait for a writer and hang the test, so the picture has
    // to be refused before it is opened.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString text = writeFile(folder + QStringLiteral("/not-a-picture.png"), "text");

    struct Case {
        const char *name;
        unsigned type;
        QString imagePath;
        QString watermarkText;
        QSizeF size;
        bool made;
    };
    // Each failing case breaks one thing. The text case still has a usable picture, which must not
    // be used in place of the text, and type 2 has both a picture and a text but names neither
    // kind. A side of 0 leaves no area to draw on.
    const Case cases[] = {
        {"picture", 0, png, QString(), QSizeF(32, 32), true},
        {"missing picture", 0, folder + QStringLiteral("/none.png"), QString(), QSizeF(32, 32), false},
        {"fifo picture", 0, fifo, QString(), QSizeF(32, 32), false},
        {"unreadable picture", 0, text, QString(), QSizeF(32, 32), false},
        {"text type without text", 1, png, QString(), QSizeF(32, 32), false},
        {"other type", 2, png, QStringLiteral("x"), QSizeF(32, 32), false},
        {"empty size", 0, png, QString(), QSizeF(0, 32), false},
    };
    for (const Case &c : cases) {
        auto node = KWFileNode::createNode();
        node->setEnableWatermark(true);
        node->setTypeOfWatermark(c.type);
        node->setImagePathOfWatermark(c.imagePath);
        node->setTextOfWatermark(c.watermarkText);
        const QString path = node->pathOfWatermarkFileAlpha(c.size, 1.0f, folder);
        // Failure shows as a null path, so a caller can test the result without looking for a
        // file.
        EXPECT_EQ(!path.isNull(), c.made) << c.name;
        if (c.made) {
            // The picture is 8 x 8 and the result 32 x 32. Drawn unscaled into the top left corner
            // it would not reach this pixel, so blue here shows that it was not simply put there.
            EXPECT_EQ(QImage(path).pixelColor(16, 16), QColor(Qt::blue)) << c.name;
        }
    }
}
