#include "platform/KWPropertyList.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QPoint>
#include <QtCore/QProcess>
#include <QtCore/QSize>
#include <QtCore/QVariantMap>

#include <cstdio>
#include <limits>

#include <sys/resource.h>

using KWPropertyList::Format;
using velmora::test::bigEndianBytes;
using velmora::test::sharedReferencePropertyList;

namespace {

QByteArray allBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Every type a property list carries, nested, with the edge values of each.
QVariantMap everyTypeTree()
{
    const QVariantList integers{
        QVariant::fromValue<qint64>(0),
        QVariant::fromValue<qint64>(-1),
        QVariant::fromValue<qint64>(-123456789012LL),
        QVariant::fromValue<qint64>(std::numeric_limits<qint64>::min()),
        QVariant::fromValue<qint64>(std::numeric_limits<qint64>::max()),
        QVariant::fromValue<quint64>(std::numeric_limits<quint64>::max()),
        QVariant::fromValue<quint64>(quint64(1) << 63),
    };
    const QVariantMap inner{
        {QStringLiteral("emptyArray"), QVariantList{}},
        {QStringLiteral("emptyDict"), QVariantMap{}},
        {QStringLiteral("deeper"), QVariantList{QVariantMap{{QStringLiteral("x"), true}}}},
    };
    return {
        {QStringLiteral("text"), QStringLiteral("Grüße ✓ 日本語 <a & \"b\">")},
        {QStringLiteral("emptyText"), QStringLiteral("")},
        {QStringLiteral("ключ with space.and.dots"), QStringLiteral("non-ASCII key")},
        {QStringLiteral("integers"), integers},
        {QStringLiteral("reals"), QVariantList{0.0, -2.5, 1.0e300, 0.1}},
        {QStringLiteral("yes"), true},
        {QStringLiteral("no"), false},
        {QStringLiteral("data"), allBytes()},
        {QStringLiteral("emptyData"), QByteArray("")},
        {QStringLiteral("dates"), QVariantList{utc(2024, 2, 29, 13, 14, 15), utc(1999, 12, 31, 23, 59, 59),
                                               utc(2001, 1, 1, 0, 0, 0)}},
        {QStringLiteral("inner"), inner},
    };
}


// A binary list of arrays nested levels deep: object i holds object i + 1, the last is empty.
QByteArray deepBinaryArray(int levels)
{
    QByteArray list("bplist00");
    QList<int> offsets;
    for (int i = 0; i < levels; ++i) {
        offsets << int(list.size());
        list += char(0xA1) + bigEndianBytes(quint64(i + 1), 3);
    }
    offsets << int(list.size());
    list += char(0xA0);
    const qsizetype table = list.size();
    for (int offset : offsets)
        list += bigEndianBytes(quint64(offset), 3);
    list += QByteArray(6, '\0') + char(3) + char(3);
    list += bigEndianBytes(quint64(levels + 1), 8) + bigEndianBytes(0, 8) + bigEndianBytes(quint64(table), 8);
    return list;
}

QByteArray deepXmlArray(int levels)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + QByteArray("<array>").repeated(levels)
           + "<true/>" + QByteArray("</array>").repeated(levels) + "</plist>";
}

int nesting(const QVariant &value)
{
    int levels = 0;
    for (QVariant at = value; at.typeId() == QMetaType::QVariantList && !at.toList().isEmpty(); at = at.toList().first())
        ++levels;
    return levels;
}

class PropertyListRoundTrip : public ::testing::TestWithParam<Format> {};

TEST_P(PropertyListRoundTrip, EveryTypeSurvivesWithItsType)
{
    const QVariantMap tree = everyTypeTree();
    QString error;
    const QByteArray bytes = KWPropertyList::serialize(tree, GetParam(), &error);
    ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
    EXPECT_EQ(bytes.startsWith("bplist00"), GetParam() == Format::Binary);

    const QVariant back = KWPropertyList::parse(bytes, &error);
    ASSERT_TRUE(back.isValid()) << error.toStdString();
    EXPECT_EQ(back.toMap(), tree);

    const QVariantList integers = back.toMap().value(QStringLiteral("integers")).toList();
    ASSERT_EQ(integers.size(), 7);
    EXPECT_EQ(integers[3].metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(integers[3].toLongLong(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(integers[5].metaType().id(), QMetaType::ULongLong);
    EXPECT_EQ(integers[5].toULongLong(), std::numeric_limits<quint64>::max());
    EXPECT_EQ(integers[6].metaType().id(), QMetaType::ULongLong);

    const QVariant emptyText = back.toMap().value(QStringLiteral("emptyText"));
    EXPECT_EQ(emptyText.metaType().id(), QMetaType::QString);
    EXPECT_FALSE(emptyText.toString().isNull());
    EXPECT_EQ(back.toMap().value(QStringLiteral("dates")).toList().value(0).toDateTime().timeSpec(),
              Qt::UTC);
}

INSTANTIATE_TEST_SUITE_P(Formats, PropertyListRoundTrip, ::testing::Values(Format::Xml, Format::Binary),
                         [](const auto &info) {
                             return info.param == Format::Xml ? std::string("Xml") : std::string("Binary");
                         });

TEST(PropertyList, IntegralAndFloatValuesAreWrittenAsIntegerAndReal)
{
    const QVariantList in{QVariant(int(-7)), QVariant(uint(7)), QVariant(short(3)), QVariant(1.5f)};
    const QVariantList out =
        KWPropertyList::parse(KWPropertyList::serialize(in, Format::Xml)).toList();
    ASSERT_EQ(out.size(), 4);
    EXPECT_EQ(out[0].metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(out[0].toLongLong(), -7);
    EXPECT_EQ(out[1].toLongLong(), 7);
    EXPECT_EQ(out[2].toLongLong(), 3);
    EXPECT_EQ(out[3].metaType().id(), QMetaType::Double);
    EXPECT_EQ(out[3].toDouble(), 1.5);
}

TEST(PropertyList, DatesKeepMillisecondsInBinaryAndWholeSecondsInXml)
{
    // Around 2001-01-01, the reference date, the sign of the fraction is easily lost.
    const QVariantList dates{utc(2010, 6, 1, 8, 30, 0, 250), utc(1990, 3, 4, 5, 6, 7, 999),
                             utc(2000, 12, 31, 23, 59, 59, 500), utc(2001, 1, 1, 0, 0, 0, 1),
                             utc(2000, 12, 31, 23, 59, 58, 1)};
    EXPECT_EQ(KWPropertyList::parse(KWPropertyList::serialize(dates, Format::Binary)).toList(), dates);

    QVariantList wholeSeconds;
    for (const QVariant &date : dates) {
        const QDateTime d = date.toDateTime();
        wholeSeconds << d.addMSecs(-d.time().msec());
    }
    EXPECT_EQ(KWPropertyList::parse(KWPropertyList::serialize(dates, Format::Xml)).toList(), wholeSeconds);
}

TEST(PropertyList, GarbageIsRefusedWithAnError)
{
    const QByteArray binary = KWPropertyList::serialize(everyTypeTree(), Format::Binary);
    const QList<QByteArray> inputs{
        QByteArray(),
        QByteArray("not a property list at all"),
        QByteArray("bplist00\x01\x02\x03garbage", 18),
        binary.left(binary.size() / 2),
        binary.left(binary.size() - 1),
        QByteArray(64, '\0'),
    };
    for (const QByteArray &input : inputs) {
        QString error;
        const QVariant value = KWPropertyList::parse(input, &error);
        EXPECT_FALSE(value.isValid()) << input.toHex().left(40).constData();
        EXPECT_FALSE(error.isEmpty()) << input.toHex().left(40).constData();
    }
}

// The lists that stand for far more than their size: a chain of arrays that each hold the next
// one twice, levels deep, ending in one string of leafLength letters; an array holding one
// string count times; an array holding `count` references to an array of `count` references.
QByteArray stringChain(int levels, qint64 leafLength)
{
    QList<QByteArray> objects;
    for (int i = 0; i < levels; ++i)
        objects << velmora::test::binaryArrayObject({quint32(i + 1), quint32(i + 1)});
    return velmora::test::binaryPropertyList(objects << velmora::test::binaryStringObject(leafLength));
}

QByteArray flatReferences(int count, qint64 stringLength)
{
    return velmora::test::binaryPropertyList(
        {velmora::test::binaryArrayObject(QList<quint32>(count, 1)), velmora::test::binaryStringObject(stringLength)});
}

QByteArray squareOfReferences(int count)
{
    return velmora::test::binaryPropertyList({velmora::test::binaryArrayObject(QList<quint32>(count, 1)),
                                              velmora::test::binaryArrayObject(QList<quint32>(count, 2)),
                                              velmora::test::binaryStringObject(1)});
}

// An XML list of arrays nested levels deep, each opened by openTag, after the prologue.
QByteArray deepXmlList(const QByteArray &prologue, const QByteArray &openTag, int levels)
{
    return prologue + "<plist version=\"1.0\">" + openTag.repeated(levels) + "<true/>"
           + QByteArray("</array>").repeated(levels) + "</plist>";
}

// What the reader program (support/KWPropertyListReader.cpp) reported of one list.
struct ChildRead {
    bool finished = false;   // it ended by itself, normally, having printed its "done" line
    QByteArray output;
    QMap<QByteArray, QByteArray> fields;
    QStringList log;
};

// Reads the list in a child process whose address space is limited to 2 GiB (a sanitizer
// build's shadow memory takes terabytes of it: there the sanitizer's own limit on resident
// memory holds the child to 1 GiB), so that a list the checks let through fails its row instead
// of taking this process and the machine; a child that still runs after the hang guard is killed.
ChildRead readInLimitedChild(const QByteArray &data)
{
    ChildRead read;
    const QString path = velmora::test::writeFile(velmora::test::makeTempDir() + QStringLiteral("/row.plist"), data);
    QProcess reader;
#if defined(__SANITIZE_ADDRESS__)
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":hard_rss_limit_mb=1024"));
    reader.setProcessEnvironment(environment);
#else
    reader.setChildProcessModifier([] {
        constexpr rlim_t kAddressSpaceBytes = rlim_t(2) << 30;
        const rlimit limit{kAddressSpaceBytes, kAddressSpaceBytes};
        ::setrlimit(RLIMIT_AS, &limit);
    });
#endif
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tests_property_list_reader"), {path});
    if (!reader.waitForStarted())
        return read;
    if (!reader.waitForFinished(int(velmora::test::kStopHangGuardMs))) {
        reader.kill();
        reader.waitForFinished();
    }
    read.output = reader.readAllStandardOutput();
    for (const QByteArray &line : read.output.split('\n')) {
        const qsizetype space = line.indexOf(' ');
        const QByteArray name = line.left(space < 0 ? line.size() : space);
        const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1);
        if (name == "log")
            read.log << QString::fromUtf8(value);
        else if (!name.isEmpty())
            read.fields.insert(name, value);
    }
    read.finished = reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0
                    && read.fields.contains("done");
    return read;
}

// Each row is refused by the check before libplist, with its reason in the error and in one log
// line, within 0.5 s of the reading thread's CPU time and 50 MB over the memory the reader had.
// A walk that the checks miss takes seconds (2 s for the character references, a minute for the
// aliased offsets); the quickest refusals take under 0.1 s on an idle machine and about a quarter
// more on a loaded one, so the bound sits well between.
// Each is read in a child process with its memory limited (readInLimitedChild).
TEST(PropertyList, HostileListsAreRefusedBeforeLibplistReadsThem)
{
    // An array holding itself: object 0 is [object 0].
    const QByteArray selfHolding = QByteArray("bplist00") + QByteArray::fromHex("a100") + QByteArray::fromHex("08")
                                   + QByteArray(6, '\0') + QByteArray::fromHex("0101") + bigEndianBytes(1, 8)
                                   + bigEndianBytes(0, 8) + bigEndianBytes(10, 8);
    const char *const tooManyValues = "more than 100000 values";
    const char *const tooManyBytes = "more than 16777216 bytes of strings and data";
    const struct {
        const char *name;
        QByteArray data;
        const char *reason;
    } table[] = {
        // Both abort the whole program inside libplist when read.
        {"NUL in a UTF-16 string",
         QByteArray::fromHex("62706c69737430306300610000006208000000000000010100000000000000010000000000000000000000000000000f"),
         "UTF-16"},
        {"NUL in a UTF-16 key",
         QByteArray::fromHex("62706c6973743030d1010262006100001005080b1000000000000001010000000000000003000000000000000000"
                             "00000000000012"),
         "UTF-16"},
        // Overflow the stack inside libplist.
        {"binary list 100000 deep", deepBinaryArray(100000), "nested deeper"},
        {"XML list 200000 deep", deepXmlArray(200000), "nested deeper"},
        // The same, with the nesting hidden from a count that ends a tag at its first '>' or
        // skips a DOCTYPE to its first '>': libplist's reader skips double-quoted text in tags
        // and processing instructions, and a DOCTYPE's internal subset up to "]>".
        {"XML list 200000 deep, each tag's end hidden in an attribute",
         deepXmlList({}, "<array a=\"/>\">", 200000), "nested deeper"},
        {"XML list 200000 deep after a DOCTYPE subset of 200000 end tags",
         deepXmlList("<!DOCTYPE plist [" + QByteArray("</a>").repeated(200000) + "]>", "<array>", 200000),
         "nested deeper"},
        {"XML list 200000 deep, each level with an end tag in a processing instruction",
         deepXmlList({}, "<?x \"?>\" </array>?><array>", 200000), "nested deeper"},
        // Each character reference moves the rest of the string in libplist: 2 s of CPU time.
        {"a 1 MB string of 200,000 character references",
         "<plist version=\"1.0\"><string>" + QByteArray("&amp;").repeated(200000) + "</string></plist>",
         "too many character references"},
        {"binary array that holds itself", selfHolding, "holds itself"},
        {"offset table past the end", deepBinaryArray(3).replace(deepBinaryArray(3).size() - 1, 1, "\x7f"), "malformed"},
        // Checked entry by entry, 126 s of CPU time.
        {"1,010,047 bytes: 170,000 offsets naming one array of 500,000 references", velmora::test::aliasedOffsetPropertyList(),
         "claim more references and string bytes than its 1010047 bytes hold"},
        // Shared references: gigabytes in libplist, a crash of the program after a minute.
        {"243-byte list of 2^50 values", sharedReferencePropertyList(50, 243), tooManyValues},
        {"405-byte list of 2^80 values", sharedReferencePropertyList(80, 405), tooManyValues},
        {"chain of 2^17 - 1 values, just over the bound", sharedReferencePropertyList(16, 120), tooManyValues},
        {"999,001 values: 999 references to an array of 999", squareOfReferences(999), tooManyValues},
        // One shared string copied at every reference: 1 GiB in 8 KiB, 60 GB in 600 KB.
        {"8,461-byte chain of 17 levels to an 8 KiB string", sharedReferencePropertyList(17, 8461), tooManyBytes},
        {"120,000 references to a 500 KB string", flatReferences(120000, 500000), tooManyBytes},
        // Under the bound of values, over that of bytes.
        {"chain of 15 levels to an 8 KiB string", stringChain(15, 8192), tooManyBytes},
        {"30,000 references to a 500 KB string", flatReferences(30000, 500000), tooManyBytes},
        {"2048 copies of an 8193-byte string, just over the bound", stringChain(11, 8193), tooManyBytes},
    };
    EXPECT_EQ(sharedReferencePropertyList(50, 243).size(), 243);
    EXPECT_EQ(sharedReferencePropertyList(80, 405).size(), 405);
    EXPECT_EQ(sharedReferencePropertyList(17, 8461).size(), 8461);
    EXPECT_EQ(velmora::test::aliasedOffsetPropertyList().size(), 1010047);
    for (const auto &row : table) {
        const ChildRead read = readInLimitedChild(row.data);
        if (!read.finished) {
            ADD_FAILURE() << row.name << ": the reader ended abnormally or ran past the guard\n" << read.output.toStdString();
            continue;
        }
        const qint64 cpuUs = read.fields.value("cpu_us").toLongLong();
        const qint64 grownBytes = read.fields.value("grown_bytes").toLongLong();
        std::printf("%s: %lld us of CPU time, %lld kB over the memory before\n", row.name, static_cast<long long>(cpuUs),
                    static_cast<long long>(grownBytes / 1024));
        EXPECT_EQ(read.fields.value("valid"), "0") << row.name;
        EXPECT_LT(cpuUs, 500000 * velmora::test::kCpuTimeFactor) << row.name;
        EXPECT_LT(grownBytes, 50 * 1000 * 1000) << row.name;
        const QString error = QString::fromUtf8(read.fields.value("error"));
        EXPECT_TRUE(error.contains(QLatin1String(row.reason))) << row.name << ": " << error.toStdString();
        EXPECT_EQ(read.log.size(), 1) << row.name;
        const QString logged = read.log.value(0);
        EXPECT_TRUE(logged.startsWith(QStringLiteral("Property list refused: "))) << row.name;
        EXPECT_TRUE(logged.contains(QLatin1String(row.reason))) << row.name;
    }
}

TEST(PropertyList, ListsWithinTheBoundsRead)
{
    // Nesting that ordinary lists use still reads, in both forms.
    QString error;
    EXPECT_EQ(nesting(KWPropertyList::parse(deepBinaryArray(400), &error)), 400) << error.toStdString();
    EXPECT_EQ(nesting(KWPropertyList::parse(deepXmlArray(400), &error)), 400) << error.toStdString();
    // Attributes, a DOCTYPE with an internal subset and processing instructions are no cause to
    // refuse: the depth under them is counted.
    EXPECT_EQ(nesting(KWPropertyList::parse(deepXmlList("<!DOCTYPE plist [<!ENTITY x \"]>\">]>",
                                                        "<?x \"?>\"?><array a=\"/>\">", 512),
                                            &error)),
              512)
        << error.toStdString();
    // Strings with character references every few letters: 20 KB in one, 80 KB in 10 strings.
    const QVariant references = KWPropertyList::parse(
        "<plist version=\"1.0\"><array><string>" + QByteArray("a&lt;b").repeated(4000) + "</string>"
            + ("<string>" + QByteArray("a&lt;b").repeated(1600) + "</string>").repeated(10) + "</array></plist>",
        &error);
    EXPECT_TRUE(references.toList().value(0).toString() == QStringLiteral("a<b").repeated(4000)) << error.toStdString();
    EXPECT_EQ(references.toList().size(), 11);
    // Shared objects under the bounds read as copies: 2^15 strings at the ends of 15 levels, and
    // 2048 copies of an 8 KiB string, 16 MiB in all.
    const QVariant shared = KWPropertyList::parse(sharedReferencePropertyList(15, 110), &error);
    EXPECT_EQ(nesting(shared), 15) << error.toStdString();
    EXPECT_EQ(shared.toList().value(1).toList().value(1).typeId(), QMetaType::QVariantList);
    const QVariant copies = KWPropertyList::parse(stringChain(11, 8192), &error);
    EXPECT_EQ(nesting(copies), 11) << error.toStdString();
    QVariant leaf = copies;
    while (leaf.typeId() == QMetaType::QVariantList)
        leaf = leaf.toList().value(1);
    EXPECT_EQ(leaf.toString(), QString(8192, QLatin1Char('x')));
    // An array of 99,999 references to one string: 100,000 values, read in a time that grows
    // with the length (reading item by item from the first took 20 s of CPU time).
    const QByteArray longArray = flatReferences(99999, 10);
    const qint64 cpuBefore = velmora::test::threadCpuMicroseconds();
    EXPECT_EQ(KWPropertyList::parse(longArray, &error).toList().size(), 99999) << error.toStdString();
    EXPECT_LT(velmora::test::threadCpuMicroseconds() - cpuBefore, 2000000 * velmora::test::kCpuTimeFactor);
}

TEST(PropertyList, UidIsRefused)
{
    // A binary property list whose only object is UID 1 (marker 0x80).
    QByteArray uid("bplist00");
    uid += QByteArray("\x80\x01", 2);                        // object 0 at offset 8
    uid += QByteArray("\x08", 1);                            // offset table at 10
    uid += QByteArray(6, '\0') + QByteArray("\x01\x01", 2);  // trailer: sizes of offsets and refs
    uid += QByteArray(7, '\0') + QByteArray("\x01", 1);      // one object
    uid += QByteArray(8, '\0');                              // top object 0
    uid += QByteArray(7, '\0') + QByteArray("\x0a", 1);      // offset table offset
    QString error;
    EXPECT_FALSE(KWPropertyList::parse(uid, &error).isValid());
    EXPECT_TRUE(error.contains(QStringLiteral("UID"))) << error.toStdString();

}

TEST(PropertyList, UnsupportedValuesAreRefused)
{
    const QList<QVariant> inputs{
        QVariant(),
        QVariant(QPoint(1, 2)),
        QVariantMap{{QStringLiteral("ok"), 1}, {QStringLiteral("bad"), QSize(3, 4)}},
        QVariantList{QStringLiteral("ok"), QVariantList{QVariant()}},
        QVariant(QDateTime()),
        QVariant(QString::fromUtf8("nul\0inside", 10)),
    };
    for (const Format format : {Format::Xml, Format::Binary}) {
        for (const QVariant &input : inputs) {
            QString error;
            EXPECT_TRUE(KWPropertyList::serialize(input, format, &error).isEmpty())
                << input.metaType().name();
            EXPECT_FALSE(error.isEmpty()) << input.metaType().name();
        }
    }
}

TEST(PropertyList, FilesAreWrittenWholeOrNotAtAll)
{
    const QString path = velmora::test::makeTempDir() + QStringLiteral("/Profile.plist");
    const QVariantMap tree = everyTypeTree();
    QString error;
    ASSERT_TRUE(KWPropertyList::writeFile(path, tree, Format::Xml, &error)) << error.toStdString();
    EXPECT_EQ(KWPropertyList::readFile(path, &error).toMap(), tree);

    // A refused value leaves the previous file in place.
    const QByteArray before = velmora::test::readFile(path);
    EXPECT_FALSE(KWPropertyList::writeFile(path, QVariant(QPoint(1, 1)), Format::Binary, &error));
    EXPECT_EQ(velmora::test::readFile(path), before);

    error.clear();
    EXPECT_FALSE(KWPropertyList::readFile(path + QStringLiteral(".missing"), &error).isValid());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(KWPropertyList::writeFile(path + QStringLiteral(".d/no/such/folder/x.plist"), tree,
                                           Format::Xml, &error));
}

} // namespace
