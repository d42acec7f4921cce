#pragma once
// Reads photos for the slideshow: the first image of a file, turned upright by its EXIF
// orientation, at a given size, letter-boxed on opaque black. The three "kinds" of image the
// slideshow names are all QImage here; the conversions between them only settle the pixel layout.

#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QImage>

class ZQEncoderUtility {
public:
    // The image in the filters' premultiplied layout (null for null).
    static QImage NSImageFromCIImage(const QImage &image);
    static QImage CIImageFromNSImage(const QImage &image);

    // The file's first image at size: the image itself when its width and height each differ
    // from the size by less than 1; otherwise a new opaque black picture of the size with the
    // image fitted in its middle, proportions kept. Null when the file cannot be read.
    static QImage CGImageForContentOfFile(const QString &path, const QSizeF &size);
    static QImage NSImageForContentOfFile(const QString &path, const QSizeF &size);
    static QImage CIImageForContentOfFile(const QString &path, const QSizeF &size);

    // The fitting of CGImageForContentOfFile applied to an image already read.
    static QImage letterboxed(const QImage &image, const QSizeF &size);
    // A movie frame: 32-bit BGRA (QImage::Format_RGB32) with alpha 255, the colours composited
    // on black.
    static QImage opaqueFrame(const QImage &image);
};
