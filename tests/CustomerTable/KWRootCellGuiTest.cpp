// The media-file and photo rows over items probed from the generated fixtures: track pop-ups,
// output names, the member look, the photo texts, requests and the subtitle panel.

#include "CustomerTable/KWButton.h"
#include "CustomerTable/KWCellSubviews.h"
#include "CustomerTable/KWRootCell.h"
#include "CustomerTable/KWRootPhotoCell.h"
#include "CustomerTable/RowTestSupport.h"
#include "model/KWGraphicsNode.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

using namespace velmora::test;

namespace {

// Returns the texts in index order, with an empty text where a separator stands, so the expected
// lists spell separators as QString().
QStringList itemTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Runs parallel to itemTexts(): the same index gives the text and the tag of one item. A separator
// has no tag of its own and reads as -1.
QList<int> itemTags(const KWTrackPopUp *box)
{
    QList<int> tags;
    for (int i = 0; i < box->count(); ++i)
        tags << box->tagAt(i);
    return tags;
}

// Makes a track by hand so that each title case controls exactly the fields the text is built
// from. An empty language and an aid of -1 stand for values the file does not give.
std::shared_ptr<KWTAudio> audioTrack(const QString &language, int aid, int channels, const QString &codec)
{
    auto track = std::make_shared<KWTAudio>();
    track->setLanguage(language);
    track->setAid(aid);
    track->setChannel(channels);
    track->setCodec(codec);
    return track;
}

// Chooses the pop-up's item as the user does.
void choose(KWTrackPopUp *box, int index)
{
    // The index is set before the signal is sent, since setCurrentIndex() does not emit
    // activated() and a handler may read the current item.
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

} // namespace

TEST(KWRootCellGuiTest, AudioPopUpTitlesAndTags)
{
    // Track tags start at 101, so the second track has 102. The bracket holds the language, or
    // else the aid, as in "[2] 2ch aac"; with neither, it is left out. Without tracks one
    // placeholder item carries its own tag.
    struct Case {
        const char *name;
        QList<std::shared_ptr<KWTAudio>> tracks;
        QStringList texts;
        QList<int> tags;
    } cases[] = {
        {"aid stands in for a missing language", {audioTrack(QString(), 2, 2, QStringLiteral("aac"))}, {"[2] 2ch aac"}, {101}},
        {"no language and no aid", {audioTrack(QString(), -1, 2, QStringLiteral("aac"))}, {"2ch aac"}, {101}},
        {"language first", {audioTrack(QStringLiteral("en"), 3, 6, QStringLiteral("ac3")),
                            audioTrack(QStringLiteral("fr"), 4, 2, QStringLiteral("aac"))},
         {"[en] 6ch ac3", "[fr] 2ch aac"}, {101, 102}},
        {"no audio track", {}, {"No Audio"}, {kKWTagNoTrack}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto file = fixtureFile();
        ASSERT_TRUE(file);
        file->setAudioTracks(c.tracks);
        // Picks the last track, or -1 when there is none. With two tracks that is index 1, so a
        // pop-up that merely showed its first item would fail.
        file->setting()->setAudioIndex(c.tracks.isEmpty() ? -1 : int(c.tracks.size()) - 1);
        BoundRow row(file, kKWRowClassRoot);
        auto *cell = row.as<KWRootCell>();
        EXPECT_EQ(itemTexts(cell->audioPopUp()), c.texts);
        EXPECT_EQ(itemTags(cell->audioPopUp()), c.tags);
        if (!c.tracks.isEmpty()) {
            EXPECT_EQ(cell->audioPopUp()->currentIndex(), c.tracks.size() - 1) << "the setting's track is shown";
            choose(cell->audioPopUp(), 0);
            EXPECT_EQ(file->setting()->audioIndex(), 0);
        } else {
            // The placeholder also sits at index 0. It has to be recognised by its tag, or the
            // choice would be stored as track 0 of an empty list.
            choose(cell->audioPopUp(), 0);
            EXPECT_EQ(file->setting()->audioIndex(), -1) << "No Audio changes nothing";
        }
    }
}

TEST(KWRootCellGuiTest, SubtitleItemsTagsAndChoices)
{
    auto file = fixtureFile();
    ASSERT_TRUE(file);
    // Drops the subtitle tracks the probe may have found, so that the pop-up starts in its form
    // without tracks.
    file->setSubtitleTracks({});
    file->setting()->setSubtitleIndex(-1);
    // Outlives the row, being declared first; otherwise it would delete the view as its child
    // while the row still existed.
    QWidget window;
    BoundRow row(file, kKWRowClassRoot);
    row.view->setParent(&window);
    auto *cell = row.as<KWRootCell>();
    KWTrackPopUp *subtitles = cell->subtitlePopUp();
    // Without a track there is neither a separator nor a "Disabled Subtitle" item; both appear
    // with the first track.
    EXPECT_EQ(itemTexts(subtitles), QStringList({"No Subtitle", "Load Subtitle..."}));
    EXPECT_EQ(itemTags(subtitles), QList<int>({kKWTagNoTrack, kKWTagLoadSubtitle}));
    choose(subtitles, 0);
    EXPECT_FALSE(file->setting()->subtitleEnable()) << "No Subtitle changes nothing";
    EXPECT_EQ(file->setting()->subtitleIndex(), -1);

    // Load Subtitle... opens the window-modal panel; a chosen name.srt becomes Track1 [name].
    const QString srt = writeFile(makeTempDir() + QStringLiteral("/name.srt"), "1\n00:00:00,000 --> 00:00:01,000\nHi\n");
    // The load item is looked up by tag because it moves: it is at index 1 now and at index 2 once
    // a track is listed.
    choose(subtitles, subtitles->indexOfTag(kKWTagLoadSubtitle));
    QFileDialog *panel = cell->subtitlePanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(panel->isVisible()) << "opened with open(), not a nested loop";
    // Nobody picks a file in the test, so the panel's signal is sent by hand and the panel closed
    // afterwards.
    Q_EMIT panel->fileSelected(srt);
    // QFileDialog makes done() protected while it is public in QDialog, hence the cast. The call
    // is virtual, so the file dialog's own version still runs.
    static_cast<QDialog *>(panel)->done(QDialog::Accepted);
    EXPECT_EQ(itemTexts(subtitles), QStringList({"Track1 [name]", QString(), "Load Subtitle...", "Disabled Subtitle"}));
    EXPECT_EQ(itemTags(subtitles), QList<int>({101, -1, kKWTagLoadSubtitle, kKWTagDisabledSubtitle}));
    // Loading also chooses: the new track becomes the current item, and the setting is switched on
    // with index 0.
    EXPECT_EQ(subtitles->currentIndex(), 0);
    EXPECT_TRUE(file->setting()->subtitleEnable());
    EXPECT_EQ(file->setting()->subtitleIndex(), 0);

    // Disabled Subtitle turns subtitles off; a refresh shows it chosen.
    choose(subtitles, subtitles->indexOfTag(kKWTagDisabledSubtitle));
    EXPECT_FALSE(file->setting()->subtitleEnable());
    EXPECT_EQ(file->setting()->subtitleIndex(), -1);
    // The refill has to work from the setting alone. Subtitles are off and the index is -1, so the
    // pop-up must not fall back to the track that is still listed.
    cell->updateCellContent();
    EXPECT_EQ(subtitles->selectedTag(), kKWTagDisabledSubtitle);

    // A cancelled panel leaves the item as it was.
    choose(subtitles, subtitles->indexOfTag(kKWTagLoadSubtitle));
    ASSERT_TRUE(cell->subtitlePanel());
    // choose() left the pop-up standing on the load item, so cancelling has to do more than keep
    // the setting: it must also put the pop-up back on the disabled item. The one track left is
    // the one loaded earlier.
    cell->subtitlePanel()->reject();
    EXPECT_EQ(file->subtitleTracks().size(), 1);
    EXPECT_EQ(subtitles->selectedTag(), kKWTagDisabledSubtitle);
}

TEST(KWRootCellGuiTest, OutputNamesKeepTheProfileExtension)
{
    // typed: the user's text in the row's field; stored: a name kept in the item, written back
    // by the fill on refresh (with or without a row widget); later: the suffixes of profiles
    // chosen afterwards, each followed by a refresh.
    struct Case {
        // Typed text is kept whole: "clip.avi" under mp4 becomes "clip.avi.mp4", and only the
        // profile's own extension, in any case, is not added again. A stored "clip.avi" has its
        // extension replaced instead. The ".1" of "Lecture 3.1" survives mp3, mp4 and avi in turn,
        // while "ACCEPT" loses the .iso its first profile gave.
        const char *name;
        QString typed;
        QString stored;
        QString suffix;
        bool widget;
        QString expected;
        QStringList later = {};
    } cases[] = {
        {"typed without extension", "clip", {}, "mp4", true, "clip.mp4"},
        {"typed with the extension in capitals", "clip.MP4", {}, "mp4", true, "clip.MP4"},
        {"typed with another extension", "clip.avi", {}, "mp4", true, "clip.avi.mp4"},
        {"profile change on refresh", {}, "clip.mp4", "mkv", true, "clip.mkv"},
        {"a dotted name is not an extension", {}, "Episode 1.1", "mp4", true, "Episode 1.1.mp4"},
        {"the same without a row widget", {}, "Episode 1.1", "mp4", false, "Episode 1.1.mp4"},
        {"a media extension is replaced without a widget", {}, "clip.avi", "mkv", false, "clip.mkv"},
        {"a dotted name through two profile changes", {}, "Lecture 3.1", "mp3", true, "Lecture 3.1.avi", {"mp4", "avi"}},
        {"the same without a row widget", {}, "Lecture 3.1", "mp3", false, "Lecture 3.1.avi", {"mp4", "avi"}},
        {"an extension no video has", {}, "ACCEPT", "iso", false, "ACCEPT.avi", {"mp3", "avi"}},
        {"a typed extension stays", "take.avi", "take", "mp3", true, "take.avi.mkv", {"mkv"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto file = fixtureFile();
        ASSERT_TRUE(file);
        file->setProfile(makeProfile(2, 1, c.suffix));
        file->nodeInfo()->setOutputName(c.stored);
        // The path without a widget fills the item directly through a record. Its later profiles
        // go through the same fill, one call for each, so both paths must reach the same names.
        if (!c.widget) {
            KWCellRecord record(file.get(), kKWRowClassRoot);
            file->setDataView(&record);
            // A true result would ask the caller to fold child rows, which does not apply to a
            // file.
            EXPECT_FALSE(KWCellFillModel(file.get()));
            for (const QString &suffix : c.later) {
                file->setProfile(makeProfile(2, 1, suffix));
                EXPECT_FALSE(KWCellFillModel(file.get()));
            }
            EXPECT_EQ(file->nodeInfo()->outputName(), c.expected);
            continue;
        }
        BoundRow row(file, kKWRowClassRoot);
        auto *cell = row.as<KWRootCell>();
        // Null, not empty, marks a case without typing: the table's {} gives a null string.
        if (!c.typed.isNull()) {
            // Plays an edit step by step. setText() does not emit textEdited(), so that signal is
            // sent by hand, and editingFinished() then ends the edit.
            cell->setEditState(true);
            cell->outputNameField()->setText(c.typed);
            Q_EMIT cell->outputNameField()->textEdited(c.typed);
            Q_EMIT cell->outputNameField()->editingFinished();
        } else {
            cell->updateCellContent();
        }
        // The refresh belongs inside the loop: each profile must leave its extension in the name
        // before the next one takes it off. A typed "take.avi" passes through "take.avi.mp3" to
        // "take.avi.mkv".
        for (const QString &suffix : c.later) {
            file->setProfile(makeProfile(2, 1, suffix));
            cell->updateCellContent();
        }
        EXPECT_EQ(file->nodeInfo()->outputName(), c.expected);
        // The field and the item must agree; a name corrected only in the item would leave the old
        // text on screen.
        EXPECT_EQ(cell->outputNameField()->text(), c.expected);
    }
}

TEST(KWRootCellGuiTest, MemberLookAndTopLevelLook)
{
    // Type 0 is the top-level row and type 1 the lower member row, which has no output column,
    // profile view or toolbar. afterDoubleClick holds only what the second press adds.
    struct Case {
        int type;
        int height;
        bool outputShown;
        bool toolbarShown;
        bool editEnabled;
        QStringList afterDoubleClick;
    } cases[] = {
        {0, 115, true, true, true, {"cellSelected append=0", "onEditCell"}},
        {1, 85, false, false, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        auto file = fixtureFile();
        ASSERT_TRUE(file);
        QWidget window;
        window.resize(700, 200);
        BoundRow row(file, kKWRowClassRoot, c.type);
        row.view->setParent(&window);
        // Shown before the checks because isVisible() would be false for every part of the row
        // under a hidden window.
        window.show();
        auto *cell = row.as<KWRootCell>();
        EXPECT_EQ(cell->height(), c.height);
        EXPECT_EQ(cell->outputColumn()->isVisible(), c.outputShown);
        EXPECT_EQ(cell->profileView()->isVisible(), c.outputShown);
        EXPECT_EQ(cell->toolbar()->isVisible(), c.toolbarShown);
        std::unique_ptr<QMenu> menu(cell->createCellMenu());
        QStringList titles;
        bool editEnabled = false;
        for (QAction *action : menu->actions()) {
            titles << action->text();
            if (action->text() == QStringLiteral("Edit"))
                editEnabled = action->isEnabled();
        }
        // Both looks have the same entries, the empty one being the separator. A member's Edit
        // item is disabled rather than left out.
        EXPECT_EQ(titles, QStringList({"Show in File Manager", "", "Edit", "Remove"}));
        EXPECT_EQ(editEnabled, c.editEnabled);
        clickRow(cell, QPoint(300, 5), {}, true);
        // The double click's first press selects; its second press only edits a top-level row.
        QStringList expected = {"cellSelected append=0"};
        // A top-level row thus sends two selections and one edit, and a member row a single
        // selection.
        expected += c.afterDoubleClick;
        EXPECT_EQ(row.host.calls, expected);
    }
}

TEST(KWRootCellGuiTest, RequestsReachTheHostInOrder)
{
    auto file = fixtureFile();
    ASSERT_TRUE(file);
    BoundRow row(file, kKWRowClassRoot);
    auto *cell = row.as<KWRootCell>();
    // Apart from play, which goes out alone, each request here follows a selection, so the host
    // already has this row selected when it arrives. Opening a pop-up selects and sends nothing
    // more.
    struct Case {
        const char *name;
        std::function<void()> press;
        QStringList calls;
    } cases[] = {
        {"play", [&] { cell->onPlayClicked(); }, {"cellPlayPressed"}},
        {"profile icon", [&] { cell->profileView()->profileButton()->click(); },
         {"cellSelected append=0", "cellChangeCurProfilePressed"}},
        {"settings", [&] { cell->profileView()->settingsButton()->click(); },
         {"cellSelected append=0", "cellChangeProfilePressed"}},
        {"rename", [&] { cell->toolBarRename()->click(); }, {"cellSelected append=0", "cellChangeTagPressed"}},
        {"info", [&] { cell->toolBarInfo()->click(); }, {"cellSelected append=0", "onInfoOfCell"}},
        {"edit", [&] { cell->toolBarEdit()->click(); }, {"cellSelected append=0", "onEditCell"}},
        {"opening a pop-up", [&] { Q_EMIT cell->videoPopUp()->willPopUp(); }, {"cellSelected append=0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        row.host.calls.clear();
        c.press();
        EXPECT_EQ(row.host.calls, c.calls);
    }
    // Moves go on the next event-loop turn, removal after 0.1 s: not at once.
    row.host.calls.clear();
    cell->moveUpButton()->click();
    cell->removeButton()->click();
    EXPECT_TRUE(row.host.calls.isEmpty());
    // Both requests wait for the event loop, so each poll runs it until the two have arrived. The
    // move is due first, which fixes the order checked below.
    EXPECT_TRUE(waitFor([&] {
        QCoreApplication::processEvents();
        return row.host.calls.size() == 2;
    }));
    EXPECT_EQ(row.host.calls, QStringList({"cellMoveUp", "cellRemove"}));
}

TEST(KWRootCellGuiTest, PhotoRowTexts)
{
    // Sizes are divided by 1024 and shown with one decimal: 1536 bytes give 1.5 Kb. The change to
    // Mb comes only above 1048576 bytes, so that exact size still reads "1024.0 Kb" and one byte
    // more reads "1.0 Mb".
    struct Case {
        qint64 bytes;
        const char *text;
    } sizes[] = {{0, "0.0 Kb"}, {1536, "1.5 Kb"}, {1048576, "1024.0 Kb"}, {1048577, "1.0 Mb"}, {3 * 1048576, "3.0 Mb"}};
    for (const Case &c : sizes)
        EXPECT_EQ(KWRootPhotoCell::sizeText(c.bytes), QLatin1String(c.text)) << c.bytes;

    auto slideshow = KWGraphicsNode::graphicsNodeWithDir(fixturePath(QStringLiteral("photos/tree")));
    ASSERT_TRUE(slideshow);
    BoundRow row(slideshow, kKWRowClassPhoto);
    auto *cell = row.as<KWRootPhotoCell>();
    EXPECT_EQ(cell->folderNameLabel()->property("fullText").toString(), QStringLiteral("tree"));
    // The count and the size come from the node itself, so the check holds however many photos the
    // fixture folder has.
    EXPECT_EQ(cell->photoCountLabel()->text(), QStringLiteral("%1 photos").arg(slideshow->countOfPhotos()));
    EXPECT_EQ(cell->folderSizeLabel()->text(), KWRootPhotoCell::sizeText(slideshow->sizeOfPhotos()));
    EXPECT_TRUE(cell->thumbnailView()->isPlayIconHidden()) << "a slideshow row has no play button";
}

// The profile button's frame (shown on hover and on the selected row) ends where the gear of the
// settings button begins: the gear is drawn clear of it.
TEST(KWRootCellGuiTest, TheProfileFrameNeverCrossesTheGear)
{
    KWCellProfileImageView view;
    view.resize(80, 60);
    KWButton *gear = view.settingsButton();
    // At rest the settings button's picture is the gear alone; the hover look lays the same
    // picture on the frames.
    const QImage picture = gear->normalImage();
    ASSERT_FALSE(picture.isNull());
    // Finds the leftmost column with a pixel that is not fully transparent. The inner loop stops
    // at the best column so far, so later rows can only move it left. A value still equal to the
    // width means that nothing is drawn.
    int left = picture.width();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < left; ++x)
            if (picture.pixelColor(x, y).alpha() > 0)
                left = x;
    ASSERT_LT(left, picture.width()) << "the gear is drawn";
    // KWButton draws its picture centred at the picture's own size.
    const qreal offset = (gear->width() - picture.deviceIndependentSize().width()) / 2;
    // QRect::right() is the last column inside the frame, not the one after it, so the gear has to
    // start strictly beyond it.
    EXPECT_GT(gear->x() + offset + left / picture.devicePixelRatio(), view.profileButton()->geometry().right());
}

TEST(KWRootCellGuiTest, TheOutputNameShowsTheRowAtRestAndIsWhiteWhileTyped)
{
    // The main window gives its content a style sheet; a row's field must look the same with one.
    for (const bool windowStyleSheet : {false, true}) {
        SCOPED_TRACE(windowStyleSheet ? "under a window style sheet" : "without a style sheet");
        QWidget content;
        // The name the style sheet's selector below refers to; without it the sheet would match
        // nothing and both rounds would test the same thing.
        content.setObjectName(QStringLiteral("contentView"));
        if (windowStyleSheet)
            content.setStyleSheet(QStringLiteral("#contentView { background: #262626; }"));
        auto file = fixtureFile();
        ASSERT_TRUE(file);
        file->setProfile(makeProfile(2, 1, QStringLiteral("mp4")));
        BoundRow row(file, kKWRowClassRoot);
        auto *cell = row.as<KWRootCell>();
        cell->setParent(&content);
        cell->updateCellContent();
        content.resize(cell->size());
        content.show();
        content.activateWindow();
        // A field gets the keyboard focus only in an active window, so the click below would not
        // start an edit before this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&content));
        KWTextField *field = cell->outputNameField();
        ASSERT_TRUE(field->isVisible());
        // A point of the field right of its text, and the row there without the field.
        const QPoint spot = field->mapTo(cell, QPoint(field->width() - 4, field->height() / 2));
        // Hides the field to take the row's own colour at the spot, which the later grabs are
        // compared with.
        field->hide();
        const QRgb rowThere = cell->grab().toImage().pixel(spot);
        field->show();
        // If the row were white itself, the look at rest and the look while typing could not be
        // told apart.
        ASSERT_NE(rowThere, qRgb(255, 255, 255)) << "the row's own background is not white";
        EXPECT_EQ(cell->grab().toImage().pixel(spot), rowThere) << "at rest";

        // Clicks the very point that is sampled. It lies near the field's right edge, away from
        // the text, so the pixel shows background.
        QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(field->width() - 4, field->height() / 2));
        ASSERT_TRUE(field->hasFocus());
        EXPECT_EQ(cell->grab().toImage().pixel(spot), qRgb(255, 255, 255)) << "while typed";
        field->clearFocus();
        EXPECT_EQ(cell->grab().toImage().pixel(spot), rowThere) << "after the edit";
        // Takes the row out of the window before the round ends, so that the window does not own
        // it when the two are destroyed.
        cell->setParent(nullptr);
    }
}
