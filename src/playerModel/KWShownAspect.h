#pragma once
// The shape the previews show an item's picture in. A frame is not always shown in its stored
// shape: a DVD, a TV recording or a DVD rip stores 720 x 576 for a 16:9 picture, DV stores
// 720 x 480 for 4:3, HDV 1440 x 1080 for 16:9. The previews, full screen and their snapshots
// widen or narrow such a frame to its display aspect, keeping its height.

#include <QtCore/QSizeF>

#include <memory>

class ZQBasicMediaNode;

// The display aspect a preview forces on the item's picture, as (width, height), or (-1, -1) for
// none (the frame is shown in its own shape):
// - a DVD item: its selected title's selected video track's aspect;
// - a file item: its selected video track's display aspect, where the track's pixels are not
//   square (KWHasSquarePixels).
QSizeF KWShownAspectOfItem(const std::shared_ptr<ZQBasicMediaNode> &item);

// Whether a frame of width x height shown at the display aspect aw:ah keeps its shape. The probe
// names a display aspect near 4:3 or 16:9 by that name (856 x 480 is "16:9", 853.3 x 480), so a
// shape within 1 % of the aspect counts as square pixels; the narrowest real non-square pixel
// (PAL's 4:3, 16:15) is 6 % off. A frame or aspect without a side keeps its shape.
bool KWHasSquarePixels(double width, double height, double aw, double ah);
