#pragma once
// The images of the task-list rows, drawn in code and registered by name in the image store:
// the row backgrounds (lined and "_noline" sets, DVD title backgrounds), the profile column's
// frames and settings symbol, the play button, the track icons, the move and remove buttons, the
// toolbar buttons, the expand button, the tag button, the title check box and the title edit
// button in its active and inactive looks. Light rows with dark text on the dark window.

#include "CustomerTable/KWDrawnImages.h"

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <vector>

// Registers every image below; safe to call any number of times from any thread.
void KWRegisterRowImages();
// One of the images below (registering them first).
QImage KWRowImage(const QString &name);

using KWRowImageInfo = KWDrawnImageInfo;
// Every registered name with the size of its image, in a stable order.
const std::vector<KWRowImageInfo> &KWRowImageList();
