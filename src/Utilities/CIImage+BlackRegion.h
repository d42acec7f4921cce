#pragma once
// Black-border detection: the rectangle of the picture inside the black bars of a letterboxed or
// pillarboxed frame. Each edge is scanned along 25 sample lines; an edge counts when more than 5
// lines agree on it and no more than 5 lines deny it: a bar is dark and of one colour along the
// whole edge, so a line that starts on a bright pixel, or meets the picture before the edge,
// denies it, and dark starts of differing colours deny every edge. Rows are read with
// QImage::scanLine (rows may be padded).

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QRect>
#include <QtGui/QImage>

// The left edge L (fromLeft) or the right edge R; 0 or the width when no edge is agreed.
int dividingLengthHorizontal(const QImage &image, bool fromLeft);
// The top edge T (fromTop) or the bottom edge B (row indices from the top); 0 or the height when
// no edge is agreed.
int dividingLengthVertical(const QImage &image, bool fromTop);
// The non-negative positions grouped by value, each group in sample order; keys in the order the
// values were first met.
QList<QList<int>> groupSamplePositions(const QList<int> &positions);
// (L, height - B, R - L, B - T): the picture's rectangle with the origin at the bottom left.
QRect extentByDividingBlackRegion(const QImage &image);
