// The two builder tables, the lookup by profile name, the pending stand-ins, the registry of
// written builders, and the maintainers' self-checks.

#include "convertAndProfile/encoder/KWArgvAssemblerTables.h"
#include "convertAndProfile/encoder/KWArgvBuilderRegistry.h"
#include "convertAndProfile/encoder/KWMEncoder.h"

#include "Utilities/KWLog.h"
#include "platform/KWBundle.h"
#include "platform/KWPropertyList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtCore/QVariantMap>

#include <cstring>
#include <iterator>
#include <string>

using velmora::test::makeTempDir;
using velmora::test::readFile;
using velmora::test::writeFile;

namespace {

// Holds both builder tables against a second source: the video rows against the names listed here,
// the DVD rows against the TSV data. From there a profile name is followed through the lookup and
// the row's entry function to a builder, with shipped bindings and with fakes set by a test. The
// fixture puts the shipped bindings back afterwards, since fakes left in place would change what
// later lookups return. The generator tests run the tool as a child process on small tables and
// inspect the C++ it writes, and the profile checks compare counts, lists and printed text for
// temporary folders of plists.
const char *const kVideoNames[] = {
    "Video_To_3GP_With_AVEncoder",
    "Video_To_3G2_With_AVEncoder",
    "Video_To_AAC_With_AVEncoder",
    "Video_To_AC3_With_AVEncoder",
    "Video_To_AIFF_With_AVEncoder",
    "Video_To_ALAC_With_AVEncoder",
    "Video_To_ASF_With_AVEncoder",
    "Video_To_AU_With_AVEncoder",
    "Video_To_AVI_With_AVEncoder",
    "Video_To_CAF_With_AVEncoder",
    "Video_To_DTS_With_AVEncoder",
    "Video_To_DV_With_AVEncoder",
    "Video_To_F4V_With_AVEncoder",
    "Video_To_FLAC_With_AVEncoder",
    "Video_To_FLV_With_AVEncoder",
    "Video_To_H264_With_AVEncoder",
    "Video_To_HD_H264_With_AVEncoder",
    "Video_To_M4R_With_AVEncoder",
    "Video_To_MKV_With_AVEncoder",
    "Video_To_HD_MKV_With_AVEncoder",
    "Video_To_MP3_With_AVEncoder",
    "Video_To_MPEG1_With_AVEncoder",
    "Video_To_MPEG2_With_AVEncoder",
    "Video_To_MPEG4_With_AVEncoder",
    "Video_To_OGG_With_AVEncoder",
    "Video_To_RA_With_AVEncoder",
    "Video_To_RM_With_AVEncoder",
    "Video_To_SWF_With_AVEncoder",
    "Video_To_VOB_With_AVEncoder",
    "Video_To_NTSCDVD_With_AVEncoder",
    "Video_To_PALDVD_With_AVEncoder",
    "Video_To_WAV_With_AVEncoder",
    "Video_To_WEBM_With_AVEncoder",
    "Video_To_WMA_With_AVEncoder",
    "Video_To_WMV2_With_AVEncoder",
    "Video_To_ProRes4444_With_AVEncoder",
    "Video_To_ProRes422HQ_With_AVEncoder",
    "Video_To_ProRes422_With_AVEncoder",
    "Video_To_ProRes422LT_With_AVEncoder",
    "Video_To_ProRes422Poxy_With_AVEncoder",
    "Video_To_MP4_MP3Audio_With_AVEncoder",
    "Video_To_MPEG2AC3_With_AVEncoder",
};

// Rows are numbered from 1 and the array from 0, so row 226 is element 225. The argument must lie
// in 1 to 299, the size that the data test pins.
const KWDVDArgvAssemblerRow &dvdRow(int row)
{
    return KWDVDArgvAssemblerTable[row - 1];
}

// Writes what it was given into argv[1], so a caller can read back which title index and options
// arrived. Index -1, 3 threads and "/out" become "-1:3:/out". The caller destroys the result.
KWArgument *fakeBuilder(ZQBasicMediaNode *, int titleIndex, KWConvertOptions options)
{
    KWArgument *argument = KWArgumentCreate();
    KWArgumentAppend(argument, "encoder");
    KWArgumentAppendFormat(argument, "%d:%d:%s", titleIndex, options.threads, options.outputDir);
    return KWArgumentFinish(argument, "fakeBuilder");
}

// A second, distinct address for the pointer comparisons; the tests compare it and do not call it.
KWArgument *otherFakeBuilder(ZQBasicMediaNode *, int, KWConvertOptions)
{
    return nullptr;
}

// Every test starts without the application support folder and ends with the shipped bindings, so
// the tests do not depend on their order.
class KWArgvTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KWLogger::discardSharedLoggerForTesting();
        QDir(KWApplicationSupportPath()).removeRecursively();
    }
    void TearDown() override
    {
        // An empty list brings the shipped bindings back. Doing it here covers a test that leaves
        // early at a failed ASSERT while its fakes are still set.
        KWSetArgvBuilderBindingsForTesting({});
        KWLogger::discardSharedLoggerForTesting();
    }
};

TEST_F(KWArgvTablesTest, VideoTableHasTheFortyTwoRowsInOrder)
{
    // Must stop the test on a mismatch, because the loop below indexes the table by the length of
    // the name list.
    ASSERT_EQ(std::size(KWVideoArgvAssemblerTable), std::size(kVideoNames));
    // The literal catches a row added to or dropped from both lists at once, which the comparison
    // above would let through.
    ASSERT_EQ(std::size(KWVideoArgvAssemblerTable), 42u);
    for (size_t i = 0; i < std::size(kVideoNames); ++i) {
        EXPECT_EQ(KWVideoArgvAssemblerTable[i].row, int(i + 1));
        EXPECT_STREQ(KWVideoArgvAssemblerTable[i].name, kVideoNames[i]) << "row " << i + 1;
    }
}

TEST_F(KWArgvTablesTest, DVDTableHoldsEveryRowOfTheDataInOrder)
{
    // The expectation is read from the data itself, so a table that was not regenerated after an
    // edit of the TSV fails here.
    const QString tsv = velmora::test::testSourceDir() + QStringLiteral("/../resources/data/dvd_builder_table.tsv");
    QList<QByteArray> lines = readFile(tsv).split('\n');
    ASSERT_FALSE(lines.isEmpty());
    lines.removeFirst();   // header
    // A final newline leaves an empty last element after the split, which would spoil the row
    // count. Only blanks at the end are dropped: one in the middle stays and fails the seven-field
    // check.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // The loop uses the line index as the table index, so both counts have to agree before it
    // starts.
    ASSERT_EQ(lines.size(), kKWDVDArgvAssemblerRowCount);
    ASSERT_EQ(std::size(KWDVDArgvAssemblerTable), 299u);
    for (int i = 0; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split('\t');
        // Guards the reads up to f[6]. The message adds 2 because index 0 is the file's second
        // line, after the header.
        ASSERT_EQ(f.size(), 7) << "line " << i + 2;
        const KWDVDArgvAssemblerRow &row = KWDVDArgvAssemblerTable[i];
        EXPECT_EQ(row.row, f[0].toInt());
        EXPECT_EQ(QByteArray(row.name), f[1]) << "row " << i + 1;
        EXPECT_EQ(QByteArray(row.road), f[2]) << "row " << i + 1;
        EXPECT_EQ(QByteArray(row.via), f[3]) << "row " << i + 1;
        EXPECT_EQ(QByteArray(row.kind), f[4]) << "row " << i + 1;
        EXPECT_EQ(QByteArray(row.entryFunction), f[5]) << "row " << i + 1;
        EXPECT_EQ(QByteArray(row.builder), f[6]) << "row " << i + 1;
    }
}

TEST_F(KWArgvTablesTest, DVDTableRowsCarryTheProfileNamesByteForByte)
{
    // A sample of names whose letter case and spelling differ from their neighbours: rows 95 and
    // 248 begin with "DVD_to", row 248 ends in "Mencoder", row 46 has "MEPG4". The lookup matches
    // exactly, so respelling a row would leave a profile that uses the present name without a
    // builder.
    const struct {
        int row;
        const char *name;
    } rows[] = {
        {1, "DVD_To_iPhone3GSAndBelow_H264_With_MEncoder"},
        {10, "DVD_To_iPad3_MPEG_With_MEncoder"},
        {41, "DVD_Backup_To_ISO"},
        {42, "DVD_Backup_To_MKV"},
        {46, "DVD_To_HTCMobile_General_MEPG4_With_MEncoder"},
        {70, "DVD_To_Android_MotorolaDriodRazrHD_H264_With_MEncoder"},
        {95, "DVD_to_Pad_Lenovo_General_MPEG4_With_MEncoder"},
        {98, "DVD_To_Android_LGOptmus4XHDP880_H264_With_MEncoder"},
        {183, "DVD_to_Pad_Asus_TransformerPad_InfinityTF700T_H264_With_MEncoder"},
        {226, "DVD_To_PCGen_MPEG_MPEG2_With_MEncoder"},
        {248, "DVD_to_BlackBerry_H264_3GP_With_Mencoder"},
        {254, "DVD_to_BlackBerryTORCH9860_XviDDviX_With_Mencoder"},
        {264, "DVD_to_MSXbox_MPEG4_With_Mencoder"},
        {265, "DVD_to_MSXbox_MPEG4_With_Mencoder"},
        {266, "DVD_to_MSZune_MPEG4_With_Mencoder"},
        {299, "DVD_To_MobileZen_WMV2_With_MEncoder"},
    };
    for (const auto &r : rows)
        EXPECT_STREQ(dvdRow(r.row).name, r.name) << "row " << r.row;

    // Every row calls the entry of its own name except row 226; the backup rows forward to the
    // engine's backup builders.
    for (const KWDVDArgvAssemblerRow &row : KWDVDArgvAssemblerTable) {
        if (row.row != 226) {
            EXPECT_STREQ(row.entryFunction, row.name) << "row " << row.row;
        }
    }
    EXPECT_STREQ(dvdRow(226).entryFunction, "DVD_To_PCGen_MPEG2_AC3Copy_With_MEncoder");
    // A builder is not a profile name: the lookup test expects DVD_To_DVD_MainBackup_ISO to find
    // nothing, although row 41 leads to it.
    EXPECT_STREQ(dvdRow(41).builder, "DVD_To_DVD_MainBackup_ISO");
    EXPECT_STREQ(dvdRow(42).builder, "DVD_To_DVD_MainBackup_MKV");

    QSet<QByteArray> distinct;
    for (const KWDVDArgvAssemblerRow &row : KWDVDArgvAssemblerTable)
        distinct.insert(row.name);
    // One less than the 299 rows: rows 264 and 265 share a name, and this count leaves room for no
    // other repeat.
    EXPECT_EQ(distinct.size(), 298);
}

TEST_F(KWArgvTablesTest, LookupSearchesTheDVDTableFirstWithExactNames)
{
    const char *dvd = "DVD_To_iPad2_H264_With_MEncoder";
    const char *video = "Video_To_H264_With_AVEncoder";

    // Needed before the pointers are compared: two failed lookups would both give null and pass as
    // equal.
    ASSERT_NE(KWFindDVDArgvAssembler(dvd), nullptr);
    EXPECT_EQ(KWFindAVEncoderArgvAssembler(dvd), nullptr);
    EXPECT_EQ(KWFindArgvAssembler(dvd), KWFindDVDArgvAssembler(dvd));

    EXPECT_EQ(KWFindDVDArgvAssembler(video), nullptr);
    ASSERT_NE(KWFindAVEncoderArgvAssembler(video), nullptr);
    EXPECT_EQ(KWFindArgvAssembler(video), KWFindAVEncoderArgvAssembler(video));

    // The repeated row resolves alike from either position, and the lookup finds the first.
    EXPECT_EQ(KWResolveDVDArgvAssemblerRow(dvdRow(264)), KWResolveDVDArgvAssemblerRow(dvdRow(265)));
    EXPECT_EQ(KWFindArgvAssembler("DVD_to_MSXbox_MPEG4_With_Mencoder"), KWResolveDVDArgvAssemblerRow(dvdRow(264)));
    // Different rows resolve to different stand-ins, each naming its own row.
    EXPECT_NE(KWFindArgvAssembler("DVD_To_iPad2_H264_With_MEncoder"), KWFindArgvAssembler("DVD_To_iPad2_MPEG4_With_MEncoder"));

    // Near misses that must not match: other letter case, a name cut short, a trailing space, the
    // builder of row 41 instead of its row name, and an empty string.
    const char *unknown[] = {
        "video_to_h264_with_avencoder", "DVD_TO_iPad2_H264_With_MEncoder", "DVD_To_iPad2",
        "Video_To_H264_With_AVEncoder ", "DVD_To_DVD_MainBackup_ISO", "DVD_To_H264_IPodOrMOV_With_MEncoder", "", "abc",
    };
    for (const char *name : unknown)
        EXPECT_EQ(KWFindArgvAssembler(name), nullptr) << '"' << name << '"';
    // Null is an accepted argument and gives the same answer as an unknown name.
    EXPECT_EQ(KWFindArgvAssembler(nullptr), nullptr);
}

TEST_F(KWArgvTablesTest, EveryRowResolvesToItsBuilderNotTheStandIn)
{
    // Every row of both tables has its builder registered: none resolves to the stand-in that
    // answers "this output format is not available yet".
    for (const KWDVDArgvAssemblerRow &row : KWDVDArgvAssemblerTable) {
        ASSERT_NE(row.pending, nullptr) << row.name;
        EXPECT_NE(KWResolveDVDArgvAssemblerRow(row), row.pending) << row.name;
    }
    for (const KWVideoArgvAssemblerRow &row : KWVideoArgvAssemblerTable) {
        ASSERT_NE(row.pending, nullptr) << row.name;
        EXPECT_NE(KWResolveVideoArgvAssemblerRow(row), row.pending) << row.name;
    }
}

TEST_F(KWArgvTablesTest, ARegisteredBuilderTakesOverItsRowsByEntryFunction)
{
    // Static storage keeps the array alive past the end of the test body, until TearDown replaces
    // the bindings, whether or not the setter copies it.
    static const KWArgvBuilderBinding bindings[] = {
        {"DVD_To_PCGen_MPEG2_AC3Copy_With_MEncoder", fakeBuilder},
        {"DVD_To_Music_AAC_With_MEncoder", otherFakeBuilder},
    };
    const KWArgvAssembler pending = KWFindArgvAssembler("DVD_To_PCGen_MPEG_MPEG2_With_MEncoder");
    KWSetArgvBuilderBindingsForTesting(bindings);

    // Row 226 is bound through its entry function, not its own name.
    EXPECT_EQ(KWFindArgvAssembler("DVD_To_PCGen_MPEG_MPEG2_With_MEncoder"), &fakeBuilder);
    EXPECT_EQ(KWFindArgvAssembler("DVD_To_Music_AAC_With_MEncoder"), &otherFakeBuilder);
    // The direct path from a row must see the new binding just as the lookup by name does.
    EXPECT_EQ(KWResolveDVDArgvAssemblerRow(dvdRow(44)), &otherFakeBuilder);
    // Both test bindings stand before the shipped ones of the same functions.
    QStringList problems = KWCheckArgvAssemblerTables();
    // Sorting keeps the expectation independent of the order in which the check reports its
    // findings.
    problems.sort();
    EXPECT_EQ(problems, (QStringList{QStringLiteral("Registry: DVD_To_Music_AAC_With_MEncoder is bound twice"),
                                     QStringLiteral("Registry: DVD_To_PCGen_MPEG2_AC3Copy_With_MEncoder is bound twice")}));

    // The builder gets the title index and its own copy of the options.
    KWConvertOptions options{};
    // The braces zero the remaining options, so only the two fields that fakeBuilder prints carry
    // a value.
    options.threads = 3;
    std::strcpy(options.outputDir, "/out");
    // The null item is fine here because fakeBuilder ignores its first parameter.
    KWArgument *argument = KWFindArgvAssembler("DVD_To_PCGen_MPEG_MPEG2_With_MEncoder")(nullptr, -1, options);
    ASSERT_NE(argument, nullptr);
    // argv[0] is the "encoder" text appended first, so the formatted values stand at index 1.
    EXPECT_STREQ(argument->argv[1], "-1:3:/out");
    KWArgumentDestroy(argument);

    // Resets inside the test, ahead of TearDown, to show that the shipped builder really returns.
    KWSetArgvBuilderBindingsForTesting({});
    EXPECT_EQ(KWFindArgvAssembler("DVD_To_PCGen_MPEG_MPEG2_With_MEncoder"), pending);
}

TEST_F(KWArgvTablesTest, TableCheckPassesForTheShippedTablesAndCatchesBadBindings)
{
    const QStringList shipped = KWCheckArgvAssemblerTables();
    // An empty list means no problem was found; otherwise the message prints them one to a line.
    EXPECT_TRUE(shipped.isEmpty()) << shipped.join(u'\n').toStdString();

    // Four bindings that break three rules: a name that is no row's entry function, one function
    // bound twice, and a binding without a builder.
    static const KWArgvBuilderBinding bad[] = {
        {"DVD_To_PCGen_MPEG_MPEG2_With_MEncoder", fakeBuilder},   // a row name, not the entry function
        {"DVD_To_PCGen_MPEG2_AC3Copy_With_MEncoder", fakeBuilder},
        {"DVD_To_PCGen_MPEG2_AC3Copy_With_MEncoder", otherFakeBuilder},
        {"Video_To_AAC_With_AVEncoder", nullptr},
    };
    KWSetArgvBuilderBindingsForTesting(bad);
    QStringList problems = KWCheckArgvAssemblerTables();
    // The function bound twice here is bound by its family too: each pair is reported.
    problems.removeDuplicates();
    // Three distinct messages and no more, so the binding without a builder is reported as
    // incomplete only.
    EXPECT_EQ(problems.size(), 3) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(problems.contains(QStringLiteral("Registry: DVD_To_PCGen_MPEG_MPEG2_With_MEncoder is the entry of no row")));
    EXPECT_TRUE(problems.contains(QStringLiteral("Registry: DVD_To_PCGen_MPEG2_AC3Copy_With_MEncoder is bound twice")));
    EXPECT_TRUE(problems.contains(QStringLiteral("Registry: an incomplete binding (Video_To_AAC_With_AVEncoder)")));
}

// The table generator stops the build on data it cannot trust; each case breaks one rule.
TEST_F(KWArgvTablesTest, GeneratorRefusesBrokenData)
{
    const QString tool = velmora::test::testBundleDir() + QStringLiteral("/../src/gen_dvd_table");
    // Reports a tool that is absent from this path by its full name, instead of as a puzzling
    // failure of the first case.
    ASSERT_TRUE(QFileInfo(tool).isExecutable()) << tool.toStdString();
    const QByteArray header = "row\tname\troad\tvia\tkind\tentry_function\tbuilder\n";
    // A valid first row. Cases that start with it can be refused only because of what follows, or,
    // in the last but one, because of the header.
    const QByteArray row1 = "1\tA_With_MEncoder\tMPEG-2\t-\tplain\tA_With_MEncoder\tB\n";
    // The repeated row differs from row 1 in its number alone and passes; with entry function X in
    // place of its own name it is refused. The two picker cases show that a picker's builder text
    // and the picker mark in the via column must come together.
    const struct {
        const char *fault;
        QByteArray data;
        bool accepted;
    } cases[] = {
        {"good data", header + row1 + "2\tC\tH.264, muxer \"psp\"\t-\tasserting\tD\tE\n", true},
        {"a repeated row", header + row1 + "2\tA_With_MEncoder\tMPEG-2\t-\tplain\tA_With_MEncoder\tB\n", true},
        {"a repeated name with other data", header + row1 + "2\tA_With_MEncoder\tMPEG-2\t-\tplain\tX\tB\n", false},
        {"rows out of order", header + row1 + "3\tC\tr\t-\tplain\tC\tE\n", false},
        {"a missing field", header + "1\tA\tr\t-\tplain\tA\n", false},
        {"an empty field", header + "1\tA\t\t-\tplain\tA\tB\n", false},
        {"a name that is no identifier", header + "1\tA B\tr\t-\tplain\tA\tB\n", false},
        {"an unknown kind", header + "1\tA\tr\t-\tfancy\tA\tB\n", false},
        {"a dispatcher that is no identifier", header + "1\tA\tr\tx y\tplain\tA\tB\n", false},
        {"a codec picker's builder with no picker on the way", header + "1\tA\tr\t-\tplain\tA\tDIVX->B | XVID->C | else none\n", false},
        {"a picker entry with a plain builder", header + "1\tA\tr\titself (AVI codec picker)\tplain\tA\tB\n", false},
        {"another header", "row\tname\n" + row1, false},
        {"no rows", header, false},
    };
    const QString folder = makeTempDir();
    for (const auto &c : cases) {
        const QString input = writeFile(folder + QStringLiteral("/table.tsv"), c.data);
        const QString output = folder + QStringLiteral("/table.cpp");
        // The cases share one output path. Without this, the file written for the accepted second
        // case would still be there when the refused third case checks that none exists.
        QFile::remove(output);
        QProcess process;
        process.start(tool, {input, output});
        ASSERT_TRUE(process.waitForFinished(30000)) << c.fault;
        // The exit code has a meaning only after a normal exit, so a crash of the tool counts as
        // not accepted.
        const bool accepted = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        EXPECT_EQ(accepted, c.accepted) << c.fault << ": " << process.readAllStandardError().toStdString();
        // A refusal must leave no output file behind, so that a build cannot pick up a partial
        // table.
        EXPECT_EQ(QFileInfo::exists(output), c.accepted) << c.fault;
        // Only the first case contains "psp", which makes the text a handy way to pick it out.
        if (c.data.contains("psp")) {
            // Quotes in the data are escaped in the literal; a repeated name shares one stand-in.
            EXPECT_TRUE(readFile(output).contains(R"("H.264, muxer \"psp\"")")) << readFile(output).toStdString();
        }
        if (c.accepted && !c.data.contains("psp")) {
            EXPECT_EQ(readFile(output).count("KWPendingDVDArgvAssembler<0>"), 2) << readFile(output).toStdString();
        }
    }
}

TEST_F(KWArgvTablesTest, GeneratorWritesEachRoadsEntriesAndBindings)
{
    const QString tool = velmora::test::testBundleDir() + QStringLiteral("/../src/gen_dvd_table");
    const QString folder = makeTempDir();
    // Rows 1 and 5 are the repeat, row 2 has an entry function unlike its name, row 3 is a picker
    // and row 4 is the one declared hand-written below.
    const QString input = writeFile(folder + QStringLiteral("/table.tsv"),
        "row\tname\troad\tvia\tkind\tentry_function\tbuilder\n"
        "1\tA\tH.264, muxer \"psp\"\tDispatch\tplain\tA\tShim\n"
        "2\tB\tH.264, muxer \"psp\"\t-\tasserting\tB_Entry\tShim\n"
        "3\tP\tAVI\titself (AVI codec picker)\tasserting\tP\tDIVX->X | XVID->Y | else none\n"
        "4\tQ\tAVI\t-\tplain\tQ\tX\n"
        "5\tA\tH.264, muxer \"psp\"\tDispatch\tplain\tA\tShim\n");
    QProcess process;
    // With a folder as third argument the tool also writes one source file per road; the name
    // after the option is left out of them.
    process.start(tool, {input, folder + QStringLiteral("/table.cpp"), folder, QStringLiteral("--hand-written"),
                         QStringLiteral("Q")});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // The file name is the road without its punctuation and with each word capitalised: H.264,
    // muxer "psp" becomes H264MuxerPsp.
    const QString h264 = QString::fromUtf8(readFile(folder + QStringLiteral("/KWDVDArgvRoadH264MuxerPsp.cpp")));
    const QString avi = QString::fromUtf8(readFile(folder + QStringLiteral("/KWDVDArgvRoadAVI.cpp")));
    // A repeated row is one entry; a plain entry forwards to its dispatcher, an asserting one to
    // its builder after refusing a missing item; a picker entry picks; a hand-written one is left out.
    EXPECT_EQ(h264.count(QLatin1String("KWArgument *A(")), 1);
    // Row 1 has a dispatcher in its via column, so the call goes to Dispatch and not to Shim, the
    // builder it lists.
    EXPECT_TRUE(h264.contains(QLatin1String("    return Dispatch(item, titleIndex, options);")));
    // The guard carries the entry function B_Entry, not the row name B. Searching for both lines
    // together also proves that the guard stands directly before the call.
    EXPECT_TRUE(h264.contains(QLatin1String("return KWDVDArgvMissingItem(\"B_Entry\");\n    return Shim(item, titleIndex, options);")));
    EXPECT_TRUE(h264.contains(QLatin1String("kKWDVDArgvRoadH264MuxerPspBuilders(kH264MuxerPspBindings)")));
    EXPECT_TRUE(avi.contains(QLatin1String("return KWDVDArgvMissingItem(\"P\");\n    return KWDVDPickAVIBuilder(\"P\", item, titleIndex, options);")));
    EXPECT_FALSE(avi.contains(QLatin1String("KW_ARGV_BUILDER(Q)")));
    // Shows that the file does hold bindings, so the absence of Q above is not due to an empty
    // list.
    EXPECT_TRUE(avi.contains(QLatin1String("KW_ARGV_BUILDER(P)")));
}

class KWProfileAssemblerCheckTest : public KWArgvTablesTest {
protected:
    // Writes a small XML property list; an invalid QVariant leaves the ArgvAssembler key out. A
    // failed ASSERT in here returns from this helper only, and the calling test goes on.
    static void writeProfile(const QString &folder, const QString &file, const QVariant &assembler)
    {
        QVariantMap profile{{QStringLiteral("FileFormat"), QStringLiteral("MP4")}};
        if (assembler.isValid())
            profile.insert(QStringLiteral("ArgvAssembler"), assembler);
        ASSERT_TRUE(KWPropertyList::writeFile(folder + u'/' + file, profile, KWPropertyList::Format::Xml));
    }
};

TEST_F(KWProfileAssemblerCheckTest, ReportsProfilesWithoutABuilderAndNamesTheTableLacks)
{
    const QString folder = makeTempDir();
    // Neither counted nor reported although it cannot be parsed: the check passes over this name,
    // as it does over Category_Video.plist in the next test.
    writeFile(folder + QStringLiteral("/CategoryList.plist"), "not a property list");
    writeProfile(folder, QStringLiteral("a.plist"), QStringLiteral("DVD_To_iPad2_H264_With_MEncoder"));
    writeProfile(folder, QStringLiteral("b.plist"), QStringLiteral("DVD_To_iPad2_H264_With_MEncoder"));
    writeProfile(folder, QStringLiteral("c.plist"), QStringLiteral("abc"));
    writeProfile(folder, QStringLiteral("d.plist"), QVariant());
    writeProfile(folder, QStringLiteral("e.plist"), QStringLiteral("Video_To_H264_With_AVEncoder"));
    // A number instead of a string is treated as if no function were named.
    writeProfile(folder, QStringLiteral("f.plist"), 12345);
    writeFile(folder + QStringLiteral("/g.plist"), "damaged");

    ::testing::internal::CaptureStdout();
    const KWProfileAssemblerCheck dvd = KWCheckDVDProfileAssemblers(folder);
    // Ends the capture before the expectations run, since gtest's own failure messages go to
    // stdout too.
    const std::string printed = ::testing::internal::GetCapturedStdout();

    // The files a to g, the damaged one included.
    EXPECT_EQ(dvd.profileCount, 7);
    // Distinct names: a and b share one and e adds the second, even though the DVD table lacks it.
    // The "abc" of c is not counted.
    EXPECT_EQ(dvd.functionCount, 2);
    // The value "abc" is reported like a missing key, not as a name that the table lacks.
    EXPECT_EQ(dvd.undefinedIn, (QStringList{"c.plist", "d.plist", "f.plist", "g.plist"}));
    EXPECT_EQ(dvd.unresolved, QStringList{"Video_To_H264_With_AVEncoder"});   // the DVD table lacks it
    EXPECT_FALSE(dvd.ok());
    EXPECT_NE(printed.find("Plist没有定义转换函数: c.plist\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Code没有实现转换函数: Video_To_H264_With_AVEncoder\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("DVD:  总计7个Profile, 2个函数, 检查失败 ❌\n"), std::string::npos) << printed;
}

TEST_F(KWProfileAssemblerCheckTest, PassesWhenEveryProfileNamesARowOfItsTable)
{
    const QString video = makeTempDir();
    writeProfile(video, QStringLiteral("mkv.plist"), QStringLiteral("Video_To_MKV_With_AVEncoder"));
    writeProfile(video, QStringLiteral("hd.plist"), QStringLiteral("Video_To_HD_MKV_With_AVEncoder"));
    writeFile(video + QStringLiteral("/Category_Video.plist"), "skipped");

    ::testing::internal::CaptureStdout();
    const KWProfileAssemblerCheck result = KWCheckAVEncoderProfileAssemblers(video);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.profileCount, 2);
    EXPECT_EQ(result.functionCount, 2);
    // Compares the whole output, so a passing check prints its summary line and nothing else.
    EXPECT_EQ(printed, "Video:  总计2个Profile, 2个函数, 检查成功 ✅\n");

    // A DVD name is not in the video table.
    writeProfile(video, QStringLiteral("dvd.plist"), QStringLiteral("DVD_Backup_To_ISO"));
    ::testing::internal::CaptureStdout();
    // The check reads the folder anew on each call, so the profile added since the first one is
    // seen.
    EXPECT_EQ(KWCheckAVEncoderProfileAssemblers(video).unresolved, QStringList{"DVD_Backup_To_ISO"});
    ::testing::internal::GetCapturedStdout();
}

} // namespace
