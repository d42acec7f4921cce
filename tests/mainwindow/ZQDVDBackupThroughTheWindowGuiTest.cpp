// A DVD from start to finish through the main window: a DVD folder handed to an empty list is
// read by the DVD source sheet, the profile chooser follows with the DVD profiles, the ISO backup
// chosen there goes to the item with Done, and Start backs the DVD up to an ISO image that reads
// back as a DVD.

#include "mainwindow/ZQAppController.h"

#include "CustomerTable/KWButton.h"
#include "Utilities/KWLog.h"
#include "convertAndProfile/ConvertManagerTestSupport.h"
#include "convertAndProfile/KWVideoConvertManager.h"
#include "convertAndProfile/ProfilePanel/KWMajorTableViewController.h"
#include "convertAndProfile/ProfilePanel/KWProfilePreviewTableViewController.h"
#include "convertAndProfile/ProfilePanel/ZQDetailProfileScrollView.h"
#include "convertAndProfile/ProfilePanel/ZQProfileChooserController.h"
#include "convertAndProfile/ProfilePanel/ZQProfileController.h"
#include "mainwindow/KWAnimation.h"
#include "mainwindow/KWFileLoader.h"
#include "mainwindow/ZQProgressController.h"
#include "model/KWDVDNode.h"
#include "model/KWDVDTitle.h"
#include "model/KWDVDUtility.h"
#include "model/ZQDVDInfoCapture.h"
#include "model/ZQDVDSourceInfo.h"
#include "platform/KWPlatformActions.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QThreadPool>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>

using namespace velmora::test;

namespace {

constexpr int kLoadTimeoutMs = 30000;

TEST(ZQDVDBackupThroughTheWindow, AFolderInAnEmptyListOffersDVDProfilesAndBacksUpToAnISOImage)
{
    const QString output = makeTempDir();
    setManagerSettings(output);
    auto controller = velmora::test::launchMainWindow();
    ASSERT_TRUE(controller);

    // The list hands a dropped VIDEO_TS folder to the DVD source sheet.
    ASSERT_TRUE(controller->mediaFiles().isEmpty());
    controller->movieViewDragedFilesEnteredOfType({fixturePath(QStringLiteral("dvd/pal"))}, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->mediaFiles().size() == 1 && !controller->isLoading(); },
                                kLoadTimeoutMs));
    const auto dvd = ZQNodeAs<KWDVDNode>(controller->mediaFiles().first());
    ASSERT_TRUE(dvd);
    EXPECT_EQ(dvd->sourceInfo()->sourceType(), kZQDVDSourceFolder);
    ZQDVDInfoCapture::DVDInfoCapture()->waitForDone();

    // The chooser that follows shows the DVD profiles; the ISO backup is chosen there.
    ZQProfileChooserController *chooser = controller->profileController()->profileChooseController();
    ASSERT_TRUE(QTest::qWaitFor([chooser] { return chooser->choosePanel()->isVisible(); }, kLoadTimeoutMs));
    EXPECT_EQ(chooser->profileType(), kZQProfileTypeDVD);
    KWMajorTableViewController *major = chooser->majorTableController();
    int backupRow = -1;
    for (int row = 0; row < major->rowCount(); ++row) {
        if (!major->isHeaderRow(row) && major->titleAtIndex(row) == QStringLiteral("DVD Backup"))
            backupRow = row;
    }
    ASSERT_GE(backupRow, 0);
    major->selectRow(backupRow);
    KWProfilePreviewTableViewController *preview = chooser->detaileProfileTableController();
    ASSERT_TRUE(QTest::qWaitFor([preview] { return !preview->dataSource().isEmpty(); }, kLoadTimeoutMs));
    int isoRow = -1;
    for (int row = 0; row < preview->dataSource().size(); ++row) {
        if (preview->dataSource().at(row)->GlobalID() == kKWISOBackupProfileID)
            isoRow = row;
    }
    ASSERT_GE(isoRow, 0);
    preview->tableView()->selectCellAtIndex(isoRow);
    ASSERT_TRUE(chooser->doneButton()->isEnabled());
    chooser->doneButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([chooser] { return !chooser->choosePanel()->isVisible(); }, kLoadTimeoutMs));
    ASSERT_TRUE(dvd->profile());
    EXPECT_EQ(dvd->profile()->GlobalID(), kKWISOBackupProfileID);
    bool anySelected = false;
    for (const auto &title : dvd->titles())
        anySelected = anySelected || title->isSelected();
    EXPECT_TRUE(anySelected);

    // Start: the run backs the whole disc up into one image that reads back as the same DVD.
    controller->mainWindow()->findChild<KWButton *>(QStringLiteral("right_run_btn"))->click();
    ASSERT_TRUE(controller->isConverting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isConverting(); }, kRunHangGuardMs));
    const QStringList images = QDir(output).entryList({QStringLiteral("*.iso")}, QDir::Files);
    ASSERT_EQ(images.size(), 1) << logText().toStdString();
    const QString image = output + QLatin1Char('/') + images.first();
    const std::optional<QVariantMap> copy = ZQDVDUtilities::readDVDIFODevice(image, QString());
    ASSERT_TRUE(copy) << image.toStdString();
    const KWDVDTitleList copied = copy->value(kKWDVDListOfTitlesKey).value<KWDVDTitleList>();
    ASSERT_EQ(copied.size(), dvd->titles().size());
    for (int i = 0; i < copied.size(); ++i)
        EXPECT_EQ(copied.at(i)->length(), dvd->titles().at(i)->length()) << i;

    controller->onApplicationWillTerminate();
    controller.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    KWPlatformActions::setShared(nullptr);
    KWLogger::discardSharedLoggerForTesting();
}

} // namespace
