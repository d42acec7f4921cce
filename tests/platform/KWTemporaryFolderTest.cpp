#include "platform/KWTemporaryFolder.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <future>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora::test;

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

// Whether some process holds the lock on the file: a lock of our own fails too, as it is taken
// through another open file.
bool lockIsHeld(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// Whether this process has the file open, and only on descriptors closed when a program starts.
bool openOnlyClosedOnExec(const QString &path)
{
    bool found = false;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    for (const QString &fd :
         QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo(QStringLiteral("/proc/self/fd/") + fd).symLinkTarget() != canonical)
            continue;
        found = true;
        // "flags:" in octal; O_CLOEXEC is 02000000.
        const QList<QByteArray> lines = readFile(QStringLiteral("/proc/self/fdinfo/") + fd).split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith("flags:") && !(line.mid(6).trimmed().toLongLong(nullptr, 8) & O_CLOEXEC))
                return false;
        }
    }
    return found;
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
    // Its lock is held for the process's life, and no program the process starts holds it.
    const QString lock = folder + QStringLiteral("/lock");
    EXPECT_TRUE(lockIsHeld(lock));
    EXPECT_TRUE(openOnlyClosedOnExec(lock));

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

// A start removes the private folders of programs that died (their lock free) with all they
// hold, and leaves every other: one whose lock a running program holds, this program's own, one
// without a lock file, a link to a folder, a folder not named as ours.
TEST(TemporaryFolder, AStartRemovesOnlyTheFoldersOfProgramsThatDied)
{
    const QString parent = makeTempDir();
    const QString elsewhere = makeTempDir();
    const EnvironmentOverride temporary("TMPDIR", QFile::encodeName(parent));
    KWTemporaryFolder::cleanup();
    const QString own = KWTemporaryFolder::processFolder();
    ASSERT_TRUE(isStrictlyInside(own, parent));

    // A folder as a program leaves it: its lock file, a run folder with a merge's part.
    const auto leftFolder = [](const QString &folder, bool withLock) {
        writeFile(folder + QStringLiteral("/run-a1b2c3/part.mp4"), "part");
        if (withLock)
            writeFile(folder + QStringLiteral("/lock"), "");
        return folder;
    };
    const QString held = leftFolder(parent + QStringLiteral("/velmora-Hd4k2q"), true);
    const int holder = ::open(QFile::encodeName(held + QStringLiteral("/lock")).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const QString target = leftFolder(elsewhere + QStringLiteral("/velmora-T4rg3t"), true);
    const QString link = parent + QStringLiteral("/velmora-L1nk0d");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    struct Row {
        const char *name;
        QString folder;
        bool removed;
    };
    const Row rows[] = {
        {"a program that died", leftFolder(parent + QStringLiteral("/velmora-De4dX1"), true), true},
        {"a second one", leftFolder(parent + QStringLiteral("/velmora-De4dX2"), true), true},
        {"a running program's", held, false},
        {"this program's own", own, false},
        {"no lock file", leftFolder(parent + QStringLiteral("/velmora-N0l0ck"), false), false},
        {"a link to a folder", link, false},
        {"the folder it links to", target, false},
        {"not named as ours", leftFolder(parent + QStringLiteral("/velmora-test-Ab12Cd"), true), false},
    };
    EXPECT_EQ(KWTemporaryFolder::removeAbandonedFolders(), 2);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QFileInfo::exists(row.folder), !row.removed);
    }
    EXPECT_TRUE(QFileInfo::exists(held + QStringLiteral("/run-a1b2c3/part.mp4")));
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/run-a1b2c3/part.mp4")));

    // Once its program has ended, the running program's folder goes too.
    ::close(holder);
    EXPECT_EQ(KWTemporaryFolder::removeAbandonedFolders(), 1);
    EXPECT_FALSE(QFileInfo::exists(held));
    EXPECT_TRUE(QFileInfo(own).isDir());
    KWTemporaryFolder::cleanup();
}

} // namespace
