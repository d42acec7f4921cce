// The DVD backup modules on the generated PAL disc: a stream dump with mplayer, ISO backups of
// the folder, the VIDEO_TS folder and the image that libdvdread reads back, MKV backups with
// chapters and a trim start, each checked with ffprobe; and Stop during each module's run.

#include "DVDBackupTestSupport.h"
#include "support/MediaProbe.h"

#include "convertAndProfile/encoder/KWAVEncoderCommand.h"
#include "convertAndProfile/encoder/KWDVDBackupModules.h"
#include "model/KWDVDUtility.h"
#include "platform/KWDVDStructure.h"
#include "platform/KWDVDTitleReader.h"

#include <gtest/gtest.h>

#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>

#include <future>

using namespace velmora::test;

namespace {

constexpr double kDurationTolerance = 0.5;
constexpr double kChapterTolerance = 0.1;

// ffprobe's streams, format and chapters of a file.

// The DVD item of a source as the DVD source sheet makes it.
std::shared_ptr<KWDVDNode> readDisc(const QString &path, const QString &suffix)
{
    const auto source = ZQDVDSourceInfo::sourceInfoWithPath(path);
    const std::optional<QVariantMap> data = ZQDVDUtilities::readDVDIFODevice(source->path(), source->devicePath());
    if (!data)
        return nullptr;
    auto node = KWDVDNode::dvdNodeWithDataSourceInfo(*data, source);
    node->setProfile(backupProfile(suffix, QStringLiteral("1500")));
    return node;
}

ArgumentPtr build(const char *row, KWDVDNode &node, int titleIndex, const QString &folder)
{
    const KWArgvAssembler builder = KWFindArgvAssembler(row);
    EXPECT_TRUE(builder);
    return ArgumentPtr(builder ? builder(&node, titleIndex, optionsWithOutputDir(folder)) : nullptr);
}

// The chapter starts of title 1 of the PAL disc, as its IFO gives them.
std::vector<double> titleOneChapters()
{
    const auto reader = KWDVDTitleReader::open(fixturePath("dvd/pal"));
    const auto layout = reader ? reader->titleLayout(1) : std::nullopt;
    return layout ? layout->chapterStarts : std::vector<double>();
}

int runISO(const KWArgument &argument)
{
    ISOBackupSetCallback(&EventCounter::callback, nullptr);
    const int result = startWith(ISOBackupStart, argument);
    ISOBackupClearCallback();
    return result;
}

int runMKV(const KWArgument &argument)
{
    DVD2MKVInit(&EventCounter::callback, nullptr);
    const int result = startWith(DVD2MKVEncode, argument);
    return result;   // the caller reads the progress, then releases
}

TEST(KWDVDBackupEngineTest, StreamDumpOfATitle)
{
    struct Case {
        const char *name;
        QString source;
        QStringList options;
        int duration;
    };
    const Case cases[] = {
        {"whole title of the folder", fixturePath("dvd/pal"), {"dvd://1", "-ss", "0"}, 6},
        {"part of the image", fixturePath("dvd/pal.iso"), {"dvdnav://1", "-ss", "2"}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString output = makeTempDir() + QStringLiteral("/pal_T1.vob");
        QStringList words{c.options[0], "-dvd-device", c.source, c.options[1], c.options[2], "-dumpstream",
                          "-dumpfile", output};
        if (c.duration != 6)
            words << "-endpos" << QString::number(c.duration);
        ArgumentPtr argument(KWArgumentCreate());
        for (const QString &word : words)
            KWArgumentAppendText(argument.get(), word);
        argument->duration = c.duration;

        EventCounter::reset();
        MPlayerDumpSetCallback(&EventCounter::callback, nullptr);
        EXPECT_EQ(startWith(MPlayerDumpStart, *argument), kKWDVDBackupSucceeded);
        MPlayerDumpClearCallback();
        EXPECT_EQ(EventCounter::started, 1);
        EXPECT_EQ(MPlayerDumpProgress(), 100);
        EXPECT_EQ(MPlayerDumpTime(), c.duration);
        EXPECT_EQ(KWMPlayer::shareMPlayer().dumpbytes(), QFileInfo(output).size());

        const MediaProbe result = MediaProbe::of(output);
        EXPECT_EQ(result.codecs("video"), QStringList{"mpeg2video"});
        EXPECT_EQ(result.codecs("audio"), (QStringList{"ac3", "ac3"}));
        EXPECT_NEAR(result.duration(), c.duration, kDurationTolerance);
    }
}

// The title reader's view of the disc: the streams the IFO lists, the chapters, and a size in
// sectors that is exactly what the player's stream dump of the whole title writes when it
// follows the disc's navigation.
TEST(KWDVDBackupEngineTest, TitleReaderAgreesWithThePlayer)
{
    const auto reader = KWDVDTitleReader::open(fixturePath("dvd/pal.iso"));
    ASSERT_TRUE(reader);
    const auto first = reader->titleLayout(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->titleSet, 1);
    EXPECT_NEAR(first->seconds, 6, 0.05);
    ASSERT_EQ(first->audioStreams.size(), 2u);
    EXPECT_EQ(first->audioStreams[0].streamId, 0x80);
    EXPECT_EQ(first->audioStreams[0].language, "en");
    EXPECT_EQ(first->audioStreams[1].streamId, 0x81);
    EXPECT_EQ(first->audioStreams[1].language, "fr");
    ASSERT_EQ(first->subpictureStreams.size(), 1u);
    EXPECT_EQ(first->subpictureStreams[0].streamId, 0x20);
    EXPECT_EQ(first->chapterStarts.size(), 3u);
    const auto second = reader->titleLayout(2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->titleSet, 2);
    ASSERT_EQ(second->audioStreams.size(), 1u);
    EXPECT_EQ(second->audioStreams[0].streamId, 0x1C0);
    const auto third = reader->titleLayout(3);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->titleSet, 3);
    EXPECT_FALSE(reader->titleLayout(4));
    EXPECT_FALSE(KWDVDTitleReader::open(makeTempDir() + QStringLiteral("/missing")));

    const QString output = makeTempDir() + QStringLiteral("/t1.vob");
    QProcess player;
    player.start(QStringLiteral("mplayer"), {"dvdnav://1", "-dvd-device", fixturePath("dvd/pal.iso"), "-dumpstream",
                                             "-dumpfile", output});
    ASSERT_TRUE(player.waitForFinished(30000));
    EXPECT_EQ(QFileInfo(output).size(), first->bytes());
}

TEST(KWDVDBackupEngineTest, ISOBackupReadsBackWithLibdvdread)
{
    const QString image = fixturePath("dvd/pal.iso");
    for (const QString &source : {fixturePath("dvd/pal"), fixturePath("dvd/pal/VIDEO_TS"), image}) {
        SCOPED_TRACE(source.toStdString());
        const auto node = readDisc(source, QStringLiteral("iso"));
        ASSERT_TRUE(node);
        const QString folder = makeTempDir();
        const ArgumentPtr argument = build("DVD_Backup_To_ISO", *node, 0, folder);
        ASSERT_TRUE(argument);
        EventCounter::reset();
        EXPECT_EQ(runISO(*argument), kKWDVDBackupSucceeded);
        EXPECT_EQ(EventCounter::started, 1);
        EXPECT_EQ(ISOBackupProgress(), 100);
        EXPECT_EQ(ISOBackupTime(), 6);

        const QString output = node->titleAtIndex(0)->outputName();
        EXPECT_EQ(QFileInfo(output).absolutePath(), folder);
        const std::optional<KWDVDStructure> copy = KWReadDVDStructure(output);
        ASSERT_TRUE(copy);
        ASSERT_EQ(copy->titles.size(), 3u);
        EXPECT_EQ(copy->titles[0].seconds, 6);
        EXPECT_EQ(copy->titles[0].audioStreams.size(), 2u);
        if (source == image) {
            EXPECT_EQ(readFile(output), readFile(image));
        }
    }
}

TEST(KWDVDBackupEngineTest, MKVBackupWithChapters)
{
    const auto node = readDisc(fixturePath("dvd/pal.iso"), QStringLiteral("mkv"));
    ASSERT_TRUE(node);
    const ArgumentPtr argument = build("DVD_Backup_To_MKV", *node, 0, makeTempDir());
    ASSERT_TRUE(argument);
    EventCounter::reset();
    EXPECT_EQ(runMKV(*argument), kKWDVDBackupSucceeded);
    EXPECT_EQ(DVD2MKVProgress(), 100);
    EXPECT_EQ(DVD2MKVCurrentTime(), 6);
    EXPECT_EQ(DVD2MKVRelease(), 0);
    EXPECT_EQ(EventCounter::started, 1);

    const QString output = node->titleAtIndex(0)->outputName();
    EXPECT_TRUE(output.endsWith(QStringLiteral("/pal_T1.mkv")));
    const MediaProbe result = MediaProbe::of(output);
    EXPECT_EQ(result.codecs("video"), QStringList{"mpeg4"});
    EXPECT_EQ(result.codecs("audio"), (QStringList{"ac3", "ac3"}));
    EXPECT_EQ(result.languages("audio"), (QStringList{"eng", "fre"}));
    EXPECT_EQ(result.codecs("subtitle"), QStringList{"dvd_subtitle"});
    EXPECT_NEAR(result.duration(), 6, kDurationTolerance);
    // The chapters where the IFO puts them (dvdauthor moved the asked 2 s and 4 s to the
    // nearest video unit).
    const std::vector<double> ifoChapters = titleOneChapters();
    ASSERT_EQ(ifoChapters.size(), 3u);
    const QList<double> chapters = result.chapterStarts();
    ASSERT_EQ(chapters.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(ifoChapters[size_t(i)], 2.0 * i, kDurationTolerance);
        EXPECT_NEAR(chapters[i], ifoChapters[size_t(i)], kChapterTolerance);
    }
}

// Trimmed to the second half: the backup begins at 3 s, so the third chapter (about 4 s into the
// title) comes about 1 s in; counted from the title's beginning it would be the second chapter's
// start (about 2 s) instead.
TEST(KWDVDBackupEngineTest, MKVBackupHonoursTheTrimStart)
{
    const auto node = readDisc(fixturePath("dvd/pal"), QStringLiteral("mkv"));
    ASSERT_TRUE(node);
    const auto setting = node->titleAtIndex(0)->setting();
    setting->setTrimEnable(true);
    setting->setTrimStartPercent(0.5f);
    setting->setTrimEndPercent(1.0f);
    const ArgumentPtr argument = build("DVD_Backup_To_MKV", *node, 0, makeTempDir());
    ASSERT_TRUE(argument);
    EXPECT_EQ(argument->duration, 3);
    EventCounter::reset();
    EXPECT_EQ(runMKV(*argument), kKWDVDBackupSucceeded);
    EXPECT_EQ(DVD2MKVRelease(), 0);

    const MediaProbe result = MediaProbe::of(node->titleAtIndex(0)->outputName());
    EXPECT_EQ(result.codecs("video"), QStringList{"mpeg4"});
    EXPECT_EQ(result.codecs("audio").size(), 2);
    EXPECT_NEAR(result.duration(), 3, kDurationTolerance);
    const QList<double> chapters = result.chapterStarts();
    ASSERT_EQ(chapters.size(), 2);
    EXPECT_NEAR(chapters[0], 0, kChapterTolerance);
    EXPECT_NEAR(chapters[1], titleOneChapters().at(2) - 3, kChapterTolerance);
}

// Stop during each run: the run ends as stopped within 2 s, no process is left behind (the ISO
// program's genisoimage included), and no partial output stays.
TEST(KWDVDBackupEngineTest, StopEndsEveryModule)
{
    const QString pidFile = makeTempDir() + QStringLiteral("/engine.pid");
    const QByteArray recordPid = "echo $$ > '" + pidFile.toUtf8() + "'\n";
    // genisoimage's stand-in: measures 1000 sectors, then reports 10 % and hangs.
    const ScopedEnv imager("VELMORA_GENISOIMAGE",
                           writeScript("genisoimage", "if [ \"$1\" = -print-size ]; then echo 1000; exit 0; fi\n"
                                                      "echo ' 10.00% done, estimate finish' >&2\n" + recordPid +
                                                      "exec sleep 600\n"));
    // ffmpeg's stand-in never opens the title's stream.
    const ScopedEnv ffmpeg(kKWFFmpegEnvironmentVariable, writeScript("ffmpeg", recordPid + "exec sleep 600\n"));
    const QString sparse = makeTempDir() + QStringLiteral("/huge.iso");
    {
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(64) << 30));   // 64 GiB of holes: a copy that takes a while
    }

    struct Case {
        const char *name;
        QString source;
        const char *row;
        bool hasChildEngine;
    };
    const Case cases[] = {
        {"ISO backup, sector copy", sparse, "DVD_Backup_To_ISO", false},
        {"ISO backup, genisoimage", fixturePath("dvd/pal"), "DVD_Backup_To_ISO", true},
        {"MKV backup", fixturePath("dvd/pal"), "DVD_Backup_To_MKV", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(pidFile);
        auto node = readDisc(fixturePath("dvd/pal"), QStringLiteral("iso"));
        ASSERT_TRUE(node);
        node->setSourceInfo(ZQDVDSourceInfo::sourceInfoWithPath(c.source));
        const QString folder = makeTempDir();
        const ArgumentPtr argument = build(c.row, *node, 0, folder);
        ASSERT_TRUE(argument);
        const bool iso = QByteArray(c.row) == "DVD_Backup_To_ISO";
        EventCounter::reset();
        std::future<int> result = std::async(std::launch::async, [&] { return iso ? runISO(*argument) : runMKV(*argument); });
        // Running: the copy reported sectors, or the engine's stand-in started.
        ASSERT_TRUE(waitFor([&] { return iso && !c.hasChildEngine ? EventCounter::started > 0 : QFileInfo::exists(pidFile); },
                            kRunHangGuardMs));
        const int enginePid = c.hasChildEngine ? readFile(pidFile).trimmed().toInt() : 0;
        iso ? ISOBackupStop() : void(DVD2MKVStop());
        // The wait is only a hang guard: bench_engine_stop measures how long Stop takes.
        ASSERT_TRUE(velmora::test::endsAfterStop(result)) << "the run went on after Stop";
        EXPECT_EQ(result.get(), kKWDVDBackupStopped);
        if (!iso)
            DVD2MKVRelease();
        EXPECT_TRUE(childProcesses().isEmpty());
        if (enginePid > 0) {
            EXPECT_TRUE(processGone(enginePid));
        }
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    }
}

} // namespace
