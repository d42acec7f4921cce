#include "platform/KWTemporaryFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KWTemporaryFolder {
namespace {

constexpr char kProcessFolderPrefix[] = "/velmora-";
constexpr char kRunFolderPrefix[] = "/run-";
constexpr char kRandomPart[] = "XXXXXX";
constexpr mode_t kFileMode = 0600;
constexpr int kMaxOpenDescriptors = 32;

std::mutex g_mutex;
QString g_processFolder;     // as created; guarded by g_mutex
QString g_canonicalFolder;   // symbolic links resolved, for containment checks

// mkdtemp() creates the folder with mode 0700.
QString makeFolderFromTemplate(const QString &templatePath)
{
    QByteArray buffer = QFile::encodeName(templatePath);
    if (!mkdtemp(buffer.data()))
        return QString();
    return QFile::decodeName(buffer);
}

QString processFolderLocked()
{
    if (g_processFolder.isEmpty()) {
        const QString folder = makeFolderFromTemplate(
            QDir::tempPath() + QLatin1String(kProcessFolderPrefix) + QLatin1String(kRandomPart));
        if (folder.isEmpty())
            return QString();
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
    removeTree(g_processFolder);
    g_processFolder.clear();
    g_canonicalFolder.clear();
}

} // namespace KWTemporaryFolder
