// The conversion run end to end under the progress sheet, on the real engines: files loaded
// through the loader and converted to H.264, a failing item and its alert, Stop, two passes, a
// file group, a DVD item backed up to an ISO image, and a quit in the middle of a run.

#include "mainwindow/KWAnimation.h"
#include "mainwindow/KWFileLoader.h"
#include "mainwindow/ZQAppController.h"
#include "mainwindow/ZQProgressController.h"
#include "mainwindow/ZQPromptController.h"
#include "convertAndProfile/ConvertManagerTestSupport.h"
#include "model/KWDVDUtility.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWPlatformActions.h"

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <chrono>

using namespace velmora::test;

namespace {

const QString kH264Builder = QStringLiteral("Video_To_H264_With_AVEncoder");
constexpr int kRunTimeoutMs = 180000;

// The whole file decodes without an error and has an H.264 video stream.
bool isPlayableH264(const QString &path, double *seconds = nullptr)
{
    QProcess decode;
    decode.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-xerror"),
                                            QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("null"),
                                            QStringLiteral("-")});
    if (!decode.waitForFinished(60000) || decode.exitStatus() != QProcess::NormalExit || decode.exitCode() != 0)
        return false;
    return probeIsH264(path, seconds);
}

class ZQConvertRunGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KWLogger::discardSharedLoggerForTesting();
        KWSetAnimationTimeScale(0);
        m_output = makeTempDir();
        setManagerSettings(m_output);
        m_fake = std::make_shared<KWFakePlatformActions>();
        KWPlatformActions::setShared(m_fake);
        m_window = std::make_unique<QWidget>();
        m_window->resize(700, 500);
        m_window->show();
        m_controller = std::make_unique<ZQAppController>();
        m_controller->setMainWindow(m_window.get());
        KWNotificationCenter::defaultCenter().addObserver(this, kZQProgressDidEndNotification,
                                                          [this](const KWNotification &notification) {
                                                              const int *failed = std::any_cast<int>(&notification.object);
                                                              m_ends.append(failed ? *failed : -1);
                                                          });
    }

    void TearDown() override
    {
        KWNotificationCenter::defaultCenter().removeObserver(this);
        m_controller.reset();
        m_window.reset();
        KWPlatformActions::setShared(nullptr);
        KWLogger::discardSharedLoggerForTesting();
    }

    // A probed file item with the H.264 profile.
    std::shared_ptr<KWFileNode> fileItem(const QString &path, bool twoPass = false)
    {
        auto item = KWFileNode::fileNodeWithFile(path);
        EXPECT_TRUE(item) << path.toStdString();
        if (item)
            item->setProfile(makeManagerProfile(kH264Builder, 2001001, twoPass));
        return item;
    }

    // A copy of the small fixture under a name of its own.
    QString copyOfSmall(const QString &folder, const QString &name)
    {
        const QString path = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(QFile::copy(fixturePath(QStringLiteral("media/small.mp4")), path));
        return path;
    }

    // Starts the run and waits for the sheet to close.
    bool runToEnd()
    {
        m_controller->startConvertProgressView();
        if (!m_controller->isConverting())
            return false;
        return QTest::qWaitFor([this] { return !m_controller->isConverting(); }, kRunTimeoutMs);
    }

    QString logText() const { return velmora::test::logText(); }
    QStringList outputs(const QString &pattern) const
    {
        return QDir(m_output).entryList({pattern}, QDir::Files, QDir::Name);
    }
    QMessageBox *alert() const
    {
        return m_controller->promptController() ? m_controller->promptController()->alert() : nullptr;
    }

    QString m_output;
    std::shared_ptr<KWFakePlatformActions> m_fake;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<ZQAppController> m_controller;
    QList<int> m_ends;
};

TEST_F(ZQConvertRunGuiTest, FilesLoadedThroughTheLoaderConvertUnderTheSheet)
{
    const QString sources = makeTempDir();
    QStringList paths;
    for (const char *name : {"first.mp4", "second.mp4", "third.mp4", "fourth.mp4"})
        paths.append(copyOfSmall(sources, QString::fromLatin1(name)));

    // Cancel while the third file is handed over: it is kept, the fourth is never loaded.
    QObject::connect(m_controller.get(), &ZQAppController::mediaFilesChanged, m_controller.get(), [this] {
        if (m_controller->mediaFiles().size() == 3)
            m_controller->fileLoader()->cancelButton()->click();
    });
    m_controller->movieViewDragedFilesEnteredOfType(paths, 1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_controller->isLoading(); }, 30000));
    ASSERT_EQ(m_controller->mediaFiles().size(), 3);

    for (const std::shared_ptr<ZQBasicMediaNode> &item : m_controller->mediaFiles())
        std::static_pointer_cast<KWFileNode>(item)->setProfile(makeManagerProfile(kH264Builder));
    m_controller->startConvertProgressView();
    ZQProgressController *sheet = m_controller->progressController();
    ASSERT_TRUE(sheet && sheet->progressPanel()->isVisible());
    EXPECT_EQ(sheet->progressPanel()->windowModality(), Qt::WindowModal);
    // The list may change while the run goes on: the run converts what was there at Start.
    m_controller->mediaFiles().clear();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_controller->isConverting(); }, kRunTimeoutMs));

    EXPECT_EQ(m_ends, QList<int>{0});
    EXPECT_EQ(sheet->state_remain()->text(), QStringLiteral("3 / 3 Converting"));
    EXPECT_FALSE(sheet->progressPanel()->isVisible());
    EXPECT_EQ(alert(), nullptr);
    const QStringList made = outputs(QStringLiteral("*.mp4"));
    ASSERT_EQ(made, (QStringList{"first.mp4", "second.mp4", "third.mp4"})) << logText().toStdString();
    for (const QString &name : made)
        EXPECT_TRUE(isPlayableH264(m_output + QLatin1Char('/') + name)) << name.toStdString();
}

TEST_F(ZQConvertRunGuiTest, FailingItemEndsTheRunWithTheAlertAndKeepsEarlierOutputs)
{
    const QString sources = makeTempDir();
    const auto good = fileItem(copyOfSmall(sources, QStringLiteral("good.mp4")));
    const QString vanishing = copyOfSmall(sources, QStringLiteral("vanishing.mp4"));
    const auto failing = fileItem(vanishing);
    const auto later = fileItem(copyOfSmall(sources, QStringLiteral("later.mp4")));
    ASSERT_TRUE(good && failing && later);
    QFile::remove(vanishing);   // probed, then gone before the run
    m_controller->mediaFiles() = {good, failing, later};

    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(m_ends, QList<int>{1});
    EXPECT_EQ(outputs(QStringLiteral("*.mp4")), QStringList{QStringLiteral("good.mp4")});
    EXPECT_TRUE(isPlayableH264(m_output + QStringLiteral("/good.mp4")));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->text(), QString::fromUtf8(kZQConvertFailedMessage));
    EXPECT_EQ(alert()->informativeText(), QString::fromUtf8(kZQConvertFailedInformation));
    EXPECT_TRUE(alert()->isVisible());
}

// A subtitle file that ffmpeg cannot read: the item converts without it, the run ends well, and
// an alert names the file and the item.
TEST_F(ZQConvertRunGuiTest, AnUnreadableSubtitleFileLeavesTheItemConvertingAndTheUserIsTold)
{
    const QString sources = makeTempDir();
    const auto item = fileItem(copyOfSmall(sources, QStringLiteral("film.mp4")));
    ASSERT_TRUE(item);
    const QString subtitle = writeFile(sources + QStringLiteral("/film.srt"), "No cue in here.\n");
    item->addExtraSubtitle(subtitle);
    item->setting()->setSubtitleIndex(int(item->subtitleTracks().size()) - 1);
    m_controller->mediaFiles() = {item};

    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(m_ends, QList<int>{0});
    EXPECT_TRUE(isPlayableH264(m_output + QStringLiteral("/film.mp4")));
    EXPECT_EQ(alert(), nullptr);
    QMessageBox *notes = m_controller->promptController() ? m_controller->promptController()->notesAlert() : nullptr;
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(notes->isVisible());
    EXPECT_EQ(notes->windowModality(), Qt::WindowModal);
    EXPECT_EQ(notes->text(), QString::fromUtf8(kZQConvertNotesMessage));
    EXPECT_EQ(notes->informativeText(),
              QStringLiteral("The subtitle file \"film.srt\" could not be read; \"film.mp4\" was converted without it."));
    EXPECT_TRUE(logText().contains(QStringLiteral("The subtitle file %1 cannot be read").arg(subtitle))) << logText().toStdString();
}

TEST_F(ZQConvertRunGuiTest, StopEndsTheRunWithinTwoSecondsWithoutTheAlert)
{
    const auto item = fileItem(longConversionSource());
    const auto next = fileItem(copyOfSmall(makeTempDir(), QStringLiteral("next.mp4")));
    ASSERT_TRUE(item && next);
    m_controller->mediaFiles() = {item, next};
    m_controller->startConvertProgressView();
    ZQProgressController *sheet = m_controller->progressController();
    ASSERT_TRUE(QTest::qWaitFor([sheet] { return sheet->stopButton()->isEnabled(); }, 60000));
    // The one-second poll shows the encode under way.
    ASSERT_TRUE(QTest::qWaitFor([sheet] { return sheet->curProgress()->value() > 0; }, 30000));
    ASSERT_TRUE(m_controller->isConverting()) << "the encode ended before Stop";
    EXPECT_EQ(sheet->state_remain_above_progress()->text(), QStringLiteral("Converting..."));
    EXPECT_NE(sheet->converttime()->text(), QStringLiteral("00:00:00"));

    QElapsedTimer stopping;
    stopping.start();
    sheet->stopButton()->click();
    EXPECT_EQ(sheet->state_remain_above_progress()->text(), QStringLiteral("Stopping..."));
    EXPECT_FALSE(sheet->stopButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_controller->isConverting(); }, 10000));
    EXPECT_LT(stopping.elapsed(), velmora::test::kStopHangGuardMs);
    EXPECT_EQ(m_ends, QList<int>{0});
    EXPECT_EQ(alert(), nullptr);
    EXPECT_FALSE(logText().contains(QLatin1String("Conversion Terminated Abnormally")));
    EXPECT_FALSE(QFile::exists(m_output + QStringLiteral("/next.mp4")));
}

TEST_F(ZQConvertRunGuiTest, TwoPassesAndAFileGroupConvertAndLeaveNoPrivateFiles)
{
    const QString sources = makeTempDir();
    const auto twoPass = fileItem(copyOfSmall(sources, QStringLiteral("twopass.mp4")), true);
    const auto first = fileItem(copyOfSmall(sources, QStringLiteral("part1.mp4")));
    const auto second = fileItem(copyOfSmall(sources, QStringLiteral("part2.mp4")));
    ASSERT_TRUE(twoPass && first && second);
    const auto group = KWFileGroupNode::fileGroupNodeWithNodes({first, second});
    ASSERT_TRUE(group);
    group->setProfile(makeManagerProfile(kH264Builder));
    m_controller->mediaFiles() = {twoPass, group};
    const QStringList privateBefore = QDir(KWTemporaryFolder::processFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(m_ends, QList<int>{0}) << logText().toStdString();
    double seconds = 0;
    EXPECT_TRUE(isPlayableH264(twoPass->outputName(), &seconds)) << twoPass->outputName().toStdString();
    EXPECT_NEAR(seconds, 5.0, 0.6);
    EXPECT_TRUE(logText().contains(QLatin1String("two pass encode - second encode")));
    EXPECT_TRUE(isPlayableH264(group->outputName(), &seconds)) << group->outputName().toStdString();
    EXPECT_NEAR(seconds, 10.0, 1.0);
    EXPECT_EQ(QFileInfo(group->outputName()).absolutePath(), m_output);
    // Statistics, merge parts and the run's own folder are gone.
    EXPECT_EQ(QDir(KWTemporaryFolder::processFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              privateBefore);
}

TEST_F(ZQConvertRunGuiTest, DVDItemBacksUpToOneISOImageThroughTheRun)
{
    const QString source = fixturePath(QStringLiteral("dvd/pal"));
    const std::optional<QVariantMap> data = ZQDVDUtilities::readDVDIFODevice(source, QString());
    ASSERT_TRUE(data);
    const auto dvd = KWDVDNode::dvdNodeWithDataSourceInfo(*data, ZQDVDSourceInfo::sourceInfoWithPath(source));
    ZQDVDInfoCapture::DVDInfoCapture()->waitForDone();
    ASSERT_EQ(dvd->titles().size(), 3);
    for (const std::shared_ptr<KWDVDTitle> &title : dvd->titles())
        title->setIsSelected(true);
    const auto profile = makeManagerProfile(QStringLiteral("DVD_Backup_To_ISO"), kKWISOBackupProfileID);
    profile->setFileNameSuffix(QStringLiteral("iso"));
    profile->setFileFormat(QStringLiteral("iso"));
    dvd->setProfile(profile);
    m_controller->mediaFiles() = {dvd};

    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(m_ends, QList<int>{0}) << logText().toStdString();
    const QStringList images = outputs(QStringLiteral("*.iso"));
    ASSERT_EQ(images.size(), 1);
    const std::optional<QVariantMap> copy = ZQDVDUtilities::readDVDIFODevice(m_output + QLatin1Char('/') + images.first(), QString());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->value(kKWDVDListOfTitlesKey).value<KWDVDTitleList>().size(), 3);
    EXPECT_EQ(m_controller->progressController()->state_remain()->text(), QStringLiteral("3 / 3 Converting"));
}

TEST_F(ZQConvertRunGuiTest, WhenDoneOptionsPowerOffAfterSavingAndOpenTheFolder)
{
    const auto item = fileItem(copyOfSmall(makeTempDir(), QStringLiteral("done.mp4")));
    ASSERT_TRUE(item);
    m_controller->mediaFiles() = {item};
    const std::shared_ptr<KWSetting> settings = KWSetting::shareSetting();
    settings->appSetting()->setIsShutdowWhenDone(true);
    settings->appSetting()->setIsOpenFolderWhenDone(true);
    settings->appSetting()->setIsAdd2iTunesLib(true);

    ASSERT_TRUE(runToEnd());
    settings->appSetting()->setIsShutdowWhenDone(false);
    settings->appSetting()->setIsOpenFolderWhenDone(false);
    settings->appSetting()->setIsAdd2iTunesLib(false);
    const QStringList calls = m_fake->calls();
    EXPECT_TRUE(calls.contains(QStringLiteral("musicLibrary ") + m_output + QStringLiteral("/done.mp4"))) << calls.join(QLatin1Char(';')).toStdString();
    EXPECT_TRUE(calls.contains(QStringLiteral("powerOff")));
    EXPECT_TRUE(calls.contains(QStringLiteral("openPath ") + m_output)) << calls.join(QLatin1Char(';')).toStdString();
    // The settings were written before the power-off request.
    KWSetting::discardSharedSettingForTesting();
    EXPECT_TRUE(KWSetting::shareSetting()->appSetting()->isShutdowWhenDone());
    KWSetting::shareSetting()->appSetting()->setIsShutdowWhenDone(false);
    KWSetting::shareSetting()->save();
    setManagerSettings(m_output);
}

TEST_F(ZQConvertRunGuiTest, QuitDuringARunEndsCleanly)
{
    const auto item = fileItem(longConversionSource());
    ASSERT_TRUE(item);
    m_controller->mediaFiles() = {item};
    m_controller->startConvertProgressView();
    ZQProgressController *sheet = m_controller->progressController();
    ASSERT_TRUE(QTest::qWaitFor([sheet] { return sheet->stopButton()->isEnabled(); }, 60000));

    QElapsedTimer quitting;
    quitting.start();
    m_controller->onApplicationWillTerminate();
    m_controller.reset();
    EXPECT_LT(quitting.elapsed(), velmora::test::kStopHangGuardMs);
}

} // namespace
