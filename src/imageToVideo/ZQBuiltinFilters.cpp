/*
 * Draws seven transitions between two pictures and three single-step image helpers, each as a
 * class whose constructor declares inputs with defaults and whose render() turns their current
 * values into a picture. A transition's render() wraps both pictures in a Transition, works out
 * what is the same for the whole picture (direction, edge, ring, fold), then gives
 * ZQFilterKernel::render a lambda that picks or blends the colour at one position. The edges are
 * laid out so that time 0 leaves the source untouched and time 1 leaves the target. Crop is the
 * exception to the per-pixel scheme: it copies a block of the QImage. The list at the end maps
 * each filter's name to a function that makes it.
 */
#include "imageToVideo/ZQBuiltinFilters.h"

#include "imageToVideo/ZQCustomTransitionFilters.h"

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QPainter>
#include <QtGui/QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

using ZQFilterKernel::Pixel;
using ZQFilterKernel::Sampler;

namespace {

constexpr double kPi = std::numbers::pi;

// The same constant declares an input in a constructor and reads it in render(), so the two
// spellings cannot drift apart.
const QString kAngle = QStringLiteral("inputAngle");
const QString kWidth = QStringLiteral("inputWidth");
const QString kBarOffset = QStringLiteral("inputBarOffset");
const QString kCenter = QStringLiteral("inputCenter");
const QString kExtent = QStringLiteral("inputExtent");
const QString kColor = QStringLiteral("inputColor");
const QString kShading = QStringLiteral("inputShadingImage");
const QString kScale = QStringLiteral("inputScale");
const QString kOpacity = QStringLiteral("inputOpacity");
const QString kRadius = QStringLiteral("inputRadius");
const QString kCompression = QStringLiteral("inputCompression");
const QString kBackside = QStringLiteral("inputBacksideImage");
const QString kTransform = QStringLiteral("inputTransform");
const QString kBackground = QStringLiteral("inputBackgroundImage");
const QString kRectangle = QStringLiteral("inputRectangle");

// These defaults are fixed numbers and do not follow the pictures. For pictures of another size
// the caller has to set the centre and extent, or a page curl, for one, draws nothing beyond 300
// by 300.
const QRectF kDefaultExtent(0, 0, 300, 300);
const QPointF kDefaultCenter(150, 150);

// t is not clamped here, so callers pass 0 to 1. At 0.25 the result is three quarters of a and one
// quarter of b.
Pixel mix(const Pixel &a, const Pixel &b, double t)
{
    return a * float(1 - t) + b * float(t);
}

// The two edges must differ, because their distance is the divisor. With edges 0.35 and 0.65, x =
// 0.425 gives t = 0.25 and a result of 0.0625 * 2.5 = 0.156; the slope is 0 at both ends, so a
// blend starts and stops gently.
double smoothStep(double edge0, double edge1, double x)
{
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

Pixel colourPixel(const QColor &colour)
{
    const float a = float(colour.alphaF());
    // Channels go in blue, green, red, alpha order on a 0 to 255 scale, with the colours already
    // multiplied by alpha. White at half opacity therefore becomes about 127.5 in all four
    // channels, which lets it be mixed directly with sampled pixels.
    return {float(colour.blueF()) * a * 255, float(colour.greenF()) * a * 255, float(colour.redF()) * a * 255, a * 255};
}

// cos(12 * atan2(dy, dx)) without an angle, given length = |dx + i dy|: the real part of
// ((dx + i dy) / length)^12 (1 at the origin, as the angle there is 0).
double cosTwelveTimesDirection(double dx, double dy, double length)
{
    // Written as a negated test so that a NaN length also ends here instead of reaching the
    // division.
    if (!(length > 0))
        return 1;
    const double u = dx / length, v = dy / length;
    const double u2 = u * u - v * v, v2 = 2 * u * v;         // squared
    const double u4 = u2 * u2 - v2 * v2, v4 = 2 * u2 * v2;   // to the fourth
    const double u8 = u4 * u4 - v4 * v4, v8 = 2 * u4 * v4;   // to the eighth
    // Only the real part of (eighth power) * (fourth power) is needed. At 15 degrees it is cos 180
    // = -1 and at 30 degrees it is 1 again, so a full turn has twelve crests.
    return u8 * u4 - v8 * v4;
}

// Half the length of the extent's shadow on a direction: how far an edge moving along that
// direction travels from the centre to leave the picture.
double halfReach(const QRectF &extent, double angle)
{
    // The absolute values make opposite directions give the same reach. A 400 by 300 extent gives
    // 200 at angle 0 and 150 at a quarter turn.
    return (std::abs(extent.width() * std::cos(angle)) + std::abs(extent.height() * std::sin(angle))) / 2;
}

// The shape every transition here shares: the two samplers and the output size.
class Transition {
public:
    // Inside the initialisers and the body, source and target mean the QImage parameters, not the
    // samplers of the same name. The output takes the source's size, or the target's when the
    // source is null; with both null it is 0 by 0.
    Transition(const QImage &source, const QImage &target)
        : sourceImage(source), targetImage(target), source(source), target(target)
    {
        const QImage &shape = source.isNull() ? target : source;
        width = shape.width();
        height = shape.height();
    }
    // Callers pass temporaries that end with the declaration. These copies share the pixel data
    // and hold it for as long as the samplers live.
    QImage sourceImage, targetImage;
    Sampler source, target;
    int width = 0, height = 0;
};

// The last line has no semicolon; the place of use supplies it. An image that was never set stays
// an empty QVariant.
#define ZQ_TRANSITION_INPUTS()                     \
    addInput(kZQInputImageKey, QVariant());        \
    addInput(kZQInputTargetImageKey, QVariant());  \
    addInput(kZQInputTimeKey, 0.0)

// Bars across the picture, each "inputWidth" wide, swipe the target in along "inputAngle";
// every other bar lags "inputBarOffset" pixels behind.
class BarsSwipe : public ZQFilterBase<BarsSwipe> {
public:
    BarsSwipe() : ZQFilterBase(QStringLiteral("CIBarsSwipeTransition"), QStringLiteral("Bars Swipe"))
    {
        ZQ_TRANSITION_INPUTS();
        // An angle of pi makes the sweep run towards smaller x, so by default the target enters
        // from the right.
        addInput(kAngle, kPi);
        addInput(kWidth, 30.0);
        addInput(kBarOffset, 10.0);
    }
protected:
    QImage render() const override
    {
        const Transition tr(image(kZQInputImageKey), image(kZQInputTargetImageKey));
        const double t = number(kZQInputTimeKey);
        const double angle = number(kAngle);
        // The width divides below, so it is held to at least one pixel.
        const double barWidth = std::max(1.0, number(kWidth));
        // A negative offset would put the odd bars ahead, and they would already show the target
        // at time 0.
        const double offset = std::max(0.0, number(kBarOffset));
        const QRectF extent(0, 0, tr.width, tr.height);
        const double reach = halfReach(extent, angle);
        const double dx = std::cos(angle), dy = std::sin(angle);
        const double cx = extent.center().x(), cy = extent.center().y();
        return ZQFilterKernel::render(tr.width, tr.height, [&](double x, double y) {
            // Turns the position about the picture's centre: along is the distance in the sweep
            // direction, across the distance at right angles to it, which selects the bar.
            const double along = (x - cx) * dx + (y - cy) * dy;
            const double across = -(x - cx) * dy + (y - cy) * dx;
            // Every other bar (an odd bar number) lags; half an odd number has a fraction.
            const double half = std::abs(std::floor(across / barWidth)) / 2;
            // With 30 pixel bars, across = 10 is bar 0 and does not lag, while across = -10 is bar
            // -1, whose half is 0.5, so it lags. Taking the absolute value first keeps the odd and
            // even test the same on both sides of the centre.
            const double lag = half != std::floor(half) ? offset : 0;
            // The travel is lengthened by the offset so that the lagging bars also finish at time
            // 1. For a reach of 150 and an offset of 10, the edges stand at 5 and -5 half way, and
            // at 160 and 150 at the end.
            const double edge = -reach + t * (2 * reach + offset) - lag;
            return along < edge ? tr.target.readUnmoved(x, y) : tr.source.readUnmoved(x, y);
        });
    }
};

// A plain cross-fade with time held to 0 to 1. Alpha is blended along with the colours, so
// transparency in either picture carries over into the result.
class Dissolve : public ZQFilterBase<Dissolve> {
public:
    Dissolve() : ZQFilterBase(QStringLiteral("CIDissolveTransition"), QStringLiteral("Dissolve"))
    {
        ZQ_TRANSITION_INPUTS();
    }
protected:
    QImage render() const override
    {
        const Transition tr(image(kZQInputImageKey), image(kZQInputTargetImageKey));
        const double t = std::clamp(number(kZQInputTimeKey), 0.0, 1.0);
        return ZQFilterKernel::render(tr.width, tr.height, [&](double x, double y) {
            return mix(tr.source.readUnmoved(x, y), tr.target.readUnmoved(x, y), t);
        });
    }
};

// A burst of light from "inputCenter" that peaks half way while the pictures change under it.
class Flash : public ZQFilterBase<Flash> {
public:
    Flash() : ZQFilterBase(QStringLiteral("CIFlashTransition"), QStringLiteral("Flash"))
    {
        ZQ_TRANSITION_INPUTS();
        addInput(kCenter, kDefaultCenter);
        addInput(kExtent, kDefaultExtent);
        addInput(kColor, QColor::fromRgbF(1, 0.8f, 0.6f, 1));
        addInput(QStringLiteral("inputMaxStriationRadius"), 2.58);
        addInput(QStringLiteral("inputStriationStrength"), 0.5);
        addInput(QStringLiteral("inputStriationContrast"), 1.375);
        addInput(QStringLiteral("inputFadeThreshold"), 0.85);
    }
protected:
    QImage render() const override
    {
        const Transition tr(image(kZQInputImageKey), image(kZQInputTargetImageKey));
        const double t = std::clamp(number(kZQInputTimeKey), 0.0, 1.0);
        const QPointF c = point(kCenter);
        const Pixel light = colourPixel(value(kColor).value<QColor>());
        const double strength = number(QStringLiteral("inputStriationStrength"));
        // Half the diagonal, scaled by the striation radius relative to its default. A 300 by 400
        // picture gives 250 by default and 500 at a radius of 5.16. The floor of 1 protects the
        // division by reach.
        const double reach = std::max(1.0, std::hypot(tr.width, tr.height) / 2
                                               * std::max(0.1, number(QStringLiteral("inputMaxStriationRadius")) / 2.58));
        // The squared sine is 0 at both ends, 0.5 at a quarter of the time and 1 half way, so the
        // first and last frames carry no light.
        const double peak = std::pow(std::sin(kPi * t), 2);
        // The pictures change only between 0.35 and 0.65, when the burst is at about 0.79 of its
        // peak or more and covers much of the change.
        const double change = smoothStep(0.35, 0.65, t);
        return ZQFilterKernel::render(tr.width, tr.height, [&](double x, double y) {
            const double dx = x - c.x(), dy = y - c.y();
            const double d = std::sqrt(dx * dx + dy * dy);
            const double rays = 1 + strength * cosTwelveTimesDirection(dx, dy, d);
            // Half way through, a point at d = reach gets 0.6 * rays: with the default strength
            // that is 0.9 on a crest and 0.3 in a trough. Near the centre the product passes 1 and
            // is clamped to pure light.
            const double glow = std::clamp(peak * (1.6 - d / reach) * rays, 0.0, 1.0);
            return mix(mix(tr.source.readUnmoved(x, y), tr.target.readUnmoved(x, y), change), light, glow);
        });
    }
};

// A ring that grows from "inputCenter" bends the picture as it passes; the target shows inside
// it. The shading image lights the ring's crest.
class Ripple : public ZQFilterBase<Ripple> {
public:
    Ripple() : ZQFilterBase(QStringLiteral("CIRippleTransition"), QStringLiteral("Ripple"))
    {
        ZQ_TRANSITION_INPUTS();
        addInput(kCenter, kDefaultCenter);
        addInput(kExtent, kDefaultExtent);
        addInput(kShading, QVariant());
        addInput(kWidth, 100.0);
        addInput(kScale, 50.0);
    }
protected:
    QImage render() const override
    {
        const Transition tr(image(kZQInputImageKey), image(kZQInputTargetImageKey));
        const QImage shadingImage = image(kShading);
        const Sampler shading(shadingImage);
        const double t = std::clamp(number(kZQInputTimeKey), 0.0, 1.0);
        const QPointF c = point(kCenter);
        const double band = std::max(1.0, number(kWidth));
        const double scale = number(kScale);
        // The largest distance to a corner is the farthest any pixel can be from the centre, even
        // when the centre lies outside the picture.
        double farthest = 0;
        for (const QPointF corner : {QPointF(0, 0), QPointF(tr.width, 0), QPointF(0, tr.height), QPointF(tr.width, tr.height)})
            farthest = std::max(farthest, std::hypot(corner.x() - c.x(), corner.y() - c.y()));
        // This is the ring's outer edge. The extra band lets the inner edge reach the farthest
        // corner at time 1: with a farthest distance of 250 and a band of 100, the ring ends at
        // 350 and its inner edge at 250.
        const double ring = t * (farthest + band);
        return ZQFilterKernel::render(tr.width, tr.height, [&](double x, double y) {
            const double dx = x - c.x(), dy = y - c.y();
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d <= ring - band)
                return tr.target.readUnmoved(x, y);
            // The centre has no direction, and d divides below, so it leaves here. The test for
            // the inside comes first, so the centre still turns to the target once the whole band
            // has passed it.
            if (d >= ring || d == 0)
                return tr.source.readUnmoved(x, y);
            const double phase = (ring - d) / band;   // 0 at the outer edge, 1 at the inner one
            // The push is 0 at both edges of the band, so the bent part joins the still pictures
            // without a jump. In the middle of the band it is half the scale, 25 pixels at the
            // default of 50.
            const double push = scale * std::sin(kPi * phase) * (1 - phase);
            const double ux = dx / d, uy = dy / d;
            // Both pictures are read nearer the centre by the same amount, so they appear pushed
            // outwards together. The blend is pure source up to phase 0.3 and pure target from
            // 0.9, matching what lies on each side of the ring.
            Pixel p = mix(tr.source.read(x - ux * push, y - uy * push), tr.target.read(x - ux * push, y - uy * push),
                          smoothStep(0.3, 0.9, phase));
            if (!shading.isNull()) {
                // The shading image is used as a strip: its columns run from the outer edge of the
                // band to the inner one along the middle row, and only its alpha counts. Full
                // alpha whitens the crest by at most 35 percent.
                const Pixel shade = shading.read(phase * shading.width(), shading.height() / 2);
                const float k = shade.a() / 255 * 0.35f * float(std::sin(kPi * phase));
                p = p * (1 - k) + Pixel{255, 255, 255, 255} * k;
            }
            return p;
        });
    }
};

// A soft edge "inputWidth" wide sweeps the target in along "inputAngle", tinted with
// "inputColor" at "inputOpacity".
class Swipe : public ZQFilterBase<Swipe> {
public:
    Swipe() : ZQFilterBase(QStringLiteral("CISwipeTransition"), QStringLiteral("Swipe"))
    {
        ZQ_TRANSITION_INPUTS();
        addInput(kExtent, kDefaultExtent);
        addInput(kColor, QColor::fromRgbF(1, 1, 1, 1));
        addInput(kAngle, 0.0);
        addInput(kWidth, 300.0);
        addInput(kOpacity, 0.0);
    }
protected:
    QImage render() const override
    {
        const Transition tr(image(kZQInputImageKey), image(kZQInputTargetImageKey));
        const double t = std::clamp(number(kZQInputTimeKey), 0.0, 1.0);
        const double angle = number(kAngle);
        const double band = std::max(1.0, number(kWidth));
        const double opacity = std::clamp(number(kOpacity), 0.0, 1.0);
        const Pixel tint = colourPixel(value(kColor).value<QColor>());
        const QRectF extent(0, 0, tr.width, tr.height);
        const double reach = halfReach(extent, angle);
        const double dx = std::cos(angle), dy = std::sin(angle);
        const double cx = extent.center().x(), cy = extent.center().y();
        // The edge starts a full band before the picture and ends a full band past it, so the soft
        // zone is clear of the picture at both ends. With a reach of 150 and a band of 300 it runs
        // from -450 to 450.
        const double edge = -reach - band + t * (2 * reach + 2 * band);
        return ZQFilterKernel::render(tr.width, tr.height, [&](double x, double y) {
            const double along = (x - cx) * dx + (y - cy) * dy;
            // s is -0.5 where the target has fully arrived, 0 on the edge and 0.5 where the source
            // is untouched, so 0.5 - s is the target's share.
            const double s = std::clamp((along - edge) / band, -0.5, 0.5);
            const Pixel p = mix(tr.source.readUnmoved(x, y), tr.target.readUnmoved(x, y), 0.5 - s);
            // The tint is strongest on the edge and falls to nothing at the borders of the band.
            // The default opacity of 0 leaves it out.
            return mix(p, tint, opacity * (1 - std::abs(2 * s)));
        });
    }
};

// Wavy cells turned by "inputAngle" about "inputCenter" open on the target; "inputRadius" sets
// the cells' size and "inputCompression" squeezes them along the angle.
class Mod : public ZQFilterBase<Mod> {
public:
    Mod() : ZQFilterBase(QStringLiteral("CIModTransition"), QStringLiteral("Mod"))
    {
        ZQ_TRANSITION_INPUTS();
        addInput(kCenter, kDefaultCenter);
        addInput(kAngle, 2.0);
        addInput(kRadius, 150.0);
        addInput(kCompression, 300.0);
    }
protected:
    QImage render() const override
    {
        const Transition tr(image(kZQInputImageKey), image(kZQInputTargetImageKey));
        const double t = std::clamp(number(kZQInputTimeKey), 0.0, 1.0);
        const QPointF c = point(kCenter);
        const double angle = number(kAngle);
        const double radius = std::max(1.0, number(kRadius));
        // The default compression of 300 gives a factor of 1; 600 gives 2 and packs the waves
        // twice as densely along the angle. The direction across it is not squeezed.
        const double squeeze = std::max(1.0, number(kCompression)) / 300;
        const double dx = std::cos(angle), dy = std::sin(angle);
        return ZQFilterKernel::render(tr.width, tr.height, [&](double x, double y) {
            const double u = ((x - c.x()) * dx + (y - c.y()) * dy) * squeeze;
            const double v = -(x - c.x()) * dy + (y - c.y()) * dx;
            // Single precision: the waves' phases stay within a few hundred radians.
            const float wave = std::sin(float(2 * kPi * u / radius) + std::sin(float(2 * kPi * v / radius)));
            // The product of the waves lies between -1 and 1, so level runs from 0 to 0.999.
            // Staying below 1 makes the strict comparison choose the target everywhere at time 1,
            // and nowhere at time 0.
            const double level = (0.5 + 0.5 * wave * std::cos(float(2 * kPi * v / (2 * radius)))) * 0.999;
            return level < t ? tr.target.readUnmoved(x, y) : tr.source.readUnmoved(x, y);
        });
    }
};

// The source page curls away along "inputAngle" about a roll of "inputRadius", showing
// "inputBacksideImage" mirrored on the roll (darkened by the shading image) and the target
// behind it. Draws inside "inputExtent".
class PageCurl : public ZQFilterBase<PageCurl> {
public:
    PageCurl() : ZQFilterBase(QStringLiteral("CIPageCurlTransition"), QStringLiteral("Page Curl"))
    {
        ZQ_TRANSITION_INPUTS();
        addInput(kBackside, QVariant());
        addInput(kShading, QVariant());
        addInput(kExtent, kDefaultExtent);
        addInput(kAngle, 0.0);
        addInput(kRadius, 100.0);
    }
protected:
    QImage render() const override
    {
        const Transition tr(image(kZQInputImageKey), image(kZQInputTargetImageKey));
        const QImage backsideImage = image(kBackside);
        const Sampler backside(backsideImage);
        const QImage shadingImage = image(kShading);
        const Sampler shading(shadingImage);
        const double t = std::clamp(number(kZQInputTimeKey), 0.0, 1.0);
        const QRectF extent = value(kExtent).toRectF();
        const double angle = number(kAngle);
        const double roll = std::max(1.0, number(kRadius));
        const double dx = std::cos(angle), dy = std::sin(angle);
        double low = 0, high = 0;
        // The first corner sets both limits instead of starting from 0. An extent from 100 to 400
        // at angle 0 must give low = 100, not 0.
        bool first = true;
        for (const QPointF corner : {extent.topLeft(), extent.topRight(), extent.bottomLeft(), extent.bottomRight()}) {
            const double along = corner.x() * dx + corner.y() * dy;
            low = first ? along : std::min(low, along);
            high = first ? along : std::max(high, along);
            first = false;
        }
        // The fold starts one roll past the far side and ends one roll before the near side. For
        // an extent of 0 to 300 and a roll of 100 it goes from 400 through 150 to -100, so neither
        // end shows any of the page's back.
        const double fold = high + roll - t * (high - low + 2 * roll);
        return ZQFilterKernel::render(tr.width, tr.height, [&](double x, double y) {
            if (!extent.contains(x, y))
                return Pixel{};
            const double along = x * dx + y * dy;
            if (along > fold)
                return tr.target.readUnmoved(x, y);
            if (along > fold - roll) {
                // The page's back, mirrored about the fold.
                const double mirror = 2 * (fold - along);
                // For a fold at 150 and a position at 120, the mirror distance is 60 and the back
                // is read at 180.
                const double bx = x + dx * mirror, by = y + dy * mirror;
                // Early on, the mirrored position can lie past the end of the page. There is no
                // back to show there, so the flat source page is drawn.
                if (extent.contains(bx, by)) {
                    Pixel back = backside.isNull() ? tr.source.read(bx, by) : backside.read(bx, by);
                    float dark = 0.25f;
                    // The shading's alpha sets the darkness from 0.1 (opaque) to 0.4 (clear). The
                    // columns run from the fold to the far side of the roll.
                    if (!shading.isNull())
                        dark = 0.1f + 0.3f * (1 - shading.read((fold - along) / roll * shading.width(), shading.height() / 2).a() / 255);
                    // Scaling also lowers alpha, so the lost part is added back: alpha 200 at dark
                    // 0.25 becomes 150 + 50. Only the colours get darker.
                    back = back * (1 - dark) + Pixel{0, 0, 0, back.a() * dark};
                    return back;
                }
            }
            return tr.source.readUnmoved(x, y);
        });
    }
};

// "inputImage" mapped by "inputTransform" (kernel coordinates). The output keeps the input's
// size and origin: what the transform moves outside is cut off.
class AffineTransform : public ZQFilterBase<AffineTransform> {
public:
    AffineTransform() : ZQFilterBase(QStringLiteral("CIAffineTransform"), QStringLiteral("Affine Transform"))
    {
        addInput(kZQInputImageKey, QVariant());
        addInput(kTransform, QTransform());
    }
protected:
    QImage render() const override
    {
        const QImage in = image(kZQInputImageKey);
        if (in.isNull())
            return QImage();
        bool invertible = false;
        // The kernel asks where each output position comes from, which needs the inverse: a move
        // of 10 to the right reads 10 to the left.
        const QTransform inverse = value(kTransform).value<QTransform>().inverted(&invertible);
        // A transform that flattens the picture, such as a scale of 0, has no inverse. The result
        // is then a clear picture of the input's size, not a null image.
        if (!invertible)
            return ZQFilterKernel::render(in.width(), in.height(), [](double, double) { return Pixel{}; });
        const Sampler s(in);
        return ZQFilterKernel::render(in.width(), in.height(), [&](double x, double y) {
            const QPointF q = inverse.map(QPointF(x, y));
            return s.read(q.x(), q.y());
        });
    }
};

// "inputImage" over "inputBackgroundImage"; the background's size (the image's without one).
class SourceOverCompositing : public ZQFilterBase<SourceOverCompositing> {
public:
    SourceOverCompositing()
        : ZQFilterBase(QStringLiteral("CISourceOverCompositing"), QStringLiteral("Source Over"))
    {
        addInput(kZQInputImageKey, QVariant());
        addInput(kBackground, QVariant());
    }
protected:
    QImage render() const override
    {
        const QImage top = image(kZQInputImageKey);
        const QImage bottom = image(kBackground);
        const QImage &shape = bottom.isNull() ? top : bottom;
        const Sampler a(top), b(bottom);
        return ZQFilterKernel::render(shape.width(), shape.height(), [&](double x, double y) {
            const Pixel over = a.readUnmoved(x, y);
            // The colours are already multiplied by alpha, so the top is added as it is. A top
            // alpha of 102 lets 60 percent of the background through, and 255 none.
            return over + b.readUnmoved(x, y) * (1 - over.a() / 255);
        });
    }
};

// The part of "inputImage" inside "inputRectangle" (kernel coordinates); a null rectangle keeps
// the whole image.
class Crop : public ZQFilterBase<Crop> {
public:
    Crop() : ZQFilterBase(QStringLiteral("CICrop"), QStringLiteral("Crop"))
    {
        addInput(kZQInputImageKey, QVariant());
        addInput(kRectangle, QRectF());
    }
protected:
    QImage render() const override
    {
        const QImage in = image(kZQInputImageKey);
        const QRectF rect = value(kRectangle).toRectF();
        // QRectF counts as null only when width and height are both 0. A rectangle with just one
        // of them 0 goes on and ends as an empty crop, a null image.
        if (in.isNull() || rect.isNull())
            return in;
        const QRectF kept = rect.intersected(QRectF(0, 0, in.width(), in.height()));
        if (kept.isEmpty())
            return QImage();
        // Kernel rows count from the bottom; QImage rows from the top.
        const QRect pixels(int(std::floor(kept.left())), int(std::floor(in.height() - kept.bottom())),
                           int(std::ceil(kept.width())), int(std::ceil(kept.height())));
        return in.copy(pixels);
    }
};

} // namespace

// The names repeat those the classes pass to ZQFilterBase, so a new or renamed filter has to
// change in both places. Each factory call makes a new filter with default inputs.
QList<QPair<QString, ZQFilter::Factory>> ZQBuiltinFilterFactories()
{
    return {
        {QStringLiteral("CIBarsSwipeTransition"), [] { return std::make_shared<BarsSwipe>(); }},
        {QStringLiteral("CIDissolveTransition"), [] { return std::make_shared<Dissolve>(); }},
        {QStringLiteral("CIFlashTransition"), [] { return std::make_shared<Flash>(); }},
        {QStringLiteral("CIRippleTransition"), [] { return std::make_shared<Ripple>(); }},
        {QStringLiteral("CISwipeTransition"), [] { return std::make_shared<Swipe>(); }},
        {QStringLiteral("CIModTransition"), [] { return std::make_shared<Mod>(); }},
        {QStringLiteral("CIPageCurlTransition"), [] { return std::make_shared<PageCurl>(); }},
        {QStringLiteral("CIAffineTransform"), [] { return std::make_shared<AffineTransform>(); }},
        {QStringLiteral("CISourceOverCompositing"), [] { return std::make_shared<SourceOverCompositing>(); }},
        {QStringLiteral("CICrop"), [] { return std::make_shared<Crop>(); }},
    };
}
