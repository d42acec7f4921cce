#pragma once
// The crop selector: a rectangle selector with crop presets read from the application folder
// (Contents/Resources/configFiles/cropConfigure.plist) and an aspect ratio kept while dragging.

#include "Utilities/AreaSelect/KWAreaSelector.h"

#include <QtCore/QVariant>

// Keys of one preset of cropConfigure.plist.
inline constexpr char kZQCropCfgName[] = "ZQCropCfgName";
inline constexpr char kZQCropCfgCode[] = "ZQCropCfgCode";
inline constexpr char kZQCropCfgWidth[] = "ZQCropCfgWidth";
inline constexpr char kZQCropCfgHeight[] = "ZQCropCfgHeight";

// Kinds of preset.
enum KWCropPresetKind {
    KWCropPresetFixedRatio = 0,        // the ratio applies at the next drag
    KWCropPresetFittedRatio = 1,       // the ratio, fitted into the picture and centred
    KWCropPresetKeepShape = 2,         // the current area's ratio
    KWCropPresetWholePicture = 3,      // the whole picture
    KWCropPresetBlackBorders = 100,    // the picture without its black borders
};

class KWAreaSelectView : public KWAreaSelector {
    Q_OBJECT
public:
    // Reads the preset list once (none when the file is missing or unreadable).
    explicit KWAreaSelectView(const QSize &size, QWidget *parent = nullptr);

    // The preset list as read: an array of dictionaries.
    const QVariantList &cropConfigItems() const { return m_cropConfigItems; }
    // Replaces the preset list (the shipped file is read by the constructor).
    void setCropConfigItems(const QVariantList &items) { m_cropConfigItems = items; }
    static QString cropConfigPath();
    static QVariantList readCropConfigItems(const QString &path);

    // The ratio kept while dragging; the zero size means free.
    QSizeF aspect() const { return m_aspect; }
    void setAspect(const QSizeF &aspect) { m_aspect = aspect; }

    // Applies the preset at that index; choosing the current index again does nothing, except
    // index 1 (black borders), which always applies again. An index outside the list acts as a
    // free ratio.
    int selectedAspect() const { return m_selectedAspect; }
    void setSelectedAspect(int index);

    // The area as fractions of the bounds (x / W, y / H, w / W, h / H), origin at the lower left.
    QRectF selectionAreaPercentage() const;

    void setSelectionArea(const QRectF &area) override;

    // A size fitted into the bounds at its ratio and centred.
    static QRectF fittedRect(const QSizeF &ratio, const QSizeF &bounds);

protected:
    QRectF constraintForSelectArea(const QRectF &proposed) override;

private:
    QSizeF m_aspect{0, 0};
    int m_selectedAspect = 0;
    QVariantList m_cropConfigItems;
};
