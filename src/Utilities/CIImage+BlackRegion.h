#pragma once
// Black-border detection: the rectangle of the picture inside the black bars of a letterboxed or
// pillarboxed frame. Each edge is scanned along 25 sample lines; an edge counts when more than 5
// lines agree on it and no more than 5 lines deny it: a bar is dark and of one colour along the
// whole edge, so a line that starts on a bright pixel, or meets the picture more than 3 rows
// before the edge, denies it, and dark starts of differing colours deny every edge. A line that
// meets the picture up to 3 rows early agrees (a scaled, compressed frame blends the bar's last
// rows with the picture). Rows are read with QImage::scanLine (rows may be padded).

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
// The picture's rectangle with the origin at the bottom left: (L + 1, height - B, R - L - 1,
// B - T - 1), the last dark column and row left out; an edge without a bar (L or T 0) starts at 0.
QRect extentByDividingBlackRegion(const QImage &image);
