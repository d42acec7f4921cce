// The camera recorder window on lavfi devices: dated recordings that never replace a file, the
// hand-over on closing, the meter, the mirrored preview, device lists, the size presets and the
// elapsed-time display.

#include "camerarecord/KWCapturePreviewView.h"
#include "camerarecord/ZQCameraRecorderController.h"
#include "camerarecord/ZQResolutionTransformer.h"
#include "camerarecord/ZQTimerRemaidView.h"
#include "camerarecord/ZQWaveView.h"
#include "CustomerTable/KWButton.h"
#include "CustomerTable/KWPopUpButton.h"
#include "settings/KWSetting.h"
#include "settings/ZQCameraRecorderSetting.h"

#include "support/GuiTestSupport.h"
#include "support/MediaProbe.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <cmath>
#include <functional>
#include <memory>

#include <sys/stat.h>

using velmora::test::kRunHangGuardMs;
using velmora::test::kStopHangGuardMs;
using velmora::test::makeTempDir;
using velmora::test::writeFile;
using velmora::test::MediaProbe;

namespace {

KWCaptureDevice lavfi(const QString &id, const QString &graph)
{
    KWCaptureDevice device;
    device.uniqueID = id;
    device.localizedName = id;
    device.inputArguments = {QStringLiteral("-re"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             graph};
    return device;
}

// A camera whose picture is red on the left and blue on the right, and a sine microphone.
ZQCameraRecorderController::DeviceSource lavfiDevices()
{
    return {[] {
                return QList<KWCaptureDevice>{
                    lavfi(QStringLiteral("Test Camera"),
                          QStringLiteral("color=c=red:size=320x480:rate=25,pad=w=640:h=480:x=0:y=0:color=blue"))};
            },
            [] {
                return QList<KWCaptureDevice>{
                    lavfi(QStringLiteral("Test Microphone"), QStringLiteral("sine=frequency=440:sample_rate=48000"))};
            }};
}

// The cameras of a device folder: one lavfi picture per "video*" entry.
std::function<QList<KWCaptureDevice>()> camerasIn(const QString &folder)
{
    return [folder] {
        QList<KWCaptureDevice> cameras;
        for (const QString &name : QDir(folder).entryList({QStringLiteral("video*")}, QDir::Files))
            cameras << lavfi(name, QStringLiteral("color=c=red:size=160x120:rate=10"));
        return cameras;
    };
}

class ZQCameraRecorderGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = makeTempDir() + QStringLiteral("/Recordings");
        const auto setting = KWSetting::shareSetting()->cameraSetting();
        setting->setDefaultTargetPlace(m_folder);
        setting->setIsFinishedOpenIt(false);
        setting->setIsShowInFinder(false);
        m_recorder = std::make_unique<ZQCameraRecorderController>();
        m_recorder->setDeviceSource(lavfiDevices());
        m_recorder->setClock([] { return QDateTime(QDate(2026, 3, 4), QTime(15, 6, 7)); });
    }

    void TearDown() override
    {
        if (QWidget *window = m_recorder->toolWindow())
            window->close();
        m_recorder.reset();
    }

    void startPreview()
    {
        m_recorder->toolWindow()->show();
        m_recorder->getReadyToRecord();
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_recorder->captureSession()->isRunning(); }, 30000));
    }

    // Records until the child reports the given time, then stops; the final path or empty.
    QString recordFor(qint64 microseconds)
    {
        qint64 elapsed = 0;
        // Only the recording child's times count: the preview child reports its own running time
        // until it is replaced, and a stale preview time would stop the recording before it began.
        const auto watch = QObject::connect(m_recorder->captureSession(), &KWCaptureSession::elapsedChanged,
                                            [&](qint64 us) {
                                                if (!m_recorder->captureSession()->configuration().outputFile.isEmpty())
                                                    elapsed = us;
                                            });
        QString finished;
        bool done = false;
        const auto end = QObject::connect(m_recorder.get(), &ZQCameraRecorderController::recordingFinished,
                                          [&](const QString &path) {
                                              finished = path;
                                              done = true;
                                          });
        m_recorder->setRecording(true);
        EXPECT_TRUE(m_recorder->isRecording());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !m_recorder->captureSession()->configuration().outputFile.isEmpty() && elapsed >= microseconds; },
            kRunHangGuardMs));
        m_recorder->setRecording(true);   // a toggle: stops
        EXPECT_FALSE(m_recorder->isRecording());
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kStopHangGuardMs));
        QObject::disconnect(watch);
        QObject::disconnect(end);
        return finished;
    }

    QString m_folder;
    std::unique_ptr<ZQCameraRecorderController> m_recorder;
};

// A user's umask of 027: the recordings get 0640, as a file any program makes here would.
TEST_F(ZQCameraRecorderGuiTest, RecordingsGetFreeDatedNamesAndOnlyTheLastIsHandedOver)
{
    const mode_t userMask = ::umask(027);
    const auto restoreMask = qScopeGuard([userMask] { ::umask(userMask); });
    startPreview();
    ASSERT_EQ(m_recorder->selectedVideoDevice().uniqueID, QStringLiteral("Test Camera"));
    ASSERT_EQ(m_recorder->selectedAudioDevice().uniqueID, QStringLiteral("Test Microphone"));
    EXPECT_TRUE(m_recorder->fileListNeedToConvert().isEmpty()) << "nothing recorded yet";

    const QString dated = m_folder + QStringLiteral("/") + ZQCameraRecorderController::recordingName(
                                                              QDateTime(QDate(2026, 3, 4), QTime(15, 6, 7)));
    EXPECT_TRUE(dated.endsWith(QStringLiteral("Zelk Camera Recorder 2026-03-04 at PM 03.06.07.mov"))) << dated.toStdString();
    const QString first = recordFor(3000000);
    EXPECT_EQ(first, dated);
    const MediaProbe p = MediaProbe::of(first);
    EXPECT_EQ(p.codec("video"), QStringLiteral("h264"));
    EXPECT_EQ(p.codec("audio"), QStringLiteral("aac"));
    EXPECT_EQ(p.size(), QSize(640, 480));
    // Stop is asked for once the child reports 3 s; a loaded machine may flush a little more.
    EXPECT_GE(p.duration(), 2.4);
    EXPECT_EQ(m_recorder->lastRecordedFile(), first);
    EXPECT_EQ(QFileInfo(first).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
                  | QFileDevice::ReadGroup)
        << "0640: the umask's, as every other output";
    // The preview child is back after the recording.
    EXPECT_TRUE(QTest::qWaitFor([this] {
        return m_recorder->captureSession()->isRunning()
               && m_recorder->captureSession()->configuration().outputFile.isEmpty();
    }, 30000));

    // The same clock again: the dated name is taken, the file is not replaced.
    const QByteArray before = velmora::test::readFile(first);
    const QString second = recordFor(500000);
    EXPECT_EQ(second, m_folder + QStringLiteral("/Zelk Camera Recorder 2026-03-04 at PM 03.06.07 (1).mov"));
    EXPECT_EQ(velmora::test::readFile(first), before);
    // No hidden partial file is left in the folder.
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << QDir(m_folder).entryList(QDir::Files | QDir::Hidden).join(u',').toStdString();

    const auto setting = KWSetting::shareSetting()->cameraSetting();
    setting->setIsAutoAdd2ConvertList(true);
    EXPECT_EQ(m_recorder->fileListNeedToConvert(), QStringList{second});
    setting->setIsAutoAdd2ConvertList(false);
    EXPECT_TRUE(m_recorder->fileListNeedToConvert().isEmpty());
}

// A recording whose file is gone by the end is neither moved nor remembered, and the folder
// button then opens the folder.
TEST_F(ZQCameraRecorderGuiTest, LostRecordingIsNotRemembered)
{
    startPreview();
    QString path = QStringLiteral("unset");
    bool done = false;
    QObject::connect(m_recorder.get(), &ZQCameraRecorderController::recordingFinished, [&](const QString &p) {
        path = p;
        done = true;
    });
    m_recorder->setRecording(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_recorder->captureSession()->configuration().outputFile.isEmpty(); }, 30000));
    const QString hidden = m_recorder->captureSession()->configuration().outputFile;
    EXPECT_EQ(QFileInfo(hidden).absolutePath(), m_folder) << "recorded in the recording folder";
    EXPECT_TRUE(QFileInfo(hidden).fileName().startsWith(QLatin1Char('.'))) << "under a hidden name";
    QFile::remove(hidden);
    m_recorder->setRecording(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kStopHangGuardMs));
    EXPECT_TRUE(path.isEmpty());
    EXPECT_TRUE(m_recorder->lastRecordedFile().isEmpty());
    EXPECT_TRUE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(m_recorder->fileListNeedToConvert().isEmpty());
}

TEST_F(ZQCameraRecorderGuiTest, PreviewIsMirroredAndTheMeterReadsTheSource)
{
    startPreview();
    KWCapturePreviewView *preview = m_recorder->previewView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->frame().isNull(); }, 30000));
    m_recorder->setRecording(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::isfinite(m_recorder->audioLevelView()->level()); }, 30000));
    // A few lines on, the level settles at the source's.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(m_recorder->audioLevelView()->level() + 21.0) <= 1.0; }, 30000))
        << m_recorder->audioLevelView()->level();
    EXPECT_GT(m_recorder->audioLevelView()->fillFraction(), 0.5);

    // The frame as captured: red left; as painted: blue left.
    const QImage frame = preview->frame();
    const QImage shown = preview->displayedImage();
    const int y = frame.height() / 2;
    EXPECT_GT(qRed(frame.pixel(20, y)), 180);
    EXPECT_GT(qBlue(shown.pixel(20, y)), 180);
    EXPECT_GT(qRed(shown.pixel(frame.width() - 20, y)), 180);
    const QImage painted = preview->grab().toImage();
    EXPECT_GT(qBlue(painted.pixel(painted.width() / 4, painted.height() / 2)), 180);
    EXPECT_GT(qRed(painted.pixel(painted.width() * 3 / 4, painted.height() / 2)), 180);

    if (const QByteArray folder = qgetenv("VELMORA_SCREENSHOT_DIR"); !folder.isEmpty()) {
        QTest::qWait(300);
        m_recorder->toolWindow()->grab().save(QString::fromUtf8(folder) + QStringLiteral("/camera-recorder.png"));
    }
    // Stopped once the recording has run for a second, so that its file is a playable one.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_recorder->timeRecordView()->texts().last() != QLatin1String("00"); }, kRunHangGuardMs));
    m_recorder->setRecording(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_recorder->lastRecordedFile().isEmpty(); }, kStopHangGuardMs));
}

TEST_F(ZQCameraRecorderGuiTest, ClosingIsRefusedWhileRecording)
{
    startPreview();
    m_recorder->setRecording(true);
    ASSERT_TRUE(m_recorder->isRecording());
    EXPECT_FALSE(m_recorder->toolWindow()->close());
    auto *alert = m_recorder->toolWindow()->findChild<QMessageBox *>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("Please stop video recording before leaving screen recorder."));
    alert->accept();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_recorder->timeRecordView()->texts().last() != QLatin1String("00"); }, kRunHangGuardMs));
    m_recorder->setRecording(true);
    // Refused until the child has finished the file, then allowed.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_recorder->lastRecordedFile().isEmpty(); }, kStopHangGuardMs));
    EXPECT_TRUE(m_recorder->toolWindow()->close());
}

TEST_F(ZQCameraRecorderGuiTest, NoDevicesGiveEmptyListsAndNothingToRecord)
{
    const QString empty = makeTempDir();
    const QString noCards = writeFile(empty + QStringLiteral("/cards"), "--- no soundcards ---\n");
    m_recorder->setDeviceSource({[empty] { return KWCaptureDevices::videoDevices(empty); },
                                 [noCards] { return KWCaptureDevices::audioDevices(QStringLiteral("velmora-no-pactl"), noCards); }});
    bool listed = false;
    QObject::connect(m_recorder.get(), &ZQCameraRecorderController::devicesChanged, [&] { listed = true; });
    m_recorder->getReadyToRecord();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed; }, 30000));
    EXPECT_TRUE(m_recorder->videoDevices().isEmpty());
    EXPECT_TRUE(m_recorder->audioDevices().isEmpty());
    EXPECT_TRUE(m_recorder->selectedVideoDevice().isNull());
    EXPECT_TRUE(m_recorder->selectedAudioDevice().isNull());
    EXPECT_FALSE(m_recorder->hasRecordingDevice());
    EXPECT_FALSE(m_recorder->selectedVideoDeviceProvidesAudio());
    m_recorder->setRecording(true);
    EXPECT_FALSE(m_recorder->isRecording());
    EXPECT_FALSE(m_recorder->captureSession()->isRunning());
}

// Without a camera the window says so and offers no Record, also when a microphone is there: a
// recording without a picture is no movie. A camera that appears is listed and can be chosen.
TEST_F(ZQCameraRecorderGuiTest, WithoutACameraTheWindowSaysSoAndRecordIsOff)
{
    const QString folder = makeTempDir();
    m_recorder->setDeviceFolder(folder);
    m_recorder->setDeviceSource(
        {camerasIn(folder),
         [] { return QList<KWCaptureDevice>{lavfi(QStringLiteral("Test Microphone"), QStringLiteral("sine=frequency=440"))}; }});
    int reads = 0;
    QObject::connect(m_recorder.get(), &ZQCameraRecorderController::devicesChanged, [&] { ++reads; });
    m_recorder->toolWindow()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_recorder->toolWindow()));
    m_recorder->getReadyToRecord();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads == 1; }, 30000));
    EXPECT_EQ(m_recorder->selectedAudioDevice().uniqueID, QStringLiteral("Test Microphone"));
    EXPECT_EQ(m_recorder->videoDeviceMenu()->currentText(), QStringLiteral("No Camera Found"));
    EXPECT_EQ(m_recorder->previewView()->message(), QStringLiteral("No camera was found."));
    KWButton *record = m_recorder->startAndStopButton();
    EXPECT_FALSE(record->isEnabled());
    velmora::test::saveScreenshot(m_recorder->toolWindow(), QStringLiteral("camera-recorder-without-camera"));
    // The message is painted in the black area.
    const QImage painted = m_recorder->previewView()->grab().toImage();
    int light = 0;
    for (int x = 0; x < painted.width(); ++x)
        light += qGray(painted.pixel(x, painted.height() / 2)) > 128;
    EXPECT_GT(light, 0) << "the message crosses the middle line";

    QTest::mouseClick(record, Qt::LeftButton);
    QTest::qWait(200);
    EXPECT_FALSE(m_recorder->isRecording());
    EXPECT_TRUE(m_recorder->captureSession()->configuration().outputFile.isEmpty()) << "nothing is recorded";
    EXPECT_TRUE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // A camera plugged in is listed, not chosen: the window asks for a choice.
    writeFile(folder + QStringLiteral("/video0"), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_recorder->videoDevices().size() == 1; }, 30000));
    EXPECT_EQ(m_recorder->videoDeviceMenu()->itemText(0), QStringLiteral("None"));
    EXPECT_EQ(m_recorder->previewView()->message(), QStringLiteral("Choose a camera to record."));
    EXPECT_FALSE(record->isEnabled());
    // Chosen from the pop-up by keyboard, it turns Record on.
    m_recorder->videoDeviceMenu()->setFocus();
    QTest::keyClick(m_recorder->videoDeviceMenu(), Qt::Key_Down);
    EXPECT_EQ(m_recorder->selectedVideoDevice().uniqueID, QStringLiteral("video0"));
    EXPECT_TRUE(record->isEnabled());
    EXPECT_TRUE(m_recorder->previewView()->message().isEmpty());
}

// Cameras are the "video*" entries of a watched folder here (lavfi pictures stand for them): one
// appearing is listed without a pop-up being opened, one leaving is deselected; the sound
// sources are read again when their pop-up opens.
TEST_F(ZQCameraRecorderGuiTest, DevicesAreReadAgainWhenACameraComesOrGoesAndWhenAPopUpOpens)
{
    const QString folder = makeTempDir();
    writeFile(folder + QStringLiteral("/video0"), "");
    writeFile(folder + QStringLiteral("/tty5"), "");
    auto microphones = std::make_shared<int>(1);
    m_recorder->setDeviceFolder(folder);
    m_recorder->setDeviceSource(
        {camerasIn(folder),
         [microphones] {
             QList<KWCaptureDevice> list;
             for (int i = 0; i < *microphones; ++i)
                 list << lavfi(QStringLiteral("Microphone %1").arg(i), QStringLiteral("sine=frequency=440"));
             return list;
         }});
    int reads = 0;
    QObject::connect(m_recorder.get(), &ZQCameraRecorderController::devicesChanged, [&] { ++reads; });
    m_recorder->toolWindow()->show();
    m_recorder->getReadyToRecord();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads == 1; }, 30000));
    ASSERT_EQ(m_recorder->selectedVideoDevice().uniqueID, QStringLiteral("video0"));

    // Another entry of the folder that is no camera reads nothing.
    writeFile(folder + QStringLiteral("/tty6"), "");
    writeFile(folder + QStringLiteral("/video2"), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_recorder->videoDevices().size() == 2; }, 30000));
    EXPECT_EQ(m_recorder->videoDeviceMenu()->count(), 3);   // "None" and the two
    EXPECT_EQ(m_recorder->selectedVideoDevice().uniqueID, QStringLiteral("video0")) << "listed, not selected";
    QFile::remove(folder + QStringLiteral("/video0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_recorder->videoDevices().size() == 1; }, 30000));
    EXPECT_TRUE(m_recorder->selectedVideoDevice().isNull()) << "the selected camera left";

    // A second microphone is plugged in: seen when the sound pop-up opens.
    *microphones = 2;
    const int before = reads;
    m_recorder->audioDeviceMenu()->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads > before; }, 30000));
    m_recorder->audioDeviceMenu()->hidePopup();
    EXPECT_EQ(m_recorder->audioDevices().size(), 2);
    EXPECT_EQ(m_recorder->audioDeviceMenu()->count(), 3);
}

// A camera that cannot be opened ends the recording at once: the window says so.
TEST_F(ZQCameraRecorderGuiTest, UnopenableCameraShowsTheFailedRecordingAlert)
{
    KWCaptureDevice camera;
    camera.uniqueID = QStringLiteral("/nonexistent/video9");
    camera.localizedName = QStringLiteral("Gone Camera");
    camera.inputArguments = {QStringLiteral("-f"), QStringLiteral("v4l2"), QStringLiteral("-i"), camera.uniqueID};
    m_recorder->setDeviceSource({[camera] { return QList<KWCaptureDevice>{camera}; },
                                 [] { return QList<KWCaptureDevice>(); }});
    bool listed = false;
    QObject::connect(m_recorder.get(), &ZQCameraRecorderController::devicesChanged, [&] { listed = true; });
    m_recorder->toolWindow()->show();
    m_recorder->getReadyToRecord();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed; }, 30000));
    ASSERT_EQ(m_recorder->selectedVideoDevice().uniqueID, camera.uniqueID);

    QString kept = QStringLiteral("unset");
    QObject::connect(m_recorder.get(), &ZQCameraRecorderController::recordingFinished, [&](const QString &path) { kept = path; });
    m_recorder->setRecording(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept != QLatin1String("unset"); }, 30000));
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_FALSE(m_recorder->isRecording());
    ASSERT_TRUE(m_recorder->alert());
    EXPECT_EQ(m_recorder->alert()->text(), QStringLiteral("The camera recording failed."));
    EXPECT_FALSE(m_recorder->alert()->informativeText().isEmpty());
    EXPECT_TRUE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    m_recorder->alert()->accept();
}

TEST(ZQCameraRecorderViewsGuiTest, TransformersAndElapsedTime)
{
    const QStringList titles = {"Default", "320x240", "352x288", "640x480", "960x540", "1280x720", "HD"};
    const QList<QSize> sizes = {QSize(0, 0),     QSize(320, 240),  QSize(352, 288),  QSize(640, 480),
                                QSize(960, 540), QSize(1280, 720), QSize(1920, 1080)};
    QVariantList sizeValues, titleValues;
    for (int i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(ZQResolutionTransformer::transformedValue(sizes[i]).toString(), titles[i]);
        EXPECT_EQ(ZQResolutionTransformer::reverseTransformedValue(titles[i]).toSize(), sizes[i]);
        sizeValues << sizes[i];
        titleValues << titles[i];
    }
    EXPECT_EQ(ZQResolutionTransformer::transformedValue(QSize(800, 600)).toString(), QStringLiteral("Default"));
    EXPECT_EQ(ZQResolutionTransformer::reverseTransformedValue(QStringLiteral("4K")).toSize(), QSize(0, 0));
    EXPECT_TRUE(ZQResolutionTransformer::transformedValue(QVariant()).isNull());
    EXPECT_TRUE(ZQResolutionTransformer::reverseTransformedValue(QVariant()).isNull());
    EXPECT_EQ(ZQRArrayTransformer::transformedValue(QVariantList{QSize(1, 1)}).toList(), titleValues);
    EXPECT_EQ(ZQRArrayTransformer::reverseTransformedValue(QVariantList{QStringLiteral("x")}).toList(), sizeValues);
    EXPECT_TRUE(ZQRArrayTransformer::transformedValue(QVariantList{42}).isNull());
    EXPECT_TRUE(ZQRArrayTransformer::transformedValue(QVariantList{}).isNull());

    ZQTimerRemaidView timer;
    struct Case {
        unsigned seconds;
        QStringList texts;
    };
    for (const Case &c : {Case{3725, {"01", "02", "05"}}, Case{0, {"00", "00", "00"}},
                          Case{45296, {"12", "34", "56"}}, Case{360000, {"100", "00", "00"}}}) {
        timer.setTimeSeconds(c.seconds);
        EXPECT_EQ(timer.texts(), c.texts) << c.seconds;
    }
}

} // namespace
