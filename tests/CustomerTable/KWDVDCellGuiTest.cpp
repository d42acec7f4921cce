// The DVD header and title rows over DVD items made in code: header texts, the merge switch and
// the backup profiles, the title pop-ups and the edit button's look.

#include "CustomerTable/KWButton.h"
#include "CustomerTable/KWCellSubviews.h"
#include "CustomerTable/KWDVDRootCell.h"
#include "CustomerTable/KWDVDTitleCell.h"
#include "CustomerTable/RowTestSupport.h"
#include "CustomerTable/ZQSwitch.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvPublic.h"

#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include <memory>

using namespace velmora::test;

namespace {

// Reads the label's "fullText" property, not text(). A label without that property gives an
// invalid variant, which reads here as an empty string.
QString fullText(const QLabel *label)
{
    return label->property("fullText").toString();
}

// Collects the texts in index order. A separator keeps its place in the list as an empty text, so
// a comparison checks the position of the separator as well as the items.
QStringList itemTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

void choose(KWTrackPopUp *box, int index)
{
    // setCurrentIndex() alone does not emit activated(), which Qt keeps for a choice by the user,
    // so the signal is sent by hand. The index goes first so that a handler reading the current
    // item already finds the new one.
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

} // namespace

TEST(KWDVDCellGuiTest, HeaderTexts)
{
    // Positions in the table count from 0 while the texts count from 1, so chosen {1, 4} reads
    // "2,5". With four flags only the first three are listed. With no flag the longest title
    // stands in: of 60, 90 and 40 that is position 1, shown as "2". When every length is 0 there
    // is no main title, yet a title can still be chosen.
    struct Case {
        const char *name;
        QList<int> lengths;
        QList<int> mainTitles;   // positions flagged by the reader
        QList<int> chosen;
        QString mainText;
        QString chosenText;
    } cases[] = {
        {"four flagged: three listed", {60, 50, 40, 30, 20}, {0, 1, 2, 3}, {1, 4},
         "Main title detected: 1,2,3", "Titles ready to rip: 2,5"},
        {"none flagged: the longest", {60, 90, 40}, {}, {}, "Main title detected: 2", "Titles ready to rip: No Title"},
        {"no title longer than 0 s", {0, 0}, {}, {0}, "Main title detected: None", "Titles ready to rip: 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto dvd = makeDVD(c.lengths);
        // Flags and choices are set before the row is bound, because nothing refreshes the header
        // afterwards: the texts come from the fill at binding.
        for (int i : c.mainTitles)
            dvd->titleAtIndex(i)->setIsMainTitle(true);
        for (int i : c.chosen)
            dvd->titleAtIndex(i)->setIsSelected(true);
        BoundRow row(dvd, kKWRowClassDVDRoot);
        auto *header = row.as<KWDVDRootCell>();
        EXPECT_EQ(fullText(header->mainTitleLabel()), c.mainText);
        EXPECT_EQ(fullText(header->titlesSelectedLabel()), c.chosenText);
        // The tool tip is there exactly when a title is chosen; the "No Title" text comes without
        // one.
        EXPECT_EQ(header->titlesSelectedLabel()->toolTip().isEmpty(), c.chosen.isEmpty());
    }
}

TEST(KWDVDCellGuiTest, MergeSwitchAndBackupProfiles)
{
    // Music is major category 13; backups are major category 1, numbers 2 (whole disc), 3
    // (stream dump), 4 (titles), 5 (MKV).
    struct Case {
        const char *name;
        int major, number;
        // How many of the disc's three titles are chosen, counted from the first.
        int chosen;
        bool mergeBefore;
        bool switchEnabled;
        // The expected state of both the switch and the item's own flag; a fill that changed only
        // one of them would fail.
        bool mergeAfter;
        bool expandShown;
        bool folds;
        bool audioEnabled, subtitleEnabled;
    } cases[] = {
        {"video, one title", 2, 1, 1, false, false, false, true, false, true, true},
        {"video, two titles", 2, 1, 2, true, true, true, true, false, true, true},
        {"music clears and disables", 13, 1, 2, true, false, false, true, false, true, true},
        {"whole-disc backup folds", 1, 2, 2, false, true, false, false, true, true, true},
        {"stream dump clears merge", 1, 3, 2, true, false, false, true, false, false, false},
        {"titles backup", 1, 4, 2, false, true, false, true, false, true, false},
        {"MKV backup", 1, 5, 2, false, true, false, true, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto dvd = makeDVD({30, 20, 10});
        dvd->setProfile(makeProfile(c.major, c.number, QStringLiteral("mp4")));
        for (int i = 0; i < c.chosen; ++i)
            dvd->titleAtIndex(i)->setIsSelected(true);
        // The starting value is set before the spy is attached, so the spy counts only what the
        // fill of the row does.
        dvd->setMergeIntoOne(c.mergeBefore);
        QSignalSpy mergeSignals(dvd->notifier(), &ZQMediaNodeNotifier::mergeIntoOneChanged);
        // Declared before the row and so destroyed after it. The other way round, the window would
        // delete the view as its child while the row still existed.
        QWidget window;
        BoundRow row(dvd, kKWRowClassDVDRoot);
        row.view->setParent(&window);
        // A title row of the same disc: the disc's profile also decides which of the title's
        // pop-ups can be used.
        BoundRow title(dvd->titleAtIndex(0), kKWRowClassDVDTitle);
        // isVisible() is false under a hidden parent, so the expand button can be checked only
        // once the window is shown.
        window.show();
        auto *header = row.as<KWDVDRootCell>();
        // In the table one chosen title is too few to merge, and music and the stream dump rule
        // merging out even with two. The other backups leave the switch usable and the flag as it
        // was.
        EXPECT_EQ(header->mergeSwitch()->enable(), c.switchEnabled);
        EXPECT_EQ(header->mergeSwitch()->isOn(), c.mergeAfter);
        EXPECT_EQ(dvd->mergeIntoOne(), c.mergeAfter);
        EXPECT_EQ(mergeSignals.count(), 0) << "cleared without notification";
        EXPECT_EQ(header->openupButton()->isVisible(), c.expandShown);
        auto *titleRow = title.as<KWDVDTitleCell>();
        // The two pop-ups are switched separately: a titles backup keeps the audio choice but not
        // the subtitle choice, while the stream dump and the MKV backup allow neither.
        EXPECT_EQ(titleRow->audioPopUp()->isEnabled(), c.audioEnabled);
        EXPECT_EQ(titleRow->subtitlePopUp()->isEnabled(), c.subtitleEnabled);
        // The whole-disc backup folds the titles 0.2 s after the fill, not at once.
        EXPECT_TRUE(row.host.calls.isEmpty());
        if (c.folds) {
            // The delayed fold needs a running event loop, so each poll processes the pending
            // events before it looks at the recorded calls.
            EXPECT_TRUE(waitFor([&] {
                QCoreApplication::processEvents();
                return !row.host.calls.isEmpty();
            }));
            EXPECT_EQ(row.host.calls, QStringList({"cellHiddenGroupChild"}));
        }
    }
}

TEST(KWDVDCellGuiTest, WholeDiscBackupFoldWithoutAHeaderWidget)
{
    // The same rules as with a header, but filled through a record that has no widget behind it.
    // No host gets a fold request here; the result of KWCellFillModel() tells the caller whether
    // to fold.
    auto dvd = makeDVD({30, 20});
    dvd->setProfile(makeProfile(1, 2, QStringLiteral("iso")));
    KWCellRecord record(dvd.get(), kKWRowClassDVDRoot);
    dvd->setDataView(&record);
    EXPECT_TRUE(KWCellFillModel(dvd.get())) << "the list folds the titles itself";
    // Sets by hand what the list does after a true result. The next fill then sees the titles
    // hidden and does not ask again.
    dvd->setHiddenChildren(true);
    EXPECT_FALSE(KWCellFillModel(dvd.get())) << "already folded";
    dvd->setProfile(makeProfile(13, 1, QStringLiteral("mp3")));
    // Set after the music profile, so that the fill itself has to find the flag on and clear it.
    dvd->setMergeIntoOne(true);
    EXPECT_FALSE(KWCellFillModel(dvd.get()));
    EXPECT_FALSE(dvd->mergeIntoOne()) << "a music profile clears the merge flag without a widget too";
}

TEST(KWDVDCellGuiTest, AProfileChangeTakesOffTheExtensionTheLastProfileGave)
{
    // A disc's chooser starts on the whole-disc image; music and then a video profile follow.
    auto dvd = makeDVD({30, 20});
    dvd->nodeInfo()->setOutputName(QStringLiteral("ACCEPT_DVD"));
    dvd->setProfile(makeProfile(1, 2, QStringLiteral("iso")));
    BoundRow row(dvd, kKWRowClassDVDRoot);
    auto *header = row.as<KWDVDRootCell>();
    EXPECT_EQ(header->outputNameField()->text(), QStringLiteral("ACCEPT_DVD.iso"));
    // Each round must take off the extension of the round before: .iso gives way to .mp3, and .mp3
    // to .avi. If they were kept, the name would end as ACCEPT_DVD.iso.mp3.avi. The refresh inside
    // the loop makes sure the .mp3 name really is written in between.
    for (const auto &[major, suffix] : {std::pair{13, "mp3"}, std::pair{2, "avi"}}) {
        dvd->setProfile(makeProfile(major, 1, QString::fromLatin1(suffix)));
        header->updateCellContent();
    }
    EXPECT_EQ(header->outputNameField()->text(), QStringLiteral("ACCEPT_DVD.avi"));
    EXPECT_EQ(dvd->nodeInfo()->outputName(), QStringLiteral("ACCEPT_DVD.avi"));
    const QString folder = makeTempDir();
    // The stored name already ends in .avi. The path must put the title's suffix before the
    // extension and not repeat it, giving ACCEPT_DVD_T1.avi.
    EXPECT_EQ(GenDVDOutputPath(folder, dvd->nodeInfo()->outputName(), QStringLiteral("_T1"), QStringLiteral("avi")),
              folder + QStringLiteral("/ACCEPT_DVD_T1.avi"));
}

TEST(KWDVDCellGuiTest, MergeSwitchWritesTheItem)
{
    auto dvd = makeDVD({30, 20});
    dvd->setProfile(makeProfile(2, 1, QStringLiteral("mp4")));
    // Two chosen titles are the least that makes the switch usable.
    dvd->titleAtIndex(0)->setIsSelected(true);
    dvd->titleAtIndex(1)->setIsSelected(true);
    BoundRow row(dvd, kKWRowClassDVDRoot);
    auto *header = row.as<KWDVDRootCell>();
    // Stops the test here if the switch is off, since the click below could then prove nothing
    // about writing the flag.
    ASSERT_TRUE(header->mergeSwitch()->enable());
    clickRow(header->mergeSwitch(), QPoint(20, 9));
    EXPECT_TRUE(dvd->mergeIntoOne());
    EXPECT_TRUE(header->mergeSwitch()->isOn());
    // A title unchosen elsewhere refills the header through the item's signal.
    dvd->titleAtIndex(1)->setIsSelected(false);
    Q_EMIT dvd->notifier()->titleSelectedChanged();
    // One title is left, which is too few to merge.
    EXPECT_FALSE(header->mergeSwitch()->enable());
}

TEST(KWDVDCellGuiTest, TitleSubtitlesAndEditLook)
{
    auto dvd = makeDVD({30});
    dvd->setProfile(makeProfile(2, 1, QStringLiteral("mp4")));
    auto title = dvd->titleAtIndex(0);
    auto disc = std::make_shared<KWDVDTSubtitle>();
    disc->setSubtitleName(QStringLiteral("English"));
    title->subtitleTracks() << disc;
    auto audio = std::make_shared<KWDVDTAudio>();
    audio->setAudioCodec(QStringLiteral("ac3"));
    audio->setAudioLang(QStringLiteral("English"));
    audio->setChannel(2);
    audio->setIndex(0);
    title->audioTracks() << audio;
    BoundRow row(title, kKWRowClassDVDTitle);
    auto *cell = row.as<KWDVDTitleCell>();
    // The text is put together from codec, language and channel count: ac3, English and 2 give
    // "ac3 [English] 2ch".
    EXPECT_EQ(itemTexts(cell->audioPopUp()), QStringList({"ac3 [English] 2ch"}));
    KWTrackPopUp *subtitles = cell->subtitlePopUp();
    EXPECT_EQ(itemTexts(subtitles),
              QStringList({"Track1 [English]", QString(), "Forced Subtitle", "Load Subtitle...", "Disabled Subtitle"}));

    // Items are found by tag, not by position, because the number of tracks ahead of them shifts
    // their places.
    choose(subtitles, subtitles->indexOfTag(kKWTagForcedSubtitle));
    EXPECT_TRUE(title->setting()->forceSubOnly());
    EXPECT_TRUE(title->setting()->subtitleEnable());
    // Forced subtitles are on without any track being picked, so the index is -1 although
    // subtitles are enabled.
    EXPECT_EQ(title->setting()->subtitleIndex(), -1);
    // Refills the pop-up from the setting. Index -1 is stored for both forced and disabled
    // subtitles, so the two flags have to tell them apart.
    cell->updateCellContent();
    EXPECT_EQ(subtitles->selectedTag(), kKWTagForcedSubtitle);

    choose(subtitles, subtitles->indexOfTag(kKWTagDisabledSubtitle));
    EXPECT_FALSE(title->setting()->forceSubOnly());
    EXPECT_FALSE(title->setting()->subtitleEnable());
    cell->updateCellContent();
    EXPECT_EQ(subtitles->selectedTag(), kKWTagDisabledSubtitle);

    choose(subtitles, subtitles->indexOfTag(kKWTagLoadSubtitle));
    // The title row hands loading over to its host. The calls were not cleared before, so the
    // exact list also shows that the forced and disabled choices sent none.
    EXPECT_EQ(row.host.calls, QStringList({"cellEditLoadExtSubtitle"}));

    // The edit button's look follows the title's edits.
    EXPECT_FALSE(cell->isEditActiveLook());
    title->setting()->setVolume(150);
    cell->updateCellContent();
    EXPECT_TRUE(cell->isEditActiveLook());

    // A video index outside the tracks shows no resolution rather than reading past the list.
    title->setting()->setVideoIndex(5);
    cell->updateCellContent();
    EXPECT_EQ(cell->resolutionLabel()->text(), QStringLiteral("000x000(00:0)"));
    // Back on an existing track, the label must recover its real size and ratio.
    title->setting()->setVideoIndex(0);
    cell->updateCellContent();
    EXPECT_EQ(cell->resolutionLabel()->text(), QStringLiteral("720x576(16:9)"));
}

TEST(KWDVDCellGuiTest, TitleRowRequests)
{
    auto dvd = makeDVD({30});
    auto title = dvd->titleAtIndex(0);
    BoundRow row(title, kKWRowClassDVDTitle);
    auto *cell = row.as<KWDVDTitleCell>();
    // The calls are compared as a full list, so order counts. A double click is two presses, and
    // each one selects before the edit follows; the check box reports its new state before the row
    // is selected.
    struct Case {
        const char *name;
        std::function<void()> press;
        QStringList calls;
    } cases[] = {
        {"shift-click replaces the selection", [&] { clickRow(cell, QPoint(5, 5), Qt::ShiftModifier); },
         {"cellSelected append=0"}},
        {"double click edits", [&] { clickRow(cell, QPoint(5, 5), {}, true); },
         {"cellSelected append=0", "cellSelected append=0", "cellEdit"}},
        {"check box", [&] { cell->checkBox()->click(); }, {"cellCheckStateChanged", "cellSelected append=0"}},
        {"edit button", [&] { cell->editButton()->click(); }, {"cellSelected append=0", "cellEdit"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one row, so the calls of the case before have to go first.
        row.host.calls.clear();
        c.press();
        EXPECT_EQ(row.host.calls, c.calls);
    }
    // The check box follows the title's selection through the item's signal.
    title->setIsSelected(true);
    EXPECT_TRUE(cell->checkBox()->isChecked());
    // The menu's items read as written: no letter of them is taken for a mnemonic.
    std::unique_ptr<QMenu> menu(cell->createCellMenu());
    QStringList shown;
    for (QAction *action : menu->actions())
        shown << action->iconText();
    // iconText() comes from the action's text with the mnemonic markers taken out: a lone "&"
    // would vanish, while a doubled one reads as "&". The empty entry is the separator.
    EXPECT_EQ(shown, QStringList({"Audio Volume", "Subtitle", "Trim", "Crop & Expand", "", "Deselect All"}));
}
