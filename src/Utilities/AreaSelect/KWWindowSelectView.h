#pragma once
// The content of the screen region picker: a rectangle selector whose round handles sit on the
// area's border, which draws out a new area when a drag starts off every cell, and whose
// "Start Recording" button stays centred in the area.

#include "Utilities/AreaSelect/KWAreaSelector.h"

#include <functional>

class QPushButton;

class KWWindowSelectView : public KWAreaSelector {
    Q_OBJECT
public:
    explicit KWWindowSelectView(const QSize &size, QWidget *parent = nullptr);

    // Told, with the button, when "Start Recording" is pressed.
    void setAction(std::function<void(QPushButton *)> action) { m_action = std::move(action); }

    // Made on the next turn of the event loop after construction; null before.
    QPushButton *doneButton() const { return m_done; }
    // The button's frame in area coordinates (origin at the lower left).
    QRectF doneButtonArea() const;

    // Stores the area and keeps the button centred in it.
    void setSelectionArea(const QRectF &area) override;
    // Handles 12 x 12 centred on the area's border; the inside cell takes the area.
    void refreshDragCellPosition() override;
    void refresh() { refreshDragCellPosition(); }

    // The rectangle spanned by two points (area coordinates), cut at the bounds, as the area.
    void updateCreateDragAreaWithPointDragLocation(const QPointF &start, const QPointF &current);
    // An area below the lower limit in a direction takes the limit, centred in the view.
    void checkSelectionArea();

protected:
    std::unique_ptr<KWDragCell> classOfDragCell() const override;
    std::unique_ptr<KWCenterDragCell> classOfCenterDragArea() const override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void creatWidgetInCenterArea();
    void placeDoneButton();
    void onDoneClicked();

    std::function<void(QPushButton *)> m_action;
    QPushButton *m_done = nullptr;
    enum class Tracking { None, Cell, Create } m_tracking = Tracking::None;
    KWDragCell *m_touchCell = nullptr;
    QPointF m_startPoint;
    QPointF m_lastPoint;
};
