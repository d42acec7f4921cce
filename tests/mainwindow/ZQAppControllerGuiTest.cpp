// The main window driven through its widgets: adding media by panel and by drop, the conflict
// between DVD sources and files, Start's refusals and a run under the progress sheet, the output
// folder, the engine options, the merge-all switch, the preview controls following a player, and
// files handed back by a tool window after the flip back.

#include "mainwindow/ZQAppController.h"

#include "CustomerTable/KWButton.h"
#include "CustomerTable/ZQSlider.h"
#include "CustomerTable/ZQSwitch.h"
#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "convertAndProfile/ConvertManagerTestSupport.h"
#include "convertAndProfile/ProfilePanel/ZQProfileChooserController.h"
#include "convertAndProfile/ProfilePanel/ZQProfileController.h"
#include "mainwindow/KWAnimation.h"
#include "mainwindow/KWFileLoader.h"
#include "mainwindow/ZQAppPluginProtocol.h"
#include "mainwindow/KWNodeTagController.h"
#include "mainwindow/ZQDiscScanerController.h"
#include "mainwindow/ZQMainSettingController.h"
#include "mainwindow/ZQNotificationNames.h"
#include "mainwindow/ZQProgressController.h"
#include "mainwindow/ZQWindowTransition.h"
#include "model/KWDVDNode.h"
#include "model/KWDVDTitle.h"
#include "model/KWFileNode.h"
#include "model/KWDVDUtility.h"
#include "model/KWThumbnailCapture.h"
#include "platform/KWImageStore.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWPlatformActions.h"
#include "platform/KWPlayerProcessRegistry.h"
#include "platform/KWUserDefaults.h"
#include "playerModel/ZQMPlayerControl.h"
#include "playerModel/ZQMPlayerProcessControl.h"
#include "playerModel/ZQMPlayerView.h"
#include "settings/KWAppSetting.h"
#include "settings/KWMainWindowSetting.h"
#include "settings/KWSetting.h"
#include "support/GeneratedDVD.h"
#include "support/GuiTestSupport.h"
#include "tableView/ZQMediaTableView.h"

#include <cmath>
#include <gtest/gtest.h>

#include <utility>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtCore/QMimeData>
#include <QtCore/QScopeGuard>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QAction>
#include <QtGui/QDropEvent>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

using namespace velmora::test;

namespace {

// Longest wait for a load, in milliseconds. qWaitFor returns as soon as its condition holds, so a
// high value costs time only in a run that is failing.
constexpr int kLoadTimeoutMs = 30000;

// With VELMORA_SCREENSHOT_DIR set, saves a picture of the widget there for a person to look at.
using velmora::test::saveScreenshot;

// The main window and an alert over it, as one picture.
void saveScreenshotWithSheet(QWidget *window, QWidget *sheet, const QString &name)
{
    // Without the variable the function returns before its delay, so ordinary runs lose no time
    // here.
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (folder.isEmpty() || !window || !sheet)
        return;
    QTest::qWait(100);
    QImage picture = window->grab().toImage();
    const QImage alert = sheet->grab().toImage();
    // The sheet is a window of its own and therefore absent from the grab of the main window. It
    // is painted in by hand, centred across and 40 pixels from the top: a 400 pixel alert over a
    // 900 pixel window starts at x = 250.
    QPainter painter(&picture);
    painter.drawImage(QPoint((picture.width() - alert.width()) / 2, 40), alert);
    painter.end();
    picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Finds a button by its exact text. When none matches, the failure is recorded and a static spare
// button is returned, so a caller that chains click() onto the result still has an object to call
// and the test goes on to report the failure.
QAbstractButton *buttonTitled(QMessageBox *box, const char *title)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == QLatin1String(title))
            return button;
    }
    ADD_FAILURE() << "no button " << title;
    static QPushButton none;
    return &none;
}

// An item that is no file, such as a DVD, gives an empty path. listedPaths() therefore keeps one
// entry per item, and a stray DVD shows up in a comparison instead of vanishing from it.
QString pathOf(const std::shared_ptr<ZQBasicMediaNode> &item)
{
    const auto file = ZQNodeAs<KWFileNode>(item);
    return file ? file->path() : QString();
}

// A player that plays at once: the notifications of a start, a pause and an end, posted as the
// player control posts them.
class FakePlayer : public ZQMPlayerControl {
public:
    bool isPlayerBegin() const override { return m_begun; }
    bool isPlayerStarted() const override { return m_started; }
    bool isPlayerPuased() const override { return m_paused; }
    int playbackMode() const override { return kPlaybackModeWindow; }
    // Runs the whole start inside the call, so a test can check the controls right after clicking
    // Play. Each flag is set before the notification that tells of it, because an observer may ask
    // isPlayerBegin() or isPlayerStarted() while it handles the post.
    void startPlaybackWithNode(const std::shared_ptr<ZQBasicMediaNode> &item) override
    {
        m_item = item;
        m_begun = true;
        post(kZQMPlayerControlPlaybackWillStart);
        m_started = true;
        post(kZQMPlayerControlPlaybackDidStart);
        post(kZQMPlayerControlPlaybackDurationAvailable);
    }
    void appendPlaybackItem(const std::shared_ptr<ZQBasicMediaNode> &) override {}
    void stopPlay() override
    {
        // A stop with nothing playing must stay silent. Otherwise observers would hear of an end
        // that had no start.
        if (!m_begun)
            return;
        // All flags are down before the end is announced, so an observer that asks finds an idle
        // player.
        m_begun = m_started = m_paused = false;
        post(kZQMPlayerControlPlaybackDidEnd);
    }
    void pauseOrContinue() override
    {
        m_paused = !m_paused;
        post(kZQMPlayerControlPlaybackStatusChanged);
    }
    void setVideoDuration(double seconds) override { m_duration = seconds; }
    double videoDuration() const override { return m_duration; }
    // A fixed position. With the 5 second clip the labels must read 00:00:02 played and 00:00:03
    // left after a tick of the window's timer.
    double currentTime() const override { return 2; }
    void seekToDuration(double seconds) override { m_seeks.append(seconds); }
    double currentMPlayerVolume() const override { return 40; }
    void setVideoVolume(double) override {}
    void playbackVideoInFullScreenMode() override {}
    void exitFullScreenMode() override {}
    void playbackTimerStep(double) override {}
    void getSnapshotAtCurrentTime() override {}
    QString snapshotSavePath() const override { return QString(); }
    QWidget *playbackView() const override { return m_view.data(); }
    void adjust(const QRect &frame) override { m_frames.append(frame); }

    std::shared_ptr<ZQBasicMediaNode> m_item;
    // Created without a parent; the controller puts it into the main window, which then owns it.
    // The QPointer turns null when the window deletes the view, so the fake never hands out a
    // stale pointer.
    QPointer<QWidget> m_view = new QWidget;
    // Every frame the window asked for, oldest first. The last one is where the view lies now.
    QList<QRect> m_frames;
    QList<double> m_seeks;

private:
    void post(const QString &name)
    {
        // The sender is passed as a pointer to the interface, so the notification carries the type
        // any player would have and not that of the fake.
        KWNotificationCenter::defaultCenter().post(name, static_cast<ZQMPlayerControl *>(this));
    }
    bool m_begun = false;
    bool m_started = false;
    bool m_paused = false;
    double m_duration = 0;
};

// A tool window that hands back the files it made.
class TestToolWindow : public ZQAppPluginProtocol {
public:
    explicit TestToolWindow(QStringList files) : m_files(std::move(files))
    {
        m_window.resize(400, 300);
        m_window.setWindowTitle(QStringLiteral("Tool"));
    }
    QStringList fileListNeedToConvert() override
    {
        // Counts the requests, so a test can tell that closing the window asks for the files
        // exactly once.
        ++m_asked;
        return m_files;
    }
    // In a const method the member window is const too, while the interface wants a plain pointer,
    // hence the cast. The window stays owned by this object, so the pointer is good only as long
    // as the tool lives.
    QWidget *toolWindow() const override { return const_cast<QWidget *>(&m_window); }

    QWidget m_window;
    QStringList m_files;
    int m_asked = 0;
};

// Gives each test its own main window, over a fake platform and a fresh output folder. Tests act
// through the window's widgets or the controller's slots and then look at the list, the alerts,
// the log and the stored settings. Settings and user defaults are shared by the process, so SetUp
// puts the ones that matter in place before the window is launched.
class ZQAppControllerGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_output = makeTempDir();
        setManagerSettings(m_output);
        // The key is stored when somebody ticks the box in the conflict alert, and it outlives the
        // window. Left set by one test, it would keep the alert from the next test that waits for
        // it.
        KWUserDefaults::standardUserDefaults().removeObjectForKey(kZQNotPressentDiffTypeKey);
        m_fake = std::make_shared<KWFakePlatformActions>();
        m_controller = velmora::test::launchMainWindow(m_fake);
        ASSERT_TRUE(m_controller);
        m_window = m_controller->mainWindow();
    }

    void TearDown() override { velmora::test::closeMainWindow(m_controller); }

    template <class T>
    T *child(const char *name) const
    {
        // Searches the whole widget tree by type and object name. A widget with the right name but
        // another type counts as missing: the name is reported and null returned, so names passed
        // here have to exist before the result is used.
        T *widget = m_window->findChild<T *>(QString::fromLatin1(name));
        EXPECT_TRUE(widget) << name;
        return widget;
    }

    // Copies of the small fixture movie named a.mp4, b.mp4, ... in a fresh folder.
    static QStringList movieCopies(int count, char first = 'a')
    {
        const QString source = fixturePath(QStringLiteral("media/small.mp4"));
        // Each call has a folder of its own, so two calls may use the same letters without one
        // copy standing in the way of another.
        const QString folder = makeTempDir();
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            // The names count up from the given letter: movieCopies(3, 'd') gives d.mp4, e.mp4 and
            // f.mp4. A count of 12 from 'a' ends at l.mp4, which leaves 'm' free for a later call.
            const QString path = folder + QLatin1Char('/') + QChar(first + i) + QStringLiteral(".mp4");
            EXPECT_TRUE(QFile::copy(source, path));
            paths.append(path);
        }
        return paths;
    }

    // The DVD item of the generated PAL disc, its titles unselected.
    static std::shared_ptr<KWDVDNode> dvdItem()
    {
        // Null when the disc could not be generated; listDVD() stops on that.
        auto dvd = generatedPalDVD();
        if (!dvd)
            return nullptr;
        // With no title selected, every test starts from the same state. Start's "No DVD Title
        // Selected!" refusal depends on it.
        for (const auto &title : dvd->titles())
            title->setIsSelected(false);
        return dvd;
    }

    void listDVD()
    {
        const auto dvd = dvdItem();
        ASSERT_TRUE(dvd);
        // std::any gives a value back only as the exact type that was put in. The item is
        // therefore cast to the base pointer first, since a shared_ptr<KWDVDNode> would not be
        // found by code that asks for a shared_ptr<ZQBasicMediaNode>.
        m_controller->actionForDVDScaner(std::any(std::static_pointer_cast<ZQBasicMediaNode>(dvd)));
        ASSERT_EQ(m_controller->mediaFiles().size(), 1);
    }

    QStringList listedPaths() const
    {
        QStringList paths;
        for (const auto &item : m_controller->mediaFiles())
            paths.append(pathOf(item));
        return paths;
    }

    // Chooses the files in the loader's open panel and presses its Open button.
    void chooseInOpenPanel(const QStringList &paths)
    {
        // The panel can come up with a delay, for example half a second after the conflict alert's
        // Continue, so it is waited for and not taken for granted.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_controller->fileLoader()->openPanel() != nullptr; }, kLoadTimeoutMs));
        QFileDialog *panel = m_controller->fileLoader()->openPanel();
        // The directory comes first, because the names typed below carry no folder and are
        // resolved against the panel's current one.
        panel->setDirectory(QFileInfo(paths.first()).absolutePath());
        // Several files go into the one name field as quoted names with spaces between them, such
        // as "a.mp4" "b.mp4". The quotes let the panel tell the separate names apart.
        QStringList names;
        for (const QString &path : paths)
            names.append(QLatin1Char('"') + QFileInfo(path).fileName() + QLatin1Char('"'));
        // fileNameEdit is the object name inside Qt's own file dialog. A native dialog has no such
        // child, so the loader's panel has to be the Qt one for this helper to work.
        auto *nameField = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(nameField);
        nameField->setText(names.join(QLatin1Char(' ')));
        // accept() is protected in QFileDialog. Calling it by name through the meta-object reaches
        // it all the same and ends the panel as its Open button does.
        QMetaObject::invokeMethod(panel, "accept");
    }

    bool waitForLoadEnd() const
    {
        // The controller and its loader each keep a loading state, and both have to be over.
        // Waiting for one alone could return while the other still has work to finish. A timeout
        // comes back as false.
        return QTest::qWaitFor([this] { return !m_controller->isLoading() && !m_controller->fileLoader()->isLoading(); },
                               kLoadTimeoutMs);
    }

    // Null when no alert is up. The tests use that both to show that nothing was refused and to
    // wait for an answered alert to go.
    QMessageBox *alert() const { return m_controller->currentAlert(); }

    // A click on the row of the top-level item (append: with Shift held).
    void selectRow(int row, bool append = false)
    {
        ZQMediaTableView *table = m_controller->tableView();
        // The second number -1 stands for the item itself. A number from 0 names one of its titles
        // instead, as ZQMediaPath(0, 2) does in the DVD preview test.
        const auto item = table->mediaNodeAtPath(ZQMediaPath(row, -1));
        ASSERT_TRUE(item);
        table->cellSelectedAppendPostOut(table->recordForItem(item.get()), append, true);
    }

    // The widget of the list area that takes drops.
    QWidget *dropTarget() const
    {
        // The list's rows lie in its viewport, which receives the drags.
        QWidget *table = m_controller->tableView()->viewport();
        if (table->acceptDrops())
            return table;
        // If the viewport itself takes no drops, the first widget below it that does is used. With
        // none at all the result is null, which drop() reports as a failure.
        for (QWidget *widget : table->findChildren<QWidget *>()) {
            if (widget->acceptDrops())
                return widget;
        }
        return nullptr;
    }

    // Drags the paths over the list area and drops them; whether the drop was accepted.
    bool drop(const QStringList &paths)
    {
        QWidget *target = dropTarget();
        EXPECT_TRUE(target);
        if (!target)
            return false;
        // The events only point to this data, so it has to stay alive until the last of them has
        // been sent.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data.setUrls(urls);
        const QPoint at = target->rect().center();
        // Enter, move and drop follow each other as in a real drag, at the same point and with the
        // same data. The target may already turn the drag down at the enter or move step.
        // sendEvent returns only after the event is handled, so the answer can be read right away.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
        // Both parts count: a handler can accept the event and still set the action to
        // IgnoreAction, which is a refusal. True says only that the drop was taken. The files are
        // loaded afterwards, so callers wait for the list to fill.
        return dropped.isAccepted() && dropped.dropAction() != Qt::IgnoreAction;
    }

    QString m_output;
    std::shared_ptr<KWFakePlatformActions> m_fake;
    std::unique_ptr<ZQAppController> m_controller;
    QPointer<QWidget> m_window;
};

TEST_F(ZQAppControllerGuiTest, WindowShowsItsControlsWithinTheDefaultAndMinimumSizes)
{
    auto *window = qobject_cast<QMainWindow *>(m_window.data());
    ASSERT_TRUE(window);
    // Every outlet is found by its name.
    for (const char *name : {"videoLoadButton", "photoLoadButton", "DVDLoadButton", "youtubeDownloadButton", "cameraButton",
                             "recordBUtton", "settingButton", "clearAllButton", "tableView", "subWindowTrackView",
                             "playAndStop", "pauseAndGoon", "durationSlider", "volumeSlider", "playedDuration",
                             "leftDuration", "capureSnap", "openFile", "outputFolderField", "outputFolderBrowseButton",
                             "outputFolderOpenButton", "highQualityBox", "deinterlacingBox", "safeModeBox", "CPUCores",
                             "mergeAllButton", "right_run_btn"})
        EXPECT_TRUE(m_window->findChild<QWidget *>(QString::fromLatin1(name))) << name;
    for (const char *name : {"videoLoadButton", "DVDLoadButton", "settingButton", "youtubeDownloadButton", "cameraButton",
                             "recordBUtton"})
        EXPECT_TRUE(child<QWidget>(name)->isEnabled()) << name;
    // The empty selection: no preview, the company picture, the idle images.
    EXPECT_FALSE(child<QWidget>("playAndStop")->isEnabled());
    EXPECT_FALSE(child<QWidget>("durationSlider")->isEnabled());
    EXPECT_FALSE(child<QLabel>("subWindowTrackView")->pixmap().isNull());
    // The idle picture is compared with the image in the store, so the test follows if the picture
    // itself is exchanged.
    EXPECT_EQ(child<KWButton>("playAndStop")->normalImage(), KWImageStore::shared().imageNamed(QStringLiteral("right_playback.png")));
    EXPECT_EQ(child<QLineEdit>("outputFolderField")->text(), m_output);
    EXPECT_FALSE(child<ZQSwitch>("mergeAllButton")->isOn());
    EXPECT_FALSE(KWUserDefaults::standardUserDefaults().boolForKey(kZQMergeExistsMediaNodeKey));

    // Nothing clipped: at both sizes every control lies inside the window, and labels, check
    // boxes and buttons get at least the size their content asks for.
    for (const QSize size : {window->size(), window->minimumSize()}) {
        // Both sizes in the loop's list were read before the first resize. The first pass
        // therefore checks the window as it opened and the second its declared minimum, whatever
        // the first pass did.
        window->resize(size);
        QTest::qWait(20);
        QCoreApplication::processEvents();
        // If the window settled at another size, the checks below would measure a layout other
        // than the one meant.
        EXPECT_EQ(window->size(), size);
        for (QWidget *widget : window->centralWidget()->findChildren<QWidget *>()) {
            // Widgets hidden on purpose, such as the player's view, have no say in the layout.
            // Names that begin with qt_ belong to helper widgets Qt creates inside its own
            // controls.
            if (!widget->isVisibleTo(window) || widget->objectName().startsWith(QLatin1String("qt_")))
                continue;
            const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                                 : widget->objectName();
            // A widget's geometry is relative to its parent, so nested controls are first mapped
            // into the window's coordinates. Otherwise a control deep inside a panel would be
            // compared with the wrong rectangle.
            const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
            EXPECT_TRUE(window->rect().contains(inWindow)) << name.toStdString();
            // Lying inside the window is not enough: a label that asks for 80x16 and gets 60x16 is
            // inside but cut. A widget without a hint returns an invalid size and is left out of
            // this check.
            const QSize wish = widget->minimumSizeHint();
            if (wish.isValid() && (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLabel *>(widget))) {
                EXPECT_TRUE(widget->width() >= wish.width() && widget->height() >= wish.height())
                    << name.toStdString() << " " << widget->width() << "x" << widget->height() << " < " << wish.width()
                    << "x" << wish.height();
            }
        }
        saveScreenshot(window, QStringLiteral("main-window-empty-%1x%2").arg(size.width()).arg(size.height()));
    }
}

TEST_F(ZQAppControllerGuiTest, VideosAddedByPanelThenByDropAreListedInOrder)
{
    const QStringList byPanel = movieCopies(3, 'a');
    child<KWButton>("videoLoadButton")->click();
    chooseInOpenPanel(byPanel);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_controller->mediaFiles().size() == 3; }, kLoadTimeoutMs));
    ASSERT_TRUE(waitForLoadEnd());
    EXPECT_EQ(listedPaths(), byPanel);
    // The list was empty as the load began: the profile chooser follows, and its Done gives
    // every item the chosen profile.
    EXPECT_TRUE(logText().contains(QStringLiteral("-->Need to show profile list to let user choose.")));
    ZQProfileChooserController *chooser = m_controller->profileController()->profileChooseController();
    // Waits for Done to be enabled as well as for the sheet to show, because click() on a disabled
    // button does nothing and the sheet would stay up.
    ASSERT_TRUE(QTest::qWaitFor([chooser] { return chooser->choosePanel()->isVisible() && chooser->doneButton()->isEnabled(); }, 30000));
    chooser->doneButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([chooser] { return !chooser->choosePanel()->isVisible(); }, 30000));
    // Selecting a row shows its thumbnail in the preview and enables play.
    ASSERT_TRUE(KWCaptureController::shareCaptureQueue()->waitForDone(kLoadTimeoutMs));
    // The thumbnails are made on a background queue, which has been waited for just before.
    // Selecting the row earlier could still find an item without a picture.
    selectRow(1);
    EXPECT_TRUE(child<QWidget>("playAndStop")->isEnabled());
    EXPECT_NE(child<QLabel>("subWindowTrackView")->pixmap().toImage(),
              KWImageStore::shared().imageNamed(QStringLiteral("our_company.png")));
    saveScreenshot(m_window, QStringLiteral("main-window-three-items"));

    // A drop of three videos and a text file: the videos, in the dropped order, after the first.
    QStringList dropped = movieCopies(3, 'd');
    const QString text = writeFile(makeTempDir() + QStringLiteral("/notes.txt"), "not a video\n");
    // The text file lies between the videos, so the test also shows that a file left out in the
    // middle does not end the load or change the order of the rest.
    ASSERT_TRUE(drop({dropped[0], text, dropped[1], dropped[2]}));
    // Three items from the panel and three from the drop make six; the text file would have made
    // seven.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_controller->mediaFiles().size() == 6; }, kLoadTimeoutMs));
    ASSERT_TRUE(waitForLoadEnd());
    // The list has to read a, b, c, d, e, f: a later load is added at the end and does not sort or
    // replace what is there.
    EXPECT_EQ(listedPaths(), byPanel + dropped);
    EXPECT_TRUE(logText().contains(QStringLiteral("add files: ") + dropped[0]));
}

// Twelve clips dropped at once, one of them an MP4 whose copy stopped half-way: eleven rows and
// one alert that names the twelfth and why, as the log does. The alert leaves the window free: a
// later drop is taken while it is up, and what that drop leaves out joins the same alert.
TEST_F(ZQAppControllerGuiTest, AClipCutShortAmongTwelveDroppedIsNamedInOneAlert)
{
    const QStringList clips = movieCopies(12, 'a');
    // Counting from 'a', index 6 is g.mp4, the name the alert has to give.
    const QString cut = clips[6];
    // Cutting the file to half its size keeps its beginning, so it still looks like an MP4 at the
    // start but lacks its end.
    ASSERT_TRUE(QFile::resize(cut, QFileInfo(cut).size() / 2));
    ASSERT_TRUE(drop(clips));
    ASSERT_TRUE(waitForLoadEnd());
    QStringList listed = clips;
    // What stays is a to f and h to l, eleven paths in the dropped order.
    listed.removeAt(6);
    EXPECT_EQ(listedPaths(), listed);

    QMessageBox *leftOut = nullptr;
    // The alert object exists before it is shown, so its text can be checked here while the
    // profile chooser is still to be answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (leftOut = m_controller->fileLoader()->leftOutAlert()) != nullptr; },
                                kLoadTimeoutMs));
    EXPECT_EQ(leftOut->text(), QStringLiteral("A file was not added to the task list."));
    // The alert gives the bare file name, while the log line checked below has the full path. Both
    // state the same reason.
    EXPECT_EQ(leftOut->informativeText(), QStringLiteral("g.mp4: cut short (its end is missing)"));
    // A window-modal alert would block the main window, and drops under a sheet are refused. The
    // later drop in this test can only be taken because the alert is not modal.
    EXPECT_EQ(leftOut->windowModality(), Qt::NonModal);
    EXPECT_EQ(leftOut->window()->parentWidget(), m_window.data());
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("Not added to the task list: ") + cut + QStringLiteral(": cut short (its end is missing).")))
        << log.toStdString();
    // A clip gets one reason. The cut one must not also be logged as lacking a video stream.
    EXPECT_FALSE(log.contains(cut + QStringLiteral(": it has no video stream")));

    // The profile chooser that follows a load into an empty list is a sheet, which blocks the
    // window's other dialogs: the alert waits for it and comes up, answerable, as it ends.
    ZQProfileChooserController *chooser = m_controller->profileController()->profileChooseController();
    ASSERT_TRUE(QTest::qWaitFor([chooser] { return chooser->choosePanel()->isVisible() && chooser->doneButton()->isEnabled(); }, 30000));
    // The alert has been made but is held back. Shown now it would lie under a sheet that keeps it
    // from being answered.
    EXPECT_FALSE(leftOut->isVisible());
    QTest::mouseClick(chooser->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([chooser] { return !chooser->choosePanel()->isVisible(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return leftOut->isVisible(); }, 30000));
    saveScreenshotWithSheet(m_window, leftOut, QStringLiteral("left-out-alert"));

    // With the alert still up, another drop is taken and its file left out joins the alert.
    EXPECT_TRUE(leftOut->isVisible());
    const QStringList more = movieCopies(1, 'm');
    const QString notMedia = fixturePath(QStringLiteral("probe/not-media.mp4"));
    ASSERT_TRUE(drop({more[0], notMedia}));
    // Eleven clips from the first drop and m.mp4 make twelve; not-media.mp4 must not be counted.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_controller->mediaFiles().size() == 12; }, kLoadTimeoutMs));
    ASSERT_TRUE(waitForLoadEnd());
    // The text starts with the number of files left out, so "2 " shows that the second file has
    // joined. The alert is rewritten at its own time after the load, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return leftOut->text().startsWith(QLatin1String("2 ")); }, kLoadTimeoutMs));
    // The same object is expected: a second alert beside the first would leave the user two to
    // answer.
    EXPECT_EQ(m_controller->fileLoader()->leftOutAlert(), leftOut);
    // One line for each file left out, the earlier drop first, so nothing from the first drop is
    // lost when the alert grows.
    EXPECT_EQ(leftOut->informativeText(),
              QStringLiteral("g.mp4: cut short (its end is missing)\nnot-media.mp4: cannot be read"));
    EXPECT_EQ(listedPaths(), listed + more);

    // A real click answers it.
    QAbstractButton *ok = leftOut->buttons().value(0);
    ASSERT_TRUE(ok);
    // An answered alert may be deleted while the wait below still asks for it. The QPointer then
    // turns null, where a plain pointer would be left dangling.
    const QPointer<QMessageBox> alert = leftOut;
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alert || !alert->isVisible(); }, 30000));
}

TEST_F(ZQAppControllerGuiTest, DropsUnderASheetOfISOImagesAndOfVideosOverADVDAreRefused)
{
    const QStringList videos = movieCopies(2);
    // Under a sheet.
    child<QPushButton>("outputFolderBrowseButton")->click();
    ASSERT_TRUE(m_controller->outputFolderPanel());
    EXPECT_FALSE(drop(videos));
    qobject_cast<QDialog *>(m_controller->outputFolderPanel())->reject();
    // The sheet has to be gone before the next drops. Otherwise they would be refused because of
    // the sheet, and the test would say nothing about ISO images or a listed DVD.
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeModalWidget() == nullptr; }, 30000));
    // An ISO image.
    EXPECT_FALSE(drop({fixturePath(QStringLiteral("dvd/pal.iso"))}));
    // Videos while a DVD is listed.
    listDVD();
    EXPECT_FALSE(drop(videos));
    // A refused drop must not start anything later either, so the test lets some time pass before
    // it looks at the loader and the list.
    QTest::qWait(700);
    EXPECT_FALSE(m_controller->fileLoader()->isLoading());
    ASSERT_EQ(m_controller->mediaFiles().size(), 1);
    // The count alone would not show whether the DVD had been exchanged for one of the videos, so
    // the kind of the item is checked too.
    EXPECT_TRUE(ZQNodeAs<KWDVDNode>(m_controller->mediaFiles().first()));
}

TEST_F(ZQAppControllerGuiTest, ADroppedImageInAnEmptyListIsReadAndOffersTheDVDProfiles)
{
    // The drop target takes video files only; the list hands dropped DVDs to the DVD sheet.
    m_controller->movieViewDragedFilesEnteredOfType({fixturePath(QStringLiteral("dvd/pal.iso"))}, 3);
    // The call returns while the image is still being read, so the loading state is already on and
    // the list fills only later.
    EXPECT_TRUE(m_controller->isLoading());
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_controller->mediaFiles().size() == 1; }, kLoadTimeoutMs));
    ASSERT_TRUE(waitForLoadEnd());
    const auto dvd = ZQNodeAs<KWDVDNode>(m_controller->mediaFiles().first());
    ASSERT_TRUE(dvd);
    EXPECT_EQ(dvd->sourceInfo()->sourceType(), kZQDVDSourceImage);
    ZQProfileChooserController *chooser = m_controller->profileController()->profileChooseController();
    ASSERT_TRUE(QTest::qWaitFor([chooser] { return chooser->choosePanel()->isVisible(); }, 30000));
    // The chooser's type follows what was loaded: after a DVD it has to offer the DVD profiles.
    EXPECT_EQ(chooser->profileType(), kZQProfileTypeDVD);
}

// "française" chosen in the preferences (stored as "Francais") opens a file and a DVD title, each
// with an English and a French track, on the French one.
TEST_F(ZQAppControllerGuiTest, FrenchChosenInThePreferencesOpensAFileAndADVDTitleOnTheirFrenchTrack)
{
    child<KWButton>("settingButton")->click();
    ZQMainSettingController *preferences = m_controller->mainSettingController();
    ASSERT_TRUE(preferences->settingPanel()->isVisible());
    const int french = preferences->audioPopUp()->findText(QStringLiteral("française"));
    // findText gives -1 for an entry that does not exist, and setting index -1 would silently
    // clear the choice.
    ASSERT_GE(french, 0);
    preferences->audioPopUp()->setCurrentIndex(french);
    preferences->settingDone();
    // The language lives in the shared settings and outlasts this window. The guard puts the
    // default back however the test ends, also when an ASSERT returns early, so later tests do not
    // open files on French tracks.
    const auto restore = qScopeGuard([] { KWSetting::shareSetting()->appSetting()->setAudioLanguage(kKWDefaultAudioLanguage); });

    ASSERT_TRUE(drop({fixturePath(QStringLiteral("media/two-audio.ts"))}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_controller->mediaFiles().size() == 1; }, kLoadTimeoutMs));
    ASSERT_TRUE(waitForLoadEnd());
    const auto file = ZQNodeAs<KWFileNode>(m_controller->mediaFiles().first());
    ASSERT_TRUE(file);
    // Stops here on a wrong count, as the next line reads the track at index 1.
    ASSERT_EQ(file->audioTracks().size(), 2);
    EXPECT_EQ(file->audioTracks().at(1)->language(), QStringLiteral("French"));
    // Index 1 is the second track, which the line above has shown to be the French one.
    EXPECT_EQ(file->setting()->audioIndex(), 1);
    // Files and DVDs do not share the list, so it is emptied before the image is handed over.
    m_controller->clearAll();
    ASSERT_TRUE(m_controller->mediaFiles().isEmpty());

    m_controller->movieViewDragedFilesEnteredOfType({fixturePath(QStringLiteral("dvd/pal.iso"))}, 3);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_controller->mediaFiles().size() == 1; }, kLoadTimeoutMs));
    ASSERT_TRUE(waitForLoadEnd());
    const auto dvd = ZQNodeAs<KWDVDNode>(m_controller->mediaFiles().first());
    ASSERT_TRUE(dvd);
    // value(0) gives a null pointer for an empty list, where at(0) would abort. The next line can
    // then report a DVD without titles as an ordinary failure.
    const std::shared_ptr<KWDVDTitle> title = dvd->titles().value(0);
    ASSERT_TRUE(title && title->audioTracks().size() == 2);
    EXPECT_EQ(title->audioTracks().at(1)->audioLang(), QStringLiteral("French"));
    EXPECT_EQ(title->setting()->audioIndex(), 1);
}

TEST_F(ZQAppControllerGuiTest, DVDMenuOpensTheSourceSheetOnItsTabAndPreferencesRefreshTheOutputFolder)
{
    // Each row pairs a menu slot with the tab it must open. The slots are pointers to members, and
    // since unique_ptr has no ->* operator the loop calls them through the plain pointer from
    // get().
    const struct {
        void (ZQAppController::*open)();
        int tab;
    } rows[] = {{&ZQAppController::dvdLoad_Disc, ZQDiscScanerController::DiscTab},
                {&ZQAppController::dvdLoad_Path, ZQDiscScanerController::FolderTab},
                {&ZQAppController::dvdLoad_ISO, ZQDiscScanerController::ISOTab}};
    for (const auto &row : rows) {
        (m_controller.get()->*row.open)();
        ZQDiscScanerController *scaner = m_controller->discScanerController();
        ASSERT_TRUE(scaner->dvdLoadPanel()->isVisible());
        EXPECT_EQ(scaner->tabView()->currentIndex(), row.tab);
        // The sheet is cancelled in every round, so the next slot has to open it anew and cannot
        // pass on a tab left over from the round before.
        scaner->cancelChoose();
        EXPECT_FALSE(scaner->dvdLoadPanel()->isVisible());
    }

    child<KWButton>("settingButton")->click();
    ZQMainSettingController *preferences = m_controller->mainSettingController();
    ASSERT_TRUE(preferences->settingPanel()->isVisible());
    const QString folder = makeTempDir();
    // Calls the handler for the folder panel's result directly, which spares the test from opening
    // and answering that panel.
    preferences->chooseVideoFolderDidEnd(folder);
    // The main window's field follows on the next event-loop turn.
    EXPECT_NE(child<QLineEdit>("outputFolderField")->text(), folder);
    EXPECT_TRUE(QTest::qWaitFor([&] { return child<QLineEdit>("outputFolderField")->text() == folder; }, 30000));
    preferences->settingDone();
    EXPECT_FALSE(preferences->settingPanel()->isVisible());

    // A row's tag request opens the tag editor on that item.
    listDVD();
    selectRow(0);
    m_controller->movieViewCellRequestSetTag(ZQMediaPath(0, -1));
    KWNodeTagController *tags = m_controller->nodeTagController();
    ASSERT_TRUE(tags->panel()->isVisible());
    // The editor has to hold the listed item itself and not a copy, or what is entered there would
    // not reach the list.
    EXPECT_EQ(tags->mediaNode(), m_controller->mediaFiles().first());
    tags->onCancel();
}

TEST_F(ZQAppControllerGuiTest, EngineOptionsAndOutputFolderAreStored)
{
    // A pointer to the shared setting object, so each read below sees what the click just before
    // it stored.
    const std::shared_ptr<KWMainWindowSetting> setting = KWSetting::shareSetting()->mainWindowSetting();
    child<QCheckBox>("highQualityBox")->click();
    child<QCheckBox>("deinterlacingBox")->click();
    child<QCheckBox>("safeModeBox")->click();
    EXPECT_TRUE(setting->highQuality());
    EXPECT_TRUE(setting->deinterlacing());
    EXPECT_TRUE(setting->safemode());
    // A second click proves that switching off is stored too. The other two boxes are only
    // switched on.
    child<QCheckBox>("safeModeBox")->click();
    EXPECT_FALSE(setting->safemode());
    auto *cores = child<QComboBox>("CPUCores");
    // The list has one entry per processor and starts at one core, so choosing entry 0 has to
    // store the value 1.
    EXPECT_EQ(cores->count(), KWProcessorCount());
    cores->setCurrentIndex(0);
    EXPECT_EQ(setting->cpuCore(), 1);

    // The chosen folder is stored and shown; Open shows the folder shown.
    const QString chosen = makeTempDir();
    child<QPushButton>("outputFolderBrowseButton")->click();
    auto *panel = qobject_cast<QFileDialog *>(m_controller->outputFolderPanel());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
    panel->selectFile(chosen);
    QMetaObject::invokeMethod(panel, "accept");
    EXPECT_EQ(KWSetting::shareSetting()->appSetting()->videoOutputDirectory(), chosen);
    EXPECT_EQ(child<QLineEdit>("outputFolderField")->text(), chosen);
    child<QPushButton>("outputFolderOpenButton")->click();
    // Compares the whole list of calls, which also shows that choosing the folder in the panel did
    // not itself open anything on the desktop.
    EXPECT_EQ(m_fake->calls(), QStringList{QStringLiteral("openPath ") + chosen});

    // Cancel keeps the folder.
    child<QPushButton>("outputFolderBrowseButton")->click();
    // Asked for again, because the panel from the first choice has ended and this click brought up
    // its successor.
    panel = qobject_cast<QFileDialog *>(m_controller->outputFolderPanel());
    ASSERT_TRUE(panel);
    panel->reject();
    EXPECT_EQ(KWSetting::shareSetting()->appSetting()->videoOutputDirectory(), chosen);
}

TEST_F(ZQAppControllerGuiTest, StartRefusesWithOneAlertPerFault)
{
    // One refusal: arrange() sets up the fault on a cleared list, and the other members say what
    // the alert must show. A case without a detail leaves the informative text unchecked, since
    // every text contains the empty string.
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString message;
        QMessageBox::Icon icon;
        QString detail;   // a part of the informative text
    };
    // The folder is named but never created below the fresh temporary one, so it is certain not to
    // exist.
    const QString missingFolder = makeTempDir() + QStringLiteral("/gone");
    // Kept for the whole test, so the folder goes on refusing files while the cases run. refuses()
    // tells whether that could be arranged on this machine. If not, the case is left out and the
    // test ends as skipped after the other cases have run.
    const UnwritableFolder readOnly(makeTempDir() + QStringLiteral("/read only"));
    const QStringList file = movieCopies(1);
    // Lists one real file and only then sets the folder, so Start gets past its check for an empty
    // list and fails on the folder alone.
    const auto listFileInto = [&](const QString &folder) {
        m_controller->block_loadVideoNode(
            std::any(std::static_pointer_cast<ZQBasicMediaNode>(KWFileNode::fileNodeWithFile(file.first()))));
        KWSetting::shareSetting()->appSetting()->setVideoOutputDirectory(folder);
    };
    std::vector<Case> cases = {
        {"empty list", [] {}, QStringLiteral("No media source!"), QMessageBox::Warning, QString()},
        {"DVD without a chosen title", [this] { listDVD(); }, QStringLiteral("No DVD Title Selected!"),
         QMessageBox::Warning, QString()},
        {"deleted output folder", [&] { listFileInto(missingFolder); }, QStringLiteral("Invalid Output Directory!"),
         QMessageBox::Critical, QString()},
    };
    // Checked before anything runs: the folder is named, with the system's reason.
    if (readOnly.refuses())
        cases.push_back({"output folder that takes no file", [&] { listFileInto(readOnly.path()); },
                         QStringLiteral("The output folder cannot be written"), QMessageBox::Critical,
                         readOnly.path()});
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Each case begins with an empty list. A file or DVD left by the case before would let
        // Start fail for the wrong reason.
        m_controller->clearAll();
        test.arrange();
        // A player this program started ends first, whatever Start decides.
        int killed = 0;
        // The entry stands for a running player: ending it means calling the function. The counter
        // is new in each pass and has to be 1 even though Start refuses, because players are ended
        // before the checks.
        KWPlayerProcessRegistry::shared().add([&killed] { ++killed; });
        QTest::mouseClick(child<KWButton>("right_run_btn"), Qt::LeftButton);
        EXPECT_EQ(killed, 1);
        QMessageBox *box = alert();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), test.message);
        EXPECT_TRUE(box->informativeText().contains(test.detail)) << box->informativeText().toStdString();
        EXPECT_EQ(box->windowTitle(), KWBundleName()) << "a short title that no title bar cuts";
        EXPECT_EQ(box->icon(), test.icon);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->parentWidget(), m_window.data());
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(m_controller->isConverting());
        if (test.icon == QMessageBox::Critical)
            saveScreenshotWithSheet(m_window, box, test.detail.isEmpty() ? QStringLiteral("start-refusal")
                                                                         : QStringLiteral("start-refusal-unwritable"));
        QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
        // The next pass takes whatever alert() returns as its own, so the answered box has to be
        // gone first.
        EXPECT_TRUE(QTest::qWaitFor([this] { return alert() == nullptr; }, 30000));
    }
    // That line is logged once a run really begins, as the conversion test below shows. None of
    // the cases may have got so far.
    EXPECT_FALSE(logText().contains(QStringLiteral("start button click. convert...")));
    if (!readOnly.refuses())
        GTEST_SKIP() << "no folder refuses a new file here (neither immutable nor read-only works)";
}

TEST_F(ZQAppControllerGuiTest, StartConvertsTheListedFilesUnderTheProgressSheet)
{
    const QStringList paths = movieCopies(3);
    for (const QString &path : paths) {
        auto item = KWFileNode::fileNodeWithFile(path);
        ASSERT_TRUE(item);
        // The profile is set by hand and the item put straight into the list, which skips the
        // loader and its profile chooser. The run needs a profile for every item.
        item->setProfile(makeManagerProfile(QStringLiteral("Video_To_H264_With_AVEncoder")));
        m_controller->mediaFiles().append(item);
    }
    child<KWButton>("right_run_btn")->click();
    // No alert means that Start found nothing to refuse. The run is already on when the click
    // returns, so the state can be read without waiting.
    EXPECT_EQ(alert(), nullptr);
    ASSERT_TRUE(m_controller->isConverting());
    ASSERT_TRUE(m_controller->progressController());
    QDialog *sheet = m_controller->progressController()->progressPanel();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->parentWidget(), m_window.data());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(logText().contains(QStringLiteral("start button click. convert...")));
    // A real conversion runs here. The limit only ends a run that hangs.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_controller->isConverting(); }, kRunHangGuardMs));
    // SetUp made this output folder for this test alone, so every MP4 in it comes from this run:
    // three for a.mp4, b.mp4 and c.mp4.
    const QStringList outputs = QDir(m_output).entryList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Name);
    EXPECT_EQ(outputs.size(), 3) << outputs.join(QLatin1Char(' ')).toStdString();
}

TEST_F(ZQAppControllerGuiTest, ConflictAlertContinueCancelAndSuppression)
{
    // Cancel keeps the DVD and opens no panel.
    listDVD();
    child<KWButton>("videoLoadButton")->click();
    QMessageBox *box = alert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Conflict between two media!"));
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("A conflict happened between two media. if continue, the existing media will be removed."));
    ASSERT_TRUE(box->checkBox());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    saveScreenshotWithSheet(m_window, box, QStringLiteral("conflict-alert"));
    buttonTitled(box, "Cancel")->click();
    // Longer than the half second after which Continue would open the panel. A panel wrongly
    // started by Cancel would have appeared by now.
    QTest::qWait(700);
    EXPECT_EQ(m_controller->mediaFiles().size(), 1);
    EXPECT_EQ(m_controller->fileLoader()->openPanel(), nullptr);

    // Continue empties the list at once and opens the panel 0.5 s later.
    child<ZQSwitch>("mergeAllButton")->setOn(true);
    child<KWButton>("videoLoadButton")->click();
    box = alert();
    ASSERT_TRUE(box);
    buttonTitled(box, "Continue")->click();
    // Checked right after the click, with no event loop turn between: the list is emptied by the
    // button itself and not by the later timer.
    EXPECT_TRUE(m_controller->mediaFiles().isEmpty());
    // The switch was turned on above. With the items gone there is nothing left to merge, so
    // emptying the list has to turn it off.
    EXPECT_FALSE(child<ZQSwitch>("mergeAllButton")->isOn());
    QCoreApplication::processEvents();
    EXPECT_EQ(m_controller->fileLoader()->openPanel(), nullptr) << "the panel waits for its timer";
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_controller->fileLoader()->openPanel() != nullptr; }, 30000));
    m_controller->fileLoader()->openPanel()->reject();
    // Continue was pressed without a tick in the box, so the next conflict has to ask again.
    EXPECT_FALSE(KWUserDefaults::standardUserDefaults().boolForKey(kZQNotPressentDiffTypeKey));

    // Ticking the box with Cancel suppresses the alert: later conflicts empty the list at once.
    listDVD();
    child<KWButton>("videoLoadButton")->click();
    box = alert();
    ASSERT_TRUE(box);
    // The tick is stored whichever button follows. The Cancel still holds for this one time, so
    // the DVD stays.
    box->checkBox()->setChecked(true);
    buttonTitled(box, "Cancel")->click();
    EXPECT_TRUE(KWUserDefaults::standardUserDefaults().boolForKey(kZQNotPressentDiffTypeKey));
    EXPECT_EQ(m_controller->mediaFiles().size(), 1);
    QTest::qWait(50);
    child<KWButton>("videoLoadButton")->click();
    // A suppressed alert counts as Continue, although the box was ticked together with Cancel: the
    // list is emptied and the panel follows.
    EXPECT_EQ(alert(), nullptr);
    EXPECT_TRUE(m_controller->mediaFiles().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_controller->fileLoader()->openPanel() != nullptr; }, 30000));
    m_controller->fileLoader()->openPanel()->reject();
}

TEST_F(ZQAppControllerGuiTest, ConflictAlertContinueBeforeADVDRemovesTheFilesOnlyOnceADVDIsChosen)
{
    for (const QString &path : movieCopies(2)) {
        auto item = KWFileNode::fileNodeWithFile(path);
        ASSERT_TRUE(item);
        m_controller->tableView()->addMovieNode(item);
    }
    // The items were given to the table and are counted in the controller, so both work on the
    // same list.
    ASSERT_EQ(m_controller->mediaFiles().size(), 2);
    ZQDiscScanerController *scaner = m_controller->discScanerController();
    // The first file selected: the preview shows its picture.
    ASSERT_TRUE(KWCaptureController::shareCaptureQueue()->waitForDone(kLoadTimeoutMs));
    // No frame of the clip is likely to be plain red, so the colour marks this file's picture
    // beyond doubt. It is set only after the capture queue has finished, as a late capture could
    // replace it.
    QImage red(160, 120, QImage::Format_RGB32);
    red.fill(Qt::red);
    std::static_pointer_cast<KWFileNode>(m_controller->mediaFiles().first())->setThumbnail(red);
    selectRow(0);
    auto *preview = child<QLabel>("subWindowTrackView");
    const QImage filePicture = preview->pixmap().toImage();
    // Only the middle is compared, because the preview may scale the picture or leave a border
    // around it.
    ASSERT_EQ(filePicture.pixelColor(filePicture.rect().center()), QColor(Qt::red));

    // Continue, then the DVD sheet cancelled: the files stay.
    m_controller->dvdLoad_Path();
    ASSERT_TRUE(alert());
    buttonTitled(alert(), "Continue")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scaner->dvdLoadPanel() && scaner->dvdLoadPanel()->isVisible(); }, 30000));
    // Here Continue is only a permission. Unlike with the open panel for files, the list is kept
    // until a DVD has really been chosen.
    EXPECT_EQ(m_controller->mediaFiles().size(), 2);
    QTest::keyClick(scaner->dvdLoadPanel(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scaner->dvdLoadPanel()->isVisible(); }, 30000));
    EXPECT_EQ(m_controller->mediaFiles().size(), 2);

    // The rows unselected without an announcement (as the list's own merge does): the picture
    // stays while no row is selected, and only the emptying of the list can drop it.
    m_controller->tableView()->unselectMovieViewCell();
    ASSERT_TRUE(m_controller->tableView()->viewSelectedCell().isEmpty());
    ASSERT_EQ(preview->pixmap().toImage().pixelColor(filePicture.rect().center()), QColor(Qt::red));

    // Continue, then a DVD chosen: the files make way for it.
    m_controller->dvdLoad_Path();
    ASSERT_TRUE(alert());
    buttonTitled(alert(), "Continue")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scaner->dvdLoadPanel() && scaner->dvdLoadPanel()->isVisible(); }, 30000));
    // Gives the sheet a folder as if its own browse panel had ended with it. OK becomes available
    // once a DVD is accepted.
    scaner->browseDVDFolderPanelDidEnd(fixturePath(QStringLiteral("dvd/pal")));
    ASSERT_TRUE(scaner->okButton()->isEnabled());
    QTest::mouseClick(scaner->okButton(), Qt::LeftButton);
    // Asks for the count and the kind together, so the wait ends only when the DVD has replaced
    // both files.
    ASSERT_TRUE(QTest::qWaitFor([this] {
        return m_controller->mediaFiles().size() == 1 && ZQNodeAs<KWDVDNode>(m_controller->mediaFiles().first());
    }, 60000));
    // The removed file's picture is gone from the preview.
    QCoreApplication::processEvents();
    // The new picture may have another size, so its own middle is looked at and not the point used
    // for the file's picture.
    const QImage shown = preview->pixmap().toImage();
    EXPECT_NE(shown.pixelColor(shown.rect().center()), QColor(Qt::red));
    saveScreenshot(m_window, QStringLiteral("main-window-dvd-replaced-files"));
}

// The Edit menu offers only entries that do something: none on an empty list, Clear All once
// there are items, the selection's entries with a selection (Edit with one row, Merge with two).
TEST_F(ZQAppControllerGuiTest, EditMenuOffersOnlyTheEntriesThatDoSomething)
{
    QMenuBar *bar = static_cast<QMainWindow *>(m_window.data())->menuBar();
    QMenu *menu = m_window->findChild<QMenu *>(QStringLiteral("selectionMenu"));
    ASSERT_TRUE(bar && menu);
    // Opened as a person opens it, with a click on its title in the menu bar.
    const auto offered = [&] {
        // actionGeometry is given in the menu bar's own coordinates, which is what mouseClick
        // expects when the bar is the target.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 30000));
        QStringList names;
        // Gathers the object names of the enabled entries in menu order, so the lists compared
        // below also fix the order and do not depend on the visible titles.
        for (QAction *action : menu->actions()) {
            if (action->isEnabled())
                names.append(action->objectName());
        }
        // The menu is closed again before returning, otherwise the next call's click on the title
        // would close it instead of opening it.
        QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 30000));
        return names;
    };
    EXPECT_EQ(offered(), QStringList());
    for (const QString &path : movieCopies(2)) {
        auto item = KWFileNode::fileNodeWithFile(path);
        ASSERT_TRUE(item);
        m_controller->tableView()->addMovieNode(item);
    }
    EXPECT_EQ(offered(), QStringList{QStringLiteral("clearAll")});
    selectRow(0);
    EXPECT_EQ(offered(), (QStringList{"renameSelected", "editSelected", "infoOfSelected", "removeSelected", "clearAll"}));
    // Adds the second row to the first. With two rows Merge comes in at the head of the list and
    // Edit, which takes a single item, drops out.
    selectRow(1, true);
    EXPECT_EQ(offered(), (QStringList{"mergerSelected", "renameSelected", "infoOfSelected", "removeSelected", "clearAll"}));
}

TEST_F(ZQAppControllerGuiTest, MergeSwitchMergesTheDVDTitlesAndIgnoresASecondFlipWithinHalfASecond)
{
    listDVD();
    const auto dvd = ZQNodeAs<KWDVDNode>(m_controller->mediaFiles().first());
    auto *mergeSwitch = child<ZQSwitch>("mergeAllButton");
    QTest::mouseClick(mergeSwitch, Qt::LeftButton);
    // The state is kept in three places that have to agree: the switch, the DVD item and the
    // stored default.
    EXPECT_TRUE(mergeSwitch->isOn());
    EXPECT_TRUE(dvd->mergeIntoOne());
    EXPECT_TRUE(KWUserDefaults::standardUserDefaults().boolForKey(kZQMergeExistsMediaNodeKey));

    // A second flip right away does nothing.
    QTest::mouseClick(mergeSwitch, Qt::LeftButton);
    EXPECT_TRUE(mergeSwitch->isOn());
    EXPECT_TRUE(dvd->mergeIntoOne());
    EXPECT_TRUE(KWUserDefaults::standardUserDefaults().boolForKey(kZQMergeExistsMediaNodeKey));

    // After the freeze the switch flips again.
    ASSERT_TRUE(QTest::qWaitFor([mergeSwitch] { return mergeSwitch->enable(); }, 30000));
    // The wait above asks the switch itself whether it is free again, so this click cannot fall
    // into the freeze however slow the machine is.
    QTest::mouseClick(mergeSwitch, Qt::LeftButton);
    EXPECT_FALSE(mergeSwitch->isOn());
    EXPECT_FALSE(dvd->mergeIntoOne());
    EXPECT_FALSE(KWUserDefaults::standardUserDefaults().boolForKey(kZQMergeExistsMediaNodeKey));
}

TEST_F(ZQAppControllerGuiTest, PreviewControlsFollowThePlayer)
{
    auto player = std::make_unique<FakePlayer>();
    // The controller takes over ownership below, so a plain pointer is kept for looking into the
    // fake. It is good while the controller holds this player.
    FakePlayer *fake = player.get();
    m_controller->setMPlayerControl(std::move(player));
    // The player's view lies hidden over the preview area, in the window's content.
    auto *preview = child<QLabel>("subWindowTrackView");
    ASSERT_TRUE(fake->m_view);
    EXPECT_EQ(fake->m_view->window(), m_window.data());
    QWidget *content = fake->m_view->parentWidget();
    EXPECT_EQ(content, qobject_cast<QMainWindow *>(m_window.data())->centralWidget());
    // The view is placed relative to its parent, the window's content, so the preview's rectangle
    // is mapped to that same widget before the two are compared.
    const QRect previewFrame(preview->mapTo(content, QPoint(0, 0)), preview->size());
    EXPECT_FALSE(fake->m_view->isVisibleTo(m_window));
    ASSERT_FALSE(fake->m_frames.isEmpty());
    EXPECT_EQ(fake->m_frames.last(), previewFrame);
    const QStringList paths = movieCopies(2);
    auto item = KWFileNode::fileNodeWithFile(paths.first());
    ASSERT_TRUE(item);
    m_controller->block_loadVideoNode(std::any(std::static_pointer_cast<ZQBasicMediaNode>(item)));
    m_controller->block_loadVideoNode(
        std::any(std::static_pointer_cast<ZQBasicMediaNode>(KWFileNode::fileNodeWithFile(paths.last()))));
    selectRow(0);
    auto *play = child<KWButton>("playAndStop");
    auto *pause = child<KWButton>("pauseAndGoon");
    ASSERT_TRUE(play->isEnabled());
    const auto image = [](const char *name) { return KWImageStore::shared().imageNamed(QString::fromLatin1(name)); };
    // Looks the timer up anew each time. Pausing and ending remove it, so a pointer kept from an
    // earlier call could be stale, and null is the sign that no timer runs.
    const auto timer = [this] { return m_controller->findChild<QTimer *>(QStringLiteral("time_recoder_")); };

    play->click();
    // The player must have been given the selected item itself, not a copy and not the second
    // file.
    EXPECT_EQ(fake->m_item, item);
    EXPECT_EQ(play->normalImage(), image("right_stop.png"));
    EXPECT_TRUE(child<QWidget>("durationSlider")->isEnabled());
    EXPECT_TRUE(child<QWidget>("capureSnap")->isEnabled());
    // Before the first tick the whole 5 seconds of the clip are left, and the slider's range ends
    // at the same 5.
    EXPECT_EQ(child<QLabel>("leftDuration")->text(), QStringLiteral("00:00:05"));
    EXPECT_DOUBLE_EQ(child<ZQSlider>("durationSlider")->maxValue(), 5.0);
    EXPECT_TRUE(fake->m_view->isVisibleTo(m_window));
    ASSERT_TRUE(timer());
    EXPECT_EQ(timer()->interval(), 1000);
    // The timer's tick shows the time played and left.
    EXPECT_TRUE(QTest::qWaitFor([this] { return child<QLabel>("playedDuration")->text() == QStringLiteral("00:00:02"); }, 30000));
    // 5 seconds of length less the fake's fixed position of 2 leaves 3.
    EXPECT_EQ(child<QLabel>("leftDuration")->text(), QStringLiteral("00:00:03"));

    // Pause, then pause again: back to playing with the timer restarted.
    pause->click();
    EXPECT_EQ(pause->normalImage(), image("right_continue.png"));
    // On pause the timer is taken away and not just stopped, so the time labels stand still.
    EXPECT_FALSE(timer());
    pause->click();
    EXPECT_EQ(pause->normalImage(), image("right_pause.png"));
    EXPECT_TRUE(timer());

    // Choosing another row ends the preview: idle controls.
    selectRow(1);
    EXPECT_TRUE(play->isEnabled());
    EXPECT_EQ(play->normalImage(), image("right_playback.png"));
    EXPECT_FALSE(child<QWidget>("durationSlider")->isEnabled());
    EXPECT_FALSE(child<QWidget>("capureSnap")->isEnabled());
    EXPECT_FALSE(timer());
    EXPECT_EQ(child<QLabel>("playedDuration")->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(child<QLabel>("leftDuration")->text(), QStringLiteral("00:00:00"));
    EXPECT_TRUE(m_controller->isVideoLoading());
    EXPECT_FALSE(fake->m_view->isVisibleTo(m_window));

    // Two rows chosen: nothing to play.
    selectRow(0, true);
    EXPECT_FALSE(play->isEnabled());
    EXPECT_FALSE(pause->isEnabled());
}

TEST_F(ZQAppControllerGuiTest, ApplyToAllGivesEveryItemItsOwnCopy)
{
    const QStringList paths = movieCopies(2);
    for (const QString &path : paths)
        m_controller->mediaFiles().append(KWFileNode::fileNodeWithFile(path));
    // The number is the profile's GlobalID, by which the copies are recognised below.
    const auto profile = makeManagerProfile(QStringLiteral("Video_To_H264_With_AVEncoder"), 2001042);
    const auto setting = std::make_shared<KWNodeSetting>();
    setting->setRotationAngle(90);
    const auto info = std::make_shared<KWNodeInfo>();
    info->setArtist(QStringLiteral("Someone"));
    info->setOutputName(QStringLiteral("ignored"));
    KWNotificationCenter &center = KWNotificationCenter::defaultCenter();
    // The three posts act on every listed item before they return, since the results are read
    // without any wait. The items need not be selected.
    center.post(kKWNotificationApplytoAllProfileSetting, profile);
    center.post(kKWNotificationApplytoAllEditSetting, std::static_pointer_cast<KWBaseEditSetting>(setting));
    center.post(kKWNotificationApplytoAllNodeInfo, info);
    for (const auto &item : m_controller->mediaFiles()) {
        const auto file = ZQNodeAs<KWFileNode>(item);
        ASSERT_TRUE(file->curProfileOfSelectTrack());
        EXPECT_EQ(file->curProfileOfSelectTrack()->GlobalID(), 2001042);
        // The values must be equal and the objects different. If the items shared one profile, a
        // later change to one of them would change all the others.
        EXPECT_NE(file->curProfileOfSelectTrack(), profile);
        EXPECT_EQ(file->editSetting()->rotationAngle(), 90);
        EXPECT_NE(file->editSetting(), setting);
        EXPECT_EQ(file->nodeInfoOfSelectTrack()->artist(), QStringLiteral("Someone"));
        // The output name is the one field not passed on: two files with the same name would aim
        // at the same output file.
        EXPECT_NE(file->nodeInfoOfSelectTrack()->outputName(), QStringLiteral("ignored"));
    }
}

TEST_F(ZQAppControllerGuiTest, CameraButtonFlipsToTheCameraRecorderAndItsCloseFlipsBack)
{
    // The recorder lists the machine's devices; no sound server of the machine is asked or started.
    velmora::test::EnvironmentOverride noSoundServer("PULSE_SERVER", "unix:/nonexistent/velmora");
    child<QAbstractButton>("cameraButton")->click();
    ZQAppPluginProtocol *recorder = m_controller->cameraRecorderController();
    ASSERT_TRUE(recorder);
    // The second click comes while the window is still flipping, when a second recorder could most
    // easily be made.
    child<QAbstractButton>("cameraButton")->click();
    EXPECT_EQ(m_controller->cameraRecorderController(), recorder) << "one recorder window at a time";
    ASSERT_TRUE(QTest::qWaitFor([] { return !ZQWindowTransition::transition().isRunning(); }, 30000));
    QWidget *window = recorder->toolWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(m_window->isVisible());
    // From here on the recorder may be gone, so neither recorder nor window is used again. The
    // controller lets go of it at once, while the flip back is still to be waited for.
    window->close();
    EXPECT_EQ(m_controller->cameraRecorderController(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return !ZQWindowTransition::transition().isRunning(); }, 30000));
    EXPECT_TRUE(m_window->isVisible());
}

// Offscreen there is no X11 screen to record: after the flip the recorder says so, and its OK
// flips back to the main window.
TEST_F(ZQAppControllerGuiTest, ScreenButtonFlipsToTheScreenRecorderWhichReturnsOffX11)
{
    child<QAbstractButton>("recordBUtton")->click();
    // The const view of the controller makes the question go through the const accessor, which
    // looks the recorder up without changing the controller.
    ZQAppPluginProtocol *recorder = std::as_const(*m_controller).screenRecord();
    ASSERT_TRUE(recorder);
    child<QAbstractButton>("recordBUtton")->click();
    EXPECT_EQ(std::as_const(*m_controller).screenRecord(), recorder) << "one recorder window at a time";
    QMessageBox *alert = nullptr;
    // The alert appears below the recorder's window some time after the click, so it is searched
    // for anew in each turn of the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        alert = recorder->toolWindow()->findChild<QMessageBox *>();
        return alert && alert->isVisible();
    }, 30000));
    EXPECT_EQ(alert->text(), QStringLiteral("Screen Record Unavailable!"));
    EXPECT_FALSE(m_window->isVisible());
    alert->button(QMessageBox::Ok)->click();
    // Two steps are waited for in their order: the controller lets the recorder go, then the flip
    // back ends and the main window shows again.
    ASSERT_TRUE(QTest::qWaitFor([this] { return std::as_const(*m_controller).screenRecord() == nullptr; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([] { return !ZQWindowTransition::transition().isRunning(); }, 30000));
    EXPECT_TRUE(m_window->isVisible());
}

TEST_F(ZQAppControllerGuiTest, ToolWindowFilesAreAddedAfterTheFlipBackAndDroppedWhileADVDIsListed)
{
    const QStringList recorded = movieCopies(2);
    auto tool = std::make_shared<TestToolWindow>(recorded);
    // Puts the test tool where a real recorder would be kept. Hiding the main window and showing
    // the tool then gives the state after the flip to it.
    m_controller->setCameraRecorderController(tool);
    m_window->hide();
    tool->m_window.show();
    QElapsedTimer sinceFlip;
    // Started before the post, so the time measured includes the flip. The check is a lower bound
    // only, and a slow machine cannot make it fail.
    sinceFlip.start();
    KWNotificationCenter::defaultCenter().post(kZQCameraRecorderWindowWillCloseNotification,
                                               static_cast<ZQAppPluginProtocol *>(tool.get()));
    // The tool is asked while the post is being handled and is let go straight after. The test's
    // own shared pointer keeps it alive, so its counter can still be read.
    EXPECT_EQ(tool->m_asked, 1);
    EXPECT_EQ(m_controller->cameraRecorderController(), nullptr);
    // The files wait 0.75 s after the flip: none comes while it runs, and none before 0.75 s.
    bool addedDuringFlip = false;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The condition is evaluated many times during the flip and takes both states together.
        // Once a file has been seen too early the flag stays set, even if the wait then ends well.
        const bool running = ZQWindowTransition::transition().isRunning();
        addedDuringFlip = addedDuringFlip || (running && !m_controller->mediaFiles().isEmpty());
        return !running;
    }, 30000));
    EXPECT_FALSE(addedDuringFlip);
    EXPECT_TRUE(m_window->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_controller->mediaFiles().size() == 2; }, kLoadTimeoutMs));
    EXPECT_GE(sinceFlip.elapsed(), 750);
    ASSERT_TRUE(waitForLoadEnd());
    EXPECT_EQ(listedPaths(), recorded);

    // With a DVD listed the files are dropped.
    m_controller->clearAll();
    listDVD();
    // The second tool closes in the role of the screen recorder, so the other notification is
    // covered as well.
    auto second = std::make_shared<TestToolWindow>(recorded);
    m_controller->setScreenRecord(second);
    m_window->hide();
    second->m_window.show();
    KWNotificationCenter::defaultCenter().post(kKWScreenRecorderWillDisappearNotification,
                                               static_cast<ZQAppPluginProtocol *>(second.get()));
    ASSERT_TRUE(QTest::qWaitFor([] { return !ZQWindowTransition::transition().isRunning(); }, 30000));
    EXPECT_TRUE(m_window->isVisible());
    // Twice the 0.75 s that the files would wait. If they were only delayed and not dropped, they
    // would have arrived by now.
    QTest::qWait(1500);
    ASSERT_EQ(m_controller->mediaFiles().size(), 1);
    EXPECT_TRUE(ZQNodeAs<KWDVDNode>(m_controller->mediaFiles().first()));
}

} // namespace

// The preview plays through the real player program: play, pause, continue, the end; a DVD
// title letterboxed with its deinterlacer kept.
TEST_F(ZQAppControllerGuiTest, PreviewPlaysThroughThePlayerProgram)
{
    // Plays to a null audio output, so the test needs no sound device and makes no noise.
    qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
    // The checks below need things the interface does not offer, such as openGLView(). With any
    // other kind of player the cast gives null and the test stops.
    auto *control = dynamic_cast<ZQMPlayerProcessControl *>(m_controller->mplayerControl());
    ASSERT_TRUE(control);
    // The list's address also serves as the observer's identity. The callbacks write into this
    // local list, so they are removed with the same address before it goes out of scope.
    QStringList posted;
    for (const QString &name : {kZQMPlayerControlPlaybackDidStart, kZQMPlayerControlPlaybackStatusChanged,
                                kZQMPlayerControlPlaybackDidEnd})
        KWNotificationCenter::defaultCenter().addObserver(&posted, name, [&posted](const KWNotification &n) {
            // Keeps the part of the name before its first space, which is what the checks below
            // compare with.
            posted << n.name.section(QLatin1Char(' '), 0, 0);
        });
    const auto image = [](const char *name) { return KWImageStore::shared().imageNamed(QString::fromLatin1(name)); };
    auto *play = child<KWButton>("playAndStop");
    auto *pause = child<KWButton>("pauseAndGoon");

    const QStringList paths = movieCopies(1);
    m_controller->block_loadVideoNode(
        std::any(std::static_pointer_cast<ZQBasicMediaNode>(KWFileNode::fileNodeWithFile(paths.first()))));
    selectRow(0);
    play->click();
    // The player is a separate process, so its start, its pauses and its end reach this one later
    // and have to be waited for, unlike with the fake player.
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted.contains("ZQMPlayerControlPlaybackDidStart"); }, 30000));
    // The buttons change once the frame size is known.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !control->openGLView()->frame().isNull(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return play->normalImage() == image("right_stop.png"); }, 30000));
    EXPECT_TRUE(control->playbackView()->isVisibleTo(m_window));
    saveScreenshot(m_window, QStringLiteral("preview-file-4x3"));

    pause->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->isPlayerPuased(); }, 30000));
    EXPECT_TRUE(posted.contains("ZQMPlayerControlPlaybackStatusChanged"));
    EXPECT_EQ(pause->normalImage(), image("right_continue.png"));
    pause->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !control->isPlayerPuased(); }, 30000));
    EXPECT_EQ(pause->normalImage(), image("right_pause.png"));

    // Nothing stops the player here: the short clip runs out, and the window must return to its
    // idle state by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted.contains("ZQMPlayerControlPlaybackDidEnd"); }, 30000));
    EXPECT_EQ(play->normalImage(), image("right_playback.png"));
    EXPECT_FALSE(child<QWidget>("durationSlider")->isEnabled());
    EXPECT_FALSE(control->playbackView()->isVisibleTo(m_window));
    KWNotificationCenter::defaultCenter().removeObserver(&posted);
}

// The View menu's Full Screen, and its key, act only while the preview plays: they enter the
// full-screen player and leave it again, from the menu, the key or Escape.
TEST_F(ZQAppControllerGuiTest, FullScreenMenuItemEntersAndLeavesWhileThePreviewPlays)
{
    qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
    auto *control = dynamic_cast<ZQMPlayerProcessControl *>(m_controller->mplayerControl());
    ASSERT_TRUE(control);
    auto *fullScreen = m_window->findChild<QAction *>(QStringLiteral("makeFullScreen"));
    auto *viewMenu = child<QMenu>("viewMenu");
    ASSERT_TRUE(fullScreen && viewMenu);
    // The test presses whatever key the menu item carries, so it follows when the shortcut is
    // changed. An empty one could not be pressed.
    const QKeySequence key = fullScreen->shortcut();
    ASSERT_FALSE(key.isEmpty());
    const auto mode = [&] { return control->playbackMode(); };
    // Application-wide keys reach an active window.
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window));
    // Nothing plays: the item is disabled and the key does nothing.
    EXPECT_FALSE(fullScreen->isEnabled());
    QTest::keySequence(m_window, key);
    EXPECT_EQ(mode(), ZQMPlayerControl::kPlaybackModeWindow);

    m_controller->block_loadVideoNode(
        std::any(std::static_pointer_cast<ZQBasicMediaNode>(KWFileNode::fileNodeWithFile(movieCopies(1).first()))));
    selectRow(0);
    child<KWButton>("playAndStop")->click();
    // Being started is not enough: until a frame has come in, the preview has no picture to show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->isPlayerStarted() && !control->openGLView()->frame().isNull(); }, 30000));
    // Paused, the preview stays up for as long as the test needs.
    child<KWButton>("pauseAndGoon")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->isPlayerPuased(); }, 30000));
    EXPECT_TRUE(fullScreen->isEnabled());

    // The key enters; the player's window covers the screen, without a cursor.
    QTest::keySequence(m_window, key);
    ASSERT_EQ(mode(), ZQMPlayerControl::kPlaybackModeFullScreen);
    // In full-screen mode the same view sits in a top-level window of its own, so window() tells
    // which of the two places it is in. Leaving must bring it back into the main window.
    QWidget *full = control->playbackView()->window();
    EXPECT_NE(full, m_window);
    EXPECT_TRUE(full->isFullScreen());
    EXPECT_TRUE(static_cast<ZQMPlayerView *>(control->playbackView())->isCursorHidden());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(full));
    saveScreenshot(full, QStringLiteral("full-screen-player"));
    // The same key leaves from the full-screen window.
    QTest::keySequence(full, key);
    EXPECT_EQ(mode(), ZQMPlayerControl::kPlaybackModeWindow);
    EXPECT_EQ(control->playbackView()->window(), m_window);

    // The menu item, chosen with the mouse, enters; Escape leaves.
    QMenuBar *bar = qobject_cast<QMainWindow *>(m_window.data())->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(viewMenu->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewMenu->isVisible(); }, 30000));
    // The entry's place is given in the menu's coordinates, so the menu is the target of the
    // click.
    QTest::mouseClick(viewMenu, Qt::LeftButton, {}, viewMenu->actionGeometry(fullScreen).center());
    ASSERT_EQ(mode(), ZQMPlayerControl::kPlaybackModeFullScreen);
    QTest::keyClick(control->playbackView(), Qt::Key_Escape);
    EXPECT_EQ(mode(), ZQMPlayerControl::kPlaybackModeWindow);

    // A paused player never reaches its end, so it is stopped by hand. Both the end of the process
    // and the disabled menu item are waited for.
    child<KWButton>("playAndStop")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->playerPid() == 0 && !fullScreen->isEnabled(); }, 30000));
}

// A 16:9 DVD title plays letterboxed, its deinterlacer merged with the fixed filter; a title
// chosen in the list plays with Play.
TEST_F(ZQAppControllerGuiTest, PreviewPlaysADVDTitleLetterboxed)
{
    qputenv("VELMORA_PLAYER_AUDIO_OUT", "null");
    auto *control = dynamic_cast<ZQMPlayerProcessControl *>(m_controller->mplayerControl());
    ASSERT_TRUE(control);
    QStringList posted;
    KWNotificationCenter::defaultCenter().addObserver(&posted, kZQMPlayerControlPlaybackDidStart,
                                                      [&posted](const KWNotification &n) { posted << n.name; });
    auto *play = child<KWButton>("playAndStop");
    listDVD();
    selectRow(0);
    play->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->playerPid() != 0 && !posted.isEmpty(); }, 30000));
    // The player program runs MPlayer as a child process, whose options are read from /proc. The
    // arguments there are each ended by a NUL; turned into spaces they can be searched as one
    // line, the last one also followed by a space. Without a readable child the result is empty.
    const auto mplayerCommand = [&] {
        QByteArray command;
        for (const pid_t child : velmora::test::childrenOf(pid_t(control->playerPid()))) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(child));
            if (cmdline.open(QIODevice::ReadOnly))
                command = cmdline.readAll().replace('\0', ' ');
        }
        return command;
    };
    // Checks that both filters stand in one -vf option. The spaces around it keep a longer filter
    // list from passing.
    EXPECT_TRUE(mplayerCommand().contains(" -vf yadif=0,screenshot ")) << mplayerCommand().constData();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !control->openGLView()->frame().isNull(); }, 30000));
    // The picture's aspect comes with the player's identify lines, which may follow the first frame.
    const auto wide = [&] {
        // The size is empty until the player has told it, so the height is checked before dividing
        // by it. A display size of 1024x576 gives 1.778 and passes, while 4:3 gives 1.333 and
        // fails.
        const QSizeF display = control->displaySize();
        return display.height() > 0 && std::abs(display.width() / display.height() - 16.0 / 9.0) < 0.01;
    };
    EXPECT_TRUE(QTest::qWaitFor(wide, 30000)) << control->displaySize().width() << "x" << control->displaySize().height();
    saveScreenshot(m_window, QStringLiteral("preview-dvd-16x9"));
    // While something plays the same button is Stop. The wait for process number 0 makes sure the
    // second start below is not mistaken for the first.
    play->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->playerPid() == 0; }, 30000));

    // A chosen title's row: Play plays that title.
    ZQMediaTableView *table = m_controller->tableView();
    const auto third = table->mediaNodeAtPath(ZQMediaPath(0, 2));
    ASSERT_TRUE(third);
    table->cellSelectedAppendPostOut(table->recordForItem(third.get()), false, true);
    ASSERT_TRUE(play->isEnabled());
    // Empties the record of the first start, which would otherwise satisfy the next wait at once.
    posted.clear();
    play->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->playerPid() != 0 && !posted.isEmpty(); }, 30000));
    // The title is played through the title reader, whose picture does not stand still at a chapter.
    EXPECT_TRUE(mplayerCommand().contains("dvd://3 ")) << mplayerCommand().constData();
    // The item marked as playing is the DVD that holds the title, so it is asked through the
    // title's parent.
    EXPECT_TRUE(third->parent()->isPlaying());
    play->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->playerPid() == 0; }, 30000));
    KWNotificationCenter::defaultCenter().removeObserver(&posted);
}
