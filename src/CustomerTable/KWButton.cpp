/*
 * Draws a button from one current image, which the setters and the pointer events replace through
 * showImage(). Entering shows the highlight image and leaving brings back the normal one, while
 * the alternate image is chosen only during painting and never becomes the current image. Layout
 * follows the normal image first, then the current image, then the text.
 */
#include "CustomerTable/KWButton.h"

#include "CustomerTable/KWControlImages.h"
#include "platform/KWImageStore.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

KWButton::KWButton(QWidget *parent)
    : KWButton(Tracking::Hover, parent)
{
}

KWButton::KWButton(Tracking tracking, QWidget *parent)
    : QAbstractButton(parent), m_tracking(tracking)
{
    KWRegisterControlImages();
    setFocusPolicy(Qt::NoFocus);
}

KWButton::~KWButton() = default;

void KWButton::setNormalImage(const QImage &image)
{
    m_normalImage = image;
    showImage(image);
}

void KWButton::setHighlightImage(const QImage &image)
{
    m_highlightImage = image;
}

void KWButton::setHighlightImageName(const QString &name)
{
    // If the lookup yields a null image, enterEvent() skips the swap and the button keeps its
    // current image.
    m_highlightImageName = name;
    setHighlightImage(KWImageStore::shared().imageNamed(name));
}

void KWButton::setAlternateImage(const QImage &image)
{
    m_alternateImage = image;
    update();
}

void KWButton::showImage(const QImage &image)
{
    // Compared before m_image is overwritten; a swap between images of equal size only repaints
    // and leaves the layout alone.
    const bool resized = image.size() != m_image.size();
    m_image = image;
    if (resized)
        updateGeometry();
    update();
}

QSize KWButton::sizeHint() const
{
    // The normal image comes first so that a highlight image of another size does not move the
    // layout on hover.
    if (!m_normalImage.isNull())
        return m_normalImage.size();
    if (!m_image.isNull())
        return m_image.size();
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, this->text());
    return text + QSize(16, 8);
}

QSize KWButton::minimumSizeHint() const
{
    return sizeHint();
}

void KWButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!isEnabled())
        painter.setOpacity(0.45);

    const QImage &shown = isDown() && !m_alternateImage.isNull() ? m_alternateImage : m_image;
    if (!shown.isNull()) {
        // Drawn at its own size, centred; scaled down (keeping its shape) when the button is
        // smaller than the image.
        QSizeF size = shown.size();
        // A 40x20 image in a 20x20 button becomes 20x10 and is drawn 5 pixels from the top.
        if (size.width() > width() || size.height() > height())
            size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QRectF target((width() - size.width()) / 2.0, (height() - size.height()) / 2.0,
                            size.width(), size.height());
        painter.drawImage(target, shown);
    }
    if (!text().isEmpty()) {
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    }
}

void KWButton::enterEvent(QEnterEvent *event)
{
    if (m_tracking == Tracking::Hover && !m_highlightImage.isNull())
        showImage(m_highlightImage);
    QAbstractButton::enterEvent(event);
}

void KWButton::leaveEvent(QEvent *event)
{
    if (m_tracking == Tracking::Hover && !m_normalImage.isNull())
        showImage(m_normalImage);
    QAbstractButton::leaveEvent(event);
}

void KWButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_mouseDownAction) {
        // A copy: the action may replace itself.
        const MouseDownAction action = m_mouseDownAction;
        action(this);
    }
    // Runs after the action, so the action must not delete the button.
    QAbstractButton::mousePressEvent(event);
}
