#pragma once
// Images drawn in code for one part of the windows: a list of named painters made once,
// registered in the image store once, and the drawing helpers those painters share.

#include "platform/KWImageStore.h"

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPen>

#include <mutex>
#include <vector>

class QPainter;

// One image: its name in the store, its size, and what draws it.
struct KWDrawnImage {
    QString name;
    QSize size;
    KWImageStore::Painter painter;
};

struct KWDrawnImageInfo {
    QString name;
    QSize size;
};

// The images a function lists. The list is made on first use; registration happens once,
// whichever thread asks first.
class KWDrawnImageSet {
public:
    using Maker = std::vector<KWDrawnImage> (*)();
    explicit KWDrawnImageSet(Maker make) : m_make(make) {}

    // Registers every image in the shared store; safe to call any number of times from any thread.
    void registerAll();
    // Every name with the size of its image, in the list's order.
    const std::vector<KWDrawnImageInfo> &list();

private:
    const std::vector<KWDrawnImage> &images();

    Maker m_make;
    std::once_flag m_made;
    std::once_flag m_registered;
    std::vector<KWDrawnImage> m_images;
    std::vector<KWDrawnImageInfo> m_list;
};

// A transparent ARGB canvas.
QImage KWDrawingCanvas(int width, int height);
// Antialiased shapes, text and scaled pictures.
void KWPrepareDrawing(QPainter &painter);
// The sans-serif face of the drawn images at a pixel size.
QFont KWDrawingFont(int pixelSize, bool bold);
// A solid pen with round caps and joins.
QPen KWInkPen(const QColor &color, double width);
