/*
 * Turns photo files into pictures of the slideshow's frame size and finished frames into opaque
 * movie frames. The three file readers share one path: a bounded read, then letterboxed(), with a
 * layout conversion added for the filters' variant. A failed read travels through it as a null
 * image.
 */
#include "imageToVideo/ZQEncoderUtility.h"

#include "Utilities/Utilities.h"
#include "imageToVideo/ZQFilter.h"

#include <QtGui/QImageReader>
#include <QtGui/QPainter>

#include <cmath>

QImage ZQEncoderUtility::NSImageFromCIImage(const QImage &image)
{
    return ZQFilterImage(image);
}

QImage ZQEncoderUtility::CIImageFromNSImage(const QImage &image)
{
    return ZQFilterImage(image);
}

QImage ZQEncoderUtility::letterboxed(const QImage &image, const QSizeF &size)
{
    if (image.isNull())
        return QImage();
    // A near match is returned as it is, in its own format and with any transparency it has; only
    // the path below paints on black.
    if (std::abs(image.width() - size.width()) < 1 && std::abs(image.height() - size.height()) < 1)
        return image;
    const int width = int(std::lround(size.width()));
    const int height = int(std::lround(size.height()));
    if (width <= 0 || height <= 0)
        return QImage();
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    const double rw = image.width() / size.width();
    const double rh = image.height() / size.height();
    QRectF target;
    // The side with the larger ratio fills the frame. For 4000 x 3000 in 1280 x 720 the ratios are
    // 3.125 and 4.167, so the height fills and the width becomes 960, with bars of 160 on each
    // side.
    if (rw > rh) {
        const double h = image.height() / rw;
        target = QRectF(0, (size.height() - h) / 2, size.width(), h);
    } else {
        const double w = image.width() / rh;
        target = QRectF((size.width() - w) / 2, 0, w, size.height());
    }
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    return canvas;
}

QImage ZQEncoderUtility::CGImageForContentOfFile(const QString &path, const QSizeF &size)
{
    // Decoded at the frame's size: a photo of tens of megapixels is never read whole.
    const QSize box(int(std::ceil(size.width())), int(std::ceil(size.height())));
    return letterboxed(KWReadImageWithin(path, box), size);
}

QImage ZQEncoderUtility::NSImageForContentOfFile(const QString &path, const QSizeF &size)
{
    return CGImageForContentOfFile(path, size);
}

QImage ZQEncoderUtility::CIImageForContentOfFile(const QString &path, const QSizeF &size)
{
    // The conversion is needed because a near match keeps the format the file was read in.
    return ZQFilterImage(CGImageForContentOfFile(path, size));
}

QImage ZQEncoderUtility::opaqueFrame(const QImage &image)
{
    // Premultiplied colours are already composited on black: only the alpha byte changes.
    QImage frame = ZQFilterImage(image);
    if (frame.isNull())
        return frame;
    // ZQFilterImage may return an image sharing its pixels with the caller's, so the copy is made
    // here before any row is written.
    frame.detach();
    const int width = frame.width();
    for (int row = 0; row < frame.height(); ++row) {
        auto *line = reinterpret_cast<quint32 *>(frame.scanLine(row));
        for (int column = 0; column < width; ++column)
            line[column] |= 0xff000000u;
    }
    // Only relabels the pixels, which works because both formats are 32 bits deep.
    frame.reinterpretAsFormat(QImage::Format_RGB32);
    return frame;
}
