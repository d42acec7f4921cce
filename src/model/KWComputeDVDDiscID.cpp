#include "model/KWComputeDVDDiscID.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <array>
#include <optional>

namespace {

constexpr uint64_t kReflectedPolynomial = 0x92C64265D32139A4ULL;
// Seconds from 1601-01-01 to 1970-01-01 (UTC).
constexpr int64_t kSeconds1601To1970 = 11644473600LL;
constexpr uint64_t kUnitsPerSecond = 10000000ULL;

const std::array<uint64_t, 256> &crcTable()
{
    static const std::array<uint64_t, 256> table = [] {
        std::array<uint64_t, 256> t{};
        for (uint64_t i = 0; i < 256; ++i) {
            uint64_t crc = i;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? (crc >> 1) ^ kReflectedPolynomial : crc >> 1;
            t[i] = crc;
        }
        return t;
    }();
    return table;
}

void appendLittleEndian(QByteArray &out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::optional<QByteArray> readPrefix(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(kKWDVDDiscIDIFOPrefix);
}

} // namespace

uint64_t KWDVDDiscIDCRC64(const QByteArray &bytes, uint64_t crc)
{
    const auto &table = crcTable();
    for (const char byte : bytes)
        crc = table[(crc ^ static_cast<uint8_t>(byte)) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint64_t KWDVDDiscIDFromEntries(QList<KWDVDDiscIDEntry> entries, const QByteArray &videoTsIFO,
                                const QByteArray &vts01IFO)
{
    std::sort(entries.begin(), entries.end(),
              [](const KWDVDDiscIDEntry &a, const KWDVDDiscIDEntry &b) { return a.name < b.name; });
    QByteArray listing;
    for (const KWDVDDiscIDEntry &entry : std::as_const(entries)) {
        appendLittleEndian(listing, entry.creationTime, 8);
        appendLittleEndian(listing, entry.size, 4);
        listing.append(entry.name);
        listing.append('\0');
    }
    uint64_t crc = KWDVDDiscIDCRC64(listing);
    crc = KWDVDDiscIDCRC64(videoTsIFO, crc);
    return KWDVDDiscIDCRC64(vts01IFO, crc);
}

uint64_t KWDVDDiscIDTimeFromUnixSeconds(int64_t seconds)
{
    return static_cast<uint64_t>(seconds + kSeconds1601To1970) * kUnitsPerSecond;
}

int KWComputeDVDDiscID(uint32_t id[2], const char *root)
{
    if (!id || !root)
        return 0;
    const QString folder = QDir::cleanPath(QFile::decodeName(root)) + QStringLiteral("/VIDEO_TS");
    const QDir dir(folder);
    if (!dir.exists())
        return 0;
    const QFileInfoList infos = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                  QDir::Unsorted);
    if (infos.isEmpty())
        return 0;
    QList<KWDVDDiscIDEntry> entries;
    entries.reserve(infos.size());
    for (const QFileInfo &info : infos) {
        const QDateTime born = info.birthTime();
        if (!born.isValid())
            return 0;
        KWDVDDiscIDEntry entry;
        entry.creationTime = KWDVDDiscIDTimeFromUnixSeconds(born.toSecsSinceEpoch());
        entry.size = static_cast<uint32_t>(info.size());
        entry.name = QFile::encodeName(info.fileName());
        entries.append(entry);
    }
    const auto videoTs = readPrefix(folder + QStringLiteral("/VIDEO_TS.IFO"));
    const auto vts01 = readPrefix(folder + QStringLiteral("/VTS_01_0.IFO"));
    if (!videoTs || !vts01)
        return 0;
    const uint64_t value = KWDVDDiscIDFromEntries(entries, *videoTs, *vts01);
    id[0] = static_cast<uint32_t>(value & 0xFFFFFFFFu);
    id[1] = static_cast<uint32_t>(value >> 32);
    return 1;
}
