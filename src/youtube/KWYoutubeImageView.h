#pragma once
// The cover picture of a download row: the image scaled proportionally into the bounds and
// centred, or the bounds filled with black when there is no image.

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class KWYoutubeImageView : public QWidget {
    Q_OBJECT
public:
    explicit KWYoutubeImageView(QWidget *parent = nullptr);
    ~KWYoutubeImageView() override;

    void setImage(const QImage &image);
    QImage image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};
