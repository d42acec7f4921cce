#include "platform/KWTemporaryFolder.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <future>
#include <set>

#include <sys/stat.h>

namespace {

mode_t modeOf(const QString &path)
{
    struct stat info;
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

bool isStrictlyInside(const QString &path, const QString &folder)
{
    return path.startsWith(folder + QLatin1Char('/'));
}

TEST(TemporaryFolder, ProcessFolderIsPrivateAndCreatedOnce)
{
    std::vector<std::future<QString>> calls;
    for (int i = 0; i < 8; ++i)
        calls.push_back(std::async(std::launch::async, [] { return KWTemporaryFolder::processFolder(); }));
    std::set<QString> seen;
    for (auto &call : calls)
        seen.insert(call.get());
    ASSERT_EQ(seen.size(), 1u);

    const QString folder = *seen.begin();
    EXPECT_TRUE(isStrictlyInside(folder, QDir::tempPath()));
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("velmora-")));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(modeOf(folder), 0700u);

    const QString run = KWTemporaryFolder::createRunFolder();
    EXPECT_TRUE(isStrictlyInside(run, folder));
    EXPECT_TRUE(QFileInfo(run).fileName().startsWith(QStringLiteral("run-")));
    EXPECT_EQ(modeOf(run), 0700u);
    EXPECT_NE(KWTemporaryFolder::createRunFolder(), run);
}

TEST(TemporaryFolder, TemporaryFilesAreDistinctPrivateAndKeepTheirName)
{
    const QString folder = KWTemporaryFolder::processFolder();
    const QString first = KWTemporaryFolder::createTemporaryFile(QStringLiteral("cover-"), QStringLiteral(".png"));
    const QString second = KWTemporaryFolder::createTemporaryFile(QStringLiteral("cover-"), QStringLiteral(".png"));
    for (const QString &file : {first, second}) {
        ASSERT_FALSE(file.isEmpty());
        EXPECT_TRUE(isStrictlyInside(file, folder));
        EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QStringLiteral("cover-")));
        EXPECT_TRUE(file.endsWith(QStringLiteral(".png")));
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_EQ(QFileInfo(file).size(), 0);
    }
    EXPECT_NE(first, second);

    const QString run = KWTemporaryFolder::createRunFolder();
    const QString inRun = KWTemporaryFolder::createTemporaryFile(QStringLiteral("list"), QString(), run);
    EXPECT_TRUE(isStrictlyInside(inRun, run));

    EXPECT_TRUE(KWTemporaryFolder::createTemporaryFile(QStringLiteral("../escape"), QString()).isNull());
    EXPECT_TRUE(KWTemporaryFolder::createTemporaryFile(QStringLiteral("x"), QStringLiteral("/y")).isNull());
    EXPECT_TRUE(KWTemporaryFolder::createTemporaryFile(QStringLiteral("x"), QString(),
                                                       folder + QStringLiteral("/missing"))
                    .isNull());
}

TEST(TemporaryFolder, RemoveFolderRefusesEverythingOutsideTheProcessFolder)
{
    const QString folder = KWTemporaryFolder::processFolder();
    const QString run = KWTemporaryFolder::createRunFolder();
    const QString outside = velmora::test::makeTempDir();
    velmora::test::writeFile(outside + QStringLiteral("/keep.txt"), "keep");
    ASSERT_EQ(symlink(QFile::encodeName(outside).constData(),
                      QFile::encodeName(run + QStringLiteral("/linkOut")).constData()),
              0);

    const QStringList refused{
        QStringLiteral("/tmp"),
        QStringLiteral("/"),
        QString(),
        QDir::tempPath(),
        folder,
        folder + QStringLiteral("/"),
        folder + QStringLiteral("/."),
        folder + QStringLiteral("/.."),
        run + QStringLiteral("/../.."),
        run + QStringLiteral("/../../") + QFileInfo(folder).fileName(),
        run + QStringLiteral("/linkOut/keep.txt"),   // reached through a link: outside
        outside,
    };
    for (const QString &path : refused)
        EXPECT_FALSE(KWTemporaryFolder::removeFolder(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QFileInfo(run).isDir());
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));

    // Removing the run folder removes the link, never what it points to.
    velmora::test::writeFile(run + QStringLiteral("/nested/deeper/file"), "x");
    EXPECT_TRUE(KWTemporaryFolder::removeFolder(run + QStringLiteral("/nested/..")));
    EXPECT_FALSE(QFileInfo::exists(run));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(TemporaryFolder, CleanupRemovesEverythingAndALaterCallStartsAfresh)
{
    const QString folder = KWTemporaryFolder::processFolder();
    const QString run = KWTemporaryFolder::createRunFolder();
    velmora::test::writeFile(run + QStringLiteral("/a/b/c.txt"), "x");
    KWTemporaryFolder::createTemporaryFile(QStringLiteral("t"), QStringLiteral(".tmp"));

    KWTemporaryFolder::cleanup();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(KWTemporaryFolder::removeFolder(run));   // nothing left to be inside of

    const QString next = KWTemporaryFolder::processFolder();
    EXPECT_TRUE(QFileInfo(next).isDir());
    EXPECT_NE(next, folder);
}

} // namespace
