#pragma once
// Shows the last preview frame of a capture session, scaled to fit on black, optionally
// mirrored left to right when painted (the frame itself is kept as it came), or a message on
// black when there is no frame.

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
    // A line drawn in the middle of the black area while no frame is shown (no camera); empty
    // for none.
    void setMessage(const QString &message);
    QString message() const { return m_message; }

    QSize sizeHint() const override { return QSize(480, 360); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_frame;
    QString m_message;
    bool m_mirrored = false;
};
