#pragma once
// The edits of an item as the video editor and Apply to All see them, alike for file items and
// DVD items. Times are seconds and rectangles pixels of the selected video track; the item
// stores them as fractions of that track (KWBaseEditSetting).

#include "model/KWBaseEditSetting.h"

#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

// The shortest trimmed section in seconds: an item of this length or shorter cannot be trimmed
// (the whole item is its shortest section). An item of unknown length (0) can.
inline constexpr int kKWShortestTrimSection = 20;
inline bool KWCanTrimDuration(int seconds)
{
    return seconds <= 0 || seconds > kKWShortestTrimSection;
}
// A trim section in whole seconds, widened to what the editor accepts on an item of the given
// length: at least kKWShortestTrimSection seconds, grown at its end while the item lasts, then at
// its start. Sections of items of unknown length or too short to be trimmed stay as they are.
inline std::pair<unsigned, unsigned> KWTrimSectionWithinShortest(unsigned start, unsigned end, int seconds)
{
    if (seconds <= kKWShortestTrimSection)
        return {start, end};
    const unsigned whole = unsigned(seconds);
    const unsigned shortest = unsigned(kKWShortestTrimSection);
    end = std::min(end, whole);
    start = std::min(start, end);
    if (end - start >= shortest)
        return {start, end};
    end = std::min(start + shortest, whole);
    start = end - shortest;
    return {start, end};
}

class KWVideoEditProtocol {
public:
    virtual ~KWVideoEditProtocol() = default;

    virtual void resetGeneral() = 0;
    virtual void resetTrim() = 0;
    virtual void resetCrop() = 0;
    // Replaces the path of the external subtitle, or appends a new external subtitle; the
    // subtitle choice does not change.
    virtual void addExtraSubtitle(const QString &path) = 0;
    // While subtitles are enabled: chooses the track at index (the last track when
    // extraSubtitle), or none when the index is past the tracks. Disabled: chooses none.
    virtual void selectSubtitleAtIndexExtraSubtitle(unsigned index, bool extraSubtitle) = 0;
    // A display aspect forced on the player; (-1, -1) for none.
    virtual QSizeF aspectOfSelectedVideoTrack() const = 0;
    // The item's own setting object.
    virtual std::shared_ptr<KWBaseEditSetting> editSetting() const = 0;
    // Stores a copy of the setting (made by the setting's own class).
    virtual void setEditSetting(const std::shared_ptr<KWBaseEditSetting> &setting) = 0;

    virtual bool isMirror() const = 0;
    virtual void setMirror(bool mirror) = 0;
    virtual unsigned rotationAngle() const = 0;
    virtual void setRotationAngle(int angle) = 0;
    virtual bool isEnableGeneral() const = 0;
    virtual void setEnableGeneral(bool enable) = 0;
    virtual unsigned generalVolume() const = 0;
    virtual void setGeneralVolume(unsigned volume) = 0;
    virtual bool isEnableTrimming() const = 0;
    virtual void setEnableTrimming(bool enable) = 0;
    virtual unsigned trimStartTime() const = 0;
    virtual void setTrimStartTime(int seconds) = 0;
    virtual unsigned trimEndTime() const = 0;
    virtual void setTrimEndTime(unsigned seconds) = 0;
    virtual bool isEnableCrop() const = 0;
    virtual void setEnableCrop(bool enable) = 0;
    virtual bool isCropLetterboxAuto() const = 0;
    virtual void setCropLetterboxAuto(bool automatic) = 0;
    virtual unsigned indexOfCropAspect() const = 0;
    virtual void setIndexOfCropAspect(unsigned index) = 0;
    virtual KWFloatRect cropRect() const = 0;
    virtual void setCropRect(const KWFloatRect &rect) = 0;
    virtual bool autoExpandToProfileRes() const = 0;
    virtual void setAutoExpandToProfileRes(bool expand) = 0;
    virtual bool isEnableEffect() const = 0;
    virtual void setEnableEffect(bool enable) = 0;
    virtual unsigned indexOfEffect() const = 0;
    virtual void setIndexOfEffect(unsigned index) = 0;
    virtual bool isEnableSubtitleEdit() const = 0;
    virtual void setEnableSubtitleEdit(bool enable) = 0;
    // 0 an inner subtitle (or none) is chosen, 1 an external one (or the item has no inner one).
    virtual int indexOfSubtitleType() const = 0;
    virtual int indexOfInnerSubtitle() const = 0;
    virtual QStringList innerSubtitlesName() const = 0;
    virtual QString extraSubtitlePath() const = 0;
    virtual void setExtraSubtitlePath(const QString &path) = 0;
    virtual QString extraSubtitleCodePage() const = 0;
    virtual void setExtraSubtitleCodePage(const QString &codePage) = 0;
    virtual QString extraSubtitleLanguage() const = 0;
    virtual void setExtraSubtitleLanguage(const QString &language) = 0;
    virtual unsigned extraSubtitleFontSize() const = 0;
    virtual void setExtraSubtitleFontSize(unsigned size) = 0;
    virtual unsigned subtitlePos() const = 0;
    virtual void setSubtitlePos(unsigned position) = 0;
    virtual bool isEnableWatermark() const = 0;
    virtual void setEnableWatermark(bool enable) = 0;
    virtual unsigned typeOfWatermark() const = 0;
    virtual void setTypeOfWatermark(unsigned type) = 0;
    virtual QString imagePathOfWatermark() const = 0;
    virtual void setImagePathOfWatermark(const QString &path) = 0;
    virtual QString textOfWatermark() const = 0;
    virtual void setTextOfWatermark(const QString &text) = 0;
    virtual unsigned watermarkTransparency() const = 0;
    virtual void setWatermarkTransparency(unsigned transparency) = 0;
    virtual KWFloatRect watermarkRect() const = 0;
    virtual void setWatermarkRect(const KWFloatRect &rect) = 0;
    virtual std::optional<QFont> textWatermarkFont() const = 0;
    virtual void setTextWatermarkFont(const std::optional<QFont> &font) = 0;
    virtual QColor textWatermarkColor() const = 0;
    virtual void setTextWatermarkColor(const QColor &color) = 0;
    virtual QSizeF resolutionOfSelectedVideoTrack() const = 0;
    virtual void setResolutionOfSelectedVideoTrack(const QSizeF &size) = 0;
    virtual int currentVideoTrackDuration() const = 0;
    virtual void setCurrentVideoTrackDuration(int seconds) = 0;
};
