#pragma once
// The general-purpose filters the slideshow's catalogue names beside its own transitions: seven
// transitions (bars swipe, dissolve, flash, ripple, swipe, mod, page curl) and three helpers
// (affine transform, source-over compositing, crop). They take the classic inputs of those
// filters under their classic names and draw transitions of the same kind; they are our own
// drawings, not pixel copies of any other implementation.
//
// Rectangles ("inputExtent", "inputRectangle") are QRectF in kernel coordinates (origin bottom
// left); centres and vectors are QPointF; colours QColor; the transform a QTransform.

#include "imageToVideo/ZQFilter.h"

#include <QtCore/QPair>

QList<QPair<QString, ZQFilter::Factory>> ZQBuiltinFilterFactories();
