// The profile sheets as the main window uses them: the chooser that follows a load into an empty
// list (Done only, every item takes the profile, DVD profiles for a DVD), a later chooser for one
// row, the chooser opened over the settings sheet, and Apply to All from the settings sheet.

#include "mainwindow/ZQAppController.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/ConvertManagerTestSupport.h"
#include "convertAndProfile/KWProfileManager.h"
#include "convertAndProfile/ProfilePanel/ZQProfileChooserController.h"
#include "convertAndProfile/ProfilePanel/ZQProfileController.h"
#include "CustomerTable/KWButton.h"
#include "CustomerTable/KWCellSubviews.h"
#include "CustomerTable/KWDVDRootCell.h"
#include "CustomerTable/KWRootCell.h"
#include "CustomerTable/ZQCustomizeButton.h"
#include "mainwindow/KWAnimation.h"
#include "mainwindow/KWFileLoader.h"
#include "mainwindow/ZQNotificationNames.h"
#include "model/KWDVDNode.h"
#include "model/KWDVDTitle.h"
#include "model/KWDVDUtility.h"
#include "model/KWThumbnailCapture.h"
#include "model/ZQDVDInfoCapture.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWPlatformActions.h"
#include "platform/KWUserDefaults.h"
#include "support/GeneratedDVD.h"
#include "support/GuiTestSupport.h"
#include "support/MediaProbe.h"
#include "tableView/ZQMediaTableView.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QThreadPool>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

using namespace velmora::test;

namespace {

// Bounds the ffmpeg run and the two waits in loadMovies. A wait returns as soon as its condition
// holds, so the thirty seconds are spent in full just on a failure.
constexpr int kLoadTimeoutMs = 30000;

// A one-second 160x120 clip with sound, made for the test (the smallest input a whole
// conversion road needs).
QString makeShortClip(const QString &path)
{
    // The -y flag lets ffmpeg overwrite without asking, and -nostdin keeps it from waiting for
    // keys.
    QProcess make;
    make.start(QStringLiteral("ffmpeg"),
               {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1",
                "-f", "lavfi", "-i", "sine=duration=1", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                "-c:a", "aac", "-b:a", "32k", path});
    // The wait comes first because an exit code means nothing before the process has ended; a
    // program that cannot start also makes the wait false. It is EXPECT, as ASSERT cannot be used
    // in a function that returns a value, so the path is returned even after a failure.
    EXPECT_TRUE(make.waitForFinished(kLoadTimeoutMs) && make.exitCode() == 0) << make.readAllStandardError().toStdString();
    return path;
}

using velmora::test::saveScreenshot;

// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    // Installed on another widget, it sees that widget's events before the widget does.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        // False lets the event go on to the watched widget; returning true would swallow it and
        // the filter would change what it measures.
        return false;
    }
    int shows = 0;
};

// Gives each test its own main window, a fake for the platform actions and a fresh output folder.
// The helpers follow a user's road: load files or a DVD, wait for the chooser, press Done, then
// read the items' profiles or convert and look into the folder. Most of that work finishes in the
// event loop, so the helpers wait for conditions and do not assume that a call has finished its
// effect.
class ZQProfileWiringGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is handed to the manager settings before the window is launched, and
        // outputs() later lists the same folder.
        m_output = makeTempDir();
        setManagerSettings(m_output);
        // User defaults are shared by the whole process, so a value stored by an earlier test
        // would otherwise carry over into this one.
        KWUserDefaults::standardUserDefaults().removeObjectForKey(kZQNotPressentDiffTypeKey);
        m_fake = std::make_shared<KWFakePlatformActions>();
        m_controller = velmora::test::launchMainWindow(m_fake);
        // A fatal failure here makes gtest skip the test body, so the tests use m_controller
        // without checking it again.
        ASSERT_TRUE(m_controller);
        m_window = m_controller->mainWindow();
    }

    void TearDown() override { velmora::test::closeMainWindow(m_controller); }

    // Asked for anew at each call and not kept in the fixture, so the tests follow whatever
    // chooser the profile controller holds at that moment.
    ZQProfileChooserController *chooser() { return m_controller->profileController()->profileChooseController(); }
    QDialog *chooserPanel() { return chooser()->choosePanel(); }

    // Loads copies of the movie (the small fixture by default) into the list, as files handed
    // over are.
    void loadMovies(int count, QString source = QString())
    {
        if (source.isEmpty())
            source = fixturePath(QStringLiteral("media/small.mp4"));
        // A new folder for each call keeps the names 0.mp4, 1.mp4 and so on free. QFile::copy
        // refuses to overwrite, so a second load into the same folder would fail.
        const QString folder = makeTempDir();
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            paths.append(folder + QStringLiteral("/%1.mp4").arg(i));
            ASSERT_TRUE(QFile::copy(source, paths.last()));
        }
        // Counted before the load, so the helper also works on a list that already holds items:
        // with 2 listed and 2 added it waits for 4.
        const int before = m_controller->mediaFiles().size();
        m_controller->addFilesFromContentOfFiles(paths);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->mediaFiles().size() == before + count; }, kLoadTimeoutMs));
        // A full list is not yet a finished load, so both loading flags must drop as well. The
        // chooser may open later still, which is why the tests wait for it themselves. A failed
        // ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_controller->isLoading() && !m_controller->fileLoader()->isLoading(); },
                                    kLoadTimeoutMs));
    }

    static std::shared_ptr<KWProfile> catalogueProfile(const QString &file)
    {
        // Parses the file again at each call, so callers get a profile of their own and not one
        // that the window already uses.
        return KWProfile::parserFromContentOfFile(KWProfileManager::profileFolderOfType(kZQProfileTypeVideo)
                                                  + QLatin1Char('/') + file);
    }

    // Every listed item on the catalogue's H.264 MP4 profile, whose settings are all open.
    void everyItemOnMP4()
    {
        // One parsed profile is passed for all the items. The cast crosses from the media node to
        // its profile interface and is used unchecked, so the list may hold just items that
        // implement KWProfileProtocol.
        const auto profile = catalogueProfile(QStringLiteral("Video_MP4_H264_Profile.plist"));
        for (const auto &item : m_controller->mediaFiles())
            dynamic_cast<KWProfileProtocol *>(item.get())->setCurProfileOfSelectTrack(profile);
    }

    std::shared_ptr<KWProfile> profileOf(int index) const
    {
        // The index must lie inside the list. Null comes back for an item without the profile
        // interface, or when the item itself returns no profile.
        auto *face = dynamic_cast<KWProfileProtocol *>(m_controller->mediaFiles().at(index).get());
        return face ? face->curProfileOfSelectTrack() : nullptr;
    }

    // Presses Done on the chooser, which has a profile selected; the chosen profile.
    std::shared_ptr<KWProfile> pressDone()
    {
        // A click on a disabled button does nothing, so the helper first waits until Done can be
        // pressed.
        EXPECT_TRUE(QTest::qWaitFor([this] { return chooser()->doneButton()->isEnabled(); }, 30000));
        // Read before the click, while the chooser is still open with its selection.
        std::shared_ptr<KWProfile> chosen = chooser()->selectedProfile();
        EXPECT_TRUE(chosen);
        chooser()->doneButton()->click();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !chooserPanel()->isVisible(); }, 30000));
        // The caller gets a copy, so later edits to the chooser's profile cannot change the value
        // a test compares with.
        return chosen ? chosen->copy() : nullptr;
    }

    // The listed DVD of the generated PAL disc, on the DVD profile chosen after its load.
    std::shared_ptr<KWDVDNode> listDVD()
    {
        // Null when no disc could be generated; callers assert on it before they go on.
        auto dvd = generatedPalDVD();
        if (!dvd)
            return nullptr;
        // The DVD source sheet's road: the list was empty as it began, the item is listed, the
        // load ends with type 2.
        m_controller->verificationBlockForAddDVDTypeFile(kZQDVDLoadFolder);
        // std::any gives its content back just for the exact type stored, so the pointer is first
        // cast to the base node type. Stored as a KWDVDNode pointer, it would not match a request
        // for the base one.
        m_controller->actionForDVDScaner(std::any(std::static_pointer_cast<ZQBasicMediaNode>(dvd)));
        // No scanner runs in this road, so the test itself posts the notice that ends the load;
        // the chooser is expected to follow it.
        KWNotificationCenter::defaultCenter().post(kKWMediaFileLoadFinishedNotification, {}, {{kKWMediaLoadTypeKey, 2}});
        EXPECT_TRUE(QTest::qWaitFor([this] { return chooserPanel()->isVisible(); }, 30000));
        return dvd;
    }

    // The row widget of a listed item.
    template <class Row>
    Row *rowOf(const std::shared_ptr<ZQBasicMediaNode> &item) const
    {
        // Goes from the item to its record and from there to the row widget. The result is null
        // when the row is of another class than the one asked for, so callers check it.
        ZQMediaTableView *table = m_controller->tableView();
        return qobject_cast<Row *>(table->viewForRecord(table->recordForItem(item.get())));
    }

    // Presses Start and waits for the run to end.
    void convertTheList()
    {
        auto *start = m_window->findChild<KWButton *>(QStringLiteral("right_run_btn"));
        ASSERT_TRUE(start);
        QTest::mouseClick(start, Qt::LeftButton);
        // The run must have begun by the time the click returns. Without this check the wait below
        // would end at once on a run that never started, and the test would go on to an empty
        // folder.
        ASSERT_TRUE(m_controller->isConverting());
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_controller->isConverting(); }, kRunHangGuardMs));
    }

    // Reads the folder afresh at each call, sorted by name and without subfolders, so it must be
    // called after the run has ended.
    QStringList outputs() const { return QDir(m_output).entryList(QDir::Files, QDir::Name); }

    std::shared_ptr<KWFakePlatformActions> m_fake;
    // Declared after m_fake and so destroyed before it, as members go in reverse order.
    std::unique_ptr<ZQAppController> m_controller;
    // A QPointer turns null when the window is destroyed, so it cannot dangle once the window is
    // closed.
    QPointer<QWidget> m_window;
    QString m_output;
};

TEST_F(ZQProfileWiringGuiTest, LoadIntoAnEmptyListOpensTheChooserOnceAndDoneGivesEveryItemTheProfile)
{
    ShowCounter counter;
    // Installed before the load, so that the first show is counted too.
    chooserPanel()->installEventFilter(&counter);
    loadMovies(2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return chooserPanel()->isVisible(); }, 30000));
    // A second show cannot be waited for by a condition, since it should not come. The short pause
    // gives a doubled request time to reach the panel before the count is read.
    QTest::qWait(50);
    EXPECT_EQ(counter.shows, 1);
    EXPECT_EQ(chooser()->profileType(), kZQProfileTypeVideo);
    EXPECT_FALSE(chooser()->cancelButton()->isVisible());
    EXPECT_FALSE(chooser()->apply2AllButton()->isVisible());
    EXPECT_EQ(chooserPanel()->windowModality(), Qt::WindowModal);
    // Escape does not end the chooser that follows a load.
    QTest::keyClick(chooserPanel(), Qt::Key_Escape);
    // Gives a wrongly accepted Escape time to close the panel before it is checked.
    QTest::qWait(20);
    EXPECT_TRUE(chooserPanel()->isVisible());

    const auto chosen = pressDone();
    ASSERT_TRUE(chosen);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(profileOf(i)) << i;
        EXPECT_EQ(profileOf(i)->GlobalID(), chosen->GlobalID()) << i;
    }
    // Equal IDs but different objects: each item holds its own profile, so an edit to one row
    // cannot leak into the other.
    EXPECT_NE(profileOf(0), profileOf(1));
    // The done action is gone after the event loop's next turn.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !chooser()->doneAction(); }, 30000));

    // A later chooser for one row changes that item only.
    const auto other = KWProfile::parserFromContentOfFile(KWProfileManager::profileFolderOfType(kZQProfileTypeVideo)
                                                          + QStringLiteral("/Video_AVI_Xvid_Profile.plist"));
    // After Done both items have the same profile. The second is moved to another one first, so
    // that a choice wrongly given to both rows would show up in the last check.
    dynamic_cast<KWProfileProtocol *>(m_controller->mediaFiles().at(1).get())->setCurProfileOfSelectTrack(other);
    ZQProfileController *sheet = m_controller->profileController();
    // The node and the Cancel button are set before the sheet is presented, so the chooser opens
    // for this row and with a way out.
    sheet->setMediaNode(m_controller->mediaFiles().at(0));
    sheet->setCancelButtonHidden(false);
    sheet->presentProfileChooseAttectToWindow(m_window);
    ASSERT_TRUE(QTest::qWaitFor([this] { return chooserPanel()->isVisible(); }, 30000));
    EXPECT_TRUE(chooser()->cancelButton()->isVisible());
    const auto rowChoice = pressDone();
    ASSERT_TRUE(rowChoice);
    EXPECT_EQ(profileOf(0)->GlobalID(), rowChoice->GlobalID());
    EXPECT_EQ(profileOf(1)->GlobalID(), other->GlobalID());
}

TEST_F(ZQProfileWiringGuiTest, ADVDItemOpensTheChooserWithDVDProfiles)
{
    const auto dvd = listDVD();
    ASSERT_TRUE(dvd);
    EXPECT_EQ(chooser()->profileType(), kZQProfileTypeDVD);
    const auto chosen = pressDone();
    ASSERT_TRUE(chosen);
    // The chosen profile still carries the path of its catalogue file, which shows the folder it
    // was picked from and not just the type the chooser reports.
    EXPECT_TRUE(chosen->profilePath().startsWith(KWProfileManager::profileFolderOfType(kZQProfileTypeDVD)));
    ASSERT_TRUE(dvd->profile());
    EXPECT_EQ(dvd->profile()->GlobalID(), chosen->GlobalID());
}

TEST_F(ZQProfileWiringGuiTest, ApplyToAllFromTheSettingsSheetGivesEveryItemTheEditedValues)
{
    loadMovies(2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return chooserPanel()->isVisible(); }, 30000));
    // Just closes the chooser here; everyItemOnMP4 then replaces whatever was chosen.
    pressDone();
    everyItemOnMP4();
    ZQProfileController *sheet = m_controller->profileController();
    sheet->setMediaNode(m_controller->mediaFiles().at(0));
    sheet->beginSheetAtWindow(m_window);
    QDialog *panel = sheet->settingPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    auto *aspect = panel->findChild<QComboBox *>(QStringLiteral("videoAspect"));
    ASSERT_TRUE(aspect);
    // The last entry is used, and there must be at least two, so that the choice differs from the
    // first one.
    const int last = aspect->count() - 1;
    ASSERT_GT(last, 0);
    aspect->setCurrentIndex(last);
    // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the signal is
    // sent by hand to let the sheet see the change.
    Q_EMIT aspect->activated(last);
    // The value stored behind the entry, which may differ from the text shown; the profile is
    // compared with this one.
    const QString edited = aspect->itemData(last).toString();
    panel->findChild<QPushButton *>(QStringLiteral("apply2AllButton"))->click();
    // Checked while the sheet is still open and before OK is pressed, so the values can have come
    // from Apply to All alone.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(profileOf(i)->videoAspect()->currentValue(), edited) << i;
    EXPECT_TRUE(panel->isVisible());

    // The chooser opened from the sheet is a sheet on it, with Cancel.
    panel->findChild<QPushButton *>(QStringLiteral("profileButton"))->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return chooserPanel()->isVisible(); }, 30000));
    EXPECT_EQ(chooserPanel()->parentWidget(), panel);
    EXPECT_TRUE(chooser()->cancelButton()->isVisible());
    saveScreenshot(panel, QStringLiteral("settings-sheet-under-chooser"));
    // Runs when a screenshot folder is given and checks nothing: it stacks the sheet above the
    // chooser in one picture, as wide as the wider of the two and as high as both together.
    if (!qEnvironmentVariable("VELMORA_SCREENSHOT_DIR").isEmpty()) {
        QImage picture = panel->grab().toImage();
        const QImage over = chooserPanel()->grab().toImage();
        QImage both(qMax(picture.width(), over.width()), picture.height() + over.height(), QImage::Format_ARGB32);
        // A new QImage has undefined pixels, and the narrower picture leaves a strip uncovered.
        both.fill(Qt::white);
        QPainter painter(&both);
        painter.drawImage(0, 0, picture);
        painter.drawImage(0, picture.height(), over);
        painter.end();
        both.save(qEnvironmentVariable("VELMORA_SCREENSHOT_DIR") + QStringLiteral("/chooser-over-settings-sheet.png"));
    }
    chooser()->cancelClick();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !chooserPanel()->isVisible(); }, 30000));
    EXPECT_TRUE(panel->isVisible());
    panel->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
}

TEST_F(ZQProfileWiringGuiTest, ARowOnAnAudioProfileTakesTheChosenVideoProfilesOwnSize)
{
    loadMovies(2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return chooserPanel()->isVisible(); }, 30000));
    pressDone();
    everyItemOnMP4();
    ZQProfileController *sheet = m_controller->profileController();
    // The first item gets a custom 640x360 through the sheet.
    sheet->setMediaNode(m_controller->mediaFiles().at(0));
    sheet->beginSheetAtWindow(m_window);
    QDialog *panel = sheet->settingPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    // Pressed just when the sheet is not yet in its custom state, as the profile may already have
    // put it there.
    if (!sheet->customed())
        panel->findChild<ZQCustomizeButton *>(QStringLiteral("makeCstmButton"))->click();
    for (const auto &[name, text] : {std::pair{"inputWidth", "640"}, std::pair{"inputHeight", "360"}}) {
        auto *field = panel->findChild<QLineEdit *>(QString::fromLatin1(name));
        // Selecting the old text makes the first typed digit replace it; otherwise 640 would be
        // inserted into the number already there.
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(text));
    }
    panel->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
    // Fatal, because the checks at the end mean something just when the first item really holds
    // the typed size.
    ASSERT_EQ(profileOf(0)->videoResolution()->currentValue(), QStringLiteral("640x360"));

    // The second item is on MP3; its row's chooser picks a video profile.
    auto *face = dynamic_cast<KWProfileProtocol *>(m_controller->mediaFiles().at(1).get());
    // The audio profile comes from the video type's folder, as that catalogue holds both kinds.
    face->setCurProfileOfSelectTrack(KWProfile::parserFromContentOfFile(
        KWProfileManager::profileFolderOfType(kZQProfileTypeVideo) + QStringLiteral("/Audio_MP3_Profile.plist")));
    sheet->setMediaNode(m_controller->mediaFiles().at(1));
    sheet->setCancelButtonHidden(false);
    sheet->presentProfileChooseAttectToWindow(m_window);
    ASSERT_TRUE(QTest::qWaitFor([this] { return chooserPanel()->isVisible(); }, 30000));
    const auto chosen = pressDone();
    ASSERT_TRUE(chosen && chosen->videoResolution());
    EXPECT_EQ(profileOf(1)->GlobalID(), chosen->GlobalID());
    // The row must show the size of the profile just chosen. The check after it rules out that the
    // 640x360 typed for the first item reached this row.
    EXPECT_EQ(profileOf(1)->videoResolution()->currentValue(), chosen->videoResolution()->currentValue());
    EXPECT_NE(profileOf(1)->videoResolution()->currentValue(), QStringLiteral("640x360"));
}

TEST_F(ZQProfileWiringGuiTest, ACancelledRowChooserLeavesNothingForTheNextLoadWhichConverts)
{
    const auto dvd = listDVD();
    ASSERT_TRUE(dvd);
    pressDone();
    // The DVD row's profile icon opens its chooser on DVD profiles; Escape ends it.
    auto *row = rowOf<KWDVDRootCell>(dvd);
    ASSERT_TRUE(row);
    QTest::mouseClick(row->profileView()->profileButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return chooserPanel()->isVisible(); }, 30000));
    EXPECT_EQ(chooser()->profileType(), kZQProfileTypeDVD);
    // Escape ends a chooser opened from a row, unlike the one that follows a load.
    QTest::keyClick(chooserPanel(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !chooserPanel()->isVisible(); }, 30000));
    // The node is cleared on cancel as well, so the next chooser does not start out tied to the
    // DVD row.
    EXPECT_EQ(m_controller->profileController()->mediaNode(), nullptr);

    // Clear All, then two videos: the chooser that follows offers video profiles, Done gives
    // one to both, and Start converts both.
    m_window->findChild<QAction *>(QStringLiteral("clearAll"))->trigger();
    // The list must be empty before the next load, since the chooser is expected after a load into
    // an empty list.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_controller->mediaFiles().isEmpty(); }, 30000));
    loadMovies(2, makeShortClip(makeTempDir() + QStringLiteral("/clip.mp4")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return chooserPanel()->isVisible(); }, 30000));
    // The type has to return to video; the chooser was last open on DVD profiles.
    EXPECT_EQ(chooser()->profileType(), kZQProfileTypeVideo);
    const auto chosen = pressDone();
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->profilePath().startsWith(KWProfileManager::profileFolderOfType(kZQProfileTypeVideo)));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(profileOf(i)->GlobalID(), chosen->GlobalID()) << i;
    convertTheList();
    const QStringList made = outputs();
    ASSERT_EQ(made.size(), 2) << made.join(QLatin1Char(' ')).toStdString();
    // The source lasts one second. The tolerance accepts 0.7 to 1.3, as codec frames and the
    // container can lengthen or shorten a clip slightly.
    for (const QString &name : made)
        EXPECT_NEAR(formatDuration(ffprobe(m_output + QLatin1Char('/') + name, {QStringLiteral("-show_format")})), 1.0, 0.3)
            << name.toStdString();
}

TEST_F(ZQProfileWiringGuiTest, ApplyToAllWithATypedSizeConvertsEveryItemAtThatSize)
{
    loadMovies(2, makeShortClip(makeTempDir() + QStringLiteral("/clip.mp4")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return chooserPanel()->isVisible(); }, 30000));
    pressDone();
    everyItemOnMP4();
    // The first row's settings button opens the sheet; a custom size is typed.
    auto *row = rowOf<KWRootCell>(m_controller->mediaFiles().at(0));
    ASSERT_TRUE(row);
    QTest::mouseClick(row->profileView()->settingsButton(), Qt::LeftButton);
    ZQProfileController *sheet = m_controller->profileController();
    QDialog *panel = sheet->settingPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    if (!sheet->customed())
        QTest::mouseClick(panel->findChild<ZQCustomizeButton *>(QStringLiteral("makeCstmButton")), Qt::LeftButton);
    ASSERT_TRUE(sheet->customed());
    for (const auto &[name, text] : {std::pair{"inputWidth", "176"}, std::pair{"inputHeight", "144"}}) {
        auto *field = panel->findChild<QLineEdit *>(QString::fromLatin1(name));
        field->setFocus();
        field->selectAll();
        // Backspace on the selected text empties the field, a state that typing over the selection
        // would skip.
        QTest::keyClick(field, Qt::Key_Backspace);
        // An emptied field stays empty while typing goes on.
        EXPECT_EQ(field->text(), QString()) << name;
        QTest::keyClicks(field, QString::fromLatin1(text));
        EXPECT_EQ(field->text(), QString::fromLatin1(text));
    }
    // Apply to All alone carries the size: the sheet is then cancelled.
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("apply2AllButton")), Qt::LeftButton);
    // Cancel drops what the sheet alone still holds, so a size found in the items afterwards was
    // put there by Apply to All.
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
    ASSERT_FALSE(panel->isVisible());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(profileOf(i)->videoResolution()->currentValue(), QStringLiteral("176x144")) << i;

    convertTheList();
    const QStringList made = outputs();
    ASSERT_EQ(made.size(), 2) << made.join(QLatin1Char(' ')).toStdString();
    // Both pictures are 176 wide, the height following the profile's 4:3 shape.
    for (const QString &name : made) {
        const QJsonObject video = firstStream(ffprobe(m_output + QLatin1Char('/') + name, {QStringLiteral("-show_streams")}), "video");
        EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), 176) << name.toStdString();
        // 176 x 3 / 4 = 132, so the picture is lower than the typed 144 although the profile's
        // value reads 176x144.
        EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), 132) << name.toStdString();
    }
}

} // namespace
