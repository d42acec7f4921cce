#pragma once
// The images of the main window and its prompt, drawn in code and registered by name in the image
// store: flat light icons for the dark window. Toolbar buttons come as "<name>_nor.png" (normal)
// and "<name>_on.png" (under the pointer); preview buttons as "<name>.png" and "<name>_down.png".

#include "CustomerTable/KWDrawnImages.h"

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <vector>

// Registers every image below; safe to call any number of times from any thread.
void KWRegisterControlImages();

using KWControlImageInfo = KWDrawnImageInfo;
// Every registered name with the size of its image, in a stable order.
const std::vector<KWControlImageInfo> &KWControlImageList();

// The main window's dark background, for the windows that show these images.
QColor KWControlWindowColor();
