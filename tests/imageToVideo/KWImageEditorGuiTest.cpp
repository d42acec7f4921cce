// The slideshow editor sheet, offscreen, on photos generated per test: four folders A (a to e),
// B (f, g), C (h, i) and D (j). Opening, browsing, removing, reordering and sorting photos,
// music and the automatic duration, the duration choice, the transition ticks, the live preview,
// and leaving the sheet, which keeps every change and asks the task list to redraw.

#include "imageToVideo/KWImageBrowserView.h"
#include "imageToVideo/KWImageEditor.h"
#include "imageToVideo/KWSlideshowImages.h"
#include "imageToVideo/SlideshowView.h"
#include "imageToVideo/ZQEffectManager.h"
#include "mainwindow/KWAnimation.h"
#include "model/KWGraphicsNode.h"
#include "platform/KWImageStore.h"
#include "platform/KWNotificationCenter.h"
#include "tableView/ZQMediaTableView.h"

#include "SlideshowTestImages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtTest/QTest>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>

using namespace velmora::test;

namespace {

// Drives the slideshow editor through its accessors and its real widgets, and checks both what the
// sheet shows and what it leaves in the item. The fixture writes ten small photos, builds one
// KWGraphicsNode from their folders and keeps a plain window as the sheet's parent; open() then
// puts a fresh editor on an item. Data runs both ways: settings and tracks changed before open()
// must appear in the sheet, and actions on the sheet must reach the item at once. A test that
// opens several editors on the same item therefore carries its changes from one to the next.
const char *const kFolders[][6] = {
    {"A", "a", "b", "c", "d", "e"},
    {"B", "f", "g", nullptr},
    {"C", "h", "i", nullptr},
    {"D", "j", nullptr},
};

// Shared set-up for the editor tests. It owns the item, the parent window and the current editor,
// and counts the table refresh notifications that leaving the sheet must send. The item outlives
// the editor, so tests can look at it after the sheet has let go of it.
class KWImageEditorGuiTest : public ::testing::Test {
protected:
    // A failed ASSERT here leaves SetUp at once and GoogleTest skips the test body, so the tests
    // can rely on ten photos and a shown window.
    void SetUp() override
    {
        // Kept for TearDown: the scale is set through free functions, not on an object of the
        // fixture, so a changed value would carry over into later tests in the same process.
        m_previousScale = KWAnimationTimeScale();
        KWSetAnimationTimeScale(0);
        m_root = makeTempDir();
        int hue = 0;
        // The position in the table fixes the order of the folders, and with it the row numbers
        // used by the tests: A is row 0 and D is row 3.
        for (const auto &folder : kFolders) {
            const QString dir = m_root + QLatin1Char('/') + QLatin1String(folder[0]);
            QDir().mkpath(dir);
            m_folderPaths << dir;
            // Two conditions end a row: folder A fills all six entries and has no null at its end,
            // so the bound stops it at i = 6, while the shorter rows stop at their null.
            for (int i = 1; i < 6 && folder[i]; ++i) {
                const QString path = dir + QLatin1Char('/') + QLatin1String(folder[i]) + QStringLiteral(".png");
                // The fourth colour is the first one's opposite on the colour circle: hue 333 goes
                // with (333 + 180) % 360 = 153.
                ASSERT_TRUE(quadrantImage(120, 90, QColor::fromHsv(hue, 200, 230), Qt::white, Qt::black,
                                          QColor::fromHsv((hue + 180) % 360, 200, 200))
                                .save(path));
                // Steps of 37 give the ten photos the hues 0, 37, 74 up to 333, all different, so
                // no two photos look alike.
                hue = (hue + 37) % 360;
            }
        }
        // Built after the files are written, because the item is made from the folders as they are
        // on disk. A test that adds a file later has to build its own item.
        m_item = KWGraphicsNode::graphicsNodeWithDirsStop(m_folderPaths, nullptr);
        ASSERT_TRUE(m_item);
        ASSERT_EQ(m_item->countOfPhotos(), 10);
        m_window.resize(1000, 700);
        m_window.show();
        // The handler captures this, so TearDown has to remove it before the fixture goes away.
        KWNotificationCenter::defaultCenter().addObserver(this, kZQMediaTableViewRefreshAllCells,
                                                          [this](const KWNotification &n) {
                                                              ++m_refreshes;
                                                              // Holds the state of the latest notification alone;
                                                              // an earlier one is overwritten.
                                                              m_refreshObjectEmpty = !n.object.has_value();
                                                          });
    }

    // The order matters: first no more notifications into the fixture, then the editor goes while
    // its parent window still exists, then the work left on the thread pool finishes, and the
    // events it posted are delivered before the next test starts.
    void TearDown() override
    {
        KWNotificationCenter::defaultCenter().removeObserver(this);
        m_editor.reset();
        // Without a timeout this blocks until the global pool is idle, so no background job of
        // this test runs on into the next one.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        KWSetAnimationTimeScale(m_previousScale);
    }

    // Replaces the current editor and returns a reference that is valid until the next open() or
    // TearDown. The new editor is built before the assignment destroys the old one, so the two
    // exist side by side for a moment. The item is set before the sheet is displayed.
    KWImageEditor &open(const std::shared_ptr<KWGraphicsNode> &item)
    {
        m_editor = std::make_unique<KWImageEditor>();
        m_editor->setGraphicsNode(item);
        m_editor->displayOnWindow(&m_window);
        return *m_editor;
    }

    // The file names (without extension) of the level shown.
    QString level() const
    {
        QStringList names;
        // Dereferences the level's list, which is null once the sheet has been left, so level()
        // may be called only while an item is open.
        for (const auto &node : *m_editor->imageNodesAtCurrentLevel())
            names << QFileInfo(node->path()).baseName();
        return names.join(QLatin1Char(' '));
    }

    // Reads the names from the folder node itself, whatever level the browser shows. The sort test
    // needs this, since it stays at the root and looks inside the folders.
    QString folderNames(const std::shared_ptr<KWImageNode> &folder) const
    {
        QStringList names;
        for (const auto &node : folder->imageNodes())
            names << QFileInfo(node->path()).baseName();
        return names.join(QLatin1Char(' '));
    }

    // Replaces the selection: after the clear, each row is added with plain Select, which keeps
    // the rows chosen before it. An empty list leaves nothing selected.
    void selectRows(const QList<int> &rows)
    {
        KWImageBrowserView *browser = m_editor->imageBrowserView();
        browser->clearSelection();
        for (int row : rows)
            browser->selectionModel()->select(browser->model()->index(row, 0), QItemSelectionModel::Select);
    }

    // Looks a push button up by its object name, which makes those names something the panel must
    // keep. The result is null when no such button exists.
    QPushButton *button(const char *name) const
    {
        return m_editor->panel()->findChild<QPushButton *>(QLatin1String(name));
    }

    double m_previousScale = 1;
    QString m_root;
    QStringList m_folderPaths;
    std::shared_ptr<KWGraphicsNode> m_item;
    QWidget m_window;
    std::unique_ptr<KWImageEditor> m_editor;
    // Tests that check the count set it back to 0 before each new sheet, since it adds up over the
    // whole test.
    int m_refreshes = 0;
    bool m_refreshObjectEmpty = false;
};

} // namespace

// Opens the same item four times with different stored settings, then checks the look of a freshly
// opened sheet on the last of them.
TEST_F(KWImageEditorGuiTest, OpeningShowsTheItemAndItsSettings)
{
    // The first three fields are stored in the item, the last three are what the sheet must show
    // for them.
    struct Row {
        int sortby, ascOrDesc;
        float interval;
        int popup, segment;
        const char *duration;
    };
    // GPS and size both show the first pop-up entry, date the second and name the third. An order
    // of -1 selects the ascending segment; 0 and 1 both select the descending one.
    const Row rows[] = {
        {kKWImageNodeSortByGPS, -1, 2.0f, 0, KWImageEditor::kSegmentAscending, "2.0"},
        {kKWImageNodeSortBySize, 1, 4.0f, 0, KWImageEditor::kSegmentDescending, "4.0"},
        {kKWImageNodeSortByDate, 0, 1.0f, 1, KWImageEditor::kSegmentDescending, "1.0"},
        {kKWImageNodeSortByName, -1, 10.0f, 2, KWImageEditor::kSegmentAscending, "10.0"},
    };
    for (const Row &row : rows) {
        // Set before open(), because the check is that opening reads the stored values into the
        // controls.
        m_item->setting()->setSortby(row.sortby);
        m_item->setting()->setAscOrDesc(row.ascOrDesc);
        m_item->setting()->setInterval(row.interval);
        KWImageEditor &editor = open(m_item);
        EXPECT_EQ(editor.sortBy()->currentIndex(), row.popup) << row.sortby;
        EXPECT_EQ(editor.sortType()->checkedId(), row.segment) << row.ascOrDesc;
        EXPECT_EQ(editor.valueOfDuration(), QLatin1String(row.duration));
        EXPECT_EQ(editor.durationBox()->currentText(), QLatin1String(row.duration));
    }

    // The editor of the last row, whose interval is 10.0; the earlier three were destroyed as
    // their successors were opened.
    KWImageEditor &editor = *m_editor;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.panel()));
    EXPECT_EQ(editor.panel()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(editor.panel()->parentWidget(), &m_window);
    // The root level shows the folders; the strip is open, the preview stopped and showing the
    // first photo.
    EXPECT_EQ(level(), QStringLiteral("A B C D"));
    EXPECT_FALSE(editor.stateOfGoRoot());
    ASSERT_TRUE(editor.effectsView());
    EXPECT_EQ(editor.effectsView()->cells().size(), 18);
    // Strip and preview share a fixed height, so an open strip takes its space from the preview.
    EXPECT_EQ(editor.slideshowViewer()->height() + editor.effectsView()->height(), KWImageEditor::kPreviewAreaHeight);
    // QRect::bottom() is top + height - 1, so a strip that touches the lower edge ends at the
    // parent's height minus 1.
    EXPECT_EQ(editor.effectsView()->geometry().bottom(), editor.slideshowViewer()->parentWidget()->height() - 1);
    EXPECT_FALSE(editor.slideshowTimer());
    EXPECT_TRUE(editor.slideshowViewer()->hasCurrentImage());
    EXPECT_EQ(editor.imageForPreviewButton(), KWImageStore::shared().imageNamed(QLatin1String(kP2VPreview)));
    // Nothing is added to the default choices here, unlike in the music test, where a computed 8.5
    // is put in front of them.
    EXPECT_EQ(editor.displayDurations(), KWImageEditor::defaultDurations());
}

// One long session on a single sheet: each step starts from the order and the level the previous
// one left, so a step put in between changes the row numbers of all that follow.
TEST_F(KWImageEditorGuiTest, BrowsingRemovingAndReordering)
{
    KWImageEditor &editor = open(m_item);
    KWImageBrowserView *browser = editor.imageBrowserView();

    // Folders can be reordered at the root: [A, B, C, D] with A and B moved to 3.
    EXPECT_TRUE(editor.draggingEntered(browser));
    // A drag is accepted from the editor's own browser, not from another widget.
    EXPECT_FALSE(editor.draggingEntered(&m_window));
    EXPECT_TRUE(browser->model()->flags(browser->model()->index(0, 0)) & Qt::ItemIsDragEnabled);
    struct Move {
        QList<int> rows;
        int destination;
        const char *result;
    };
    // The destination is a gap in the order before the move, and the moved rows keep their own
    // order. From D C A B, rows 0 and 2 (D and A) moved to 4, the end, leave C B and then D A. Row
    // 1 moved to 1 stays where it is and still counts as accepted.
    const Move moves[] = {
        {{0, 1}, 3, "C A B D"},
        {{3}, 0, "D C A B"},
        {{0, 2}, 4, "C B D A"},
        {{1}, 1, "C B D A"},
    };
    for (const Move &move : moves) {
        EXPECT_TRUE(editor.imageBrowserMoveItemsAtIndexesToIndex(move.rows, move.destination));
        EXPECT_EQ(level(), QLatin1String(move.result));
        // A move must neither lose nor double a folder.
        EXPECT_EQ(browser->model()->rowCount(), 4);
    }

    // Into folder A (now last): no drags inside a folder.
    editor.imageBrowserCellWasDoubleClickedAtIndex(0 + 3);
    // Leaving the root enables the way back, in the editor's state and on the button.
    EXPECT_TRUE(editor.stateOfGoRoot());
    EXPECT_TRUE(button("goRootButton")->isEnabled());
    EXPECT_EQ(level(), QStringLiteral("a b c d e"));
    EXPECT_FALSE(editor.draggingEntered(browser));
    // The model's flags have to agree with draggingEntered(), or the view would start drags that
    // the editor refuses.
    EXPECT_FALSE(browser->model()->flags(browser->model()->index(0, 0)) & Qt::ItemIsDragEnabled);
    // A double click on a photo changes nothing.
    editor.imageBrowserCellWasDoubleClickedAtIndex(1);
    EXPECT_EQ(level(), QStringLiteral("a b c d e"));

    // Three selected photos go, exactly those.
    const QString before = editor.totalVideoDuration();
    // Rows 0, 2 and 4 are a, c and e. Gaps in the selection show whether the indexes still fit
    // while rows vanish: removing from the front without adjusting them would take a, then d, and
    // leave b c e.
    selectRows({0, 2, 4});
    button("removeButton")->click();
    EXPECT_EQ(level(), QStringLiteral("b d"));
    EXPECT_EQ(m_item->countOfPhotos(), 7);
    EXPECT_EQ(before, QStringLiteral("00:00:30"));
    EXPECT_EQ(editor.totalVideoDuration(), QStringLiteral("00:00:21"));

    button("goRootButton")->click();
    EXPECT_FALSE(editor.stateOfGoRoot());
    EXPECT_EQ(level(), QStringLiteral("C B D A"));
    // Removing at the root removes folders.
    editor.imageBrowserRemoveItemsAtIndexes({1, 2});
    EXPECT_EQ(level(), QStringLiteral("C A"));

    // Added folders come after the others; a cancelled panel adds nothing.
    editor.addPhotoPanelDidEndReturnCode(0, {m_folderPaths.at(1)});
    EXPECT_EQ(level(), QStringLiteral("C A"));
    // Enters folder A, so that the accepted panel is also seen to bring the sheet back to the
    // root.
    editor.imageBrowserCellWasDoubleClickedAtIndex(1);
    editor.addPhotoPanelDidEndReturnCode(1, {m_folderPaths.at(1), m_folderPaths.at(3)});
    EXPECT_FALSE(editor.stateOfGoRoot());
    EXPECT_EQ(level(), QStringLiteral("C A B D"));
    // A kept its two photos b and d, C has two, and the folders added again bring two from B and
    // one from D: seven.
    EXPECT_EQ(m_item->countOfPhotos(), 7);
}

// A folder's photos show as whole thumbnails, fitted into their cells with their shape kept,
// not cut to the height of a cell that was measured before any thumbnail had loaded.
TEST_F(KWImageEditorGuiTest, PhotoBrowserShowsWholeThumbnails)
{
    // Photos only at this level: the first cell is measured while its thumbnail still loads.
    const QString tall = m_folderPaths.at(3) + QStringLiteral("/i.png");
    // Saved next to j.png, so folder D now holds a portrait and a landscape photo.
    ASSERT_TRUE(quadrantImage(90, 160, Qt::red, Qt::green, Qt::blue, Qt::yellow).save(tall));
    // The item from SetUp was built before the portrait existed, so a new one is made from folder
    // D alone.
    m_item = KWGraphicsNode::graphicsNodeWithDirsStop({m_folderPaths.at(3)}, nullptr);
    ASSERT_TRUE(m_item);
    KWImageEditor &editor = open(m_item);
    KWImageBrowserView *browser = editor.imageBrowserView();
    editor.imageBrowserCellWasDoubleClickedAtIndex(0);
    ASSERT_EQ(browser->model()->rowCount(), 2);
    // The row is found by path, so the test doesn't depend on the order in which the folder's
    // files were read.
    const int portrait = browser->model()->index(0, 0).data(KWImageBrowserModel::kPathRole).toString() == tall ? 0 : 1;
    // A thumbnail counts as loaded when the middle pixel of its icon is opaque. Testing for a null
    // picture alone would not tell a transparent placeholder from the photo.
    const auto loaded = [&](int row) {
        const QIcon icon = browser->model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
        const QImage picture = icon.pixmap(KWImageBrowserModel::kThumbnailWidth, KWImageBrowserModel::kThumbnailHeight).toImage();
        return !picture.isNull() && qAlpha(picture.pixel(picture.width() / 2, picture.height() / 2)) == 255;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded(0) && loaded(1); }, 30000));
    // Lets the view handle what the last thumbnail set off before its cells are measured.
    QCoreApplication::processEvents();
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const QRect cell = browser->visualRect(browser->model()->index(row, 0));
        EXPECT_GE(cell.height(), KWImageBrowserModel::kThumbnailHeight);
        const QIcon icon = browser->model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
        const QSize shown = icon.actualSize(QSize(KWImageBrowserModel::kThumbnailWidth, KWImageBrowserModel::kThumbnailHeight));
        // The portrait keeps 9:16 (about 51 x 90), the landscape 4:3 (120 x 90).
        EXPECT_EQ(shown.height(), KWImageBrowserModel::kThumbnailHeight);
        // 90 x 160 fitted to a height of 90 is 90 * 90 / 160 = 50.6 wide, hence 51 with a
        // tolerance of 1.
        EXPECT_NEAR(shown.width(), row == portrait ? 51 : 120, 1);
    }
    // As painted: the portrait's picture reaches down its cell (its lower quadrants are blue and
    // yellow), not cut to a strip.
    const QImage painted = browser->viewport()->grab().toImage();
    const QRect first = browser->visualRect(browser->model()->index(portrait, 0));
    bool lowerHalfShown = false;
    // Scans the full width of the cell, so the test needn't know where across the cell the picture
    // is drawn.
    for (int x = first.left(); x <= first.right(); ++x) {
        // Three quarters down a height of 90 is row 67, well inside the lower quadrants. A picture
        // cut to a strip would not reach it.
        const QRgb p = painted.pixel(x, first.top() + KWImageBrowserModel::kThumbnailHeight * 3 / 4);
        // Blue has to be high and red low: white or light grey background has high red too, and
        // the yellow quadrant has no blue.
        lowerHalfShown |= qBlue(p) > 200 && qRed(p) < 60;
    }
    EXPECT_TRUE(lowerHalfShown);
    if (const QByteArray folder = qgetenv("VELMORA_SCREENSHOT_DIR"); !folder.isEmpty())
        editor.panel()->grab().save(QString::fromUtf8(folder) + QStringLiteral("/slideshow-photo-browser.png"));
}

// Checks the sort against the words on the buttons, not against the segment numbers, and that
// sorting changes the order of the photos without touching the stored settings.
TEST_F(KWImageEditorGuiTest, SortOrderFollowsTheSegmentLabels)
{
    m_item->setting()->setAscOrDesc(kKWImageNodeOrderAscending);
    KWImageEditor &editor = open(m_item);
    editor.sortBy()->setCurrentIndex(2);   // file name
    // A copy of the shared pointer, so the checks keep looking at the same folder node.
    const auto folderA = m_item->imageNodes().first();

    auto *descending = editor.sortType()->button(KWImageEditor::kSegmentDescending);
    auto *ascending = editor.sortType()->button(KWImageEditor::kSegmentAscending);
    EXPECT_EQ(descending->text(), QStringLiteral("Descending"));
    EXPECT_EQ(ascending->text(), QStringLiteral("Ascending"));
    descending->click();
    EXPECT_EQ(folderNames(folderA), QStringLiteral("e d c b a"));
    // The second folder is sorted as well, although the sheet shows the root: sorting reaches the
    // photos of the folders, not just the level on view.
    EXPECT_EQ(folderNames(m_item->imageNodes().at(1)), QStringLiteral("g f"));
    ascending->click();
    EXPECT_EQ(folderNames(folderA), QStringLiteral("a b c d e"));
    // The choice is not stored.
    EXPECT_EQ(m_item->setting()->ascOrDesc(), kKWImageNodeOrderAscending);
    // The pop-up was set to file name, yet the item still holds its former key.
    EXPECT_EQ(m_item->setting()->sortby(), kKWImageNodeSortByGPS);

    // No key chosen: nothing is sorted.
    descending->click();
    editor.sortBy()->setCurrentIndex(-1);
    ascending->click();
    EXPECT_EQ(folderNames(folderA), QStringLiteral("e d c b a"));
}

// Follows the duration as music is added and removed. The photo count stays at ten throughout, so
// each new interval comes from the music or from the duration box.
TEST_F(KWImageEditorGuiTest, MusicSetsTheDuration)
{
    // 92 s of music already there, then the 3 s fixture: 95 s over 10 photos is 9.5 s each,
    // 8.5 s shown and 1 s of transition.
    auto long_ = std::make_shared<KWGraphicsAudio>();
    // The length is set by hand, so this track needs no file behind its path; the track added
    // later is a real fixture whose length is read.
    long_->setAudioPath(QStringLiteral("/music/long.mp3"));
    long_->setAudioDuration(92);
    m_item->audioTracks() << long_;
    KWImageEditor &editor = open(m_item);
    // Opening an item that already has music turns the automatic duration on.
    EXPECT_TRUE(editor.stateOfAutoCaltulate());
    EXPECT_EQ(editor.audioList()->rowCount(), 1);

    editor.addMusicPanelDidEndReturnCode(0, {fixturePath(QStringLiteral("photos/music.mp3"))});
    // The cancelled panel added nothing: still the one track put in before opening.
    EXPECT_EQ(m_item->audioTracks().size(), 1);
    editor.addMusicPanelDidEndReturnCode(1, {fixturePath(QStringLiteral("photos/music.mp3"))});
    QTableWidget *table = editor.audioList();
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("music.mp3"));
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("00:00:03"));
    EXPECT_EQ(table->item(1, 2)->text(), QStringLiteral("x"));
    EXPECT_EQ(editor.totalAudioDuration(), QStringLiteral("00:01:35"));
    EXPECT_FLOAT_EQ(m_item->setting()->interval(), 8.5f);
    EXPECT_EQ(editor.valueOfDuration(), QStringLiteral("8.5"));
    EXPECT_EQ(editor.displayDurations(), QStringList{QStringLiteral("8.5")} + KWImageEditor::defaultDurations());
    EXPECT_EQ(editor.durationBox()->currentText(), QStringLiteral("8.5"));
    // Ten photos at 8.5 s plus 1 s of transition make 95 s, the length of the music.
    EXPECT_EQ(editor.totalVideoDuration(), QStringLiteral("00:01:35"));
    // The figures the sheet shows agree, and so does its note.
    auto *note = editor.panel()->findChild<QLabel *>(QStringLiteral("autoDurationNote"));
    ASSERT_TRUE(note);
    const auto labelText = [&](const char *name) {
        auto *label = editor.panel()->findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QString();
    };
    EXPECT_EQ(labelText("totalVideoLabel"), QStringLiteral("Slideshow: 00:01:35"));
    EXPECT_EQ(labelText("totalAudioLabel"), QStringLiteral("Music: 00:01:35"));
    // isVisibleTo() asks whether the note would show with its panel, so the answer doesn't depend
    // on whether the sheet is on screen yet.
    EXPECT_TRUE(note->isVisibleTo(editor.panel()));
    // Another duration no longer fits the music: the note goes.
    editor.durationBox()->setCurrentText(QStringLiteral("2.0"));
    // Setting the text from code doesn't send this signal, which a user's Enter or leaving the
    // field would; it is sent by hand to make the editor take the value.
    editor.durationBox()->lineEdit()->editingFinished();
    // 2.0 s plus 1 s of transition, ten times, is 30 s.
    EXPECT_EQ(labelText("totalVideoLabel"), QStringLiteral("Slideshow: 00:00:30"));
    EXPECT_FALSE(note->isVisibleTo(editor.panel()));

    // No row selected: the remove button's action removes nothing.
    table->clearSelection();
    editor.buttonCellClick();
    EXPECT_EQ(m_item->audioTracks().size(), 2);

    // The rows' remove buttons: the last track gone, the duration falls back to 1.0, while the
    // preview plays 2.0 s per photo.
    const auto clickRemove = [table](int row) {
        const QRect cell = table->visualRect(table->model()->index(row, 2));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    };
    clickRemove(0);
    ASSERT_EQ(m_item->audioTracks().size(), 1);
    // The 92 s track was row 0, so the 3 s fixture must be the one left.
    EXPECT_EQ(m_item->audioTracks().first()->audioDuration(), 3);
    // 3 s over ten photos is 0.3 s each, less than the transition alone, so the interval stops at
    // 1.0 instead of going negative.
    EXPECT_FLOAT_EQ(m_item->setting()->interval(), 1.0f);
    // The remaining track has moved up to row 0, hence the same index again.
    clickRemove(0);
    EXPECT_TRUE(m_item->audioTracks().isEmpty());
    EXPECT_FALSE(editor.stateOfAutoCaltulate());
    EXPECT_FLOAT_EQ(m_item->setting()->interval(), 1.0f);
    EXPECT_EQ(editor.valueOfDuration(), QStringLiteral("1.0"));
    // The preview has its own lower limit: it plays 2.0 s per photo while the item stores 1.0.
    EXPECT_FLOAT_EQ(editor.slideshowInterval(), 2.0f);
    // The preview has played since the duration was chosen: the preview button stops it, and a
    // second press plays it again at 2.0 s per photo plus the transition.
    QAbstractButton *play = editor.previewButton();
    ASSERT_TRUE(editor.slideshowTimer());
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_FALSE(editor.slideshowTimer());
    EXPECT_EQ(editor.imageForPreviewButton(), KWImageStore::shared().imageNamed(QLatin1String(kP2VPreview)));
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(editor.slideshowTimer());
    // 2.0 s shown plus 1 s of transition, in milliseconds.
    EXPECT_EQ(editor.slideshowTimer()->interval(), 3000);
    EXPECT_EQ(editor.imageForPreviewButton(), KWImageStore::shared().imageNamed(QLatin1String(kP2VStopView)));
}

// Types durations into the box and checks three results that can differ: the text shown, the
// interval stored, and the timer of the restarted preview.
TEST_F(KWImageEditorGuiTest, ChosenDurationRestartsThePreview)
{
    KWImageEditor &editor = open(m_item);
    struct Row {
        const char *chosen;
        const char *shown;
        float stored;
        int timerMs;
    };
    // The timer is the stored interval plus 1 s: 3.5 gives 4500 ms. Typed values of 1.0 and 0.5
    // stay on show but are stored as 2.0. The upper limit changes the text as well, and its
    // 86401000 ms still fit into an int.
    const Row rows[] = {
        {"6", "6.0", 6.0f, 7000},
        {"1.0", "1.0", 2.0f, 3000},
        {"0.5", "0.5", 2.0f, 3000},
        {"3.5", "3.5", 3.5f, 4500},
        // Never longer than the engine shows a photo.
        {"100000", "86400.0", kKWLongestPhotoInterval, 86401000},
    };
    for (const Row &row : rows) {
        editor.durationBox()->setCurrentText(QLatin1String(row.chosen));
        editor.durationBox()->lineEdit()->editingFinished();
        EXPECT_EQ(editor.valueOfDuration(), QLatin1String(row.shown));
        EXPECT_FLOAT_EQ(m_item->setting()->interval(), row.stored);
        ASSERT_TRUE(editor.slideshowTimer());
        EXPECT_EQ(editor.slideshowTimer()->interval(), row.timerMs);
    }
    // The pop-up's choices too.
    const int four = editor.durationBox()->findText(QStringLiteral("4.0"));
    // findText() gives -1 for a missing entry, so the test stops here before sending that index
    // on.
    ASSERT_GE(four, 0);
    // QComboBox sends activated for a user's choice, not for setCurrentIndex(), so the test sends
    // it itself.
    Q_EMIT editor.durationBox()->activated(four);
    EXPECT_FLOAT_EQ(m_item->setting()->interval(), 4.0f);
    EXPECT_EQ(editor.slideshowTimer()->interval(), 5000);
    EXPECT_EQ(editor.imageForPreviewButton(), KWImageStore::shared().imageNamed(QLatin1String(kP2VStopView)));
}

// Follows a tick from the strip to the item's setting and on to the live preview, then plays once
// round all photos.
TEST_F(KWImageEditorGuiTest, TicksBecomeTheTransitionsAndTheLivePreviewPlaysThem)
{
    KWImageEditor &editor = open(m_item);
    KWEffectPreview *strip = editor.effectsView();
    ASSERT_TRUE(strip);
    // A new slideshow allows every transition, so every cell is ticked.
    for (_EffectPreviewWrapper *cell : strip->cells())
        EXPECT_TRUE(cell->state()) << cell->filterIndex();
    // Two photos: the visible cells animate.
    EXPECT_EQ(strip->cells().first()->effectView()->sourceImage().isNull(), false);
    EXPECT_TRUE(strip->cells().first()->effectView()->isRunning());

    // The index of a cell is its effect type, so this unticks every transition but the fade.
    for (int type = 0; type < kZQEffectTypeCount; ++type) {
        if (type != kZQEffectFade)
            strip->cells().at(type)->setState(false);
    }
    // The loop has unticked cell 2, so a real click ticks it again; item and preview must then
    // both hold exactly the two ticked types.
    QTest::mouseClick(strip->cells().at(2)->checkButton(), Qt::LeftButton);
    EXPECT_EQ(m_item->setting()->transitions(), (QList<int>{2, kZQEffectFade}));
    EXPECT_EQ(editor.slideshowViewer()->allowTransitionStyles(), (QList<int>{2, kZQEffectFade}));

    // Playing: each step moves to the next photo with one of the ticked transitions.
    editor.onPlay();
    ASSERT_TRUE(editor.slideshowTimer());
    EXPECT_EQ(editor.slideshowTimer()->interval(), 3000);
    const KWImageNodeList photos = editor.allImagesNodesWithoutFolderNode();
    ASSERT_EQ(photos.size(), 10);
    // The photos are advanced by hand instead of waiting for the 3 s timer. Play starts at photo
    // 0, so step 1 shows photo 1, and step 10 wraps round to 10 % 10 = 0.
    for (int step = 1; step <= 10; ++step) {
        editor.advanceSlideshow();
        EXPECT_EQ(editor.slideshowCurrentAsset(), photos.at(step % 10)) << step;
        const int style = editor.slideshowViewer()->transitionStyle();
        // Which of the two is used isn't fixed, so the check accepts either.
        EXPECT_TRUE(style == 2 || style == kZQEffectFade) << style;
    }
    editor.onPlay();
    EXPECT_FALSE(editor.slideshowTimer());

    // The strip toggles.
    editor.onTransitionPressed();
    EXPECT_FALSE(editor.effectsView());
    editor.onTransitionPressed();
    // This is a new strip: the pointer taken at the start must not be used any more, and the ticks
    // checked below have to come from the item's setting.
    ASSERT_TRUE(editor.effectsView());
    EXPECT_TRUE(editor.effectsView()->cells().at(kZQEffectFade)->state());
    EXPECT_FALSE(editor.effectsView()->cells().at(0)->state());
}

// Folder D holds the single photo j, so there is no second picture to change to, neither in the
// preview nor in the cells of the strip.
TEST_F(KWImageEditorGuiTest, OnePhotoNeverChangesAndItsStripStaysStill)
{
    QString error;
    auto single = KWGraphicsNode::graphicsNodeWithDir(m_folderPaths.at(3), &error);
    ASSERT_TRUE(single) << error.toStdString();
    KWImageEditor &editor = open(single);
    ASSERT_TRUE(editor.effectsView());
    for (_EffectPreviewWrapper *cell : editor.effectsView()->cells()) {
        EXPECT_TRUE(cell->effectView()->sourceImage().isNull());
        EXPECT_FALSE(cell->effectView()->isRunning());
    }
    const QImage shown = editor.slideshowViewer()->currentImage();
    // Advanced twice, so that neither the first step nor a wrap back to the same photo starts
    // anything.
    editor.advanceSlideshow();
    editor.advanceSlideshow();
    EXPECT_FALSE(editor.slideshowCurrentAsset());
    EXPECT_EQ(editor.slideshowViewer()->currentImage(), shown);
}

// Cancel and Done behave alike: neither takes a change back. Both passes work on the same item, so
// the second starts with the photo removed and the transition toggled by the first.
TEST_F(KWImageEditorGuiTest, LeavingKeepsTheChangesAndAsksForARedraw)
{
    const char *const buttons[] = {"cancelButton", "doneButton"};
    for (const char *name : buttons) {
        m_refreshes = 0;
        KWImageEditor &editor = open(m_item);
        editor.imageBrowserCellWasDoubleClickedAtIndex(0);
        // Counted before the removal, hence the photos - 1 after leaving.
        const int photos = m_item->countOfPhotos();
        selectRows({0});
        editor.onRemove();
        QTest::mouseClick(editor.effectsView()->cells().at(0)->checkButton(), Qt::LeftButton);
        // Read after the click on the tick, so leaving has to keep the changed list, not the one
        // the sheet opened with.
        const QList<int> transitions = m_item->setting()->transitions();
        // Leaves the preview running, so the closing sheet really has a timer to stop.
        editor.onPlay();
        // Changes made inside the sheet must not redraw the task list yet; that is left to the
        // closing.
        EXPECT_EQ(m_refreshes, 0);

        button(name)->click();
        // Waits for the count instead of reading it at once, since the sheet may finish closing
        // from the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(m_refreshes, 1, 30000);
        EXPECT_TRUE(m_refreshObjectEmpty);
        EXPECT_FALSE(editor.panel()->isVisible());
        EXPECT_EQ(m_item->countOfPhotos(), photos - 1) << name;
        EXPECT_EQ(m_item->setting()->transitions(), transitions) << name;
        // The closed editor lets go of the item, its level, the strip, the timer and the picture.
        // The fixture's own pointer keeps the item alive for the checks above.
        EXPECT_FALSE(editor.graphicsNode());
        EXPECT_FALSE(editor.imageNodesAtCurrentLevel());
        EXPECT_FALSE(editor.effectsView());
        EXPECT_FALSE(editor.slideshowTimer());
        EXPECT_FALSE(editor.slideshowViewer()->hasCurrentImage());
    }

    // Escape ends the sheet the same way.
    m_refreshes = 0;
    KWImageEditor &editor = open(m_item);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.panel()));
    // QDialog calls reject() for the Escape key, so this takes the same path without depending on
    // keyboard focus.
    editor.panel()->reject();
    QTRY_COMPARE_WITH_TIMEOUT(m_refreshes, 1, 30000);
    EXPECT_FALSE(editor.graphicsNode());
    EXPECT_FALSE(editor.effectsView());
}

// With VELMORA_SCREENSHOT_DIR set: the editor with its photos and strip, and the live preview
// half-way through a transition.
TEST_F(KWImageEditorGuiTest, Screenshots)
{
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    // At the scale of 0 set in SetUp there would be no half-way point to photograph. TearDown puts
    // the previous scale back.
    KWSetAnimationTimeScale(1);
    auto music = std::make_shared<KWGraphicsAudio>();
    music->setAudioPath(QStringLiteral("/music/Summer Evening.mp3"));
    music->setAudioDuration(95);
    m_item->audioTracks() << music;
    KWImageEditor &editor = open(m_item);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.panel()));
    editor.imageBrowserCellWasDoubleClickedAtIndex(0);
    selectRows({1});
    QTest::qWait(1500);   // thumbnails and a few strip frames
    editor.panel()->grab().save(folder + QStringLiteral("/slideshow-editor.png"));

    const QList<std::pair<int, const char *>> transitions = {
        {kZQEffectPageCurl, "pagecurl"}, {kZQEffectTwirl, "twirl"}, {kZQEffectRipple, "ripple"}};
    for (const auto &[type, name] : transitions) {
        // With a single style allowed, the next step has to use it, so each picture shows the
        // transition it is named after.
        editor.slideshowViewer()->setAllowTransitionStyles({type});
        editor.advanceSlideshow();
        QVariantAnimation *animation = editor.slideshowViewer()->transitionAnimation();
        ASSERT_TRUE(editor.slideshowViewer()->isTransitioning());
        // Paused before the time is set, so the picture stays at the middle while the wait below
        // lets it be painted.
        animation->pause();
        animation->setCurrentTime(animation->duration() / 2);
        QTest::qWait(50);
        editor.panel()->grab().save(folder + QStringLiteral("/slideshow-preview-%1.png").arg(QLatin1String(name)));
        // Has to run to its end before the next round: otherwise the following step would start in
        // the middle of this transition.
        animation->resume();
        QTRY_VERIFY_WITH_TIMEOUT(!editor.slideshowViewer()->isTransitioning(), 30000);
    }
    editor.effectsView()->switchEffectPreviewPage(true);
    QTest::qWait(1200);
    editor.panel()->grab().save(folder + QStringLiteral("/slideshow-strip-page2.png"));
}
