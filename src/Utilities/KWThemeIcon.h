#pragma once
// Pictures from the desktop icon theme that Debian ships as adwaita-icon-theme (installed by
// tools/install-deps.sh): its symbolic icons, pre-rendered as PNG files in sizes from 16 to 96
// pixels, are read from the system data folders, scaled to the size asked and tinted in one
// colour.

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>

// The symbolic icon of that name (e.g. "phone-symbolic") at side x side pixels (device
// independent) for the device pixel ratio, in the colour; null when the theme does not have it.
QImage KWThemeIcon(const QString &name, int side, const QColor &color, qreal devicePixelRatio = 1.0);
