// Test main: every test process gets its own home, XDG folders and temporary folder, the fake
// platform actions and an offscreen QGuiApplication (fonts, colours and images need one); the
// programs of widget tests get a QApplication. The update check's address defaults to a closed
// port on 127.0.0.1, so a launch in any test never reaches the internet.

#include "mainwindow/KWUpgradeController.h"
#include "model/KWThumbnailCapture.h"
#include "platform/KWUserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QGuiApplication>
#ifdef VELMORA_TEST_WIDGETS
#include <QtWidgets/QApplication>
using TestApplication = QApplication;
#else
using TestApplication = QGuiApplication;
#endif

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

void setDefaultEnv(const char *name, const char *value)
{
    setenv(name, value, 0);
}

std::string makeIsolatedHome()
{
    const char *base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/velmora-test-XXXXXX";
    if (!mkdtemp(templ.data()))
        std::abort();
    for (const char *sub : {"/config", "/data", "/cache", "/tmp", "/runtime"})
        QDir().mkpath(QString::fromStdString(templ + sub));
    setenv("HOME", templ.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (templ + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (templ + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (templ + "/cache").c_str(), 1);
    setenv("TMPDIR", (templ + "/tmp").c_str(), 1);
    QFile::setPermissions(QString::fromStdString(templ + "/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("XDG_RUNTIME_DIR", (templ + "/runtime").c_str(), 1);
    return templ;
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const std::string home = makeIsolatedHome();
    setDefaultEnv("VELMORA_BUNDLE_PATH", velmora::test::testBundleDir().toLocal8Bit().constData());
    setDefaultEnv("VELMORA_FIXTURES", velmora::test::testFixtureDir().toLocal8Bit().constData());
    setenv("VELMORA_FAKE_PLATFORM", "1", 1);
    setDefaultEnv("QT_QPA_PLATFORM", "offscreen");
    setenv("LC_ALL", "C.UTF-8", 1);

    int result;
    {
        TestApplication app(argc, argv);
        QGuiApplication::setOrganizationName(QStringLiteral("Quorvane"));
        QGuiApplication::setApplicationName(QStringLiteral("Velmora"));
        KWUserDefaults::standardUserDefaults().registerDefaults(
            {{kKWUpdateInformationURLKey, velmora::test::kTestUpdateInformationURL}});
#ifndef VELMORA_TEST_WIDGETS
        // Outside the widget tests no one looks at an item's thumbnail: the frame grab that each
        // added item queues (an ffmpeg run) is left out, and the item gets the placeholder. The
        // tests of the grab itself put the real grabber back.
        KWCaptureController::shareCaptureQueue()->setGrabber(velmora::test::noThumbnailGrab);
#endif
        result = RUN_ALL_TESTS();
    }
    if (!std::getenv("VELMORA_KEEP_TEST_HOME"))
        QDir(QString::fromStdString(home)).removeRecursively();
    return result;
}
