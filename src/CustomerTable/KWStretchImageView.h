#pragma once
// Draws its image repeated from the left edge at its natural size, bottom-aligned, across the
// whole width (a bar background that grows with the window).

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class KWStretchImageView : public QWidget {
    Q_OBJECT
public:
    explicit KWStretchImageView(QWidget *parent = nullptr);
    ~KWStretchImageView() override;

    void setImage(const QImage &image);
    QImage image() const { return m_image; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};
