#pragma once
// printf-style formatting where "%@" takes a QString (or anything with a description()).
//
// Each conversion is formatted with the C library's snprintf, so numbers come out exactly as the
// C formats ask ("%.f" of 2.5 is "2", as glibc rounds, where QString::asprintf gives "3").
// Arguments are checked against their conversions: a missing argument or one of the wrong kind
// formats as "(?)" instead of reading past the argument list.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>

class KWFormatArg {
public:
    enum class Kind { SignedInt, UnsignedInt, Double, CString, Text, Pointer };

    template <std::signed_integral T>
    KWFormatArg(T v) : m_kind(Kind::SignedInt), m_int(static_cast<long long>(v)) {}
    template <std::unsigned_integral T>
    KWFormatArg(T v) : m_kind(Kind::UnsignedInt), m_uint(static_cast<unsigned long long>(v)) {}
    KWFormatArg(bool v) : m_kind(Kind::SignedInt), m_int(v ? 1 : 0) {}
    KWFormatArg(char v) : m_kind(Kind::SignedInt), m_int(v) {}
    template <std::floating_point T>
    KWFormatArg(T v) : m_kind(Kind::Double), m_double(static_cast<double>(v)) {}
    KWFormatArg(const char *v) : m_kind(Kind::CString), m_cstr(v) {}
    KWFormatArg(char *v) : m_kind(Kind::CString), m_cstr(v) {}
    KWFormatArg(const QString &v) : m_kind(Kind::Text), m_text(v) {}
    KWFormatArg(const QByteArray &v) : m_kind(Kind::Text), m_text(QString::fromUtf8(v)) {}
    KWFormatArg(const std::string &v) : m_kind(Kind::Text), m_text(QString::fromStdString(v)) {}
    template <typename T>
        requires requires(const T &t) { { t.description() } -> std::convertible_to<QString>; }
    KWFormatArg(const T &v) : m_kind(Kind::Text), m_text(v.description()) {}
    template <typename T>
        requires requires(const T &t) { { t->description() } -> std::convertible_to<QString>; }
    KWFormatArg(const T &v) : m_kind(Kind::Text), m_text(v ? QString(v->description()) : QStringLiteral("(null)")) {}
    KWFormatArg(const void *v) : m_kind(Kind::Pointer), m_ptr(v) {}
    KWFormatArg(std::nullptr_t) : m_kind(Kind::Pointer), m_ptr(nullptr) {}

    Kind kind() const { return m_kind; }
    long long asSigned() const;
    unsigned long long asUnsigned() const;
    double asDouble() const { return m_double; }
    const char *cString() const { return m_cstr; }
    const QString &text() const { return m_text; }
    const void *pointer() const { return m_ptr; }

private:
    Kind m_kind;
    long long m_int = 0;
    unsigned long long m_uint = 0;
    double m_double = 0;
    const char *m_cstr = nullptr;
    const void *m_ptr = nullptr;
    QString m_text;
};

// Formats with an explicit argument list. A null format gives a null QString.
QString KWFormatList(const char *format, std::initializer_list<KWFormatArg> args);

template <typename... Args>
QString KWFormat(const char *format, const Args &...args)
{
    return KWFormatList(format, {KWFormatArg(args)...});
}

template <typename... Args>
QString KWFormat(const QString &format, const Args &...args)
{
    const QByteArray utf8 = format.toUtf8();
    return KWFormatList(format.isNull() ? nullptr : utf8.constData(), {KWFormatArg(args)...});
}
