#include "platform/KWPropertyList.h"

#include "platform/KWPlatformLog.h"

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
#include <vector>

namespace KWPropertyList {
namespace {

// Property-list dates count from 2001-01-01 00:00:00 UTC.
constexpr qint64 kReferenceDateSecsSinceUnixEpoch = 978307200;
constexpr qint64 kMicrosecondsPerMillisecond = 1000;
constexpr qint64 kMillisecondsPerSecond = 1000;
constexpr qint64 kMicrosecondsPerSecond = 1000000;
// Nesting deeper than this is refused instead of risking the stack.
constexpr int kMaxDepth = 512;
// libplist copies a shared object at every reference to it, so a binary list of a few hundred
// bytes can stand for billions of values (a chain of arrays that each hold the next one twice
// doubles at every level), and a few kilobytes for gigabytes of text (the same string at the
// end of every path). A list that stands for more values, or for more bytes of strings, keys and
// data, than these is refused; the lists this program reads (profiles, settings archives, the
// update information) stay far below both.
constexpr quint64 kMaxExpandedValues = 100000;
constexpr quint64 kMaxExpandedBytes = 16 * 1024 * 1024;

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


// ---- Checks of outside data before libplist reads it ----
// libplist 2.2 walks nested values recursively (a deep list overflows the stack, and a binary
// one also takes time growing with the square of its depth), copies a binary list's shared
// objects at each reference (memory growing with the number of paths to an object, not with the
// list's size) and asserts on a NUL character inside a UTF-16 string or dictionary key of a
// binary list. Such lists are refused first.

constexpr qsizetype kBinaryHeaderSize = 8;
constexpr qsizetype kBinaryTrailerSize = 32;

quint64 readBigEndian(const uchar *bytes, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

class BinaryListCheck {
public:
    explicit BinaryListCheck(const QByteArray &data)
        : m_bytes(reinterpret_cast<const uchar *>(data.constData())), m_size(quint64(data.size()))
    {
    }

    // Empty when libplist may read the list, else why it is refused.
    QString refusal()
    {
        if (m_size < quint64(kBinaryHeaderSize + kBinaryTrailerSize))
            return malformed();
        const uchar *trailer = m_bytes + m_size - kBinaryTrailerSize;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        m_count = readBigEndian(trailer + 8, 8);
        const quint64 top = readBigEndian(trailer + 16, 8);
        m_tableOffset = readBigEndian(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8 || m_count == 0 || top >= m_count
            || m_tableOffset < quint64(kBinaryHeaderSize) || m_tableOffset > m_size - kBinaryTrailerSize
            || m_count > (m_size - kBinaryTrailerSize - m_tableOffset) / m_offsetSize)
            return malformed();
        for (quint64 index = 0; index < m_count; ++index) {
            Object object;
            if (!readObject(index, &object))
                return malformed();
            if (object.utf16Nul)
                return QStringLiteral("a UTF-16 string holds a NUL character");
        }
        return walkRefusal(top);
    }

private:
    struct Object {
        bool container = false;
        bool utf16Nul = false;
        quint64 refs = 0;   // offset of the first reference
        quint64 refCount = 0;
        quint64 bytes = 0;  // of a string, key or data: its bytes in the list
    };

    static QString malformed() { return QStringLiteral("malformed binary property list"); }

    // The object's length field, from the marker's low bits or the integer after it.
    bool readLength(quint64 *position, int info, quint64 *length) const
    {
        if (info != 0xF) {
            *length = quint64(info);
            return true;
        }
        if (*position >= m_tableOffset || (m_bytes[*position] & 0xF0) != 0x10)
            return false;
        const int size = 1 << (m_bytes[*position] & 0x0F);
        if (size > 8 || *position + 1 + quint64(size) > m_tableOffset)
            return false;
        *length = readBigEndian(m_bytes + *position + 1, size);
        *position += 1 + quint64(size);
        return true;
    }

    bool readObject(quint64 index, Object *object) const
    {
        const quint64 start = readBigEndian(m_bytes + m_tableOffset + index * m_offsetSize, m_offsetSize);
        if (start < quint64(kBinaryHeaderSize) || start >= m_tableOffset)
            return false;
        const int type = m_bytes[start] >> 4;
        const int info = m_bytes[start] & 0x0F;
        quint64 position = start + 1;
        quint64 length = 0;
        switch (type) {
        case 0x4:     // data
        case 0x5: {   // ASCII string
            // A length past the table is libplist's to refuse; only what is there is counted.
            if (readLength(&position, info, &length))
                object->bytes = qMin(length, m_tableOffset - position);
            return true;
        }
        case 0x6: {   // UTF-16 string: length in code units
            if (!readLength(&position, info, &length) || length > (m_tableOffset - position) / 2)
                return false;
            for (quint64 i = 0; i < length; ++i) {
                if (m_bytes[position + 2 * i] == 0 && m_bytes[position + 2 * i + 1] == 0)
                    object->utf16Nul = true;
            }
            object->bytes = 2 * length;
            return true;
        }
        case 0xA:     // array
        case 0xC:     // set
        case 0xD: {   // dictionary: the key references, then the value references
            if (!readLength(&position, info, &length))
                return false;
            const quint64 refCount = type == 0xD ? length * 2 : length;
            if (length > m_size || refCount > (m_tableOffset - position) / m_refSize)
                return false;
            object->container = true;
            object->refs = position;
            object->refCount = refCount;
            for (quint64 i = 0; i < refCount; ++i) {
                if (reference(*object, i) >= m_count)
                    return false;
            }
            return true;
        }
        default:
            return true;
        }
    }

    quint64 reference(const Object &object, quint64 i) const
    {
        return readBigEndian(m_bytes + object.refs + i * m_refSize, m_refSize);
    }

    // Walks the containers from the top object without recursion; each object is measured once,
    // so lists that share objects take no longer than their size. The walk measures each
    // object's depth and what libplist makes of it, a shared object counted at each reference:
    // its values (1 + those of every reference) and its bytes of strings, keys and data.
    QString walkRefusal(quint64 top) const
    {
        constexpr int kUnseen = -1;
        constexpr int kOnPath = -2;
        struct Size {
            quint64 values = 0;
            quint64 bytes = 0;
        };
        std::vector<int> depth(m_count, kUnseen);
        std::vector<Size> sizes(m_count);
        struct Frame {
            quint64 index;
            Object object;
            quint64 next = 0;
            int deepest = 0;
            Size size{1, 0};
        };
        std::vector<Frame> path;
        const auto sizeRefusal = [](const Size &size) -> QString {
            if (size.values > kMaxExpandedValues)
                return QStringLiteral("stands for more than %1 values").arg(kMaxExpandedValues);
            if (size.bytes > kMaxExpandedBytes)
                return QStringLiteral("stands for more than %1 bytes of strings and data").arg(kMaxExpandedBytes);
            return {};
        };
        // Adds a measured object to the container on top of the path. Every term stays within
        // its bound (a string's bytes within the list's size), so the sums cannot overflow.
        const auto addToParent = [&](int childDepth, const Size &child) -> QString {
            Frame &parent = path.back();
            parent.deepest = qMax(parent.deepest, childDepth);
            parent.size.values += child.values;
            parent.size.bytes += child.bytes;
            return sizeRefusal(parent.size);
        };
        auto enter = [&](quint64 index) -> QString {
            Object object;
            readObject(index, &object);
            if (!object.container) {
                depth[index] = 0;
                sizes[index] = Size{1, object.bytes};
                return {};
            }
            if (path.size() >= size_t(kMaxDepth))
                return QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth);
            depth[index] = kOnPath;
            path.push_back(Frame{index, object});
            return {};
        };
        if (QString refused = enter(top); !refused.isEmpty())
            return refused;
        if (path.empty())
            return sizeRefusal(sizes[top]);
        while (!path.empty()) {
            Frame &frame = path.back();
            if (frame.next < frame.object.refCount) {
                const quint64 child = reference(frame.object, frame.next++);
                if (depth[child] == kOnPath)
                    return QStringLiteral("a container holds itself");
                if (depth[child] == kUnseen) {
                    if (QString refused = enter(child); !refused.isEmpty())
                        return refused;
                }
                if (depth[child] >= 0) {
                    if (QString refused = addToParent(depth[child], sizes[child]); !refused.isEmpty())
                        return refused;
                }
                continue;
            }
            const int measured = frame.deepest + 1;
            const Size measuredSize = frame.size;
            depth[frame.index] = measured;
            sizes[frame.index] = measuredSize;
            path.pop_back();
            if (!path.empty()) {
                if (QString refused = addToParent(measured, measuredSize); !refused.isEmpty())
                    return refused;
            }
        }
        return {};
    }

    const uchar *m_bytes;
    quint64 m_size;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_count = 0;
    quint64 m_tableOffset = 0;
};

// The nesting of the XML elements, counted without building anything. The plist element and
// the value elements count; comments, declarations and CDATA sections are skipped.
QString xmlDepthRefusal(const QByteArray &data)
{
    // The root element holds the top value, so values may nest one level more in XML.
    const int limit = kMaxDepth + 1;
    int depth = 0;
    qsizetype at = 0;
    while ((at = data.indexOf('<', at)) >= 0) {
        const char *skipTo = nullptr;
        qsizetype skip = 0;
        if (data.mid(at, 4) == "<!--")
            skipTo = "-->", skip = 4;
        else if (data.mid(at, 9) == "<![CDATA[")
            skipTo = "]]>", skip = 9;
        else if (data.mid(at, 2) == "<?" || data.mid(at, 2) == "<!")
            skipTo = ">", skip = 2;
        if (skipTo) {
            const qsizetype end = data.indexOf(skipTo, at + skip);
            if (end < 0)
                return {};
            at = end + qsizetype(qstrlen(skipTo));
            continue;
        }
        const qsizetype end = data.indexOf('>', at + 1);
        if (end < 0)
            return {};
        if (data.at(at + 1) == '/')
            --depth;
        else if (data.at(end - 1) != '/' && ++depth > limit)
            return QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth);
        at = end + 1;
    }
    return {};
}

// Empty when libplist may read the data, else why it is refused.
QString refusalBeforeParsing(const QByteArray &data)
{
    if (data.startsWith("bplist"))
        return BinaryListCheck(data).refusal();
    return xmlDepthRefusal(data);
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
    list.reserve(qsizetype(plist_array_get_size(node)));
    // An iterator, not plist_array_get_item(): libplist 2.2 finds an item of an array it read
    // from a binary list by walking from the first, so reading every item by its index takes
    // time growing with the square of the length (20 s for 100,000 items).
    plist_array_iter iter = nullptr;
    plist_array_new_iter(node, &iter);
    if (!iter)
        return list;
    bool ok = true;
    for (;;) {
        plist_t item = nullptr;
        plist_array_next_item(node, iter, &item);
        if (!item)
            break;
        QVariant value = fromNode(item, depth + 1, error);
        if (!value.isValid()) {
            ok = false;
            break;
        }
        list.append(value);
    }
    std::free(iter);
    return ok ? QVariant(list) : QVariant();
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
    case PLIST_STRING: {
        // Read in place with its length: the copying getter asserts on a NUL inside the text.
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        // An empty string stays non-null, distinct from a missing one.
        return text ? QString::fromUtf8(text, qsizetype(length)) : QString(QLatin1String(""));
    }
    case PLIST_KEY: {
        char *text = nullptr;
        plist_get_key_val(node, &text);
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
    if (const QString refusal = refusalBeforeParsing(data); !refusal.isEmpty()) {
        KWPlatformLog(QStringLiteral("Property list refused: %1").arg(refusal));
        setError(error, refusal);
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
