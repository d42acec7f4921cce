#pragma once
// The elapsed recording time: hours, minutes and seconds drawn over a background image, each as
// two digits at least, in bold white.

#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class ZQTimerRemaidView : public QWidget {
    Q_OBJECT
public:
    explicit ZQTimerRemaidView(QWidget *parent = nullptr);

    QString backgroundImageName() const { return m_backgroundImageName; }
    // Loads the named image, keeps it and takes its size.
    void setBackgroundImageName(const QString &name);
    // Splits whole seconds into hours, minutes and seconds and redraws.
    void setTimeSeconds(unsigned seconds);
    // The three texts as drawn: "01", "02", "05" for 3725 s; above 9 as the number itself.
    QStringList texts() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    unsigned m_HH = 0;
    unsigned m_MM = 0;
    unsigned m_SS = 0;
    QString m_backgroundImageName;
    QImage m_backgroundImage;
};
