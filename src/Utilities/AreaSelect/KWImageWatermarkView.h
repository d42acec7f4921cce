#pragma once
// The watermark overlay: a rectangle selector that draws a picture scaled into its area at a
// transparency (percent: 0 opaque, 100 invisible). Every setFrame puts the area back at its
// starting place: 60 x 40 points at the left edge, its top 20 points below the view's top.

#include "Utilities/AreaSelect/KWAreaSelector.h"

#include <QtGui/QImage>

class KWImageWatermarkView : public KWAreaSelector {
    Q_OBJECT
public:
    explicit KWImageWatermarkView(const QSize &size, QWidget *parent = nullptr);

    QImage image() const { return m_image; }
    // A null image shows nothing (the area and its handles stay).
    void setImage(const QImage &image);
    float transparency() const { return m_transparency; }
    void setTransparency(float percent) { m_transparency = percent; }

    void setFrame(const QRect &frame) override;
    void setSelectionArea(const QRectF &area) override;

    // The starting area for a view of that height.
    static QRectF startingArea(int viewHeight);

protected:
    std::unique_ptr<KWCenterDragCell> classOfCenterDragArea() const override;
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    float m_transparency = 0;
};
