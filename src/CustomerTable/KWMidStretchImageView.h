#pragma once
// Draws its image in three slices at the full height: fixed 60-pixel ends and a middle stretched
// to the rest of the width (a rounded bar that keeps its ends when it grows).

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class KWMidStretchImageView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEndWidth = 60;

    explicit KWMidStretchImageView(QWidget *parent = nullptr);
    ~KWMidStretchImageView() override;

    void setImage(const QImage &image);
    QImage image() const { return m_image; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};
