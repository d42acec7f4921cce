#include "Utilities/KWFormat.h"

#include <cstdio>
#include <cstring>
#include <vector>

long long KWFormatArg::asSigned() const
{
    switch (m_kind) {
    case Kind::SignedInt: return m_int;
    case Kind::UnsignedInt: return static_cast<long long>(m_uint);
    case Kind::Double: return static_cast<long long>(m_double);
    default: return 0;
    }
}

unsigned long long KWFormatArg::asUnsigned() const
{
    switch (m_kind) {
    case Kind::SignedInt: return static_cast<unsigned long long>(m_int);
    case Kind::UnsignedInt: return m_uint;
    case Kind::Double: return static_cast<unsigned long long>(m_double);
    default: return 0;
    }
}

namespace {

bool isNumeric(const KWFormatArg &a)
{
    using K = KWFormatArg::Kind;
    return a.kind() == K::SignedInt || a.kind() == K::UnsignedInt || a.kind() == K::Double;
}

template <typename T>
void appendFormatted(QByteArray &out, const std::string &spec, T value)
{
    char small[256];
    int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0)
        return;
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, n);
        return;
    }
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    out.append(big.data(), n);
}

const char kBadArgument[] = "(?)";

} // namespace

QString KWFormatList(const char *format, std::initializer_list<KWFormatArg> args)
{
    if (!format)
        return QString();
    QByteArray out;
    const KWFormatArg *next = args.begin();
    const KWFormatArg *end = args.end();
    auto take = [&]() -> const KWFormatArg * { return next < end ? next++ : nullptr; };

    for (const char *p = format; *p;) {
        if (*p != '%') {
            const char *q = std::strchr(p, '%');
            const size_t len = q ? static_cast<size_t>(q - p) : std::strlen(p);
            out.append(p, static_cast<qsizetype>(len));
            p += len;
            continue;
        }
        const char *start = p++;
        if (*p == '%') {
            out.append('%');
            ++p;
            continue;
        }
        std::string spec = "%";
        while (*p && std::strchr("-+ #0'", *p))
            spec += *p++;
        bool badStar = false;
        auto starOrDigits = [&]() {
            if (*p == '*') {
                ++p;
                const KWFormatArg *a = take();
                if (!a || !isNumeric(*a))
                    badStar = true;
                else
                    spec += std::to_string(a->asSigned());
            } else {
                while (*p >= '0' && *p <= '9')
                    spec += *p++;
            }
        };
        starOrDigits();
        if (*p == '.') {
            spec += *p++;
            starOrDigits();
        }
        while (*p && std::strchr("hlqLzjt", *p))
            ++p;   // the argument's real type decides the length modifier
        const char conv = *p;
        if (!conv) {
            out.append(start);
            break;
        }
        ++p;
        const KWFormatArg *a = (conv == 'n') ? nullptr : take();
        if (badStar || !a) {
            out.append(kBadArgument);
            continue;
        }
        using K = KWFormatArg::Kind;
        switch (conv) {
        case '@':
        case 's': {
            QByteArray text;
            if (a->kind() == K::Text)
                text = a->text().toUtf8();
            else if (a->kind() == K::CString)
                text = a->cString() ? QByteArray(a->cString()) : QByteArray("(null)");
            else if (a->kind() == K::Pointer && !a->pointer())
                text = "(null)";
            else if (conv == '@' && a->kind() == K::Double)
                text = QByteArray::number(a->asDouble());
            else if (conv == '@' && isNumeric(*a))
                text = a->kind() == K::UnsignedInt ? QByteArray::number(a->asUnsigned())
                                                   : QByteArray::number(a->asSigned());
            else {
                out.append(kBadArgument);
                break;
            }
            appendFormatted(out, spec + 's', text.constData());
            break;
        }
        case 'd':
        case 'i':
            if (!isNumeric(*a)) { out.append(kBadArgument); break; }
            appendFormatted(out, spec + "ll" + conv, a->asSigned());
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            if (!isNumeric(*a)) { out.append(kBadArgument); break; }
            appendFormatted(out, spec + "ll" + conv, a->asUnsigned());
            break;
        case 'c':
            if (!isNumeric(*a)) { out.append(kBadArgument); break; }
            appendFormatted(out, spec + 'c', static_cast<int>(a->asSigned()));
            break;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
            if (!isNumeric(*a)) { out.append(kBadArgument); break; }
            appendFormatted(out, spec + conv,
                            a->kind() == K::Double ? a->asDouble()
                            : a->kind() == K::UnsignedInt ? static_cast<double>(a->asUnsigned())
                                                          : static_cast<double>(a->asSigned()));
            break;
        case 'p':
            appendFormatted(out, spec + 'p', a->kind() == K::Pointer ? a->pointer() : nullptr);
            break;
        default:
            // Unknown conversion: keep the text as written.
            out.append(start, static_cast<qsizetype>(p - start));
            break;
        }
    }
    return QString::fromUtf8(out);
}
