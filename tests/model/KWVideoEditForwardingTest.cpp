// The one-field edit operations, written once for every item kind: each setter stores into its
// own field of the setting the item edits, and its getter reads that field back.

#include "model/KWVideoEditForwarding.h"

#include "model/KWDVDNode.h"
#include "model/KWFileGroupNode.h"
#include "model/KWFileNode.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct Field {
    const char *name;
    std::function<void(KWVideoEditProtocol &)> set;
    std::function<bool(const KWVideoEditProtocol &)> readBack;
    std::function<bool(const KWBaseEditSetting &)> stored;
};

// A value that differs from both setting classes' creation values.
#define FIELD(setter, getter, field, value)                                        \
    Field{#setter, [](KWVideoEditProtocol &item) { item.setter(value); },          \
          [](const KWVideoEditProtocol &item) { return item.getter() == (value); }, \
          [](const KWBaseEditSetting &setting) { return setting.field() == (value); }}

const QFont kFont(QStringLiteral("Liberation Sans"), 30);
const QColor kColor(1, 2, 3);

const Field kFields[] = {
    FIELD(setMirror, isMirror, mirror, true),
    FIELD(setRotationAngle, rotationAngle, rotationAngle, 90),
    FIELD(setEnableGeneral, isEnableGeneral, generalEnable, false),
    FIELD(setGeneralVolume, generalVolume, volume, 37u),
    FIELD(setEnableTrimming, isEnableTrimming, trimEnable, true),
    FIELD(setEnableCrop, isEnableCrop, cropEnable, true),
    FIELD(setCropLetterboxAuto, isCropLetterboxAuto, cropLetterboxAuto, true),
    FIELD(setIndexOfCropAspect, indexOfCropAspect, indexOfCropAspect, 3u),
    FIELD(setAutoExpandToProfileRes, autoExpandToProfileRes, autoExpandToProfile, true),
    FIELD(setEnableEffect, isEnableEffect, effectEnable, true),
    FIELD(setIndexOfEffect, indexOfEffect, indexOfEffect, 4u),
    FIELD(setEnableSubtitleEdit, isEnableSubtitleEdit, subtitleEnable, true),
    FIELD(setSubtitlePos, subtitlePos, position, 67u),
    FIELD(setEnableWatermark, isEnableWatermark, watermarkEnable, true),
    FIELD(setTypeOfWatermark, typeOfWatermark, watermarkType, 2u),
    FIELD(setImagePathOfWatermark, imagePathOfWatermark, watermarkImagePath, QStringLiteral("/marks/logo.png")),
    FIELD(setTextOfWatermark, textOfWatermark, watermarkText, QStringLiteral("mark")),
    FIELD(setWatermarkTransparency, watermarkTransparency, watermarkTransparency, 35u),
    FIELD(setTextWatermarkFont, textWatermarkFont, watermarkFont, std::optional<QFont>(kFont)),
    FIELD(setTextWatermarkColor, textWatermarkColor, watermarkColor, kColor),
};

#undef FIELD

// Every field through the protocol on a fresh item; each lands in the setting the item edits.
void checkEveryField(const std::function<std::shared_ptr<KWVideoEditProtocol>()> &makeItem)
{
    for (const Field &field : kFields) {
        SCOPED_TRACE(field.name);
        const std::shared_ptr<KWVideoEditProtocol> item = makeItem();
        EXPECT_FALSE(field.readBack(*item));
        field.set(*item);
        EXPECT_TRUE(field.readBack(*item));
        EXPECT_TRUE(field.stored(*item->editSetting()));
    }
}

} // namespace

TEST(KWVideoEditForwarding, EveryFieldReachesTheFileItemsSetting)
{
    checkEveryField([] { return KWFileNode::createNode(); });
    checkEveryField([] { return KWFileNode::createNode<KWFileGroupNode>(); });
}

TEST(KWVideoEditForwarding, EveryFieldReachesTheSelectedTitlesSetting)
{
    checkEveryField([] {
        auto node = std::make_shared<KWDVDNode>();
        for (int i = 0; i < 2; ++i)
            node->children().append(KWDVDTitle::title());
        node->setTitleSelected(1);
        return node;
    });
}
