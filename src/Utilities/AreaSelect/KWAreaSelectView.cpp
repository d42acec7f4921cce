/*
 * Adds crop presets and a kept ratio to the rectangle selector. The constructor loads the preset
 * list, and setSelectedAspect() turns one entry into a value for m_aspect and, for some kinds, a
 * new area that the delegate is told about. During a drag the base class passes each proposed
 * rectangle through constraintForSelectArea(), which applies m_aspect; a zero width or height
 * there leaves the drag free.
 */
#include "Utilities/AreaSelect/KWAreaSelectView.h"

#include "Utilities/KWLog.h"
#include "platform/KWBundle.h"
#include "platform/KWPropertyList.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTimer>

#include <cmath>

namespace {
constexpr int kBlackBorderIndex = 1;
// Height differences up to this count as unchanged, so rounding noise does not turn a sideways
// drag into a vertical one.
constexpr qreal kHeightChangeEpsilon = 0.0001;
} // namespace

KWAreaSelectView::KWAreaSelectView(const QSize &size, QWidget *parent)
    : KWAreaSelector(size, parent)
    , m_cropConfigItems(readCropConfigItems(cropConfigPath()))
{
    // The base constructor sets the starting area without placing the cells, so they get their
    // first frames here.
    refreshDragCellPosition();
}

QString KWAreaSelectView::cropConfigPath()
{
    return KWBundleResourcePath(QStringLiteral("configFiles/cropConfigure.plist"));
}

QVariantList KWAreaSelectView::readCropConfigItems(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        KWLog("Crop presets %@ are missing; the crop area stays free.", path);
        return {};
    }
    QString error;
    const QVariant root = KWPropertyList::readFile(path, &error);
    // A readable file whose root is not a list, such as a dictionary, is handled like a failed
    // read and gives an empty list.
    if (root.typeId() != QMetaType::QVariantList) {
        KWLog("Crop presets %@ cannot be read (%@); the crop area stays free.", path, error);
        return {};
    }
    return root.toList();
}

// The side that takes the larger share of the bounds is filled and the other follows. For 16 x 9
// in 400 x 300 the shares are 0.04 and 0.03, so the width is filled, the height is 9 / 0.04 = 225
// and y is (300 - 225) / 2 = 37.5.
QRectF KWAreaSelectView::fittedRect(const QSizeF &ratio, const QSizeF &bounds)
{
    const qreal W = bounds.width(), H = bounds.height();
    qreal rw = W != 0 ? ratio.width() / W : 0;
    qreal rh = H != 0 ? ratio.height() / H : 0;
    // A zero share becomes 1 because the shares are divisors below.
    if (rw == 0)
        rw = 1;
    if (rh == 0)
        rh = 1;
    if (rw > rh)
        return QRectF(0, (H - ratio.height() / rw) / 2, W, ratio.height() / rw);
    return QRectF((W - ratio.width() / rh) / 2, 0, ratio.width() / rh, H);
}

void KWAreaSelectView::setSelectedAspect(int index)
{
    // The exempt preset gets its area from the delegate, whose answer can differ between calls.
    // The exemption goes by position in the list, not by the preset's kind code.
    if (index != kBlackBorderIndex && index == m_selectedAspect)
        return;
    // A stored index can outlive a longer list: outside the list it acts as a free ratio.
    QVariantMap preset;
    if (index >= 0 && index < m_cropConfigItems.size())
        preset = m_cropConfigItems.at(index).toMap();
    // Missing keys read as 0, so an empty preset becomes a fixed ratio of 0 x 0, which
    // constraintForSelectArea() treats as free.
    const int kind = preset.value(QLatin1String(kZQCropCfgCode), 0).toInt();
    const QSizeF ratio(preset.value(QLatin1String(kZQCropCfgWidth), 0).toDouble(),
                       preset.value(QLatin1String(kZQCropCfgHeight), 0).toDouble());
    switch (kind) {
    case KWCropPresetFixedRatio:
        m_aspect = ratio;
        break;
    case KWCropPresetFittedRatio:
        m_aspect = ratio;
        setSelectionArea(fittedRect(ratio, size()));
        selectAreaDidChanged();
        break;
    case KWCropPresetKeepShape:
        // Only the quotient of the two sides matters, so a plain size serves as a ratio: 320 x 240
        // keeps 4:3.
        m_aspect = m_selectionArea.size();
        break;
    case KWCropPresetWholePicture:
        m_aspect = size();
        setSelectionArea(boundsArea());
        selectAreaDidChanged();
        break;
    case KWCropPresetBlackBorders: {
        KWAreaSelectorDelegate *target = delegate();
        // Without a delegate or a detected picture the area and ratio stay as they were, but the
        // index is still stored below.
        if (!target || !target->canCropBlackRegion())
            break;
        const std::optional<QRectF> picture = target->rectByCoppingBlackRegion();
        if (!picture)
            break;
        // The detected picture where it is: uneven bars keep the area over the picture.
        setSelectionArea(picture->intersected(boundsArea()));
        m_aspect = QSizeF(0, 0);
        // Runs from the event loop, after the new index is stored, and is dropped if the selector
        // is destroyed first.
        QTimer::singleShot(0, this, [this] { selectAreaDidChanged(); });
        break;
    }
    default:
        break;
    }
    m_selectedAspect = index;
}

QRectF KWAreaSelectView::selectionAreaPercentage() const
{
    const qreal W = width(), H = height();
    // An empty selector has no fractions to give, and this keeps the divisions from dividing by
    // zero.
    if (W <= 0 || H <= 0)
        return QRectF();
    return QRectF(m_selectionArea.x() / W, m_selectionArea.y() / H, m_selectionArea.width() / W,
                  m_selectionArea.height() / H);
}

void KWAreaSelectView::setSelectionArea(const QRectF &area)
{
    // The base only stores the area; without the refresh, drawing and hit tests would go on using
    // the old cell frames.
    KWAreaSelector::setSelectionArea(area);
    refreshDragCellPosition();
}

// If the height changed, it leads and the width follows, so a corner drag ignores its own width;
// otherwise the width leads. At 16:9, widening 320 x 180 to 336 gives a height of 189. Moving the
// area also passes here, so a 100 x 100 area takes the shape 100 x 56.25 on its first move.
QRectF KWAreaSelectView::constraintForSelectArea(const QRectF &proposed)
{
    if (m_aspect.width() == 0 || m_aspect.height() == 0)
        return proposed;
    const QRectF current = m_selectionArea;
    qreal w = proposed.width(), h = proposed.height();
    if (std::abs(h - current.height()) > kHeightChangeEpsilon) {
        w = h * m_aspect.width() / m_aspect.height();
        // A derived side that would cross the right or top edge cancels the whole step rather than
        // being shortened, which would break the ratio.
        if (proposed.x() + w > width())
            return current;
    } else {
        h = w * m_aspect.height() / m_aspect.width();
        if (proposed.y() + h > height())
            return current;
    }
    return QRectF(proposed.x(), proposed.y(), w, h);
}
