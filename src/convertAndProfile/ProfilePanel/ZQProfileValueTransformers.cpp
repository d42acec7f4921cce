#include "convertAndProfile/ProfilePanel/ZQProfileValueTransformers.h"

#include <QtCore/QCoreApplication>

namespace {

const QString kKeepOrigin = QStringLiteral("keep origin");
const QString kSmartMatch = QStringLiteral("Smart Match");

QString localized(const char *text)
{
    return QCoreApplication::translate("ZQProfileValueTransformers", text);
}

// The text without its last count characters (empty when it is shorter).
QString dropLast(const QString &text, int count)
{
    return text.left(qMax(0, int(text.size()) - count));
}

QString fpsText(const QString &value)
{
    return value == kKeepOrigin ? ZQLocalizedKeepOrigin() : value + QStringLiteral(" fps");
}

QString kbpsListText(const QString &value)
{
    if (value.toLower() == kKeepOrigin)
        return ZQLocalizedKeepOrigin();
    if (value.startsWith(kSmartMatch))
        return localized("Smart Match");
    return value + QStringLiteral(" Kbps");
}

QString keepOriginText(const QString &value)
{
    return value == kKeepOrigin ? ZQLocalizedKeepOrigin() : value;
}

QStringList mapped(const QStringList &values, QString (*rule)(const QString &))
{
    QStringList out;
    out.reserve(values.size());
    for (const QString &value : values)
        out.append(rule(value));
    return out;
}

} // namespace

QString ZQLocalizedKeepOrigin()
{
    return localized("keep origin");
}

QStringList FPSValueTransformer::transformedValue(const QStringList &values)
{
    return mapped(values, fpsText);
}

QString FPSStringValueTransformer::transformedValue(const QString &value)
{
    return fpsText(value);
}

QString FPSStringValueTransformer::reverseTransformedValue(const QString &text)
{
    return text == ZQLocalizedKeepOrigin() ? kKeepOrigin : dropLast(text, 4);
}

QStringList KBPSValueTransformer::transformedValue(const QStringList &values)
{
    return mapped(values, kbpsListText);
}

QString KBPSStringValueTransformer::transformedValue(const QString &value)
{
    return value.startsWith(kSmartMatch) ? value : value + QStringLiteral(" Kbps");
}

QString KBPSStringValueTransformer::reverseTransformedValue(const QString &text)
{
    return text.startsWith(kSmartMatch) ? text : dropLast(text, 5);
}

QStringList KeepOriginTransformer::transformedValue(const QStringList &values)
{
    return mapped(values, keepOriginText);
}

QString KeepOriginStringValueTransformer::transformedValue(const QString &value)
{
    return keepOriginText(value);
}

QString KeepOriginStringValueTransformer::reverseTransformedValue(const QString &text)
{
    return text == ZQLocalizedKeepOrigin() ? kKeepOrigin : text;
}
