#pragma once
// An image button: it shows its normal image, swaps to the highlight image while the pointer is
// over it and to the alternate image while it is held down. An optional mouse-down action runs on
// the press, before the click completes; the plain action is QAbstractButton::clicked().

#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>

#include <functional>

class KWButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Tracking { Hover, None };

    // Swaps images under the pointer.
    explicit KWButton(QWidget *parent = nullptr);
    // Tracking::None makes a button that never swaps on hover (no hover tracking at all).
    explicit KWButton(Tracking tracking, QWidget *parent = nullptr);
    ~KWButton() override;

    bool hasHoverTracking() const { return m_tracking == Tracking::Hover; }

    // Shows the image at once and keeps it as the image outside the pointer.
    void setNormalImage(const QImage &image);
    QImage normalImage() const { return m_normalImage; }
    // Keeps the hover image without showing it.
    void setHighlightImage(const QImage &image);
    QImage highlightImage() const { return m_highlightImage; }
    // Looks the image up by name in the image store and makes it the hover image.
    void setHighlightImageName(const QString &name);
    QString highlightImageName() const { return m_highlightImageName; }
    // Shown while the button is held down; none by default.
    void setAlternateImage(const QImage &image);
    QImage alternateImage() const { return m_alternateImage; }
    // The image shown now (normal or highlight).
    QImage image() const { return m_image; }

    using MouseDownAction = std::function<void(KWButton *)>;
    void setMouseDownAction(MouseDownAction action) { m_mouseDownAction = std::move(action); }
    const MouseDownAction &mouseDownAction() const { return m_mouseDownAction; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void showImage(const QImage &image);

    Tracking m_tracking;
    QImage m_image;
    QImage m_normalImage;
    QImage m_highlightImage;
    QImage m_alternateImage;
    QString m_highlightImageName;
    MouseDownAction m_mouseDownAction;
};
