#pragma once
// Turns the crop preset list into its display names, in the same order, for a preset menu.

#include <QtCore/QStringList>
#include <QtCore/QVariant>

class ZQCropCfgValueTransform {
public:
    // Each entry's "ZQCropCfgName" translated; an entry without a name gives "".
    static QStringList transformedValue(const QVariantList &cropConfigItems);
};
