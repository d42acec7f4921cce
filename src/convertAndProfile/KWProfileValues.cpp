#include "convertAndProfile/KWProfileValues.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "platform/KWVariantTypes.h"

#include <QtCore/QLocale>

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

const QString kEnglishLanguageCode = QStringLiteral("en");

bool isSpace(QChar c)
{
    return c.isSpace();
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Index of the first character after leading white space and an optional sign; *negative tells
// whether the sign was a minus.
qsizetype skipSpaceAndSign(const QString &text, bool *negative)
{
    qsizetype i = 0;
    while (i < text.size() && isSpace(text.at(i)))
        ++i;
    *negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        *negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    return i;
}

QString typeName(const QVariant &value)
{
    const char *name = value.metaType().name();
    return QString::fromLatin1(name ? name : "invalid");
}

void logWrongType(const QString &key, const QVariant &value, const char *expected, const QString &context)
{
    KWLog("profile data: \"%@\" in %@ holds a %@ where %s is expected; the value is ignored", key,
          context, typeName(value), expected);
}

std::optional<int> integerFromVariant(const QVariant &value)
{
    constexpr qint64 kMin = std::numeric_limits<int>::min();
    constexpr qint64 kMax = std::numeric_limits<int>::max();
    if (KWVariantIsIntegral(value)) {
        if (value.metaType().id() == QMetaType::ULongLong || value.metaType().id() == QMetaType::ULong
            || value.metaType().id() == QMetaType::UInt) {
            const quint64 u = value.toULongLong();
            if (u > quint64(kMax))
                return std::nullopt;
            return int(u);
        }
        const qint64 v = value.toLongLong();
        if (v < kMin || v > kMax)
            return std::nullopt;
        return int(v);
    }
    if (KWVariantIsReal(value)) {
        const double d = value.toDouble();
        if (!std::isfinite(d) || d != std::trunc(d) || d < double(kMin) || d > double(kMax))
            return std::nullopt;
        return int(d);
    }
    if (KWVariantIsText(value)) {
        const QString text = value.toString().trimmed();
        bool negative = false;
        const qsizetype start = skipSpaceAndSign(text, &negative);
        if (start >= text.size())
            return std::nullopt;
        for (qsizetype i = start; i < text.size(); ++i)
            if (!isDigit(text.at(i)))
                return std::nullopt;
        bool ok = false;
        const qint64 v = text.toLongLong(&ok);
        if (!ok || v < kMin || v > kMax)
            return std::nullopt;
        return int(v);
    }
    return std::nullopt;
}

} // namespace

bool KWTextBoolValue(const QString &text)
{
    bool negative = false;
    qsizetype i = skipSpaceAndSign(text, &negative);
    while (i < text.size() && text.at(i) == QLatin1Char('0'))
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text.at(i);
    return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T')
        || c == QLatin1Char('t') || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}

int KWTextIntValue(const QString &text)
{
    bool negative = false;
    qsizetype i = skipSpaceAndSign(text, &negative);
    qint64 value = 0;
    constexpr qint64 kLimit = qint64(std::numeric_limits<int>::max()) + 1;
    for (; i < text.size() && isDigit(text.at(i)); ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        if (value > kLimit)
            value = kLimit;
    }
    if (negative)
        return int(-value);
    return int(std::min<qint64>(value, std::numeric_limits<int>::max()));
}

float KWTextFloatValue(const QString &text)
{
    bool negative = false;
    const qsizetype start = skipSpaceAndSign(text, &negative);
    qsizetype i = start;
    qsizetype digits = 0;
    for (; i < text.size() && isDigit(text.at(i)); ++i)
        ++digits;
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        ++i;
        for (; i < text.size() && isDigit(text.at(i)); ++i)
            ++digits;
    }
    if (digits == 0)
        return 0;
    // An exponent counts only when digits follow it.
    if (i < text.size() && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < text.size() && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-')))
            ++j;
        if (j < text.size() && isDigit(text.at(j))) {
            while (j < text.size() && isDigit(text.at(j)))
                ++j;
            i = j;
        }
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(text.mid(start, i - start), &ok);
    if (!ok)
        return 0;
    return float(negative ? -value : value);
}

bool KWReadBool(const QVariantMap &dict, const QString &key, bool fallback, const QString &context)
{
    const auto it = dict.constFind(key);
    if (it == dict.constEnd())
        return fallback;
    const QVariant &value = it.value();
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool();
    if (KWVariantIsIntegral(value))
        return value.toLongLong() != 0 || value.toULongLong() != 0;
    if (KWVariantIsReal(value))
        return value.toDouble() != 0;
    if (KWVariantIsText(value))
        return KWTextBoolValue(value.toString());
    logWrongType(key, value, "a boolean", context);
    return fallback;
}

int KWReadInteger(const QVariantMap &dict, const QString &key, int fallback, const QString &context)
{
    const auto it = dict.constFind(key);
    if (it == dict.constEnd())
        return fallback;
    if (const std::optional<int> v = integerFromVariant(it.value()))
        return *v;
    logWrongType(key, it.value(), "an integer", context);
    return fallback;
}

QString KWReadText(const QVariantMap &dict, const QString &key, const QString &context,
                   const QString &fallback)
{
    const auto it = dict.constFind(key);
    if (it == dict.constEnd())
        return fallback;
    if (KWVariantIsText(it.value()))
        return it.value().toString();
    logWrongType(key, it.value(), "a text", context);
    return fallback;
}

std::optional<QStringList> KWReadTextList(const QVariantMap &dict, const QString &key,
                                          const QString &context)
{
    const auto it = dict.constFind(key);
    if (it == dict.constEnd())
        return std::nullopt;
    if (it.value().metaType().id() != QMetaType::QVariantList
        && it.value().metaType().id() != QMetaType::QStringList) {
        logWrongType(key, it.value(), "an array", context);
        return std::nullopt;
    }
    QStringList texts;
    for (const QVariant &entry : it.value().toList()) {
        if (KWVariantIsText(entry))
            texts.append(entry.toString());
        else
            logWrongType(key, entry, "a text entry", context);
    }
    return texts;
}

std::optional<QVariantMap> KWReadDictionary(const QVariantMap &dict, const QString &key,
                                            const QString &context)
{
    const auto it = dict.constFind(key);
    if (it == dict.constEnd())
        return std::nullopt;
    if (it.value().metaType().id() != QMetaType::QVariantMap) {
        logWrongType(key, it.value(), "a dictionary", context);
        return std::nullopt;
    }
    return it.value().toMap();
}

QVariant KWReadLocalizedText(const QVariantMap &dict, const QString &key, const QString &context)
{
    const auto it = dict.constFind(key);
    if (it == dict.constEnd())
        return QVariant();
    if (KWVariantIsText(it.value()))
        return it.value().toString();
    if (it.value().metaType().id() == QMetaType::QVariantMap) {
        QVariantMap texts;
        const QVariantMap stored = it.value().toMap();
        for (auto entry = stored.constBegin(); entry != stored.constEnd(); ++entry) {
            if (KWVariantIsText(entry.value()))
                texts.insert(entry.key(), entry.value().toString());
            else
                logWrongType(key + QLatin1Char('.') + entry.key(), entry.value(), "a text", context);
        }
        return texts;
    }
    logWrongType(key, it.value(), "a text or a dictionary", context);
    return QVariant();
}

QString KWLocalizedTextValue(const QVariant &value)
{
    if (KWVariantIsText(value))
        return value.toString();
    if (value.metaType().id() != QMetaType::QVariantMap)
        return QString();
    const QVariantMap texts = value.toMap();
    const auto preferred = texts.constFind(KWPreferredLanguageCode());
    if (preferred != texts.constEnd())
        return preferred.value().toString();
    const auto english = texts.constFind(kEnglishLanguageCode);
    if (english != texts.constEnd())
        return english.value().toString();
    return QString();
}

// ---- Profile setting values ----

namespace {

const QString kResolutionSeparator = QStringLiteral("x");

} // namespace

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
    if (parts.size() == 2 && KWTextIntValue(parts.last()) == 1)
        return parts.first();
    return text;
}

namespace {

// The two integer values of "WIDTHxHEIGHT" (already lower-cased); false unless the text splits
// at "x" into exactly two parts.
bool parseResolution(const QString &lowered, QSizeF *size)
{
    if (!lowered.contains(kResolutionSeparator))
        return false;
    const QStringList parts = lowered.split(kResolutionSeparator);
    if (parts.size() != 2)
        return false;
    *size = QSizeF(KWTextIntValue(parts[0]), KWTextIntValue(parts[1]));
    return true;
}

} // namespace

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
