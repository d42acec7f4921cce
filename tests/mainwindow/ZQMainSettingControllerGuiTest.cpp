// The preferences sheet: whether an update check is due for each mode and pair of dates, the
// audio language written only on Done and only when the pop-up changed, the check boxes written
// at once, and the folder choices.

#include "mainwindow/ZQMainSettingController.h"

#include "platform/KWPlatformActions.h"
#include "platform/KWUserDefaults.h"
#include "settings/KWAppSetting.h"
#include "settings/KWSetting.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

using velmora::test::makeTempDir;

namespace {

using velmora::test::saveScreenshot;

// The settings object is shared by the whole process: the tests write to it and the controller's
// static functions answer from it. Values set by one test or row stay there, so each case sets
// what it depends on first.
std::shared_ptr<KWAppSetting> appSetting()
{
    return KWSetting::shareSetting()->appSetting();
}

// The default of noon gives rows that name only a date the same time of day, so only the calendar
// date can decide them. Rows about midnight spell the time out.
QDateTime local(int y, int m, int d, int h = 12, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

TEST(ZQMainSettingControllerTest, UpdateCheckIsDueByModeAndDates)
{
    struct Case {
        const char *name;
        int mode;
        QDateTime last;   // invalid: nothing stored
        QDateTime now;
        bool due;
    };
    // A default-constructed QDateTime is invalid, which makes the loop below skip storing a date.
    const QDateTime none;
    // The weekly rows go by ISO week number, with weeks starting on Monday. 17 March 2025 and 18
    // March 2026 both fall in week 12, so no check is due, while Sunday 22 to Monday 23 March 2026
    // passes from week 12 to 13 and one is. The daily and monthly rows do tell years apart.
    const Case cases[] = {
        {"every time, checked a second ago", kZQUpdateCheckEveryTime, local(2026, 3, 18, 12, 0, 0), local(2026, 3, 18, 12, 0, 1), true},
        {"unknown mode acts as every time", 9, local(2026, 3, 18), local(2026, 3, 18), true},
        {"never, nothing stored", kZQUpdateCheckNever, none, local(2026, 3, 18), false},
        {"never, checked long ago", kZQUpdateCheckNever, local(2001, 1, 1), local(2026, 3, 18), false},
        {"daily, nothing stored", kZQUpdateCheckDaily, none, local(2026, 3, 18), true},
        {"weekly, nothing stored", kZQUpdateCheckWeekly, none, local(2026, 3, 18), true},
        {"monthly, nothing stored", kZQUpdateCheckMonthly, none, local(2026, 3, 18), true},
        {"daily, same day", kZQUpdateCheckDaily, local(2026, 3, 18, 0, 0, 1), local(2026, 3, 18, 23, 59, 59), false},
        {"daily, across midnight", kZQUpdateCheckDaily, local(2026, 3, 18, 23, 59, 59), local(2026, 3, 19, 0, 0, 1), true},
        {"daily, same date a year later", kZQUpdateCheckDaily, local(2025, 3, 18), local(2026, 3, 18), true},
        {"weekly, week 12 of 2025 and of 2026", kZQUpdateCheckWeekly, local(2025, 3, 17), local(2026, 3, 18), false},
        {"weekly, ISO week: Saturday to Sunday", kZQUpdateCheckWeekly, local(2026, 3, 21), local(2026, 3, 22), false},
        {"weekly, ISO week: Sunday to Monday", kZQUpdateCheckWeekly, local(2026, 3, 22, 23, 59), local(2026, 3, 23, 0, 1), true},
        {"monthly, same month", kZQUpdateCheckMonthly, local(2026, 3, 1), local(2026, 3, 31), false},
        {"monthly, next day next month", kZQUpdateCheckMonthly, local(2026, 3, 31), local(2026, 4, 1), true},
        {"monthly, same month a year later", kZQUpdateCheckMonthly, local(2025, 3, 5), local(2026, 3, 5), true},
    };
    for (const Case &c : cases) {
        appSetting()->setUpdateCheckMode(c.mode);
        // Clears the date the previous row stored; without this a "nothing stored" row would be
        // judged by that date.
        KWUserDefaults::standardUserDefaults().setObject(kZQLastCheckUpdateTimeKey, QVariant());
        if (c.last.isValid())
            ZQMainSettingController::setLastCheckUpdateTime(c.last);
        // The current time is passed in, so the verdicts do not depend on the day the test runs.
        EXPECT_EQ(ZQMainSettingController::needToCheckUpdate(c.now), c.due) << c.name;
    }
    KWUserDefaults::standardUserDefaults().setObject(kZQLastCheckUpdateTimeKey, QVariant());
    // With the key cleared, the getter gives a fixed old date, ten seconds into 1970, and not an
    // invalid one.
    EXPECT_EQ(ZQMainSettingController::lastCheckUpdateTime(), QDateTime::fromSecsSinceEpoch(10, Qt::UTC));
    // The stored time is the one written, at once.
    ZQMainSettingController::updateCheckUpdateTime();
    // secsTo counts from the stored time to now, so the 1970 fallback would give a huge number
    // here; a minute leaves room for a slow machine.
    EXPECT_LE(ZQMainSettingController::lastCheckUpdateTime().secsTo(QDateTime::currentDateTime()), 60);
    appSetting()->setUpdateCheckMode(kZQUpdateCheckDaily);
    EXPECT_FALSE(ZQMainSettingController::needToCheckUpdate(QDateTime::currentDateTime()));
}

// One controller serves all rows, so each opening has to load the pop-up afresh: the first row
// leaves it at 10 and the second must open at 11.
TEST(ZQMainSettingControllerTest, AudioLanguageIsWrittenOnDoneOnlyWhenThePopUpChanged)
{
    struct Case {
        const char *name;
        QString stored;
        int opensAt;
        int choose;        // -1: leave the pop-up
        QString afterDone;
    };
    // A stored name the table lacks opens the pop-up at entry 2. Left alone, Done must keep
    // "Klingon" and not write the entry that merely happens to be showing; choosing entry 0 does
    // replace it.
    const Case cases[] = {
        {"in the table, changed", QStringLiteral("Korean"), 6, 10, QStringLiteral("Thai")},
        {"in the table, unchanged", QStringLiteral("Japanese"), 11, -1, QStringLiteral("Japanese")},
        {"outside the table, unchanged", QStringLiteral("Klingon"), 2, -1, QStringLiteral("Klingon")},
        {"outside the table, changed to the first entry", QStringLiteral("Klingon"), 2, 0, QStringLiteral("Chinese")},
    };
    QWidget window;
    window.resize(700, 500);
    window.show();
    ZQMainSettingController controller;
    for (const Case &c : cases) {
        appSetting()->setAudioLanguage(c.stored);
        controller.showSettingPanelAttench2Window(&window);
        ASSERT_TRUE(controller.settingPanel()->isVisible()) << c.name;
        EXPECT_EQ(controller.audioPopUp()->currentIndex(), c.opensAt) << c.name;
        // The guard matters because setCurrentIndex(-1) would clear the selection instead of
        // leaving it.
        if (c.choose >= 0)
            controller.audioPopUp()->setCurrentIndex(c.choose);
        // Nothing is written before Done.
        EXPECT_EQ(appSetting()->audioLanguage(), c.stored) << c.name;
        // The button is looked up by object name, and click() runs its handlers before returning,
        // so the checks below need no wait.
        controller.settingPanel()->findChild<QPushButton *>(QStringLiteral("doneButton"))->click();
        EXPECT_FALSE(controller.settingPanel()->isVisible()) << c.name;
        EXPECT_EQ(appSetting()->audioLanguage(), c.afterDone) << c.name;
    }
}

TEST(ZQMainSettingControllerTest, BoxesWriteAtOnceAndFoldersAreChosenAndOpened)
{
    auto fake = std::make_shared<KWFakePlatformActions>();
    // Installed before any folder is opened, so that the requests are recorded in the fake and can
    // be compared at the end.
    KWPlatformActions::setShared(fake);
    QWidget window;
    window.resize(800, 560);
    window.show();
    ZQMainSettingController controller;
    // These are set before the sheet is shown because it takes its state from them. The two boxes
    // start with opposite values, so a mix-up between them would show.
    appSetting()->setIsShutdowWhenDone(false);
    appSetting()->setIsOpenFolderWhenDone(true);
    appSetting()->setUpdateCheckMode(kZQUpdateCheckWeekly);
    controller.showSettingPanelAttench2Window(&window);
    EXPECT_FALSE(controller.shutdownBox()->isChecked());
    EXPECT_TRUE(controller.openFolderBox()->isChecked());
    EXPECT_FALSE(controller.add2iTunesBox()->isEnabled());
    // Compares the mode carried as the entry's data, which need not equal its position in the
    // list.
    EXPECT_EQ(controller.updateModePopUp()->currentData().toInt(), kZQUpdateCheckWeekly);
    saveScreenshot(controller.settingPanel(), QStringLiteral("preferences"));

    controller.shutdownBox()->click();
    controller.openFolderBox()->click();
    EXPECT_TRUE(ZQMainSettingController::shutdownWhenConvert());
    EXPECT_FALSE(ZQMainSettingController::openFolderWithConvert());
    controller.updateModePopUp()->setCurrentIndex(4);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test
    // emits it itself.
    Q_EMIT controller.updateModePopUp()->activated(4);
    EXPECT_EQ(ZQMainSettingController::checkUpdateModeValue(), kZQUpdateCheckNever);

    const QString videos = makeTempDir();
    const QString snapshots = makeTempDir();
    // The trailing slash is there to be dropped: both the setting and the field must hold the path
    // without it.
    controller.chooseVideoFolderDidEnd(videos + QStringLiteral("/"));
    controller.chooseSnapshotFolderDidEnd(snapshots);
    EXPECT_EQ(appSetting()->videoOutputDirectory(), videos);
    EXPECT_EQ(controller.videoFolderField()->text(), videos);
    EXPECT_EQ(appSetting()->snapshotDirectory(), snapshots);
    controller.openVideoOutputFolder();
    controller.openSnapshotOutputFolder();
    // Compares the whole list, so a missing, extra or reordered request fails, as does a path
    // other than the one just chosen.
    EXPECT_EQ(fake->calls(), QStringList({QStringLiteral("openPath ") + videos, QStringLiteral("openPath ") + snapshots}));

    // Done writes only the language; the boxes keep what they wrote.
    controller.settingDone();
    EXPECT_TRUE(ZQMainSettingController::shutdownWhenConvert());
    // The shared actions outlive this test, so the fake is taken out again before another test
    // runs.
    KWPlatformActions::setShared(nullptr);
}

} // namespace
