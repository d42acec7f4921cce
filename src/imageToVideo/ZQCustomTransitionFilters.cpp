/*
 * Draws eight transitions in which pictures slide, twist, shrink, fade, split into stripes or
 * swing as the time input goes from 0 to 1. Each render() gathers both pictures and the output
 * size through pairOf, reads its own inputs, and passes ZQFilterKernel::render a lambda that works
 * backwards from an output position to the place to read in the source or target. Time is mostly
 * used as given, so callers keep it between 0 and 1. The list at the end supplies a maker for each
 * filter under its name.
 */
#include "imageToVideo/ZQCustomTransitionFilters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using ZQFilterKernel::Pixel;
using ZQFilterKernel::Sampler;

namespace {

const QString kL2RKey = QStringLiteral("inputL2R");
const QString kWidthKey = QStringLiteral("inputWidth");
const QString kDirectKey = QStringLiteral("inputDirect");
const QString kModeKey = QStringLiteral("inputMode");
const QString kAnchorKey = QStringLiteral("inputAnchor");

// The two samplers of a transition and the output size; empty when neither image is set.
struct Pair {
    QImage sourceImage;
    QImage targetImage;
    Sampler source;
    Sampler target;
    int width = 0;
    int height = 0;
};

Pair pairOf(const QImage &source, const QImage &target)
{
    // The values follow the order in which Pair declares its members. The image copies share the
    // pixel data and hold it while the samplers are in use.
    Pair p{source, target, Sampler(source), Sampler(target), 0, 0};
    const QImage &shape = source.isNull() ? target : source;
    p.width = shape.width();
    p.height = shape.height();
    return p;
}

// Alpha is set to 255 whatever the inputs hold, so where both pixels are all zeros the result is
// opaque black, not see-through.
Pixel mixOpaque(const Pixel &a, const Pixel &b, double t)
{
    const float k = float(t);
    Pixel p(a.v * (1 - k) + b.v * k);
    p.v[3] = 255;
    return p;
}

// x modulo m, taken as x - floor(x / m) * m.
double floorMod(double x, double m)
{
    // Unlike std::fmod, the result is not negative for a positive m: floorMod(-5, 40) is 35. m
    // must not be 0.
    return x - std::floor(x / m) * m;
}

// A stripe width that a kernel can divide by: below 1 pixel it is 1.
double stripeWidth(double w)
{
    // NaN and infinity also become 1, since they fail the test.
    return std::isfinite(w) && w >= 1 ? w : 1;
}

} // namespace

#define ZQ_TRANSITION_INPUTS()                     \
    addInput(kZQInputImageKey, QVariant());        \
    addInput(kZQInputTargetImageKey, QVariant());  \
    addInput(kZQInputTimeKey, 0.0)

// ---- Push ----

ZQPushFilter::ZQPushFilter()
    : ZQFilterBase(QStringLiteral("ZQPushTransform"), QStringLiteral("Push Transform"))
{
    ZQ_TRANSITION_INPUTS();
    addInput(kL2RKey, 1.0);
}

QImage ZQPushFilter::render() const
{
    const Pair p = pairOf(image(kZQInputImageKey), image(kZQInputTargetImageKey));
    const double t = number(kZQInputTimeKey);
    // With a positive setting both pictures travel to the right and the target follows from the
    // left.
    const double s = number(kL2RKey) > 0 ? -1 : 1;
    const double w = p.source.isNull() ? p.target.width() : p.source.width();
    return ZQFilterKernel::render(p.width, p.height, [&](double x, double y) {
        // Adding works because the two pictures lie side by side and a read outside a picture is
        // expected to add nothing. Moving right at width 300 and time 0.25, x = 50 reads the
        // source at -25 and the target at 275.
        return p.source.read(x + s * w * t, y) + p.target.read(x - s * (w - w * t), y);
    });
}

// ---- Move ----

ZQMoveFilter::ZQMoveFilter()
    : ZQFilterBase(QStringLiteral("ZQMoveTransform"), QStringLiteral("Move Transform"))
{
    ZQ_TRANSITION_INPUTS();
    addInput(kL2RKey, 1.0);
}

QImage ZQMoveFilter::render() const
{
    const Pair p = pairOf(image(kZQInputImageKey), image(kZQInputTargetImageKey));
    const double t = number(kZQInputTimeKey);
    const bool l2r = number(kL2RKey) > 0;
    const double w = p.width;
    return ZQFilterKernel::render(p.width, p.height, [&](double x, double y) {
        // The target slides in from the left over a source that stays still. At width 300 and time
        // 0.25 it covers x below 75, and x = 0 reads it at 225.
        if (l2r)
            return w * t > x ? p.target.read(x + w * (1 - t), y) : p.source.readUnmoved(x, y);
        // Otherwise the source slides off to the right and uncovers a target that stays still. The
        // boundary moves to the right in both cases.
        return w * t > x ? p.target.readUnmoved(x, y) : p.source.read(x - w * t, y);
    });
}

// ---- Twirl ----

ZQTwirlFilter::ZQTwirlFilter()
    : ZQFilterBase(QStringLiteral("ZQTwirlTransform"), QStringLiteral("Twirl Transform"))
{
    ZQ_TRANSITION_INPUTS();
}

QImage ZQTwirlFilter::render() const
{
    const Pair p = pairOf(image(kZQInputImageKey), image(kZQInputTargetImageKey));
    const double t = std::min(number(kZQInputTimeKey), 1.0);
    // Sizes come from the target.
    const double w = p.target.isNull() ? p.width : p.target.width();
    const double h = p.target.isNull() ? p.height : p.target.height();
    const double cx = w / 2, cy = h / 2;
    const double radius = h - 20;
    // The twist grows to 3.5 half way and returns to 0, so both the first and last frames are
    // straight.
    const double a = t >= 0.5 ? 7 * (1 - t) : 7 * t;
    return ZQFilterKernel::render(p.width, p.height, [&](double x, double y) {
        const double dx = x - cx, dy = y - cy;
        const double d = std::sqrt(dx * dx + dy * dy);
        double qx = x, qy = y;
        // A radius of 0 or less turns nothing (and is never divided by).
        if (d < radius) {
            // f is 1 at the centre and 0 at the radius, and squaring it lets the twist die out
            // softly. At half the radius, half way in time, the angle is 0.25 * 12.25, about 3.06
            // radians.
            const double f = (radius - d) / radius;
            // Single precision is ample for an angle of at most a dozen radians, and far quicker.
            const float theta = float(f * f * a * a);
            const double c = std::cos(theta), s = std::sin(theta);
            qx = cx + dx * c - dy * s;
            qy = cy + dx * s + dy * c;
        }
        // Both pictures are read at the same turned position, so they twist as one while they
        // cross-fade.
        return mixOpaque(p.source.read(qx, qy), p.target.read(qx, qy), t);
    });
}

// ---- Implosion ----

ZQImplosionFilter::ZQImplosionFilter()
    : ZQFilterBase(QStringLiteral("ZQImplosionTransform"), QStringLiteral("Implosion Transform"))
{
    ZQ_TRANSITION_INPUTS();
}

QImage ZQImplosionFilter::render() const
{
    const Pair p = pairOf(image(kZQInputImageKey), image(kZQInputTargetImageKey));
    const double t = number(kZQInputTimeKey);
    const double cx = p.source.isNull() ? p.width / 2.0 : p.source.width() / 2;
    const double cy = p.source.isNull() ? p.height / 2.0 : p.source.height() / 2;
    return ZQFilterKernel::render(p.width, p.height, [&](double x, double y) {
        // Close to the centre the shift below is almost 0 even at time 1, so a speck of source
        // would remain. The last hundredth therefore shows the target alone.
        if (t > 0.99)
            return p.target.readUnmoved(x, y);
        const double vx = cx - x, vy = cy - y;
        const double length = std::sqrt(vx * vx + vy * vy);
        // The exact centre has no direction: it stays where it is.
        double mx = 0, my = 0;
        if (length > 0) {
            // v points to the centre and k is negative for lengths above 1, so the source is read
            // farther out and appears to shrink inwards. The shift is 200 * t * ln(length): at
            // length 100 and time 0.1 it is about 92 pixels.
            const double k = -200 * t * std::log(float(length)) / length;
            mx = k * vx;
            my = k * vy;
        }
        const Pixel moved = p.source.read(x + mx, y + my);
        // The target fills the places the shrinking source has left. Clear pixels within the
        // source let it through as well.
        return moved.isClear() ? p.target.readUnmoved(x, y) : moved;
    });
}

// ---- Fade ----

ZQFadeFilter::ZQFadeFilter()
    : ZQFilterBase(QStringLiteral("ZQFadeTransform"), QStringLiteral("Fade Transform"))
{
    ZQ_TRANSITION_INPUTS();
}

QImage ZQFadeFilter::render() const
{
    const Pair p = pairOf(image(kZQInputImageKey), image(kZQInputTargetImageKey));
    const double t = number(kZQInputTimeKey);
    return ZQFilterKernel::render(p.width, p.height, [&](double x, double y) {
        // The blend weight is the raw time, and the result is opaque even where the pictures are
        // not.
        return mixOpaque(p.source.readUnmoved(x, y), p.target.readUnmoved(x, y), t);
    });
}

// ---- Tiles ----

namespace {

struct Stripes {
    bool columns = false;   // inputDirect x is 0
    double width = 20;
    // The stripe's direction at a position: fX.y for columns, fY.x for rows (1 or -1).
    double directionAt(double x, double y) const
    {
        // Columns are told apart by x and rows by y. With width 20, positions 0 to 20 give -1, 20
        // to 40 give 1, and the pattern repeats every 40.
        const double along = columns ? x : y;
        return floorMod(along, 2 * width) >= width ? 1 : -1;
    }
};

Stripes stripesOf(double width, const QPointF &direct)
{
    // Only x is looked at, and it must be exactly 0 to give columns.
    return Stripes{direct.x() == 0, stripeWidth(width)};
}

} // namespace

ZQTileInFilter::ZQTileInFilter()
    : ZQFilterBase(QStringLiteral("ZQTileInTransform"), QStringLiteral("Tile In Transform"))
{
    ZQ_TRANSITION_INPUTS();
    addInput(kWidthKey, 20.0);
    addInput(kDirectKey, QPointF(1, 0));
}

QImage ZQTileInFilter::render() const
{
    const Pair p = pairOf(image(kZQInputImageKey), image(kZQInputTargetImageKey));
    const double t = number(kZQInputTimeKey);
    const Stripes stripes = stripesOf(number(kWidthKey), point(kDirectKey));
    const double w = p.width, h = p.height;
    return ZQFilterKernel::render(p.width, p.height, [&](double x, double y) {
        const double f = stripes.directionAt(x, y);
        // Multiplying both sides of the tests below by f turns the comparison round for stripes of
        // direction -1. At height 300 and time 0.25, columns with f = 1 show the target below y =
        // 75, read from y + 225; those with f = -1 show it above 225, read from y - 225.
        const double share = f == 1 ? t : 1 - t;
        if (stripes.columns) {
            if (y * f < f * h * share)
                return p.target.read(x, y + f * (1 - t) * h);
        } else if (x * f < f * w * share) {
            return p.target.read(x + f * (1 - t) * w, y);
        }
        return p.source.readUnmoved(x, y);
    });
}

ZQTileOutFilter::ZQTileOutFilter()
    : ZQFilterBase(QStringLiteral("ZQTileOutTransform"), QStringLiteral("Tile Out Transform"))
{
    ZQ_TRANSITION_INPUTS();
    addInput(kWidthKey, 20.0);
    addInput(kDirectKey, QPointF(1, 0));
}

QImage ZQTileOutFilter::render() const
{
    const Pair p = pairOf(image(kZQInputImageKey), image(kZQInputTargetImageKey));
    const double t = number(kZQInputTimeKey);
    const Stripes stripes = stripesOf(number(kWidthKey), point(kDirectKey));
    const double w = p.width, h = p.height;
    return ZQFilterKernel::render(p.width, p.height, [&](double x, double y) {
        const double f = stripes.directionAt(x, y);
        // Here the source stripes slide away and the target lies still beneath. At height 300 and
        // time 0.25, f = 1 uncovers y from 225 up and reads the source at y + 75; f = -1 uncovers
        // y up to 75 and reads it at y - 75.
        const double share = f == 1 ? 1 - t : t;
        if (stripes.columns) {
            if (y * f >= f * h * share)
                return p.target.readUnmoved(x, y);
            return p.source.read(x, y + f * t * h);
        }
        if (x * f >= f * w * share)
            return p.target.readUnmoved(x, y);
        return p.source.read(x + f * t * w, y);
    });
}

// ---- Rotation ----

ZQRotationFilter::ZQRotationFilter()
    : ZQFilterBase(QStringLiteral("ZQRotationFilter"), QStringLiteral("Rotation Transform"))
{
    ZQ_TRANSITION_INPUTS();
    addInput(kModeKey, 0.0);
    // The anchor is a fraction of the picture's size. The default is the middle of the bottom
    // edge, so a half turn about it swings the picture just out of view.
    addInput(kAnchorKey, QPointF(0.5, 0));
}

QImage ZQRotationFilter::render() const
{
    const Pair p = pairOf(image(kZQInputImageKey), image(kZQInputTargetImageKey));
    const double t = number(kZQInputTimeKey);
    const int mode = int(number(kModeKey));
    const QPointF anchor = point(kAnchorKey);
    // u is the turn in half circles. Modes 0 and 1 bring the target from a half turn back to 0,
    // from opposite sides; modes 2 and 3 take the source from 0 out to a half turn.
    double u = -t;
    if (mode == 0)
        u = 1 - t;
    else if (mode == 3)
        u = t;
    else if (mode == 1)
        u = t - 1;
    // Sizes come from the source.
    const double w = p.source.isNull() ? p.width : p.source.width();
    const double h = p.source.isNull() ? p.height : p.source.height();
    const double cx = w * anchor.x(), cy = h * anchor.y();
    const double theta = std::numbers::pi * u;
    const double c = std::cos(theta), s = std::sin(theta);
    const bool swingsSource = mode >= 2;
    return ZQFilterKernel::render(p.width, p.height, [&](double x, double y) {
        // Turns the output position back by theta about the anchor to find where it lies in the
        // swinging picture.
        const double qx = (x - cx) * c + (y - cy) * s + cx;
        const double qy = -(x - cx) * s + (y - cy) * c + cy;
        // Coverage is decided by position and not by alpha, so clear pixels inside the swinging
        // picture do not reveal the still one.
        if (qx >= 0 && qy >= 0 && qx <= w && qy <= h)
            return swingsSource ? p.source.read(qx, qy) : p.target.read(qx, qy);
        return swingsSource ? p.target.readUnmoved(x, y) : p.source.readUnmoved(x, y);
    });
}

// Each name must equal the one its constructor passes to ZQFilterBase. The rotation's name ends in
// Filter where the others end in Transform.
QList<QPair<QString, ZQFilter::Factory>> ZQCustomTransitionFilterFactories()
{
    return {
        {QStringLiteral("ZQPushTransform"), [] { return std::make_shared<ZQPushFilter>(); }},
        {QStringLiteral("ZQMoveTransform"), [] { return std::make_shared<ZQMoveFilter>(); }},
        {QStringLiteral("ZQTwirlTransform"), [] { return std::make_shared<ZQTwirlFilter>(); }},
        {QStringLiteral("ZQImplosionTransform"), [] { return std::make_shared<ZQImplosionFilter>(); }},
        {QStringLiteral("ZQFadeTransform"), [] { return std::make_shared<ZQFadeFilter>(); }},
        {QStringLiteral("ZQTileInTransform"), [] { return std::make_shared<ZQTileInFilter>(); }},
        {QStringLiteral("ZQTileOutTransform"), [] { return std::make_shared<ZQTileOutFilter>(); }},
        {QStringLiteral("ZQRotationFilter"), [] { return std::make_shared<ZQRotationFilter>(); }},
    };
}
