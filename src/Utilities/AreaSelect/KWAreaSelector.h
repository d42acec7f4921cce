#pragma once
// A transparent control laid over a picture in which the user drags a rectangle (the selection
// area) by eight handles and by its inside. The model keeps the area in the selector's own
// coordinates: points with the origin at the lower left and y growing upward; painting and mouse
// handling convert (y_widget = height - (y + h)). Base of the crop selector, the watermark
// overlays and the screen region picker, which override the virtual functions below.

#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>
#include <vector>

class KWAreaSelector;
class KWDragCell;
class KWCenterDragCell;

// Told about the changes the user makes. Every function has a default, so a delegate answers only
// what it offers (a delegate without black-border detection keeps the defaults).
class KWAreaSelectorDelegate {
public:
    virtual ~KWAreaSelectorDelegate() = default;
    // After every drag step and after the crop presets that move the area.
    virtual void onAreaSelectDidChanged(KWAreaSelector *selector) { (void)selector; }
    // Black-border removal: whether there is a current frame to scan...
    virtual bool canCropBlackRegion() { return false; }
    // ...and the picture's rectangle without its black borders, in the selector's points (origin
    // at the lower left); nothing when not offered.
    virtual std::optional<QRectF> rectByCoppingBlackRegion() { return std::nullopt; }
};

class KWAreaSelector : public QWidget {
    Q_OBJECT
public:
    // The area starts as (0, 0, w / 3, h / 3), editable, with a lower limit of 30 x 30.
    explicit KWAreaSelector(const QSize &size, QWidget *parent = nullptr);
    ~KWAreaSelector() override;

    KWAreaSelectorDelegate *delegate() const { return m_delegate; }
    void setDelegate(KWAreaSelectorDelegate *delegate) { m_delegate = delegate; }

    QRectF selectionArea() const { return m_selectionArea; }
    // Stores only here (never tells the delegate); subclasses also move the cells.
    virtual void setSelectionArea(const QRectF &area);

    bool editabled() const { return m_editabled; }
    void setEditabled(bool editabled);

    QSizeF lowerLimitSize() const { return m_lowerLimitSize; }
    void setLowerLimitSize(const QSizeF &size) { m_lowerLimitSize = size; }

    // Moves and sizes the selector (widget coordinates of its parent), then places the cells.
    virtual void setFrame(const QRect &frame);

    // The nine cells in tag order 1 to 9 (8 handles, then the inside cell).
    const std::vector<std::unique_ptr<KWDragCell>> &controlCells() const;
    KWDragCell *cellWithTag(int tag) const;

    // Places every cell by its tag (handles 12 x 12, centred 6 points inside the area; the
    // inside cell takes the area) and repaints.
    virtual void refreshDragCellPosition();
    // A handle or the inside cell moved by (dx, dy) (area coordinates), keeping the lower limit
    // and the bounds, each direction on its own; then the constraint, the bounds, the delegate.
    void updateAreaSelectionWithTouchCell(const QPointF &delta, KWDragCell *cell);
    // The first cell in tag order whose frame holds the point (area coordinates); null for none.
    KWDragCell *hitCellTest(const QPointF &point) const;
    // Tells the delegate onAreaSelectDidChanged.
    void selectAreaDidChanged();

    // Coordinate conversion between the area's lower-left points and the widget's top-left ones.
    QRectF viewRectFromArea(const QRectF &area) const;
    QPointF areaPointFromView(const QPointF &point) const;
    QRectF boundsArea() const { return QRectF(0, 0, width(), height()); }

protected:
    // Classes of the handles and the inside cell, asked once when the cells are first needed.
    virtual std::unique_ptr<KWDragCell> classOfDragCell() const;
    virtual std::unique_ptr<KWCenterDragCell> classOfCenterDragArea() const;
    // The last say over a dragged area before it is clipped to the bounds.
    virtual QRectF constraintForSelectArea(const QRectF &proposed) { return proposed; }

    // Every cell draws itself when editable, otherwise only the inside cell.
    void drawCells(QPainter &painter) const;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

    // The cursor of the cell under a widget point (the arrow off every cell).
    void updateHoverCursor(const QPointF &viewPoint);

    QRectF m_selectionArea;

private:
    KWAreaSelectorDelegate *m_delegate = nullptr;
    bool m_editabled = true;
    QSizeF m_lowerLimitSize{30, 30};
    mutable std::vector<std::unique_ptr<KWDragCell>> m_controlCells;
    // The cell being dragged and the pointer's last place (area coordinates).
    KWDragCell *m_touchCell = nullptr;
    QPointF m_lastPoint;
};
