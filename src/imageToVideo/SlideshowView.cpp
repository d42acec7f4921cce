/*
 * Shows a photo and animates the change to the next one. transitionToImage picks a type, which
 * loads and configures a filter, then renders the old and new photos to view-sized frames and
 * starts the animation. Each animation step runs renderFrame, which stores the filter's output for
 * paintEvent to draw. finishTransition drops the frames, and since the current photo is already
 * the new one from the start, the view then simply paints that.
 */
#include "imageToVideo/SlideshowView.h"

#include "imageToVideo/ZQCustomTransitionFilters.h"
#include "imageToVideo/ZQEffectManager.h"
#include "imageToVideo/ZQFilter.h"
#include "mainwindow/KWAnimation.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QRectF>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>


namespace {

// The image scaled into size, proportions kept, centred on opaque black.
QImage fittedOnBlack(const QImage &image, const QSize &size)
{
    // A painter cannot work on an image without pixels, so an empty size gives a null image.
    if (size.isEmpty())
        return QImage();
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    if (!image.isNull()) {
        // A 1000 x 500 photo in 520 x 400 becomes 520 x 260, placed 70 below the top.
        const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(size), Qt::KeepAspectRatio);
        const QRectF target(QPointF((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2),
                            fitted);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    }
    return canvas;
}

} // namespace

SlideshowView::SlideshowView(QWidget *parent)
    : QWidget(parent)
    , m_shadingImage(ZQEffectManager::shadingImage())
    , m_animation(new QVariantAnimation(this))
{
    // Qt no longer clears the background, so paintEvent must cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { renderFrame(value.toDouble()); });
    // Emitted only when the animation runs to its end; stop() does not emit it, so
    // finishTransition does not call itself again.
    connect(m_animation, &QVariantAnimation::finished, this, &SlideshowView::finishTransition);
    updateSubviewsTransition();
}

SlideshowView::~SlideshowView() = default;

void SlideshowView::setAllowTransitionStyles(const QList<int> &styles)
{
    // Read at the next change of photo; a running transition keeps its type.
    m_allowTransitionStyles = styles;
}

void SlideshowView::setTransitionStyle(int style)
{
    if (style == m_transitionStyle)
        return;
    m_transitionStyle = style;
    updateSubviewsTransition();
}

void SlideshowView::updateSubviewsTransition()
{
    std::shared_ptr<ZQFilter> filter = ZQEffectManager::instance()->filterWithZQType(m_transitionStyle);
    // Stored even when null, so that a type without a filter does not go on using the previous
    // type's one.
    m_filter = filter;
    if (!filter)
        return;
    // The filter is set up for the view's present size, which is why resizeEvent repeats this.
    ZQEffectManager::configureTransitionFilter(*filter, m_transitionStyle, QRectF(0, 0, width(), height()),
                                               m_shadingImage);
}

QImage SlideshowView::frameOfImage(const QImage &image) const
{
    return fittedOnBlack(image, size());
}

void SlideshowView::transitionToImage(const QImage &image)
{
    // A change still running ends at its photo first.
    finishTransition();
    int type = m_transitionStyle;
    if (m_autoRandom && m_allowTransitionStyles) {
        const QList<int> &allowed = *m_allowTransitionStyles;
        // The empty case is tested first because there is no entry to draw; -1 then stands for no
        // transition. With two entries the random index is 0 or 1.
        type = allowed.isEmpty() ? -1 : allowed.at(int(QRandomGenerator::global()->bounded(quint32(allowed.size()))));
    } else if (m_autoCycles) {
        // After 17 comes 0, and a type of -1 also continues at 0. This branch also serves random
        // mode while no list has been set.
        type = (type + 1) % kZQEffectTypeCount;
    }
    setTransitionStyle(type);

    const QImage previous = m_currentImage;
    m_currentImage = image;
    const int duration = KWScaledAnimationDuration(kTransitionMs);
    // Without a filter, an area or a positive scaled duration the new photo just appears at the
    // next repaint.
    if (m_filter && !size().isEmpty() && duration > 0) {
        // Both frames must exist before the start, since renderFrame returns without them. With no
        // previous photo this one is plain black, so the first photo emerges from black.
        m_fromFrame = frameOfImage(previous);
        m_toFrame = frameOfImage(image);
        m_animation->setDuration(duration);
        m_animation->start();
    }
    update();
}

void SlideshowView::displayDefaultImage(const QImage &image)
{
    // Returning before finishTransition leaves a running change undisturbed.
    if (image.isNull())
        return;
    finishTransition();
    m_currentImage = image;
    update();
}

void SlideshowView::clear()
{
    finishTransition();
    m_currentImage = QImage();
    update();
}

bool SlideshowView::isTransitioning() const
{
    return m_animation->state() != QAbstractAnimation::Stopped;
}

void SlideshowView::renderFrame(double progress)
{
    if (!m_filter || m_fromFrame.isNull() || m_toFrame.isNull())
        return;
    m_filter->setValue(kZQInputImageKey, m_fromFrame);
    m_filter->setValue(kZQInputTargetImageKey, m_toFrame);
    m_filter->setValue(kZQInputTimeKey, progress);
    // Kept so that repaints between animation steps need not run the filter again.
    m_frame = m_filter->outputImage();
    update();
}

void SlideshowView::finishTransition()
{
    // When called through the finished signal the animation has already stopped, and only the
    // frames remain to be released.
    if (m_animation->state() != QAbstractAnimation::Stopped)
        m_animation->stop();
    m_fromFrame = QImage();
    m_toFrame = QImage();
    m_frame = QImage();
    update();
}

QImage SlideshowView::currentFrame() const
{
    if (isTransitioning() && !m_frame.isNull())
        return m_frame;
    return frameOfImage(m_currentImage);
}

void SlideshowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QImage frame = isTransitioning() && !m_frame.isNull() ? m_frame : QImage();
    if (!frame.isNull()) {
        // The frame was rendered at the view's size, so it fills the widget without distortion.
        painter.drawImage(QRectF(rect()), frame);
        return;
    }
    if (m_currentImage.isNull())
        return;
    const QSizeF fitted = QSizeF(m_currentImage.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted),
                      m_currentImage);
}

void SlideshowView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The frames and the filter's rectangle belong to the old size, so a resize cuts the change
    // short at its new photo before the filter is configured again.
    finishTransition();
    updateSubviewsTransition();
}
