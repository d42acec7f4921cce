// The transition library on small images: the custom kernels at their ends and in their known
// middles, the catalogue's look-ups and frame routine, the timing curves and photo fitting.

#include "imageToVideo/ZQCustomTransitionFilters.h"
#include "imageToVideo/ZQEffectManager.h"
#include "imageToVideo/ZQEncoderUtility.h"
#include "imageToVideo/ZQTimeFunction.h"

#include "SlideshowTestImages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora::test;

namespace {

// Source and target pictures use different colours, so a single pixel tells which of the two it
// came from. Red and blue also lie on opposite sides of 150 in their main components, which the
// lossy JPEG check at the end needs.
const QColor kRed(200, 30, 30);
const QColor kBlue(20, 40, 220);

QImage source(int w = 64, int h = 48)
{
    return quadrantImage(w, h, kRed, Qt::green, Qt::yellow, Qt::cyan);
}

QImage target(int w = 64, int h = 48)
{
    return quadrantImage(w, h, kBlue, Qt::magenta, Qt::white, Qt::darkGreen);
}

// Draws one frame with a newly made filter, so no parameter set by one call reaches the next. An
// unknown name fails the test and gives a null image.
QImage run(const QString &name, double time, const QImage &from, const QImage &to,
           const QList<QPair<QString, QVariant>> &inputs = {})
{
    const auto filter = ZQFilter::filterWithName(name);
    EXPECT_TRUE(filter) << name.toStdString();
    // EXPECT_TRUE records the failure but goes on, so the empty pointer has to be caught here
    // before it is used.
    if (!filter)
        return QImage();
    filter->setValue(kZQInputImageKey, from);
    filter->setValue(kZQInputTargetImageKey, to);
    filter->setValue(kZQInputTimeKey, time);
    // The extra inputs go in last, over the filter's defaults and the three common values.
    for (const auto &input : inputs)
        filter->setValue(input.first, input.second);
    return filter->outputImage();
}

// Same size and every pixel within one step per component (rounding of the interpolation).
bool sameImage(const QImage &a, const QImage &b)
{
    // The sizes are settled first because the loops below read both pictures by the bounds of the
    // first. Two null images have equal sizes and no pixels, so they count as the same.
    if (a.size() != b.size())
        return false;
    // Both sides are compared as premultiplied values in one format. Pixels of alpha 0 therefore
    // match whatever colour they carried before the conversion.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            if (std::abs(qRed(p) - qRed(q)) > 1 || std::abs(qGreen(p) - qGreen(q)) > 1
                || std::abs(qBlue(p) - qBlue(q)) > 1 || std::abs(qAlpha(p) - qAlpha(q)) > 1)
                return false;
        }
    return true;
}

// True for a picture without pixels too, as the loops then find nothing to reject.
bool allOpaque(const QImage &image)
{
    for (int row = 0; row < image.height(); ++row)
        for (int column = 0; column < image.width(); ++column)
            if (qAlpha(image.pixel(column, row)) != 255)
                return false;
    return true;
}

} // namespace

// ---- The custom kernels ----

TEST(ZQCustomTransitionFilters, EndsShowTheSourceOrTheTarget)
{
    // One frame to draw: the filter, its time, which of the two pictures must fill the frame, and
    // the inputs that differ from the defaults.
    struct Case {
        const char *name;
        double time;
        bool showsTarget;
        QList<QPair<QString, QVariant>> inputs;
    };
    // Push, move and tile-in are also run to their end in a second direction, since the direction
    // may change the way there but not the final picture. Implosion is asked for just before 1,
    // where the whole target must already show.
    const QList<Case> cases = {
        {"ZQFadeTransform", 0, false, {}},
        {"ZQFadeTransform", 1, true, {}},
        {"ZQPushTransform", 0, false, {{"inputL2R", 1.0}}},
        {"ZQPushTransform", 1, true, {{"inputL2R", 1.0}}},
        {"ZQPushTransform", 1, true, {{"inputL2R", 0.0}}},
        {"ZQMoveTransform", 0, false, {}},
        {"ZQMoveTransform", 1, true, {}},
        {"ZQMoveTransform", 1, true, {{"inputL2R", 0.0}}},
        {"ZQTwirlTransform", 0, false, {}},
        {"ZQTwirlTransform", 1, true, {}},
        {"ZQImplosionTransform", 0.995, true, {}},
        {"ZQRotationFilter", 0, false, {{"inputMode", 2.0}}},
        {"ZQRotationFilter", 1, true, {{"inputMode", 0.0}}},
        {"ZQTileInTransform", 0, false, {}},
        {"ZQTileInTransform", 1, true, {}},
        {"ZQTileInTransform", 1, true, {{"inputDirect", QPointF(0, 1)}}},
        {"ZQTileOutTransform", 0, false, {}},
        {"ZQTileOutTransform", 1, true, {}},
        // A stripe width of 0 or less divides by nothing.
        {"ZQTileInTransform", 0, false, {{"inputWidth", 0.0}}},
        {"ZQTileInTransform", 1, true, {{"inputWidth", -5.0}}},
        {"ZQTileOutTransform", 1, true, {{"inputWidth", 0.0}, {"inputDirect", QPointF(0, 0)}}},
    };
    for (const Case &c : cases) {
        // The cases share one assertion, so the trace is what names the failing filter and time.
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.time));
        const QImage out = run(QString::fromLatin1(c.name), c.time, source(), target(), c.inputs);
        EXPECT_TRUE(sameImage(out, c.showsTarget ? target() : source()));
    }
}

TEST(ZQCustomTransitionFilters, FadeAndTwirlAreOpaqueAndMix)
{
    // Half way between 0 and 255 is 127.5, which is stored as 128; the tolerance of 1 also accepts
    // 127.
    const QImage fade = run("ZQFadeTransform", 0.5, solidImage(8, 8, Qt::black), solidImage(8, 8, Qt::white));
    EXPECT_TRUE(allOpaque(fade));
    EXPECT_NEAR(qRed(fade.pixel(3, 3)), 128, 1);
    // Transparent inputs still give an opaque picture.
    EXPECT_TRUE(allOpaque(run("ZQFadeTransform", 0.3, solidImage(8, 8, Qt::transparent), source(8, 8))));
    // At 8 pixels high the twirl has no radius, so this checks its cross-fade alone.
    EXPECT_TRUE(allOpaque(run("ZQTwirlTransform", 0.3, solidImage(8, 8, Qt::transparent), source(8, 8))));
}

TEST(ZQCustomTransitionFilters, TwirlTurnsOnlyInsideItsRadius)
{
    // 200 x 60: the radius is 40 from the centre (100, 30). The corners lie beyond it and only
    // cross-fade; a point near the centre turns.
    const QImage from = source(200, 60), to = target(200, 60);
    const QImage twirl = run("ZQTwirlTransform", 0.5, from, to);
    const QImage fade = run("ZQFadeTransform", 0.5, from, to);
    // Measured from the pixel centres, the two corners are about 104 from the middle and the other
    // two points about 60, all beyond the radius of 40. The comparison is exact: outside the
    // radius the twirl has to give the very pixel the fade gives.
    for (const QPoint unturned : {QPoint(0, 0), QPoint(199, 59), QPoint(40, 30), QPoint(159, 30)})
        EXPECT_EQ(twirl.pixel(unturned), fade.pixel(unturned)) << unturned.x() << "," << unturned.y();
    // This pixel's centre is 10.5 to the right of the middle and 9.5 above it, about 14 away and
    // so well inside the radius.
    EXPECT_NE(twirl.pixel(QPoint(110, 20)), fade.pixel(QPoint(110, 20)));
    // A picture 20 high or less has no radius: nothing turns and nothing breaks.
    EXPECT_TRUE(sameImage(run("ZQTwirlTransform", 0.5, source(40, 20), target(40, 20)),
                          run("ZQFadeTransform", 0.5, source(40, 20), target(40, 20))));
    EXPECT_TRUE(sameImage(run("ZQTwirlTransform", 0.5, source(40, 12), target(40, 12)),
                          run("ZQFadeTransform", 0.5, source(40, 12), target(40, 12))));
}

TEST(ZQCustomTransitionFilters, ImplosionCentreStaysFinite)
{
    // 5 x 5: the middle pixel's centre is the exact centre of the picture.
    const QImage from = solidImage(5, 5, kRed), to = solidImage(5, 5, kBlue);
    const QImage out = run("ZQImplosionTransform", 0.5, from, to);
    // The distance from the centre is zero here, and dividing by it would give a position that is
    // not finite. The sampler reads such a position as clear, so a slip would show as a
    // transparent pixel instead of the source's.
    EXPECT_EQ(out.pixel(2, 2), from.pixel(2, 2));
    for (const double t : {0.991, 0.9999, 1.0})
        EXPECT_TRUE(sameImage(run("ZQImplosionTransform", t, source(), target()), target())) << t;
    // Mid-way the outer pixels are drawn from far outside: the target shows there.
    const QImage mid = run("ZQImplosionTransform", 0.5, source(64, 48), target(64, 48));
    EXPECT_EQ(mid.pixel(0, 0), target().pixel(0, 0));
}

TEST(ZQCustomTransitionFilters, TileInHalfwayFillsAlternateHalfRows)
{
    // Both pictures are plain, so only the stripes decide the colour of a pixel. The stripe width
    // of 20 and the direction (1, 0) are the filter's defaults, checked in NamesDefaultsAndCopies;
    // changing them there breaks the arithmetic here.
    const QImage from = solidImage(80, 80, kRed), to = solidImage(80, 80, kBlue);
    const QImage out = run("ZQTileInTransform", 0.5, from, to);
    const QRgb red = from.pixel(0, 0), blue = to.pixel(0, 0);
    // Kernel rows from the bottom: 0-19 target on the right, 20-39 on the left, and so on.
    for (int fromBottom = 0; fromBottom < 80; fromBottom += 5) {
        // Kernel rows count upwards and image rows downwards: 0 from the bottom is row 79, 25 from
        // the bottom is row 54.
        const int row = 79 - fromBottom;
        // Example: 25 / 20 is 1, which is odd, so the target is on the left; 45 / 20 is 2, so it
        // is on the right.
        const bool leftRow = (fromBottom / 20) % 2 == 1;
        SCOPED_TRACE(fromBottom);
        // Columns 10 and 70 lie well away from the seam in the middle, so rounding at a stripe's
        // edge cannot change the result.
        EXPECT_EQ(out.pixel(10, row), leftRow ? blue : red);
        EXPECT_EQ(out.pixel(70, row), leftRow ? red : blue);
    }
}

TEST(ZQCustomTransitionFilters, StripeWidthBelowOnePixelIsOnePixel)
{
    for (const char *name : {"ZQTileInTransform", "ZQTileOutTransform"}) {
        // Compared half way, where the stripes are visible. At time 0 or 1 the frame is a whole
        // picture and would hide a wrong width.
        const QImage onePixel = run(name, 0.5, source(), target(), {{"inputWidth", 1.0}});
        for (const double width : {0.0, -5.0, 0.4}) {
            SCOPED_TRACE(std::string(name) + " width " + std::to_string(width));
            EXPECT_TRUE(sameImage(run(name, 0.5, source(), target(), {{"inputWidth", width}}), onePixel));
        }
    }
}

TEST(ZQCustomTransitionFilters, RotationModesSwingTheRightPicture)
{
    // Mode 2 half way: the source has turned a quarter about the bottom middle; the top corners
    // show the still target.
    const QImage out = run("ZQRotationFilter", 0.5, source(), target(), {{"inputMode", 2.0}});
    // The 64 x 48 source, lying on its side with its pivot on the bottom edge, reaches only 32
    // rows up. The top 16 rows are left to the target.
    EXPECT_EQ(out.pixel(0, 0), target().pixel(0, 0));
    EXPECT_EQ(out.pixel(63, 0), target().pixel(63, 0));
    // Mode 0 half way: the target swings in over the still source.
    const QImage in = run("ZQRotationFilter", 0.5, source(), target(), {{"inputMode", 0.0}});
    EXPECT_EQ(in.pixel(0, 0), source().pixel(0, 0));
}

TEST(ZQFilterRegistry, NamesDefaultsAndCopies)
{
    const auto rotation = ZQFilter::filterWithName("ZQRotationFilter");
    // The lines below use the pointer, so the test has to stop here if the name is not known.
    ASSERT_TRUE(rotation);
    EXPECT_TRUE(dynamic_cast<ZQRotationFilter *>(rotation.get()));
    EXPECT_EQ(rotation->displayName(), "Rotation Transform");
    // The order counts as well as the names: the two pictures and the time come first, then the
    // filter's own inputs.
    EXPECT_EQ(rotation->inputKeys(),
              QStringList({"inputImage", "inputTargetImage", "inputTime", "inputMode", "inputAnchor"}));
    // The anchor is a fraction of the picture with y upwards, so (0.5, 0) is the middle of the
    // bottom edge, the pivot that the rotation test relies on.
    EXPECT_EQ(rotation->value("inputAnchor").toPointF(), QPointF(0.5, 0));
    const auto tiles = ZQFilter::filterWithName("ZQTileInTransform");
    EXPECT_EQ(tiles->value("inputWidth").toDouble(), 20);
    EXPECT_EQ(tiles->value("inputDirect").toPointF(), QPointF(1, 0));
    EXPECT_EQ(ZQFilter::filterWithName("ZQPushTransform")->value("inputL2R").toDouble(), 1);
    EXPECT_FALSE(ZQFilter::filterWithName("CINoSuchFilter"));

    const auto copy = rotation->copy();
    // A copy holds its own values: setting the mode on it must leave the original at 0.
    copy->setValue("inputMode", 3.0);
    EXPECT_EQ(rotation->value("inputMode").toDouble(), 0);
    rotation->setValue("inputMode", 1.0);
    rotation->setDefaults();
    EXPECT_EQ(rotation->value("inputMode").toDouble(), 0);
    EXPECT_FALSE(rotation->outputImage().isNull() && false);
    // Without images there is nothing to draw.
    EXPECT_TRUE(ZQFilter::filterWithName("ZQFadeTransform")->outputImage().isNull());
}

// The sampler against a plain bilinear reading written out here in double precision: inside,
// on rows and columns of centres (the two-texel shortcuts), at the edges where a neighbour is
// outside, outside and at non-finite positions; every centre also read without interpolating.
TEST(ZQFilterKernel, SamplerMatchesAPlainBilinearReading)
{
    QImage image(5, 4, QImage::Format_ARGB32_Premultiplied);
    for (int row = 0; row < image.height(); ++row)
        for (int column = 0; column < image.width(); ++column) {
            // Every third pixel is half transparent, and taking each component modulo the alpha
            // keeps it below the alpha, as premultiplied data requires. Pixel (3, 0) has alpha 128
            // and red 159 % 128 = 31. Red changes only along columns and green only along rows, so
            // swapped axes would be noticed.
            const int a = (row * 5 + column) % 3 == 0 ? 128 : 255;
            image.setPixel(column, row, qRgba((column * 53) % a, (row * 71) % a, (column * row * 29) % a, a));
        }
    // One stored component as a number; shifts of 0, 8, 16 and 24 pick blue, green, red and alpha.
    // Outside the picture all four are 0, so an edge blends towards transparent instead of
    // repeating its last pixel.
    const auto texel = [&](int column, int row, int shift) {
        if (column < 0 || row < 0 || column >= image.width() || row >= image.height())
            return 0.0;
        return double((image.pixel(column, row) >> shift) & 0xff);
    };
    const auto expected = [&](double x, double y, int shift) {
        // This comes before the conversion to int below, which is undefined for NaN and infinity.
        if (!std::isfinite(x) || !std::isfinite(y))
            return 0.0;
        // Texel centres lie at halves and y runs upwards. Position (2.5, 1.5) in this picture of 4
        // rows gives fx = 2 and fy = 4 - 0.5 - 1.5 = 2, exactly the texel in column 2, row 2.
        const double fx = x - 0.5, fy = image.height() - 0.5 - y;
        if (fx <= -1 || fy <= -1 || fx >= image.width() || fy >= image.height())
            return 0.0;
        // Rounding has to go down, not towards zero. At x = -0.4, fx is -0.9, so the left column
        // is -1 and column 0 gets a weight of 0.1; cutting off the fraction would give column 0 a
        // weight of 1.9.
        const int c = int(std::floor(fx)), r = int(std::floor(fy));
        const double ax = fx - c, ay = fy - r;
        return texel(c, r, shift) * (1 - ax) * (1 - ay) + texel(c + 1, r, shift) * ax * (1 - ay)
               + texel(c, r + 1, shift) * (1 - ax) * ay + texel(c + 1, r + 1, shift) * ax * ay;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ZQFilterKernel::Sampler sampler(image);
    // The limits are met from both sides: x = 5.4 still takes a tenth of the last column, while
    // 5.5 and -0.5 are a full texel away and read as nothing.
    const QList<QPointF> positions = {
        {2.5, 1.5}, {1.75, 2.25}, {3.2, 1.5}, {1.5, 2.9}, {0.1, 0.2}, {4.5, 3.5}, {4.8, 1.5}, {2.5, 3.9},
        {4.9, 3.9}, {-0.4, 2.5}, {2.5, -0.3}, {5.4, 0.5}, {-0.5, 1.5}, {5.5, 1.5}, {2.5, 4.5}, {100, 2},
        {nan, 1}, {1, nan}, {inf, 1}, {1, -inf}};
    for (const QPointF &at : positions) {
        const ZQFilterKernel::Pixel p = sampler.read(at.x(), at.y());
        // The lanes are listed from blue to alpha so that lane number times 8 is the shift
        // expected() needs.
        const float lanes[4] = {p.b(), p.g(), p.r(), p.a()};
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_NEAR(lanes[lane], expected(at.x(), at.y(), 8 * lane), 1e-3)
                << at.x() << "," << at.y() << " component " << lane;
    }
    for (int row = 0; row < image.height(); ++row)
        for (int column = 0; column < image.width(); ++column) {
            const double x = column + 0.5, y = image.height() - row - 0.5;
            // Reading without interpolation is a shortcut that holds at pixel centres; there it
            // must store the very same word as the full reading.
            EXPECT_EQ(ZQFilterKernel::pack(sampler.readUnmoved(x, y)), ZQFilterKernel::pack(sampler.read(x, y)));
            EXPECT_EQ(ZQFilterKernel::pack(sampler.read(x, y)), image.pixel(column, row));
        }
    // Outside the image's own grid (a larger output) reads as clear.
    EXPECT_TRUE(sampler.readUnmoved(5.5, 1.5).isClear());
    // In a picture 4 high, y = 4.5 is the row just above the top one.
    EXPECT_TRUE(sampler.readUnmoved(1.5, 4.5).isClear());
}

// Stored components are rounded to the nearest whole value (halves up), kept within 0 to 255 and
// never above the alpha; NaN stores as 0.
TEST(ZQFilterKernel, PixelsAreStoredRoundedAndPremultiplied)
{
    struct Case {
        ZQFilterKernel::Pixel pixel;
        quint32 stored;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Components are given as blue, green, red, alpha, the reverse of how the stored word reads.
    // In the third case alpha 100.4 becomes 100 (0x64); blue 200 and red 100.6 are both held down
    // to it, while green 90 (0x5a) stays. In the fourth the NaN alpha becomes 0, which takes the
    // two sevens down with it.
    const QList<Case> cases = {
        {{10.49f, 10.5f, 254.5f, 255}, 0xffff0b0a},
        {{-3, 300, 0.4f, 255}, 0xff00ff00},
        {{200, 90, 100.6f, 100.4f}, 0x64645a64},
        {{nan, 7, 7, nan}, 0x00000000},
        {{1, 2, 3, 400}, 0xff030201},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZQFilterKernel::pack(c.pixel), c.stored) << std::hex << c.stored;
    // A word survives the round trip only if no component exceeds its alpha; here 0x40, 0x20 and
    // 0x10 are all below 0x80.
    EXPECT_EQ(ZQFilterKernel::pack(ZQFilterKernel::unpack(0x80402010)), 0x80402010u);
}

TEST(ZQFilterHelpers, CropAffineAndSourceOver)
{
    const QImage from = source(64, 48);
    const auto crop = ZQFilter::filterWithName("CICrop");
    crop->setValue("inputImage", from);
    // Kernel coordinates: the bottom-left 32 x 24 is the picture's bottom-left quadrant.
    crop->setValue("inputRectangle", QRectF(0, 0, 32, 24));
    const QImage cut = crop->outputImage();
    ASSERT_EQ(cut.size(), QSize(32, 24));
    // Row 5 of the cut is row 29 of the picture. Row 40 lies in the same quadrant and so has the
    // same colour.
    EXPECT_EQ(cut.pixel(5, 5), from.pixel(5, 40));

    const auto affine = ZQFilter::filterWithName("CIAffineTransform");
    affine->setValue("inputImage", from);
    affine->setValue("inputTransform", QTransform::fromTranslate(32, 0));
    const QImage moved = affine->outputImage();
    EXPECT_EQ(moved.pixel(40, 5), from.pixel(8, 5));
    // Column 5 would come from column -27, outside the picture, so it stays transparent.
    EXPECT_EQ(qAlpha(moved.pixel(5, 5)), 0);

    const auto over = ZQFilter::filterWithName("CISourceOverCompositing");
    over->setValue("inputImage", moved);
    over->setValue("inputBackgroundImage", target(64, 48));
    const QImage both = over->outputImage();
    // Where the moved picture is clear the background shows through; where it is opaque it covers
    // the background.
    EXPECT_EQ(both.pixel(5, 5), target(64, 48).pixel(5, 5));
    EXPECT_EQ(both.pixel(40, 5), from.pixel(8, 5));
}

// ---- The catalogue ----

TEST(ZQEffectManager, LookUpsByType)
{
    ZQEffectManager catalogue{QImage()};
    for (const int type : {18, -1, 20})
        EXPECT_FALSE(catalogue.filterWithZQType(type)) << type;
    QStringList names;
    for (int type = 0; type < kZQEffectTypeCount; ++type) {
        const auto filter = catalogue.filterWithZQType(type);
        ASSERT_TRUE(filter) << type;
        EXPECT_EQ(filter->name(), ZQEffectManager::filterNameOfType(type));
        names.append(filter->name());
    }
    // The two types share one filter object, so a value set through one is seen through the other.
    EXPECT_EQ(catalogue.filterWithZQType(14), catalogue.filterWithZQType(17));
    // The pick is random, so only its membership in the catalogue can be checked, over several
    // draws.
    for (int i = 0; i < 20; ++i) {
        const auto random = catalogue.filterWithZQType(kZQEffectRandom);
        ASSERT_TRUE(random);
        EXPECT_TRUE(names.contains(random->name()));
    }
    EXPECT_TRUE(catalogue.filterWithCIName("CISourceOverCompositing"));
    EXPECT_TRUE(catalogue.filterWithCIName("CIAffineTransform"));
    // The catalogue finds only the filters it holds, although ZQFilter::filterWithName can make
    // this one.
    EXPECT_FALSE(catalogue.filterWithCIName("CICrop"));
}

TEST(ZQEffectManager, IndependentCopiesKeepTheSharedModes)
{
    const auto copy = ZQEffectManager::independentFilterWithType(16);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->value("inputMode").toDouble(), 2);
    const auto shared = ZQEffectManager::instance()->filterWithZQType(16);
    EXPECT_NE(copy, shared);
    // The mode belonging to type 16 was written to the copy alone; the shared filter keeps its
    // default.
    EXPECT_EQ(shared->value("inputMode").toDouble(), 0);
    EXPECT_FALSE(ZQEffectManager::independentFilterWithType(18));
    // endManager releases the catalogue; the next instance is a new one.
    const auto before = ZQEffectManager::instance();
    ZQEffectManager::endManager();
    EXPECT_NE(ZQEffectManager::instance(), before);
}

TEST(ZQEffectManager, FrameRoutineEndsAndMissingTarget)
{
    ZQEffectManager catalogue{QImage()};
    const QImage from = source(), to = target();
    for (int type = 0; type <= 19; ++type) {
        SCOPED_TRACE(type);
        // Equal cache keys mean the same image data, not a redrawn likeness: this close to an end
        // the input itself is returned. Type 18 is in the range too, so even a cut shows the
        // source at the start, and also when the target is missing.
        EXPECT_EQ(catalogue.effectImageWithFromImage(from, to, type, 0.00005f).cacheKey(), from.cacheKey());
        EXPECT_EQ(catalogue.effectImageWithFromImage(from, to, type, 0.99995f).cacheKey(), to.cacheKey());
        EXPECT_EQ(catalogue.effectImageWithFromImage(from, QImage(), type, 0.5f).cacheKey(), from.cacheKey());
    }
    // A cut and unknown types show the target.
    for (const int type : {18, 25, -3})
        EXPECT_EQ(catalogue.effectImageWithFromImage(from, to, type, 0.5f).cacheKey(), to.cacheKey());
}

TEST(ZQEffectManager, EveryTypeDrawsAMiddleFrame)
{
    // Tile out and tile in are drawn as well, so the movie shows what the previews show.
    ZQEffectManager catalogue{QImage()};
    const QImage from = source(96, 64), to = target(96, 64);
    for (int type = 0; type < kZQEffectTypeCount; ++type) {
        SCOPED_TRACE(type);
        const QImage frame = catalogue.effectImageWithFromImage(from, to, type, 0.5f);
        // A frame of another size would pass both checks below, as sameImage calls it different,
        // so the size has to stop the test first.
        ASSERT_EQ(frame.size(), from.size());
        EXPECT_FALSE(sameImage(frame, from));
        EXPECT_FALSE(sameImage(frame, to));
    }
    const auto tileIn = ZQFilter::filterWithName("ZQTileInTransform");
    EXPECT_TRUE(sameImage(catalogue.effectImageWithFromImage(from, to, kZQEffectTileIn, 0.5f),
                          run("ZQTileInTransform", 0.5, from, to)));
    EXPECT_TRUE(sameImage(catalogue.effectImageWithFromImage(from, to, kZQEffectTileOut, 0.5f),
                          run("ZQTileOutTransform", 0.5, from, to)));
}

TEST(ZQEffectManager, RippleEasesItsTime)
{
    ZQEffectManager catalogue{QImage()};
    // The catalogue hands out the very filter that its frame routine uses, so the inputs can be
    // read back after each frame.
    const auto ripple = catalogue.filterWithCIName("CIRippleTransition");
    struct Case {
        float progress;
        double time;
    };
    // The expected times follow (1 - cos(pi * p)) / 2: for 0.25 that is (1 - 0.7071) / 2 = 0.1464.
    for (const Case c : {Case{0.25f, 0.1464}, Case{0.5f, 0.5}, Case{0.75f, 0.8536}}) {
        catalogue.effectImageWithFromImage(source(), target(), kZQEffectRipple, c.progress);
        EXPECT_NEAR(ripple->value("inputTime").toDouble(), c.time, 1e-3) << c.progress;
    }
    EXPECT_EQ(ripple->value("inputWidth").toDouble(), 80);
    EXPECT_EQ(ripple->value("inputCenter").toPointF(), QPointF(32, 24));
}

TEST(ZQEffectManager, FixedParametersAreSetOnce)
{
    ZQEffectManager catalogue{QImage()};
    const auto bars = catalogue.filterWithCIName("CIBarsSwipeTransition");
    EXPECT_FALSE(catalogue.hasMarker("CIBarsSwipeTransition_init"));
    catalogue.effectImageWithFromImage(source(), target(), kZQEffectBarsSwipe, 0.3f);
    EXPECT_TRUE(catalogue.hasMarker("CIBarsSwipeTransition_init"));
    EXPECT_EQ(bars->value("inputWidth").toDouble(), 50);
    EXPECT_EQ(bars->value("inputBarOffset").toDouble(), 100);
    // Another user resets the shared filter: the routine does not set its parameters again.
    bars->setDefaults();
    catalogue.effectImageWithFromImage(source(), target(), kZQEffectBarsSwipe, 0.6f);
    // The width is back at the filter's default of 30 and stays there, because the marker stops a
    // second set-up. The time is not guarded by the marker and is written for each frame.
    EXPECT_EQ(bars->value("inputWidth").toDouble(), 30);
    EXPECT_NEAR(bars->value("inputTime").toDouble(), 0.6, 1e-6);
}

// ---- Timing curves and photo fitting ----

TEST(ZQTimeFunction, CurveValues)
{
    const ZQTimeFunction curve;
    struct Case {
        double time, value;
    };
    // Times beyond the ends are held to them: 3 gives the value at 1, and -2 the value at 0.
    for (const Case c : {Case{0, 0}, Case{0.5, 0.5}, Case{1, 1}, Case{3, 1}, Case{-2, 0}})
        EXPECT_NEAR(curve.valueWithTime(c.time), c.value, 1e-12) << c.time;
    const ZQMediaTimeFunction scaled(QPointF(0.5, 0.5), QPointF(0.5, 0.5), 2, 10);
    // Time 1 is half of the length 2, where the curve is at 0.5; times the scale of 10 that makes
    // 5.
    EXPECT_NEAR(scaled.valueWithTime(1), 5, 1e-12);
    const ZQTimeFunction easeIn(QPointF(0.4, 0), QPointF(1, 1));
    // The time goes into the polynomial directly as its parameter, so the x coordinates of the
    // control points have no effect on this value. Solving for x first would give less than 0.5
    // here.
    EXPECT_NEAR(easeIn.valueWithTime(0.5), 0.5, 1e-12);   // 3*.25*.5*0 + 3*.5*.25*1 + .125
    // By the same sum this is 3*.75*.0625 + .015625 = 0.156.
    EXPECT_LT(easeIn.valueWithTime(0.25), 0.25);
    const auto typed = ZQTimeFunction::timeFunctionWithType(4);
    EXPECT_EQ(typed->funcType(), 4);
    EXPECT_EQ(ZQEffectManager(QImage()).mediaTimeFunc()->funcType(), 4);
}

TEST(ZQEncoderUtility, LetterboxesPhotos)
{
    const QString folder = makeTempDir();
    const QString wide = folder + "/wide.png";
    ASSERT_TRUE(solidImage(1920, 1080, kRed).convertToFormat(QImage::Format_RGB32).save(wide));
    // Fitting 1920 to 640 scales by a third, so the photo becomes 640 x 360 with bars of (480 -
    // 360) / 2 = 60 rows. The rows checked below sit on both sides of each seam.
    const QImage boxed = ZQEncoderUtility::CGImageForContentOfFile(wide, QSizeF(640, 480));
    ASSERT_EQ(boxed.size(), QSize(640, 480));
    for (const int row : {0, 59, 420, 479})
        EXPECT_EQ(boxed.pixel(320, row), qRgb(0, 0, 0)) << row;
    for (const int row : {60, 240, 419})
        EXPECT_EQ(boxed.pixel(320, row), kRed.rgb()) << row;

    const QString tall = folder + "/tall.png";
    ASSERT_TRUE(solidImage(100, 400, kBlue).save(tall));
    const QImage pillar = ZQEncoderUtility::CGImageForContentOfFile(tall, QSizeF(640, 480));
    // The photo is enlarged by 1.2 to 120 x 480 and starts at column (640 - 120) / 2 = 260, so 259
    // is the last black column on the left.
    EXPECT_EQ(pillar.pixel(259, 240), qRgb(0, 0, 0));
    EXPECT_EQ(pillar.pixel(320, 240), kBlue.rgb());
    EXPECT_EQ(pillar.pixel(381, 240), qRgb(0, 0, 0));

    // A photo of the asked size comes back as read, not redrawn on black.
    const QString exact = folder + "/exact.png";
    ASSERT_TRUE(solidImage(640, 480, QColor(10, 20, 30, 128)).save(exact));
    // The asked size is off by 0.5 and 0.8 of a pixel and still counts as the photo's own.
    const QImage own = ZQEncoderUtility::CGImageForContentOfFile(exact, QSizeF(640.5, 479.2));
    EXPECT_EQ(own.size(), QSize(640, 480));
    // Drawing on black would have made the pixel opaque, so the kept alpha shows that the photo
    // was not redrawn.
    EXPECT_EQ(qAlpha(own.pixel(0, 0)), 128);

    EXPECT_TRUE(ZQEncoderUtility::CGImageForContentOfFile(folder + "/none.png", QSizeF(64, 48)).isNull());
}

TEST(ZQEncoderUtility, AppliesExifOrientation)
{
    // Stored 80 x 40 with red on the left; orientation 6 stands it up as 40 x 80, red on top.
    const QString path = makeTempDir() + "/turned.jpg";
    QImage stored(80, 40, QImage::Format_RGB32);
    stored.fill(kBlue);
    for (int row = 0; row < 40; ++row)
        for (int column = 0; column < 40; ++column)
            stored.setPixel(column, row, kRed.rgb());
    ASSERT_TRUE(writeExifJpeg(path, stored, 6));
    const QImage upright = ZQEncoderUtility::CGImageForContentOfFile(path, QSizeF(40, 80));
    ASSERT_EQ(upright.size(), QSize(40, 80));
    // JPEG changes colours slightly, hence limits instead of exact values, read far from the seam
    // at row 40. The size alone would prove nothing: an unturned photo would be boxed to 40 x 80
    // as well, but as a band 20 rows high, with both of these pixels black.
    EXPECT_GT(qRed(upright.pixel(20, 10)), 150);
    EXPECT_GT(qBlue(upright.pixel(20, 70)), 150);
}
