#pragma once
// What the user asked to change in an item: rotation, mirror, trim, crop, effect, watermark,
// subtitle options and volume. Times and rectangles are fractions of the selected video track
// (its duration, width and height), so a setting stays meaningful when copied to another item.

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <memory>
#include <optional>

// A rectangle of four single-precision fractions (x, y, width, height).
struct KWFloatRect {
    float x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const KWFloatRect &, const KWFloatRect &) = default;
};

class KWBaseEditSetting {
public:
    KWBaseEditSetting() = default;
    virtual ~KWBaseEditSetting() = default;

    // A copy of the receiver's own class: the copy starts from that class's creation values and
    // takes every edit field, the watermark font and colour included.
    virtual std::shared_ptr<KWBaseEditSetting> clone() const;

    int rotationAngle() const { return m_rotationAngle; }
    void setRotationAngle(int v) { m_rotationAngle = v; }
    bool mirror() const { return m_mirror; }
    void setMirror(bool v) { m_mirror = v; }
    bool generalEnable() const { return m_generalEnable; }
    void setGeneralEnable(bool v) { m_generalEnable = v; }
    bool subtitleEnable() const { return m_subtitleEnable; }
    void setSubtitleEnable(bool v) { m_subtitleEnable = v; }
    bool trimEnable() const { return m_trimEnable; }
    void setTrimEnable(bool v) { m_trimEnable = v; }
    bool cropEnable() const { return m_cropEnable; }
    void setCropEnable(bool v) { m_cropEnable = v; }
    bool effectEnable() const { return m_effectEnable; }
    void setEffectEnable(bool v) { m_effectEnable = v; }
    bool watermarkEnable() const { return m_watermarkEnable; }
    void setWatermarkEnable(bool v) { m_watermarkEnable = v; }
    bool forceSubOnly() const { return m_forceSubOnly; }
    void setForceSubOnly(bool v) { m_forceSubOnly = v; }
    unsigned volume() const { return m_volume; }
    void setVolume(unsigned v) { m_volume = v; }
    // What a conversion applies of the general settings: the volume and the turns count only while
    // they are enabled; switched off, the neutral values (100 %, no turn, no mirror) stand in and
    // the stored ones wait for the switch to come back on.
    unsigned appliedVolume() const { return m_generalEnable ? m_volume : kNeutralVolume; }
    int appliedRotationAngle() const { return m_generalEnable ? m_rotationAngle : 0; }
    bool appliedMirror() const { return m_generalEnable && m_mirror; }
    static constexpr unsigned kNeutralVolume = 100;
    // Vertical subtitle position in percent of the picture height: 67 top, 78 centre, 100 bottom.
    unsigned position() const { return m_position; }
    void setPosition(unsigned v) { m_position = v; }
    float trimStartPercent() const { return m_trimStartPercent; }
    void setTrimStartPercent(float v) { m_trimStartPercent = v; }
    float trimEndPercent() const { return m_trimEndPercent; }
    void setTrimEndPercent(float v) { m_trimEndPercent = v; }
    // The trim points in whole seconds of a track or title of the given length. Every reader of
    // the trim (the editor's times, the builders, the progress range) goes through these, so a
    // whole second stored as a single-precision fraction comes back whole.
    unsigned trimStartSeconds(double duration) const { return wholeSecondsOf(m_trimStartPercent, duration); }
    unsigned trimEndSeconds(double duration) const { return wholeSecondsOf(m_trimEndPercent, duration); }
    // floor(fraction x duration + 0.001), 0 for negative or non-finite products.
    static unsigned wholeSecondsOf(float fraction, double duration);
    bool cropLetterboxAuto() const { return m_cropLetterboxAuto; }
    void setCropLetterboxAuto(bool v) { m_cropLetterboxAuto = v; }
    unsigned indexOfCropAspect() const { return m_indexOfCropAspect; }
    void setIndexOfCropAspect(unsigned v) { m_indexOfCropAspect = v; }
    KWFloatRect cropRectPercent() const { return m_cropRectPercent; }
    void setCropRectPercent(const KWFloatRect &v) { m_cropRectPercent = v; }
    bool autoExpandToProfile() const { return m_autoExpandToProfile; }
    void setAutoExpandToProfile(bool v) { m_autoExpandToProfile = v; }
    unsigned indexOfEffect() const { return m_indexOfEffect; }
    void setIndexOfEffect(unsigned v) { m_indexOfEffect = v; }
    // 0 image watermark, 1 text watermark.
    unsigned watermarkType() const { return m_watermarkType; }
    void setWatermarkType(unsigned v) { m_watermarkType = v; }
    QString watermarkImagePath() const { return m_watermarkImagePath; }
    void setWatermarkImagePath(const QString &v) { m_watermarkImagePath = v; }
    QString watermarkText() const { return m_watermarkText; }
    void setWatermarkText(const QString &v) { m_watermarkText = v; }
    KWFloatRect watermarkRectPercent() const { return m_watermarkRectPercent; }
    void setWatermarkRectPercent(const KWFloatRect &v) { m_watermarkRectPercent = v; }
    unsigned watermarkTransparency() const { return m_watermarkTransparency; }
    void setWatermarkTransparency(unsigned v) { m_watermarkTransparency = v; }
    // Absent (nullopt) until set.
    std::optional<QFont> watermarkFont() const { return m_watermarkFont; }
    void setWatermarkFont(const std::optional<QFont> &v) { m_watermarkFont = v; }
    // Invalid until set.
    QColor watermarkColor() const { return m_watermarkColor; }
    void setWatermarkColor(const QColor &v) { m_watermarkColor = v; }

protected:
    // Copies every edit field of other into this object.
    void copyEditFieldsFrom(const KWBaseEditSetting &other);

private:
    int m_rotationAngle = 0;
    bool m_mirror = false;
    bool m_generalEnable = true;
    bool m_subtitleEnable = false;
    bool m_trimEnable = false;
    bool m_cropEnable = false;
    bool m_effectEnable = false;
    bool m_watermarkEnable = false;
    bool m_forceSubOnly = false;
    unsigned m_volume = 0;
    unsigned m_position = 100;
    float m_trimStartPercent = 0;
    float m_trimEndPercent = 0;
    bool m_cropLetterboxAuto = false;
    unsigned m_indexOfCropAspect = 0;
    KWFloatRect m_cropRectPercent;
    bool m_autoExpandToProfile = false;
    unsigned m_indexOfEffect = 0;
    unsigned m_watermarkType = 0;
    QString m_watermarkImagePath;
    QString m_watermarkText;
    KWFloatRect m_watermarkRectPercent;
    unsigned m_watermarkTransparency = 0;
    std::optional<QFont> m_watermarkFont;
    QColor m_watermarkColor;
};

// The edit setting of a file item: the edit fields plus the chosen video, audio and subtitle
// track indexes (inner tracks first, then the external ones appended after them).
class KWNodeSetting : public KWBaseEditSetting {
public:
    KWNodeSetting();

    // A copy with the video and audio indexes and every edit field; the subtitle index is not
    // carried (a copy has -1).
    std::shared_ptr<KWBaseEditSetting> clone() const override;
    std::shared_ptr<KWNodeSetting> copy() const { return std::static_pointer_cast<KWNodeSetting>(clone()); }

    void resetGeneralEdit();
    void resetSubtitleEdit();
    void resetTrimEdit();
    void resetCropEdit();
    void resetEffectEdit();
    void resetWatermarkEdit();

    int videoIndex() const { return m_videoIndex; }
    void setVideoIndex(int v) { m_videoIndex = v; }
    // -1: no audio.
    int audioIndex() const { return m_audioIndex; }
    void setAudioIndex(int v) { m_audioIndex = v; }
    // -1: no subtitle.
    int subtitleIndex() const { return m_subtitleIndex; }
    void setSubtitleIndex(int v) { m_subtitleIndex = v; }

    // The defaults of a text watermark: the system font at 120 points, red.
    static QFont defaultWatermarkFont();
    static QColor defaultWatermarkColor() { return QColor(Qt::red); }

private:
    int m_videoIndex = 0;
    int m_audioIndex = 0;
    int m_subtitleIndex = -1;
};

// The output name (base name, no folder or extension) and the tags written into the output.
class KWNodeInfo {
public:
    std::shared_ptr<KWNodeInfo> copy() const { return std::make_shared<KWNodeInfo>(*this); }

    QString outputName() const { return m_outputName; }
    void setOutputName(const QString &v) { m_outputName = v; }
    QString displayName() const { return m_displayName; }
    void setDisplayName(const QString &v) { m_displayName = v; }
    QString artist() const { return m_artist; }
    void setArtist(const QString &v) { m_artist = v; }
    QString comments() const { return m_comments; }
    void setComments(const QString &v) { m_comments = v; }
    QString genre() const { return m_genre; }
    void setGenre(const QString &v) { m_genre = v; }
    // The extension a profile last gave the output name, null until a profile gives one: the next
    // profile takes off this extension rather than only a known media extension, so that a name
    // such as "Lecture 3.1" keeps its dotted tail.
    QString profileExtension() const { return m_profileExtension; }
    void setProfileExtension(const QString &v) { m_profileExtension = v; }

private:
    QString m_outputName;
    QString m_displayName;
    QString m_artist;
    QString m_comments;
    QString m_genre;
    QString m_profileExtension;
};
