#include "platform/KWUserDefaults.h"

#include "platform/KWVariantTypes.h"

#include <QtCore/QLocale>
#include <QtCore/QSettings>

#include <cmath>
#include <limits>

namespace {

constexpr char kOrganisation[] = "Quorvane";
constexpr char kApplication[] = "Velmora";

// QSettings' INI form keeps strings, byte arrays and dictionaries (the latter through QDataStream,
// with the types of their members), but turns numbers and booleans into text and flattens lists
// (a one-element list reads back as a string). Such values are stored inside a one-entry
// dictionary under this key so that they read back with their own type after a restart.
const QString kTypedValueKey = QStringLiteral("KWUserDefaults.typedValue");

// QSettings reads "/" and "\" in a key as group separators; keep them (and the escape character)
// out of the stored key so that any key round-trips.
QString storedKey(const QString &key)
{
    QString result = key;
    result.replace(QLatin1Char('%'), QLatin1String("%25"));
    result.replace(QLatin1Char('/'), QLatin1String("%2F"));
    result.replace(QLatin1Char('\\'), QLatin1String("%5C"));
    return result;
}

bool keepsTypeInSettings(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        return true;
    default:
        return false;
    }
}

QVariant wrapped(const QVariant &value)
{
    if (keepsTypeInSettings(value))
        return value;
    return QVariantMap{{kTypedValueKey, value}};
}

QVariant unwrapped(const QVariant &stored)
{
    if (stored.metaType().id() != QMetaType::QVariantMap)
        return stored;
    const QVariantMap map = stored.toMap();
    if (map.size() == 1 && map.constBegin().key() == kTypedValueKey)
        return map.constBegin().value();
    return stored;
}

// Text as stored by hand or by an older build: "12", " 1.5 ", "true", "YES".
double numberFromText(const QString &text, bool *ok)
{
    const QString trimmed = text.trimmed();
    const QString lower = trimmed.toLower();
    if (lower == QLatin1String("true") || lower == QLatin1String("yes")) {
        *ok = true;
        return 1;
    }
    if (lower == QLatin1String("false") || lower == QLatin1String("no")) {
        *ok = true;
        return 0;
    }
    return QLocale::c().toDouble(trimmed, ok);
}

qint64 saturatedInteger(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    if (value <= double(std::numeric_limits<qint64>::min()))
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

} // namespace

KWUserDefaults &KWUserDefaults::standardUserDefaults()
{
    static KWUserDefaults defaults;
    return defaults;
}

KWUserDefaults::KWUserDefaults(const QString &filePath)
{
    if (filePath.isEmpty())
        m_settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                 QLatin1String(kOrganisation),
                                                 QLatin1String(kApplication));
    else
        m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
}

KWUserDefaults::~KWUserDefaults()
{
    std::lock_guard lock(m_mutex);
    m_settings->sync();
}

QVariant KWUserDefaults::objectForKey(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    const QString stored = storedKey(key);
    if (m_settings->contains(stored))
        return unwrapped(m_settings->value(stored));
    return m_registered.value(key);
}

void KWUserDefaults::setObject(const QString &key, const QVariant &value)
{
    // Nothing, or a null text (our "nil"), removes the key.
    const bool nullText = value.metaType().id() == QMetaType::QString && value.toString().isNull();
    if (!value.isValid() || nullText) {
        removeObjectForKey(key);
        return;
    }
    std::lock_guard lock(m_mutex);
    m_settings->setValue(storedKey(key), wrapped(value));
}

void KWUserDefaults::removeObjectForKey(const QString &key)
{
    std::lock_guard lock(m_mutex);
    m_settings->remove(storedKey(key));
}

bool KWUserDefaults::hasStoredValue(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_settings->contains(storedKey(key));
}

QString KWUserDefaults::stringForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.metaType().id() != QMetaType::QString)
        return QString();
    return value.toString();
}

bool KWUserDefaults::boolForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool();
    if (KWVariantIsNumber(value))
        return value.toDouble() != 0;
    if (value.metaType().id() == QMetaType::QString) {
        bool ok = false;
        const double number = numberFromText(value.toString(), &ok);
        return ok && number != 0;
    }
    return false;
}

qint64 KWUserDefaults::integerForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Float:
    case QMetaType::Double:
        return saturatedInteger(value.toDouble());
    case QMetaType::QString: {
        bool ok = false;
        const qint64 integer = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return integer;
        const double number = numberFromText(value.toString(), &ok);
        return ok ? saturatedInteger(number) : 0;
    }
    default:
        return KWVariantIsNumber(value) ? value.toLongLong() : 0;
    }
}

double KWUserDefaults::doubleForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (KWVariantIsNumber(value))
        return value.toDouble();
    if (value.metaType().id() == QMetaType::QString) {
        bool ok = false;
        const double number = numberFromText(value.toString(), &ok);
        return ok ? number : 0;
    }
    return 0;
}

QByteArray KWUserDefaults::dataForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.metaType().id() != QMetaType::QByteArray)
        return QByteArray();
    return value.toByteArray();
}

QVariantList KWUserDefaults::arrayForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    switch (value.metaType().id()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return value.toList();
    default:
        return QVariantList();
    }
}

QVariantMap KWUserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    switch (value.metaType().id()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return value.toMap();
    default:
        return QVariantMap();
    }
}

void KWUserDefaults::registerDefaults(const QVariantMap &defaults)
{
    std::lock_guard lock(m_mutex);
    m_registered.insert(defaults);
}

bool KWUserDefaults::synchronize()
{
    std::lock_guard lock(m_mutex);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

QStringList KWUserDefaults::appleLanguages() const
{
    QStringList languages;
    const QVariant value = objectForKey(kKWAppleLanguagesKey);
    if (value.metaType().id() == QMetaType::QString) {
        languages.append(value.toString());
    } else {
        for (const QVariant &item : arrayForKey(kKWAppleLanguagesKey)) {
            if (item.metaType().id() == QMetaType::QString)
                languages.append(item.toString());
        }
    }
    languages.removeAll(QString());
    if (languages.isEmpty())
        languages = QLocale::system().uiLanguages();
    return languages;
}
