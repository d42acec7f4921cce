/*
 * Translates between the player's text and plain values in both directions: output bytes are split
 * into pieces and read as records by their prefix, while settings become argument lists and
 * command bytes. Nothing is remembered between calls except the compiled patterns, so the caller
 * keeps the stream start, volume and counters. The argument builders for the previews all pass
 * through filterChain(), which folds the item's filters and the preview's own into a single "-vf".
 */
#include "platform/KWPlayerProtocol.h"

#include <QtCore/QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const QString kWrapperPrefix = QStringLiteral("[ZARoruve]:");

// Group 2 is the video time and the last group, 8, the cache fill; both parsers depend on that
// order, so a new capturing group must not shift them. Every part is optional, so a line of
// another shape still matches with an empty prefix, and its missing numbers read as 0.
const QRegularExpression &statusPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(?:A:\s*([0-9.-]+)(?:\s*\([0-9.-]+\) of [0-9.-]+ \([ 0-9.-:]+\))?\s*)?(?:V:\s*([0-9.-]+)\s*)?(?:A-V:\s*([0-9.-]+)\s*)?(?:ct:\s*[0-9.-]+\s*)?(?:\d+\/\s*\d+\s*)?(?:([0-9.-?]+)%(?:\s*([0-9.-?]+)%)?(?:\s*([0-9.-?,]+)?%)?\s*)?(?:(\d+)\s*\d+\s*)?(?:(\d+)%\s*)?(?:[0-9.-]+x\s*)?)"));
    return pattern;
}

// Gives 0 without "=" or when the rest is no number, so callers cannot tell those cases from a
// real 0.
double valueAfterEquals(const QString &line)
{
    const qsizetype at = line.indexOf(QLatin1Char('='));
    return at < 0 ? 0 : line.mid(at + 1).trimmed().toDouble();
}

// Takes every "-vf" and its value out of the arguments; returns the values in order.
QStringList takeFilters(QStringList &arguments)
{
    QStringList filters;
    for (qsizetype i = 0; i < arguments.size();) {
        // A "-vf" at the very end has no value and stays where it is. After a removal the index
        // stands still, because the following arguments have moved down to it.
        if (arguments.at(i) == QLatin1String("-vf") && i + 1 < arguments.size()) {
            // An empty value goes away with its option; kept, it would put an empty entry between
            // commas in the chain.
            if (!arguments.at(i + 1).isEmpty())
                filters.append(arguments.at(i + 1));
            arguments.remove(i, 2);
        } else {
            ++i;
        }
    }
    return filters;
}

// The one "-vf" value: the item's filters, then the preview's own.
QString filterChain(QStringList &itemArguments, const QString &own)
{
    // Also strips the filters from itemArguments, so callers must run this before they use that
    // list. With "-vf a -x -vf b" and the own filter "screenshot", "-x" remains and the chain is
    // "a,b,screenshot".
    return (takeFilters(itemArguments) << own).join(QLatin1Char(','));
}

} // namespace

// Only these three exact values turn the picture; -90 or 450 gives the empty text like 0, so the
// caller brings the angle into range first. 270 clockwise is done as 90 counter-clockwise.
QString KWPlayerTurnFilter(int clockwiseDegrees)
{
    switch (clockwiseDegrees) {
    case 90:
        return QStringLiteral("rotate=1");
    case 180:
        return QStringLiteral("flip,mirror");
    case 270:
        return QStringLiteral("rotate=2");
    default:
        return {};
    }
}

KWPlayerLine KWParsePlayerLine(const QString &given)
{
    QString line = given;
    if (line.startsWith(kWrapperPrefix))
        line = line.mid(kWrapperPrefix.size());
    KWPlayerLine record;
    if (line.trimmed().isEmpty())
        return record;
    // Has to come before the test for a leading "A" below, which would otherwise take the answer
    // for a status line and report position 0.
    if (line.startsWith(QLatin1String("ANS_TIME_POSITION="))) {
        record.kind = KWPlayerLine::TimePosition;
        record.value = valueAfterEquals(line);
    } else if (line.startsWith(QLatin1Char('A')) || line.startsWith(QLatin1Char('V'))) {
        record.kind = KWPlayerLine::Position;
        const QRegularExpressionMatch match = statusPattern().match(line);
        if (match.hasMatch())
            record.value = match.captured(2).toDouble();
    } else if (line.startsWith(QLatin1String("ID_PAUSED"))) {
        record.kind = KWPlayerLine::Paused;
    } else if (line.startsWith(QLatin1String("ID_LENGTH="))) {
        record.kind = KWPlayerLine::Length;
        record.value = valueAfterEquals(line);
    } else if (line.startsWith(QLatin1String("ID_START_TIME="))) {
        // "unknown" where the reader tells none.
        bool isNumber = false;
        const double start = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed().toDouble(&isNumber);
        if (isNumber && std::isfinite(start)) {
            record.kind = KWPlayerLine::StreamStart;
            record.value = start;
        }
    } else if (line.startsWith(QLatin1String("ID_VIDEO_WIDTH="))) {
        record.kind = KWPlayerLine::VideoWidth;
        record.value = valueAfterEquals(line);
    } else if (line.startsWith(QLatin1String("ID_VIDEO_HEIGHT="))) {
        record.kind = KWPlayerLine::VideoHeight;
        record.value = valueAfterEquals(line);
    } else if (line.startsWith(QLatin1String("Starting playback..."))) {
        record.kind = KWPlayerLine::Starting;
    }
    return record;
}

// A stamp of 36005.5 in a stream starting at 36000 is position 5.5; a stamp before the start gives
// 0.
double KWPositionFromStreamStart(double reported, double streamStart)
{
    return std::max(0.0, reported - streamStart);
}

KWPlayerStatus KWParseStatusLine(const QString &line)
{
    KWPlayerStatus status;
    const QRegularExpressionMatch match = statusPattern().match(line);
    if (!match.hasMatch())
        return status;
    status.videoTime = match.captured(2).toDouble();
    const int last = statusPattern().captureCount();
    // Tells a missing field, which keeps -1, from a real 0 %. "V: 8.0 5% 2% 0.3% 0 0 45%" gives
    // time 8 and fill 45: the first three percentages belong to earlier groups.
    if (match.hasCaptured(last))
        status.cacheFill = match.captured(last).toInt();
    return status;
}

QList<KWPlayerLine> KWParsePlayerOutput(const QByteArray &bytes)
{
    static const QRegularExpression separators(QStringLiteral("[\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    QList<KWPlayerLine> records;
    // Decoded before splitting, since some separators take several bytes in UTF-8. Empty input
    // makes one blank piece, which is ignored, so the list comes back empty.
    for (const QString &piece : QString::fromUtf8(bytes).split(separators)) {
        const KWPlayerLine record = KWParsePlayerLine(piece);
        if (record.kind != KWPlayerLine::Ignored)
            records.append(record);
    }
    return records;
}

// The exact binary value is rounded, halves to even: 2.5 without decimals gives "2". Text beyond
// 63 characters is cut.
QString KWFormatFixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return QString::fromLatin1(text);
}

QStringList KWMainPreviewArguments(const QStringList &given, double volume)
{
    QStringList itemArguments = given;
    const QString filters = filterChain(itemArguments, QStringLiteral("screenshot"));
    return itemArguments
        + QStringList{QStringLiteral("-osdlevel"), QStringLiteral("0"), QStringLiteral("-ao"), QStringLiteral("coreaudio"),
                      QStringLiteral("-vf"), filters, QStringLiteral("-vo"),
                      QStringLiteral("corevideo:shared_buffer:buffer_name=\"%1\"").arg(kZQMPlayerBufferName),
                      QStringLiteral("-volume"), KWFormatFixed(volume, 2)};
}

QStringList KWEditorPreviewArguments(const QStringList &given, double scaleWidth, double scaleHeight,
                                     double leftTime, const QString &bufferName)
{
    QStringList itemArguments = given;
    const QString filters = filterChain(
        itemArguments, QStringLiteral("scale=%1:%2").arg(KWFormatFixed(scaleWidth, 0), KWFormatFixed(scaleHeight, 0)));
    QStringList arguments = itemArguments
        + QStringList{QStringLiteral("-osdlevel"), QStringLiteral("0"), QStringLiteral("-ao"), QStringLiteral("coreaudio"),
                      QStringLiteral("-vf"), filters};
    // A seek to 0 is no seek, and mplayer's DVD title reader stalls the picture for many seconds
    // after one while the sound runs on: the player starts at the beginning by itself.
    const QString start = KWFormatFixed(leftTime, 0);
    // The rounded text is compared, not the number: 0.4 gives "0" and -0.4 gives "-0", both
    // without a seek, while 0.6 gives "1".
    if (start != QLatin1String("0") && start != QLatin1String("-0"))
        arguments << QStringLiteral("-ss") << start;
    arguments << QStringLiteral("-vo") << QStringLiteral("corevideo:buffer_name=\"%1\"").arg(bufferName)
              << QStringLiteral("-volume") << KWFormatFixed(50, 2) << QStringLiteral("-loop") << QStringLiteral("0");
    return arguments;
}

QString KWEditorBufferName(int counter)
{
    return QStringLiteral("EDIT_VIDEO_BUFFER_NAME_1->%1").arg(counter);
}

QStringList KWOnlineCacheArguments(double cacheMiB)
{
    // Written as a negation so that NaN also means no cache. 1.5 MiB gives "1536", and a tiny
    // positive size still gives 1.
    if (!(cacheMiB > 0))
        return {};
    return {QStringLiteral("-cache"), QString::number(qint64(std::ceil(cacheMiB * 1024)))};
}

QStringList KWOnlinePreviewArguments(const QStringList &given, const QString &bufferName, double cacheMiB,
                                     double volume)
{
    QStringList itemArguments = given;
    const QString filters = filterChain(itemArguments, QStringLiteral("screenshot"));
    // "-slave" makes the player read commands from standard input, and "-identify" makes it print
    // the ID_ lines that KWParsePlayerLine() reads.
    return QStringList{QStringLiteral("-vf"), filters, QStringLiteral("-identify"),
                       QStringLiteral("-slave"), QStringLiteral("-vo"),
                       QStringLiteral("corevideo:buffer_name=\"%1\"").arg(bufferName)}
        + KWOnlineCacheArguments(cacheMiB) + QStringList{QStringLiteral("-volume"), KWFormatFixed(volume, 2)}
        + itemArguments;
}

QString KWOnlineBufferName(int counter)
{
    return QStringLiteral("ONLINE_VIDEO_BUFFER_NAME<->%1").arg(counter);
}

// The type is mplayer's: 0 relative, 1 percent, 2 absolute. 12.34 with type 2 gives "seek 12.3 2".
QByteArray KWSeekCommand(double seconds, int type, bool thenPause)
{
    QByteArray command = QStringLiteral("seek %1 %2\n").arg(KWFormatFixed(seconds, 1)).arg(type).toUtf8();
    // A plain slave command lets a paused player run on, and "pause" toggles, so this line halts
    // it again.
    if (thenPause)
        command += " pause\n";
    return command;
}

QByteArray KWVolumeCommand(double volume, bool thenPause)
{
    QByteArray command = QStringLiteral("set_property volume %1\n").arg(KWFormatFixed(volume, 2)).toUtf8();
    if (thenPause)
        command += " pause\n";
    return command;
}

// Unmuted at 30 this sends mute 0, then volume 30.00; muted, the volume is left out.
QByteArray KWVolumeStepCommands(bool mute, double volume)
{
    QByteArray commands = QByteArray("set_property mute ") + (mute ? "1" : "0") + "\n";
    if (!mute)
        commands += KWVolumeCommand(volume);
    return commands;
}

// The last step is shortened, not skipped: 98 goes to 100, and 3 goes down to 0.
double KWLouderVolume(double volume) { return std::min(volume + 5, 100.0); }
double KWLowerVolume(double volume) { return std::max(volume - 5, 0.0); }
double KWClampedVolume(double volume) { return volume < 0 ? 0 : volume; }
