// The DVD identifier: a CRC-64 computed here bit by bit from the written-out listing and IFO
// prefixes must equal the product's; the listing order does not matter; one second, one byte of
// size or one byte of either IFO prefix changes it; failures give 0.

#include "model/KWComputeDVDDiscID.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>

using velmora::test::makeTempDir;
using velmora::test::writeFile;

namespace {

// The polynomial's normal form, reflected here rather than copied.
uint64_t reflectedPolynomial()
{
    const uint64_t normal = 0x259C84CBA6426349ULL;
    uint64_t reflected = 0;
    for (int bit = 0; bit < 64; ++bit)
        if (normal & (uint64_t(1) << bit))
            reflected |= uint64_t(1) << (63 - bit);
    return reflected;
}

// Bit at a time, no table.
uint64_t bitwiseCRC(const QByteArray &bytes)
{
    const uint64_t poly = reflectedPolynomial();
    uint64_t crc = ~uint64_t(0);
    for (const char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ poly : crc >> 1;
    }
    return crc;
}

QByteArray le(uint64_t value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>(value >> (8 * i)));
    return out;
}

QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return bytes;
}

// A VIDEO_TS folder with IFO files longer than the 64 KiB prefix.
QString makeVideoTs()
{
    const QString root = makeTempDir();
    writeFile(root + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO"), pattern(70000, 1));
    writeFile(root + QStringLiteral("/VIDEO_TS/VTS_01_0.IFO"), pattern(66000, 2));
    writeFile(root + QStringLiteral("/VIDEO_TS/VTS_01_1.VOB"), pattern(1000, 3));
    writeFile(root + QStringLiteral("/VIDEO_TS/VIDEO_TS.BUP"), pattern(12, 4));
    return root;
}

uint64_t idOf(const QString &root, bool *ok = nullptr)
{
    uint32_t id[2] = {0, 0};
    const int result = KWComputeDVDDiscID(id, QFile::encodeName(root).constData());
    if (ok)
        *ok = result == 1;
    return (uint64_t(id[1]) << 32) | id[0];
}

// What the identifier must be, written out from the folder's state.
uint64_t expectedId(const QString &root)
{
    const QString folder = root + QStringLiteral("/VIDEO_TS");
    QStringList names = QDir(folder).entryList(QDir::Files);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    QByteArray stream;
    for (const QString &name : names) {
        const QFileInfo info(folder + QLatin1Char('/') + name);
        const qint64 seconds = info.birthTime().toSecsSinceEpoch() + 11644473600LL;
        stream += le(uint64_t(seconds) * 10000000ULL, 8) + le(uint64_t(info.size()), 4) + name.toUtf8() + QByteArray(1, '\0');
    }
    stream += velmora::test::readFile(folder + QStringLiteral("/VIDEO_TS.IFO")).left(65536);
    stream += velmora::test::readFile(folder + QStringLiteral("/VTS_01_0.IFO")).left(65536);
    return bitwiseCRC(stream);
}

void patchByte(const QString &path, qint64 offset)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(offset));
    char c = 0;
    ASSERT_TRUE(file.getChar(&c));
    ASSERT_TRUE(file.seek(offset));
    ASSERT_TRUE(file.putChar(static_cast<char>(c ^ 0x5A)));
}

TEST(KWComputeDVDDiscIDTest, FolderIdEqualsACRC64ComputedApartAndFollowsTheIFOPrefixes)
{
    const QString root = makeVideoTs();
    // The identifier hashes creation times; a file system without them (tmpfs, overlay file
    // systems of some containers) cannot show what this test checks.
    if (!QFileInfo(root + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")).birthTime().isValid())
        GTEST_SKIP() << "the file system of " << root.toStdString() << " gives no creation times";
    bool ok = false;
    const uint64_t id = idOf(root, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(id, expectedId(root));
    EXPECT_EQ(idOf(root), id);

    struct Change {
        const char *name;
        QString file;
        qint64 offset;   // -1: one byte appended
        bool changes;
    };
    const Change changes[] = {
        {"a byte past 64 KiB of VIDEO_TS.IFO", QStringLiteral("VIDEO_TS.IFO"), 65536, false},
        {"the last byte of the prefix of VIDEO_TS.IFO", QStringLiteral("VIDEO_TS.IFO"), 65535, true},
        {"the first byte of VTS_01_0.IFO", QStringLiteral("VTS_01_0.IFO"), 0, true},
        {"a byte in the VOB (same size)", QStringLiteral("VTS_01_1.VOB"), 10, false},
        {"one byte more in the VOB", QStringLiteral("VTS_01_1.VOB"), -1, true},
    };
    uint64_t before = id;
    for (const Change &c : changes) {
        const QString path = root + QStringLiteral("/VIDEO_TS/") + c.file;
        if (c.offset < 0) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.putChar('x');
        } else {
            patchByte(path, c.offset);
        }
        const uint64_t after = idOf(root, &ok);
        ASSERT_TRUE(ok) << c.name;
        EXPECT_EQ(after != before, c.changes) << c.name;
        EXPECT_EQ(after, expectedId(root)) << c.name;
        before = after;
    }
}

TEST(KWComputeDVDDiscIDTest, ListingOrderDoesNotMatterButOneSecondDoes)
{
    const QByteArray ifoA = pattern(300, 7);
    const QByteArray ifoB = pattern(200, 8);
    const uint64_t t = KWDVDDiscIDTimeFromUnixSeconds(1700000000);
    const QList<KWDVDDiscIDEntry> sorted = {
        {t, 12, "VIDEO_TS.BUP"}, {t, 300, "VIDEO_TS.IFO"}, {t + 1, 200, "VTS_01_0.IFO"}, {t, 4096, "VTS_01_1.VOB"}};
    const uint64_t id = KWDVDDiscIDFromEntries(sorted, ifoA, ifoB);
    const QList<QList<int>> orders = {{3, 2, 1, 0}, {2, 0, 3, 1}, {1, 3, 0, 2}};
    for (const QList<int> &order : orders) {
        QList<KWDVDDiscIDEntry> entries;
        for (int i : order)
            entries.append(sorted[i]);
        EXPECT_EQ(KWDVDDiscIDFromEntries(entries, ifoA, ifoB), id);
    }
    QByteArray stream;
    for (const KWDVDDiscIDEntry &e : sorted)
        stream += le(e.creationTime, 8) + le(e.size, 4) + e.name + QByteArray(1, '\0');
    EXPECT_EQ(id, bitwiseCRC(stream + ifoA + ifoB));

    // One second later (Linux cannot set a creation time, so on the entries), one byte larger.
    QList<KWDVDDiscIDEntry> later = sorted;
    later[3].creationTime += 10000000ULL;
    EXPECT_NE(KWDVDDiscIDFromEntries(later, ifoA, ifoB), id);
    QList<KWDVDDiscIDEntry> larger = sorted;
    larger[0].size += 1;
    EXPECT_NE(KWDVDDiscIDFromEntries(larger, ifoA, ifoB), id);
    // The time unit: 1601-01-01 is 0, 1970-01-01 is 11644473600 s later.
    EXPECT_EQ(KWDVDDiscIDTimeFromUnixSeconds(-11644473600LL), 0u);
    EXPECT_EQ(KWDVDDiscIDTimeFromUnixSeconds(0), 116444736000000000ULL);
}

TEST(KWComputeDVDDiscIDTest, UnreadableFoldersFail)
{
    const QString noVideoTs = makeTempDir();
    const QString empty = makeTempDir();
    QDir().mkpath(empty + QStringLiteral("/VIDEO_TS"));
    const QString noVts = makeTempDir();
    writeFile(noVts + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO"), "ifo");
    const QString noVideoTsIfo = makeTempDir();
    writeFile(noVideoTsIfo + QStringLiteral("/VIDEO_TS/VTS_01_0.IFO"), "ifo");
    for (const QString &root : {noVideoTs, empty, noVts, noVideoTsIfo, noVideoTs + QStringLiteral("/missing")}) {
        bool ok = true;
        idOf(root, &ok);
        EXPECT_FALSE(ok) << root.toStdString();
    }
    uint32_t id[2];
    EXPECT_EQ(KWComputeDVDDiscID(id, nullptr), 0);
}

} // namespace
