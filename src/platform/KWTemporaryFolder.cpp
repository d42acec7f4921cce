#include "platform/KWTemporaryFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KWTemporaryFolder {
namespace {

// A process folder's name: this prefix and the random part.
constexpr char kProcessFolderName[] = "velmora-";
constexpr char kRunFolderPrefix[] = "/run-";
constexpr char kRandomPart[] = "XXXXXX";
// The process's lock in its folder, and the name it is made under before it is locked.
constexpr char kLockFileName[] = "lock";
constexpr char kNewLockPrefix[] = "/lock-";
constexpr mode_t kFileMode = 0600;
constexpr int kMaxOpenDescriptors = 32;

std::mutex g_mutex;
QString g_processFolder;     // as created; guarded by g_mutex
QString g_canonicalFolder;   // symbolic links resolved, for containment checks
int g_lockDescriptor = -1;   // the open, locked "lock" of the process folder

// mkdtemp() creates the folder with mode 0700.
QString makeFolderFromTemplate(const QString &templatePath)
{
    QByteArray buffer = QFile::encodeName(templatePath);
    if (!mkdtemp(buffer.data()))
        return QString();
    return QFile::decodeName(buffer);
}

// Locks the folder for this process: a file made under another name is locked and only then
// named "lock", so that a start that looks meanwhile never finds the lock free. The descriptor
// is closed on exec: an engine started later holds no lock of ours. -1 on failure.
int lockFolder(const QString &folder)
{
    QByteArray name = QFile::encodeName(folder + QLatin1String(kNewLockPrefix) + QLatin1String(kRandomPart));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    const QByteArray lock = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kLockFileName));
    if (::fchmod(fd, kFileMode) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0
        || ::rename(name.constData(), lock.constData()) != 0) {
        ::unlink(name.constData());
        ::close(fd);
        return -1;
    }
    return fd;
}

QString processFolderLocked()
{
    if (g_processFolder.isEmpty()) {
        const QString folder = makeFolderFromTemplate(
            QDir::tempPath() + QLatin1Char('/') + QLatin1String(kProcessFolderName) + QLatin1String(kRandomPart));
        if (folder.isEmpty())
            return QString();
        const int lock = lockFolder(folder);
        if (lock < 0) {
            ::rmdir(QFile::encodeName(folder).constData());
            return QString();
        }
        g_lockDescriptor = lock;
        g_processFolder = folder;
        g_canonicalFolder = QFileInfo(folder).canonicalFilePath();
    }
    return g_processFolder;
}

bool isUnsafeNamePart(const QString &part)
{
    return part.contains(QLatin1Char('/')) || part.contains(QChar(u'\0'));
}

// The path with its folder's symbolic links resolved; the last component is kept as it is, so a
// link inside the process folder stands for itself, not for what it points to.
QString resolvedPath(const QString &path)
{
    const QString cleaned = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo info(cleaned);
    const QString parent = QFileInfo(info.path()).canonicalFilePath();
    if (parent.isEmpty() || info.fileName().isEmpty())
        return QString();
    return parent + QLatin1Char('/') + info.fileName();
}

int removeEntry(const char *path, const struct stat *, int type, struct FTW *)
{
    const int result = (type == FTW_DP) ? rmdir(path) : unlink(path);
    return (result == 0 || errno == ENOENT) ? 0 : -1;
}

// Depth-first removal that never follows a symbolic link (FTW_PHYS) nor leaves the file system.
bool removeTree(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (lstat(native.constData(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return unlink(native.constData()) == 0;
    return nftw(native.constData(), removeEntry, kMaxOpenDescriptors,
                FTW_DEPTH | FTW_PHYS | FTW_MOUNT)
        == 0;
}

} // namespace

QString processFolder()
{
    std::lock_guard lock(g_mutex);
    return processFolderLocked();
}

QString createRunFolder()
{
    const QString folder = processFolder();
    if (folder.isEmpty())
        return QString();
    return makeFolderFromTemplate(folder + QLatin1String(kRunFolderPrefix) + QLatin1String(kRandomPart));
}

QString createTemporaryFile(const QString &prefix, const QString &suffix, const QString &folder)
{
    if (isUnsafeNamePart(prefix) || isUnsafeNamePart(suffix))
        return QString();
    const QString base = folder.isEmpty() ? processFolder() : folder;
    if (base.isEmpty())
        return QString();
    const QByteArray encodedSuffix = QFile::encodeName(suffix);
    QByteArray buffer = QFile::encodeName(base + QLatin1Char('/') + prefix)
        + QByteArray(kRandomPart) + encodedSuffix;
    const int fd = mkstemps(buffer.data(), int(encodedSuffix.size()));
    if (fd < 0)
        return QString();
    const bool ok = fchmod(fd, kFileMode) == 0;
    close(fd);
    if (!ok) {
        unlink(buffer.constData());
        return QString();
    }
    return QFile::decodeName(buffer);
}

bool removeFolder(const QString &path)
{
    QString canonicalFolder;
    {
        std::lock_guard lock(g_mutex);
        canonicalFolder = g_canonicalFolder;
    }
    if (canonicalFolder.isEmpty() || path.isEmpty())
        return false;
    const QString target = resolvedPath(path);
    if (target.isEmpty() || !target.startsWith(canonicalFolder + QLatin1Char('/')))
        return false;
    return removeTree(target);
}

void cleanup()
{
    std::lock_guard lock(g_mutex);
    if (g_processFolder.isEmpty())
        return;
    // The lock is held until the folder is gone.
    removeTree(g_processFolder);
    if (g_lockDescriptor >= 0)
        ::close(g_lockDescriptor);
    g_lockDescriptor = -1;
    g_processFolder.clear();
    g_canonicalFolder.clear();
}

int removeAbandonedFolders()
{
    const QByteArray parent = QFile::encodeName(QDir::tempPath());
    DIR *listing = ::opendir(parent.constData());
    if (!listing)
        return 0;
    QList<QByteArray> names;
    // Named as processFolder() names them: the prefix and the random part, nothing more.
    const size_t prefixLength = sizeof kProcessFolderName - 1;
    while (const dirent *entry = ::readdir(listing)) {
        if (std::strncmp(entry->d_name, kProcessFolderName, prefixLength) == 0
            && std::strlen(entry->d_name) == prefixLength + sizeof kRandomPart - 1)
            names.append(QByteArray(entry->d_name));
    }
    ::closedir(listing);
    const uid_t user = ::getuid();
    int removed = 0;
    for (const QByteArray &name : std::as_const(names)) {
        const QByteArray folder = parent + '/' + name;
        const QByteArray lockPath = folder + '/' + kLockFileName;
        // A folder of this user's, not a link to one; its lock a file of this user's.
        struct stat info;
        if (::lstat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != user)
            continue;
        const int lock = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (lock < 0)
            continue;
        // Held while the folder goes, so that another start that looks meanwhile leaves it alone.
        if (::fstat(lock, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == user
            && ::flock(lock, LOCK_EX | LOCK_NB) == 0 && removeTree(QFile::decodeName(folder)))
            ++removed;
        ::close(lock);
    }
    return removed;
}

} // namespace KWTemporaryFolder
