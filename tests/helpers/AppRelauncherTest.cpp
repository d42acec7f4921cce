// The relauncher: waits for a process it did not start to end, then starts the program.

#include "platform/KWBundle.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

using namespace velmora::test;

namespace {

// A program that leaves a file behind when it starts.
QString markerProgram(const QString &folder, QString *marker)
{
    *marker = folder + QStringLiteral("/started");
    const QString program = writeFile(folder + QStringLiteral("/program.sh"),
                                      "#!/bin/sh\necho \"$#\" > '" + marker->toUtf8() + "'\n");
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return program;
}

TEST(AppRelauncher, StartsTheProgramOnlyAfterTheProcessEnded)
{
    const QString folder = makeTempDir();
    QString marker;
    const QString program = markerProgram(folder, &marker);

    // The process to wait for is this test's child, not the relauncher's.
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(sleeper.waitForStarted());

    QProcess relauncher;
    relauncher.start(KWBundleBinPath(QStringLiteral("appRelauncher")),
                     {program, QString::number(sleeper.processId())});
    ASSERT_TRUE(relauncher.waitForStarted());
    // Not while the process runs.
    EXPECT_FALSE(relauncher.waitForFinished(500));
    EXPECT_FALSE(QFileInfo::exists(marker));

    sleeper.kill();
    ASSERT_TRUE(sleeper.waitForFinished());
    // Then the program starts in the relauncher's place, without arguments.
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(marker) && readFile(marker) == "0\n"; }));
    ASSERT_TRUE(relauncher.waitForFinished());
    EXPECT_EQ(relauncher.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(relauncher.exitCode(), 0);
}

TEST(AppRelauncher, AnEndedProcessStartsTheProgramAtOnceBadArgumentsStartNothing)
{
    const QString folder = makeTempDir();
    QString marker;
    const QString program = markerProgram(folder, &marker);

    // Above the kernel's largest process id: no such process.
    QProcess relauncher;
    relauncher.start(KWBundleBinPath(QStringLiteral("appRelauncher")), {program, QStringLiteral("2147483647")});
    ASSERT_TRUE(relauncher.waitForFinished());
    EXPECT_EQ(relauncher.exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(marker); }));

    const QStringList bad[] = {
        {},
        {program},
        {QStringLiteral("program.sh"), QStringLiteral("1")},   // not absolute
        {program, QStringLiteral("0")},
        {program, QStringLiteral("-5")},
        {program, QStringLiteral("12x")},
        {program, QStringLiteral("99999999999")},
    };
    QFile::remove(marker);
    for (const QStringList &arguments : bad) {
        relauncher.start(KWBundleBinPath(QStringLiteral("appRelauncher")), arguments);
        ASSERT_TRUE(relauncher.waitForFinished());
        EXPECT_EQ(relauncher.exitCode(), 2) << arguments.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(marker));
}

} // namespace
