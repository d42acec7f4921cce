#pragma once
// What kind of value a QVariant holds, for code that reads stored data (property lists, user
// defaults, archives) strictly by type.

#include <QtCore/QMetaType>
#include <QtCore/QVariant>

inline bool KWVariantIsUnsignedIntegral(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

inline bool KWVariantIsIntegral(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return true;
    default:
        return KWVariantIsUnsignedIntegral(value);
    }
}

inline bool KWVariantIsReal(const QVariant &value)
{
    return value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float;
}

inline bool KWVariantIsNumber(const QVariant &value)
{
    return KWVariantIsIntegral(value) || KWVariantIsReal(value);
}

inline bool KWVariantIsText(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QString;
}
