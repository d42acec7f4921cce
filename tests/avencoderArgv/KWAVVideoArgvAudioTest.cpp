// Golden vectors of the audio-only builders: every format's options in the single and the group
// path, the trim, the stream choice, the volume, the tags, the group's labels and summed
// duration, and the groups that cannot be joined.

#include "ArgvTestSupport.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvAudio.h"
#include "convertAndProfile/encoder/KWArgvAssemblerTables.h"

#include <QtCore/QFileInfo>

using namespace velmora::test;

namespace {

// Checks the argument vectors that the audio-only builders produce, word for word, without running
// an encoder. A single item is read from its source file, while a group joins the files its parts
// were already converted to, so the two paths have separate expected texts. One table row per
// format drives the first test through both paths, and the later tests take one builder each for
// trims, streams, tags, durations and failures. A successful build sets the output name on the
// item or group, so expected texts are put together after the call. Failure tests note the log's
// size first and search only what was added.
struct Member {
    const char *table;          // the table key
    // Called directly for both paths, and also compared with what the lookup by table key returns.
    KWArgvAssembler builder;
    const char *groupName;      // the group path in log lines
    // Set on the item's profile before the build; the output name must end with it.
    const char *suffix;
    // The bar marks the place of the stream choice "-map 0:a:0": codec options stand before it,
    // the container format after it. When nothing follows the bar, the vector has no "-f" pair.
    const char *single;         // audio options and format of the single path
    // %F has its own place in each row because the order differs: the MP3 row puts the filter
    // before the codec options, the other rows after them or alone.
    const char *group;          // what follows the inputs in the group path, %F standing for the filter
    const char *groupFormat;    // "-f" pair of the group path, or ""
};

// Profile values: 128 kbit/s, 44100 Hz, 2 channels.
const Member kMembers[] = {
    {"Video_To_AAC_With_AVEncoder", &Video_To_AAC_With_AVEncoder, "AVEncoder_AAC_Concat", "aac",
     "-c:a libfaac -b:a 128k -ar 44100 -ac 2 |", "-c:a libfaac -b:a 128k -ar 44100 -ac 2 %F", "-f mp4"},
    {"Video_To_AC3_With_AVEncoder", &Video_To_AC3_With_AVEncoder, "AVEncoder_AC3_Concat", "ac3",
     "-c:a ac3 -b:a 128k -ar 44100 -ac 2 | -f ac3", "-c:a ac3 -b:a 128k -ar 44100 -ac 2 %F", "-f ac3"},
    {"Video_To_AIFF_With_AVEncoder", &Video_To_AIFF_With_AVEncoder, "AVEncoder_AIFF_Concat", "aiff",
     "-ar 44100 | -f aiff", "%F", "-f aiff"},
    {"Video_To_ALAC_With_AVEncoder", &Video_To_ALAC_With_AVEncoder, "AVEncoder_ALAC_Concat", "m4a",
     "-c:a alac -ar 44100 -ac 2 |", "-c:a alac -ar 44100 -ac 2 %F", ""},
    {"Video_To_AU_With_AVEncoder", &Video_To_AU_With_AVEncoder, "AVEncoder_AU_Concat", "au",
     "-ar 44100 -ac 2 |", "-ar 44100 -ac 2 %F", ""},
    {"Video_To_CAF_With_AVEncoder", &Video_To_CAF_With_AVEncoder, "AVEncoder_AU_Concat", "caf",
     "-b:a 128k -ar 44100 -ac 2 | -f caf", "-b:a 128k -ar 44100 -ac 2 %F", "-f caf"},
    {"Video_To_DTS_With_AVEncoder", &Video_To_DTS_With_AVEncoder, "AVEncoder_DTS_Concat", "dts",
     "-c:a dts -ar 44100 -ac 2 -strict -2 | -f dts", "-c:a dts -ar 44100 -ac 2 -strict -2 %F", "-f dts"},
    {"Video_To_FLAC_With_AVEncoder", &Video_To_FLAC_With_AVEncoder, "AVEncoder_FLAC_Concat", "flac",
     "-c:a flac -ar 44100 -ac 2 | -f flac", "-c:a flac -ar 44100 -ac 2 %F", "-f flac"},
    {"Video_To_M4R_With_AVEncoder", &Video_To_M4R_With_AVEncoder, "AVEncoder_M4R_Concat", "m4r",
     "-c:a libfaac -b:a 128k -ar 44100 -ac 2 | -f mp4", "-c:a libfaac -b:a 128k -ar 44100 -ac 2 %F", "-f mp4"},
    {"Video_To_MP3_With_AVEncoder", &Video_To_MP3_With_AVEncoder, "AVEncoder_MP3_Concat", "mp3",
     "-c:a libmp3lame -b:a 128k -ar 44100 -ac 2 | -f mp3", "%F -c:a libmp3lame -b:a 128k -ar 44100 -ac 2", "-f mp3"},
    {"Video_To_OGG_With_AVEncoder", &Video_To_OGG_With_AVEncoder, "AVEncoder_OGG_Concat", "ogg",
     "-c:a libvorbis -b:a 128k -ar 44100 -ac 2 -aq 3 |", "-c:a libvorbis -b:a 128k -ar 44100 -ac 2 -aq 3 %F", ""},
    {"Video_To_RA_With_AVEncoder", &Video_To_RA_With_AVEncoder, "AVEncoder_RA_Concat", "ra",
     "-c:a ac3 -b:a 128k -ar 44100 -ac 2 | -f rm", "-c:a ac3 -b:a 128k -ar 44100 -ac 2 %F", "-f rm"},
    {"Video_To_WAV_With_AVEncoder", &Video_To_WAV_With_AVEncoder, "AVEncoder_WAV_Concat", "wav",
     "-ar 44100 -ac 2 | -f wav", "-ar 44100 -ac 2 %F", "-f wav"},
    {"Video_To_WMA_With_AVEncoder", &Video_To_WMA_With_AVEncoder, "AVEncoder_WMA_Concat", "wma",
     "-c:a wmav2 -b:a 128k -ar 44100 -ac 2 |", "-c:a wmav2 -b:a 128k -ar 44100 -ac 2 %F", ""},
};

// Starts from the common 100 s item, with audio track 0 chosen and volume 100, and changes only
// the suffix, so a test's vector differs from the plain one just by what that test alters.
std::shared_ptr<KWFileNode> audioItem(const char *suffix)
{
    auto item = makeItem();
    item->profile()->setFileNameSuffix(QString::fromLatin1(suffix));
    return item;
}

// The group path takes its lengths from the audio tracks, whereas the single path's duration
// follows the video track, so a group test has to set the length here.
std::shared_ptr<KWTAudio> audioOf(float duration)
{
    auto track = audioTrack();
    track->setDuration(duration);
    return track;
}

// A group of parts whose chosen audio tracks last the given seconds; each part's converted
// file is a file of the test.
std::shared_ptr<KWFileGroupNode> groupOf(const QList<float> &durations, const char *suffix)
{
    // A new folder for each group keeps part0, part1 and so on of one group apart from those of
    // another.
    const QString folder = makeTempDir();
    QList<std::shared_ptr<KWFileNode>> parts;
    for (qsizetype i = 0; i < durations.size(); ++i) {
        auto part = audioItem(suffix);
        // Replaces the item's audio track; the audio index is still 0 from makeItem, so this track
        // is the chosen one.
        part->setAudioTracks({audioOf(durations[i])});
        // The group path uses a part's output name as its input. One byte of content is enough,
        // since the builder only writes arguments and nothing here decodes the file.
        part->setOutputName(writeFile(folder + QStringLiteral("/part%1.%2").arg(i).arg(QLatin1String(suffix)), "a"));
        parts.append(part);
    }
    auto group = KWFileGroupNode::fileGroupNodeWithNodes(parts);
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(group);
    // The group has a profile of its own beside those of its parts. It must be given before the
    // suffix is set, as giving it replaces the profile the suffix belongs to.
    giveProfile(*group, makeProfile());
    group->profile()->setFileNameSuffix(QString::fromLatin1(suffix));
    return group;
}

// Gives the tag options expected for a group, in the fixed order title, artist, genre. The order
// matters because whole vectors are compared as text.
QString tagsOf(const KWNodeInfo &info)
{
    QStringList tags;
    for (const auto &[key, value] : {std::pair{"title=", info.displayName()}, std::pair{"artist=", info.artist()},
                                     std::pair{"genre=", info.genre()}}) {
        // Tests for null, not for empty: an unset tag is left out, but one set to an empty text
        // still yields "title=" with nothing after it.
        if (!value.isNull())
            tags << QStringLiteral("-metadata") << QLatin1String(key) + value;
    }
    return tags.join(QLatin1Char(' '));
}

// Leaves out empty pieces so that they add no double space. The AAC row, for example, has nothing
// after its bar, and a group without tags gives an empty tag text.
QString joined(const QStringList &parts)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            kept << part;
    }
    return kept.join(QLatin1Char(' '));
}

// Measured with a new QFileInfo on every call, so no earlier size is cached. The result is a byte
// offset for logSince.
qint64 logSize()
{
    return QFileInfo(KWCurrentLogFilePath()).size();
}

QString logSince(qint64 offset)
{
    // Cuts the raw bytes before decoding them. Cutting the decoded text would miscount after any
    // character that takes more than one byte.
    return QString::fromUtf8(readFile(KWCurrentLogFilePath()).mid(offset));
}

TEST(KWAVVideoArgvAudioTest, EveryMemberInBothPaths)
{
    const QString out = makeTempDir();
    const KWConvertOptions options = makeOptions(out);
    for (const Member &m : kMembers) {
        SCOPED_TRACE(m.table);
        // The table must map the key to the very function the row calls, or a conversion looked up
        // by name would run another builder.
        EXPECT_EQ(KWFindArgvAssembler(m.table), m.builder);

        auto item = audioItem(m.suffix);
        Argument single(m.builder(item.get(), 0, options));
        ASSERT_TRUE(single);
        // Every row's single text has exactly one bar, so there are always two halves, the second
        // of them possibly empty.
        const QStringList halves = QString::fromLatin1(m.single).split(QLatin1Char('|'));
        // Reads the item's output name, which the builder has set by now; built earlier, this text
        // would lack the final path.
        const QString expected = joined({QStringLiteral("encoder -d -y -i /media/source.mp4 -vn -sn"),
                                         halves[0].trimmed(), QStringLiteral("-map 0:a:0"), halves[1].trimmed(),
                                         item->outputName()});
        EXPECT_EQ(words(single.get()).join(QLatin1Char(' ')).toStdString(), expected.toStdString());
        EXPECT_TRUE(item->outputName().endsWith(QLatin1Char('.') + QLatin1String(m.suffix)));
        // The 100 s of the item's video track, untrimmed.
        EXPECT_EQ(single->duration, 100);

        auto group = groupOf({10.7f, 20.6f}, m.suffix);
        group->setting()->setTrimEnable(true);   // a group is never trimmed nor its volume changed
        group->setting()->setTrimEndPercent(0.5f);
        group->setting()->setVolume(40);
        Argument joinedRecord(m.builder(group.get(), 0, options));
        ASSERT_TRUE(joinedRecord);
        // The inputs must appear in member order, as the labels [0:0] and [1:0] in the filter
        // refer to them by position.
        const QList<std::shared_ptr<KWFileNode>> parts = group->members();
        QString body = QString::fromLatin1(m.group);
        // n is the number of parts, while v=0 and a=1 ask for no picture and one sound stream. The
        // same text serves every row.
        body.replace(QStringLiteral("%F"), QStringLiteral("-filter_complex [0:0] [1:0] concat=n=2:v=0:a=1"));
        const QString groupExpected =
            joined({QStringLiteral("encoder -d -y -i"), parts[0]->outputName(), QStringLiteral("-i"),
                    parts[1]->outputName(), body, tagsOf(*group->nodeInfo()), QString::fromLatin1(m.groupFormat),
                    group->outputName()});
        EXPECT_EQ(words(joinedRecord.get()).join(QLatin1Char(' ')).toStdString(), groupExpected.toStdString());
        // The fraction is dropped at each part and not once at the end: 10.7 + 20.6 is 31.3 and
        // would give 31.
        EXPECT_EQ(joinedRecord->duration, 30);   // 10, then 30
        EXPECT_EQ(words(joinedRecord.get()).constLast(), group->outputName());
    }
    // Run once after the loop, as it checks the tables as a whole; any entries it returns are
    // printed as the failure message.
    EXPECT_TRUE(KWCheckArgvAssemblerTables().isEmpty()) << KWCheckArgvAssemblerTables().join('\n').toStdString();
}

TEST(KWAVVideoArgvAudioTest, SinglePathTrimStreamVolumeAndTags)
{
    const QString out = makeTempDir();
    const KWConvertOptions options = makeOptions(out);
    struct Case {
        const char *name;
        // Applied to a fresh item before the build, so no case sees the changes of another.
        std::function<void(KWFileNode &)> change;
        const char *expected;   // between "encoder -d -y" and the output path
        int duration;
    } cases[] = {
        {"trim 0.25 to 0.75 of 100 s",
         [](KWFileNode &item) {
             // The percentages are fractions of the track's length: 0.25 of 100 s starts at 25,
             // and 0.75 - 0.25 leaves 50 s. "-t" is that length and not the end point, and the
             // record's duration is 50 as well.
             item.setting()->setTrimEnable(true);
             item.setting()->setTrimStartPercent(0.25f);
             item.setting()->setTrimEndPercent(0.75f);
         },
         "-ss 25 -t 50 -i /media/source.mp4 -vn -sn -c:a libmp3lame -b:a 128k -ar 44100 -ac 2 -map 0:a:0 -f mp3", 50},
        {"trim on a track of no duration",
         [](KWFileNode &item) {
             // With no length to take a fraction of, the trim options are left out altogether and
             // the duration is 0, although trimming is switched on.
             item.videoTracks()[0]->setDuration(0);
             item.setting()->setTrimEnable(true);
             item.setting()->setTrimStartPercent(0.25f);
             item.setting()->setTrimEndPercent(0.75f);
         },
         "-i /media/source.mp4 -vn -sn -c:a libmp3lame -b:a 128k -ar 44100 -ac 2 -map 0:a:0 -f mp3", 0},
        {"100.9 s untrimmed", [](KWFileNode &item) { item.videoTracks()[0]->setDuration(100.9f); },
         "-i /media/source.mp4 -vn -sn -c:a libmp3lame -b:a 128k -ar 44100 -ac 2 -map 0:a:0 -f mp3", 100},
        {"audio index -1", [](KWFileNode &item) { item.setting()->setAudioIndex(-1); },
         "-i /media/source.mp4 -vn -sn -c:a libmp3lame -b:a 128k -ar 44100 -ac 2 -an -f mp3", 100},
        {"audio index 2",
         [](KWFileNode &item) {
             // The vector says 0:a:2, the position of the chosen track among the audio tracks, and
             // not the 4 that the third track is made with.
             item.setAudioTracks({audioTrack(2), audioTrack(3), audioTrack(4)});
             item.setting()->setAudioIndex(2);
         },
         "-i /media/source.mp4 -vn -sn -c:a libmp3lame -b:a 128k -ar 44100 -ac 2 -map 0:a:2 -f mp3", 100},
        {"volume 40 and tags: null artist skipped, empty title written",
         [](KWFileNode &item) {
             // 40 percent is written as the factor 0.40. At the default of 100 there is no volume
             // filter at all, as the other cases show.
             item.setting()->setVolume(40);
             // Empty but not null, which is what makes the builder write "title="; the artist is
             // never set and stays null.
             item.nodeInfo()->setDisplayName(QStringLiteral(""));
             item.nodeInfo()->setGenre(QStringLiteral("Pop"));
         },
         "-i /media/source.mp4 -vn -sn -c:a libmp3lame -b:a 128k -ar 44100 -ac 2 -af volume=0.40[audio] "
         "-metadata title= -metadata genre=Pop -map 0:a:0 -f mp3",
         100},
        // A sound file plays from its first sample: the late sound gets silence up to the
        // output's start, after the volume in the one chain; the priming of an encoder does not.
        {"sound 1.5 s after the picture, at volume 40",
         [](KWFileNode &item) {
             // Both needs share one "-af", joined by a comma, because ffmpeg uses only the last
             // "-af" given for a stream. In this form the volume carries no [audio] label, unlike
             // when it stands alone.
             item.audioTracks()[0]->setStartAfterVideo(1.5);
             item.setting()->setVolume(40);
         },
         "-i /media/source.mp4 -vn -sn -c:a libmp3lame -b:a 128k -ar 44100 -ac 2 "
         "-af volume=0.40,aresample=async=1:first_pts=0 -map 0:a:0 -f mp3",
         100},
        {"sound 0.2 s after the picture, trimmed",
         [](KWFileNode &item) {
             // Volume stays at 100, so the chain holds the resampler alone. It is added even
             // though the trim starts at 25 s. A delay of 0.2 s gets it and one of 0.004 s does
             // not, so the limit lies somewhere between them.
             item.audioTracks()[0]->setStartAfterVideo(0.2);
             item.setting()->setTrimEnable(true);
             item.setting()->setTrimStartPercent(0.25f);
             item.setting()->setTrimEndPercent(0.75f);
         },
         "-ss 25 -t 50 -i /media/source.mp4 -vn -sn -c:a libmp3lame -b:a 128k -ar 44100 -ac 2 "
         "-af aresample=async=1:first_pts=0 -map 0:a:0 -f mp3",
         50},
        {"sound 0.004 s after the picture: the encoder's priming",
         [](KWFileNode &item) { item.audioTracks()[0]->setStartAfterVideo(0.004); },
         "-i /media/source.mp4 -vn -sn -c:a libmp3lame -b:a 128k -ar 44100 -ac 2 -map 0:a:0 -f mp3", 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto item = audioItem("mp3");
        c.change(*item);
        Argument argument(Video_To_MP3_With_AVEncoder(item.get(), 0, options));
        ASSERT_TRUE(argument);
        // Prefix and output path are the same for all cases, so a row states only what lies
        // between them.
        EXPECT_EQ(words(argument.get()).join(QLatin1Char(' ')).toStdString(),
                  (QStringLiteral("encoder -d -y ") + QLatin1String(c.expected) + QLatin1Char(' ') + item->outputName())
                      .toStdString());
        EXPECT_EQ(argument->duration, c.duration);
    }
}

TEST(KWAVVideoArgvAudioTest, GroupLabelsAndSummedDuration)
{
    const QString out = makeTempDir();
    auto group = groupOf({10.7f, 20.6f, 30.9f}, "flac");
    Argument argument(Video_To_FLAC_With_AVEncoder(group.get(), 0, makeOptions(out)));
    ASSERT_TRUE(argument);
    const QStringList vector = words(argument.get());
    // Searched for as one element of the vector: the filter has spaces inside but must reach
    // ffmpeg as a single argument.
    EXPECT_TRUE(vector.contains(QStringLiteral("[0:0] [1:0] [2:0] concat=n=3:v=0:a=1")));
    EXPECT_EQ(argument->duration, 60);   // 10, then 30, then 60
}

TEST(KWAVVideoArgvAudioTest, GroupsThatCannotBeJoinedFailWithTheBuildersName)
{
    const QString out = makeTempDir();
    const KWConvertOptions options = makeOptions(out);
    struct Case {
        const char *name;
        // Spoils one thing in a group that could otherwise be joined, so the null result has a
        // single cause.
        std::function<void(KWFileGroupNode &)> change;
    } cases[] = {
        {"a part without audio", [](KWFileGroupNode &g) { g.members()[1]->setAudioTracks({}); }},
        {"a part whose chosen audio index is -1", [](KWFileGroupNode &g) { g.members()[1]->setting()->setAudioIndex(-1); }},
        {"a part without its converted file", [](KWFileGroupNode &g) { g.members()[1]->setOutputName(QString()); }},
        {"a tag over the argument's limit",
         [](KWFileGroupNode &g) { g.nodeInfo()->setDisplayName(QString(2100, QLatin1Char('t'))); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new group for every case, because the change damages its members or its tags.
        auto group = groupOf({10, 20}, "wav");
        c.change(*group);
        const QString before = group->outputName();
        // Taken right before the build, so a message left by an earlier case cannot satisfy the
        // search below.
        const qint64 offset = logSize();
        EXPECT_EQ(Video_To_WAV_With_AVEncoder(group.get(), 0, options), nullptr);
        // The message must carry the group path's own name; the single path at the end of this
        // test logs the builder's function name instead.
        EXPECT_TRUE(logSince(offset).contains(QLatin1String("AVEncoder_WAV_Concat"))) << logSince(offset).toStdString();
        EXPECT_EQ(group->outputName(), before) << "a failed join changes nothing";
    }

    // More parts than the record holds: 2 arguments each.
    QList<float> many(70, 1.0f);
    // 70 parts need 140 arguments for their "-i" pairs alone, before any option or the output
    // path. Every part is valid, so only the number can make the build fail.
    auto big = groupOf(many, "mp3");
    const qint64 offset = logSize();
    EXPECT_EQ(Video_To_MP3_With_AVEncoder(big.get(), 0, options), nullptr);
    EXPECT_TRUE(logSince(offset).contains(QLatin1String("AVEncoder_MP3_Concat")));

    // The single path with an over-long tag.
    auto item = audioItem("ogg");
    // The limit on one argument's length holds for the single path too: 2100 characters are too
    // many here as they are for a group's title.
    item->nodeInfo()->setArtist(QString(2100, QLatin1Char('a')));
    const qint64 singleOffset = logSize();
    EXPECT_EQ(Video_To_OGG_With_AVEncoder(item.get(), 0, options), nullptr);
    EXPECT_TRUE(logSince(singleOffset).contains(QLatin1String("Video_To_OGG_With_AVEncoder")));
}

} // namespace
