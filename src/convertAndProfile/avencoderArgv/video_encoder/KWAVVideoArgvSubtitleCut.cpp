#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvSubtitleCut.h"

#include "Utilities/KWLog.h"

#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

namespace {

constexpr qint64 kMsPerSecond = 1000;
constexpr qint64 kMsPerMinute = 60 * kMsPerSecond;
constexpr qint64 kMsPerHour = 60 * kMsPerMinute;
constexpr qint64 kMsPerHundredth = 10;
// A subtitle file larger than this is no subtitle (the bound of the UTF-8 copy).
constexpr qint64 kMaxCutFileBytes = 32 * 1024 * 1024;
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

struct Span {
    qint64 start;
    qint64 end;
};

// The part of the span inside the cut; none when it lies outside.
std::optional<Span> clipped(const Span &span, qint64 startMs, qint64 endMs)
{
    if (span.end <= span.start) {   // a cue that lasts no time: kept where it starts inside
        if (span.start < startMs || span.start >= endMs)
            return std::nullopt;
        return span;
    }
    if (span.end <= startMs || span.start >= endMs)
        return std::nullopt;
    return Span{std::max(span.start, startMs), std::min(span.end, endMs)};
}

QList<QByteArray> linesOf(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

qint64 milliseconds(qint64 hours, qint64 minutes, qint64 seconds, qint64 fraction)
{
    return hours * kMsPerHour + minutes * kMsPerMinute + seconds * kMsPerSecond + fraction;
}

// ---- SRT ----

// "HH:MM:SS,mmm --> HH:MM:SS,mmm", a point for the comma too, whatever follows (a position).
// The fraction's digits count as milliseconds, as the encoder reads them.
std::optional<Span> subRipTimes(const QByteArray &line)
{
    static const QRegularExpression times(QStringLiteral(
        "^\\s*(\\d{1,9}):(\\d{1,2}):(\\d{1,2})[,.](\\d{1,3})\\s*-->\\s*(\\d{1,9}):(\\d{1,2}):(\\d{1,2})[,.](\\d{1,3})"));
    const QRegularExpressionMatch match = times.match(QString::fromLatin1(line));
    if (!match.hasMatch())
        return std::nullopt;
    const auto field = [&](int n) { return match.captured(n).toLongLong(); };
    return Span{milliseconds(field(1), field(2), field(3), field(4)), milliseconds(field(5), field(6), field(7), field(8))};
}

QByteArray subRipTime(qint64 ms)
{
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld", ms / kMsPerHour, ms % kMsPerHour / kMsPerMinute,
                  ms % kMsPerMinute / kMsPerSecond, ms % kMsPerSecond);
    return QByteArray(text);
}

// A line that begins with a whole number that is not negative ("12", "3 extra"): a cue's number
// when a time line follows, else text. standalone: nothing follows the number.
bool beginsWithNumber(const QByteArray &line, bool *standalone)
{
    qsizetype at = 0;
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line.at(at))))
        ++at;
    const bool negative = at < line.size() && line.at(at) == '-';
    if (at < line.size() && (line.at(at) == '-' || line.at(at) == '+'))
        ++at;
    const qsizetype first = at;
    bool nonZero = false;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line.at(at)))) {
        nonZero = nonZero || line.at(at) != '0';
        ++at;
    }
    if (at == first || (negative && nonZero))
        return false;
    *standalone = at == line.size();
    return true;
}

// Cues as the encoder reads SRT: blank lines part nothing, every time line begins a cue, and the
// lines up to the next time line are its text, but for a number line just before a time line (the
// next cue's number; kept as text only when it is not a bare number and the cue has no other
// text). Lines before the first time line are not read; a cue without text is left out. Null when
// the text holds lines but no time line: it is no SRT the cutter can read.
std::optional<QByteArray> cutSubRip(const QList<QByteArray> &lines, qint64 startMs, qint64 endMs)
{
    QByteArray cut;
    int number = 0;
    std::optional<Span> cue;
    QList<QByteArray> text;
    QByteArray held;   // a number line, text unless a time line follows
    bool anyLine = false;
    const auto finish = [&](bool keepHeld) {
        if (keepHeld && !held.isNull())
            text.append(held);
        held = QByteArray();
        const std::optional<Span> kept = cue && !text.isEmpty() ? clipped(*cue, startMs, endMs) : std::nullopt;
        if (kept) {
            cut += QByteArray::number(++number) + '\n' + subRipTime(kept->start) + " --> " + subRipTime(kept->end) + '\n';
            for (const QByteArray &line : std::as_const(text))
                cut += line + '\n';
            cut += '\n';
        }
        text.clear();
    };
    for (const QByteArray &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        anyLine = true;
        if (const std::optional<Span> times = subRipTimes(line)) {
            bool standalone = false;
            finish(text.isEmpty() && !held.isNull() && beginsWithNumber(held, &standalone) && !standalone);
            cue = times;
            continue;
        }
        if (!cue)
            continue;
        if (!held.isNull()) {
            text.append(held);
            held = QByteArray();
        }
        bool standalone = false;
        if (beginsWithNumber(line, &standalone))
            held = line;
        else
            text.append(line);
    }
    if (cue)
        finish(true);
    else if (anyLine)
        return std::nullopt;
    return cut;
}

// ---- ASS and SSA ----

// "H:MM:SS.cc"; the fraction's digits count as hundredths, as the encoder reads them.
std::optional<qint64> assTime(const QByteArray &field)
{
    static const QRegularExpression time(QStringLiteral("^\\s*(\\d{1,9}):(\\d{1,2}):(\\d{1,2})[.:,](\\d{1,3})\\s*$"));
    const QRegularExpressionMatch match = time.match(QString::fromLatin1(field));
    if (!match.hasMatch())
        return std::nullopt;
    const auto part = [&](int n) { return match.captured(n).toLongLong(); };
    return milliseconds(part(1), part(2), part(3), part(4) * kMsPerHundredth);
}

QByteArray assTime(qint64 ms)
{
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%02lld", ms / kMsPerHour, ms % kMsPerHour / kMsPerMinute,
                  ms % kMsPerMinute / kMsPerSecond, ms % kMsPerSecond / kMsPerHundredth);
    return QByteArray(text);
}

// Null when an event's times cannot be read: kept as it stands it would show at the wrong time.
std::optional<QByteArray> cutASS(const QList<QByteArray> &lines, qint64 startMs, qint64 endMs)
{
    QByteArray cut;
    for (const QByteArray &line : lines) {
        const QByteArray head = line.trimmed();
        const bool event = head.startsWith("Dialogue:") || head.startsWith("Comment:");
        const qsizetype colon = line.indexOf(':');
        const qsizetype first = event ? line.indexOf(',', colon) : -1;
        const qsizetype second = first >= 0 ? line.indexOf(',', first + 1) : -1;
        const qsizetype third = second >= 0 ? line.indexOf(',', second + 1) : -1;
        const std::optional<qint64> start = third >= 0 ? assTime(line.mid(first + 1, second - first - 1)) : std::nullopt;
        const std::optional<qint64> end = third >= 0 ? assTime(line.mid(second + 1, third - second - 1)) : std::nullopt;
        if (event && (!start || !end))
            return std::nullopt;
        if (!start || !end) {
            cut += line + '\n';
            continue;
        }
        if (const std::optional<Span> kept = clipped(Span{*start, *end}, startMs, endMs))
            cut += line.left(first + 1) + assTime(kept->start) + ',' + assTime(kept->end) + line.mid(third) + '\n';
    }
    return cut;
}

} // namespace

std::optional<QByteArray> KWCutSubtitleText(const QByteArray &text, KWSubtitleTextFormat format, qint64 startMs,
                                            qint64 endMs)
{
    // A byte-order mark is no part of the first line.
    const QList<QByteArray> lines = linesOf(text.startsWith(kByteOrderMark) ? text.mid(3) : text);
    return format == KWSubtitleTextFormat::ASS ? cutASS(lines, startMs, endMs) : cutSubRip(lines, startMs, endMs);
}

bool KWCutSubtitleFile(const QString &path, const QString &targetPath, KWSubtitleTextFormat format, qint64 startMs,
                       qint64 endMs)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        KWLog("The subtitle %@ cannot be read to be cut to the trim: %@", path, source.errorString());
        return false;
    }
    if (source.size() > kMaxCutFileBytes) {
        KWLog("The subtitle %@ is too large to be cut to the trim (%lld bytes)", path, static_cast<long long>(source.size()));
        return false;
    }
    const std::optional<QByteArray> read = KWCutSubtitleText(source.readAll(), format, startMs, endMs);
    source.close();
    if (!read) {
        KWLog("The subtitle %@ cannot be read as %s to be cut to the trim", path,
              format == KWSubtitleTextFormat::ASS ? "ASS" : "SRT");
        return false;
    }
    const QByteArray &cut = *read;
    QSaveFile target(targetPath);
    if (!target.open(QIODevice::WriteOnly) || target.write(cut) != cut.size() || !target.commit()) {
        KWLog("The subtitle %@ cannot be written cut to the trim: %@", targetPath, target.errorString());
        return false;
    }
    return true;
}
