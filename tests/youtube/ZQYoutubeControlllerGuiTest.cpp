// The online-video window against the local test server: Download Now and Stop All, a job added
// during a run, Skip, removing a waiting row, clearing, the end-of-run power-off and folder,
// closing with the quit warning (also during a merge), the files handed to the task list, a
// resumed row, a download folder that cannot be made, a hang-up during a download, the update
// check, the preview's controls before playing and the video view's place.

#include "CustomerTable/KWButton.h"
#include "CustomerTable/ZQSlider.h"
#include "mainwindow/KWAnimation.h"
#include "mainwindow/KWUpdateViewController.h"
#include "mainwindow/ZQAppController.h"
#include "mainwindow/ZQNotificationNames.h"
#include "mainwindow/ZelkVideoConverterAppDelegate.h"
#include "platform/KWHTTPClient.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWPlatformActions.h"
#include "settings/KWSetting.h"
#include "settings/ZQVideoDownloadSetting.h"
#include "support/GuiTestSupport.h"
#include "support/KWTestHTTPServer.h"
#include "support/KWTestOnlineVideo.h"
#include "support/TestSupport.h"
#include "youtube/KWYoutubeCell.h"
#include "youtube/KWYoutubeDownloadManager.h"
#include "youtube/KWYoutubeImageView.h"
#include "youtube/KWYoutubeParseController.h"
#include "youtube/ZQButton.h"
#include "youtube/ZQProgressBar.h"
#include "youtube/ZQOVPlayerControl.h"
#include "youtube/ZQPreloadSlider.h"
#include "youtube/ZQVideoDownloadOption.h"
#include "youtube/ZQYoutubeControlller.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QThreadPool>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <csignal>

namespace {

using velmora::test::KWTestHTTPServer;
using velmora::test::kRunHangGuardMs;

// With VELMORA_SCREENSHOT_DIR set, saves a picture of the widget there for a person to look at.
using velmora::test::saveScreenshot;

class ZQYoutubeControlllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        velmora::test::clearProxyVariables();
        KWSetAnimationTimeScale(0);
        m_fake = std::make_shared<KWFakePlatformActions>();
        KWPlatformActions::setShared(m_fake);
        m_setting = KWSetting::shareSetting()->downloadSetting();
        m_setting->setIsSpeedLimited(false);
        m_setting->setIsProxyEnabled(false);
        m_setting->setIsAdd2ListOrCopy2iTunes(true);
        m_setting->setIsFinishedShutdown(false);
        m_setting->setDonotShowQuitWarningAgain(false);
        m_folder = velmora::test::makeTempDir();
        m_controller = std::make_unique<ZQYoutubeControlller>();
        m_controller->setDestFolderPath(m_folder);
        m_controller->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_controller->window()));
    }
    void TearDown() override
    {
        KWYoutubeDownloadManager::cancelAll();
        m_controller.reset();
        m_setting->setIsSpeedLimited(false);
        KWHTTPClient::setMaxBandwidthPerSecond(0);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        KWPlatformActions::setShared(nullptr);
    }

    // A job whose one stream is served under the name; gated streams wait for releaseGate().
    std::shared_ptr<KWYoutubeNode> addJob(const QString &name, bool gated = false, int bytes = 48 * 1024)
    {
        KWTestHTTPServer::Resource resource;
        resource.body = QByteArray(bytes, char('a' + m_jobs.size()));
        resource.contentType = "video/mp4";
        resource.gated = gated;
        m_server.setResource("/" + name.toLatin1() + ".mp4", resource);
        auto segment = std::make_shared<KWYoutubeVideoSegment>();
        segment->setContainerFormat(QStringLiteral("mp4"));
        segment->setVideoFormat(QStringLiteral("h264"));
        segment->setResolution(360);
        segment->setVideoSize(resource.body.size());
        segment->setVideoURLs({m_server.url(QLatin1Char('/') + name + QStringLiteral(".mp4"))});
        segment->setIsSelected(true);
        auto link = KWYoutubeLinkNode::linkNode();
        link->setTitle(name);
        link->setSourceURL(QStringLiteral("https://video.example/watch?v=") + name);
        link->setVideosSegments({segment});
        m_controller->addDownloadJob(link, QImage());
        auto job = m_controller->youtubeTable()->dataSource().last();
        QObject::connect(job->notifier(), &ZQYoutubeNodeNotifier::stateChanged,
                         [this, name](int state) { m_states[name] << state; });
        m_jobs << job;
        return job;
    }

    // A job that stays downloading: a large stream received at the speed limit, which only
    // this job's transfer keeps (the next transfer takes the setting as it is then).
    std::shared_ptr<KWYoutubeNode> addSlowJob(const QString &name)
    {
        return addJob(name, false, 4 * 1024 * 1024);
    }
    // Starts the run with the slow job first and waits until it receives.
    bool startWithSlowJob(const std::shared_ptr<KWYoutubeNode> &slow)
    {
        m_setting->setIsSpeedLimited(true);
        clickDownloadNow();
        const bool downloading = waitForState(slow, KWYoutubeNodeStateDownloading);
        m_setting->setIsSpeedLimited(false);
        return downloading;
    }

    void clickDownloadNow() { m_controller->downloadNowButton()->click(); }
    QString buttonTitle() const { return m_controller->downloadNowButton()->title(); }

    bool waitForRunEnd()
    {
        return QTest::qWaitFor([] { return !KWYoutubeDownloadManager::isYoutubeDownloaderDownloading(); },
                               kRunHangGuardMs);
    }
    bool waitForState(const std::shared_ptr<KWYoutubeNode> &job, int state)
    {
        return QTest::qWaitFor([&] { return job->state() == state; }, kRunHangGuardMs);
    }
    bool requested(const QString &name) const
    {
        for (const auto &request : m_server.requests()) {
            if (request.path == "/" + name.toLatin1() + ".mp4")
                return true;
        }
        return false;
    }
    // In the download manager's queue (waiting or running).
    static bool queued(const std::shared_ptr<KWYoutubeNode> &job)
    {
        const KWYoutubeDownloadManager *manager = KWYoutubeDownloadManager::sharedManager();
        return manager && manager->downloadJobs().contains(job);
    }
    int powerOffs() const { return int(m_fake->calls().count(QStringLiteral("powerOff"))); }

    KWTestHTTPServer m_server;
    std::shared_ptr<KWFakePlatformActions> m_fake;
    std::shared_ptr<ZQVideoDownloadSetting> m_setting;
    std::unique_ptr<ZQYoutubeControlller> m_controller;
    QList<std::shared_ptr<KWYoutubeNode>> m_jobs;
    QMap<QString, QList<int>> m_states;
    QString m_folder;
};

TEST_F(ZQYoutubeControlllerTest, DownloadNowRunsTheRowsAndHandsOverTheFilesInOrder)
{
    auto first = addJob(QStringLiteral("First"), true);
    auto second = addJob(QStringLiteral("Second"));
    EXPECT_EQ(m_controller->youtubeTable()->dataSource().size(), 2);
    EXPECT_EQ(first->state(), KWYoutubeNodeStateIdle);
    EXPECT_FALSE(queued(first)) << "added while idle: waits for Download Now";

    clickDownloadNow();
    EXPECT_EQ(buttonTitle(), QStringLiteral("Stop All"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_server.heldCount() > 0; }, kRunHangGuardMs));
    EXPECT_EQ(first->state(), KWYoutubeNodeStateWaiting);
    EXPECT_EQ(first->cell()->stateField()->text(), QStringLiteral("Wait for download"));
    EXPECT_TRUE(queued(second));
    // Added during the run: queued at once.
    auto third = addJob(QStringLiteral("Third"));
    EXPECT_TRUE(queued(third));

    EXPECT_NE(first->state(), KWYoutubeNodeStateFinished) << "the server still holds the body";
    m_server.releaseGate();
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(m_states[QStringLiteral("First")], (QList<int>{1, 2, 3}));
    EXPECT_EQ(buttonTitle(), QStringLiteral("Download Now"));
    EXPECT_FALSE(m_controller->isDownloadStarted());
    EXPECT_EQ(powerOffs(), 0) << "shut-down is off";
    QTest::qWait(150);   // past the rows' delayed first update
    for (const auto &job : {first, second, third})
        EXPECT_EQ(job->cell()->stateField()->text(), QStringLiteral("Finished"));
    const QStringList expected{first->outputFile(), second->outputFile(), third->outputFile()};
    EXPECT_EQ(m_controller->fileListNeedToConvert(), expected);
    for (const QString &path : expected)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();

    // Only finished rows: nothing starts.
    const int requests = int(m_server.requests().size());
    clickDownloadNow();
    EXPECT_EQ(buttonTitle(), QStringLiteral("Download Now"));
    EXPECT_FALSE(KWYoutubeDownloadManager::isYoutubeDownloaderDownloading());
    QTest::qWait(200);
    EXPECT_EQ(m_server.requests().size(), requests);
    EXPECT_EQ(third->state(), KWYoutubeNodeStateFinished);

    // With the box off, nothing is handed over.
    m_controller->extFuncCheckButton()->setChecked(false);
    EXPECT_TRUE(m_controller->fileListNeedToConvert().isEmpty());
}

TEST_F(ZQYoutubeControlllerTest, AnAddressAcceptedInTheAddURLSheetBecomesARow)
{
    velmora::test::KWTestPluginControl plugin;
    KWYoutubeParseController::setDylibPathForTesting(plugin.path());
    m_controller->userWantAddNewURL();
    KWYoutubeParseController *sheet = m_controller->parseController();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->panel()->isVisible(); }, 30000));
    EXPECT_EQ(sheet->panel()->parentWidget(), m_controller->window());

    sheet->youtubeURLAddress()->setText(velmora::test::testPluginPage(
        QStringLiteral("title\tFrom the sheet\nduration\t90\nstream\t2097152\th264\tmp4\t360\t")
        + m_server.url(QStringLiteral("/sheet.mp4")) + QLatin1Char('\n')));
    QTest::mouseClick(sheet->analyzeButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->okButton()->isEnabled(); }, kRunHangGuardMs));
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);

    // The row comes with the sheet's hand-over, 0.25 s after it closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->youtubeTable()->dataSource().size() == 1; }, kRunHangGuardMs));
    EXPECT_EQ(m_controller->youtubeTable()->dataSource().first()->youtubeLink()->title(), QStringLiteral("From the sheet"));
    EXPECT_FALSE(sheet->panel()->isVisible());

    EXPECT_TRUE(QTest::qWaitFor([&] { return plugin.uninstallCalls() == plugin.initializeCalls(); }, kRunHangGuardMs));
    KWYoutubeParseController::setDylibPathForTesting(QString());
}

// A stream whose server told no size reads "N/A" in the sheet's table, in the row's pop-up and
// as the row's total, never "0.00", which reads as an empty video; a known size beside it keeps
// its figures.
TEST_F(ZQYoutubeControlllerTest, AStreamOfUnknownSizeReadsNotApplicableInTheSheetAndTheRow)
{
    velmora::test::KWTestPluginControl plugin;
    KWYoutubeParseController::setDylibPathForTesting(plugin.path());
    QTest::mouseClick(m_controller->addNewButton(), Qt::LeftButton);
    KWYoutubeParseController *sheet = m_controller->parseController();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->panel()->isVisible(); }, kRunHangGuardMs));
    sheet->youtubeURLAddress()->setText(velmora::test::testPluginPage(
        QStringLiteral("title\tUnsized\nduration\t90\nstream\t0\th264\tmp4\t720\t")
        + m_server.url(QStringLiteral("/unsized.mp4")) + QStringLiteral("\nstream\t3145728\th264\tmp4\t360\t")
        + m_server.url(QStringLiteral("/sized.mp4")) + QLatin1Char('\n')));
    QTest::mouseClick(sheet->analyzeButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->videoList()->rowCount() == 2; }, kRunHangGuardMs));
    EXPECT_EQ(sheet->videoList()->item(0, 2)->text(), QStringLiteral("N/A"));
    EXPECT_EQ(sheet->videoList()->item(1, 2)->text(), QStringLiteral("3.00 M"));
    saveScreenshot(sheet->panel(), QStringLiteral("add-url-sheet-unknown-size"));
    // The unsized stream is the one chosen.
    const QRect first = sheet->videoList()->visualItemRect(sheet->videoList()->item(0, 1));
    QTest::mouseClick(sheet->videoList()->viewport(), Qt::LeftButton, {}, first.center());
    ASSERT_TRUE(sheet->okButton()->isEnabled());
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->youtubeTable()->dataSource().size() == 1; }, kRunHangGuardMs));

    const auto job = m_controller->youtubeTable()->dataSource().first();
    ASSERT_TRUE(job->selectedSgmt());
    EXPECT_EQ(job->selectedSgmt()->videoSize(), 0.0);
    KWYoutubeCell *row = job->cell();
    ASSERT_TRUE(row);
    ASSERT_EQ(row->videoInfo()->count(), 2);
    EXPECT_TRUE(row->videoInfo()->itemText(0).endsWith(QStringLiteral("\tSize:N/A"))) << row->videoInfo()->itemText(0).toStdString();
    EXPECT_TRUE(row->videoInfo()->itemText(1).endsWith(QStringLiteral("\tSize:3.0Mb"))) << row->videoInfo()->itemText(1).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return row->stateField()->text() == QStringLiteral("0.00/N/A Mb"); }, kRunHangGuardMs))
        << row->stateField()->text().toStdString();
    // Bytes arriving count up against the unknown total.
    job->setState(KWYoutubeNodeStateDownloading);
    job->setDownloadSize(3 * 1048576);
    EXPECT_EQ(row->stateField()->text(), QStringLiteral("3.00/N/A Mb"));
    job->setState(KWYoutubeNodeStateIdle);
    EXPECT_EQ(row->stateField()->text(), QStringLiteral("3.00/N/A M"));
    saveScreenshot(m_controller->window(), QStringLiteral("online-video-unknown-size-row"));

    EXPECT_TRUE(QTest::qWaitFor([&] { return plugin.uninstallCalls() == plugin.initializeCalls(); }, kRunHangGuardMs));
    KWYoutubeParseController::setDylibPathForTesting(QString());
}

TEST_F(ZQYoutubeControlllerTest, StopAllNeverPowersOffAndACompletedRunDoes)
{
    m_setting->setIsFinishedShutdown(true);
    m_setting->setIsFinishedOpenTarget(true);
    const auto folderOpens = [this] { return int(m_fake->calls().count(QStringLiteral("openPath ") + m_folder)); };
    auto job = addSlowJob(QStringLiteral("Slow"));
    auto waiting = addJob(QStringLiteral("Next"));
    ASSERT_TRUE(startWithSlowJob(job));
    clickDownloadNow();   // Stop All
    EXPECT_EQ(job->state(), KWYoutubeNodeStateIdle);
    EXPECT_EQ(waiting->state(), KWYoutubeNodeStateIdle);
    EXPECT_EQ(buttonTitle(), QStringLiteral("Download Now"));
    EXPECT_FALSE(KWYoutubeDownloadManager::isYoutubeDownloaderDownloading());
    EXPECT_EQ(powerOffs(), 0);
    EXPECT_EQ(folderOpens(), 0);

    clickDownloadNow();
    EXPECT_EQ(buttonTitle(), QStringLiteral("Stop All"));
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(job->state(), KWYoutubeNodeStateFinished);
    EXPECT_EQ(waiting->state(), KWYoutubeNodeStateFinished);
    EXPECT_EQ(powerOffs(), 1);
    EXPECT_EQ(folderOpens(), 1);
}

TEST_F(ZQYoutubeControlllerTest, SkipStartsTheNextRowAndARemovedWaitingRowNeverDownloads)
{
    auto held = addSlowJob(QStringLiteral("Slow"));
    auto removed = addJob(QStringLiteral("Removed"));
    auto next = addJob(QStringLiteral("Next"));
    ASSERT_TRUE(startWithSlowJob(held));
    ASSERT_TRUE(queued(removed));

    removed->cell()->removeButton()->click();
    EXPECT_FALSE(m_controller->youtubeTable()->dataSource().contains(removed));

    held->cell()->skipButton()->click();
    EXPECT_EQ(held->cell()->stateField()->text(), QStringLiteral("Skipped"));
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(next->state(), KWYoutubeNodeStateFinished);
    EXPECT_EQ(m_states[QStringLiteral("Next")].mid(0, 3), (QList<int>{1, 2, 3}));
    EXPECT_FALSE(requested(QStringLiteral("Removed")));
    EXPECT_NE(removed->state(), KWYoutubeNodeStateFinished);
    EXPECT_EQ(m_controller->fileListNeedToConvert(), QStringList{next->outputFile()});
}

TEST_F(ZQYoutubeControlllerTest, ClearFinishedAndClearAll)
{
    auto done = addJob(QStringLiteral("Done"));
    clickDownloadNow();
    ASSERT_TRUE(waitForRunEnd());
    ASSERT_EQ(done->state(), KWYoutubeNodeStateFinished);
    auto held = addSlowJob(QStringLiteral("Slow"));
    auto idle = addJob(QStringLiteral("Idle"));
    ASSERT_TRUE(startWithSlowJob(held));
    EXPECT_TRUE(queued(idle));
    EXPECT_EQ(done->state(), KWYoutubeNodeStateFinished);
    saveScreenshot(m_controller->window(), QStringLiteral("youtube-window-rows"));

    m_controller->userWantCleanFinished();
    EXPECT_TRUE(m_controller->youtubeTable()->dataSource() == (QList<std::shared_ptr<KWYoutubeNode>>{held, idle}));

    m_controller->userWantCleanAll();
    QMessageBox *alert = m_controller->currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("Are you sure you want to remove all download jobs?"));
    alert->button(QMessageBox::Cancel)->click();
    EXPECT_EQ(m_controller->youtubeTable()->dataSource().size(), 2);
    EXPECT_TRUE(KWYoutubeDownloadManager::isYoutubeDownloaderDownloading());

    m_controller->userWantCleanAll();
    ASSERT_TRUE(m_controller->currentAlert());
    m_controller->currentAlert()->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(m_controller->youtubeTable()->dataSource().isEmpty());
    EXPECT_FALSE(KWYoutubeDownloadManager::isYoutubeDownloaderDownloading());
    EXPECT_EQ(buttonTitle(), QStringLiteral("Download Now"));
}

TEST_F(ZQYoutubeControlllerTest, ClosingWarnsAboutUnfinishedRowsUnlessSuppressed)
{
    int closes = 0;
    const auto token = KWNotificationCenter::defaultCenter().addObserver(
        nullptr, kZQYoutubeWindowWillCloseNotification, [&closes](const KWNotification &) { ++closes; });
    addJob(QStringLiteral("Waiting"));
    QWidget *window = m_controller->window();
    window->close();
    EXPECT_TRUE(window->isVisible());
    QMessageBox *alert = m_controller->currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("Are you sure you want to quit Velmora?"));
    ASSERT_TRUE(alert->checkBox());
    saveScreenshot(alert, QStringLiteral("youtube-quit-warning"));
    alert->button(QMessageBox::Cancel)->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(closes, 0);

    m_setting->setDonotShowQuitWarningAgain(true);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(m_controller->currentAlert(), nullptr);
    KWNotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(ZQYoutubeControlllerTest, QuitWarningOKStopsEverythingAndCloses)
{
    int closes = 0;
    const auto token = KWNotificationCenter::defaultCenter().addObserver(
        nullptr, kZQYoutubeWindowWillCloseNotification, [&closes](const KWNotification &) { ++closes; });
    auto held = addSlowJob(QStringLiteral("Slow"));
    ASSERT_TRUE(startWithSlowJob(held));
    m_controller->window()->close();
    ASSERT_TRUE(m_controller->currentAlert());
    m_controller->currentAlert()->checkBox()->setChecked(true);
    m_controller->currentAlert()->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(KWYoutubeDownloadManager::isYoutubeDownloaderDownloading());
    EXPECT_TRUE(m_controller->youtubeTable()->dataSource().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return closes == 1; }, 30000));
    EXPECT_FALSE(m_controller->window()->isVisible());
    EXPECT_TRUE(m_setting->donotShowQuitWarningAgain());
    EXPECT_EQ(powerOffs(), 0);
    KWNotificationCenter::defaultCenter().removeObserver(token);
}

// A hang-up (the terminal that started the program was closed) during a download stops it as Stop
// All does, and the program quits at once: the rows wait again, nothing powers off, nothing
// reaches the download folder, and the partial file stays in the Downloads folder, from which the
// next run continues.
TEST_F(ZQYoutubeControlllerTest, AHangUpStopsTheDownloadsAsStopAllDoesAndKeepsThePartialFile)
{
    m_setting->setIsFinishedShutdown(true);
    auto job = addSlowJob(QStringLiteral("HungUp"));
    KWTestHTTPServer::Resource resource = m_server.resource("/HungUp.mp4");
    resource.etag = "\"hung-up\"";
    m_server.setResource("/HungUp.mp4", resource);
    auto waiting = addJob(QStringLiteral("Waiting"));
    ASSERT_TRUE(startWithSlowJob(job));
    // Some of the stream is in the partial file.
    ASSERT_TRUE(QTest::qWaitFor([&job] { return job->downloadSize() > 0; }, kRunHangGuardMs));

    ZQAppController application;
    application.setYoutube(std::shared_ptr<ZQAppPluginProtocol>(std::shared_ptr<void>(), m_controller.get()));
    ZelkVideoConverterAppDelegate delegate;
    delegate.setAppController(&application);
    int terminations = 0;
    delegate.setTerminator([&terminations] { ++terminations; });
    delegate.quitOnSignals();
    ASSERT_EQ(::kill(::getpid(), SIGHUP), 0);
    ASSERT_TRUE(QTest::qWaitFor([&terminations] { return terminations > 0; }, kRunHangGuardMs));
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(job->state(), KWYoutubeNodeStateIdle);
    EXPECT_EQ(waiting->state(), KWYoutubeNodeStateIdle);
    EXPECT_FALSE(KWYoutubeDownloadManager::isYoutubeDownloaderDownloading());
    EXPECT_EQ(buttonTitle(), QStringLiteral("Download Now"));
    EXPECT_EQ(powerOffs(), 0);
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    const QString partial =
        KWYoutubeDownloadManager::sharedManager()->tempDownloadDir() + QStringLiteral("/HungUp.mp4.zelkdownload");
    const qint64 kept = QFileInfo(partial).size();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, resource.body.size());

    clickDownloadNow();
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(job->state(), KWYoutubeNodeStateFinished);
    EXPECT_EQ(velmora::test::readFile(m_folder + QStringLiteral("/HungUp.mp4")), resource.body);
    qint64 continuedFrom = -1;
    for (const auto &request : m_server.requests()) {
        if (request.path == "/HungUp.mp4" && request.range.startsWith("bytes="))
            continuedFrom = request.range.mid(6).chopped(1).toLongLong();
    }
    EXPECT_GE(continuedFrom, kept);
}

TEST_F(ZQYoutubeControlllerTest, PreviewShowsTheLogoAndPlayFollowsTheSelection)
{
    ZQOVPlayerControl *preview = m_controller->ovPlaybackControl();
    const auto check = [&](bool selected) {
        EXPECT_EQ(preview->status(), 0);
        EXPECT_TRUE(preview->logo()->isVisible());
        EXPECT_FALSE(preview->openglView()->isVisible());
        EXPECT_EQ(m_controller->ytPlayStop()->isEnabled(), selected);
        EXPECT_FALSE(m_controller->ytPauseGoon()->isEnabled());
        EXPECT_FALSE(m_controller->snapshotButton()->isEnabled());
        EXPECT_FALSE(m_controller->ytDurationControl()->isEnabled());
        EXPECT_EQ(m_controller->ytDurationControl()->value(), 0);
    };
    check(false);
    EXPECT_FALSE(preview->logo()->image().isNull());
    EXPECT_EQ(m_controller->ytVolumeControl()->value(), m_setting->volume());

    auto job = addJob(QStringLiteral("Selected"));
    QTest::mouseClick(job->cell(), Qt::LeftButton, {}, QPoint(300, 5));
    EXPECT_TRUE(job->cell()->isSelected());
    EXPECT_TRUE(m_controller->isCanPlayback());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->ytPlayStop()->isEnabled(); }, 30000));
    check(true);
}

TEST_F(ZQYoutubeControlllerTest, VideoViewFollowsTheWindowHeight)
{
    QWidget *window = m_controller->window();
    QWidget *video = m_controller->ovPlaybackControl()->openglView();
    for (const auto &[height, fromBottom] : {std::pair{658, 240}, std::pair{758, 290}}) {
        SCOPED_TRACE(height);
        window->resize(window->width(), height);
        m_controller->trackVideoWindowFrame();
        EXPECT_EQ(window->height() - (video->geometry().y() + video->height()), fromBottom);
    }
}

TEST_F(ZQYoutubeControlllerTest, OptionsSheetChangesTheDownloadFolder)
{
    m_controller->userWantOptionSetting();
    ZQVideoDownloadOption *options = m_controller->downloadOptionController();
    ASSERT_TRUE(options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return options->optionPanel()->isVisible(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return options->optionPanel()->height() == ZQVideoDownloadOption::kHeightProxyOff; }, 30000));
    saveScreenshot(options->optionPanel(), QStringLiteral("youtube-options-275"));
    options->enableProxySegment(0)->click();
    saveScreenshot(options->optionPanel(), QStringLiteral("youtube-options-300"));
    const QString folder = velmora::test::makeTempDir();
    options->targetOpenPanelDidEnd(true, folder);
    EXPECT_EQ(m_controller->destFolderPath(), folder);
    EXPECT_EQ(m_setting->downloadTarget(), folder);
    options->enableProxySegment(1)->click();
    options->done()->click();
    EXPECT_FALSE(options->optionPanel()->isVisible());
}

TEST_F(ZQYoutubeControlllerTest, ClosingDuringAMergeWarnsAndTheMergedFileReachesTheList)
{
    // A stand-in ffmpeg holds the merge until the gate file exists.
    const QString gate = m_folder + ".gate";
    const QString ffmpeg = velmora::test::writeFile(m_folder + ".ffmpeg",
                                                    "#!/bin/sh\n: > '" + gate.toUtf8() + ".started'\nwhile [ ! -e '"
                                                        + gate.toUtf8() + "' ]; do sleep 0.02; done\nexec ffmpeg \"$@\"\n");
    QFile::setPermissions(ffmpeg, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    velmora::test::EnvironmentOverride stand("VELMORA_FFMPEG", ffmpeg.toUtf8());

    auto job = addJob(QStringLiteral("Song"));
    KWTestHTTPServer::Resource video;
    video.body = velmora::test::readFile(velmora::test::testMedia().h264Mp4);
    m_server.setResource("/Song.mp4", video);
    KWTestHTTPServer::Resource audio;
    audio.body = velmora::test::readFile(velmora::test::testMedia().aacM4a);
    m_server.setResource("/Song-audio.m4a", audio);
    job->youtubeLink()->setBiggestSizeOfAudioStream({m_server.url(QStringLiteral("/Song-audio.m4a"))});

    clickDownloadNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(gate + ".started"); }, kRunHangGuardMs));
    EXPECT_EQ(job->state(), KWYoutubeNodeStateDownloading);
    EXPECT_NE(job->cell()->stateField()->text(), QStringLiteral("Finished"));

    // Closing warns; the user stays.
    QWidget *window = m_controller->window();
    window->close();
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(m_controller->currentAlert());
    m_controller->currentAlert()->button(QMessageBox::Cancel)->click();

    velmora::test::writeFile(gate, "go");
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(job->state(), KWYoutubeNodeStateFinished);
    EXPECT_EQ(job->cell()->stateField()->text(), QStringLiteral("Finished"));
    const QString merged = m_folder + "/Song.mp4";
    EXPECT_GT(QFileInfo(merged).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(m_folder + "/Song[VideoStream].mp4"));

    // Now it closes without a word and hands the merged file over.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(m_controller->fileListNeedToConvert(), QStringList{merged});
}

TEST_F(ZQYoutubeControlllerTest, AResumedRowCountsFromItsOffsetAndEndsFinished)
{
    // The first run is cut after 20,000 bytes; the second continues from there. The announced
    // size differs from the bytes that arrive, as it often does.
    auto job = addJob(QStringLiteral("Resumed"));
    KWTestHTTPServer::Resource resource = m_server.resource("/Resumed.mp4");
    resource.etag = "\"resumed\"";
    resource.cutAfter = 20000;
    m_server.setResource("/Resumed.mp4", resource);
    job->selectedSgmt()->setVideoSize(resource.body.size() + 1000);

    clickDownloadNow();
    ASSERT_TRUE(waitForRunEnd());
    ASSERT_EQ(job->state(), KWYoutubeNodeStateIdle);   // failed, and reset at the run's end

    resource.cutAfter = -1;
    m_server.setResource("/Resumed.mp4", resource);
    QList<qint64> counts;
    QObject::connect(job->notifier(), &ZQYoutubeNodeNotifier::downloadSizeChanged, [&](qint64 bytes) {
        if (bytes > 0)
            counts << bytes;
    });
    clickDownloadNow();
    ASSERT_TRUE(waitForRunEnd());
    ASSERT_EQ(job->state(), KWYoutubeNodeStateFinished);
    EXPECT_EQ(m_server.requests().last().range, "bytes=20000-");
    // From the first answer on, the count includes the 20,000 bytes already there; it reaches
    // everything the file holds, then the announced size.
    ASSERT_GE(counts.size(), 2);
    EXPECT_GE(counts.first(), 20000);
    EXPECT_TRUE(counts.contains(resource.body.size()));
    EXPECT_EQ(counts.last(), resource.body.size() + 1000);
    EXPECT_EQ(job->cell()->stateField()->text(), QStringLiteral("Finished"));
    EXPECT_DOUBLE_EQ(job->cell()->progressbar()->doubleValue(), 1.0);
}

TEST_F(ZQYoutubeControlllerTest, ADownloadFolderThatCannotBeMadeIsRefusedAtTheStart)
{
    auto job = addJob(QStringLiteral("Nowhere"));
    // A missing folder is made.
    m_controller->setDestFolderPath(m_folder + "/new/inner");
    clickDownloadNow();
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(job->state(), KWYoutubeNodeStateFinished);
    EXPECT_TRUE(QFileInfo::exists(m_folder + "/new/inner/Nowhere.mp4"));

    // One under a file cannot be: nothing starts and the user is told.
    auto next = addJob(QStringLiteral("Refused"));
    velmora::test::writeFile(m_folder + "/file", "x");
    m_controller->setDestFolderPath(m_folder + "/file/inner");
    clickDownloadNow();
    EXPECT_FALSE(KWYoutubeDownloadManager::isYoutubeDownloaderDownloading());
    EXPECT_EQ(next->state(), KWYoutubeNodeStateIdle);
    EXPECT_EQ(buttonTitle(), QStringLiteral("Download Now"));
    ASSERT_TRUE(m_controller->currentAlert());
    EXPECT_TRUE(m_controller->currentAlert()->text().contains(m_folder + "/file/inner"));
    m_controller->currentAlert()->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(requested(QStringLiteral("Refused")));
}

TEST_F(ZQYoutubeControlllerTest, ARunThatEndsByItselfOpensTheFolderAndCheckForUpdatesChecks)
{
    m_setting->setIsFinishedOpenTarget(true);
    addJob(QStringLiteral("Opened"));
    clickDownloadNow();
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(m_fake->calls().count("openPath " + m_folder), 1);

    // Stop All is no end: the folder stays closed.
    auto slow = addSlowJob(QStringLiteral("Stopped"));
    ASSERT_TRUE(startWithSlowJob(slow));
    clickDownloadNow();
    EXPECT_EQ(m_fake->calls().count("openPath " + m_folder), 1);

    // The update check runs as a sheet on this window (no update address here: it says so).
    QTest::mouseClick(m_controller->checkNewVersionButton(), Qt::LeftButton);
    ASSERT_TRUE(m_controller->updateController());
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_controller->updateController()->panel()->isVisible(); }, 30000));
    // The check ends (the address answers nothing) before the sheet is closed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_controller->updateController()->internetFailed()->isVisible(); }, 30000));
    m_controller->updateController()->onQuitUpdateView();
}

} // namespace
