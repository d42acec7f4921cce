/*
 * Holds the newest video frame and the edit parameters, and paints the frame letterboxed on black.
 * The setters change m_params and ask for a repaint; paintEvent() then runs the whole edit chain
 * again on the unedited frame, so edits never accumulate in the pixels. m_frame is the only member
 * behind the mutex. Storing a frame does not repaint by itself: displayImage() or another update()
 * has to follow.
 */
#include "VideoEditor/ZQEditMovieView.h"

#include "Utilities/CIImage+BlackRegion.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QTransform>

#include <algorithm>
#include <cmath>

namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

} // namespace

QImage applyColorEdits(const QImage &frame, const KWEditParams &p)
{
    QImage image = frame.convertToFormat(QImage::Format_RGB32);
    // Hue: rotation by the angle around the grey axis (1, 1, 1).
    const float c = std::cos(p.hue), s = std::sin(p.hue);
    // Each row of the matrix sums to c + 3k = 1, so greys pass through unchanged; an angle of 0
    // gives the identity.
    const float k = (1 - c) / 3, r3 = s / std::sqrt(3.0f);
    const float m[3][3] = {{c + k, k - r3, k + r3}, {k + r3, c + k, k - r3}, {k - r3, k + r3, c + k}};
    for (int y = 0; y < image.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            float rgb[3] = {qRed(row[x]) / 255.0f, qGreen(row[x]) / 255.0f, qBlue(row[x]) / 255.0f};
            // Colour controls: saturation (mix with the Rec. 709 luma), brightness, contrast.
            const float luma = 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
            // Luma is taken before this loop because the loop overwrites the channels. With
            // brightness 0.1 and contrast 2, a mid grey of 0.5 becomes 0.6, then 0.7. The clamp
            // has to precede pow(), which gives NaN for a negative base with a fractional power.
            for (float &v : rgb) {
                v = luma + (v - luma) * p.saturation;
                v += p.brightness;
                v = (v - 0.5f) * p.contrast + 0.5f;
                // Gamma: each channel raised to the power.
                v = std::pow(clamp01(v), p.gamma);
            }
            float out[3];
            for (int i = 0; i < 3; ++i)
                out[i] = m[i][0] * rgb[0] + m[i][1] * rgb[1] + m[i][2] * rgb[2];
            row[x] = qRgb(int(clamp01(out[0]) * 255 + 0.5f), int(clamp01(out[1]) * 255 + 0.5f),
                          int(clamp01(out[2]) * 255 + 0.5f));
        }
    }
    return image;
}

QImage applyEdits(const QImage &frame, const KWEditParams &p)
{
    QImage image = frame;
    if (p.needCrop > 0 && p.cropEnabled && !p.cropRect.isEmpty()) {
        // The crop rectangle has its origin at the bottom left.
        const QRect crop = p.cropRect.toRect();
        // QImage counts rows from the top, so the rectangle is turned over: in a frame 1080 high,
        // y 100 and height 200 start at row 780.
        image = image.copy(crop.x(), image.height() - crop.y() - crop.height(), crop.width(), crop.height());
    }
    if (p.colorEnabled)
        image = applyColorEdits(image, p);
    if (p.geometryEnabled && p.rotateDegree % 360 != 0) {
        // Counter-clockwise on screen; Qt's rotation turns clockwise (y runs down).
        image = image.transformed(QTransform().rotate(-p.rotateDegree));
    }
    if (p.geometryEnabled && p.flip)
        image = image.mirrored(true, false);
    // With no edit applied, image still shares the frame's data, which may be a buffer the caller
    // owns.
    if (image.constBits() == frame.constBits())
        image = frame.copy();   // never hand back the caller's pixels
    return image;
}

QRectF KWEditFitRect(double w, double h, double bw, double bh)
{
    // The larger ratio decides which side fills the bounds. 1920 x 1080 in 960 x 960 gives 2 and
    // 1.125, so the width fills and the height is 540, placed at y 210. Zero ratios become 1
    // because they are divisors below.
    double rw = bw != 0 ? w / bw : 1, rh = bh != 0 ? h / bh : 1;
    if (rw == 0)
        rw = 1;
    if (rh == 0)
        rh = 1;
    if (rw > rh)
        return QRectF(0, (bh - h / rw) / 2, bw, h / rw);
    return QRectF((bw - w / rh) / 2, 0, w / rh, bh);
}

ZQEditMovieView::ZQEditMovieView(QWidget *parent) : QWidget(parent)
{
    // Qt no longer erases the background, so paintEvent() has to cover the exposed area itself,
    // hence its black fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ZQEditMovieView::resetColorAdjust()
{
    m_params.brightness = 0;
    m_params.contrast = 1;
    m_params.gamma = 0.75f;
    m_params.hue = 0;
    m_params.saturation = 1;
    update();
}

void ZQEditMovieView::setCropRect(const QRectF &rect)
{
    m_params.cropRect = rect;
    // applyEdits() crops only when this is above 0 and cropEnabled is set as well.
    m_params.needCrop = 100;
    update();
}

void ZQEditMovieView::setCropRectPercent(const QRectF &f)
{
    const QImage frame = currentVideoFrame();
    if (frame.isNull())
        return;
    const double w = frame.width(), h = frame.height();
    // Takes fractions, not percentages: 0.1, 0.1, 0.8, 0.8 of a 1920 x 1080 frame gives 192, 108,
    // 1536, 864. The result stays in pixels and is not rescaled for later frames.
    setCropRect(QRectF(f.x() * w, f.y() * h, f.width() * w, f.height() * h));
}

void ZQEditMovieView::rotateLeft90()
{
    m_params.rotateDegree = (m_params.rotateDegree + 270) % 360;
    update();
}

void ZQEditMovieView::flipHorizontal()
{
    m_params.flip = m_params.flip ? 0 : 1;
    update();
}

void ZQEditMovieView::setRotateDegressFlip(int degrees, bool flip)
{
    m_params.flip = flip ? 1 : 0;
    // The inverse of rotationDegress(): 90 is stored as 270. 0 is stored as 360, which
    // applyEdits() treats as no turn.
    m_params.rotateDegree = 360 - degrees;
    update();
}

void ZQEditMovieView::resetGeometry()
{
    m_params.rotateDegree = 0;
    m_params.flip = 0;
    // Switches the crop off but leaves cropRect as it was, so cropRect() still returns the old
    // rectangle.
    m_params.needCrop = 0;
    update();
}

void ZQEditMovieView::setEnableColorEffect(bool on)
{
    m_params.colorEnabled = on;
    update();
}

void ZQEditMovieView::setEnableEditEffect(bool on)
{
    m_params.colorEnabled = on;
    m_params.cropEnabled = on;
    update();
}

void ZQEditMovieView::setInternalEffectIndex(int index)
{
    if (index == m_internalEffectIndex)
        return;
    m_internalEffectIndex = index;
    if (index == 0) {
        // Hue may keep the value of effect 1; it doesn't show, since rotating a grey around the
        // grey axis changes nothing.
        m_params.saturation = 0;
    } else if (index == 1) {
        m_params.hue = 1.0f;
        m_params.saturation = 0.25f;
    } else {
        resetColorAdjust();
    }
    update();
}

void ZQEditMovieView::setCurrentVideoFrame(const QImage &frame)
{
    // A frame that wraps someone else's buffer gets pixels of its own: the buffer may be freed
    // before the next paint.
    const QImage owned = frame.copy();
    // The copy is made before locking, so readers wait only for the assignment.
    QMutexLocker lock(&m_frameMutex);
    m_frame = owned;
}

QImage ZQEditMovieView::currentVideoFrame() const
{
    QMutexLocker lock(&m_frameMutex);
    return m_frame;
}

QRect ZQEditMovieView::cropedImageBlackRegionRect() const
{
    const QImage frame = currentVideoFrame();
    if (frame.isNull())
        return QRect();
    return extentByDividingBlackRegion(frame.copy());
}

void ZQEditMovieView::paintEvent(QPaintEvent *event)
{
    if (m_movieStop)
        return;
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
    const QImage frame = currentVideoFrame();
    if (frame.isNull())
        return;
    // The fit below uses the edited size: a quarter turn of 1920 x 1080 is placed as 1080 x 1920.
    const QImage shown = m_showsEdits ? applyEdits(frame, m_params) : frame;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(KWEditFitRect(shown.width(), shown.height(), width(), height()), shown);
}
