#include "camerarecord/ZQResolutionTransformer.h"

const QList<ZQResolutionPreset> &ZQResolutionPresets()
{
    static const QList<ZQResolutionPreset> presets = {
        {QStringLiteral("Default"), QSize(0, 0)},     {QStringLiteral("320x240"), QSize(320, 240)},
        {QStringLiteral("352x288"), QSize(352, 288)}, {QStringLiteral("640x480"), QSize(640, 480)},
        {QStringLiteral("960x540"), QSize(960, 540)}, {QStringLiteral("1280x720"), QSize(1280, 720)},
        {QStringLiteral("HD"), QSize(1920, 1080)},
    };
    return presets;
}

QVariant ZQResolutionTransformer::transformedValue(const QVariant &size)
{
    if (!size.isValid() || size.isNull())
        return QVariant();
    const QSize value = size.toSize();
    for (const ZQResolutionPreset &preset : ZQResolutionPresets()) {
        if (preset.size == value && size.typeId() == QMetaType::QSize)
            return preset.title;
    }
    return ZQResolutionPresets().first().title;
}

QVariant ZQResolutionTransformer::reverseTransformedValue(const QVariant &title)
{
    if (!title.isValid() || title.isNull())
        return QVariant();
    const QString text = title.toString();
    for (const ZQResolutionPreset &preset : ZQResolutionPresets()) {
        if (preset.title == text)
            return preset.size;
    }
    return QSize(0, 0);
}

QVariant ZQRArrayTransformer::transformedValue(const QVariant &list)
{
    const QVariantList values = list.toList();
    if (list.typeId() != QMetaType::QVariantList || values.isEmpty())
        return QVariant();
    QVariantList out;
    if (values.first().typeId() == QMetaType::QSize) {
        for (const ZQResolutionPreset &preset : ZQResolutionPresets())
            out.append(preset.title);
        return out;
    }
    if (values.first().typeId() == QMetaType::QString) {
        for (const ZQResolutionPreset &preset : ZQResolutionPresets())
            out.append(preset.size);
        return out;
    }
    return QVariant();
}
