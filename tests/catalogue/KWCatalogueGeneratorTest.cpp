// The catalogue generator (tools/gen_catalogue): it refuses broken data with a message that
// names the fault, writes nothing then, keeps its output folders to what the data holds, and
// gives byte-identical files for the same data.

#include "support/TestSupport.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

namespace {

using velmora::test::makeTempDir;
using velmora::test::readFile;
using velmora::test::writeFile;

// The build puts the generator in the engine sources' build folder.
const QString kGenerator = velmora::test::testBundleDir() + QStringLiteral("/../src/gen_catalogue");
// The tables of the source tree, reached from the test sources, so the last test runs the
// generator on real data and not on the small sample below.
const QString kShippedData = velmora::test::testSourceDir() + QStringLiteral("/../resources/profiles");

// A small catalogue that the generator accepts, as the texts of its three tab-separated tables.
// The tables depend on each other: a profile names a template, and its global ID places it in a
// category, so 3001001 is profile 1 of category 3.1. A test case changes a fresh copy in one spot
// and leaves the rest valid.
struct Data {
    // A quality text reads minimum-maximum/phases: 100-900/200,300,400 has its phases rising
    // inside the range. A maximum of 300 would leave the phase 400 outside, which is one of the
    // refused cases.
    QString templates = QStringLiteral(
        "t\tFileNameSuffix\t-\tmp4\t-\n"
        "t\tVideoCodec\tno\th264\th264\n"
        "t\tVideoQuality\tyes\t-\t100-900/200,300,400\n");
    // Category 0 of each type is the recent-profiles row and has no profile of its own. Category 3
    // opens 3.1, so its profiles have to sit there and not in 3 directly. The last column is the
    // default index, and 0 is the one index that fits a category with a single entry.
    QString categories = QStringLiteral(
        "DVD\t0\tFrequently Used\trecent\tRecently Used\t0\n"
        "DVD\t1\tFrequently Used\tbackup\tDVD Backup\t0\n"
        "Video\t0\tFrequently Used\trecent\tRecently Used\t0\n"
        "Video\t3\tDevices\tapple\tApple\t0\n"
        "Video\t3.1\t-\tiphone\tiPhone\t0\n");
    // Nine columns are expected. The last one changes template values for this profile alone, as
    // in VideoCodec=mpeg4, and "-" leaves the template as it is.
    QString profiles = QStringLiteral(
        "DVD\t1000002\tBackup_ISO\tt\tDVD_Backup_To_ISO\tiso\tDisc Image\tThe whole disc.\t-\n"
        "Video\t3001001\tVideo_A\tt\tVideo_To_H264_With_AVEncoder\ta\tA\tFirst.\t-\n");
};

// A crash is kept as exit code -1, apart from the 0 of a written catalogue and the 1 of refused
// data.
struct GeneratorRun {
    int exitCode = -1;
    QString errors;
};

// The profile tree and the digest source both go below outputFolder, so filesBelow(outputFolder)
// shows everything a run has written.
GeneratorRun generate(const QString &dataFolder, const QString &outputFolder)
{
    QProcess process;
    process.start(kGenerator, {dataFolder, outputFolder + QStringLiteral("/Profiles"), outputFolder + QStringLiteral("/digests.cpp")});
    // Exit code and error text are complete only once the process has ended, so both are read
    // after this wait.
    process.waitForFinished();
    return GeneratorRun{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
               QString::fromUtf8(process.readAllStandardError())};
}

// Writes the tables to a data folder of their own and goes on through the overload above. Input
// kept apart from outputFolder cannot be mistaken for generated files when a test lists the
// output.
GeneratorRun generate(const Data &data, const QString &outputFolder)
{
    const QString folder = makeTempDir();
    writeFile(folder + QStringLiteral("/templates.tsv"), data.templates.toUtf8());
    writeFile(folder + QStringLiteral("/categories.tsv"), data.categories.toUtf8());
    writeFile(folder + QStringLiteral("/profiles.tsv"), data.profiles.toUtf8());
    return generate(folder, outputFolder);
}

// Keys are paths relative to the folder, so trees written to two different places compare equal
// when names and bytes agree. QMap sorts its keys, which makes keys() independent of the order in
// which the directory is read.
QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readFile(path));
    }
    return files;
}

TEST(KWCatalogueGeneratorTest, WritesProfilesListsAndTheDigestOfTheVideoLists)
{
    const QString output = makeTempDir();
    // A profile file the data knows nothing about. The exact file list expected below holds only
    // if the generator takes it away.
    writeFile(output + QStringLiteral("/Profiles/Video/Removed_Profile.plist"), "left from an older catalogue");
    const GeneratorRun run = generate(Data{}, output);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

    const QStringList written = filesBelow(output + QStringLiteral("/Profiles")).keys();
    // Both category lists are expected for each type, also for DVD, whose sample data has no
    // secondary category.
    EXPECT_EQ(written, QStringList({"DVD/Backup_ISO.plist", "DVD/Category_Major_Profile.plist", "DVD/Category_Secondary_Profile.plist",
                                    "Video/Category_Major_Profile.plist", "Video/Category_Secondary_Profile.plist", "Video/Video_A.plist"}));
    const QByteArray digests = readFile(output + QStringLiteral("/digests.cpp"));
    for (const QString &list : {QStringLiteral("Category_Major_Profile.plist"), QStringLiteral("Category_Secondary_Profile.plist")}) {
        const QByteArray md5 = QCryptographicHash::hash(readFile(output + QStringLiteral("/Profiles/Video/") + list),
                                                        QCryptographicHash::Md5).toHex();
        // The searched text runs from the end of the path literal to the digest literal, so a
        // digest printed beside the name of the other list does not match.
        EXPECT_TRUE(digests.contains("\"Video/" + list.toUtf8() + "\"), QStringLiteral(\"" + md5 + "\")")) << digests.constData();
    }
}

// Each case puts one fault into valid data and expects three things together: exit code 1, the
// telling part of the message, and an output folder without files.
TEST(KWCatalogueGeneratorTest, RefusesBrokenDataNamingTheFault)
{
    struct Case {
        const char *name;
        void (*mutate)(Data &);
        const char *message;
    };
    // The cases that use replace() depend on the exact text of Data. If that text changes and the
    // pattern no longer occurs, nothing is replaced, the data stays valid and the case fails on
    // its exit code.
    const Case cases[] = {
        {"duplicate global ID", [](Data &d) { d.profiles += "Video\t3001001\tVideo_B\tt\tVideo_To_H264_With_AVEncoder\tb\tB\tSecond.\t-\n"; },
         "Video global ID 3001001 is used twice"},
        {"duplicate file name", [](Data &d) { d.profiles += "Video\t3001002\tVideo_A\tt\tVideo_To_H264_With_AVEncoder\tb\tB\tSecond.\t-\n"; },
         "Video file name Video_A is used twice"},
        {"ID of no category", [](Data &d) { d.profiles += "Video\t4001001\tVideo_C\tt\tVideo_To_H264_With_AVEncoder\tc\tC\tThird.\t-\n"; },
         "belongs to no category: 4.1 is not listed"},
        {"profile beside secondary categories", [](Data &d) { d.profiles += "Video\t3000001\tVideo_D\tt\tVideo_To_H264_With_AVEncoder\td\tD\tFourth.\t-\n"; },
         "sits directly in category 3, which opens secondary categories"},
        {"empty category", [](Data &d) { d.categories += "Video\t3.2\t-\tipad\tiPad\t0\n"; }, "Video category 3.2 has no content"},
        {"secondary without its major", [](Data &d) { d.categories += "Video\t5.1\t-\tx\tOrphan\t0\n"; },
         "Video category 5.1 has no major category 5"},
        {"default index past the contents", [](Data &d) { d.categories.replace("iPhone\t0", "iPhone\t1"); },
         "default index 1 is past its 1 entries"},
        {"recent row missing", [](Data &d) { d.categories.replace("Video\t0\tFrequently Used\trecent\tRecently Used\t0\n", ""); },
         "no Video \"Frequently Used\" category for the recent-profiles row"},
        {"recent row holding profiles", [](Data &d) { d.categories.replace("DVD\t0\tFrequently Used", "DVD\t0\tDevices"); },
         "the first DVD \"Frequently Used\" item is the recent-profiles row"},
        {"default not offered", [](Data &d) { d.profiles.replace("First.\t-", "First.\tVideoCodec=mpeg4"); },
         "VideoCodec default \"mpeg4\" is not among its values h264"},
        {"bitrate phases beyond the maximum", [](Data &d) { d.profiles.replace("First.\t-", "First.\tVideoQuality=100-300/200,300,400"); },
         "phases must rise within min and max"},
        {"unknown key", [](Data &d) { d.templates += "t\tVideoCodecs\tno\th264\th264\n"; }, "unknown key \"VideoCodecs\""},
        {"unknown template", [](Data &d) { d.profiles.replace("\tt\tVideo_To", "\tnone\tVideo_To"); }, "unknown template \"none\""},
        {"missing column", [](Data &d) { d.profiles += "Video\t3001003\tVideo_E\n"; }, "3 columns, expected 9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so the faults do not add up.
        Data data;
        c.mutate(data);
        const QString output = makeTempDir();
        const GeneratorRun run = generate(data, output);
        // Exactly 1 and not just non-zero: a crash is reported as -1 and must not pass for a
        // refusal.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.errors.contains(QLatin1String(c.message))) << run.errors.toStdString();
        EXPECT_TRUE(filesBelow(output).isEmpty()) << "nothing is written from broken data";
    }
}

// Two separate processes write to two separate folders. Anything that varies between runs, such as
// a time stamp, a hash order or the output path, would show as a difference.
TEST(KWCatalogueGeneratorTest, ShippedDataGivesByteIdenticalOutputEachRun)
{
    const QString first = makeTempDir(), second = makeTempDir();
    const GeneratorRun a = generate(kShippedData, first);
    const GeneratorRun b = generate(kShippedData, second);
    ASSERT_EQ(a.exitCode, 0) << a.errors.toStdString();
    ASSERT_EQ(b.exitCode, 0) << b.errors.toStdString();
    const QMap<QString, QByteArray> files = filesBelow(first);
    // Keeps the comparison below meaningful, since two empty results would be equal too.
    EXPECT_GT(files.size(), 300);
    // Compared inside EXPECT_TRUE, so a mismatch does not print the bytes of several hundred
    // files.
    EXPECT_TRUE(files == filesBelow(second));
}

} // namespace
