#pragma once
// The rows' subviews are placed by frames measured from the lower left of their parent (y grows
// upwards) with resize masks that say which margins and sizes follow the parent. This helper is
// the one place that turns such a frame into a Qt geometry (y measured from the top) and keeps
// applying the masks when the parent is resized.
//
// A placed child remembers its frame together with the parent size it was given for; on every
// resize of the parent the child's frame is derived again from that pair, so repeated resizes
// never accumulate rounding.

#include <QtCore/QRectF>
#include <QtCore/QSizeF>

class QWidget;

// Resize mask bits: which parts follow the parent's size.
enum KWResizeMask : int {
    kKWViewNotSizable = 0,
    kKWViewMinXMargin = 1,      // the left margin is flexible
    kKWViewWidthSizable = 2,
    kKWViewMaxXMargin = 4,      // the right margin is flexible
    kKWViewMinYMargin = 8,      // the bottom margin is flexible
    kKWViewHeightSizable = 16,
    kKWViewMaxYMargin = 32,     // the top margin is flexible
};

// The frame (lower-left origin) after the parent went from `designParent` to `parent`: the size
// change of each axis is shared among that axis's flexible parts in proportion to their sizes
// (equally when they are all zero).
QRectF KWResizedFrame(const QRectF &frame, const QSizeF &designParent, const QSizeF &parent, int mask);

// The lower-left frame as a top-left geometry inside a parent of that height.
QRectF KWFlippedFrame(const QRectF &frame, double parentHeight);

// Places `view` in its parent at the lower-left `frame`, given for the parent's current size,
// and keeps the mask applied on later resizes of the parent. Placing a view again replaces both.
void KWSetFrame(QWidget *view, const QRectF &frame, int mask = kKWViewNotSizable);
// Moves a placed view to a new lower-left origin (its size and mask stay).
void KWSetFrameOrigin(QWidget *view, const QPointF &origin);
// The view's current frame with the lower-left origin.
QRectF KWFrameOf(const QWidget *view);
