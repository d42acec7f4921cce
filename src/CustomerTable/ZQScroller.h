#pragma once
// A flat scroll bar for the dark lists: a plain track and a rounded knob, no arrows. When the
// whole document fits (nothing to scroll) no knob is drawn at all. The knob is dragged; a press
// on the track pages towards the pointer; the wheel scrolls as usual.

#include <QtWidgets/QScrollBar>

class ZQScroller : public QScrollBar {
    Q_OBJECT
public:
    explicit ZQScroller(QWidget *parent = nullptr);
    explicit ZQScroller(Qt::Orientation orientation, QWidget *parent = nullptr);
    ~ZQScroller() override;

    // The visible part of the document: page / (range + page); below 0 when everything fits.
    double knobProportion() const;
    // The knob's rectangle in the scroller; empty when no knob is drawn.
    QRect knobRect() const;

    static QColor trackColor();
    static QColor knobColor();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool horizontal() const { return width() > height(); }
    bool drawsKnob() const;
    int length() const { return horizontal() ? width() : height(); }
    int knobLength() const;
    int valueAt(int knobStart) const;

    bool m_dragging = false;
    int m_dragOffset = 0;
};
