// The slideshow editor's previews, offscreen: the live preview's choice of transitions and the
// frames it draws with them, the transition strip's pages, cells, ticks and drags, and the grey
// bars of the letter-boxing image view.

#include "imageToVideo/KWEffectPreview.h"
#include "imageToVideo/SlideImageView.h"
#include "imageToVideo/SlideshowView.h"
#include "imageToVideo/ZQEffectManager.h"
#include "mainwindow/KWAnimation.h"

#include "SlideshowTestImages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QVariantAnimation>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QToolButton>

#include <numbers>

using namespace velmora::test;

namespace {

// Restores the animation time scale a test changes.
class ScaleGuard {
public:
    explicit ScaleGuard(double scale) : m_previous(KWAnimationTimeScale()) { KWSetAnimationTimeScale(scale); }
    ~ScaleGuard() { KWSetAnimationTimeScale(m_previous); }

private:
    double m_previous;
};

QList<std::shared_ptr<ZQFilter>> allFilters()
{
    QList<std::shared_ptr<ZQFilter>> filters;
    for (int type = 0; type < kZQEffectTypeCount; ++type)
        filters << ZQEffectManager::independentFilterWithType(type);
    return filters;
}

QList<int> runningCells(const KWEffectPreview &strip)
{
    QList<int> running;
    for (_EffectPreviewWrapper *cell : strip.cells()) {
        if (cell->effectView()->isRunning())
            running << cell->filterIndex();
    }
    return running;
}

// A press, a move with the button held, or a release, straight to the strip.
void mouse(QWidget &target, QEvent::Type type, const QPoint &at)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), target.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &event);
}

class RecordingDelegate : public KWEffectPreviewDelegate {
public:
    void onEffectsSelectionChanged(const QList<int> &positions) override { calls << positions; }
    QList<QList<int>> calls;
};

} // namespace

TEST(SlideshowViewGuiTest, TypeChoiceAndAnimation)
{
    ScaleGuard scale(1);
    SlideshowView view;
    view.resize(160, 120);
    const QImage red = solidImage(40, 30, Qt::red);
    EXPECT_EQ(view.transitionStyle(), 5);

    // Without an allowed list the types cycle from the starting 5: 6 ... 17, 0 ... 5, each change
    // drawn with its catalogue filter.
    QList<int> styles;
    for (int change = 0; change < 18; ++change) {
        view.transitionToImage(red);
        styles << view.transitionStyle();
        EXPECT_TRUE(view.transitionFilter()) << "type " << view.transitionStyle();
        EXPECT_TRUE(view.isTransitioning()) << "type " << view.transitionStyle();
    }
    QList<int> expected;
    for (int i = 0; i < 18; ++i)
        expected << (6 + i) % 18;
    EXPECT_EQ(styles, expected);

    // A list: its entries only.
    view.setAllowTransitionStyles({3, 9});
    for (int change = 0; change < 12; ++change) {
        view.transitionToImage(red);
        EXPECT_TRUE(view.transitionStyle() == 3 || view.transitionStyle() == 9) << view.transitionStyle();
    }

    // An empty list: the photo changes at once, without a transition.
    view.setAllowTransitionStyles({});
    const QImage blue = solidImage(40, 30, Qt::blue);
    view.transitionToImage(blue);
    EXPECT_EQ(view.transitionStyle(), -1);
    EXPECT_FALSE(view.transitionFilter());
    EXPECT_FALSE(view.isTransitioning());
    EXPECT_EQ(view.currentImage(), blue);
    EXPECT_EQ(view.currentFrame().pixelColor(80, 60), QColor(Qt::blue));

    // Nothing to move to: the photo goes; a null still image changes nothing.
    view.transitionToImage(QImage());
    EXPECT_FALSE(view.hasCurrentImage());
    view.displayDefaultImage(red);
    view.displayDefaultImage(QImage());
    EXPECT_EQ(view.currentImage(), red);
    view.clear();
    EXPECT_FALSE(view.hasCurrentImage());
}

TEST(SlideshowViewGuiTest, FramesComeFromTheTransitionFilters)
{
    ScaleGuard scale(1);
    SlideshowView view;
    view.resize(160, 120);
    view.displayDefaultImage(solidImage(40, 30, Qt::red));

    // A fade half-way is the two photos mixed.
    view.setAllowTransitionStyles({kZQEffectFade});
    view.transitionToImage(solidImage(40, 30, Qt::blue));
    QVariantAnimation *animation = view.transitionAnimation();
    ASSERT_TRUE(view.isTransitioning());
    animation->pause();
    animation->setCurrentTime(animation->duration() / 2);
    const QColor mid = view.currentFrame().pixelColor(80, 60);
    EXPECT_NEAR(mid.red(), 128, 3);
    EXPECT_NEAR(mid.blue(), 128, 3);
    animation->setCurrentTime(animation->duration());
    QTRY_VERIFY_WITH_TIMEOUT(!view.isTransitioning(), 30000);
    EXPECT_EQ(view.currentFrame().pixelColor(80, 60), QColor(Qt::blue));

    // The page curl takes the view's bounds as its extent and curls at -pi/4.
    view.setAllowTransitionStyles({kZQEffectPageCurl});
    view.transitionToImage(solidImage(40, 30, Qt::green));
    ASSERT_TRUE(view.transitionFilter());
    EXPECT_DOUBLE_EQ(view.transitionFilter()->value(QStringLiteral("inputAngle")).toDouble(),
                     double(float(-std::numbers::pi / 4)));
    EXPECT_EQ(view.transitionFilter()->value(QStringLiteral("inputExtent")).toRectF(), QRectF(0, 0, 160, 120));
}

TEST(KWEffectPreviewGuiTest, PagesArrowsAndVisibleCells)
{
    ScaleGuard scale(0);
    QWidget host;
    KWEffectPreview strip(QPoint(0, 0), &host);
    strip.setDemoImages({solidImage(100, 75, Qt::red), solidImage(100, 75, Qt::yellow), solidImage(100, 75, Qt::blue)});
    strip.setPrevieFiltersWithSelectedFilterIndex(allFilters(), {});
    ASSERT_EQ(strip.width(), 520);
    EXPECT_EQ(strip.contentView()->width(), 2080);
    ASSERT_EQ(strip.cells().size(), 18);
    EXPECT_EQ(strip.cells().at(1)->geometry(), QRect(110, strip.height() - 95, 98, 95));
    host.show();
    strip.startPreview();

    struct Page {
        int x;
        bool left, right;
        QList<int> running;
    };
    const Page pages[] = {
        {0, false, true, {0, 1, 2, 3, 4}},
        {-520, true, true, {5, 6, 7, 8, 9}},
        {-1040, true, true, {10, 11, 12, 13, 14}},
        {-1560, true, false, {15, 16, 17}},
        // A switch to the right from the last page stays there.
        {-1560, true, false, {15, 16, 17}},
    };
    for (int i = 0; i < int(std::size(pages)); ++i) {
        const Page &page = pages[i];
        if (i > 0)
            strip.rightButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(runningCells(strip), page.running, 30000);
        EXPECT_EQ(strip.contentView()->x(), page.x) << "page " << i;
        EXPECT_EQ(strip.leftButton()->isHidden(), !page.left) << "page " << i;
        EXPECT_EQ(strip.rightButton()->isHidden(), !page.right) << "page " << i;
    }
    strip.leftButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(runningCells(strip), (QList<int>{10, 11, 12, 13, 14}), 30000);

    // A press and release without sideways movement leaves the content; a drag to the left ends
    // on the next page.
    mouse(strip, QEvent::MouseButtonPress, QPoint(300, 30));
    mouse(strip, QEvent::MouseMove, QPoint(300, 50));
    mouse(strip, QEvent::MouseButtonRelease, QPoint(300, 50));
    QCoreApplication::processEvents();
    EXPECT_EQ(strip.contentView()->x(), -1040);
    mouse(strip, QEvent::MouseButtonPress, QPoint(300, 30));
    mouse(strip, QEvent::MouseMove, QPoint(260, 30));
    EXPECT_EQ(strip.contentView()->x(), -1060);
    mouse(strip, QEvent::MouseButtonRelease, QPoint(260, 30));
    QTRY_COMPARE_WITH_TIMEOUT(runningCells(strip), (QList<int>{15, 16, 17}), 30000);
    EXPECT_EQ(strip.contentView()->x(), -1560);

    strip.stopPreview();
    EXPECT_TRUE(strip.cells().isEmpty());
}

TEST(KWEffectPreviewGuiTest, TicksAndCellSetUp)
{
    ScaleGuard scale(0);
    QWidget host;
    KWEffectPreview strip(QPoint(0, 0), &host);
    RecordingDelegate delegate;
    strip.setDelegate(&delegate);
    // Fewer than two pictures: no cell has photos, so none starts.
    strip.setDemoImages({solidImage(100, 75, Qt::red)});
    strip.setPrevieFiltersWithSelectedFilterIndex(allFilters(), {0, 4, 17});
    host.show();
    strip.startPreview();
    EXPECT_TRUE(runningCells(strip).isEmpty());

    QList<int> ticked;
    for (_EffectPreviewWrapper *cell : strip.cells()) {
        if (cell->state())
            ticked << cell->filterIndex();
    }
    EXPECT_EQ(ticked, (QList<int>{0, 4, 17}));

    QTest::mouseClick(strip.cells().at(2)->checkButton(), Qt::LeftButton);
    QTest::mouseClick(strip.cells().at(0)->checkButton(), Qt::LeftButton);
    EXPECT_EQ(delegate.calls, (QList<QList<int>>{{0, 2, 4, 17}, {2, 4, 17}}));

    // Each cell's filter is set up for its 98 x 75 picture.
    const auto curl = strip.cells().at(kZQEffectPageCurl)->effectView()->transition();
    EXPECT_EQ(curl->value(QStringLiteral("inputExtent")).toRectF(), QRectF(0, 0, 98, 75));
    EXPECT_DOUBLE_EQ(curl->value(QStringLiteral("inputAngle")).toDouble(), double(float(-std::numbers::pi / 4)));
    EXPECT_EQ(strip.cells().at(kZQEffectFlash)->effectView()->transition()->value(QStringLiteral("inputCenter")).toPointF(),
              QPointF(49, 37.5));
    EXPECT_EQ(strip.cells().at(16)->effectView()->transition()->value(QStringLiteral("inputMode")).toInt(), 2);

    // With two pictures the visible cells start.
    strip.setDemoImages({solidImage(100, 75, Qt::red), solidImage(100, 75, Qt::blue)});
    strip.startPreview();
    EXPECT_EQ(runningCells(strip), (QList<int>{0, 1, 2, 3, 4}));
}

TEST(KWEffectPreviewGuiTest, CellAnimationPlaysForwardThenBack)
{
    _EffectPreview cell;
    cell.setTransition(ZQEffectManager::independentFilterWithType(kZQEffectFade));
    // Without both photos nothing is drawn and the cell never starts.
    cell.setSourceImage(solidImage(20, 10, Qt::red));
    cell.startPreview();
    EXPECT_FALSE(cell.isRunning());
    EXPECT_TRUE(cell.imageAtTime(0.5).isNull());
    cell.setTargetImage(solidImage(20, 10, Qt::blue));

    struct Row {
        double t;
        int red, blue;
    };
    const Row rows[] = {
        {0.0, 255, 0}, {0.5, 128, 128}, {0.999, 0, 255},    // source to target
        {1.0, 0, 255}, {1.5, 128, 128}, {1.999, 255, 0},    // then back
        {2.0, 255, 0}, {2.25, 218, 37},                      // eased: (1 - cos(pi / 4)) / 2
    };
    for (const Row &row : rows) {
        const QColor colour = cell.imageAtTime(row.t).pixelColor(10, 5);
        EXPECT_NEAR(colour.red(), row.red, 2) << "t " << row.t;
        EXPECT_NEAR(colour.blue(), row.blue, 2) << "t " << row.t;
    }
    cell.startPreview();
    EXPECT_TRUE(cell.isRunning());
    cell.stopPreview();
    EXPECT_FALSE(cell.isRunning());
}

TEST(SlideImageViewGuiTest, GreyBarsAroundALetterBoxedPicture)
{
    struct Row {
        QSizeF image, bounds;
        QList<QRectF> bars;
    };
    const Row rows[] = {
        // Wider than the view: bars at the bottom and the top.
        {{200, 100}, {100, 100}, {QRectF(0, 75, 100, 25), QRectF(0, 0, 100, 25)}},
        // Taller: bars at the left and the right.
        {{100, 200}, {100, 100}, {QRectF(0, 0, 25, 100), QRectF(75, 0, 25, 100)}},
        {{40, 30}, {80, 60}, {}},
        {{40, 0}, {80, 60}, {}},
        {{40, 30}, {80, 0}, {}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(SlideImageView::barRects(row.image, row.bounds), row.bars) << row.image.width() << "x" << row.image.height();

    SlideImageView view;
    view.resize(100, 100);
    view.setImage(solidImage(200, 100, Qt::red));
    const QImage drawn = view.grab().toImage();
    EXPECT_EQ(drawn.pixelColor(50, 5), SlideImageView::barColor());
    EXPECT_EQ(drawn.pixelColor(50, 50), QColor(Qt::red));
}
