#pragma once
// The recording's picture size limits offered by the camera recorder, and the two transformers
// between sizes and their titles. The zero size means no limit ("Default").

#include <QtCore/QList>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

struct ZQResolutionPreset {
    QString title;
    QSize size;
};
// The seven presets, in menu order.
const QList<ZQResolutionPreset> &ZQResolutionPresets();

class ZQResolutionTransformer {
public:
    static bool allowsReverseTransformation() { return true; }
    // An exact size of the table gives its title, any other size "Default"; a null value gives null.
    static QVariant transformedValue(const QVariant &size);
    // A title of the table gives its size, any other text the zero size; a null value gives null.
    static QVariant reverseTransformedValue(const QVariant &title);
};

class ZQRArrayTransformer {
public:
    static bool allowsReverseTransformation() { return true; }
    // A list whose first element is a size gives the seven titles, one whose first element is a
    // text the seven sizes, both in table order; anything else a null value.
    static QVariant transformedValue(const QVariant &list);
    static QVariant reverseTransformedValue(const QVariant &list) { return transformedValue(list); }
};
