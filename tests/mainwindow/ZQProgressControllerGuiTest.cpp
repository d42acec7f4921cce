// The progress sheet's lines without engines: a stand-in job loop and progress dictionary drive
// the percent, the remaining time and its clock, Stop at every stage, the item lines of DVD
// titles, merged titles and ISO backups, the two pages, and the end of the run.

#include "mainwindow/KWAnimation.h"
#include "imageToVideo/ImgEncodeProgressView.h"
#include "mainwindow/ZQAppController.h"
#include "mainwindow/ZQProgressController.h"
#include "convertAndProfile/ConvertManagerTestSupport.h"
#include "model/KWFileGroupNode.h"
#include "platform/KWNotificationCenter.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QTime>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <atomic>
#include <future>

using namespace velmora::test;

namespace {

class ZQProgressControllerGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KWSetAnimationTimeScale(0);
        // The remaining time runs on the test's clock, which moves only when a test moves it.
        ZQProgressController::setClockForTesting([this] { return m_nowMs.load(); });
        setManagerSettings(makeTempDir());
        m_window.resize(600, 400);
        m_window.show();
        KWNotificationCenter::defaultCenter().addObserver(this, kZQProgressDidEndNotification,
                                                          [this](const KWNotification &n) {
                                                              m_ends.append(std::any_cast<int>(n.object));
                                                          });
    }
    void TearDown() override
    {
        release();
        KWNotificationCenter::defaultCenter().removeObserver(this);
        ZQProgressController::setClockForTesting(nullptr);
    }
    // Moves the sheet's clock on.
    void pass(qint64 ms) { m_nowMs += ms; }

    // Opens the sheet with a job loop that waits until release() and a progress getter that
    // answers m_info.
    void open(int page = kZQProgressVideoPage, std::function<void(ZQProgressController &)> job = {})
    {
        m_sheet.showWithInWindow(
            &m_window,
            [this, job] {
                if (job)
                    job(m_sheet);
                m_released.get_future().wait();
            },
            [this] { return m_info; }, [this] { ++m_interrupts; }, page, nullptr);
    }
    void release()
    {
        if (!m_releasedSet) {
            m_releasedSet = true;
            m_released.set_value();
        }
        EXPECT_TRUE(QTest::qWaitFor([this] { return !m_sheet.isRunning(); }, 30000));
    }
    void settle() { QTest::qWait(20); }

    std::atomic<qint64> m_nowMs{1'000'000};
    QWidget m_window;
    ZQProgressController m_sheet;
    std::optional<QVariantMap> m_info;
    std::promise<void> m_released;
    bool m_releasedSet = false;
    std::atomic<int> m_interrupts{0};
    QList<int> m_ends;
};

// With VELMORA_SCREENSHOT_DIR set, saves a picture of the sheet there for a person to look at.
using velmora::test::saveScreenshot;

std::shared_ptr<KWDVDNode> dvdItem(const std::shared_ptr<KWProfile> &profile)
{
    auto dvd = makeManagerDVDItem(QStringLiteral("/discs/Holiday"), 3, profile, 100);
    dvd->sourceInfo()->setName(QStringLiteral("Holiday"));
    return dvd;
}

int secondsOf(const QLabel *label)
{
    const QTime time = QTime::fromString(label->text(), QStringLiteral("HH:mm:ss"));
    return time.isValid() ? QTime(0, 0).secsTo(time) : -1;
}

TEST_F(ZQProgressControllerGuiTest, PercentAndRemainingTime)
{
    open();
    m_info = QVariantMap{{kZQEncodeCategoryKey, 2}, {kZQCurrentPercentKey, 37}, {kZQCurrentFPSKey, 24},
                         {kZQConvertedTimeKey, 75}};
    m_sheet.updateInfomation();
    EXPECT_EQ(m_sheet.progress()->text(), QStringLiteral("37 % "));
    EXPECT_EQ(m_sheet.curProgress()->value(), 37);
    EXPECT_EQ(m_sheet.convertfps()->text(), QStringLiteral("24 "));
    EXPECT_EQ(m_sheet.converttime()->text(), QStringLiteral("00:01:15"));
    // No pass has begun: no estimate, and nothing shown for one.
    EXPECT_EQ(m_sheet.timeRemaid()->text(), QString());
    m_info.reset();   // the sheet's own poll reads nothing from here on

    // The engine starts up for 3 s before its first progress: that time is not the item's speed.
    // From its first progress, 10 %, to 20 % two seconds or more later: eight times that time
    // remains; while the percent does not move, the estimate goes down one second a tick.
    m_sheet.converterStateDidChanged(kKWConvertPassStartedEvent);
    m_sheet.setConvertProgress(0);
    EXPECT_EQ(m_sheet.timeRemaid()->text(), QString());
    pass(3000);
    m_sheet.setConvertProgress(10);
    EXPECT_EQ(m_sheet.timeRemaid()->text(), QString()) << "no speed yet at the first progress";
    pass(1000);
    m_sheet.setConvertProgress(15);
    EXPECT_EQ(m_sheet.timeRemaid()->text(), QString()) << "no speed yet a second after it";
    pass(1000);
    m_sheet.setConvertProgress(20);
    EXPECT_EQ(secondsOf(m_sheet.timeRemaid()), 16) << "the start-up counted";
    // The percent stands: the estimate counts down by the time that passed, however often the
    // sheet looks.
    pass(1000);
    for (int look = 0; look < 3; ++look)
        m_sheet.setConvertProgress(20);
    pass(1500);
    m_sheet.setConvertProgress(20);
    EXPECT_EQ(secondsOf(m_sheet.timeRemaid()), 13);
}

// When the percent slows down, the estimate leans to the recent speed: fast from 10 % to 50 %,
// then slow for twelve seconds; the estimate is well above what the speed since the first
// progress alone gives.
TEST_F(ZQProgressControllerGuiTest, RemainingTimeFollowsTheRecentSpeed)
{
    open();
    m_sheet.converterStateDidChanged(kKWConvertPassStartedEvent);
    const qint64 first = m_nowMs;
    int percent = 10;
    m_sheet.setConvertProgress(percent);
    for (int tick = 0; tick < 4; ++tick) {
        pass(1000);
        m_sheet.setConvertProgress(percent += 10);
    }
    for (int tick = 0; tick < 12; ++tick) {
        pass(1000);
        m_sheet.setConvertProgress(percent += tick % 2);
    }
    m_sheet.setConvertProgress(++percent);
    const double overallOnly = (100.0 - percent) * (m_nowMs - first) / 1000.0 / (percent - 10);
    EXPECT_GE(secondsOf(m_sheet.timeRemaid()), 1.3 * overallOnly) << "at " << percent << " %";
}

// The estimate runs on the item's clock: from the first progress of the item's first pass it
// goes on over the next passes (a group's parts), starts over where a pass counts from 0 again
// (a file's second pass), and a new item shows nothing until it has an estimate of its own.
TEST_F(ZQProgressControllerGuiTest, RemainingTimeRunsOnTheItemsClock)
{
    const auto profile = makeManagerProfile(QStringLiteral("KWAVVideoArgvMP4"));
    const auto group = KWFileGroupNode::fileGroupNodeWithNodes(
        {makeManagerFileItem(QStringLiteral("/in/a.mp4"), QStringLiteral("a"), profile, 160, 120, 30),
         makeManagerFileItem(QStringLiteral("/in/b.mp4"), QStringLiteral("b"), profile, 160, 120, 30)});
    ASSERT_TRUE(group);
    open();
    m_sheet.setInfoWithItem(KWConvertItemSnapshotOf(group.get(), 0));
    settle();
    // The sheet shows whole seconds, cut.
    m_sheet.converterStateDidChanged(kKWConvertPassStartedEvent);
    m_sheet.setConvertProgress(0);
    EXPECT_EQ(m_sheet.timeRemaid()->text(), QString());
    m_sheet.setConvertProgress(5);
    pass(2200);
    // The second part begins near half the group: as much again remains as has passed since the
    // group's first progress (not nothing, as the second part's own clock would have it).
    m_sheet.converterStateDidChanged(kKWConvertPassStartedEvent);
    m_sheet.setConvertProgress(49);
    EXPECT_EQ(secondsOf(m_sheet.timeRemaid()), 2);   // 51 % at 44 % in 2.2 s

    // A pass whose percent counts from 0 again: an estimate of its own, from its first progress.
    m_sheet.setConvertProgress(100);
    pass(1100);
    m_sheet.converterStateDidChanged(kKWConvertPassStartedEvent);
    pass(1100);
    m_sheet.setConvertProgress(10);
    EXPECT_EQ(m_sheet.timeRemaid()->text(), QString());
    pass(2100);
    m_sheet.setConvertProgress(20);
    EXPECT_EQ(secondsOf(m_sheet.timeRemaid()), 16);

    // The next item: nothing at 0 %, nothing before its pass begins.
    m_sheet.setInfoWithItem(KWConvertItemSnapshotOf(group.get(), 0));
    settle();
    m_sheet.setConvertProgress(0);
    EXPECT_EQ(m_sheet.timeRemaid()->text(), QString());
    m_sheet.setConvertProgress(30);
    EXPECT_EQ(m_sheet.timeRemaid()->text(), QString());
}

// A merged group shows its own range and converted time (not the member's, not zeros), and the
// speed stays empty until the engine reports one.
TEST_F(ZQProgressControllerGuiTest, AGroupShowsItsOwnTimesAndNoSpeedUntilTheEngineReportsOne)
{
    EXPECT_EQ(m_sheet.convertfps()->text(), QStringLiteral("--"));
    const auto profile = makeManagerProfile(QStringLiteral("KWAVVideoArgvMP4"));
    const auto group = KWFileGroupNode::fileGroupNodeWithNodes(
        {makeManagerFileItem(QStringLiteral("/in/a.mp4"), QStringLiteral("a"), profile, 160, 120, 30.4f),
         makeManagerFileItem(QStringLiteral("/in/b.mp4"), QStringLiteral("b"), profile, 160, 120, 50.2f)});
    ASSERT_TRUE(group);
    open();
    m_sheet.setTotalConvertCount(1);
    m_sheet.setInfoWithItem(KWConvertItemSnapshotOf(group.get(), 0));
    settle();
    const struct {
        int percent;
        int fps;
        int engineTime;   // the member's converted seconds
        const char *speed;
        const char *converted;
    } ticks[] = {{0, 0, 0, "--", "00:00:00"}, {50, 24, 7, "24 ", "00:00:40"}, {100, 31, 50, "31 ", "00:01:20"}};
    for (const auto &tick : ticks) {
        SCOPED_TRACE(tick.percent);
        m_info = QVariantMap{{kZQEncodeCategoryKey, 2}, {kZQCurrentPercentKey, tick.percent},
                             {kZQCurrentFPSKey, tick.fps}, {kZQConvertedTimeKey, tick.engineTime}};
        m_sheet.updateInfomation();
        EXPECT_EQ(m_sheet.currentTitle()->text(), QStringLiteral("a.mp4"));
        EXPECT_EQ(m_sheet.startTimeLabel()->text(), QStringLiteral("00:00:00"));
        EXPECT_EQ(m_sheet.endTimeLabel()->text(), QStringLiteral("00:01:20"));
        EXPECT_EQ(m_sheet.medioDuration()->text(), QStringLiteral("00:01:20"));
        EXPECT_EQ(m_sheet.convertfps()->text(), QLatin1String(tick.speed));
        EXPECT_EQ(m_sheet.converttime()->text(), QLatin1String(tick.converted));
    }
    saveScreenshot(m_sheet.progressPanel(), QStringLiteral("progress-group"));
}

TEST_F(ZQProgressControllerGuiTest, ItemLinesOfDVDTitlesMergedTitlesAndISOBackups)
{
    const auto dvd = dvdItem(makeManagerProfile(QStringLiteral("DVD_To_MacGen_MP4_H264_With_MEncoder"), 3000001));
    dvd->titleAtIndex(1)->setOutputName(QStringLiteral("/out/Holiday_2.mp4"));
    open();
    m_sheet.setTotalConvertCount(3);
    m_info = QVariantMap{{kZQEncodeCategoryKey, 2}, {kZQCurrentPercentKey, 10}};

    m_sheet.setInfoWithItem(KWConvertItemSnapshotOf(dvd.get(), 1));
    settle();
    m_sheet.updateInfomation();
    EXPECT_EQ(m_sheet.currentTitle()->text(), QStringLiteral("Holiday(2)"));
    EXPECT_EQ(m_sheet.currentTargetName()->text(), QStringLiteral("Holiday_2.mp4"));
    EXPECT_EQ(m_sheet.endTimeLabel()->text(), QStringLiteral("00:01:40"));
    EXPECT_EQ(m_sheet.state_remain_above_progress()->text(), QStringLiteral("Waiting..."));
    saveScreenshot(m_sheet.progressPanel(), QStringLiteral("progress-video-page"));
    // Stop works while the item waits for its engine.
    EXPECT_TRUE(m_sheet.stopButton()->isEnabled());

    // The progress dictionary's snapshot is fresher: the output the builder has named since.
    KWConvertItemSnapshot named = KWConvertItemSnapshotOf(dvd.get(), 1);
    named.outputName = QStringLiteral("/out/Holiday_2 (1).mp4");
    m_info->insert(kZQCurrentItemKey, QVariant::fromValue(named));
    m_sheet.updateInfomation();
    EXPECT_EQ(m_sheet.currentTargetName()->text(), QStringLiteral("Holiday_2 (1).mp4"));
    EXPECT_EQ(m_sheet.currentTitle()->text(), QStringLiteral("Holiday(2)"));
    m_info->remove(kZQCurrentItemKey);

    // Titles 1 and 3 merged: their numbers, and the sum of their lengths.
    dvd->titleAtIndex(1)->setIsSelected(false);
    dvd->setMergeIntoOne(true);
    const auto merged = KWDVDGroupTitle::dvdGroupTitleWithDVDNode(dvd);
    ASSERT_TRUE(merged);
    m_sheet.setInfoWithItem(KWConvertItemSnapshotOf(merged.get(), -1));
    settle();
    m_sheet.updateInfomation();
    EXPECT_EQ(m_sheet.currentTitle()->text(), QStringLiteral("Holiday(1,3)"));
    EXPECT_EQ(m_sheet.startTimeLabel()->text(), QStringLiteral("--:--:--"));
    EXPECT_EQ(m_sheet.medioDuration()->text(), QStringLiteral("00:03:20"));

    // An ISO backup has no range.
    dvd->setMergeIntoOne(false);
    dvd->setProfile(makeManagerProfile(QStringLiteral("DVD_Backup_To_ISO"), kKWISOBackupProfileID));
    m_sheet.setInfoWithItem(KWConvertItemSnapshotOf(dvd.get(), 0));
    settle();
    m_sheet.updateInfomation();
    for (QLabel *label : {m_sheet.startTimeLabel(), m_sheet.endTimeLabel(), m_sheet.medioDuration(), m_sheet.converttime()})
        EXPECT_EQ(label->text(), QStringLiteral("--:--:--"));
    EXPECT_EQ(m_sheet.state_remain()->text(), QStringLiteral("3 / 3 Converting"));
}

TEST_F(ZQProgressControllerGuiTest, PagesSwitchAndTheRunEndsOnce)
{
    std::promise<void> rendered;
    std::shared_future<void> renderedDone = rendered.get_future().share();
    open(kZQProgressPhotoPage, [renderedDone](ZQProgressController &sheet) {
        sheet.setTotalConvertCount(1);
        renderedDone.wait();
        sheet.showConvertViewView();   // waits for the page
        sheet.converterStateDidChanged(kKWConvertPassStartedEvent);
        sheet.setStartConvertFailed(true);
    });
    EXPECT_FALSE(m_sheet.isShowConvertView());
    EXPECT_TRUE(m_sheet.photoEncodeView()->isVisible());
    const QString photo = fixturePath(QStringLiteral("photos/only-nested/one/two/h.png"));
    m_info = QVariantMap{{kZQEncodeCategoryKey, 0}, {kZQTotalFramesKey, 200.0}, {kZQCurrentFrameKey, 50.0},
                         {kZQCurrentImageKey, photo}};
    m_sheet.updateInfomation();
    EXPECT_EQ(m_sheet.encodeFrameLabel()->text(), QStringLiteral("50 / 200 Frame Finished"));
    EXPECT_EQ(m_sheet.encodePhotoProgress()->value(), 25);
    EXPECT_EQ(m_sheet.photoEncodeProgress()->currentImagePath(), photo);
    saveScreenshot(m_sheet.progressPanel(), QStringLiteral("progress-photo-page"));
    EXPECT_FALSE(m_sheet.isShowConvertView());
    // Stop works while the photos are drawn.
    EXPECT_TRUE(m_sheet.stopButton()->isEnabled());
    rendered.set_value();

    ASSERT_TRUE(QTest::qWaitFor([this] {
        return m_sheet.isShowConvertView()
            && m_sheet.state_remain_above_progress()->text() == QStringLiteral("Converting...");
    }, 30000));
    EXPECT_TRUE(m_sheet.videoConvertView()->isVisible());
    EXPECT_FALSE(m_sheet.photoEncodeView()->isVisible());
    EXPECT_EQ(m_sheet.state_remain_above_progress()->text(), QStringLiteral("Converting..."));

    m_sheet.stopButton()->click();
    EXPECT_EQ(m_interrupts, 1);
    EXPECT_EQ(m_sheet.state_remain_above_progress()->text(), QStringLiteral("Stopping..."));
    release();
    EXPECT_EQ(m_ends, QList<int>{1});
    EXPECT_FALSE(m_sheet.progressPanel()->isVisible());
    QTest::qWait(20);
    EXPECT_EQ(m_sheet.progress()->text(), QStringLiteral("0 % "));
    EXPECT_EQ(m_sheet.currentTitle()->text(), QString());
}

} // namespace
