#pragma once
// Keyed coding of the settings objects over property-list dictionaries.
//
// The encoder collects one object's values under its keys; the decoder reads them back against
// the type each key expects. A missing key, or a value of another type, gives the decoder's zero
// value (null string, false, 0, invalid date, no object); a value of the wrong type is logged.

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <optional>

class KWKeyedDecoder {
public:
    // owner names the decoded class in log lines.
    KWKeyedDecoder(QVariantMap values, QString owner);

    const QString &owner() const { return m_owner; }
    bool containsValueForKey(const QString &key) const { return m_values.contains(key); }

    QString decodeStringForKey(const QString &key) const;
    bool decodeBoolForKey(const QString &key) const;
    // Integral values only; a value outside the range of the result counts as absent.
    int decodeIntForKey(const QString &key) const;
    unsigned decodeUnsignedForKey(const QString &key) const;
    // Any finite number within the range of a float.
    float decodeFloatForKey(const QString &key) const;
    QDateTime decodeDateForKey(const QString &key) const;
    // A nested dictionary, decoded with its own owner name.
    std::optional<KWKeyedDecoder> decodeObjectForKey(const QString &key, const QString &owner) const;

private:
    // The value under key when it has one of the expected types; logs any other stored value.
    const QVariant *valueForKey(const QString &key, const char *expected,
                                bool (*accepts)(const QVariant &)) const;
    qint64 decodeIntegerInRange(const QString &key, qint64 lowest, qint64 highest,
                                const char *expected) const;
    void logDroppedValue(const QString &key, const char *expected, const QString &found) const;

    QVariantMap m_values;
    QString m_owner;
};

class KWKeyedEncoder {
public:
    // A null string is not written (it decodes as absent again); "" is.
    void encodeStringForKey(const QString &value, const QString &key);
    void encodeBoolForKey(bool value, const QString &key);
    void encodeIntegerForKey(qint64 value, const QString &key);
    void encodeFloatForKey(float value, const QString &key);
    // An invalid date is not written.
    void encodeDateForKey(const QDateTime &value, const QString &key);
    void encodeObjectForKey(const QVariantMap &value, const QString &key);

    const QVariantMap &values() const { return m_values; }

private:
    QVariantMap m_values;
};
