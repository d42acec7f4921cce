#pragma once
// Shows the last preview frame of a capture session, scaled to fit on black, optionally
// mirrored left to right when painted (the frame itself is kept as it came).

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class KWCapturePreviewView : public QWidget {
    Q_OBJECT
public:
    explicit KWCapturePreviewView(QWidget *parent = nullptr);

    void setMirrored(bool mirrored);
    bool isMirrored() const { return m_mirrored; }
    void setFrame(const QImage &frame);
    QImage frame() const { return m_frame; }
    // The picture as painted: the frame, mirrored when the view mirrors.
    QImage displayedImage() const;

    QSize sizeHint() const override { return QSize(480, 360); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_frame;
    bool m_mirrored = false;
};
