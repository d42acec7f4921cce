// The argument record and its limit rule, the options record, and the frame-rate text.

#include "convertAndProfile/encoder/KWMEncoder.h"

#include "Utilities/KWLog.h"
#include "platform/KWBundle.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

using velmora::test::readFile;

namespace {

struct RecordDeleter {
    void operator()(KWArgument *argument) const { KWArgumentDestroy(argument); }
};
using Record = std::unique_ptr<KWArgument, RecordDeleter>;

Record makeRecord()
{
    Record record(KWArgumentCreate());
    EXPECT_NE(record, nullptr);
    return record;
}

// Each test starts a fresh log so that it sees only its own entries.
class KWArgumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KWLogger::discardSharedLoggerForTesting();
        QDir(KWApplicationSupportPath()).removeRecursively();
    }
    void TearDown() override { KWLogger::discardSharedLoggerForTesting(); }

    static QString logText()
    {
        return QString::fromUtf8(readFile(KWApplicationSupportPath() + QStringLiteral("/Velmora.log")));
    }
};

TEST_F(KWArgumentTest, NewRecordHasNoArgumentsAndEveryFreeSlotIsAnEmptyText)
{
    Record record = makeRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->argc, 0);
    EXPECT_EQ(record->duration, 0);
    EXPECT_FALSE(KWArgumentIsRefused(record.get()));
    for (int i = 0; i < MaxArguNumber; ++i) {
        ASSERT_NE(record->argv[i], nullptr) << i;
        EXPECT_EQ(record->argv[i][0], '\0') << i;
        EXPECT_EQ(record->argv[i][MaxCharLength - 1], '\0') << i;
    }
    EXPECT_EQ(KWArgumentDestroy(nullptr), 0);
}

TEST_F(KWArgumentTest, AppendFillsSlotsInOrderThroughEveryAppendFunction)
{
    Record record = makeRecord();
    EXPECT_TRUE(KWArgumentAppend(record.get(), "encoder"));
    EXPECT_TRUE(KWArgumentAppendFormat(record.get(), "%d:%s", 42, "x"));
    EXPECT_TRUE(KWArgumentAppendText(record.get(), QStringLiteral("título=é")));
    EXPECT_TRUE(KWArgumentAppend(record.get(), ""));
    ASSERT_EQ(record->argc, 4);
    EXPECT_STREQ(record->argv[0], "encoder");
    EXPECT_STREQ(record->argv[1], "42:x");
    EXPECT_STREQ(record->argv[2], "título=é");
    EXPECT_STREQ(record->argv[3], "");
    EXPECT_STREQ(record->argv[4], "");
    EXPECT_EQ(KWArgumentFinish(record.get(), "Test_Builder"), record.get());
}

// One argument of a given length in bytes, through one of the three append functions.
struct LengthCase {
    const char *how;
    std::function<bool(KWArgument *, int)> append;
};

void PrintTo(const LengthCase &c, std::ostream *os)
{
    *os << c.how;
}

class KWArgumentLengthTest : public KWArgumentTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(KWArgumentLengthTest, AcceptsAnArgumentOf2047BytesAndRefusesOneOf2048)
{
    const LengthCase &c = GetParam();

    Record fits = makeRecord();
    ASSERT_TRUE(c.append(fits.get(), MaxCharLength - 1));
    EXPECT_EQ(fits->argc, 1);
    EXPECT_EQ(std::strlen(fits->argv[0]), size_t(MaxCharLength - 1));
    EXPECT_FALSE(KWArgumentIsRefused(fits.get()));

    Record record = makeRecord();
    ASSERT_TRUE(KWArgumentAppend(record.get(), "encoder"));
    EXPECT_FALSE(c.append(record.get(), MaxCharLength));
    EXPECT_EQ(record->argc, 1);
    EXPECT_STREQ(record->argv[1], "") << "nothing of the refused text is written";
    EXPECT_EQ(record->argv[2][0], '\0');
    EXPECT_TRUE(KWArgumentIsRefused(record.get()));
    EXPECT_EQ(record->refusal, KWArgumentRefusal::ArgumentTooLong);
    EXPECT_EQ(record->refusedSlot, 1);
    EXPECT_EQ(record->refusedLength, MaxCharLength);

    // A refused record stays refused: later arguments would sit in the wrong slots.
    EXPECT_FALSE(KWArgumentAppend(record.get(), "-y"));
    EXPECT_EQ(record->argc, 1);

    EXPECT_EQ(KWArgumentFinish(record.release(), "Video_To_MKV_With_AVEncoder"), nullptr);
    EXPECT_TRUE(logText().contains(QStringLiteral(
        "Video_To_MKV_With_AVEncoder: argument 1 of 2048 bytes refused (strlen(buf)<MaxCharLength)")))
        << logText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    AppendFunctions, KWArgumentLengthTest,
    ::testing::Values(
        LengthCase{"Append", [](KWArgument *a, int n) { return KWArgumentAppend(a, std::string(size_t(n), 'a').c_str()); }},
        LengthCase{"AppendFormat", [](KWArgument *a, int n) {
                       return KWArgumentAppendFormat(a, "title=%s", std::string(size_t(n - 6), 'b').c_str());
                   }},
        // Two-byte characters: the limit is on UTF-8 bytes, not on characters.
        LengthCase{"AppendText", [](KWArgument *a, int n) {
                       QString text(n / 2, QChar(0x00E9));
                       if (n % 2)
                           text += QLatin1Char('c');
                       return KWArgumentAppendText(a, text);
                   }}),
    [](const ::testing::TestParamInfo<LengthCase> &info) { return std::string(info.param.how); });

TEST_F(KWArgumentTest, HoldsAt127ArgumentsAndRefusesThe128th)
{
    Record record = makeRecord();
    for (int i = 0; i < MaxArguNumber - 1; ++i)
        ASSERT_TRUE(KWArgumentAppendFormat(record.get(), "arg%d", i)) << i;
    EXPECT_EQ(record->argc, 127);
    EXPECT_STREQ(record->argv[126], "arg126");
    EXPECT_FALSE(KWArgumentIsRefused(record.get()));

    EXPECT_FALSE(KWArgumentAppend(record.get(), "one too many"));
    EXPECT_EQ(record->argc, 127);
    EXPECT_STREQ(record->argv[127], "") << "the slot after the last argument stays an empty text";
    EXPECT_EQ(record->refusal, KWArgumentRefusal::TooManyArguments);

    EXPECT_EQ(KWArgumentFinish(record.release(), "DVD_To_TS_H264_Default_With_MEncoder"), nullptr);
    EXPECT_TRUE(logText().contains(QStringLiteral(
        "DVD_To_TS_H264_Default_With_MEncoder: argument 127 refused (argument->argc < MaxArguNumber)")))
        << logText().toStdString();
}

TEST_F(KWArgumentTest, ANullTextOrAMisusedRecordIsRefusedWithoutWriting)
{
    Record record = makeRecord();
    EXPECT_FALSE(KWArgumentAppend(record.get(), nullptr));
    EXPECT_EQ(record->refusal, KWArgumentRefusal::NullArgument);
    EXPECT_EQ(KWArgumentFinish(record.release(), "Some_Builder"), nullptr);

    // A builder that set argc out of range by hand gets no further slot.
    Record corrupt = makeRecord();
    corrupt->argc = 500;
    EXPECT_FALSE(KWArgumentAppend(corrupt.get(), "x"));
    corrupt->argc = -3;
    EXPECT_FALSE(KWArgumentAppend(corrupt.get(), "x"));

    EXPECT_FALSE(KWArgumentAppend(nullptr, "x"));
    EXPECT_FALSE(KWArgumentAppendFormat(nullptr, "%d", 1));
    EXPECT_EQ(KWArgumentFinish(nullptr, "Some_Builder"), nullptr);
}

TEST_F(KWArgumentTest, LogJoinsTheArgumentsWithATrailingBlankAndReportsANullRecord)
{
    Record empty = makeRecord();
    EXPECT_EQ(KWArgumentLog(empty.get()), 0);
    EXPECT_TRUE(logText().endsWith(QStringLiteral("]: \n"))) << logText().toStdString();

    Record record = makeRecord();
    KWArgumentAppend(record.get(), "encoder");
    KWArgumentAppend(record.get(), "-i");
    KWArgumentAppendText(record.get(), QStringLiteral("/home/ü/a b.mkv"));
    record->argc = 1000;   // read no further than the slot table
    EXPECT_EQ(KWArgumentLog(record.get()), 0);
    record->argc = 3;
    EXPECT_EQ(KWArgumentLog(record.get()), 0);
    EXPECT_TRUE(logText().endsWith(QStringLiteral("]: encoder -i /home/ü/a b.mkv \n"))) << logText().toStdString();

    // No record: the message is logged and the caller fails the item; the process goes on.
    EXPECT_EQ(KWArgumentLog(nullptr), -1);
    EXPECT_TRUE(logText().endsWith(QStringLiteral("]: construc arguments failed, exit....\n")));
}

TEST_F(KWArgumentTest, PrintWritesTheRecordBetweenTwoLinesOfAsterisks)
{
    Record record = makeRecord();
    KWArgumentAppend(record.get(), "dvdnav://1");
    KWArgumentAppend(record.get(), "-dumpstream");
    const std::string stars(82, '*');

    ::testing::internal::CaptureStdout();
    KWArgumentPrint(record.get());
    KWArgumentPrint(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              stars + "\nargument count: 2\n\ndvdnav://1 -dumpstream \n\n" + stars + "\n");
}

TEST(KWConvertOptionsTest, HasTheFixedLayoutOfTheRecord)
{
    EXPECT_EQ(sizeof(KWConvertOptions), 4116u);
    EXPECT_EQ(offsetof(KWConvertOptions, useDVDNav), 0u);
    EXPECT_EQ(offsetof(KWConvertOptions, highQuality), 4u);
    EXPECT_EQ(offsetof(KWConvertOptions, threads), 8u);
    EXPECT_EQ(offsetof(KWConvertOptions, outputDir), 12u);
    EXPECT_EQ(offsetof(KWConvertOptions, twoPass), 2060u);
    EXPECT_EQ(offsetof(KWConvertOptions, passIndex), 2064u);
    EXPECT_EQ(offsetof(KWConvertOptions, passLogFile), 2068u);
}

TEST(KWConvertOptionsTest, PathSettersRefuseAPathThatDoesNotFit)
{
    KWConvertOptions options{};
    const QString fits = QLatin1Char('/') + QString(MaxCharLength - 2, QLatin1Char('d'));
    EXPECT_TRUE(KWConvertOptionsSetOutputDir(&options, fits));
    EXPECT_EQ(QString::fromUtf8(options.outputDir), fits);

    EXPECT_FALSE(KWConvertOptionsSetOutputDir(&options, fits + QLatin1Char('d')));
    EXPECT_STREQ(options.outputDir, "") << "a path that does not fit leaves the field empty";

    EXPECT_TRUE(KWConvertOptionsSetPassLogFile(&options, QStringLiteral("/tmp/QB_ü")));
    EXPECT_STREQ(options.passLogFile, "/tmp/QB_ü");
    EXPECT_FALSE(KWConvertOptionsSetPassLogFile(&options, QString(MaxCharLength / 2, QChar(0x00FC))));
    EXPECT_STREQ(options.passLogFile, "");
}

TEST(KWFrameRateFractionTest, MapsRatesThroughTheTableAndEverythingElseTo23976)
{
    const struct {
        const char *rate;
        const char *expected;
    } cases[] = {
        {"12", "12"}, {"15", "15"}, {"23.97", "24000/1001"}, {"23.976", "24000/1001"},
        {"24", "24"}, {"25", "25"}, {"29.97", "30000/1001"}, {"29.976", "30000/1001"},
        {"30", "30"}, {"59.97", "60000/1001"}, {"59.976", "60000/1001"},
        // Trailing zeros after a point go, then a bare point.
        {"29.970", "30000/1001"}, {"25.0", "25"}, {"25.000", "25"}, {"30.0", "30"},
        {"59.9760", "60000/1001"}, {"12.", "12"},
        // Without a point the text is used as it is: 1200 is not 12.
        {"1200", "24000/1001"}, {"100", "24000/1001"},
        // Rates the table lacks.
        {"50", "24000/1001"}, {"60", "24000/1001"}, {"", "24000/1001"}, {"0.0", "24000/1001"},
        {"29,97", "24000/1001"}, {" 25", "24000/1001"},
        // The lookup works on 15 bytes at most: a longer text matches no row.
        {"25.000000000000", "25"}, {"25.0000000000000", "24000/1001"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(KWFrameRateFraction(QString::fromLatin1(c.rate)), c.expected) << '"' << c.rate << '"';
    EXPECT_STREQ(KWFrameRateFraction(QString()), "24000/1001");
    EXPECT_STREQ(KWFrameRateFraction(QString(5000, QLatin1Char('9'))), "24000/1001");
}

} // namespace
