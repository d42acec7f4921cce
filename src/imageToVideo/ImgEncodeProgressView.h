#pragma once
// The picture area of the progress sheet's photo page: shows the photo being rendered into the
// slideshow movie, fitted into the view.

#include <QtCore/QString>
#include <QtWidgets/QLabel>

class ImgEncodeProgressView : public QLabel {
    Q_OBJECT
public:
    explicit ImgEncodeProgressView(QWidget *parent = nullptr);

    // Shows the photo at path (called once a second while a slideshow renders). False when the
    // path is empty or the photo cannot be read; the view then keeps what it showed.
    bool imageBeginEncoding(const QString &path);
    QString currentImagePath() const { return m_path; }

private:
    QString m_path;
};
