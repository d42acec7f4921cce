#include "Utilities/KWThemeIcon.h"

#include <QtCore/QStandardPaths>
#include <QtCore/QStringList>
#include <QtGui/QPainter>

#include <cmath>
#include <iterator>

namespace {

// The sizes the theme renders its symbolic icons at, and the folders it sorts them into. Debian's
// package ships the symbolic pictures as PNG only up to 96 pixels (larger ones exist as SVG
// alone), so a bigger picture is scaled up from the largest there is.
constexpr int kThemeSizes[] = {16, 24, 32, 48, 64, 96, 256, 512};
const char *const kThemeContexts[] = {"devices", "mimetypes", "places", "actions", "emblems",
                                      "categories", "status", "apps", "legacy"};

QString themeFileOfSize(const QString &name, int size)
{
    for (const char *context : kThemeContexts) {
        const QString relative = QStringLiteral("icons/Adwaita/%1x%1/%2/%3.symbolic.png")
                                     .arg(size)
                                     .arg(QLatin1String(context), name);
        const QString found = QStandardPaths::locate(QStandardPaths::GenericDataLocation, relative);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

// The smallest rendering at least `pixels` wide, else the largest smaller one.
QString themeFile(const QString &name, int pixels)
{
    for (const int size : kThemeSizes) {
        if (size < pixels)
            continue;
        if (const QString found = themeFileOfSize(name, size); !found.isEmpty())
            return found;
    }
    for (auto size = std::rbegin(kThemeSizes); size != std::rend(kThemeSizes); ++size) {
        if (*size >= pixels)
            continue;
        if (const QString found = themeFileOfSize(name, *size); !found.isEmpty())
            return found;
    }
    return QString();
}

} // namespace

QImage KWThemeIcon(const QString &name, int side, const QColor &color, qreal devicePixelRatio)
{
    if (name.isEmpty() || side <= 0)
        return QImage();
    const int pixels = static_cast<int>(std::ceil(side * devicePixelRatio));
    const QString file = themeFile(name, pixels);
    QImage source(file);
    if (file.isEmpty() || source.isNull())
        return QImage();
    source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                 .scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The symbolic pictures are grey shapes on transparency: the shape keeps its alpha and takes
    // the colour.
    QPainter painter(&source);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(source.rect(), color);
    painter.end();
    source.setDevicePixelRatio(devicePixelRatio);
    return source;
}
