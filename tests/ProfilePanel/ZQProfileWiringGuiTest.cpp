// The profile sheets as the main window uses them: the chooser that follows a load into an empty
// list (Done only, every item takes the profile, DVD profiles for a DVD), a later chooser for one
// row, the chooser opened over the settings sheet, and Apply to All from the settings sheet.

#include "mainwindow/ZQAppController.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/ConvertManagerTestSupport.h"
#include "convertAndProfile/KWProfileManager.h"
#include "convertAndProfile/ProfilePanel/ZQProfileChooserController.h"
#include "convertAndProfile/ProfilePanel/ZQProfileController.h"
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

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QThreadPool>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

using namespace velmora::test;

namespace {

constexpr int kLoadTimeoutMs = 30000;

void saveScreenshot(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (folder.isEmpty() || !widget)
        return;
    QTest::qWait(100);
    widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        return false;
    }
    int shows = 0;
};

class ZQProfileWiringGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KWLogger::discardSharedLoggerForTesting();
        KWSetAnimationTimeScale(0);
        setManagerSettings(makeTempDir());
        KWUserDefaults::standardUserDefaults().removeObjectForKey(kZQNotPressentDiffTypeKey);
        m_fake = std::make_shared<KWFakePlatformActions>();
        KWPlatformActions::setShared(m_fake);
        m_controller = std::make_unique<ZQAppController>();
        m_controller->onApplicationDidFinishLaunching();
        m_window = m_controller->mainWindow();
        ASSERT_TRUE(m_window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
    }

    void TearDown() override
    {
        m_controller->onApplicationWillTerminate();
        m_controller.reset();
        EXPECT_TRUE(KWCaptureController::shareCaptureQueue()->waitForDone(kLoadTimeoutMs));
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        KWPlatformActions::setShared(nullptr);
        KWLogger::discardSharedLoggerForTesting();
    }

    ZQProfileChooserController *chooser() { return m_controller->profileController()->profileChooseController(); }
    QDialog *chooserPanel() { return chooser()->choosePanel(); }

    // Loads copies of the small movie into the list, as files handed over are.
    void loadMovies(int count)
    {
        const QString source = fixturePath(QStringLiteral("media/small.mp4"));
        const QString folder = makeTempDir();
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            paths.append(folder + QStringLiteral("/%1.mp4").arg(i));
            ASSERT_TRUE(QFile::copy(source, paths.last()));
        }
        const int before = m_controller->mediaFiles().size();
        m_controller->addFilesFromContentOfFiles(paths);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->mediaFiles().size() == before + count; }, kLoadTimeoutMs));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_controller->isLoading() && !m_controller->fileLoader()->isLoading(); },
                                    kLoadTimeoutMs));
    }

    static std::shared_ptr<KWProfile> catalogueProfile(const QString &file)
    {
        return KWProfile::parserFromContentOfFile(KWProfileManager::profileFolderOfType(kZQProfileTypeVideo)
                                                  + QLatin1Char('/') + file);
    }

    // Every listed item on the catalogue's H.264 MP4 profile, whose settings are all open.
    void everyItemOnMP4()
    {
        const auto profile = catalogueProfile(QStringLiteral("Video_MP4_H264_Profile.plist"));
        for (const auto &item : m_controller->mediaFiles())
            dynamic_cast<KWProfileProtocol *>(item.get())->setCurProfileOfSelectTrack(profile);
    }

    std::shared_ptr<KWProfile> profileOf(int index) const
    {
        auto *face = dynamic_cast<KWProfileProtocol *>(m_controller->mediaFiles().at(index).get());
        return face ? face->curProfileOfSelectTrack() : nullptr;
    }

    // Presses Done on the chooser, which has a profile selected; the chosen profile.
    std::shared_ptr<KWProfile> pressDone()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return chooser()->doneButton()->isEnabled(); }));
        std::shared_ptr<KWProfile> chosen = chooser()->selectedProfile();
        EXPECT_TRUE(chosen);
        chooser()->doneButton()->click();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !chooserPanel()->isVisible(); }));
        return chosen ? chosen->copy() : nullptr;
    }

    std::shared_ptr<KWFakePlatformActions> m_fake;
    std::unique_ptr<ZQAppController> m_controller;
    QPointer<QWidget> m_window;
};

TEST_F(ZQProfileWiringGuiTest, LoadIntoAnEmptyListOpensTheChooserOnceAndDoneGivesEveryItemTheProfile)
{
    ShowCounter counter;
    chooserPanel()->installEventFilter(&counter);
    loadMovies(2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return chooserPanel()->isVisible(); }));
    QTest::qWait(50);
    EXPECT_EQ(counter.shows, 1);
    EXPECT_EQ(chooser()->profileType(), kZQProfileTypeVideo);
    EXPECT_FALSE(chooser()->cancelButton()->isVisible());
    EXPECT_FALSE(chooser()->apply2AllButton()->isVisible());
    EXPECT_EQ(chooserPanel()->windowModality(), Qt::WindowModal);
    // Escape does not end the chooser that follows a load.
    QTest::keyClick(chooserPanel(), Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_TRUE(chooserPanel()->isVisible());

    const auto chosen = pressDone();
    ASSERT_TRUE(chosen);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(profileOf(i)) << i;
        EXPECT_EQ(profileOf(i)->GlobalID(), chosen->GlobalID()) << i;
    }
    EXPECT_NE(profileOf(0), profileOf(1));
    // The done action is gone after the event loop's next turn.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !chooser()->doneAction(); }));

    // A later chooser for one row changes that item only.
    const auto other = KWProfile::parserFromContentOfFile(KWProfileManager::profileFolderOfType(kZQProfileTypeVideo)
                                                          + QStringLiteral("/Video_AVI_Xvid_Profile.plist"));
    dynamic_cast<KWProfileProtocol *>(m_controller->mediaFiles().at(1).get())->setCurProfileOfSelectTrack(other);
    ZQProfileController *sheet = m_controller->profileController();
    sheet->setMediaNode(m_controller->mediaFiles().at(0));
    sheet->setCancelButtonHidden(false);
    sheet->presentProfileChooseAttectToWindow(m_window);
    ASSERT_TRUE(QTest::qWaitFor([this] { return chooserPanel()->isVisible(); }));
    EXPECT_TRUE(chooser()->cancelButton()->isVisible());
    const auto rowChoice = pressDone();
    ASSERT_TRUE(rowChoice);
    EXPECT_EQ(profileOf(0)->GlobalID(), rowChoice->GlobalID());
    EXPECT_EQ(profileOf(1)->GlobalID(), other->GlobalID());
}

TEST_F(ZQProfileWiringGuiTest, ADVDItemOpensTheChooserWithDVDProfiles)
{
    const QString source = fixturePath(QStringLiteral("dvd/pal"));
    const std::optional<QVariantMap> data = ZQDVDUtilities::readDVDIFODevice(source, QString());
    ASSERT_TRUE(data);
    auto dvd = KWDVDNode::dvdNodeWithDataSourceInfo(*data, ZQDVDSourceInfo::sourceInfoWithPath(source));
    ZQDVDInfoCapture::DVDInfoCapture()->waitForDone();
    // The DVD source sheet's road: the list was empty as it began, the item is listed, the load
    // ends with type 2.
    m_controller->verificationBlockForAddDVDTypeFile(kZQDVDLoadFolder);
    m_controller->actionForDVDScaner(std::any(std::static_pointer_cast<ZQBasicMediaNode>(dvd)));
    KWNotificationCenter::defaultCenter().post(kKWMediaFileLoadFinishedNotification, {}, {{kKWMediaLoadTypeKey, 2}});
    ASSERT_TRUE(QTest::qWaitFor([this] { return chooserPanel()->isVisible(); }));
    EXPECT_EQ(chooser()->profileType(), kZQProfileTypeDVD);
    const auto chosen = pressDone();
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->profilePath().startsWith(KWProfileManager::profileFolderOfType(kZQProfileTypeDVD)));
    ASSERT_TRUE(dvd->profile());
    EXPECT_EQ(dvd->profile()->GlobalID(), chosen->GlobalID());
}

TEST_F(ZQProfileWiringGuiTest, ApplyToAllFromTheSettingsSheetGivesEveryItemTheEditedValues)
{
    loadMovies(2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return chooserPanel()->isVisible(); }));
    pressDone();
    everyItemOnMP4();
    ZQProfileController *sheet = m_controller->profileController();
    sheet->setMediaNode(m_controller->mediaFiles().at(0));
    sheet->beginSheetAtWindow(m_window);
    QDialog *panel = sheet->settingPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    auto *aspect = panel->findChild<QComboBox *>(QStringLiteral("videoAspect"));
    ASSERT_TRUE(aspect);
    const int last = aspect->count() - 1;
    ASSERT_GT(last, 0);
    aspect->setCurrentIndex(last);
    Q_EMIT aspect->activated(last);
    const QString edited = aspect->itemData(last).toString();
    panel->findChild<QPushButton *>(QStringLiteral("apply2AllButton"))->click();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(profileOf(i)->videoAspect()->currentValue(), edited) << i;
    EXPECT_TRUE(panel->isVisible());

    // The chooser opened from the sheet is a sheet on it, with Cancel.
    panel->findChild<QPushButton *>(QStringLiteral("profileButton"))->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return chooserPanel()->isVisible(); }));
    EXPECT_EQ(chooserPanel()->parentWidget(), panel);
    EXPECT_TRUE(chooser()->cancelButton()->isVisible());
    saveScreenshot(panel, QStringLiteral("settings-sheet-under-chooser"));
    if (!qEnvironmentVariable("VELMORA_SCREENSHOT_DIR").isEmpty()) {
        QImage picture = panel->grab().toImage();
        const QImage over = chooserPanel()->grab().toImage();
        QImage both(qMax(picture.width(), over.width()), picture.height() + over.height(), QImage::Format_ARGB32);
        both.fill(Qt::white);
        QPainter painter(&both);
        painter.drawImage(0, 0, picture);
        painter.drawImage(0, picture.height(), over);
        painter.end();
        both.save(qEnvironmentVariable("VELMORA_SCREENSHOT_DIR") + QStringLiteral("/chooser-over-settings-sheet.png"));
    }
    chooser()->cancelClick();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !chooserPanel()->isVisible(); }));
    EXPECT_TRUE(panel->isVisible());
    panel->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
}

TEST_F(ZQProfileWiringGuiTest, ARowOnAnAudioProfileTakesTheChosenVideoProfilesOwnSize)
{
    loadMovies(2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return chooserPanel()->isVisible(); }));
    pressDone();
    everyItemOnMP4();
    ZQProfileController *sheet = m_controller->profileController();
    // The first item gets a custom 640x360 through the sheet.
    sheet->setMediaNode(m_controller->mediaFiles().at(0));
    sheet->beginSheetAtWindow(m_window);
    QDialog *panel = sheet->settingPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    if (!sheet->customed())
        panel->findChild<ZQCustomizeButton *>(QStringLiteral("makeCstmButton"))->click();
    for (const auto &[name, text] : {std::pair{"inputWidth", "640"}, std::pair{"inputHeight", "360"}}) {
        auto *field = panel->findChild<QLineEdit *>(QString::fromLatin1(name));
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(text));
    }
    panel->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
    ASSERT_EQ(profileOf(0)->videoResolution()->currentValue(), QStringLiteral("640x360"));

    // The second item is on MP3; its row's chooser picks a video profile.
    auto *face = dynamic_cast<KWProfileProtocol *>(m_controller->mediaFiles().at(1).get());
    face->setCurProfileOfSelectTrack(KWProfile::parserFromContentOfFile(
        KWProfileManager::profileFolderOfType(kZQProfileTypeVideo) + QStringLiteral("/Audio_MP3_Profile.plist")));
    sheet->setMediaNode(m_controller->mediaFiles().at(1));
    sheet->setCancelButtonHidden(false);
    sheet->presentProfileChooseAttectToWindow(m_window);
    ASSERT_TRUE(QTest::qWaitFor([this] { return chooserPanel()->isVisible(); }));
    const auto chosen = pressDone();
    ASSERT_TRUE(chosen && chosen->videoResolution());
    EXPECT_EQ(profileOf(1)->GlobalID(), chosen->GlobalID());
    EXPECT_EQ(profileOf(1)->videoResolution()->currentValue(), chosen->videoResolution()->currentValue());
    EXPECT_NE(profileOf(1)->videoResolution()->currentValue(), QStringLiteral("640x360"));
}

} // namespace
