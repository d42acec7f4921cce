#include "settings/KWKeyedCoder.h"

#include "Utilities/KWLog.h"
#include "platform/KWVariantTypes.h"

#include <cmath>
#include <limits>

namespace {

bool isBool(const QVariant &value) { return value.metaType().id() == QMetaType::Bool; }
bool isDate(const QVariant &value) { return value.metaType().id() == QMetaType::QDateTime; }
bool isDictionary(const QVariant &value) { return value.metaType().id() == QMetaType::QVariantMap; }

QString describe(const QVariant &value)
{
    const char *name = value.metaType().name();
    return QString::fromLatin1(name ? name : "invalid");
}

} // namespace

KWKeyedDecoder::KWKeyedDecoder(QVariantMap values, QString owner)
    : m_values(std::move(values)), m_owner(std::move(owner))
{
}

const QVariant *KWKeyedDecoder::valueForKey(const QString &key, const char *expected,
                                            bool (*accepts)(const QVariant &)) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return nullptr;
    if (!accepts(*it)) {
        logDroppedValue(key, expected, describe(*it));
        return nullptr;
    }
    return &*it;
}

void KWKeyedDecoder::logDroppedValue(const QString &key, const char *expected, const QString &found) const
{
    KWLog("Settings: %@ \"%@\" holds %@ where %s was expected; read as missing", m_owner, key, found,
          expected);
}

QString KWKeyedDecoder::decodeStringForKey(const QString &key) const
{
    const QVariant *value = valueForKey(key, "a string", KWVariantIsText);
    return value ? value->toString() : QString();
}

bool KWKeyedDecoder::decodeBoolForKey(const QString &key) const
{
    const QVariant *value = valueForKey(key, "a boolean", isBool);
    return value && value->toBool();
}

qint64 KWKeyedDecoder::decodeIntegerInRange(const QString &key, qint64 lowest, qint64 highest,
                                            const char *expected) const
{
    const QVariant *value = valueForKey(key, expected, KWVariantIsIntegral);
    if (!value)
        return 0;
    // Unsigned values above INT64_MAX are out of every range used here.
    const bool tooLarge = KWVariantIsUnsignedIntegral(*value)
        && value->toULongLong() > quint64(std::numeric_limits<qint64>::max());
    const qint64 number = value->toLongLong();
    if (tooLarge || number < lowest || number > highest) {
        logDroppedValue(key, expected, value->toString());
        return 0;
    }
    return number;
}

int KWKeyedDecoder::decodeIntForKey(const QString &key) const
{
    return int(decodeIntegerInRange(key, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                    "an integer"));
}

unsigned KWKeyedDecoder::decodeUnsignedForKey(const QString &key) const
{
    return unsigned(decodeIntegerInRange(key, 0, std::numeric_limits<unsigned>::max(),
                                         "an unsigned integer"));
}

float KWKeyedDecoder::decodeFloatForKey(const QString &key) const
{
    const char *expected = "a number";
    const QVariant *value = valueForKey(key, expected, KWVariantIsNumber);
    if (!value)
        return 0;
    const double number = value->toDouble();
    if (!std::isfinite(number) || std::fabs(number) > double(std::numeric_limits<float>::max())) {
        logDroppedValue(key, expected, value->toString());
        return 0;
    }
    return float(number);
}

QDateTime KWKeyedDecoder::decodeDateForKey(const QString &key) const
{
    const QVariant *value = valueForKey(key, "a date", isDate);
    return value ? value->toDateTime() : QDateTime();
}

std::optional<KWKeyedDecoder> KWKeyedDecoder::decodeObjectForKey(const QString &key, const QString &owner) const
{
    const QVariant *value = valueForKey(key, "a dictionary", isDictionary);
    if (!value)
        return std::nullopt;
    return KWKeyedDecoder(value->toMap(), owner);
}

void KWKeyedEncoder::encodeStringForKey(const QString &value, const QString &key)
{
    if (!value.isNull())
        m_values.insert(key, value);
}

void KWKeyedEncoder::encodeBoolForKey(bool value, const QString &key) { m_values.insert(key, value); }

void KWKeyedEncoder::encodeIntegerForKey(qint64 value, const QString &key) { m_values.insert(key, value); }

void KWKeyedEncoder::encodeFloatForKey(float value, const QString &key) { m_values.insert(key, double(value)); }

void KWKeyedEncoder::encodeDateForKey(const QDateTime &value, const QString &key)
{
    if (value.isValid())
        m_values.insert(key, value);
}

void KWKeyedEncoder::encodeObjectForKey(const QVariantMap &value, const QString &key)
{
    m_values.insert(key, value);
}
