#pragma once
// The slideshow's own transition filters, each a per-pixel kernel over a source image (the photo
// going out, "inputImage"), a target image (the photo coming in, "inputTargetImage") and a time
// from 0 to 1 ("inputTime"), in the kernel coordinates of ZQFilter.h. The output has the source's
// size (the target's when there is no source).

#include "imageToVideo/ZQFilter.h"

#include <QtCore/QPair>

inline const QString kZQInputImageKey = QStringLiteral("inputImage");
inline const QString kZQInputTargetImageKey = QStringLiteral("inputTargetImage");
inline const QString kZQInputTimeKey = QStringLiteral("inputTime");

// Slides both pictures sideways: "inputL2R" above 0 to the right, else to the left.
class ZQPushFilter : public ZQFilterBase<ZQPushFilter> {
public:
    ZQPushFilter();
protected:
    QImage render() const override;
};

// The target enters from the left over the still source ("inputL2R" above 0), or the source
// slides out to the right over the still target.
class ZQMoveFilter : public ZQFilterBase<ZQMoveFilter> {
public:
    ZQMoveFilter();
protected:
    QImage render() const override;
};

// A swirl about the centre, strongest at time 0.5, while the pictures cross-fade.
class ZQTwirlFilter : public ZQFilterBase<ZQTwirlFilter> {
public:
    ZQTwirlFilter();
protected:
    QImage render() const override;
};

// The source collapses toward the centre and the target shows where it has gone.
class ZQImplosionFilter : public ZQFilterBase<ZQImplosionFilter> {
public:
    ZQImplosionFilter();
protected:
    QImage render() const override;
};

// A cross-fade, opaque throughout.
class ZQFadeFilter : public ZQFilterBase<ZQFadeFilter> {
public:
    ZQFadeFilter();
protected:
    QImage render() const override;
};

// Stripes "inputWidth" wide ("inputDirect" x 0: columns, else rows) in which the target slides
// in from alternate edges.
class ZQTileInFilter : public ZQFilterBase<ZQTileInFilter> {
public:
    ZQTileInFilter();
protected:
    QImage render() const override;
};

// The same stripes of the source slide out in alternate directions over the still target.
class ZQTileOutFilter : public ZQFilterBase<ZQTileOutFilter> {
public:
    ZQTileOutFilter();
protected:
    QImage render() const override;
};

// A half turn about "inputAnchor" (fractions of the size): "inputMode" 0 and 1 swing the target
// in over the still source, 2 and 3 swing the source out over the still target.
class ZQRotationFilter : public ZQFilterBase<ZQRotationFilter> {
public:
    ZQRotationFilter();
protected:
    QImage render() const override;
};

// The factories of the filters above, by registered name.
QList<QPair<QString, ZQFilter::Factory>> ZQCustomTransitionFilterFactories();
