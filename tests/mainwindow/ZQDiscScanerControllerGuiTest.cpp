// The DVD source sheet on the generated DVD folder and ISO image: the VIDEO_TS rule, the main
// title, the external subtitle beside a folder or image, mounted discs from a fake mount table,
// the order of items, alerts and the load-finished notification, and a controller destroyed
// while its worker reads.

#include "mainwindow/ZQDiscScanerController.h"

#include "Utilities/ZQAction.h"
#include "mainwindow/KWFileLoader.h"
#include "model/KWDVDNode.h"
#include "model/KWDVDTitle.h"
#include "model/KWDVDTrack.h"
#include "model/ZQDVDInfoCapture.h"
#include "model/ZQDVDSourceInfo.h"
#include "platform/KWNotificationCenter.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

using velmora::test::fixturePath;
using velmora::test::makeTempDir;
using velmora::test::writeFile;

namespace {

// Limit in milliseconds for waits on workers, dialogs and the mount poll. A wait returns as soon
// as its condition holds, so the full 30 seconds pass only when a test fails.
constexpr int kReadTimeoutMs = 30000;

using velmora::test::saveScreenshot;

// Resolves links and dot segments so that paths can be compared as exact strings. Qt gives an
// empty string for a path that does not exist, so the file or folder must be there before the
// call.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// Gives each test a fresh controller on its own fake mount table and records what the controller
// reports. Items and notifications both go into m_events, so one list comparison checks the order
// as well as the number of callbacks. The checks run on this thread while the wait helpers keep
// the event loop turning.
class ZQDiscScanerControllerGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(700, 500);
        m_window.show();
        // The text is built when the notification arrives, so it freezes the counts of that
        // moment: "notification 2 items 1 alerts 0" means load type 2 came after one item was
        // delivered and with no alert raised. The alert count is -1 once the controller is gone.
        KWNotificationCenter::defaultCenter().addObserver(this, kKWMediaFileLoadFinishedNotification,
                                                          [this](const KWNotification &notification) {
            m_events.append(QStringLiteral("notification %1 items %2 alerts %3")
                                .arg(notification.userInfo.value(kKWMediaLoadTypeKey).toInt())
                                .arg(m_items.size())
                                .arg(m_controller ? m_controller->failureAlerts().size() : -1));
        });
        m_controller = std::make_unique<ZQDiscScanerController>();
        const QString root = canonical(makeTempDir());
        m_mountTable = root + QStringLiteral("/mounts");
        m_sysfs = root + QStringLiteral("/sys");
        // The table starts with a hard disk partition and no disc. The device type files tell the
        // drives apart: sda has 0, while sr0 and sr1 have 5, and the tests expect only the sr
        // devices to show up as discs.
        writeFile(m_mountTable, "/dev/sda1 / ext4 rw 0 0\n");
        writeFile(m_sysfs + QStringLiteral("/block/sda/device/type"), "0\n");
        writeFile(m_sysfs + QStringLiteral("/block/sr0/device/type"), "5\n");
        writeFile(m_sysfs + QStringLiteral("/block/sr1/device/type"), "5\n");
        // Must come before a test opens a panel, so that the discs listed come from these files
        // and not from the machine running the tests.
        m_controller->setMountSources(m_mountTable, m_sysfs);
    }

    void TearDown() override
    {
        // The observer goes first because its callback uses this fixture and reads m_controller.
        // Destroying the controller does not wait for its worker, so the worker count is polled
        // down to zero afterwards, and the shared info capture is drained last so that no work
        // runs on into the next test.
        KWNotificationCenter::defaultCenter().removeObserver(this);
        m_controller.reset();
        EXPECT_TRUE(QTest::qWaitFor([] { return ZQDiscScanerController::runningWorkers() == 0; }, kReadTimeoutMs));
        ZQDVDInfoCapture::DVDInfoCapture()->waitForDone();
    }

    std::shared_ptr<ZQAction> finishAction()
    {
        // The cast matches only when the item holds exactly a shared pointer to ZQBasicMediaNode;
        // another type is ignored without an event. A node that is no KWDVDNode is stored as null
        // but still counted, which is why tests check the pointer before using it.
        return ZQAction::actionWithInvoker([this](const std::any &item, const std::any &) {
            if (const auto *node = std::any_cast<std::shared_ptr<ZQBasicMediaNode>>(&item)) {
                m_items.append(std::dynamic_pointer_cast<KWDVDNode>(*node));
                m_events.append(QStringLiteral("item"));
            }
        });
    }

    bool waitForNotifications(int count)
    {
        // Waits for at least this many, so a surplus notification does not fail here. A test that
        // needs exactly one must pause and count again.
        return QTest::qWaitFor([&] { return notificationCount() >= count; }, kReadTimeoutMs);
    }

    // Opens the source sheet on the folder or the image tab for a new load.
    QDialog *openSheetOn(int tab)
    {
        // One controller serves several loads in a test, so the records of the previous load are
        // dropped before the next one starts; otherwise the checks for a single item would count
        // old ones.
        m_items.clear();
        m_events.clear();
        if (tab == ZQDiscScanerController::FolderTab)
            m_controller->loadDVDFolderPanel(&m_window, finishAction());
        else
            m_controller->loadISOFilePanel(&m_window, finishAction());
        QDialog *sheet = m_controller->dvdLoadPanel();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
        return sheet;
    }

    // The load announced, with one DVD item read from the path.
    void expectOneItemFrom(const QString &path)
    {
        // A failed ASSERT leaves only this helper, not the test that called it. Callers that go on
        // to use m_items must check it again.
        ASSERT_TRUE(waitForNotifications(1));
        ASSERT_EQ(m_items.size(), 1);
        ASSERT_TRUE(m_items.first());
        EXPECT_EQ(m_items.first()->sourceInfo()->path(), path);
    }

    int notificationCount() const
    {
        // Only the start of each entry is compared, because the load type and the counts after it
        // vary.
        int n = 0;
        for (const QString &event : m_events)
            n += event.startsWith(QLatin1String("notification"));
        return n;
    }

    QWidget m_window;
    std::unique_ptr<ZQDiscScanerController> m_controller;
    QList<std::shared_ptr<KWDVDNode>> m_items;
    QStringList m_events;
    QString m_mountTable;
    QString m_sysfs;
};

// Builds a title whose selection equals its main mark, the same pairing that checkMainTitle is
// expected to leave behind.
std::shared_ptr<KWDVDTitle> title(int index, int length, bool main)
{
    auto t = KWDVDTitle::title();
    t->setIndex(index);
    t->setLength(length);
    t->setIsMainTitle(main);
    t->setIsSelected(main);
    return t;
}

TEST(ZQDiscScanerMainTitle, MarkedTitlesAndTheLongestTitle)
{
    struct Case {
        const char *name;
        QList<std::pair<int, bool>> titles;   // length, marked
        int mainIndex;
        QList<int> mainAfter;                 // indexes marked main (and selected) afterwards
    };
    // Indexes count from 0. In the first case title 4 is the longest with 50, yet title 5 wins
    // because marks come before length, and title 2 loses its mark. In the second, a marked 20
    // beats an unmarked 90. Length decides only when nothing is marked, and then the first of
    // equals wins: title 1 of the two with 60, or title 0 when all lengths are 0.
    const Case cases[] = {
        {"titles 2 and 5 marked: the last wins", {{10, false}, {20, false}, {30, true}, {5, false}, {50, false}, {40, true}}, 5, {5}},
        {"one marked title, shorter than others", {{90, false}, {20, true}}, 1, {1}},
        {"none marked, two equally longest", {{10, false}, {60, false}, {60, false}, {5, false}}, 1, {1}},
        {"none marked, every title empty", {{0, false}, {0, false}}, 0, {0}},
    };
    for (const Case &c : cases) {
        KWDVDTitleList titles;
        for (int i = 0; i < c.titles.size(); ++i)
            titles.append(title(i, c.titles[i].first, c.titles[i].second));
        EXPECT_EQ(ZQDiscScanerController::checkMainTitle(titles), c.mainIndex) << c.name;
        QList<int> main;
        for (const auto &t : titles) {
            // Selection has to move together with the main mark, also on a title that has just
            // lost it.
            EXPECT_EQ(t->isMainTitle(), t->isSelected()) << c.name << " title " << t->index();
            if (t->isMainTitle())
                main.append(t->index());
        }
        EXPECT_EQ(main, c.mainAfter) << c.name;
    }
    // An empty list gives 0 as well, so the result alone does not prove that there is a title at
    // that index.
    EXPECT_EQ(ZQDiscScanerController::checkMainTitle({}), 0);
}

TEST(ZQDiscScanerSubtitle, FirstMatchingSrtInByteOrderWithPlainPrefix)
{
    const QString root = canonical(makeTempDir());
    struct Case {
        const char *name;
        QString source;          // relative to root; a folder when it has no ".iso"
        int type;
        QStringList files;       // beside the source
        QString expected;        // file name, or empty
    };
    // The prefix ignores case, but the order is by byte: "MOVIE.srt" comes before "movie.en.srt"
    // because M is 0x4D and m is 0x6D. The decoys would win if the name were used as a pattern:
    // "a(b.srt" would match a*b and sorts first, since ( is 0x28 and * is 0x2A. Likewise "a!b.srt"
    // would match a?\b, with ! at 0x21 before ? at 0x3F.
    const Case cases[] = {
        {"Movie folder", QStringLiteral("a/Movie"), kZQDVDSourceFolder,
         {QStringLiteral("movie.en.srt"), QStringLiteral("MOVIE.srt"), QStringLiteral("Other.srt")}, QStringLiteral("MOVIE.srt")},
        {"wildcard characters are plain", QStringLiteral("b/a*b"), kZQDVDSourceFolder,
         {QStringLiteral("a(b.srt"), QStringLiteral("a*b.fr.SRT"), QStringLiteral("axb.srt")}, QStringLiteral("a*b.fr.SRT")},
        {"question mark and backslash", QStringLiteral("c/a?\\b"), kZQDVDSourceFolder,
         {QStringLiteral("a!b.srt"), QStringLiteral("a?\\b.srt")}, QStringLiteral("a?\\b.srt")},
        {"image base name without .iso", QStringLiteral("d/Film.iso"), kZQDVDSourceImage,
         {QStringLiteral("film.srt"), QStringLiteral("film.txt")}, QStringLiteral("film.srt")},
        {"no srt", QStringLiteral("e/Film"), kZQDVDSourceFolder, {QStringLiteral("Film.sub")}, QString()},
        {"a disc never gets one", QStringLiteral("f/DISC"), kZQDVDSourceDisc, {QStringLiteral("DISC.srt")}, QString()},
    };
    for (const Case &c : cases) {
        const QString source = root + QLatin1Char('/') + c.source;
        // The subtitle files are written next to the source, not inside it, because that is where
        // the lookup has to search.
        const QString folder = QFileInfo(source).path();
        for (const QString &file : c.files)
            writeFile(folder + QLatin1Char('/') + file, "1\n00:00:00,000 --> 00:00:01,000\nHi\n");
        // An image only needs to exist as a file here, so its content is a dummy. Folder and disc
        // sources get a VIDEO_TS directory instead.
        if (c.type == kZQDVDSourceImage)
            writeFile(source, "image");
        else
            QDir().mkpath(source + QStringLiteral("/VIDEO_TS"));
        ZQDVDSourceInfo info;
        info.setSourceType(c.type);
        info.setPath(source);
        const auto subtitle = ZQDiscScanerController::loadDVDExtraSubtitleAtPath(info);
        // An empty expected name stands for a null result, which covers both a folder with no srt
        // file and a disc that has a matching one beside it.
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(subtitle) << c.name;
        } else {
            ASSERT_TRUE(subtitle) << c.name;
            EXPECT_EQ(subtitle->path(), folder + QLatin1Char('/') + c.expected) << c.name;
        }
    }
}

TEST_F(ZQDiscScanerControllerGuiTest, FolderChoiceFollowsTheVideoTsRule)
{
    const QString pal = canonical(fixturePath(QStringLiteral("dvd/pal")));
    const QString plain = canonical(makeTempDir());
    m_controller->loadDVDFolderPanel(&m_window, finishAction());
    QDialog *sheet = m_controller->dvdLoadPanel();
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(m_controller->tabView()->currentIndex(), ZQDiscScanerController::FolderTab);
    // Nothing is chosen when the sheet opens, so OK starts disabled and depends on a valid path
    // from here on.
    EXPECT_FALSE(m_controller->okButton()->isEnabled());

    // A folder without VIDEO_TS: the alert, nothing chosen.
    m_controller->browseDVDFolderPanelDidEnd(plain);
    ASSERT_EQ(m_controller->failureAlerts().size(), 1);
    QMessageBox *alert = m_controller->failureAlerts().first();
    EXPECT_EQ(alert->text(), QStringLiteral("Read DVD Structure Failed!"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Please check the input DVD and try again."));
    EXPECT_EQ(alert->icon(), QMessageBox::Critical);
    // The alert has no parent widget, so it is a window of its own and not a child of the sheet.
    EXPECT_EQ(alert->parentWidget(), nullptr);
    saveScreenshot(alert, QStringLiteral("dvd-read-failed-alert"));
    alert->close();
    EXPECT_TRUE(m_controller->dvdFolderPath().isEmpty());
    EXPECT_FALSE(m_controller->okButton()->isEnabled());

    // VIDEO_TS itself gives its parent; the parent is taken as it is.
    for (const QString &chosen : {pal + QStringLiteral("/VIDEO_TS"), pal, pal + QStringLiteral("/VIDEO_TS/")}) {
        // All three spellings must end at the same folder: with or without the trailing slash,
        // VIDEO_TS is cut off, and a path that is already the parent stays unchanged. Each pass
        // also replaces the choice made before it.
        m_controller->browseDVDFolderPanelDidEnd(chosen);
        EXPECT_EQ(m_controller->dvdFolderPath(), pal) << chosen.toStdString();
        EXPECT_EQ(m_controller->dvdFolderPathField()->text(), pal);
        EXPECT_TRUE(m_controller->okButton()->isEnabled());
    }
    saveScreenshot(sheet, QStringLiteral("dvd-sheet-folder-tab"));
    // Cancel clears the stored path and the visible field together, so a rejected choice cannot
    // reach the next load.
    m_controller->cancelChoose();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(m_controller->dvdFolderPath().isEmpty());
    EXPECT_TRUE(m_controller->dvdFolderPathField()->text().isEmpty());
}

// The folder and image fields take typing and pasting: OK follows whether the text names a DVD
// folder (or its VIDEO_TS), or an image file, without alerts while typing, and OK (by Return, the
// default button) loads what was typed.
TEST_F(ZQDiscScanerControllerGuiTest, ATypedOrPastedPathEnablesOk)
{
    const QString pal = canonical(fixturePath(QStringLiteral("dvd/pal")));
    const QString iso = canonical(fixturePath(QStringLiteral("dvd/pal.iso")));
    const QString plain = canonical(makeTempDir());
    // The upper-case extension must be accepted too. This file is only typed and never loaded, so
    // dummy text is enough to enable OK.
    const QString upper = writeFile(plain + QStringLiteral("/disc.ISO"), "image");
    const QString text = writeFile(plain + QStringLiteral("/notes.txt"), "text");
    // An empty path means that the text must be refused and OK must be disabled.
    struct Row {
        QString text;
        bool paste;
        QString path;
    };
    // Valid and invalid texts alternate so that OK has to switch both ways. Relative paths, the
    // cut-off "/VIDEO", a folder on the image tab and an image name with an extra "x" are all
    // refused. The last row of each tab must be the loadable path, because Return loads whatever
    // the field holds after the loop.
    const struct {
        int tab;
        QList<Row> rows;
        QString loaded;
        int sourceType;
    } tabs[] = {
        {ZQDiscScanerController::FolderTab,
         {{plain, false, QString()},
          {pal, false, pal},
          {QStringLiteral("dvd/pal"), false, QString()},
          {pal + QStringLiteral("/VIDEO_TS"), true, pal},
          {pal + QStringLiteral("/VIDEO"), false, QString()},
          {pal, true, pal}},
         pal, kZQDVDSourceFolder},
        {ZQDiscScanerController::ISOTab,
         {{plain, false, QString()},
          {iso, false, iso},
          {QStringLiteral("dvd/pal.iso"), false, QString()},
          {text, true, QString()},
          {upper, false, upper},
          {pal, false, QString()},
          {iso + QStringLiteral("x"), false, QString()},
          {iso, true, iso}},
         iso, kZQDVDSourceImage},
    };
    for (const auto &tab : tabs) {
        SCOPED_TRACE(tab.tab);
        openSheetOn(tab.tab);
        QLineEdit *field = tab.tab == ZQDiscScanerController::FolderTab ? m_controller->dvdFolderPathField()
                                                                        : m_controller->isoPathField();
        // Reads the path the controller accepted, which can differ from the text: typing the
        // VIDEO_TS folder gives its parent.
        const auto typed = [&] {
            return tab.tab == ZQDiscScanerController::FolderTab ? m_controller->dvdFolderPath()
                                                                : m_controller->isoFilePath();
        };
        for (const Row &row : tab.rows) {
            SCOPED_TRACE(row.text.toStdString());
            // Select all and Backspace empty the field through real key events. Without this the
            // next row would be appended to the previous text.
            QTest::mouseClick(field, Qt::LeftButton);
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Backspace);
            if (row.paste) {
                QGuiApplication::clipboard()->setText(row.text);
                QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            } else {
                // Sends one key per character, so the controller sees every unfinished path on the
                // way to the full one.
                QTest::keyClicks(field, row.text);
            }
            EXPECT_EQ(field->text(), row.text);
            EXPECT_EQ(typed(), row.path);
            EXPECT_EQ(m_controller->okButton()->isEnabled(), !row.path.isEmpty());
        }
        // Checked after all rows, so it covers the refused texts and the half-typed ones as well.
        EXPECT_TRUE(m_controller->failureAlerts().isEmpty());
        EXPECT_TRUE(m_controller->okButton()->isDefault());
        QTest::keyClick(field, Qt::Key_Return);
        expectOneItemFrom(tab.loaded);
        // The helper above may have stopped at a failed check, so the item is tested again before
        // it is used.
        if (!m_items.isEmpty() && m_items.first()) {
            EXPECT_EQ(m_items.first()->sourceInfo()->sourceType(), tab.sourceType);
        }
    }
}

// Browse is no default button: after a choice in its file dialog, Return is OK, not Browse again.
TEST_F(ZQDiscScanerControllerGuiTest, ReturnAfterBrowseIsOk)
{
    const QString pal = canonical(fixturePath(QStringLiteral("dvd/pal")));
    const QString iso = canonical(fixturePath(QStringLiteral("dvd/pal.iso")));
    // The object names are looked up literally, so their spelling, "Feild" included, has to match
    // the names set on the widgets.
    const struct {
        int tab;
        const char *browse;
        const char *dialog;
        QString chosen;
    } tabs[] = {
        {ZQDiscScanerController::ISOTab, "isoPathFeildBrowse", "isoOpenPanel", iso},
        {ZQDiscScanerController::FolderTab, "dvdFolderPathFeildBrowse", "dvdFolderOpenPanel", pal},
    };
    for (const auto &tab : tabs) {
        SCOPED_TRACE(tab.tab);
        QDialog *sheet = openSheetOn(tab.tab);
        auto *browse = sheet->findChild<QPushButton *>(QString::fromLatin1(tab.browse));
        ASSERT_TRUE(browse);
        // The sheet has the keyboard, so the click gives Browse the focus, as it does on a desktop.
        const auto activate = [&] {
            // Keyboard focus exists only inside the active window, and activation is asynchronous
            // on many desktops, so the request is followed by a wait.
            sheet->activateWindow();
            return QTest::qWaitFor([&] { return QApplication::activeWindow() == sheet; }, kReadTimeoutMs);
        };
        ASSERT_TRUE(activate());
        QTest::mouseClick(browse, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), browse);
        QFileDialog *dialog = nullptr;
        // The dialog is searched for anew on each poll, because it may not exist yet right after
        // the click.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            dialog = sheet->findChild<QFileDialog *>(QString::fromLatin1(tab.dialog));
            return dialog && dialog->isVisible();
        }, kReadTimeoutMs));
        dialog->setDirectory(QFileInfo(tab.chosen).absolutePath());
        dialog->selectFile(tab.chosen);
        // QFileDialog keeps accept protected, so it is invoked by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");   // the dialog's own Open button
        // Waits until the dialog is no longer a child of the sheet, not just hidden. A leftover
        // with the same name would be found by the later check that Return opened no second
        // dialog.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->findChild<QFileDialog *>(QString::fromLatin1(tab.dialog)); },
                                    kReadTimeoutMs));
        ASSERT_TRUE(m_controller->okButton()->isEnabled());
        // The sheet has the keyboard back, as a window manager gives it after the dialog.
        ASSERT_TRUE(activate());
        // In a QDialog, a focused auto-default button takes Return in place of the default button.
        // Focus left on Browse could therefore open the file dialog again.
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        EXPECT_NE(focus, browse) << "the focus left Browse";
        // Return where the focus is: OK, not a second file dialog.
        QTest::keyClick(focus, Qt::Key_Return);
        EXPECT_FALSE(sheet->findChild<QFileDialog *>(QString::fromLatin1(tab.dialog)));
        expectOneItemFrom(tab.chosen);
    }
}

TEST_F(ZQDiscScanerControllerGuiTest, FolderAndImageEachGiveOneItemThenTheNotification)
{
    const QString pal = canonical(fixturePath(QStringLiteral("dvd/pal")));
    const QString iso = canonical(fixturePath(QStringLiteral("dvd/pal.iso")));
    struct Case {
        int tab;
        QString path;
        int sourceType;
    };
    // Both loads run on the same controller, so anything the folder load leaves behind would show
    // up in the image load.
    for (const Case &c : {Case{ZQDiscScanerController::FolderTab, pal, kZQDVDSourceFolder},
                          Case{ZQDiscScanerController::ISOTab, iso, kZQDVDSourceImage}}) {
        m_items.clear();
        m_events.clear();
        if (c.tab == ZQDiscScanerController::FolderTab) {
            m_controller->loadDVDFolderPanel(&m_window, finishAction());
            m_controller->browseDVDFolderPanelDidEnd(c.path);
        } else {
            m_controller->loadISOFilePanel(&m_window, finishAction());
            m_controller->browseISOPanelDidEnd(c.path);
            EXPECT_EQ(m_controller->isoPathField()->text(), c.path);
            saveScreenshot(m_controller->dvdLoadPanel(), QStringLiteral("dvd-sheet-iso-tab"));
        }
        ASSERT_TRUE(m_controller->okButton()->isEnabled());
        m_controller->okButton()->click();
        // The source sheet ends at once; the progress sheet follows it.
        EXPECT_FALSE(m_controller->dvdLoadPanel()->isVisible());
        EXPECT_FALSE(m_controller->progressPanel()->isVisible());
        // OK clears both paths at once, whichever tab was used, while the analysis still reads the
        // chosen one, as the path check on the item shows.
        EXPECT_TRUE(m_controller->isoFilePath().isEmpty());
        EXPECT_TRUE(m_controller->dvdFolderPath().isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->progressPanel()->isVisible(); }, kReadTimeoutMs));
        if (c.tab == ZQDiscScanerController::FolderTab)
            saveScreenshot(m_controller->progressPanel(), QStringLiteral("dvd-progress-sheet"));
        ASSERT_TRUE(waitForNotifications(1));
        // Compares the whole list, so an extra item, a second notification or the reverse order
        // fails.
        EXPECT_EQ(m_events, QStringList({QStringLiteral("item"), QStringLiteral("notification 2 items 1 alerts 0")}));
        EXPECT_FALSE(m_controller->progressPanel()->isVisible());
        EXPECT_EQ(m_controller->analysisLabel()->text(), QStringLiteral("Loading DVD ..."));
        ASSERT_EQ(m_items.size(), 1);
        const auto dvd = m_items.first();
        ASSERT_TRUE(dvd);
        EXPECT_EQ(dvd->sourceInfo()->sourceType(), c.sourceType);
        EXPECT_EQ(dvd->sourceInfo()->path(), c.path);
        ASSERT_FALSE(dvd->titles().isEmpty());
        // The longest title is the main title, shown and selected.
        const auto shown = dvd->selectedTitle();
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->isMainTitle());
        EXPECT_TRUE(shown->isSelected());
        // Equal lengths are allowed, since several titles can share the longest length.
        for (const auto &t : dvd->titles())
            EXPECT_LE(t->length(), shown->length());
    }
}

TEST_F(ZQDiscScanerControllerGuiTest, MountedDiscsFillThePopUpAndFollowTheMountTable)
{
    const QString pal = canonical(fixturePath(QStringLiteral("dvd/pal")));
    const QString ntsc = canonical(fixturePath(QStringLiteral("dvd/ntsc")));

    // No disc: one placeholder entry and OK disabled.
    m_controller->showScanerPanel(&m_window, finishAction());
    // The placeholder counts as an entry, so a count of 1 does not mean that a disc is there;
    // isReadHaveDVD tells the two apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->chooseList()->count() == 1; }, kReadTimeoutMs));
    EXPECT_EQ(m_controller->chooseList()->itemText(0), QStringLiteral("No Disc Found"));
    EXPECT_FALSE(m_controller->isReadHaveDVD());
    EXPECT_FALSE(m_controller->okButton()->isEnabled());
    saveScreenshot(m_controller->dvdLoadPanel(), QStringLiteral("dvd-sheet-disc-tab-empty"));

    // A disc is mounted: the poll sees the changed table.
    writeFile(m_mountTable, ("/dev/sda1 / ext4 rw 0 0\n/dev/sr0 " + pal.toUtf8() + " udf ro 0 0\n"));
    // Waits on the disc flag and not on the count, which is 1 both for the placeholder and for the
    // single disc. The sda1 line is still in the table but adds no entry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->isReadHaveDVD(); }, kReadTimeoutMs));
    EXPECT_EQ(m_controller->chooseList()->count(), 1);
    EXPECT_EQ(m_controller->chooseList()->itemText(0), QStringLiteral("pal"));
    EXPECT_TRUE(m_controller->okButton()->isEnabled());

    // A second disc: the list grows, and the selection goes back to the first entry.
    m_controller->selectDisc(0);
    writeFile(m_mountTable, ("/dev/sr0 " + pal.toUtf8() + " udf ro 0 0\n/dev/sr1 " + ntsc.toUtf8() + " udf ro 0 0\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->chooseList()->count() == 2; }, kReadTimeoutMs));
    // Changing the index in code does not make a QComboBox send activated, which Qt reserves for
    // user choices, so the signal is sent by hand to tell the controller.
    m_controller->chooseList()->setCurrentIndex(1);
    Q_EMIT m_controller->chooseList()->activated(1);
    EXPECT_EQ(m_controller->selectedDiscIndex(), 1);
    saveScreenshot(m_controller->dvdLoadPanel(), QStringLiteral("dvd-sheet-disc-tab"));

    // OK on the second disc; the first is unmounted before the analysis starts. The disc read is
    // still the one chosen.
    m_controller->makeChoose();
    writeFile(m_mountTable, ("/dev/sr0 " + pal.toUtf8() + " udf ro 0 0\n"));
    // Scans directly instead of waiting for the poll, so the list shrinks before the event loop
    // can start the analysis. The chosen index 1 no longer exists in a list of one, so the read
    // has to use the disc remembered at OK: the ntsc folder on /dev/sr1.
    m_controller->scanDisc();
    EXPECT_EQ(m_controller->discs().size(), 1);
    ASSERT_TRUE(waitForNotifications(1));
    ASSERT_EQ(m_items.size(), 1);
    EXPECT_EQ(m_items.first()->sourceInfo()->sourceType(), kZQDVDSourceDisc);
    EXPECT_EQ(m_items.first()->sourceInfo()->path(), ntsc);
    EXPECT_EQ(m_items.first()->sourceInfo()->devicePath(), QStringLiteral("/dev/sr1"));
}

TEST_F(ZQDiscScanerControllerGuiTest, OkWithoutADiscClosesTheProgressSheetWithoutNotification)
{
    m_controller->showScanerPanel(&m_window, finishAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->chooseList()->count() == 1; }, kReadTimeoutMs));
    ASSERT_FALSE(m_controller->isReadHaveDVD());
    m_controller->makeChoose();
    // Either state ends this wait, because a short analysis may be over before a poll sees the
    // sheet. The next wait then needs both the analysis finished and the sheet closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->progressPanel()->isVisible() || !m_controller->isAnalysing(); },
                                kReadTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_controller->isAnalysing() && !m_controller->progressPanel()->isVisible(); },
                                kReadTimeoutMs));
    // Well past the notification's 0.5 s delay.
    QTest::qWait(1200);
    // An empty list rules out an item as well as a notification.
    EXPECT_TRUE(m_events.isEmpty()) << m_events.join(QLatin1Char(';')).toStdString();
}

TEST_F(ZQDiscScanerControllerGuiTest, DroppedImagesGiveItemsAndAlertsThenOneNotification)
{
    const QString iso = canonical(fixturePath(QStringLiteral("dvd/pal.iso")));
    // The name ends in .iso but the content is no image, so this entry has to fail when it is
    // read.
    const QString bad = writeFile(canonical(makeTempDir()) + QStringLiteral("/Broken.iso"), "not an image");
    // No source sheet comes first here, so the progress sheet is visible as soon as the call
    // returns.
    m_controller->loadISOsProgressWithoutOpenPanel(&m_window, {iso, bad, iso}, finishAction());
    EXPECT_TRUE(m_controller->progressPanel()->isVisible());
    ASSERT_TRUE(waitForNotifications(1));
    // The broken image in the middle does not stop the one after it, and the same path given twice
    // yields two items. The alert is already counted when the single notification arrives.
    EXPECT_EQ(m_events, QStringList({QStringLiteral("item"), QStringLiteral("item"),
                                     QStringLiteral("notification 2 items 2 alerts 1")}));
    ASSERT_EQ(m_controller->failureAlerts().size(), 1);
    EXPECT_FALSE(m_controller->progressPanel()->isVisible());
    QTest::qWait(700);
    // The pause before this outlasts the 0.5 s delay, so a second notification would have arrived
    // and been counted.
    EXPECT_EQ(notificationCount(), 1);
}

TEST_F(ZQDiscScanerControllerGuiTest, DestroyedDuringAnAnalysisNeitherWaitsNorCallsBack)
{
    const QString iso = canonical(fixturePath(QStringLiteral("dvd/pal.iso")));
    // Several entries give the worker a queue, so that it is still busy when the controller is
    // destroyed.
    m_controller->loadDVDFoldersProgressWithoutOpenPanel(&m_window, {iso, iso, iso}, finishAction());
    ASSERT_TRUE(m_controller->isAnalysing());
    m_controller.reset();
    // The abandoned worker ends on its own; nothing it found arrives.
    ASSERT_TRUE(QTest::qWaitFor([] { return ZQDiscScanerController::runningWorkers() == 0; }, kReadTimeoutMs));
    // Runs the event loop past the notification delay, so that a callback still pending after the
    // worker ended would be recorded and fail the checks below.
    QTest::qWait(700);
    EXPECT_TRUE(m_items.isEmpty());
    EXPECT_TRUE(m_events.isEmpty());
}

} // namespace
