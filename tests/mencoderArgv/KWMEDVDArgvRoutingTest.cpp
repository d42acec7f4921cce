// Every row of the DVD builder table with its shipped profile: each row gives a vector whose codec
// and muxer options are its road's, and none names a stand-in; with the codec "h264" exactly the
// AVI picker rows give none; "DivX" and "xvid" pick their builders. Then the routing's own cases: the GalaxyNote AVI row, the two DivX-always rows, merged
// titles through a picker, and an asserting entry or picker without an item.

#include "DVDArgvTestSupport.h"
#include "DVDShippedProfiles.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"

#include <QtCore/QFileInfo>

using namespace velmora::test;

namespace {

// Marks the end of the log in bytes, so that logSince can later return only what was written after
// the mark. The tests take a new mark before each call they judge; without it, a line left by an
// earlier row could meet or break an expectation.
qint64 logSize()
{
    return QFileInfo(KWCurrentLogFilePath()).size();
}

// The offset counts bytes, so the cut is made on the raw file contents and the rest is decoded
// afterwards. Cutting decoded text would land in the wrong place once the log held a multi-byte
// character.
QString logSince(qint64 from)
{
    return QString::fromUtf8(readFile(KWCurrentLogFilePath()).mid(from));
}

// Looks for the first word equal to the option and returns the word after it: {"-of", "avi"} with
// "-of" gives "avi". An absent option, or one that ends the vector, gives a null string, so an
// expected value fails the comparison, while a check that some text is absent passes.
QString valueAfter(const QStringList &vector, const char *option)
{
    const qsizetype at = vector.indexOf(QLatin1String(option));
    return at >= 0 && at + 1 < vector.size() ? vector.at(at + 1) : QString();
}

// What a road's vector must hold: its codec and muxer options.
void expectRoadOptions(const KWDVDArgvAssemblerRow &row, const KWProfile &profile, const QStringList &vector)
{
    const QString road = QString::fromLatin1(row.road);
    // Only the suffix "mov", in any letter case, expects the mov muxer; any other suffix expects
    // ipod. The H.264 and MPEG-4 branches use this value unless the road's name contains "psp",
    // which overrides the suffix.
    const QString suffixMuxer = profile.fileNameSuffix().toLower() == QLatin1String("mov") ? QStringLiteral("format=mov")
                                                                                         : QStringLiteral("format=ipod");
    // Upper case lets "DivX" and "xvid" match the constants below however the profile spells them.
    // A profile without a video codec gives an empty string, which matches neither AVI codec.
    const QString codec = profile.videoCodec() ? profile.videoCodec()->currentValue().toUpper() : QString();
    if (road.startsWith(QLatin1String("H.264"))) {
        EXPECT_EQ(valueAfter(vector, "-ovc"), QStringLiteral("x264"));
        EXPECT_EQ(valueAfter(vector, "-oac"), QStringLiteral("faac"));
        EXPECT_EQ(valueAfter(vector, "-lavfopts"), road.contains(QLatin1String("psp")) ? QStringLiteral("format=psp") : suffixMuxer);
        EXPECT_TRUE(valueAfter(vector, "-x264encopts").contains(QLatin1String("profile=baseline")));
    } else if (road.startsWith(QLatin1String("MPEG-4"))) {
        EXPECT_EQ(valueAfter(vector, "-ovc"), QStringLiteral("lavc"));
        EXPECT_EQ(valueAfter(vector, "-oac"), QStringLiteral("lavc"));
        EXPECT_EQ(valueAfter(vector, "-lavfopts"), road.contains(QLatin1String("psp")) ? QStringLiteral("format=psp") : suffixMuxer);
        // The closing colon is part of the expected text, so the level must be exactly 3. A codec
        // value of "mpeg4" expects "vcodec=mpeg4:level=3:".
        EXPECT_TRUE(valueAfter(vector, "-lavcopts").contains(QStringLiteral("vcodec=%1:level=3:").arg(profile.videoCodec()->currentValue())));
    } else if (road == QLatin1String("AVI, DivX always") || (road.startsWith(QLatin1String("AVI")) && codec == QLatin1String("DIVX"))) {
        EXPECT_EQ(valueAfter(vector, "-of"), QStringLiteral("avi"));
        EXPECT_EQ(valueAfter(vector, "-ffourcc"), QStringLiteral("DX50"));
        EXPECT_EQ(valueAfter(vector, "-ovc"), QStringLiteral("lavc"));
    } else if (road.startsWith(QLatin1String("AVI"))) {
        // An AVI row that reaches this branch is neither DivX-always nor set to DivX, so its
        // profile must name XviD. A third codec in a shipped profile fails here by name.
        EXPECT_EQ(codec, QStringLiteral("XVID"));
        EXPECT_EQ(valueAfter(vector, "-of"), QStringLiteral("avi"));
        EXPECT_EQ(valueAfter(vector, "-ffourcc"), QStringLiteral("XVID"));
        EXPECT_EQ(valueAfter(vector, "-ovc"), QStringLiteral("xvid"));
    } else if (road == QLatin1String("AVC")) {
        EXPECT_EQ(valueAfter(vector, "-lavfopts"), QStringLiteral("format=mp4"));
        EXPECT_EQ(valueAfter(vector, "-ovc"), QStringLiteral("x264"));
        EXPECT_FALSE(valueAfter(vector, "-x264encopts").contains(QLatin1String("bitrate=")));
    } else if (road == QLatin1String("FLV")) {
        EXPECT_EQ(valueAfter(vector, "-lavfopts"), QStringLiteral("format=flv"));
        EXPECT_TRUE(valueAfter(vector, "-lavcopts").startsWith(QLatin1String("vcodec=flv:")));
        EXPECT_EQ(valueAfter(vector, "-oac"), QStringLiteral("mp3lame"));
    } else if (road == QLatin1String("Transport streams/H.264")) {
        EXPECT_EQ(valueAfter(vector, "-lavfopts"), QStringLiteral("format=mpegts"));
        EXPECT_EQ(valueAfter(vector, "-ovc"), QStringLiteral("x264"));
        // With global_header, x264 puts the parameter sets in the container's header rather than
        // in the stream, and a transport stream has no such header for a decoder to read.
        EXPECT_FALSE(valueAfter(vector, "-x264encopts").contains(QLatin1String("global_header")));
    } else if (road == QLatin1String("Transport streams/MPEG-4")) {
        EXPECT_EQ(valueAfter(vector, "-lavfopts"), QStringLiteral("format=mpegts"));
        EXPECT_TRUE(valueAfter(vector, "-lavcopts").startsWith(QStringLiteral("aglobal=1:vcodec=%1:level=3:").arg(profile.videoCodec()->currentValue())));
    } else if (road == QLatin1String("Transport streams/MPEG-2") || road == QLatin1String("MPEG-2")) {
        // The vector's own "-oac" decides which form is expected. Copied audio goes with the DVD
        // muxer, tsaf and an "-mc" option; encoded audio goes with format=mpeg2 and must have no
        // "-mc", because the last comparison of this branch works both ways.
        const bool copy = valueAfter(vector, "-oac") == QLatin1String("copy");
        EXPECT_EQ(valueAfter(vector, "-of"), QStringLiteral("mpeg"));
        EXPECT_EQ(valueAfter(vector, "-mpegopts"), copy ? QStringLiteral("format=dvd:tsaf") : QStringLiteral("format=mpeg2"));
        EXPECT_TRUE(valueAfter(vector, "-lavcopts").startsWith(QLatin1String("vcodec=mpeg2video:")));
        EXPECT_EQ(vector.contains(QLatin1String("-mc")), copy);
    } else if (road == QLatin1String("WMV")) {
        EXPECT_EQ(valueAfter(vector, "-lavfopts"), QStringLiteral("format=wmv"));
        EXPECT_TRUE(valueAfter(vector, "-lavcopts").contains(QLatin1String("vcodec=wmv2")));
        EXPECT_EQ(valueAfter(vector, "-oac"), QStringLiteral("mp3lame"));
    } else if (road == QLatin1String("Audio only")) {
        EXPECT_EQ(valueAfter(vector, "-ovc"), QStringLiteral("frameno"));
        EXPECT_EQ(valueAfter(vector, "-of"), QStringLiteral("rawaudio"));
        EXPECT_FALSE(vector.contains(QLatin1String("-vf")));
    } else if (road == QLatin1String("Backups")) {
        if (vector.value(0) == QLatin1String("encoder")) {
            EXPECT_EQ(vector.mid(6, 8).join(QLatin1Char(' ')), QStringLiteral("-ovc copy -oac copy -of mpeg -mpegopts format=dvd:tsaf"));
        } else {
            EXPECT_TRUE(vector.value(0).startsWith(QLatin1String("dvd://")));
            EXPECT_EQ(vector.mid(5, 2).join(QLatin1Char(' ')), QStringLiteral("-dumpstream -dumpfile"));
        }
    } else {
        // A road added to the table without a branch here fails, instead of passing with nothing
        // checked.
        ADD_FAILURE() << "no rule for the road " << row.road;
    }
}

class KWMEDVDArgvRoutingRowTest : public ::testing::TestWithParam<int> {
protected:
    // The folder is set through a free function and would outlive the fixture, so TearDown resets
    // it before another test runs.
    void SetUp() override { KWAVVideoArgvSetTemporaryFolder(makeTempDir()); }
    void TearDown() override { KWAVVideoArgvSetTemporaryFolder(QString()); }
};

TEST_P(KWMEDVDArgvRoutingRowTest, RowGivesItsRoadsVector)
{
    const KWDVDArgvAssemblerRow &row = KWDVDArgvAssemblerTable[GetParam()];
    SCOPED_TRACE(row.name);
    const KWArgvAssembler entry = KWFindDVDArgvAssembler(row.name);
    ASSERT_TRUE(entry);
    const std::shared_ptr<KWProfile> profile = shippedDVDProfile(row.name);
    ASSERT_TRUE(profile) << "no shipped profile";
    auto node = makeDVDItem(profile);
    const KWConvertOptions options = makeDVDOptions(makeTempDir());

    // The ISO and MKV backups have builders of their own (tested with their module).
    if (QByteArray(row.entryFunction) == "DVD_Backup_To_ISO" || QByteArray(row.entryFunction) == "DVD_Backup_To_MKV")
        return;
    // isAVIPickerRoad and the rules for each road only make sense for a row with a real builder,
    // so a row without one stops here.
    ASSERT_TRUE(isBuiltDVDRoad(row));
    const qint64 from = logSize();
    Argument shipped(entry(node.get(), 0, options));
    ASSERT_TRUE(shipped);
    // Getting a vector is not enough: a row that logs this message fails even if its entry
    // returned something.
    EXPECT_FALSE(logSince(from).contains(QLatin1String("not available yet")));
    expectRoadOptions(row, *node->profile(), words(shipped.get()));

    // The codec picks the AVI builder on the picker road, and nothing anywhere else.
    const struct {
        const char *codec;
        const char *fourcc;   // null: no record on the picker road
    } codecs[] = {{"h264", nullptr}, {"DivX", "DX50"}, {"xvid", "XVID"}};
    for (const auto &choice : codecs) {
        SCOPED_TRACE(choice.codec);
        // Each codec gets a newly made item, so the shipped item checked above keeps its own
        // profile and the codec set below is not written to it.
        auto changed = makeDVDItem(shippedDVDProfile(row.name));
        // A profile may have no video codec at all; it gets an empty one so that the value below
        // can be set.
        if (!changed->profile()->videoCodec())
            changed->profile()->setVideoCodec(std::make_shared<ZQVideoCodec>());
        changed->profile()->videoCodec()->setCurrentValue(QString::fromLatin1(choice.codec));
        Argument argument(entry(changed.get(), 0, options));
        // Off the picker road even "h264" must still give a vector. The fourcc is not compared
        // there, since those rows need not write AVI.
        if (!isAVIPickerRoad(row)) {
            EXPECT_TRUE(argument);
            continue;
        }
        // Both sides must agree: "h264" has no fourcc and must give null, while "DivX" and "xvid"
        // must give a vector. A mismatch ends the test for this row, leaving the remaining codecs
        // untried.
        ASSERT_EQ(argument != nullptr, choice.fourcc != nullptr);
        if (argument) {
            EXPECT_EQ(valueAfter(words(argument.get()), "-ffourcc"), QString::fromLatin1(choice.fourcc));
        }
    }
}

// The range excludes its end, so the indexes run from 0 to the count minus one. Names count from
// 1, so index 0 becomes "1_" and the row's name, and the number keeps test names unique, as
// GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Rows, KWMEDVDArgvRoutingRowTest, ::testing::Range(0, kKWDVDArgvAssemblerRowCount),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::to_string(info.param + 1) + "_" + KWDVDArgvAssemblerTable[info.param].name;
                         });

TEST(KWMEDVDArgvRoutingTest, RoadsOfTheBuiltRowsAndPickerRowsCount)
{
    int built = 0, pickers = 0;
    for (const KWDVDArgvAssemblerRow &row : KWDVDArgvAssemblerTable) {
        built += isBuiltDVDRoad(row);
        pickers += isAVIPickerRoad(row);
    }
    EXPECT_EQ(built, kKWDVDArgvAssemblerRowCount);
    // The row test asks isAVIPickerRoad what to expect, so a row that slipped onto or off that
    // road would change its own expectation. The fixed count catches such a change.
    EXPECT_EQ(pickers, 30);
    EXPECT_TRUE(KWCheckArgvAssemblerTables().isEmpty()) << KWCheckArgvAssemblerTables().join(QLatin1Char('\n')).toStdString();
}

TEST(KWMEDVDArgvRoutingTest, RoutesThatLeaveTheirNamesRoad)
{
    const KWConvertOptions options = makeDVDOptions(makeTempDir());
    // GalaxyNote's AVI name lies on the MPEG-4 road.
    {
        auto node = makeDVDItem(shippedDVDProfile("DVD_To_Android_GalaxyNote_AVI_With_MEncoder"));
        Argument argument(KWFindDVDArgvAssembler("DVD_To_Android_GalaxyNote_AVI_With_MEncoder")(node.get(), 0, options));
        ASSERT_TRUE(argument);
        EXPECT_EQ(valueAfter(words(argument.get()), "-oac"), QStringLiteral("lavc"));
        // This also holds when the vector has no "-of" at all; together with the lavc audio above
        // it shows that the row did not take an AVI builder.
        EXPECT_NE(valueAfter(words(argument.get()), "-of"), QStringLiteral("avi"));
    }
    // The two DivX-always rows take DivX whatever the codec says.
    for (const char *name : {"DVD_To_Video_Facebook_AVI_DIVX_With_MEncoder", "DVD_To_Video_Other_AVI_DIVX_With_MEncoder"}) {
        for (const char *codec : {"xvid", "h264"}) {
            // "h264" is the telling case: a picker row would return null for it, while these two
            // rows must still give DX50.
            auto node = makeDVDItem(makeDVDProfile({{"VideoCodec", defaultValueSetting(codec)}}));
            Argument argument(KWFindDVDArgvAssembler(name)(node.get(), 0, options));
            ASSERT_TRUE(argument) << name;
            EXPECT_EQ(valueAfter(words(argument.get()), "-ffourcc"), QStringLiteral("DX50")) << name;
        }
    }
    // Merged titles pass through a picker (which reads the group's profile) to the AVI merge.
    auto node = makeDVDItem(makeDVDProfile({{"VideoCodec", defaultValueSetting("DivX")}}), 2);
    node->setMergeIntoOne(true);
    // The merge reads the titles' output files as its inputs, so the names are set by hand here
    // and must come back below in title order.
    node->titleAtIndex(0)->setOutputName(QStringLiteral("/tmp/p1.avi"));
    node->titleAtIndex(1)->setOutputName(QStringLiteral("/tmp/p2.avi"));
    auto group = KWDVDGroupTitle::dvdGroupTitleWithDVDNode(node);
    ASSERT_TRUE(group);
    // The call passes the group with -1 where the other calls pass an item with a title index. The
    // group's profile has to say DivX, or the picker would have no builder to choose.
    Argument merged(KWFindDVDArgvAssembler("DVD_To_Android_W999_AVI_With_MEncoder")(group.get(), -1, options));
    ASSERT_TRUE(merged);
    EXPECT_EQ(words(merged.get()).mid(0, 9).join(QLatin1Char(' ')).toStdString(),
              "encoder /tmp/p1.avi /tmp/p2.avi -of avi -oac copy -ovc copy");
}

TEST(KWMEDVDArgvRoutingTest, MissingItemsAndUnknownCodecsAreLoggedByName)
{
    const KWConvertOptions options = makeDVDOptions(makeTempDir());
    const struct {
        const char *row;
        // This can differ from the row's name: the iPhone4S row logs the shared Apple function,
        // and the HTCOneX row logs the shared Android picker. The last two cases complain about
        // the codec instead of the item, because those pickers look for a codec first and find
        // none.
        const char *logged;   // the function the log line names
    } cases[] = {
        {"DVD_To_MacGen_MP4_H264_With_MEncoder", "DVD_To_MacGen_MP4_H264_With_MEncoder: dvdNode != nil"},
        {"DVD_to_MSXbox_H264_With_Mencoder", "DVD_to_MSXbox_H264_With_Mencoder: dvdNode != nil"},
        {"DVD_To_iPhone4S_H264_With_MEncoder", "DVD_To_Apple_H264_With_MEncoder: dvdNode != nil"},
        {"DVD_To_SonyPS3_AVI_With_MEncoder", "DVD_To_SonyPS3_AVI_With_MEncoder: dvdNode != nil"},
        {"DVD_To_Nokia_XviD_With_MEncoder", "DVD_To_Nokia_XviD_With_MEncoder: the video codec"},
        {"DVD_To_HTCOneX_AVI_With_MEncoder", "DVD_To_Android_AVI_With_MEncoder: the video codec"},
    };
    for (const auto &c : cases) {
        // The mark is taken anew for each case, so a line logged by an earlier case cannot satisfy
        // this one.
        const qint64 from = logSize();
        EXPECT_EQ(KWFindDVDArgvAssembler(c.row)(nullptr, 0, options), nullptr) << c.row;
        EXPECT_TRUE(logSince(from).contains(QLatin1String(c.logged))) << c.row << "\n" << logSince(from).toStdString();
    }
}

} // namespace
