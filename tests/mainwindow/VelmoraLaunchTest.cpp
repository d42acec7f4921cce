// Starts the real program twice in a fresh home folder: the launch steps run, the log is
// written, and the second start keeps the first run's log beside its own.

#include "platform/KWBundle.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

using velmora::test::makeTempDir;
using velmora::test::readFile;

namespace {

int runProgram(const QString &home, QString *errors)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.remove(QStringLiteral("VELMORA_BUNDLE_PATH"));   // found from the executable itself
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(KWBundleBinPath(QStringLiteral("Velmora")), {});
    if (!process.waitForFinished(30000))
        return -1;
    *errors = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

TEST(VelmoraLaunch, SecondStartKeepsTheFirstLog)
{
    const QString home = makeTempDir();
    const QString folder = home + QStringLiteral("/.local/share/Quorvane/Velmora");
    QString errors;

    ASSERT_EQ(runProgram(home, &errors), 0) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QLatin1String("main window is not built yet")));
    const QByteArray first = readFile(folder + QStringLiteral("/Velmora.log"));
    EXPECT_TRUE(first.startsWith("Log Created on "));
    EXPECT_TRUE(first.contains("[Velmora]: BUILD DATE:"));
    // A normal quit stores the settings archive.
    EXPECT_TRUE(readFile(home + QStringLiteral("/.config/Quorvane/Velmora.conf")).contains("kApplicationSetting002"));

    ASSERT_EQ(runProgram(home, &errors), 0) << errors.toStdString();
    EXPECT_EQ(readFile(folder + QStringLiteral("/Velmora-previous.log")), first);
    EXPECT_TRUE(readFile(folder + QStringLiteral("/Velmora.log")).startsWith("Log Created on "));
}

} // namespace
