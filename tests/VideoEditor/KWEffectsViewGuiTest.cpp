// The effects strip: pages and their label, check marks, the enabled state and picks.

#include "VideoEditor/KWEffectsView.h"
#include "CustomerTable/ControlTestSupport.h"
#include "mainwindow/KWAnimation.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>

using namespace velmora::test;

namespace {

// Stands in for the editor: it reports a fixed number of effects and records each pick in order,
// so a test can tell no call, one call and a repeated call apart.
class FakeEffects : public KWEffectsViewProtocol {
public:
    explicit FakeEffects(int count) : m_count(count) {}
    int countOfEffectPreview() override { return m_count; }
    QImage effectImageAtIndex(int index) override
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(index * 25 % 360, 160, 220));
        return image;
    }
    void effectSelectedAtIndex(int index) override { selected << index; }
    QList<int> selected;

private:
    int m_count;
};

// A strip of the editor's size with its page label.
struct Strip {
    // Members are destroyed in reverse order, so the window and its child strip go before the
    // delegate the strip points to. The view and the label are owned by the window and need no
    // delete.
    FakeEffects effects;
    QWidget window;
    KWEffectsView *view;
    QLabel *label;
    explicit Strip(int count, int width = 450)
        : effects(count)
    {
        window.resize(width + 20, 140);
        view = new KWEffectsView(QSize(width, 110), &window);
        label = new QLabel(&window);
        label->move(0, 115);
        view->setPageLabel(label);
        view->setDelegate(&effects);
        view->awakeFromNib();
        // Lets events queued during the set-up run before a test looks at the strip.
        QCoreApplication::processEvents();
    }
    // One text per icon in strip order, so a whole row of marks can be compared at once.
    QStringList labels() const
    {
        QStringList texts;
        for (_EffectView *icon : view->effectViews())
            texts << icon->labelText();
        return texts;
    }
};

// Keeps the process-wide animation scale around each test, so a test that changes it does not
// affect the next one, even when an assertion ends it early.
class KWEffectsViewGuiTest : public ::testing::Test {
protected:
    void SetUp() override { m_scale = KWAnimationTimeScale(); }
    void TearDown() override { KWSetAnimationTimeScale(m_scale); }
    double m_scale = 1;
};

TEST_F(KWEffectsViewGuiTest, PagesAndTheirLabel)
{
    // The widths fit 111 points per effect less a last gap of 11: 14 x 111 - 11 = 1543, which
    // needs four pages of 450. Four effects take 433 and fit on one page, while a fifth makes 544
    // and starts a second.
    struct Case {
        int count;
        int width;
        int rowWidth;
        int pages;
        bool labelShown;
    } cases[] = {{14, 450, 1543, 4, true}, {4, 450, 433, 1, false}, {5, 450, 544, 2, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        Strip strip(c.count, c.width);
        EXPECT_EQ(strip.view->docView()->width(), c.rowWidth);
        EXPECT_EQ(strip.view->countOfPages(), c.pages);
        EXPECT_EQ(strip.label->text(), QStringLiteral("1 of %1").arg(c.pages));
        // isHidden() is asked because the window is never shown here; isVisible() would be false
        // in every case. The text is set even where the label is hidden, as "1 of 1".
        EXPECT_EQ(!strip.label->isHidden(), c.labelShown);
        EXPECT_EQ(strip.view->effectViews().size(), c.count);
    }
}

TEST_F(KWEffectsViewGuiTest, PageSlidesEndOnTheTargetPage)
{
    // Real-time slides are needed to see the label change while the row is still moving.
    KWSetAnimationTimeScale(1);
    Strip strip(14);
    strip.window.show();
    strip.view->nextPage();
    EXPECT_EQ(strip.label->text(), QStringLiteral("2 of 4")) << "at once, before the slide ends";
    strip.view->nextPage();
    EXPECT_EQ(strip.label->text(), QStringLiteral("3 of 4"));
    // The row rests at x 8 on the first page and moves 450 per page, so the third page is at 8 -
    // 900 = -892. The second call may come while the first slide runs, and the row must still end
    // there.
    QTRY_COMPARE_WITH_TIMEOUT(strip.view->docView()->x(), 8 - 2 * 450, 30000);
    EXPECT_EQ(strip.view->indexOfSelectedPage(), 2);

    // From the third page the first call reaches the last one and the second has nowhere to go.
    // One step back therefore lands on the third page; had the extra call been counted, it would
    // not.
    strip.view->nextPage();
    strip.view->nextPage();
    EXPECT_EQ(strip.label->text(), QStringLiteral("4 of 4")) << "no page past the last";
    strip.view->previousPage();
    EXPECT_EQ(strip.label->text(), QStringLiteral("3 of 4"));
    QTRY_COMPARE_WITH_TIMEOUT(strip.view->docView()->x(), 8 - 2 * 450, 30000);

    strip.view->setEnabled(false);
    strip.view->previousPage();
    EXPECT_EQ(strip.view->indexOfSelectedPage(), 2) << "a disabled strip ignores page actions";
}

TEST_F(KWEffectsViewGuiTest, CheckMarksFollowTheIndexAndTheEnabledState)
{
    Strip strip(3);
    // An unmarked icon carries a single space, not an empty text.
    const QString blank = QStringLiteral(" ");
    const QString check = QStringLiteral("\u2713");
    EXPECT_EQ(strip.view->indexOfSelectedEffect(), -1);
    EXPECT_EQ(strip.labels(), QStringList({blank, blank, blank}));
    strip.view->setIndexOfSelectedEffect(1);
    EXPECT_EQ(strip.labels(), QStringList({blank, check, blank}));
    EXPECT_TRUE(strip.effects.selected.isEmpty()) << "setting the index tells nobody";

    // Disabling hides the mark but keeps the index, which is how enabling the strip again can
    // bring the same mark back.
    strip.view->setEnabled(false);
    EXPECT_EQ(strip.labels(), QStringList({blank, blank, blank}));
    EXPECT_EQ(strip.view->indexOfSelectedEffect(), 1);
    strip.view->setEnabled(true);
    EXPECT_EQ(strip.labels(), QStringList({blank, check, blank}));

    strip.view->setIndexOfSelectedEffect(-1);
    EXPECT_EQ(strip.labels(), QStringList({blank, blank, blank}));
}

TEST_F(KWEffectsViewGuiTest, AClickTellsTheDelegateOnce)
{
    Strip strip(3);
    strip.window.show();
    // The clicks need a window that is really on screen, so the test stops here if it is not
    // exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip.window));
    _EffectView *third = strip.view->effectViews().at(2);
    QTest::mouseClick(third, Qt::LeftButton, {}, QPoint(50, 40));
    QTest::mouseClick(third, Qt::LeftButton, {}, QPoint(50, 40));
    EXPECT_EQ(strip.effects.selected, QList<int>({2})) << "the chosen icon again sends nothing";
    EXPECT_EQ(strip.view->indexOfSelectedEffect(), 2);
    EXPECT_EQ(third->labelText(), QStringLiteral("\u2713"));

    strip.view->setEnabled(false);
    // The first icon is not the chosen one, so only the disabled state can explain that no pick
    // arrives.
    QTest::mouseClick(strip.view->effectViews().at(0), Qt::LeftButton, {}, QPoint(50, 40));
    EXPECT_EQ(strip.effects.selected, QList<int>({2})) << "disabled";
}

} // namespace
