#pragma once
// A test suite of the screen recorder window on the suite's private X server: each test starts
// with fake platform actions and the recorder's settings of a fresh home (recordings into its
// own folder, the third quality preset, the pointer captured, nothing opened or listed after a
// recording); the window is closed after the test.

#include "camerarecord/KWCapturePreviewView.h"
#include "Utilities/KWLog.h"
#include "platform/KWCaptureSession.h"
#include "platform/KWPlatformActions.h"
#include "screenrecord/KWScreenRecorder.h"
#include "screenrecord/KWSRWindowController.h"
#include "settings/KWScreenRecorderSetting.h"
#include "settings/KWSetting.h"

#include "support/KWTestScreenSuite.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>

#include <functional>
#include <optional>
#include <memory>

namespace velmora::test {

class KWTestRecorderWindowSuite : public KWTestScreenSuite {
protected:
    // The frame-rate limit and the countdown's seconds each test of the suite starts with.
    KWTestRecorderWindowSuite(unsigned maxFramerate, unsigned countDown)
        : m_maxFramerate(maxFramerate)
        , m_countDown(countDown)
    {
    }

    void SetUp() override
    {
        KWTestScreenSuite::SetUp();
        if (!screenReady())
            return;
        m_fake = std::make_shared<KWFakePlatformActions>();
        KWPlatformActions::setShared(m_fake);
        m_folder = makeTempDir() + QStringLiteral("/Recordings");
        const auto setting = KWSetting::shareSetting()->screenRecordSetting();
        setting->setTargetFolder(m_folder);
        setting->setSessionPresetIndex(2);
        setting->setMaxFramerate(m_maxFramerate);
        setting->setCountDown(m_countDown);
        setting->setCaptureMouse(true);
        setting->setOpenRecordMovie(false);
        setting->setAddToConvertList(false);
    }

    void TearDown() override
    {
        if (m_recorder) {
            if (QWidget *window = m_recorder->toolWindow())
                window->close();
        }
        m_recorder.reset();
        KWPlatformActions::setShared(nullptr);
    }

    // The whole test screen as the recorder sees an X11 screen; another display may be named.
    KWSRWindowController::ScreenEnvironment x11Screen(const QString &display = QString()) const
    {
        return {QStringLiteral("xcb"), display.isEmpty() ? s_server->display() : display,
                QRect(QPoint(0, 0), s_server->size()), 1.0};
    }

    // A recorder window on the screen, opened as the flip's end action does, with a clock fixed
    // at 2026-03-04 09:08:07 for the recordings' names and the sound inputs the source lists.
    void open(const KWSRWindowController::ScreenEnvironment &screen,
              std::function<QList<KWCaptureDevice>()> audioDevices = [] { return QList<KWCaptureDevice>(); })
    {
        m_recorder = std::make_unique<KWSRWindowController>();
        m_recorder->setScreenEnvironment(screen);
        m_recorder->setClock([] { return QDateTime(QDate(2026, 3, 4), QTime(9, 8, 7)); });
        m_recorder->setAudioDeviceSource(std::move(audioDevices));
        m_recorder->toolWindow()->show();
        m_recorder->createCaptureRecorder();
    }

    // Chooses the sound input in the options sheet, as the user does.
    void chooseSound(const QString &source)
    {
        bool listed = false;
        const auto watch = QObject::connect(m_recorder.get(), &KWSRWindowController::audioDevicesChanged, [&] { listed = true; });
        m_recorder->onSettingClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed; }, 30000));
        QObject::disconnect(watch);
        QComboBox *menu = m_recorder->audioDeviceMenu();
        const int index = menu->findData(source);
        ASSERT_GT(index, 1) << "after None and the separator";
        menu->setCurrentIndex(index);
        Q_EMIT menu->activated(index);
        ASSERT_EQ(m_recorder->selectedAudioDevUniqueID(), source);
        m_recorder->settingPannel()->accept();
    }

    // From now on, watches the recording child of the recorder's capture session until the
    // recorder asks it to stop: the times the child reported, the report before its last one at
    // the ask (the last one is the report that may have made the recorder ask), when it asked,
    // and the log's length now, so that what the log gains afterwards can be read.
    struct CaptureStopWatch {
        qint64 latestUs = -1;
        qint64 previousUs = -1;
        qint64 previousAtAskUs = -1;
        std::optional<TestClock::time_point> askedAt;
        qsizetype logMark = 0;
        std::unique_ptr<QObject> context = std::make_unique<QObject>();   // ends the watch with it
    };
    void watchCaptureStop(CaptureStopWatch *watch)
    {
        KWCaptureSession *session = m_recorder->screenRecorder()->captureSession();
        const auto recording = [session] { return !session->configuration().outputFile.isEmpty(); };
        watch->logMark = readFile(KWCurrentLogFilePath()).size();
        QObject::connect(session, &KWCaptureSession::elapsedChanged, watch->context.get(), [watch, recording](qint64 us) {
            if (!recording() || watch->askedAt)
                return;
            watch->previousUs = watch->latestUs;
            watch->latestUs = us;
        });
        QObject::connect(session, &KWCaptureSession::stopping, watch->context.get(), [watch, recording] {
            if (!recording() || watch->askedAt)
                return;
            watch->askedAt = TestClock::now();
            watch->previousAtAskUs = watch->previousUs;
        });
    }
    // The recorder asked its child to stop once the child's output had reached the moment of the
    // click (clockAtClickMs on the recording clock, which runs on the child's timeline): before
    // the report that reached it, the child was still short of it; and the limit for catching up
    // never struck.
    static void expectAskedToStopAtTheClick(const CaptureStopWatch &watch, qint64 clockAtClickMs)
    {
        EXPECT_TRUE(watch.askedAt) << "the recorder never asked the capture to stop";
        // Half a progress period for the two readings of the timeline, at the click and by the child.
        EXPECT_LT(watch.previousAtAskUs, clockAtClickMs * 1000 + 250000)
            << "the child had written " << watch.previousAtAskUs << " µs before the report on which it was asked to stop, "
            << "clock at the click " << clockAtClickMs << " ms";
        const QString logged = QString::fromUtf8(readFile(KWCurrentLogFilePath()).mid(watch.logMark));
        EXPECT_FALSE(logged.contains(QLatin1String("did not catch up"))) << logged.toStdString();
    }

    std::shared_ptr<KWFakePlatformActions> m_fake;
    QString m_folder;
    std::unique_ptr<KWSRWindowController> m_recorder;

private:
    unsigned m_maxFramerate;
    unsigned m_countDown;
};

} // namespace velmora::test
