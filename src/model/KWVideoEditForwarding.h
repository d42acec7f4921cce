#pragma once
// The edit operations that read or write one field of the setting an item's edits act on,
// written once for every kind of item that the video editor edits. An item names that setting
// (editTarget(): a file item its own setting, a DVD item its selected title's) and implements
// the rest of KWVideoEditProtocol itself: the resets of its setting class, the conversions
// between the editor's seconds and pixels and the stored fractions, the subtitle choice and
// settings copied from other items.

#include "model/KWBaseEditSetting.h"
#include "model/KWVideoEditProtocol.h"

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <optional>

class KWVideoEditForwarding : public KWVideoEditProtocol {
public:
    bool isMirror() const override { return editTarget().mirror(); }
    void setMirror(bool v) override { editTarget().setMirror(v); }
    unsigned rotationAngle() const override { return static_cast<unsigned>(editTarget().rotationAngle()); }
    void setRotationAngle(int v) override { editTarget().setRotationAngle(v); }
    bool isEnableGeneral() const override { return editTarget().generalEnable(); }
    void setEnableGeneral(bool v) override { editTarget().setGeneralEnable(v); }
    unsigned generalVolume() const override { return editTarget().volume(); }
    void setGeneralVolume(unsigned v) override { editTarget().setVolume(v); }
    bool isEnableTrimming() const override { return editTarget().trimEnable(); }
    void setEnableTrimming(bool v) override { editTarget().setTrimEnable(v); }
    bool isEnableCrop() const override { return editTarget().cropEnable(); }
    void setEnableCrop(bool v) override { editTarget().setCropEnable(v); }
    bool isCropLetterboxAuto() const override { return editTarget().cropLetterboxAuto(); }
    void setCropLetterboxAuto(bool v) override { editTarget().setCropLetterboxAuto(v); }
    unsigned indexOfCropAspect() const override { return editTarget().indexOfCropAspect(); }
    void setIndexOfCropAspect(unsigned v) override { editTarget().setIndexOfCropAspect(v); }
    bool autoExpandToProfileRes() const override { return editTarget().autoExpandToProfile(); }
    void setAutoExpandToProfileRes(bool v) override { editTarget().setAutoExpandToProfile(v); }
    bool isEnableEffect() const override { return editTarget().effectEnable(); }
    void setEnableEffect(bool v) override { editTarget().setEffectEnable(v); }
    unsigned indexOfEffect() const override { return editTarget().indexOfEffect(); }
    void setIndexOfEffect(unsigned v) override { editTarget().setIndexOfEffect(v); }
    bool isEnableSubtitleEdit() const override { return editTarget().subtitleEnable(); }
    void setEnableSubtitleEdit(bool v) override { editTarget().setSubtitleEnable(v); }
    unsigned subtitlePos() const override { return editTarget().position(); }
    void setSubtitlePos(unsigned v) override { editTarget().setPosition(v); }
    bool isEnableWatermark() const override { return editTarget().watermarkEnable(); }
    void setEnableWatermark(bool v) override { editTarget().setWatermarkEnable(v); }
    unsigned typeOfWatermark() const override { return editTarget().watermarkType(); }
    void setTypeOfWatermark(unsigned v) override { editTarget().setWatermarkType(v); }
    QString imagePathOfWatermark() const override { return editTarget().watermarkImagePath(); }
    void setImagePathOfWatermark(const QString &v) override { editTarget().setWatermarkImagePath(v); }
    QString textOfWatermark() const override { return editTarget().watermarkText(); }
    void setTextOfWatermark(const QString &v) override { editTarget().setWatermarkText(v); }
    unsigned watermarkTransparency() const override { return editTarget().watermarkTransparency(); }
    void setWatermarkTransparency(unsigned v) override { editTarget().setWatermarkTransparency(v); }
    std::optional<QFont> textWatermarkFont() const override { return editTarget().watermarkFont(); }
    void setTextWatermarkFont(const std::optional<QFont> &v) override { editTarget().setWatermarkFont(v); }
    QColor textWatermarkColor() const override { return editTarget().watermarkColor(); }
    void setTextWatermarkColor(const QColor &v) override { editTarget().setWatermarkColor(v); }

protected:
    // The setting the edits act on now; an item always has one. Items may narrow the return type
    // to their own setting class.
    virtual KWBaseEditSetting &editTarget() const = 0;
};
