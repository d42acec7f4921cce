/*
 * Draws a picture stretched over the selected area, with the selection cells on top while editing
 * is on. Each change of area is followed by refreshDragCellPosition, so the cells stay with the
 * picture.
 */
#include "Utilities/AreaSelect/KWImageWatermarkView.h"

#include "Utilities/AreaSelect/KWWatermarkCenterCell.h"

#include <QtGui/QPainter>

namespace {
constexpr qreal kStartWidth = 60;
constexpr qreal kStartHeight = 40;
// With a view 400 high the area starts at y 340 and ends at 380.
constexpr qreal kStartTopGap = 60;   // from the view's top to the area's bottom
} // namespace

KWImageWatermarkView::KWImageWatermarkView(const QSize &size, QWidget *parent)
    : KWAreaSelector(size, parent)
{
    setLowerLimitSize(QSizeF(30, 30));
    KWAreaSelector::setSelectionArea(startingArea(size.height()));
    refreshDragCellPosition();
}

QRectF KWImageWatermarkView::startingArea(int viewHeight)
{
    return QRectF(0, viewHeight - kStartTopGap, kStartWidth, kStartHeight);
}

std::unique_ptr<KWCenterDragCell> KWImageWatermarkView::classOfCenterDragArea() const
{
    return std::make_unique<KWWatermarkCenterCell>();
}

void KWImageWatermarkView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void KWImageWatermarkView::setFrame(const QRect &frame)
{
    setGeometry(frame);
    // The qualified call bypasses overrides of setSelectionArea, so the cells are refreshed once,
    // by the next line.
    KWAreaSelector::setSelectionArea(startingArea(frame.height()));
    refreshDragCellPosition();
}

void KWImageWatermarkView::setSelectionArea(const QRectF &area)
{
    KWAreaSelector::setSelectionArea(area);
    refreshDragCellPosition();
}

void KWImageWatermarkView::paintEvent(QPaintEvent *)
{
    // Without a picture the outline and handles are not painted either.
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.save();
    // A transparency of 25 gives opacity 0.75. The restore below keeps this from fading the cells.
    painter.setOpacity(1.0 - m_transparency / 100.0);
    painter.drawImage(viewRectFromArea(m_selectionArea), m_image);
    painter.restore();
    if (editabled())
        drawCells(painter);
}
