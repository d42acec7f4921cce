#pragma once
// An image view that scales its picture proportionally into its bounds and fills the bars the
// picture leaves (top and bottom, or left and right) with light grey. Mouse presses go on to
// the view it sits in.

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class SlideImageView : public QWidget {
    Q_OBJECT
public:
    explicit SlideImageView(QWidget *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);

    // The grey bars for a picture of that size in bounds of that size: two rectangles (bottom
    // and top, or left and right), none when the picture fits exactly or a height is not above 0.
    static QList<QRectF> barRects(const QSizeF &imageSize, const QSizeF &bounds);
    // The bars' colour: white 0.8, opaque.
    static QColor barColor();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QImage m_image;
};
