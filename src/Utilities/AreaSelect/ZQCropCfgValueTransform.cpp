/*
 * Builds one menu name per preset by looking up its configured name in the translations. Entries
 * without a name still add an item, so an index in the result matches the same index in the preset
 * list.
 */
#include "Utilities/AreaSelect/ZQCropCfgValueTransform.h"

#include "Utilities/AreaSelect/KWAreaSelectView.h"

#include <QtCore/QCoreApplication>

namespace {
// Must equal the context literal in the list below, or the lookup would not find those
// translations.
constexpr char kContext[] = "ZQCropCfgValueTransform";
// The names written in resources/configFiles/cropConfigure.plist, listed for the translation
// tools.
[[maybe_unused]] const char *const kShippedNames[] = {
    QT_TRANSLATE_NOOP("ZQCropCfgValueTransform", "Free"),
    QT_TRANSLATE_NOOP("ZQCropCfgValueTransform", "Remove Black Borders"),
    QT_TRANSLATE_NOOP("ZQCropCfgValueTransform", "Keep Current Shape"),
    QT_TRANSLATE_NOOP("ZQCropCfgValueTransform", "Whole Picture"),
    QT_TRANSLATE_NOOP("ZQCropCfgValueTransform", "16:9"),
    QT_TRANSLATE_NOOP("ZQCropCfgValueTransform", "4:3"),
    QT_TRANSLATE_NOOP("ZQCropCfgValueTransform", "1:1"),
};
} // namespace

QStringList ZQCropCfgValueTransform::transformedValue(const QVariantList &cropConfigItems)
{
    QStringList names;
    for (const QVariant &item : cropConfigItems) {
        // An item that is not a map, or lacks the key, yields an empty name here rather than an
        // error.
        const QString name = item.toMap().value(QLatin1String(kZQCropCfgName)).toString();
        // A name with no translation comes back unchanged, so a preset missing from the list above
        // still shows its own name.
        names << (name.isEmpty() ? QString(QLatin1String("")) : QCoreApplication::translate(kContext, name.toUtf8().constData()));
    }
    return names;
}
