#include "convertAndProfile/KWVideoConvertManager.h"

#include <QtCore/QStringList>

#include <climits>
#include <cstdio>

static const QString kResolutionSeparator = QStringLiteral("x");

// The leading integer of a text, as the settings read numbers: blanks skipped, an optional sign,
// then digits up to the first other character; 0 when there are none ("1.5" gives 1). Saturates
// at the limits of int.
static int leadingIntValue(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    return static_cast<int>(qBound(static_cast<long long>(INT_MIN), value, static_cast<long long>(INT_MAX)));
}

QString KWKeepOriginOrNumber(const QString &value, double number)
{
    if (!KWIsKeepOrigin(value))
        return value;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", number);
    return QString::fromLatin1(text);
}

QString KWAspectRatioText(const QString &aspect, const QString &separator)
{
    if (aspect.isNull())
        return QString();
    QString text = aspect;
    if (text.contains(kResolutionSeparator))
        text.replace(kResolutionSeparator, separator);
    // An empty separator splits nothing: the text stays one part.
    const QStringList parts = separator.isEmpty() ? QStringList{text} : text.split(separator);
    if (parts.size() == 2 && leadingIntValue(parts.last()) == 1)
        return parts.first();
    return text;
}

// The two integer values of "WIDTHxHEIGHT" (already lower-cased); false unless the text splits
// at "x" into exactly two parts.
static bool parseResolution(const QString &lowered, QSizeF *size)
{
    if (!lowered.contains(kResolutionSeparator))
        return false;
    const QStringList parts = lowered.split(kResolutionSeparator);
    if (parts.size() != 2)
        return false;
    *size = QSizeF(leadingIntValue(parts[0]), leadingIntValue(parts[1]));
    return true;
}

QSizeF KWSizeFromResolutionKeepingOrigin(const QString &resolution, double sourceWidth, double sourceHeight)
{
    const QString lowered = resolution.toLower();
    if (lowered == kKWKeepOrigin)
        return QSizeF(sourceWidth, sourceHeight);
    QSizeF size;
    return parseResolution(lowered, &size) ? size : QSizeF(1, 1);
}

QSizeF KWSizeFromResolution(const QString &resolution, double defaultWidth, double defaultHeight)
{
    const QString lowered = resolution.toLower();
    QSizeF size;
    if (lowered != kKWKeepOrigin && parseResolution(lowered, &size))
        return size;
    return QSizeF(defaultWidth, defaultHeight);
}
