// Every shipped profile of the MPEG-4, MPEG-1/2, VOB, DVD and audio-only rows converts the
// generated 5 s fixture through its builder and the av-encoder driver into ffmpeg. One test per
// row, so that the rows run in parallel; each output is checked with ffprobe against what the
// vector asks: container (and the major brand of the QuickTime family), codecs and the AVI tag,
// picture size, frame rate, sample rate, channels and duration.

#include "ArgvTestSupport.h"

#include "convertAndProfile/KWProfileManager.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvAudio.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvMPEG.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvMPEG4.h"
#include "convertAndProfile/encoder/KWAVEncoder.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>

#include <cmath>
#include <cstring>

#include <mutex>
#include <tuple>

using namespace velmora::test;

namespace {

// Every output of the unedited rows is compared with this length, so it must match the fixture.
// The edited tests derive their 3 s and 10 s from the same 5 s.
constexpr double kSourceSeconds = 5.0;
// In seconds. Containers round to whole audio and video frames and codecs add padding, so an exact
// match can't be asked for.
constexpr double kDurationTolerance = 0.2;
// Limit for the ffprobe and ffmpeg helper processes only; the encodes through the driver have no
// timeout here.
constexpr int kProbeTimeoutMs = 30000;

// The name is more than a label: it is compared with the profile's argvAssembler() to find the
// shipped profiles, and the test's name is cut from it. It must therefore name the same function
// that builder points to.
struct Row {
    const char *name;
    KWArgvAssembler builder;
    // A substring is enough because ffprobe lists all names of a demuxer, such as
    // "mov,mp4,m4a,3gp,3g2,mj2"; "mp4" thus also accepts a MOV or M4A output.
    const char *format;       // contained in ffprobe's format name
    const char *videoCodec;   // null: an audio-only output
    // Compared for equality with ffprobe's codec_name, as is the video codec.
    const char *audioCodec;
};

// A new row needs a name of the form Video_To_X_With_..., with an X that no other row has, because
// X becomes the test's name.
const Row kRows[] = {
    {"Video_To_MPEG4_With_AVEncoder", &Video_To_MPEG4_With_AVEncoder, "mp4", "mpeg4", "aac"},
    {"Video_To_AVI_With_AVEncoder", &Video_To_AVI_With_AVEncoder, "avi", "mpeg4", "mp3"},
    {"Video_To_MP4_MP3Audio_With_AVEncoder", &Video_To_MP4_MP3Audio_With_AVEncoder, "mp4", "mpeg4", "mp3"},
    {"Video_To_MPEG2_With_AVEncoder", &Video_To_MPEG2_With_AVEncoder, "mpeg", "mpeg2video", "mp2"},
    {"Video_To_MPEG2AC3_With_AVEncoder", &Video_To_MPEG2AC3_With_AVEncoder, "mpeg", "mpeg2video", "ac3"},
    {"Video_To_MPEG1_With_AVEncoder", &Video_To_MPEG1_With_AVEncoder, "mpeg", "mpeg1video", "mp2"},
    {"Video_To_VOB_With_AVEncoder", &Video_To_VOB_With_AVEncoder, "mpeg", "mpeg2video", "mp2"},
    {"Video_To_NTSCDVD_With_AVEncoder", &Video_To_NTSCDVD_With_AVEncoder, "mpeg", "mpeg2video", "ac3"},
    {"Video_To_PALDVD_With_AVEncoder", &Video_To_PALDVD_With_AVEncoder, "mpeg", "mpeg2video", "ac3"},
    {"Video_To_AAC_With_AVEncoder", &Video_To_AAC_With_AVEncoder, "aac", nullptr, "aac"},
    {"Video_To_AC3_With_AVEncoder", &Video_To_AC3_With_AVEncoder, "ac3", nullptr, "ac3"},
    {"Video_To_AIFF_With_AVEncoder", &Video_To_AIFF_With_AVEncoder, "aiff", nullptr, "pcm_s16be"},
    {"Video_To_ALAC_With_AVEncoder", &Video_To_ALAC_With_AVEncoder, "mp4", nullptr, "alac"},
    {"Video_To_AU_With_AVEncoder", &Video_To_AU_With_AVEncoder, "au", nullptr, "pcm_s16be"},
    {"Video_To_CAF_With_AVEncoder", &Video_To_CAF_With_AVEncoder, "caf", nullptr, "pcm_s16be"},
    {"Video_To_DTS_With_AVEncoder", &Video_To_DTS_With_AVEncoder, "dts", nullptr, "dts"},
    {"Video_To_FLAC_With_AVEncoder", &Video_To_FLAC_With_AVEncoder, "flac", nullptr, "flac"},
    {"Video_To_M4R_With_AVEncoder", &Video_To_M4R_With_AVEncoder, "mp4", nullptr, "aac"},
    {"Video_To_MP3_With_AVEncoder", &Video_To_MP3_With_AVEncoder, "mp3", nullptr, "mp3"},
    {"Video_To_OGG_With_AVEncoder", &Video_To_OGG_With_AVEncoder, "ogg", nullptr, "vorbis"},
    {"Video_To_RA_With_AVEncoder", &Video_To_RA_With_AVEncoder, "rm", nullptr, "ac3"},
    {"Video_To_WAV_With_AVEncoder", &Video_To_WAV_With_AVEncoder, "wav", nullptr, "pcm_s16le"},
    {"Video_To_WMA_With_AVEncoder", &Video_To_WMA_With_AVEncoder, "asf", nullptr, "wmav2"},
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in Row's namespace.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name;
}

// Runs ffprobe synchronously and returns the root of its JSON, which holds "format" and "streams".
// A failure is recorded without ending the test.
QJsonObject ffprobe(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"),
                                              QStringLiteral("json"), QStringLiteral("-show_format"),
                                              QStringLiteral("-show_streams"), path});
    // waitForFinished also returns false when the program can't be started, so a missing ffprobe
    // ends up here too.
    if (!process.waitForFinished(kProbeTimeoutMs) || process.exitCode() != 0) {
        ADD_FAILURE() << "ffprobe failed on " << path.toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        // Lookups in an empty object give empty strings and zeros, so callers carry on without a
        // check and their own expectations fail as well.
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// Returns the first stream of the type, or an empty object. The scan goes on after the first match
// so that count can reveal surplus streams.
QJsonObject firstStream(const QJsonObject &probe, const char *type, int *count = nullptr)
{
    QJsonObject first;
    int n = 0;
    for (const QJsonValue &value : probe.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream.value(QStringLiteral("codec_type")).toString() != QLatin1String(type))
            continue;
        // n is tested before it is raised: only the first match is kept, later ones are just
        // counted.
        if (n++ == 0)
            first = stream;
    }
    if (count)
        *count = n;
    return first;
}

// Works for JSON strings only. ffprobe writes sample_rate as a string but width, height and
// channels as numbers, for which toString() gives an empty string; those are read with toInt()
// instead.
std::string text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString().toStdString();
}

// The value after the last occurrence of the option in the vector; null when absent.
QString optionValue(const QStringList &vector, const char *option)
{
    // The last occurrence counts because ffmpeg lets a repeated option's later value win.
    const qsizetype at = vector.lastIndexOf(QLatin1String(option));
    // An option that ends the vector has no value and also gives a null string. Callers test
    // isNull() to fall back on the source's properties.
    return at >= 0 && at + 1 < vector.size() ? vector.at(at + 1) : QString();
}

// ffmpeg's output lines of the running encode, for the message of a refused vector.
std::mutex s_linesLock;
// The log callback is a plain function pointer and can't carry a context, hence the file-wide
// state. Each access takes s_linesLock.
QStringList s_lines;
void collectLine(const char *line)
{
    std::lock_guard guard(s_linesLock);
    s_lines.append(QString::fromUtf8(line).trimmed());
    // Keeps the newest 40 lines: the 41st pushes out the oldest. The reason for a refusal usually
    // stands near the end of ffmpeg's output.
    if (s_lines.size() > 40)
        s_lines.removeFirst();
}

// Every shipped video-type profile that names the builder, by file name.
QList<std::pair<QString, std::shared_ptr<KWProfile>>> shippedProfilesOf(const char *builder)
{
    QList<std::pair<QString, std::shared_ptr<KWProfile>>> found;
    const QString folder = KWProfileManager::profileFolderOfType(kZQProfileTypeVideo);
    // Sorting by name fixes the order, so that shipped(), which takes the first entry, picks the
    // same profile on each run.
    for (const QString &file : QDir(folder).entryList({QStringLiteral("*.plist")}, QDir::Files, QDir::Name)) {
        // Files whose names start with "Category" are passed over before parsing and never count
        // as profiles.
        if (file.startsWith(QLatin1String("Category")))
            continue;
        auto profile = KWProfile::parserFromContentOfFile(folder + QLatin1Char('/') + file);
        // The whole name is compared, so Video_To_MPEG2_With_AVEncoder doesn't pick up the
        // profiles of Video_To_MPEG2AC3_With_AVEncoder. A file that gives no profile is skipped;
        // callers guard against an empty result.
        if (profile && profile->argvAssembler() == QLatin1String(builder))
            found.append({file, profile});
    }
    return found;
}

class KWFileProfilesMPEGEngineTest : public ::testing::TestWithParam<Row> {
protected:
    // A failed ASSERT leaves the test body at once, possibly between init and release, so the
    // driver is released here again. Clearing the temporary folder keeps one test's setting from
    // reaching the next.
    void TearDown() override
    {
        AVEncoderRelease();
        KWAVVideoArgvSetTemporaryFolder(QString());
    }
};

// One row covers all profiles of its builder. For each it builds the vector, encodes, and then
// derives the expected values from that same vector, with the fixture's properties where the
// vector is silent.
TEST_P(KWFileProfilesMPEGEngineTest, EveryShippedProfileConverts)
{
    const Row &row = GetParam();
    const QString source = fixturePath(QStringLiteral("media/small.mp4"));
    // Probed once, outside the loop, to supply the sample rate and channel count for vectors
    // without -ar or -ac.
    const QJsonObject sourceProbe = ffprobe(source);
    const QJsonObject sourceAudio = firstStream(sourceProbe, "audio");
    KWAVVideoArgvSetTemporaryFolder(makeTempDir());

    const auto profiles = shippedProfilesOf(row.name);
    // Without this, a misspelt builder name or a missing profile folder would leave the loop empty
    // and the test would pass.
    ASSERT_FALSE(profiles.isEmpty());
    for (const auto &[file, profile] : profiles) {
        SCOPED_TRACE(file.toStdString());
        // A new node for each profile, so no output name or setting carries over from the previous
        // one.
        auto item = KWFileNode::fileNodeWithFile(source);
        ASSERT_TRUE(item);
        item->setProfile(profile);
        const QString out = makeTempDir();
        Argument argument(row.builder(item.get(), 0, makeOptions(out)));
        // This ends the whole row, unlike a failed encode below, which only moves on to the next
        // profile.
        ASSERT_TRUE(argument);
        const QStringList vector = words(argument.get());
        {
            std::lock_guard guard(s_linesLock);
            // Emptied before each encode, so a failure message shows only the lines of its own
            // profile.
            s_lines.clear();
        }
        ASSERT_EQ(AVEncoderInit(nullptr, nullptr), 0);
        AVEncoderSetLogCallback(collectLine);
        const int result = AVEncoderEncode(argument->argc, argument->argv, argument->duration);
        // Released before the result is looked at, so that both the failure path and the success
        // path leave the driver ready for the next init.
        AVEncoderRelease();
        if (result != kAVEncoderSucceeded) {
            std::lock_guard guard(s_linesLock);
            ADD_FAILURE() << vector.join(QLatin1Char(' ')).toStdString() << "\nffmpeg: "
                          << s_lines.join(QLatin1Char('\n')).toStdString();
            // There is no usable output to probe, but the remaining profiles still get their turn.
            continue;
        }

        const QJsonObject probe = ffprobe(item->outputName());
        const QJsonObject format = probe.value(QStringLiteral("format")).toObject();
        EXPECT_TRUE(format.value(QStringLiteral("format_name")).toString().contains(QLatin1String(row.format)))
            << text(format, "format_name");
        EXPECT_NEAR(format.value(QStringLiteral("duration")).toString().toDouble(), kSourceSeconds, kDurationTolerance);
        // Brands are four characters, padded with spaces. The ipod format is tested first, so it
        // gives "M4V " whatever the suffix; otherwise a mov suffix gives "qt  " and everything
        // else "isom".
        if (row.builder == &Video_To_MPEG4_With_AVEncoder) {
            const QString brand = format.value(QStringLiteral("tags")).toObject().value(QStringLiteral("major_brand")).toString();
            const char *expected = profile->fileFormat().toLower() == QLatin1String("ipod") ? "M4V "
                : profile->fileNameSuffix().toLower() == QLatin1String("mov")             ? "qt  "
                                                                                           : "isom";
            EXPECT_EQ(brand.toStdString(), expected);
        }

        // -target makes ffmpeg choose size, frame rate and sample rate itself, so for these
        // vectors the expected values come from the DVD standard, not from single options. A
        // target other than pal-dvd is taken as NTSC.
        const bool dvd = vector.contains(QStringLiteral("-target"));
        const bool pal = optionValue(vector, "-target") == QLatin1String("pal-dvd");
        int videoCount = 0;
        const QJsonObject video = firstStream(probe, "video", &videoCount);
        if (row.videoCodec) {
            EXPECT_EQ(videoCount, 1);
            EXPECT_EQ(text(video, "codec_name"), row.videoCodec);
            if (row.builder == &Video_To_AVI_With_AVEncoder) {
                // The FourCC in the file must be the one the profile's vector asked for, so the
                // expected value differs from profile to profile.
                EXPECT_EQ(text(video, "codec_tag_string"), optionValue(vector, "-tag:v").toStdString());
            }
            // The size the chain asks for: its pad, else its scale, else the source's.
            QSize size(160, 120);
            const QString chain = optionValue(vector, "-filter_complex");
            // The order matters: pad comes after scale and overwrites its size, because padding
            // encloses the scaled picture. For example, "scale=640:360,pad=640:480:0:60" first
            // gives 640x360, then 640x480. With no chain, 160x120 stays.
            for (const char *stage : {"scale", "pad"}) {
                const QRegularExpressionMatch match =
                    QRegularExpression(QLatin1String(stage) + QStringLiteral("=(\\d+):(\\d+)")).match(chain);
                if (match.hasMatch())
                    size = QSize(match.captured(1).toInt(), match.captured(2).toInt());
            }
            if (dvd)
                size = pal ? QSize(720, 576) : QSize(720, 480);
            EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), size.width());
            EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), size.height());
            QString rate = optionValue(vector, "-r");
            if (dvd)
                rate = pal ? QStringLiteral("25") : QStringLiteral("30000/1001");
            // Neither -r nor a DVD target: the output keeps the source's rate, taken as 25.
            if (rate.isNull())
                rate = QStringLiteral("25");
            // ffprobe reports r_frame_rate as a fraction, so "25" becomes "25/1", while
            // "30000/1001" is left as it is.
            if (!rate.contains(QLatin1Char('/')))
                rate += QStringLiteral("/1");
            EXPECT_EQ(text(video, "r_frame_rate"), rate.toStdString());
        } else {
            // ffprobe counts an attached cover picture as a video stream, so an audio file with
            // artwork would fail here too.
            EXPECT_EQ(videoCount, 0);
        }
        int audioCount = 0;
        const QJsonObject audio = firstStream(probe, "audio", &audioCount);
        EXPECT_EQ(audioCount, 1);
        EXPECT_EQ(text(audio, "codec_name"), row.audioCodec);
        QString sampleRate = optionValue(vector, "-ar");
        // Overrides any -ar in the vector.
        if (dvd)
            sampleRate = QStringLiteral("48000");
        if (sampleRate.isNull())
            sampleRate = sourceAudio.value(QStringLiteral("sample_rate")).toString();
        EXPECT_EQ(text(audio, "sample_rate"), sampleRate.toStdString());
        const QString channels = optionValue(vector, "-ac");
        // The DVD targets keep the source's channels.
        const int expectedChannels =
            channels.isNull() ? sourceAudio.value(QStringLiteral("channels")).toInt() : channels.toInt();
        EXPECT_EQ(audio.value(QStringLiteral("channels")).toInt(), expectedChannels);
    }
}

// ---- Edited items ----

// The mean volume of the audio in dB, from ffmpeg's volumedetect filter.
double meanVolume(const QString &path)
{
    // volumedetect writes its summary to stderr at info level. The log level must therefore stay
    // at its default here, unlike in frameAt, or there would be nothing to match.
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-i"),
                                             path, QStringLiteral("-af"), QStringLiteral("volumedetect"),
                                             QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    process.waitForFinished(kProbeTimeoutMs);
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("mean_volume: (-?[0-9.]+) dB"))
                                              .match(QString::fromUtf8(process.readAllStandardError()));
    // Comparisons with NAN are false, so a failed measurement fails both bounds of the caller's
    // check instead of passing as some level.
    return match.hasMatch() ? match.captured(1).toDouble() : NAN;
}

// The frame at the time as an image.
QImage frameAt(const QString &path, double seconds)
{
    // A fresh folder for each picture, so ffmpeg never meets an existing file that it would refuse
    // to overwrite under -nostdin.
    const QString picture = makeTempDir() + QStringLiteral("/frame.png");
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                                             QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-ss"),
                                             QString::number(seconds), QStringLiteral("-i"), path,
                                             QStringLiteral("-frames:v"), QStringLiteral("1"), picture});
    process.waitForFinished(kProbeTimeoutMs);
    // If ffmpeg wrote no picture, this is a null image, which the callers have to handle.
    return QImage(picture);
}

// Pixels of the lower third that differ clearly between the two pictures.
int differingPixelsBelow(const QImage &a, const QImage &b)
{
    // A null picture or unequal sizes give -1, which fails the callers' "more than 50" check. A
    // null b is caught by the size comparison.
    if (a.isNull() || a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = a.height() * 2 / 3; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 64;
    }
    return count;
}

class KWFileProfilesEditedEngineTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        AVEncoderRelease();
        KWAVVideoArgvSetTemporaryFolder(QString());
    }

    // Returns the first shipped profile by file name. ASSERT can't be used in a function that
    // returns a value, so a missing profile is recorded and null returned.
    std::shared_ptr<KWProfile> shipped(const char *builder)
    {
        const auto profiles = shippedProfilesOf(builder);
        EXPECT_FALSE(profiles.isEmpty()) << builder;
        return profiles.isEmpty() ? nullptr : profiles.first().second;
    }

    // The fixture, trimmed to its seconds 1 to 4, with tags.
    std::shared_ptr<KWFileNode> editedItem(const std::shared_ptr<KWProfile> &profile)
    {
        auto item = KWFileNode::fileNodeWithFile(fixturePath(QStringLiteral("media/small.mp4")));
        EXPECT_TRUE(item);
        item->setProfile(profile);
        item->setting()->setTrimEnable(true);
        // The values are fractions of the length despite the setter's name: 0.2 * 5 s = 1 s and
        // 0.8 * 5 s = 4 s, which leaves 3 s.
        item->setting()->setTrimStartPercent(0.2f);
        item->setting()->setTrimEndPercent(0.8f);
        // The accented letters check that tags pass through the argument vector and the container
        // as UTF-8.
        item->nodeInfo()->setDisplayName(QStringLiteral("Évening flight"));
        item->nodeInfo()->setArtist(QStringLiteral("Zoë"));
        item->nodeInfo()->setGenre(QStringLiteral("Drama"));
        return item;
    }

    // Suits only items from editedItem, since it expects the trimmed length of 3. An ASSERT here
    // leaves convert alone; the calling test goes on. The output path is read from the item
    // afterwards.
    void convert(KWArgvAssembler builder, KWFileNode &item)
    {
        // Each call writes to a folder of its own, so the plain and the edited output of one case
        // can't overwrite each other.
        Argument argument(builder(&item, 0, makeOptions(makeTempDir())));
        ASSERT_TRUE(argument);
        EXPECT_EQ(argument->duration, 3);
        ASSERT_EQ(AVEncoderInit(nullptr, nullptr), 0);
        EXPECT_EQ(AVEncoderEncode(argument->argc, argument->argv, argument->duration), kAVEncoderSucceeded)
            << words(argument.get()).join(QLatin1Char(' ')).toStdString();
        AVEncoderRelease();
    }
};

// Each case converts two items with the same trim and tags; only the second is quieter and, for
// video, subtitled. Differences between the two outputs therefore come from the volume and the
// subtitle, not from the profile.
TEST_F(KWFileProfilesEditedEngineTest, TrimmedQuieterTaggedAndSubtitled)
{
    KWAVVideoArgvSetTemporaryFolder(makeTempDir());
    // The cue runs for 10 s, longer than the fixture, so it is visible at whatever moment a frame
    // is taken, also after trimming.
    const QString subtitle = writeFile(makeTempDir() + QStringLiteral("/cue.srt"),
                                       "1\n00:00:00,000 --> 00:00:10,000\nWWWWWWWW\n\n");
    struct Case {
        const char *builder;
        KWArgvAssembler function;
        bool picture;
        // False for MPEG-2, whose program stream has no place for title, artist or genre.
        bool storesTags;
    } cases[] = {
        {"Video_To_MPEG4_With_AVEncoder", &Video_To_MPEG4_With_AVEncoder, true, true},
        {"Video_To_AVI_With_AVEncoder", &Video_To_AVI_With_AVEncoder, true, true},
        {"Video_To_MPEG2_With_AVEncoder", &Video_To_MPEG2_With_AVEncoder, true, false},
        {"Video_To_MP3_With_AVEncoder", &Video_To_MP3_With_AVEncoder, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.builder);
        const std::shared_ptr<KWProfile> profile = shipped(c.builder);
        ASSERT_TRUE(profile);
        auto plain = editedItem(profile);
        convert(c.function, *plain);
        auto edited = editedItem(profile);
        edited->setting()->setVolume(40);
        if (c.picture) {
            edited->addExtraSubtitle(subtitle);
            // The added subtitle is the last track, so its index is the size minus one, whatever
            // tracks the source already had.
            edited->setting()->setSubtitleIndex(int(edited->subtitleTracks().size()) - 1);
        }
        convert(c.function, *edited);

        const QJsonObject probe = ffprobe(edited->outputName());
        const QJsonObject format = probe.value(QStringLiteral("format")).toObject();
        EXPECT_NEAR(format.value(QStringLiteral("duration")).toString().toDouble(), 3.0, kDurationTolerance);
        // A gain of 0.4 is 20 * log10(0.4), about -7.96 dB, so the drop should be close to 8. The
        // margin of 1 dB on each side absorbs what the lossy codecs change.
        const double drop = meanVolume(plain->outputName()) - meanVolume(edited->outputName());
        EXPECT_GE(drop, 7.0);
        EXPECT_LE(drop, 9.0);
        if (c.storesTags) {
            QJsonObject tags = format.value(QStringLiteral("tags")).toObject();
            // Some containers keep their tags on the stream rather than on the format, so the
            // audio stream is the second place to look.
            if (tags.isEmpty())
                tags = firstStream(probe, "audio").value(QStringLiteral("tags")).toObject();
            EXPECT_EQ(text(tags, "title"), "Évening flight");
            EXPECT_EQ(text(tags, "artist"), "Zoë");
            EXPECT_EQ(text(tags, "genre"), "Drama");
        }
        if (c.picture) {
            // Second 1 of the output is second 2 of the fixture, in both files, so the same source
            // frame is compared.
            const int differing =
                differingPixelsBelow(frameAt(plain->outputName(), 1.0), frameAt(edited->outputName(), 1.0));
            EXPECT_GT(differing, 50) << "the cue shows in the picture";
        }
    }
}

// An MP4 timed-text track (tx3g) is text: extracted and burnt in like an SRT file.
TEST_F(KWFileProfilesEditedEngineTest, TimedTextTrackShowsInThePicture)
{
    KWAVVideoArgvSetTemporaryFolder(makeTempDir());
    const QString folder = makeTempDir();
    const QString cues = writeFile(folder + QStringLiteral("/cue.srt"), "1\n00:00:00,000 --> 00:00:10,000\nWWWWWWWW\n\n");
    const QString timedText = folder + QStringLiteral("/timed-text.mp4");
    QProcess mux;
    // Both inputs are mapped whole. Everything is copied except the subtitle, for which the later
    // -c:s overrides -c: MP4 can't hold SRT, so it is converted to mov_text.
    mux.start(QStringLiteral("ffmpeg"),
              {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
               QStringLiteral("-i"), fixturePath(QStringLiteral("media/small.mp4")), QStringLiteral("-i"), cues,
               QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-c"),
               QStringLiteral("copy"), QStringLiteral("-c:s"), QStringLiteral("mov_text"), timedText});
    ASSERT_TRUE(mux.waitForFinished(kProbeTimeoutMs) && mux.exitCode() == 0) << mux.readAllStandardError().toStdString();

    for (const auto &[name, builder] : {std::pair{"Video_To_MPEG4_With_AVEncoder", &Video_To_MPEG4_With_AVEncoder},
                                        std::pair{"Video_To_MPEG1_With_AVEncoder", &Video_To_MPEG1_With_AVEncoder}}) {
        SCOPED_TRACE(name);
        auto plain = KWFileNode::fileNodeWithFile(timedText);
        ASSERT_TRUE(plain);
        // Exactly one track must be found, since the subtitled item selects index 0 below.
        ASSERT_EQ(plain->subtitleTracks().size(), 1);
        plain->setProfile(shipped(name));
        auto subtitled = KWFileNode::fileNodeWithFile(timedText);
        subtitled->setProfile(shipped(name));
        subtitled->setting()->setSubtitleIndex(0);
        // Filled in the loop's order: the plain output first, then the subtitled one.
        QString outputs[2];
        int i = 0;
        for (KWFileNode *item : {plain.get(), subtitled.get()}) {
            Argument argument(builder(item, 0, makeOptions(makeTempDir())));
            ASSERT_TRUE(argument);
            ASSERT_EQ(AVEncoderInit(nullptr, nullptr), 0);
            EXPECT_EQ(AVEncoderEncode(argument->argc, argument->argv, argument->duration), kAVEncoderSucceeded)
                << words(argument.get()).join(QLatin1Char(' ')).toStdString();
            AVEncoderRelease();
            outputs[i++] = item->outputName();
        }
        // Both sources carry the track and only one item selects it. Were it burnt into both or
        // into neither, the pictures would hardly differ and this would fail.
        EXPECT_GT(differingPixelsBelow(frameAt(outputs[0], 1.0), frameAt(outputs[1], 1.0)), 50)
            << "the cue shows in the picture";
    }
}

// Each part is converted on its own first, then a group made of the two parts goes through the
// same builder and profile. One video row and one audio row are run.
TEST_F(KWFileProfilesEditedEngineTest, FileGroupsThroughAVideoAndAnAudioRow)
{
    KWAVVideoArgvSetTemporaryFolder(makeTempDir());
    for (const auto &[name, builder] : {std::pair{"Video_To_MPEG2_With_AVEncoder", &Video_To_MPEG2_With_AVEncoder},
                                        std::pair{"Video_To_FLAC_With_AVEncoder", &Video_To_FLAC_With_AVEncoder}}) {
        SCOPED_TRACE(name);
        const std::shared_ptr<KWProfile> profile = shipped(name);
        ASSERT_TRUE(profile);
        QList<std::shared_ptr<KWFileNode>> parts;
        for (int i = 0; i < 2; ++i) {
            auto part = KWFileNode::fileNodeWithFile(fixturePath(QStringLiteral("media/small.mp4")));
            ASSERT_TRUE(part);
            part->setProfile(profile);
            Argument argument(builder(part.get(), 0, makeOptions(makeTempDir())));
            ASSERT_TRUE(argument);
            ASSERT_EQ(AVEncoderInit(nullptr, nullptr), 0);
            ASSERT_EQ(AVEncoderEncode(argument->argc, argument->argv, argument->duration), kAVEncoderSucceeded);
            AVEncoderRelease();
            parts.append(part);
        }
        // Built only after both parts have been converted, so the nodes it receives already have
        // their output names.
        auto group = KWFileGroupNode::fileGroupNodeWithNodes(parts);
        ASSERT_TRUE(group);
        group->setProfile(profile);
        Argument argument(builder(group.get(), 0, makeOptions(makeTempDir())));
        ASSERT_TRUE(argument);
        // Two untrimmed parts of 5 s each.
        EXPECT_EQ(argument->duration, 10);
        ASSERT_EQ(AVEncoderInit(nullptr, nullptr), 0);
        EXPECT_EQ(AVEncoderEncode(argument->argc, argument->argv, argument->duration), kAVEncoderSucceeded)
            << words(argument.get()).join(QLatin1Char(' ')).toStdString();
        AVEncoderRelease();
        const QJsonObject probe = ffprobe(group->outputName());
        // Each of the two parts may bring its own rounding, so the tolerance is doubled: 9.6 to
        // 10.4 s pass.
        EXPECT_NEAR(probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble(),
                    10.0, 2 * kDurationTolerance);
    }
}

// A landscape source turned a quarter through the DVD rows: the chain pads to the target's
// size, so the turned picture is what must fit inside it.
TEST_F(KWFileProfilesEditedEngineTest, QuarterTurnedLandscapeThroughTheDVDRows)
{
    KWAVVideoArgvSetTemporaryFolder(makeTempDir());
    for (const auto &[name, builder, size] :
         {std::tuple{"Video_To_PALDVD_With_AVEncoder", &Video_To_PALDVD_With_AVEncoder, QSize(720, 576)},
          std::tuple{"Video_To_NTSCDVD_With_AVEncoder", &Video_To_NTSCDVD_With_AVEncoder, QSize(720, 480)}}) {
        // Both angles swap width and height, so the 160x120 picture becomes 120x160, upright in a
        // landscape frame.
        for (const int angle : {90, 270}) {
            SCOPED_TRACE(testing::Message() << name << " " << angle);
            auto item = KWFileNode::fileNodeWithFile(fixturePath(QStringLiteral("media/small.mp4")));
            ASSERT_TRUE(item);
            item->setProfile(shipped(name));
            item->setting()->setRotationAngle(angle);
            Argument argument(builder(item.get(), 0, makeOptions(makeTempDir())));
            ASSERT_TRUE(argument);
            ASSERT_EQ(AVEncoderInit(nullptr, nullptr), 0);
            EXPECT_EQ(AVEncoderEncode(argument->argc, argument->argv, argument->duration), kAVEncoderSucceeded)
                << words(argument.get()).join(QLatin1Char(' ')).toStdString();
            AVEncoderRelease();
            const QJsonObject video = firstStream(ffprobe(item->outputName()), "video");
            EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), size.width());
            EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), size.height());
            // The turned picture is narrower than the target: black padding at its sides.
            const QImage frame = frameAt(item->outputName(), 1.0);
            ASSERT_FALSE(frame.isNull());
            // With square pixels, a 3:4 picture 576 lines high is 432 wide and leaves 144 columns
            // on each side; at 480 lines it is 360 and 180. Column 10 thus lies well inside the
            // padding. The limit of 40 allows for black that isn't exactly zero after encoding.
            EXPECT_LT(qGray(frame.pixel(10, frame.height() / 2)), 40) << "left padding";
        }
    }
}

// GoogleTest needs unique test names made of letters, digits and underscores. The lambda drops the
// prefix and cuts at "_With": Video_To_MPEG2AC3_With_AVEncoder becomes MPEG2AC3.
INSTANTIATE_TEST_SUITE_P(Rows, KWFileProfilesMPEGEngineTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) {
                             std::string name = info.param.name;
                             name = name.substr(std::strlen("Video_To_"));
                             return name.substr(0, name.find("_With"));
                         });

} // namespace
