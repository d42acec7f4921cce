// The profile chooser sheet with the real catalogue: opening, the slide to sub-categories and
// back, Done, Cancel, Escape and Apply to All, the preview rows and their quality slider, and a
// walk over every category of both profile types.

#include "Utilities/ZQAction.h"
#include "convertAndProfile/KWProfileManager.h"
#include "convertAndProfile/ProfilePanel/KWMajorTableViewController.h"
#include "convertAndProfile/ProfilePanel/KWProfileIcons.h"
#include "convertAndProfile/ProfilePanel/KWProfilePreviewTableViewController.h"
#include "convertAndProfile/ProfilePanel/KWSecondaryTableViewController.h"
#include "convertAndProfile/ProfilePanel/ZQDetailProfileScrollView.h"
#include "convertAndProfile/ProfilePanel/ZQGroupRowTableView.h"
#include "convertAndProfile/ProfilePanel/ZQNavigationBar.h"
#include "convertAndProfile/ProfilePanel/ZQProfileChooserController.h"
#include "convertAndProfile/ProfilePanel/ZQProfileDelegate.h"
#include "convertAndProfile/ProfilePanel/ZQProfilePreviewCell.h"
#include "convertAndProfile/ZQProfileCategoryItem.h"
#include "mainwindow/KWAnimation.h"
#include "mainwindow/ZQNotificationNames.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWUserDefaults.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>

namespace {

// Opens the chooser sheet on a plain window, drives it with clicks, keys and wheel events, and
// reads the result from its controllers. A row of the major list either fills the preview list
// directly or brings in a sub-category list whose rows fill it; the profile selected there leaves
// through the delegate, the done action or a notification. The fixture turns animation off and
// forgets recent profiles around each test, because both live outside the chooser and would carry
// over into the next test.
class RecordingDelegate : public ZQProfileDelegate {
public:
    void medioProfileDidChooseAndExit(const std::shared_ptr<KWProfile> &profile) override { chosen.append(profile); }
    QList<std::shared_ptr<KWProfile>> chosen;
};

// Both stored lists are removed before the shared manager is reset, so a manager set up afterwards
// finds no recent profiles to read.
void forgetRecentProfiles()
{
    KWUserDefaults::standardUserDefaults().removeObjectForKey(kZQRecentVideoProfileKey);
    KWUserDefaults::standardUserDefaults().removeObjectForKey(kZQRecentDvdProfileKey);
    KWProfileManager::resetSharedManagerForTesting();
}

// With VELMORA_SCREENSHOT_DIR set, saves a picture of the sheet there for a person to look at.
using velmora::test::saveScreenshot;

class ZQProfileChooserGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // At scale 0 a slide is over by the time the click returns, so most checks need no
        // waiting. Tests that look at a slide in progress raise the scale after the sheet is open.
        KWSetAnimationTimeScale(0);
        forgetRecentProfiles();
        m_window.resize(900, 600);
        m_window.show();
        // The callback captures the fixture, so the observer has to be removed in TearDown before
        // the fixture dies. The cast needs the posted object to hold exactly a shared pointer to
        // KWProfile; with another type std::any_cast throws.
        KWNotificationCenter::defaultCenter().addObserver(this, kKWNotificationApplytoAllProfileSetting,
                                                          [this](const KWNotification &n) {
                                                              m_applied.append(
                                                                  std::any_cast<std::shared_ptr<KWProfile>>(n.object));
                                                          });
    }
    void TearDown() override
    {
        KWNotificationCenter::defaultCenter().removeObserver(this);
        // The scale is shared by the whole program and a failed ASSERT leaves a test early, so it
        // is put back here and not only at the end of the tests that change it.
        KWSetAnimationTimeScale(0);
        forgetRecentProfiles();
    }

    // Opens the chooser on the window as the settings sheet does.
    std::unique_ptr<ZQProfileChooserController> present(int type)
    {
        auto chooser = std::make_unique<ZQProfileChooserController>(&m_window);
        // The order matters to the tests: type first, then show, then resetDefault, after which
        // they expect a selected row and a filled preview list. Tests that open the chooser by
        // hand keep to it.
        chooser->setProfileType(type);
        chooser->showProfileChooseListAtWindow(&m_window);
        chooser->resetDefault();
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so do not
        // compile in a function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(chooser->choosePanel()));
        return chooser;
    }

    // Header rows are passed over so that a group title equal to the wanted text cannot match.
    // When nothing matches, the test is marked failed and -1 is returned, since an ASSERT is not
    // possible in a function with a result.
    static int majorRowTitled(ZQProfileChooserController &chooser, const QString &title)
    {
        KWMajorTableViewController *major = chooser.majorTableController();
        for (int row = 0; row < major->rowCount(); ++row) {
            if (!major->isHeaderRow(row) && major->titleAtIndex(row) == title)
                return row;
        }
        ADD_FAILURE() << "no major category " << title.toStdString();
        return -1;
    }

    static void clickRow(ZQGroupRowTableView *table, int row)
    {
        // visualRect answers in viewport coordinates, so the click goes to the viewport; the table
        // widget's own origin may be shifted by its frame.
        const QRect rect = table->visualRect(table->model()->index(row, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    }

    static void clickPreviewRow(ZQProfileChooserController &chooser, int row)
    {
        ZQDetailProfileScrollView *list = chooser.detaileProfileTableController()->tableView();
        // A failure here returns from this helper only, and the calling test goes on with its next
        // line.
        ASSERT_LT(row, list->dataCells().size());
        // The list is scrolled to the row first so that a cell far down can be clicked as well.
        list->scroll2Index(row);
        QWidget *cell = list->dataCells().at(row);
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(5, 5));
    }

    // Looks through the groups in turn for a major category with this title. If it holds profiles
    // itself, the index counts within it; if it holds sub-categories, the index counts within the
    // first one. "Apple" with index 0 therefore means the first profile of Apple's first
    // sub-category.
    static std::shared_ptr<KWProfile> catalogueProfile(int type, const QString &majorTitle, int index = 0)
    {
        KWProfileManager *manager = KWProfileManager::profileManager();
        for (int membership : {1, 3, 4, 5}) {
            for (const auto &major : manager->major_ProfileCategoriesOfTypeMembership(type, membership)) {
                if (major->title() != majorTitle)
                    continue;
                // value() gives a null pointer for an index past the end, and an unknown title
                // ends in null too, so callers must check the result.
                if (major->memberType() == kZQContentMemberProfiles)
                    return manager->profilesOfSecondaryOfType(*major, type).value(index);
                const auto secondary = manager->secondaryProfileCategoriesOfMajorOfType(*major, type);
                return manager->profilesOfSecondaryOfType(*secondary.first(), type).value(index);
            }
        }
        return nullptr;
    }

    // The window is a fixture member and so outlives the choosers, which are locals of the test
    // bodies and are built on it.
    QWidget m_window;
    QList<std::shared_ptr<KWProfile>> m_applied;
};

// ---- Opening ----

TEST_F(ZQProfileChooserGuiTest, OpeningSelectsTheRowAfterTheRecentRowWithoutRecentProfiles)
{
    auto chooser = present(kZQProfileTypeVideo);
    KWMajorTableViewController *major = chooser->majorTableController();
    EXPECT_TRUE(major->isHeaderRow(0));
    // Row 0 is a header and row 1 the recent row, which has nothing to offer here, so the first
    // real category, row 2, is chosen.
    EXPECT_EQ(major->selectedRow(), 2);
    EXPECT_EQ(chooser->detailNavigationBar()->currentTitle(), major->titleAtIndex(2));
    ASSERT_FALSE(chooser->detaileProfileTableController()->dataSource().isEmpty());
    ASSERT_NE(chooser->selectedProfile(), nullptr);
    EXPECT_TRUE(chooser->doneButton()->isEnabled());
    EXPECT_EQ(chooser->footbarMessage()->text(),
              QStringLiteral("%1 Profile Selected").arg(chooser->selectedProfile()->title()));
    saveScreenshot(chooser->choosePanel(), QStringLiteral("chooser-major-list"));
}

TEST_F(ZQProfileChooserGuiTest, OpeningWithRecentProfilesSelectsTheNewestAndReopeningShowsThemAgain)
{
    const auto older = catalogueProfile(kZQProfileTypeVideo, QStringLiteral("Apple"), 0);
    const auto newer = catalogueProfile(kZQProfileTypeVideo, QStringLiteral("Android"), 0);
    ASSERT_TRUE(older && newer);
    // The order of these two calls makes the second profile the newest. They go to the same shared
    // manager that the chooser reads, and must come before the sheet is opened.
    KWProfileManager::profileManager()->addRecentUseProfileType(older, kZQProfileTypeVideo);
    KWProfileManager::profileManager()->addRecentUseProfileType(newer, kZQProfileTypeVideo);

    auto chooser = present(kZQProfileTypeVideo);
    EXPECT_EQ(chooser->majorTableController()->selectedRow(), KWMajorTableViewController::kRecentRow);
    EXPECT_EQ(chooser->detailNavigationBar()->currentTitle(), QStringLiteral("Recently Used Profile"));
    ASSERT_EQ(chooser->detaileProfileTableController()->dataSource().size(), 2);
    ASSERT_NE(chooser->selectedProfile(), nullptr);
    // Comparing the ID keeps the check independent of whether the recent list returns the very
    // same object.
    EXPECT_EQ(chooser->selectedProfile()->GlobalID(), newer->GlobalID());
    saveScreenshot(chooser->choosePanel(), QStringLiteral("chooser-recent-list"));

    // The list is emptied while the recent row stays selected; presenting again re-shows it
    // although the selection does not change.
    chooser->clearDetailTable();
    chooser->showProfileChooseListAtWindow(&m_window);
    EXPECT_EQ(chooser->majorTableController()->selectedRow(), KWMajorTableViewController::kRecentRow);
    chooser->resetDefault();
    EXPECT_EQ(chooser->detaileProfileTableController()->dataSource().size(), 2);
    ASSERT_NE(chooser->selectedProfile(), nullptr);
    EXPECT_EQ(chooser->selectedProfile()->GlobalID(), newer->GlobalID());
}

TEST_F(ZQProfileChooserGuiTest, HeaderRowsCannotBeSelected)
{
    auto chooser = present(kZQProfileTypeVideo);
    KWMajorTableViewController *major = chooser->majorTableController();
    ZQGroupRowTableView *table = major->tableView();
    // The row chosen on opening is the reference: a click on any header has to leave it as it was.
    const int selected = major->selectedRow();
    QList<int> headers;
    for (int row = 0; row < major->rowCount(); ++row) {
        if (major->isHeaderRow(row))
            headers.append(row);
    }
    ASSERT_EQ(headers.size(), 4);
    for (int row : headers) {
        // The flag and the click are checked separately: the model must refuse the selection, and
        // the table must not change the current one in answer to the mouse.
        EXPECT_FALSE(table->model()->index(row, 0).flags() & Qt::ItemIsSelectable);
        EXPECT_EQ(table->rowHeight(row), ZQGroupRowTableView::kGroupRowHeight);
        clickRow(table, row);
        EXPECT_EQ(major->selectedRow(), selected) << "header row " << row;
    }
    EXPECT_EQ(table->rowHeight(selected), ZQGroupRowTableView::kRowHeight);
}

TEST_F(ZQProfileChooserGuiTest, PinnedHeaderFollowsTheGroupScrolledInto)
{
    auto chooser = present(kZQProfileTypeVideo);
    KWMajorTableViewController *major = chooser->majorTableController();
    ZQGroupRowTableView *table = major->tableView();
    EXPECT_EQ(table->pinnedHeaderText(), major->titleAtIndex(0));
    // Scrolled so that the last group's first category is at the top.
    int lastHeader = -1;
    for (int row = 0; row < major->rowCount(); ++row) {
        if (major->isHeaderRow(row))
            lastHeader = row;
    }
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    // At the end of the list the topmost visible row can lie in the middle of a group. Walking up
    // from it to the nearest header finds the expected title: with headers at 0, 9 and 15 and row
    // 12 on top, that is row 9.
    const int top = table->rowAt(0);
    ASSERT_GE(top, 0);
    int group = -1;
    for (int row = top; row >= 0 && group < 0; --row) {
        if (major->isHeaderRow(row))
            group = row;
    }
    EXPECT_EQ(table->pinnedHeaderText(), major->titleAtIndex(group));
    // This holds exactly when y is zero or less: the pinned header may be pushed up out of view
    // but never sits lower than the top.
    EXPECT_EQ(table->pinnedHeader()->y(), std::min(0, table->pinnedHeader()->y()));
    EXPECT_GE(lastHeader, group);
}

// The list scrolled by the wheel, a notch and a touchpad's small step at a time, down to its end
// and back: after every step the row under the pinned header begins below it (the header hides
// no part of a row that shows beneath it), and every step moves the list.
TEST_F(ZQProfileChooserGuiTest, PinnedHeaderHidesNoPartOfTheRowBelowItWhileTheWheelScrolls)
{
    auto chooser = present(kZQProfileTypeVideo);
    ZQGroupRowTableView *table = chooser->majorTableController()->tableView();
    QScrollBar *bar = table->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the list fits its column";
    const QWidget *header = table->pinnedHeader();
    // An angle of 120 is one notch of a usual wheel, so 24 is a fifth of one. The pixel delta
    // stays empty, which leaves the angle as the only measure of the step. The event can live on
    // the stack because sendEvent returns after it is handled.
    const auto wheel = [table](int angle) {
        QWidget *viewport = table->viewport();
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
    };
    const auto rowBelowTheHeaderIsWhole = [&](const char *step) {
        ASSERT_TRUE(header->isVisible()) << step << " at " << bar->value();
        // QRect::bottom() is the last row of pixels inside the rectangle, so one is added: a
        // header 24 high at y 0 has its bottom at 23, and the list shows from 24 on.
        const int headerBottom = header->geometry().bottom() + 1;
        const int row = table->rowAt(headerBottom);
        if (row < 0)
            return;
        // The row found covers the pixel at headerBottom, so it cannot begin lower; passing means
        // it begins exactly there.
        EXPECT_GE(table->rowViewportPosition(row), headerBottom)
            << step << " at " << bar->value() << ": row " << row << " ("
            << table->model()->index(row, 0).data().toString().toStdString() << ") begins under \""
            << table->pinnedHeaderText().toStdString() << "\"";
    };
    struct Step {
        const char *name;
        int angle;
    };
    // The order is part of the test: each step starts at the end where the one before it stopped.
    // An upward step placed first would already be at 0 and its loop would never run.
    for (const Step &step : {Step{"a notch down", -120}, Step{"a notch up", 120}, Step{"a small step down", -24},
                             Step{"a small step up", 24}}) {
        const int end = step.angle < 0 ? bar->maximum() : 0;
        // The limit of 200 turns only keeps a list that never reaches its end from hanging the
        // test; the check after the loop then reports it.
        for (int turns = 0; bar->value() != end && turns < 200; ++turns) {
            const int before = bar->value();
            // A small step may take several events before the list moves.
            for (int events = 0; events < 10 && bar->value() == before; ++events)
                wheel(step.angle);
            // Ten small events add up to two notches, so a list that has not moved by now is stuck
            // and there is no point in going on.
            ASSERT_NE(bar->value(), before) << step.name << " moved nothing";
            rowBelowTheHeaderIsWhole(step.name);
            if (step.angle == -120 && turns == 0)
                saveScreenshot(chooser->choosePanel(), QStringLiteral("chooser-major-list-scrolled"));
        }
        EXPECT_EQ(bar->value(), end) << step.name;
    }
}

// ---- The slide to sub-categories ----

TEST_F(ZQProfileChooserGuiTest, SecondClickDuringTheSlideIsIgnoredAndBackKeepsTheChosenProfile)
{
    auto chooser = present(kZQProfileTypeVideo);
    KWSetAnimationTimeScale(4);   // 1 s slides: the second click lands during the slide
    KWMajorTableViewController *major = chooser->majorTableController();
    const int apple = majorRowTitled(*chooser, QStringLiteral("Apple"));
    const int android = majorRowTitled(*chooser, QStringLiteral("Android"));

    clickRow(major->tableView(), apple);
    // Right after the click the state is half way: the sub-category list is already filled and
    // counts as shown, but the push has not ended. The title and the preview list are empty
    // because no sub-category is chosen yet.
    EXPECT_FALSE(chooser->isPushedEnd());
    EXPECT_TRUE(chooser->isShowingSecondaryList());
    const int appleSubcategories = int(chooser->secondaryTableController()->dataSource().size());
    EXPECT_GT(appleSubcategories, 0);
    EXPECT_EQ(chooser->detailNavigationBar()->currentTitle(), QString());
    EXPECT_TRUE(chooser->detaileProfileTableController()->dataSource().isEmpty());

    clickRow(major->tableView(), android);
    // The size alone could agree by chance if both categories had equally many entries, so the
    // first title is compared too.
    EXPECT_EQ(chooser->secondaryTableController()->dataSource().size(), appleSubcategories);
    EXPECT_EQ(chooser->secondaryTableController()->dataSource().first()->title(), QStringLiteral("iPhone"));

    // The navigation bar's end lets the major list act again.
    EXPECT_TRUE(chooser->navigationBar()->isAnimating());
    // qWaitFor runs the event loop, without which the slide would not advance. The flag and the
    // container's position are awaited separately, since one may be reached before the other; 30
    // seconds is only an upper limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooser->isPushedEnd(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooser->leftContainerView()->x() == -300; }, 30000));
    // Back to no animation, so that the return slide further down can be checked straight after
    // the click.
    KWSetAnimationTimeScale(0);
    EXPECT_EQ(chooser->navigationBar()->currentTitle(), QStringLiteral("Apple"));
    // During the slide there may be more than one title label; one label at rest shows that the
    // outgoing one is gone.
    EXPECT_EQ(chooser->navigationBar()->titleLabelCount(), 1);
    ASSERT_TRUE(chooser->navigationBar()->button());
    EXPECT_TRUE(chooser->navigationBar()->button()->isVisible());

    // A sub-category fills the preview list; back empties the sub-category list and keeps the
    // profiles shown with the one chosen, so Done still hands it on.
    clickRow(chooser->secondaryTableController()->tableView(), 0);
    EXPECT_EQ(chooser->detailNavigationBar()->currentTitle(), QStringLiteral("iPhone"));
    EXPECT_FALSE(chooser->detaileProfileTableController()->dataSource().isEmpty());
    const int profiles = int(chooser->detaileProfileTableController()->dataSource().size());
    // The next line clicks row 1, which needs at least two profiles.
    ASSERT_GT(profiles, 1);
    clickPreviewRow(*chooser, 1);
    const std::shared_ptr<KWProfile> chosen = chooser->detaileProfileTableController()->selectedProfile();
    ASSERT_TRUE(chosen);
    const QString selectedText = QStringLiteral("%1 Profile Selected").arg(chosen->title());
    EXPECT_EQ(chooser->footbarMessage()->text(), selectedText);
    saveScreenshot(chooser->choosePanel(), QStringLiteral("chooser-secondary-list"));
    // Back clears only the left side. The sub-categories and the major selection go, while the
    // preview list, its title, the footer and the Done button stay as they were.
    QTest::mouseClick(chooser->navigationBar()->button(), Qt::LeftButton);
    EXPECT_TRUE(chooser->secondaryTableController()->dataSource().isEmpty());
    EXPECT_EQ(chooser->detaileProfileTableController()->dataSource().size(), profiles);
    EXPECT_EQ(chooser->detaileProfileTableController()->selectedProfile(), chosen);
    EXPECT_EQ(chooser->detailNavigationBar()->currentTitle(), QStringLiteral("iPhone"));
    // With no row selected, clicking the same category again counts as a new selection.
    EXPECT_EQ(major->selectedRow(), -1);
    EXPECT_EQ(chooser->leftContainerView()->x(), 0);
    EXPECT_EQ(chooser->navigationBar()->currentTitle(), ZQNavigationBar::defaultTitle());
    EXPECT_FALSE(chooser->navigationBar()->button()->isVisible());
    EXPECT_TRUE(chooser->doneButton()->isEnabled());
    EXPECT_EQ(chooser->footbarMessage()->text(), selectedText);
    saveScreenshot(chooser->choosePanel(), QStringLiteral("chooser-after-back"));
    RecordingDelegate delegate;
    // The delegate is set only now, so the single entry expected below must come from Done and not
    // from the earlier clicks.
    chooser->setDelegate(&delegate);
    QTest::mouseClick(chooser->doneButton(), Qt::LeftButton);
    ASSERT_EQ(delegate.chosen.size(), 1);
    EXPECT_EQ(delegate.chosen.first(), chosen);
}

TEST_F(ZQProfileChooserGuiTest, ClosingWhileSlidOverReturnsWithoutAnimation)
{
    auto chooser = present(kZQProfileTypeVideo);
    // A scale of 4 gives slides of one second, so 40 gives about ten, and the slide is still
    // running when the sheet is cancelled.
    KWSetAnimationTimeScale(40);
    clickRow(chooser->majorTableController()->tableView(), majorRowTitled(*chooser, QStringLiteral("Apple")));
    ASSERT_TRUE(chooser->isShowingSecondaryList());
    // Nothing waits after this call, so closing has to stop the slide and put the lists, title and
    // selection back before it returns.
    chooser->cancelClick();
    EXPECT_FALSE(chooser->isSheetOpen());
    EXPECT_EQ(chooser->leftContainerView()->pos(), QPoint(0, 0));
    EXPECT_FALSE(chooser->isShowingSecondaryList());
    EXPECT_TRUE(chooser->isPushedEnd());
    EXPECT_FALSE(chooser->navigationBar()->isAnimating());
    EXPECT_EQ(chooser->navigationBar()->currentTitle(), ZQNavigationBar::defaultTitle());
    EXPECT_EQ(chooser->navigationBar()->titleLabelCount(), 1);
    EXPECT_EQ(chooser->majorTableController()->selectedRow(), -1);
}

// ---- Ending the sheet ----

TEST_F(ZQProfileChooserGuiTest, DoneGivesTheProfileToTheActionAndTheDelegate)
{
    auto chooser = present(kZQProfileTypeVideo);
    RecordingDelegate delegate;
    chooser->setDelegate(&delegate);
    QList<std::shared_ptr<KWProfile>> performed;
    // The action passes its arguments as std::any and the first one carries the profile. The cast
    // asks for exactly a shared pointer to KWProfile and throws for anything else.
    chooser->setDoneAction(ZQAction::actionWithInvoker([&performed](const std::any &profile, const std::any &) {
        performed.append(std::any_cast<std::shared_ptr<KWProfile>>(profile));
    }));
    bool endedWithDone = false;
    QObject::connect(chooser.get(), &ZQProfileChooserController::sheetDidEnd, [&](bool done) { endedWithDone = done; });

    clickPreviewRow(*chooser, 1);
    const auto selected = chooser->selectedProfile();
    ASSERT_TRUE(selected);
    QTest::mouseClick(chooser->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(chooser->isSheetOpen());
    EXPECT_TRUE(endedWithDone);
    // Done serves both receivers, each exactly once and with the same profile object that was
    // selected before the click.
    ASSERT_EQ(performed.size(), 1);
    EXPECT_EQ(performed.first(), selected);
    ASSERT_EQ(delegate.chosen.size(), 1);
    EXPECT_EQ(delegate.chosen.first(), selected);
}

TEST_F(ZQProfileChooserGuiTest, DoneIsDisabledWithoutASelectionAndApplyToAllPostsOnlyASelection)
{
    auto chooser = present(kZQProfileTypeVideo);
    // An empty category: nothing selected.
    chooser->clearDetailTable();
    EXPECT_FALSE(chooser->doneButton()->isEnabled());
    // With nothing selected, the button must neither post a notification nor close the sheet.
    QTest::mouseClick(chooser->apply2AllButton(), Qt::LeftButton);
    EXPECT_TRUE(m_applied.isEmpty());
    EXPECT_TRUE(chooser->isSheetOpen());

    // The preview list was emptied above and has to be filled again, or the row click would find
    // no cell.
    chooser->resetDefault();
    clickPreviewRow(*chooser, 0);
    ASSERT_TRUE(chooser->selectedProfile());
    EXPECT_TRUE(chooser->doneButton()->isEnabled());
    QTest::mouseClick(chooser->apply2AllButton(), Qt::LeftButton);
    // The notification is delivered before the click returns, so it can be counted at once. Unlike
    // Done, this button leaves the sheet open.
    ASSERT_EQ(m_applied.size(), 1);
    EXPECT_EQ(m_applied.first(), chooser->selectedProfile());
    EXPECT_TRUE(chooser->isSheetOpen());
}

TEST_F(ZQProfileChooserGuiTest, EscapeLeavesTheAfterLoadChooserOpenAndOtherwiseClearsTheDoneAction)
{
    // Built by hand because Cancel has to be hidden before the sheet is shown, and present() shows
    // it straight away.
    auto chooser = std::make_unique<ZQProfileChooserController>(&m_window);
    chooser->setProfileType(kZQProfileTypeVideo);
    int performed = 0;
    chooser->setDoneAction(ZQAction::actionWithInvoker([&performed](const std::any &, const std::any &) { ++performed; }));
    chooser->setCancelButtonHidden(true);
    chooser->showProfileChooseListAtWindow(&m_window);
    chooser->resetDefault();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser->choosePanel()));
    EXPECT_FALSE(chooser->cancelButton()->isVisible());
    EXPECT_FALSE(chooser->apply2AllButton()->isVisible());
    // With the other buttons hidden, Done ends 20 pixels short of x = 800: a button 80 wide would
    // start at 700.
    EXPECT_EQ(chooser->doneButton()->x(), 800 - chooser->doneButton()->width() - 20);

    // Escape and closing the window are two separate ways out, and both must be refused while
    // Cancel is hidden, with the action kept.
    QTest::keyClick(chooser->choosePanel(), Qt::Key_Escape);
    chooser->choosePanel()->close();
    EXPECT_TRUE(chooser->isSheetOpen());
    EXPECT_TRUE(chooser->doneAction());

    // With Cancel shown again, Escape ends the sheet and the action is gone.
    chooser->setCancelButtonHidden(false);
    EXPECT_TRUE(chooser->cancelButton()->isVisible());
    QTest::keyClick(chooser->choosePanel(), Qt::Key_Escape);
    EXPECT_FALSE(chooser->isSheetOpen());
    EXPECT_FALSE(chooser->doneAction());
    // Zero covers both halves: the refused attempts did not run the action, and neither did the
    // Escape that ended the sheet.
    EXPECT_EQ(performed, 0);
}

// ---- Preview rows ----

TEST_F(ZQProfileChooserGuiTest, SliderAtTheRightEndSetsPhaseTwoAndTheThirdPhaseBitrate)
{
    auto chooser = present(kZQProfileTypeVideo);
    KWProfilePreviewTableViewController *preview = chooser->detaileProfileTableController();
    // Finds the first profile whose quality has three bitrate phases. Profiles may have no quality
    // at all, hence the null check, and the same index then serves for the preview cell.
    int row = -1;
    for (int i = 0; i < preview->dataSource().size() && row < 0; ++i) {
        const auto quality = preview->dataSource().at(i)->videoQuality();
        if (quality && quality->videoBitratePhases().size() == 3)
            row = i;
    }
    ASSERT_GE(row, 0);
    QSlider *slider = preview->tableView()->dataCells().at(row)->levelSilder();
    ASSERT_TRUE(slider);
    // Starting from 0 makes the move to the maximum a real change, since a Qt slider does not
    // report a value it already has. triggerAction then moves it the way a user's action does.
    slider->setValue(0);
    slider->triggerAction(QAbstractSlider::SliderToMaximum);
    const auto profile = preview->dataSource().at(row);
    // Phases count from 0, so the right end is phase 2 and selects the third bitrate; the profile,
    // its quality and the cell must agree on it.
    EXPECT_EQ(profile->qualityPhase(), 2);
    EXPECT_EQ(profile->videoQuality()->currentValue(), profile->videoQuality()->videoBitratePhases().at(2));
    EXPECT_EQ(preview->tableView()->dataCells().at(row)->convert_model(), 2);
}

TEST_F(ZQProfileChooserGuiTest, BackupRowsHaveNoSliderAndAudioRowsShowTitleDescriptionAndSummary)
{
    auto chooser = present(kZQProfileTypeDVD);
    clickRow(chooser->majorTableController()->tableView(), majorRowTitled(*chooser, QStringLiteral("DVD Backup")));
    const auto &backupCells = chooser->detaileProfileTableController()->tableView()->dataCells();
    ASSERT_FALSE(backupCells.isEmpty());
    for (ZQProfilePreviewCell *cell : backupCells) {
        EXPECT_EQ(cell->levelSilder(), nullptr);
        EXPECT_EQ(cell->otherInfo(), nullptr);
        EXPECT_FALSE(cell->profileTitle()->text().isEmpty());
        EXPECT_FALSE(cell->describe()->text().isEmpty());
    }

    clickRow(chooser->majorTableController()->tableView(), majorRowTitled(*chooser, QStringLiteral("Audio Only")));
    // The cells are fetched again after the category click, because the ones above belong to the
    // list shown before.
    const auto &audioCells = chooser->detaileProfileTableController()->tableView()->dataCells();
    const auto &audioProfiles = chooser->detaileProfileTableController()->dataSource();
    ASSERT_FALSE(audioCells.isEmpty());
    for (int i = 0; i < audioCells.size(); ++i) {
        ZQProfilePreviewCell *cell = audioCells.at(i);
        EXPECT_EQ(cell->levelSilder(), nullptr);
        EXPECT_EQ(cell->profileTitle()->text(), audioProfiles.at(i)->title());
        // The tool tip has to carry the full description, while the visible text need only be
        // non-empty and may differ from it.
        EXPECT_EQ(cell->describe()->toolTip(), audioProfiles.at(i)->deviceDescription());
        EXPECT_FALSE(cell->describe()->text().isEmpty());
        ASSERT_TRUE(cell->otherInfo());
        EXPECT_EQ(cell->otherInfo()->text(), audioProfiles.at(i)->profileSummary());
        EXPECT_FALSE(cell->otherInfo()->text().isEmpty());
    }
}

// ---- Every category of both types ----

TEST_F(ZQProfileChooserGuiTest, EveryCategoryOpensAndNamesAKnownIcon)
{
    for (int type : {kZQProfileTypeDVD, kZQProfileTypeVideo}) {
        SCOPED_TRACE(type);
        auto chooser = present(type);
        KWMajorTableViewController *major = chooser->majorTableController();
        // Counted anew for each profile type, and by leaf category: a major category with five
        // sub-categories adds five.
        int categories = 0;
        for (int row = KWMajorTableViewController::kRecentRow + 1; row < major->rowCount(); ++row) {
            const auto item = major->itemAtIndex(row);
            // Header rows have no category item and are skipped.
            if (!item)
                continue;
            SCOPED_TRACE(item->title().toStdString());
            EXPECT_NE(KWProfileIconFamilyOfName(item->iconID()), KWProfileIconFamily::Fallback) << item->iconID().toStdString();
            chooser->resetDefault();
            // Clearing the selection first makes the next call a real change even when
            // resetDefault has just selected this very row.
            chooser->majorTableController()->selectRow(-1);
            chooser->majorTableController()->selectRow(row);
            QList<std::shared_ptr<ZQProfileCategoryItem>> leaves;
            // A category with sub-categories is tested through each of them; one that holds
            // profiles itself is its own single leaf, so the loop below serves both.
            if (item->memberType() == kZQContentMemberCategories) {
                ASSERT_TRUE(chooser->isShowingSecondaryList());
                leaves = chooser->secondaryTableController()->dataSource();
                EXPECT_FALSE(leaves.isEmpty());
            } else {
                leaves.append(item);
            }
            for (int leaf = 0; leaf < leaves.size(); ++leaf) {
                const auto &category = leaves.at(leaf);
                SCOPED_TRACE(category->title().toStdString());
                ++categories;
                EXPECT_NE(KWProfileIconFamilyOfName(category->iconID()), KWProfileIconFamily::Fallback)
                    << category->iconID().toStdString();
                // Only sub-categories still need selecting here; a leaf from the major list was
                // opened by selectRow above.
                if (item->memberType() == kZQContentMemberCategories)
                    chooser->secondaryTableController()->selectRow(leaf);
                const auto &profiles = chooser->detaileProfileTableController()->dataSource();
                EXPECT_EQ(profiles.size(), category->content().size());
                EXPECT_EQ(chooser->detailNavigationBar()->currentTitle(), category->title());
                for (const auto &profile : profiles) {
                    EXPECT_FALSE(profile->title().isEmpty());
                    EXPECT_NE(KWProfileIconFamilyOfName(profile->iconID()), KWProfileIconFamily::Fallback)
                        << profile->iconID().toStdString();
                    // The drawn image is asked for by the icon ID with a suffix, so an ID "x" is
                    // requested as "x_nor.png".
                    EXPECT_FALSE(KWDrawProfileIcon(profile->iconID() + QStringLiteral("_nor.png")).isNull());
                }
                if (!category->content().isEmpty()) {
                    EXPECT_TRUE(chooser->selectedProfile()) << "the category's preselected profile";
                }
            }
        }
        // Guards the walk itself: with an empty or badly loaded catalogue the loops would check
        // nothing and still pass.
        EXPECT_GT(categories, 20);
    }
}

} // namespace
