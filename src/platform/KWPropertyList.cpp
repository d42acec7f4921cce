#include "platform/KWPropertyList.h"

#include "platform/KWPlatformLog.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QStringList>
#include <QtCore/QVariantHash>
#include <QtCore/QVariantMap>

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>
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
// The XML reader's work on character references in strings and keys, counted as each string's
// references times its length, is bounded by this: about 25 ms of CPU time (a 1 MiB update
// answer of references would take 2 s, and a program that quits waits for the read to end).
// Text with a reference every four letters stays within it up to some 80 KB.
constexpr quint64 kMaxXmlTextWork = 2000000000;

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
        // Each object is stored once in an honest list, so the references and the string and
        // data bytes of all the table's entries fit in the list's bytes. Table entries that
        // point at one object over and over claim more: 170,000 entries naming one array of
        // 500,000 references fit in 1 MiB and stand for 85 billion references. Only the
        // headers are read here, so this takes a time growing with the table's length.
        quint64 claimed = 0;
        for (quint64 index = 0; index < m_count; ++index) {
            Object object;
            if (!readObject(index, &object, false))
                return malformed();
            claimed += object.refCount * quint64(m_refSize) + object.bytes;
            if (claimed > m_size)
                return QStringLiteral("its objects claim more references and string bytes than its %1 bytes hold")
                    .arg(m_size);
        }
        // Entries that point at the same bytes are one object: it is checked once, and the
        // walk below meets it under one index.
        m_canonical.resize(m_count);
        std::vector<std::pair<quint64, quint64>> starts(m_count);
        for (quint64 index = 0; index < m_count; ++index)
            starts[index] = {objectStart(index), index};
        std::sort(starts.begin(), starts.end());
        for (size_t i = 0; i < starts.size(); ++i) {
            const bool alias = i > 0 && starts[i].first == starts[i - 1].first;
            m_canonical[starts[i].second] = alias ? m_canonical[starts[i - 1].second] : starts[i].second;
            if (alias)
                continue;
            Object object;
            if (!readObject(starts[i].second, &object, true))
                return malformed();
            if (object.utf16Nul)
                return QStringLiteral("a UTF-16 string holds a NUL character");
        }
        return walkRefusal(m_canonical[top]);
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

    quint64 objectStart(quint64 index) const
    {
        return readBigEndian(m_bytes + m_tableOffset + index * m_offsetSize, m_offsetSize);
    }

    // The object's header; with checkContents also its references (each names an object of
    // the table) and a UTF-16 string's code units.
    bool readObject(quint64 index, Object *object, bool checkContents) const
    {
        const quint64 start = objectStart(index);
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
            for (quint64 i = 0; checkContents && i < length; ++i) {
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
            for (quint64 i = 0; checkContents && i < refCount; ++i) {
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

    // The index under which the walk meets the object a reference names.
    quint64 canonicalReference(const Object &object, quint64 i) const { return m_canonical[reference(object, i)]; }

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
            readObject(index, &object, false);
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
                const quint64 child = canonicalReference(frame.object, frame.next++);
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
    std::vector<quint64> m_canonical;   // by index: the lowest index of an entry at the same start
};

// The nesting of the XML elements as libplist's reader builds it, counted without building
// anything. The count follows the reader's own scan: a tag ends at the first '>' outside double
// quotes (so `<array a="/>">` opens an array), a processing instruction at "?>" outside double
// quotes, a comment at "-->", a DOCTYPE at its '>' or, with an internal subset, at the first "]>"
// outside double quotes; the text of a leaf value ends at its closing tag, comments and CDATA
// sections within it skipped. Where the reader stops on an error the count stops too: nothing
// after it is built. The scan also bounds the reader's work on character references.
class XmlDepthCount {
public:
    explicit XmlDepthCount(const QByteArray &data) : m_data(data.constData()), m_end(data.constData() + data.size()) {}

    QString refusal()
    {
        // Arrays and dictionaries count; the plist element around the top value holds no value.
        int depth = 0;
        for (;;) {
            skipSpace();
            if (m_at >= m_end || *m_at != '<')
                return {};   // the end, or text between elements, which the reader refuses
            ++m_at;
            if (startsWith("?")) {
                if (!skipPast("?>", true))
                    return {};
            } else if (startsWith("!--")) {
                // The end is looked for after the opening: "<!-->" opens a comment.
                m_at += 3;
                if (!skipPast("-->", false))
                    return {};
            } else if (startsWith("!DOCTYPE")) {
                m_at += 8;
                if (!skipDoctype())
                    return {};
            } else if (*m_at == '!') {
                return {};
            } else {
                Tag tag;
                if (!readTag(&tag))
                    return {};
                if (tag.name.startsWith('/')) {
                    if (tag.name != "/plist")
                        --depth;
                } else if (tag.name == "array" || tag.name == "dict") {
                    // An empty one is a level too, as in the binary check.
                    if (depth + 1 > kMaxDepth)
                        return QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth);
                    if (!tag.empty)
                        ++depth;
                } else if (isLeaf(tag.name)) {
                    if (!tag.empty && !skipText(tag.name))
                        return {};
                    if (m_textWork > kMaxXmlTextWork)
                        return QStringLiteral("its strings hold too many character references for their length");
                } else if (tag.name != "plist") {
                    return {};
                }
            }
        }
    }

private:
    struct Tag {
        QByteArray name;
        bool empty = false;
    };

    static bool isLeaf(const QByteArray &name)
    {
        return name == "key" || name == "string" || name == "integer" || name == "real" || name == "true"
            || name == "false" || name == "data" || name == "date";
    }

    bool startsWith(const char *text) const
    {
        const qsizetype length = qsizetype(qstrlen(text));
        return m_end - m_at >= length && std::equal(text, text + length, m_at);
    }

    void skipSpace()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\r' || *m_at == '\n'))
            ++m_at;
    }

    // Moves past a double-quoted run that begins at m_at; false when it has no end.
    bool skipQuoted()
    {
        const char *close = std::find(m_at + 1, m_end, '"');
        if (close == m_end)
            return false;
        m_at = close + 1;
        return true;
    }

    // Moves past the next occurrence of text, double-quoted runs skipped when told.
    bool skipPast(const char *text, bool skipQuotes)
    {
        while (m_at < m_end) {
            if (startsWith(text)) {
                m_at += qstrlen(text);
                return true;
            }
            if (skipQuotes && *m_at == '"') {
                if (!skipQuoted())
                    return false;
                continue;
            }
            ++m_at;
        }
        return false;
    }

    // After "<!DOCTYPE": up to its '>', or past "]>" when an internal subset opens first.
    bool skipDoctype()
    {
        while (m_at < m_end) {
            if (*m_at == '"') {
                if (!skipQuoted())
                    return false;
                continue;
            }
            if (*m_at == '>') {
                ++m_at;
                return true;
            }
            if (*m_at == '[')
                return skipPast("]>", true);
            ++m_at;
        }
        return false;
    }

    // After '<': the name up to white space, '<' or '>', then up to the '>' outside double
    // quotes; a '/' just before it makes the element empty.
    bool readTag(Tag *tag)
    {
        const char *name = m_at;
        while (m_at < m_end && *m_at != ' ' && *m_at != '\t' && *m_at != '\r' && *m_at != '\n' && *m_at != '<'
               && *m_at != '>')
            ++m_at;
        tag->name = QByteArray(name, m_at - name);
        while (m_at < m_end && *m_at != '>') {
            if (*m_at == '<')
                return false;
            if (*m_at == '"') {
                if (!skipQuoted())
                    return false;
                continue;
            }
            ++m_at;
        }
        if (m_at >= m_end)
            return false;
        if (m_at[-1] == '/') {
            tag->empty = true;
            if (tag->name.endsWith('/'))
                tag->name.chop(1);
        }
        ++m_at;
        return true;
    }

    // The text of a leaf element up to its closing tag; comments and CDATA sections within it
    // are skipped, any other markup is an error to the reader.
    //
    // The text of a string or key is measured too (m_textWork): the reader replaces each
    // character reference (&amp;, &#60;...) by moving the rest of the text, so a 1 MiB string of
    // 200,000 references costs it 2 s of CPU time. A string's references times its length bound
    // that work.
    bool skipText(const QByteArray &name)
    {
        const bool unescaped = name == "string" || name == "key";
        const quint64 before = m_textWork;
        quint64 references = 0;
        quint64 length = 0;
        for (;;) {
            const char *text = m_at;
            m_at = std::find(m_at, m_end, '<');
            if (unescaped) {
                references += quint64(std::count(text, m_at, '&'));
                length += quint64(m_at - text);
                // Both are below 2^32 (the reader takes no more): the product cannot overflow,
                // the sum saturates.
                const quint64 work = references * length;
                m_textWork = work > std::numeric_limits<quint64>::max() - before ? std::numeric_limits<quint64>::max()
                                                                                 : before + work;
            }
            if (m_at == m_end)
                return false;
            ++m_at;
            if (startsWith("!--")) {
                m_at += 3;
                if (!skipPast("-->", false))
                    return false;
            } else if (startsWith("![CDATA[")) {
                m_at += 8;
                if (!skipPast("]]>", false))
                    return false;
            } else if (startsWith("/")) {
                ++m_at;
                if (!startsWith(name.constData()))
                    return false;
                m_at += name.size();
                skipSpace();
                if (m_at >= m_end || *m_at != '>')
                    return false;
                ++m_at;
                return true;
            } else {
                return false;
            }
        }
    }

    const char *m_data;
    const char *m_end;
    const char *m_at = m_data;
    quint64 m_textWork = 0;   // the sum of each string's and key's references times its length
};

QString xmlDepthRefusal(const QByteArray &data)
{
    return XmlDepthCount(data).refusal();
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
