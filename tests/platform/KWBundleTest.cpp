/*
 * Checks how the bundle path, the paths inside it and the application support path are derived
 * from the environment and the running program's folder. Each override is confined to its own
 * block, so the second value never meets the first and the last check depends on neither.
 */
#include "platform/KWBundle.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

namespace {

TEST(Bundle, PathsComeFromTheOverrideCleanedAndAbsolute)
{
    const QString base = velmora::test::makeTempDir();
    {
        // The "/x/.." detour and the trailing slash must both vanish: base/x/../Velmora/ has to
        // come out as base/Velmora.
        velmora::test::EnvironmentOverride override("VELMORA_BUNDLE_PATH", QFile::encodeName(base + QStringLiteral("/x/../Velmora/")));
        const QString bundle = base + QStringLiteral("/Velmora");
        EXPECT_EQ(KWBundlePath(), bundle);
        EXPECT_EQ(KWBundleResourcePath(), bundle + QStringLiteral("/Contents/Resources"));
        EXPECT_EQ(KWBundleResourcePath(QStringLiteral("images/a.png")),
                  bundle + QStringLiteral("/Contents/Resources/images/a.png"));
        EXPECT_EQ(KWBundleBinPath(QStringLiteral("velmora-iso")),
                  bundle + QStringLiteral("/Contents/bin/velmora-iso"));
    }
    {
        // Empty counts as unset: the folder two levels above the running program's folder.
        velmora::test::EnvironmentOverride override("VELMORA_BUNDLE_PATH", "");
        EXPECT_EQ(KWBundlePath(), QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../..")));
    }
    // XDG_DATA_HOME has to be set for the test run.
    EXPECT_EQ(KWApplicationSupportPath(),
              QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Quorvane/Velmora"));
}

} // namespace
