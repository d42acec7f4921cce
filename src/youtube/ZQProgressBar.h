#pragma once
// The image progress bar of a download row: a three-part background (left cap, stretched middle,
// right cap) and the filled part drawn as a nine-part image in the inner rectangle (the bounds
// less 1 point left and right). Above 8 % the percentage is drawn in white bold 9 px, right-
// aligned in a 30-point box that ends where the filled part ends.
//
// The value is a fraction from 0 to 1, set as a float or a double and clamped; there is no
// integer setter (an integer is no fraction of the bar).

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class ZQProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ZQProgressBar(QWidget *parent = nullptr);
    ~ZQProgressBar() override;

    void setFloatValue(float value);
    void setDoubleValue(double value);
    void setIntValue(int value) = delete;
    double doubleValue() const { return m_curProgress; }

    // Resource names of a custom foreground and background; empty: the class images.
    QString forcegroundImage() const { return m_forcegroundImage; }
    void setForcegroundImage(const QString &name);
    QString backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(const QString &name);

    // The filled part: the inner rectangle with the progress's share of its width.
    QRectF filledRect() const;
    // The percentage drawn now ("50%"); empty at 8 % and below.
    QString progressNotice() const;
    // Where the percentage is drawn: 30 x 10, ending at the filled part's end.
    QRectF percentNoticeRect() const;

    QSize sizeHint() const override { return {270, 14}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF innerProgressRect() const;

    QString m_forcegroundImage;
    QString m_backgroundImage;
    QImage m_forceImg;
    QImage m_backImg;
    double m_curProgress = 0;
};
