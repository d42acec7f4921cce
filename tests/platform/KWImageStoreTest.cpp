#include "platform/KWImageStore.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QColor>

namespace {

QImage filled(const QColor &color)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

TEST(ImageStore, FileInResourcesWinsOverThePainterAndResultsAreCached)
{
    const QString bundle = velmora::test::makeTempDir();
    velmora::test::EnvironmentOverride override("VELMORA_BUNDLE_PATH", QFile::encodeName(bundle));
    const QString images = bundle + QStringLiteral("/Contents/Resources/images");
    QDir().mkpath(images);
    ASSERT_TRUE(filled(Qt::blue).save(images + QStringLiteral("/KWTestFromFile.png")));

    KWImageStore &store = KWImageStore::shared();
    int painted = 0;
    store.registerImage(QStringLiteral("KWTestPainted"), [&] {
        ++painted;
        return filled(Qt::red);
    });
    store.registerImage(QStringLiteral("KWTestFromFile.png"), [] { return filled(Qt::green); });

    EXPECT_EQ(store.imageNamed(QStringLiteral("KWTestPainted")).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(store.imageNamed(QStringLiteral("KWTestPainted")).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(painted, 1);
    store.clearCache();
    store.imageNamed(QStringLiteral("KWTestPainted"));
    EXPECT_EQ(painted, 2);

    EXPECT_EQ(store.imageNamed(QStringLiteral("KWTestFromFile.png")).pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_TRUE(store.imageNamed(QStringLiteral("KWTestUnknown")).isNull());
    EXPECT_TRUE(store.imageNamed(QStringLiteral("../../../etc/passwd")).isNull());
    store.clearCache();
}

TEST(ImageStore, PatternPaintersDrawOnlyNamesNothingElseKnows)
{
    KWImageStore &store = KWImageStore::shared();
    store.registerImage(QStringLiteral("KWPatternExact.png"), [] { return filled(Qt::green); });
    QStringList asked;
    store.registerPatternPainter(QStringLiteral("test-pattern"), [&asked](const QString &name) {
        asked.append(name);
        return name.startsWith(QLatin1String("KWPattern")) ? filled(Qt::red) : QImage();
    });

    EXPECT_EQ(store.imageNamed(QStringLiteral("KWPatternExact.png")).pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(store.imageNamed(QStringLiteral("KWPatternDrawn.png")).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_TRUE(store.imageNamed(QStringLiteral("KWOtherName.png")).isNull());
    EXPECT_EQ(asked, QStringList({QStringLiteral("KWPatternDrawn.png"), QStringLiteral("KWOtherName.png")}));

    // The same key replaces the painter (and drops what it drew).
    store.registerPatternPainter(QStringLiteral("test-pattern"), [](const QString &) { return QImage(); });
    EXPECT_TRUE(store.imageNamed(QStringLiteral("KWPatternDrawn.png")).isNull());
    store.clearCache();
}

} // namespace
