// The DVD backup modules without a disc: the readers of the engines' output lines, the output
// path and the two backup builders, the MKV backup's command line and ffmpeg arguments, the
// outcome of stand-in programs (success only with exit 0, an output and the engine's report),
// the stop rules, and the MKV driver's status reports over a stand-in library.

#include "DVDBackupTestSupport.h"

#include "convertAndProfile/encoder/KWAVEncoderCommand.h"
#include "convertAndProfile/encoder/KWDVDBackupModules.h"
#include "convertAndProfile/encoder/KWDVDBackupOutput.h"
#include "convertAndProfile/encoder/KWDVDToMKV.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWHBDVDArgv+FullBackup+MKV.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+FullBackup+ISO+Folder.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvPublic.h"
#include "model/KWDVDGroupTitle.h"
#include "platform/KWProcessRunner.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

using namespace velmora::test;

namespace {

// The view borrows the array's buffer and copies nothing, so the array must outlive it. The length
// goes along because a view needs no terminating zero.
std::string_view view(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

// ---- Output lines ----

TEST(KWDVDBackupOutputTest, PlayerDumpLines)
{
    struct Case {
        const char *line;
        // An empty optional means the line must give no byte count at all, which is different from
        // a count of 0: the "~0.0%" row expects a reported 0.
        std::optional<int64_t> bytes;
        std::optional<float> percent;
    };
    // Spaces around the line and a trailing carriage return are accepted. The line must begin with
    // "dump:" exactly, carry a count that is not negative, and go on to "written". The closing
    // report, which names the file, has bytes but no percentage, so the two figures are flagged
    // separately.
    const Case cases[] = {
        {"dump: 4096 bytes written (~12.5%)", 4096, 12.5f},
        {"dump: 733184 bytes written to '/tmp/a b.vob'.", 733184, std::nullopt},
        {"dump: 0 bytes written (~0.0%)\r", 0, 0.0f},
        {"  dump: 10 bytes written (~1%)  ", 10, 1.0f},
        {"Core dumped ;)", std::nullopt, std::nullopt},
        {"dumpstream: 4096 bytes written", std::nullopt, std::nullopt},
        {"Playing dvd://1.", std::nullopt, std::nullopt},
        {"dump: -5 bytes written", std::nullopt, std::nullopt},
        {"dump: 4096 bytes", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const KWMPlayerDumpReport report = KWParseMPlayerDumpLine(c.line);
        EXPECT_EQ(report.hasBytes, c.bytes.has_value());
        if (c.bytes) {
            // The values are compared only when the row expects them; for a refused line only the
            // flags count.
            EXPECT_EQ(report.bytes, *c.bytes);
        }
        EXPECT_EQ(report.hasPercent, c.percent.has_value());
        if (c.percent) {
            EXPECT_FLOAT_EQ(report.percent, *c.percent);
        }
    }
}

TEST(KWDVDBackupOutputTest, ISOAndGenisoimageLines)
{
    KWISOBackupReport report;
    // The line is given with its newline, just as KWFormatISOBackupLine writes it below, so the
    // writer and the reader are held to one format.
    ASSERT_TRUE(KWParseISOBackupLine("<42% 1000 2400>\n", &report));
    EXPECT_EQ(report.percent, 42);
    EXPECT_EQ(report.readSectors, 1000);
    EXPECT_EQ(report.totalSectors, 2400);
    // Each line breaks the form in one way: a figure missing, the percent sign missing, no
    // brackets, no closing bracket, text after the bracket, a doubled space, nothing at all, or
    // empty brackets.
    for (const char *bad : {"<42% 1000>", "<42 1000 2400>", "42% 1000 2400", "<42% 1000 2400", "<42% 1000 2400>x",
                            "<42%  1000 2400>", "", "<>"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(KWParseISOBackupLine(bad, &report));
    }
    EXPECT_EQ(KWFormatISOBackupLine(42, 1000, 2400), "<42% 1000 2400>\n");

    double percent = 0;
    // The percentage may stand alone or be followed by the estimate, but it needs the word "done":
    // " 16.97%" on its own, as a cut line would leave it, is refused below.
    EXPECT_TRUE(KWParseGenisoimageProgressLine(" 16.97% done, estimate finish Mon Dec 14 16:17:28 2026", &percent));
    EXPECT_DOUBLE_EQ(percent, 16.97);
    EXPECT_TRUE(KWParseGenisoimageProgressLine("100.00% done", &percent));
    EXPECT_DOUBLE_EQ(percent, 100.0);
    for (const char *other : {"Total translation table size: 0", "I: -input-charset not specified", " 16.97%",
                              "Path table size(bytes): 42"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(KWParseGenisoimageProgressLine(other, &percent));
    }
    // The extent count, 975 here, is taken from the line that ends with "extents written"; a line
    // that merely contains a number is refused.
    int64_t extents = 0;
    EXPECT_TRUE(KWParseGenisoimageExtentsLine("975 extents written (1 MB)", &extents));
    EXPECT_EQ(extents, 975);
    EXPECT_FALSE(KWParseGenisoimageExtentsLine("Max brk space used 1a000", &extents));

    struct PercentCase {
        int64_t read, total;
        int32_t percent;
    };
    // The percentage is rounded down, so 2 of 3 gives 66 and 100 appears only when everything is
    // read. A total of 0 gives 0 instead of a division by zero, and 7 of 5, which would be 140, is
    // held at 100.
    for (const PercentCase &c : {PercentCase{0, 100, 0}, PercentCase{1, 3, 33}, PercentCase{2, 3, 66},
                                 PercentCase{3, 3, 100}, PercentCase{5, 0, 0}, PercentCase{7, 5, 100}})
        EXPECT_EQ(KWISOBackupPercent(c.read, c.total), c.percent) << c.read << "/" << c.total;
}

// A stream cut anywhere gives whole lines only, and a reader takes a line only whole: every
// prefix of a line is either refused or read to the same values.
TEST(KWDVDBackupOutputTest, LinesCutAnywhereNeverGiveWrongFigures)
{
    // The lines of three programs are mixed, with three endings: a newline, a carriage return with
    // a newline, and a last line with only a carriage return. A cut between the two characters of
    // the pair must not yield an extra report.
    const QByteArray output = "I: -input-charset not specified\n<10% 100 1000>\r\n 16.97% done, estimate\n"
                              "<42% 420 1000>\ndump: 4096 bytes written (~12.5%)\r";
    // The bounds include 0 and the full size, so one of the two feeds is empty at either end of
    // the loop.
    for (qsizetype cut = 0; cut <= output.size(); ++cut) {
        SCOPED_TRACE(cut);
        KWLineSplitter splitter;
        QList<KWISOBackupReport> reports;
        int64_t dumped = -1;
        // Each line goes to both readers, so this also shows that neither one takes the other's
        // lines.
        const auto onLine = [&](const QByteArray &line) {
            KWISOBackupReport report;
            if (KWParseISOBackupLine(view(line), &report))
                reports.append(report);
            const KWMPlayerDumpReport dump = KWParseMPlayerDumpLine(view(line));
            if (dump.hasBytes)
                dumped = dump.bytes;
        };
        // The same splitter takes both pieces, as it must join a line whose first half came with
        // the earlier feed. The finish call comes last, when no more input can complete a line.
        splitter.feed(output.constData(), cut, onLine);
        splitter.feed(output.constData() + cut, output.size() - cut, onLine);
        splitter.finish(onLine);
        // Exactly two reports: a line delivered twice would raise the count, and one lost at the
        // cut would lower it. The ASSERT also guards the index used next.
        ASSERT_EQ(reports.size(), 2);
        EXPECT_EQ(reports[1].readSectors, 420);
        EXPECT_EQ(dumped, 4096);
    }
    for (const QByteArray &line : {QByteArray("<42% 1000 2400>"), QByteArray("dump: 4096 bytes written (~12.5%)"),
                                  QByteArray(" 16.97% done, estimate")}) {
        // The loop runs from the empty prefix to the whole line. The dangerous prefixes are those
        // that end inside a number: "dump: 40" must not give 40 bytes, and "dump: 4096 bytes
        // written (~12" must not give 12 %.
        for (qsizetype length = 0; length <= line.size(); ++length) {
            const QByteArray prefix = line.left(length);
            SCOPED_TRACE(prefix.constData());
            KWISOBackupReport report;
            if (KWParseISOBackupLine(view(prefix), &report)) {
                EXPECT_EQ(report.readSectors, 1000);
            }
            const KWMPlayerDumpReport dump = KWParseMPlayerDumpLine(view(prefix));
            // Bytes and percentage are checked apart, since a prefix such as "dump: 4096 bytes
            // written" may already hold a complete count while its percentage is still missing.
            if (dump.hasBytes) {
                EXPECT_EQ(dump.bytes, 4096);
            }
            if (dump.hasPercent) {
                EXPECT_FLOAT_EQ(dump.percent, 12.5f);
            }
            double percent = 0;
            if (KWParseGenisoimageProgressLine(view(prefix), &percent)) {
                EXPECT_DOUBLE_EQ(percent, 16.97);
            }
        }
    }
}

// ---- Output path and builders ----

TEST(KWDVDBackupBuilderTest, GenDVDOutputPath)
{
    const QString folder = makeTempDir();
    struct Case {
        QString name, suffix, extension, expected;
    };
    // The suffix goes before the extension. mp4 and m4v count as the same kind, so a name that has
    // one of them keeps it when the other is asked for: Clip.MP4 with m4v gives Clip_T1.mp4. When
    // the asked extension matches but for case, the name's own spelling stays, as in Clip_T1.MP4.
    const Case cases[] = {
        {QStringLiteral("Movie"), QStringLiteral("_T2"), QStringLiteral("avi"), QStringLiteral("Movie_T2.avi")},
        {QStringLiteral("Clip.MP4"), QStringLiteral("_T1"), QStringLiteral("m4v"), QStringLiteral("Clip_T1.mp4")},
        {QStringLiteral("Clip.MP4"), QStringLiteral("_T1"), QStringLiteral("mp4"), QStringLiteral("Clip_T1.MP4")},
        {QStringLiteral("Clip.m4v"), QString(), QStringLiteral("MP4"), QStringLiteral("Clip.m4v")},
        // Only a media extension (or the given one) is the name's own.
        {QStringLiteral("Vol.1"), QStringLiteral("_T1"), QStringLiteral("avi"), QStringLiteral("Vol.1_T1.avi")},
        {QStringLiteral("Holiday.2012"), QString(), QStringLiteral("iso"), QStringLiteral("Holiday.2012.iso")},
        {QStringLiteral("Disc.ISO"), QString(), QStringLiteral("iso"), QStringLiteral("Disc.ISO")},
        {QStringLiteral("a.b.c.avi"), QStringLiteral("_T3"), QStringLiteral("mkv"), QStringLiteral("a.b.c_T3.mkv")},
        // The name and the suffix never leave the folder.
        {QStringLiteral("../up"), QStringLiteral("_T1"), QStringLiteral("mkv"), QStringLiteral("__up_T1.mkv")},
        {QString(), QStringLiteral("_T1"), QStringLiteral("mkv"), QStringLiteral("Untitled_T1.mkv")},
        {QStringLiteral("Disc"), QString(), QStringLiteral("iso"), QStringLiteral("Disc.iso")},
    };
    // The folder is still empty here, so no row gets a number added; the names that are already
    // taken are tested after the loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(GenDVDOutputPath(folder, c.name, c.suffix, c.extension), folder + QLatin1Char('/') + c.expected);
    }
    // The number depends on the files present when the path is asked for. With Movie_T2.avi there
    // the answer is "(1)", and once that file exists too it is "(2)". The number stands after the
    // suffix and before the extension.
    writeFile(folder + QStringLiteral("/Movie_T2.avi"), "x");
    EXPECT_EQ(GenDVDOutputPath(folder, QStringLiteral("Movie"), QStringLiteral("_T2"), QStringLiteral("avi")),
              folder + QStringLiteral("/Movie_T2 (1).avi"));
    writeFile(folder + QStringLiteral("/Movie_T2 (1).avi"), "x");
    EXPECT_EQ(GenDVDOutputPath(folder, QStringLiteral("Movie"), QStringLiteral("_T2"), QStringLiteral("avi")),
              folder + QStringLiteral("/Movie_T2 (2).avi"));
    // No folder, an empty one or a relative one: the home folder, as for the file builders.
    const struct {
        // A relative folder is placed under the home folder and cleaned, so "Films/./x/.." becomes
        // Films. The null and the empty string are separate rows because QString tells them apart.
        QString folder, expected;
    } folders[] = {
        {QString(), QDir::homePath() + QStringLiteral("/Movie.iso")},
        {QStringLiteral(""), QDir::homePath() + QStringLiteral("/Movie.iso")},
        {QStringLiteral("Films/./x/.."), QDir::homePath() + QStringLiteral("/Films/Movie.iso")},
    };
    for (const auto &f : folders)
        EXPECT_EQ(GenDVDOutputPath(f.folder, QStringLiteral("Movie"), QString(), QStringLiteral("iso")), f.expected)
            << f.folder.toStdString();
}

// A DVD item of `titleCount` titles of `length` seconds, each with the given numbers of audio
// and subtitle tracks, from a mounted disc.
std::shared_ptr<KWDVDNode> discItem(int titleCount, int length, int audioTracks, int subtitleTracks,
                                    const QString &suffix = QStringLiteral("mkv"))
{
    // The item is put together by hand, with no disc read, so the tests choose the lengths and the
    // numbers of tracks themselves.
    auto node = std::make_shared<KWDVDNode>();
    auto source = ZQDVDSourceInfo::sourceInfo();
    // The device and the mount path differ on purpose: the expected words show which one a builder
    // took, /dev/sr0 for the ISO backup and /media/cdrom for the MKV backup.
    source->setSourceType(kZQDVDSourceDisc);
    source->setDevicePath(QStringLiteral("/dev/sr0"));
    source->setPath(QStringLiteral("/media/cdrom"));
    source->setName(QStringLiteral("MOVIE"));
    node->setSourceInfo(source);
    for (int i = 0; i < titleCount; ++i) {
        auto title = KWDVDTitle::title();
        // Indexes count from 0, while the names and options the builders write count from 1: the
        // title with index 2 appears as "_T3" and "-t 3", and the track with index 0 as "1" in
        // "-a".
        title->setIndex(i);
        title->setLength(length);
        for (int a = 0; a < audioTracks; ++a) {
            auto track = std::make_shared<KWDVDTAudio>();
            track->setIndex(a);
            title->audioTracks().append(track);
        }
        for (int s = 0; s < subtitleTracks; ++s) {
            auto track = std::make_shared<KWDVDTSubtitle>();
            track->setIndex(s);
            title->subtitleTracks().append(track);
        }
        // The link goes both ways, from the title to its item here and from the item to the title
        // in the next line.
        title->setParent(node);
        node->children().append(title);
    }
    // This name differs in case from the source's name MOVIE, so the expected Movie.iso and
    // Movie_T3.mkv show that the output is named after the item and not after the disc.
    giveOutputName(*node, QStringLiteral("Movie"));
    node->setProfile(backupProfile(suffix));
    return node;
}

TEST(KWDVDBackupBuilderTest, ISOBackupVector)
{
    const QString folder = makeTempDir();
    const KWConvertOptions options = optionsWithOutputDir(folder);
    // Two titles, so that index 1 is valid and index 2 is the first one past the end, which is
    // used for a refusal below.
    auto node = discItem(2, 3600, 1, 0, QStringLiteral("iso"));

    // A disc: its raw device.
    ArgumentPtr disc(DVD_Backup_To_ISO(node.get(), 1, options));
    ASSERT_TRUE(disc);
    // The vector is the source, the output and the word "iso". Though title index 1 is asked for,
    // the name has no "_T2", unlike that of an MKV backup.
    EXPECT_EQ(argumentWords(disc.get()),
              (QStringList{QStringLiteral("/dev/sr0"), folder + QStringLiteral("/Movie.iso"), QStringLiteral("iso")}));
    // The duration is the title's full length. It travels beside the words and not among them, and
    // ISOBackupStart takes it as a separate argument.
    EXPECT_EQ(disc->duration, 3600);
    // The builder also stores the chosen path in the title, which is where callers later look for
    // the finished file.
    EXPECT_EQ(node->titleAtIndex(1)->outputName(), folder + QStringLiteral("/Movie.iso"));

    // An image or a folder: its path.
    node->setSourceInfo(ZQDVDSourceInfo::sourceInfoWithPath(QStringLiteral("/discs/Movie.iso")));
    ArgumentPtr image(DVD_Backup_To_ISO(node.get(), 0, options));
    ASSERT_TRUE(image);
    EXPECT_EQ(QString::fromUtf8(image->argv[0]), QStringLiteral("/discs/Movie.iso"));

    // Refused: no item, merged titles, a title the item lacks, a path that does not fit.
    EXPECT_EQ(DVD_Backup_To_ISO(nullptr, 0, options), nullptr);
    // The group holds a valid title and the same source as the item, so it is refused for being a
    // merge and for no other reason.
    auto group = std::make_shared<KWDVDGroupTitle>();
    group->setSourceInfo(node->sourceInfo());
    group->children().append(node->titleAtIndex(0));
    EXPECT_EQ(DVD_Backup_To_ISO(group.get(), 0, options), nullptr);
    EXPECT_EQ(DVD_Backup_To_ISO(node.get(), 2, options), nullptr);
    // With the leading slash the path is one character longer than MaxCharLength. The builder must
    // refuse it and not pass on a shortened path, which would name another file.
    node->setSourceInfo(ZQDVDSourceInfo::sourceInfoWithPath(QStringLiteral("/") + QString(MaxCharLength, QLatin1Char('d'))));
    EXPECT_EQ(DVD_Backup_To_ISO(node.get(), 0, options), nullptr);

    // The table row resolves to this entry.
    EXPECT_EQ(KWFindArgvAssembler("DVD_Backup_To_ISO"), &DVD_Backup_To_ISO);
}

TEST(KWDVDBackupBuilderTest, MKVBackupVector)
{
    const QString folder = makeTempDir();
    const KWConvertOptions options = optionsWithOutputDir(folder);
    // Three audio tracks and no subtitles: all the tracks go into "-a 1,2,3", and the "-s" option
    // is left out because there is nothing to list.
    auto node = discItem(3, 3600, 3, 0);

    ArgumentPtr plain(DVD_Backup_To_MKV(node.get(), 2, options));
    ASSERT_TRUE(plain);
    const QString output = folder + QStringLiteral("/Movie_T3.mkv");
    EXPECT_EQ(argumentWords(plain.get()),
              (QStringList{"encoder", "-i", "/media/cdrom", "-m", "-f", "mkv", "-e", "ffmpeg4", "-b", "2000", "-E",
                           "copy:aac", "-t", "3", "-a", "1,2,3", "-o", output}));
    // argc counts "encoder", the program's name, so the 17 words of options and values make 18.
    EXPECT_EQ(plain->argc, 18);
    // Without a trim the duration is 0 although the title lasts 3600 s. For DVD2MKVEncode a limit
    // of 0 means that the job runs to its end.
    EXPECT_EQ(plain->duration, 0);
    EXPECT_EQ(node->titleAtIndex(2)->outputName(), output);

    // Trimmed from 25 % to 75 %: the start goes with the vector, the duration is the length kept.
    auto setting = node->titleAtIndex(0)->setting();
    // Of 3600 s, 0.25 gives a start of 900 and 0.75 an end of 2700, so 1800 s are kept.
    setting->setTrimEnable(true);
    setting->setTrimStartPercent(0.25f);
    setting->setTrimEndPercent(0.75f);
    // This is the title's only subtitle track but it has index 1, and the vector must say "-s 2":
    // the number comes from the track's index and not from its place in the list.
    node->titleAtIndex(0)->subtitleTracks().append(std::make_shared<KWDVDTSubtitle>());
    node->titleAtIndex(0)->subtitleTracks().last()->setIndex(1);
    ArgumentPtr trimmed(DVD_Backup_To_MKV(node.get(), 0, options));
    ASSERT_TRUE(trimmed);
    const QStringList words = argumentWords(trimmed.get());
    // The first 12 words, from "encoder" to "copy:aac", do not depend on the title or the trim and
    // are checked above. "--start" comes right after the title number.
    EXPECT_EQ(words.mid(12), (QStringList{"-t", "1", "--start", "900", "-a", "1,2,3", "-s", "2", "-o",
                                          folder + QStringLiteral("/Movie_T1.mkv")}));
    EXPECT_EQ(trimmed->duration, 1800);

    // A trim on a title of length 0 is no trim.
    node->titleAtIndex(0)->setLength(0);
    // Any percentage of 0 s is 0, so the trim that is still enabled would keep nothing. The
    // builder drops it and asks for the whole title.
    ArgumentPtr empty(DVD_Backup_To_MKV(node.get(), 0, options));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(argumentWords(empty.get()).contains(QStringLiteral("--start")));
    EXPECT_EQ(empty->duration, 0);

    EXPECT_EQ(DVD_Backup_To_MKV(nullptr, 0, options), nullptr);
    EXPECT_EQ(KWFindArgvAssembler("DVD_Backup_To_MKV"), &DVD_Backup_To_MKV);
}

TEST(KWDVDBackupBuilderTest, MergedTitlesAreBackedUpAsLikePartsAndJoined)
{
    const QString folder = makeTempDir();
    const KWConvertOptions options = optionsWithOutputDir(folder);
    auto node = discItem(3, 60, 1, 0);
    // Only the third title gets a second track, one of 6 channels. The first title has a single
    // track, so the merged titles differ and a common shape has to be worked out for them.
    node->titleAtIndex(2)->audioTracks().append(std::make_shared<KWDVDTAudio>());
    node->titleAtIndex(2)->audioTracks().last()->setIndex(1);
    node->titleAtIndex(2)->audioTracks().last()->setChannel(6);
    auto group = std::make_shared<KWDVDGroupTitle>();
    group->setSourceInfo(node->sourceInfo());
    group->setProfile(node->profile());
    group->setNodeInfo(node->nodeInfo());
    // The group skips the middle title, which then serves as the title outside the merge.
    group->children() << node->titleAtIndex(0) << node->titleAtIndex(2);

    // While the merge's parts are converted, its titles' backups are parts of one shape; another
    // title's backup is not.
    DVD_To_MKV_SetMergeTitles(group->titles());
    // The builder finds the merge through the state set just before, not through its arguments.
    // That state must therefore be in place when a part is built and cleared afterwards, or later
    // backups would be built as parts too.
    ArgumentPtr part(DVD_Backup_To_MKV(node.get(), 2, options));
    ArgumentPtr other(DVD_Backup_To_MKV(node.get(), 1, options));
    DVD_To_MKV_SetMergeTitles({});
    // Built after the merge state was cleared, and needed for its side effect: it stores the
    // output name of the first title, which the join below reads.
    ArgumentPtr part1(DVD_Backup_To_MKV(node.get(), 0, options));
    ASSERT_TRUE(part && other && part1);
    const QStringList words = argumentWords(part.get());
    const qsizetype at = words.indexOf(QStringLiteral("--part-frame"));
    // The ASSERT matters because the position is used to slice the list. The ten words from there
    // are four options with their values, then "-o" and the path.
    ASSERT_GE(at, 0) << words.join(' ').toStdString();
    // The audio shape "2,6" gives a channel count for each track of a part, and the 6 comes from
    // the track added to the third title above.
    EXPECT_EQ(words.mid(at, 10), (QStringList{"--part-frame", "720x576", "--part-aspect", "4:3", "--part-rate", "25",
                                              "--part-audio", "2,6", "-o", folder + QStringLiteral("/Movie_T3.mkv")}));
    EXPECT_FALSE(argumentWords(other.get()).contains(QStringLiteral("--part-frame")));

    // The join: both parts in order, copied into one Matroska file for the av encoder.
    ArgumentPtr join(DVD_Backup_To_MKV(group.get(), -1, options));
    // Index -1 asks for the group as a whole and not for one of its titles. The join relies on the
    // output names that the part builders stored.
    ASSERT_TRUE(join);
    const QStringList joined = argumentWords(join.get());
    // Five words, the path of the list file, and seven more make 13. The list's path is not known
    // in advance, so the words around it are compared and the file itself is read.
    ASSERT_EQ(joined.size(), 13) << joined.join(' ').toStdString();
    EXPECT_EQ(joined.mid(0, 5), (QStringList{"encoder", "-y", "-f", "concat", "-i"}));
    EXPECT_EQ(joined.mid(5 + 1), (QStringList{"-map", "0", "-c", "copy", "-f", "matroska", folder + QStringLiteral("/Movie.mkv")}));
    // The list is in the form that ffmpeg's concat reader takes, one "file" line with a quoted
    // path for each part. The lines follow the group's order, which becomes the order of playback.
    EXPECT_EQ(readFile(joined[5]), QByteArray("file '" + QFile::encodeName(folder) + "/Movie_T1.mkv'\nfile '"
                                              + QFile::encodeName(folder) + "/Movie_T3.mkv'\n"));
    // Two titles of 60 s each; the title outside the merge adds nothing.
    EXPECT_EQ(join->duration, 120);
    EXPECT_EQ(group->outputName(), folder + QStringLiteral("/Movie.mkv"));

    // A title without a part: no join.
    node->titleAtIndex(0)->setOutputName(QString());
    // With the first title's output name empty the builder must refuse, as a join without it would
    // be a shorter film that looks complete.
    EXPECT_EQ(DVD_Backup_To_MKV(group.get(), -1, options), nullptr);
}

TEST(KWDVDBackupBuilderTest, MKVBackupTrimsWholeSeconds)
{
    // Every pair of whole seconds start < end set in the editor: it reads them back, and the
    // backup starts at the start for end - start seconds.
    const QString folder = makeTempDir();
    const KWConvertOptions options = optionsWithOutputDir(folder);
    for (const int length : {10, 12, 30, 60}) {
        auto node = discItem(1, length, 1, 0);
        // The item's trim calls below carry no title number, so the title has to be selected
        // first; it is the same title whose trim is enabled next and whose backup is built.
        node->setTitleSelected(0);
        node->titleAtIndex(0)->setting()->setTrimEnable(true);
        // The end runs from one second after the start up to and including the length, so a range
        // of a single second and the whole title are both covered. A title of 10 s gives 55 pairs.
        for (int start = 0; start < length; ++start) {
            for (int end = start + 1; end <= length; ++end) {
                SCOPED_TRACE(testing::Message() << length << " s title, " << start << ".." << end);
                node->setTrimStartTime(start);
                node->setTrimEndTime(unsigned(end));
                // Trim settings are fractions of the length, and 7 s of 60 has no exact one.
                // Turning a fraction back by cutting off the decimals could give 6, so the values
                // read back must match before the vector is judged.
                EXPECT_EQ(node->trimStartTime(), unsigned(start));
                EXPECT_EQ(node->trimEndTime(), unsigned(end));
                ArgumentPtr argument(DVD_Backup_To_MKV(node.get(), 0, options));
                ASSERT_TRUE(argument);
                const QStringList words = argumentWords(argument.get());
                const qsizetype at = words.indexOf(QStringLiteral("--start"));
                // "--start" is expected for a start of 0 too, because the trim is enabled even
                // when it keeps the whole title.
                ASSERT_GE(at, 0);
                EXPECT_EQ(words.value(at + 1), QString::number(start));
                EXPECT_EQ(argument->duration, end - start);
            }
        }
    }
}

// ---- The MKV backup's command line and ffmpeg arguments ----

KWDVDTitleLayout sixSecondTitle()
{
    KWDVDTitleLayout layout;
    layout.titleNumber = 1;
    layout.titleSet = 1;
    layout.seconds = 6;
    // Three cells of two seconds, beginning at 0, 2 and 4 s, with a chapter at the start of each.
    // The window and chapter figures in the tests below all follow from this.
    layout.cells = {{0, 99, 0, 2}, {100, 199, 2, 2}, {200, 299, 4, 2}};
    layout.chapterStarts = {0, 2, 4};
    // The third track is there for two cases at once: LPCM, which has to be encoded, and an empty
    // language, for which no tag may be written.
    layout.audioStreams = {{0x80, kKWDVDAudioFormatAC3, "en"}, {0x81, kKWDVDAudioFormatAC3, "fr"},
                           {0xA0, kKWDVDAudioFormatLPCM, ""}};
    layout.subpictureStreams = {{0x20, 0, "en"}};
    return layout;
}

TEST(KWDVDToMKVTest, CommandLine)
{
    KWDVDToMKVJob job;
    QString error;
    // These are the options that the MKV builder writes, without the leading "encoder": the parser
    // takes only what follows the program's name.
    ASSERT_TRUE(KWDVDToMKVParseArguments({"-i", "/discs/Movie.iso", "-m", "-f", "mkv", "-e", "ffmpeg4", "-b", "2000",
                                          "-E", "copy:aac", "-t", "3", "--start", "900", "-a", "1,2,3", "-s", "2",
                                          "-o", "/out/Movie_T3.mkv"},
                                         &job, &error))
        << error.toStdString();
    EXPECT_EQ(job.input, QStringLiteral("/discs/Movie.iso"));
    EXPECT_EQ(job.title, 3);
    EXPECT_TRUE(job.chapters);
    // The option's name ffmpeg4 is turned into the name of ffmpeg's own encoder here, so the code
    // that follows can pass it on as it is.
    EXPECT_EQ(job.videoEncoder, QStringLiteral("mpeg4"));
    EXPECT_EQ(job.videoBitrate, 2000);
    // "copy:aac" holds two answers: copy a track where that is possible, and use aac where it is
    // not. Both are kept, as the choice is made for each track later.
    EXPECT_TRUE(job.audioCopy);
    EXPECT_EQ(job.audioEncoder, QStringLiteral("aac"));
    EXPECT_EQ(job.audioTracks, (QList<int>{1, 2, 3}));
    EXPECT_EQ(job.subtitleTracks, (QList<int>{2}));
    EXPECT_EQ(job.startSeconds, 900);
    EXPECT_EQ(job.output, QStringLiteral("/out/Movie_T3.mkv"));

    // The least that is accepted: an input, a title and an output. Each refused list below either
    // lacks one of these or adds one bad option to them.
    const QStringList base{"-i", "/d", "-t", "1", "-o", "/o.mkv"};
    // The same job is used again on purpose: chapters and audio copy were true after the first
    // parse, so false here shows that a parse starts from defaults. "keep origin" gives a bitrate
    // of 0.
    ASSERT_TRUE(KWDVDToMKVParseArguments(base + QStringList{"-b", "keep origin", "-E", "aac"}, &job, &error));
    EXPECT_EQ(job.videoBitrate, 0);
    EXPECT_FALSE(job.audioCopy);
    EXPECT_FALSE(job.chapters);
    EXPECT_FALSE(job.mergePart);
    ASSERT_TRUE(KWDVDToMKVParseArguments(base + QStringList{"--part-frame", "720x480", "--part-aspect", "16:9", "--part-rate",
                                                            "30000/1001", "--part-audio", "none"},
                                         &job, &error))
        << error.toStdString();
    EXPECT_TRUE(job.mergePart);
    EXPECT_EQ(job.partWidth, 720);
    EXPECT_EQ(job.partHeight, 480);
    EXPECT_NEAR(job.partAspect, 16.0 / 9, 1e-9);
    // The rate stays text, since 30000/1001 has no exact decimal value.
    EXPECT_EQ(job.partRate, QStringLiteral("30000/1001"));
    // "none" is a valid answer that means no audio tracks, whereas leaving the option out of a
    // merge part is an error.
    EXPECT_TRUE(job.partAudioChannels.isEmpty());
    // Titles and tracks count from 1, so 0 is refused for both, and a list must consist of numbers
    // throughout. In the last two rows the frame's height is odd, and then a track asks for 7
    // channels.
    const QList<QStringList> refused = {
        {"-i", "/d", "-t", "1"}, {"-i", "/d", "-o", "/o.mkv"}, base + QStringList{"-f", "mp4"},
        base + QStringList{"-x", "1"}, base + QStringList{"-t", "0"}, base + QStringList{"-a", "1,x"},
        base + QStringList{"-s", "0"}, base + QStringList{"--start", "-1"}, base + QStringList{"-e", "vp9"},
        base + QStringList{"-E", "copy:flac"}, base + QStringList{"-o"},
        // A merge part takes all four of its options, each with a value it can use.
        base + QStringList{"--part-frame", "720x576", "--part-aspect", "16:9", "--part-rate", "25"},
        base + QStringList{"--part-frame", "720x575", "--part-aspect", "16:9", "--part-rate", "25", "--part-audio", "2"},
        base + QStringList{"--part-frame", "720x576", "--part-aspect", "16:9", "--part-rate", "25", "--part-audio", "7"},
    };
    for (const QStringList &arguments : refused) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        // The text is emptied first, so that a message left by the row before cannot pass for this
        // row's.
        error.clear();
        EXPECT_FALSE(KWDVDToMKVParseArguments(arguments, &job, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// The window picks whole cells to feed, and the chapters are then counted from where the feed
// begins. With a start of 3 s the feed begins at 2 s, so chapter 2 runs from 0 to 2000 ms and
// chapter 3 from 2000 to 4000 ms. They keep their numbers from the disc, although chapter 1 is
// gone.
TEST(KWDVDToMKVTest, WindowAndChapters)
{
    const KWDVDTitleLayout layout = sixSecondTitle();
    struct Case {
        int start, limit;
        int firstCell, lastCell;
        double feedStart, skip, job;
    };
    // A start of 3 s lies in the cell from 2 to 4 s, so the feed starts at 2 and 1 s is skipped. A
    // limit of 2 then ends at 5 s, in the last cell. For start 1 and limit 1 the end falls exactly
    // on 2 s, where the next cell begins, and that cell is not fed.
    const Case cases[] = {
        {0, 0, 0, 2, 0, 0, 6}, {3, 0, 1, 2, 2, 1, 3}, {3, 2, 1, 2, 2, 1, 2},
        {1, 1, 0, 0, 0, 1, 1}, {4, 0, 2, 2, 4, 0, 2}, {0, 10, 0, 2, 0, 0, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " limit " << c.limit);
        const auto window = KWDVDToMKVWindowFor(layout, c.start, c.limit);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->firstCell, c.firstCell);
        EXPECT_EQ(window->lastCell, c.lastCell);
        EXPECT_DOUBLE_EQ(window->feedStartSeconds, c.feedStart);
        EXPECT_DOUBLE_EQ(window->skipSeconds, c.skip);
        EXPECT_DOUBLE_EQ(window->jobSeconds, c.job);
        // Bounded means that the limit really cuts the title short. From 3 s there are 3 s left,
        // so a limit of 2 does; a limit of 10 on the whole 6 s does not.
        EXPECT_EQ(window->bounded, c.limit > 0 && c.job < 6 - c.start);
    }
    // A start at the title's very end leaves nothing to convert, and neither does a layout without
    // cells. Both give no window instead of one of length 0.
    EXPECT_FALSE(KWDVDToMKVWindowFor(layout, 6, 0));
    EXPECT_FALSE(KWDVDToMKVWindowFor(KWDVDTitleLayout{}, 0, 0));

    // Chapters count from the fed stream's beginning; those wholly before it are left out.
    EXPECT_EQ(KWDVDToMKVChapterMetadata(layout, *KWDVDToMKVWindowFor(layout, 3, 0)),
              QByteArray(";FFMETADATA1\n"
                         "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=2000\ntitle=Chapter 2\n"
                         "[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\nEND=4000\ntitle=Chapter 3\n"));
    // Without chapters the metadata is empty, and not a header with no entries after it.
    KWDVDTitleLayout noChapters = layout;
    noChapters.chapterStarts.clear();
    EXPECT_TRUE(KWDVDToMKVChapterMetadata(noChapters, *KWDVDToMKVWindowFor(layout, 0, 0)).isEmpty());
}

// The option and its value, or an empty list when the option is absent.
QStringList valueOf(const QStringList &arguments, const QString &option)
{
    // Only the first occurrence is looked at. An option given more than once, such as "-f", which
    // stands before each input and before the output, therefore needs another kind of check.
    const qsizetype at = arguments.indexOf(option);
    return at < 0 || at + 1 >= arguments.size() ? QStringList() : QStringList{arguments[at + 1]};
}

TEST(KWDVDToMKVTest, FFmpegArguments)
{
    const KWDVDTitleLayout layout = sixSecondTitle();
    KWDVDToMKVJob job;
    // The lists name tracks the disc does not have, audio 9 and subtitle 2. They are dropped
    // without failing the job. The error argument may be null when the message is not wanted.
    ASSERT_TRUE(KWDVDToMKVParseArguments({"-i", "/d", "-t", "1", "-m", "-b", "1500", "-E", "copy:aac", "-a", "1,3,9",
                                          "-s", "1,2", "--start", "3", "-o", "/out/T1.mkv"},
                                         &job, nullptr));
    // Start 3 with limit 2 gives a feed from 2 s, a skip of 1 s and 2 s to keep, which are the
    // "-ss" and "-t" values expected below. The skip counts from the beginning of the feed, not of
    // the title.
    const auto window = KWDVDToMKVWindowFor(layout, job.startSeconds, 2);
    const QStringList args = KWDVDToMKVFFmpegArguments(job, layout, *window, "/run/title.vob", "/run/chapters.txt");
    // Joined into one string so that the order of neighbouring words can be checked as well:
    // ffmpeg applies an option to the input or output named after it.
    const QString all = args.join(QLatin1Char(' '));

    // The title's stream is input 0 and the chapter file is input 1. Streams are chosen by their
    // id on the disc, and a trailing question mark lets ffmpeg go on when that stream does not
    // turn up. The video has none, so it must be there.
    EXPECT_TRUE(all.contains("-f mpeg -i /run/title.vob -f ffmetadata -i /run/chapters.txt"));
    // Video always; the chosen audio tracks 1 and 3 (9 does not exist); subpicture 1 only.
    EXPECT_TRUE(all.contains("-map 0:i:0x1e0 -map 0:i:0x80? -map 0:i:0xa0? -map 0:i:0x20? -map_metadata -1"));
    EXPECT_EQ(valueOf(args, "-map_chapters"), QStringList{"1"});
    EXPECT_EQ(valueOf(args, "-c:v"), QStringList{"mpeg4"});
    EXPECT_EQ(valueOf(args, "-b:v"), QStringList{"1500k"});
    // AC-3 is copied; LPCM, which Matroska does not take, becomes AAC.
    EXPECT_EQ(valueOf(args, "-c:a:0"), QStringList{"copy"});
    // The number in "-c:a:1" counts the output's audio tracks, not the disc's: track 3 is the
    // second one chosen and so has number 1.
    EXPECT_EQ(valueOf(args, "-c:a:1"), QStringList{"aac"});
    EXPECT_EQ(valueOf(args, "-metadata:s:a:0"), QStringList{"language=eng"});
    // The third track's language is empty in the layout, so no tag is written for it.
    EXPECT_TRUE(valueOf(args, "-metadata:s:a:1").isEmpty());
    EXPECT_EQ(valueOf(args, "-c:s:0"), QStringList{"copy"});
    EXPECT_EQ(valueOf(args, "-metadata:s:s:0"), QStringList{"language=eng"});
    EXPECT_EQ(valueOf(args, "-ss"), QStringList{"1.000"});
    EXPECT_EQ(valueOf(args, "-t"), QStringList{"2.000"});
    // The output comes last, with its format directly before it.
    EXPECT_EQ(args.mid(args.size() - 3), (QStringList{"-f", "matroska", "/out/T1.mkv"}));
    EXPECT_TRUE(args.contains("-n"));   // an existing file is never overwritten

    // No chapters asked, no start, no bitrate: no chapter input, no -ss, a constant quality.
    KWDVDToMKVJob plain;
    // The smallest job, to show what is left out. "-map_chapters -1" is still written, because
    // without it ffmpeg would copy chapters from an input by itself.
    ASSERT_TRUE(KWDVDToMKVParseArguments({"-i", "/d", "-t", "1", "-o", "/o.mkv"}, &plain, nullptr));
    const QStringList plainArgs = KWDVDToMKVFFmpegArguments(plain, layout, *KWDVDToMKVWindowFor(layout, 0, 0),
                                                            "/run/title.vob", QString());
    EXPECT_FALSE(plainArgs.contains("ffmetadata"));
    EXPECT_EQ(valueOf(plainArgs, "-map_chapters"), QStringList{"-1"});
    EXPECT_FALSE(plainArgs.contains("-ss"));
    EXPECT_FALSE(plainArgs.contains("-t"));
    // With no bitrate given the encoder gets a fixed quantiser instead of "-b:v".
    EXPECT_EQ(valueOf(plainArgs, "-q:v"), QStringList{"3"});

    // These are the three-letter codes that Matroska uses, so French is "fre" and German "ger",
    // not "fra" and "deu". An empty or unknown code gives a null string.
    EXPECT_EQ(KWDVDToMKVLanguageCode("en"), QStringLiteral("eng"));
    EXPECT_EQ(KWDVDToMKVLanguageCode("fr"), QStringLiteral("fre"));
    EXPECT_EQ(KWDVDToMKVLanguageCode("de"), QStringLiteral("ger"));
    EXPECT_TRUE(KWDVDToMKVLanguageCode("").isNull());
    EXPECT_TRUE(KWDVDToMKVLanguageCode("qq").isNull());
}

// ---- Modules 1 and 2 on stand-in programs ----

// The player's stand-in: finds -dumpfile, then runs the body with $out set.
QString fakePlayer(const QByteArray &body)
{
    // The loop looks at every argument because the place of -dumpfile is not fixed. It shifts them
    // all away, so the body can use $out but no longer $1 and the rest.
    return writeScript(QStringLiteral("mplayer"),
                       "out=\"\"\nwhile [ $# -gt 0 ]; do [ \"$1\" = -dumpfile ] && out=$2; shift; done\n" + body);
}

// The ISO program's stand-in: $2 is the output.
QString fakeISOProgram(const QByteArray &body)
{
    // The program is called with the builder's words in order, the source, the output and "iso",
    // so the output is always the second.
    return writeScript(QStringLiteral("DADOVIRURavaro"), "out=$2\n" + body);
}

int runDump(const QString &dumpFile, int endPos)
{
    QList<QByteArray> texts = {"dvd://1", "-dvd-device", "/nonexistent/disc", "-ss", "0", "-dumpstream", "-dumpfile",
                               dumpFile.toUtf8()};
    std::vector<char *> argv;
    // The loop variable is a reference, so the pointer leads into the list's own array and not
    // into a copy that ends with the loop's step.
    for (QByteArray &text : texts)
        argv.push_back(text.data());
    // The callback is set before the run and cleared after it whatever the result, because
    // clearing also ends the pass: a Stop that was left over is forgotten then.
    MPlayerDumpSetCallback(&EventCounter::callback, nullptr);
    const int result = MPlayerDumpStart(int(argv.size()), argv.data(), endPos);
    MPlayerDumpClearCallback();
    return result;
}

int runISO(const QString &output, int duration)
{
    // The three words of the ISO builder's vector; the duration goes beside them as the third
    // argument of the start function.
    QList<QByteArray> texts = {"/dev/sr0", output.toUtf8(), "iso"};
    std::vector<char *> argv;
    for (QByteArray &text : texts)
        argv.push_back(text.data());
    ISOBackupSetCallback(&EventCounter::callback, nullptr);
    const int result = ISOBackupStart(int(argv.size()), argv.data(), duration);
    ISOBackupClearCallback();
    return result;
}

TEST(KWDVDBackupModuleTest, StreamDumpReportsAndTime)
{
    // The same report comes twice, and still only one started event may follow. The file written
    // is 1 byte long, so the 4096 checked below can come only from the report.
    const ScopedEnv player(kKWMPlayerEnvironmentVariable,
                           fakePlayer("echo 'dump: 4096 bytes written (~12.5%)'\n"
                                      "echo 'dump: 4096 bytes written (~12.5%)'\n"
                                      "echo 'Exiting...'; printf x > \"$out\"\n"));
    EventCounter::reset();
    EXPECT_EQ(runDump(makeTempDir() + QStringLiteral("/t.vob"), 1200), kKWDVDBackupSucceeded);
    EXPECT_EQ(KWMPlayer::shareMPlayer().dumpbytes(), 4096);
    // The progress shown is cut to 12, but the time is worked out from the full 12.5 %: 12.5 % of
    // 1200 s is 150 s, while 12 % would give 144 s.
    EXPECT_EQ(MPlayerDumpProgress(), 12);
    EXPECT_EQ(MPlayerDumpTime(), 150);
    EXPECT_EQ(EventCounter::started, 1);
    EXPECT_EQ(EventCounter::other, 0);
}

TEST(KWDVDBackupModuleTest, ISOBackupReportsAndTime)
{
    // A line that is no report, a report of 0 % and a repeated one, all in one run; none of them
    // may disturb the figures or raise a second started event.
    const ScopedEnv program(kKWISOBackupEnvironmentVariable,
                            fakeISOProgram("echo 'not a progress line'\necho '<0% 0 2400>'\n"
                                           "echo '<42% 1000 2400>'\necho '<42% 1000 2400>'\nprintf x > \"$out\"\n"));
    EventCounter::reset();
    // The run succeeds although its last report said 42 %: the outcome rests on the exit status
    // and the output, not on the percentage.
    EXPECT_EQ(runISO(makeTempDir() + QStringLiteral("/d.iso"), 3000), kKWDVDBackupSucceeded);
    EXPECT_EQ(ISOBackupProgress(), 42);
    EXPECT_EQ(KWISOBackUpCore::shareBackupCore().readSectors(), 1000);
    EXPECT_EQ(KWISOBackUpCore::shareBackupCore().totalSectors(), 2400);
    // 42 % of 3000 s is 1260 s.
    EXPECT_EQ(ISOBackupTime(), 1260);
    EXPECT_EQ(EventCounter::started, 1);
}

// Success needs exit 0, a non-empty output and (for the dump) the player's report; everything
// else is a failure, whatever the exit status says.
TEST(KWDVDBackupModuleTest, OutcomeOfEveryEnding)
{
    struct Case {
        const char *name;
        QByteArray body;
        int result;
    };
    const QByteArray report = "echo 'dump: 1 bytes written to \"x\".'\n";
    // Each row after the first changes one thing about the run that succeeds, so a wrong result
    // points to the condition that is not kept. In the crash row the shell kills itself after
    // writing the output, so there is a file but no normal exit.
    const Case dumps[] = {
        {"done", report + "printf x > \"$out\"\n", kKWDVDBackupSucceeded},
        {"exit 0 without output", report, kKWDVDBackupFailed},
        {"exit 0 with an empty output", report + ": > \"$out\"\n", kKWDVDBackupFailed},
        {"exit 0 without the player's report", "printf x > \"$out\"\n", kKWDVDBackupFailed},
        {"exit 1", report + "printf x > \"$out\"\nexit 1\n", kKWDVDBackupFailed},
        {"crash", report + "printf x > \"$out\"\nkill -SEGV $$\n", kKWDVDBackupFailed},
    };
    for (const Case &c : dumps) {
        SCOPED_TRACE(c.name);
        // The variable is set anew for each row and restored when the row ends. The output also
        // gets a new folder each time, so no file from an earlier row can count as this one's.
        const ScopedEnv player(kKWMPlayerEnvironmentVariable, fakePlayer(c.body));
        EXPECT_EQ(runDump(makeTempDir() + QStringLiteral("/t.vob"), 10), c.result);
    }
    // No report is needed here, as the first row shows. A report of 100 % does not help either
    // when there is no output file.
    const Case images[] = {
        {"done", "printf x > \"$out\"\n", kKWDVDBackupSucceeded},
        {"exit 0 without output", "echo '<100% 1 1>'\n", kKWDVDBackupFailed},
        {"exit 3", "printf x > \"$out\"\nexit 3\n", kKWDVDBackupFailed},
        {"crash", "printf x > \"$out\"\nkill -SEGV $$\n", kKWDVDBackupFailed},
    };
    for (const Case &c : images) {
        SCOPED_TRACE(c.name);
        const ScopedEnv program(kKWISOBackupEnvironmentVariable, fakeISOProgram(c.body));
        EXPECT_EQ(runISO(makeTempDir() + QStringLiteral("/d.iso"), 10), c.result);
    }
    {
        SCOPED_TRACE("no player");
        // The path names no program, so the start itself fails. That must come back as an ordinary
        // failure.
        const ScopedEnv player(kKWMPlayerEnvironmentVariable, makeTempDir() + QStringLiteral("/missing"));
        EXPECT_EQ(runDump(makeTempDir() + QStringLiteral("/t.vob"), 10), kKWDVDBackupFailed);
    }
    {
        SCOPED_TRACE("no ISO program");
        const ScopedEnv program(kKWISOBackupEnvironmentVariable, makeTempDir() + QStringLiteral("/missing"));
        EXPECT_EQ(runISO(makeTempDir() + QStringLiteral("/d.iso"), 10), kKWDVDBackupFailed);
    }
}

// A Stop while the engine runs ends it within 2 s as stopped, and leaves no process behind.
TEST(KWDVDBackupModuleTest, StopDuringARunEndsItAsStopped)
{
    const QString started = makeTempDir() + QStringLiteral("/started");
    const QByteArray body = "echo 'dump: 1 bytes written (~0.1%)'\necho '<1% 1 100>'\n"
                            "touch '" + started.toUtf8() + "'\nexec sleep 600\n";
    const ScopedEnv player(kKWMPlayerEnvironmentVariable, fakePlayer(body));
    const ScopedEnv program(kKWISOBackupEnvironmentVariable, fakeISOProgram(body));
    const QString dumpFile = makeTempDir() + QStringLiteral("/t.vob");
    const QString image = makeTempDir() + QStringLiteral("/d.iso");
    struct Module {
        const char *name;
        std::function<int()> run;
        std::function<void()> stop;
    };
    const Module modules[] = {
        {"stream dump", [&] { return runDump(dumpFile, 10); }, MPlayerDumpStop},
        {"ISO backup", [&] { return runISO(image, 10); }, ISOBackupStop},
    };
    for (const Module &module : modules) {
        SCOPED_TRACE(module.name);
        // Without this the second module would find the mark of the first, and Stop could come
        // before its engine had started.
        QFile::remove(started);
        // The start function returns only when the run is over, so it needs a thread of its own
        // while this one calls Stop.
        std::future<int> result = std::async(std::launch::async, module.run);
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(started); }, kRunHangGuardMs));
        module.stop();
        // The stand-ins would sleep 600 s: a run that ends before that ended on the Stop.
        ASSERT_TRUE(velmora::test::endsAfterStop(result)) << "the run went on after Stop";
        EXPECT_EQ(result.get(), kKWDVDBackupStopped);
        // Checked after the result is in: by then the module must have ended its child and also
        // collected it.
        EXPECT_TRUE(childProcesses().isEmpty());
    }
}

// A Stop before the run keeps it from starting; one after the run ended does not reach the
// next pass; once the pass is over (the callback cleared) a Stop counts for the next run again.
TEST(KWDVDBackupModuleTest, StopBeforeAndAfterTheRun)
{
    const QString ran = makeTempDir() + QStringLiteral("/ran");
    const ScopedEnv player(kKWMPlayerEnvironmentVariable,
                           fakePlayer("touch '" + ran.toUtf8() + "'\necho 'dump: 1 bytes written to x.'\n"
                                      "printf x > \"$out\"\n"));
    QList<QByteArray> texts = {"dvd://1", "-dumpfile", (makeTempDir() + QStringLiteral("/t.vob")).toUtf8()};
    std::vector<char *> argv;
    for (QByteArray &text : texts)
        argv.push_back(text.data());
    // The earlier output is removed first, so each success needs a file written by that very run.
    // The callback is left to the test, since setting and clearing it are the steps being tried.
    const auto start = [&] {
        QFile::remove(QString::fromUtf8(argv[2]));
        return MPlayerDumpStart(int(argv.size()), argv.data(), 10);
    };

    // This Stop comes before the callback is set, so setting it must not wipe out a Stop that is
    // already waiting.
    MPlayerDumpStop();
    MPlayerDumpSetCallback(&EventCounter::callback, nullptr);
    EXPECT_EQ(start(), kKWDVDBackupStopped);
    // The mark is missing, which shows that the player was never started, not that it was started
    // and then ended.
    EXPECT_FALSE(QFileInfo::exists(ran));
    // The end of the pass uses up the Stop, so the next run can succeed.
    MPlayerDumpClearCallback();

    EXPECT_EQ(start(), kKWDVDBackupSucceeded);
    MPlayerDumpStop();   // after the run: ignored
    // The callback has not been cleared since the run before, so the late Stop still belongs to
    // the finished run and must not touch this one.
    EXPECT_EQ(start(), kKWDVDBackupSucceeded);
    MPlayerDumpClearCallback();
    MPlayerDumpStop();   // before the next pass's run
    EXPECT_EQ(start(), kKWDVDBackupStopped);
    MPlayerDumpClearCallback();
    EXPECT_EQ(start(), kKWDVDBackupSucceeded);
    MPlayerDumpClearCallback();
}

// The manager calls Stop under its lock, which its event callback takes too: Stop must return
// while the engine's thread waits in the callback for that lock.
TEST(KWDVDBackupModuleTest, StopUnderTheLockTheCallbackTakes)
{
    // Static, because the callback is passed as a plain function pointer and its lambda therefore
    // cannot capture anything.
    static std::mutex conversionLock;
    static std::atomic<bool> inCallback{false};
    const auto callback = [](void *, int32_t) {
        // The flag is raised before the lock is tried. Once the test sees it, the engine's thread
        // is inside the callback and cannot leave it while the lock is held.
        inCallback = true;
        std::lock_guard lock(conversionLock);
    };
    const ScopedEnv program(kKWISOBackupEnvironmentVariable, fakeISOProgram("echo '<1% 1 100>'\nexec sleep 600\n"));
    QList<QByteArray> texts = {"/dev/sr0", (makeTempDir() + QStringLiteral("/d.iso")).toUtf8(), "iso"};
    std::vector<char *> argv;
    for (QByteArray &text : texts)
        argv.push_back(text.data());

    // The lock is taken before the run begins, so the first event is certain to wait for it.
    std::unique_lock lock(conversionLock);
    inCallback = false;
    ISOBackupSetCallback(callback, nullptr);
    std::future<int> result = std::async(std::launch::async, [&] { return ISOBackupStart(3, argv.data(), 10); });
    // Without this wait Stop might come before the callback is entered, and the case would pass
    // without testing anything.
    ASSERT_TRUE(waitFor([] { return inCallback.load(); }, kRunHangGuardMs));
    // Stop runs on another thread so that this one can keep the lock and wait with a limit; called
    // directly, a Stop that waits for the callback would hang right here.
    std::future<void> stop = std::async(std::launch::async, ISOBackupStop);
    // Order, not time: Stop returns while this thread still holds the lock.
    EXPECT_EQ(stop.wait_for(std::chrono::milliseconds(velmora::test::kStopHangGuardMs)), std::future_status::ready);
    // Only now can the callback return and the engine's thread finish, so the unlock has to come
    // before waiting for the run's result.
    lock.unlock();
    ASSERT_TRUE(velmora::test::endsAfterStop(result)) << "the run went on after Stop";
    EXPECT_EQ(result.get(), kKWDVDBackupStopped);
    ISOBackupClearCallback();
}

// A dumped part reaches the output only through ffmpeg's cut of a longer work dump, which the
// player writes from the title's start (it ignores -ss while dumping) to past the part's end; a
// cut that fails fails the job.
TEST(KWDVDBackupModuleTest, DumpedPartIsCutByFFmpeg)
{
    const QString folder = makeTempDir();
    const ScopedEnv player(kKWMPlayerEnvironmentVariable,
                           writeScript(QStringLiteral("mplayer"),
                                       "out=''; end=''; start=none\n"
                                       "while [ $# -gt 0 ]; do [ \"$1\" = -dumpfile ] && out=$2; "
                                       "[ \"$1\" = -endpos ] && end=$2; [ \"$1\" = -ss ] && start=$2; shift; done\n"
                                       "echo \"-ss $start -endpos $end\" > '" + folder.toUtf8() + "/player'\n"
                                       "echo 'dump: 5 bytes written to x.'\nprintf dump5 > \"$out\"\n"));
    struct Case {
        const char *name;
        QByteArray body;
        int result;
    };
    // The empty loop in the first body leaves the last argument in $last, which is where ffmpeg's
    // output path stands.
    const Case cases[] = {
        {"cut", "for last; do :; done\nprintf cut > \"$last\"\n", kKWDVDBackupSucceeded},
        {"cut fails", "exit 1\n", kKWDVDBackupFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnv ffmpeg(kKWFFmpegEnvironmentVariable, writeScript(QStringLiteral("ffmpeg"), c.body));
        const QString output = makeTempDir() + QStringLiteral("/t.vob");
        // The part asked for begins at 3 s and lasts 7 s, so it ends at 10 s of the title.
        QList<QByteArray> texts = {"dvd://1", "-dvd-device", "/nonexistent/disc", "-ss",  "3",
                                   "-dumpstream", "-dumpfile", output.toUtf8(), "-endpos", "7"};
        std::vector<char *> argv;
        for (QByteArray &text : texts)
            argv.push_back(text.data());
        MPlayerDumpSetCallback(&EventCounter::callback, nullptr);
        EXPECT_EQ(MPlayerDumpStart(int(argv.size()), argv.data(), 7), c.result);
        MPlayerDumpClearCallback();
        // The end position counts from the title's start, since no -ss is given: 3 s before the
        // part, its 7 s and the margin.
        EXPECT_EQ(readFile(folder + QStringLiteral("/player")).trimmed(),
                  "-ss none -endpos " + QByteArray::number(3 + 7 + kKWMPlayerDumpCutMarginSeconds));
        if (c.result == kKWDVDBackupSucceeded) {
            EXPECT_EQ(readFile(output), "cut");
            // The size reported at the end is that of the cut, 3 bytes, and not the 5 of the work
            // dump.
            EXPECT_EQ(KWMPlayer::shareMPlayer().dumpbytes(), 3);
        } else {
            // When the cut fails, nothing may be left at the output path, as the longer work dump
            // could be taken there for the part.
            EXPECT_FALSE(QFileInfo::exists(output));
        }
    }
}

TEST(KWDVDBackupModuleTest, DumpPlanAndExpectedSize)
{
    // The title number comes from the address, here in its dvdnav form, and the other values from
    // the word after each option. The file name with a space stays whole because the arguments are
    // already separate.
    const KWMPlayerDumpPlan plan = KWMPlayerDumpPlanFromArguments(
        {"dvdnav://3", "-dvd-device", "/d/pal.iso", "-ss", "900", "-dumpstream", "-dumpfile", "/o/a b.vob", "-endpos",
         "1800"});
    EXPECT_EQ(plan.title, 3);
    EXPECT_EQ(plan.device, QStringLiteral("/d/pal.iso"));
    EXPECT_EQ(plan.startSeconds, 900);
    EXPECT_EQ(plan.endSeconds, 1800);
    EXPECT_EQ(plan.dumpFile, QStringLiteral("/o/a b.vob"));
    // 3600000 bytes over 3600 s are 1000 bytes a second, so the 1800 s asked for give 1800000. In
    // this plan "endSeconds" is a length counted from the start, not a position in the title.
    EXPECT_EQ(KWMPlayerDumpExpectedBytes(3600000, 3600, plan), 1800000);
    KWMPlayerDumpPlan whole;
    EXPECT_EQ(KWMPlayerDumpExpectedBytes(3600000, 3600, whole), 3600000);
    // With a start and no end the rest of the title counts: 3600 less 2700 leaves 900 s, or 900000
    // bytes.
    whole.startSeconds = 2700;
    EXPECT_EQ(KWMPlayerDumpExpectedBytes(3600000, 3600, whole), 900000);
    // A total of 0 gives 0, whatever part is asked for.
    EXPECT_EQ(KWMPlayerDumpExpectedBytes(0, 3600, whole), 0);
}

// ---- Module 3 over a stand-in library ----

namespace fakeLibrary {

struct Report {
    float progress;
    int32_t hours, minutes, seconds;
};
// The driver hands its report function over through setInfo, and appMain below calls it for each
// report in the script.
KWDVD2MKVInfoFunction info = nullptr;
std::vector<Report> script;
int stopCalls = 0;
std::vector<int> stopsAfterReport;   // the report index at which each stop came
int mainCalls = 0;

void setInfo(KWDVD2MKVInfoFunction callback)
{
    info = callback;
}
// It only counts and does not end the job. Later reports still reach the driver, and the tests can
// see whether it asks a second time.
void stopJob(int32_t)
{
    ++stopCalls;
}
int appMain(int, char **, int32_t)
{
    ++mainCalls;
    for (size_t i = 0; i < script.size(); ++i) {
        // The count before and after a report shows whether the driver asked for a stop from
        // inside its report function.
        const int before = stopCalls;
        // Only the progress and the three time figures come from the script. The speed is always
        // 25.5, which the driver gives as 25.
        if (info)
            info(1, 2, script[i].progress, 25.5f, 3, 4, 5, 6, script[i].hours, script[i].minutes, script[i].seconds);
        if (stopCalls != before)
            stopsAfterReport.push_back(int(i));
    }
    // A single stop makes the job end as stopped. It is up to the driver to turn that into a
    // success when its own limit was the cause.
    return stopCalls ? kKWDVDBackupStopped : kKWDVDBackupSucceeded;
}
// The report function is left alone here, as it belongs to the driver's setup and not to the
// script.
void reset(std::vector<Report> reports)
{
    script = std::move(reports);
    stopCalls = 0;
    stopsAfterReport.clear();
    mainCalls = 0;
}

} // namespace fakeLibrary

class DVD2MKVDriverTest : public testing::Test {
protected:
    void SetUp() override
    {
        KWDVD2MKVLibrary library;
        library.setInfoCallback = fakeLibrary::setInfo;
        library.appMain = fakeLibrary::appMain;
        library.stopJob = fakeLibrary::stopJob;
        KWDVD2MKVSetLibraryForTesting(&library);
        EventCounter::reset();
    }
    void TearDown() override { KWDVD2MKVSetLibraryForTesting(nullptr); }

    // It leaves out DVD2MKVRelease, because the release sets the progress back to 0; each test
    // reads what it needs and then releases.
    int encode(int limit)
    {
        EXPECT_EQ(DVD2MKVInit(&EventCounter::callback, nullptr), 0);
        char program[] = "encoder";
        char *argv[] = {program};
        const int result = DVD2MKVEncode(1, argv, limit);
        return result;
    }
};

// The job's length comes from the first report and stays; the started event comes with the
// first progress above 0; progress, speed and time follow the reports.
TEST_F(DVD2MKVDriverTest, StatusReports)
{
    // The first report gives 1:30:00, so the job is 5400 s long. The 2:00:00 and 0:00:01 that
    // follow must not change that, and half of it is the 2700 s expected below.
    fakeLibrary::reset({{0, 1, 30, 0}, {0.01f, 2, 0, 0}, {0.5f, 0, 0, 1}});
    EXPECT_EQ(encode(0), kKWDVDBackupSucceeded);
    EXPECT_EQ(EventCounter::started, 1);
    EXPECT_EQ(DVD2MKVProgress(), 50);
    EXPECT_EQ(DVD2MKVSpeed(), 25);
    EXPECT_EQ(DVD2MKVCurrentTime(), 2700);
    EXPECT_EQ(DVD2MKVRelease(), 0);
    EXPECT_EQ(DVD2MKVProgress(), 0);
    // The first release removed the context, so a second one has nothing to release and says so.
    EXPECT_EQ(DVD2MKVRelease(), -1);
}

// limit 600 of 5400 s: 11.11 % (599 s) does not stop the job, 11.12 % (600 s) stops it at the
// next report, once; a limit of 0 or past the job's length never stops it.
TEST_F(DVD2MKVDriverTest, LimitStopsTheJobOnce)
{
    struct Case {
        int limit;
        std::vector<int> stopsAfterReport;
    };
    // All the reports from index 3 on are past the limit of 600, yet one stop is expected. The
    // limit of 6000 is longer than the job's 5400 s and is never reached.
    for (const Case &c : {Case{600, {3}}, Case{0, {}}, Case{6000, {}}}) {
        SCOPED_TRACE(c.limit);
        fakeLibrary::reset({{0.05f, 1, 30, 0}, {0.1111f, 1, 30, 0}, {0.1112f, 1, 30, 0}, {0.2f, 1, 30, 0},
                            {0.3f, 1, 30, 0}, {0.4f, 1, 30, 0}});
        // Ended on reaching the limit, the job counts as done.
        EXPECT_EQ(encode(c.limit), kKWDVDBackupSucceeded);
        EXPECT_EQ(fakeLibrary::stopsAfterReport, c.stopsAfterReport);
        // Each row's encode sets up a new context, so the old one is released before the next row.
        DVD2MKVRelease();
    }
}

TEST_F(DVD2MKVDriverTest, MissingLibraryFunctions)
{
    // Neither the callback setter nor the stop function is filled in, so the set-up fails and Stop
    // has nothing to call.
    KWDVD2MKVLibrary noCallback;
    noCallback.appMain = fakeLibrary::appMain;
    KWDVD2MKVSetLibraryForTesting(&noCallback);
    testing::internal::CaptureStdout();
    EXPECT_EQ(DVD2MKVInit(nullptr, nullptr), -1);
    char *argv[] = {nullptr};
    EXPECT_EQ(DVD2MKVEncode(0, argv, 0), -1);
    EXPECT_EQ(DVD2MKVStop(), -1);
    // Releasing works although the set-up returned -1, so a failed DVD2MKVInit must still be
    // followed by a release.
    EXPECT_EQ(DVD2MKVRelease(), 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("Error: ", 0), 0u) << printed;

    // The setter is present this time, so the set-up succeeds, and the missing main function shows
    // only when the job is started.
    KWDVD2MKVLibrary noMain;
    noMain.setInfoCallback = fakeLibrary::setInfo;
    KWDVD2MKVSetLibraryForTesting(&noMain);
    testing::internal::CaptureStdout();
    EXPECT_EQ(DVD2MKVInit(nullptr, nullptr), 0);
    EXPECT_EQ(DVD2MKVEncode(0, argv, 0), -1);
    EXPECT_EQ(DVD2MKVStop(), -1);
    EXPECT_EQ(DVD2MKVRelease(), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Error: "), std::string::npos);
    EXPECT_EQ(DVD2MKVEncode(0, argv, 0), -1);   // no context
}

// A Stop before DVD2MKVInit keeps the job from running; a Stop while it runs ends it as stopped.
TEST_F(DVD2MKVDriverTest, StopBeforeAndDuringTheJob)
{
    fakeLibrary::reset({{0.1f, 0, 1, 0}});
    // The -1 says that there is no job to stop, but the request is remembered, and the encode that
    // follows returns as stopped.
    EXPECT_EQ(DVD2MKVStop(), -1);
    EXPECT_EQ(encode(0), kKWDVDBackupStopped);
    // The library's main function was not entered at all.
    EXPECT_EQ(fakeLibrary::mainCalls, 0);
    DVD2MKVRelease();

    fakeLibrary::reset({{0.1f, 0, 1, 0}, {0.2f, 0, 1, 0}});
    // The stand-in's job stops itself through the driver between its two reports.
    static bool stopInside;
    // Static, since the lambda below becomes a plain function pointer and cannot capture it.
    stopInside = true;
    KWDVD2MKVLibrary library;
    library.setInfoCallback = fakeLibrary::setInfo;
    library.stopJob = fakeLibrary::stopJob;
    // This main function takes the place of the scripted one, so the reports set just above are
    // not played; only the counters that reset cleared are used.
    library.appMain = [](int, char **, int32_t) {
        // The progress above 0 comes first, so the job counts as running when the Stop arrives.
        fakeLibrary::info(0, 0, 0.1f, 1, 0, 0, 0, 0, 0, 1, 0);
        if (stopInside)
            DVD2MKVStop();
        return fakeLibrary::stopCalls ? kKWDVDBackupStopped : kKWDVDBackupSucceeded;
    };
    KWDVD2MKVSetLibraryForTesting(&library);
    EXPECT_EQ(encode(0), kKWDVDBackupStopped);
    EXPECT_EQ(fakeLibrary::stopCalls, 1);
    DVD2MKVStop();   // after the job: ignored until the pass is over
    DVD2MKVRelease();
    stopInside = false;
    fakeLibrary::reset({});
    EXPECT_EQ(encode(0), kKWDVDBackupSucceeded);
    DVD2MKVRelease();
}

} // namespace
