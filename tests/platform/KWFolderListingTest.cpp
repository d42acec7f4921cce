/*
 * Runs KWListFolder over a small folder tree, built afresh for each test, and compares the result
 * with expected paths, order included. The listing runs on a second thread with a time limit,
 * because the tree holds a FIFO that could block it. The entries are then turned into short
 * strings relative to the root, with a "/" after folders, and each path is checked on the way.
 * Further tests cover a name that is not UTF-8 and folders that cannot be listed.
 */
#include "platform/KWFolderListing.h"

#include "Utilities/KWLog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using velmora::test::writeFile;

// symlink() stores the target without looking for it, which is what lets the fixture make a broken
// link.
void makeLink(const QString &target, const QString &link)
{
    ASSERT_EQ(symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

// Names whose byte order differs from locale order ("B" before "a10", "a10" before "a2", "Ä"
// last) and from creation order, plus every kind of entry the listing must leave out.
class FolderListingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = velmora::test::makeTempDir();
        // Each file holds its own name, so its size is known from the name: 3 bytes for "a10", 1
        // for "b".
        for (const char *name : {"b", "Ä", "a2", "B", "a10"})
            writeFile(root + QLatin1Char('/') + QString::fromUtf8(name), name);
        writeFile(root + QStringLiteral("/.hidden"), "h");
        // Nothing creates "sub" beforehand; the fixture relies on writeFile making the missing
        // folders.
        writeFile(root + QStringLiteral("/sub/z"), "zz");
        writeFile(root + QStringLiteral("/sub/.h2"), "h");
        writeFile(root + QStringLiteral("/sub/deeper/x"), "xxx");
        writeFile(root + QStringLiteral("/.hiddenFolder/inner"), "i");
        // Opening a FIFO for reading blocks until a writer appears, so a listing that opens its
        // entries would hang here.
        fifo = root + QStringLiteral("/fifo");
        ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        makeLink(root + QStringLiteral("/b"), root + QStringLiteral("/linkToFile"));
        // Unlike the link to a file, which is listed as a file, this one is left out altogether.
        makeLink(root + QStringLiteral("/sub"), root + QStringLiteral("/linkToFolder"));
        makeLink(root + QStringLiteral("/nowhere"), root + QStringLiteral("/broken"));
        makeLink(QStringLiteral("/dev/null"), root + QStringLiteral("/device"));
    }

    // Lists on another thread so that a listing stuck on the FIFO fails instead of hanging.
    QList<KWFolderEntry> list(const QString &folder, const KWListingOptions &options)
    {
        auto listing = std::async(std::launch::async, [&] { return KWListFolder(folder, options); });
        if (listing.wait_for(30s) != std::future_status::ready) {
            ADD_FAILURE() << "listing blocked (was the FIFO opened?)";
            // Opening the write end releases a reader stuck in open(); otherwise get() below would
            // wait forever. O_NONBLOCK makes this call fail instead of hanging when there is no
            // reader.
            const int fd = open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                close(fd);
        }
        return listing.get();
    }

    QStringList relativePaths(const QList<KWFolderEntry> &entries) const
    {
        QStringList paths;
        for (const KWFolderEntry &entry : entries) {
            EXPECT_EQ(entry.path.left(root.size() + 1), root + QLatin1Char('/'));
            EXPECT_EQ(entry.path, QDir::cleanPath(entry.path));
            // Skips the root and its slash: with root "/t", the folder "/t/sub" becomes "sub/" and
            // the file "/t/sub/z" becomes "sub/z".
            paths << entry.path.mid(root.size() + 1) + (entry.type == KWFolderEntry::Folder ? "/" : "");
        }
        return paths;
    }

    QString root;
    QString fifo;
};

TEST_F(FolderListingTest, ListsOneFolderInByteOrder)
{
    // The folder given uncleaned: entries still carry absolute, cleaned paths.
    const auto entries = list(root + QStringLiteral("/sub/../"), {});
    // In bytes "B" is 0x42, "a" 0x61 and "Ä" starts with 0xC3; "a10" and "a2" are decided by "1"
    // before "2".
    EXPECT_EQ(relativePaths(entries),
              (QStringList{"B", "a10", "a2", "b", "linkToFile", "sub/", QString::fromUtf8("Ä")}));

    for (const KWFolderEntry &entry : entries) {
        if (entry.name == QStringLiteral("linkToFile")) {
            EXPECT_EQ(entry.type, KWFolderEntry::File);
            EXPECT_EQ(entry.size, 1);   // the size of what it points to
        }
        if (entry.name == QStringLiteral("a10")) {
            EXPECT_EQ(entry.size, 3);
        }
    }
}

TEST_F(FolderListingTest, RecursiveListingIsDepthFirstAndNeverFollowsLinks)
{
    struct Case {
        KWListingOptions options;
        QStringList expected;
    };
    const QString umlaut = QString::fromUtf8("Ä");
    // The three flags are hidden, recursive and folders. Turning folders off drops only their own
    // entries: "sub/deeper/x" is still reached in the second case. Hidden applies at every level,
    // as "sub/.h2" shows in the last one.
    const QList<Case> cases{
        {{false, true, true},
         {"B", "a10", "a2", "b", "linkToFile", "sub/", "sub/deeper/", "sub/deeper/x", "sub/z", umlaut}},
        {{false, true, false}, {"B", "a10", "a2", "b", "linkToFile", "sub/deeper/x", "sub/z", umlaut}},
        {{true, false, true},
         {".hidden", ".hiddenFolder/", "B", "a10", "a2", "b", "linkToFile", "sub/", umlaut}},
        {{true, true, true},
         {".hidden", ".hiddenFolder/", ".hiddenFolder/inner", "B", "a10", "a2", "b", "linkToFile", "sub/",
          "sub/.h2", "sub/deeper/", "sub/deeper/x", "sub/z", umlaut}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(relativePaths(list(root, c.options)), c.expected)
            << "hidden=" << c.options.includeHidden << " recursive=" << c.options.recursive
            << " folders=" << c.options.includeFolders;
    }
}

TEST_F(FolderListingTest, ANameThatIsNotUTF8IsLeftOutWithItsBytesInTheLog)
{
    const QString folder = root + QStringLiteral("/sub");
    // Put together as bytes and created with open(), since 0xE9 followed by "." is not UTF-8 and
    // would be lost in a QString.
    const QByteArray latin1 = QFile::encodeName(folder) + "/caf\xe9.mp4";
    const int fd = open(latin1.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    // Taken before the listing, so that only lines logged from here on are searched.
    const qint64 logStart = QFileInfo(KWCurrentLogFilePath()).size();

    EXPECT_EQ(relativePaths(list(folder, {false, false, false})), QStringList{"sub/z"});
    const QString log = QString::fromUtf8(velmora::test::readFile(KWCurrentLogFilePath()).mid(logStart));
    EXPECT_TRUE(log.contains(folder + QStringLiteral("/caf\\xE9.mp4: the file name is not valid UTF-8")))
        << log.toStdString();
}

// The result is an empty list in each case, so a caller cannot tell these failures from an empty
// folder by the result alone.
TEST_F(FolderListingTest, UnreadableOrMissingFolderGivesNothing)
{
    EXPECT_TRUE(list(root + QStringLiteral("/missing"), {}).isEmpty());
    EXPECT_TRUE(list(root + QStringLiteral("/b"), {}).isEmpty());   // a file, not a folder
    EXPECT_TRUE(list(QString(), {}).isEmpty());
}

} // namespace
