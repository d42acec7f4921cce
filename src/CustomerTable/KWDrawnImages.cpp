/*
 * Builds a list of named painters on first use, hands it to the shared image store, and sets up
 * the canvas, hints, font and pen for drawing. Both registerAll() and list() go through images(),
 * so either may be called first.
 */
#include "CustomerTable/KWDrawnImages.h"

#include <QtGui/QPainter>

const std::vector<KWDrawnImage> &KWDrawnImageSet::images()
{
    // m_list is filled inside the same once-only call, so both vectors are complete and in the
    // same order before any caller reads them.
    std::call_once(m_made, [this] {
        m_images = m_make();
        for (const KWDrawnImage &image : m_images)
            m_list.push_back({image.name, image.size});
    });
    return m_images;
}

void KWDrawnImageSet::registerAll()
{
    const std::vector<KWDrawnImage> &all = images();
    // A separate flag lets list() build the list without registering anything.
    std::call_once(m_registered, [&all] {
        KWImageStore &store = KWImageStore::shared();
        for (const KWDrawnImage &image : all)
            store.registerImage(image.name, image.painter);
    });
}

const std::vector<KWDrawnImageInfo> &KWDrawnImageSet::list()
{
    images();
    return m_list;
}

QImage KWDrawingCanvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void KWPrepareDrawing(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

QFont KWDrawingFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QPen KWInkPen(const QColor &color, double width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}
