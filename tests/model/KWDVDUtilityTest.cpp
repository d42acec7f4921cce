// The DVD reader's pure parts: DVD sources and their playback paths, titles made from structure
// records (code tables, track limits, languages, the main title, the dictionary's types), the
// reader path of folders and images, and optical discs found in fake mount tables and sysfs trees.

#include "model/KWDVDUtility.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

using velmora::test::makeTempDir;
using velmora::test::writeFile;

namespace {

// ---- Sources ----

TEST(ZQDVDSourceInfoTest, SourceFromPathTakesTypeAndNameFromTheLastComponent)
{
    struct Case {
        const char *path;
        int type;
        const char *name;
        const char *playbackPath;
    };
    // The test creates none of these paths, so the type has to come from the text alone. The .iso
    // suffix matches in either case and is cut from the name, leaving "Some.Film" from
    // "Some.Film.iso". Folder names keep their dots, and "film.isox" counts as a folder.
    const Case cases[] = {
        {"/Volumes/X/Movie.ISO", kZQDVDSourceImage, "Movie", "/Volumes/X/Movie.ISO"},
        {"/data/Some.Film.iso", kZQDVDSourceImage, "Some.Film", "/data/Some.Film.iso"},
        {"/home/u/MyDisc", kZQDVDSourceFolder, "MyDisc", "/home/u/MyDisc/VIDEO_TS"},
        {"/home/u/MyDisc/", kZQDVDSourceFolder, "MyDisc", "/home/u/MyDisc/VIDEO_TS"},
        {"/home/u/Backup.2009", kZQDVDSourceFolder, "Backup.2009", "/home/u/Backup.2009/VIDEO_TS"},
        {"/home/u/film.isox", kZQDVDSourceFolder, "film.isox", "/home/u/film.isox/VIDEO_TS"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const auto info = ZQDVDSourceInfo::sourceInfoWithPath(QString::fromUtf8(c.path));
        EXPECT_EQ(info->sourceType(), c.type);
        EXPECT_EQ(info->name(), QString::fromUtf8(c.name));
        // The path is kept as given, trailing slash included, while the playback path for
        // "/home/u/MyDisc/" still has a single slash before VIDEO_TS.
        EXPECT_EQ(info->path(), QString::fromUtf8(c.path));
        EXPECT_TRUE(info->devicePath().isNull());
        EXPECT_EQ(info->playbackPath(), QString::fromUtf8(c.playbackPath));
    }
}

TEST(ZQDVDSourceInfoTest, PlaybackPathOfDiscsAndPlainSources)
{
    const auto plain = ZQDVDSourceInfo::sourceInfo();
    EXPECT_EQ(plain->sourceType(), kZQDVDSourceNone);
    EXPECT_TRUE(plain->path().isNull());
    EXPECT_TRUE(plain->name().isNull());
    // A null and an empty QString compare equal, so only this check shows that the playback path
    // is empty rather than null, unlike the path and name above.
    EXPECT_FALSE(plain->playbackPath().isNull());
    EXPECT_EQ(plain->playbackPath(), QString());

    const auto disc = ZQDVDSourceInfo::sourceInfo();
    disc->setSourceType(kZQDVDSourceDisc);
    disc->setPath(QStringLiteral("/media/u/DISC"));
    disc->setDevicePath(QStringLiteral("/dev/sr0"));
    // A disc plays from its device, not from the folder where it is mounted.
    EXPECT_EQ(disc->playbackPath(), QStringLiteral("/dev/sr0"));

    // With type 7 the result is empty although the path and device path are still set.
    disc->setSourceType(7);
    EXPECT_EQ(disc->playbackPath(), QString());
}

// ---- Titles from structure records ----

KWDVDTitleStructure palTitle()
{
    // A record with a value in each part that the tests check. The main title flag keeps its
    // default, which the dictionary test relies on not being 1.
    KWDVDTitleStructure title;
    title.hours = 1;
    title.minutes = 2;
    title.seconds = 3;
    title.frames = 17;
    title.frameRateCode = kKWDVDFrameRateCode25;
    // The fields are codec, standard, aspect and size codes: 1, 1, 3, 0 read as mpeg2, pal, 16:9
    // and 720x576.
    title.videoStreams = {{1, 1, 3, 0}};
    // Each audio entry holds the stream ID, codec code, language code and channel count, in that
    // order.
    title.audioStreams = {{128, 0, "en", 6}, {129, 0, "fr", 2}};
    title.subtitleStreams = {{"de"}};
    return title;
}

TEST(KWDVDUtilityTest, TitleTakesTimeTracksAndNumbering)
{
    const auto title = ZQDVDUtilities::titleFromStructure(4, palTitle());
    EXPECT_EQ(title->index(), 4);
    // 1 h 2 min 3 s is 3600 + 120 + 3 = 3723 seconds. The 17 frames are reported separately and
    // don't round the length up.
    EXPECT_EQ(title->length(), 3723);
    EXPECT_EQ(title->frames(), 17.0f);
    EXPECT_EQ(title->fps(), 25.0f);
    EXPECT_EQ(title->mediaType(), kZQMediaTypeDVDTitle);

    ASSERT_EQ(title->videoTracks().size(), 1);
    const auto video = title->videoTracks()[0];
    EXPECT_EQ(video->index(), 1);
    EXPECT_EQ(video->videoCodec(), QStringLiteral("mpeg2"));
    EXPECT_EQ(video->videoStandard(), QStringLiteral("pal"));
    EXPECT_EQ(video->videoResolution(), QSizeF(720, 576));
    EXPECT_EQ(video->videoAspect(), QSizeF(16, 9));

    ASSERT_EQ(title->audioTracks().size(), 2);
    const auto french = title->audioTracks()[1];
    // The index is the track's position in the list, while the audio ID comes from the record, so
    // the second track is index 1 with ID 129.
    EXPECT_EQ(french->index(), 1);
    EXPECT_EQ(french->audioID(), 129);
    EXPECT_EQ(french->audioCodec(), QStringLiteral("ac3"));
    EXPECT_EQ(french->audioLang(), QStringLiteral("French"));
    EXPECT_EQ(french->channel(), 2);

    ASSERT_EQ(title->subtitleTracks().size(), 1);
    EXPECT_EQ(title->subtitleTracks()[0]->index(), 0);
    EXPECT_EQ(title->subtitleTracks()[0]->subtitleName(), QStringLiteral("German"));

    // The default audio choice ran: the English track (the settings' default language).
    EXPECT_EQ(title->setting()->audioIndex(), 0);
}

TEST(KWDVDUtilityTest, CodesOutsideTheTablesGiveTheirFallbacks)
{
    struct Case {
        int codec, standard, aspect;
        unsigned size;
        const char *codecName, *standardName;
        QSizeF resolution, displayAspect;
    };
    // The size code is read together with the standard: code 3 gives 352x240 for ntsc, and code 1
    // gives 704x576 for pal. Size 4 is outside the table and gives 0x0 without affecting the other
    // fields. In the last row size 0 also gives 0x0, because the standard is unknown, and aspect 2
    // falls back to 1:1.
    const Case cases[] = {
        {0, 0, 0, 3, "mpeg1", "ntsc", {352, 240}, {4, 3}},
        {1, 0, 3, 2, "mpeg2", "ntsc", {352, 480}, {16, 9}},
        {1, 1, 0, 1, "mpeg2", "pal", {704, 576}, {4, 3}},
        {1, 1, 0, 4, "mpeg2", "pal", {0, 0}, {4, 3}},
        {2, 2, 2, 0, "unknown codec", "unknown standard", {0, 0}, {1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.codec << "/" << c.standard << "/" << c.aspect << "/" << c.size);
        KWDVDTitleStructure record;
        record.videoStreams = {{c.codec, c.standard, c.aspect, c.size}};
        // value(0) gives a null pointer when the list is empty, so a missing track fails at the
        // ASSERT below instead of crashing.
        const auto video = ZQDVDUtilities::titleFromStructure(0, record)->videoTracks().value(0);
        ASSERT_TRUE(video);
        EXPECT_EQ(video->videoCodec(), QString::fromUtf8(c.codecName));
        EXPECT_EQ(video->videoStandard(), QString::fromUtf8(c.standardName));
        EXPECT_EQ(video->videoResolution(), c.resolution);
        EXPECT_EQ(video->videoAspect(), c.displayAspect);
    }

    // The position in the array is the codec code. Codes 1, 5 and 7 have no name, yet their tracks
    // are kept and not skipped.
    const char *const audioNames[] = {"ac3", "unknown codec", "mpeg1", "mpeg2", "lpcm",
                                      "unknown codec", "dts", "unknown codec"};
    // Eight streams fit under the limit of nine audio tracks; with more than nine codes in one
    // record, the last ones would be dropped.
    KWDVDTitleStructure record;
    for (unsigned code = 0; code < std::size(audioNames); ++code)
        record.audioStreams.push_back({int(code), code, "en", 2});
    const auto title = ZQDVDUtilities::titleFromStructure(0, record);
    ASSERT_EQ(title->audioTracks().size(), qsizetype(std::size(audioNames)));
    for (unsigned code = 0; code < std::size(audioNames); ++code)
        EXPECT_EQ(title->audioTracks()[code]->audioCodec(), QString::fromUtf8(audioNames[code])) << code;

    // Only codes 1 and 3 carry a rate; the others give 0, so code that divides by the rate must
    // allow for that.
    const std::pair<int, float> rates[] = {{0, 0.0f}, {1, 25.0f}, {2, 0.0f}, {3, 29.97f}};
    for (const auto &[code, fps] : rates) {
        KWDVDTitleStructure timed;
        timed.frameRateCode = code;
        EXPECT_EQ(ZQDVDUtilities::titleFromStructure(0, timed)->fps(), fps) << code;
    }
}

TEST(KWDVDUtilityTest, TitleKeepsAtMostNineAudioAndThirtyTwoSubtitleTracks)
{
    // Both lists go past their limits, 12 against 9 and 40 against 32.
    KWDVDTitleStructure record;
    for (int i = 0; i < 12; ++i)
        record.audioStreams.push_back({128 + i, 0, "en", 2});
    for (int i = 0; i < 40; ++i)
        record.subtitleStreams.push_back({"en"});
    const auto title = ZQDVDUtilities::titleFromStructure(0, record);
    ASSERT_EQ(title->audioTracks().size(), 9);
    ASSERT_EQ(title->subtitleTracks().size(), 32);
    EXPECT_EQ(title->audioTracks().last()->index(), 8);
    // The first tracks are the ones kept: the ninth has index 8 and ID 128 + 8 = 136.
    EXPECT_EQ(title->audioTracks().last()->audioID(), 136);
    EXPECT_EQ(title->subtitleTracks().last()->index(), 31);
}

TEST(KWDVDUtilityTest, OnlyFlagOneMarksTheMainTitle)
{
    // Flags 2 and -1 show that the test is for exactly 1, not for any nonzero value. The selected
    // state follows the same flag.
    for (const int flag : {0, 1, 2, -1}) {
        KWDVDTitleStructure record;
        record.mainTitleFlag = flag;
        const auto title = ZQDVDUtilities::titleFromStructure(0, record);
        EXPECT_EQ(title->isMainTitle(), flag == 1) << flag;
        EXPECT_EQ(title->isSelected(), flag == 1) << flag;
    }
}

TEST(KWDVDUtilityTest, LanguageCodesAreTrimmedAndUnknownOnesReadQuestionMarks)
{
    const std::pair<const char *, const char *> cases[] = {
        {"en", "English"}, {"en ", "English"}, {" fr\n", "French"}, {"EN", "English"},
        {"fre", "French"}, {"qq", "??"}, {"", "??"}, {"  ", "??"}, {"e", "??"},
    };
    for (const auto &[code, name] : cases)
        EXPECT_EQ(ZQDVDUtilities::languageNameForDiscCode(code), QString::fromUtf8(name)) << '"' << code << '"';
}

TEST(KWDVDUtilityTest, DictionaryHoldsTheCountAndTheTitlesInOrder)
{
    KWDVDStructure structure;
    structure.titles = {palTitle(), KWDVDTitleStructure(), palTitle()};
    // Only the middle title is flagged, so the checks below would notice a flag that landed on a
    // neighbour.
    structure.titles[1].mainTitleFlag = 1;
    const QVariantMap dictionary = ZQDVDUtilities::dictionaryFromStructure(structure);

    EXPECT_EQ(dictionary.size(), 2);
    const QVariant count = dictionary.value(kKWDVDNumberOfTitlesKey);
    // The stored type is checked as well, since toUInt() would also convert a count stored as
    // another number type.
    EXPECT_EQ(count.typeId(), QMetaType::UInt);
    EXPECT_EQ(count.toUInt(), 3u);

    const QVariant list = dictionary.value(kKWDVDListOfTitlesKey);
    // value() on a variant of an unrelated type gives an empty list without an error, so the exact
    // type is checked first.
    ASSERT_EQ(list.metaType(), QMetaType::fromType<KWDVDTitleList>());
    const KWDVDTitleList titles = list.value<KWDVDTitleList>();
    ASSERT_EQ(titles.size(), 3);
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(titles[t]->index(), t);
    EXPECT_TRUE(titles[1]->isMainTitle());
    EXPECT_FALSE(titles[0]->isMainTitle());

    const QVariantMap empty = ZQDVDUtilities::dictionaryFromStructure(KWDVDStructure());
    EXPECT_EQ(empty.value(kKWDVDNumberOfTitlesKey).toUInt(), 0u);
    // Both keys are present even for a disc without titles. This needs contains(), because reading
    // a missing key would also give an empty list.
    EXPECT_TRUE(empty.contains(kKWDVDListOfTitlesKey));
    EXPECT_TRUE(empty.value(kKWDVDListOfTitlesKey).value<KWDVDTitleList>().isEmpty());
}

// ---- Reader path and optical discs ----

// A fake system: a mount table and a sysfs tree whose block devices have the given peripheral
// types ("5" is an optical drive).
struct FakeSystem {
    // A path to the table file, not its text; sysfs likewise is the path of the tree's root
    // folder. Both go straight to the functions under test.
    QString mountTable;
    QString sysfs;
};

// Writes the table to root/mounts and each type to root/sys/block/<device>/device/type. The bytes
// are stored unchanged, so a test decides whether a type ends in a newline.
FakeSystem fakeSystem(const QString &root, const QByteArray &mounts,
                      const QList<std::pair<QString, QByteArray>> &deviceTypes)
{
    FakeSystem system{root + QStringLiteral("/mounts"), root + QStringLiteral("/sys")};
    writeFile(system.mountTable, mounts);
    for (const auto &[device, type] : deviceTypes)
        writeFile(system.sysfs + QStringLiteral("/block/") + device + QStringLiteral("/device/type"), type);
    return system;
}

QString canonicalTempDir()
{
    // Resolves symbolic links, so the mount points written into the fake table have the same
    // spelling as a resolved path. canonicalFilePath() is empty for a path that doesn't exist, so
    // the folder has to be made first.
    return QFileInfo(makeTempDir()).canonicalFilePath();
}

TEST(KWDVDUtilityTest, MountedDiscsAreTheOpticalDrivesVolumesInTableOrder)
{
    const QString root = canonicalTempDir();
    // The device type decides, not the file system: sr1 holds iso9660 but has type 0 and is left
    // out. The second sr0 line adds no second disc, and the blank and malformed lines are skipped.
    // The type of sr2 has no newline and must still read as 5.
    const FakeSystem system = fakeSystem(root,
        "/dev/sda1 / ext4 rw,relatime 0 0\n"
        "proc /proc proc rw 0 0\n"
        "/dev/sr0 /media/u/MY\\040DISC udf ro,nosuid 0 0\n"
        "/dev/sr1 /mnt/cd iso9660 ro 0 0\n"
        "server:/export /net nfs rw 0 0\n"
        "/dev/sr0 /media/u/MY\\040DISC udf ro,nosuid 0 0\n"
        "/dev/sdb /media/u/STICK vfat rw 0 0\n"
        "/dev/sr2 /media/u/SECOND iso9660 ro 0 0\n"
        "\n"
        "garbage\n",
        {{QStringLiteral("sda"), "0\n"}, {QStringLiteral("sr0"), "5\n"}, {QStringLiteral("sr1"), "0\n"},
         {QStringLiteral("sdb"), "0\n"}, {QStringLiteral("sr2"), "5"}});

    const auto discs = ZQDVDUtilities::getMountedDiscs(system.mountTable, system.sysfs);
    ASSERT_EQ(discs.size(), 2);
    EXPECT_EQ(discs[0]->sourceType(), kZQDVDSourceDisc);
    // The number is the zero-based position of the line in the table. For sr0 that is 2, from its
    // first mention, not 5 from the repeated one.
    EXPECT_EQ(discs[0]->discNumber(), 2);
    // The table writes a space as the octal escape \040, which must be decoded before the path and
    // name are used.
    EXPECT_EQ(discs[0]->path(), QStringLiteral("/media/u/MY DISC"));
    EXPECT_EQ(discs[0]->name(), QStringLiteral("MY DISC"));
    EXPECT_EQ(discs[0]->devicePath(), QStringLiteral("/dev/sr0"));
    EXPECT_EQ(discs[0]->playbackPath(), QStringLiteral("/dev/sr0"));
    // Skipped lines still count, so sr2 on the eighth line gets 7, although it is only the second
    // disc found.
    EXPECT_EQ(discs[1]->discNumber(), 7);
    EXPECT_EQ(discs[1]->name(), QStringLiteral("SECOND"));
    EXPECT_EQ(discs[1]->devicePath(), QStringLiteral("/dev/sr2"));

    EXPECT_TRUE(ZQDVDUtilities::getMountedDiscs(root + QStringLiteral("/missing"), system.sysfs).isEmpty());
    // With no type files to read, no device counts as optical, even though the table lists sr0 and
    // sr2.
    EXPECT_TRUE(ZQDVDUtilities::getMountedDiscs(system.mountTable, root + QStringLiteral("/nosys")).isEmpty());
}

TEST(KWDVDUtilityTest, OpticalDeviceIsTheDeepestVolumeHoldingThePath)
{
    const QString root = canonicalTempDir();
    // These folders really exist, while "missing" in the cases below is left out on purpose.
    for (const char *folder : {"disc/VIDEO_TS", "disc2", "other", "stacked"})
        ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + QLatin1String(folder)));
    const QByteArray r = root.toUtf8();
    // The root volume holds every path, so the deepest mount point has to win for disc. Two
    // volumes share the stacked mount point; the later line covers the earlier one, which makes
    // sr1 the answer there.
    const FakeSystem system = fakeSystem(root,
        "/dev/sda1 / ext4 rw 0 0\n"
        "/dev/sr0 " + r + "/disc udf ro 0 0\n"
        "/dev/sda2 " + r + "/stacked ext4 rw 0 0\n"
        "/dev/sr1 " + r + "/stacked udf ro 0 0\n",
        {{QStringLiteral("sda1"), "0\n"}, {QStringLiteral("sda2"), "0\n"},
         {QStringLiteral("sr0"), "5\n"}, {QStringLiteral("sr1"), "5\n"}});

    // disc2 begins with the same text as the mount point disc but isn't inside it, so matching
    // must stop at a whole path component. It falls to the root volume, which isn't optical, and
    // gives an empty device.
    const std::pair<QString, QString> cases[] = {
        {root + QStringLiteral("/disc/VIDEO_TS"), QStringLiteral("/dev/sr0")},
        {root + QStringLiteral("/disc"), QStringLiteral("/dev/sr0")},
        {root + QStringLiteral("/disc2"), QString()},
        {root + QStringLiteral("/other"), QString()},
        {root + QStringLiteral("/stacked"), QStringLiteral("/dev/sr1")},
        {root + QStringLiteral("/missing"), QString()},
    };
    for (const auto &[path, device] : cases) {
        EXPECT_EQ(ZQDVDUtilities::opticalDeviceForPath(path, system.mountTable, system.sysfs), device) << path.toStdString();
        // Without IFO files, the reader opens the device behind the path when there is one.
        EXPECT_EQ(ZQDVDUtilities::readerPathForPath(path, system.mountTable, system.sysfs),
                  device.isEmpty() ? path : device) << path.toStdString();
    }
}

TEST(KWDVDUtilityTest, ReaderOpensImagesAndFoldersWithIFOFilesAsGiven)
{
    const QString root = canonicalTempDir();
    const QByteArray r = root.toUtf8();
    // Every folder here lies on an optical drive: only a folder without IFO files goes to it.
    const FakeSystem system = fakeSystem(root, "/dev/sr0 " + r + " udf ro 0 0\n",
                                         {{QStringLiteral("sr0"), "5\n"}});
    // The content isn't a valid image, so the choice can't depend on opening it. The image is
    // returned as given although it too lies on the optical volume.
    const QString image = writeFile(root + QStringLiteral("/Film.iso"), "not really an image");
    writeFile(root + QStringLiteral("/parent/VIDEO_TS/VIDEO_TS.IFO"), "ifo");
    // A lower-case name, and one other than VIDEO_TS.IFO, is enough to count as an IFO file.
    writeFile(root + QStringLiteral("/lower/VIDEO_TS/vts_01_0.ifo"), "ifo");
    // A VIDEO_TS folder that holds only a VOB file counts as having no IFO files.
    writeFile(root + QStringLiteral("/noifo/VIDEO_TS/VTS_01_1.VOB"), "vob");
    writeFile(root + QStringLiteral("/ifonly/VIDEO_TS.IFO"), "an IFO beside, not in, VIDEO_TS");

    // A folder may be given as the parent or as VIDEO_TS itself. When IFO files are found, the
    // same path comes back with nothing appended or removed. The last three have none inside
    // VIDEO_TS and go to the drive.
    const std::pair<QString, QString> cases[] = {
        {image, image},
        {root + QStringLiteral("/parent"), root + QStringLiteral("/parent")},
        {root + QStringLiteral("/parent/VIDEO_TS"), root + QStringLiteral("/parent/VIDEO_TS")},
        {root + QStringLiteral("/lower/VIDEO_TS"), root + QStringLiteral("/lower/VIDEO_TS")},
        {root + QStringLiteral("/noifo"), QStringLiteral("/dev/sr0")},
        {root + QStringLiteral("/noifo/VIDEO_TS"), QStringLiteral("/dev/sr0")},
        {root + QStringLiteral("/ifonly"), QStringLiteral("/dev/sr0")},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(ZQDVDUtilities::readerPathForPath(path, system.mountTable, system.sysfs), expected)
            << path.toStdString();
}

} // namespace
