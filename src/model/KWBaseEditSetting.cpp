#include "model/KWBaseEditSetting.h"

#include <cmath>

#include <QtGui/QFontDatabase>

std::shared_ptr<KWBaseEditSetting> KWBaseEditSetting::clone() const
{
    auto copy = std::make_shared<KWBaseEditSetting>();
    copy->copyEditFieldsFrom(*this);
    return copy;
}

void KWBaseEditSetting::copyEditFieldsFrom(const KWBaseEditSetting &other)
{
    m_rotationAngle = other.m_rotationAngle;
    m_mirror = other.m_mirror;
    m_generalEnable = other.m_generalEnable;
    m_subtitleEnable = other.m_subtitleEnable;
    m_trimEnable = other.m_trimEnable;
    m_cropEnable = other.m_cropEnable;
    m_effectEnable = other.m_effectEnable;
    m_watermarkEnable = other.m_watermarkEnable;
    m_forceSubOnly = other.m_forceSubOnly;
    m_volume = other.m_volume;
    m_position = other.m_position;
    m_trimStartPercent = other.m_trimStartPercent;
    m_trimEndPercent = other.m_trimEndPercent;
    m_cropLetterboxAuto = other.m_cropLetterboxAuto;
    m_indexOfCropAspect = other.m_indexOfCropAspect;
    m_cropRectPercent = other.m_cropRectPercent;
    m_autoExpandToProfile = other.m_autoExpandToProfile;
    m_indexOfEffect = other.m_indexOfEffect;
    m_watermarkType = other.m_watermarkType;
    m_watermarkImagePath = other.m_watermarkImagePath;
    m_watermarkText = other.m_watermarkText;
    m_watermarkRectPercent = other.m_watermarkRectPercent;
    m_watermarkTransparency = other.m_watermarkTransparency;
    // Applying one item's edits to all items must not restyle the others' text watermark.
    m_watermarkFont = other.m_watermarkFont;
    m_watermarkColor = other.m_watermarkColor;
}

QFont KWNodeSetting::defaultWatermarkFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(120);
    return font;
}

KWNodeSetting::KWNodeSetting()
{
    resetGeneralEdit();
    resetSubtitleEdit();
    resetTrimEdit();
    resetCropEdit();
    resetEffectEdit();
    resetWatermarkEdit();
}

std::shared_ptr<KWBaseEditSetting> KWNodeSetting::clone() const
{
    auto copy = std::make_shared<KWNodeSetting>();
    copy->m_videoIndex = m_videoIndex;
    copy->m_audioIndex = m_audioIndex;
    copy->copyEditFieldsFrom(*this);
    return copy;
}

void KWNodeSetting::resetGeneralEdit()
{
    setVolume(100);
}

void KWNodeSetting::resetSubtitleEdit()
{
    setPosition(100);
}

void KWNodeSetting::resetTrimEdit()
{
    setTrimEnable(false);
    setTrimStartPercent(0);
    setTrimEndPercent(1);
}

void KWNodeSetting::resetCropEdit()
{
    setCropEnable(false);
    setCropLetterboxAuto(false);
    setIndexOfCropAspect(1);
    setCropRectPercent({0, 0, 1, 1});
}

void KWNodeSetting::resetEffectEdit()
{
    setEffectEnable(false);
    setIndexOfEffect(0);
}

void KWNodeSetting::resetWatermarkEdit()
{
    setWatermarkEnable(false);
    setWatermarkType(1);
    setWatermarkImagePath(QString());
    setWatermarkText(QString());
    setWatermarkRectPercent({0.3f, 0.3f, 0.3f, 0.3f});
    setWatermarkTransparency(30);
    setWatermarkFont(defaultWatermarkFont());
    setWatermarkColor(defaultWatermarkColor());
}

unsigned KWBaseEditSetting::wholeSecondsOf(float fraction, double duration)
{
    // The fraction was stored in single precision: 5 / 10 s may read back as 4.9999998 s.
    const double product = double(fraction) * duration + 0.001;
    if (!std::isfinite(product) || product < 1.0)
        return 0;
    return product >= 4294967295.0 ? 4294967295u : static_cast<unsigned>(std::floor(product));
}
