#pragma once
// Small pictures for the slideshow tests: solid colours, colour quadrants, and a JPEG carrying
// an EXIF orientation.

#include <QtCore/QByteArray>
#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>

namespace velmora::test {

inline QImage solidImage(int width, int height, const QColor &colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Four colours, one per quadrant (top left, top right, bottom left, bottom right).
inline QImage quadrantImage(int width, int height, const QColor &tl, const QColor &tr, const QColor &bl,
                            const QColor &br)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, tl);
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, tr);
    painter.fillRect(0, height / 2, width / 2, height - height / 2, bl);
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, br);
    return image;
}

// A JPEG of the image with an EXIF block that says "orientation" (6: the stored picture must be
// turned 90 degrees clockwise to stand upright).
inline bool writeExifJpeg(const QString &path, const QImage &image, quint16 orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", 95) || jpeg.size() < 2)
        return false;
    // TIFF header (little endian), one IFD with one entry: Orientation (0x0112), SHORT, 1 value.
    const unsigned char tiff[] = {'I', 'I', 0x2a, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                                  static_cast<unsigned char>(orientation & 0xff),
                                  static_cast<unsigned char>(orientation >> 8), 0, 0, 0, 0, 0, 0};
    QByteArray exif("Exif\0\0", 6);
    exif.append(reinterpret_cast<const char *>(tiff), sizeof tiff);
    const int length = exif.size() + 2;
    QByteArray segment("\xff\xe1", 2);
    segment.append(char(length >> 8));
    segment.append(char(length & 0xff));
    segment.append(exif);
    jpeg.insert(2, segment);   // right after the start-of-image marker
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size();
}

} // namespace velmora::test
