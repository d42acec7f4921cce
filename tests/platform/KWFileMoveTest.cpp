// Moves that never replace a file, within a file system and across file systems.

#include "platform/KWFileMove.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <sys/stat.h>

namespace {

using velmora::test::readFile;
using velmora::test::writeFile;

void checkMoves(const QString &from, const QString &to)
{
    // Free destination: moved.
    writeFile(from + "/a", "A");
    EXPECT_TRUE(KWMoveFileNoReplace(from + "/a", to + "/a-moved"));
    EXPECT_FALSE(QFileInfo::exists(from + "/a"));
    EXPECT_EQ(readFile(to + "/a-moved"), "A");

    // Taken destination: both files stay as they were.
    writeFile(from + "/b", "B");
    writeFile(to + "/taken", "T");
    EXPECT_FALSE(KWMoveFileNoReplace(from + "/b", to + "/taken"));
    EXPECT_EQ(readFile(from + "/b"), "B");
    EXPECT_EQ(readFile(to + "/taken"), "T");

    // Missing source or empty names: nothing happens.
    EXPECT_FALSE(KWMoveFileNoReplace(from + "/missing", to + "/x"));
    EXPECT_FALSE(QFileInfo::exists(to + "/x"));
    EXPECT_FALSE(KWMoveFileNoReplace(QString(), to + "/x"));
}

TEST(KWMoveFileNoReplace, SameFileSystem)
{
    const QString dir = velmora::test::makeTempDir();
    QDir().mkpath(dir + "/to");
    checkMoves(dir, dir + "/to");
}

TEST(KWMoveFileNoReplace, AcrossFileSystems)
{
    // /dev/shm is a memory file system on most machines; the test needs one apart from the home.
    struct stat shm, home;
    const QString homeDir = velmora::test::makeTempDir();
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(homeDir).constData(), &home) != 0
        || shm.st_dev == home.st_dev)
        GTEST_SKIP() << "no second file system";
    QTemporaryDir other(QStringLiteral("/dev/shm/velmora-move-XXXXXX"));
    if (!other.isValid())
        GTEST_SKIP() << "/dev/shm is not writable";
    checkMoves(other.path(), homeDir);
}

} // namespace
