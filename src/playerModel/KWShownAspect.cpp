#include "playerModel/KWShownAspect.h"

#include "model/KWDVDNode.h"
#include "model/KWFileNode.h"
#include "model/KWTrack.h"

#include <cmath>

namespace {

constexpr double kSquarePixelTolerance = 0.01;
const QSizeF kOwnShape(-1, -1);

} // namespace

bool KWHasSquarePixels(double width, double height, double aw, double ah)
{
    if (!(width > 0 && height > 0 && aw > 0 && ah > 0))
        return true;
    const double shownWidth = height * aw / ah;
    return std::abs(shownWidth - width) <= kSquarePixelTolerance * width;
}

QSizeF KWShownAspectOfItem(const std::shared_ptr<ZQBasicMediaNode> &item)
{
    if (const auto dvd = ZQNodeAs<KWDVDNode>(item))
        return dvd->aspectOfSelectedVideoTrack();
    const auto file = ZQNodeAs<KWFileNode>(item);
    const std::shared_ptr<KWTVideo> track = file ? file->selectedVideoTrack() : nullptr;
    if (!track || KWHasSquarePixels(track->width(), track->height(), track->aw(), track->ah()))
        return kOwnShape;
    return QSizeF(track->aw(), track->ah());
}
