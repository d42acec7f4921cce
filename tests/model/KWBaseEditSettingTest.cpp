#include "model/KWBaseEditSetting.h"

#include <gtest/gtest.h>

namespace {

TEST(KWBaseEditSetting, PlainCreationValues)
{
    KWBaseEditSetting s;
    EXPECT_EQ(s.position(), 100u);
    EXPECT_TRUE(s.generalEnable());
    EXPECT_EQ(s.volume(), 0u);
    EXPECT_EQ(s.trimEndPercent(), 0.0f);
    EXPECT_EQ(s.cropRectPercent(), KWFloatRect{});
    EXPECT_FALSE(s.watermarkFont().has_value());
    EXPECT_FALSE(s.watermarkColor().isValid());
}

TEST(KWNodeSetting, CreationValues)
{
    KWNodeSetting s;
    EXPECT_EQ(s.volume(), 100u);
    EXPECT_EQ(s.position(), 100u);
    EXPECT_EQ(s.trimStartPercent(), 0.0f);
    EXPECT_EQ(s.trimEndPercent(), 1.0f);
    EXPECT_EQ(s.cropRectPercent(), (KWFloatRect{0, 0, 1, 1}));
    EXPECT_EQ(s.indexOfCropAspect(), 1u);
    EXPECT_EQ(s.watermarkType(), 1u);
    EXPECT_EQ(s.watermarkRectPercent(), (KWFloatRect{0.3f, 0.3f, 0.3f, 0.3f}));
    EXPECT_EQ(s.watermarkTransparency(), 30u);
    ASSERT_TRUE(s.watermarkFont().has_value());
    EXPECT_EQ(s.watermarkFont()->pointSizeF(), 120.0);
    EXPECT_EQ(s.watermarkColor(), QColor(Qt::red));
    EXPECT_TRUE(s.generalEnable());
    EXPECT_EQ(s.videoIndex(), 0);
    EXPECT_EQ(s.audioIndex(), 0);
    EXPECT_EQ(s.subtitleIndex(), -1);
}

KWNodeSetting editedSetting()
{
    KWNodeSetting s;
    s.setRotationAngle(90);
    s.setMirror(true);
    s.setGeneralEnable(false);
    s.setSubtitleEnable(true);
    s.setTrimEnable(true);
    s.setCropEnable(true);
    s.setEffectEnable(true);
    s.setWatermarkEnable(true);
    s.setForceSubOnly(true);
    s.setVolume(40);
    s.setPosition(67);
    s.setTrimStartPercent(0.25f);
    s.setTrimEndPercent(0.75f);
    s.setCropLetterboxAuto(true);
    s.setIndexOfCropAspect(3);
    s.setCropRectPercent({0.1f, 0.2f, 0.5f, 0.6f});
    s.setAutoExpandToProfile(true);
    s.setIndexOfEffect(4);
    s.setWatermarkType(0);
    s.setWatermarkImagePath(QStringLiteral("/pics/logo.png"));
    s.setWatermarkText(QStringLiteral("hello"));
    s.setWatermarkRectPercent({0.05f, 0.05f, 0.2f, 0.1f});
    s.setWatermarkTransparency(55);
    QFont font;
    font.setPointSize(24);
    s.setWatermarkFont(font);
    s.setWatermarkColor(Qt::blue);
    s.setVideoIndex(1);
    s.setAudioIndex(2);
    s.setSubtitleIndex(2);
    return s;
}

TEST(KWNodeSetting, CopyCarriesEveryFieldButTheSubtitleIndex)
{
    const KWNodeSetting s = editedSetting();
    const auto c = s.copy();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->rotationAngle(), 90);
    EXPECT_TRUE(c->mirror());
    EXPECT_FALSE(c->generalEnable());
    EXPECT_TRUE(c->subtitleEnable());
    EXPECT_TRUE(c->trimEnable());
    EXPECT_TRUE(c->cropEnable());
    EXPECT_TRUE(c->effectEnable());
    EXPECT_TRUE(c->watermarkEnable());
    EXPECT_TRUE(c->forceSubOnly());
    EXPECT_EQ(c->volume(), 40u);
    EXPECT_EQ(c->position(), 67u);
    EXPECT_EQ(c->trimStartPercent(), 0.25f);
    EXPECT_EQ(c->trimEndPercent(), 0.75f);
    EXPECT_TRUE(c->cropLetterboxAuto());
    EXPECT_EQ(c->indexOfCropAspect(), 3u);
    EXPECT_EQ(c->cropRectPercent(), (KWFloatRect{0.1f, 0.2f, 0.5f, 0.6f}));
    EXPECT_TRUE(c->autoExpandToProfile());
    EXPECT_EQ(c->indexOfEffect(), 4u);
    EXPECT_EQ(c->watermarkType(), 0u);
    EXPECT_EQ(c->watermarkImagePath(), "/pics/logo.png");
    EXPECT_EQ(c->watermarkText(), "hello");
    EXPECT_EQ(c->watermarkRectPercent(), (KWFloatRect{0.05f, 0.05f, 0.2f, 0.1f}));
    EXPECT_EQ(c->watermarkTransparency(), 55u);
    // The watermark's font and colour stay those of the edited item.
    ASSERT_TRUE(c->watermarkFont().has_value());
    EXPECT_EQ(c->watermarkFont()->pointSize(), 24);
    EXPECT_EQ(c->watermarkColor(), QColor(Qt::blue));
    EXPECT_EQ(c->videoIndex(), 1);
    EXPECT_EQ(c->audioIndex(), 2);
    EXPECT_EQ(c->subtitleIndex(), -1);

    // The copy is of the receiver's class even through the base face.
    const KWBaseEditSetting &base = s;
    EXPECT_NE(std::dynamic_pointer_cast<KWNodeSetting>(base.clone()), nullptr);
    KWBaseEditSetting plain;
    plain.setVolume(7);
    const auto plainCopy = plain.clone();
    EXPECT_EQ(std::dynamic_pointer_cast<KWNodeSetting>(plainCopy), nullptr);
    EXPECT_EQ(plainCopy->volume(), 7u);
}

TEST(KWNodeSetting, ResetsTouchOnlyTheirOwnFields)
{
    KWNodeSetting s = editedSetting();
    s.resetGeneralEdit();
    EXPECT_EQ(s.volume(), 100u);
    EXPECT_EQ(s.rotationAngle(), 90);
    EXPECT_TRUE(s.mirror());
    EXPECT_FALSE(s.generalEnable());

    s.resetSubtitleEdit();
    EXPECT_EQ(s.position(), 100u);
    EXPECT_TRUE(s.subtitleEnable());
    EXPECT_EQ(s.subtitleIndex(), 2);

    s.resetTrimEdit();
    EXPECT_FALSE(s.trimEnable());
    EXPECT_EQ(s.trimStartPercent(), 0.0f);
    EXPECT_EQ(s.trimEndPercent(), 1.0f);

    s.resetCropEdit();
    EXPECT_FALSE(s.cropEnable());
    EXPECT_FALSE(s.cropLetterboxAuto());
    EXPECT_EQ(s.indexOfCropAspect(), 1u);
    EXPECT_EQ(s.cropRectPercent(), (KWFloatRect{0, 0, 1, 1}));
    EXPECT_TRUE(s.autoExpandToProfile());

    s.resetEffectEdit();
    EXPECT_FALSE(s.effectEnable());
    EXPECT_EQ(s.indexOfEffect(), 0u);

    s.resetWatermarkEdit();
    EXPECT_FALSE(s.watermarkEnable());
    EXPECT_EQ(s.watermarkType(), 1u);
    EXPECT_TRUE(s.watermarkImagePath().isNull());
    EXPECT_TRUE(s.watermarkText().isNull());
    EXPECT_EQ(s.watermarkRectPercent(), (KWFloatRect{0.3f, 0.3f, 0.3f, 0.3f}));
    EXPECT_EQ(s.watermarkTransparency(), 30u);
    EXPECT_EQ(s.watermarkFont()->pointSizeF(), 120.0);
    EXPECT_EQ(s.watermarkColor(), QColor(Qt::red));
}

TEST(KWNodeInfo, CopyCarriesNameAndTags)
{
    KWNodeInfo info;
    info.setOutputName(QStringLiteral("out"));
    info.setDisplayName(QStringLiteral("Title"));
    info.setArtist(QStringLiteral("Artist"));
    info.setComments(QStringLiteral("Notes"));
    info.setGenre(QStringLiteral("Drama"));
    const auto c = info.copy();
    EXPECT_EQ(c->outputName(), "out");
    EXPECT_EQ(c->displayName(), "Title");
    EXPECT_EQ(c->artist(), "Artist");
    EXPECT_EQ(c->comments(), "Notes");
    EXPECT_EQ(c->genre(), "Drama");
    c->setOutputName(QStringLiteral("changed"));
    EXPECT_EQ(info.outputName(), "out");
}

} // namespace
