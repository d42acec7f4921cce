#include "convertAndProfile/encoder/KWDVDBackupOutput.h"

#include <charconv>
#include <cstdio>

namespace {

constexpr std::string_view kDumpPrefix = "dump";
constexpr std::string_view kDumpLead = "dump: ";
constexpr std::string_view kBytesWritten = " bytes written";
constexpr std::string_view kPercentLead = " (~";
constexpr std::string_view kGenisoimageDone = "% done";
constexpr std::string_view kExtentsWritten = " extents written";
constexpr int32_t kFullPercent = 100;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Reads a decimal integer at the front of text (an optional minus sign, then digits) and drops
// it from text. False, with text unchanged, when there is none or it does not fit.
template <typename Integer>
bool takeInteger(std::string_view &text, Integer *value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    if (error != std::errc() || end == text.data())
        return false;
    text.remove_prefix(size_t(end - text.data()));
    return true;
}

// The same for a decimal number in fixed notation, whatever the process's locale.
bool takeNumber(std::string_view &text, double *value)
{
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), *value, std::chars_format::fixed);
    if (error != std::errc() || end == text.data())
        return false;
    text.remove_prefix(size_t(end - text.data()));
    return true;
}

bool takePrefix(std::string_view &text, std::string_view prefix)
{
    if (text.substr(0, prefix.size()) != prefix)
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

} // namespace

KWMPlayerDumpReport KWParseMPlayerDumpLine(std::string_view line)
{
    KWMPlayerDumpReport report;
    std::string_view text = trimmed(line);
    if (text.substr(0, kDumpPrefix.size()) != kDumpPrefix || !takePrefix(text, kDumpLead))
        return report;
    int64_t bytes = 0;
    if (!takeInteger(text, &bytes) || bytes < 0 || !takePrefix(text, kBytesWritten))
        return report;
    report.hasBytes = true;
    report.bytes = bytes;
    double percent = 0;
    if (takePrefix(text, kPercentLead) && takeNumber(text, &percent) && takePrefix(text, "%")) {
        report.hasPercent = true;
        report.percent = float(percent);
    }
    return report;
}

bool KWParseISOBackupLine(std::string_view line, KWISOBackupReport *report)
{
    std::string_view text = trimmed(line);
    KWISOBackupReport read;
    if (!takePrefix(text, "<") || !takeInteger(text, &read.percent) || !takePrefix(text, "% ")
        || !takeInteger(text, &read.readSectors) || !takePrefix(text, " ")
        || !takeInteger(text, &read.totalSectors) || text != ">")
        return false;
    if (report)
        *report = read;
    return true;
}

std::string KWFormatISOBackupLine(int32_t percent, int64_t readSectors, int64_t totalSectors)
{
    char line[64];
    std::snprintf(line, sizeof line, "<%d%% %lld %lld>\n", int(percent), (long long)readSectors,
                  (long long)totalSectors);
    return line;
}

int32_t KWISOBackupPercent(int64_t readSectors, int64_t totalSectors)
{
    if (totalSectors <= 0 || readSectors <= 0)
        return 0;
    if (readSectors >= totalSectors)
        return kFullPercent;
    return int32_t(readSectors * kFullPercent / totalSectors);
}

bool KWParseGenisoimageProgressLine(std::string_view line, double *percent)
{
    std::string_view text = trimmed(line);
    double value = 0;
    if (!takeNumber(text, &value) || !takePrefix(text, kGenisoimageDone) || value < 0)
        return false;
    if (percent)
        *percent = value;
    return true;
}

bool KWParseGenisoimageExtentsLine(std::string_view line, int64_t *extents)
{
    std::string_view text = trimmed(line);
    int64_t value = 0;
    if (!takeInteger(text, &value) || value < 0 || !takePrefix(text, kExtentsWritten))
        return false;
    if (extents)
        *extents = value;
    return true;
}
