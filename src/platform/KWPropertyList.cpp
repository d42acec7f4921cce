#include "platform/KWPropertyList.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QStringList>
#include <QtCore/QVariantHash>
#include <QtCore/QVariantMap>

#include <plist/plist.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

namespace KWPropertyList {
namespace {

// Property-list dates count from 2001-01-01 00:00:00 UTC.
constexpr qint64 kReferenceDateSecsSinceUnixEpoch = 978307200;
constexpr qint64 kMicrosecondsPerMillisecond = 1000;
constexpr qint64 kMillisecondsPerSecond = 1000;
constexpr qint64 kMicrosecondsPerSecond = 1000000;
// Nesting deeper than this is refused instead of risking the stack.
constexpr int kMaxDepth = 512;

struct PlistDeleter {
    void operator()(plist_t node) const
    {
        if (node)
            plist_free(node);
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

void setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

bool containsNul(const QString &text)
{
    return text.contains(QChar(u'\0'));
}

// libplist 2.2 keeps every integer as one 64-bit pattern; plist_new_uint() writes values above
// INT64_MAX as negative numbers. The XML reader keeps a value above INT64_MAX as unsigned, so
// such a node is made by parsing its XML form.
plist_t newUnsignedNode(quint64 value)
{
    if (value <= quint64(std::numeric_limits<qint64>::max()))
        return plist_new_uint(value);
    const QByteArray xml = "<plist version=\"1.0\"><integer>" + QByteArray::number(value)
        + "</integer></plist>";
    plist_t node = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &node);
    return node;
}

// Whether an integer node with the high bit set stands for a negative number (the usual case)
// or for an unsigned value above INT64_MAX; the XML writer knows and prints a '-' for negatives.
bool integerNodeIsNegative(plist_t node)
{
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    if (!xml)
        return true;
    const QByteArray text(xml, int(length));
    plist_to_xml_free(xml);
    return text.contains("<integer>-");
}

plist_t toNode(const QVariant &value, Format format, int depth, QString *error);

plist_t dictionaryNode(const QVariantMap &map, Format format, int depth, QString *error)
{
    PlistPtr dict(plist_new_dict());
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (containsNul(it.key())) {
            setError(error, QStringLiteral("a dictionary key holds a NUL character"));
            return nullptr;
        }
        plist_t child = toNode(it.value(), format, depth + 1, error);
        if (!child)
            return nullptr;
        plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), child);
    }
    return dict.release();
}

plist_t arrayNode(const QVariantList &list, Format format, int depth, QString *error)
{
    PlistPtr array(plist_new_array());
    for (const QVariant &item : list) {
        plist_t child = toNode(item, format, depth + 1, error);
        if (!child)
            return nullptr;
        plist_array_append_item(array.get(), child);
    }
    return array.release();
}

plist_t dateNode(const QDateTime &date, Format format, QString *error)
{
    if (!date.isValid()) {
        setError(error, QStringLiteral("invalid date"));
        return nullptr;
    }
    const qint64 msecs = date.toMSecsSinceEpoch()
        - kReferenceDateSecsSinceUnixEpoch * kMillisecondsPerSecond;
    // Floor division keeps the microseconds non-negative for dates before 2001.
    qint64 secs = msecs / kMillisecondsPerSecond;
    qint64 rest = msecs % kMillisecondsPerSecond;
    if (rest < 0) {
        --secs;
        rest += kMillisecondsPerSecond;
    }
    // XML holds whole seconds and libplist cuts a fraction toward 2001, which would move a date
    // before 2001 one second later: write whole seconds, rounded down.
    if (format == Format::Xml)
        rest = 0;
    if (secs < std::numeric_limits<int32_t>::min() || secs > std::numeric_limits<int32_t>::max()) {
        setError(error, QStringLiteral("date out of the range a property list can carry: %1")
                            .arg(date.toString(Qt::ISODate)));
        return nullptr;
    }
    return plist_new_date(int32_t(secs), int32_t(rest * kMicrosecondsPerMillisecond));
}

plist_t toNode(const QVariant &value, Format format, int depth, QString *error)
{
    if (depth > kMaxDepth) {
        setError(error, QStringLiteral("nesting too deep"));
        return nullptr;
    }
    switch (value.metaType().id()) {
    case QMetaType::QVariantMap:
        return dictionaryNode(value.toMap(), format, depth, error);
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
            map.insert(it.key(), it.value());
        return dictionaryNode(map, format, depth, error);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return arrayNode(value.toList(), format, depth, error);
    case QMetaType::QString: {
        const QString text = value.toString();
        if (containsNul(text)) {
            setError(error, QStringLiteral("a string holds a NUL character"));
            return nullptr;
        }
        return plist_new_string(text.toUtf8().constData());
    }
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        plist_t node = newUnsignedNode(value.toULongLong());
        if (!node)
            setError(error, QStringLiteral("cannot write the integer %1").arg(value.toULongLong()));
        return node;
    }
    case QMetaType::Float:
    case QMetaType::Double:
        return plist_new_real(value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
    }
    case QMetaType::QDateTime:
        return dateNode(value.toDateTime(), format, error);
    default:
        setError(error, QStringLiteral("a property list cannot carry a value of type %1")
                            .arg(QString::fromLatin1(value.metaType().name()
                                                         ? value.metaType().name()
                                                         : "invalid")));
        return nullptr;
    }
}

QVariant fromNode(plist_t node, int depth, QString *error);

QVariant dictionaryValue(plist_t node, int depth, QString *error)
{
    QVariantMap map;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(node, &iter);
    if (!iter)
        return map;
    bool ok = true;
    for (;;) {
        char *key = nullptr;
        plist_t child = nullptr;
        plist_dict_next_item(node, iter, &key, &child);
        if (!child) {
            std::free(key);
            break;
        }
        QVariant value = fromNode(child, depth + 1, error);
        const QString name = key ? QString::fromUtf8(key) : QString();
        std::free(key);
        if (!value.isValid()) {
            ok = false;
            break;
        }
        map.insert(name, value);
    }
    std::free(iter);
    return ok ? QVariant(map) : QVariant();
}

QVariant arrayValue(plist_t node, int depth, QString *error)
{
    QVariantList list;
    const uint32_t count = plist_array_get_size(node);
    list.reserve(int(count));
    for (uint32_t i = 0; i < count; ++i) {
        QVariant value = fromNode(plist_array_get_item(node, i), depth + 1, error);
        if (!value.isValid())
            return {};
        list.append(value);
    }
    return list;
}

QVariant integerValue(plist_t node)
{
    uint64_t raw = 0;
    plist_get_uint_val(node, &raw);
    if (raw > uint64_t(std::numeric_limits<qint64>::max()) && !integerNodeIsNegative(node))
        return QVariant::fromValue<quint64>(raw);
    return QVariant::fromValue<qint64>(qint64(raw));
}

// libplist 2.2 hands a date back as whole seconds cut toward 2001 and the size of the fraction
// without its sign; the seconds tell the sign except within one second of 2001, where a
// comparison with the negative candidate settles it.
bool dateIsBeforeReference(plist_t node, int32_t secs, int32_t usecs)
{
    if (secs != 0 || usecs == 0)
        return secs < 0;
    PlistPtr negative(plist_new_date(0, -usecs));
    return plist_compare_node_value(node, negative.get());
}

QVariant dateValue(plist_t node)
{
    int32_t secs = 0;
    int32_t usecs = 0;
    plist_get_date_val(node, &secs, &usecs);
    const qint64 fraction = std::abs(qint64(usecs));
    const qint64 usecTotal = qint64(secs) * kMicrosecondsPerSecond
        + (dateIsBeforeReference(node, secs, usecs) ? -fraction : fraction);
    const qint64 msecs = kReferenceDateSecsSinceUnixEpoch * kMillisecondsPerSecond
        + std::llround(double(usecTotal) / double(kMicrosecondsPerMillisecond));
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

QVariant fromNode(plist_t node, int depth, QString *error)
{
    if (!node) {
        setError(error, QStringLiteral("missing value"));
        return {};
    }
    if (depth > kMaxDepth) {
        setError(error, QStringLiteral("nesting too deep"));
        return {};
    }
    switch (plist_get_node_type(node)) {
    case PLIST_DICT:
        return dictionaryValue(node, depth, error);
    case PLIST_ARRAY:
        return arrayValue(node, depth, error);
    case PLIST_STRING:
    case PLIST_KEY: {
        char *text = nullptr;
        if (plist_get_node_type(node) == PLIST_STRING)
            plist_get_string_val(node, &text);
        else
            plist_get_key_val(node, &text);
        // An empty string stays non-null, distinct from a missing one.
        const QString result = QString::fromUtf8(text ? text : "");
        std::free(text);
        return result;
    }
    case PLIST_BOOLEAN: {
        uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        return bool(flag);
    }
    case PLIST_UINT:
        return integerValue(node);
    case PLIST_REAL: {
        double real = 0;
        plist_get_real_val(node, &real);
        return real;
    }
    case PLIST_DATA: {
        char *bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        QByteArray result = bytes ? QByteArray(bytes, qsizetype(length)) : QByteArray("");
        std::free(bytes);
        return result;
    }
    case PLIST_DATE:
        return dateValue(node);
    case PLIST_UID:
        setError(error, QStringLiteral("UID values are not supported"));
        return {};
    default:
        setError(error, QStringLiteral("unknown value type"));
        return {};
    }
}

} // namespace

QByteArray serialize(const QVariant &value, Format format, QString *error)
{
    PlistPtr root(toNode(value, format, 0, error));
    if (!root)
        return {};
    char *buffer = nullptr;
    uint32_t length = 0;
    if (format == Format::Xml)
        plist_to_xml(root.get(), &buffer, &length);
    else
        plist_to_bin(root.get(), &buffer, &length);
    if (!buffer || length == 0) {
        setError(error, QStringLiteral("the property list could not be written"));
        if (buffer)
            (format == Format::Xml ? plist_to_xml_free : plist_to_bin_free)(buffer);
        return {};
    }
    QByteArray result(buffer, qsizetype(length));
    (format == Format::Xml ? plist_to_xml_free : plist_to_bin_free)(buffer);
    return result;
}

QVariant parse(const QByteArray &data, QString *error)
{
    if (data.isEmpty()) {
        setError(error, QStringLiteral("empty property list"));
        return {};
    }
    if (quint64(data.size()) > std::numeric_limits<uint32_t>::max()) {
        setError(error, QStringLiteral("property list too large"));
        return {};
    }
    plist_t raw = nullptr;
    plist_from_memory(data.constData(), uint32_t(data.size()), &raw);
    PlistPtr root(raw);
    if (!root) {
        setError(error, QStringLiteral("not a valid property list"));
        return {};
    }
    return fromNode(root.get(), 0, error);
}

QVariant readFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
        return {};
    }
    const QByteArray data = file.readAll();
    QString parseError;
    QVariant value = parse(data, &parseError);
    if (!value.isValid())
        setError(error, QStringLiteral("%1: %2").arg(path, parseError));
    return value;
}

bool writeFile(const QString &path, const QVariant &value, Format format, QString *error)
{
    const QByteArray data = serialize(value, format, error);
    if (data.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    if (file.write(data) != data.size() || !file.commit()) {
        setError(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

} // namespace KWPropertyList
